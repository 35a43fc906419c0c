/*
 * Engine owns one processor and points it at its own FakePlayHead. It writes a plain signal path
 * into every parameter and then prepares the processor, so a test can process blocks at once or
 * change settings first. set writes parameters in their own units; process and run push blocks
 * through; control and lfo then read channel 0 of the internal buffers that block left behind.
 */
#pragma once

// The frame driven through a real processor: one processor headless with a fake play head, the
// settings of a plain signal path, and test signals.

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/SyncTranslator.h"
#include "tests/support/AudioRunSupport.h"

#include <memory>
#include <optional>

namespace frametest
{
using audiorun::allFinite;
using audiorun::identical;
using audiorun::noise;

inline constexpr double halfPi = 1.5707963267948966;

class FakePlayHead : public juce::AudioPlayHead
{
public:
    // With reportsPosition false the host reports no position at all. Otherwise the tempo appears
    // only once set, and the time signature is always given.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return {};

        PositionInfo info;

        if (tempo.has_value())
            info.setBpm (*tempo);

        info.setTimeSignature (TimeSignature { 7, 8 });
        return info;
    }

    bool reportsPosition = true;
    std::optional<double> tempo;
};

inline float fastCos (float t) { return vesklib::fastCos (t); }

inline float periodMs (int index, float tempo)
{
    // Indices outside 0..24 fall back to a ratio of 1: at 120 bpm that gives 60000 / 120 * 4 =
    // 2000 ms, and a ratio of 2 halves it to 1000 ms.
    const float ratio = (index >= 0 && index <= 24) ? syncRatios[(size_t) index] : 1.0f;
    return ((60000.0f / tempo) * 4.0f) / ratio;
}

inline juce::String lfoId (int lfoNumber, const char* suffix)
{
    // LFOs are numbered from 1 here and from 0 in the parameter IDs.
    return mrv::createLFOParameterUID (suffix, lfoNumber - 1);
}

// One real processor driven headless with a fake play head.
struct Engine
{
    // The tempo and settings are in place before prepareToPlay, so preparation already sees them;
    // pass prepare false to change them first.
    explicit Engine (double rate = 44100.0, int maxBlock = 512, bool prepare = true)
    {
        processor->setPlayHead (&playHead);
        playHead.tempo = 120.0;
        neutralSettings();

        if (prepare)
            processor->prepareToPlay (rate, maxBlock);
    }

    // This runs before the members are destroyed, so the processor drops its pointer before the
    // play head, declared later and destroyed first, goes away.
    ~Engine() { processor->setPlayHead (nullptr); }

    MorvaneAudioProcessor& operator*() { return *processor; }
    MorvaneAudioProcessor* operator->() { return processor.get(); }

    void set (const juce::String& id, float value)
    {
        // Writes the value in the parameter's own range, not 0..1. A wrong ID fails the test but
        // returns only from this helper.
        auto* raw = processor->apvts.getRawParameterValue (id);
        ASSERT_NE (raw, nullptr) << id;
        raw->store (value);
    }

    // A plain signal path: one repeat at speed 1, the buffer repeat alone, no
    // delay, 0 dB, fully wet, nothing modulated, LFOs sine at 1 Hz.
    void neutralSettings()
    {
        for (auto* parameter : processor->getParameters())
        {
            // Each ranged parameter gets its default in its own range, with modulation sources and
            // depths zeroed. The table and LFO loop below overwrite these, so they must stay after
            // this loop.
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                const auto id = ranged->getParameterID();

                if (id.endsWith ("_Mod_Source") || id.endsWith ("_Mod_Depth"))
                    set (id, 0.0f);
                else
                    set (id, ranged->convertFrom0to1 (ranged->getDefaultValue()));
            }
        }

        const std::pair<const char*, float> values[] = {
            { "Buffer_Size", 30.0f },     { "Buffer_Repeats", 1.0f },  { "Buffer_Speed", 1.0f },
            { "Buffer_Filter_Cutoff", 11000.0f }, { "Buffer_Filter_Resonance", 0.0f }, { "Buffer_Filter_Mode", 0.0f },
            { "grainDelay_Filter_Cutoff", 11000.0f }, { "Effects_Mix", 0.0f }, { "Delay_Time", 60.0f },
            { "Delay_Sync", 0.0f },       { "Delay_Feedback", 0.0f },  { "Delay_Mix", 0.0f },
            { "Output_Amplitude", 0.0f }, { "Dry_Wet", 50.0f },
        };

        for (const auto& [id, value] : values)
            set (id, value);

        for (int k = 1; k <= 4; ++k)
        {
            set (lfoId (k, "Rate"), 1.0f);
            set (lfoId (k, "Synced_Rate"), 3.0f);
            set (lfoId (k, "Sync"), 0.0f);
            set (lfoId (k, "Wave"), 0.0f);
        }
    }

    void process (juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
    }

    // Runs the input through in blocks of the given size and returns the output.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize)
    {
        return audiorun::run (*processor, input, blockSize);
    }

    void runSilence (int numSamples, int blockSize = 512) { run (audiorun::silence (numSamples), blockSize); }

    // member picks one of the processor's internal buffers; the pointer reads channel 0 as the
    // last processed block left it.
    const float* control (juce::AudioBuffer<float> InternalAudioBuffers::*member)
    {
        return (processor->internalBuffers.*member).getReadPointer (0);
    }

    const float* lfo (int lfoNumber) { return processor->internalBuffers.lfoBuffers[(size_t) lfoNumber - 1].getReadPointer (0); }

    std::unique_ptr<MorvaneAudioProcessor> processor = std::make_unique<MorvaneAudioProcessor>();
    FakePlayHead playHead;
};
} // namespace frametest
