#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/AudioRunSupport.h"
#include "tests/support/IsolatedRun.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

// What a host hands prepareToPlay: sample rates from 8 kHz to 768 kHz are taken; anything else
// keeps the last good preparation and gives silence; any maximum block size is taken within limits.
// A host that got these wrong used to crash the instance, so each case runs in a child of its own.

namespace
{
constexpr int blockSize = 256;

// What the rate sizes: the memories, the scratch buffers and the objects' own rates.
struct Preparation
{
    explicit Preparation (const MorvaneAudioProcessor& p)
        : rate (p.preparedSampleRate), capacity (p.internalBuffers.getCapacity()),
          sliceCapacity (p.stutters[0].getMaxSize()), historySize (p.grainClouds[0].getHistorySize()),
          delayMemory ((int) p.delayLines[0].getMemory().size()), rampLength (p.delayLines[0].getRampLength())
    {
    }

    bool operator== (const Preparation& o) const
    {
        return rate == o.rate && capacity == o.capacity && sliceCapacity == o.sliceCapacity
            && historySize == o.historySize && delayMemory == o.delayMemory && rampLength == o.rampLength;
    }

    double rate;
    int capacity, sliceCapacity, historySize, delayMemory, rampLength;
};

void busy (MorvaneAudioProcessor& p)
{
    audiorun::set (p, { { "Effects_Mix", 50.0f }, { "Delay_Feedback", 60.0f }, { "Buffer_Filter_Resonance", 70.0f },
                        { "grainDelay_Filter_Resonance", 70.0f }, { "Grain_Delay_Size_Jitter", 50.0f },
                        { "Buffer_Filter_Cutoff_Mod_Source", 1.0f }, { "Buffer_Filter_Cutoff_Mod_Depth", 50.0f },
                        { "LFO_1_Rate", 5.0f } });
}

// Plays and expects ordinary output: finite, audible, within a few units.
void expectPlays (MorvaneAudioProcessor& p, double rate, int seed)
{
    const auto output = audiorun::run (p, audiorun::noise ((int) (0.3 * rate), seed), blockSize);
    EXPECT_GT (audiorun::peak (output), 0.01f);
    EXPECT_LE (audiorun::peak (output), 16.0f);
}

void expectSilent (MorvaneAudioProcessor& p, int numSamples)
{
    const auto output = audiorun::run (p, audiorun::noise (numSamples, 3), blockSize);
    EXPECT_EQ (audiorun::peak (output), 0.0f);
}

const double refusedRates[] = {
    0.0, -0.0, -44100.0, -1.0e-300, 1.0e-300, 0.1, 1.0, 7999.0, 768001.0, 1.0e9, DBL_MAX,
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};
} // namespace

TEST (Preparation, RatesNoHostUsesKeepTheLastPreparationAndGiveSilence)
{
    for (const double refused : refusedRates)
    {
        SCOPED_TRACE (refused);

        EXPECT_COMPLETES_ISOLATED ([refused]
        {
            // After a good preparation with audio: nothing is resized, the blocks are silent, and
            // the next good rate plays.
            MorvaneAudioProcessor p;
            busy (p);
            p.prepareToPlay (48000.0, blockSize);
            expectPlays (p, 48000.0, 1);
            const Preparation good (p);

            p.prepareToPlay (refused, 1024);
            EXPECT_TRUE (Preparation (p) == good);
            expectSilent (p, 4 * blockSize);

            p.prepareToPlay (44100.0, blockSize);
            EXPECT_EQ (Preparation (p).delayMemory, 48510);
            expectPlays (p, 44100.0, 2);

            // As the first preparation: silence until a good one, from the construction's sizes.
            MorvaneAudioProcessor fresh;
            busy (fresh);
            const Preparation constructed (fresh);
            fresh.prepareToPlay (refused, blockSize);
            EXPECT_TRUE (Preparation (fresh) == constructed);
            expectSilent (fresh, 4 * blockSize);
            fresh.prepareToPlay (96000.0, blockSize);
            expectPlays (fresh, 96000.0, 4);
        });
    }
}

// The range's ends and a few rates between, from every other rate, play as they always did.
TEST (Preparation, EverySupportedRatePlays)
{
    MorvaneAudioProcessor p;
    busy (p);

    for (const double rate : { 8000.0, 768000.0, 11025.0, 384000.0, 8000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        p.prepareToPlay (rate, blockSize);
        EXPECT_EQ (p.preparedSampleRate, rate);
        expectPlays (p, rate, (int) rate);
    }
}

TEST (Preparation, AnyMaximumBlockSizeIsTakenWithinLimits)
{
    struct Case
    {
        int maximumBlock, capacity;
    };

    const Case cases[] = {
        { 0, 512 + 32 },          { -1, 512 + 32 },         { INT_MIN, 512 + 32 }, { 1, 1 + 32 },
        { 65536, 65536 + 32 },    { 65537, 65536 + 32 },    { INT_MAX - 31, 65536 + 32 },
        { INT_MAX, 65536 + 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maximumBlock);

        EXPECT_COMPLETES_ISOLATED ([c]
        {
            MorvaneAudioProcessor p;
            busy (p);
            p.prepareToPlay (44100.0, c.maximumBlock);
            EXPECT_EQ (p.internalBuffers.getCapacity(), c.capacity);

            // Blocks longer than the capacity run in pieces.
            const auto output = audiorun::run (p, audiorun::noise (70000, 5), 70000);
            EXPECT_GT (audiorun::peak (output), 0.01f);
            EXPECT_LE (audiorun::peak (output), 16.0f);
        });
    }
}
