/*
 * Opens the built VST3 binary with dlopen and drives it through the SDK's interfaces the way a
 * host does. Module enters the library and takes its factory. Instance uses that factory to create
 * the first audio-effect component and its controller, connects the two, sets them up and starts
 * processing. process then runs one stereo block through it. A Module must outlive every Instance
 * made from its factory, because its destructor releases the factory, calls ModuleExit and closes
 * the library. Failure shows as a null factory with error set, or as ready left false.
 */
#pragma once

// The built VST3 module opened and driven through the SDK's interfaces, as a host does, for the
// benchmark's cases that go through the wrapper: the module, and one connected instance.

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <string>
#include <vector>

#include <dlfcn.h>

namespace benchvst3
{
/** The built module (MORVANE_VST3_BINARY), entered, with its factory; exited and closed on destruction. */
class Module
{
public:
    Module()
    {
        // RTLD_NOW resolves every symbol here, so an unresolved one fails now rather than at first
        // use; RTLD_LOCAL keeps the module's symbols out of the global namespace.
        handle = dlopen (MORVANE_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }

        using InitFunction = bool (*) (void*);
        using GetFactory = Steinberg::IPluginFactory* (*) ();
        // ModuleEntry receives the library handle; both symbols may be missing, and each is
        // checked before it is called.
        const auto entry = reinterpret_cast<InitFunction> (dlsym (handle, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        // GetPluginFactory is called only after ModuleEntry exists and returned true.
        entered = entry != nullptr && entry (handle);

        if (entered && getFactory != nullptr)
            factory = getFactory();

        // One message covers a failed entry, a missing GetPluginFactory and a null factory.
        if (factory == nullptr)
            error = "no factory";
    }

    ~Module()
    {
        // The order matters: the factory is released, then ModuleExit runs, then the library is
        // closed, so no module code runs after it has been unloaded.
        if (factory != nullptr)
            factory->release();

        using ExitFunction = bool (*) ();

        // ModuleExit is called only when a successful ModuleEntry came first.
        if (entered)
            if (const auto exit = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit")))
                exit();

        if (handle != nullptr)
            dlclose (handle);
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    // Null when loading failed; a caller must check it before making an Instance.
    Steinberg::IPluginFactory* factory = nullptr;
    std::string error;

private:
    void* handle = nullptr;
    bool entered = false;
};

/** One component and controller of the module, connected, set up, active and processing. */
struct Instance
{
    Instance (Steinberg::IPluginFactory& factory, double rate, Steinberg::int32 maxBlock)
    {
        using namespace Steinberg;
        using namespace Steinberg::Vst;
        PClassInfo info;

        // Stops at the first class whose category is kVstAudioEffectClass; component stays null
        // when none matches.
        for (int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
            if (factory.getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
                factory.createInstance (info.cid, IComponent::iid, reinterpret_cast<void**> (&component));

        TUID controllerID;

        // The steps short-circuit, so the first failure leaves ready false, and the destructor
        // releases whatever was created up to that point.
        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->getControllerClassId (controllerID) != kResultOk
            || factory.createInstance (controllerID, IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return;

        // Any of these queries may leave its pointer null, which the next check catches.
        component->queryInterface (IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
        component->queryInterface (IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        if (processor == nullptr || componentPoint == nullptr || controllerPoint == nullptr)
            return;

        // Connected both ways so that messages can pass in either direction.
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        // Audio input, audio output and event input bus 0 are activated before setupProcessing and
        // setActive.
        component->activateBus (kAudio, kInput, 0, true);
        component->activateBus (kAudio, kOutput, 0, true);
        component->activateBus (kEvent, kInput, 0, true);
        // Real-time mode with 32-bit float samples; maxBlock bounds the numSamples that process
        // may later pass.
        ProcessSetup setup { kRealtime, kSample32, maxBlock, rate };
        ready = processor->setupProcessing (setup) == kResultOk && component->setActive (true) == kResultOk;

        if (ready)
            processor->setProcessing (true);
    }

    // Teardown runs setup in reverse: processing stops and the component is deactivated only when
    // setup got that far, then the connection is undone, both objects are terminated, and every
    // pointer is released.
    ~Instance()
    {
        if (ready)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        if (controller != nullptr)
            controller->terminate();

        if (component != nullptr)
            component->terminate();

        // Each interface from queryInterface holds its own reference, so processor and
        // componentPoint are released separately from component even though they come from the
        // same object.
        for (Steinberg::FUnknown* object : { (Steinberg::FUnknown*) controllerPoint, (Steinberg::FUnknown*) componentPoint,
                                             (Steinberg::FUnknown*) processor, (Steinberg::FUnknown*) controller,
                                             (Steinberg::FUnknown*) component })
            if (object != nullptr)
                object->release();
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    /** One stereo block of numSamples, processed in place in `channels`. */
    Steinberg::tresult process (std::vector<std::vector<float>>& channels, Steinberg::int32 numSamples,
                                Steinberg::Vst::IEventList* events = nullptr, Steinberg::Vst::IParameterChanges* changes = nullptr)
    {
        using namespace Steinberg::Vst;

        // channels must hold at least two vectors of numSamples floats; the same pointers serve as
        // input and output.
        float* pointers[] { channels[0].data(), channels[1].data() };
        AudioBusBuffers inputs {}, outputs {};
        inputs.numChannels = outputs.numChannels = 2;
        inputs.channelBuffers32 = outputs.channelBuffers32 = pointers;

        // Zero-initialised, so processContext stays null and the plug-in gets no tempo or
        // transport.
        ProcessData data {};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.inputEvents = events;
        data.inputParameterChanges = changes;
        return processor->process (data);
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    // True only when setupProcessing and setActive both succeeded.
    bool ready = false;
};
} // namespace benchvst3
