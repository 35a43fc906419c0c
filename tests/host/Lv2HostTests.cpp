/*
 * Drives the built LV2 through JUCE's LV2 hosting and checks it against the built VST3. The
 * fixture scans the bundle by URI and creates instances prepared for blocks of up to 4096 frames.
 * The plug-in's own state bytes reach and leave each format through its host's saved text: the
 * LV2's StateString, or the VST3's IComponent element. render feeds one input through an instance
 * in blocks of chosen lengths, so two formats can be compared sample for sample. The port test
 * runs a separate lilv host and parses the tab-separated lines it prints.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/host/HostedLv2Module.h"
#include "tests/support/AudioRunSupport.h"
#include "tests/support/ExpectedParameters.h"
#include "tests/support/PresetFolders.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

// The built Morvane.lv2 through JUCE's LV2 hosting (lilv), as an LV2 host loads it: found by its
// URI, its sound against the VST3's, its state, and the MIDI it answers.

namespace
{
using hosttest::sampleRate;

// Both the block sizes tested and the random lengths (1 to 4096) fit within this limit, so no
// block exceeds what the instances were prepared for.
constexpr int maxBlockSize = 4096;

class HostedLv2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Presets are cleared before the scan so each test starts with an empty preset folder, and
        // TearDown clears them again so files written by one test never reach the next.
        statetest::removePresetFolders();
        ASSERT_TRUE (hosttest::builtLv2Bundle().isDirectory()) << hosttest::builtLv2Bundle().getFullPathName();
        ASSERT_EQ (lv2.scan(), 1) << "no plug-in answers to " << hosttest::lv2Uri;
    }

    void TearDown() override { statetest::removePresetFolders(); }

    std::unique_ptr<juce::AudioPluginInstance> createLv2()
    {
        juce::String error;
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot return a value; each caller
        // asserts on the result.
        auto instance = lv2.createPrepared (error, maxBlockSize);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** Gives the hosted LV2 the plug-in's own state bytes, as a session holds them. */
    static void restoreLv2 (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
    {
        // The instance's current host text is kept and only the quoted state string is swapped for
        // the new bytes in MemoryBlock's base64 form, the form lv2PluginState decodes. An empty
        // result means no StateString was found.
        const auto text = hosttest::withLv2StateString (hosttest::hostStateText (instance), state.toBase64Encoding());
        ASSERT_TRUE (text.isNotEmpty());
        hosttest::restoreHostStateText (instance, text);
    }

    /** The plug-in's own state bytes as the hosted LV2 saves them. */
    static juce::MemoryBlock lv2PluginState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        // Reverses restoreLv2: the string read from the host text is decoded back into the
        // plug-in's bytes.
        block.fromBase64Encoding (hosttest::lv2StateString (hosttest::hostStateText (instance)));
        return block;
    }

    /** The plug-in's own state as the hosted LV2 saves it, as XML. */
    static std::unique_ptr<juce::XmlElement> lv2PluginXml (juce::AudioPluginInstance& instance)
    {
        const auto state = lv2PluginState (instance);
        // Returns nullptr when the bytes are not JUCE's binary XML, which makes stateValue answer
        // -1.
        return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    }

    /** A parameter's plain value in the state the hosted LV2 saves; -1 when it is missing. */
    static double stateValue (juce::AudioPluginInstance& instance, const char* id)
    {
        if (const auto xml = lv2PluginXml (instance))
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    return param->getDoubleAttribute ("value");

        return -1.0;
    }

    /** Runs blocks of one or more frames until the plug-in's MIDI action lands, at most 2 s. */
    static void runUntil (juce::AudioPluginInstance& instance, const std::function<bool()>& done)
    {
        // 200 passes with a 10 ms sleep each bound the wait to about 2 s. done is checked before
        // every pass, so nothing runs once it holds. Each pass gives the message loop 1 ms and
        // then plays one block of silence. A timeout is not an error here; the caller's check
        // after the call reports it.
        for (int i = 0; i < 200 && ! done(); ++i)
        {
            juce::Thread::sleep (10);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            hosttest::processOneBlock (instance);
        }
    }

    hosttest::HostedLv2Module lv2;
};

/** The VST3's component state replaced by the plug-in's own bytes. */
void restoreVst3 (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    // JUCE's VST3 host saves XML whose IComponent text is the plug-in's bytes in base64. Only that
    // text is replaced, so the rest of the host's state goes back unchanged.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    // The old text is removed first; otherwise the new base64 would be added to it rather than
    // replace it.
    component->deleteAllTextElements();
    component->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary (*xml, restored);
    instance.setStateInformation (restored.getData(), (int) restored.getSize());
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                 const std::vector<int>& lengths)
{
    // Processing runs in place on a copy of the input. The view is hard-coded to two channels, so
    // the input needs at least two.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    int start = 0;

    for (size_t i = 0; start < output.getNumSamples(); ++i)
    {
        // Lengths are used in turn and cut at the end. For example, {512} over 132300 samples
        // gives 258 full blocks and a last block of 204.
        const auto length = juce::jmin (lengths[i % lengths.size()], output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, length);
        instance.processBlock (view, midi);
        // Clearing after each block stops any MIDI the plug-in writes into the buffer from being
        // fed back into the next block.
        midi.clear();
        start += length;
    }

    return output;
}
} // namespace

TEST_F (HostedLv2, FoundByItsUriAndDescribedAsTheVst3)
{
    const auto& description = lv2.getDescription();
    // The LV2 is identified by its URI rather than by a file path.
    EXPECT_EQ (description.fileOrIdentifier, hosttest::lv2Uri);
    EXPECT_EQ (description.name, "Morvane");
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    const auto manifest = hosttest::builtLv2Bundle().getChildFile ("manifest.ttl").loadFileAsString();
    EXPECT_TRUE (manifest.contains (juce::String ("<") + hosttest::lv2Uri + ">"));

    // The plug-in has no programs of its own: an advertised preset would load nothing.
    EXPECT_FALSE (manifest.contains ("pset:Preset")) << manifest;

    // Filed as a delay, which hosts list among the effects.
    EXPECT_TRUE (manifest.contains ("lv2:DelayPlugin")) << manifest;
    EXPECT_EQ (description.category, "Delay Plugin");
}

// Same state, same input: the LV2 and the VST3 give the same samples, at a host's usual block sizes
// and at lengths that change every block.
TEST_F (HostedLv2, OutputEqualsTheVst3sBitForBit)
{
    hosttest::HostedModule vst3Module;
    ASSERT_EQ (vst3Module.scan(), 1);

    // A fixed seed keeps the random lengths the same on every run: 64 lengths from 1 to 4096.
    juce::Random random (2718);
    std::vector<int> randomLengths;

    for (int i = 0; i < 64; ++i)
        randomLengths.push_back (1 + random.nextInt (maxBlockSize));

    const auto input = audiorun::noise ((int) (3.0 * sampleRate), 11);

    for (const auto& lengths : { std::vector<int> { 512 }, std::vector<int> { 4096 }, randomLengths })
    {
        SCOPED_TRACE (lengths.size() == 1 ? juce::String (lengths[0]) : juce::String ("random lengths"));

        juce::String error;
        // Fresh instances for each set of lengths, so every render starts from the same restored
        // state and not from what the previous render left behind.
        auto vst3 = vst3Module.create (error);
        ASSERT_NE (vst3, nullptr) << error;
        // Prepared for the largest block, since a 4096-frame block and the random lengths are
        // played through it.
        vst3->prepareToPlay (sampleRate, maxBlockSize);
        auto plugin = createLv2();
        ASSERT_NE (plugin, nullptr);

        restoreVst3 (*vst3, hosttest::modulatedState());
        // Both formats receive the same plug-in bytes, each through its own host's wrapping.
        restoreLv2 (*plugin, hosttest::modulatedState());

        const auto fromVst3 = render (*vst3, input, lengths);
        const auto fromLv2 = render (*plugin, input, lengths);

        // A non-silent output is required, so the comparison cannot pass on two silences.
        ASSERT_GT (audiorun::peak (fromVst3), 0.01f);
        EXPECT_TRUE (audiorun::identical (fromVst3, fromLv2));
    }
}

TEST_F (HostedLv2, StateRoundTripKeepsValuesPresetNameAndModulationSources)
{
    auto source = createLv2();
    auto target = createLv2();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    // A preset name other than the default, so the round trip shows that the name is carried and
    // not reset.
    restoreLv2 (*source, hosttest::modulatedState ("Round Trip"));
    hosttest::processOneBlock (*source);

    const auto saved = hosttest::hostStateText (*source);
    // The whole host text is moved from one instance to the other, as a session would move it,
    // rather than only the plug-in's bytes.
    hosttest::restoreHostStateText (*target, saved);
    hosttest::processOneBlock (*target);

    const auto xml = lv2PluginXml (*target);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("Preset_Name"), "Round Trip");

    const auto valueOf = [&target] (const char* id) { return stateValue (*target, id); };

    // Each expected number is the value modulatedValues gives for that ID.
    EXPECT_EQ (valueOf ("Buffer_Size"), 250.0);
    EXPECT_EQ (valueOf ("Buffer_Size_Mod_Source"), 1.0);
    EXPECT_EQ (valueOf ("Buffer_Filter_Cutoff_Mod_Source"), 2.0);
    EXPECT_EQ (valueOf ("Delay_Time_Mod_Source"), 3.0);
    EXPECT_EQ (valueOf ("Dry_Wet_Mod_Source"), 4.0);
    EXPECT_EQ (valueOf ("Dry_Wet_Mod_Depth"), 30.0);
    EXPECT_EQ (valueOf ("LFO_2_Wave"), 2.0);
}

// Program Change loads the preset of that number from the folder; CC 85 at 127 randomizes.
TEST_F (HostedLv2, ProgramChangeAndCc85Work)
{
    const auto preset = [] (const char* name, const char* bufferSize)
    {
        // Each file holds only Buffer_Size, so the value read back shows which preset was loaded.
        statetest::writePresetBytes (juce::String (name) + ".mrvp",
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Morvane>\n"
                                     "  <PARAM id=\"Buffer_Size\" value=\"" + std::string (bufferSize) + "\"/>\n</Morvane>\n");
    };
    preset ("Alpha", "100.0");
    preset ("Beta", "200.0");

    auto instance = createLv2();
    ASSERT_NE (instance, nullptr);

    // The message goes at frame 0 of one silent block, and the wait then polls until the condition
    // holds.
    const auto sendAndWait = [&] (const juce::MidiMessage& message, const std::function<bool()>& done)
    {
        juce::AudioBuffer<float> buffer (2, hosttest::blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        instance->processBlock (buffer, midi);
        runUntil (*instance, done);
    };

    // Channel 1, program 1; the test expects Beta, the second of the two files by name, with
    // Buffer_Size 200.
    sendAndWait (juce::MidiMessage::programChange (1, 1), [&] { return stateValue (*instance, "Buffer_Size") == 200.0; });
    EXPECT_EQ (stateValue (*instance, "Buffer_Size"), 200.0);
    EXPECT_EQ (lv2PluginXml (*instance)->getStringAttribute ("Preset_Name"), "Beta");

    const auto before = lv2PluginState (*instance);
    // Only that the saved state changed is checked, not which values changed.
    sendAndWait (juce::MidiMessage::controllerEvent (1, 85, 127), [&] { return lv2PluginState (*instance) != before; });
    EXPECT_NE (lv2PluginState (*instance), before);
}

//==============================================================================
namespace
{
/** One control input as lilv reads it from the bundle (tests/host/lv2/LilvHost.c --ports). */
struct ControlPort
{
    // Filled from the nine tab-separated columns in order; column 7 holds the flag words and
    // column 8 the scale points.
    int index;
    juce::String symbol, name;
    float defaultValue, minimum, maximum;
    juce::String unit;
    bool integer, enumeration, toggled;
    std::vector<std::pair<float, juce::String>> scalePoints;
};

std::vector<ControlPort> controlPortsAsLilvReadsThem()
{
    // The lilv host runs as a child process and inherits this environment, so it searches the
    // bundle's parent folder.
    setenv ("LV2_PATH", hosttest::builtLv2Bundle().getParentDirectory().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess host;
    std::vector<ControlPort> ports;

    // If the host cannot start, an empty list is returned, and the test's size check fails on it.
    if (! host.start (juce::StringArray { MORVANE_LILV_HOST, hosttest::lv2Uri, "--ports" }))
        return ports;

    for (const auto& line : juce::StringArray::fromLines (host.readAllProcessOutput()))
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");

        // Lines with fewer than nine columns are not port rows and are skipped.
        if (fields.size() < 9)
            continue;

        ControlPort port { fields[0].getIntValue(), fields[1], fields[2], fields[3].getFloatValue(), fields[4].getFloatValue(),
                           fields[5].getFloatValue(), fields[6], fields[7].contains ("integer"), fields[7].contains ("enumeration"),
                           fields[7].contains ("toggled"), {} };

        // Points are separated by semicolons, each as value=label. For example, "0=A;1=B" gives
        // {0, "A"} and {1, "B"}; empty pieces, such as one after a trailing semicolon, are
        // dropped.
        for (const auto& point : juce::StringArray::fromTokens (fields[8], ";", ""))
            if (point.isNotEmpty())
                port.scalePoints.emplace_back (point.upToFirstOccurrenceOf ("=", false, false).getFloatValue(),
                                               point.fromFirstOccurrenceOf ("=", false, false));

        ports.push_back (std::move (port));
    }

    return ports;
}

// Maps a parameter's label to the unit word the port is expected to carry. Only "ms" ignores case;
// any other label expects no unit.
juce::String expectedUnit (const juce::String& label)
{
    if (label.equalsIgnoreCase ("ms")) return "ms";
    if (label == "Hz") return "hz";
    if (label == "dB") return "db";
    if (label == "%")  return "pc";
    return {};
}
} // namespace

// Every parameter is a control input whose range, default, unit and kind are the VST3 parameter's,
// and whose named values read as the VST3 shows them.
TEST_F (HostedLv2, EveryParameterIsAControlPortAsTheVst3ShowsIt)
{
    hosttest::HostedModule vst3Module;
    ASSERT_EQ (vst3Module.scan(), 1);
    juce::String error;
    auto vst3 = vst3Module.create (error);
    ASSERT_NE (vst3, nullptr) << error;

    const auto rows = testdata::expectedParameters();
    auto ports = controlPortsAsLilvReadsThem();

    // The host's bypass and free-wheeling come first.
    ASSERT_EQ (ports.size(), rows.size() + 2);
    EXPECT_EQ (ports[0].symbol, "enabled");
    EXPECT_EQ (ports[1].symbol, "freeWheeling");
    // The two host ports are removed so that ports[i], rows[i] and the VST3's parameter i describe
    // the same parameter.
    ports.erase (ports.begin(), ports.begin() + 2);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& port = ports[i];
        auto* parameter = vst3->getParameters()[(int) i];
        SCOPED_TRACE (row.id);
        ASSERT_NE (parameter, nullptr);

        const juce::NormalisableRange<float> range { row.start, row.end, row.interval, row.skew };
        // Parameter ports follow one another from firstParameter, in the rows' order.
        EXPECT_EQ (port.index, (int) (hosttest::lv2port::firstParameter + i));
        EXPECT_EQ (port.symbol, row.id);
        EXPECT_EQ (port.name, parameter->getName (1024));
        EXPECT_EQ (port.minimum, row.start);
        EXPECT_EQ (port.maximum, row.end);
        EXPECT_EQ (port.defaultValue, row.defaultValue);
        // The port's plain default, normalised through the row's range, must match the VST3's
        // normalised default.
        EXPECT_NEAR (range.convertTo0to1 (port.defaultValue), parameter->getDefaultValue(), 1.0e-6f);
        EXPECT_EQ (port.unit, expectedUnit (row.label));

        const auto wholeNumbers = row.interval == 1.0f;
        EXPECT_EQ (port.integer, wholeNumbers);
        // Toggled is expected only for whole-number ranges from 0 to 1.
        EXPECT_EQ (port.toggled, wholeNumbers && row.start == 0.0f && row.end == 1.0f);

        // Named values: every value of the range listed, with the text the VST3 shows for it.
        EXPECT_EQ (port.enumeration, ! port.scalePoints.empty());

        if (port.enumeration)
        {
            // Every value of the range is listed. For example, a range from 0 to 4 needs 5 scale
            // points.
            ASSERT_EQ (port.scalePoints.size(), (size_t) (row.end - row.start) + 1);

            for (const auto& [value, label] : port.scalePoints)
                EXPECT_EQ (label, parameter->getText (range.convertTo0to1 (value), 1024)) << value;
        }

        // Each text named in the row must appear as a scale point with its value whenever the port
        // is an enumeration.
        for (const auto& [value, text] : row.texts)
            if (port.enumeration)
                EXPECT_NE (std::find (port.scalePoints.begin(), port.scalePoints.end(), std::make_pair (value, text)),
                           port.scalePoints.end()) << text;
    }
}

// Values set through the control ports give the same samples as the same values set on the VST3's
// parameters.
TEST_F (HostedLv2, OutputThroughThePortsEqualsTheVst3sBitForBit)
{
    hosttest::HostedModule vst3Module;
    ASSERT_EQ (vst3Module.scan(), 1);
    juce::String error;
    auto vst3 = vst3Module.create (error);
    ASSERT_NE (vst3, nullptr) << error;
    vst3->prepareToPlay (sampleRate, hosttest::blockSize);

    // An empty error text means the LV2 instance was created for 512-frame blocks at the test's
    // sample rate.
    hosttest::Lv2Instance lv2Instance (hosttest::blockSize, sampleRate);
    ASSERT_EQ (lv2Instance.getError(), "");

    const auto rows = testdata::expectedParameters();

    for (const auto& [id, text] : hosttest::modulatedValues())
    {
        // The same index selects the row and the VST3 parameter, which the port test shows follow
        // the same order.
        const auto index = hosttest::lv2ParameterIndex (id);
        ASSERT_GE (index, 0) << id;
        const auto& row = rows[(size_t) index];
        const auto value = juce::String (text).getFloatValue();

        lv2Instance.port (id) = value;
        // The plain value goes to the port as it is; the VST3 gets the value normalised through
        // the same range the row defines.
        vst3->getParameters()[index]->setValue (juce::NormalisableRange<float> { row.start, row.end, row.interval, row.skew }.convertTo0to1 (value));
    }

    const auto input = audiorun::noise ((int) (2.0 * sampleRate), 17);
    // Both formats play the same input in 512-frame blocks.
    const auto fromVst3 = render (*vst3, input, { hosttest::blockSize });
    const auto fromLv2 = lv2Instance.render (input, { hosttest::blockSize });

    ASSERT_GT (audiorun::peak (fromVst3), 0.01f);
    EXPECT_TRUE (audiorun::identical (fromVst3, fromLv2));
}
