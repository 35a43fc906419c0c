/*
 * Each measurement interleaves the requested span of every channel into a libebur128 meter made
 * for one mode, then reads a single figure from it. Integrated loudness and true peak return -200
 * when the meter cannot be made, fed or read. setTo scales a buffer by the gap between its
 * measured and wanted loudness.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <vector>

namespace loudness
{
namespace
{
struct StateDeleter
{
    // ebur128_destroy takes the address of a pointer; the deleter passes its own copy.
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};

using State = std::unique_ptr<ebur128_state, StateDeleter>;

/** A meter of the buffer's channels that has taken numSamples from start. */
State measure (const juce::AudioBuffer<float>& audio, double sampleRate, int start, int numSamples, int mode)
{
    const auto channels = (unsigned int) audio.getNumChannels();
    State state (ebur128_init (channels, (unsigned long) std::lround (sampleRate), mode));

    if (state == nullptr)
        return state;

    // Frames go in chunks of 8192 through one reused buffer: 20000 samples feed 8192, 8192 and
    // 3616 frames.
    constexpr int chunk = 8192;
    std::vector<float> interleaved ((size_t) chunk * channels);

    for (int done = 0; done < numSamples; done += chunk)
    {
        const int frames = std::min (chunk, numSamples - done);

        for (int n = 0; n < frames; ++n)
            for (unsigned int c = 0; c < channels; ++c)
                interleaved[(size_t) n * channels + c] = audio.getSample ((int) c, start + done + n);

        if (ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) frames) != EBUR128_SUCCESS)
            return nullptr;
    }

    return state;
}

double toDecibels (double gain)
{
    // 1e-10 is exactly -200 dB, so the floor meets the smallest value above it; a gain of 0.5
    // gives about -6.02.
    return gain > 1.0e-10 ? 20.0 * std::log10 (gain) : -200.0;
}
} // namespace

double integrated (const juce::AudioBuffer<float>& audio, double sampleRate, int start, int numSamples)
{
    const auto state = measure (audio, sampleRate, start, numSamples, EBUR128_MODE_I);
    // A meter whose gate let no block through reports minus infinity, which the finiteness check
    // turns into -200.
    double lufs = -HUGE_VAL;

    if (state == nullptr || ebur128_loudness_global (state.get(), &lufs) != EBUR128_SUCCESS || ! std::isfinite (lufs))
        return -200.0;

    return lufs;
}

double integrated (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    return integrated (audio, sampleRate, 0, audio.getNumSamples());
}

double truePeak (const juce::AudioBuffer<float>& audio, double sampleRate, int start, int numSamples)
{
    const auto state = measure (audio, sampleRate, start, numSamples, EBUR128_MODE_TRUE_PEAK);
    double highest = 0.0;

    if (state == nullptr)
        return -200.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        double peak = 0.0;

        if (ebur128_true_peak (state.get(), (unsigned int) c, &peak) == EBUR128_SUCCESS)
            highest = std::max (highest, peak);
    }

    // Peaks are linear and start at 0, so silence, or a meter with no readable channel, gives 0
    // and then -200 dB.
    return toDecibels (highest);
}

double truePeak (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    return truePeak (audio, sampleRate, 0, audio.getNumSamples());
}

double samplePeak (const juce::AudioBuffer<float>& audio)
{
    return toDecibels (audio.getMagnitude (0, audio.getNumSamples()));
}

void setTo (juce::AudioBuffer<float>& audio, double sampleRate, double lufs)
{
    const auto current = integrated (audio, sampleRate);
    // At -20 LUFS aiming for -14 the gain is 10^(6/20), about 2.0. Silence measures -200, and its
    // zeros stay zero however large the gain.
    audio.applyGain ((float) std::pow (10.0, (lufs - current) / 20.0));
}
} // namespace loudness
