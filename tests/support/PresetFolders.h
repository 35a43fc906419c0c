#pragma once

// Where the tests find the preset folders: under the temporary home the test main sets up.

#include "processor/UserLibraryFolder.h"

#include <string>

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

/** Writes a preset file's bytes as they are, which may not be text at all. */
inline juce::File writePresetBytes (const juce::String& fileName, const std::string& bytes)
{
    presetFolder().createDirectory();
    auto file = presetFolder().getChildFile (fileName);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}
} // namespace statetest
