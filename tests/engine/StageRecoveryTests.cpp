#include <gtest/gtest.h>

#include "engine/DCFilter.h"
#include "engine/DelayLine.h"
#include "engine/FilterPairs.h"
#include "engine/FrameMixing.h"
#include "engine/GrainCloud.h"
#include "engine/LFO.h"
#include "engine/StateVariableFilter.h"
#include "engine/Stutter.h"
#include "tests/engine/BitExact.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// The stages with a memory of their own, driven without a processor: the input they are given is
// limited and finite, a state that turns non-finite all the same clears itself by the end of the
// block, and a restarted stage plays one input the same way whatever it played before.

namespace
{
constexpr double rate = 44100.0;
constexpr int length = 2048;

std::vector<float> noise (int seed, float level = 0.5f)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) length);

    for (auto& x : v)
        x = (random.nextFloat() * 2.0f - 1.0f) * level;

    return v;
}

// Noise with non-finite samples and overflowing extremes through it.
std::vector<float> poisoned (int seed)
{
    auto v = noise (seed);
    const float bad[] = { std::numeric_limits<float>::infinity(), FLT_MAX, -FLT_MAX, std::numeric_limits<float>::quiet_NaN() };

    for (size_t n = 100; n < v.size(); n += 173)
        v[n] = bad[(n / 173) % 4];

    return v;
}

std::vector<float> constant (float value) { return std::vector<float> ((size_t) length, value); }

bool silent (const std::vector<float>& v)
{
    for (float x : v)
        if (x != 0.0f)
            return false;

    return true;
}

// A stage over two channels: one block in place (a and b, each of length samples).
using Stage = std::function<void (float* a, float* b)>;

struct RecoveryCase
{
    const char* name;
    Stage stage;
};
} // namespace

// Each value at every position of a block whose length leaves a tail after the groups of four:
// finite values are limited to the input limit (0 and -0 kept to the bit), the rest become 0.
TEST (StageRecovery, InputIsLimitedAndNonFiniteInputSilenced)
{
    const float limit = engine::inputLimit;
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float input, expected;
    };

    const Case cases[] = {
        { 0.5f, 0.5f },          { -0.0f, -0.0f },         { 0.0f, 0.0f },
        { limit, limit },        { -limit, -limit },       { std::nextafter (limit, 2 * limit), limit },
        { FLT_MAX, limit },      { -FLT_MAX, -limit },     { FLT_MAX / 2, limit },
        { 1.0e30f, limit },      { -1.0e30f, -limit },     { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min() },
        { inf, 0.0f },           { -inf, 0.0f },           { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    constexpr int block = 11;
    InternalAudioBuffers ib;
    ib.prepare (InternalAudioBuffers::capacityFor (block));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);

        for (int at = 0; at < block; ++at)
        {
            std::vector<float> left ((size_t) block, 0.25f), right ((size_t) block, -0.75f);
            left[(size_t) at] = c.input;
            right[(size_t) (block - 1 - at)] = -c.input;
            float* channels[] = { left.data(), right.data() };
            engine::copyDry (channels, 2, ib, block);

            auto expectedLeft = std::vector<float> ((size_t) block, 0.25f), expectedRight = std::vector<float> ((size_t) block, -0.75f);
            expectedLeft[(size_t) at] = c.expected;
            expectedRight[(size_t) (block - 1 - at)] = std::isnan (c.input) || std::isinf (c.input) ? 0.0f : -c.expected;

            bitexact::expectSameSamples (left, expectedLeft);
            bitexact::expectSameSamples (right, expectedRight);
            bitexact::expectSameSamples (ib.dryBuffer.getReadPointer (0), expectedLeft.data(), (size_t) block);
        }
    }
}

TEST (StageRecovery, ANonFiniteStateClearsItselfByTheEndOfTheBlock)
{
    const auto cutoff = constant (3000.0f), time = constant (20.0f), feedback = constant (0.5f), mix = constant (0.5f);

    vesklib::StateVariableFilter<float> filter, pair[4];
    vesklib::DCFilter<float> blocker, blockers[2];
    vesklib::DelayLine<float> line, lines[2];

    filter.prepare (rate);
    blocker.prepare (rate);
    line.prepare (rate);

    for (auto& f : pair)
        f.prepare (rate);

    for (auto& b : blockers)
        b.prepare (rate);

    for (auto& l : lines)
        l.prepare (rate);

    const RecoveryCase cases[] = {
        { "filter", [&] (float* a, float*) { filter.process (a, cutoff.data(), length, 0.9f, 2); } },
        { "filter pairs", [&] (float* a, float* b)
          {
              std::vector<float> c (a, a + length), d (b, b + length);
              const engine::FilterPair first { { &pair[0], &pair[1] }, { a, b }, cutoff.data(), 0.9f, 0 };
              const engine::FilterPair second { { &pair[2], &pair[3] }, { c.data(), d.data() }, cutoff.data(), 0.5f, 3 };
              engine::runFilterPairs (first, &second, length);
          } },
        { "DC blocker", [&] (float* a, float*) { blocker.process (a, length); } },
        { "DC blocker pair", [&] (float* a, float* b) { vesklib::DCFilter<float>::processPair (blockers[0], blockers[1], a, b, length); } },
        { "delay line", [&] (float* a, float*) { line.process (a, time.data(), feedback.data(), mix.data(), length); } },
        { "delay line pair", [&] (float* a, float* b)
          {
              vesklib::DelayLine<float>::processPair (lines[0], lines[1], a, b, time.data(), feedback.data(), mix.data(), length);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = noise (1), b = noise (2);
        c.stage (a.data(), b.data());

        auto badA = poisoned (3), badB = noise (4);
        c.stage (badA.data(), badB.data());

        // The next block of silence is silent: no NaN or infinity was kept.
        auto silenceA = constant (0.0f), silenceB = constant (0.0f);
        c.stage (silenceA.data(), silenceB.data());
        EXPECT_TRUE (silent (silenceA));

        // The stage still works.
        auto x = noise (5), y = noise (6);
        c.stage (x.data(), y.data());
        EXPECT_FALSE (silent (x));
        EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); }));
    }
}

// Each stage plays one input twice: after other audio (and, where the stage has them, other
// settings), then a restart; the two outputs are the same to the bit.
TEST (StageRestart, ARestartedStagePlaysOneInputTheSameWhateverCameBefore)
{
    struct Case
    {
        const char* name;
        std::function<void (const std::vector<float>& in, std::vector<float>& out, bool otherSettings)> play;
        std::function<void()> restart;
    };

    Stutter stutter;
    stutter.prepare (rate);
    GrainCloud cloud;
    cloud.prepare (rate);
    cloud.seedRegenerations (9);
    cloud.setBlockSettings (16, 1323.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    vesklib::DelayLine<float> line;
    line.prepare (rate);
    vesklib::LFO<float> lfo;
    lfo.prepare (rate);
    lfo.setFrequency (300.0f);

    const auto repeats = constant (3.0f), slice = constant (700.0f), speed = constant (0.8f);
    const auto feedback = constant (0.6f), mix = constant (0.5f);

    const Case cases[] = {
        { "buffer repeat",
          [&] (const std::vector<float>& in, std::vector<float>& out, bool other)
          {
              // Another slice length leaves the cycle mid-way, holding.
              const auto size = other ? constant (1999.0f) : slice;
              stutter.process (in.data(), out.data(), size.data(), repeats.data(), speed.data(), length);
          },
          [&] { stutter.restart(); } },
        { "grain cloud",
          [&] (const std::vector<float>& in, std::vector<float>& out, bool) { cloud.process (in.data(), out.data(), speed.data(), length); },
          [&] { cloud.restart(); } },
        { "delay line",
          [&] (const std::vector<float>& in, std::vector<float>& out, bool other)
          {
              // Another delay time leaves the glide far from the one asked for next.
              const auto time = constant (other ? 900.0f : 15.0f);
              out = in;
              line.process (out.data(), time.data(), feedback.data(), mix.data(), length);
          },
          [&] { line.reset(); } },
        { "random LFO",
          [&] (const std::vector<float>&, std::vector<float>& out, bool)
          {
              for (auto& v : out)
                  v = lfo.process (vesklib::LFO<float>::randomWave);
          },
          [&] { lfo.restart(); } },
    };

    const auto input = noise (11);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> first ((size_t) length), second ((size_t) length), other ((size_t) length);

        c.play (noise (12), other, false);
        c.restart();
        c.play (input, first, false);

        c.play (noise (13), other, true);
        c.play (noise (14), other, true);
        c.restart();
        c.play (input, second, false);

        EXPECT_FALSE (silent (first));
        bitexact::expectSameSamples (second, first);
    }
}
