#pragma once

// Four kinds of programme synthesised at any sample rate, for measuring what the effect does to real
// material: a drum loop, a sustained pad, speech-like syllables (mono) and a bass line (mono), all at
// 120 bpm where they have a beat. Each is the same at every call; its level is left to the caller.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace programsignals
{
enum class Kind
{
    drums,
    pad,
    speech,
    bass
};

juce::AudioBuffer<float> make (Kind kind, double sampleRate, int numSamples);

const char* name (Kind kind);

inline const std::vector<Kind>& all()
{
    static const std::vector<Kind> kinds { Kind::drums, Kind::pad, Kind::speech, Kind::bass };
    return kinds;
}
} // namespace programsignals
