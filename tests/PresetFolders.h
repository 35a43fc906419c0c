#pragma once

// Where the tests find the preset folders: under the temporary home the test main sets up.

#include "processor/UserLibraryFolder.h"

namespace statetest
{
inline juce::File presetRoot()
{
    return mrv::getUserLibraryFolder().getChildFile ("Audio");
}

inline juce::File presetFolder()
{
    return presetRoot().getChildFile ("Presets").getChildFile ("Tarnwick").getChildFile ("Morvane");
}

/** Removes every preset folder, so each test starts as a first run. */
inline void removePresetFolders()
{
    presetRoot().deleteRecursively();
}
} // namespace statetest
