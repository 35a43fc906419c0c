/*
 * Synthesises four kinds of musical test material as stereo buffers of any rate and length; make
 * picks one by Kind and name labels it. Each generator mixes its sounds in through addVoice, which
 * calls a per-sample function of the time since the sound's start. Drums and speech then pass
 * through master's soft clip. Every random draw comes from a juce::Random with a fixed seed, so
 * the same rate and length give the same samples on every call.
 */
#include "ProgramSignals.h"

#include <cmath>

namespace programsignals
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double sixteenth = 0.125; // seconds, at 120 bpm

/** Soft-clips the buffer's peaks as a mix bus would before the material reaches an effect: the
    highest sample is driven to drive, then through tanh. */
void master (juce::AudioBuffer<float>& buffer, double drive)
{
    // The peak is scaled to drive before tanh. With a peak of 0.5 and drive 5 the scale is 10, so
    // the loudest sample leaves at tanh 5, just under 1, while quiet ones pass almost linearly.
    const double scale = drive / buffer.getMagnitude (0, buffer.getNumSamples());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (c, n, (float) std::tanh (scale * buffer.getSample (c, n)));
}

/** Adds voice (a function of the time since its start) from start on, scaled per channel. */
template <typename Voice>
void addVoice (juce::AudioBuffer<float>& out, double rate, int start, double seconds, float left, float right, Voice&& voice)
{
    const int length = (int) (seconds * rate);

    // The voice is called once per sample in order, so lambdas that keep a phase or a last value
    // advance one sample per call. Samples past the buffer's end are dropped, and the buffer needs
    // two channels.
    for (int n = 0; n < length && start + n < out.getNumSamples(); ++n)
    {
        const float v = voice ((double) n / rate);
        out.addSample (0, start + n, v * left);
        out.addSample (1, start + n, v * right);
    }
}

juce::AudioBuffer<float> drumLoop (double rate, int numSamples)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    juce::Random random (27);

    // s counts sixteenths of 0.125 s, so 16 steps make a 2 s bar: kicks on steps 0, 8 and 10,
    // snares on 4 and 12, and hats on every even step.
    for (int s = 0; s * sixteenth * rate < numSamples; ++s)
    {
        const int start = (int) std::lround (s * sixteenth * rate);
        const int inBar = s % 16;

        if (inBar == 0 || inBar == 8 || inBar == 10)
            addVoice (out, rate, start, 0.4, 1.0f, 1.0f, [phase = 0.0, rate] (double t) mutable
            {
                // The pitch falls from 135 Hz towards 45 Hz. Phase is accumulated because the
                // frequency changes on every sample.
                phase += twoPi * (45.0 + 90.0 * std::exp (-t / 0.04)) / rate;
                return (float) (std::sin (phase) * std::exp (-t / 0.15));
            });

        if (inBar == 4 || inBar == 12)
            addVoice (out, rate, start, 0.3, 0.9f, 1.0f, [&random] (double t)
            {
                return (float) ((random.nextFloat() * 2.0f - 1.0f) * 0.6 * std::exp (-t / 0.07)
                                + 0.4 * std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.04));
            });

        if (inBar % 2 == 0)
            addVoice (out, rate, start, 0.08, 1.0f, 0.6f, [&random, last = 0.0f] (double t) mutable
            {
                const float white = random.nextFloat() * 2.0f - 1.0f;
                const float high = white - last; // first difference: the hiss of a hat
                last = white;
                return (float) (high * 0.25 * std::exp (-t / 0.02));
            });
    }

    master (out, 5.0);
    return out;
}

juce::AudioBuffer<float> pad (double rate, int numSamples)
{
    juce::AudioBuffer<float> out (2, numSamples);
    const double notes[] = { 110.0, 220.0, 261.63, 329.63, 392.0 }; // A minor seventh

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < numSamples; ++n)
        {
            const double t = (double) n / rate;
            double v = 0.0;

            for (const auto f : notes)
                for (int k = 1; k <= 8; ++k)
                    v += std::sin (twoPi * f * k * (c == 0 ? 0.997 : 1.003) * t + k) / k;

            // Each note sums 8 harmonics at 1/k with a phase offset of k. The left channel is
            // tuned 0.3% flat and the right 0.3% sharp, and all of it fades in over 0.5 s.
            out.setSample (c, n, (float) (v * std::min (1.0, t / 0.5)));
        }

    return out;
}

/** A two-pole resonance at a frequency with a bandwidth, unit gain at its peak. */
struct Resonator
{
    double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;

    void set (double frequency, double bandwidth, double rate)
    {
        // At 44100 Hz a 90 Hz bandwidth gives r of about 0.9936 and a gain of about 0.0064, with
        // the poles at radius r and angle 2 pi frequency / rate.
        const double r = std::exp (-juce::MathConstants<double>::pi * bandwidth / rate);
        a1 = 2.0 * r * std::cos (twoPi * frequency / rate);
        a2 = -r * r;
        gain = 1.0 - r;
    }

    double process (double x)
    {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

juce::AudioBuffer<float> speech (double rate, int numSamples)
{
    // Syllables of a voiced pulse train through three vowel formants, some opened by a fricative hiss,
    // with pauses between words: the rhythm and spectrum of a voice, in mono.
    static const double vowels[][3] = { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 300, 870, 2240 },
                                        { 530, 1840, 2480 }, { 570, 840, 2410 } };
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    juce::Random random (11);
    double t = 0.05;
    int syllable = 0;

    while (t * rate < numSamples)
    {
        // Random draws happen in a fixed order: length, pitch, vowel, hiss, then the hiss samples,
        // then the gap. Adding a draw anywhere changes every later syllable.
        const double length = 0.12 + 0.16 * random.nextDouble();
        const double pitch = 105.0 + 60.0 * random.nextDouble();
        const auto& formants = vowels[random.nextInt (5)];
        const bool hiss = random.nextInt (3) == 0;
        Resonator f1, f2, f3;
        f1.set (formants[0], 90.0, rate);
        f2.set (formants[1], 110.0, rate);
        f3.set (formants[2], 150.0, rate);
        double phase = 0.0, lastNoise = 0.0;
        const int start = (int) (t * rate);

        addVoice (out, rate, start, length + 0.06, 1.0f, 1.0f, [&] (double s)
        {
            // A 20 ms attack, then a 50 ms fade that reaches zero at length + 0.06, the end of the
            // voice.
            const double envelope = std::min (1.0, s / 0.02) * std::max (0.0, std::min (1.0, (length + 0.06 - s) / 0.05));
            phase += (pitch * (1.0 - 0.25 * s / length)) / rate;
            phase -= std::floor (phase);
            const double pulse = 1.0 - 2.0 * phase; // falling saw: the glottis' bright buzz
            const double voiced = f1.process (pulse) * 1.0 + f2.process (pulse) * 0.6 + f3.process (pulse) * 0.3;
            double noise = 0.0;

            if (hiss && s < 0.07)
            {
                const double white = random.nextDouble() * 2.0 - 1.0;
                noise = (white - lastNoise) * 0.05 * (1.0 - s / 0.07);
                lastNoise = white;
            }

            return (float) (voiced * envelope * (s < 0.07 && hiss ? s / 0.07 : 1.0) + noise);
        });

        // The next syllable starts 0.03 to 0.13 s after this one's length, but this voice runs
        // 0.06 s past that length. Neighbours can therefore overlap by up to 0.03 s, and addVoice
        // sums them.
        t += length + 0.03 + 0.1 * random.nextDouble();

        if (++syllable % 4 == 0)
            t += 0.35; // between words
    }

    master (out, 2.5);
    return out;
}

juce::AudioBuffer<float> bassLine (double rate, int numSamples)
{
    // Plucked eighth notes of a band-limited saw, each darkening as it decays.
    const double notes[] = { 55.0, 55.0, 65.41, 55.0, 41.2, 49.0, 55.0, 73.42,
                             55.0, 55.0, 82.41, 73.42, 65.41, 55.0, 49.0, 41.2 };
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    constexpr double eighth = 2.0 * sixteenth;

    for (int i = 0; i * eighth * rate < numSamples; ++i)
    {
        const double f = notes[i % 16];
        // Harmonics stop near 3000 Hz and at 40 at most: 55 Hz gets 40, while 82.41 Hz gets 36,
        // whose top is about 2967 Hz.
        const int harmonics = (int) std::min (40.0, 3000.0 / f);
        addVoice (out, rate, (int) std::lround (i * eighth * rate), eighth, 1.0f, 1.0f, [f, harmonics] (double t)
        {
            double v = 0.0;
            const double brightness = 1.0 + 40.0 * t; // higher harmonics fade first

            for (int k = 1; k <= harmonics; ++k)
                v += std::sin (twoPi * f * k * t) / (k + (k - 1) * brightness);

            // A 4 ms attack, a 0.35 s decay, and a 10 ms fade that reaches zero at the end of the
            // eighth note.
            const double envelope = std::min (1.0, t / 0.004) * std::exp (-t / 0.35) * std::min (1.0, (eighth - t) / 0.01);
            return (float) (v * envelope);
        });
    }

    return out;
}
} // namespace

juce::AudioBuffer<float> make (Kind kind, double sampleRate, int numSamples)
{
    switch (kind)
    {
        case Kind::drums:  return drumLoop (sampleRate, numSamples);
        case Kind::pad:    return pad (sampleRate, numSamples);
        case Kind::speech: return speech (sampleRate, numSamples);
        case Kind::bass:
        // Any value other than the three named kinds gives the bass line, and name labels it bass
        // to match.
        default:           return bassLine (sampleRate, numSamples);
    }
}

const char* name (Kind kind)
{
    switch (kind)
    {
        case Kind::drums:  return "drums";
        case Kind::pad:    return "pad";
        case Kind::speech: return "speech";
        case Kind::bass:
        default:           return "bass";
    }
}
} // namespace programsignals
