#include <gtest/gtest.h>

#include "tests/support/FreshSettings.h"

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
constexpr const char* homeVariable = "MORVANE_TEST_HOME";

// Every test process gets its own home, so nothing ever reaches the user's real settings or presets.
// A child started by an isolated test shares its parent's home, which the parent removes.
std::string makeTemporaryHome (bool& owned)
{
    if (const char* inherited = std::getenv (homeVariable))
    {
        owned = false;
        return inherited;
    }

    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/morvane-tests-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();

    const auto config = pattern + "/config";
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv (homeVariable, pattern.c_str(), 1);
    owned = true;
    return pattern;
}

// A home without settings gets a fresh home's (FreshSettings.h). A child a test starts (an isolated run,
// a window test) does the same when its parent left none.
void recordFactoryBankAsOffered (const std::string& home)
{
    const auto settings = juce::File (home).getChildFile ("config/Tarnwick/Morvane.prefs");

    if (! settings.exists() && ! settings.isSymbolicLink())
        testsettings::writeFreshSettings (settings);
}
}

int main (int argc, char** argv)
{
    bool ownsHome = false;
    const auto home = makeTemporaryHome (ownsHome);

    recordFactoryBankAsOffered (home);

    ::testing::InitGoogleTest (&argc, argv);

    // Isolated tests start a fresh copy of this program rather than forking a process that
    // already runs JUCE's threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    int result = 0;
    {
       #if JUCE_MODULE_AVAILABLE_juce_gui_basics
        juce::ScopedJuceInitialiser_GUI juce;
       #endif
        result = RUN_ALL_TESTS();
    }

    if (ownsHome)
        juce::File (home).deleteRecursively();

    return result;
}
