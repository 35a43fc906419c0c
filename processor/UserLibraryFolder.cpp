#include "processor/UserLibraryFolder.h"

namespace mrv
{
juce::File getUserLibraryFolder()
{
   #if ! JUCE_MAC
    // JUCE resolves the config folder from user-dirs.dirs only; the environment variable comes first.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (juce::File::isAbsolutePath (configHome))
        return juce::File (configHome);
   #endif

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
}
