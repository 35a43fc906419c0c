#pragma once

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

    // A state that is no longer finite (a non-finite input gives one) would keep every later
    // output non-finite: the filter starts again from silence instead. Run after each block.
    void clearNonFiniteState() noexcept
    {
        if (! hasFiniteState())
            reset();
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

        clearNonFiniteState();
    }

    // Two filters over their own channels, sample by sample together.
    static void processPair (DCFilter& a, DCFilter& b, SampleType* samplesA, SampleType* samplesB, int numSamples) noexcept
    {
        DCFilter first = a, second = b;   // held in registers, whatever the channels alias

        for (int n = 0; n < numSamples; ++n)
        {
            samplesA[n] = first.processSample (samplesA[n]);
            samplesB[n] = second.processSample (samplesB[n]);
        }

        a = first;
        b = second;
        a.clearNonFiniteState();
        b.clearNonFiniteState();
    }

    SampleType getCoefficient() const noexcept    { return coefficient; }
    SampleType getPreviousInput() const noexcept  { return x1; }
    SampleType getPreviousOutput() const noexcept { return y1; }

private:
    // x - x is 0 for a finite x and NaN otherwise: one test for both states.
    bool hasFiniteState() const noexcept { return (x1 - x1) + (y1 - y1) == 0; }

    SampleType x1 = 0;
    SampleType y1 = 0;
    SampleType coefficient = 0;
};

} // namespace vesklib
