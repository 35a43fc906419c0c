/*
 * Checks the table of modulation targets against the processor it describes. A processor shared by
 * the suite supplies the parameter IDs and the host parameter list. The tests compare the table
 * order, patchbay order and cord order with fixed lists, and compare each target's slots with the
 * APVTS raw-value pointers. Two tests build their own processor, write source values directly and
 * run one block through statetest::processOneBlock, so that the blockSource atomics and isLFOInUse
 * can be read after the engine has seen the values. The last test ties the LFO class's rate
 * ceilings to the ends of the LFO ranges.
 */
#include <gtest/gtest.h>

#include "engine/LFO.h"
#include "processor/ModulationTargets.h"
#include "processor/PluginProcessor.h"
#include "tests/support/StateTestSupport.h"

#include <memory>
#include <set>

// The one table of modulation targets and every order derived from it.

namespace
{
// Collects each target's base ID in table order, so the whole table can be compared with one
// expected list.
juce::StringArray baseIDs (const mrv::ParameterUIDS& ids)
{
    juce::StringArray result;

    for (const auto& target : mrv::modulationTargets)
        result.add (target.baseID (ids));

    return result;
}

class ModulationTargetsTest : public ::testing::Test
{
protected:
    // The fixture tests only read the processor, so one instance serves them all. It is built
    // before the first test and dropped after the last.
    static void SetUpTestSuite() { processor = std::make_unique<MorvaneAudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    static std::unique_ptr<MorvaneAudioProcessor> processor;
};

std::unique_ptr<MorvaneAudioProcessor> ModulationTargetsTest::processor;

// Writes a plain, unnormalised value straight into the parameter's atomic, with no host
// notification. Because this helper returns void, the ASSERT on an unknown ID ends only the helper
// and records the failure.
void setRaw (MorvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* raw = p.apvts.getRawParameterValue (id);
    ASSERT_NE (raw, nullptr) << id;
    raw->store (value);
}
} // namespace

TEST_F (ModulationTargetsTest, TableOrderIsTheOrderOfCreation)
{
    const juce::StringArray expected { "Buffer_Size", "Buffer_Repeats", "Buffer_Speed", "Buffer_Filter_Cutoff",
                                       "Grain_Delay_Size", "Grain_Delay_Speed", "grainDelay_Filter_Cutoff",
                                       "Effects_Mix", "Delay_Time", "Delay_Feedback", "Delay_Mix", "Dry_Wet",
                                       "LFO_1_Rate", "LFO_2_Rate", "LFO_3_Rate", "LFO_4_Rate" };

    // The table itself must list the targets in exactly this order.
    EXPECT_EQ (baseIDs (processor->parameterUIDS), expected);

    // Each target is followed by its source and depth, and only targets are.
    const auto& parameters = processor->getParameters();
    int targets = 0;

    // Walks the host list and skips every source and depth entry. Each remaining entry must be
    // followed by its own _Mod_Source exactly when it is a target. For example, "Buffer_Size" must
    // be followed by "Buffer_Size_Mod_Source", while "Buffer_Filter_Resonance" must not be
    // followed by a source of its own.
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i])->getParameterID();

        if (id.endsWith ("_Mod_Source") || id.endsWith ("_Mod_Depth"))
            continue;

        const bool isTarget = expected.contains (id);
        // For the last entry the empty string is compared, which never equals a source ID. A
        // target placed last in the list would therefore fail.
        const auto next = i + 1 < parameters.size()
                            ? dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i + 1])->getParameterID()
                            : juce::String();
        EXPECT_EQ (next == id + "_Mod_Source", isTarget) << id;

        if (isTarget)
        {
            // Targets must also appear in the host list in the same relative order as the table.
            EXPECT_EQ (expected[targets++], id);
        }
    }

    EXPECT_EQ (targets, 16);
}

TEST_F (ModulationTargetsTest, PatchbayStripsInTheirOrderWithCaptionsAndAreas)
{
    const struct { const char* text; const char* base; const char* area; } strips[] {
        { "LFO1 RATE", "LFO_1_Rate", "rate1" },          { "LFO2 RATE", "LFO_2_Rate", "rate2" },
        { "LFO3 RATE", "LFO_3_Rate", "rate3" },          { "LFO4 RATE", "LFO_4_Rate", "rate4" },
        { "BUF SIZE", "Buffer_Size", "buf_size" },       { "BUF SPEED", "Buffer_Speed", "buf_speed" },
        { "BUF LOOPS", "Buffer_Repeats", "buf_times" },  { "BUF CUT", "Buffer_Filter_Cutoff", "buf_cut" },
        { "DEL TIME", "Delay_Time", "dl_time" },         { "DEL FEED", "Delay_Feedback", "dl_feed" },
        { "DEL SOURCE", "Effects_Mix", "in_fx" },        { "DEL MIX", "Delay_Mix", "dl_mix" },
        { "GRAIN SIZE", "Grain_Delay_Size", "gr_size" }, { "GRAIN SPEED", "Grain_Delay_Speed", "gr_speed" },
        { "GRAIN CUT", "grainDelay_Filter_Cutoff", "gr_cut" },
    };

    // There are 15 strips, one for every target except Dry_Wet.
    ASSERT_EQ (mrv::patchbayTargetOrder.size(), std::size (strips));

    for (size_t i = 0; i < std::size (strips); ++i)
    {
        // patchbayTargetOrder holds table indices. The target found at position i must report
        // patchbayIndex i, so the two mappings invert each other.
        const auto& target = mrv::modulationTargets[(size_t) mrv::patchbayTargetOrder[i]];
        EXPECT_STREQ (target.displayText, strips[i].text) << i;
        EXPECT_EQ (target.baseID (processor->parameterUIDS), strips[i].base) << i;
        EXPECT_STREQ (target.gridArea, strips[i].area) << i;
        EXPECT_EQ (target.patchbayIndex, (int) i);
    }
}

TEST_F (ModulationTargetsTest, CordOrderAndTheTargetWithoutAStrip)
{
    const juce::StringArray cords { "LFO_1_Rate", "LFO_2_Rate", "LFO_3_Rate", "LFO_4_Rate", "Buffer_Size",
                                    "Buffer_Repeats", "Buffer_Speed", "Buffer_Filter_Cutoff", "Grain_Delay_Size",
                                    "Grain_Delay_Speed", "grainDelay_Filter_Cutoff", "Delay_Time", "Delay_Feedback",
                                    "Delay_Mix", "Effects_Mix" };

    juce::StringArray cordSources;

    // cordTargetOrder also holds table indices. Here the sources are compared through their source
    // IDs rather than their base IDs.
    for (const int i : mrv::cordTargetOrder)
        cordSources.add (mrv::modulationTargets[(size_t) i].sourceID (processor->parameterUIDS));

    for (int i = 0; i < cords.size(); ++i)
        EXPECT_EQ (cordSources[i], cords[i] + "_Mod_Source") << i;

    // The dry/wet mix alone has no strip and no cord, and is left out of the randomizer's groups.
    for (const auto& target : mrv::modulationTargets)
    {
        // Dry_Wet is picked out by its base ID. All four flags must single out that target and no
        // other.
        const bool dryWet = target.baseID (processor->parameterUIDS) == "Dry_Wet";
        EXPECT_EQ (target.isOnPatchbay(), ! dryWet);
        EXPECT_EQ (target.cordIndex >= 0, ! dryWet);
        EXPECT_EQ (target.randomized, ! dryWet);
        EXPECT_EQ (target.displayText == nullptr, dryWet);
    }
}

TEST_F (ModulationTargetsTest, SlotsHoldEachTargetsRawValuesAndBlockSource)
{
    const auto& ids = processor->parameterUIDS;
    std::set<const void*> seen;

    for (const auto& target : mrv::modulationTargets)
    {
        SCOPED_TRACE (target.baseID (ids).toStdString());
        // slots gives the target's three APVTS atomics together with a blockSource atomic that
        // belongs to that target.
        const auto slots = target.slots (*processor);

        EXPECT_EQ (slots.value, processor->apvts.getRawParameterValue (target.baseID (ids)));
        EXPECT_EQ (slots.source, processor->apvts.getRawParameterValue (target.sourceID (ids)));
        EXPECT_EQ (slots.depth, processor->apvts.getRawParameterValue (target.depthID (ids)));
        // A failed insert would mean that two targets share the same blockSource storage.
        EXPECT_TRUE (seen.insert (&slots.blockSource).second);
    }
}

TEST (ModulationTargets, BlockSourcesFollowTheParametersAfterABlock)
{
    MorvaneAudioProcessor p;
    // The processor is prepared with blocks of up to 64 samples before any processing; each block
    // processed below is 32 samples.
    p.prepareToPlay (44100.0, 64);
    const auto& ids = p.parameterUIDS;

    for (size_t i = 0; i < mrv::modulationTargets.size(); ++i)
        setRaw (p, mrv::modulationTargets[i].sourceID (ids), (float) (i % 4 + 1));

    // Before any block runs, blockSource is still 0; the raw writes alone have not reached it.
    for (const auto& target : mrv::modulationTargets)
        EXPECT_EQ (target.slots (p).blockSource.load(), 0);

    // One block copies each target's source value into its blockSource.
    statetest::processOneBlock (p, 32);

    for (size_t i = 0; i < mrv::modulationTargets.size(); ++i)
        EXPECT_EQ (mrv::modulationTargets[i].slots (p).blockSource.load(), (int) (i % 4 + 1))
            << mrv::modulationTargets[i].baseID (ids);
}

TEST (ModulationTargets, AnLFOIsInUseWhenAPatchbayTargetTookItAtTheLastBlock)
{
    const auto& table = mrv::modulationTargets;

    // A fresh processor for each target keeps sources set by earlier targets from leaving an LFO
    // marked as in use.
    for (const auto& target : table)
    {
        MorvaneAudioProcessor p;
        p.prepareToPlay (44100.0, 64);
        const auto source = target.sourceID (p.parameterUIDS);

        for (int lfo = 0; lfo < 4; ++lfo)
        {
            SCOPED_TRACE ((source + " = LFO " + juce::String (lfo + 1)).toStdString());

            // Each pass replaces the previous pass's LFO choice on the same source parameter.
            setRaw (p, source, (float) (lfo + 1));
            // Immediately after the raw write, before any block has run, the LFO is not yet
            // reported as in use.
            EXPECT_FALSE (mrv::isLFOInUse (p, lfo));   // the engine has not seen it yet

            statetest::processOneBlock (p, 32);

            for (int other = 0; other < 4; ++other)
                EXPECT_EQ (mrv::isLFOInUse (p, other), other == lfo && target.isOnPatchbay()) << "LFO " << other + 1;

            // Indices outside 0 to 3 always report false.
            EXPECT_FALSE (mrv::isLFOInUse (p, -1));
            EXPECT_FALSE (mrv::isLFOInUse (p, 4));
        }
    }
}

TEST (ModulationTargets, LFOCeilingsAreTheEndsOfTheLFORanges)
{
    const mrv::ParameterRanges ranges;
    // Exact float equality is required, so the range ends must equal the LFO class's ceilings
    // exactly.
    EXPECT_EQ (vesklib::LFO<float>::maxRateHz, ranges.lfoRateRange.end);
    EXPECT_EQ ((float) vesklib::LFO<float>::maxSyncedIndex, ranges.lfoSyncedRateRange.end);
}
