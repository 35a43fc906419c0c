#pragma once

// Loudness (ITU-R BS.1770, gated integrated, in LUFS) and true peak (4x oversampled below 96 kHz, in
// dBTP) of stereo buffers, measured by libebur128.

#include <juce_audio_basics/juce_audio_basics.h>

namespace loudness
{
/** The gated integrated loudness of numSamples from start, in LUFS; -200 for silence. */
double integrated (const juce::AudioBuffer<float>& audio, double sampleRate, int start, int numSamples);
double integrated (const juce::AudioBuffer<float>& audio, double sampleRate);

/** The highest true peak of any channel over numSamples from start, in dBTP; -200 for silence. */
double truePeak (const juce::AudioBuffer<float>& audio, double sampleRate, int start, int numSamples);
double truePeak (const juce::AudioBuffer<float>& audio, double sampleRate);

/** The highest sample of any channel, in dBFS. */
double samplePeak (const juce::AudioBuffer<float>& audio);

/** Scales audio so its integrated loudness is lufs. */
void setTo (juce::AudioBuffer<float>& audio, double sampleRate, double lufs);
} // namespace loudness
