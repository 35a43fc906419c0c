/*
 * Keeps the host's transport between time:Position messages. take merges each field that passes a
 * range check into the kept state, and advance moves frame, beats and bar by frames times speed.
 * getPosition turns that state into JUCE's PositionInfo. The flags record which fields have been
 * set, so only those are reported, and nothing is reported before the first take.
 */
#include "lv2/Lv2PlayHead.h"

#include <cmath>

namespace
{
// isfinite comes first, so NaN and infinities fail before either comparison.
bool isSane (double value, double low, double high) noexcept { return std::isfinite (value) && value >= low && value <= high; }
} // namespace

void Lv2PlayHead::take (const Position& p, int64_t framesAgo) noexcept
{
    // Values no host means (NaN, infinities, a tempo of 0) leave what was known.
    if (p.bpm.hasValue() && isSane (*p.bpm, 1.0e-3, 1.0e5))
    {
        bpm = *p.bpm;
        hasTempo = true;
    }

    if (p.speed.hasValue() && isSane (*p.speed, -1.0e3, 1.0e3))
        speed = *p.speed;

    if (p.beatsPerBar.hasValue() && isSane (*p.beatsPerBar, 1.0e-3, 1.0e4))
        beatsPerBar = *p.beatsPerBar;

    if (p.beatUnit.hasValue() && *p.beatUnit > 0 && *p.beatUnit <= 256)
        beatUnit = *p.beatUnit;

    if (p.bar.hasValue())
        bar = *p.bar;

    if (p.barBeat.hasValue() && isSane (*p.barBeat, 0.0, 1.0e6))
    {
        beatsInBar = *p.barBeat;
        hasBeat = true;
    }

    if (p.beat.hasValue() && isSane (*p.beat, -1.0e12, 1.0e12))
    {
        beats = *p.beat;
        hasBeat = true;
    }
    else if (p.bar.hasValue() && p.barBeat.hasValue())
    {
        // Derived when no beat came: bar 2, 4 beats per bar and bar beat 1.5 give 9.5.
        beats = (double) bar * beatsPerBar + beatsInBar;
    }

    if (p.frame.hasValue())
    {
        frame = (double) *p.frame;
        hasFrame = true;
    }

    known = true;

    // The position holds at its own frame; the next block starts framesAgo later.
    advance (framesAgo);
}

void Lv2PlayHead::advance (int64_t numFrames) noexcept
{
    if (! known || speed == 0.0 || numFrames == 0)
        return;

    const auto frames = (double) numFrames * speed;
    frame += frames;

    // Beats from frames: 480 frames at 120 bpm and 48000 Hz are 480 * 120 / 2880000 = 0.02 beats.
    const auto beatDelta = frames * bpm / (60.0 * rate);
    beats += beatDelta;
    beatsInBar += beatDelta;

    // Wraps into the bar either way: 4.01 of 4 beats becomes bar + 1 at 0.01, and -0.5 becomes bar
    // - 1 at 3.5.
    if (beatsInBar >= beatsPerBar || beatsInBar < 0.0)
    {
        const auto bars = std::floor (beatsInBar / beatsPerBar);
        bar += (int64_t) bars;
        beatsInBar -= bars * beatsPerBar;
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Lv2PlayHead::getPosition() const
{
    if (! known)
        return {};

    PositionInfo info;
    info.setIsPlaying (speed != 0.0);

    if (hasTempo)
        info.setBpm (bpm);

    // A numerator of at least 1: 6.4 beats per bar gives 6, and 0.3 gives 1.
    info.setTimeSignature (TimeSignature { juce::jmax (1, (int) std::lround (beatsPerBar)), beatUnit });

    if (hasFrame)
    {
        info.setTimeInSamples ((int64_t) std::llround (frame));
        info.setTimeInSeconds (frame / rate);
    }

    if (hasBeat)
    {
        // LV2 counts beats of the time signature's unit; JUCE counts quarter notes.
        const auto quarters = 4.0 / (double) beatUnit;
        // With a beat unit of 8, quarters is 0.5, so beat 6 is quarter note 3.
        info.setPpqPosition (beats * quarters);
        info.setPpqPositionOfLastBarStart ((beats - beatsInBar) * quarters);
        info.setBarCount (bar);
    }

    return info;
}
