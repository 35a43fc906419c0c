#include "bench/RealtimeBench.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/host/Lv2Instance.h"
#include "tests/host/RawInstance.h"
#include "tests/host/RealtimeBlocks.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace realtimebench
{
namespace
{
using namespace hosttest;
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;
constexpr int repeats = 5;

double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

struct Cost
{
    double best = 1.0e9;
    std::size_t allocations = 0;
};

/** The kind's block after plain blocks (and, for a bypass kind, a block in the other state), `repeats`
    times: its best wall time and its allocations. `runBlock` runs one block of a kind through one format
    and gives the wall time and the allocations of the format's own call. */
template <typename RunBlock>
Cost measure (const BlockKind& kind, RunBlock&& runBlock)
{
    Cost cost;

    for (int n = 0; n < repeats; ++n)
    {
        runBlock (BlockKind { "", kind.numSamples });

        if (changesBypass (kind))
            runBlock (blockBeforeBypass (kind));

        const auto block = runBlock (kind);
        cost.allocations += block.allocations;
        cost.best = std::min (cost.best, block.best);
    }

    return cost;
}

/** Through the VST3's process(). */
Cost measureVst3 (RawInstance& instance, const Vst3Parameters& parameters, const BlockKind& kind)
{
    return measure (kind, [&] (const BlockKind& k)
    {
        Vst3Block block (instance, parameters, k);
        const auto start = Clock::now();
        const AllocationCounter counter;
        instance.process (block.input, block.input, k.numSamples, &block.events, &block.changes);
        return Cost { secondsSince (start), counter.count() };
    });
}

/** Through the LV2's run() (the test host's event writing included in the time). */
Cost measureLv2 (Lv2Instance& instance, const BlockKind& kind)
{
    return measure (kind, [&] (const BlockKind& k)
    {
        prepareLv2Block (instance, k);
        const auto before = instance.getAllocationsInRuns();
        const auto start = Clock::now();
        instance.run ((uint32_t) k.numSamples);
        return Cost { secondsSince (start), instance.getAllocationsInRuns() - before };
    });
}

struct Stall
{
    double worst = 0.0, percentile99 = 0.0;
    int reactivations = 0;
};

/** The wall times of the process() calls of 512 samples over `seconds`, while another thread
    deactivates, sets up at `otherRate` or the first rate and activates again every 2 ms, when
    `reactivate`: the worst, and the one 99 % of the blocks stay within (on a shared machine the
    worst is often the scheduler's; a block held by every re-activation shows in the 99th). */
Stall measureStall (Steinberg::IPluginFactory& factory, double otherRate, bool reactivate, double seconds)
{
    Stall result;
    RawInstance instance (factory, nullptr);

    if (! instance.isReady() || ! instance.start (rate, 512))
        return result;

    std::atomic<bool> done { false };
    std::atomic<int> rounds { 0 };
    std::thread host ([&]
    {
        for (int round = 0; reactivate && ! done; ++round)
        {
            Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, round % 2 == 0 ? otherRate : rate };
            instance.component->setActive (false);
            instance.processor->setupProcessing (setup);
            instance.component->setActive (true);
            ++rounds;

            // A host re-activates now and then, not in a loop that takes a core from the audio thread.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    auto channels = noise (512, 7);
    std::vector<double> times;
    times.reserve (1 << 20);
    const auto end = Clock::now() + std::chrono::duration<double> (seconds);

    while (Clock::now() < end && times.size() < times.capacity())
    {
        const auto start = Clock::now();
        instance.process (channels, channels, 512);
        times.push_back (secondsSince (start));
    }

    done = true;
    host.join();
    std::sort (times.begin(), times.end());
    result.worst = times.back();
    result.percentile99 = times[times.size() * 99 / 100];
    result.reactivations = rounds;
    return result;
}
} // namespace

bool run()
{
    LoadedModule module;

    if (module.getFactory() == nullptr)
    {
        std::printf ("realtime: cannot load the VST3: %s\n", module.getError().c_str());
        return false;
    }

    bool ok = true;
    RawInstance instance (*module.getFactory(), nullptr);
    Lv2Instance lv2 (announcedMaximum, rate);

    if (! instance.isReady() || ! instance.start (rate, announcedMaximum) || lv2.getError() != "")
    {
        std::printf ("realtime: cannot start the plug-ins %s\n", lv2.getError().c_str());
        return false;
    }

    const auto parameters = findVst3Parameters (*instance.controller);

    std::printf ("\nKinds of block through the built modules at 48 kHz (blocks of at most %d announced), each after a\n"
                 "plain block: wall time of the VST3's process() and the LV2's run(), best of %d, and heap\n"
                 "allocations inside those calls on the calling thread, in all %d blocks (—: no such input):\n",
                 announcedMaximum, repeats, repeats);
    std::printf ("  %-26s %12s %8s %12s %8s\n", "kind", "VST3 ms", "allocs", "LV2 ms", "allocs");

    for (const auto& kind : realtimeBlockKinds())
    {
        // A format without such an input shows a dash.
        char vst3Text[64] = "           —        —", lv2Text[64] = "           —        —";

        if (kind.vst3)
        {
            const auto cost = measureVst3 (instance, parameters, kind);
            ok = ok && cost.allocations == 0;
            std::snprintf (vst3Text, sizeof (vst3Text), "%12.4f %8zu", cost.best * 1000.0, cost.allocations);
        }

        if (kind.lv2)
        {
            const auto cost = measureLv2 (lv2, kind);
            ok = ok && cost.allocations == 0;
            std::snprintf (lv2Text, sizeof (lv2Text), "%12.4f %8zu", cost.best * 1000.0, cost.allocations);
        }

        std::printf ("  %-26s %s %s\n", kind.name, vst3Text, lv2Text);
    }

    std::printf ("\nThe VST3's process() of 512 samples at 48 kHz over 2 s (wall time), alone and while another thread\n"
                 "deactivates, sets up at the other rate (then at 48 kHz again) and activates again every 2 ms:\n");

    for (const double otherRate : { 48000.0, 192000.0 })
    {
        const auto alone = measureStall (*module.getFactory(), otherRate, false, 2.0);
        const auto during = measureStall (*module.getFactory(), otherRate, true, 2.0);
        std::printf ("  re-activation at %3.0f kHz: alone 99th percentile %.3f ms, worst %.3f ms; during %d re-activations"
                     " 99th percentile %.3f ms, worst %.3f ms\n",
                     otherRate / 1000.0, alone.percentile99 * 1000.0, alone.worst * 1000.0, during.reactivations,
                     during.percentile99 * 1000.0, during.worst * 1000.0);
    }

    return ok;
}
} // namespace realtimebench
