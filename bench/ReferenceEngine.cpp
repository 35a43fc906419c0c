#include "bench/ReferenceEngine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The engine's classes and stages as they were, in a namespace of their own.
namespace frozen
{
namespace vesklib
{

/** Even polynomial approximation of cos on 0..pi/2, evaluated in exactly this order.
    fastCos (0) is 1; at the float nearest pi/2 it leaves a residue of 5 * 2^-20. */
template <typename SampleType>
constexpr SampleType fastCos (SampleType t) noexcept
{
    const SampleType t2 = t * t;
    SampleType r = t2 * static_cast<SampleType> (0.03705f);
    r = r + static_cast<SampleType> (-0.4967f);
    r = r * t2;
    return r + static_cast<SampleType> (1);
}

/** The two gains of an equal-power crossfade at a position of 0..1: atStart is 1 at position 0
    and falls to the residue at 1, atEnd does the opposite. The angles are computed in double. */
template <typename SampleType>
struct EqualPowerGains
{
    SampleType atStart, atEnd;
};

template <typename SampleType>
EqualPowerGains<SampleType> equalPowerGains (SampleType position) noexcept
{
    constexpr double halfPi = 1.5707963267948966;
    const auto p = static_cast<double> (position);
    return { fastCos (static_cast<SampleType> (p * halfPi)), fastCos (static_cast<SampleType> ((1.0 - p) * halfPi)) };
}

} // namespace vesklib

// Tempo divisions 0..24, "8 BARS" to "1/128T": the cycles per four-beat bar of each.
// Dotted entries carry 1.5 times, triplets 0.75 times their straight neighbour's ratio.
inline constexpr std::array<float, 25> syncRatios {
    0.125f, 0.25f, 0.5f, 1.0f,      // 8 BARS, 4 BARS, 2 BARS, 1 BAR
    3.0f,   2.0f,  1.5f,            // 1/2D, 1/2, 1/2T
    6.0f,   4.0f,  3.0f,            // 1/4D, 1/4, 1/4T
    12.0f,  8.0f,  6.0f,            // 1/8D, 1/8, 1/8T
    24.0f,  16.0f, 12.0f,           // 1/16D, 1/16, 1/16T
    48.0f,  32.0f, 24.0f,           // 1/32D, 1/32, 1/32T
    96.0f,  64.0f, 48.0f,           // 1/64D, 1/64, 1/64T
    192.0f, 128.0f, 96.0f           // 1/128D, 1/128, 1/128T
};

inline constexpr int lastSyncDivision = (int) syncRatios.size() - 1;

// Length of one division in ms at a tempo in bpm, in single precision; an index outside the
// table counts as one bar.
inline float syncPeriodMs (int index, float bpm) noexcept
{
    const float ratio = (index >= 0 && index <= lastSyncDivision) ? syncRatios[(size_t) index] : 1.0f;
    return ((60000.0f / bpm) * 4.0f) / ratio;
}

// The upward modulation rule: a value v with ceiling M, driven by LFO output L (0..1) at depth d
// (0..1), becomes v + d * L * (M - v), evaluated as ((d * L) * (M - v)) + v in single precision.
// It applies only while the source names an LFO (1..4) and the depth is above 0.
namespace engine
{

constexpr int numLFOSources = 4;

inline bool isModulated (int source, float depth) noexcept
{
    return source > 0 && source <= numLFOSources && depth > 0.0f;
}

inline int loadSource (const std::atomic<int>& source) noexcept
{
    return source.load (std::memory_order_relaxed);
}

inline float modulate (float value, float ceiling, float depth, float lfo) noexcept
{
    return ((depth * lfo) * (ceiling - value)) + value;
}

// The output buffer of the LFO a source names (1..4); only called for a modulated source.
inline const float* sourceBuffer (const std::vector<juce::AudioBuffer<float>>& lfoBuffers, int source) noexcept
{
    return lfoBuffers[(size_t) (source - 1)].getReadPointer (0);
}

// dest[n] = value, pushed towards the ceiling by the source LFO when modulated.
inline void fillModulated (float* dest, float value, float ceiling, int source, float depth,
                           const std::vector<juce::AudioBuffer<float>>& lfoBuffers, int numSamples) noexcept
{
    if (! isModulated (source, depth))
    {
        juce::FloatVectorOperations::fill (dest, value, numSamples);
        return;
    }

    const float* lfo = sourceBuffer (lfoBuffers, source);

    for (int n = 0; n < numSamples; ++n)
        dest[n] = modulate (value, ceiling, depth, lfo[n]);
}

// dest[n] pushed towards the ceiling by the source LFO, in place, when modulated.
inline void modulateInPlace (float* dest, float ceiling, int source, float depth,
                             const std::vector<juce::AudioBuffer<float>>& lfoBuffers, int numSamples) noexcept
{
    if (! isModulated (source, depth))
        return;

    const float* lfo = sourceBuffer (lfoBuffers, source);

    for (int n = 0; n < numSamples; ++n)
        dest[n] = modulate (dest[n], ceiling, depth, lfo[n]);
}

} // namespace engine

namespace vesklib
{

// One cycle of a waveform.
template <typename FloatType>
struct Wavetable
{
    static constexpr int defaultSize = 1024;

    explicit Wavetable (int size = defaultSize) : samples ((size_t) size, FloatType (0)) {}

    std::vector<FloatType> samples;
};

} // namespace vesklib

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

    // Takes the sample period of the new rate and restarts the cycle. The increment, the
    // previous phase and the step counter of the random waves carry on.
    void prepare (double sampleRate) noexcept
    {
        samplePeriod = static_cast<FloatType> (1.0 / sampleRate);
        reset();
    }

    void reset() noexcept { phase = 0; }

    // Moves the cycle to a phase of 0..1; the next output reads there.
    void setPhase (FloatType newPhase) noexcept { phase = newPhase; }

    // Free-running rate in Hz.
    void setFrequency (FloatType hz) noexcept { increment = samplePeriod * hz; }

    // One cycle per sync division (0..24) at the tempo in bpm.
    void setSyncedRate (int divisionIndex, float bpm) noexcept
    {
        setFrequency (FloatType (1000) / syncPeriodMs (divisionIndex, bpm));
    }

    // The rate without modulation: free in Hz, or one synced division.
    void setRate (bool synced, FloatType rateHz, int syncedIndex, float bpm) noexcept
    {
        if (synced)
            setSyncedRate (syncedIndex, bpm);
        else
            setFrequency (rateHz);
    }

    // The rate pushed up by a modulation amount (depth times the source's output, 0..1): a free
    // rate towards maxRateHz, a synced index towards the last division, taken to the nearest
    // index (halves to even) and kept inside the table.
    void setModulatedRate (bool synced, FloatType rateHz, int syncedIndex, FloatType amount, float bpm) noexcept
    {
        if (synced)
        {
            const auto s0 = (FloatType) syncedIndex;
            const int index = juce::roundToInt (amount * ((FloatType) maxSyncedIndex - s0) + s0);
            setSyncedRate (juce::jlimit (0, maxSyncedIndex, index), bpm);
        }
        else
        {
            setFrequency (amount * (maxRateHz - rateHz) + rateHz);
        }
    }

    // Advances one sample and returns the output of the wave (0..6) in 0..1.
    FloatType process (int waveIndex) noexcept
    {
        const auto& table = wavetables[(size_t) juce::jlimit (0, numWaves - 1, waveIndex)].samples;
        const int size = (int) table.size();

        const FloatType old = phase;
        phase = old + increment;

        if (phase >= FloatType (1))
            phase -= FloatType (1);

        // The random waves hold one entry per cycle and step on at each wrap.
        const FloatType readPosition = waveIndex >= 5 ? (FloatType) stepCounter * (FloatType (1) / FloatType (tableSize))
                                                      : old;

        FloatType p = readPosition * (FloatType) size;

        if (p >= (FloatType) size)
            p = (FloatType) (size - 1);

        const int i0 = (int) std::floor (p);
        const int i1 = i0 < size - 1 ? i0 + 1 : 0;
        const FloatType frac = p - (FloatType) i0;
        const FloatType v = frac * (table[(size_t) i1] - table[(size_t) i0]) + table[(size_t) i0];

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

            case 5:
            {
                juce::Random random;

                for (int i = 0; i < n; ++i)
                    t[(size_t) i] = (FloatType) (2.0 * random.nextDouble() - 1.0);
                break;
            }

            case 6:
            default:
            {
                constexpr int spacing = 16;
                juce::Random random;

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
                break;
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

namespace vesklib
{

// Trapezoidal state-variable filter with a saturating band-pass integrator.
// Coefficients are recomputed every sample from a per-sample cutoff.
template <typename SampleType>
class StateVariableFilter
{
public:
    enum Mode
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        notch = 3
    };

    StateVariableFilter() = default;

    // Takes the sample period of the rate and zeroes both integrator states.
    void prepare (double sampleRate) noexcept
    {
        samplePeriod = 1.0 / sampleRate;
        reset();
    }

    // Both integrator states to zero; everything else keeps its value.
    void reset() noexcept
    {
        state1 = 0;
        state2 = 0;
    }

    // Q at resonance 0 and 1, and the gain ahead of the band-pass integrator's saturation.
    static constexpr float minimumQ = 0.5f;
    static constexpr float maximumQ = 10.0f;
    static constexpr float saturationDrive = 1.018f;

    // Damping 1 / (2Q) for a resonance of 0..1, Q rising with the resonance squared.
    static SampleType dampingFromResonance (SampleType resonance) noexcept
    {
        const SampleType q = resonance * resonance * static_cast<SampleType> (maximumQ - minimumQ) + static_cast<SampleType> (minimumQ);
        return static_cast<SampleType> (1.0 / (2.0 * static_cast<double> (q)));
    }

    // Highest cutoff used, as a fraction of the sample rate.
    static constexpr double maxCutoffRatio = 0.45;

    // Filters numSamples in place. cutoffHz holds one cutoff per sample;
    // resonance (0..1) and mode (0 LP, 1 HP, 2 BP, 3 notch) hold for the block.
    void process (SampleType* samples, const SampleType* cutoffHz, int numSamples,
                  SampleType resonance, int mode) noexcept
    {
        const SampleType newDamping = dampingFromResonance (resonance);
        const double twoR = 2.0 * static_cast<double> (newDamping);
        const double period = static_cast<double> (static_cast<float> (samplePeriod));

        switch (mode)
        {
            case highPass: run<highPass> (samples, cutoffHz, numSamples, newDamping, twoR, period); break;
            case bandPass: run<bandPass> (samples, cutoffHz, numSamples, newDamping, twoR, period); break;
            case notch:    run<notch>    (samples, cutoffHz, numSamples, newDamping, twoR, period); break;
            case lowPass:
            default:       run<lowPass>  (samples, cutoffHz, numSamples, newDamping, twoR, period); break;
        }
    }

    struct Coefficients
    {
        SampleType g, h, gPlusTwoR, damping;
    };

    // The coefficients of the last sample processed.
    Coefficients getCoefficients() const noexcept { return { g, h, gPlusTwoR, damping }; }
    SampleType getState1() const noexcept         { return state1; }
    SampleType getState2() const noexcept         { return state2; }

    // Correctly rounded tanh, evaluated in double precision: about twice as fast as the C
    // library's single-precision tanh, which is one unit in the last place off for about
    // one argument in ten.
    static SampleType saturate (SampleType value) noexcept
    {
        const double x = static_cast<double> (value);
        const double magnitude = std::abs (x);

        if (magnitude < 1.0e-4)
            return static_cast<SampleType> (x - (x * x * x) / 3.0);

        if (magnitude > 10.0)
            return static_cast<SampleType> (std::copysign (1.0, x));

        const double e = std::exp (2.0 * x);
        return static_cast<SampleType> ((e - 1.0) / (e + 1.0));
    }

private:
    SampleType g = 1;
    SampleType h = 1;
    SampleType gPlusTwoR = 1;
    SampleType state1 = 0;
    SampleType state2 = 1;
    SampleType damping = 1;
    double samplePeriod = 1.0 / 44100.0;

    template <int mode>
    void run (SampleType* samples, const SampleType* cutoffHz, int numSamples,
              SampleType newDamping, double twoR, double period) noexcept
    {
        // Coefficients depend only on cutoff, damping and period, so a cutoff
        // repeated from the previous sample reuses them unchanged.
        SampleType lastCutoff = std::numeric_limits<SampleType>::quiet_NaN();

        for (int n = 0; n < numSamples; ++n)
        {
            if (cutoffHz[n] != lastCutoff)
            {
                lastCutoff = cutoffHz[n];
                updateCoefficients (lastCutoff, newDamping, twoR, period);
            }

            SampleType lp, bp, hp;
            tick (samples[n], lp, bp, hp);
            samples[n] = selectTap (mode, lp, bp, hp);
        }
    }

    void updateCoefficients (SampleType cutoff, SampleType newDamping, double twoR, double period) noexcept
    {
        // Keep the cutoff below 0.45 of the sample rate (and not negative),
        // where the prewarped gain stays finite and positive.
        const double maxCutoff = maxCutoffRatio / period;
        double fc = static_cast<double> (cutoff);
        fc = fc < maxCutoff ? fc : maxCutoff;
        fc = fc > 0.0 ? fc : 0.0;

        const double halfPeriod = period * 0.5;
        const double gd = std::tan (6.283185307179586 * fc * halfPeriod) * (2.0 / period) * halfPeriod;

        damping = newDamping;
        h = static_cast<SampleType> (1.0 / (gd * gd + twoR * gd + 1.0));
        g = static_cast<SampleType> (gd);
        gPlusTwoR = static_cast<SampleType> (gd + twoR);
    }

    void tick (SampleType x, SampleType& lp, SampleType& bp, SampleType& hp) noexcept
    {
        hp = (x - gPlusTwoR * state1 - state2) * h;
        bp = saturate ((state1 + g * hp) * static_cast<SampleType> (saturationDrive));
        lp = state2 + g * bp;
        state1 = g * hp + bp;
        state2 = g * bp + lp;
    }

    static SampleType selectTap (int mode, SampleType lp, SampleType bp, SampleType hp) noexcept
    {
        switch (mode)
        {
            case highPass: return hp;
            case bandPass: return bp;
            case notch:    return static_cast<SampleType> (0.5 * static_cast<double> (hp) + 0.5 * static_cast<double> (lp));
            case lowPass:
            default:       return lp;
        }
    }
};

} // namespace vesklib

namespace vesklib
{

// Feedback delay of up to 1.1 seconds with a gliding delay time and an equal-power wet/dry mix.
// Movable (the glide record moves with it), not copyable.
template <typename SampleType>
class DelayLine
{
public:
    static constexpr float memorySeconds = 1.1f;
    static constexpr double glideMs = 60.0;

    // The delay actually read, moving towards the requested one by step per sample.
    struct DelaySmoother
    {
        SampleType current = static_cast<SampleType> (1000);
        SampleType step = 0;
    };

    DelayLine() : delaySmoother (std::make_unique<DelaySmoother>()) {}

    DelayLine (DelayLine&&) noexcept = default;
    DelayLine& operator= (DelayLine&&) noexcept = default;
    DelayLine (const DelayLine&) = delete;
    DelayLine& operator= (const DelayLine&) = delete;

    // Samples of memory for a rate, computed in single precision: 48510 at 44.1 kHz.
    static int memorySizeFor (double sampleRate) noexcept
    {
        return static_cast<int> (static_cast<float> (sampleRate) * memorySeconds);
    }

    // Sizes the memory, keeping what fits and silencing what is added; before the first
    // prepare the line is sized by its owner for the default rate.
    void setMemorySize (int numSamples)
    {
        buffer.resize (static_cast<size_t> (numSamples > 0 ? numSamples : 1), static_cast<SampleType> (0));

        // A smaller memory may leave the write position outside it.
        if (writeIndex < 0 || writeIndex >= static_cast<int> (buffer.size()))
            writeIndex = 0;
    }

    // Takes the rate, resizes the memory to 1.1 s at it and sets the 60 ms glide. The memory is
    // not cleared, so echoes from before carry on.
    void prepare (double sampleRate)
    {
        const float sf = static_cast<float> (sampleRate);
        msToSamples = static_cast<double> (sf) * 0.001;
        setMemorySize (memorySizeFor (sampleRate));

        const int ramp = static_cast<int> (static_cast<float> (static_cast<double> (sf) * 0.001 * glideMs));
        smoothingEnabled = ramp > 0;
        rampLength = ramp > 0 ? ramp : 0;
    }

    // Silences the memory and the feedback, and ends any glide at the requested delay.
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), static_cast<SampleType> (0));
        lastOutput = 0;
        writeIndex = 0;
        setCurrentDelay (delaySamples);
    }

    // Ends the glide at a delay in samples: the next read uses it directly.
    void setCurrentDelay (SampleType samples) noexcept
    {
        delaySmoother->current = samples;
        delaySmoother->step = 0;
    }

    // Processes numSamples in place. delayTimeMs, feedback and mix hold one value per sample.
    void process (SampleType* samples, const SampleType* delayTimeMs, const SampleType* feedback,
                  const SampleType* mix, int numSamples) noexcept
    {
        if (buffer.empty())
            return;

        for (int n = 0; n < numSamples; ++n)
            samples[n] = processSample (samples[n], delayTimeMs[n], feedback[n], mix[n]);
    }

    SampleType processSample (SampleType x, SampleType delayTimeMs, SampleType feedback, SampleType mix) noexcept
    {
        const int size = static_cast<int> (buffer.size());
        const SampleType lastIndex = static_cast<SampleType> (size - 1);

        SampleType d = static_cast<SampleType> (static_cast<double> (delayTimeMs) * msToSamples);

        if (! (d < static_cast<SampleType> (1.0e30f))) // NaN or infinite: no delay
            d = 0;

        // A delay longer than the memory folds down by octaves.
        while (d > lastIndex)
            d = d * static_cast<SampleType> (0.5f);

        int next = writeIndex + 1;
        if (next >= size)
            next = 0;

        auto& smoother = *delaySmoother;
        delaySamples = d;

        if (smoothingEnabled)
            smoother.step = (d - smoother.current) / static_cast<SampleType> (rampLength);

        buffer[static_cast<size_t> (writeIndex)] = x + feedback * lastOutput;

        if (smoothingEnabled)
            smoother.current = smoother.current + smoother.step;

        const SampleType readDelay = smoothingEnabled ? smoother.current : delaySamples;
        const SampleType sizeF = static_cast<SampleType> (size);
        SampleType r = static_cast<SampleType> (next) - readDelay;

        if (r >= sizeF) r = r - sizeF;
        if (r < 0)      r = r + sizeF;
        if (r >= sizeF) r = lastIndex;
        if (! (r >= 0)) r = 0;

        const int i0 = static_cast<int> (r);
        const int i1 = i0 >= size - 1 ? 0 : i0 + 1;
        const SampleType a = buffer[static_cast<size_t> (i0)];
        const SampleType y = a + (r - static_cast<SampleType> (i0)) * (buffer[static_cast<size_t> (i1)] - a);

        lastOutput = y;
        writeIndex = next;

        // The input falls from 1 as the mix rises, the delayed signal rises to 1.
        const auto gains = equalPowerGains (mix);
        return gains.atStart * x + gains.atEnd * y;
    }

    const std::vector<SampleType>& getMemory() const noexcept { return buffer; }
    SampleType getLastOutput() const noexcept                  { return lastOutput; }
    int getWriteIndex() const noexcept                         { return writeIndex; }
    SampleType getRequestedDelay() const noexcept              { return delaySamples; }
    const DelaySmoother& getSmoother() const noexcept          { return *delaySmoother; }
    bool isSmoothing() const noexcept                          { return smoothingEnabled; }
    int getRampLength() const noexcept                         { return rampLength; }

private:
    std::vector<SampleType> buffer;
    SampleType lastOutput = 0;
    int writeIndex = 0;
    SampleType delaySamples = static_cast<SampleType> (1000);
    std::unique_ptr<DelaySmoother> delaySmoother;
    bool smoothingEnabled = false;
    int rampLength = 0;
    double msToSamples = static_cast<double> (44100.0f) * 0.001;
};

} // namespace vesklib

namespace vesklib
{

// One-pole DC blocker, pole near 20 Hz at any rate.
template <typename SampleType>
class DCFilter
{
public:
    // The pole radius is 1 - poleScale / rate, which puts the pole near 20 Hz at any rate.
    static constexpr double poleScale = 126.0;

    DCFilter() = default;

    // Takes the rate (in single precision, the radius computed in double) and clears the states.
    void prepare (double sampleRate) noexcept
    {
        const double sf = static_cast<double> (static_cast<float> (sampleRate));
        coefficient = static_cast<SampleType> (1.0 - poleScale / sf);
        reset();
    }

    void reset() noexcept
    {
        x1 = 0;
        y1 = 0;
    }

    SampleType processSample (SampleType x) noexcept
    {
        const SampleType y = x - x1 + coefficient * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void process (SampleType* samples, int numSamples) noexcept
    {
        for (int n = 0; n < numSamples; ++n)
            samples[n] = processSample (samples[n]);
    }

    SampleType getCoefficient() const noexcept    { return coefficient; }
    SampleType getPreviousInput() const noexcept  { return x1; }
    SampleType getPreviousOutput() const noexcept { return y1; }

private:
    SampleType x1 = 0;
    SampleType y1 = 0;
    SampleType coefficient = 0;
};

} // namespace vesklib

// Buffer-repeat effect for one channel: records a slice of the input and
// replays it a number of times at a given speed before recording the next.
class Stutter
{
public:
    // The capacity the processor gives each object: two seconds at 44.1 kHz, rescaled with the
    // rate, so the longest slice (one second) always fits.
    static constexpr int initialCapacity = 88200;
    static constexpr int minimumSliceSize = 2;
    static constexpr int maximumRepeats = 1024;   // keeps slice length x repeats inside an int

    Stutter();

    // Capacity of the slice memory in samples. Resizes, clears and resets the
    // counters when the capacity changes; does nothing otherwise.
    void setMaxSize (int newMaxSize);

    // Rescales the capacity when the rate changed, then resets (holding keeps its value).
    void prepare (double newSampleRate);

    // Clears the slice and sets the counter and both positions to 0; holding keeps its value.
    void reset() noexcept;

    // One sample: size in samples (fractional, truncated), repeats (truncated)
    // and speed come from the control buffers of the same sample.
    float processSample (float input, float sizeControl, float repeatsControl, float speedControl) noexcept;

    // Whole block; input and output may be the same array.
    void process (const float* input, float* output,
                  const float* sizeControl, const float* repeatsControl, const float* speedControl,
                  int numSamples) noexcept;

    int getSliceSize() const noexcept                      { return sizeSamples; }
    int getRepeats() const noexcept                        { return repeats; }
    float getSpeed() const noexcept                        { return speed; }
    double getSampleRate() const noexcept                  { return sampleRate; }
    int getMaxSize() const noexcept                        { return maxSize; }
    int getCycleLength() const noexcept                    { return totalLength; }
    int getCounter() const noexcept                        { return counter; }
    bool isHolding() const noexcept                        { return holding; }
    int getWritePosition() const noexcept                  { return writePosition; }
    float getReadPosition() const noexcept                 { return readPosition; }
    const juce::AudioBuffer<float>& getSlice() const noexcept { return buffer; }

private:
    int sizeSamples = 441;
    int repeats = 4;
    float speed = 1.0f;
    double sampleRate = 44100.0;
    int maxSize = 44100;
    int totalLength = 44100;
    int counter = 0;
    bool holding = false;
    int writePosition = 0;
    float readPosition = 0.0f;
    juce::AudioBuffer<float> buffer { 1, 44100 };
};

Stutter::Stutter()
{
    buffer.clear();
}

void Stutter::setMaxSize (int newMaxSize)
{
    if (newMaxSize == maxSize)
        return;

    maxSize = newMaxSize;
    buffer.setSize (1, newMaxSize, false, false, false);
    buffer.clear();
    counter = 0;
    writePosition = 0;
    readPosition = 0.0f;
}

void Stutter::prepare (double newSampleRate)
{
    if (sampleRate != newSampleRate)
    {
        setMaxSize (static_cast<int> (static_cast<double> (maxSize) * (newSampleRate / sampleRate)));
        sampleRate = newSampleRate;
    }

    reset();
}

void Stutter::reset() noexcept
{
    buffer.clear();
    counter = 0;
    writePosition = 0;
    readPosition = 0.0f;
}

float Stutter::processSample (float input, float sizeControl, float repeatsControl, float speedControl) noexcept
{
    float* data = buffer.getWritePointer (0);

    // A slice of at least two samples (shorter ones appear at very low rates)
    // and never more than the capacity.
    const float sizeLimit = static_cast<float> (maxSize);
    float sizeValue = sizeControl < sizeLimit ? sizeControl : sizeLimit;
    sizeValue = sizeValue >= static_cast<float> (minimumSliceSize) ? sizeValue : static_cast<float> (minimumSliceSize);
    sizeSamples = static_cast<int> (sizeValue);

    // At least one pass; the upper bound keeps size x repeats inside an int.
    constexpr auto repeatsLimit = static_cast<float> (maximumRepeats);
    const float repeatsValue = repeatsControl >= 1.0f ? (repeatsControl < repeatsLimit ? repeatsControl : repeatsLimit) : 1.0f;
    repeats = static_cast<int> (repeatsValue);
    speed = speedControl;
    totalLength = sizeSamples * repeats;

    if (! holding)
    {
        data[writePosition] = input;
        ++writePosition;
        if (writePosition >= sizeSamples)
        {
            writePosition = 0;
            holding = true;
        }
    }

    ++counter;
    if (counter >= totalLength)
    {
        counter = 0;
        holding = false;
    }

    const float sizeF = static_cast<float> (sizeSamples);
    float r = readPosition;
    if (r >= sizeF)
        r = r - sizeF;
    else if (r < 0.0f)
        r = r + sizeF;

    // Out of the memory only through a non-finite or out-of-range speed.
    if (! (r >= 0.0f && r < sizeLimit))
        r = 0.0f;

    readPosition = r;

    const int i0 = static_cast<int> (r);
    const float frac = r - static_cast<float> (i0);
    int i1 = i0 + 1;
    if (i1 == sizeSamples || i1 >= maxSize)
        i1 = 0;   // the last slice sample interpolates towards the slice start

    const float a = data[i0];
    const float b = data[i1];

    readPosition = r + speed;
    return a + frac * (b - a);
}

void Stutter::process (const float* input, float* output,
                       const float* sizeControl, const float* repeatsControl, const float* speedControl,
                       int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
        output[n] = processSample (input[n], sizeControl[n], repeatsControl[n], speedControl[n]);
}

// Grain delay for one channel: a circular four-second history played back by
// up to 64 Hann-windowed grains, each looping over a region of the history.
class GrainCloud
{
public:
    static constexpr int maxGrains = 64;
    static constexpr int tableSize = 2048;
    static constexpr int hannWindow = 2;
    static constexpr int initialHistorySize = 176400;  // four seconds at 44.1 kHz
    static constexpr float minimumJitteredLength = 441.0f;  // size jitter moves lengths towards this

    GrainCloud();

    // Per-block settings; regenerates the grains' regions, offsets and
    // amplitudes when count, size or a jitter changed (speed alone does not).
    // Window, gain and freeze take the engine's fixed values (Hann, 1, off).
    void setBlockSettings (int grainCount, float grainSizeSamples, float newSpeed,
                           float newSizeJitter, float newSpeedJitter, float newAmpJitter);

    // Draws new waiting regions, offsets and amplitudes from the given generator.
    void regenerate (juce::Random& random) noexcept;

    // Takes the rate, rescaling the history and the region lengths when it changed, then resets.
    void prepare (double newSampleRate);

    // Silences the history and moves the write position and every start, current and waiting,
    // to 0. Positions, lengths, offsets and amplitudes keep their values.
    void reset() noexcept;

    float processSample (float input, float speedControl) noexcept;

    // Whole block, with the same result as processSample on each sample in
    // turn; input and output may be the same array.
    void process (const float* input, float* output, const float* speedControl, int numSamples) noexcept;

    // While frozen the history is not written; the engine keeps it off.
    void setFreeze (bool shouldFreeze) noexcept { freeze = shouldFreeze; }

    // Lets every grain with a waiting region take it at the next sample instead of at its wrap,
    // as the first sample after construction does.
    void retrigger() noexcept { retriggerPending = true; }

    // The block path works through chunks of at most chunkSize samples;
    // blocks shorter than minChunkedBlock run sample by sample.
    static constexpr int chunkSize = 256;
    static constexpr int minChunkedBlock = 16;

    // Shared window tables, filled once per process before any cloud runs.
    static std::array<float, tableSize> hannTable;
    static std::array<float, tableSize> triTable;

    // One grain: its region of the history, where it reads, and the region waiting for its wrap.
    struct Grain
    {
        float position;
        int start, length;
        float inverseLength;
        float speedOffset, amplitude;
        bool pending;
        int nextStart, nextLength;
    };

    Grain getGrain (int index) const noexcept;

    // Places one grain as given, for tests that need a grain in a chosen spot.
    void setGrain (int index, const Grain&) noexcept;

    int getHistorySize() const noexcept                         { return historySize; }
    const juce::AudioBuffer<float>& getHistory() const noexcept { return history; }
    int getWritePosition() const noexcept                       { return writePosition; }
    double getSampleRate() const noexcept                       { return sampleRate; }
    bool isRetriggerPending() const noexcept                    { return retriggerPending; }
    int getNumGrains() const noexcept                           { return numGrains; }
    int getWindowShape() const noexcept                         { return windowShape; }
    float getGrainSize() const noexcept                         { return grainSize; }
    float getSpeed() const noexcept                             { return speed; }
    float getSizeJitter() const noexcept                        { return sizeJitter; }
    float getSpeedJitter() const noexcept                       { return speedJitter; }
    float getAmpJitter() const noexcept                         { return ampJitter; }
    float getGain() const noexcept                              { return gain; }
    bool isFrozen() const noexcept                              { return freeze; }

private:
    int historySize = initialHistorySize;
    juce::AudioBuffer<float> history { 1, initialHistorySize };
    int writePosition = 0;
    float positions[maxGrains] {};
    int starts[maxGrains] {};
    int lengths[maxGrains];
    float speedOffsets[maxGrains] {};
    float amplitudes[maxGrains];
    bool pending[maxGrains] {};
    int nextStarts[maxGrains] {};
    int nextLengths[maxGrains] {};
    float inverseLengths[maxGrains];
    double sampleRate = 44100.0;
    bool retriggerPending = true;
    int numGrains = 8;
    int windowShape = 0;
    float grainSize = minimumJitteredLength;
    float speed = 1.0f;
    float sizeJitter = 0.0f;
    float speedJitter = 0.0f;
    float ampJitter = 0.0f;
    float gain = 1.0f;
    bool freeze = false;

    template <bool checked>
    struct GrainRunner;

    float step (float* data, float input, float speedControl) noexcept;
    void processChunk (const float* input, float* output, const float* speedControl, int numSamples) noexcept;
    bool canRunUnchecked (int grain, float slowestSpeed, double drift, int firstWrite, int numSamples) const noexcept;
    void runPlainPair (int first, const float* speedControl, bool takeAtOnce, int firstWrite, int numSamples) noexcept;
    void runPlain (int grain, const float* speedControl, bool takeAtOnce, int firstWrite, int numSamples) noexcept;
    void runChecked (int grain, const float* speedControl, bool takeAtOnce, int firstWrite, int numSamples) noexcept;
    static void fillTables() noexcept;

    // Block-path scratch: the chunk's per-sample sums, built grain by grain,
    // and the history values that the chunk's writes replaced.
    float chunkSums[chunkSize] {};
    float overwritten[chunkSize] {};
};

std::array<float, GrainCloud::tableSize> GrainCloud::hannTable {};
std::array<float, GrainCloud::tableSize> GrainCloud::triTable {};

void GrainCloud::fillTables() noexcept
{
    // Runs once per process (thread-safe static initialisation), so clouds that
    // are already running never see the tables being written.
    static const bool filled = []
    {
        for (int i = 0; i < tableSize; ++i)
        {
            const float c = static_cast<float> (std::cos (2.0 * juce::MathConstants<double>::pi * i / (tableSize - 1)));
            hannTable[(size_t) i] = 0.5f * (1.0f - c);

            const float x = 2.0f * static_cast<float> (i) / static_cast<float> (tableSize - 1) - 1.0f;
            triTable[(size_t) i] = 1.0f - std::abs (x);
        }
        return true;
    }();
    juce::ignoreUnused (filled);
}

GrainCloud::GrainCloud()
{
    for (int i = 0; i < maxGrains; ++i)
    {
        lengths[i] = 1;
        amplitudes[i] = 1.0f;
        inverseLengths[i] = 1.0f;
    }

    history.clear();
    fillTables();
}

void GrainCloud::setBlockSettings (int grainCount, float grainSizeSamples, float newSpeed,
                                   float newSizeJitter, float newSpeedJitter, float newAmpJitter)
{
    grainCount = juce::jlimit (0, maxGrains, grainCount);

    // Keep every region at least one sample long and inside the history.
    const float largestSize = static_cast<float> (historySize / 2);
    if (! (grainSizeSamples >= 1.0f))
        grainSizeSamples = 1.0f;
    else if (grainSizeSamples > largestSize)
        grainSizeSamples = largestSize;

    const bool unchanged = grainCount == numGrains
                        && grainSizeSamples == grainSize
                        && newSizeJitter == sizeJitter
                        && newSpeedJitter == speedJitter;
    const bool ampJitterChanged = newAmpJitter != ampJitter;

    numGrains = grainCount;
    grainSize = grainSizeSamples;
    speed = newSpeed;
    sizeJitter = newSizeJitter;
    speedJitter = newSpeedJitter;
    ampJitter = newAmpJitter;
    windowShape = hannWindow;
    gain = 1.0f;
    freeze = false;

    if (! unchanged || ampJitterChanged)
    {
        juce::Random random;
        regenerate (random);
    }
}

void GrainCloud::regenerate (juce::Random& random) noexcept
{
    const int maxStart = static_cast<int> (static_cast<float> (historySize) - grainSize - 1.0f);
    const int span = static_cast<int> (grainSize - minimumJitteredLength);

    for (int i = 0; i < numGrains; ++i)
    {
        nextStarts[i] = static_cast<int> (random.nextFloat() * static_cast<float> (maxStart));
        nextLengths[i] = static_cast<int> (grainSize - random.nextFloat() * sizeJitter * static_cast<float> (span));
        const bool positive = random.nextBool();
        const float offset = random.nextFloat() * speedJitter * 0.5f;
        speedOffsets[i] = positive ? offset : -offset;
        amplitudes[i] = 1.0f - random.nextFloat() * ampJitter;
        inverseLengths[i] = 1.0f / static_cast<float> (juce::jmax (1, lengths[i]));
        pending[i] = true;
    }
}

void GrainCloud::prepare (double newSampleRate)
{
    if (sampleRate != newSampleRate)
    {
        const double oldRate = sampleRate;
        sampleRate = newSampleRate;
        const float ratio = static_cast<float> (newSampleRate / oldRate);
        historySize = static_cast<int> (static_cast<float> (historySize) * ratio + 1.0f);
        history.setSize (1, historySize, false, false, false);

        for (int i = 0; i < maxGrains; ++i)
            lengths[i] = static_cast<int> (static_cast<float> (lengths[i]) * ratio + 1.0f);
    }

    reset();
}

void GrainCloud::reset() noexcept
{
    history.clear();
    writePosition = 0;

    for (int i = 0; i < maxGrains; ++i)
    {
        starts[i] = 0;
        nextStarts[i] = 0;
    }
}

GrainCloud::Grain GrainCloud::getGrain (int i) const noexcept
{
    return { positions[i], starts[i], lengths[i], inverseLengths[i], speedOffsets[i], amplitudes[i],
             pending[i], nextStarts[i], nextLengths[i] };
}

void GrainCloud::setGrain (int i, const Grain& grain) noexcept
{
    positions[i] = grain.position;
    starts[i] = grain.start;
    lengths[i] = grain.length;
    inverseLengths[i] = grain.inverseLength;
    speedOffsets[i] = grain.speedOffset;
    amplitudes[i] = grain.amplitude;
    pending[i] = grain.pending;
    nextStarts[i] = grain.nextStart;
    nextLengths[i] = grain.nextLength;
}

float GrainCloud::processSample (float input, float speedControl) noexcept
{
    return step (history.getWritePointer (0), input, speedControl);
}

float GrainCloud::step (float* data, float input, float speedControl) noexcept
{
    const int size = historySize;
    const float lastIndex = static_cast<float> (size - 1);
    const float* window = hannTable.data();

    speed = speedControl;
    const float commonSpeed = speedControl;
    const bool takeAtOnce = retriggerPending;

    if (! freeze)
    {
        data[writePosition] = input;
        ++writePosition;
        if (writePosition >= size)
            writePosition = 0;
    }

    float sum = 0.0f;

    for (int i = 0; i < numGrains; ++i)
    {
        float p = positions[i];
        const int start = starts[i];
        const int end = start + lengths[i];
        const float startF = static_cast<float> (start);
        const float endF = static_cast<float> (end);

        const float u = juce::jlimit (0.0f, 1.0f, (p - startF) * inverseLengths[i]);
        const float w = window[static_cast<int> (u * 2047.0f)];

        if (! (p >= 0.0f && p <= lastIndex))
            p = 0.0f;

        const int i0 = static_cast<int> (p);
        const float frac = p - static_cast<float> (i0);
       #if defined (__GNUC__)
        // Sixteen read streams outrun the hardware prefetcher; fetch ahead.
        __builtin_prefetch (data + juce::jmin (i0 + 64, size - 1));
       #endif
        const float a = data[i0];
        const float partner = p < lastIndex ? data[i0 + 1] : data[0];
        const float s = a + frac * (partner - a);

        float q = p + commonSpeed + speedOffsets[i];

        if (end > start)
            while (q >= endF)
                q = q - endF + startF;
        else
            q = startF;

        if ((p > q || takeAtOnce) && pending[i])
        {
            if (nextStarts[i] + nextLengths[i] < size)
            {
                starts[i] = nextStarts[i];
                lengths[i] = nextLengths[i];
                q = static_cast<float> (nextStarts[i]);
                inverseLengths[i] = 1.0f / static_cast<float> (juce::jmax (1, nextLengths[i]));
            }
            pending[i] = false;
        }

        positions[i] = q;
        sum += amplitudes[i] * w * s;
    }

    retriggerPending = false;
    return sum * gain;
}

// One grain over one chunk, its state held in locals. The checked form is the
// full per-sample step; the unchecked form drops the tests that
// GrainCloud::canRunUnchecked has shown never to fire in this chunk.
template <bool checked>
struct GrainCloud::GrainRunner
{
    GrainRunner (GrainCloud& c, int grain, bool takeAtOnce, const float* oldValues, int firstWrite, int count) noexcept
        : cloud (c), i (grain),
          data (c.history.getReadPointer (0)), window (GrainCloud::hannTable.data()),
          overwritten (oldValues), writeStart (firstWrite), numWritten (count),
          lastIndex (static_cast<float> (c.historySize - 1)),
          offset (c.speedOffsets[grain]), amplitude (c.amplitudes[grain]),
          p (c.positions[grain]), start (c.starts[grain]), length (c.lengths[grain]),
          inverseLength (c.inverseLengths[grain]), waiting (c.pending[grain]), atOnce (takeAtOnce)
    {
        setBounds();

       #if defined (__GNUC__)
        // Short chunks read only a few samples per grain; fetch what the
        // following chunks will read, as the per-sample step does.
        if (p >= 0.0f && p < lastIndex)
            __builtin_prefetch (data + juce::jmin (static_cast<int> (p) + 64, c.historySize - 1));
       #endif
    }

    // Reads, moves and returns the grain's term of sample n's sum.
    float next (int n, float commonSpeed) noexcept
    {
        const float u = juce::jlimit (0.0f, 1.0f, (p - startF) * inverseLength);
        const float w = window[static_cast<int> (u * 2047.0f)];

        if (checked && ! (p >= 0.0f && p <= lastIndex))
            p = 0.0f;

        const int i0 = static_cast<int> (p);
        const float frac = p - static_cast<float> (i0);
        float a, partner;

        if (! checked)
        {
            a = data[i0];
            partner = data[i0 + 1];
        }
        else if (static_cast<unsigned> (i0 - writeStart - n) < static_cast<unsigned> (numWritten - n))
        {
            // i0 at or ahead of the write head and inside the chunk's written
            // range: i0 or its partner may still need its old value.
            a = valueAt (i0, n);
            partner = p < lastIndex ? valueAt (i0 + 1, n) : valueAt (0, n);
        }
        else
        {
            a = data[i0];
            partner = p < lastIndex ? data[i0 + 1] : data[0];
        }

        const float s = a + frac * (partner - a);

        float q = p + commonSpeed + offset;

        if (checked && end <= start)
            q = startF;
        else
            while (q >= endF)
                q = q - endF + startF;

        if (waiting && (p > q || atOnce))
        {
            if (cloud.nextStarts[i] + cloud.nextLengths[i] < cloud.historySize)
            {
                start = cloud.nextStarts[i];
                length = cloud.nextLengths[i];
                setBounds();
                q = startF;
                inverseLength = 1.0f / static_cast<float> (juce::jmax (1, length));
            }
            waiting = false;
        }

        atOnce = false;
        p = q;
        return amplitude * w * s;
    }

    void store() noexcept
    {
        cloud.positions[i] = p;
        cloud.starts[i] = start;
        cloud.lengths[i] = length;
        cloud.inverseLengths[i] = inverseLength;
        cloud.pending[i] = waiting;
    }

private:
    void setBounds() noexcept
    {
        end = start + length;
        startF = static_cast<float> (start);
        endF = static_cast<float> (end);
    }

    // History value at index j as sample n saw it: indices this chunk writes
    // after n still hold their old value.
    float valueAt (int j, int n) const noexcept
    {
        const int k = j - writeStart;
        return k > n && k < numWritten ? overwritten[k] : data[j];
    }

    GrainCloud& cloud;
    const int i;
    const float* const data;
    const float* const window;
    const float* const overwritten;
    const int writeStart, numWritten;
    const float lastIndex, offset, amplitude;
    float p;
    int start, length, end = 0;
    float startF = 0.0f, endF = 0.0f, inverseLength;
    bool waiting, atOnce;
};

// The block path runs the per-sample step with the loops swapped: within a
// chunk each grain runs over all samples, adding into a per-sample sum in grain
// order, so every output sample is the same sum as in processSample.
void GrainCloud::process (const float* input, float* output, const float* speedControl, int numSamples) noexcept
{
    // Very short blocks gain nothing from the swap; a frozen history needs no
    // chunk bookkeeping. Both take the per-sample step.
    if (numSamples < minChunkedBlock || freeze)
    {
        float* data = history.getWritePointer (0);

        for (int n = 0; n < numSamples; ++n)
            output[n] = step (data, input[n], speedControl[n]);

        return;
    }

    for (int done = 0; done < numSamples;)
    {
        // A chunk stops at the end of the history, so its writes are one
        // contiguous index range.
        const int count = juce::jmin (chunkSize, numSamples - done, historySize - writePosition);
        processChunk (input + done, output + done, speedControl + done, count);
        done += count;
    }
}

void GrainCloud::processChunk (const float* input, float* output, const float* speedControl, int numSamples) noexcept
{
    float* data = history.getWritePointer (0);

    // Record the whole chunk first, keeping the values it replaces: at sample n
    // a grain must still see the old value of every index written after n.
    const int firstWrite = writePosition;

    for (int n = 0; n < numSamples; ++n)
    {
        overwritten[n] = data[firstWrite + n];
        data[firstWrite + n] = input[n];
    }

    writePosition += numSamples;
    if (writePosition >= historySize)
        writePosition = 0;

    std::fill (chunkSums, chunkSums + numSamples, 0.0f);

    // The chunk's lowest speed; a NaN anywhere sticks, so no grain runs unchecked.
    float slowest = speedControl[0];

    for (int n = 1; n < numSamples; ++n)
        if (speedControl[n] < slowest || std::isnan (speedControl[n]))
            slowest = speedControl[n];

    const bool takeAtOnce = retriggerPending;

    // Rounding may pull a forward step back by up to one unit in the last
    // place of a position (at most size / 2^23); this covers a whole chunk of
    // that twice over, plus the truncation to an index.
    const double drift = 2.0 + numSamples * static_cast<double> (historySize) * (1.0 / 4194304.0);

    for (int i = 0; i < numGrains;)
    {
        if (! canRunUnchecked (i, slowest, drift, firstWrite, numSamples))
        {
            runChecked (i, speedControl, takeAtOnce, firstWrite, numSamples);
            ++i;
        }
        else if (i + 1 < numGrains && canRunUnchecked (i + 1, slowest, drift, firstWrite, numSamples))
        {
            runPlainPair (i, speedControl, takeAtOnce, firstWrite, numSamples);
            i += 2;
        }
        else
        {
            runPlain (i, speedControl, takeAtOnce, firstWrite, numSamples);
            ++i;
        }
    }

    speed = speedControl[numSamples - 1];
    retriggerPending = false;

    for (int n = 0; n < numSamples; ++n)
        output[n] = chunkSums[n] * gain;
}

// Two grains side by side: each grain's position update waits for the one
// before, so two of them overlap in time. Each sum still adds grain i first.
void GrainCloud::runPlainPair (int i, const float* speedControl, bool takeAtOnce, int firstWrite, int numSamples) noexcept
{
    GrainRunner<false> first (*this, i, takeAtOnce, overwritten, firstWrite, numSamples);
    GrainRunner<false> second (*this, i + 1, takeAtOnce, overwritten, firstWrite, numSamples);

    for (int n = 0; n < numSamples; ++n)
    {
        const float a = first.next (n, speedControl[n]);
        const float b = second.next (n, speedControl[n]);
        chunkSums[n] = chunkSums[n] + a + b;
    }

    first.store();
    second.store();
}

void GrainCloud::runPlain (int i, const float* speedControl, bool takeAtOnce, int firstWrite, int numSamples) noexcept
{
    GrainRunner<false> grain (*this, i, takeAtOnce, overwritten, firstWrite, numSamples);

    for (int n = 0; n < numSamples; ++n)
        chunkSums[n] += grain.next (n, speedControl[n]);

    grain.store();
}

void GrainCloud::runChecked (int i, const float* speedControl, bool takeAtOnce, int firstWrite, int numSamples) noexcept
{
    GrainRunner<true> grain (*this, i, takeAtOnce, overwritten, firstWrite, numSamples);

    for (int n = 0; n < numSamples; ++n)
        chunkSums[n] += grain.next (n, speedControl[n]);

    grain.store();
}

bool GrainCloud::canRunUnchecked (int i, float slowestSpeed, double drift, int firstWrite, int numSamples) const noexcept
{
    const int size = historySize;
    const float p = positions[i];

    // The common speed never runs backwards and the grain's own offset takes
    // at most one sample per step off it. (A NaN speed fails here.)
    const double slowestStep = static_cast<double> (slowestSpeed) + static_cast<double> (speedOffsets[i]);

    if (! (slowestSpeed >= 0.0f && slowestStep >= -1.0))
        return false;

    // The position starts inside the history, short of its last index, and
    // both regions are non-empty and end at or before the last index.
    const bool inside = p >= 0.0f && p < static_cast<float> (size - 1)
                     && lengths[i] >= 1 && starts[i] >= 0 && static_cast<juce::int64> (starts[i]) + lengths[i] <= size - 1
                     && (! pending[i] || (nextLengths[i] >= 1 && nextStarts[i] >= 0));

    if (! inside)
        return false;

    // Read ranges: before a region change a position stays between its
    // region's end and its region's start (or where it began), as a wrap
    // lands at or after the start, less what backward steps and rounding take
    // off over the chunk; after a change, the same for the new region. No
    // position may fall below 0 (where the step would reset it), and no read
    // may need an old value: neither range, with the interpolation partner,
    // may meet what the chunk writes.
    const double back = drift + numSamples * juce::jmax (0.0, -slowestStep);
    const double lastWritten = firstWrite + numSamples - 1;

    auto clear = [&] (double low, double high)
    {
        return low - back >= 0.0 && (high + 1.0 < firstWrite || low - back > lastWritten);
    };

    const double start = starts[i];
    if (! clear (juce::jmin (static_cast<double> (p), start), juce::jmax (static_cast<double> (p), start + lengths[i])))
        return false;

    return ! pending[i] || clear (nextStarts[i], static_cast<double> (nextStarts[i]) + nextLengths[i]);
}

namespace engine
{

constexpr int numLFOs = 4;

// Runs the LFOs sample by sample, LFO 1 to 4 within each sample, over one block: each writes its
// output (0..1) into its buffer and into latestValues. A rate modulated by another LFO reads
// that LFO's latest value, so a lower-numbered source is seen in the same sample and a higher one
// (or the LFO itself) one sample late. An unmodulated rate is taken once, at the first sample.
void runLFOBank (std::vector<vesklib::LFO<float>>& bank,
                 const std::vector<mrv::LFOParameters>& parameters,
                 std::array<float, numLFOs>& latestValues,
                 std::vector<juce::AudioBuffer<float>>& outputs,
                 float bpm,
                 int numSamples) noexcept;

} // namespace engine

namespace engine
{

void runLFOBank (std::vector<vesklib::LFO<float>>& bank,
                 const std::vector<mrv::LFOParameters>& parameters,
                 std::array<float, numLFOs>& latestValues,
                 std::vector<juce::AudioBuffer<float>>& outputs,
                 float bpm,
                 int numSamples) noexcept
{
    const int count = juce::jmin ((int) bank.size(), (int) parameters.size(), (int) outputs.size(), numLFOs);

    std::array<bool, numLFOs> modulated {};
    std::array<int, numLFOs> source {};
    std::array<float*, numLFOs> out {};

    for (int k = 0; k < count; ++k)
    {
        const auto& p = parameters[(size_t) k];
        const int s = loadSource (p.rateModSource);
        modulated[(size_t) k] = isModulated (s, p.rateModDepth);
        source[(size_t) k] = s - 1;
        out[(size_t) k] = outputs[(size_t) k].getWritePointer (0);
    }

    for (int n = 0; n < numSamples; ++n)
    {
        for (int k = 0; k < count; ++k)
        {
            auto& lfo = bank[(size_t) k];
            const auto& p = parameters[(size_t) k];

            if (modulated[(size_t) k])
                lfo.setModulatedRate (p.isSynced, p.rateHz, p.syncedRateIndex,
                                      latestValues[(size_t) source[(size_t) k]] * p.rateModDepth, bpm);
            else if (n == 0)
                lfo.setRate (p.isSynced, p.rateHz, p.syncedRateIndex, bpm);

            const float value = lfo.process (p.waveIndex);
            latestValues[(size_t) k] = value;
            out[(size_t) k][n] = value;
        }
    }
}

} // namespace engine

// The control buffers of one block (or chunk): every value that may change within a block is
// written here, one sample at a time, after its smoother and the modulation rule, before the
// stage that reads it. Each fill reads the block's records and the LFO buffers, which the LFO
// bank has already filled; the smoothed ones advance their smoother by numSamples.
namespace engine
{

// Slice length in samples (from ms at the given rate), repeats and speed of the buffer repeat.
void fillBufferRepeatControls (const BufferParameters&, const ModulationCeilings&, float sampleRate,
                               InternalAudioBuffers&, int numSamples) noexcept;

void fillBufferCutoffControl (BufferParameters&, const ModulationCeilings&, InternalAudioBuffers&, int numSamples) noexcept;

// The block's grain size in samples: modulated once, from the first sample of the source LFO.
float grainSizeSamples (const GrainDelayParameters&, const ModulationCeilings&, float sampleRate,
                        const InternalAudioBuffers&) noexcept;

// Hands the block's grain settings to every cloud: 16 grains, the size, speed and jitters.
void applyGrainSettings (const GrainDelayParameters&, const ModulationCeilings&, float sampleRate,
                         const InternalAudioBuffers&, std::vector<GrainCloud>&) noexcept;

void fillGrainSpeedControl (const GrainDelayParameters&, const ModulationCeilings&, InternalAudioBuffers&, int numSamples) noexcept;

void fillGrainCutoffControl (GrainDelayParameters&, const ModulationCeilings&, InternalAudioBuffers&, int numSamples) noexcept;

// The crossfade position x (clamped to 0..1, then modulated) and its complement 1 - x.
void fillEffectsMixControls (EffectsMixParameters&, InternalAudioBuffers&, int numSamples) noexcept;

// Delay mix (clamped), delay time in ms (free, or the period of a synced division at the tempo),
// feedback, then the delay mix's modulation.
void fillDelayControls (DelayParameters&, const ModulationCeilings&, float bpm, InternalAudioBuffers&, int numSamples) noexcept;

void fillOutputGainControl (OutputParameters&, InternalAudioBuffers&, int numSamples) noexcept;

void fillDryWetControl (OutputParameters&, InternalAudioBuffers&, int numSamples) noexcept;

} // namespace engine

namespace engine
{
namespace
{
float* controlData (juce::AudioBuffer<float>& control) noexcept
{
    return control.getWritePointer (0);
}

// A smoothed cutoff per sample, then pushed towards the ceiling when modulated.
void fillCutoff (float* dest, juce::SmoothedValue<float>& cutoff, float ceiling, int source, float depth,
                 const std::vector<juce::AudioBuffer<float>>& lfoBuffers, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
        dest[n] = cutoff.getNextValue();

    modulateInPlace (dest, ceiling, source, depth, lfoBuffers, numSamples);
}

// A smoothed share of 0..1 per sample, clamped; modulation is the caller's.
void fillClampedShare (float* dest, juce::SmoothedValue<float>& share, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
        dest[n] = juce::jlimit (0.0f, 1.0f, share.getNextValue());
}
} // namespace

void fillBufferRepeatControls (const BufferParameters& v, const ModulationCeilings& ceilings, float sampleRate,
                               InternalAudioBuffers& ib, int numSamples) noexcept
{
    float* size = controlData (ib.bufferSizeControl);
    fillModulated (size, v.sizeMs, ceilings.bufferSizeMs, loadSource (v.sizeModSource), v.sizeModDepth,
                   ib.lfoBuffers, numSamples);

    for (int n = 0; n < numSamples; ++n)
        size[n] = (size[n] * 0.001f) * sampleRate;

    fillModulated (controlData (ib.repeatsControl), (float) v.repeats, ceilings.repeats,
                   loadSource (v.repeatsModSource), v.repeatsModDepth, ib.lfoBuffers, numSamples);

    fillModulated (controlData (ib.bufferSpeedControl), v.speed, ceilings.bufferSpeed,
                   loadSource (v.speedModSource), v.speedModDepth, ib.lfoBuffers, numSamples);
}

void fillBufferCutoffControl (BufferParameters& v, const ModulationCeilings& ceilings, InternalAudioBuffers& ib,
                              int numSamples) noexcept
{
    fillCutoff (controlData (ib.bufferCutoffControl), v.cutoff, ceilings.cutoffHz, loadSource (v.cutoffModSource),
                v.cutoffModDepth, ib.lfoBuffers, numSamples);
}

float grainSizeSamples (const GrainDelayParameters& v, const ModulationCeilings& ceilings, float sampleRate,
                        const InternalAudioBuffers& ib) noexcept
{
    float sizeMs = v.sizeMs;
    const int source = loadSource (v.sizeModSource);

    if (isModulated (source, v.sizeModDepth))
        sizeMs = modulate (sizeMs, ceilings.grainSizeMs, v.sizeModDepth, sourceBuffer (ib.lfoBuffers, source)[0]);

    return sampleRate * (sizeMs * 0.001f);
}

void applyGrainSettings (const GrainDelayParameters& v, const ModulationCeilings& ceilings, float sampleRate,
                         const InternalAudioBuffers& ib, std::vector<GrainCloud>& clouds) noexcept
{
    const float size = grainSizeSamples (v, ceilings, sampleRate, ib);

    for (auto& cloud : clouds)
        cloud.setBlockSettings (v.numGrains, size, v.speed, v.sizeJitter, v.speedJitter, v.ampJitter);
}

void fillGrainSpeedControl (const GrainDelayParameters& v, const ModulationCeilings& ceilings, InternalAudioBuffers& ib,
                            int numSamples) noexcept
{
    fillModulated (controlData (ib.grainSpeedControl), v.speed, ceilings.grainSpeed, loadSource (v.speedModSource),
                   v.speedModDepth, ib.lfoBuffers, numSamples);
}

void fillGrainCutoffControl (GrainDelayParameters& v, const ModulationCeilings& ceilings, InternalAudioBuffers& ib,
                             int numSamples) noexcept
{
    fillCutoff (controlData (ib.grainCutoffControl), v.cutoff, ceilings.cutoffHz, loadSource (v.cutoffModSource),
                v.cutoffModDepth, ib.lfoBuffers, numSamples);
}

void fillEffectsMixControls (EffectsMixParameters& v, InternalAudioBuffers& ib, int numSamples) noexcept
{
    float* mix = controlData (ib.effectsMixControl);
    float* complement = controlData (ib.effectsMixComplementControl);

    fillClampedShare (mix, v.mix, numSamples);
    modulateInPlace (mix, 1.0f, loadSource (v.mixModSource), v.mixModDepth, ib.lfoBuffers, numSamples);

    for (int n = 0; n < numSamples; ++n)
        complement[n] = 1.0f - mix[n];
}

void fillDelayControls (DelayParameters& v, const ModulationCeilings& ceilings, float bpm, InternalAudioBuffers& ib,
                        int numSamples) noexcept
{
    float* mix = controlData (ib.delayMixControl);
    fillClampedShare (mix, v.mix, numSamples);

    float* time = controlData (ib.delayTimeControl);
    const int timeSource = loadSource (v.timeModSource);

    if (! v.isSynced)
    {
        fillModulated (time, v.timeMs, ceilings.delayTimeMs, timeSource, v.timeModDepth, ib.lfoBuffers, numSamples);
    }
    else if (isModulated (timeSource, v.timeModDepth))
    {
        // The modulated index is truncated towards zero (the synced LFO rates round instead).
        const float* lfo = sourceBuffer (ib.lfoBuffers, timeSource);
        const auto s0 = (float) v.syncedTimeIndex;

        for (int n = 0; n < numSamples; ++n)
            time[n] = syncPeriodMs ((int) modulate (s0, ceilings.delaySyncedIndex, v.timeModDepth, lfo[n]), bpm);
    }
    else
    {
        juce::FloatVectorOperations::fill (time, syncPeriodMs (v.syncedTimeIndex, bpm), numSamples);
    }

    fillModulated (controlData (ib.feedbackControl), v.feedback, 1.0f, loadSource (v.feedbackModSource),
                   v.feedbackModDepth, ib.lfoBuffers, numSamples);

    modulateInPlace (mix, 1.0f, loadSource (v.mixModSource), v.mixModDepth, ib.lfoBuffers, numSamples);
}

void fillOutputGainControl (OutputParameters& v, InternalAudioBuffers& ib, int numSamples) noexcept
{
    float* gain = controlData (ib.outputGainControl);

    for (int n = 0; n < numSamples; ++n)
        gain[n] = v.gain.getNextValue();
}

void fillDryWetControl (OutputParameters& v, InternalAudioBuffers& ib, int numSamples) noexcept
{
    float* dryWet = controlData (ib.dryWetControl);
    fillClampedShare (dryWet, v.dryWet, numSamples);
    modulateInPlace (dryWet, 1.0f, loadSource (v.dryWetModSource), v.dryWetModDepth, ib.lfoBuffers, numSamples);
}

} // namespace engine

// How the engine takes a host block: its tempo, and its length split into chunks that fit the
// scratch buffers.
namespace engine
{

constexpr double defaultTempoBpm = 120.0;
constexpr float minimumTempoBpm = 1.0f;

// The block's tempo from the host's (defaultTempoBpm when the host gives none): a value that is
// not finite in single precision counts as the default, one below the minimum is raised to it.
inline float blockTempo (double hostBpm) noexcept
{
    auto tempo = (float) hostBpm;

    if (! std::isfinite (tempo))
        tempo = (float) defaultTempoBpm;

    return tempo < minimumTempoBpm ? minimumTempoBpm : tempo;
}

// Calls process (start, length, isFirst) for consecutive chunks of at most capacity samples
// covering numSamples; an empty block still makes one call of length 0, so the per-block
// settings apply.
template <typename ProcessChunk>
void forEachChunk (int numSamples, int capacity, ProcessChunk&& process)
{
    const int chunk = juce::jmax (1, capacity);
    int start = 0;

    do
    {
        const int length = juce::jmin (chunk, numSamples - start);
        process (start, length, start == 0);
        start += length;
    }
    while (start < numSamples);
}

} // namespace engine

// The frame's stages that belong to no DSP object. Each works on numChannels channels of the
// host block (channels[c] points at the block's, or the chunk's, first sample) and reads the
// control buffers the fills wrote for the same samples.
namespace engine
{

// Non-finite input becomes silence, so it never reaches a filter or delay state; the cleaned
// input is then copied aside as the dry signal.
void copyDry (float* const* channels, int numChannels, InternalAudioBuffers&, int numSamples) noexcept;

// Linear crossfade of the two effects into the host channels: repeat * (1 - x) + grains * x.
// The effect buffers are left holding their scaled sides.
void crossfadeEffects (float* const* channels, int numChannels, InternalAudioBuffers&, int numSamples) noexcept;

// Output gain, then each channel's DC blocker, one channel at a time.
void applyOutputGain (float* const* channels, int numChannels, const InternalAudioBuffers&,
                      std::vector<vesklib::DCFilter<float>>& dcFilters, int numSamples) noexcept;

// Equal-power mix of the processed channels with the dry copy by the dry/wet position w.
void mixDryWet (float* const* channels, int numChannels, const InternalAudioBuffers&, int numSamples) noexcept;

} // namespace engine

namespace engine
{

void copyDry (float* const* channels, int numChannels, InternalAudioBuffers& ib, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channels[c];

        for (int n = 0; n < numSamples; ++n)
            x[n] = std::isfinite (x[n]) ? x[n] : 0.0f;

        juce::FloatVectorOperations::copy (ib.dryBuffer.getWritePointer (c), x, numSamples);
    }
}

void crossfadeEffects (float* const* channels, int numChannels, InternalAudioBuffers& ib, int numSamples) noexcept
{
    const float* mix = ib.effectsMixControl.getReadPointer (0);
    const float* complement = ib.effectsMixComplementControl.getReadPointer (0);

    for (int c = 0; c < numChannels; ++c)
    {
        float* repeat = ib.repeatBuffer.getWritePointer (c);
        float* grains = ib.grainBuffer.getWritePointer (c);
        juce::FloatVectorOperations::multiply (repeat, complement, numSamples);
        juce::FloatVectorOperations::multiply (grains, mix, numSamples);
        juce::FloatVectorOperations::add (channels[c], repeat, grains, numSamples);
    }
}

void applyOutputGain (float* const* channels, int numChannels, const InternalAudioBuffers& ib,
                      std::vector<vesklib::DCFilter<float>>& dcFilters, int numSamples) noexcept
{
    const float* gain = ib.outputGainControl.getReadPointer (0);

    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);
        dcFilters[(size_t) c].process (channels[c], numSamples);
    }
}

void mixDryWet (float* const* channels, int numChannels, const InternalAudioBuffers& ib, int numSamples) noexcept
{
    const float* dryWet = ib.dryWetControl.getReadPointer (0);

    // Both channels share each sample's pair of gains, so the sample loop is outermost here.
    constexpr int maxMixed = 2;
    std::array<float*, maxMixed> wet {};
    std::array<const float*, maxMixed> dry {};
    const int numMixed = juce::jmin (numChannels, maxMixed);

    for (int c = 0; c < numMixed; ++c)
    {
        wet[(size_t) c] = channels[c];
        dry[(size_t) c] = ib.dryBuffer.getReadPointer (c);
    }

    for (int n = 0; n < numSamples; ++n)
    {
        // The dry gain falls from 1 as w rises, the wet gain rises to 1.
        const auto gains = vesklib::equalPowerGains (dryWet[n]);

        for (int c = 0; c < numMixed; ++c)
            wet[(size_t) c][n] = gains.atEnd * wet[(size_t) c][n] + gains.atStart * dry[(size_t) c][n];
    }
}

} // namespace engine

} // namespace frozen

//==============================================================================
// The processor's frame as it was: preparation, the snapshot and each chunk's stages.

struct ReferenceEngine::Frame
{
    explicit Frame (const MorvaneAudioProcessor& p)
        : bufferPointers (p.bufferParametersPointers),
          grainPointers (p.grainDelayParametersPointers),
          effectsMixPointers (p.effectsMixParametersPointers),
          delayPointers (p.delayParametersPointers),
          outputPointers (p.outputParametersPointers),
          lfoPointers (p.lfoParametersPointers),
          modulationCeilings (ceilingsFrom (p.parameterRanges))
    {
        for (size_t i = 0; i < lfoValues.size(); ++i)
        {
            lfoParameters.emplace_back();
            lfoBank.emplace_back();
            lfoValues[i] = 0.0f;
        }

        for (int channel = 0; channel < numChannelsBuilt; ++channel)
        {
            stutters.emplace_back().setMaxSize (frozen::Stutter::initialCapacity);
            bufferFilters.emplace_back();
            grainClouds.emplace_back();
            grainFilters.emplace_back();
            delayLines.emplace_back().setMemorySize (frozen::vesklib::DelayLine<float>::memorySizeFor (sampleRate));
            dcFilters.emplace_back();
        }
    }

    static float ceilingOf (const juce::NormalisableRange<float>& range) noexcept
    {
        return juce::jmax (range.start, range.end);
    }

    static ModulationCeilings ceilingsFrom (const mrv::ParameterRanges& ranges) noexcept
    {
        ModulationCeilings c;
        c.bufferSizeMs = ceilingOf (ranges.bufferSizeRange);
        c.repeats = ceilingOf (ranges.repeatsRange);
        c.bufferSpeed = ceilingOf (ranges.bufferSpeedRange);
        c.cutoffHz = ceilingOf (ranges.cutoffRange);
        c.grainSizeMs = ceilingOf (ranges.grainSizeRange);
        c.grainSpeed = ceilingOf (ranges.grainSpeedRange);
        c.delayTimeMs = ceilingOf (ranges.delayTimeRange);
        c.delaySyncedIndex = ceilingOf (ranges.delaySyncedTimeRange);
        return c;
    }

    static constexpr int numChannelsBuilt = 2;
    static constexpr double cutoffRampSeconds = 0.08;
    static constexpr double mixRampSeconds = 0.06;

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
    {
        sampleRate = newSampleRate;
        samplePeriod = 1.0 / newSampleRate;

        internalBuffers.prepare (InternalAudioBuffers::capacityFor (maximumExpectedSamplesPerBlock));

        for (auto& lfo : lfoBank)
            lfo.prepare (newSampleRate);

        const auto cutoffRamp = (int) std::floor (cutoffRampSeconds * newSampleRate);
        const auto mixRamp = (int) std::floor (mixRampSeconds * newSampleRate);
        bufferParameters.cutoff.reset (cutoffRamp);
        grainDelayParameters.cutoff.reset (cutoffRamp);
        delayParameters.mix.reset (mixRamp);
        outputParameters.gain.reset (mixRamp);
        outputParameters.dryWet.reset (mixRamp);

        for (auto& stutter : stutters)
            stutter.prepare (newSampleRate);

        for (auto& filter : bufferFilters)
            filter.prepare (newSampleRate);

        for (auto& cloud : grainClouds)
            cloud.prepare (newSampleRate);

        for (auto& filter : grainFilters)
            filter.prepare (newSampleRate);

        for (auto& line : delayLines)
            line.prepare (newSampleRate);

        for (auto& dc : dcFilters)
            dc.prepare (newSampleRate);

        preparedSampleRate = newSampleRate;
        lfoValues.fill (0.0f);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead) noexcept
    {
        juce::ScopedNoDenormals noDenormals;

        const int numSamples = buffer.getNumSamples();
        const int numInputs = juce::jmin (numChannelsBuilt, buffer.getNumChannels());

        double hostTempo = frozen::engine::defaultTempoBpm;

        if (playHead != nullptr)
            if (const auto position = playHead->getPosition())
                if (const auto tempo = position->getBpm())
                    hostTempo = *tempo;

        bpm = frozen::engine::blockTempo (hostTempo);
        processSnapshot();

        const int numChannels = juce::jmin (numInputs, internalBuffers.numChannels, (int) stutters.size());

        frozen::engine::forEachChunk (numSamples, internalBuffers.getCapacity(), [&] (int start, int length, bool first)
        {
            processChunk (buffer, start, length, numChannels, first);
        });
    }

    void processSnapshot() noexcept
    {
        const auto raw = [] (const std::atomic<float>* p) noexcept
        {
            const float value = p->load (std::memory_order_relaxed);
            return std::isfinite (value) ? value : 0.0f;
        };
        const auto integer = [&] (const std::atomic<float>* p) noexcept { return juce::roundToInt (raw (p)); };
        const auto percent = [&] (const std::atomic<float>* p) noexcept { return raw (p) * 0.01f; };
        const auto source = [&] (std::atomic<int>& dest, const std::atomic<float>* p) noexcept
        {
            dest.store (integer (p), std::memory_order_relaxed);
        };

        {
            auto& v = bufferParameters;
            const auto& p = bufferPointers;
            v.sizeMs = raw (p.sizeMs);
            v.repeats = integer (p.repeats);
            v.speed = raw (p.speed);
            v.cutoff.setTargetValue (raw (p.cutoff));
            v.resonance = percent (p.resonance);
            v.filterMode = integer (p.filterMode);
            source (v.cutoffModSource, p.cutoffModSource);
            v.cutoffModDepth = percent (p.cutoffModDepth);
            source (v.sizeModSource, p.sizeModSource);
            v.sizeModDepth = percent (p.sizeModDepth);
            source (v.repeatsModSource, p.repeatsModSource);
            v.repeatsModDepth = percent (p.repeatsModDepth);
            source (v.speedModSource, p.speedModSource);
            v.speedModDepth = percent (p.speedModDepth);
        }

        {
            auto& v = grainDelayParameters;
            const auto& p = grainPointers;
            v.sizeMs = raw (p.sizeMs);
            v.sizeJitter = percent (p.sizeJitter);
            v.speed = raw (p.speed);
            v.speedJitter = percent (p.speedJitter);
            v.ampJitter = percent (p.ampJitter);
            v.cutoff.setTargetValue (raw (p.cutoff));
            v.resonance = percent (p.resonance);
            v.filterMode = integer (p.filterMode);
            source (v.cutoffModSource, p.cutoffModSource);
            v.cutoffModDepth = percent (p.cutoffModDepth);
            source (v.sizeModSource, p.sizeModSource);
            v.sizeModDepth = percent (p.sizeModDepth);
            source (v.speedModSource, p.speedModSource);
            v.speedModDepth = percent (p.speedModDepth);
        }

        {
            auto& v = effectsMixParameters;
            const auto& p = effectsMixPointers;
            v.mix.setTargetValue (percent (p.mix));
            source (v.mixModSource, p.mixModSource);
            v.mixModDepth = percent (p.mixModDepth);
        }

        {
            auto& v = delayParameters;
            const auto& p = delayPointers;
            v.timeMs = raw (p.timeMs);
            v.syncedTimeIndex = integer (p.syncedTimeIndex);
            v.isSynced = raw (p.isSynced) > 0.5f;
            v.feedback = percent (p.feedback);
            v.mix.setTargetValue (percent (p.mix));
            source (v.timeModSource, p.timeModSource);
            v.timeModDepth = percent (p.timeModDepth);
            source (v.feedbackModSource, p.feedbackModSource);
            v.feedbackModDepth = percent (p.feedbackModDepth);
            source (v.mixModSource, p.mixModSource);
            v.mixModDepth = percent (p.mixModDepth);
        }

        {
            auto& v = outputParameters;
            const auto& p = outputPointers;
            v.gain.setTargetValue (juce::Decibels::decibelsToGain (raw (p.amplitude)));
            v.dryWet.setTargetValue (percent (p.dryWet));
            source (v.dryWetModSource, p.dryWetModSource);
            v.dryWetModDepth = percent (p.dryWetModDepth);
        }

        for (size_t i = 0; i < lfoParameters.size() && i < lfoPointers.size(); ++i)
        {
            auto& v = lfoParameters[i];
            const auto& p = lfoPointers[i];
            v.rateHz = raw (p.rateHz);
            v.syncedRateIndex = integer (p.syncedRateIndex);
            v.isSynced = raw (p.isSynced) > 0.5f;
            v.waveIndex = integer (p.waveIndex);
            source (v.rateModSource, p.rateModSource);
            v.rateModDepth = percent (p.rateModDepth);
        }
    }

    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels, bool firstChunk) noexcept
    {
        namespace engine = frozen::engine;
        auto& ib = internalBuffers;
        const auto rate = (float) preparedSampleRate;

        std::array<float*, numChannelsBuilt> io {};

        for (int c = 0; c < numChannels; ++c)
            io[(size_t) c] = buffer.getWritePointer (c) + startSample;

        const auto channel = [&] (juce::AudioBuffer<float>& scratch, int c) { return scratch.getWritePointer (c); };

        engine::copyDry (io.data(), numChannels, ib, numSamples);

        engine::runLFOBank (lfoBank, lfoParameters, lfoValues, ib.lfoBuffers, bpm, numSamples);

        engine::fillBufferRepeatControls (bufferParameters, modulationCeilings, rate, ib, numSamples);

        for (int c = 0; c < numChannels; ++c)
            stutters[(size_t) c].process (io[(size_t) c], channel (ib.repeatBuffer, c), ib.bufferSizeControl.getReadPointer (0),
                                          ib.repeatsControl.getReadPointer (0), ib.bufferSpeedControl.getReadPointer (0),
                                          numSamples);

        engine::fillBufferCutoffControl (bufferParameters, modulationCeilings, ib, numSamples);

        for (int c = 0; c < numChannels; ++c)
            bufferFilters[(size_t) c].process (channel (ib.repeatBuffer, c), ib.bufferCutoffControl.getReadPointer (0),
                                               numSamples, bufferParameters.resonance, bufferParameters.filterMode);

        if (firstChunk)
            engine::applyGrainSettings (grainDelayParameters, modulationCeilings, rate, ib, grainClouds);

        engine::fillGrainSpeedControl (grainDelayParameters, modulationCeilings, ib, numSamples);

        for (int c = 0; c < numChannels; ++c)
            grainClouds[(size_t) c].process (io[(size_t) c], channel (ib.grainBuffer, c),
                                             ib.grainSpeedControl.getReadPointer (0), numSamples);

        engine::fillGrainCutoffControl (grainDelayParameters, modulationCeilings, ib, numSamples);

        for (int c = 0; c < numChannels; ++c)
            grainFilters[(size_t) c].process (channel (ib.grainBuffer, c), ib.grainCutoffControl.getReadPointer (0),
                                              numSamples, grainDelayParameters.resonance, grainDelayParameters.filterMode);

        engine::fillEffectsMixControls (effectsMixParameters, ib, numSamples);
        engine::crossfadeEffects (io.data(), numChannels, ib, numSamples);

        engine::fillDelayControls (delayParameters, modulationCeilings, bpm, ib, numSamples);

        for (int c = 0; c < numChannels; ++c)
            delayLines[(size_t) c].process (io[(size_t) c], ib.delayTimeControl.getReadPointer (0),
                                            ib.feedbackControl.getReadPointer (0), ib.delayMixControl.getReadPointer (0),
                                            numSamples);

        engine::fillOutputGainControl (outputParameters, ib, numSamples);
        engine::applyOutputGain (io.data(), numChannels, ib, dcFilters, numSamples);

        engine::fillDryWetControl (outputParameters, ib, numSamples);
        engine::mixDryWet (io.data(), numChannels, ib, numSamples);
    }

    const BufferParametersPointers& bufferPointers;
    const GrainDelayParametersPointers& grainPointers;
    const EffectsMixParametersPointers& effectsMixPointers;
    const DelayParametersPointers& delayPointers;
    const OutputParametersPointers& outputPointers;
    const std::vector<mrv::LFOParametersPointers>& lfoPointers;
    const ModulationCeilings modulationCeilings;

    std::vector<mrv::LFOParameters> lfoParameters;
    BufferParameters bufferParameters;
    GrainDelayParameters grainDelayParameters;
    EffectsMixParameters effectsMixParameters;
    DelayParameters delayParameters;
    OutputParameters outputParameters;

    std::vector<frozen::vesklib::LFO<float>> lfoBank;
    std::vector<frozen::Stutter> stutters;
    std::vector<frozen::vesklib::StateVariableFilter<float>> bufferFilters;
    std::vector<frozen::GrainCloud> grainClouds;
    std::vector<frozen::vesklib::StateVariableFilter<float>> grainFilters;
    std::vector<frozen::vesklib::DelayLine<float>> delayLines;
    std::vector<frozen::vesklib::DCFilter<float>> dcFilters;

    double sampleRate = 44100.0;
    double samplePeriod = 1.0 / 44100.0;
    double preparedSampleRate = 44100.0;
    float bpm = 120.0f;

    InternalAudioBuffers internalBuffers;
    std::array<float, 4> lfoValues;
};

ReferenceEngine::ReferenceEngine (const MorvaneAudioProcessor& parametersFrom)
    : frame (std::make_unique<Frame> (parametersFrom))
{
}

ReferenceEngine::~ReferenceEngine() = default;

void ReferenceEngine::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    frame->prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
}

void ReferenceEngine::processBlock (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead) noexcept
{
    frame->processBlock (buffer, playHead);
}
