#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/Lv2ParameterBridge.h"
#include "lv2/Lv2PlayHead.h"
#include "lv2/Lv2Runtime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/**
    One LV2 instance of the plug-in: the processor, its ports and its state. The LV2_Handle the host
    holds (and the UI receives through instance-access) is a Lv2Plugin*.

    Ports, in this order: the stereo audio input and output, the MIDI input, an atom input that takes
    the host's time:Position only (a host may send no position to an input that also takes MIDI),
    the notify output, the host's bypass (lv2:enabled) and free-wheeling, then one control input per
    parameter in the processor's parameter order, in the parameter's plain units.

    A parameter port is read in every block; a value that differs from the one last read from that
    port is applied as a host edit, so what the plug-in changes itself (its editor, a preset, a MIDI
    action, a state restore) stays until the host moves that port.
*/
class Lv2Plugin : private juce::AudioProcessorListener
{
public:
    enum Port : uint32_t
    {
        audioInLeft,
        audioInRight,
        audioOutLeft,
        audioOutRight,
        midiIn,
        timeIn,
        notifyOut,
        enabledIn,
        freeWheelingIn,
        firstParameterPort
    };

    static uint32_t parameterPort (int parameterIndex) noexcept { return firstParameterPort + (uint32_t) parameterIndex; }

    /** The parameter a port carries, or -1 for the other ports. */
    int parameterIndexOfPort (uint32_t port) const noexcept;

    /** nullptr when the host lacks a required feature (urid:map). */
    static std::unique_ptr<Lv2Plugin> create (double sampleRate, const LV2_Feature* const* features);

    ~Lv2Plugin() override;

    void connect (uint32_t port, void* data) noexcept;
    void activate() noexcept;
    void run (uint32_t numSamples) noexcept;
    void deactivate() noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle) noexcept;
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) noexcept;

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    Lv2ParameterBridge& getParameterBridge() noexcept { return bridge; }

    /** The processor as the LV2 makes it (also for the .ttl writer). */
    static std::unique_ptr<juce::AudioProcessor> createProcessor();

    /** A parameter's default in its port's units, as the .ttl declares it. */
    static float defaultPortValue (const juce::AudioProcessorParameter&);

    /** Longest block the processor runs at once: the host's announced length, bounded. */
    static int boundedBlockLength (int64_t announced) noexcept;

private:
    struct Urids;
    struct MessageThreadDeleter
    {
        void operator() (juce::AudioProcessor*) const;
    };

    Lv2Plugin (double sampleRate, int maxBlockLength, const LV2_URID_Map& map);

    bool requiredPortsConnected() const noexcept;
    void readParameterPorts() noexcept;
    void collectInput (uint32_t numSamples) noexcept;
    void runPiece (uint32_t start, uint32_t length, bool isLast) noexcept;
    void writeNotify() noexcept;
    void clearConnectedOutputs (uint32_t numSamples) noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    juce::SharedResourcePointer<Lv2Runtime> runtime;
    std::unique_ptr<Urids> urids;
    std::unique_ptr<juce::AudioProcessor, MessageThreadDeleter> processor;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::vector<const juce::RangedAudioParameter*> rangedParameters;
    Lv2ParameterBridge bridge;
    Lv2PlayHead playHead;

    const double sampleRate;
    const int maxBlockLength;

    // Ports as connected by the host.
    const float* audioIn[2] {};
    float* audioOut[2] {};
    const LV2_Atom_Sequence* midiInput = nullptr;
    const LV2_Atom_Sequence* timeInput = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    const float* enabled = nullptr;
    const float* freeWheeling = nullptr;
    std::vector<const float*> parameterPorts;

    // The audio thread's own: the last value read from each parameter port, the block's MIDI and
    // audio, reserved at instantiation.
    std::vector<float> lastPortValues;
    std::vector<float> defaultPortValues;
    struct MidiEvent
    {
        int64_t frame;
        uint32_t size;
        const uint8_t* bytes;
    };
    struct TimedPosition
    {
        int64_t frame;
        Lv2PlayHead::Position position;
    };
    std::vector<MidiEvent> blockMidi;
    std::vector<TimedPosition> positions;
    size_t numBlockMidi = 0, nextMidi = 0, numPositions = 0, nextPosition = 0;
    juce::MidiBuffer pieceMidi;
    juce::AudioBuffer<float> audio;

    std::atomic<bool> portsFollowState { false };
    std::atomic<bool> stateChanged { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2Plugin)
};
