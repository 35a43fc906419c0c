/*
 * Exercises the processor through the Engine test harness across an instance's life: bit-exact
 * output for any block size, blocks above the prepared maximum, zero-length and non-finite blocks,
 * preparing again at other rates, and heap allocations during processing and under the callback
 * lock. modulatedSettings gives several tests one fixed routing, so two engines fed the same input
 * can be compared with identical. Capacities are checked against the rule maximum block plus 32.
 * The last test pairs an AllocationHook callback on the preparing thread with a prober thread that
 * answers each allocation by trying the callback lock once.
 */
#include <gtest/gtest.h>

#include "tests/support/AllocationCounter.h"
#include "tests/support/FrameTestSupport.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

// The frame over an instance's life: blocks of any size, empty, oversize or not finite, preparing
// again at other rates, and processBlock allocating nothing.

using namespace frametest;

//==============================================================================
// Block handling

namespace
{
// Static parameters with modulation running: LFOs modulating targets and each other.
void modulatedSettings (Engine& e)
{
    // Sources 1 to 4 are spread over sizes, cutoff, delay time and mixes, and the rates of LFO 2
    // and LFO 4 are modulated as well, so any test using these settings runs LFOs modulating LFOs.
    e.set ("Buffer_Repeats", 3.0f);
    e.set ("Buffer_Size", 12.0f);
    e.set ("Buffer_Speed", 0.7f);
    e.set ("Buffer_Size_Mod_Source", 1.0f);
    e.set ("Buffer_Size_Mod_Depth", 30.0f);
    e.set ("Buffer_Filter_Cutoff", 3000.0f);
    e.set ("Buffer_Filter_Resonance", 40.0f);
    e.set ("Buffer_Filter_Cutoff_Mod_Source", 2.0f);
    e.set ("Buffer_Filter_Cutoff_Mod_Depth", 60.0f);
    e.set ("Delay_Time", 37.0f);
    e.set ("Delay_Time_Mod_Source", 3.0f);
    e.set ("Delay_Time_Mod_Depth", 20.0f);
    e.set ("Delay_Feedback", 45.0f);
    e.set ("Delay_Mix", 40.0f);
    e.set ("Delay_Mix_Mod_Source", 4.0f);
    e.set ("Delay_Mix_Mod_Depth", 50.0f);
    e.set ("Output_Amplitude", -3.0f);
    e.set ("Dry_Wet", 70.0f);
    e.set ("Dry_Wet_Mod_Source", 2.0f);
    e.set ("Dry_Wet_Mod_Depth", 25.0f);
    e.set (lfoId (1, "Rate"), 3.3f);
    e.set (lfoId (2, "Wave"), 4.0f);
    e.set (lfoId (2, "Rate"), 0.7f);
    e.set (lfoId (2, "Rate_Mod_Source"), 1.0f);
    e.set (lfoId (2, "Rate_Mod_Depth"), 10.0f);
    e.set (lfoId (3, "Sync"), 1.0f);
    e.set (lfoId (3, "Synced_Rate"), 9.0f);
    e.set (lfoId (4, "Wave"), 3.0f); // not a random wave: two engines must agree
    e.set (lfoId (4, "Rate"), 5.0f);
    e.set (lfoId (4, "Rate_Mod_Source"), 4.0f);
    e.set (lfoId (4, "Rate_Mod_Depth"), 40.0f);
}
} // namespace

// Every case must match the 512-sample reference bit for bit, whatever the block size and whether
// it is below, equal to or above the maximum given at construction.
TEST (EngineBlocks, OutputIsIdenticalForAnyBlockSize)
{
    // The grains draw random regions, so they stay out of this comparison (effects mix 0).
    const auto input = noise (6000, 3);

    Engine reference (44100.0, 512);
    modulatedSettings (reference);
    const auto expected = reference.run (input, 512);
    ASSERT_TRUE (allFinite (expected));

    struct Case
    {
        int maxBlock, blockSize;
    };

    // The 7-sample case ends on a partial block (6000 = 857 x 7 + 1), as does 64 (93 x 64 + 48);
    // {64, 3000} and {16, 6000} hand in blocks far above the maximum, the last one the whole input
    // at once.
    const Case cases[] = { { 1, 1 }, { 7, 7 }, { 64, 64 }, { 512, 512 }, { 512, 100 }, { 64, 3000 }, { 16, 6000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.blockSize) + " in " + juce::String (c.maxBlock));
        Engine e (44100.0, c.maxBlock);
        modulatedSettings (e);
        const auto output = e.run (input, c.blockSize);
        EXPECT_TRUE (identical (output, expected));
        // Capacity stays at the construction maximum plus 32, e.g. 16 + 32 = 48, even after blocks
        // of 6000.
        EXPECT_EQ (e->internalBuffers.getCapacity(), c.maxBlock + 32);
    }
}

TEST (EngineBlocks, OversizeBlockRunsWithinTheScratchBuffers)
{
    // A 1000-sample block against a 32-sample maximum: the output must be finite and the capacity
    // must still be 32 + 32 = 64 afterwards.
    Engine e (44100.0, 32);
    auto input = noise (1000, 11);
    e.process (input);
    EXPECT_TRUE (allFinite (input));
    EXPECT_EQ (e->internalBuffers.getCapacity(), 64);
}

TEST (EngineBlocks, EmptyBlockAppliesSettingsWithoutAdvancing)
{
    Engine e;
    e.set ("Grain_Delay_Size", 30.0f);
    juce::AudioBuffer<float> empty (2, 0);
    e.process (empty);

    // The zero-sample block still applies the new size: 30 ms at 44.1 kHz is 30 x 44.1 = 1323
    // samples, while no LFO phase moves.
    EXPECT_EQ (e->grainClouds[0].getGrainSize(), 1323.0f);
    EXPECT_EQ (e->grainDelayParameters.sizeMs, 30.0f);

    for (const auto& lfo : e->lfoBank)
        EXPECT_EQ (lfo.getPhase(), 0.0f);
}

TEST (EngineBlocks, NonFiniteInputIsSilencedBeforeItReachesAnyState)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto poisoned = noise (4096, 5);
    auto cleaned = poisoned;

    // Even positions get NaN and odd ones +inf on channel 0, channel 1 gets -inf, and the cleaned
    // copy has 0 at the same places, so any difference would show in the comparison.
    for (int n : { 0, 17, 500, 2047, 4095 })
    {
        poisoned.setSample (0, n, n % 2 == 0 ? nan : inf);
        poisoned.setSample (1, n, -inf);
        cleaned.setSample (0, n, 0.0f);
        cleaned.setSample (1, n, 0.0f);
    }

    Engine a, b;
    modulatedSettings (a);
    modulatedSettings (b);

    // 4096 samples in blocks of 512 are 8 blocks; the last one starts at 3584, so sample 4095 sits
    // at index 511 of the dry buffer.
    const auto outA = a.run (poisoned, 512);
    const auto outB = b.run (cleaned, 512);

    EXPECT_TRUE (allFinite (outA));
    EXPECT_TRUE (identical (outA, outB));

    // The dry copy holds the cleaned input.
    EXPECT_EQ (a->internalBuffers.dryBuffer.getSample (0, 4095 - 3584), 0.0f);

    // Fresh input after the poisoned run shows that nothing non-finite stayed in a delay line, a
    // DC filter or a buffer filter: both engines must still agree and those states must be finite.
    const auto after = noise (4096, 6);
    EXPECT_TRUE (identical (a.run (after, 512), b.run (after, 512)));
    EXPECT_TRUE (std::isfinite (a->delayLines[0].getLastOutput()));
    EXPECT_TRUE (std::isfinite (a->dcFilters[1].getPreviousOutput()));
    EXPECT_TRUE (std::isfinite (a->bufferFilters[0].getState1()));
}

TEST (EngineBlocks, RepreparesAcrossRatesWithAudioBetween)
{
    Engine e (96000.0, 256);
    modulatedSettings (e);
    e.set ("Effects_Mix", 50.0f);

    struct Step
    {
        double rate;
        int maxBlock;
        bool writeIndexBeyondNewMemory;
    };

    // The first step only checks the state of construction at 96 kHz; 44.1 kHz follows 96 kHz so
    // the old write index lies beyond the new memory, which the flag asserts before preparing.
    const Step steps[] = { { 96000.0, 256, false }, { 44100.0, 512, true }, { 48000.0, 128, false } };
    bool first = true;

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.rate);
        // Delay memory is 1.1 seconds of samples, e.g. 44100 x 1.1 = 48510 and 96000 x 1.1 =
        // 105600.
        const int memory = (int) ((float) s.rate * 1.1f);

        if (! first)
        {
            // At 96 kHz the write index runs past the smaller memory of 44.1 kHz.
            if (s.writeIndexBeyondNewMemory)
            {
                for (const auto& line : e->delayLines)
                    ASSERT_GE (line.getWriteIndex(), memory);
            }

            // After this each write index must be back inside the smaller memory, as checked just
            // below.
            e->prepareToPlay (s.rate, s.maxBlock);
        }

        first = false;

        for (const auto& line : e->delayLines)
        {
            EXPECT_EQ ((int) line.getMemory().size(), memory);
            EXPECT_GE (line.getWriteIndex(), 0);
            EXPECT_LT (line.getWriteIndex(), memory);
            // The ramp is 60 ms of samples, e.g. 44100 x 0.001 x 60 = 2646.
            EXPECT_EQ (line.getRampLength(), (int) (float) (s.rate * 0.001 * 60.0));
            EXPECT_TRUE (line.isSmoothing());
        }

        for (const auto& stutter : e->stutters)
        {
            EXPECT_EQ (stutter.getSampleRate(), s.rate);
            EXPECT_EQ (stutter.getWritePosition(), 0);
            EXPECT_EQ (stutter.getCounter(), 0);
        }

        for (const auto& cloud : e->grainClouds)
            EXPECT_EQ (cloud.getSampleRate(), s.rate);

        EXPECT_EQ (e->sampleRate, s.rate);
        EXPECT_EQ (e->preparedSampleRate, s.rate);
        EXPECT_EQ (e->samplePeriod, 1.0 / s.rate);
        EXPECT_EQ (e->internalBuffers.getCapacity(), s.maxBlock + 32);

        for (const auto& lfo : e->lfoBank)
            EXPECT_EQ (lfo.getPhase(), 0.0f);

        // Three quarters of a second of noise, e.g. 36000 samples at 48 kHz, in blocks of the
        // prepared maximum.
        const auto output = e.run (noise ((int) s.rate * 3 / 4, 9), s.maxBlock);
        EXPECT_TRUE (allFinite (output));

        for (const auto& line : e->delayLines)
            EXPECT_LT (line.getWriteIndex(), memory);
    }

    // Each preparation scales the slice capacity by new rate over old rate and truncates to int,
    // so the expectation follows 88200 through all three changes rather than sizing it from 48 kHz
    // alone.
    EXPECT_EQ (e->stutters[0].getMaxSize(), (int) ((int) ((int) (88200 * (96000.0 / 44100.0)) * (44100.0 / 96000.0)) * (48000.0 / 44100.0)));
}

//==============================================================================
// Real time

TEST (EngineRealTime, ProcessBlockAllocatesNothing)
{
    Engine e (44100.0, 512);
    modulatedSettings (e);
    e.set ("Effects_Mix", 50.0f);
    e.set ("Grain_Delay_Size_Mod_Source", 1.0f);
    e.set ("Grain_Delay_Size_Mod_Depth", 50.0f);
    e.set ("Delay_Sync", 1.0f);

    // A full block, a 31-sample block, a 2000-sample block above the 512 maximum and an empty
    // block are all counted.
    auto block = noise (512, 1);
    auto small = noise (31, 2);
    auto oversize = noise (2000, 3);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;

    // Grain regeneration, a change of every setting and an oversize block are all inside.
    std::size_t allocations = 0;
    {
        AllocationCounter counter;

        for (int i = 0; i < 8; ++i)
            e->processBlock (block, midi);

        e->processBlock (small, midi);
        e->processBlock (oversize, midi);
        e->processBlock (empty, midi);

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);

    // The counter sees both kinds of allocation (sanitizer builds count none).
    if (AllocationCounter::isActive())
    {
        AllocationCounter counter;
        auto* p = new int (3);
        // The empty asm takes the pointer as an input with a memory clobber, so the compiler
        // cannot drop the new and delete pair and the counter sees a real allocation.
        asm volatile ("" : : "g"(p) : "memory");
        delete p;
        EXPECT_EQ (counter.count(), 1u);

        // juce::HeapBlock allocates with malloc rather than new, so it is counted only when malloc
        // is watched, bringing the count to 2.
        if (AllocationCounter::watchesMalloc())
        {
            juce::HeapBlock<float> heap (16);
            auto* data = heap.get();
            asm volatile ("" : : "g"(data) : "memory");
            EXPECT_EQ (counter.count(), 2u);
        }
    }
}

// A host may prepare again while a block runs on another thread. The memories a new rate and block
// size need are made before the callback lock is taken and freed after it is released, so a block
// never waits for an allocation or a release: at each one the preparation makes, another thread
// tries the lock.
TEST (EngineRealTime, PreparationAllocatesNothingUnderTheCallbackLock)
{
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "sanitizer builds watch no allocation";

    Engine e (44100.0, 512);

    // asked counts allocations on the preparing thread, answered echoes the last one the prober
    // has handled, and held records whether tryEnter failed for it.
    struct LockProbe
    {
        const juce::CriticalSection* lock = nullptr;
        std::atomic<int> asked { 0 }, answered { 0 };
        std::atomic<bool> held { false }, stop { false };
        int heldAtAllocation = 0;

        // Called at each allocation during preparation: it blocks until the prober has answered
        // this very question, so the lock is tried while the allocation is under way.
        static void ask (void* context)
        {
            auto& probe = *static_cast<LockProbe*> (context);
            const auto question = ++probe.asked;

            while (probe.answered < question)
                std::this_thread::yield();

            if (probe.held)
                ++probe.heldAtAllocation;
        }
    } probe;

    probe.lock = &e->getCallbackLock();

    // held is stored before answered, so once ask sees its question answered it reads the result
    // of that same try.
    std::thread prober ([&probe]
    {
        for (int seen = 0; ! probe.stop;)
        {
            if (probe.asked == seen)
            {
                std::this_thread::yield();
                continue;
            }

            seen = probe.asked;
            const bool free = probe.lock->tryEnter();

            if (free)
                probe.lock->exit();

            probe.held = ! free;
            probe.answered = seen;
        }
    });

    {
        const AllocationHook hook (&LockProbe::ask, &probe);

        // Each setup changes both the rate and the maximum block from the one before, from 8 kHz
        // to 768 kHz and from 64 to 65536 samples.
        const std::pair<double, int> setups[] { { 192000.0, 65536 }, { 8000.0, 64 }, { 768000.0, 4096 }, { 48000.0, 512 } };

        for (const auto& [rate, maxBlock] : setups)
            e->prepareToPlay (rate, maxBlock);
    }

    probe.stop = true;
    prober.join();
    // A zero count would make the check on heldAtAllocation pass without testing anything.
    EXPECT_GT (probe.asked, 0) << "the preparations allocated nothing, so nothing was tried";
    EXPECT_EQ (probe.heldAtAllocation, 0);
}
