/*
 * Checks the processor's parameters as a host sees them, along with the helpers that name, format
 * and range them. A processor shared by the suite is compared entry by entry with rows from
 * testdata::expectedParameters, with fixed host positions, and with the processor's
 * parametersCache. A per-test processor checks that each grouped raw-value pointer follows its own
 * parameter at both range ends and at the midpoint. Table-driven cases then cover the text
 * formatters, the sync division names and ratios with their periods at 120 BPM, LFO ID building,
 * ParameterUIDS texts and copies, and the range ends used as modulation ceilings.
 */
#include <gtest/gtest.h>

#include "processor/ParameterRanges.h"
#include "processor/ParameterText.h"
#include "processor/ParameterUIDS.h"
#include "processor/PluginProcessor.h"
#include "processor/SyncTranslator.h"
#include "tests/support/ExpectedParameters.h"

#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{

class ParametersHostList : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<MorvaneAudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    static juce::RangedAudioParameter& parameterAt (int index)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[index]);
        EXPECT_NE (ranged, nullptr) << "index " << index;
        return *ranged;
    }

    static std::unique_ptr<MorvaneAudioProcessor> processor;
};

std::unique_ptr<MorvaneAudioProcessor> ParametersHostList::processor;

TEST_F (ParametersHostList, SeventyParametersInCreationOrderWithTheirDefinitions)
{
    // The rows are in host order, one per parameter.
    const auto rows = testdata::expectedParameters();
    const auto& parameters = processor->getParameters();
    // The count is checked against both the row table and the literal 70, so a parameter added to
    // the rows alone still fails.
    ASSERT_EQ (parameters.size(), (int) rows.size());
    ASSERT_EQ (parameters.size(), 70);

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        SCOPED_TRACE (("position " + juce::String (i + 1) + " " + row.id).toStdString());

        // ASSERT_NE inside the test body ends the whole test at the first position that is not an
        // APVTS parameter.
        auto* parameter = dynamic_cast<juce::AudioProcessorValueTreeState::Parameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (1024), row.name);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_EQ (processor->apvts.getParameter (row.id), parameter);

        // Range fields are compared exactly, so the row values must match the float constants used
        // to build the ranges.
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // The default is stored normalised and converted back here. The tolerance scales with
        // size: a default of 1000 allows an error of 0.1, while a default of 0.5 allows 1e-4.
        EXPECT_NEAR (range.convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue,
                     1.0e-4f * juce::jmax (1.0f, std::abs (row.defaultValue)));

        // All 70 parameters share these flags. Even the sync, mode and wave parameters are
        // non-discrete float parameters that display text.
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_FALSE (parameter->isDiscrete());
        EXPECT_FALSE (parameter->isBoolean());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (parameter->getVersionHint(), 0);

        // Texts as the host asks for them: through the base class, with a normalised value.
        const juce::AudioProcessorParameter& hostView = *parameter;
        // Calling through the base-class reference means getText receives a normalised value, just
        // as a host would pass it.
        EXPECT_EQ (hostView.getText (hostView.getDefaultValue(), 1024), row.defaultText);

        for (const auto& [value, text] : row.texts)
            EXPECT_EQ (hostView.getText (range.convertTo0to1 (value), 1024), text) << "value " << value;

        // Typed text goes through JUCE's default parsing.
        EXPECT_NEAR (hostView.getValueForText (juce::String (row.end)), 1.0f, 1.0e-6f);
    }
}

TEST_F (ParametersHostList, SpotPositionsSeenByTheHost)
{
    // Positions are 1-based, as a host numbers them. Dry_Wet sits at 44, with its source and depth
    // at 45 and 46. LFO blocks are six entries long, so LFO_2_Rate sits at 47 + 6 = 53.
    const std::vector<std::pair<int, juce::String>> positions {
        { 1, "Buffer_Size" }, { 2, "Buffer_Size_Mod_Source" }, { 3, "Buffer_Size_Mod_Depth" },
        { 13, "Buffer_Filter_Resonance" }, { 29, "Effects_Mix" }, { 44, "Dry_Wet" },
        { 45, "Dry_Wet_Mod_Source" }, { 46, "Dry_Wet_Mod_Depth" }, { 47, "LFO_1_Rate" },
        { 53, "LFO_2_Rate" }, { 65, "LFO_4_Rate" }, { 70, "LFO_4_Wave" },
    };

    for (const auto& [position, id] : positions)
    {
        // The 1-based position is converted to the 0-based parameter index here.
        auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor->getParameters()[position - 1]);
        ASSERT_NE (withID, nullptr);
        EXPECT_EQ (withID->getParameterID(), id) << "position " << position;
    }
}

TEST_F (ParametersHostList, ParametersCacheListsTheParametersInTableOrder)
{
    // The cache orders parameters differently from the host list. The 38 base parameters come
    // first (22 effect and output, then 16 LFO), followed by the 32 source and depth entries, for
    // 70 in all.
    const juce::StringArray expected {
        "Buffer_Size", "Buffer_Repeats", "Buffer_Speed", "Buffer_Filter_Cutoff", "Buffer_Filter_Resonance",
        "Buffer_Filter_Mode", "Grain_Delay_Size", "Grain_Delay_Size_Jitter", "Grain_Delay_Speed",
        "Grain_Delay_Speed_Jitter", "Grain_Delay_Amp_Jitter", "grainDelay_Filter_Cutoff", "grainDelay_Filter_Resonance",
        "grainDelay_Filter_Mode", "Effects_Mix", "Delay_Time", "Delay_Synced_Time", "Delay_Sync", "Delay_Feedback",
        "Delay_Mix", "Output_Amplitude", "Dry_Wet",
        "LFO_1_Rate", "LFO_1_Synced_Rate", "LFO_1_Sync", "LFO_1_Wave",
        "LFO_2_Rate", "LFO_2_Synced_Rate", "LFO_2_Sync", "LFO_2_Wave",
        "LFO_3_Rate", "LFO_3_Synced_Rate", "LFO_3_Sync", "LFO_3_Wave",
        "LFO_4_Rate", "LFO_4_Synced_Rate", "LFO_4_Sync", "LFO_4_Wave",
        "Buffer_Size_Mod_Source", "Buffer_Size_Mod_Depth", "Buffer_Repeats_Mod_Source", "Buffer_Repeats_Mod_Depth",
        "Buffer_Speed_Mod_Source", "Buffer_Speed_Mod_Depth", "Buffer_Filter_Cutoff_Mod_Source",
        "Buffer_Filter_Cutoff_Mod_Depth", "Grain_Delay_Size_Mod_Source", "Grain_Delay_Size_Mod_Depth",
        "Grain_Delay_Speed_Mod_Source", "Grain_Delay_Speed_Mod_Depth", "grainDelay_Filter_Cutoff_Mod_Source",
        "grainDelay_Filter_Cutoff_Mod_Depth", "Effects_Mix_Mod_Source", "Effects_Mix_Mod_Depth",
        "Delay_Time_Mod_Source", "Delay_Time_Mod_Depth", "Delay_Feedback_Mod_Source", "Delay_Feedback_Mod_Depth",
        "Delay_Mix_Mod_Source", "Delay_Mix_Mod_Depth", "Dry_Wet_Mod_Source", "Dry_Wet_Mod_Depth",
        "LFO_1_Rate_Mod_Source", "LFO_1_Rate_Mod_Depth", "LFO_2_Rate_Mod_Source", "LFO_2_Rate_Mod_Depth",
        "LFO_3_Rate_Mod_Source", "LFO_3_Rate_Mod_Depth", "LFO_4_Rate_Mod_Source", "LFO_4_Rate_Mod_Depth",
    };

    EXPECT_EQ (processor->parameterIDsCache, expected);
    ASSERT_EQ (processor->parametersCache.size(), (size_t) expected.size());

    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_NE (processor->parametersCache[(size_t) i], nullptr) << expected[i];
        // Each cache slot must hold the very object that APVTS returns for that ID, not merely an
        // equal one.
        EXPECT_EQ (processor->parametersCache[(size_t) i], processor->apvts.getParameter (expected[i])) << expected[i];
    }
}

//==============================================================================
// Raw-value pointers

class ParametersPointers : public ::testing::Test
{
protected:
    // Each test gets its own processor because these tests write parameter values.
    MorvaneAudioProcessor processor;
};

TEST_F (ParametersPointers, EachPointerFollowsItsOwnParameter)
{
    auto& b = processor.bufferParametersPointers;
    auto& g = processor.grainDelayParametersPointers;
    auto& e = processor.effectsMixParametersPointers;
    auto& d = processor.delayParametersPointers;
    auto& o = processor.outputParametersPointers;

    // Pairs each pointer with its parameter ID: 14 buffer, 14 grain, 3 effects-mix, 11 delay and 4
    // output entries. The 24 LFO entries are added below.
    std::vector<std::pair<std::atomic<float>*, juce::String>> pointers {
        { b.sizeMs, "Buffer_Size" }, { b.repeats, "Buffer_Repeats" }, { b.speed, "Buffer_Speed" },
        { b.cutoff, "Buffer_Filter_Cutoff" }, { b.resonance, "Buffer_Filter_Resonance" },
        { b.filterMode, "Buffer_Filter_Mode" },
        { b.cutoffModSource, "Buffer_Filter_Cutoff_Mod_Source" }, { b.cutoffModDepth, "Buffer_Filter_Cutoff_Mod_Depth" },
        { b.sizeModSource, "Buffer_Size_Mod_Source" }, { b.sizeModDepth, "Buffer_Size_Mod_Depth" },
        { b.repeatsModSource, "Buffer_Repeats_Mod_Source" }, { b.repeatsModDepth, "Buffer_Repeats_Mod_Depth" },
        { b.speedModSource, "Buffer_Speed_Mod_Source" }, { b.speedModDepth, "Buffer_Speed_Mod_Depth" },

        { g.sizeMs, "Grain_Delay_Size" }, { g.sizeJitter, "Grain_Delay_Size_Jitter" }, { g.speed, "Grain_Delay_Speed" },
        { g.speedJitter, "Grain_Delay_Speed_Jitter" }, { g.ampJitter, "Grain_Delay_Amp_Jitter" },
        { g.cutoff, "grainDelay_Filter_Cutoff" }, { g.resonance, "grainDelay_Filter_Resonance" },
        { g.filterMode, "grainDelay_Filter_Mode" },
        { g.cutoffModSource, "grainDelay_Filter_Cutoff_Mod_Source" }, { g.cutoffModDepth, "grainDelay_Filter_Cutoff_Mod_Depth" },
        { g.sizeModSource, "Grain_Delay_Size_Mod_Source" }, { g.sizeModDepth, "Grain_Delay_Size_Mod_Depth" },
        { g.speedModSource, "Grain_Delay_Speed_Mod_Source" }, { g.speedModDepth, "Grain_Delay_Speed_Mod_Depth" },

        { e.mix, "Effects_Mix" }, { e.mixModSource, "Effects_Mix_Mod_Source" }, { e.mixModDepth, "Effects_Mix_Mod_Depth" },

        { d.timeMs, "Delay_Time" }, { d.syncedTimeIndex, "Delay_Synced_Time" }, { d.isSynced, "Delay_Sync" },
        { d.feedback, "Delay_Feedback" }, { d.mix, "Delay_Mix" },
        { d.timeModSource, "Delay_Time_Mod_Source" }, { d.timeModDepth, "Delay_Time_Mod_Depth" },
        { d.feedbackModSource, "Delay_Feedback_Mod_Source" }, { d.feedbackModDepth, "Delay_Feedback_Mod_Depth" },
        { d.mixModSource, "Delay_Mix_Mod_Source" }, { d.mixModDepth, "Delay_Mix_Mod_Depth" },

        { o.amplitude, "Output_Amplitude" }, { o.dryWet, "Dry_Wet" },
        { o.dryWetModSource, "Dry_Wet_Mod_Source" }, { o.dryWetModDepth, "Dry_Wet_Mod_Depth" },
    };

    ASSERT_EQ (processor.lfoParametersPointers.size(), (size_t) 4);

    // LFO n lives at index n - 1, and its IDs begin with "LFO_n_".
    for (int n = 1; n <= 4; ++n)
    {
        auto& lfo = processor.lfoParametersPointers[(size_t) n - 1];
        const auto prefix = "LFO_" + juce::String (n) + "_";
        pointers.push_back ({ lfo.rateHz, prefix + "Rate" });
        pointers.push_back ({ lfo.syncedRateIndex, prefix + "Synced_Rate" });
        pointers.push_back ({ lfo.isSynced, prefix + "Sync" });
        pointers.push_back ({ lfo.waveIndex, prefix + "Wave" });
        pointers.push_back ({ lfo.rateModSource, prefix + "Rate_Mod_Source" });
        pointers.push_back ({ lfo.rateModDepth, prefix + "Rate_Mod_Depth" });
    }

    // Together the groups reach every parameter exactly once.
    std::set<juce::String> ids;
    for (const auto& entry : pointers)
        ids.insert (entry.second);
    // Distinct IDs rule out duplicates, and matching the host count of 70 rules out any parameter
    // being missed.
    EXPECT_EQ (ids.size(), pointers.size());
    EXPECT_EQ ((int) ids.size(), processor.getParameters().size());

    for (const auto& [pointer, id] : pointers)
    {
        SCOPED_TRACE (id.toStdString());
        ASSERT_NE (pointer, nullptr);

        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr);
        // The pointer must be the APVTS atomic itself, not a copy of its value.
        EXPECT_EQ (pointer, processor.apvts.getRawParameterValue (id));

        const auto& range = parameter->getNormalisableRange();

        // A normalised 1 written through the host path must reach the raw atomic as the plain
        // range end.
        parameter->setValueNotifyingHost (1.0f);
        EXPECT_NEAR (pointer->load(), range.end, 1.0e-3f);

        parameter->setValueNotifyingHost (0.0f);
        EXPECT_NEAR (pointer->load(), range.start, 1.0e-3f);

        // A value between the ends, to tell two ranges with equal ends apart.
        parameter->setValueNotifyingHost (0.5f);
        // convertFrom0to1 applies the range's skew, so a skewed range maps 0.5 away from the
        // midpoint of its ends.
        EXPECT_NEAR (pointer->load(), parameter->convertFrom0to1 (0.5f), 1.0e-3f);
    }
}

//==============================================================================
// Formatters

struct TextCase
{
    // A label that appears only in failure messages.
    const char* formatter;
    // Points at a formatter object declared elsewhere; the case table holds only its address.
    const std::function<juce::String (float)>* function;
    // The plain, unnormalised value that is fed to the formatter.
    float value;
    const char* text;
};

TEST (ParametersFormatters, TextsOfPlainValues)
{
    // The address types match TextCase::function, so each of these names is a std::function
    // object, not a plain function.
    const auto* source = &mrv::getModSourceParameterText;
    const auto* mode = &mrv::getFilterModeParameterText;
    const auto* onOff = &mrv::getBoolParameterText;
    const auto* wave = &mrv::getLFOWaveParameterText;
    const auto* percent = &vesklib::getPercentParameterText;
    const auto* ms = &vesklib::getMillisecondsParameterText;
    const auto* hz = &vesklib::getHertzParameterText;
    const auto* hzDecimals = &vesklib::getHertzWithDecimalsParameterText;
    const auto* db = &vesklib::getDecibelsParameterText;
    const auto* integer = &integerValueToText;
    const auto* speed = &speedValueToText;
    const auto* sync = &syncValueToText;

    // The cases pin down the rounding. Halves go to the even neighbour: source 0.5 gives NONE
    // while 1.5 and 2.5 both give LFO 2, and ms 2.5 gives 2 while 3.5 gives 4. Mode clamps, so -3
    // gives LPF and 100 gives NOTCH. Bool switches on at exactly 0.5. Wave yields empty text once
    // the rounded index leaves 0 to 6. Values of -70 dB and below read -INF. Sync yields empty
    // text outside 0 to 24.
    const TextCase cases[] {
        { "source", source, 0.0f, "NONE" }, { "source", source, 0.4f, "NONE" }, { "source", source, 0.5f, "NONE" },
        { "source", source, 0.6f, "LFO 1" }, { "source", source, 1.0f, "LFO 1" }, { "source", source, 1.5f, "LFO 2" },
        { "source", source, 2.5f, "LFO 2" }, { "source", source, 4.0f, "LFO 4" }, { "source", source, 5.0f, "LFO 5" },
        { "source", source, -1.0f, "LFO -1" },

        { "mode", mode, 0.0f, "LPF" }, { "mode", mode, 0.5f, "LPF" }, { "mode", mode, -3.0f, "LPF" },
        { "mode", mode, 1.0f, "HPF" }, { "mode", mode, 1.5f, "BPF" }, { "mode", mode, 2.0f, "BPF" },
        { "mode", mode, 2.5f, "BPF" }, { "mode", mode, 2.6f, "NOTCH" }, { "mode", mode, 3.0f, "NOTCH" },
        { "mode", mode, 3.5f, "NOTCH" }, { "mode", mode, 100.0f, "NOTCH" },

        { "bool", onOff, 0.0f, "OFF" }, { "bool", onOff, 0.49f, "OFF" }, { "bool", onOff, -1.0f, "OFF" },
        { "bool", onOff, 0.5f, "ON" }, { "bool", onOff, 1.0f, "ON" }, { "bool", onOff, 7.0f, "ON" },

        { "wave", wave, -0.5f, "SINE" }, { "wave", wave, 0.0f, "SINE" }, { "wave", wave, 1.0f, "SQUARE" },
        { "wave", wave, 2.0f, "SAW UP" }, { "wave", wave, 3.0f, "SAW DOWN" }, { "wave", wave, 4.0f, "TRIANGLE" },
        { "wave", wave, 5.0f, "RANDOM" }, { "wave", wave, 5.5f, "SMOOTH RANDOM" }, { "wave", wave, 6.0f, "SMOOTH RANDOM" },
        { "wave", wave, 6.5f, "SMOOTH RANDOM" }, { "wave", wave, -0.6f, "" }, { "wave", wave, 6.6f, "" },
        { "wave", wave, 7.0f, "" },

        { "percent", percent, 0.0f, "0.00 %" }, { "percent", percent, 50.0f, "50.00 %" },
        { "percent", percent, 100.0f, "100.00 %" }, { "percent", percent, 0.125f, "0.12 %" },

        { "ms", ms, 0.0f, "0 Ms" }, { "ms", ms, 1.0f, "1 Ms" }, { "ms", ms, 2.5f, "2 Ms" }, { "ms", ms, 3.5f, "4 Ms" },
        { "ms", ms, 1000.0f, "1000 Ms" }, { "ms", ms, -1.5f, "-2 Ms" },

        { "hz", hz, 60.0f, "60 Hz" }, { "hz", hz, 60.5f, "60 Hz" }, { "hz", hz, 61.5f, "62 Hz" },
        { "hz", hz, 18000.0f, "18000 Hz" },

        { "hzDecimals", hzDecimals, 0.01f, "0.010 Hz" }, { "hzDecimals", hzDecimals, 1.0f, "1.000 Hz" },
        { "hzDecimals", hzDecimals, 40.0f, "40.000 Hz" },

        { "db", db, -70.0f, "-INF dB" }, { "db", db, -80.0f, "-INF dB" }, { "db", db, -69.999f, "-70.00 dB" },
        { "db", db, -12.5f, "-12.50 dB" }, { "db", db, -0.004f, "-0.00 dB" }, { "db", db, 0.0f, "+0.00 dB" },
        { "db", db, 0.004f, "+0.00 dB" }, { "db", db, 6.0f, "+6.00 dB" },

        { "integer", integer, 2.5f, "2" }, { "integer", integer, 3.5f, "4" }, { "integer", integer, 64.0f, "64" },
        { "integer", integer, -1.5f, "-2" }, { "integer", integer, 4.0f, "4" },

        { "speed", speed, 1.0f, "1.00 x" }, { "speed", speed, -2.0f, "-2.00 x" }, { "speed", speed, 0.5f, "0.50 x" },
        { "speed", speed, 0.125f, "0.12 x" },

        { "sync", sync, 3.0f, "1 BAR" }, { "sync", sync, 10.0f, "1/8D" }, { "sync", sync, 9.5f, "1/8D" },
        { "sync", sync, 10.5f, "1/8D" }, { "sync", sync, 0.0f, "8 BARS" }, { "sync", sync, 24.0f, "1/128T" },
        { "sync", sync, 25.0f, "" }, { "sync", sync, -1.0f, "" },
    };

    // The function object is called through its stored pointer, and the result is compared with
    // the expected text as a juce::String.
    for (const auto& c : cases)
        EXPECT_EQ ((*c.function) (c.value), juce::String (c.text)) << c.formatter << " of " << c.value;
}

//==============================================================================
// Sync divisions

TEST (ParametersSync, NamesAndRatios)
{
    // Listed in index order: the bar lengths first, then dotted, straight and triplet for each
    // division from 1/2 to 1/128, 25 in all.
    const struct { const char* name; float ratio; } divisions[] {
        { "8 BARS", 0.125f }, { "4 BARS", 0.25f }, { "2 BARS", 0.5f }, { "1 BAR", 1.0f },
        { "1/2D", 3.0f }, { "1/2", 2.0f }, { "1/2T", 1.5f },
        { "1/4D", 6.0f }, { "1/4", 4.0f }, { "1/4T", 3.0f },
        { "1/8D", 12.0f }, { "1/8", 8.0f }, { "1/8T", 6.0f },
        { "1/16D", 24.0f }, { "1/16", 16.0f }, { "1/16T", 12.0f },
        { "1/32D", 48.0f }, { "1/32", 32.0f }, { "1/32T", 24.0f },
        { "1/64D", 96.0f }, { "1/64", 64.0f }, { "1/64T", 48.0f },
        { "1/128D", 192.0f }, { "1/128", 128.0f }, { "1/128T", 96.0f },
    };

    ASSERT_EQ (syncRatios.size(), std::size (divisions));

    for (int i = 0; i < (int) std::size (divisions); ++i)
    {
        EXPECT_EQ (SyncTranslator::syncEnumToString (i), juce::String (divisions[i].name)) << "index " << i;
        EXPECT_EQ (syncRatios[(size_t) i], divisions[i].ratio) << "index " << i;
    }

    // Any index outside 0 to 24, including the most negative int, yields empty text.
    for (const int outside : { -1, 25, 100, std::numeric_limits<int>::min() })
        EXPECT_TRUE (SyncTranslator::syncEnumToString (outside).isEmpty()) << outside;
}

TEST (ParametersSync, PeriodsAtOneHundredTwentyBeatsPerMinute)
{
    // period = 60000 / bpm * 4 / ratio, in single precision
    const struct { int index; float milliseconds; } cases[] {
        { 3, 2000.0f }, { 8, 500.0f }, { 7, 333.33f }, { 9, 666.67f }, { 0, 16000.0f },
        { 22, 10.42f }, { 10, 166.67f }, { 24, 20.83f }, { 13, 83.33f },
    };

    for (const auto& c : cases)
    {
        // At 120 BPM one bar is 60000 / 120 * 4 = 2000 ms. Index 3 (ratio 1) gives 2000 ms, index
        // 7 (ratio 6) gives 333.33 ms, and index 22 (ratio 192) gives 10.4167, which is within
        // 0.005 of 10.42.
        const auto period = 60000.0f / 120.0f * 4.0f / syncRatios[(size_t) c.index];
        EXPECT_NEAR (period, c.milliseconds, 0.005f) << SyncTranslator::syncEnumToString (c.index);
    }
}

//==============================================================================
// Identifiers

TEST (ParametersIdentifiers, LFOParameterIDs)
{
    // The ID number is the zero-based index plus one, with no bounds check: index 4 gives LFO_5
    // and index -2 gives LFO_-1.
    const struct { const char* suffix; int index; const char* id; } cases[] {
        { "Rate", 0, "LFO_1_Rate" }, { "Synced_Rate", 1, "LFO_2_Synced_Rate" }, { "Sync", 2, "LFO_3_Sync" },
        { "Wave", 3, "LFO_4_Wave" }, { "Rate", 4, "LFO_5_Rate" }, { "Rate", -2, "LFO_-1_Rate" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (mrv::createLFOParameterUID (c.suffix, c.index), juce::String (c.id));
}

TEST (ParametersIdentifiers, TableTextsAndCopies)
{
    const mrv::ParameterUIDS ids;
    // Pointers to members let one loop read each field from both the original and the copy.
    const struct { juce::String mrv::ParameterUIDS::* field; const char* text; } fields[] {
        { &mrv::ParameterUIDS::bufferSize, "Buffer_Size" },
        { &mrv::ParameterUIDS::bufferRepeats, "Buffer_Repeats" },
        { &mrv::ParameterUIDS::bufferSpeed, "Buffer_Speed" },
        { &mrv::ParameterUIDS::bufferFilterCutoff, "Buffer_Filter_Cutoff" },
        { &mrv::ParameterUIDS::bufferFilterResonance, "Buffer_Filter_Resonance" },
        { &mrv::ParameterUIDS::bufferFilterMode, "Buffer_Filter_Mode" },
        { &mrv::ParameterUIDS::grainDelaySize, "Grain_Delay_Size" },
        { &mrv::ParameterUIDS::grainDelaySizeJitter, "Grain_Delay_Size_Jitter" },
        { &mrv::ParameterUIDS::grainDelaySpeed, "Grain_Delay_Speed" },
        { &mrv::ParameterUIDS::grainDelaySpeedJitter, "Grain_Delay_Speed_Jitter" },
        { &mrv::ParameterUIDS::grainDelayAmpJitter, "Grain_Delay_Amp_Jitter" },
        { &mrv::ParameterUIDS::grainDelayFilterCutoff, "grainDelay_Filter_Cutoff" },
        { &mrv::ParameterUIDS::grainDelayFilterResonance, "grainDelay_Filter_Resonance" },
        { &mrv::ParameterUIDS::grainDelayFilterMode, "grainDelay_Filter_Mode" },
        { &mrv::ParameterUIDS::effectsMix, "Effects_Mix" },
        { &mrv::ParameterUIDS::delayTime, "Delay_Time" },
        { &mrv::ParameterUIDS::delaySyncedTime, "Delay_Synced_Time" },
        { &mrv::ParameterUIDS::delaySync, "Delay_Sync" },
        { &mrv::ParameterUIDS::delayFeedback, "Delay_Feedback" },
        { &mrv::ParameterUIDS::delayMix, "Delay_Mix" },
        { &mrv::ParameterUIDS::outputAmplitude, "Output_Amplitude" },
        { &mrv::ParameterUIDS::dryWet, "Dry_Wet" },
        { &mrv::ParameterUIDS::lfoRate, "Rate" },
        { &mrv::ParameterUIDS::lfoSyncedRate, "Synced_Rate" },
        { &mrv::ParameterUIDS::lfoSync, "Sync" },
        { &mrv::ParameterUIDS::lfoWave, "Wave" },
    };

    // A heap copy that is compared field by field and then destroyed. The check that follows
    // confirms the original's text still reads correctly afterwards.
    auto copy = std::make_unique<mrv::ParameterUIDS> (ids);

    for (const auto& f : fields)
    {
        EXPECT_EQ (ids.*(f.field), juce::String (f.text));
        EXPECT_EQ ((*copy).*(f.field), ids.*(f.field));
    }

    copy.reset();
    EXPECT_EQ (ids.grainDelayFilterCutoff, "grainDelay_Filter_Cutoff");
}

TEST (ParametersIdentifiers, RangeEndsUsedAsModulationCeilings)
{
    const mrv::ParameterRanges ranges;
    // These eight range ends are the ceilings of modulated parameters, so each must sit strictly
    // above its start.
    const struct { juce::NormalisableRange<float> mrv::ParameterRanges::* field; float end; } ceilings[] {
        { &mrv::ParameterRanges::bufferSizeRange, 1000.0f }, { &mrv::ParameterRanges::repeatsRange, 64.0f },
        { &mrv::ParameterRanges::bufferSpeedRange, 2.0f }, { &mrv::ParameterRanges::grainSizeRange, 500.0f },
        { &mrv::ParameterRanges::grainSpeedRange, 2.0f }, { &mrv::ParameterRanges::cutoffRange, 18000.0f },
        { &mrv::ParameterRanges::delayTimeRange, 1000.0f }, { &mrv::ParameterRanges::delaySyncedTimeRange, 24.0f },
    };

    for (const auto& c : ceilings)
    {
        EXPECT_EQ ((ranges.*(c.field)).end, c.end);
        EXPECT_GT ((ranges.*(c.field)).end, (ranges.*(c.field)).start);
    }
}

} // namespace
