#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/FastCos.h"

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

    // The larger memory prepare (sampleRate) needs, silent, made here so that the caller can make
    // it outside the audio thread's lock (empty when the line's memory has the room). adoptMemory
    // copies the line's samples into its start and swaps it in, handing back the old memory;
    // prepare then allocates nothing.
    std::vector<SampleType> makeMemoryFor (double sampleRate) const
    {
        const auto needed = static_cast<size_t> (std::max (1, memorySizeFor (sampleRate)));
        return needed > buffer.capacity() ? std::vector<SampleType> (needed, static_cast<SampleType> (0))
                                          : std::vector<SampleType>();
    }

    void adoptMemory (std::vector<SampleType>& memory) noexcept
    {
        if (memory.size() <= buffer.capacity())
            return;

        std::copy (buffer.begin(), buffer.end(), memory.begin());
        buffer.swap (memory);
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
        glideStands = false;
    }

    // Silences the memory and the feedback and ends any glide at the requested delay; the next
    // block then starts at the delay its first sample asks for, without gliding from this one.
    void reset() noexcept
    {
        clearMemory();
        writeIndex = 0;
        setCurrentDelay (delaySamples);
        glideRestarts = true;
    }

    // Ends the glide at a delay in samples: the next read uses it directly.
    void setCurrentDelay (SampleType samples) noexcept
    {
        delaySmoother->current = samples;
        delaySmoother->step = 0;
        glideStands = false;
    }

    // Processes numSamples in place. delayTimeMs, feedback and mix hold one value per sample.
    void process (SampleType* samples, const SampleType* delayTimeMs, const SampleType* feedback,
                  const SampleType* mix, int numSamples) noexcept
    {
        if (buffer.empty())
            return;

        if (glideRestarts)
            restartGlide (delayTimeMs, numSamples);

        for (int n = 0; n < numSamples; ++n)
            samples[n] = processSample (samples[n], delayTimeMs[n], feedback[n], mix[n]);

        if (! allFinite (samples, samples, numSamples))
            clearMemory();
    }

    SampleType processSample (SampleType x, SampleType delayTimeMs, SampleType feedback, SampleType mix) noexcept
    {
        const auto read = advance (delayTimeMs);
        const SampleType y = exchange (x, feedback, read);
        writeIndex = read.next;

        // The input falls from 1 as the mix rises, the delayed signal rises to 1.
        const auto gains = equalPowerGains (mix);
        return gains.atStart * x + gains.atEnd * y;
    }

    // Two lines that have run in step so far (the same memory size, write position and glide;
    // in the engine both channels' lines always have): the glide and the read position depend only
    // on the shared delay time, so they are computed once for both, and so are the mix's gains.
    // Each line's samples come out exactly as from its own process().
    static void processPair (DelayLine& a, DelayLine& b, SampleType* samplesA, SampleType* samplesB,
                             const SampleType* delayTimeMs, const SampleType* feedback, const SampleType* mix,
                             int numSamples) noexcept
    {
        if ((a.glideRestarts || b.glideRestarts) && ! a.buffer.empty() && ! b.buffer.empty())
            restartGlides (a, b, delayTimeMs, numSamples);

        if (! a.runsInStepWith (b))
        {
            a.process (samplesA, delayTimeMs, feedback, mix, numSamples);
            b.process (samplesB, delayTimeMs, feedback, mix, numSamples);
            return;
        }

        if (a.buffer.empty())
            return;

        constexpr int chunk = 64;
        SampleType inputGain[chunk], delayedGain[chunk];

        for (int start = 0; start < numSamples; start += chunk)
        {
            const int count = std::min (chunk, numSamples - start);
            equalPowerGains (mix + start, inputGain, delayedGain, count);

            for (int i = 0; i < count; ++i)
            {
                const int n = start + i;
                const auto read = a.advance (delayTimeMs[n]);
                const SampleType xa = samplesA[n], xb = samplesB[n];
                const SampleType ya = a.exchange (xa, feedback[n], read);
                const SampleType yb = b.exchange (xb, feedback[n], read);
                a.writeIndex = read.next;
                b.writeIndex = read.next;
                samplesA[n] = inputGain[i] * xa + delayedGain[i] * ya;
                samplesB[n] = inputGain[i] * xb + delayedGain[i] * yb;
            }
        }

        b.delaySamples = a.delaySamples;
        *b.delaySmoother = *a.delaySmoother;
        b.glideStands = a.glideStands;

        if (! allFinite (samplesA, samplesB, numSamples))
            clearWhereNotFinite (a, b, samplesA, samplesB, numSamples);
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
    bool glideStands = false;   // the last step left the glide where it was
    bool glideRestarts = false; // the next block starts at its own delay (after a reset)

    static bool sameBits (SampleType a, SampleType b) noexcept { return std::memcmp (&a, &b, sizeof a) == 0; }

    void clearMemory() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), static_cast<SampleType> (0));
        lastOutput = 0;
    }

    // A non-finite sample in the memory (a non-finite input writes one) would come back with the
    // echoes for good, written again by the feedback, even at none (0 x infinity is NaN). Each one
    // read shows in the block's output, which carries a share of every delayed sample: then the
    // memory and the feedback start again from silence. Each block checks its output in one pass;
    // the clearing, rarely needed, is kept out of line.
    static MORVANE_NOINLINE void clearWhereNotFinite (DelayLine& a, DelayLine& b, const SampleType* outputA,
                                                      const SampleType* outputB, int numSamples) noexcept
    {
        if (! allFinite (outputA, outputA, numSamples))
            a.clearMemory();

        if (! allFinite (outputB, outputB, numSamples))
            b.clearMemory();
    }

    // Whether every sample of two arrays is finite (one array alone: pass it twice), in one pass
    // over the exponent bits, which vectorises: only an all-ones exponent (infinity or NaN) carries
    // into the top bit.
    static bool allFinite (const SampleType* first, const SampleType* second, int numSamples) noexcept
    {
        if constexpr (std::is_same_v<SampleType, float>)
        {
            const auto carry = [] (const float* x) noexcept
            {
                std::uint32_t bits;
                std::memcpy (&bits, x, sizeof bits);
                return (bits & 0x7f800000u) + 0x00800000u;
            };

            std::uint32_t carries = 0;

            for (int n = 0; n < numSamples; ++n)
                carries |= carry (first + n) | carry (second + n);

            return (carries & 0x80000000u) == 0;
        }
        else
        {
            for (int n = 0; n < numSamples; ++n)
                if (! (std::isfinite (first[n]) && std::isfinite (second[n])))
                    return false;

            return true;
        }
    }

    // The delay in samples for a time in ms, folded by octaves to at most the memory's last index.
    SampleType delayInSamples (SampleType delayTimeMs, SampleType lastIndex) const noexcept
    {
        SampleType d = static_cast<SampleType> (static_cast<double> (delayTimeMs) * msToSamples);

        if (! (d < static_cast<SampleType> (1.0e30f))) // NaN or infinite: no delay
            d = 0;

        // A delay longer than the memory folds down by octaves.
        while (d > lastIndex)
            d = d * static_cast<SampleType> (0.5f);

        return d;
    }

    // After a reset, the glide starts at the delay of the block's first sample (memory not empty).
    // Out of line, as it runs once per reset.
    MORVANE_NOINLINE void restartGlide (const SampleType* delayTimeMs, int numSamples) noexcept
    {
        if (glideRestarts && numSamples > 0)
        {
            setCurrentDelay (delayInSamples (delayTimeMs[0], static_cast<SampleType> (static_cast<int> (buffer.size()) - 1)));
            glideRestarts = false;
        }
    }

    static MORVANE_NOINLINE void restartGlides (DelayLine& a, DelayLine& b, const SampleType* delayTimeMs, int numSamples) noexcept
    {
        a.restartGlide (delayTimeMs, numSamples);
        b.restartGlide (delayTimeMs, numSamples);
    }

    // Where one sample reads, and the write position after it.
    struct ReadPosition
    {
        int i0, i1, next;
        SampleType frac;
    };

    // The delay in samples (folded below the memory size), one step of the glide, and the read
    // position it gives, for the sample about to be written at writeIndex.
    ReadPosition advance (SampleType delayTimeMs) noexcept
    {
        const int size = static_cast<int> (buffer.size());
        const SampleType lastIndex = static_cast<SampleType> (size - 1);
        const SampleType d = delayInSamples (delayTimeMs, lastIndex);

        int next = writeIndex + 1;
        if (next >= size)
            next = 0;

        auto& smoother = *delaySmoother;

        // Once a step no longer moves the glide, the same delay gives the same step again: the
        // glide stands until the delay changes.
        if (smoothingEnabled && ! (glideStands && sameBits (d, delaySamples)))
        {
            const SampleType current = smoother.current;
            smoother.step = (d - current) / static_cast<SampleType> (rampLength);
            smoother.current = current + smoother.step;
            glideStands = sameBits (smoother.current, current);
        }

        delaySamples = d;

        const SampleType readDelay = smoothingEnabled ? smoother.current : delaySamples;
        const SampleType sizeF = static_cast<SampleType> (size);
        SampleType r = static_cast<SampleType> (next) - readDelay;

        if (r >= sizeF) r = r - sizeF;
        if (r < 0)      r = r + sizeF;
        if (r >= sizeF) r = lastIndex;
        if (! (r >= 0)) r = 0;

        const int i0 = static_cast<int> (r);
        return { i0, i0 >= size - 1 ? 0 : i0 + 1, next, r - static_cast<SampleType> (i0) };
    }

    // Writes the input with the fed-back output, then reads the delayed sample.
    SampleType exchange (SampleType x, SampleType feedback, const ReadPosition& read) noexcept
    {
        buffer[static_cast<size_t> (writeIndex)] = x + feedback * lastOutput;

        const SampleType a = buffer[static_cast<size_t> (read.i0)];
        const SampleType y = a + read.frac * (buffer[static_cast<size_t> (read.i1)] - a);
        lastOutput = y;
        return y;
    }

    bool runsInStepWith (const DelayLine& other) const noexcept
    {
        return this != &other && buffer.size() == other.buffer.size() && writeIndex == other.writeIndex
            && sameBits (delaySamples, other.delaySamples)
            && std::memcmp (delaySmoother.get(), other.delaySmoother.get(), sizeof (DelaySmoother)) == 0
            && smoothingEnabled == other.smoothingEnabled && rampLength == other.rampLength
            && msToSamples == other.msToSamples && glideStands == other.glideStands;
    }
};

} // namespace vesklib
