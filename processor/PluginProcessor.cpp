#include "processor/PluginProcessor.h"
#include "processor/SyncTranslator.h"
#include "processor/ParameterText.h"
#include "processor/PresetReader.h"

#include <cstring>

#include "editor/PluginEditor.h"
#include "processor/UserLibraryFolder.h"

MorvaneAudioProcessor::MorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    for (size_t i = 0; i < lfoValues.size(); ++i)
    {
        lfoParameters.emplace_back();
        lfoParametersPointers.emplace_back();
        lfoBank.emplace_back();
        lfoValues[i] = 0.0f;
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        stutters.emplace_back().setMaxSize (88200);
        bufferFilters.emplace_back();
        grainClouds.emplace_back();
        grainFilters.emplace_back();
        delayLines.emplace_back().buffer.assign ((size_t) (int) ((float) sampleRate * 1.1f), 0.0f);
        dcFilters.emplace_back();
    }

    initializeParameters();
    initialize_parameters_cache();
    initializeRandomizerGroups();

    apvts.state = juce::ValueTree ("Morvane");

    juce::PropertiesFile::Options options;
    options.applicationName = "Morvane";
    options.filenameSuffix = ".prefs";
    options.folderName = "Tarnwick";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    settingsFile = std::make_unique<juce::PropertiesFile> (getSettingsFileLocation(), options);

    initializePresetFolder();
    loadDefaultPreset();
    presetNames = createPresetList();
}

MorvaneAudioProcessor::~MorvaneAudioProcessor()
{
    if (settingsFile != nullptr)
    {
        const juce::ScopedLock lock (settingsFile->getLock());

        if (settingsFile->needsToBeSaved())
            settingsFile->save();
    }
}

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

void MorvaneAudioProcessor::releaseResources() {}

double MorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MorvaneAudioProcessor::acceptsMidi() const { return true; }
bool MorvaneAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* MorvaneAudioProcessor::createEditor()
{
    return new MorvaneAudioProcessorEditor (*this);
}

bool MorvaneAudioProcessor::hasEditor() const { return true; }

int MorvaneAudioProcessor::getNumPrograms() { return 1; }
int MorvaneAudioProcessor::getCurrentProgram() { return 0; }
void MorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String MorvaneAudioProcessor::getProgramName (int) { return {}; }
void MorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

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

juce::String MorvaneAudioProcessor::getCurrentPresetName() const
{
    const juce::SpinLock::ScopedLockType lock (presetNameLock);
    return currentPresetName;
}

void MorvaneAudioProcessor::setCurrentPresetName (const juce::String& newName)
{
    // The old text is released after the lock, so the lock only guards a pointer swap.
    juce::String replacement (newName);

    {
        const juce::SpinLock::ScopedLockType lock (presetNameLock);
        std::swap (currentPresetName, replacement);
    }
}

//==============================================================================
// Parameters

namespace
{
// Adds one float parameter with the fixed attributes shared by all parameters and
// returns its raw value. Without a value-to-text function JUCE's default text is used.
std::atomic<float>* addFloatParameter (juce::AudioProcessorValueTreeState& state,
                                       const juce::String& parameterID,
                                       const juce::String& parameterName,
                                       const juce::String& label,
                                       const juce::NormalisableRange<float>& range,
                                       float defaultValue,
                                       std::function<juce::String (float)> valueToText)
{
    auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes()
                          .withLabel (label)
                          .withMeta (false)
                          .withAutomatable (true)
                          .withDiscrete (false)
                          .withBoolean (false)
                          .withCategory (juce::AudioProcessorParameter::genericParameter);

    if (valueToText != nullptr)
        attributes = attributes.withStringFromValueFunction ([toText = std::move (valueToText)] (float value, int)
                                                             { return toText (value); });

    // Version hint 0: the VST3 IDs are hashes of the plain string IDs.
    state.createAndAddParameter (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (juce::ParameterID { parameterID, 0 },
                                                                                                   parameterName,
                                                                                                   range,
                                                                                                   defaultValue,
                                                                                                   attributes));
    return state.getRawParameterValue (parameterID);
}

constexpr int numLFOs = 4;
} // namespace

void MorvaneAudioProcessor::initializeParameters()
{
    const auto& ids = parameterUIDS;
    const auto& ranges = parameterRanges;
    auto& buffer = bufferParametersPointers;
    auto& grain = grainDelayParametersPointers;
    auto& effects = effectsMixParametersPointers;
    auto& delay = delayParametersPointers;
    auto& output = outputParametersPointers;

    initializeParameterWithMods (ids.bufferSize, "Buffer Size", "Ms", ranges.bufferSizeRange, 30.0f,
                                 vesklib::getMillisecondsParameterText, buffer.sizeMs, buffer.sizeModSource, buffer.sizeModDepth);
    initializeParameterWithMods (ids.bufferRepeats, "Buffer Repeats", "", ranges.repeatsRange, 4.0f,
                                 integerValueToText, buffer.repeats, buffer.repeatsModSource, buffer.repeatsModDepth);
    initializeParameterWithMods (ids.bufferSpeed, "Buffer Speed", "", ranges.bufferSpeedRange, 1.0f,
                                 speedValueToText, buffer.speed, buffer.speedModSource, buffer.speedModDepth);
    initializeParameterWithMods (ids.bufferFilterCutoff, "Buffer Filter Cutoff", "Hz", ranges.cutoffRange, 11000.0f,
                                 vesklib::getHertzParameterText, buffer.cutoff, buffer.cutoffModSource, buffer.cutoffModDepth);
    buffer.resonance = addFloatParameter (apvts, ids.bufferFilterResonance, "Buffer Filter Resonance", "%", ranges.resonanceRange, 0.0f,
                                          vesklib::getPercentParameterText);
    buffer.filterMode = addFloatParameter (apvts, ids.bufferFilterMode, "Buffer Filter Mode", "", ranges.filterModeRange, 0.0f,
                                           mrv::getFilterModeParameterText);

    initializeParameterWithMods (ids.grainDelaySize, "Grain Delay Size", "Ms", ranges.grainSizeRange, 30.0f,
                                 vesklib::getMillisecondsParameterText, grain.sizeMs, grain.sizeModSource, grain.sizeModDepth);
    grain.sizeJitter = addFloatParameter (apvts, ids.grainDelaySizeJitter, "Grain Delay Size Jitter", "%", ranges.percentRange, 0.0f,
                                          vesklib::getPercentParameterText);
    initializeParameterWithMods (ids.grainDelaySpeed, "Grain Delay Speed", "", ranges.grainSpeedRange, 1.0f,
                                 speedValueToText, grain.speed, grain.speedModSource, grain.speedModDepth);
    grain.speedJitter = addFloatParameter (apvts, ids.grainDelaySpeedJitter, "Grain Delay Speed Jitter", "%", ranges.percentRange, 0.0f,
                                           vesklib::getPercentParameterText);
    grain.ampJitter = addFloatParameter (apvts, ids.grainDelayAmpJitter, "Grain Delay Amplitude Jitter", "%", ranges.percentRange, 0.0f,
                                         vesklib::getPercentParameterText);
    initializeParameterWithMods (ids.grainDelayFilterCutoff, "Grain Delay Filter Cutoff", "Hz", ranges.cutoffRange, 11000.0f,
                                 vesklib::getHertzParameterText, grain.cutoff, grain.cutoffModSource, grain.cutoffModDepth);
    grain.resonance = addFloatParameter (apvts, ids.grainDelayFilterResonance, "Grain Delay Filter Resonance", "%", ranges.resonanceRange, 0.0f,
                                         vesklib::getPercentParameterText);
    grain.filterMode = addFloatParameter (apvts, ids.grainDelayFilterMode, "Grain Delay Filter Mode", "", ranges.filterModeRange, 0.0f,
                                          mrv::getFilterModeParameterText);

    // No value-to-text function: the host shows JUCE's default text ("50.00").
    initializeParameterWithMods (ids.effectsMix, "Effects Mix", "", ranges.percentRange, 0.0f,
                                 {}, effects.mix, effects.mixModSource, effects.mixModDepth);

    initializeParameterWithMods (ids.delayTime, "Delay Time", "MS", ranges.delayTimeRange, 60.0f,
                                 vesklib::getMillisecondsParameterText, delay.timeMs, delay.timeModSource, delay.timeModDepth);
    delay.syncedTimeIndex = addFloatParameter (apvts, ids.delaySyncedTime, "Delay Synced Time", "", ranges.delaySyncedTimeRange, 10.0f,
                                               syncValueToText);
    delay.isSynced = addFloatParameter (apvts, ids.delaySync, "Delay Sync", "", ranges.toggleRange, 0.0f,
                                        mrv::getBoolParameterText);
    initializeParameterWithMods (ids.delayFeedback, "Delay Feedback", "%", ranges.percentRange, 0.0f,
                                 vesklib::getPercentParameterText, delay.feedback, delay.feedbackModSource, delay.feedbackModDepth);
    initializeParameterWithMods (ids.delayMix, "Delay Mix", "%", ranges.percentRange, 50.0f,
                                 vesklib::getPercentParameterText, delay.mix, delay.mixModSource, delay.mixModDepth);

    output.amplitude = addFloatParameter (apvts, ids.outputAmplitude, "Out Amplitude", "dB", ranges.decibelRange, 0.0f,
                                          vesklib::getDecibelsParameterText);
    initializeParameterWithMods (ids.dryWet, "Dry - Wet Mix", "%", ranges.percentRange, 50.0f,
                                 vesklib::getPercentParameterText, output.dryWet, output.dryWetModSource, output.dryWetModDepth);

    jassert (lfoParametersPointers.size() == (size_t) numLFOs);

    for (int i = 0; i < numLFOs; ++i)
    {
        auto& lfo = lfoParametersPointers[(size_t) i];
        const auto name = "LFO " + juce::String (i + 1);

        initializeParameterWithMods (mrv::createLFOParameterUID (ids.lfoRate, i), name + " Rate", "Hz", ranges.lfoRateRange, 1.0f,
                                     vesklib::getHertzWithDecimalsParameterText, lfo.rateHz, lfo.rateModSource, lfo.rateModDepth);
        lfo.syncedRateIndex = addFloatParameter (apvts, mrv::createLFOParameterUID (ids.lfoSyncedRate, i), name + " Synced Rate", "",
                                                 ranges.lfoSyncedRateRange, 3.0f, syncValueToText);
        lfo.isSynced = addFloatParameter (apvts, mrv::createLFOParameterUID (ids.lfoSync, i), name + " Sync", "",
                                          ranges.toggleRange, 0.0f, mrv::getBoolParameterText);
        lfo.waveIndex = addFloatParameter (apvts, mrv::createLFOParameterUID (ids.lfoWave, i), name + " Wave", "",
                                           ranges.lfoWaveRange, 0.0f, mrv::getLFOWaveParameterText);
    }
}

void MorvaneAudioProcessor::initializeParameterWithMods (const juce::String& parameterID,
                                                         const juce::String& parameterName,
                                                         const juce::String& label,
                                                         const juce::NormalisableRange<float>& range,
                                                         float defaultValue,
                                                         std::function<juce::String (float)> valueToText,
                                                         std::atomic<float>*& valuePointer,
                                                         std::atomic<float>*& modSourcePointer,
                                                         std::atomic<float>*& modDepthPointer)
{
    valuePointer = addFloatParameter (apvts, parameterID, parameterName, label, range, defaultValue, std::move (valueToText));
    modSourcePointer = addFloatParameter (apvts, parameterID + "_Mod_Source", parameterName + " Mod Source", "",
                                          parameterRanges.modSourceRange, 0.0f, mrv::getModSourceParameterText);
    modDepthPointer = addFloatParameter (apvts, parameterID + "_Mod_Depth", parameterName + " Mod Depth", "%",
                                         parameterRanges.percentRange, 0.0f, vesklib::getPercentParameterText);
}

void MorvaneAudioProcessor::initialize_parameters_cache()
{
    const auto& ids = parameterUIDS;

    juce::StringArray order { ids.bufferSize, ids.bufferRepeats, ids.bufferSpeed, ids.bufferFilterCutoff,
                              ids.bufferFilterResonance, ids.bufferFilterMode, ids.grainDelaySize, ids.grainDelaySizeJitter,
                              ids.grainDelaySpeed, ids.grainDelaySpeedJitter, ids.grainDelayAmpJitter, ids.grainDelayFilterCutoff,
                              ids.grainDelayFilterResonance, ids.grainDelayFilterMode, ids.effectsMix, ids.delayTime,
                              ids.delaySyncedTime, ids.delaySync, ids.delayFeedback, ids.delayMix, ids.outputAmplitude, ids.dryWet };

    for (int i = 0; i < numLFOs; ++i)
        for (const auto* suffix : { &ids.lfoRate, &ids.lfoSyncedRate, &ids.lfoSync, &ids.lfoWave })
            order.add (mrv::createLFOParameterUID (*suffix, i));

    juce::StringArray targets { ids.bufferSize, ids.bufferRepeats, ids.bufferSpeed, ids.bufferFilterCutoff,
                                ids.grainDelaySize, ids.grainDelaySpeed, ids.grainDelayFilterCutoff, ids.effectsMix,
                                ids.delayTime, ids.delayFeedback, ids.delayMix, ids.dryWet };

    for (int i = 0; i < numLFOs; ++i)
        targets.add (mrv::createLFOParameterUID (ids.lfoRate, i));

    for (const auto& target : targets)
    {
        order.add (target + "_Mod_Source");
        order.add (target + "_Mod_Depth");
    }

    parametersCache.clear();
    parameterIDsCache.clear();

    for (const auto& parameterID : order)
    {
        parametersCache.push_back (apvts.getParameter (parameterID));
        parameterIDsCache.add (parameterID);
    }
}

//==============================================================================
// Engine

namespace
{
constexpr double halfPiDouble = 1.5707963267948966;

// Polynomial cosine for 0..pi/2 shared by the equal-power mixes.
inline float fastCos (float t) noexcept
{
    return vesklib::DelayLine<float>::fastCos (t);
}

// Length of one sync division in ms at the given tempo; indices outside the table count as one bar.
inline float syncPeriodMs (int index, float tempo) noexcept
{
    const float ratio = (index >= 0 && index < (int) syncRatios.size()) ? syncRatios[(size_t) index] : 1.0f;
    return ((60000.0f / tempo) * 4.0f) / ratio;
}

inline bool isModulated (int source, float depth) noexcept
{
    return source > 0 && source <= 4 && depth > 0.0f;
}

inline int loadSource (const std::atomic<int>& source) noexcept
{
    return source.load (std::memory_order_relaxed);
}

inline float maximumOf (const juce::NormalisableRange<float>& range) noexcept
{
    return juce::jmax (range.start, range.end);
}

// dest[n] = value, pushed towards maximum by the source LFO when modulated.
inline void fillModulated (float* dest, float value, float maximum, int source, float depth,
                           const std::vector<juce::AudioBuffer<float>>& lfoBuffers, int numSamples) noexcept
{
    if (! isModulated (source, depth))
    {
        juce::FloatVectorOperations::fill (dest, value, numSamples);
        return;
    }

    const float* lfo = lfoBuffers[(size_t) (source - 1)].getReadPointer (0);
    const float headroom = maximum - value;

    for (int n = 0; n < numSamples; ++n)
        dest[n] = ((depth * lfo[n]) * headroom) + value;
}

// dest[n] pushed towards maximum by the source LFO, in place, when modulated.
inline void modulateInPlace (float* dest, float maximum, int source, float depth,
                             const std::vector<juce::AudioBuffer<float>>& lfoBuffers, int numSamples) noexcept
{
    if (! isModulated (source, depth))
        return;

    const float* lfo = lfoBuffers[(size_t) (source - 1)].getReadPointer (0);

    for (int n = 0; n < numSamples; ++n)
        dest[n] = ((depth * lfo[n]) * (maximum - dest[n])) + dest[n];
}

inline float* channelData (juce::AudioBuffer<float>& buffer, int channel, int startSample = 0) noexcept
{
    return buffer.getWritePointer (channel) + startSample;
}
} // namespace

void MorvaneAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    samplePeriod = 1.0 / newSampleRate;

    internalBuffers.prepare (juce::jmax (0, maximumExpectedSamplesPerBlock) + 32);

    for (auto& lfo : lfoBank)
        lfo.phase = 0.0f;

    const auto cutoffRamp = (int) std::floor (0.08 * newSampleRate);
    const auto mixRamp = (int) std::floor (0.06 * newSampleRate);
    bufferParameters.cutoff.reset (cutoffRamp);
    grainDelayParameters.cutoff.reset (cutoffRamp);
    delayParameters.mix.reset (mixRamp);
    outputParameters.gain.reset (mixRamp);
    outputParameters.dryWet.reset (mixRamp);

    for (auto& stutter : stutters)
        stutter.prepare (newSampleRate);

    for (auto& filter : bufferFilters)
        filter.reset();

    for (auto& cloud : grainClouds)
        cloud.prepare (newSampleRate);

    for (auto& filter : grainFilters)
        filter.reset();

    for (auto& line : delayLines)
        line.prepare (newSampleRate);

    for (auto& dc : dcFilters)
        dc.prepare (newSampleRate);

    preparedSampleRate = newSampleRate;
    lfoValues.fill (0.0f);
}

void MorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    processTempo();
    collectMidiActions (midiMessages);
    processSnapshot();

    const int numChannels = juce::jmin (numInputs, internalBuffers.numChannels, (int) stutters.size());
    const int capacity = juce::jmax (1, internalBuffers.getCapacity());

    // A block longer than the scratch buffers runs in pieces that fit.
    int start = 0;

    do
    {
        const int length = juce::jmin (capacity, numSamples - start);
        processChunk (buffer, start, length, numChannels, start == 0);
        start += length;
    }
    while (start < numSamples);
}

void MorvaneAudioProcessor::processTempo() noexcept
{
    double hostTempo = 120.0;

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto tempo = position->getBpm())
                hostTempo = *tempo;

    auto tempo = (float) hostTempo;

    if (! std::isfinite (tempo))
        tempo = 120.0f;

    bpm = tempo < 1.0f ? 1.0f : tempo;
}

void MorvaneAudioProcessor::processSnapshot() noexcept
{
    // A host can hand a parameter NaN or an infinity; every such value reads as 0, which each
    // parameter's consumer handles (sizes and repeats have floors, a 0 Hz cutoff closes the filter).
    const auto raw = [] (const std::atomic<float>* p) noexcept
    {
        const float value = p->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : 0.0f;
    };
    const auto integer = [&] (const std::atomic<float>* p) noexcept { return juce::roundToInt (raw (p)); };
    const auto percent = [&] (const std::atomic<float>* p) noexcept { return raw (p) * 0.01f; };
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
        v.gain.setTargetValue (juce::Decibels::decibelsToGain (raw (p.amplitude)));
        v.dryWet.setTargetValue (percent (p.dryWet));
        source (v.dryWetModSource, p.dryWetModSource);
        v.dryWetModDepth = percent (p.dryWetModDepth);
    }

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

    // Non-finite input would poison every filter and delay state: it counts as silence.
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channelData (buffer, c, startSample);

        for (int n = 0; n < numSamples; ++n)
            x[n] = std::isfinite (x[n]) ? x[n] : 0.0f;

        juce::FloatVectorOperations::copy (channelData (ib.dryBuffer, c), x, numSamples);
    }

    runLFOs (numSamples);

    fillBufferRepeatControls (numSamples);

    for (int c = 0; c < numChannels; ++c)
        stutters[(size_t) c].process (channelData (buffer, c, startSample), channelData (ib.repeatBuffer, c),
                                      ib.bufferSizeControl.getReadPointer (0), ib.repeatsControl.getReadPointer (0),
                                      ib.bufferSpeedControl.getReadPointer (0), numSamples);

    fillBufferCutoffControl (numSamples);

    for (int c = 0; c < numChannels; ++c)
        bufferFilters[(size_t) c].process (channelData (ib.repeatBuffer, c), ib.bufferCutoffControl.getReadPointer (0),
                                           numSamples, bufferParameters.resonance, bufferParameters.filterMode,
                                           samplePeriod);

    // Grain settings belong to the whole host block.
    if (firstChunk)
        runGrainSettings();

    fillGrainSpeedControl (numSamples);

    for (int c = 0; c < numChannels; ++c)
        grainClouds[(size_t) c].process (channelData (buffer, c, startSample), channelData (ib.grainBuffer, c),
                                         ib.grainSpeedControl.getReadPointer (0), numSamples);

    fillGrainCutoffControl (numSamples);

    for (int c = 0; c < numChannels; ++c)
        grainFilters[(size_t) c].process (channelData (ib.grainBuffer, c), ib.grainCutoffControl.getReadPointer (0),
                                          numSamples, grainDelayParameters.resonance, grainDelayParameters.filterMode,
                                          samplePeriod);

    fillEffectsMixControls (numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        float* repeat = channelData (ib.repeatBuffer, c);
        float* grains = channelData (ib.grainBuffer, c);
        juce::FloatVectorOperations::multiply (repeat, ib.effectsMixComplementControl.getReadPointer (0), numSamples);
        juce::FloatVectorOperations::multiply (grains, ib.effectsMixControl.getReadPointer (0), numSamples);
        juce::FloatVectorOperations::add (channelData (buffer, c, startSample), repeat, grains, numSamples);
    }

    fillDelayControls (numSamples);

    for (int c = 0; c < numChannels; ++c)
        delayLines[(size_t) c].process (channelData (buffer, c, startSample), ib.delayTimeControl.getReadPointer (0),
                                        ib.feedbackControl.getReadPointer (0), ib.delayMixControl.getReadPointer (0),
                                        numSamples, sampleRate);

    fillOutputGainControl (numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channelData (buffer, c, startSample);
        juce::FloatVectorOperations::multiply (x, ib.outputGainControl.getReadPointer (0), numSamples);
        dcFilters[(size_t) c].process (x, numSamples);
    }

    fillDryWetControl (numSamples);

    const float* dryWet = ib.dryWetControl.getReadPointer (0);

    // Both channels share each sample's pair of gains, so the sample loop is outermost here.
    std::array<float*, 2> wet {};
    std::array<const float*, 2> dry {};
    const int numMixed = juce::jmin (numChannels, (int) wet.size());

    for (int c = 0; c < numMixed; ++c)
    {
        wet[(size_t) c] = channelData (buffer, c, startSample);
        dry[(size_t) c] = ib.dryBuffer.getReadPointer (c);
    }

    for (int n = 0; n < numSamples; ++n)
    {
        const double w = (double) dryWet[n];
        const float wetGain = fastCos ((float) ((1.0 - w) * halfPiDouble));
        const float dryGain = fastCos ((float) (w * halfPiDouble));

        for (int c = 0; c < numMixed; ++c)
            wet[(size_t) c][n] = wetGain * wet[(size_t) c][n] + dryGain * dry[(size_t) c][n];
    }
}

void MorvaneAudioProcessor::runLFOs (int numSamples) noexcept
{
    const int numLFOs = juce::jmin ((int) lfoBank.size(), (int) lfoParameters.size(),
                                    (int) internalBuffers.lfoBuffers.size(), (int) lfoValues.size());
    const auto period = (float) samplePeriod;

    std::array<bool, 4> modulated {};
    std::array<int, 4> source {};
    std::array<float*, 4> outputs {};

    for (int k = 0; k < numLFOs; ++k)
    {
        const auto& p = lfoParameters[(size_t) k];
        const int s = loadSource (p.rateModSource);
        modulated[(size_t) k] = isModulated (s, p.rateModDepth);
        source[(size_t) k] = s - 1;
        outputs[(size_t) k] = internalBuffers.lfoBuffers[(size_t) k].getWritePointer (0);
    }

    for (int n = 0; n < numSamples; ++n)
    {
        for (int k = 0; k < numLFOs; ++k)
        {
            auto& lfo = lfoBank[(size_t) k];
            const auto& p = lfoParameters[(size_t) k];

            if (modulated[(size_t) k])
            {
                const float m = lfoValues[(size_t) source[(size_t) k]] * p.rateModDepth;
                float frequency;

                if (p.isSynced)
                {
                    const auto s0 = (float) p.syncedRateIndex;
                    const int index = juce::jlimit (0, 24, juce::roundToInt (m * (24.0f - s0) + s0));
                    frequency = 1000.0f / syncPeriodMs (index, bpm);
                }
                else
                {
                    frequency = m * (40.0f - p.rateHz) + p.rateHz;
                }

                lfo.phaseIncrement = period * frequency;
            }
            else if (n == 0)
            {
                const float frequency = p.isSynced ? 1000.0f / syncPeriodMs (p.syncedRateIndex, bpm) : p.rateHz;
                lfo.phaseIncrement = period * frequency;
            }

            const float value = lfo.process (p.waveIndex);
            lfoValues[(size_t) k] = value;
            outputs[(size_t) k][n] = value;
        }
    }
}

void MorvaneAudioProcessor::fillBufferRepeatControls (int numSamples) noexcept
{
    auto& ib = internalBuffers;
    const auto& v = bufferParameters;

    float* size = ib.bufferSizeControl.getWritePointer (0);
    fillModulated (size, v.sizeMs, maximumOf (parameterRanges.bufferSizeRange), loadSource (v.sizeModSource),
                   v.sizeModDepth, ib.lfoBuffers, numSamples);

    const auto rate = (float) preparedSampleRate;

    for (int n = 0; n < numSamples; ++n)
        size[n] = (size[n] * 0.001f) * rate;

    fillModulated (ib.repeatsControl.getWritePointer (0), (float) v.repeats, maximumOf (parameterRanges.repeatsRange),
                   loadSource (v.repeatsModSource), v.repeatsModDepth, ib.lfoBuffers, numSamples);

    fillModulated (ib.bufferSpeedControl.getWritePointer (0), v.speed, maximumOf (parameterRanges.bufferSpeedRange),
                   loadSource (v.speedModSource), v.speedModDepth, ib.lfoBuffers, numSamples);
}

void MorvaneAudioProcessor::fillBufferCutoffControl (int numSamples) noexcept
{
    auto& v = bufferParameters;
    float* cutoff = internalBuffers.bufferCutoffControl.getWritePointer (0);

    for (int n = 0; n < numSamples; ++n)
        cutoff[n] = v.cutoff.getNextValue();

    modulateInPlace (cutoff, maximumOf (parameterRanges.cutoffRange), loadSource (v.cutoffModSource),
                     v.cutoffModDepth, internalBuffers.lfoBuffers, numSamples);
}

void MorvaneAudioProcessor::runGrainSettings() noexcept
{
    const auto& v = grainDelayParameters;
    float sizeMs = v.sizeMs;
    const int s = loadSource (v.sizeModSource);

    if (isModulated (s, v.sizeModDepth))
    {
        const float lfo = internalBuffers.lfoBuffers[(size_t) (s - 1)].getReadPointer (0)[0];
        sizeMs = ((v.sizeModDepth * lfo) * (maximumOf (parameterRanges.grainSizeRange) - sizeMs)) + sizeMs;
    }

    const float sizeSamples = (float) preparedSampleRate * (sizeMs * 0.001f);

    for (auto& cloud : grainClouds)
        cloud.setBlockSettings (v.numGrains, sizeSamples, v.speed, v.sizeJitter, v.speedJitter, v.ampJitter);
}

void MorvaneAudioProcessor::fillGrainSpeedControl (int numSamples) noexcept
{
    const auto& v = grainDelayParameters;
    fillModulated (internalBuffers.grainSpeedControl.getWritePointer (0), v.speed,
                   maximumOf (parameterRanges.grainSpeedRange), loadSource (v.speedModSource), v.speedModDepth,
                   internalBuffers.lfoBuffers, numSamples);
}

void MorvaneAudioProcessor::fillGrainCutoffControl (int numSamples) noexcept
{
    auto& v = grainDelayParameters;
    float* cutoff = internalBuffers.grainCutoffControl.getWritePointer (0);

    for (int n = 0; n < numSamples; ++n)
        cutoff[n] = v.cutoff.getNextValue();

    modulateInPlace (cutoff, maximumOf (parameterRanges.cutoffRange), loadSource (v.cutoffModSource),
                     v.cutoffModDepth, internalBuffers.lfoBuffers, numSamples);
}

void MorvaneAudioProcessor::fillEffectsMixControls (int numSamples) noexcept
{
    auto& v = effectsMixParameters;
    float* mix = internalBuffers.effectsMixControl.getWritePointer (0);
    float* complement = internalBuffers.effectsMixComplementControl.getWritePointer (0);

    for (int n = 0; n < numSamples; ++n)
        mix[n] = juce::jlimit (0.0f, 1.0f, v.mix.getNextValue());

    modulateInPlace (mix, 1.0f, loadSource (v.mixModSource), v.mixModDepth, internalBuffers.lfoBuffers, numSamples);

    for (int n = 0; n < numSamples; ++n)
        complement[n] = 1.0f - mix[n];
}

void MorvaneAudioProcessor::fillDelayControls (int numSamples) noexcept
{
    auto& v = delayParameters;
    auto& ib = internalBuffers;

    float* mix = ib.delayMixControl.getWritePointer (0);

    for (int n = 0; n < numSamples; ++n)
        mix[n] = juce::jlimit (0.0f, 1.0f, v.mix.getNextValue());

    float* time = ib.delayTimeControl.getWritePointer (0);
    const int timeSource = loadSource (v.timeModSource);

    if (v.isSynced)
    {
        if (isModulated (timeSource, v.timeModDepth))
        {
            const float* lfo = ib.lfoBuffers[(size_t) (timeSource - 1)].getReadPointer (0);
            const auto s0 = (float) v.syncedTimeIndex;
            const float headroom = maximumOf (parameterRanges.delaySyncedTimeRange) - s0;

            for (int n = 0; n < numSamples; ++n)
                time[n] = syncPeriodMs ((int) (((v.timeModDepth * lfo[n]) * headroom) + s0), bpm);
        }
        else
        {
            juce::FloatVectorOperations::fill (time, syncPeriodMs (v.syncedTimeIndex, bpm), numSamples);
        }
    }
    else
    {
        fillModulated (time, v.timeMs, maximumOf (parameterRanges.delayTimeRange), timeSource, v.timeModDepth,
                       ib.lfoBuffers, numSamples);
    }

    fillModulated (ib.feedbackControl.getWritePointer (0), v.feedback, 1.0f, loadSource (v.feedbackModSource),
                   v.feedbackModDepth, ib.lfoBuffers, numSamples);

    modulateInPlace (mix, 1.0f, loadSource (v.mixModSource), v.mixModDepth, ib.lfoBuffers, numSamples);
}

void MorvaneAudioProcessor::fillOutputGainControl (int numSamples) noexcept
{
    float* gain = internalBuffers.outputGainControl.getWritePointer (0);

    for (int n = 0; n < numSamples; ++n)
        gain[n] = outputParameters.gain.getNextValue();
}

void MorvaneAudioProcessor::fillDryWetControl (int numSamples) noexcept
{
    auto& v = outputParameters;
    float* dryWet = internalBuffers.dryWetControl.getWritePointer (0);

    for (int n = 0; n < numSamples; ++n)
        dryWet[n] = juce::jlimit (0.0f, 1.0f, v.dryWet.getNextValue());

    modulateInPlace (dryWet, 1.0f, loadSource (v.dryWetModSource), v.dryWetModDepth, internalBuffers.lfoBuffers,
                     numSamples);
}

//==============================================================================
// Host state, presets and randomizer

void MorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the parameters into the tree, which records them with the undo manager.
    juce::ValueTree state;

    {
        const juce::ScopedLock undoLock (undoManagerLock);
        state = apvts.copyState();
    }

    state.setProperty (juce::Identifier (presetNameKey), getCurrentPresetName(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = mrv::PresetReader::readHostState (data, sizeInBytes, apvts);

    if (! tree.isValid())
        return;

    const juce::Identifier nameKey (presetNameKey);

    if (tree.hasProperty (nameKey))
        setCurrentPresetName (tree.getProperty (nameKey).toString());

    tree.removeProperty (nameKey, nullptr);
    replaceParameterState (tree);
}

void MorvaneAudioProcessor::replaceParameterState (const juce::ValueTree& tree)
{
    // replaceState clears the undo history, which the trim timer may be touching.
    const juce::ScopedLock undoLock (undoManagerLock);
    apvts.replaceState (tree);
}

void MorvaneAudioProcessor::trimUndoHistory()
{
    const juce::ScopedLock undoLock (undoManagerLock);
    undoManager.beginNewTransaction();

    if (undoManager.getNumberOfUnitsTakenUpByStoredCommands() > UndoHistoryLimiter::maximumUnits)
        undoManager.clearUndoHistory();
}

void MorvaneAudioProcessor::initializeRandomizerGroups()
{
    const auto& ids = parameterUIDS;

    // Groups 0 to 2: one text each, split on white space.
    const auto addJoined = [this] (int group, const juce::StringArray& groupIDs)
    {
        juce::StringArray tokens;
        tokens.addTokens (groupIDs.joinIntoString (" "), " \n\r\t", "\"");
        parametersRandomizer.addParametersToGroup (group, tokens);
    };

    addJoined (0, { ids.bufferSize, ids.bufferRepeats, ids.bufferSpeed, ids.bufferFilterCutoff,
                    ids.bufferFilterResonance, ids.bufferFilterMode });
    addJoined (1, { ids.grainDelaySize, ids.grainDelaySizeJitter, ids.grainDelaySpeed, ids.grainDelaySpeedJitter,
                    ids.grainDelayAmpJitter, ids.grainDelayFilterCutoff, ids.grainDelayFilterResonance,
                    ids.grainDelayFilterMode });
    addJoined (2, { ids.effectsMix, ids.delayTime, ids.delaySyncedTime, ids.delayFeedback, ids.delayMix });

    juce::StringArray lfoIDs;

    for (int i = 0; i < numLFOs; ++i)
    {
        const juce::StringArray oneLFO { mrv::createLFOParameterUID (ids.lfoRate, i),
                                         mrv::createLFOParameterUID (ids.lfoSyncedRate, i),
                                         mrv::createLFOParameterUID (ids.lfoWave, i) };
        lfoIDs.addTokens (oneLFO.joinIntoString (" "), " \n\r\t", "\"");
    }

    parametersRandomizer.addParametersToGroup (3, lfoIDs);

    juce::StringArray modulationBases { ids.bufferSize, ids.bufferRepeats, ids.bufferSpeed, ids.bufferFilterCutoff,
                                        ids.grainDelaySize, ids.grainDelaySpeed, ids.grainDelayFilterCutoff,
                                        ids.effectsMix, ids.delayTime, ids.delayFeedback, ids.delayMix };

    for (int i = 0; i < numLFOs; ++i)
        modulationBases.add (mrv::createLFOParameterUID (ids.lfoRate, i));

    juce::StringArray sources, depths;

    for (const auto& base : modulationBases)
    {
        sources.add (base + "_Mod_Source");
        depths.add (base + "_Mod_Depth");
    }

    parametersRandomizer.addParametersToGroup (4, sources);
    parametersRandomizer.addParametersToGroup (5, depths);
}

void MorvaneAudioProcessor::initializePresetFolder()
{
    auto folder = mrv::getUserLibraryFolder()
                      .getChildFile ("Audio")
                      .getChildFile ("Presets")
                      .getChildFile ("Tarnwick")
                      .getChildFile ("Morvane");

    folder.createDirectory();
    presetFolder = folder;
}

void MorvaneAudioProcessor::loadDefaultPreset()
{
    for (const auto& name : { defaultPresetName, juce::String ("Glass_Box") })
    {
        auto tree = mrv::PresetReader::readPreset (presetFolder, name, apvts);

        if (tree.isValid())
        {
            replaceParameterState (tree);
            setCurrentPresetName (name);
            return;
        }
    }
}

juce::StringArray MorvaneAudioProcessor::createPresetList() const
{
    return mrv::PresetReader::listPresetNames (presetFolder);
}

void MorvaneAudioProcessor::collectMidiActions (const juce::MidiBuffer& midiMessages) noexcept
{
    // Raw bytes only: building a juce::MidiMessage could allocate for long events.
    // Program Changes queue in buffer order, then one randomize for the block, so a block
    // holding both loads first; a full queue drops what does not fit.
    bool randomize = false;
    const int numPresets = presetNames.size();

    for (const auto event : midiMessages)
    {
        const auto* data = event.data;
        const auto status = data[0] & 0xf0;

        if (status == 0xc0 && event.numBytes >= 2)
        {
            const int number = data[1] & 0x7f;

            if (number < numPresets)
                midiActionQueue.pushProgram (number);
        }
        else if (status == 0xb0 && event.numBytes >= 3 && data[1] == 85 && data[2] == 127)
        {
            randomize = true;
        }
    }

    if (randomize)
        midiActionQueue.pushRandomize();
}

void MorvaneAudioProcessor::runPendingMidiActions()
{
    midiActionQueue.dispatchPending();
}

void MorvaneAudioProcessor::runMidiAction (const mrv::MidiActionQueue::Action& action)
{
    JUCE_ASSERT_MESSAGE_THREAD

    using Type = mrv::MidiActionQueue::Action::Type;

    // A program that does not load changes nothing, so of several the last one that loads wins.
    if (action.type == Type::loadProgram)
        loadPresetForProgram ((int) action.program);
    else if (action.type == Type::randomize)
        for (int group = 0; group < 6; ++group)
            parametersRandomizer.randomizeParameters (group);
}

bool MorvaneAudioProcessor::loadPresetForProgram (int program)
{
    if (! juce::isPositiveAndBelow (program, presetNames.size()))
        return false;

    const auto name = presetNames[program];
    auto tree = mrv::PresetReader::readPreset (presetFolder, name, apvts);

    if (! tree.isValid())
        return false;

    suspendProcessing (true);
    replaceParameterState (tree);
    setCurrentPresetName (name);
    suspendProcessing (false);
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvaneAudioProcessor();
}
