#pragma once

#include <memory>
#include <vector>

namespace vesklib
{

// Feedback delay with a gliding delay time and an equal-power wet/dry mix.
// Movable (the smoother record moves with it), not copyable.
template <typename SampleType>
class DelayLine
{
public:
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

    // Resizes the memory to 1.1 s at the new rate (keeping what fits, new
    // samples silent) and sets the 60 ms glide. The memory is not cleared.
    void prepare (double newSampleRate)
    {
        const float sf = static_cast<float> (newSampleRate);
        const int newSize = static_cast<int> (sf * 1.1f);
        buffer.resize (static_cast<size_t> (newSize > 0 ? newSize : 1), static_cast<SampleType> (0));

        const int ramp = static_cast<int> (static_cast<float> (static_cast<double> (sf) * 0.001 * 60.0));
        smoothingEnabled = ramp > 0;
        rampLength = ramp > 0 ? ramp : 0;

        // A smaller memory may leave the write position outside it.
        if (writeIndex < 0 || writeIndex >= static_cast<int> (buffer.size()))
            writeIndex = 0;
    }

    // Processes numSamples in place. delayTimeMs, feedback and mix hold one
    // value per sample; sampleRate is the processor's current rate.
    void process (SampleType* samples, const SampleType* delayTimeMs, const SampleType* feedback,
                  const SampleType* mix, int numSamples, double sampleRate) noexcept
    {
        if (buffer.empty())
            return;

        const double msToSamples = static_cast<double> (static_cast<float> (sampleRate)) * 0.001;

        for (int n = 0; n < numSamples; ++n)
            samples[n] = processSample (samples[n], delayTimeMs[n], feedback[n], mix[n], msToSamples);
    }

    // One sample; msToSamples = (double) (float) sampleRate * 0.001.
    SampleType processSample (SampleType x, SampleType delayTimeMs, SampleType feedback, SampleType mix,
                              double msToSamples) noexcept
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

        const SampleType dryGain = fastCos (static_cast<SampleType> (static_cast<double> (mix) * 1.5707963267948966));
        const SampleType wetGain = fastCos (static_cast<SampleType> ((1.0 - static_cast<double> (mix)) * 1.5707963267948966));

        writeIndex = next;
        return dryGain * x + wetGain * y;
    }

    // Even polynomial approximation of cos on 0..pi/2 used by the equal-power mixes.
    static SampleType fastCos (SampleType t) noexcept
    {
        const SampleType t2 = t * t;
        SampleType r = t2 * static_cast<SampleType> (0.03705f);
        r = r + static_cast<SampleType> (-0.4967f);
        r = r * t2;
        return r + static_cast<SampleType> (1);
    }

    std::vector<SampleType> buffer;
    SampleType lastOutput = 0;
    int writeIndex = 0;
    SampleType delaySamples = static_cast<SampleType> (1000);
    std::unique_ptr<DelaySmoother> delaySmoother;
    bool smoothingEnabled = false;
    int rampLength = 0;
};

} // namespace vesklib
