// The grain cloud in one file, though it is long: the per-sample step (the reference), the block
// path over chunks and its four-grain vector form compute the same sums, and the tests compare
// them bit for bit. Kept side by side, a change to one is seen against the others.

#include "engine/GrainCloud.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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
        if (regenerationsSeeded)
        {
            regenerate (seededRandom);
        }
        else
        {
            juce::Random random;
            regenerate (random);
        }
    }
}

void GrainCloud::seedRegenerations (juce::int64 seed) noexcept
{
    seededRandom.setSeed (seed);
    regenerationsSeeded = true;
}

namespace
{
// juce::Random's generator: seed <- (seed x 0x5deece66d + 11) mod 2^48, each draw made from bits 16
// to 47 of the new seed. The seed after k steps is (a^k seed + c_k) mod 2^48, so the draws of a
// regeneration can be made side by side instead of one after another.
constexpr int drawsPerGrain = 5;
constexpr int maxDraws = drawsPerGrain * GrainCloud::maxGrains;
constexpr std::uint64_t seedMask = (std::uint64_t (1) << 48) - 1;

struct SeedSteps
{
    std::uint64_t multiplier[maxDraws + 1], increment[maxDraws + 1];
};

constexpr SeedSteps makeSeedSteps()
{
    SeedSteps s {};
    s.multiplier[0] = 1;
    s.increment[0] = 0;

    for (int k = 1; k <= maxDraws; ++k)
    {
        s.multiplier[k] = (s.multiplier[k - 1] * 0x5deece66dULL) & seedMask;
        s.increment[k] = (s.increment[k - 1] * 0x5deece66dULL + 11) & seedMask;
    }

    return s;
}

constexpr SeedSteps seedSteps = makeSeedSteps();

// The 32 bits a draw takes from the seed after k steps from seed.
inline std::uint32_t drawBits (std::uint64_t seed, int k) noexcept
{
    return static_cast<std::uint32_t> (((seedSteps.multiplier[k] * seed + seedSteps.increment[k]) & seedMask) >> 16);
}

// juce::Random::nextFloat and nextBool of those bits.
inline float floatOf (std::uint32_t bits) noexcept
{
    const float result = static_cast<float> (bits) / (static_cast<float> (std::numeric_limits<std::uint32_t>::max()) + 1.0f);
    return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
}

inline bool boolOf (std::uint32_t bits) noexcept { return (bits & 0x40000000u) != 0; }

// floatOf of four draws' bits: the two 16-bit halves convert exactly, so their sum rounds once,
// as the conversion of the whole does.
inline simd::Float4 floatsOf (simd::Int4 bits) noexcept
{
    using simd::Float4;
    using simd::Int4;
    const Float4 high = bits.shiftedRight (16).toFloat() * Float4::broadcast (65536.0f);
    const Float4 value = (high + (bits & Int4::broadcast (0xffff)).toFloat()) * Float4::broadcast (1.0f / 4294967296.0f);
    return select (value == Float4::broadcast (1.0f), Float4::broadcast (1.0f - std::numeric_limits<float>::epsilon()), value);
}
} // namespace

void GrainCloud::regenerate (juce::Random& random) noexcept
{
    using simd::Float4;
    using simd::Int4;

    const int maxStart = static_cast<int> (static_cast<float> (historySize) - grainSize - 1.0f);
    const int span = static_cast<int> (grainSize - minimumJitteredLength);
    const auto seed = static_cast<std::uint64_t> (random.getSeed());

    // Each grain draws, in this order: its start, its length, the sign and the size of its speed
    // offset, its amplitude. Four grains at a time, their draws side by side.
    const Float4 maxStartF = Float4::broadcast (static_cast<float> (maxStart)), spanF = Float4::broadcast (static_cast<float> (span));
    const Float4 size = Float4::broadcast (grainSize), half = Float4::broadcast (0.5f), one = Float4::broadcast (1.0f);
    const Float4 sizeJitters = Float4::broadcast (sizeJitter), speedJitters = Float4::broadcast (speedJitter);
    const Float4 ampJitters = Float4::broadcast (ampJitter), signBit = Float4::broadcast (-0.0f);
    int i = 0;

    for (; i + 4 <= numGrains; i += 4)
    {
        int draws[drawsPerGrain][4];

        for (int lane = 0; lane < 4; ++lane)
            for (int d = 0; d < drawsPerGrain; ++d)
                draws[d][lane] = static_cast<int> (drawBits (seed, drawsPerGrain * (i + lane) + d + 1));

        const Float4 offset = (floatsOf (Int4::load (draws[3])) * speedJitters) * half;
        ((floatsOf (Int4::load (draws[0])) * maxStartF).truncateToInt()).store (nextStarts + i);
        ((size - (floatsOf (Int4::load (draws[1])) * sizeJitters) * spanF).truncateToInt()).store (nextLengths + i);
        select (((Int4::load (draws[2]) & Int4::broadcast (0x40000000)) == Int4::broadcast (0x40000000)).asMask(),
                offset, offset ^ signBit).store (speedOffsets + i);
        (one - floatsOf (Int4::load (draws[4])) * ampJitters).store (amplitudes + i);

        const Int4 current = Int4::load (lengths + i);
        (one / select ((current > Int4::broadcast (1)).asMask(), current, Int4::broadcast (1)).toFloat()).store (inverseLengths + i);

        for (int lane = 0; lane < 4; ++lane)
            pending[i + lane] = true;
    }

    for (; i < numGrains; ++i)
    {
        const int k = drawsPerGrain * i;
        nextStarts[i] = static_cast<int> (floatOf (drawBits (seed, k + 1)) * static_cast<float> (maxStart));
        nextLengths[i] = static_cast<int> (grainSize - floatOf (drawBits (seed, k + 2)) * sizeJitter * static_cast<float> (span));
        const bool positive = boolOf (drawBits (seed, k + 3));
        const float offset = floatOf (drawBits (seed, k + 4)) * speedJitter * 0.5f;
        speedOffsets[i] = positive ? offset : -offset;
        amplitudes[i] = 1.0f - floatOf (drawBits (seed, k + 5)) * ampJitter;
        inverseLengths[i] = 1.0f / static_cast<float> (juce::jmax (1, lengths[i]));
        pending[i] = true;
    }

    // The generator goes on from where the draws leave it.
    if (numGrains > 0)
    {
        const int steps = drawsPerGrain * numGrains;
        random.setSeed (static_cast<juce::int64> ((seedSteps.multiplier[steps] * seed + seedSteps.increment[steps]) & seedMask));
    }
}

void GrainCloud::prepare (double newSampleRate)
{
    // A restart still waiting has silenced the history already; at the same rate every region
    // stays valid, so the grains start over where a restart alone starts them.
    if (restartPending && sampleRate == newSampleRate)
        return;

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

juce::AudioBuffer<float> GrainCloud::makeMemoryFor (double newSampleRate) const
{
    const float ratio = static_cast<float> (newSampleRate / sampleRate);
    const auto newHistorySize = sampleRate == newSampleRate ? historySize
                                                            : static_cast<int> (static_cast<float> (historySize) * ratio + 1.0f);

    // Cleared here (every page touched), so that prepare's clearing of it costs nothing. Where
    // prepare keeps the history (a restart waiting at the same rate), the restart has silenced it.
    juce::AudioBuffer<float> memory (1, newHistorySize);
    memory.clear();
    return memory;
}

void GrainCloud::adoptMemory (juce::AudioBuffer<float>& memory) noexcept
{
    if (memory.getNumChannels() > 0)
        std::swap (history, memory);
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

void GrainCloud::restart() noexcept
{
    history.clear();
    writePosition = 0;
    restartPending = true;
}

void GrainCloud::takePendingRestart() noexcept
{
    // The grains go to their starts as the first sample after the restart finds them; a preparation
    // in between at the same rate leaves them be, so it gives the same grains as none.
    for (int i = 0; i < maxGrains; ++i)
        positions[i] = static_cast<float> (starts[i]);

    retriggerPending = true;
    restartPending = false;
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
    if (restartPending)
        takePendingRestart();

    return step (history.getWritePointer (0), input, speedControl);
}

float GrainCloud::step (float* data, float input, float speedControl) noexcept
{
    speed = speedControl;
    const bool takeAtOnce = retriggerPending;

    if (! freeze)
    {
        data[writePosition] = input;
        ++writePosition;
        if (writePosition >= historySize)
            writePosition = 0;
    }

    float sum = 0.0f;

    for (int i = 0; i < numGrains; ++i)
        sum += grainStep (i, data, speedControl, takeAtOnce);

    retriggerPending = false;
    return sum * gain;
}

float GrainCloud::grainStep (int i, const float* data, float commonSpeed, bool takeAtOnce) noexcept
{
    const int size = historySize;
    const float lastIndex = static_cast<float> (size - 1);
    const float* window = hannTable.data();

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
    return amplitudes[i] * w * s;
}

namespace
{
// The history samples at four indices, and the samples after them.
inline void readPairs (const float* data, const int* index, simd::Float4& at, simd::Float4& next) noexcept
{
    using simd::Float4;
    const Float4 ab01 = Float4::interleaveLow (Float4::loadTwo (data + index[0]), Float4::loadTwo (data + index[1]));
    const Float4 ab23 = Float4::interleaveLow (Float4::loadTwo (data + index[2]), Float4::loadTwo (data + index[3]));
    at = Float4::lowHalves (ab01, ab23);
    next = Float4::highHalves (ab01, ab23);
}

// A table's entries at four indices.
inline simd::Float4 gather (const float* table, const int* index) noexcept
{
    return simd::Float4::lanes (table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
}
} // namespace

// A few samples (a block too short for chunks to pay), sample by sample as step() runs them, four
// grains at a time in vector lanes, each lane doing grainStep's arithmetic; the rest one by one.
void GrainCloud::processShort (const float* input, float* output, const float* speedControl, int numSamples) noexcept
{
    using simd::Float4;
    using simd::Int4;

    float* data = history.getWritePointer (0);
    const float* window = hannTable.data();
    const float lastIndexF = static_cast<float> (historySize - 1);
    const Float4 one = Float4::broadcast (1.0f), zero = Float4::broadcast (0.0f), lastEntry = Float4::broadcast (2047.0f);
    const Float4 lastIndex = Float4::broadcast (lastIndexF);
    const int inLanes = numGrains - numGrains % 4;

    for (int n = 0; n < numSamples; ++n)
    {
        speed = speedControl[n];
        const bool takeAtOnce = retriggerPending;

        data[writePosition] = input[n];
        ++writePosition;
        if (writePosition >= historySize)
            writePosition = 0;

        float sum = 0.0f;
        const Float4 commonSpeed = Float4::broadcast (speedControl[n]);

        for (int g = 0; g < inLanes; g += 4)
        {
            const Int4 start = Int4::load (starts + g);
            const Int4 end = start + Int4::load (lengths + g);
            const Float4 sf = start.toFloat(), ef = end.toFloat();
            const Float4 degenerate = andNot (Int4::broadcast (-1).asMask(), (end > start).asMask());
            Float4 p = Float4::load (positions + g);

            const Float4 u = maximum (minimum ((p - sf) * Float4::load (inverseLengths + g), one), zero);
            int w[4], i0[4];
            (u * lastEntry).truncateToInt().store (w);

            p = select ((p >= zero) & (p <= lastIndex), p, zero);
            const Int4 index = p.truncateToInt();
            index.store (i0);
            const Float4 frac = p - index.toFloat();

           #if defined (__GNUC__)
            for (int lane = 0; lane < 4; ++lane)
                __builtin_prefetch (data + juce::jmin (i0[lane] + 64, historySize - 1));
           #endif

            Float4 a, b;

            if ((p >= lastIndex).maskBits() == 0)
            {
                readPairs (data, i0, a, b);
            }
            else
            {
                // At the last index the next sample is the first.
                float at[4], av[4], bv[4];
                p.store (at);

                for (int lane = 0; lane < 4; ++lane)
                {
                    av[lane] = data[i0[lane]];
                    bv[lane] = at[lane] < lastIndexF ? data[i0[lane] + 1] : data[0];
                }

                a = Float4::load (av);
                b = Float4::load (bv);
            }

            const Float4 s = a + frac * (b - a);

            Float4 q = (p + commonSpeed) + Float4::load (speedOffsets + g);

            for (Float4 wrap = andNot (q >= ef, degenerate); wrap.maskBits() != 0; wrap = andNot (q >= ef, degenerate))
                q = select (wrap, (q - ef) + sf, q);

            q = select (degenerate, sf, q);

            std::uint32_t waitingBytes;
            std::memcpy (&waitingBytes, pending + g, sizeof waitingBytes);

            if (waitingBytes != 0)
            {
                const int wrapped = (p > q).maskBits();
                float qs[4];
                q.store (qs);

                for (int lane = 0; lane < 4; ++lane)
                {
                    const int i = g + lane;

                    if (! pending[i] || ! (takeAtOnce || (wrapped >> lane & 1) != 0))
                        continue;

                    if (nextStarts[i] + nextLengths[i] < historySize)
                    {
                        starts[i] = nextStarts[i];
                        lengths[i] = nextLengths[i];
                        qs[lane] = static_cast<float> (nextStarts[i]);
                        inverseLengths[i] = 1.0f / static_cast<float> (juce::jmax (1, nextLengths[i]));
                    }

                    pending[i] = false;
                }

                q = Float4::load (qs);
            }

            q.store (positions + g);

            float terms[4];
            ((Float4::load (amplitudes + g) * gather (window, w)) * s).store (terms);
            sum += terms[0];
            sum += terms[1];
            sum += terms[2];
            sum += terms[3];
        }

        for (int i = inLanes; i < numGrains; ++i)
            sum += grainStep (i, data, speedControl[n], takeAtOnce);

        retriggerPending = false;
        output[n] = sum * gain;
    }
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
    if (restartPending)
        takePendingRestart();

    if (numSamples < minUncheckedChunk && ! freeze)
    {
        processShort (input, output, speedControl, numSamples);
        return;
    }

    // A frozen history needs no chunk bookkeeping: it takes the per-sample step.
    if (freeze)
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

// The lowest of the values, or NaN where one of them is.
static float lowestOrNaN (const float* values, int numValues) noexcept
{
    using simd::Float4;
    Float4 lowest = Float4::broadcast (values[0]);
    Float4 numbers = lowest == lowest;
    int n = 0;

    for (; n + 4 <= numValues; n += 4)
    {
        const Float4 v = Float4::load (values + n);
        lowest = minimum (v, lowest);
        numbers = numbers & (v == v);
    }

    float lanes[4];
    lowest.store (lanes);
    float result = std::min ({ lanes[0], lanes[1], lanes[2], lanes[3] });
    bool allNumbers = numbers.maskBits() == 15;

    for (; n < numValues; ++n)
    {
        result = std::min (result, values[n]);
        allNumbers = allNumbers && ! std::isnan (values[n]);
    }

    return allNumbers ? result : std::numeric_limits<float>::quiet_NaN();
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

    // The chunk's lowest speed; a NaN anywhere makes it NaN, so no grain runs unchecked.
    const float slowest = numSamples >= minUncheckedChunk ? lowestOrNaN (speedControl, numSamples) : 0.0f;

    const bool takeAtOnce = retriggerPending;

    // Rounding may pull a forward step back by up to one unit in the last
    // place of a position (at most size / 2^23); this covers a whole chunk of
    // that twice over, plus the truncation to an index.
    const double drift = 2.0 + numSamples * static_cast<double> (historySize) * (1.0 / 4194304.0);

    // In a short chunk every grain runs checked, which is right everywhere, rather than have its
    // path worked out.
    const auto plain = [&] (int grain)
    {
        return numSamples >= minUncheckedChunk && canRunUnchecked (grain, slowest, drift, firstWrite, numSamples);
    };

    // Four grains at a time (checked when any of them needs it), the rest one by one.
    int i = 0;

    for (; i + 4 <= numGrains; i += 4)
    {
        if (plain (i) && plain (i + 1) && plain (i + 2) && plain (i + 3))
            runFour<false> (i, speedControl, takeAtOnce, firstWrite, numSamples);
        else
            runFour<true> (i, speedControl, takeAtOnce, firstWrite, numSamples);
    }

    for (; i < numGrains; ++i)
    {
        if (plain (i))
            runOne<false> (i, speedControl, takeAtOnce, firstWrite, numSamples);
        else
            runOne<true> (i, speedControl, takeAtOnce, firstWrite, numSamples);
    }

    speed = speedControl[numSamples - 1];
    retriggerPending = false;

    for (int n = 0; n < numSamples; ++n)
        output[n] = chunkSums[n] * gain;
}

// Four grains in the lanes of one vector, each lane doing the arithmetic of the runner it stands
// for (the checked one where any of the four needs it); their terms are then added to each
// sample's sum in grain order. The checked lanes' rare cases (a position outside the history, the
// last index, a read of what the chunk has overwritten) are read lane by lane.
template <bool checked>
void GrainCloud::runFour (int first, const float* speedControl, bool takeAtOnce, int firstWrite, int numSamples) noexcept
{
    using simd::Float4;
    using simd::Int4;

    const float* data = history.getReadPointer (0);
    const float* window = hannTable.data();
    const float lastIndexF = static_cast<float> (historySize - 1);

    int start[4], length[4], empty[4];
    float startF[4], endF[4];
    int waiting = 0;

    const auto setBounds = [&] (int lane)
    {
        startF[lane] = static_cast<float> (start[lane]);
        endF[lane] = static_cast<float> (start[lane] + length[lane]);
        empty[lane] = checked && start[lane] + length[lane] <= start[lane] ? -1 : 0;
    };

    for (int lane = 0; lane < 4; ++lane)
    {
        start[lane] = starts[first + lane];
        length[lane] = lengths[first + lane];
        setBounds (lane);
        waiting |= pending[first + lane] ? 1 << lane : 0;

       #if defined (__GNUC__)
        const float p = positions[first + lane];
        if (p >= 0.0f && p < lastIndexF)
            __builtin_prefetch (data + juce::jmin (static_cast<int> (p) + 64, historySize - 1));
       #endif
    }

    Float4 p = Float4::load (positions + first);
    Float4 inverseLength = Float4::load (inverseLengths + first);
    Float4 sf = Float4::load (startF), ef = Float4::load (endF);
    Float4 degenerate = Int4::load (empty).asMask();
    const Float4 offset = Float4::load (speedOffsets + first);
    const Float4 amplitude = Float4::load (amplitudes + first);
    const Float4 one = Float4::broadcast (1.0f), zero = Float4::broadcast (0.0f), lastEntry = Float4::broadcast (2047.0f);
    const Float4 lastIndex = Float4::broadcast (lastIndexF);
    bool atOnce = takeAtOnce;

    for (int n = 0; n < numSamples; ++n)
    {
        const Float4 u = maximum (minimum ((p - sf) * inverseLength, one), zero);
        int w[4], i0[4];
        (u * lastEntry).truncateToInt().store (w);

        // Outside the history a position reads (and moves on) from 0.
        if (checked)
            p = select ((p >= zero) & (p <= lastIndex), p, zero);

        const Int4 index = p.truncateToInt();
        index.store (i0);
        const Float4 frac = p - index.toFloat();

       #if defined (__GNUC__)
        // Sixteen read streams outrun the hardware prefetcher; fetch a few lines ahead of each,
        // about once a line.
        if ((n & 15) == 0)
            for (int lane = 0; lane < 4; ++lane)
                __builtin_prefetch (data + juce::jmin (i0[lane] + 64, historySize - 1));
       #endif

        // Each grain's sample and the next, read together.
        Float4 a, b;
        int special = 0;

        if (checked)
        {
            // At the last index the next sample is the first; at or ahead of the write head the
            // chunk may have overwritten what the sample must still see.
            const Int4 written = index - Int4::broadcast (firstWrite + n);
            special = (p >= lastIndex).maskBits()
                    | ((written > Int4::broadcast (-1)).asMask() & (written < Int4::broadcast (numSamples - n)).asMask()).maskBits();
        }

        if (special == 0)
        {
            readPairs (data, i0, a, b);
        }
        else
        {
            float positionsNow[4], av[4], bv[4];
            p.store (positionsNow);

            // The history value at j as sample n sees it: indices this chunk writes after n still
            // hold their old value.
            const auto valueAt = [&] (int j)
            {
                const int k = j - firstWrite;
                return k > n && k < numSamples ? overwritten[k] : data[j];
            };

            for (int lane = 0; lane < 4; ++lane)
            {
                av[lane] = valueAt (i0[lane]);
                bv[lane] = positionsNow[lane] < lastIndexF ? valueAt (i0[lane] + 1) : valueAt (0);
            }

            a = Float4::load (av);
            b = Float4::load (bv);
        }

        const Float4 s = a + frac * (b - a);

        Float4 q = (p + Float4::broadcast (speedControl[n])) + offset;

        if (checked)
        {
            for (Float4 wrap = andNot (q >= ef, degenerate); wrap.maskBits() != 0; wrap = andNot (q >= ef, degenerate))
                q = select (wrap, (q - ef) + sf, q);

            q = select (degenerate, sf, q);
        }
        else
        {
            for (Float4 wrap = q >= ef; wrap.maskBits() != 0; wrap = q >= ef)
                q = select (wrap, (q - ef) + sf, q);
        }

        if (waiting != 0)
        {
            if (const int taking = ((p > q).maskBits() | (atOnce ? 15 : 0)) & waiting)
            {
                float qs[4], inverse[4];
                q.store (qs);
                inverseLength.store (inverse);

                for (int lane = 0; lane < 4; ++lane)
                {
                    if ((taking >> lane & 1) == 0)
                        continue;

                    const int g = first + lane;

                    if (nextStarts[g] + nextLengths[g] < historySize)
                    {
                        start[lane] = nextStarts[g];
                        length[lane] = nextLengths[g];
                        setBounds (lane);
                        qs[lane] = startF[lane];
                        inverse[lane] = 1.0f / static_cast<float> (juce::jmax (1, length[lane]));
                    }

                    waiting &= ~(1 << lane);
                }

                q = Float4::load (qs);
                inverseLength = Float4::load (inverse);
                sf = Float4::load (startF);
                ef = Float4::load (endF);
                degenerate = Int4::load (empty).asMask();
            }
        }

        atOnce = false;
        p = q;

        ((amplitude * gather (window, w)) * s).store (fourTerms[n]);
    }

    p.store (positions + first);
    inverseLength.store (inverseLengths + first);

    for (int lane = 0; lane < 4; ++lane)
    {
        starts[first + lane] = start[lane];
        lengths[first + lane] = length[lane];
        pending[first + lane] = (waiting >> lane & 1) != 0;
    }

    // Each sample's sum takes the four terms in grain order; four samples at a time.
    int n = 0;

    for (; n + 4 <= numSamples; n += 4)
    {
        Float4 t0 = Float4::load (fourTerms[n]), t1 = Float4::load (fourTerms[n + 1]);
        Float4 t2 = Float4::load (fourTerms[n + 2]), t3 = Float4::load (fourTerms[n + 3]);
        Float4::transpose (t0, t1, t2, t3);
        (((Float4::load (chunkSums + n) + t0) + t1) + t2 + t3).store (chunkSums + n);
    }

    for (; n < numSamples; ++n)
        chunkSums[n] = chunkSums[n] + fourTerms[n][0] + fourTerms[n][1] + fourTerms[n][2] + fourTerms[n][3];
}

// One grain's terms added to each sample's sum, through the checked runner where it needs one.
template <bool checked>
void GrainCloud::runOne (int i, const float* speedControl, bool takeAtOnce, int firstWrite, int numSamples) noexcept
{
    GrainRunner<checked> grain (*this, i, takeAtOnce, overwritten, firstWrite, numSamples);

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
