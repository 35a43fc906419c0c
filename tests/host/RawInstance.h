#pragma once

// One instance of the built module driven through the VST3 interfaces themselves, for what JUCE's own
// hosting cannot express: the host's component handler, malformed events, a block longer than the
// host announced. Created, connected and started as a host does; stopped and released on destruction.

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include "tests/host/HostObjects.h"
#include "tests/host/LoadedModule.h"

#include <cmath>
#include <string>
#include <vector>

namespace hosttest
{
/** A stereo block as the raw host hands it over: one vector of samples per channel. */
using Channels = std::vector<std::vector<float>>;

/** Seeded white noise in [-1, 1). */
inline Channels noise (int numSamples, int seed)
{
    juce::Random random (seed);
    Channels channels (2, std::vector<float> ((size_t) numSamples));

    for (auto& channel : channels)
        for (auto& sample : channel)
            sample = random.nextFloat() * 2.0f - 1.0f;

    return channels;
}

inline Channels silence (int numSamples) { return Channels (2, std::vector<float> ((size_t) numSamples)); }

inline bool allFinite (const Channels& channels)
{
    for (const auto& channel : channels)
        for (auto sample : channel)
            if (! std::isfinite (sample))
                return false;

    return true;
}

/** The VST3 ID of a parameter: the hash of its text ID, kept positive. */
inline Steinberg::Vst::ParamID vst3ParameterID (const char* textID)
{
    return (Steinberg::Vst::ParamID) juce::String (textID).hashCode() & 0x7fffffffu;
}

class RawInstance
{
public:
    /** Creates and connects the component and its controller; `handler` may be nullptr. */
    RawInstance (Steinberg::IPluginFactory& factory, Steinberg::Vst::IComponentHandler* handler)
    {
        Steinberg::PClassInfo info;

        for (int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
            if (factory.getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
                factory.createInstance (info.cid, Steinberg::Vst::IComponent::iid, reinterpret_cast<void**> (&component));

        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return;

        Steinberg::TUID controllerID;

        if (component->getControllerClassId (controllerID) != kResultOk
            || factory.createInstance (controllerID, Steinberg::Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return;

        component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
        component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        if (processor == nullptr || componentPoint == nullptr || controllerPoint == nullptr)
            return;

        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        controller->setComponentHandler (handler);
        ready = true;
    }

    ~RawInstance()
    {
        stop();

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
        }

        if (component != nullptr)
            component->terminate();

        for (Steinberg::FUnknown* object : { (Steinberg::FUnknown*) controllerPoint, (Steinberg::FUnknown*) componentPoint,
                                             (Steinberg::FUnknown*) processor, (Steinberg::FUnknown*) controller,
                                             (Steinberg::FUnknown*) component })
            if (object != nullptr)
                object->release();
    }

    /** True once the component and controller are created and connected. */
    bool isReady() const { return ready; }

    /** Stereo in and out and the MIDI input, set up for `maxSamplesPerBlock`, active and processing. */
    bool start (double rate, int32 maxSamplesPerBlock)
    {
        using namespace Steinberg::Vst;

        component->activateBus (kAudio, kInput, 0, true);
        component->activateBus (kAudio, kOutput, 0, true);
        component->activateBus (kEvent, kInput, 0, true);

        ProcessSetup setup { kRealtime, kSample32, maxSamplesPerBlock, rate };

        started = processor->setupProcessing (setup) == kResultOk
               && component->setActive (true) == kResultOk;

        if (started)
            processor->setProcessing (true);

        return started;
    }

    void stop()
    {
        if (! started)
            return;

        processor->setProcessing (false);
        component->setActive (false);
        started = false;
    }

    /** Runs one block of `numSamples` from the stereo `input` (each channel at least that long) into `output`. */
    tresult process (std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output, int32 numSamples,
                     Steinberg::Vst::IEventList* events = nullptr, Steinberg::Vst::IParameterChanges* changes = nullptr)
    {
        using namespace Steinberg::Vst;

        float* in[] { input[0].data(), input[1].data() };
        float* out[] { output[0].data(), output[1].data() };

        AudioBusBuffers inputs {};
        inputs.numChannels = 2;
        inputs.channelBuffers32 = in;

        AudioBusBuffers outputs {};
        outputs.numChannels = 2;
        outputs.channelBuffers32 = out;

        ProcessData data {};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.inputEvents = events;
        data.inputParameterChanges = changes;

        return processor->process (data);
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

private:
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    bool ready = false, started = false;

    JUCE_DECLARE_NON_COPYABLE (RawInstance)
};
} // namespace hosttest
