#include <gtest/gtest.h>

// The same main serves every test program; those with JUCE's GUI modules start the message thread.
#if JUCE_MODULE_AVAILABLE_juce_gui_basics
 #include <juce_gui_basics/juce_gui_basics.h>
#else
 #include <juce_core/juce_core.h>
#endif

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
// Every test process gets its own home, so nothing ever reaches the user's real settings or presets.
std::string makeTemporaryHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/morvane-tests-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();

    const auto config = pattern + "/config";
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    return pattern;
}
}

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
       #if JUCE_MODULE_AVAILABLE_juce_gui_basics
        juce::ScopedJuceInitialiser_GUI juce;
       #endif
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
