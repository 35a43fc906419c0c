#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/RandomAutomation.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

// The whole engine's output over long runs of random automation, bit for bit, against hashes of a
// reference run. Every random draw of the engine is seeded (the LFOs' random waves, the grain
// regions), so a run repeats exactly; any change of a formula, an order of operations or a
// precision anywhere in the engine changes the hash of the run it first shows in.

namespace
{
// One stretch of the run: the processor is prepared for it and keeps its state from the stretch
// before, so the preparations between rates are part of the run.
struct Stretch
{
    const char* name;
    double sampleRate;
    int maxBlock;            // given to prepareToPlay
    int blockSize;           // 0: a random size from 1 to 2 x maxBlock (oversize ones run in pieces)
    double seconds;
    double changeChance;     // per parameter and block
    bool freeLFORates;       // every block, no LFO's rate modulated
    std::uint64_t expectedHash; // of both channels' output, block after block
};

// The hashes hold where the maths library gives the results it gave when they were recorded
// (x86-64, glibc); elsewhere the run only has to repeat itself exactly.
#if defined (__x86_64__) && defined (__GLIBC__)
constexpr bool referenceHashesApply = true;
#else
constexpr bool referenceHashesApply = false;
#endif

const Stretch stretches[] = {
    { "Rate44100_RandomBlocks", 44100.0, 512, 0, 12.0, 0.05, false, 0xed7f9dab78f032b0ull },
    { "Rate48000_Block512_Held", 48000.0, 512, 512, 12.0, 0.01, false, 0x8c3ad8b5671f6a72ull },
    { "Rate96000_Block17", 96000.0, 64, 17, 6.0, 0.03, false, 0xd8c039113d9b748aull },
    { "Rate22050_Block1", 22050.0, 1, 1, 2.0, 0.002, false, 0x3e8cef43fd57a88aull },
    { "Rate48000_Block1024", 48000.0, 1024, 1024, 8.0, 0.2, false, 0x9008a221d2d5171full },
    { "Rate88200_RandomBlocks", 88200.0, 128, 0, 6.0, 0.02, false, 0x762e6b28e5cbd797ull },
    { "Rate44100_Block64_Held", 44100.0, 64, 64, 10.0, 0.002, false, 0x98b4f7f5babb0a3bull },
    { "Rate48000_Block7_FreeLFOs", 48000.0, 16, 7, 4.0, 0.02, true, 0x79c4d74e7a4ecb73ull },
    { "Rate44100_RandomShortBlocks", 44100.0, 8, 0, 4.0, 0.03, false, 0x4c7fa3c24e76e951ull },
    { "Rate96000_Block512_FreeLFOs", 96000.0, 512, 512, 6.0, 0.01, true, 0x57807b882c1caa1aull },
    { "Rate48000_Block64_Held", 48000.0, 64, 64, 8.0, 0.005, false, 0xba87cf6a2d6a507cull },
};

// FNV-1a over the bits of the output samples.
struct OutputHash
{
    void add (const float* samples, int numSamples) noexcept
    {
        for (int n = 0; n < numSamples; ++n)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + n, sizeof bits);

            for (int byte = 0; byte < 4; ++byte)
            {
                value ^= (bits >> (8 * byte)) & 0xffu;
                value *= 0x100000001b3ull;
            }
        }
    }

    std::uint64_t value = 0xcbf29ce484222325ull;
};

std::string hex (std::uint64_t value)
{
    char text[32];
    std::snprintf (text, sizeof text, "0x%016" PRIx64 "ull", value);
    return text;
}


// Runs every stretch on one processor and returns the hash of each stretch's output.
std::vector<std::uint64_t> runStretches()
{
    MorvaneAudioProcessor processor;

    for (size_t k = 0; k < processor.lfoBank.size(); ++k)
        processor.lfoBank[k].seedRandomWaves (1000 + 2 * (juce::int64) k);

    for (size_t c = 0; c < processor.grainClouds.size(); ++c)
        processor.grainClouds[c].seedRegenerations (500 + (juce::int64) c);

    automation::TempoPlayHead playHead;
    processor.setPlayHead (&playHead);

    const auto parameters = processor.getParameters();
    std::vector<juce::AudioProcessorParameter*> lfoRateDepths;

    for (int lfo = 0; lfo < 4; ++lfo)
        lfoRateDepths.push_back (processor.apvts.getParameter (mrv::createLFOParameterUID ("Rate_Mod_Depth", lfo)));

    juce::Random random (20240613);
    juce::MidiBuffer midi;
    std::vector<std::uint64_t> hashes;
    bool first = true;

    for (const auto& s : stretches)
    {
        SCOPED_TRACE (s.name);
        processor.setRateAndBufferSizeDetails (s.sampleRate, s.maxBlock);
        processor.prepareToPlay (s.sampleRate, s.maxBlock);

        const int largestBlock = s.blockSize > 0 ? s.blockSize : 2 * s.maxBlock;
        juce::AudioBuffer<float> buffer (2, largestBlock);
        const auto totalSamples = (juce::int64) (s.seconds * s.sampleRate);
        OutputHash hash;
        bool finite = true;

        for (juce::int64 done = 0; done < totalSamples;)
        {
            const int blockSize = s.blockSize > 0 ? s.blockSize : 1 + random.nextInt (largestBlock);
            buffer.setSize (2, blockSize, false, false, true);

            for (auto* p : parameters)
                if (first || random.nextDouble() < s.changeChance)
                    p->setValueNotifyingHost (automation::randomNormalised (random));

            if (first || random.nextDouble() < s.changeChance)
                playHead.bpm = automation::randomTempo (random);

            if (s.freeLFORates)
                for (auto* depth : lfoRateDepths)
                    depth->setValueNotifyingHost (0.0f);

            first = false;

            // Noise at a level that changes now and then, with a rare non-finite sample.
            const float level = random.nextInt (20) == 0 ? 0.0f : 0.05f + random.nextFloat();

            for (int ch = 0; ch < 2; ++ch)
            {
                float* x = buffer.getWritePointer (ch);

                for (int n = 0; n < blockSize; ++n)
                    x[n] = (random.nextFloat() * 2.0f - 1.0f) * level;
            }

            if (random.nextInt (500) == 0)
                buffer.setSample (random.nextInt (2), random.nextInt (blockSize), std::numeric_limits<float>::quiet_NaN());

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                hash.add (buffer.getReadPointer (ch), blockSize);

                for (int n = 0; n < blockSize; ++n)
                    finite = finite && std::isfinite (buffer.getSample (ch, n));
            }

            done += blockSize;
        }

        EXPECT_TRUE (finite);
        hashes.push_back (hash.value);
    }

    processor.setPlayHead (nullptr);
    return hashes;
}
} // namespace

TEST (EngineOutput, RandomAutomationMatchesTheReferenceRunBitForBit)
{
    const auto hashes = runStretches();
    ASSERT_EQ (hashes.size(), std::size (stretches));
    const auto expected = referenceHashesApply ? std::vector<std::uint64_t> {} : runStretches();

    for (size_t i = 0; i < hashes.size(); ++i)
    {
        SCOPED_TRACE (stretches[i].name);
        EXPECT_EQ (hex (hashes[i]), hex (referenceHashesApply ? stretches[i].expectedHash : expected[i]));
    }
}
