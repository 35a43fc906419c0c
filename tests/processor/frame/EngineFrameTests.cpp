/*
 * Runs a real processor headless and checks its signal engine. The checks cover construction
 * state, the LFO wavetables, mixing and gain arithmetic, smoothing ramps, modulation rules, LFO
 * periods, tempo sync, the delay line and DC blocker, block-size independence and real-time
 * behaviour. The Engine wrapper owns the processor and a FakePlayHead, writes parameter values
 * straight into their atomics in real units, and feeds audio through processBlock in slices. After
 * each block the tests read the per-sample control buffers and LFO outputs, which hold the last
 * block's values, and compare them with figures worked by hand. Many of these checks use exact
 * float equality.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/SyncTranslator.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace
{
// π/2 in double precision. The mix tests pass it to fastCos to get the gain of a side that is
// fully closed.
constexpr double halfPi = 1.5707963267948966;

// A play head whose answers a test sets. With reportsPosition false it gives no position at all;
// with an empty tempo it gives a position without a bpm. The time signature is always 7/8, and the
// tempo test's 90-bpm row shows this leaves sync periods unchanged.
class FakePlayHead : public juce::AudioPlayHead
{
public:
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

float fastCos (float t) { return vesklib::fastCos (t); }

// Sync period in ms: a 4-beat bar at the tempo, divided by the ratio stored for the index. At 120
// bpm the bar is 2000 ms, so index 8 with ratio 4 gives 500 ms. An index outside 0 to 24 uses
// ratio 1 and returns the whole bar.
float periodMs (int index, float tempo)
{
    const float ratio = (index >= 0 && index <= 24) ? syncRatios[(size_t) index] : 1.0f;
    return ((60000.0f / tempo) * 4.0f) / ratio;
}

// Takes LFO numbers 1 to 4, as the tests use them, and passes the 0-based index the id helper
// expects.
juce::String lfoId (int lfoNumber, const char* suffix)
{
    return mrv::createLFOParameterUID (suffix, lfoNumber - 1);
}

// One real processor driven headless with a fake play head.
struct Engine
{
    // Attaches the play head and applies neutral settings before prepare, so prepare sees them.
    // With prepare false a test can change settings first and call prepareToPlay itself. The
    // synced-LFO tests need this so their first sample reads phase 0.
    explicit Engine (double rate = 44100.0, int maxBlock = 512, bool prepare = true)
    {
        processor->setPlayHead (&playHead);
        playHead.tempo = 120.0;
        neutralSettings();

        if (prepare)
            processor->prepareToPlay (rate, maxBlock);
    }

    // playHead is declared after processor and so is destroyed first. Detaching it here means the
    // processor never holds a pointer to a destroyed play head.
    ~Engine() { processor->setPlayHead (nullptr); }

    MorvaneAudioProcessor& operator*() { return *processor; }
    MorvaneAudioProcessor* operator->() { return processor.get(); }

    // Writes the raw value in the parameter's own units (ms, Hz, percent or index), not 0 to 1,
    // and bypasses host notification. The engine picks the value up at its next block. A missing
    // id fails the test and returns early.
    void set (const juce::String& id, float value)
    {
        auto* raw = processor->apvts.getRawParameterValue (id);
        ASSERT_NE (raw, nullptr) << id;
        raw->store (value);
    }

    // A plain signal path: one repeat at speed 1, the buffer repeat alone, no
    // delay, 0 dB, fully wet, nothing modulated, LFOs sine at 1 Hz.
    void neutralSettings()
    {
        // Every modulation source and depth is set to 0, so nothing is modulated. Every other
        // parameter goes back to its default, converted from normalised form into real units.
        for (auto* parameter : processor->getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                const auto id = ranged->getParameterID();

                if (id.endsWith ("_Mod_Source") || id.endsWith ("_Mod_Depth"))
                    set (id, 0.0f);
                else
                    set (id, ranged->convertFrom0to1 (ranged->getDefaultValue()));
            }
        }

        // Both filter cutoffs at 11000 Hz equal the cutoff smoothers' construction value, so no
        // cutoff ramp runs after prepare.
        const std::pair<const char*, float> values[] = {
            { "Buffer_Size", 30.0f },     { "Buffer_Repeats", 1.0f },  { "Buffer_Speed", 1.0f },
            { "Buffer_Filter_Cutoff", 11000.0f }, { "Buffer_Filter_Resonance", 0.0f }, { "Buffer_Filter_Mode", 0.0f },
            { "grainDelay_Filter_Cutoff", 11000.0f }, { "Effects_Mix", 0.0f }, { "Delay_Time", 60.0f },
            { "Delay_Sync", 0.0f },       { "Delay_Feedback", 0.0f },  { "Delay_Mix", 0.0f },
            { "Output_Amplitude", 0.0f }, { "Dry_Wet", 50.0f },
        };

        for (const auto& [id, value] : values)
            set (id, value);

        // Each LFO runs free (Sync 0) as a sine (Wave 0) at 1 Hz, with synced rate index 3 ready
        // if a test turns sync on.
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
        // The output starts as a copy of the input, and each slice is processed in place.
        juce::AudioBuffer<float> output (input);

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            // The last slice takes what remains: 6000 samples in blocks of 512 run as eleven
            // blocks of 512 and one of 368.
            const int length = juce::jmin (blockSize, output.getNumSamples() - start);
            // A buffer over output's own channel pointers, starting at start, so processing writes
            // straight into output without a copy.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
            process (view);
        }

        return output;
    }

    // Two channels of silence, used to let ramps and glides settle or to run a block whose
    // controls are then read.
    void runSilence (int numSamples, int blockSize = 512)
    {
        juce::AudioBuffer<float> silence (2, numSamples);
        silence.clear();
        run (silence, blockSize);
    }

    // The first channel of a control buffer, chosen by member pointer. After a block it holds one
    // value per sample of that block, so only the first block-size entries are fresh.
    const float* control (juce::AudioBuffer<float> InternalAudioBuffers::*member)
    {
        return (processor->internalBuffers.*member).getReadPointer (0);
    }

    // LFO numbers are 1-based here too.
    const float* lfo (int lfoNumber) { return processor->internalBuffers.lfoBuffers[(size_t) lfoNumber - 1].getReadPointer (0); }

    // Heap-allocated and reached through operator* and operator->, so an Engine can be used like a
    // pointer to the processor.
    std::unique_ptr<MorvaneAudioProcessor> processor = std::make_unique<MorvaneAudioProcessor>();
    FakePlayHead playHead;
};

// Uniform noise in [-level, level) on two channels; the same seed always yields the same samples.
juce::AudioBuffer<float> noise (int numSamples, int seed, float level = 0.5f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (c, n, (random.nextFloat() * 2.0f - 1.0f) * level);

    return buffer;
}

// A bit-for-bit comparison with memcmp, stricter than ==: +0 and -0 differ, while identical NaN
// patterns compare equal.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (! std::isfinite (buffer.getSample (c, n)))
                return false;

    return true;
}
} // namespace

//==============================================================================
// State from construction until the first block

TEST (EngineState, RecordsHoldTheirConstructionValues)
{
    MorvaneAudioProcessor p;

    // Four LFOs, each with a value record and a pointer record.
    ASSERT_EQ (p.lfoParameters.size(), 4u);
    ASSERT_EQ (p.lfoParametersPointers.size(), 4u);

    for (const auto& lfo : p.lfoParameters)
    {
        EXPECT_EQ (lfo.rateHz, 1.0f);
        EXPECT_EQ (lfo.syncedRateIndex, 0);
        EXPECT_FALSE (lfo.isSynced);
        EXPECT_EQ (lfo.waveIndex, 0);
        EXPECT_EQ (lfo.rateModSource.load(), 0);
        EXPECT_EQ (lfo.rateModDepth, 0.0f);
    }

    // These are the records' own starting values, read before any block copies the parameters in.
    EXPECT_EQ (p.bufferParameters.sizeMs, 20.0f);
    EXPECT_EQ (p.bufferParameters.repeats, 4);
    EXPECT_EQ (p.bufferParameters.speed, 1.0f);
    EXPECT_EQ (p.bufferParameters.cutoff.getCurrentValue(), 11000.0f);
    EXPECT_EQ (p.bufferParameters.cutoff.getTargetValue(), 11000.0f);
    EXPECT_EQ (p.grainDelayParameters.sizeMs, 100.0f);
    EXPECT_EQ (p.grainDelayParameters.speed, 1.0f);
    EXPECT_EQ (p.grainDelayParameters.cutoff.getCurrentValue(), 11000.0f);
    EXPECT_EQ (p.grainDelayParameters.numGrains, 16);
    EXPECT_EQ (p.effectsMixParameters.mix.getCurrentValue(), 0.0f);
    EXPECT_EQ (p.delayParameters.timeMs, 30.0f);
    EXPECT_EQ (p.delayParameters.syncedTimeIndex, 0);
    EXPECT_FALSE (p.delayParameters.isSynced);
    EXPECT_EQ (p.delayParameters.mix.getCurrentValue(), 0.0f);
    EXPECT_EQ (p.outputParameters.gain.getCurrentValue(), 1.0f);
    EXPECT_EQ (p.outputParameters.dryWet.getCurrentValue(), 0.5f);

    // Every target's modulation source starts at 0, which the modulation tests treat as no source.
    const std::atomic<int>* sources[] = {
        &p.bufferParameters.cutoffModSource, &p.bufferParameters.sizeModSource, &p.bufferParameters.repeatsModSource,
        &p.bufferParameters.speedModSource, &p.grainDelayParameters.cutoffModSource, &p.grainDelayParameters.sizeModSource,
        &p.grainDelayParameters.speedModSource, &p.effectsMixParameters.mixModSource, &p.delayParameters.timeModSource,
        &p.delayParameters.feedbackModSource, &p.delayParameters.mixModSource, &p.outputParameters.dryWetModSource,
    };

    for (const auto* source : sources)
        EXPECT_EQ (source->load(), 0);

    EXPECT_EQ (p.bufferParameters.resonance, 0.0f);
    EXPECT_EQ (p.bufferParameters.filterMode, 0);
    EXPECT_EQ (p.grainDelayParameters.sizeJitter, 0.0f);
    EXPECT_EQ (p.grainDelayParameters.speedJitter, 0.0f);
    EXPECT_EQ (p.grainDelayParameters.ampJitter, 0.0f);
    EXPECT_EQ (p.grainDelayParameters.resonance, 0.0f);
    EXPECT_EQ (p.grainDelayParameters.filterMode, 0);
    EXPECT_EQ (p.delayParameters.feedback, 0.0f);

    const float* depths[] = {
        &p.bufferParameters.cutoffModDepth, &p.bufferParameters.sizeModDepth, &p.bufferParameters.repeatsModDepth,
        &p.bufferParameters.speedModDepth, &p.grainDelayParameters.cutoffModDepth, &p.grainDelayParameters.sizeModDepth,
        &p.grainDelayParameters.speedModDepth, &p.effectsMixParameters.mixModDepth, &p.delayParameters.timeModDepth,
        &p.delayParameters.feedbackModDepth, &p.delayParameters.mixModDepth, &p.outputParameters.dryWetModDepth,
    };

    for (const auto* depth : depths)
        EXPECT_EQ (*depth, 0.0f);

    // Every smoother starts at its value with no ramp: before prepare a new target is taken at once.
    struct Smoother
    {
        const char* name;
        juce::SmoothedValue<float>* smoother;
        float start, newTarget;
    };

    // start is the construction value and newTarget any other value. With no ramp, the very next
    // value must already be the new target.
    const Smoother smoothers[] = {
        { "buffer cutoff", &p.bufferParameters.cutoff, 11000.0f, 500.0f },
        { "grain cutoff", &p.grainDelayParameters.cutoff, 11000.0f, 700.0f },
        { "effects mix", &p.effectsMixParameters.mix, 0.0f, 0.75f },
        { "delay mix", &p.delayParameters.mix, 0.0f, 0.5f },
        { "output gain", &p.outputParameters.gain, 1.0f, 0.25f },
        { "dry/wet", &p.outputParameters.dryWet, 0.5f, 0.125f },
    };

    for (const auto& s : smoothers)
    {
        SCOPED_TRACE (s.name);
        EXPECT_EQ (s.smoother->getCurrentValue(), s.start);
        EXPECT_EQ (s.smoother->getTargetValue(), s.start);
        EXPECT_FALSE (s.smoother->isSmoothing());

        s.smoother->setTargetValue (s.newTarget);
        EXPECT_FALSE (s.smoother->isSmoothing());
        EXPECT_EQ (s.smoother->getNextValue(), s.newTarget);
    }

    // Each buffer repeat holds two silent seconds at 44.1 kHz, counters at rest.
    ASSERT_EQ (p.stutters.size(), 2u);

    for (const auto& stutter : p.stutters)
    {
        ASSERT_EQ (stutter.getSlice().getNumChannels(), 1);
        ASSERT_EQ (stutter.getSlice().getNumSamples(), 88200);
        EXPECT_EQ (stutter.getMaxSize(), 88200);
        EXPECT_EQ (stutter.getSampleRate(), 44100.0);
        // 441 samples is a 10 ms slice and 44100 a one-second cycle at the construction rate.
        EXPECT_EQ (stutter.getSliceSize(), 441);
        EXPECT_EQ (stutter.getSpeed(), 1.0f);
        EXPECT_EQ (stutter.getCycleLength(), 44100);
        EXPECT_EQ (stutter.getCounter(), 0);
        EXPECT_FALSE (stutter.isHolding());
        EXPECT_EQ (stutter.getWritePosition(), 0);
        EXPECT_EQ (stutter.getReadPosition(), 0.0f);

        const float* data = stutter.getSlice().getReadPointer (0);
        // Counts zeros over the whole slice, so a single non-zero sample fails.
        EXPECT_EQ (std::count (data, data + 88200, 0.0f), 88200);
    }

    // The rate and period start at 44.1 kHz and the tempo at 120 bpm before any host reports one.
    EXPECT_EQ (p.sampleRate, 44100.0);
    EXPECT_EQ (p.samplePeriod, 1.0 / 44100.0);
    EXPECT_EQ (p.preparedSampleRate, 44100.0);
    EXPECT_EQ (p.bpm, 120.0f);

    for (auto value : p.lfoValues)
        EXPECT_EQ (value, 0.0f);
}

// Checks that the constructor connected every parameter pointer in each record.
TEST (EngineState, EveryPointerIsSetAfterConstruction)
{
    MorvaneAudioProcessor p;

    // Reads a record as a row of std::atomic<float>* values and requires each slot to be non-null.
    // The static_assert checks that the record's size is a whole number of pointers.
    const auto checkRecord = [] (const auto& record, const char* name)
    {
        using Pointer = std::atomic<float>*;
        static_assert (sizeof (record) % sizeof (Pointer) == 0);
        const auto* pointers = reinterpret_cast<const Pointer*> (&record);

        for (size_t i = 0; i < sizeof (record) / sizeof (Pointer); ++i)
            EXPECT_NE (pointers[i], nullptr) << name << " field " << i;
    };

    checkRecord (p.bufferParametersPointers, "buffer");
    checkRecord (p.grainDelayParametersPointers, "grain");
    checkRecord (p.effectsMixParametersPointers, "effects mix");
    checkRecord (p.delayParametersPointers, "delay");
    checkRecord (p.outputParametersPointers, "output");

    for (const auto& lfo : p.lfoParametersPointers)
        checkRecord (lfo, "lfo");
}

// Scratch buffers start at 512 samples: stereo for audio, mono for control and LFO buffers.
TEST (EngineState, BuffersAndObjectsAreSizedForTheDefaultRate)
{
    MorvaneAudioProcessor p;
    auto& ib = p.internalBuffers;

    EXPECT_EQ (ib.numChannels, 2);
    EXPECT_EQ (ib.numLFOs, 4);
    ASSERT_EQ (ib.lfoBuffers.size(), 4u);

    for (auto* b : { &ib.dryBuffer, &ib.repeatBuffer, &ib.grainBuffer })
    {
        EXPECT_EQ (b->getNumChannels(), 2);
        EXPECT_EQ (b->getNumSamples(), 512);
    }

    for (auto* b : { &ib.bufferSizeControl, &ib.repeatsControl, &ib.bufferSpeedControl, &ib.bufferCutoffControl,
                     &ib.grainSpeedControl, &ib.grainCutoffControl, &ib.effectsMixControl,
                     &ib.effectsMixComplementControl, &ib.delayTimeControl, &ib.feedbackControl, &ib.delayMixControl,
                     &ib.outputGainControl, &ib.dryWetControl, &ib.lfoBuffers[0], &ib.lfoBuffers[3] })
    {
        EXPECT_EQ (b->getNumChannels(), 1);
        EXPECT_EQ (b->getNumSamples(), 512);
    }

    // The second channel of the dry copy starts silent.
    for (int n = 0; n < 512; ++n)
        ASSERT_EQ (ib.dryBuffer.getSample (1, n), 0.0f);

    ASSERT_EQ (p.delayLines.size(), 2u);

    for (const auto& line : p.delayLines)
    {
        // 48510 samples is 1.1 seconds at 44.1 kHz, the same rate × 1.1 rule the re-prepare test
        // checks.
        EXPECT_EQ (line.getMemory().size(), 48510u);
        EXPECT_EQ (line.getWriteIndex(), 0);
        // The delay smoother starts at 1000 samples, the point the first-block glide test starts
        // from.
        EXPECT_EQ (line.getSmoother().current, 1000.0f);
    }

    ASSERT_EQ (p.stutters.size(), 2u);

    for (const auto& stutter : p.stutters)
    {
        EXPECT_EQ (stutter.getMaxSize(), 88200);
        EXPECT_EQ (stutter.getSlice().getNumSamples(), 88200);
        EXPECT_FALSE (stutter.isHolding());
    }

    // One grain cloud and one DC blocker per channel, and one LFO per LFO number.
    EXPECT_EQ (p.grainClouds.size(), 2u);
    EXPECT_EQ (p.dcFilters.size(), 2u);
    EXPECT_EQ (p.lfoBank.size(), 4u);
}

//==============================================================================
// Wavetables

TEST (EngineWavetables, FixedTablesHoldTheirKeyEntries)
{
    // Checks the fixed wavetables: 7 tables of 1024 entries, with waves 0 to 4 checked at key
    // points.
    MorvaneAudioProcessor p;

    struct Entry
    {
        int wave, index;
        float expected;
    };

    // Wave 0 is a sine, 1 at a quarter and -1 at three quarters. Wave 1 is a square that switches
    // from +1 to -1 at entry 512. Wave 2 is a saw rising from -1 in steps of 1/512, and wave 3 the
    // same saw falling from +1. Wave 4 is a triangle moving in steps of 1/256, crossing 0 at
    // entries 256 and 768.
    const Entry entries[] = {
        { 0, 0, 0.0f }, { 0, 256, 1.0f }, { 0, 768, -1.0f }, { 0, 512, (float) std::sin (512.0 * (2.0 * juce::MathConstants<double>::pi / 1024.0)) },
        { 1, 0, 1.0f }, { 1, 511, 1.0f }, { 1, 512, -1.0f }, { 1, 1023, -1.0f },
        { 2, 0, -1.0f }, { 2, 512, 0.0f }, { 2, 1023, 1.0f - 1.0f / 512.0f },
        { 3, 0, 1.0f }, { 3, 512, 0.0f }, { 3, 1023, -(1.0f - 1.0f / 512.0f) },
        { 4, 0, -1.0f }, { 4, 256, 0.0f }, { 4, 511, 1.0f - 1.0f / 256.0f }, { 4, 512, 1.0f }, { 4, 768, 0.0f },
        { 4, 1023, -(1.0f - 1.0f / 256.0f) },
    };

    for (const auto& lfo : p.lfoBank)
    {
        ASSERT_EQ (lfo.getNumTables(), 7);

        for (int wave = 0; wave < lfo.getNumTables(); ++wave)
            ASSERT_EQ (lfo.getTable (wave).size(), 1024u);

        for (const auto& e : entries)
            EXPECT_EQ (lfo.getTable (e.wave)[(size_t) e.index], e.expected)
                << "wave " << e.wave << " entry " << e.index;

        // sin(π) computed in floating point is a tiny non-zero value, and the table keeps it
        // rather than forcing 0.
        EXPECT_NE (lfo.getTable (0)[512], 0.0f);

        // The square never reaches 0, the rising saw never reaches +1 and the falling saw never
        // reaches -1: each stops one step short.
        for (int i = 0; i < 1024; ++i)
        {
            EXPECT_NE (lfo.getTable (1)[(size_t) i], 0.0f);
            EXPECT_NE (lfo.getTable (2)[(size_t) i], 1.0f);
            EXPECT_NE (lfo.getTable (3)[(size_t) i], -1.0f);
        }

        // A fresh LFO sits at phase 0 with no increment and no wraps counted.
        EXPECT_EQ (lfo.getPhase(), 0.0f);
        EXPECT_EQ (lfo.getIncrement(), 0.0f);
        EXPECT_EQ (lfo.getPreviousPhase(), 0.0f);
        EXPECT_EQ (lfo.getStepCounter(), 0);
    }
}

// Tables 0 to 4 are equal across processors. Random tables 5 and 6 differ between processors,
// between the two waves, and between the LFOs of one processor.
TEST (EngineWavetables, RandomTablesDifferWhileTheOthersAreShared)
{
    MorvaneAudioProcessor first, second;

    for (size_t k = 0; k < 4; ++k)
    {
        for (size_t wave = 0; wave < 5; ++wave)
            EXPECT_EQ (first.lfoBank[k].getTable ((int) wave), second.lfoBank[k].getTable ((int) wave));

        EXPECT_NE (first.lfoBank[k].getTable ((int) 5), second.lfoBank[k].getTable ((int) 5));
        EXPECT_NE (first.lfoBank[k].getTable ((int) 6), second.lfoBank[k].getTable ((int) 6));
        EXPECT_NE (first.lfoBank[k].getTable ((int) 5), first.lfoBank[k].getTable ((int) 6));
    }

    EXPECT_NE (first.lfoBank[0].getTable ((int) 5), first.lfoBank[1].getTable ((int) 5));

    for (const auto& lfo : first.lfoBank)
    {
        for (float v : lfo.getTable (5))
        {
            EXPECT_GE (v, -1.0f);
            EXPECT_LE (v, 1.0f);
        }

        // Smooth random: points every 16 entries, straight steps between them, closing on entry 0.
        const auto& t = lfo.getTable (6);

        // Rebuilds each 16-entry segment by repeatedly adding a sixteenth of the gap to the next
        // key point, and requires an exact match. The last segment, from entry 1008, heads for
        // entry 0.
        for (int key = 0; key < 1024; key += 16)
        {
            const float next = t[(size_t) ((key + 16) % 1024)];
            const float step = (next - t[(size_t) key]) * 0.0625f;
            float expected = t[(size_t) key];

            for (int i = key + 1; i < key + 16; ++i)
            {
                expected = expected + step;
                ASSERT_EQ (t[(size_t) i], expected) << "entry " << i;
            }
        }

        // Halfway through the first segment, entry 8 lies midway between entries 0 and 16.
        EXPECT_NEAR (t[8], 0.5f * (t[0] + t[16]), 1.0e-6f);
        // One more step past entry 1023 lands on entry 0, so the wave closes its cycle without a
        // jump.
        EXPECT_NEAR (t[1023] + (t[0] - t[1008]) * 0.0625f, t[0], 1.0e-6f);
    }
}

// seedRandomWaves gives both processors the same random waves for seed 77 and different ones for
// 78, and leaves the sine table as it was.
TEST (EngineWavetables, SeededRandomWavesRepeatAndKeepTheOthers)
{
    MorvaneAudioProcessor first, second;
    const auto sineBefore = first.lfoBank[2].getTable (0);
    first.lfoBank[2].seedRandomWaves (77);
    second.lfoBank[2].seedRandomWaves (77);

    for (int wave : { 5, 6 })
        EXPECT_EQ (first.lfoBank[2].getTable (wave), second.lfoBank[2].getTable (wave)) << wave;

    EXPECT_NE (first.lfoBank[2].getTable (5), first.lfoBank[2].getTable (6));
    EXPECT_EQ (first.lfoBank[2].getTable (0), sineBefore);

    second.lfoBank[2].seedRandomWaves (78);
    EXPECT_NE (first.lfoBank[2].getTable (5), second.lfoBank[2].getTable (5));
}

//==============================================================================
// Mixing arithmetic

TEST (EngineMix, FastCosIsTheEqualPowerPolynomial)
{
    // The polynomial gives exactly 1 at 0 and a small remainder of 5 × 2^-20 at π/2 instead of 0.
    // At π/4 it lies above the true cosine.
    EXPECT_EQ (fastCos (0.0f), 1.0f);
    EXPECT_EQ (fastCos ((float) halfPi), 5.0f * std::ldexp (1.0f, -20));
    EXPECT_GT (fastCos ((float) (halfPi * 0.5)), std::cos ((float) (halfPi * 0.5)));

    // As a pair of crossfade gains at (1 - w)·π/2 and w·π/2, the summed power stays between 0.9997
    // and 1.002 over 1001 steps of w.
    for (int i = 0; i <= 1000; ++i)
    {
        const double w = i / 1000.0;
        const float a = fastCos ((float) ((1.0 - w) * halfPi));
        const float b = fastCos ((float) (w * halfPi));
        const double power = (double) a * a + (double) b * b;
        ASSERT_GE (power, 1.0 - 0.0003) << w;
        ASSERT_LE (power, 1.0 + 0.002) << w;
    }
}

TEST (EngineMix, DryWetGainsFollowThePolynomialCosine)
{
    // The wet signal does not depend on the dry/wet mix, so three engines with
    // only that setting apart see the same wet signal. After the impulse the
    // dry side is silent and the output is the wet signal times its gain.
    struct Case
    {
        float percent;
        float wetGain, dryGain;
    };

    // At 100 % the dry gain is the polynomial's remainder at π/2, not 0. At 50 % both sides take
    // the value at π/4. At 0 % the wet side keeps the remainder.
    const Case cases[] = {
        { 100.0f, 1.0f, fastCos ((float) halfPi) },
        { 50.0f, fastCos ((float) (0.5 * halfPi)), fastCos ((float) (0.5 * halfPi)) },
        { 0.0f, fastCos ((float) halfPi), 1.0f },
    };

    juce::AudioBuffer<float> input (2, 512);
    input.clear();
    // An impulse at sample 100, with a different height on each channel so that a channel swap
    // would show.
    input.setSample (0, 100, 1.0f);
    input.setSample (1, 100, -0.5f);

    std::vector<juce::AudioBuffer<float>> outputs;

    for (const auto& c : cases)
    {
        Engine e;
        // The delay at 50 % mix, 1 ms and 60 % feedback gives the wet signal a decaying tail after
        // the impulse.
        e.set ("Dry_Wet", c.percent);
        e.set ("Delay_Mix", 50.0f);
        e.set ("Delay_Time", 1.0f);
        e.set ("Delay_Feedback", 60.0f);
        // 8192 samples of silence let the 2646-sample dry/wet ramp reach its target, so the gains
        // are constant over the measured block.
        e.runSilence (8192);

        outputs.push_back (e.run (input, 512));

        const float* w = e.control (&InternalAudioBuffers::dryWetControl);

        // The dry/wet control holds the percentage as a fraction on every sample.
        for (int n = 0; n < 512; ++n)
            ASSERT_EQ (w[n], c.percent * 0.01f);
    }

    const auto& wet = outputs[0]; // fully wet: wet + residue x dry

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].percent);

        for (int ch = 0; ch < 2; ++ch)
        {
            // From sample 101 on, the dry input is 0, so each output is the wet signal scaled by
            // its row's wet gain.
            for (int n = 101; n < 512; ++n)
                ASSERT_EQ (outputs[i].getSample (ch, n), cases[i].wetGain * wet.getSample (ch, n)) << n;

            const float dry = input.getSample (ch, 100);
            // At sample 100 the fully wet output still carries the dry remainder, which is removed
            // here to leave the pure wet value.
            const float wetAtImpulse = wet.getSample (ch, 100) - fastCos ((float) halfPi) * dry;
            EXPECT_NEAR (outputs[i].getSample (ch, 100), cases[i].wetGain * wetAtImpulse + cases[i].dryGain * dry,
                         1.0e-6f);
        }
    }

    // The wet tail is still present 200 samples after the impulse, so the checks above were not
    // comparing silence.
    EXPECT_GT (std::abs (wet.getSample (0, 300)), 1.0e-4f);
}

TEST (EngineMix, EffectsCrossfadeIsLinearBeforeTheDelay)
{
    // Copies of each channel's effect objects, taken before the block and run on
    // their own over the same input, give both sides of the crossfade independently.
    const int length = 256;
    const auto input = noise (length, 7);

    for (float percent : { 0.0f, 50.0f, 100.0f })
    {
        SCOPED_TRACE (percent);
        Engine e;
        e.set ("Effects_Mix", percent);
        e.set ("Dry_Wet", 100.0f);
        e.set ("Delay_Time", 1000.0f);
        // Non-default cutoffs and resonances put both filters into the checked path. The three
        // jitters at 0 switch off the grains' size, speed and amplitude variation.
        e.set ("Buffer_Filter_Cutoff", 5000.0f);
        e.set ("Buffer_Filter_Resonance", 20.0f);
        e.set ("Grain_Delay_Size", 30.0f);
        e.set ("Grain_Delay_Speed", 0.75f);
        e.set ("Grain_Delay_Size_Jitter", 0.0f);
        e.set ("Grain_Delay_Speed_Jitter", 0.0f);
        e.set ("Grain_Delay_Amp_Jitter", 0.0f);
        e.set ("grainDelay_Filter_Cutoff", 3000.0f);
        e.set ("grainDelay_Filter_Resonance", 30.0f);
        e.set ("grainDelay_Filter_Mode", 0.0f);
        e.runSilence (4096); // grains take their regions, the cutoff ramps settle

        // Fill the grain histories so that every region has something to play.
        for (size_t c = 0; c < 2; ++c)
        {
            auto& cloud = e->grainClouds[c];
            // One history's worth of noise per channel, seeded 20 or 21, run through the cloud at
            // speed 0.75.
            const auto fill = noise (cloud.getHistorySize(), 20 + (int) c);
            const std::vector<float> speed ((size_t) cloud.getHistorySize(), 0.75f);
            std::vector<float> out ((size_t) cloud.getHistorySize());
            cloud.process (fill.getReadPointer (0), out.data(), speed.data(), cloud.getHistorySize());
        }

        std::vector<Stutter> stutters (e->stutters);
        std::vector<vesklib::StateVariableFilter<float>> bufferFilters (e->bufferFilters);
        std::vector<GrainCloud> clouds (e->grainClouds);
        std::vector<vesklib::StateVariableFilter<float>> grainFilters (e->grainFilters);
        std::vector<vesklib::DCFilter<float>> blockers (e->dcFilters);

        const auto output = e.run (input, length);
        auto& ib = e->internalBuffers;
        // The effects mix as a fraction: 50 % gives 0.5 to the grains and 0.5 to the buffer
        // repeat.
        const float x = percent * 0.01f;

        for (int n = 0; n < length; ++n)
        {
            ASSERT_EQ (ib.effectsMixControl.getSample (0, n), x);
            ASSERT_EQ (ib.effectsMixComplementControl.getSample (0, n), 1.0f - x);
        }

        // Controls in the units the objects take: buffer size 30 ms is 0.03 × 44100 = 1323
        // samples, with one repeat, speed 1, grain speed 0.75 and both cutoffs in Hz.
        const std::vector<float> size ((size_t) length, (30.0f * 0.001f) * 44100.0f), repeats ((size_t) length, 1.0f),
            speed ((size_t) length, 1.0f), grainSpeed ((size_t) length, 0.75f),
            bufferCutoff ((size_t) length, 5000.0f), grainCutoff ((size_t) length, 3000.0f);

        for (size_t c = 0; c < 2; ++c)
        {
            SCOPED_TRACE (c);
            const float* in = input.getReadPointer ((int) c);

            std::vector<float> repeat ((size_t) length), grains ((size_t) length);
            stutters[c].process (in, repeat.data(), size.data(), repeats.data(), speed.data(), length);
            // Resonance passes as a 0-to-1 fraction, 20 % becoming 0.2, with filter mode 0.
            bufferFilters[c].process (repeat.data(), bufferCutoff.data(), length, 20.0f * 0.01f, 0);
            clouds[c].process (in, grains.data(), grainSpeed.data(), length);
            grainFilters[c].process (grains.data(), grainCutoff.data(), length, 30.0f * 0.01f, 0);

            float loudest = 0.0f;

            for (int n = 0; n < length; ++n)
            {
                const float repeatSide = (1.0f - x) * repeat[(size_t) n];
                const float grainSide = x * grains[(size_t) n];
                // loudest tracks the grains before the crossfade, so even at 0 % it shows that
                // they produce sound.
                loudest = std::max (loudest, std::abs (grains[(size_t) n]));

                ASSERT_EQ (ib.repeatBuffer.getSample ((int) c, n), repeatSide) << n;
                ASSERT_EQ (ib.grainBuffer.getSample ((int) c, n), grainSide) << n;

                // The delay memory is still silent, so the delay passes its input; 0 dB;
                // the DC blocker; fully wet, with the dry residue.
                const float wet = blockers[c].processSample (repeatSide + grainSide);
                ASSERT_EQ (output.getSample ((int) c, n), 1.0f * wet + fastCos ((float) halfPi) * in[n]) << n;
            }

            EXPECT_GT (loudest, 0.1f); // the grains are heard
        }
    }
}

TEST (EngineMix, OutputGainRampsToTheDecibelTarget)
{
    struct Case
    {
        float decibels;
        float gain;
    };

    const Case cases[] = {
        { -70.0f, std::pow (10.0f, -70.0f * 0.05f) }, // 10^-3.5
        { 0.0f, 1.0f },
        { 6.0f, std::pow (10.0f, 6.0f * 0.05f) },
        { -100.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decibels);
        Engine e;
        // One block first, so the gain smoother is prepared and resting at 1.
        e.runSilence (512);

        const float start = e->outputParameters.gain.getCurrentValue();
        ASSERT_EQ (start, 1.0f);

        e.set ("Output_Amplitude", c.decibels);

        std::vector<float> ramp;

        // Six blocks of 512 collect 3072 gain values, more than the 2646-sample ramp.
        for (int block = 0; block < 6; ++block)
        {
            e.runSilence (512);
            const float* g = e.control (&InternalAudioBuffers::outputGainControl);
            ramp.insert (ramp.end(), g, g + 512);
        }

        EXPECT_EQ (e->outputParameters.gain.getTargetValue(), c.gain);

        // The ramp value at index k is start plus (k + 1)/2646 of the distance. Index 1322 gives
        // 1323/2646, one half; index 2645 gives the target and index 2644 falls one step short.
        // With a target of 1 nothing moves, so those checks are skipped.
        if (c.gain != 1.0f)
        {
            EXPECT_NE (ramp[2644], c.gain);
            EXPECT_NEAR (ramp[1322], 0.5f * (start + c.gain), 1.0e-4f);
        }

        EXPECT_EQ (ramp[2645], c.gain);
        EXPECT_EQ (ramp.back(), c.gain);
    }
}

//==============================================================================
// Smoothers after prepare

TEST (EngineSmoothing, RampLengthsFollowThePreparedRate)
{
    // Cutoff ramps last 80 ms, and mix and gain ramps 60 ms, at every prepared rate. That is 3528
    // and 2646 samples at 44.1 kHz, 3840 and 2880 at 48 kHz, 7680 and 5760 at 96 kHz, and 1764 and
    // 1323 at 22.05 kHz.
    struct Case
    {
        double rate;
        int cutoffRamp, mixRamp;
    };

    const Case cases[] = { { 44100.0, 3528, 2646 }, { 48000.0, 3840, 2880 }, { 96000.0, 7680, 5760 }, { 22050.0, 1764, 1323 } };

    struct Target
    {
        const char* id;
        float value;
        juce::AudioBuffer<float> InternalAudioBuffers::*control;
        bool longRamp;
        float expected;
    };

    const Target targets[] = {
        { "Buffer_Filter_Cutoff", 500.0f, &InternalAudioBuffers::bufferCutoffControl, true, 500.0f },
        { "grainDelay_Filter_Cutoff", 700.0f, &InternalAudioBuffers::grainCutoffControl, true, 700.0f },
        { "Delay_Mix", 100.0f, &InternalAudioBuffers::delayMixControl, false, 1.0f },
        { "Output_Amplitude", -70.0f, &InternalAudioBuffers::outputGainControl, false, std::pow (10.0f, -70.0f * 0.05f) },
        { "Dry_Wet", 0.0f, &InternalAudioBuffers::dryWetControl, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Engine e (c.rate, 1024);
        // 16384 samples let the starting ramps settle before the second prepare.
        e.runSilence (16384, 1024);

        // A second prepare starts from the last targets with no ramp in progress.
        e->prepareToPlay (c.rate, 1024);

        for (const auto& t : targets)
            e.set (t.id, t.value);

        // Effects_Mix has no ramp: its first new value is already 1.
        e.set ("Effects_Mix", 100.0f);

        std::vector<std::vector<float>> values (std::size (targets));
        std::vector<float> effectsMix;

        for (int block = 0; block < 10; ++block)
        {
            e.runSilence (1024, 1024);

            for (size_t i = 0; i < std::size (targets); ++i)
            {
                const float* v = e.control (targets[i].control);
                values[i].insert (values[i].end(), v, v + 1024);
            }

            const float* m = e.control (&InternalAudioBuffers::effectsMixControl);
            effectsMix.insert (effectsMix.end(), m, m + 1024);
        }

        for (size_t i = 0; i < std::size (targets); ++i)
        {
            SCOPED_TRACE (targets[i].id);
            // Index length - 1 is the last sample of the ramp; the target must first appear there
            // and not one sample earlier.
            const int length = targets[i].longRamp ? c.cutoffRamp : c.mixRamp;
            EXPECT_NE (values[i][(size_t) length - 2], targets[i].expected);
            EXPECT_EQ (values[i][(size_t) length - 1], targets[i].expected);
        }

        EXPECT_EQ (effectsMix[0], 1.0f);
    }
}

TEST (EngineSmoothing, FirstBlockGlidesFromTheConstructionValues)
{
    Engine e;
    e.set ("Delay_Mix", 50.0f);
    e.set ("Buffer_Filter_Cutoff", 500.0f);

    std::vector<float> mix, cutoff;

    for (int block = 0; block < 8; ++block)
    {
        e.runSilence (512);
        const float* m = e.control (&InternalAudioBuffers::delayMixControl);
        const float* f = e.control (&InternalAudioBuffers::bufferCutoffControl);
        mix.insert (mix.end(), m, m + 512);
        cutoff.insert (cutoff.end(), f, f + 512);
    }

    // The first sample of a 2646-step ramp from 0 to 0.5 is 0.5/2646, about 0.000189.
    EXPECT_NEAR (mix[0], 0.5f / 2646.0f, 1.0e-7f);
    EXPECT_LT (mix[2644], 0.5f);
    EXPECT_EQ (mix[2645], 0.5f);
    // The cutoff's first step from 11000 toward 500 over 3528 samples gives 11000 - 10500/3528,
    // about 10997.02 Hz; sample 3527 is the target.
    EXPECT_NEAR (cutoff[0], 11000.0f - 10500.0f / 3528.0f, 1.0e-2f);
    EXPECT_EQ (cutoff[3527], 500.0f);
}

//==============================================================================
// Modulation

TEST (EngineModulation, EachTargetFollowsTheUpwardRule)
{
    // Each target is tested modulated and unmodulated against out = v + depth × lfo × (maximum -
    // v), with v taken as a fraction for percent parameters.
    struct Case
    {
        const char* base;
        float value;
        juce::AudioBuffer<float> InternalAudioBuffers::*control;
        float maximum;
        float scale; // ms to samples for the buffer size, else 1
    };

    const float msToSamples = 44100.0f;

    // The cutoffs, Delay_Mix and Dry_Wet use their construction values, so no ramp overlaps the
    // comparison. Example: Buffer_Size 30 ms at depth 75 % with the LFO at 0.5 gives 30 + 0.375 ×
    // 970 = 393.75 ms, which is 17364.375 samples.
    const Case cases[] = {
        { "Buffer_Size", 30.0f, &InternalAudioBuffers::bufferSizeControl, 1000.0f, msToSamples },
        { "Buffer_Repeats", 4.0f, &InternalAudioBuffers::repeatsControl, 64.0f, 1.0f },
        { "Buffer_Speed", -0.5f, &InternalAudioBuffers::bufferSpeedControl, 2.0f, 1.0f },
        { "Buffer_Filter_Cutoff", 11000.0f, &InternalAudioBuffers::bufferCutoffControl, 18000.0f, 1.0f },
        { "Grain_Delay_Speed", 0.75f, &InternalAudioBuffers::grainSpeedControl, 2.0f, 1.0f },
        { "grainDelay_Filter_Cutoff", 11000.0f, &InternalAudioBuffers::grainCutoffControl, 18000.0f, 1.0f },
        { "Effects_Mix", 30.0f, &InternalAudioBuffers::effectsMixControl, 1.0f, 1.0f },
        { "Delay_Time", 60.0f, &InternalAudioBuffers::delayTimeControl, 1000.0f, 1.0f },
        { "Delay_Feedback", 20.0f, &InternalAudioBuffers::feedbackControl, 1.0f, 1.0f },
        { "Delay_Mix", 0.0f, &InternalAudioBuffers::delayMixControl, 1.0f, 1.0f },
        { "Dry_Wet", 50.0f, &InternalAudioBuffers::dryWetControl, 1.0f, 1.0f },
    };

    const auto isPercent = [] (const juce::String& id)
    {
        return id == "Effects_Mix" || id == "Delay_Feedback" || id == "Delay_Mix" || id == "Dry_Wet";
    };

    struct Routing
    {
        float source, depth;
        bool modulated;
    };

    // Only source 2 at depth 75 % modulates. A source with depth 0, or source 0 with a depth, must
    // leave the plain value.
    const Routing routings[] = { { 2.0f, 75.0f, true }, { 2.0f, 0.0f, false }, { 0.0f, 75.0f, false } };

    for (const auto& c : cases)
    {
        for (const auto& r : routings)
        {
            SCOPED_TRACE (juce::String (c.base) + " source " + juce::String (r.source) + " depth " + juce::String (r.depth));
            Engine e;
            // LFO 2 runs a rising saw at 37 Hz, so its output changes within a block and the
            // modulated check below can see motion.
            e.set (lfoId (2, "Rate"), 37.0f);
            e.set (lfoId (2, "Wave"), 2.0f);
            e.set (c.base, c.value);
            e.set (juce::String (c.base) + "_Mod_Source", r.source);
            e.set (juce::String (c.base) + "_Mod_Depth", r.depth);

            e.runSilence (512);
            e.runSilence (512);

            const float v = (isPercent (c.base) ? c.value * 0.01f : c.value);
            const float d = r.depth * 0.01f;
            const float* out = e.control (c.control);
            const float* lfo = e.lfo (2);

            for (int n = 0; n < 512; ++n)
            {
                float expected = r.modulated ? ((d * lfo[n]) * (c.maximum - v)) + v : v;

                // Only the buffer size is converted from ms to samples, and only after modulation.
                if (c.scale != 1.0f)
                    expected = (expected * 0.001f) * c.scale;

                ASSERT_EQ (out[n], expected) << n;
            }

            if (r.modulated)
            {
                EXPECT_GT (*std::max_element (out, out + 512), *std::min_element (out, out + 512));
            }
        }
    }
}

// At 100 % the headroom maximum - v is 0, so full modulation leaves the mix at exactly 1 and its
// complement at exactly 0.
TEST (EngineModulation, EffectsMixAtFullStaysOne)
{
    Engine e;
    e.set ("Effects_Mix", 100.0f);
    e.set ("Effects_Mix_Mod_Source", 1.0f);
    e.set ("Effects_Mix_Mod_Depth", 100.0f);
    e.runSilence (1024);

    const float* mix = e.control (&InternalAudioBuffers::effectsMixControl);
    const float* complement = e.control (&InternalAudioBuffers::effectsMixComplementControl);

    for (int n = 0; n < 512; ++n)
    {
        ASSERT_EQ (mix[n], 1.0f);
        ASSERT_EQ (complement[n], 0.0f);
    }
}

// Grain size is set once per block from the LFO's first sample: 30 ms modulated toward a 500 ms
// maximum, then converted to samples, while the grain count stays at 16.
TEST (EngineModulation, GrainSizeIsModulatedOncePerBlockFromTheFirstSample)
{
    Engine e;
    e.set ("Grain_Delay_Size", 30.0f);
    e.set ("Grain_Delay_Size_Mod_Source", 3.0f);
    e.set ("Grain_Delay_Size_Mod_Depth", 80.0f);
    e.set (lfoId (3, "Rate"), 23.0f);

    for (int block = 0; block < 4; ++block)
    {
        e.runSilence (512);
        const float l0 = e.lfo (3)[0];
        const float depth = e->grainDelayParameters.sizeModDepth;
        // The expected size applies the upward rule to the record's depth and the LFO's first
        // sample of the block.
        const float ms = ((depth * l0) * (500.0f - 30.0f)) + 30.0f;
        const float expected = 44100.0f * (ms * 0.001f);

        for (const auto& cloud : e->grainClouds)
        {
            EXPECT_EQ (cloud.getGrainSize(), expected) << block;
            EXPECT_EQ (cloud.getNumGrains(), 16);
        }
    }

    // Unmodulated: 30 ms at 44.1 kHz is 1323 samples.
    e.set ("Grain_Delay_Size_Mod_Depth", 0.0f);
    e.runSilence (512);
    EXPECT_EQ (e->grainClouds[0].getGrainSize(), 44100.0f * (30.0f * 0.001f));
}

TEST (EngineModulation, SyncedIndicesTruncateForTheDelayAndRoundForTheLFO)
{
    // Sine LFO 1 reads phase 0 at the first sample after prepare: output exactly 0.5.
    Engine e (44100.0, 512, false);
    // The delay is synced at index 3 and fully modulated by LFO 1, and LFO 2 is synced at index 3
    // with its rate fully modulated by LFO 1. Both read the same LFO value, so their two index
    // rules can be compared.
    e.set ("Delay_Sync", 1.0f);
    e.set ("Delay_Synced_Time", 3.0f);
    e.set ("Delay_Time_Mod_Source", 1.0f);
    e.set ("Delay_Time_Mod_Depth", 100.0f);
    e.set (lfoId (2, "Sync"), 1.0f);
    e.set (lfoId (2, "Synced_Rate"), 3.0f);
    e.set (lfoId (2, "Rate_Mod_Source"), 1.0f);
    e.set (lfoId (2, "Rate_Mod_Depth"), 100.0f);
    e->prepareToPlay (44100.0, 512);

    // A one-sample block that captures LFO 1's first output after prepare.
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    e.process (one);

    ASSERT_EQ (e.lfo (1)[0], 0.5f);

    // 3 + 0.5 x 21 = 13.5: the delay truncates to 13 (1/16D), the LFO rounds to 14 (1/16).
    EXPECT_EQ (e.control (&InternalAudioBuffers::delayTimeControl)[0], periodMs (13, 120.0f));
    EXPECT_FLOAT_EQ (periodMs (13, 120.0f), 2000.0f / 24.0f);
    // The LFO's increment is the sample period times its frequency: 8 Hz for index 14 at 120 bpm.
    EXPECT_EQ (e->lfoBank[1].getIncrement(), (float) (1.0 / 44100.0) * (1000.0f / periodMs (14, 120.0f)));
    EXPECT_FLOAT_EQ (1000.0f / periodMs (14, 120.0f), 8.0f);

    // Over a block the delay index is truncated sample by sample.
    e.set (lfoId (1, "Rate"), 29.0f);
    // LFO 1 at 29 Hz sweeps through many values in these 512 samples, and the synced delay time
    // must follow each one.
    e.runSilence (512);
    const float* lfo = e.lfo (1);
    const float* time = e.control (&InternalAudioBuffers::delayTimeControl);

    for (int n = 0; n < 512; ++n)
        ASSERT_EQ (time[n], periodMs ((int) (((1.0f * lfo[n]) * (24.0f - 3.0f)) + 3.0f), 120.0f)) << n;
}

TEST (EngineModulation, SyncedLFOIndexRoundsHalvesToEvenWithinTheTable)
{
    // LFO 2, synced and modulated by LFO 1, reads LFO 1's output of the same sample.
    // At the first sample after prepare LFO 1 reads phase 0: sine gives 0.5, square 1.
    struct Case
    {
        const char* name;
        float base, depthPercent;
        int sourceWave;
        int expected, wrong; // wrong: what halves rounded up, truncation, a lost depth or no limit would give
    };

    // Halves round to the even neighbour: 14.5 gives 14, 16.5 gives 16 and 13.5 gives 14. Results
    // are clamped to 0 to 24, so 34.5 and 27 give 24 and -5.75 gives 0. The 27 comes from a base
    // above the table, which the upward rule pulls down toward 24.
    const Case cases[] = {
        { "5 + 0.5 x 19 = 14.5", 5.0f, 100.0f, 0, 14, 15 },
        { "9 + 0.5 x 15 = 16.5", 9.0f, 100.0f, 0, 16, 17 },
        { "3 + 0.5 x 21 = 13.5", 3.0f, 100.0f, 0, 14, 13 },
        { "depth 50 %, source 1: 14.5", 5.0f, 50.0f, 1, 14, 15 },
        { "0 + 0.5 x 24 = 12", 0.0f, 50.0f, 1, 12, 24 },
        // Raw values beyond the ranges still keep the index inside the table.
        { "3 + 1.5 x 21 = 34.5", 3.0f, 300.0f, 0, 24, 34 },
        { "30 - 0.5 x 6 = 27", 30.0f, 100.0f, 0, 24, 27 },
        { "-10 + 0.125 x 34 = -5.75", -10.0f, 25.0f, 0, 0, -6 },
    };

    const auto increment = [] (int index)
    {
        return (float) (1.0 / 44100.0) * (1000.0f / periodMs (index, 120.0f));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Guards the table: the right and wrong indices must map to different increments, or the
        // check below could not tell them apart.
        ASSERT_NE (increment (c.expected), increment (c.wrong));

        Engine e (44100.0, 512, false);
        e.set (lfoId (1, "Wave"), (float) c.sourceWave);
        e.set (lfoId (2, "Sync"), 1.0f);
        e.set (lfoId (2, "Synced_Rate"), c.base);
        e.set (lfoId (2, "Rate_Mod_Source"), 1.0f);
        e.set (lfoId (2, "Rate_Mod_Depth"), c.depthPercent);
        e->prepareToPlay (44100.0, 512);

        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        e.process (one);

        ASSERT_EQ (e.lfo (1)[0], c.sourceWave == 0 ? 0.5f : 1.0f);
        EXPECT_EQ (e->lfoBank[1].getIncrement(), increment (c.expected));
    }
}

//==============================================================================
// LFOs

TEST (EngineLFO, WaveValuesAtKeyPhases)
{
    // The LFO maps a table value from -1..1 to 0..1 as (value + 1) / 2.
    struct Case
    {
        int wave;
        float phase;
        float expected;
    };

    // The square at phase 1023.5/1024 lies halfway between entry 1023 (-1) and entry 0 (+1),
    // giving 0.5. Reads interpolate between neighbouring entries and wrap from the last entry to
    // the first.
    const Case cases[] = {
        { 0, 0.0f, 0.5f },  { 0, 0.25f, 1.0f },  { 0, 0.75f, 0.0f },
        { 1, 0.25f, 1.0f }, { 1, 0.75f, 0.0f },  { 1, (1023.0f + 0.5f) / 1024.0f, 0.5f },
        { 2, 0.0f, 0.0f },  { 2, 0.5f, 0.5f },   { 3, 0.0f, 1.0f },
        { 4, 0.0f, 0.0f },  { 4, 0.5f, 1.0f },   { 4, 0.25f, 0.5f },
    };

    // At a rate of 1 Hz a frequency is the increment itself.
    vesklib::LFO<float> lfo;
    lfo.prepare (1.0);

    for (const auto& c : cases)
    {
        lfo.setPhase (c.phase);
        // Frequency 0 means the phase does not move between setPhase and the read.
        lfo.setFrequency (0.0f);
        EXPECT_EQ (lfo.process (c.wave), c.expected) << "wave " << c.wave << " phase " << c.phase;
    }

    // Five wraps move the step counter of a fresh LFO's random waves to entry 5...
    vesklib::LFO<float> random;
    random.prepare (1.0);

    for (int wrap = 0; wrap < 5; ++wrap)
    {
        // Each pair of calls steps the phase from 0.9 back to 0.1, which counts as one wrap.
        random.setPhase (0.9f);
        random.process (0);
        random.setPhase (0.1f);
        random.process (0);
    }

    ASSERT_EQ (random.getStepCounter(), 5);

    // ...and the random waves hold the entry at the step counter for a cycle.
    random.setPhase (0.3f);
    random.setFrequency (0.01f);
    // Both random waves show entry 5, the step counter's entry, mapped to 0..1.
    EXPECT_EQ (random.process (5), (random.getTable (5)[5] + 1.0f) * 0.5f);
    EXPECT_EQ (random.process (6), (random.getTable (6)[5] + 1.0f) * 0.5f);
}

TEST (EngineLFO, RandomWavesHoldACycleAndMoveOnAtItsSecondSample)
{
    // At 32768 Hz the increment of 16 or 32 Hz is an exact power of two, so the
    // cycles start at known samples: every 2048 (1024) samples, when the phase is 0.
    struct Case
    {
        int wave;
        float rate;
        int cycle;
    };

    // Cycles of 2048 samples at 16 Hz and 1024 at 32 Hz, since 32768 / 16 = 2048.
    const Case cases[] = { { 5, 16.0f, 2048 }, { 6, 16.0f, 2048 }, { 5, 32.0f, 1024 }, { 6, 32.0f, 1024 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("wave ") + juce::String (c.wave) + " at " + juce::String (c.rate) + " Hz");
        Engine e (32768.0, 512);
        e.set (lfoId (1, "Wave"), (float) c.wave);
        e.set (lfoId (1, "Rate"), c.rate);
        e.set (lfoId (2, "Wave"), 2.0f); // saw up on the same phase: 0 where a cycle starts
        e.set (lfoId (2, "Rate"), c.rate);

        std::vector<float> random, saw;

        // 4 × cycle / 512 + 1 blocks cover four full cycles plus one block: 17 blocks, 8704
        // samples, for a 2048-sample cycle.
        for (int block = 0; block < 4 * c.cycle / 512 + 1; ++block)
        {
            e.runSilence (512);
            random.insert (random.end(), e.lfo (1), e.lfo (1) + 512);
            saw.insert (saw.end(), e.lfo (2), e.lfo (2) + 512);
        }

        const auto& table = e->lfoBank[0].getTable (c.wave);

        // The saw is 0 at sample 0, at cycle, at 2 × cycle and so on, which confirms where cycles
        // start.
        for (int k = 0; k <= 4; ++k)
            ASSERT_EQ (saw[(size_t) (k * c.cycle)], 0.0f) << "cycle start " << k;

        // Sample 0 and samples 1 to cycle show entry 0, and samples cycle + 1 to 2 × cycle show
        // entry 1. With a 2048-sample cycle, sample 2049 is the first to show entry 1.
        for (size_t n = 0; n < random.size(); ++n)
        {
            // Cycle k starts at k x cycle; its entry shows from the sample after.
            const int entry = n == 0 ? 0 : (int) ((n - 1) / (size_t) c.cycle);
            ASSERT_EQ (random[n], (table[(size_t) entry] + 1.0f) * 0.5f) << n;
        }

        // At each cycle start the value still equals the previous sample's and changes on the
        // sample after.
        for (int k = 1; k <= 4; ++k)
        {
            const auto start = (size_t) (k * c.cycle);
            EXPECT_EQ (random[start], random[start - 1]) << "cycle " << k;
            EXPECT_NE (random[start + 1], random[start]) << "cycle " << k;
        }
    }
}

// Measures the period of a rising saw as the sample distance between two wraps, within 0.1 %.
TEST (EngineLFO, FreeAndSyncedPeriods)
{
    struct Case
    {
        bool synced;
        float rateOrIndex;
        double tempo;
        double expectedSeconds;
    };

    // Free rates give 1/rate seconds, and synced indices give periodMs at the tempo. At 120 bpm,
    // index 3 is 2 s, index 8 is 0.5 s and index 7 is 1/3 s; at 90 bpm, index 8 is 60/90 s.
    const Case cases[] = {
        { false, 1.0f, 120.0, 1.0 },
        { false, 10.0f, 120.0, 0.1 },
        { true, 3.0f, 120.0, 2.0 },  // 1 BAR
        { true, 8.0f, 120.0, 0.5 },  // 1/4
        { true, 7.0f, 120.0, 1.0 / 3.0 }, // 1/4D
        { true, 8.0f, 90.0, 60.0 / 90.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rateOrIndex) + (c.synced ? " synced" : " free"));
        Engine e;
        e.playHead.tempo = c.tempo;
        e.set (lfoId (1, "Wave"), 2.0f);
        e.set (lfoId (1, "Sync"), c.synced ? 1.0f : 0.0f);
        e.set (c.synced ? lfoId (1, "Synced_Rate") : lfoId (1, "Rate"), c.rateOrIndex);

        std::vector<int> wraps;
        float previous = -1.0f;
        bool rising = false;
        long sample = 0;

        // Stops after three wraps or ten seconds of audio, whichever comes first.
        while (wraps.size() < 3 && sample < 44100L * 10)
        {
            e.runSilence (512);
            const float* out = e.lfo (1);

            for (int n = 0; n < 512; ++n, ++sample)
            {
                // The saw falls over its last table step: the first fall marks the wrap.
                if (out[n] < previous && rising)
                    wraps.push_back ((int) sample);

                // rising starts false and previous starts at -1, so the first samples cannot be
                // taken for a wrap.
                rising = out[n] > previous;
                previous = out[n];
            }
        }

        ASSERT_GE (wraps.size(), 2u);
        // The first two wraps are used, so the gap between them is one whole period.
        const double period = (wraps[1] - wraps[0]) / 44100.0;
        EXPECT_NEAR (period, c.expectedSeconds, c.expectedSeconds * 0.001);
    }
}

TEST (EngineLFO, LowerNumberedSourcesAreSeenInTheSameSample)
{
    // A square source jumps between 1 and 0; a saw-up target's step per sample
    // shows which source sample set its rate: 10 Hz at source 0, 40 Hz at 1.
    struct Case
    {
        int source, target;
        int lag; // 0: same sample, 1: previous sample
    };

    // A target sees a lower-numbered source's value from the same sample and a higher-numbered
    // source's from the previous sample, as the lag column records.
    const Case cases[] = { { 1, 2, 0 }, { 2, 1, 1 }, { 4, 3, 1 }, { 1, 4, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " -> " + juce::String (c.target));
        Engine e;
        e.set (lfoId (c.target, "Wave"), 2.0f);
        // The target runs at 10 Hz, fully modulated toward 40 Hz: rate = 10 + source × 30 Hz, so a
        // source of 1 gives 40 Hz.
        e.set (lfoId (c.target, "Rate"), 10.0f);
        e.set (lfoId (c.target, "Rate_Mod_Source"), (float) c.source);
        e.set (lfoId (c.target, "Rate_Mod_Depth"), 100.0f);

        if (c.source != c.target)
        {
            e.set (lfoId (c.source, "Wave"), 1.0f);
            e.set (lfoId (c.source, "Rate"), 40.0f);
        }

        std::vector<float> source, target;

        for (int block = 0; block < 40; ++block)
        {
            e.runSilence (512);
            source.insert (source.end(), e.lfo (c.source), e.lfo (c.source) + 512);
            target.insert (target.end(), e.lfo (c.target), e.lfo (c.target) + 512);
        }

        int checked = 0;
        // One sample period at 44.1 kHz; the saw's step per sample is this times its rate.
        const float period = (float) (1.0 / 44100.0);

        for (size_t n = 1; n + 1 < target.size(); ++n)
        {
            const float step = target[n + 1] - target[n];

            if (step < 0.0f || target[n] < target[n - 1] || std::abs (source[n] - source[n - 1]) < 0.05f)
                continue; // near a wrap of the target, or no clear move of the source

            const float seen = source[n - (size_t) c.lag];
            const float other = source[n - 1 + (size_t) c.lag];
            const float expected = period * (seen * (40.0f - 10.0f) + 10.0f);
            // The step the other source sample would give. It must differ by more than 1e-5, so
            // the case really proves the lag.
            const float wrong = period * (other * (40.0f - 10.0f) + 10.0f);
            EXPECT_NEAR (step, expected, 1.0e-6f) << n;
            EXPECT_GT (std::abs (step - wrong), 1.0e-5f) << n;
            ++checked;
        }

        // At least four source edges must have been checked for the row to count.
        EXPECT_GE (checked, 4);
    }
}

// Prepare puts every LFO back to phase 0 and clears the stored outputs, but keeps the random
// waves' step counters.
TEST (EngineLFO, PrepareRestartsPhasesAndKeepsStepCounters)
{
    Engine e;
    e.set (lfoId (1, "Wave"), 5.0f);
    e.set (lfoId (1, "Rate"), 40.0f);
    e.runSilence (44100);

    const int steps = e->lfoBank[0].getStepCounter();
    // A 40 Hz LFO wraps about 40 times in one second; more than 30 shows the counter advanced.
    EXPECT_GT (steps, 30);

    e->prepareToPlay (48000.0, 256);

    for (const auto& lfo : e->lfoBank)
        EXPECT_EQ (lfo.getPhase(), 0.0f);

    for (float v : e->lfoValues)
        EXPECT_EQ (v, 0.0f);

    EXPECT_EQ (e->lfoBank[0].getStepCounter(), steps);

    // The first sample after prepare counts as a wrap and moves the random wave on.
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    e.process (one);
    EXPECT_EQ (e->lfoBank[0].getStepCounter(), steps + 1);
    EXPECT_EQ (e.lfo (2)[0], 0.5f); // sine at phase 0
}

//==============================================================================
// Tempo and sync periods

TEST (EngineTempo, HostTempoAndSyncPeriods)
{
    // Checks the bpm taken from the play head and the synced delay time it gives. Tempos below 1
    // bpm become 1. NaN, infinite, huge or missing tempos, a missing position and a missing play
    // head all leave 120.
    struct Case
    {
        const char* name;
        bool hasPlayHead;
        bool reportsPosition;
        std::optional<double> tempo;
        int index;
        float expectedBpm;
        float expectedMs;
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // At 1 bpm a bar is 4 × 60000 = 240000 ms. The 7/8 signature reported with every position does
    // not change the 90-bpm period.
    const Case cases[] = {
        { "1 BAR at 120", true, true, 120.0, 3, 120.0f, 2000.0f },
        { "1/4 at 120", true, true, 120.0, 8, 120.0f, 500.0f },
        { "1/8D at 120", true, true, 120.0, 10, 120.0f, periodMs (10, 120.0f) },
        { "1/128T at 120", true, true, 120.0, 24, 120.0f, periodMs (24, 120.0f) },
        { "tempo 0", true, true, 0.0, 3, 1.0f, 240000.0f },
        { "tempo 0.5", true, true, 0.5, 3, 1.0f, 240000.0f },
        { "negative tempo", true, true, -30.0, 3, 1.0f, 240000.0f },
        { "NaN tempo", true, true, nan, 3, 120.0f, 2000.0f },
        { "infinite tempo", true, true, inf, 3, 120.0f, 2000.0f },
        { "huge tempo", true, true, 1.0e300, 3, 120.0f, 2000.0f },
        { "no tempo", true, true, std::nullopt, 3, 120.0f, 2000.0f },
        { "no position", true, false, 140.0, 3, 120.0f, 2000.0f },
        { "no play head", false, true, 140.0, 3, 120.0f, 2000.0f },
        { "90 in 7/8", true, true, 90.0, 8, 90.0f, periodMs (8, 90.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine e;
        e.playHead.tempo = c.tempo;
        e.playHead.reportsPosition = c.reportsPosition;

        if (! c.hasPlayHead)
            e->setPlayHead (nullptr);

        e.set ("Delay_Sync", 1.0f);
        e.set ("Delay_Synced_Time", (float) c.index);
        // A 64-sample block; the synced time must be the same from its first sample to its last.
        e.runSilence (64);

        EXPECT_EQ (e->bpm, c.expectedBpm);

        const float* time = e.control (&InternalAudioBuffers::delayTimeControl);
        EXPECT_EQ (time[0], c.expectedMs);
        EXPECT_EQ (time[63], c.expectedMs);
    }

    // The sync ratios for indices 10 and 22 are 12 and 192. Indices 25 and -1 fall outside the
    // table and give the whole bar.
    EXPECT_FLOAT_EQ (periodMs (10, 120.0f), 2000.0f / 12.0f);
    EXPECT_FLOAT_EQ (periodMs (22, 120.0f), 2000.0f / 192.0f);
    EXPECT_EQ (periodMs (25, 120.0f), 2000.0f);
    EXPECT_EQ (periodMs (-1, 120.0f), 2000.0f);
}

//==============================================================================
// Delay line and DC blocker in the frame

namespace
{
// A fully wet engine with the delay mixed half and half: effects mix 0.
Engine& makeEchoEngine (Engine& e, float timeMs, float feedbackPercent, float cutoff = 18000.0f)
{
    // Dry_Wet 100 removes the dry path apart from the polynomial's remainder, and an open
    // buffer-filter cutoff keeps the echo's shape.
    e.set ("Dry_Wet", 100.0f);
    e.set ("Delay_Mix", 50.0f);
    e.set ("Delay_Time", timeMs);
    e.set ("Delay_Feedback", feedbackPercent);
    e.set ("Buffer_Filter_Cutoff", cutoff);
    e.runSilence (44100 * 2); // the delay glide and the mix ramp settle on silence
    return e;
}

// Index of the largest magnitude in [from, to). On ties the earlier index wins, since only a
// strictly larger value replaces it.
int peakIndex (const float* data, int from, int to)
{
    int best = from;

    for (int n = from; n < to; ++n)
        if (std::abs (data[n]) > std::abs (data[best]))
            best = n;

    return best;
}
} // namespace

// The echo peak comes samples - 1 after the direct peak: at 10 ms, 441 samples of delay arrive 440
// samples later.
TEST (EngineDelay, EchoArrivesOneSampleShortOfTheDelay)
{
    struct Case
    {
        float ms;
        int samples;
    };

    // Short delays: the glide settles within a small fraction of a sample.
    const Case cases[] = { { 10.0f, 441 }, { 20.0f, 882 }, { 30.0f, 1323 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        Engine e;
        makeEchoEngine (e, c.ms, 0.0f);

        juce::AudioBuffer<float> input (2, c.samples + 2048);
        input.clear();
        // An impulse at sample 10 on the left channel only. The direct peak is sought in the first
        // 200 samples and the echo after them.
        input.setSample (0, 10, 1.0f);
        const auto output = e.run (input, 512);

        const float* in = output.getReadPointer (0);
        const int direct = peakIndex (in, 0, 200);
        const int echo = peakIndex (in, 200, output.getNumSamples());
        EXPECT_EQ (echo - direct, c.samples - 1);
        // The requested delay is the time in samples: 10 ms gives 441 at 44.1 kHz.
        EXPECT_EQ (e->delayLines[0].getRequestedDelay(), (float) c.samples);
    }
}

TEST (EngineDelay, FeedbackSetsTheEchoDecay)
{
    // At 50 kHz, 20 ms is exactly the glide's starting point of 1000 samples, so
    // every pass reads whole samples and each echo is the previous one times f.
    for (float feedback : { 0.0f, 50.0f, 100.0f })
    {
        SCOPED_TRACE (feedback);
        Engine e (50000.0);
        makeEchoEngine (e, 20.0f, feedback);
        ASSERT_EQ (e->delayLines[0].getSmoother().current, 1000.0f);

        // 4200 samples hold the impulse and three echoes spaced 1000 samples apart.
        juce::AudioBuffer<float> input (2, 1000 * 4 + 200);
        input.clear();
        input.setSample (0, 10, 1.0f);
        const auto output = e.run (input, 512);
        const float* out = output.getReadPointer (0);

        float peaks[3] {};

        // Each echo is sought within 100 samples either side of 10 + 1000 × (k + 1).
        for (int k = 0; k < 3; ++k)
            peaks[k] = std::abs (out[peakIndex (out, 10 + 1000 * (k + 1) - 100, 10 + 1000 * (k + 1) + 100)]);

        ASSERT_GT (peaks[0], 0.1f);

        // With no feedback the second echo stays below 1 % of the first. Otherwise each echo falls
        // to the next by the feedback fraction, within 0.005.
        if (feedback == 0.0f)
        {
            EXPECT_LT (peaks[1], 0.01f * peaks[0]);
        }
        else
        {
            const float f = feedback * 0.01f;
            EXPECT_NEAR (peaks[1] / peaks[0], f, 0.005f);
            EXPECT_NEAR (peaks[2] / peaks[1], f, 0.005f);
        }
    }
}

// A one-pole glide toward 22050 samples (500 ms) from about 4410 (100 ms). After 2646 samples the
// covered share is 1 - (1 - 1/2646)^2646, close to 1 - 1/e ≈ 0.632.
TEST (EngineDelay, TimeChangeGlidesOverTheRamp)
{
    Engine e;
    makeEchoEngine (e, 100.0f, 0.0f);
    const float start = e->delayLines[0].getSmoother().current;
    EXPECT_NEAR (start, 4410.0f, 1.0f);

    e.set ("Delay_Time", 500.0f);
    // Six blocks of 441 samples, 2646 in all.
    e.runSilence (2646, 441);

    const float current = e->delayLines[0].getSmoother().current;
    const float share = (current - start) / (22050.0f - start);
    EXPECT_NEAR (share, 1.0f - std::pow (1.0f - 1.0f / 2646.0f, 2646.0f), 1.0e-3f);
    EXPECT_NEAR (share, 0.632f, 0.01f);
}

// One sample moves the glide from 1000 by a 2646th of the way to 441: 1000 - 559/2646, about
// 999.789.
TEST (EngineDelay, FirstBlockGlidesFromAThousandSamples)
{
    Engine e;
    e.set ("Delay_Time", 10.0f);

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    e.process (one);

    EXPECT_EQ (e->delayLines[0].getSmoother().current, 1000.0f + (441.0f - 1000.0f) / 2646.0f);
}

// A synced time longer than the 48510-sample memory is halved until it fits. 2000 ms is 88200
// samples, halved once to 44100, and 4000 ms is halved twice. 240000 ms at 1 bpm is 10584000
// samples, halved eight times (÷256) to 41343.75.
TEST (EngineDelay, SyncedTimesLongerThanTheMemoryFoldByOctaves)
{
    struct Case
    {
        double tempo;
        int index;
        float expectedSamples;
    };

    const Case cases[] = {
        { 120.0, 3, 44100.0f },    // 2000 ms: 88200 folded once
        { 60.0, 3, 44100.0f },     // 4000 ms: folded twice
        { 0.0, 3, 41343.75f },     // 240000 ms at 1 bpm: 10584000 folded eight times
        { 120.0, 5, 44100.0f },    // 1/2: 1000 ms, no folding
        { 120.0, 10, 7350.0f },    // 1/8D
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " bpm, index " + juce::String (c.index));
        Engine e;
        e.playHead.tempo = c.tempo;
        e.set ("Delay_Sync", 1.0f);
        e.set ("Delay_Synced_Time", (float) c.index);
        e.runSilence (512);

        for (const auto& line : e->delayLines)
        {
            EXPECT_EQ (line.getRequestedDelay(), c.expectedSamples);
            // Every requested delay leaves at least one sample of room in the memory.
            EXPECT_LE (line.getRequestedDelay(), (float) line.getMemory().size() - 1.0f);
        }
    }
}

// The DC blocker's coefficient is 1 - 126/44100 at 44.1 kHz. On a constant input, its output
// starts at the input value and then decays by that factor each sample.
TEST (EngineDelay, DCBlockerResponseAndCoefficient)
{
    Engine e;
    e.runSilence (64);

    for (const auto& dc : e->dcFilters)
        EXPECT_EQ (dc.getCoefficient(), (float) (1.0 - 126.0 / 44100.0));

    vesklib::DCFilter<float> dc;
    dc.prepare (44100.0);
    const float r = (float) (1.0 - 126.0 / 44100.0);
    const float c = 0.25f;

    EXPECT_EQ (dc.processSample (c), c);
    EXPECT_EQ (dc.processSample (c), r * c);
    EXPECT_EQ (dc.processSample (c), r * (r * c));
}

//==============================================================================
// Block handling

namespace
{
// Static parameters with modulation running: LFOs modulating targets and each other.
void modulatedSettings (Engine& e)
{
    // In these fixed settings LFOs drive the buffer size and cutoff, the delay time and mix, and
    // the dry/wet. LFO 1 modulates LFO 2's rate, LFO 3 is synced, and LFO 4 modulates its own
    // rate.
    e.set ("Buffer_Repeats", 3.0f);
    e.set ("Buffer_Size", 12.0f);
    e.set ("Buffer_Speed", 0.7f);
    e.set ("Buffer_Size_Mod_Source", 1.0f);
    e.set ("Buffer_Size_Mod_Depth", 30.0f);
    e.set ("Buffer_Filter_Cutoff", 3000.0f);
    e.set ("Buffer_Filter_Resonance", 40.0f);
    e.set ("Buffer_Filter_Cutoff_Mod_Source", 2.0f);
    e.set ("Buffer_Filter_Cutoff_Mod_Depth", 60.0f);
    e.set ("Delay_Time", 37.0f);
    e.set ("Delay_Time_Mod_Source", 3.0f);
    e.set ("Delay_Time_Mod_Depth", 20.0f);
    e.set ("Delay_Feedback", 45.0f);
    e.set ("Delay_Mix", 40.0f);
    e.set ("Delay_Mix_Mod_Source", 4.0f);
    e.set ("Delay_Mix_Mod_Depth", 50.0f);
    e.set ("Output_Amplitude", -3.0f);
    e.set ("Dry_Wet", 70.0f);
    e.set ("Dry_Wet_Mod_Source", 2.0f);
    e.set ("Dry_Wet_Mod_Depth", 25.0f);
    e.set (lfoId (1, "Rate"), 3.3f);
    e.set (lfoId (2, "Wave"), 4.0f);
    e.set (lfoId (2, "Rate"), 0.7f);
    e.set (lfoId (2, "Rate_Mod_Source"), 1.0f);
    e.set (lfoId (2, "Rate_Mod_Depth"), 10.0f);
    e.set (lfoId (3, "Sync"), 1.0f);
    e.set (lfoId (3, "Synced_Rate"), 9.0f);
    e.set (lfoId (4, "Wave"), 3.0f); // not a random wave: two engines must agree
    e.set (lfoId (4, "Rate"), 5.0f);
    e.set (lfoId (4, "Rate_Mod_Source"), 4.0f);
    e.set (lfoId (4, "Rate_Mod_Depth"), 40.0f);
}
} // namespace

// The same input and settings must give bit-identical output whatever the prepared maximum and the
// block size.
TEST (EngineBlocks, OutputIsIdenticalForAnyBlockSize)
{
    // The grains draw random regions, so they stay out of this comparison (effects mix 0).
    const auto input = noise (6000, 3);

    Engine reference (44100.0, 512);
    modulatedSettings (reference);
    const auto expected = reference.run (input, 512);
    ASSERT_TRUE (allFinite (expected));

    struct Case
    {
        int maxBlock, blockSize;
    };

    // Rows 3000 in 64 and 6000 in 16 pass blocks far larger than the prepared maximum. The row of
    // 100 in 512 splits 6000 samples into uneven blocks.
    const Case cases[] = { { 1, 1 }, { 7, 7 }, { 64, 64 }, { 512, 512 }, { 512, 100 }, { 64, 3000 }, { 16, 6000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.blockSize) + " in " + juce::String (c.maxBlock));
        Engine e (44100.0, c.maxBlock);
        modulatedSettings (e);
        const auto output = e.run (input, c.blockSize);
        EXPECT_TRUE (identical (output, expected));
        // The scratch capacity is the prepared maximum plus 32 and does not grow for oversize
        // blocks.
        EXPECT_EQ (e->internalBuffers.getCapacity(), c.maxBlock + 32);
    }
}

// A 1000-sample block with a prepared maximum of 32 must give finite output while the capacity
// stays at 32 + 32 = 64.
TEST (EngineBlocks, OversizeBlockRunsWithinTheScratchBuffers)
{
    Engine e (44100.0, 32);
    auto input = noise (1000, 11);
    e.process (input);
    EXPECT_TRUE (allFinite (input));
    EXPECT_EQ (e->internalBuffers.getCapacity(), 64);
}

// A zero-length block still copies settings into the engine, so 30 ms becomes a 1323-sample grain,
// yet it leaves every LFO at phase 0.
TEST (EngineBlocks, EmptyBlockAppliesSettingsWithoutAdvancing)
{
    Engine e;
    e.set ("Grain_Delay_Size", 30.0f);
    juce::AudioBuffer<float> empty (2, 0);
    e.process (empty);

    EXPECT_EQ (e->grainClouds[0].getGrainSize(), 1323.0f);
    EXPECT_EQ (e->grainDelayParameters.sizeMs, 30.0f);

    for (const auto& lfo : e->lfoBank)
        EXPECT_EQ (lfo.getPhase(), 0.0f);
}

// Non-finite input samples must act exactly like zeros. Engine a gets NaN, +inf and -inf at five
// positions, engine b gets zeros there, and their outputs must match bit for bit.
TEST (EngineBlocks, NonFiniteInputIsSilencedBeforeItReachesAnyState)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto poisoned = noise (4096, 5);
    auto cleaned = poisoned;

    for (int n : { 0, 17, 500, 2047, 4095 })
    {
        poisoned.setSample (0, n, n % 2 == 0 ? nan : inf);
        poisoned.setSample (1, n, -inf);
        cleaned.setSample (0, n, 0.0f);
        cleaned.setSample (1, n, 0.0f);
    }

    Engine a, b;
    modulatedSettings (a);
    modulatedSettings (b);

    // Both run in blocks of 512. The last block starts at 3584 = 7 × 512, so the poisoned sample
    // 4095 is read from the dry copy at index 4095 - 3584 = 511.
    const auto outA = a.run (poisoned, 512);
    const auto outB = b.run (cleaned, 512);

    EXPECT_TRUE (allFinite (outA));
    EXPECT_TRUE (identical (outA, outB));

    // The dry copy holds the cleaned input.
    EXPECT_EQ (a->internalBuffers.dryBuffer.getSample (0, 4095 - 3584), 0.0f);

    // Clean input afterwards must still give identical outputs, and the delay, DC blocker and
    // filter states must be finite, so nothing non-finite was stored.
    const auto after = noise (4096, 6);
    EXPECT_TRUE (identical (a.run (after, 512), b.run (after, 512)));
    EXPECT_TRUE (std::isfinite (a->delayLines[0].getLastOutput()));
    EXPECT_TRUE (std::isfinite (a->dcFilters[1].getPreviousOutput()));
    EXPECT_TRUE (std::isfinite (a->bufferFilters[0].getState1()));
}

// Re-prepares one engine at 96, 44.1 and 48 kHz with audio in between. After each prepare it
// checks the delay memory, write index, ramp, stutters, grain clouds, rates, capacity and LFO
// phases.
TEST (EngineBlocks, RepreparesAcrossRatesWithAudioBetween)
{
    Engine e (96000.0, 256);
    modulatedSettings (e);
    e.set ("Effects_Mix", 50.0f);

    struct Step
    {
        double rate;
        int maxBlock;
        bool writeIndexBeyondNewMemory;
    };

    const Step steps[] = { { 96000.0, 256, false }, { 44100.0, 512, true }, { 48000.0, 128, false } };
    bool first = true;

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.rate);
        // The delay memory is rate × 1.1 in float, truncated: 105600 at 96 kHz, 48510 at 44.1 kHz
        // and 52800 at 48 kHz.
        const int memory = (int) ((float) s.rate * 1.1f);

        if (! first)
        {
            // At 96 kHz the write index runs past the smaller memory of 44.1 kHz.
            if (s.writeIndexBeyondNewMemory)
            {
                for (const auto& line : e->delayLines)
                    ASSERT_GE (line.getWriteIndex(), memory);
            }

            e->prepareToPlay (s.rate, s.maxBlock);
        }

        first = false;

        for (const auto& line : e->delayLines)
        {
            EXPECT_EQ ((int) line.getMemory().size(), memory);
            EXPECT_GE (line.getWriteIndex(), 0);
            EXPECT_LT (line.getWriteIndex(), memory);
            // The ramp length is 60 ms at the rate: 5760, 2646 and 2880 samples.
            EXPECT_EQ (line.getRampLength(), (int) (float) (s.rate * 0.001 * 60.0));
            EXPECT_TRUE (line.isSmoothing());
        }

        for (const auto& stutter : e->stutters)
        {
            EXPECT_EQ (stutter.getSampleRate(), s.rate);
            EXPECT_EQ (stutter.getWritePosition(), 0);
            EXPECT_EQ (stutter.getCounter(), 0);
        }

        for (const auto& cloud : e->grainClouds)
            EXPECT_EQ (cloud.getSampleRate(), s.rate);

        EXPECT_EQ (e->sampleRate, s.rate);
        EXPECT_EQ (e->preparedSampleRate, s.rate);
        EXPECT_EQ (e->samplePeriod, 1.0 / s.rate);
        EXPECT_EQ (e->internalBuffers.getCapacity(), s.maxBlock + 32);

        for (const auto& lfo : e->lfoBank)
            EXPECT_EQ (lfo.getPhase(), 0.0f);

        // Three quarters of a second of noise at each rate; at 96 kHz this lets the write index
        // pass 48510 before the move to 44.1 kHz, as asserted above.
        const auto output = e.run (noise ((int) s.rate * 3 / 4, 9), s.maxBlock);
        EXPECT_TRUE (allFinite (output));

        for (const auto& line : e->delayLines)
            EXPECT_LT (line.getWriteIndex(), memory);
    }

    // The stutter's maximum size is rescaled from its previous value at each prepare and truncated
    // to int each time. The expected figure therefore chains three conversions from 88200: about
    // 192000, then 88200, then 96000.
    EXPECT_EQ (e->stutters[0].getMaxSize(), (int) ((int) ((int) (88200 * (96000.0 / 44100.0)) * (44100.0 / 96000.0)) * (48000.0 / 44100.0)));
}

//==============================================================================
// Real time

TEST (EngineRealTime, ProcessBlockAllocatesNothing)
{
    Engine e (44100.0, 512);
    modulatedSettings (e);
    e.set ("Effects_Mix", 50.0f);
    e.set ("Grain_Delay_Size_Mod_Source", 1.0f);
    e.set ("Grain_Delay_Size_Mod_Depth", 50.0f);
    // The synced delay time and the modulated grain size bring more of the engine into the counted
    // blocks.
    e.set ("Delay_Sync", 1.0f);

    // Eight blocks of 512, one of 31, one of 2000 (above the prepared 512) and an empty one.
    auto block = noise (512, 1);
    auto small = noise (31, 2);
    auto oversize = noise (2000, 3);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;

    // Grain regeneration, a change of every setting and an oversize block are all inside.
    std::size_t allocations = 0;
    {
        AllocationCounter counter;

        for (int i = 0; i < 8; ++i)
            e->processBlock (block, midi);

        e->processBlock (small, midi);
        e->processBlock (oversize, midi);
        e->processBlock (empty, midi);

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);

    // The counter sees both kinds of allocation (sanitizer builds count none).
    if (AllocationCounter::isActive())
    {
        // A single new must count as one allocation.
        AllocationCounter counter;
        auto* p = new int (3);
        // The empty asm takes the pointer as an input, so the allocation cannot be dropped as
        // unused.
        asm volatile ("" : : "g"(p) : "memory");
        delete p;
        EXPECT_EQ (counter.count(), 1u);

        if (AllocationCounter::watchesMalloc())
        {
            // HeapBlock allocates through malloc, so the count reaches 2 only when malloc is
            // watched too.
            juce::HeapBlock<float> heap (16);
            auto* data = heap.get();
            asm volatile ("" : : "g"(data) : "memory");
            EXPECT_EQ (counter.count(), 2u);
        }
    }
}
