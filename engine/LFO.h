#pragma once

#include <cmath>
#include <vector>
#include <juce_core/juce_core.h>
#include "engine/SyncDivisions.h"
#include "engine/Wavetable.h"

namespace engine
{
struct LFOLanes;
}

namespace vesklib
{

// Wavetable low-frequency oscillator with seven waveforms:
// sine, square, saw up, saw down, triangle, random, smooth random.
template <typename FloatType>
class LFO
{
public:
    static constexpr int numWaves = 7;
    static constexpr int tableSize = 1024;
    static constexpr int randomWave = 5;
    static constexpr int smoothRandomWave = 6;

    // Rate modulation pushes a free rate towards maxRateHz and a synced division towards the last one.
    static constexpr FloatType maxRateHz = 40;
    static constexpr int maxSyncedIndex = lastSyncDivision;

    LFO()
    {
        wavetables.reserve ((size_t) numWaves);

        for (int wave = 0; wave < numWaves; ++wave)
        {
            wavetables.emplace_back (tableSize);
            fillTable (wave, wavetables.back().samples);
        }
    }

    LFO (LFO&&) noexcept = default;
    LFO& operator= (LFO&&) noexcept = default;
    LFO (const LFO&) = default;
    LFO& operator= (const LFO&) = default;

    // Redraws the two random waves from generators seeded with seed (random) and seed + 1
    // (smooth random), so that a run can be repeated exactly. Nothing else changes.
    void seedRandomWaves (juce::int64 seed) noexcept
    {
        for (int wave : { randomWave, smoothRandomWave })
        {
            juce::Random random (seed + wave - randomWave);
            fillRandomTable (wave, wavetables[(size_t) wave].samples, random);
        }
    }

    // Takes the sample period of the new rate and restarts the cycle. The increment, the
    // previous phase and the step counter of the random waves carry on.
    void prepare (double sampleRate) noexcept
    {
        samplePeriod = static_cast<FloatType> (1.0 / sampleRate);
        reset();
    }

    void reset() noexcept { phase = 0; }

    // Restarts the cycle and the random waves' steps, as after construction.
    void restart() noexcept
    {
        phase = 0;
        previousPhase = 0;
        stepCounter = 0;
    }

    // Moves the cycle to a phase of 0..1; the next output reads there.
    void setPhase (FloatType newPhase) noexcept { phase = newPhase; }

    // Free-running rate in Hz.
    void setFrequency (FloatType hz) noexcept { increment = samplePeriod * hz; }

    // The rate without modulation: free in Hz, or one synced division.
    void setRate (bool synced, FloatType rateHz, int syncedIndex, float bpm) noexcept
    {
        increment = rateIncrement (synced, rateHz, syncedIndex, bpm);
    }

    // The increment setRate sets.
    FloatType rateIncrement (bool synced, FloatType rateHz, int syncedIndex, float bpm) const noexcept
    {
        return samplePeriod * (synced ? FloatType (1000) / syncPeriodMs (syncedIndex, bpm) : rateHz);
    }

    // The rate pushed up by a modulation amount (depth times the source's output, 0..1): a free
    // rate towards maxRateHz, a synced index towards the last division, taken to the nearest
    // index (halves to even) and kept inside the table.
    void setModulatedRate (bool synced, FloatType rateHz, int syncedIndex, FloatType amount, float bpm) noexcept
    {
        increment = modulatedIncrement (synced, rateHz, syncedIndex, amount, bpm);
    }

    // The increment setModulatedRate sets.
    FloatType modulatedIncrement (bool synced, FloatType rateHz, int syncedIndex, FloatType amount, float bpm) const noexcept
    {
        if (synced)
        {
            const auto s0 = (FloatType) syncedIndex;
            const int index = juce::roundToInt (amount * ((FloatType) maxSyncedIndex - s0) + s0);
            return samplePeriod * (FloatType (1000) / syncPeriodMs (juce::jlimit (0, maxSyncedIndex, index), bpm));
        }

        return samplePeriod * (amount * (maxRateHz - rateHz) + rateHz);
    }

    // Advances one sample and returns the output of the wave (0..6) in 0..1: at the phase, or for
    // the random waves (stepped) at the entry of the step counter.
    FloatType process (int waveIndex) noexcept
    {
        return step (phase, increment, previousPhase, stepCounter, tableOf (waveIndex), waveIndex >= randomWave);
    }

    // The table a wave index reads (an index outside 0..6 reads the nearest wave).
    const FloatType* tableOf (int waveIndex) const noexcept
    {
        return wavetables[(size_t) juce::jlimit (0, numWaves - 1, waveIndex)].samples.data();
    }

    // process() on a state held elsewhere.
    static FloatType step (FloatType& phase, FloatType increment, FloatType& previousPhase, int& stepCounter,
                           const FloatType* table, bool stepped) noexcept
    {
        constexpr int size = tableSize;

        const FloatType old = phase;
        phase = old + increment;

        if (phase >= FloatType (1))
            phase -= FloatType (1);

        // The random waves hold one entry per cycle and step on at each wrap.
        const FloatType readPosition = stepped ? (FloatType) stepCounter * (FloatType (1) / FloatType (tableSize)) : old;

        FloatType p = readPosition * (FloatType) size;

        if (p >= (FloatType) size)
            p = (FloatType) (size - 1);

        // floor, without the library call where the instruction set has no rounding of its own.
        int i0 = (int) p;
        i0 -= (FloatType) i0 > p ? 1 : 0;
        const int i1 = i0 < size - 1 ? i0 + 1 : 0;
        const FloatType frac = p - (FloatType) i0;
        const FloatType v = frac * (table[i1] - table[i0]) + table[i0];

        if (previousPhase > old)
            stepCounter = stepCounter >= tableSize - 1 ? 0 : stepCounter + 1;

        previousPhase = old;

        return (v + FloatType (1)) * FloatType (0.5);
    }

    FloatType getPhase() const noexcept                  { return phase; }
    FloatType getIncrement() const noexcept              { return increment; }
    FloatType getPreviousPhase() const noexcept          { return previousPhase; }
    int getStepCounter() const noexcept                  { return stepCounter; }
    const std::vector<FloatType>& getTable (int wave) const noexcept { return wavetables[(size_t) wave].samples; }
    int getNumTables() const noexcept                    { return (int) wavetables.size(); }

private:
    friend struct engine::LFOLanes;

    static void fillTable (int wave, std::vector<FloatType>& t)
    {
        const int n = (int) t.size();
        const int half = n / 2;

        switch (wave)
        {
            case 0:
            {
                const double k = 2.0 * juce::MathConstants<double>::pi / (double) n;

                for (int i = 0; i < n; ++i)
                    t[(size_t) i] = (FloatType) std::sin ((double) (float) i * k);
                break;
            }

            case 1:
                for (int i = 0; i < n; ++i)
                    t[(size_t) i] = i < half ? FloatType (1) : FloatType (-1);
                break;

            case 2:
                for (int i = 0; i < n; ++i)
                {
                    const float x = (float) i * (1.0f / (float) n);
                    t[(size_t) i] = (FloatType) (2.0 * (double) x - 1.0);
                }
                break;

            case 3:
                for (int i = 0; i < n; ++i)
                {
                    const float x = (float) i * (1.0f / (float) n);
                    t[(size_t) i] = (FloatType) (2.0 * (1.0 - (double) x) - 1.0);
                }
                break;

            case 4:
                for (int i = 0; i < n; ++i)
                {
                    if (i < half)
                    {
                        const float x = (float) i * (1.0f / (float) half);
                        t[(size_t) i] = (FloatType) (2.0 * (double) x - 1.0);
                    }
                    else
                    {
                        const float x = (float) (i - half) * (1.0f / (float) half);
                        t[(size_t) i] = (FloatType) (2.0 * (1.0 - (double) x) - 1.0);
                    }
                }
                break;

            case randomWave:
            case smoothRandomWave:
            default:
            {
                // Each random wave draws from a generator of its own, seeded from the clock.
                juce::Random random;
                fillRandomTable (wave, t, random);
                break;
            }
        }
    }

    static void fillRandomTable (int wave, std::vector<FloatType>& t, juce::Random& random) noexcept
    {
        const int n = (int) t.size();

        if (wave == randomWave)
        {
            for (int i = 0; i < n; ++i)
                t[(size_t) i] = (FloatType) (2.0 * random.nextDouble() - 1.0);

            return;
        }

        constexpr int spacing = 16;

        for (int i = 0; i < n; i += spacing)
            t[(size_t) i] = (FloatType) (2.0 * random.nextDouble() - 1.0);

        FloatType step = 0;

        for (int i = 0; i < n; ++i)
        {
            if (i % spacing == 0)
            {
                const FloatType next = t[(size_t) ((i + spacing) % n)];
                step = (next - t[(size_t) i]) * (FloatType (1) / FloatType (spacing));
            }
            else
            {
                t[(size_t) i] = t[(size_t) (i - 1)] + step;
            }
        }
    }

    FloatType phase { 0 };
    FloatType increment { 0 };
    std::vector<Wavetable<FloatType>> wavetables;
    FloatType previousPhase { 0 };
    int stepCounter { 0 };
    FloatType samplePeriod { static_cast<FloatType> (1.0 / 44100.0) };
};

} // namespace vesklib
