#pragma once

// The settings file under the temporary home the test main sets up, and the editor size it gives.

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace settingstest
{
inline juce::File settingsFile() { return MorvaneAudioProcessor::getSettingsFileLocation(); }

/** Stores the entries as the plug-in's own settings file object writes them. */
inline void store (const juce::StringPairArray& values)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile file (settingsFile(), options);

    for (const auto& key : values.getAllKeys())
        file.setValue (key, values[key]);

    ASSERT_TRUE (file.save());
}

/** The size an editor opens at, in a processor created now. */
inline juce::Rectangle<int> openedSize()
{
    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    return editor->getLocalBounds();
}

/** Writes the bytes as they are; no bytes make an empty file (replaceWithData would delete it). */
inline bool writeBytes (const juce::File& file, const std::string& bytes)
{
    return bytes.empty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size());
}

inline std::string asString (const juce::MemoryBlock& block)
{
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// JUCE's binary layouts, which read as many entries as there are: a magic number, a count, then
// each key and value as a zero-terminated string, deflated after the magic number in the
// compressed one. The first two entries are an editor of 1200 x 800.
inline std::string binaryProperties (bool compressed, juce::uint32 count, int numEntries)
{
    juce::MemoryOutputStream entries;
    entries.writeInt ((int) count);

    for (int i = 0; i < numEntries; ++i)
    {
        entries.writeString (i == 0 ? "ui_width" : i == 1 ? "ui_height" : "key" + juce::String (i));
        entries.writeString (i == 0 ? "1200" : i == 1 ? "800" : "1");
    }

    juce::MemoryOutputStream file;
    file.writeInt ((int) (compressed ? juce::ByteOrder::makeInt ('C', 'P', 'R', 'P') : juce::ByteOrder::makeInt ('P', 'R', 'O', 'P')));

    if (compressed)
    {
        juce::GZIPCompressorOutputStream zipped (file, 9);
        zipped.write (entries.getData(), entries.getDataSize());
    }
    else
    {
        file.write (entries.getData(), entries.getDataSize());
    }

    return asString (file.getMemoryBlock());
}
} // namespace settingstest
