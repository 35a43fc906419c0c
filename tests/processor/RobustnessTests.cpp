/*
 * Checks that the processor survives non-finite parameter values. A BusyEngine sets every
 * parameter to its default, gives each modulation target an LFO source and depth, and turns
 * several effects up. It then feeds quiet stereo noise block by block and fails on any output
 * sample that is not finite or exceeds the bound. Each test measures a reference RMS from an
 * untouched engine and injects NaN or infinities, either into one parameter's raw atomic or into
 * all parameters at once. After restoring the settings and letting the engine settle, it requires
 * the level to return to between 0.7 and 1.4 times the reference.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 256;
constexpr float inputLevel = 0.25f;
// Input noise peaks at 0.25, so any output beyond 16 means state has grown out of hand rather than
// merely been amplified.
constexpr float outputBound = 16.0f;

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Only ranged parameters carry a paramID; any other parameter is skipped and never appears in the
// settings map.
juce::StringArray parameterIDs (MorvaneAudioProcessor& p)
{
    juce::StringArray ids;

    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->paramID);

    return ids;
}

// Every part of the engine in use: both effects mixed, delay feeding back, resonant
// filters, and every target modulated by an LFO.
struct BusyEngine
{
    BusyEngine()
    {
        auto& p = *processor;

        for (const auto& id : parameterIDs (p))
        {
            auto* parameter = p.apvts.getParameter (id);
            // The raw atomics hold values in the parameter's own range, so the normalised default
            // is converted before it is stored.
            float v = parameter->convertFrom0to1 (parameter->getDefaultValue());

            if (id.endsWith ("_Mod_Source"))
                v = (float) (1 + (id.hashCode() & 3));
            else if (id.endsWith ("_Mod_Depth"))
                v = 30.0f;

            settings[id] = v;
        }

        const std::pair<const char*, float> values[] = {
            { "Effects_Mix", 50.0f },          { "Delay_Mix", 40.0f },         { "Delay_Feedback", 50.0f },
            { "Buffer_Filter_Resonance", 30.0f }, { "grainDelay_Filter_Resonance", 30.0f },
            { "Grain_Delay_Size_Jitter", 50.0f }, { "Grain_Delay_Speed_Jitter", 50.0f }, { "Grain_Delay_Amp_Jitter", 50.0f },
        };

        for (const auto& [id, v] : values)
        {
            // Catches a renamed parameter; operator[] would otherwise add an unknown key silently,
            // which restoreAll would then try to look up.
            EXPECT_TRUE (settings.count (id) != 0) << id;
            settings[id] = v;
        }

        // Written before prepareToPlay so the engine prepares with these values already in place.
        restoreAll();
        p.prepareToPlay (rate, blockSize);
    }

    std::atomic<float>& raw (const juce::String& id) { return *processor->apvts.getRawParameterValue (id); }

    void restoreAll()
    {
        for (const auto& [id, v] : settings)
            raw (id).store (v);
    }

    // Processes the given length of noise; false (with a failure) when an output sample is
    // not finite or leaves the bound. sumOfSquares collects the output energy.
    bool run (double seconds, const juce::String& context, double* sumOfSquares = nullptr, int* count = nullptr)
    {
        // Rounds up to whole blocks: 0.3 s at 44100 Hz is 13230 samples, 51.7 blocks, so 52 blocks
        // (13312 samples) run.
        const int blocks = (int) std::ceil (seconds * rate / blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < blockSize; ++n)
                    buffer.setSample (c, n, inputLevel * (2.0f * noise.nextFloat() - 1.0f));

            processor->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
            {
                const float* x = buffer.getReadPointer (c);

                for (int n = 0; n < blockSize; ++n)
                {
                    if (! (std::abs (x[n]) <= outputBound)) // NaN fails too
                    {
                        ADD_FAILURE() << context << ": sample " << x[n] << " in block " << b;
                        return false;
                    }

                    if (sumOfSquares != nullptr)
                    {
                        *sumOfSquares += (double) x[n] * (double) x[n];
                        // count must be non-null whenever sumOfSquares is.
                        ++*count;
                    }
                }
            }
        }

        return true;
    }

    double rms (double seconds, const juce::String& context)
    {
        double sum = 0.0;
        int count = 0;
        run (seconds, context, &sum, &count);
        // count stays 0 only when the very first sample failed; returning 0 then makes the level
        // check fail as well.
        return count > 0 ? std::sqrt (sum / count) : 0.0;
    }

    std::unique_ptr<MorvaneAudioProcessor> processor = std::make_unique<MorvaneAudioProcessor>();
    std::map<juce::String, float> settings;
    // Fixed seed, so each engine hears the same noise sequence.
    juce::Random noise { 20240611 };
};

// Settling after the bad values are gone: longer than the smoothing ramps and one LFO cycle.
constexpr double settleSeconds = 0.3;
constexpr double measureSeconds = 0.2;

double referenceLevel()
{
    BusyEngine reference;
    // Runs past the settling time first, so the measured level is taken in the same settled state
    // the tests measure.
    reference.run (0.1 + settleSeconds, "reference");
    return reference.rms (measureSeconds, "reference");
}
} // namespace

// A host may hand a parameter any float; values that are not finite count as 0 in the engine.
TEST (Robustness, NonFiniteRawValuesNeitherCrashNorPoisonTheEngine)
{
    const double expectedLevel = referenceLevel();
    ASSERT_GT (expectedLevel, 0.01);

    BusyEngine probe;
    const auto ids = parameterIDs (*probe.processor);
    // A fixed count makes adding or removing a parameter fail here, so the loop below is known to
    // cover them all.
    ASSERT_EQ (ids.size(), 70);

    for (const auto& id : ids)
    {
        BusyEngine engine;
        engine.run (0.05, id + " before");

        for (const float bad : { notANumber, inf, -inf })
        {
            const auto context = id + " = " + juce::String (bad);
            // Written straight into the atomic, as a host's raw value would arrive, without going
            // through the parameter object.
            engine.raw (id).store (bad);

            // Once a bad value has produced an out-of-bound sample, the failure is recorded and
            // this ID's remaining bad values are skipped.
            if (! engine.run (0.1, context))
                break;

            engine.restoreAll();
            engine.run (settleSeconds, context + ", restored");
            const double level = engine.rms (measureSeconds, context + ", restored");

            // The grain cloud draws its own random numbers, so only the level is compared.
            EXPECT_GT (level, 0.7 * expectedLevel) << context;
            EXPECT_LT (level, 1.4 * expectedLevel) << context;
        }
    }
}

TEST (Robustness, EveryParameterNonFiniteAtOnce)
{
    const double expectedLevel = referenceLevel();

    struct Case
    {
        const char* name;
        bool throughSetValue;
        float value;
    };

    const Case cases[] = {
        { "raw NaN", false, notANumber },   { "raw +inf", false, inf },   { "raw -inf", false, -inf },
        { "setValue NaN", true, notANumber }, { "setValue +inf", true, inf }, { "setValue -inf", true, -inf },
    };

    for (const auto& c : cases)
    {
        BusyEngine engine;
        engine.run (0.05, c.name);

        for (auto* parameter : engine.processor->getParameters())
        {
            // Covers both entry points: setValue takes a normalised value through the parameter
            // object, while the raw path stores into the atomic directly.
            if (c.throughSetValue)
                parameter->setValue (c.value);
            else if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                engine.raw (ranged->paramID).store (c.value);
        }

        // A failed run has already reported itself; its level would say nothing more.
        if (! engine.run (0.1, c.name))
            continue;

        engine.restoreAll();
        engine.run (settleSeconds, juce::String (c.name) + ", restored");
        const double level = engine.rms (measureSeconds, juce::String (c.name) + ", restored");

        EXPECT_GT (level, 0.7 * expectedLevel) << c.name;
        EXPECT_LT (level, 1.4 * expectedLevel) << c.name;
    }
}
