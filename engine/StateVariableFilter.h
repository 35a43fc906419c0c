#pragma once

#include <cmath>
#include <limits>

namespace engine
{
struct FilterPairRunner;
}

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

    // A state that is no longer finite (a non-finite input gives one) would keep every later
    // output non-finite: the filter starts again from silence instead. Run after each block.
    void clearNonFiniteState() noexcept
    {
        if (! (std::isfinite (state1) && std::isfinite (state2)))
            reset();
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

        clearNonFiniteState();
    }

    struct Coefficients
    {
        SampleType g, h, gPlusTwoR, damping;
    };

    // The coefficients of one sample: cutoff in Hz, twoR = 2 x damping and the sample period,
    // both in double precision. The cutoff is kept below 0.45 of the sample rate (and not
    // negative), where the prewarped gain stays finite and positive.
    static Coefficients coefficientsFor (SampleType cutoff, SampleType damping, double twoR, double period) noexcept
    {
        const double maxCutoff = maxCutoffRatio / period;
        double fc = static_cast<double> (cutoff);
        fc = fc < maxCutoff ? fc : maxCutoff;
        fc = fc > 0.0 ? fc : 0.0;

        const double halfPeriod = period * 0.5;
        const double gd = std::tan (6.283185307179586 * fc * halfPeriod) * (2.0 / period) * halfPeriod;

        return { static_cast<SampleType> (gd),
                 static_cast<SampleType> (1.0 / (gd * gd + twoR * gd + 1.0)),
                 static_cast<SampleType> (gd + twoR),
                 damping };
    }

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
    friend struct engine::FilterPairRunner;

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
        const auto c = coefficientsFor (cutoff, newDamping, twoR, period);
        g = c.g;
        h = c.h;
        gPlusTwoR = c.gPlusTwoR;
        damping = c.damping;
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
