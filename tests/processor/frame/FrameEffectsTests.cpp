#include <gtest/gtest.h>

#include "tests/support/FrameTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The two effects side by side: the buffer repeat and the grains, each through its filter, and the
// crossfade between them before the delay.

using namespace frametest;

TEST (EngineMix, EffectsCrossfadeIsLinearBeforeTheDelay)
{
    // Copies of each channel's effect objects, taken before the block and run on
    // their own over the same input, give both sides of the crossfade independently.
    const int length = 256;
    const auto input = noise (length, 7);

    for (float percent : { 0.0f, 50.0f, 100.0f })
    {
        SCOPED_TRACE (percent);
        Engine e;
        e.set ("Effects_Mix", percent);
        e.set ("Dry_Wet", 100.0f);
        e.set ("Delay_Time", 1000.0f);
        e.set ("Buffer_Filter_Cutoff", 5000.0f);
        e.set ("Buffer_Filter_Resonance", 20.0f);
        e.set ("Grain_Delay_Size", 30.0f);
        e.set ("Grain_Delay_Speed", 0.75f);
        e.set ("Grain_Delay_Size_Jitter", 0.0f);
        e.set ("Grain_Delay_Speed_Jitter", 0.0f);
        e.set ("Grain_Delay_Amp_Jitter", 0.0f);
        e.set ("grainDelay_Filter_Cutoff", 3000.0f);
        e.set ("grainDelay_Filter_Resonance", 30.0f);
        e.set ("grainDelay_Filter_Mode", 0.0f);
        e.runSilence (4096); // grains take their regions, the cutoff ramps settle

        // Fill the grain histories so that every region has something to play.
        for (size_t c = 0; c < 2; ++c)
        {
            auto& cloud = e->grainClouds[c];
            const auto fill = noise (cloud.getHistorySize(), 20 + (int) c);
            const std::vector<float> speed ((size_t) cloud.getHistorySize(), 0.75f);
            std::vector<float> out ((size_t) cloud.getHistorySize());
            cloud.process (fill.getReadPointer (0), out.data(), speed.data(), cloud.getHistorySize());
        }

        std::vector<Stutter> stutters (e->stutters);
        std::vector<vesklib::StateVariableFilter<float>> bufferFilters (e->bufferFilters);
        std::vector<GrainCloud> clouds (e->grainClouds);
        std::vector<vesklib::StateVariableFilter<float>> grainFilters (e->grainFilters);
        std::vector<vesklib::DCFilter<float>> blockers (e->dcFilters);

        const auto output = e.run (input, length);
        auto& ib = e->internalBuffers;
        const float x = percent * 0.01f;

        for (int n = 0; n < length; ++n)
        {
            ASSERT_EQ (ib.effectsMixControl.getSample (0, n), x);
            ASSERT_EQ (ib.effectsMixComplementControl.getSample (0, n), 1.0f - x);
        }

        const std::vector<float> size ((size_t) length, (30.0f * 0.001f) * 44100.0f), repeats ((size_t) length, 1.0f),
            speed ((size_t) length, 1.0f), grainSpeed ((size_t) length, 0.75f),
            bufferCutoff ((size_t) length, 5000.0f), grainCutoff ((size_t) length, 3000.0f);

        for (size_t c = 0; c < 2; ++c)
        {
            SCOPED_TRACE (c);
            const float* in = input.getReadPointer ((int) c);

            std::vector<float> repeat ((size_t) length), grains ((size_t) length);
            stutters[c].process (in, repeat.data(), size.data(), repeats.data(), speed.data(), length);
            bufferFilters[c].process (repeat.data(), bufferCutoff.data(), length, 20.0f * 0.01f, 0);
            clouds[c].process (in, grains.data(), grainSpeed.data(), length);
            grainFilters[c].process (grains.data(), grainCutoff.data(), length, 30.0f * 0.01f, 0);

            float loudest = 0.0f;

            for (int n = 0; n < length; ++n)
            {
                const float repeatSide = (1.0f - x) * repeat[(size_t) n];
                const float grainSide = x * grains[(size_t) n];
                loudest = std::max (loudest, std::abs (grains[(size_t) n]));

                ASSERT_EQ (ib.repeatBuffer.getSample ((int) c, n), repeatSide) << n;
                ASSERT_EQ (ib.grainBuffer.getSample ((int) c, n), grainSide) << n;

                // The delay memory is still silent, so the delay passes its input; 0 dB;
                // the DC blocker; fully wet, with the dry residue.
                const float wet = blockers[c].processSample (repeatSide + grainSide);
                ASSERT_EQ (output.getSample ((int) c, n), 1.0f * wet + fastCos ((float) halfPi) * in[n]) << n;
            }

            EXPECT_GT (loudest, 0.1f); // the grains are heard
        }
    }
}

TEST (EngineModulation, GrainSizeIsModulatedOncePerBlockFromTheFirstSample)
{
    Engine e;
    e.set ("Grain_Delay_Size", 30.0f);
    e.set ("Grain_Delay_Size_Mod_Source", 3.0f);
    e.set ("Grain_Delay_Size_Mod_Depth", 80.0f);
    e.set (lfoId (3, "Rate"), 23.0f);

    for (int block = 0; block < 4; ++block)
    {
        e.runSilence (512);
        const float l0 = e.lfo (3)[0];
        const float depth = e->grainDelayParameters.sizeModDepth;
        const float ms = ((depth * l0) * (500.0f - 30.0f)) + 30.0f;
        const float expected = 44100.0f * (ms * 0.001f);

        for (const auto& cloud : e->grainClouds)
        {
            EXPECT_EQ (cloud.getGrainSize(), expected) << block;
            EXPECT_EQ (cloud.getNumGrains(), 16);
        }
    }

    // Unmodulated: 30 ms at 44.1 kHz is 1323 samples.
    e.set ("Grain_Delay_Size_Mod_Depth", 0.0f);
    e.runSilence (512);
    EXPECT_EQ (e->grainClouds[0].getGrainSize(), 44100.0f * (30.0f * 0.001f));
}
