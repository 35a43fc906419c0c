#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "processor/MidiActionQueue.h"
#include "processor/ParameterPointers.h"
#include "processor/ParameterRanges.h"
#include "processor/ParameterUIDS.h"
#include "processor/ParametersRandomizer.h"
#include "processor/SettingsFile.h"
#include "processor/StateRestoreReport.h"
#include "processor/UndoHistoryLimiter.h"

#include "engine/DCFilter.h"
#include "engine/DelayLine.h"
#include "engine/EngineParameters.h"
#include "engine/GrainCloud.h"
#include "engine/InternalAudioBuffers.h"
#include "engine/LFO.h"
#include "engine/LFOParameters.h"
#include "engine/ModulationRule.h"
#include "engine/StateVariableFilter.h"
#include "engine/Stutter.h"

/**
    The plug-in's audio processor. It owns the parameter state, the engine's records, DSP objects
    and buffers, the randomizer, the settings file and the presets; the engine's per-block work
    lives in engine/, the parameters in ParameterLayout.cpp, host state, presets and MIDI actions
    in PluginProcessorState.cpp.
*/
class MorvaneAudioProcessor : public juce::AudioProcessor,
                              public StateRestoreReport
{
public:
    MorvaneAudioProcessor();
    ~MorvaneAudioProcessor() override;

    const juce::String getName() const override;

    /** A rate outside the engine's supported range changes nothing: the last good preparation
        stays, and blocks come out silent until a supported rate is given. Hosts may call it, and
        releaseResources, while a block runs on another thread: the memories it sizes are made
        first, without the callback lock, and swapped in under it, so the block waits for no
        allocation; the ones they replace are freed after it is released. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** Silences all audio history (delay lines, slices, grain history, filter and DC-blocker states)
        and restarts the LFOs, the grains and the slice recording, so that what follows sounds the
        same whatever was played before; the next block starts its smoothers and the delay's glide
        at their targets. Allocates nothing, touches no parameter. Hosts call it between blocks
        (VST3's setProcessing (false)); it takes the callback lock all the same. */
    void reset() override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;
    bool lastStateWasTaken() const noexcept override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    // Members, in the order they are built.

    juce::String uiWidthKey { "ui_width" };
    juce::String uiHeightKey { "ui_height" };

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;

    std::unique_ptr<mrv::SettingsFile> settingsFile;

    mrv::ParameterUIDS parameterUIDS;
    mrv::ParameterRanges parameterRanges;

    std::vector<mrv::LFOParameters> lfoParameters;
    std::vector<mrv::LFOParametersPointers> lfoParametersPointers;

    BufferParameters bufferParameters;
    BufferParametersPointers bufferParametersPointers;
    GrainDelayParameters grainDelayParameters;
    GrainDelayParametersPointers grainDelayParametersPointers;
    EffectsMixParameters effectsMixParameters;
    EffectsMixParametersPointers effectsMixParametersPointers;
    DelayParameters delayParameters;
    DelayParametersPointers delayParametersPointers;
    OutputParameters outputParameters;
    OutputParametersPointers outputParametersPointers;

    std::vector<juce::AudioProcessorParameter*> parametersCache;
    juce::StringArray parameterIDsCache;

    std::vector<vesklib::LFO<float>> lfoBank;
    std::vector<Stutter> stutters;
    std::vector<vesklib::StateVariableFilter<float>> bufferFilters;
    std::vector<GrainCloud> grainClouds;
    std::vector<vesklib::StateVariableFilter<float>> grainFilters;
    std::vector<vesklib::DelayLine<float>> delayLines;
    std::vector<vesklib::DCFilter<float>> dcFilters;

    double sampleRate = 44100.0;
    double samplePeriod = 1.0 / 44100.0;
    double preparedSampleRate = 44100.0;
    float bpm = 120.0f;

    InternalAudioBuffers internalBuffers;
    std::array<float, engine::numLFOs> lfoValues;

    vesklib::ParametersRandomizer parametersRandomizer { apvts };

    juce::StringArray presetNames;

private:
    juce::String currentPresetName { "INIT" };
    mutable juce::SpinLock presetNameLock;

public:
    juce::File presetFolder;
    juce::String presetNameKey { "Preset_Name" };
    juce::String defaultPresetName { "User_Default" };

    //==============================================================================
    // Additions

    /** The type of the parameter state's tree, compared with the root of every state and preset. */
    static constexpr const char* stateType = "Morvane";

    /** The preset name shown by the editor; safe to call from any non-audio thread. */
    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String&);

    /** Message thread: loads the named preset of the preset folder through the shared reader, replaces the
        state with processing suspended and takes the name; MIDI actions queued before it never run. False,
        changing nothing, when the name opens no usable preset. */
    bool loadPreset (const juce::String& presetName);

    /** Message thread: writes the parameter state to file as a preset. The state is copied with processing
        suspended and written after it resumes, so the write causes no dropout. False when nothing was written. */
    bool writePresetFile (const juce::File& file);

    /** The file "save as default" writes and the constructor loads first. */
    juce::File getDefaultPresetFile() const;

    /** Where the settings file lives for the current user. */
    static juce::File getSettingsFileLocation();

    /** Message thread: carries out the MIDI actions the audio thread recorded, oldest first (a timer calls it). */
    void runPendingMidiActions();

    /** Message thread: closes the open undo transaction and drops the history once it grows too big
        (the undo-history limiter's tick). */
    void trimUndoHistory();

    /** Held around every replacement of the parameter state, every use of undoManager off the audio thread
        and every MIDI action's choice of values (written after it is released, as writes call the host):
        hosts may save or restore the state on their own thread while the message thread trims the
        history or carries out a queued action. Never taken on the audio thread; processing
        may be suspended while it is held, never the other way round. */
    juce::CriticalSection stateLock;

private:
    void initializeParameters();
    void initialize_parameters_cache();
    void initializeRandomizerGroups();
    void initializePresetFolder();
    void loadDefaultPreset();
    juce::StringArray createPresetList() const;

    void processTempo() noexcept;
    void processSnapshot() noexcept;
    void processChunk (juce::AudioBuffer<float>&, int startSample, int numSamples, int numChannels, bool firstChunk) noexcept;
    void runFilters (int numSamples, int numChannels) noexcept;

    /** Audio thread: records the block's Program Change and CC 85 actions for the message thread. */
    void collectMidiActions (const juce::MidiBuffer&) noexcept;
    void runMidiAction (const mrv::MidiActionQueue::Action&);

    /** Message thread, without stateLock: writes the values while no restore has come since the
        action was queued; a restore that comes while they are written keeps its values. */
    void writeUnlessRestored (const std::vector<mrv::ParameterValue>&, const mrv::MidiActionQueue::Action&);

    /** Replaces the parameter state and, when one is given, the preset name, as one step for every
        other thread that saves or replaces the state. The MIDI actions still queued belong to the state
        it replaces and are dropped. */
    void replaceParameterState (const juce::ValueTree&, const juce::String* presetName);

    // The memories a preparation leaves, made before it takes the callback lock (the delay lines'
    // only where they grow). Adopting them swaps them in and allocates nothing.
    struct EngineMemory
    {
        std::unique_ptr<InternalAudioBuffers> buffers;
        std::vector<juce::AudioBuffer<float>> slices, histories;
        std::vector<std::vector<float>> delayMemories;
    };

    EngineMemory makeEngineMemory (double newSampleRate, int maximumExpectedSamplesPerBlock) const;
    void adoptEngineMemory (EngineMemory&) noexcept;

    // The state the last replacement set, for an action whose writes overlapped it. Under stateLock.
    juce::ValueTree lastReplacedState;

    // Whether the last host state given to setStateInformation was taken.
    std::atomic<bool> lastHostStateTaken { false };

    // The tops of the modulation rule, from the range table.
    const ModulationCeilings modulationCeilings;

    // The output level of the last snapshot, in dB and as a gain.
    float amplitudeDb = 0.0f;
    float amplitudeGain = 1.0f;

    // Set by a refused preparation until a good one: blocks come out silent.
    bool preparationRefused = false;
    // Set by reset(): the next block's smoothers start at their targets.
    bool smoothersStartAtTargets = false;

    // Declared last: stops polling before anything it touches goes away.
    mrv::MidiActionQueue midiActionQueue { [this] (const mrv::MidiActionQueue::Action& a) { runMidiAction (a); } };
    mrv::UndoHistoryLimiter undoHistoryLimiter { undoManager, stateLock };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessor)
};
