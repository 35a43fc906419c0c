#pragma once

// Where the tests find the preset folders: under the temporary home the test main sets up.

#include "processor/UserLibraryFolder.h"

#include <fstream>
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
/** As writePresetBytes, under a file name given as raw bytes, which need not be UTF-8. */
inline bool writePresetBytesUnderRawName (const std::string& rawFileName, const std::string& bytes)
{
    presetFolder().createDirectory();
    std::ofstream out (presetFolder().getFullPathName().toStdString() + "/" + rawFileName, std::ios::binary);
    out << bytes;
    return out.good();
}
} // namespace statetest
