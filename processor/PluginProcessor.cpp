/*
 * Builds a stereo effect that runs buffer repeat and a grain cloud side by side on the input,
 * filters each, crossfades them into the host buffer, then applies a delay, output gain with DC
 * blocking, and a dry/wet mix. The constructor creates one of each DSP object per channel, reads
 * the parameter pointers, opens the settings file and loads the default preset. prepareToPlay
 * makes its memories outside the callback lock and swaps them in under it. processBlock reads the
 * tempo, records MIDI actions, copies the atomic parameters into the engine records, then runs the
 * stages in chunks that fit the scratch buffers. preparationRefused and smoothersStartAtTargets
 * carry state from preparation and reset to the next block.
 */
#include "processor/PluginProcessor.h"
#include "processor/ParameterLayout.h"
#include "processor/FactoryBankInstaller.h"
#include "processor/SettingsFileGuard.h"
#include "processor/UserLibraryFolder.h"

#include "engine/ControlFills.h"
#include "engine/FilterPairs.h"
#include "engine/FrameMixing.h"
#include "engine/HostBlock.h"
#include "engine/LFOBank.h"

#include "editor/PluginEditor.h"

namespace
{
// Takes the larger end, so a range whose start exceeds its end still yields its top: start 20, end
// 5 gives 20.
float ceilingOf (const juce::NormalisableRange<float>& range) noexcept
{
    return juce::jmax (range.start, range.end);
}

// The result is built once, in the constructor's initializer list, and is const afterwards;
// delaySyncedIndex is the highest synced-time index, held as a float.
ModulationCeilings ceilingsFrom (const mrv::ParameterRanges& ranges) noexcept
{
    ModulationCeilings c;
    c.bufferSizeMs = ceilingOf (ranges.bufferSizeRange);
    c.repeats = ceilingOf (ranges.repeatsRange);
    c.bufferSpeed = ceilingOf (ranges.bufferSpeedRange);
    c.cutoffHz = ceilingOf (ranges.cutoffRange);
    c.grainSizeMs = ceilingOf (ranges.grainSizeRange);
    c.grainSpeed = ceilingOf (ranges.grainSpeedRange);
    c.delayTimeMs = ceilingOf (ranges.delayTimeRange);
    c.delaySyncedIndex = ceilingOf (ranges.delaySyncedTimeRange);
    return c;
}

// Each per-channel vector gets this many objects, and processChunk's pointer array has this size;
// the pair paths run only when a block has exactly this many channels.
constexpr int numChannelsBuilt = InternalAudioBuffers::numChannels;
// At 48000 Hz this gives floor(0.08 * 48000) = 3840 samples of ramp for both filter cutoffs.
constexpr double cutoffRampSeconds = 0.08;
// At 48000 Hz this gives 2880 samples of ramp for the delay mix, the output gain and dry/wet.
constexpr double mixRampSeconds = 0.06;
} // namespace

// parameterRanges is declared before modulationCeilings, so it is already built when ceilingsFrom
// reads it.
MorvaneAudioProcessor::MorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, stateType, mrv::createParameterLayout()),
      modulationCeilings (ceilingsFrom (parameterRanges))
{
    // Adds one record, one pointer set and one LFO per slot of lfoValues, keeping the three
    // vectors index-aligned for runLFOBank and processSnapshot.
    for (size_t i = 0; i < lfoValues.size(); ++i)
    {
        lfoParameters.emplace_back();
        lfoParametersPointers.emplace_back();
        lfoBank.emplace_back();
        lfoValues[i] = 0.0f;
    }

    // The delay memory is sized for the sampleRate member's initial 44100 Hz until prepareToPlay
    // gives the host's rate.
    for (int channel = 0; channel < numChannelsBuilt; ++channel)
    {
        stutters.emplace_back().setMaxSize (Stutter::initialCapacity);
        bufferFilters.emplace_back();
        grainClouds.emplace_back();
        grainFilters.emplace_back();
        delayLines.emplace_back().setMemorySize (vesklib::DelayLine<float>::memorySizeFor (sampleRate));
        dcFilters.emplace_back();
    }

    // The parameter state was built with every parameter and its tree already typed.
    initializeParameters();
    initialize_parameters_cache();
    initializeRandomizerGroups();

    // The settings file must be open before the next two calls, since offerBank dereferences it.
    settingsFile = mrv::SettingsFileGuard::open (getSettingsFileLocation());

    initializePresetFolder();
    // Needs both the open settings file and presetFolder, so it follows them.
    mrv::FactoryBankInstaller::offerBank (*settingsFile, presetFolder);
    loadDefaultPreset();
    presetNames = createPresetList();
}

// The settings object saves what is left unsaved as it goes.
MorvaneAudioProcessor::~MorvaneAudioProcessor() = default;

juce::File MorvaneAudioProcessor::getSettingsFileLocation()
{
   #if JUCE_MAC
    const auto folder = mrv::getUserLibraryFolder().getChildFile ("Application Support/Tarnwick");
   #else
    const auto folder = mrv::getUserLibraryFolder().getChildFile ("Tarnwick");
   #endif
    return folder.getChildFile ("Morvane.prefs");
}

const juce::String MorvaneAudioProcessor::getName() const { return "Morvane"; }

// Some hosts release from another thread while a block runs; it waits for the block.
void MorvaneAudioProcessor::releaseResources()
{
    // Taking and dropping the lock returns only once the running block has finished; nothing is
    // freed, and the memories stay for the next preparation to swap.
    const juce::ScopedLock lock (getCallbackLock());
}

double MorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
// MIDI input is accepted so the host delivers the messages collectMidiActions reads.
bool MorvaneAudioProcessor::acceptsMidi() const { return true; }
bool MorvaneAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* MorvaneAudioProcessor::createEditor()
{
    return new MorvaneAudioProcessorEditor (*this);
}

bool MorvaneAudioProcessor::hasEditor() const { return true; }

// A single empty host program; presets go through loadPreset and the preset folder instead.
int MorvaneAudioProcessor::getNumPrograms() { return 1; }
int MorvaneAudioProcessor::getCurrentProgram() { return 0; }
void MorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String MorvaneAudioProcessor::getProgramName (int) { return {}; }
void MorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

// Only stereo in to stereo out passes: mono in with stereo out fails the equality at the last
// check, and a disabled bus fails at once.
bool MorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input.isDisabled() || output.isDisabled())
        return false;

    if (output != juce::AudioChannelSet::stereo())
        return false;

    return input == output;
}

//==============================================================================
// The engine's frame: preparation, and each block's stages in order. The stages themselves are
// in engine/; this turns the parameters into the engine's records and runs the objects it owns.

MorvaneAudioProcessor::EngineMemory MorvaneAudioProcessor::makeEngineMemory (double newSampleRate,
                                                                             int maximumExpectedSamplesPerBlock) const
{
    // Each memory prepared as the preparation leaves it (cleared, but for the delay lines' echoes),
    // so that under the lock the preparation neither allocates nor clears anything large.
    EngineMemory memory;
    // On the heap so that adoption can swap its storage with internalBuffers; after the swap the
    // old storage sits in this object and is freed with it.
    memory.buffers = std::make_unique<InternalAudioBuffers>();
    memory.buffers->prepare (InternalAudioBuffers::capacityFor (maximumExpectedSamplesPerBlock));

    // Built in the vector's order, so adoptEngineMemory can pair each memory with its object by
    // index.
    for (const auto& stutter : stutters)
        memory.slices.push_back (stutter.makeMemoryFor (newSampleRate));

    for (const auto& cloud : grainClouds)
        memory.histories.push_back (cloud.makeMemoryFor (newSampleRate));

    for (const auto& line : delayLines)
        memory.delayMemories.push_back (line.makeMemoryFor (newSampleRate));

    return memory;
}

// A default EngineMemory, with null buffers and empty vectors, adopts nothing; each loop stops at
// the shorter of its two vectors.
void MorvaneAudioProcessor::adoptEngineMemory (EngineMemory& memory) noexcept
{
    if (memory.buffers != nullptr)
        internalBuffers.swapMemory (*memory.buffers);

    for (size_t i = 0; i < stutters.size() && i < memory.slices.size(); ++i)
        stutters[i].adoptMemory (memory.slices[i]);

    for (size_t i = 0; i < grainClouds.size() && i < memory.histories.size(); ++i)
        grainClouds[i].adoptMemory (memory.histories[i]);

    for (size_t i = 0; i < delayLines.size() && i < memory.delayMemories.size(); ++i)
        delayLines[i].adoptMemory (memory.delayMemories[i]);
}

void MorvaneAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // Every memory is sized from the rate: one no host uses (0, negative, NaN, infinite, absurdly
    // high) would size them from nonsense.
    const auto supported = engine::isSupportedSampleRate (newSampleRate);

    // Some hosts prepare again from another thread while a block runs. The memories are made
    // here, without the callback lock; under it they are swapped in, so the block waits for no
    // allocation, and the ones they replace are freed after the lock (`memory` outlives it).
    EngineMemory memory;

    // Nothing is allocated for a refused rate; the empty memory is discarded unadopted.
    if (supported)
        memory = makeEngineMemory (newSampleRate, maximumExpectedSamplesPerBlock);

    const juce::ScopedLock lock (getCallbackLock());
    // Set under the lock, so a running block sees either the old preparation or the new one, never
    // half of each.
    preparationRefused = ! supported;

    if (preparationRefused)
        return;

    adoptEngineMemory (memory);

    sampleRate = newSampleRate;
    // The rate has passed isSupportedSampleRate, so this division never divides by zero.
    samplePeriod = 1.0 / newSampleRate;

    internalBuffers.prepare (InternalAudioBuffers::capacityFor (maximumExpectedSamplesPerBlock));

    for (auto& lfo : lfoBank)
        lfo.prepare (newSampleRate);

    // The effects mix keeps no ramp: it follows each new target at once.
    const auto cutoffRamp = (int) std::floor (cutoffRampSeconds * newSampleRate);
    // Ramp lengths are whole samples: 0.06 * 44100 = 2646.
    const auto mixRamp = (int) std::floor (mixRampSeconds * newSampleRate);
    bufferParameters.cutoff.reset (cutoffRamp);
    grainDelayParameters.cutoff.reset (cutoffRamp);
    delayParameters.mix.reset (mixRamp);
    outputParameters.gain.reset (mixRamp);
    outputParameters.dryWet.reset (mixRamp);

    for (auto& stutter : stutters)
        stutter.prepare (newSampleRate);

    for (auto& filter : bufferFilters)
        filter.prepare (newSampleRate);

    for (auto& cloud : grainClouds)
        cloud.prepare (newSampleRate);

    for (auto& filter : grainFilters)
        filter.prepare (newSampleRate);

    for (auto& line : delayLines)
        line.prepare (newSampleRate);

    for (auto& dc : dcFilters)
        dc.prepare (newSampleRate);

    // processChunk reads this as its rate; it is set only once the whole preparation has
    // completed.
    preparedSampleRate = newSampleRate;
    // The LFO outputs restart from 0, so the first block's modulation has no value left from the
    // old rate.
    lfoValues.fill (0.0f);
}

void MorvaneAudioProcessor::reset()
{
    // Taken even though hosts call this between blocks, so a block running on another thread never
    // sees half-reset objects.
    const juce::ScopedLock lock (getCallbackLock());

    for (auto& lfo : lfoBank)
        lfo.restart();

    lfoValues.fill (0.0f);

    for (auto& stutter : stutters)
        stutter.restart();

    for (auto& filter : bufferFilters)
        filter.reset();

    for (auto& cloud : grainClouds)
        cloud.restart();

    for (auto& filter : grainFilters)
        filter.reset();

    for (auto& line : delayLines)
        line.reset();

    for (auto& dc : dcFilters)
        dc.reset();

    // The targets belong to the next block's snapshot, so the smoothers are set there.
    smoothersStartAtTargets = true;
}

void MorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    // After a refused preparation the objects may be sized for another rate, so the block is
    // silenced rather than processed.
    if (preparationRefused)
    {
        buffer.clear();
        return;
    }

    const int numSamples = buffer.getNumSamples();
    // The buffer can hold fewer channels than the buses declare; the jmin keeps every channel
    // index inside it.
    const int numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    // Output channels with no input are cleared; with the accepted layout (2 in, 2 out) the loop
    // runs zero times.
    for (int channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    // Tempo first, because the delay controls read bpm; the snapshot runs before the smoothers are
    // set, because it sets their targets.
    processTempo();
    collectMidiActions (midiMessages);
    processSnapshot();

    if (smoothersStartAtTargets)
    {
        // setCurrentAndTargetValue jumps each smoother to its new target with no ramp, so the
        // block after reset starts at the parameter values.
        for (auto* smoother : { &bufferParameters.cutoff, &grainDelayParameters.cutoff, &effectsMixParameters.mix,
                                &delayParameters.mix, &outputParameters.gain, &outputParameters.dryWet })
            smoother->setCurrentAndTargetValue (smoother->getTargetValue());

        smoothersStartAtTargets = false;
    }

    // The smallest of the three bounds, so a mono buffer gives 1 and takes the per-channel paths
    // in processChunk.
    const int numChannels = juce::jmin (numInputs, internalBuffers.numChannels, (int) stutters.size());

    // A block longer than the scratch buffers runs in pieces that fit.
    engine::forEachChunk (numSamples, internalBuffers.getCapacity(), [&] (int start, int length, bool first)
    {
        // first is true only for the block's first chunk, which is how grain settings are applied
        // once per host block.
        processChunk (buffer, start, length, numChannels, first);
    });
}

void MorvaneAudioProcessor::processTempo() noexcept
{
    // The default is kept when there is no play head, no position or no bpm; the value then goes
    // through engine::blockTempo before it is stored.
    double hostTempo = engine::defaultTempoBpm;

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto tempo = position->getBpm())
                hostTempo = *tempo;

    bpm = engine::blockTempo (hostTempo);
}

void MorvaneAudioProcessor::processSnapshot() noexcept
{
    // A host can hand a parameter NaN or an infinity; every such value reads as 0, which each
    // parameter's consumer handles (sizes and repeats have floors, a 0 Hz cutoff closes the filter).
    const auto raw = [] (const std::atomic<float>* p) noexcept
    {
        // Relaxed loads: each parameter is read on its own, with no ordering between parameters.
        const float value = p->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : 0.0f;
    };
    // Rounds to the nearest integer, so a choice stored as 2.6 reads as 3.
    const auto integer = [&] (const std::atomic<float>* p) noexcept { return juce::roundToInt (raw (p)); };
    // Percent parameters become fractions: 50 becomes 0.5.
    const auto percent = [&] (const std::atomic<float>* p) noexcept { return raw (p) * 0.01f; };
    // Modulation sources go into the records' atomic ints, rounded like any integer parameter.
    const auto source = [&] (std::atomic<int>& dest, const std::atomic<float>* p) noexcept
    {
        dest.store (integer (p), std::memory_order_relaxed);
    };

    {
        auto& v = bufferParameters;
        const auto& p = bufferParametersPointers;
        v.sizeMs = raw (p.sizeMs);
        v.repeats = integer (p.repeats);
        v.speed = raw (p.speed);
        v.cutoff.setTargetValue (raw (p.cutoff));
        v.resonance = percent (p.resonance);
        v.filterMode = integer (p.filterMode);
        source (v.cutoffModSource, p.cutoffModSource);
        v.cutoffModDepth = percent (p.cutoffModDepth);
        source (v.sizeModSource, p.sizeModSource);
        v.sizeModDepth = percent (p.sizeModDepth);
        source (v.repeatsModSource, p.repeatsModSource);
        v.repeatsModDepth = percent (p.repeatsModDepth);
        source (v.speedModSource, p.speedModSource);
        v.speedModDepth = percent (p.speedModDepth);
    }

    {
        auto& v = grainDelayParameters;
        const auto& p = grainDelayParametersPointers;
        v.sizeMs = raw (p.sizeMs);
        v.sizeJitter = percent (p.sizeJitter);
        v.speed = raw (p.speed);
        v.speedJitter = percent (p.speedJitter);
        v.ampJitter = percent (p.ampJitter);
        v.cutoff.setTargetValue (raw (p.cutoff));
        v.resonance = percent (p.resonance);
        v.filterMode = integer (p.filterMode);
        source (v.cutoffModSource, p.cutoffModSource);
        v.cutoffModDepth = percent (p.cutoffModDepth);
        source (v.sizeModSource, p.sizeModSource);
        v.sizeModDepth = percent (p.sizeModDepth);
        source (v.speedModSource, p.speedModSource);
        v.speedModDepth = percent (p.speedModDepth);
    }

    {
        auto& v = effectsMixParameters;
        const auto& p = effectsMixParametersPointers;
        v.mix.setTargetValue (percent (p.mix));
        source (v.mixModSource, p.mixModSource);
        v.mixModDepth = percent (p.mixModDepth);
    }

    {
        auto& v = delayParameters;
        const auto& p = delayParametersPointers;
        v.timeMs = raw (p.timeMs);
        v.syncedTimeIndex = integer (p.syncedTimeIndex);
        // Above 0.5 counts as on; a NaN reads as 0 and so as off.
        v.isSynced = raw (p.isSynced) > 0.5f;
        v.feedback = percent (p.feedback);
        v.mix.setTargetValue (percent (p.mix));
        source (v.timeModSource, p.timeModSource);
        v.timeModDepth = percent (p.timeModDepth);
        source (v.feedbackModSource, p.feedbackModSource);
        v.feedbackModDepth = percent (p.feedbackModDepth);
        source (v.mixModSource, p.mixModSource);
        v.mixModDepth = percent (p.mixModDepth);
    }

    {
        auto& v = outputParameters;
        const auto& p = outputParametersPointers;
        // The gain of an unchanged level is the one worked out before.
        if (const float dB = raw (p.amplitude); dB != amplitudeDb)
        {
            amplitudeDb = dB;
            // For example -6 dB gives a gain of about 0.501; the initial 0 dB and gain 1 already
            // agree.
            amplitudeGain = juce::Decibels::decibelsToGain (dB);
        }

        v.gain.setTargetValue (amplitudeGain);
        v.dryWet.setTargetValue (percent (p.dryWet));
        source (v.dryWetModSource, p.dryWetModSource);
        v.dryWetModDepth = percent (p.dryWetModDepth);
    }

    // Stops at the shorter vector, so a missing pointer set never indexes past its vector.
    for (size_t i = 0; i < lfoParameters.size() && i < lfoParametersPointers.size(); ++i)
    {
        auto& v = lfoParameters[i];
        const auto& p = lfoParametersPointers[i];
        v.rateHz = raw (p.rateHz);
        v.syncedRateIndex = integer (p.syncedRateIndex);
        v.isSynced = raw (p.isSynced) > 0.5f;
        v.waveIndex = integer (p.waveIndex);
        source (v.rateModSource, p.rateModSource);
        v.rateModDepth = percent (p.rateModDepth);
    }
}

void MorvaneAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                          int numChannels, bool firstChunk) noexcept
{
    auto& ib = internalBuffers;
    // preparedSampleRate, not sampleRate, since it is set only once a preparation has completed.
    const auto rate = (float) preparedSampleRate;

    // Entries past numChannels stay null, and the pair paths that read both entries run only when
    // every built channel is present.
    std::array<float*, numChannelsBuilt> io {};

    for (int c = 0; c < numChannels; ++c)
        io[(size_t) c] = buffer.getWritePointer (c) + startSample;

    const auto channel = [&] (juce::AudioBuffer<float>& scratch, int c) { return scratch.getWritePointer (c); };

    // Copies the dry input before any stage writes to the host buffer, for mixDryWet at the end.
    engine::copyDry (io.data(), numChannels, ib, numSamples);

    // The LFOs run first, because the control fills that follow read their buffers.
    engine::runLFOBank (lfoBank, lfoParameters, lfoValues, ib.lfoBuffers, bpm, numSamples);

    // Buffer repeat, on the input.
    engine::fillBufferRepeatControls (bufferParameters, modulationCeilings, rate, ib, numSamples);

    // Slice size, repeats and speed are single-channel controls shared by both channels.
    const float* sliceSize = ib.bufferSizeControl.getReadPointer (0);
    const float* repeats = ib.repeatsControl.getReadPointer (0);
    const float* sliceSpeed = ib.bufferSpeedControl.getReadPointer (0);

    // Both channels' objects share their bookkeeping, so a pair runs it once.
    if (numChannels == numChannelsBuilt)
        Stutter::processPair (stutters[0], stutters[1], io[0], io[1], channel (ib.repeatBuffer, 0), channel (ib.repeatBuffer, 1),
                              sliceSize, repeats, sliceSpeed, numSamples);
    else
        for (int c = 0; c < numChannels; ++c)
            stutters[(size_t) c].process (io[(size_t) c], channel (ib.repeatBuffer, c), sliceSize, repeats, sliceSpeed, numSamples);

    engine::fillBufferCutoffControl (bufferParameters, modulationCeilings, ib, numSamples);

    // Grain cloud on the same input. Grain settings belong to the whole host block.
    if (firstChunk)
        engine::applyGrainSettings (grainDelayParameters, modulationCeilings, rate, ib, grainClouds);

    engine::fillGrainSpeedControl (grainDelayParameters, modulationCeilings, ib, numSamples);

    for (int c = 0; c < numChannels; ++c)
        grainClouds[(size_t) c].process (io[(size_t) c], channel (ib.grainBuffer, c),
                                         ib.grainSpeedControl.getReadPointer (0), numSamples);

    engine::fillGrainCutoffControl (grainDelayParameters, modulationCeilings, ib, numSamples);

    // Each effect's filter pair. Neither effect reads what the other's filters write, so both pairs
    // run side by side.
    runFilters (numSamples, numChannels);

    // From here on the host buffer carries the processed signal.
    engine::fillEffectsMixControls (effectsMixParameters, ib, numSamples);
    // This crossfade writes the mix of the two effect buffers into the host buffer, which the
    // delay then processes in place.
    engine::crossfadeEffects (io.data(), numChannels, ib, numSamples);

    engine::fillDelayControls (delayParameters, modulationCeilings, bpm, ib, numSamples);

    const float* delayTime = ib.delayTimeControl.getReadPointer (0);
    const float* feedback = ib.feedbackControl.getReadPointer (0);
    const float* delayMix = ib.delayMixControl.getReadPointer (0);

    // With both channels present the lines run as a pair; otherwise each channel's line runs alone
    // with the same controls.
    if (numChannels == numChannelsBuilt)
        vesklib::DelayLine<float>::processPair (delayLines[0], delayLines[1], io[0], io[1], delayTime, feedback, delayMix, numSamples);
    else
        for (int c = 0; c < numChannels; ++c)
            delayLines[(size_t) c].process (io[(size_t) c], delayTime, feedback, delayMix, numSamples);

    engine::fillOutputGainControl (outputParameters, ib, numSamples);
    // Gain is applied together with the DC filters, ahead of the dry/wet stage.
    engine::applyOutputGain (io.data(), numChannels, ib, dcFilters, numSamples);

    engine::fillDryWetControl (outputParameters, ib, numSamples);
    // Last, so the dry copied at the start is mixed with the fully processed signal.
    engine::mixDryWet (io.data(), numChannels, ib, numSamples);
}

// Both filter pairs run on the effect buffers before the crossfade reads them; resonance and mode
// are constant for the chunk, and the cutoff follows its control buffer.
void MorvaneAudioProcessor::runFilters (int numSamples, int numChannels) noexcept
{
    auto& ib = internalBuffers;

    if (numChannels == numChannelsBuilt)
    {
        const auto pair = [&] (std::vector<vesklib::StateVariableFilter<float>>& filters, juce::AudioBuffer<float>& samples,
                               const juce::AudioBuffer<float>& cutoff, float resonance, int mode)
        {
            // Each pair holds both channels' filters and sample pointers, with one cutoff control
            // shared by the channels.
            return engine::FilterPair { { &filters[0], &filters[1] },
                                        { samples.getWritePointer (0), samples.getWritePointer (1) },
                                        cutoff.getReadPointer (0), resonance, mode };
        };

        const auto repeat = pair (bufferFilters, ib.repeatBuffer, ib.bufferCutoffControl,
                                  bufferParameters.resonance, bufferParameters.filterMode);
        const auto grains = pair (grainFilters, ib.grainBuffer, ib.grainCutoffControl,
                                  grainDelayParameters.resonance, grainDelayParameters.filterMode);
        // The grain pair is passed by pointer beside the repeat pair, so one call runs both.
        engine::runFilterPairs (repeat, &grains, numSamples);
        return;
    }

    // Fewer channels than built: each channel's two filters run one after the other.
    for (int c = 0; c < numChannels; ++c)
    {
        bufferFilters[(size_t) c].process (ib.repeatBuffer.getWritePointer (c), ib.bufferCutoffControl.getReadPointer (0),
                                           numSamples, bufferParameters.resonance, bufferParameters.filterMode);
        grainFilters[(size_t) c].process (ib.grainBuffer.getWritePointer (c), ib.grainCutoffControl.getReadPointer (0),
                                          numSamples, grainDelayParameters.resonance, grainDelayParameters.filterMode);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrapper calls this to create each instance and takes ownership of it.
    return new MorvaneAudioProcessor();
}
