/*
 * Checks the four LFOs: the seven 1024-entry wavetables each holds, the mapping of table values
 * into [0, 1] at key phases, the random waves holding one entry per cycle through the step
 * counter, free and tempo-synced periods, and the order in which one LFO's output modulates
 * another's rate. Standalone vesklib::LFO objects are prepared at rates chosen so phase increments
 * are exact. The Engine tests read e.lfo(n), numbered from 1, next to lfoBank, indexed from 0, so
 * LFO 1 is lfoBank[0]. The last test covers what prepareToPlay resets and what it keeps.
 */
#include <gtest/gtest.h>

#include "tests/support/FrameTestSupport.h"

#include <vector>

// The four LFOs in the frame: their wavetables, waves and periods, and the order in which they
// modulate each other.

using namespace frametest;

//==============================================================================
// Wavetables

TEST (EngineWavetables, FixedTablesHoldTheirKeyEntries)
{
    MorvaneAudioProcessor p;

    struct Entry
    {
        int wave, index;
        float expected;
    };

    // By index: 0 is a sine peaking at entry 256, 1 a square at +1 for the first half and -1 for
    // the second, 2 and 3 saws rising and falling in steps of 1/512, and 4 a triangle from -1 up
    // to +1 at entry 512 in steps of 1/256; e.g. saw up at entry 1023 is -1 + 1023/512 = 1 -
    // 1/512.
    const Entry entries[] = {
        { 0, 0, 0.0f }, { 0, 256, 1.0f }, { 0, 768, -1.0f }, { 0, 512, (float) std::sin (512.0 * (2.0 * juce::MathConstants<double>::pi / 1024.0)) },
        { 1, 0, 1.0f }, { 1, 511, 1.0f }, { 1, 512, -1.0f }, { 1, 1023, -1.0f },
        { 2, 0, -1.0f }, { 2, 512, 0.0f }, { 2, 1023, 1.0f - 1.0f / 512.0f },
        { 3, 0, 1.0f }, { 3, 512, 0.0f }, { 3, 1023, -(1.0f - 1.0f / 512.0f) },
        { 4, 0, -1.0f }, { 4, 256, 0.0f }, { 4, 511, 1.0f - 1.0f / 256.0f }, { 4, 512, 1.0f }, { 4, 768, 0.0f },
        { 4, 1023, -(1.0f - 1.0f / 256.0f) },
    };

    for (const auto& lfo : p.lfoBank)
    {
        ASSERT_EQ (lfo.getNumTables(), 7);

        for (int wave = 0; wave < lfo.getNumTables(); ++wave)
            ASSERT_EQ (lfo.getTable (wave).size(), 1024u);

        for (const auto& e : entries)
            EXPECT_EQ (lfo.getTable (e.wave)[(size_t) e.index], e.expected)
                << "wave " << e.wave << " entry " << e.index;

        // The sine's half-turn entry is a float rounding residue, not exactly zero.
        EXPECT_NE (lfo.getTable (0)[512], 0.0f);

        // The square never touches 0, the rising saw never reaches +1 and the falling saw never
        // reaches -1.
        for (int i = 0; i < 1024; ++i)
        {
            EXPECT_NE (lfo.getTable (1)[(size_t) i], 0.0f);
            EXPECT_NE (lfo.getTable (2)[(size_t) i], 1.0f);
            EXPECT_NE (lfo.getTable (3)[(size_t) i], -1.0f);
        }

        // A freshly built LFO sits at phase 0 with no increment and a step counter of 0.
        EXPECT_EQ (lfo.getPhase(), 0.0f);
        EXPECT_EQ (lfo.getIncrement(), 0.0f);
        EXPECT_EQ (lfo.getPreviousPhase(), 0.0f);
        EXPECT_EQ (lfo.getStepCounter(), 0);
    }
}

TEST (EngineWavetables, RandomTablesDifferWhileTheOthersAreShared)
{
    MorvaneAudioProcessor first, second;

    for (size_t k = 0; k < 4; ++k)
    {
        // Tables 0 to 4 are identical across instances, while tables 5 and 6 differ between
        // instances, from each other, and between two LFOs of one instance.
        for (size_t wave = 0; wave < 5; ++wave)
            EXPECT_EQ (first.lfoBank[k].getTable ((int) wave), second.lfoBank[k].getTable ((int) wave));

        EXPECT_NE (first.lfoBank[k].getTable ((int) 5), second.lfoBank[k].getTable ((int) 5));
        EXPECT_NE (first.lfoBank[k].getTable ((int) 6), second.lfoBank[k].getTable ((int) 6));
        EXPECT_NE (first.lfoBank[k].getTable ((int) 5), first.lfoBank[k].getTable ((int) 6));
    }

    EXPECT_NE (first.lfoBank[0].getTable ((int) 5), first.lfoBank[1].getTable ((int) 5));

    for (const auto& lfo : first.lfoBank)
    {
        for (float v : lfo.getTable (5))
        {
            EXPECT_GE (v, -1.0f);
            EXPECT_LE (v, 1.0f);
        }

        // Smooth random: points every 16 entries, straight steps between them, closing on entry 0.
        const auto& t = lfo.getTable (6);

        for (int key = 0; key < 1024; key += 16)
        {
            const float next = t[(size_t) ((key + 16) % 1024)];
            // Each in-between entry adds the same sixteenth of the gap to the one before, so the
            // check accumulates it the same way to compare exactly.
            const float step = (next - t[(size_t) key]) * 0.0625f;
            float expected = t[(size_t) key];

            for (int i = key + 1; i < key + 16; ++i)
            {
                expected = expected + step;
                ASSERT_EQ (t[(size_t) i], expected) << "entry " << i;
            }
        }

        // Entry 8 lies halfway between its keys, and one more step after entry 1023 lands back on
        // entry 0, closing the loop.
        EXPECT_NEAR (t[8], 0.5f * (t[0] + t[16]), 1.0e-6f);
        EXPECT_NEAR (t[1023] + (t[0] - t[1008]) * 0.0625f, t[0], 1.0e-6f);
    }
}

TEST (EngineWavetables, SeededRandomWavesRepeatAndKeepTheOthers)
{
    MorvaneAudioProcessor first, second;
    const auto sineBefore = first.lfoBank[2].getTable (0);
    // The same seed gives the same random tables on two instances and leaves the sine as it was;
    // another seed changes table 5.
    first.lfoBank[2].seedRandomWaves (77);
    second.lfoBank[2].seedRandomWaves (77);

    for (int wave : { 5, 6 })
        EXPECT_EQ (first.lfoBank[2].getTable (wave), second.lfoBank[2].getTable (wave)) << wave;

    EXPECT_NE (first.lfoBank[2].getTable (5), first.lfoBank[2].getTable (6));
    EXPECT_EQ (first.lfoBank[2].getTable (0), sineBefore);

    second.lfoBank[2].seedRandomWaves (78);
    EXPECT_NE (first.lfoBank[2].getTable (5), second.lfoBank[2].getTable (5));
}

//==============================================================================
// LFOs

TEST (EngineLFO, WaveValuesAtKeyPhases)
{
    struct Case
    {
        int wave;
        float phase;
        float expected;
    };

    // Outputs map a table value v to (v + 1) / 2: the square at phase 1023.5/1024 interpolates
    // halfway between -1 at entry 1023 and +1 at entry 0, giving 0.5, and the triangle at 0.25
    // reads entry 256, which is 0, also giving 0.5.
    const Case cases[] = {
        { 0, 0.0f, 0.5f },  { 0, 0.25f, 1.0f },  { 0, 0.75f, 0.0f },
        { 1, 0.25f, 1.0f }, { 1, 0.75f, 0.0f },  { 1, (1023.0f + 0.5f) / 1024.0f, 0.5f },
        { 2, 0.0f, 0.0f },  { 2, 0.5f, 0.5f },   { 3, 0.0f, 1.0f },
        { 4, 0.0f, 0.0f },  { 4, 0.5f, 1.0f },   { 4, 0.25f, 0.5f },
    };

    // At a rate of 1 Hz a frequency is the increment itself.
    vesklib::LFO<float> lfo;
    lfo.prepare (1.0);

    for (const auto& c : cases)
    {
        lfo.setPhase (c.phase);
        // A zero frequency keeps each case at the phase it set.
        lfo.setFrequency (0.0f);
        EXPECT_EQ (lfo.process (c.wave), c.expected) << "wave " << c.wave << " phase " << c.phase;
    }

    // Five wraps move the step counter of a fresh LFO's random waves to entry 5...
    vesklib::LFO<float> random;
    random.prepare (1.0);

    // Processing at 0.9 and then at 0.1 makes the phase move backwards, which counts as one wrap;
    // five such pairs step the counter to 5.
    for (int wrap = 0; wrap < 5; ++wrap)
    {
        random.setPhase (0.9f);
        random.process (0);
        random.setPhase (0.1f);
        random.process (0);
    }

    ASSERT_EQ (random.getStepCounter(), 5);

    // ...and the random waves hold the entry at the step counter for a cycle.
    random.setPhase (0.3f);
    random.setFrequency (0.01f);
    // At phase 0.3 both random waves output entry 5, the step counter's entry, rather than the
    // entry under the phase.
    EXPECT_EQ (random.process (5), (random.getTable (5)[5] + 1.0f) * 0.5f);
    EXPECT_EQ (random.process (6), (random.getTable (6)[5] + 1.0f) * 0.5f);
}

TEST (EngineLFO, RandomWavesHoldACycleAndMoveOnAtItsSecondSample)
{
    // At 32768 Hz the increment of 16 or 32 Hz is an exact power of two, so the
    // cycles start at known samples: every 2048 (1024) samples, when the phase is 0.
    struct Case
    {
        int wave;
        float rate;
        int cycle;
    };

    const Case cases[] = { { 5, 16.0f, 2048 }, { 6, 16.0f, 2048 }, { 5, 32.0f, 1024 }, { 6, 32.0f, 1024 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("wave ") + juce::String (c.wave) + " at " + juce::String (c.rate) + " Hz");
        // 16 Hz at 32768 Hz is an increment of 2^-11, so a cycle lasts exactly 2048 samples, and
        // 32 Hz exactly 1024.
        Engine e (32768.0, 512);
        e.set (lfoId (1, "Wave"), (float) c.wave);
        e.set (lfoId (1, "Rate"), c.rate);
        e.set (lfoId (2, "Wave"), 2.0f); // saw up on the same phase: 0 where a cycle starts
        e.set (lfoId (2, "Rate"), c.rate);

        std::vector<float> random, saw;

        // 4 x cycle / 512 + 1 blocks reach past sample 4 x cycle, covering five cycle starts.
        for (int block = 0; block < 4 * c.cycle / 512 + 1; ++block)
        {
            e.runSilence (512);
            random.insert (random.end(), e.lfo (1), e.lfo (1) + 512);
            saw.insert (saw.end(), e.lfo (2), e.lfo (2) + 512);
        }

        const auto& table = e->lfoBank[0].getTable (c.wave);

        // The saw sharing the rate is 0 at every multiple of the cycle, which confirms where
        // cycles start.
        for (int k = 0; k <= 4; ++k)
            ASSERT_EQ (saw[(size_t) (k * c.cycle)], 0.0f) << "cycle start " << k;

        for (size_t n = 0; n < random.size(); ++n)
        {
            // Cycle k starts at k x cycle; its entry shows from the sample after.
            const int entry = n == 0 ? 0 : (int) ((n - 1) / (size_t) c.cycle);
            ASSERT_EQ (random[n], (table[(size_t) entry] + 1.0f) * 0.5f) << n;
        }

        for (int k = 1; k <= 4; ++k)
        {
            const auto start = (size_t) (k * c.cycle);
            // At each cycle start the value is unchanged, and it moves on one sample later.
            EXPECT_EQ (random[start], random[start - 1]) << "cycle " << k;
            EXPECT_NE (random[start + 1], random[start]) << "cycle " << k;
        }
    }
}

TEST (EngineLFO, FreeAndSyncedPeriods)
{
    struct Case
    {
        bool synced;
        float rateOrIndex;
        double tempo;
        double expectedSeconds;
    };

    // Expected periods: free rates give 1/rate seconds, synced indices 3 and 8 give 2 s and 0.5 s
    // at 120 bpm, and index 8 at 90 bpm gives 60/90 s, one beat.
    const Case cases[] = {
        { false, 1.0f, 120.0, 1.0 },
        { false, 10.0f, 120.0, 0.1 },
        { true, 3.0f, 120.0, 2.0 },  // 1 BAR
        { true, 8.0f, 120.0, 0.5 },  // 1/4
        { true, 7.0f, 120.0, 1.0 / 3.0 }, // 1/4D
        { true, 8.0f, 90.0, 60.0 / 90.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rateOrIndex) + (c.synced ? " synced" : " free"));
        Engine e;
        e.playHead.tempo = c.tempo;
        e.set (lfoId (1, "Wave"), 2.0f);
        e.set (lfoId (1, "Sync"), c.synced ? 1.0f : 0.0f);
        e.set (c.synced ? lfoId (1, "Synced_Rate") : lfoId (1, "Rate"), c.rateOrIndex);

        std::vector<int> wraps;
        float previous = -1.0f;
        bool rising = false;
        long sample = 0;

        // Collecting stops after three wraps or ten seconds of samples, whichever comes first.
        while (wraps.size() < 3 && sample < 44100L * 10)
        {
            e.runSilence (512);
            const float* out = e.lfo (1);

            for (int n = 0; n < 512; ++n, ++sample)
            {
                // The saw falls over its last table step: the first fall marks the wrap.
                if (out[n] < previous && rising)
                    wraps.push_back ((int) sample);

                rising = out[n] > previous;
                previous = out[n];
            }
        }

        ASSERT_GE (wraps.size(), 2u);
        // The period is the distance between the first two wraps, checked within 0.1%.
        const double period = (wraps[1] - wraps[0]) / 44100.0;
        EXPECT_NEAR (period, c.expectedSeconds, c.expectedSeconds * 0.001);
    }
}

TEST (EngineLFO, LowerNumberedSourcesAreSeenInTheSameSample)
{
    // A square source jumps between 1 and 0; a saw-up target's step per sample
    // shows which source sample set its rate: 10 Hz at source 0, 40 Hz at 1.
    struct Case
    {
        int source, target;
        int lag; // 0: same sample, 1: previous sample
    };

    // When the source is numbered below the target its value is seen in the same sample; when it
    // is numbered above, the target sees the previous sample.
    const Case cases[] = { { 1, 2, 0 }, { 2, 1, 1 }, { 4, 3, 1 }, { 1, 4, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " -> " + juce::String (c.target));
        Engine e;
        e.set (lfoId (c.target, "Wave"), 2.0f);
        e.set (lfoId (c.target, "Rate"), 10.0f);
        e.set (lfoId (c.target, "Rate_Mod_Source"), (float) c.source);
        e.set (lfoId (c.target, "Rate_Mod_Depth"), 100.0f);

        if (c.source != c.target)
        {
            e.set (lfoId (c.source, "Wave"), 1.0f);
            e.set (lfoId (c.source, "Rate"), 40.0f);
        }

        std::vector<float> source, target;

        for (int block = 0; block < 40; ++block)
        {
            e.runSilence (512);
            source.insert (source.end(), e.lfo (c.source), e.lfo (c.source) + 512);
            target.insert (target.end(), e.lfo (c.target), e.lfo (c.target) + 512);
        }

        int checked = 0;
        const float period = (float) (1.0 / 44100.0);

        for (size_t n = 1; n + 1 < target.size(); ++n)
        {
            const float step = target[n + 1] - target[n];

            if (step < 0.0f || target[n] < target[n - 1] || std::abs (source[n] - source[n - 1]) < 0.05f)
                continue; // near a wrap of the target, or no clear move of the source

            const float seen = source[n - (size_t) c.lag];
            const float other = source[n - 1 + (size_t) c.lag];
            // The target's rate is 10 Hz plus the source value times 30 Hz, so a source at 1 gives
            // a step of 40/44100 per sample and a source at 0 a step of 10/44100.
            const float expected = period * (seen * (40.0f - 10.0f) + 10.0f);
            const float wrong = period * (other * (40.0f - 10.0f) + 10.0f);
            EXPECT_NEAR (step, expected, 1.0e-6f) << n;
            // The other source sample must predict a step at least 1e-5 away, so a match cannot
            // fit both lags.
            EXPECT_GT (std::abs (step - wrong), 1.0e-5f) << n;
            ++checked;
        }

        // At least four samples must have been judged, so the test cannot pass with nothing
        // checked.
        EXPECT_GE (checked, 4);
    }
}

TEST (EngineLFO, PrepareRestartsPhasesAndKeepsStepCounters)
{
    Engine e;
    e.set (lfoId (1, "Wave"), 5.0f);
    e.set (lfoId (1, "Rate"), 40.0f);
    // One second at 40 Hz wraps about 40 times, which puts the step counter above 30.
    e.runSilence (44100);

    const int steps = e->lfoBank[0].getStepCounter();
    EXPECT_GT (steps, 30);

    // Preparing at a new rate puts every phase and every LFO value back to 0 but leaves the step
    // counter where it was.
    e->prepareToPlay (48000.0, 256);

    for (const auto& lfo : e->lfoBank)
        EXPECT_EQ (lfo.getPhase(), 0.0f);

    for (float v : e->lfoValues)
        EXPECT_EQ (v, 0.0f);

    EXPECT_EQ (e->lfoBank[0].getStepCounter(), steps);

    // The first sample after prepare counts as a wrap and moves the random wave on.
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    e.process (one);
    EXPECT_EQ (e->lfoBank[0].getStepCounter(), steps + 1);
    // LFO 2, left on its sine, restarts at phase 0 and outputs 0.5.
    EXPECT_EQ (e.lfo (2)[0], 0.5f); // sine at phase 0
}
