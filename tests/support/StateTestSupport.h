/*
 * Builds the inputs that state, preset, randomizer and MIDI-action tests feed a
 * MorvaneAudioProcessor, and reads back what it kept. Host-state bytes come from envelope, whose
 * overloads all end in the std::string one; stateOf and restore pass them through
 * getStateInformation and setStateInformation. stateXml lays out PARAM elements, and writePreset
 * saves them into presetFolder(). Parameters are read in their own units through the apvts and
 * written the way a host writes them. FirstRunTest clears the preset folders before and after each
 * test, so the tests do not depend on each other's files.
 */
#pragma once

// Helpers shared by the state, preset, randomizer and MIDI-action tests.

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/PresetFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace statetest
{
// The magic number envelope writes when a test passes none; a test may pass another to build a
// header with a different magic.
constexpr juce::uint32 stateMagic = 0x21324356;

/** Host-state bytes around any text, which may hold bytes that are not UTF-8. */
inline juce::MemoryBlock envelope (const std::string& text,
                                   juce::uint32 magic = stateMagic,
                                   std::optional<juce::uint32> length = {},
                                   const std::string& trailer = {})
{
    // Layout: magic, declared length, the text bytes, one zero byte, then the trailer. For "ab"
    // with no trailer that is 4 + 4 + 2 + 1 = 11 bytes. The zero byte is not counted in the
    // length.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    // The length defaults to the text's byte count; passing another lets a header claim more or
    // fewer bytes than actually follow.
    out.writeInt ((int) (length.has_value() ? *length : (juce::uint32) text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.write (trailer.data(), trailer.size());
    return out.getMemoryBlock();
}

inline juce::MemoryBlock envelope (const juce::String& text,
                                   juce::uint32 magic = stateMagic,
                                   std::optional<juce::uint32> length = {},
                                   const juce::String& trailer = {})
{
    // toStdString gives the UTF-8 bytes, so non-ASCII text becomes its multi-byte form before it
    // is framed.
    return envelope (text.toStdString(), magic, length, trailer.toStdString());
}

inline juce::MemoryBlock envelope (const char* text,
                                   juce::uint32 magic = stateMagic,
                                   std::optional<juce::uint32> length = {},
                                   const char* trailer = "")
{
    // A string literal would be ambiguous between the std::string and juce::String overloads, so
    // this one takes it; the trailer defaults to "" because std::string cannot be built from
    // nullptr.
    return envelope (std::string (text), magic, length, std::string (trailer));
}

inline juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** A state document with elements nested depth deep inside its root. */
inline std::string nestedElements (int depth)
{
    // Depth 2 gives "<Morvane><a><a></a></a></Morvane>"; depth 0 gives only the root.
    std::string text ("<Morvane>");

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text + "</Morvane>";
}

/** The text in UTF-16 behind its byte-order mark; ASCII texts only. */
inline juce::MemoryBlock utf16 (const juce::String& text, bool bigEndian)
{
    juce::MemoryBlock bytes;
    // The mark is FE FF for big-endian and FF FE for little-endian.
    const juce::uint8 bom[] = { bigEndian ? (juce::uint8) 0xfe : (juce::uint8) 0xff, bigEndian ? (juce::uint8) 0xff : (juce::uint8) 0xfe };
    bytes.append (bom, 2);

    for (auto c : text)
    {
        // The cast keeps only the low 16 bits of the character. For example, 'A' becomes 00 41
        // big-endian and 41 00 little-endian.
        const auto unit = (juce::uint16) c; // the test texts are ASCII
        const juce::uint8 pair[] = { (juce::uint8) (bigEndian ? unit >> 8 : unit & 0xff), (juce::uint8) (bigEndian ? unit & 0xff : unit >> 8) };
        bytes.append (pair, 2);
    }

    return bytes;
}

/** The text in UTF-8, behind a byte-order mark when asked. */
inline juce::MemoryBlock utf8 (const juce::String& text, bool withBom)
{
    juce::MemoryBlock bytes;

    if (withBom)
    {
        const juce::uint8 bom[] = { 0xef, 0xbb, 0xbf };
        bytes.append (bom, 3);
    }

    // getNumBytesAsUTF8 excludes the terminator, so no zero byte follows the text.
    bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return bytes;
}


inline juce::File writePresetText (const juce::String& fileName, const juce::String& text)
{
    // The folder is created first so that replaceWithText has somewhere to write on a first run.
    presetFolder().createDirectory();
    auto file = presetFolder().getChildFile (fileName);
    file.replaceWithText (text);
    return file;
}

struct ParamText
{
    const char* id;
    const char* value; // nullptr: no "value" attribute
};

inline juce::String stateXml (std::initializer_list<ParamText> params,
                              const juce::String& tag = "Morvane",
                              const juce::String& rootAttributes = {})
{
    juce::String text;
    // CRLF line endings, with a blank line after the declaration.
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" << tag << rootAttributes << ">\r\n";

    for (const auto& p : params)
    {
        text << "  <PARAM id=\"" << p.id << "\"";

        if (p.value != nullptr)
            text << " value=\"" << p.value << "\"";

        text << "/>\r\n";
    }

    text << "</" << tag << ">\r\n";
    return text;
}

/** Writes a preset file holding these parameters under the root tag and returns the preset's name. */
inline juce::String writePreset (const juce::String& name, std::initializer_list<ParamText> params, const juce::String& tag = "Morvane")
{
    // The file gets the .mrvp extension; the returned name does not.
    writePresetText (name + ".mrvp", stateXml (params, tag));
    return name;
}

inline juce::RangedAudioParameter& parameter (MorvaneAudioProcessor& processor, const juce::String& id)
{
    // The id must name a parameter of the apvts.
    auto* p = processor.apvts.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

/** The parameter's value in its own units, as the processor reads it. */
inline float value (MorvaneAudioProcessor& processor, const juce::String& id)
{
    // getRawParameterValue holds the value in the parameter's own units, not normalised.
    return processor.apvts.getRawParameterValue (id)->load();
}

/** A write from the host, in the parameter's own units. */
inline void setRaw (MorvaneAudioProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    // setValueNotifyingHost takes a normalised value, so the raw value is converted first. The
    // ASSERT returns only from this helper.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** One block of stereo silence through the processor. */
inline void processOneBlock (MorvaneAudioProcessor& processor, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // A new AudioBuffer's samples are not cleared, so silence must be written explicitly.
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

inline float defaultValue (MorvaneAudioProcessor& processor, const juce::String& id)
{
    auto& p = parameter (processor, id);
    // getDefaultValue is normalised; convertFrom0to1 turns it into the same units that value()
    // reads.
    return p.convertFrom0to1 (p.getDefaultValue());
}

inline juce::StringArray allIDs (MorvaneAudioProcessor& processor)
{
    juce::StringArray ids;

    // Only ranged parameters carry a paramID, so any others are skipped.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ids.add (ranged->paramID);

    return ids;
}

inline std::map<juce::String, float> allValues (MorvaneAudioProcessor& processor)
{
    std::map<juce::String, float> values;

    for (const auto& id : allIDs (processor))
        values[id] = value (processor, id);

    return values;
}

inline void setAllNormalised (MorvaneAudioProcessor& processor, float normalised)
{
    // Unlike allIDs, this writes every parameter the processor reports, ranged or not.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (normalised);
}

/** The nine parameters that no randomize operation may touch. */
inline juce::StringArray ungroupedIDs()
{
    return { "Output_Amplitude", "Dry_Wet", "Delay_Sync", "LFO_1_Sync", "LFO_2_Sync", "LFO_3_Sync", "LFO_4_Sync",
             "Dry_Wet_Mod_Source", "Dry_Wet_Mod_Depth" };
}

/** Counts parameter notifications and gestures, by parameter index. */
struct ParameterEventCounter : juce::AudioProcessorListener
{
    // The listener is added here and removed in the destructor, so the counter must not outlive
    // the processor it refers to.
    explicit ParameterEventCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterEventCounter() override { processor.removeListener (this); }

    // A missing index starts at zero in the map, so each callback counts from nothing.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    void reset() { changes.clear(); begins.clear(); ends.clear(); }

    // Sums the counts over all indices; for {3: 2, 7: 1} the total is 3.
    static int total (const std::map<int, int>& counts)
    {
        int sum = 0;

        for (const auto& entry : counts)
            sum += entry.second;

        return sum;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> changes, begins, ends;
};

inline int indexOf (MorvaneAudioProcessor& processor, const juce::String& id)
{
    // The index the listener callbacks report for this parameter, used to look up its counts.
    return parameter (processor, id).getParameterIndex();
}

/** Each test starts as a first run: no preset folder yet, and none left behind. */
class FirstRunTest : public ::testing::Test
{
protected:
    void SetUp() override { removePresetFolders(); }
    void TearDown() override { removePresetFolders(); }
};
} // namespace statetest
