#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioRunSupport.h"
#include "tests/support/StateTestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// A host's reset between two renders (VST3's setProcessing (false) on stop, before an export):
// what was played before must leave nothing behind.

namespace
{
using statetest::stateOf;

constexpr double rate = 44100.0;
constexpr int blockSize = 256;

int samplesOf (double seconds) { return (int) (seconds * rate); }

// Everything with a memory in use: both effects heard through resonant filters, a delay feeding
// back, LFOs on the cutoff, the delay time, the crossfade and the slice speed, one of them on a
// random wave and one modulating another's rate. No jitter and no modulated grain size: nothing
// makes the grain cloud draw new regions.
void busySettings (MorvaneAudioProcessor& p)
{
    audiorun::set (p, { { "Effects_Mix", 50.0f },              { "Delay_Feedback", 70.0f },
                        { "Delay_Mix", 50.0f },                { "Delay_Time", 120.0f },
                        { "Buffer_Repeats", 3.0f },            { "Buffer_Speed", -0.7f },
                        { "Buffer_Filter_Mode", 2.0f },        { "Buffer_Filter_Resonance", 60.0f },
                        { "grainDelay_Filter_Mode", 3.0f },    { "grainDelay_Filter_Resonance", 80.0f },
                        { "Grain_Delay_Speed", 0.8f },         { "Dry_Wet", 70.0f },
                        { "Buffer_Filter_Cutoff", 2500.0f },   { "Output_Amplitude", -3.0f },
                        { "Buffer_Filter_Cutoff_Mod_Source", 1.0f }, { "Buffer_Filter_Cutoff_Mod_Depth", 40.0f },
                        { "Delay_Time_Mod_Source", 2.0f },     { "Delay_Time_Mod_Depth", 30.0f },
                        { "Effects_Mix_Mod_Source", 3.0f },    { "Effects_Mix_Mod_Depth", 50.0f },
                        { "Buffer_Speed_Mod_Source", 4.0f },   { "Buffer_Speed_Mod_Depth", 20.0f },
                        { "LFO_1_Wave", 5.0f },                { "LFO_1_Rate", 7.0f },
                        { "LFO_2_Rate", 3.0f },                { "LFO_2_Rate_Mod_Source", 1.0f },
                        { "LFO_2_Rate_Mod_Depth", 25.0f },     { "LFO_3_Wave", 6.0f },
                        { "LFO_3_Rate", 2.0f },                { "LFO_4_Wave", 4.0f } });
}

struct Settings
{
    const char* name;
    std::function<void (MorvaneAudioProcessor&)> apply;
};

const Settings settingsCases[] = {
    { "defaults", [] (MorvaneAudioProcessor&) {} },
    { "busy", busySettings },
};

// Takes the settings, prepares, and plays two seconds of noise: every memory holds something.
void playNoise (MorvaneAudioProcessor& p, const Settings& settings)
{
    settings.apply (p);
    p.prepareToPlay (rate, blockSize);
    audiorun::run (p, audiorun::noise (samplesOf (2.0), 1), blockSize);
}
} // namespace

TEST (ProcessorReset, SilenceAfterAResetIsExactSilence)
{
    for (const auto& settings : settingsCases)
    {
        SCOPED_TRACE (settings.name);
        MorvaneAudioProcessor p;
        playNoise (p, settings);

        const auto stateBefore = stateOf (p);
        std::size_t allocations = 0;
        {
            AllocationCounter counter;
            p.reset();
            allocations = counter.count();
        }

        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (stateOf (p), stateBefore) << "a parameter changed";

        const auto output = audiorun::run (p, audiorun::silence (samplesOf (1.0)), blockSize);
        EXPECT_EQ (audiorun::peak (output), 0.0f);
    }
}

// How a host stops and starts again: a reset alone, or (VST3's setProcessing (false), then
// setActive (false) and setActive (true), as Ardour does before an export) a reset and a new
// preparation at the same rate.
struct Restart
{
    const char* name;
    std::function<void (MorvaneAudioProcessor&)> apply;
};

const Restart restartCases[] = {
    { "reset", [] (MorvaneAudioProcessor& p) { p.reset(); } },
    { "reset, then prepare", [] (MorvaneAudioProcessor& p) { p.reset(); p.prepareToPlay (rate, blockSize); } },
};

// Two exports of one session in one instance: the same input after a reset gives the same output,
// bit for bit, though other audio ran and the automation stood elsewhere in between.
TEST (ProcessorReset, RendersOfOneInputAfterAResetAreBitIdentical)
{
    for (const auto& restart : restartCases)
    for (const auto& settings : settingsCases)
    {
        SCOPED_TRACE (restart.name);
        SCOPED_TRACE (settings.name);
        MorvaneAudioProcessor p;
        playNoise (p, settings);

        const auto render = audiorun::noise (samplesOf (1.5), 7);
        restart.apply (p);
        const auto first = audiorun::run (p, render, blockSize);

        // Between the renders, other audio with the smoothed levels, the cutoff and the delay time
        // elsewhere; they are set back only as the second render starts, as a host's automation is.
        audiorun::set (p, { { "Buffer_Filter_Cutoff", 600.0f }, { "Delay_Time", 700.0f }, { "Delay_Mix", 10.0f },
                            { "Output_Amplitude", -20.0f },      { "Dry_Wet", 5.0f },      { "grainDelay_Filter_Cutoff", 300.0f } });
        audiorun::run (p, audiorun::noise (samplesOf (1.3), 2), blockSize);
        audiorun::set (p, { { "Buffer_Filter_Cutoff", 11000.0f }, { "Delay_Time", 60.0f }, { "Delay_Mix", 50.0f },
                            { "Output_Amplitude", 0.0f },         { "Dry_Wet", 50.0f },    { "grainDelay_Filter_Cutoff", 11000.0f } });
        settings.apply (p);

        restart.apply (p);
        const auto second = audiorun::run (p, render, blockSize);

        ASSERT_GT (audiorun::peak (first), 0.01f);
        EXPECT_TRUE (audiorun::identical (first, second));
    }
}

// A preparation at the same rate between a host's reset and its next block changes nothing: the
// grains start over at the beginnings of their regions either way. The same input after the same
// history gives the same output, bit for bit, with and without the preparation.
TEST (ProcessorReset, PreparationAfterAResetRendersAsTheResetAlone)
{
    for (const auto& settings : settingsCases)
    {
        SCOPED_TRACE (settings.name);
        MorvaneAudioProcessor p;
        playNoise (p, settings);

        const auto history = audiorun::noise (samplesOf (1.0), 3);
        const auto render = audiorun::noise (samplesOf (1.5), 7);

        audiorun::run (p, history, blockSize);
        p.reset();
        const auto resetAlone = audiorun::run (p, render, blockSize);

        audiorun::run (p, history, blockSize);
        p.reset();
        p.prepareToPlay (rate, blockSize);
        const auto resetThenPrepare = audiorun::run (p, render, blockSize);

        ASSERT_GT (audiorun::peak (resetAlone), 0.01f);
        EXPECT_TRUE (audiorun::identical (resetAlone, resetThenPrepare));
    }
}

// A host that calls reset while another thread is inside a block (against the VST3 contract, but
// the wrapper takes no lock for it): reset waits for the block to end.
TEST (ProcessorReset, WaitsForABlockInProgress)
{
    MorvaneAudioProcessor p;
    p.prepareToPlay (rate, blockSize);
    std::atomic<bool> done { false };
    std::thread resetter;

    {
        const juce::ScopedLock block (p.getCallbackLock());
        resetter = std::thread ([&] { p.reset(); done = true; });
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_FALSE (done.load());
    }

    resetter.join();
    EXPECT_TRUE (done.load());
}
