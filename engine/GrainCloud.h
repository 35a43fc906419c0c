#pragma once

#include <array>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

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

    // From now on every regeneration draws from one generator seeded with seed, continuing its
    // sequence, instead of from a new generator seeded from the clock: a run can be repeated.
    void seedRegenerations (juce::int64 seed) noexcept;

    // Takes the rate, rescaling the history and the region lengths when it changed, then resets;
    // at the same rate while a restart is waiting, changes nothing (the restart stands).
    void prepare (double newSampleRate);

    // The history prepare (newSampleRate) leaves, silent, made here so that the caller can make it
    // outside the audio thread's lock. adoptMemory swaps it in, handing back the old one; prepare
    // then neither allocates nor clears anything.
    juce::AudioBuffer<float> makeMemoryFor (double newSampleRate) const;
    void adoptMemory (juce::AudioBuffer<float>& memory) noexcept;

    // Silences the history and moves the write position and every start, current and waiting,
    // to 0. Positions, lengths, offsets and amplitudes keep their values.
    void reset() noexcept;

    // Silences the history and writes it from index 0 again; at the next sample processed, every
    // grain starts over at the beginning of its region and a waiting region is taken at once, as
    // after construction. Regions, offsets, amplitudes and settings keep their values, so nothing
    // is drawn anew.
    void restart() noexcept;

    float processSample (float input, float speedControl) noexcept;

    // Whole block, with the same result as processSample on each sample in
    // turn; input and output may be the same array.
    void process (const float* input, float* output, const float* speedControl, int numSamples) noexcept;

    // While frozen the history is not written; the engine keeps it off.
    void setFreeze (bool shouldFreeze) noexcept { freeze = shouldFreeze; }

    // Lets every grain with a waiting region take it at the next sample instead of at its wrap,
    // as the first sample after construction does.
    void retrigger() noexcept { retriggerPending = true; }

    // The block path works through chunks of at most chunkSize samples; a block shorter than
    // minUncheckedChunk runs sample by sample.
    static constexpr int chunkSize = 256;
    static constexpr int minUncheckedChunk = 16;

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
    bool restartPending = false;
    int numGrains = 8;
    int windowShape = 0;
    float grainSize = minimumJitteredLength;
    float speed = 1.0f;
    float sizeJitter = 0.0f;
    float speedJitter = 0.0f;
    float ampJitter = 0.0f;
    float gain = 1.0f;
    bool freeze = false;
    bool regenerationsSeeded = false;
    juce::Random seededRandom { 0 };

    template <bool checked>
    struct GrainRunner;

    void takePendingRestart() noexcept;
    float step (float* data, float input, float speedControl) noexcept;
    float grainStep (int grain, const float* data, float commonSpeed, bool takeAtOnce) noexcept;
    void processShort (const float* input, float* output, const float* speedControl, int numSamples) noexcept;
    void processChunk (const float* input, float* output, const float* speedControl, int numSamples) noexcept;
    bool canRunUnchecked (int grain, float slowestSpeed, double drift, int firstWrite, int numSamples) const noexcept;
    template <bool checked>
    void runFour (int first, const float* speedControl, bool takeAtOnce, int firstWrite, int numSamples) noexcept;
    template <bool checked>
    void runOne (int grain, const float* speedControl, bool takeAtOnce, int firstWrite, int numSamples) noexcept;
    static void fillTables() noexcept;

    // Block-path scratch: the chunk's per-sample sums, built grain by grain, the history values
    // that the chunk's writes replaced, and four grains' terms of each sample.
    float chunkSums[chunkSize] {};
    float overwritten[chunkSize] {};
    alignas (16) float fourTerms[chunkSize][4] {};
};
