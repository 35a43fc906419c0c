#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/RandomAutomation.h"
#include "tests/support/StateTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

// Random automation: every parameter and the host tempo get a random value
// before every block (in one case most values are kept for a while), with occasional
// Program Change and CC 85 events in the MIDI buffer, carried out between
// blocks as the message thread would. Full-scale noise in; every output sample
// must stay finite and within outputBound, and no block may allocate.

namespace
{
// Full-scale input, +6 dB output gain, resonant filters whose band-pass state
// saturates at 1, sixteen grains summed and a delay whose feedback can reach
// 100 %: there is no hard ceiling, but a healthy instance stays within a few
// units (the peak is printed; runs here stay below about 7). 64 leaves a wide
// margin and still catches a runaway state long before it reaches inf or NaN.
// Grain placement and the randomizer draw their own unseeded numbers, so the
// peaks vary a little from run to run; the automation itself is seeded.
constexpr float outputBound = 64.0f;

struct SoakCase
{
    const char* name;
    double sampleRate;
    int maxBlock;   // given to prepareToPlay
    int blockSize;  // 0: a random size from 1 to 2 x maxBlock for every block (longer than prepared, too)
    double seconds; // audio run through the processor
    double changeChance;    // per parameter and block; below 1 values hold for a while, so feedback and resonance build up
    double eventsPerSecond; // Program Change / CC 85 events
    juce::int64 seed;
};

void PrintTo (const SoakCase& c, std::ostream* os)
{
    *os << c.name;
}

// One minute of audio in total.
const SoakCase soakCases[] = {
    { "Rate22050_Block17", 22050.0, 512, 17, 8.0, 1.0, 20.0, 101 },
    { "Rate44100_Block1", 44100.0, 1, 1, 2.0, 1.0, 20.0, 102 },
    { "Rate44100_Block256", 44100.0, 256, 256, 8.0, 1.0, 20.0, 103 },
    { "Rate48000_Block1024", 48000.0, 1024, 1024, 10.0, 1.0, 20.0, 104 },
    { "Rate48000_RandomBlocks", 48000.0, 256, 0, 8.0, 1.0, 20.0, 105 },
    { "Rate96000_Block17", 96000.0, 64, 17, 6.0, 1.0, 20.0, 106 },
    { "Rate96000_Block1024", 96000.0, 1024, 1024, 8.0, 1.0, 20.0, 107 },
    { "Rate44100_Block256_Held", 44100.0, 256, 256, 10.0, 0.01, 2.0, 108 },
};

class SoakTest : public ::testing::TestWithParam<SoakCase>
{
protected:
    static constexpr int numPresets = 3;

    void SetUp() override
    {
        statetest::removePresetFolders();
        // Presets that set many extremes at once, which random values rarely do.
        statetest::writePreset ("Soak_A_Loud", { { "Output_Amplitude", "6.0" }, { "Delay_Feedback", "100.0" },
                                                 { "Buffer_Filter_Resonance", "100.0" }, { "grainDelay_Filter_Resonance", "100.0" },
                                                 { "Delay_Mix", "100.0" }, { "Dry_Wet", "100.0" }, { "Effects_Mix", "50.0" },
                                                 { "Delay_Sync", "1.0" }, { "Delay_Synced_Time", "24.0" } });
        statetest::writePreset ("Soak_B_Short", { { "Buffer_Size", "1.0" }, { "Grain_Delay_Size", "10.0" },
                                                  { "Buffer_Filter_Cutoff", "18000.0" }, { "grainDelay_Filter_Cutoff", "60.0" },
                                                  { "Delay_Time", "1.0" }, { "Buffer_Speed", "-2.0" } });
        statetest::writePreset ("Soak_C_Empty", {});
    }

    void TearDown() override { statetest::removePresetFolders(); }
};

TEST_P (SoakTest, RandomAutomationStaysFiniteAndBounded)
{
    const auto& c = GetParam();
    juce::Random random (c.seed);

    MorvaneAudioProcessor processor;
    ASSERT_EQ (processor.presetNames.size(), numPresets);

    automation::TempoPlayHead playHead;
    processor.setPlayHead (&playHead);

    processor.setRateAndBufferSizeDetails (c.sampleRate, c.maxBlock);
    processor.prepareToPlay (c.sampleRate, c.maxBlock);

    const auto parameters = processor.getParameters();
    const int largestBlock = c.blockSize > 0 ? c.blockSize : 2 * c.maxBlock;
    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;

    const auto totalSamples = (juce::int64) (c.seconds * c.sampleRate);
    const double eventsPerSample = c.eventsPerSecond / c.sampleRate;

    juce::int64 done = 0;
    int blockIndex = 0;
    int programChanges = 0, randomizeRequests = 0;
    std::size_t allocations = 0;
    float peak = 0.0f;

    while (done < totalSamples)
    {
        const int blockSize = c.blockSize > 0 ? c.blockSize : 1 + random.nextInt (largestBlock);
        buffer.setSize (2, blockSize, false, false, true);

        for (auto* p : parameters)
            p->setValueNotifyingHost (random.nextDouble() < c.changeChance ? automation::randomNormalised (random) : p->getValue());

        if (random.nextDouble() < c.changeChance)
            playHead.bpm = automation::randomTempo (random);

        // The message thread carries out what the previous blocks recorded.
        processor.runPendingMidiActions();

        midi.clear();

        if (random.nextDouble() < eventsPerSample * blockSize)
        {
            const int position = random.nextInt (blockSize);
            const int channel = 1 + random.nextInt (16);

            switch (random.nextInt (4))
            {
                case 0: // a program in the list or just past it
                    midi.addEvent (juce::MidiMessage::programChange (channel, random.nextInt (numPresets + 2)), position);
                    ++programChanges;
                    break;
                case 1:
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 85, 127), position);
                    ++randomizeRequests;
                    break;
                case 2:
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 85, random.nextInt (127)), position);
                    break;
                default: // both in one block
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 85, 127), position);
                    midi.addEvent (juce::MidiMessage::programChange (channel, random.nextInt (numPresets)), position);
                    ++programChanges;
                    ++randomizeRequests;
                    break;
            }
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            float* x = buffer.getWritePointer (ch);

            for (int n = 0; n < blockSize; ++n)
                x[n] = random.nextFloat() * 2.0f - 1.0f;
        }

        {
            AllocationCounter counter;
            processor.processBlock (buffer, midi);
            allocations += counter.count();
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = buffer.getReadPointer (ch);

            for (int n = 0; n < blockSize; ++n)
            {
                const float magnitude = std::abs (x[n]);

                if (! (magnitude <= outputBound)) // NaN fails too
                {
                    juce::String state;

                    for (auto* p : parameters)
                        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                            state << ranged->paramID << "=" << ranged->convertFrom0to1 (ranged->getValue()) << " ";

                    FAIL() << c.name << ": sample " << x[n] << " on channel " << ch << " at " << done + n
                           << " (block " << blockIndex << " of " << blockSize << " samples)\nparameters: " << state;
                }

                peak = std::max (peak, magnitude);
            }
        }

        done += blockSize;
        ++blockIndex;
    }

    processor.runPendingMidiActions();
    processor.setPlayHead (nullptr);

    EXPECT_EQ (allocations, (std::size_t) 0) << c.name << ": heap allocations inside processBlock";
    EXPECT_GT (programChanges, 0) << c.name;
    EXPECT_GT (randomizeRequests, 0) << c.name;

    std::printf ("[ soak     ] %s: %lld samples in %d blocks, %d program changes, %d CC 85 = 127, peak |x| %.3f\n",
                 c.name, (long long) done, blockIndex, programChanges, randomizeRequests, (double) peak);
    RecordProperty ("peak", std::to_string (peak));
}

INSTANTIATE_TEST_SUITE_P (Soak, SoakTest, ::testing::ValuesIn (soakCases),
                          [] (const ::testing::TestParamInfo<SoakCase>& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
