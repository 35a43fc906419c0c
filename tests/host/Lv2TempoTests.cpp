#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/host/HostedModule.h"
#include "tests/host/Lv2Instance.h"
#include "tests/support/ExpectedParameters.h"
#include "tests/support/SanitizerBuild.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

// The host's tempo, sent as a plain lilv host sends it (tests/host/lv2/LilvHost.c): a time:Position
// only where the transport starts or the tempo changes, on the inputs that take time:Position. The
// synced delay and a synced LFO follow it as the VST3's follow the same tempo from its host.

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct TempoChange
{
    double seconds, bpm;
};

using Settings = std::vector<std::pair<juce::String, float>>;

/** Wet only, the buffer effect playing its slice once, the delay synced at a quarter note with one echo. */
Settings echoSettings (float quarterNoteIndex)
{
    return { { "Dry_Wet", 100.0f }, { "Buffer_Repeats", 1.0f }, { "Delay_Mix", 100.0f }, { "Delay_Feedback", 0.0f },
             { "Delay_Sync", 1.0f }, { "Delay_Synced_Time", quarterNoteIndex } };
}

/** The dry input alone (the wet path at -inf dB), its level swept by LFO 1, a sine synced at a
    quarter note, through the dry/wet mix. */
Settings lfoSettings (float quarterNoteIndex)
{
    return { { "Dry_Wet", 0.0f }, { "Output_Amplitude", -70.0f }, { "Dry_Wet_Mod_Source", 1.0f }, { "Dry_Wet_Mod_Depth", 100.0f },
             { "LFO_1_Sync", 1.0f }, { "LFO_1_Synced_Rate", quarterNoteIndex }, { "LFO_1_Wave", 0.0f } };
}

/** The mean period of a signal's upward crossings of the middle of its range within [from, to), in seconds. */
double period (const std::vector<float>& samples, double from, double to)
{
    const auto begin = (size_t) (from * rate);
    const auto end = std::min (samples.size(), (size_t) (to * rate));
    const auto [low, high] = std::minmax_element (samples.begin() + (std::ptrdiff_t) begin, samples.begin() + (std::ptrdiff_t) end);
    const auto middle = 0.5 * ((double) *low + (double) *high);
    std::vector<double> crossings;

    for (auto i = begin + 1; i < end; ++i)
        if (samples[i - 1] < middle && samples[i] >= middle)
            crossings.push_back ((double) (i - 1) + (middle - samples[i - 1]) / (samples[i] - samples[i - 1]));

    return crossings.size() < 2 ? -1.0 : (crossings.back() - crossings.front()) / (double) (crossings.size() - 1) / rate;
}

/** The first sample in [from, to) at half the window's peak or more, in seconds. */
double onset (const std::vector<float>& samples, double from, double to)
{
    const auto begin = (size_t) (from * rate);
    const auto end = std::min (samples.size(), (size_t) (to * rate));
    float peak = 0.0f;

    for (auto i = begin; i < end; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    for (auto i = begin; i < end; ++i)
        if (peak > 0.0f && std::abs (samples[i]) >= 0.5f * peak)
            return (double) i / rate;

    return -1.0;
}

/** The host's transport as a VST3 host gives it: rolling at the tempo of the latest change. */
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit TempoPlayHead (std::vector<TempoChange> c) : changes (std::move (c)) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (now);
        double bpm = 120.0;

        for (const auto& change : changes)
            if ((double) (now + block) > change.seconds * rate)
                bpm = change.bpm;

        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }

    int64_t now = 0;

private:
    std::vector<TempoChange> changes;
};

class Lv2Tempo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (vst3Module.scan(), 1);
        juce::String error;
        vst3 = vst3Module.create (error);
        ASSERT_NE (vst3, nullptr) << error;

        // The divisions whose text is a quarter note.
        quarterNote = valueWithText ("Delay_Synced_Time", "1/4");
        lfoQuarterNote = valueWithText ("LFO_1_Synced_Rate", "1/4");
        ASSERT_GE (quarterNote, 0.0f);
        ASSERT_GE (lfoQuarterNote, 0.0f);
    }

    static juce::NormalisableRange<float> range (const juce::String& id)
    {
        for (const auto& row : testdata::expectedParameters())
            if (row.id == id)
                return { row.start, row.end, row.interval, row.skew };

        ADD_FAILURE() << id.toStdString();
        return {};
    }

    /** The VST3's parameter of that ID: the VST3 lists them in the same order. */
    juce::AudioProcessorParameter* parameter (const juce::String& id)
    {
        const auto index = hosttest::lv2ParameterIndex (id);
        auto* found = vst3->getParameters()[index];
        EXPECT_TRUE (found != nullptr && found->getName (64) == testdata::expectedParameters()[(size_t) index].name) << id;
        return found;
    }

    /** The whole value whose text the VST3 shows as `text`, or -1. */
    float valueWithText (const juce::String& id, const juce::String& text)
    {
        const auto r = range (id);

        for (auto value = r.start; value <= r.end; value += 1.0f)
            if (auto* p = parameter (id); p != nullptr && p->getText (r.convertTo0to1 (value), 64) == text)
                return value;

        return -1.0f;
    }

    /** The LV2's left output, rendered by the plain lilv host. */
    std::vector<float> renderLv2 (double seconds, const Settings& settings, const std::vector<double>& impulses,
                                  const std::vector<TempoChange>& tempi, float dc = 0.0f)
    {
        const auto out = juce::File::createTempFile (".raw");
        juce::StringArray args { MORVANE_LILV_HOST, hosttest::lv2Uri, "--render", out.getFullPathName(), juce::String (seconds), "--dc", juce::String (dc) };

        for (const auto& [id, value] : settings)
            args.addArray ({ "--set", id + "=" + juce::String (value) });

        for (const auto time : impulses)
            args.addArray ({ "--impulse", juce::String (time) });

        for (const auto& change : tempi)
            args.addArray ({ "--tempo", juce::String (change.seconds) + "=" + juce::String (change.bpm) });

        setenv ("LV2_PATH", hosttest::builtLv2Bundle().getParentDirectory().getFullPathName().toRawUTF8(), 1);
        juce::ChildProcess host;
        EXPECT_TRUE (host.start (args));
        const auto output = host.readAllProcessOutput();
        EXPECT_EQ (host.getExitCode(), 0u) << output;

        juce::MemoryBlock bytes;
        out.loadFileAsData (bytes);
        out.deleteFile();
        const auto* samples = static_cast<const float*> (bytes.getData());
        return { samples, samples + bytes.getSize() / sizeof (float) };
    }

    /** The VST3's left output for the same input, tempo and values, through JUCE's hosting. */
    std::vector<float> renderVst3 (double seconds, const Settings& settings, const std::vector<double>& impulses,
                                   const std::vector<TempoChange>& tempi, float dc = 0.0f)
    {
        for (const auto& [id, value] : settings)
            parameter (id)->setValue (range (id).convertTo0to1 (value));

        TempoPlayHead head (tempi);
        vst3->setPlayHead (&head);
        vst3->prepareToPlay (rate, block);

        std::vector<float> result;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto total = (int64_t) (seconds * rate);

        for (head.now = 0; head.now < total; head.now += block)
        {
            const auto length = (int) std::min<int64_t> (block, total - head.now);
            buffer.setSize (2, length, false, false, true);

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), dc, length);

            for (const auto time : impulses)
                if (const auto at = (int64_t) (time * rate); at >= head.now && at < head.now + length)
                    for (int c = 0; c < 2; ++c)
                        buffer.addSample (c, (int) (at - head.now), 1.0f);

            vst3->processBlock (buffer, midi);
            result.insert (result.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
        }

        vst3->releaseResources();
        vst3->setPlayHead (nullptr);
        return result;
    }

    hosttest::HostedModule vst3Module;
    std::unique_ptr<juce::AudioPluginInstance> vst3;
    float quarterNote = -1.0f, lfoQuarterNote = -1.0f;
};
} // namespace

// A position only in the first block: the tempo holds for the whole render, at 90 and at 140 BPM.
TEST_F (Lv2Tempo, SyncedDelayFollowsATempoSentOnce)
{
    for (const auto bpm : { 90.0, 140.0 })
    {
        SCOPED_TRACE (bpm);
        const std::vector<TempoChange> tempi { { 0.0, bpm } };
        const auto lv2 = renderLv2 (1.5, echoSettings (quarterNote), { 0.05 }, tempi);
        const auto vst3Output = renderVst3 (1.5, echoSettings (quarterNote), { 0.05 }, tempi);
        ASSERT_EQ (lv2.size(), vst3Output.size());

        const auto lv2Echo = onset (lv2, 0.2, 1.5) - 0.05;
        const auto vst3Echo = onset (vst3Output, 0.2, 1.5) - 0.05;

        EXPECT_NEAR (lv2Echo, vst3Echo, 0.001);
        EXPECT_NEAR (lv2Echo, 60.0 / bpm, 0.005) << "a quarter note";
    }
}

// A second position mid-run with a new tempo is followed from its block on.
TEST_F (Lv2Tempo, ANewTempoMidRunIsFollowed)
{
    const std::vector<TempoChange> tempi { { 0.0, 90.0 }, { 1.0, 140.0 } };
    const auto lv2 = renderLv2 (3.0, echoSettings (quarterNote), { 0.05, 2.0 }, tempi);
    const auto vst3Output = renderVst3 (3.0, echoSettings (quarterNote), { 0.05, 2.0 }, tempi);

    EXPECT_NEAR (onset (lv2, 0.2, 1.0) - 0.05, 60.0 / 90.0, 0.005);
    EXPECT_NEAR (onset (lv2, 2.2, 3.0) - 2.0, 60.0 / 140.0, 0.005);
    EXPECT_NEAR (onset (lv2, 2.2, 3.0), onset (vst3Output, 2.2, 3.0), 0.001);
}

// A synced LFO's period follows the tempo sent once, as the VST3's does.
TEST_F (Lv2Tempo, SyncedLfoFollowsATempoSentOnce)
{
    for (const auto bpm : { 90.0, 140.0 })
    {
        SCOPED_TRACE (bpm);
        const std::vector<TempoChange> tempi { { 0.0, bpm } };
        const auto lv2 = renderLv2 (5.0, lfoSettings (lfoQuarterNote), {}, tempi, 0.5f);
        const auto vst3Output = renderVst3 (5.0, lfoSettings (lfoQuarterNote), {}, tempi, 0.5f);

        const auto lv2Period = period (lv2, 1.0, 5.0);
        EXPECT_NEAR (lv2Period, period (vst3Output, 1.0, 5.0), 0.001);
        EXPECT_NEAR (lv2Period, 60.0 / bpm, 0.002) << "a quarter note";
    }
}
