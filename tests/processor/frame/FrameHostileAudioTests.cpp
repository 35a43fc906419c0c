#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/AudioRunSupport.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>

// Audio no real signal holds, from a broken host or a plug-in before this one: the largest floats,
// their overflowing differences, infinities, NaN, denormals. Each stretch of it, after ordinary
// noise and followed by silence, must leave the output finite throughout, let it fall back to
// silence where the effects' filters and echoes decay, and leave an instance that still works.

namespace
{
constexpr float largest = FLT_MAX;
const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// Far above the engine's input limit times its gains, far below an overflow.
constexpr float outputBound = 1.0e5f;

// Silence: a resonant filter settles into a cycle of a few times the smallest normal float
// (about -730 dBFS) rather than at 0, after any sound.
constexpr float silenceLevel = 1.0e-30f;

constexpr int hostileLength = 4096;

struct HostileInput
{
    const char* name;
    float (*sample) (int n, int channel);
};

const HostileInput hostileInputs[] = {
    { "+FLT_MAX", [] (int, int) { return largest; } },
    { "-FLT_MAX", [] (int, int) { return -largest; } },
    { "alternating FLT_MAX", [] (int n, int c) { return (n + c) % 2 == 0 ? largest : -largest; } },
    { "alternating FLT_MAX / 2", [] (int n, int c) { return (n + c) % 2 == 0 ? largest / 2 : -largest / 2; } },
    { "1e30", [] (int, int) { return 1.0e30f; } },
    { "alternating 1e30 in runs", [] (int n, int) { return (n / 7) % 2 == 0 ? 1.0e30f : -1.0e30f; } },
    { "denormal run", [] (int n, int c) { return (n + c) % 3 == 0 ? std::numeric_limits<float>::denorm_min() : -1.0e-39f; } },
    { "NaN burst", [] (int, int) { return nan; } },
    { "alternating infinities", [] (int n, int) { return n % 2 == 0 ? inf : -inf; } },
    { "every extreme in turn", [] (int n, int c)
      {
          const float values[] = { largest, -inf, nan, 1.0e30f, -largest / 2, std::numeric_limits<float>::denorm_min(), 0.5f, -1.0e30f };
          return values[(n + 3 * c) % 8];
      } },
};

juce::AudioBuffer<float> hostile (const HostileInput& input)
{
    juce::AudioBuffer<float> buffer (2, hostileLength);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < hostileLength; ++n)
            buffer.setSample (c, n, input.sample (n, c));

    return buffer;
}

struct RateAndBlock
{
    double rate;
    int blockSize;
};

void PrintTo (const RateAndBlock& c, std::ostream* os)
{
    *os << c.rate << " Hz, blocks of " << c.blockSize;
}

// Settings under test, and how long after the hostile stretch the output must be silent again
// (0: the settings keep an echo or a slice going longer than a test should wait).
struct Scenario
{
    const char* name;
    void (*apply) (MorvaneAudioProcessor&);
    double silentAfterSeconds;
};

// The defaults: the buffer repeat through its filter, one echo, the DC blocker.
const Scenario defaults { "defaults", [] (MorvaneAudioProcessor&) {}, 1.5 };

// The grains alone through a band-pass at full resonance: the four-second history is overwritten
// with silence, then the filters decay.
const Scenario grains { "grains", [] (MorvaneAudioProcessor& p)
    {
        audiorun::set (p, { { "Effects_Mix", 100.0f }, { "grainDelay_Filter_Mode", 2.0f },
                            { "grainDelay_Filter_Resonance", 100.0f }, { "Grain_Delay_Speed_Jitter", 60.0f },
                            { "Grain_Delay_Amp_Jitter", 40.0f }, { "Grain_Delay_Size", 300.0f } });
    }, 5.5 };

// Everything at its most: both effects, resonances, full feedback, +6 dB, modulation everywhere.
const Scenario everything { "everything", [] (MorvaneAudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                if (ranged->paramID.endsWith ("_Mod_Source"))
                    p.apvts.getRawParameterValue (ranged->paramID)->store ((float) (1 + (ranged->paramID.hashCode() & 3)));
                else if (ranged->paramID.endsWith ("_Mod_Depth"))
                    p.apvts.getRawParameterValue (ranged->paramID)->store (60.0f);
            }
        }

        audiorun::set (p, { { "Effects_Mix", 50.0f }, { "Delay_Feedback", 100.0f }, { "Delay_Mix", 80.0f },
                            { "Buffer_Filter_Resonance", 100.0f }, { "grainDelay_Filter_Resonance", 100.0f },
                            { "Buffer_Filter_Mode", 1.0f }, { "grainDelay_Filter_Mode", 3.0f },
                            { "Output_Amplitude", 6.0f }, { "Dry_Wet", 90.0f }, { "Buffer_Speed", -2.0f } });
    }, 0.0 };

void runScenario (const Scenario& scenario, const RateAndBlock& c)
{
    const auto samples = [&] (double seconds) { return (int) (seconds * c.rate); };
    const double silenceSeconds = scenario.silentAfterSeconds > 0.0 ? scenario.silentAfterSeconds + 0.25 : 1.0;

    for (const auto& input : hostileInputs)
    {
        SCOPED_TRACE (juce::String (scenario.name) + ", " + input.name);
        MorvaneAudioProcessor p;
        scenario.apply (p);
        p.prepareToPlay (c.rate, c.blockSize);

        audiorun::run (p, audiorun::noise (samples (0.25), 1), c.blockSize);
        const auto during = audiorun::run (p, hostile (input), c.blockSize);
        const auto after = audiorun::run (p, audiorun::silence (samples (silenceSeconds)), c.blockSize);

        EXPECT_LE (audiorun::peak (during), outputBound);
        EXPECT_LE (audiorun::peak (after), outputBound);

        if (scenario.silentAfterSeconds > 0.0)
        {
            EXPECT_LT (audiorun::peak (after, samples (scenario.silentAfterSeconds)), silenceLevel);
        }

        // Released and prepared again, the instance plays as before (where the echoes ring on,
        // with them).
        p.releaseResources();
        p.prepareToPlay (c.rate, c.blockSize);
        const auto later = audiorun::run (p, audiorun::noise (samples (0.25), 2), c.blockSize);
        EXPECT_LE (audiorun::peak (later), scenario.silentAfterSeconds > 0.0 ? 16.0f : outputBound);
        EXPECT_GT (audiorun::peak (later), 0.01f);
    }
}

class HostileAudio : public ::testing::TestWithParam<RateAndBlock>
{
};
} // namespace

TEST_P (HostileAudio, DefaultsStayFiniteAndFallSilent)
{
    runScenario (defaults, GetParam());
}

TEST_P (HostileAudio, EverythingAtItsMostStaysFinite)
{
    runScenario (everything, GetParam());
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, HostileAudio,
                          ::testing::Values (RateAndBlock { 8000.0, 1 }, RateAndBlock { 22050.0, 17 },
                                             RateAndBlock { 44100.0, 512 }, RateAndBlock { 48000.0, 4096 },
                                             RateAndBlock { 192000.0, 96 }),
                          [] (const ::testing::TestParamInfo<RateAndBlock>& test)
                          {
                              return "Rate" + std::to_string ((int) test.param.rate) + "_Block" + std::to_string (test.param.blockSize);
                          });

TEST (HostileAudioGrains, GrainsStayFiniteAndFallSilent)
{
    runScenario (grains, { 44100.0, 512 });
    runScenario (grains, { 96000.0, 64 });
}
