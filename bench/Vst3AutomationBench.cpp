/*
 * Times the built VST3's process call for one block that carries automation on every parameter the
 * controller maps to a MIDI controller. run loads the module, starts one instance at 48 kHz with
 * 512-sample blocks and gathers those parameter IDs. For 10, 30 and 100 points per parameter it
 * times one warm-up block and then three more, keeps the smallest time and prints it. timeBlock
 * builds a fresh set of changes for every call, so only the process call itself is timed. The
 * result is false when no parameter was found or any process call failed.
 */
#include "bench/Vst3AutomationBench.h"

#include <juce_core/juce_core.h>

// The SDK's interface IDs, defined here once: the benchmark carries no VST3 hosting of JUCE's.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wall", "-Wextra", "-Wshadow", "-Wconversion", "-Wsign-conversion",
                                     "-Wcast-align", "-Wzero-as-null-pointer-constant", "-Wunused-parameter", "-Wformat")
#include <pluginterfaces/base/coreiids.cpp>
#include <pluginterfaces/base/funknown.cpp>
#include <public.sdk/source/vst/vstinitiids.cpp>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "tests/host/RawInstance.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace automationbench
{
namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

// Both the maximum block passed to start and the length of every timed block; point offsets are
// spread across it.
constexpr int32 blockSize = 512;

using hosttest::RawInstance;

/** Every parameter the controller maps a MIDI controller to, on every channel. */
std::vector<ParamID> controllerParameters (IEditController& controller)
{
    std::vector<ParamID> ids;
    IMidiMapping* mapping = nullptr;

    // A controller without IMidiMapping yields an empty list, which run turns into a false result.
    if (controller.queryInterface (IMidiMapping::iid, reinterpret_cast<void**> (&mapping)) != kResultOk || mapping == nullptr)
        return ids;

    // Each channel and controller number the controller answers for adds its ID, so an ID assigned
    // more than once is listed once per assignment.
    for (int16 channel = 0; channel < 16; ++channel)
    {
        for (CtrlNumber number = 0; number < kCountCtrlNumber; ++number)
        {
            ParamID id = 0;

            if (mapping->getMidiControllerAssignment (0, channel, number, id) == kResultOk)
                ids.push_back (id);
        }
    }

    // Pairs with the reference that queryInterface added.
    mapping->release();
    return ids;
}

/** Seconds of wall time for one block with `points` points, spread over the block, on each parameter. */
double timeBlock (RawInstance& instance, const std::vector<ParamID>& ids, int points, bool& ok)
{
    hosttest::ParameterChanges changes;
    // Seeded with the point count, so each count sends the same values on every call.
    juce::Random random (points);

    for (const auto id : ids)
    {
        int32 index = 0;
        // addParameterData writes the queue's index into index, and addPoint reuses the variable
        // for its own out-index.
        auto* queue = changes.addParameterData (id, index);

        // Integer offsets p × 512 / points: for 10 points they run 0, 51, 102 … 460, and for 30
        // points they end at 494.
        for (int p = 0; p < points; ++p)
            queue->addPoint (p * blockSize / points, random.nextDouble(), index);
    }

    // Zero-filled stereo buffers, passed as both input and output, so the block is processed in
    // place.
    std::vector<std::vector<float>> channels (2, std::vector<float> (blockSize));

    const auto start = std::chrono::steady_clock::now();
    // Sticky: once a call fails, ok stays false for all later calls.
    ok = instance.process (channels, channels, blockSize, nullptr, &changes) == kResultOk && ok;
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

bool run()
{
    hosttest::LoadedModule module;

    if (module.getFactory() == nullptr)
    {
        std::printf ("automation: cannot load %s: %s\n", hosttest::builtModuleBinary().getFullPathName().toRawUTF8(),
                     module.getError().c_str());
        return false;
    }

    RawInstance instance (*module.getFactory(), nullptr);

    if (! instance.isReady() || ! instance.start (48000.0, blockSize))
    {
        std::printf ("automation: cannot start the VST3\n");
        return false;
    }

    // An empty list still runs and prints, but the result is false.
    const auto ids = controllerParameters (*instance.controller);
    const bool ok = ! ids.empty();
    bool processed = true;

    std::printf ("Automation on the wrapper's MIDI-controller parameters: one block of %d samples at 48 kHz\n"
                 "through the built VST3, with the points spread over the block on each of %d parameters\n"
                 "(wall time of the process call, best of 3; the first block of each count warms up):\n",
                 blockSize, (int) ids.size());

    for (const int points : { 10, 30, 100 })
    {
        // The warm-up block's time seeds best, and the three timed blocks can only lower it.
        double best = timeBlock (instance, ids, points, processed);

        for (int run = 0; run < 3; ++run)
            best = juce::jmin (best, timeBlock (instance, ids, points, processed));

        // The total is the number of points per parameter times the parameter count, e.g. 30 × 40
        // = 1200 for 40 parameters.
        std::printf ("  %3d points each (%6d in all): %.4f s per block\n", points, points * (int) ids.size(), best);
    }

    return ok && processed;
}
} // namespace automationbench
