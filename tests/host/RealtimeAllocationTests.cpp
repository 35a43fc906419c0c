#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/host/Lv2Instance.h"
#include "tests/host/RawInstance.h"
#include "tests/host/RealtimeBlocks.h"
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <thread>

// What a host's audio thread runs is the module's process() or run(), wrapper included: after a
// warm-up, no kind of block may allocate there. The counter counts only on the thread and inside the
// call it marks, so the plug-in's message thread (Program Change, CC 85) and the host's own work
// outside the call are not counted.

namespace
{
using namespace hosttest;

constexpr double rate = 48000.0;

// Keeps the control cases' allocations from being optimised away.
void* volatile kept = nullptr;

/** An event list that allocates each time the plug-in asks it for its count: an allocation made
    inside a marked process(), on the marked thread. */
class AllocatingEventList : public EventList
{
public:
    int32 PLUGIN_API getEventCount() override
    {
        kept = new int (1);
        delete static_cast<int*> (kept);
        return EventList::getEventCount();
    }
};

std::string kindName (const ::testing::TestParamInfo<BlockKind>& info) { return info.param.name; }

std::vector<BlockKind> blockKinds (bool BlockKind::*format)
{
    std::vector<BlockKind> kinds;

    for (const auto& kind : realtimeBlockKinds())
        if (kind.*format)
            kinds.push_back (kind);

    return kinds;
}
} // namespace

// Every form of allocation is counted on the thread that opened the scope, and none on another.
TEST (AllocationCounter, CountsEveryFormOnTheMarkedThreadOnly)
{
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "sanitizer builds count nothing";

    struct Form
    {
        const char* name;
        std::function<void()> allocateAndFree;
    };

    const std::vector<Form> forms {
        { "new", [] { kept = new int (1); delete static_cast<int*> (kept); } },
        { "new[]", [] { kept = new int[4]; delete[] static_cast<int*> (kept); } },
        { "new nothrow", [] { kept = new (std::nothrow) int (1); delete static_cast<int*> (kept); } },
        { "new[] nothrow", [] { kept = new (std::nothrow) int[4]; delete[] static_cast<int*> (kept); } },
        { "new aligned", [] { kept = ::operator new (64, std::align_val_t (64)); ::operator delete (kept, std::align_val_t (64)); } },
        { "new[] aligned", [] { kept = ::operator new[] (64, std::align_val_t (64)); ::operator delete[] (kept, std::align_val_t (64)); } },
        { "new aligned nothrow", [] { kept = ::operator new (64, std::align_val_t (64), std::nothrow); ::operator delete (kept, std::align_val_t (64)); } },
        { "new[] aligned nothrow", [] { kept = ::operator new[] (64, std::align_val_t (64), std::nothrow); ::operator delete[] (kept, std::align_val_t (64)); } },
        { "malloc", [] { kept = std::malloc (16); std::free (kept); } },
        { "calloc", [] { kept = std::calloc (4, 4); std::free (kept); } },
        { "realloc", [] { kept = std::realloc (nullptr, 16); std::free (kept); } },
        { "memalign", [] { kept = ::memalign (64, 64); std::free (kept); } },
        { "aligned_alloc", [] { kept = std::aligned_alloc (64, 64); std::free (kept); } },
        { "posix_memalign", [] { void* p = nullptr; EXPECT_EQ (::posix_memalign (&p, 64, 64), 0); kept = p; std::free (p); } },
        { "valloc", [] { kept = ::valloc (64); std::free (kept); } },
        { "pvalloc", [] { kept = ::pvalloc (64); std::free (kept); } },
    };

    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.name);
        std::size_t counted = 0;

        {
            const AllocationCounter counter;
            form.allocateAndFree();
            counted = counter.count();
        }

        if (std::string (form.name).rfind ("new", 0) == 0 || AllocationCounter::watchesMalloc())
            EXPECT_EQ (counted, (std::size_t) 1);

        // Another thread's allocations while the scope is open are not this thread's (the thread
        // starts before the scope: starting it allocates here).
        std::atomic<bool> go { false }, done { false };
        std::thread other ([&] { while (! go) std::this_thread::yield(); form.allocateAndFree(); done = true; });

        {
            const AllocationCounter counter;
            go = true;

            while (! done)
                std::this_thread::yield();

            EXPECT_EQ (counter.count(), (std::size_t) 0);
        }

        other.join();
    }
}

// The control case: an allocation made inside a marked process() is counted.
TEST (RealtimeAllocation, CountsAnAllocationMadeInsideAMarkedProcess)
{
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "sanitizer builds count nothing";

    LoadedModule module;
    ASSERT_EQ (module.getError(), "");
    RawInstance instance (*module.getFactory(), nullptr);
    ASSERT_TRUE (instance.isReady());
    ASSERT_TRUE (instance.start (rate, 512));

    AllocatingEventList events;
    auto input = noise (512, 1), output = silence (512);
    ASSERT_EQ (instance.process (input, output, 512), kResultOk);

    const AllocationCounter counter;
    ASSERT_EQ (instance.process (input, output, 512, &events), kResultOk);
    EXPECT_GE (counter.count(), (std::size_t) 1);
}

class RealtimeVst3 : public ::testing::TestWithParam<BlockKind>
{
protected:
    void SetUp() override
    {
        if (! AllocationCounter::isActive())
            GTEST_SKIP() << "sanitizer builds count nothing";

        ASSERT_EQ (module.getError(), "");
    }

    LoadedModule module;
};

/** Runs one block of the kind through the instance; the allocations made inside its process(). */
std::size_t runVst3Block (RawInstance& instance, const Vst3Parameters& parameters, const BlockKind& kind)
{
    Vst3Block block (instance, parameters, kind);
    EXPECT_TRUE (block.restored) << "the state went out and back in";
    auto output = silence (kind.numSamples);

    const AllocationCounter counter;
    EXPECT_EQ (instance.process (block.input, output, kind.numSamples, &block.events, &block.changes), kResultOk);
    return counter.count();
}

TEST_P (RealtimeVst3, BlockAllocatesNothingAfterAWarmUp)
{
    const auto& kind = GetParam();
    RawInstance instance (*module.getFactory(), nullptr);
    ASSERT_TRUE (instance.isReady());
    ASSERT_TRUE (instance.start (rate, announcedMaximum));

    const auto parameters = findVst3Parameters (*instance.controller);
    ASSERT_EQ (parameters.controllers.size(), (size_t) 16 * 130 - 1);
    ASSERT_NE (parameters.bypass, 0u);

    // The warm-up is plain blocks: what the kind itself brings must fit in what is reserved.
    for (int warmUp = 0; warmUp < 3; ++warmUp)
        runVst3Block (instance, parameters, { "", kind.numSamples });

    // Bypass is measured as it changes.
    if (changesBypass (kind))
        runVst3Block (instance, parameters, blockBeforeBypass (kind));

    EXPECT_EQ (runVst3Block (instance, parameters, kind), (std::size_t) 0);
}

INSTANTIATE_TEST_SUITE_P (Blocks, RealtimeVst3, ::testing::ValuesIn (blockKinds (&BlockKind::vst3)), kindName);

class RealtimeLv2 : public ::testing::TestWithParam<BlockKind>
{
protected:
    void SetUp() override
    {
        if (! AllocationCounter::isActive())
            GTEST_SKIP() << "sanitizer builds count nothing";
    }
};

/** Runs one block of the kind through the instance; the allocations made inside its run(). */
std::size_t runLv2Block (Lv2Instance& instance, const BlockKind& kind)
{
    EXPECT_TRUE (prepareLv2Block (instance, kind)) << "the state went out and back in";

    const auto before = instance.getAllocationsInRuns();
    instance.run ((uint32_t) kind.numSamples);
    return instance.getAllocationsInRuns() - before;
}

TEST_P (RealtimeLv2, BlockAllocatesNothingAfterAWarmUp)
{
    const auto& kind = GetParam();
    Lv2Instance instance (announcedMaximum, rate);
    ASSERT_EQ (instance.getError(), "");

    for (int warmUp = 0; warmUp < 3; ++warmUp)
        runLv2Block (instance, { "", kind.numSamples });

    // Bypass is measured as it changes.
    if (changesBypass (kind))
        runLv2Block (instance, blockBeforeBypass (kind));

    EXPECT_EQ (runLv2Block (instance, kind), (std::size_t) 0);
}

INSTANTIATE_TEST_SUITE_P (Blocks, RealtimeLv2, ::testing::ValuesIn (blockKinds (&BlockKind::lv2)), kindName);
