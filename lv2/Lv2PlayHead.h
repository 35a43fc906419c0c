#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/**
    The host's transport as the processor reads it: the last time:Position the host sent, kept from
    block to block and advanced by every block while the transport moves (hosts send a position only
    when something changes). Audio thread only.
*/
class Lv2PlayHead : public juce::AudioPlayHead
{
public:
    /** What one time:Position carries; a field the host left out is not set. */
    struct Position
    {
        juce::Optional<double> bpm, speed, barBeat, beat, beatsPerBar;
        juce::Optional<int64_t> bar, frame;
        juce::Optional<int> beatUnit;
    };

    explicit Lv2PlayHead (double sampleRate) noexcept : rate (sampleRate) {}

    /** A position that holds from `framesAgo` frames before the next block (0: from its start). */
    void take (const Position& position, int64_t framesAgo = 0) noexcept;

    /** The transport after `numFrames` more frames. */
    void advance (int64_t numFrames) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double rate;
    bool known = false;
    double bpm = 120.0, speed = 0.0;
    double beatsPerBar = 4.0;
    int beatUnit = 4;
    double beatsInBar = 0.0;   // bar-relative beat
    int64_t bar = 0;
    double beats = 0.0;        // beats since the song's start
    double frame = 0.0;
    bool hasTempo = false, hasBeat = false, hasFrame = false;
};
