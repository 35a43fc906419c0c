#pragma once

namespace vesklib
{

// One-pole DC blocker, pole near 20 Hz at any rate.
template <typename SampleType>
class DCFilter
{
public:
    DCFilter() = default;

    void prepare (double newSampleRate) noexcept
    {
        const double sf = static_cast<double> (static_cast<float> (newSampleRate));
        coefficient = static_cast<SampleType> (1.0 - 126.0 / sf);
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

    SampleType x1 = 0;
    SampleType y1 = 0;
    SampleType coefficient = 0;
};

} // namespace vesklib
