#include "bench/Vst3AutomationBench.h"

#include <juce_core/juce_core.h>

// The SDK's interface IDs, defined here once: the benchmark carries no VST3 hosting of JUCE's.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wall", "-Wextra", "-Wshadow", "-Wconversion", "-Wsign-conversion",
                                     "-Wcast-align", "-Wzero-as-null-pointer-constant", "-Wunused-parameter", "-Wformat")
#include <pluginterfaces/base/coreiids.cpp>
#include <pluginterfaces/base/funknown.cpp>
#include <public.sdk/source/vst/vstinitiids.cpp>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "tests/host/HostObjects.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace automationbench
{
namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int32 blockSize = 512;

/** One component and controller of the built module, connected, set up and processing. */
struct Instance
{
    explicit Instance (IPluginFactory& factory)
    {
        PClassInfo info;

        for (int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
            if (factory.getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
                factory.createInstance (info.cid, IComponent::iid, reinterpret_cast<void**> (&component));

        TUID controllerID;

        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->getControllerClassId (controllerID) != kResultOk
            || factory.createInstance (controllerID, IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return;

        component->queryInterface (IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
        component->queryInterface (IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        if (processor == nullptr || componentPoint == nullptr || controllerPoint == nullptr)
            return;

        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        component->activateBus (kAudio, kInput, 0, true);
        component->activateBus (kAudio, kOutput, 0, true);
        component->activateBus (kEvent, kInput, 0, true);
        ProcessSetup setup { kRealtime, kSample32, blockSize, 48000.0 };
        ready = processor->setupProcessing (setup) == kResultOk && component->setActive (true) == kResultOk;

        if (ready)
            processor->setProcessing (true);
    }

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

        for (FUnknown* object : { (FUnknown*) controllerPoint, (FUnknown*) componentPoint, (FUnknown*) processor,
                                  (FUnknown*) controller, (FUnknown*) component })
            if (object != nullptr)
                object->release();
    }

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
    bool ready = false;
};

/** Every parameter the controller maps a MIDI controller to, on every channel. */
std::vector<ParamID> controllerParameters (IEditController& controller)
{
    std::vector<ParamID> ids;
    IMidiMapping* mapping = nullptr;

    if (controller.queryInterface (IMidiMapping::iid, reinterpret_cast<void**> (&mapping)) != kResultOk || mapping == nullptr)
        return ids;

    for (int16 channel = 0; channel < 16; ++channel)
    {
        for (CtrlNumber number = 0; number < kCountCtrlNumber; ++number)
        {
            ParamID id = 0;

            if (mapping->getMidiControllerAssignment (0, channel, number, id) == kResultOk)
                ids.push_back (id);
        }
    }

    mapping->release();
    return ids;
}

/** Seconds of wall time for one block with `points` points, spread over the block, on each parameter. */
double timeBlock (Instance& instance, const std::vector<ParamID>& ids, int points, bool& ok)
{
    hosttest::ParameterChanges changes;
    juce::Random random (points);

    for (const auto id : ids)
    {
        int32 index = 0;
        auto* queue = changes.addParameterData (id, index);

        for (int p = 0; p < points; ++p)
            queue->addPoint (p * blockSize / points, random.nextDouble(), index);
    }

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] { left.data(), right.data() };
    AudioBusBuffers inputs {}, outputs {};
    inputs.numChannels = outputs.numChannels = 2;
    inputs.channelBuffers32 = outputs.channelBuffers32 = channels;

    ProcessData data {};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = blockSize;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.inputParameterChanges = &changes;

    const auto start = std::chrono::steady_clock::now();
    ok = instance.processor->process (data) == kResultOk && ok;
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

bool run()
{
    void* handle = dlopen (MORVANE_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        std::printf ("automation: cannot load %s: %s\n", MORVANE_VST3_BINARY, dlerror());
        return false;
    }

    bool ok = false;

    using InitFunction = bool (*) (void*);
    using ExitFunction = bool (*) ();
    using GetFactory = IPluginFactory* (*) ();

    const auto entry = reinterpret_cast<InitFunction> (dlsym (handle, "ModuleEntry"));
    const auto exit = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

    if (entry != nullptr && entry (handle) && getFactory != nullptr)
    {
        if (auto* factory = getFactory())
        {
            {
                Instance instance (*factory);
                const auto ids = controllerParameters (*instance.controller);
                ok = instance.ready && ! ids.empty();

                std::printf ("Automation on the wrapper's MIDI-controller parameters: one block of %d samples at 48 kHz\n"
                             "through the built VST3, with the points spread over the block on each of %d parameters\n"
                             "(wall time of the process call, best of 3; the first block of each count warms up):\n",
                             blockSize, (int) ids.size());

                for (const int points : { 10, 30, 100 })
                {
                    double best = timeBlock (instance, ids, points, ok);

                    for (int run = 0; run < 3; ++run)
                        best = juce::jmin (best, timeBlock (instance, ids, points, ok));

                    std::printf ("  %3d points each (%6d in all): %.4f s per block\n", points, points * (int) ids.size(), best);
                }
            }

            factory->release();
        }
    }

    if (exit != nullptr)
        exit();

    dlclose (handle);
    return ok;
}
} // namespace automationbench
