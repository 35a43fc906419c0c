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

    GrainCloud();

    // Per-block settings; regenerates the grains' regions, offsets and
    // amplitudes when count, size or a jitter changed (speed alone does not).
    // Window, gain and freeze take the engine's fixed values (Hann, 1, off).
    void setBlockSettings (int grainCount, float grainSizeSamples, float newSpeed,
                           float newSizeJitter, float newSpeedJitter, float newAmpJitter);

    // Draws new waiting regions, offsets and amplitudes from the given generator.
    void regenerate (juce::Random& random) noexcept;

    // Rescales history and lengths when the rate changed; clears the history
    // and zeroes the write position and all starts.
    void prepare (double newSampleRate);

    float processSample (float input, float speedControl) noexcept;

    // Whole block, with the same result as processSample on each sample in
    // turn; input and output may be the same array.
    void process (const float* input, float* output, const float* speedControl, int numSamples) noexcept;

    // The block path works through chunks of at most chunkSize samples;
    // blocks shorter than minChunkedBlock run sample by sample.
    static constexpr int chunkSize = 256;
    static constexpr int minChunkedBlock = 16;

    // Shared window tables, filled once per process before any cloud runs.
    static std::array<float, tableSize> hannTable;
    static std::array<float, tableSize> triTable;

    int historySize = 176400;
    juce::AudioBuffer<float> history { 1, 176400 };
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
    bool retrigger = true;
    int numGrains = 8;
    int windowShape = 0;
    float grainSize = 441.0f;
    float speed = 1.0f;
    float sizeJitter = 0.0f;
    float speedJitter = 0.0f;
    float ampJitter = 0.0f;
    float gain = 1.0f;
    bool freeze = false;

private:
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
