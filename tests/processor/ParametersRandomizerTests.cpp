/*
 * Checks the processor's parameter randomizer. The tests cover which IDs sit in its six groups,
 * that ungrouped parameters never move, and how many gesture and change events a randomization
 * sends with and without the Ableton Live flag. They also cover how the connection operation
 * clears modulation sources, how bad group numbers and unknown IDs are skipped, and that two
 * processors draw different values. The statetest helpers read values, list IDs and count host
 * events per parameter index. Groups 0 to 3 hold effect and LFO parameters, group 4 the modulation
 * sources and group 5 the depths.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/StateTestSupport.h"

#include <functional>
#include <limits>
#include <set>

using namespace statetest;

namespace
{
using Randomizer = FirstRunTest;
} // namespace

//==============================================================================
TEST_F (Randomizer, GroupsHoldTheirIDsInOrder)
{
    // The 15 bases are every modulation target except Dry_Wet.
    const juce::StringArray bases { "Buffer_Size", "Buffer_Repeats", "Buffer_Speed", "Buffer_Filter_Cutoff", "Grain_Delay_Size",
                                    "Grain_Delay_Speed", "grainDelay_Filter_Cutoff", "Effects_Mix", "Delay_Time", "Delay_Feedback",
                                    "Delay_Mix", "LFO_1_Rate", "LFO_2_Rate", "LFO_3_Rate", "LFO_4_Rate" };
    juce::StringArray sources, depths;

    for (const auto& base : bases)
    {
        sources.add (base + "_Mod_Source");
        depths.add (base + "_Mod_Depth");
    }

    // The group sizes are 6, 8, 5, 12, 15 and 15, totalling 61. The 9 left out are Delay_Sync, the
    // four LFO Sync switches, Output_Amplitude and Dry_Wet with its source and depth.
    const juce::StringArray expected[] = {
        { "Buffer_Size", "Buffer_Repeats", "Buffer_Speed", "Buffer_Filter_Cutoff", "Buffer_Filter_Resonance", "Buffer_Filter_Mode" },
        { "Grain_Delay_Size", "Grain_Delay_Size_Jitter", "Grain_Delay_Speed", "Grain_Delay_Speed_Jitter", "Grain_Delay_Amp_Jitter",
          "grainDelay_Filter_Cutoff", "grainDelay_Filter_Resonance", "grainDelay_Filter_Mode" },
        { "Effects_Mix", "Delay_Time", "Delay_Synced_Time", "Delay_Feedback", "Delay_Mix" },
        { "LFO_1_Rate", "LFO_1_Synced_Rate", "LFO_1_Wave", "LFO_2_Rate", "LFO_2_Synced_Rate", "LFO_2_Wave",
          "LFO_3_Rate", "LFO_3_Synced_Rate", "LFO_3_Wave", "LFO_4_Rate", "LFO_4_Synced_Rate", "LFO_4_Wave" },
        sources,
        depths,
    };

    MorvaneAudioProcessor processor;
    auto& randomizer = processor.parametersRandomizer;
    ASSERT_EQ (randomizer.getNumGroups(), 6);

    juce::StringArray grouped;

    for (int g = 0; g < 6; ++g)
    {
        EXPECT_EQ (randomizer.getGroup (g), expected[g]) << "group " << g;

        for (const auto& id : randomizer.getGroup (g))
        {
            EXPECT_NE (processor.apvts.getParameter (id), nullptr) << id;
            // No ID may belong to two groups.
            EXPECT_FALSE (grouped.contains (id)) << id << " in two groups";
            grouped.add (id);
        }
    }

    EXPECT_EQ (grouped.size(), 61);

    juce::StringArray ungrouped;

    for (const auto& id : allIDs (processor))
        if (! grouped.contains (id))
            ungrouped.add (id);

    // Both lists are sorted so they compare as sets, whatever the creation order.
    ungrouped.sort (false);
    auto expectedUngrouped = ungroupedIDs();
    expectedUngrouped.sort (false);
    EXPECT_EQ (ungrouped, expectedUngrouped);
}

TEST_F (Randomizer, UngroupedParametersNeverChange)
{
    MorvaneAudioProcessor processor;
    // Every parameter starts at normalised 0.73, so any write that lands elsewhere shows up as a
    // change.
    setAllNormalised (processor, 0.73f);
    const auto before = allValues (processor);
    auto& randomizer = processor.parametersRandomizer;

    std::set<juce::String> changed;

    // Over 20 rounds each grouped parameter must move at least once. Because changed is a set, its
    // counts are only ever 0 or 1.
    for (int round = 0; round < 20; ++round)
    {
        for (int g = 0; g < 6; ++g)
            randomizer.randomizeParameters (g);

        randomizer.randomizeConnectionParameters (0);

        for (const auto& [id, v] : allValues (processor))
            if (v != before.at (id))
                changed.insert (id);
    }

    for (const auto& id : ungroupedIDs())
        EXPECT_EQ (changed.count (id), 0u) << id;

    for (const auto& id : allIDs (processor))
    {
        if (! ungroupedIDs().contains (id))
        {
            EXPECT_EQ (changed.count (id), 1u) << id << " never changed in 20 rounds";
        }
    }
}

TEST_F (Randomizer, OneGesturePerWriteExceptUnderAbletonLive)
{
    MorvaneAudioProcessor processor;
    EXPECT_FALSE (processor.parametersRandomizer.isHostAbletonLive());

    for (const bool live : { false, true })
    {
        // A separate randomizer carries the Live flag and is filled with the processor's own
        // groups, so both modes act on the same 61 IDs.
        vesklib::ParametersRandomizer randomizer (processor.apvts, live);

        for (int g = 0; g < 6; ++g)
            randomizer.addParametersToGroup (g, processor.parametersRandomizer.getGroup (g));

        // The counter records begin-gesture, change and end-gesture events for each parameter
        // index.
        ParameterEventCounter counter (processor);

        // The presets bar's "randomize all".
        for (int g = 0; g < 4; ++g)
            randomizer.randomizeParameters (g);

        randomizer.randomizeConnectionParameters (0);
        randomizer.randomizeParameters (5);

        for (const auto& id : allIDs (processor))
        {
            const int index = indexOf (processor, id);
            const bool grouped = ! ungroupedIDs().contains (id);

            // One pass touches each grouped parameter exactly once: groups 0 to 3 directly, the
            // sources through the connection operation and the depths through group 5. Under Live
            // no gesture brackets are sent.
            EXPECT_EQ (counter.changes[index], grouped ? 1 : 0) << id << (live ? " (Live)" : "");
            EXPECT_EQ (counter.begins[index], grouped && ! live ? 1 : 0) << id << (live ? " (Live)" : "");
            EXPECT_EQ (counter.ends[index], grouped && ! live ? 1 : 0) << id << (live ? " (Live)" : "");
        }

        EXPECT_EQ (ParameterEventCounter::total (counter.begins), live ? 0 : 61);
    }
}

TEST_F (Randomizer, ConnectionOperationClearsAboutHalfTheSources)
{
    MorvaneAudioProcessor processor;
    auto& randomizer = processor.parametersRandomizer;
    const auto sources = randomizer.getGroup (4);
    const auto depths = randomizer.getGroup (5);
    // 400 rounds over 15 sources give 6000 readings per estimate.
    const int rounds = 400;

    const auto fractionAtNone = [&] (std::function<void()> operation)
    {
        int none = 0;

        for (int round = 0; round < rounds; ++round)
        {
            operation();

            for (const auto& id : sources)
                none += value (processor, id) == 0.0f ? 1 : 0;
        }

        // The fraction of source readings equal to 0, which is "NONE".
        return (double) none / (rounds * sources.size());
    };

    for (auto& d : depths)
        parameter (processor, d).setValueNotifyingHost (0.4f);

    const auto depthsBefore = allValues (processor);

    // Half cleared, plus the drawn values that still land on "NONE" (one in eight): about 0.56.
    const auto cleared = fractionAtNone ([&] { randomizer.randomizeConnectionParameters (0); });
    // The expected value is 0.5 cleared plus 0.5 × 0.125 drawn as NONE, giving 0.5625. The bounds
    // allow for chance over 6000 readings.
    EXPECT_GT (cleared, 0.49);
    EXPECT_LT (cleared, 0.64);

    for (const auto& id : depths)
        EXPECT_EQ (value (processor, id), depthsBefore.at (id)) << id;

    // A plain draw lands on "NONE" one time in eight.
    const auto uniform = fractionAtNone ([&] { randomizer.randomizeParameters (4); });
    // The bounds around 0.125 tell a plain draw apart from the clearing operation above.
    EXPECT_GT (uniform, 0.08);
    EXPECT_LT (uniform, 0.17);
}

TEST_F (Randomizer, ConnectionOperationIgnoresItsArgumentAndBadInputIsSkipped)
{
    MorvaneAudioProcessor processor;
    auto& randomizer = processor.parametersRandomizer;
    const auto sources = randomizer.getGroup (4);

    for (const int argument : { 0, 5, -1 })
    {
        ParameterEventCounter counter (processor);
        randomizer.randomizeConnectionParameters (argument);

        // Whatever the argument, each of the 15 sources receives exactly one change.
        EXPECT_EQ (ParameterEventCounter::total (counter.changes), 15) << argument;

        for (const auto& id : sources)
            EXPECT_EQ (counter.changes[indexOf (processor, id)], 1) << id << " with " << argument;
    }

    {
        ParameterEventCounter counter (processor);

        // Out-of-range group numbers, including the most negative int, send no events at all.
        for (const int group : { -1, 6, 100, std::numeric_limits<int>::min() })
            randomizer.randomizeParameters (group);

        EXPECT_TRUE (counter.changes.empty());
    }

    // An ID that names no parameter is passed over; the rest of the group still changes.
    vesklib::ParametersRandomizer withUnknown (processor.apvts, false);
    // The unknown ID is skipped. A group number beyond the six existing groups is not kept, so
    // group 9 reads back empty.
    withUnknown.addParametersToGroup (0, { "No_Such_Parameter", "Buffer_Size" });
    withUnknown.addParametersToGroup (9, { "Buffer_Speed" });
    EXPECT_EQ (withUnknown.getGroup (9).size(), 0);

    ParameterEventCounter counter (processor);
    withUnknown.randomizeParameters (0);
    withUnknown.randomizeParameters (1); // empty group
    withUnknown.randomizeConnectionParameters (0); // empty group 4

    // Only Buffer_Size changes; the empty groups 1 and 4 send nothing.
    EXPECT_EQ (ParameterEventCounter::total (counter.changes), 1);
    EXPECT_EQ (counter.changes[indexOf (processor, "Buffer_Size")], 1);
}

TEST_F (Randomizer, EachInstanceDrawsItsOwnSequence)
{
    MorvaneAudioProcessor first, second;

    // Two fresh instances randomize the same grain group. Fewer than four of its eight values may
    // match between them.
    first.parametersRandomizer.randomizeParameters (1);
    second.parametersRandomizer.randomizeParameters (1);

    int same = 0;

    for (const auto& id : first.parametersRandomizer.getGroup (1))
        same += value (first, id) == value (second, id) ? 1 : 0;

    EXPECT_LT (same, 4);
}
