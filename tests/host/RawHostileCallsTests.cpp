#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include "tests/support/AllocationCounter.h"
#include "tests/support/IsolatedRun.h"
#include "tests/host/RawInstance.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

// What a hostile host asks of the built module's VST3 interfaces outside the audio it sends:
// impossible set-ups, re-activation while a block runs, parameter and MIDI-mapping calls out of
// range or with values that are no numbers, streams that lie, process data without bus arrays.

namespace
{
using namespace hosttest;

constexpr double rate = 44100.0;
constexpr int32 block = 512;
const auto dryWet = vst3ParameterID ("Dry_Wet");
const auto outputAmplitude = vst3ParameterID ("Output_Amplitude");

std::string savedState (RawInstance& instance)
{
    StateStream state;
    EXPECT_EQ (instance.component->getState (&state), kResultOk);
    return { state.bytes().begin(), state.bytes().end() };
}

/** The parameter the controller maps a MIDI controller on channel 1 to. */
Steinberg::Vst::ParamID midiControllerParameter (RawInstance& instance, Steinberg::Vst::CtrlNumber controller)
{
    Steinberg::Vst::IMidiMapping* mapping = nullptr;
    instance.controller->queryInterface (Steinberg::Vst::IMidiMapping::iid, reinterpret_cast<void**> (&mapping));
    Steinberg::Vst::ParamID id = 0;

    if (mapping != nullptr)
    {
        EXPECT_EQ (mapping->getMidiControllerAssignment (0, 0, controller, id), kResultOk);
        mapping->release();
    }

    return id;
}

std::u16string utf16 (const char* text)
{
    return reinterpret_cast<const char16_t*> (juce::String (text).toUTF16().getAddress());
}

class RawHostileHost : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ (module.getError(), ""); }

    std::unique_ptr<RawInstance> create()
    {
        auto instance = std::make_unique<RawInstance> (*module.getFactory(), nullptr);
        EXPECT_TRUE (instance->isReady());
        return instance;
    }

    LoadedModule module;
};

/** A host's stream that keeps what its `keep` lets through of each write, and reports it. */
class LossyStream : public HostObject<Steinberg::IBStream>
{
public:
    explicit LossyStream (std::function<int32 (int32 total, int32 asked)> keepToUse) : keep (std::move (keepToUse)) {}

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto kept = juce::jlimit (0, juce::jmax (0, numBytes), keep (total, numBytes));
        bytes.append (static_cast<const char*> (buffer), (size_t) kept);
        total += kept;

        if (numBytesWritten != nullptr)
            *numBytesWritten = kept;

        return kResultOk;
    }

    tresult PLUGIN_API read (void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;

        return kResultFalse;
    }

    tresult PLUGIN_API seek (int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = total;

        return kResultOk;
    }

    std::string bytes;

private:
    std::function<int32 (int32, int32)> keep;
    int32 total = 0;
};

/** A host's stream that hands out a saved state but claims, for each read, `claim` bytes. It stops
    answering after `maxReads` reads, so that a reader that believes it cannot grow for ever here. */
class ClaimingStream : public HostObject<Steinberg::IBStream>
{
public:
    ClaimingStream (std::string stateToUse, std::function<int32 (int32 asked, int32 delivered)> claimToUse)
        : state (std::move (stateToUse)), claim (std::move (claimToUse)) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (++reads > maxReads || numBytes < 0)
        {
            if (numBytesRead != nullptr)
                *numBytesRead = 0;

            return kResultFalse;
        }

        const auto delivered = (int32) juce::jmin ((size_t) numBytes, state.size() - position);
        std::memcpy (buffer, state.data() + position, (size_t) delivered);
        position += (size_t) delivered;

        if (numBytesRead != nullptr)
            *numBytesRead = claim (numBytes, delivered);

        return kResultOk;
    }

    tresult PLUGIN_API write (void*, int32, int32*) override { return kResultFalse; }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        if (mode != kIBSeekSet || pos != 0)
            return kResultFalse;

        position = 0;

        if (result != nullptr)
            *result = 0;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) position;

        return kResultOk;
    }

    static constexpr int maxReads = 200000;
    int reads = 0;

private:
    std::string state;
    std::function<int32 (int32, int32)> claim;
    size_t position = 0;
};

/** An event list that holds the plug-in inside process(), where the wrapper asks for its events,
    until the test releases it. */
class HeldEventList : public EventList
{
public:
    int32 PLUGIN_API getEventCount() override
    {
        std::unique_lock<std::mutex> lock (mutex);
        held = true;
        changed.notify_all();
        changed.wait (lock, [this] { return released; });
        return 0;
    }

    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return held; });
    }

    void letGo()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            released = true;
        }

        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
};
} // namespace

// JUCE sized its channel buffers from the announced size unchecked: a size of -4 or less asked for
// about 4.29e9 samples a channel, INT32_MAX or INT32_MIN for 16 to 32 GB, and the allocation's
// exception escaped setupProcessing; a size of 0 to -3 left every block silent. The announced size
// counts as the processor counts it (512 for none, 65536 at most), so a block of 512 comes out
// exactly as from a host that announced 512.
TEST_F (RawHostileHost, AnnouncedBlockSizesCountAsTheProcessorCountsThem)
{
    for (const int32 announced : { 0, -1, -3, -4, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max(), 65537 })
    {
        SCOPED_TRACE (announced);

        EXPECT_COMPLETES_ISOLATED ([announced]
        {
            LoadedModule loaded;
            ASSERT_EQ (loaded.getError(), "");
            const auto input = noise (block, 3);

            RawInstance reference (*loaded.getFactory(), nullptr);
            ASSERT_TRUE (reference.isReady());
            ASSERT_TRUE (reference.start (rate, block));
            auto in = input, expected = silence (block);
            ASSERT_EQ (reference.process (in, expected, block), kResultOk);

            RawInstance instance (*loaded.getFactory(), nullptr);
            ASSERT_TRUE (instance.isReady());
            bool started = false;
            EXPECT_NO_THROW (started = instance.start (rate, announced));
            ASSERT_TRUE (started);

            auto output = silence (block);
            in = input;
            ASSERT_EQ (instance.process (in, output, block), kResultOk);
            EXPECT_EQ (output, expected);
        });
    }
}

// Some hosts deactivate, set up at a new rate and block size and activate again from another
// thread while the audio thread is in process. Preparation freed the buffer repeat's memory and
// the wrapper's channel buffers under the running block; now nothing a block uses changes under
// it. And the block waits for no allocation: preparation allocated its 4-second histories under
// the callback lock, holding process() for 12 ms at 48 kHz. The stall is bounded without a clock
// (a time limit would be flaky on a loaded machine): whenever the re-activating thread allocates
// or frees memory, it stands still there until the audio thread has run a whole block, which it
// could not do were that thread holding the lock. A running block thus never waits longer than
// the preparation's steps between its allocations: the swaps and the clearing of what it swapped in.
TEST_F (RawHostileHost, ReactivationFromAnotherThreadWaitsForTheRunningBlock)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        LoadedModule loaded;
        ASSERT_EQ (loaded.getError(), "");
        RawInstance instance (*loaded.getFactory(), nullptr);
        ASSERT_TRUE (instance.isReady());
        ASSERT_TRUE (instance.start (rate, 64));

        std::atomic<bool> done { false };
        std::atomic<int> refused { 0 };

        // What the re-activating thread's allocations wait for: two more block ends (one whole
        // block), for at most 10 s; a wait that times out is a block held by the lock.
        struct BlockWatch
        {
            std::atomic<int> blocksDone { 0 }, stalls { 0 };
            std::atomic<bool> watching { true };

            static void waitForABlock (void* context)
            {
                auto& watch = *static_cast<BlockWatch*> (context);
                const auto start = watch.blocksDone.load();
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

                while (watch.watching && watch.blocksDone < start + 2)
                {
                    if (std::chrono::steady_clock::now() > deadline)
                    {
                        ++watch.stalls;
                        watch.watching = false;
                    }

                    std::this_thread::yield();
                }
            }
        } watch;

        std::thread host ([&]
        {
            const AllocationHook hook (&BlockWatch::waitForABlock, &watch);
            const struct { double rate; int32 maxBlock; } setups[] { { 192000.0, 65536 }, { 44100.0, 64 }, { 768000.0, 4096 }, { 8000.0, 65536 } };

            for (int round = 0; ! done; ++round)
            {
                const auto& setup = setups[round % 4];
                Steinberg::Vst::ProcessSetup processSetup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, setup.maxBlock, setup.rate };

                if (instance.component->setActive (false) != kResultOk
                    || instance.processor->setupProcessing (processSetup) != kResultOk
                    || instance.component->setActive (true) != kResultOk)
                    ++refused;
            }
        });

        const auto input = noise (64, 5);
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        bool finite = true;

        auto in = input, output = silence (64);

        for (int n = 0; juce::Time::getMillisecondCounter() < end || n < 200; ++n)
        {
            in = input;
            EXPECT_EQ (instance.process (in, output, 64), kResultOk);
            finite = finite && allFinite (output);
            ++watch.blocksDone;
        }

        watch.watching = false;
        done = true;
        host.join();
        EXPECT_TRUE (finite);
        EXPECT_EQ (refused, 0);
        EXPECT_EQ (watch.stalls, 0) << "a block waited for the re-activation's allocations";
    });
}

// getMidiControllerAssignment read its table unchecked: channel 16 or -1 and controllers past 129
// (the SDK's own program change and poly pressure are 130 and 131) read outside it, channel 32767
// crashed. Outside the table the answer is false; inside it, every controller maps.
TEST_F (RawHostileHost, MidiMappingOutsideItsTableAnswersFalse)
{
    using namespace Steinberg::Vst;

    const struct Case
    {
        Steinberg::int16 channel;
        CtrlNumber controller;
        tresult expected;
    } cases[] {
        { 16, 0, kResultFalse }, { -1, 0, kResultFalse }, { 32767, 0, kResultFalse }, { -32768, 7, kResultFalse },
        { 0, 130, kResultFalse }, { 0, kCtrlPolyPressure, kResultFalse }, { 0, kCtrlQuarterFrame, kResultFalse },
        { 0, -1, kResultFalse }, { 15, 32767, kResultFalse },
        { 0, 0, kResultOk }, { 0, 85, kResultOk }, { 15, kPitchBend, kResultOk },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("channel " + std::to_string (c.channel) + ", controller " + std::to_string (c.controller));

        EXPECT_COMPLETES_ISOLATED ([c]
        {
            LoadedModule loaded;
            ASSERT_EQ (loaded.getError(), "");
            RawInstance instance (*loaded.getFactory(), nullptr);
            ASSERT_TRUE (instance.isReady());

            IMidiMapping* mapping = nullptr;
            ASSERT_EQ (instance.controller->queryInterface (IMidiMapping::iid, reinterpret_cast<void**> (&mapping)), kResultOk);
            ParamID id = 0;
            EXPECT_EQ (mapping->getMidiControllerAssignment (0, c.channel, c.controller, id), c.expected);
            mapping->release();
        });
    }
}

// The SDK's base class threw std::out_of_range for a parameter index outside the list, and
// std::range_error for text that is not UTF-16 (a lone surrogate) on the MIDI-controller
// parameters, whose text reading also gave 12.5, inf and NaN as normalised values.
TEST_F (RawHostileHost, ParameterCallsThrowNothingAndGiveNoValueOutsideTheRange)
{
    auto instance = create();
    auto* controller = instance->controller;
    const auto count = controller->getParameterCount();
    Steinberg::Vst::ParameterInfo info {};

    for (const int32 index : { -1, count, count + 1, std::numeric_limits<int32>::max(), std::numeric_limits<int32>::min() })
    {
        SCOPED_TRACE (index);
        tresult result = kResultOk;
        EXPECT_NO_THROW (result = controller->getParameterInfo (index, info));
        EXPECT_NE (result, kResultOk);
    }

    ASSERT_EQ (controller->getParameterInfo (count - 1, info), kResultOk);

    const auto cc = midiControllerParameter (*instance, 1);
    std::u16string loneHigh { u"0.5" }, loneLow { u"0." };
    loneHigh += (char16_t) 0xd800;
    loneLow += (char16_t) 0xdc00;

    for (const auto& text : { loneHigh, loneLow, utf16 ("12.5"), utf16 ("-3"), utf16 ("inf"), utf16 ("-inf"), utf16 ("nan"),
                              utf16 ("1e999"), utf16 ("0.25") })
    {
        SCOPED_TRACE (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) text.c_str())).toStdString());
        auto buffer = text;
        Steinberg::Vst::ParamValue value = 0.5;
        tresult result = kResultFalse;
        EXPECT_NO_THROW (result = controller->getParamValueByString (cc, (Steinberg::Vst::TChar*) buffer.data(), value));

        if (result == kResultOk)
        {
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0 && value <= 1.0) << value;
        }
    }
}

// For 70 of the 71 own parameters the text "nan" gave kResultOk and NaN; setParamNormalized (NaN)
// was stored, and the saved state then held value="nan". Text that is not a finite number is
// refused (the parameter's own "-INF dB" still reads), a non-finite value changes nothing.
TEST_F (RawHostileHost, NonFiniteTextsAndValuesNeverReachTheParameters)
{
    auto instance = create();
    auto* controller = instance->controller;
    std::vector<Steinberg::Vst::ParamID> ids;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) == kResultOk)
            ids.push_back (info.id);
    }

    for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "+Inf", "1e999", "nan dB" })
    {
        SCOPED_TRACE (text);
        int accepted = 0;

        for (const auto id : ids)
        {
            auto buffer = utf16 (text);
            Steinberg::Vst::ParamValue value = 0.5;

            if (controller->getParamValueByString (id, (Steinberg::Vst::TChar*) buffer.data(), value) == kResultOk)
                ++accepted;
        }

        EXPECT_EQ (accepted, 0);
    }

    Steinberg::Vst::String128 shown {};
    ASSERT_EQ (controller->getParamStringByValue (outputAmplitude, 0.0, shown), kResultOk);
    Steinberg::Vst::ParamValue bottom = 0.5;
    EXPECT_EQ (controller->getParamValueByString (outputAmplitude, shown, bottom), kResultOk);
    EXPECT_EQ (bottom, 0.0);

    const auto before = controller->getParamNormalized (dryWet);

    for (const auto value : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() })
    {
        for (const auto id : ids)
            controller->setParamNormalized (id, value);

        for (const auto id : ids)
            ASSERT_TRUE (std::isfinite (controller->getParamNormalized (id))) << id;
    }

    EXPECT_EQ (controller->getParamNormalized (dryWet), before);

    // And through the audio thread's parameter queues.
    ASSERT_TRUE (instance->start (rate, block));
    ParameterChanges changes;
    changes.add (dryWet, 0, std::numeric_limits<double>::quiet_NaN());
    changes.add (vst3ParameterID ("Buffer_Size"), 10, std::numeric_limits<double>::infinity());
    changes.add (midiControllerParameter (*instance, 1), 20, std::numeric_limits<double>::quiet_NaN());
    changes.add (midiControllerParameter (*instance, 2), 30, 1.0e300);
    auto input = noise (block, 2), output = silence (block);
    ASSERT_EQ (instance->process (input, output, block, nullptr, &changes), kResultOk);
    EXPECT_TRUE (allFinite (output));

    const auto state = savedState (*instance);

    for (const auto* value : { "\"nan\"", "\"-nan\"", "\"inf\"", "\"-inf\"" })
        EXPECT_EQ (state.find (value), std::string::npos) << value;
}

// getState wrote into the host's stream without looking at how much it kept: a stream that keeps
// part of a write (a full disk) got kResultOk and a truncated state, so the host believed the
// project saved. Only a state written whole reports success.
TEST_F (RawHostileHost, StateNotWrittenWholeReportsFailure)
{
    auto instance = create();
    const auto whole = savedState (*instance);

    const struct Case
    {
        const char* name;
        std::function<int32 (int32, int32)> keep;
        bool succeeds;
    } cases[] {
        { "keeps half of each write", [] (int32, int32 asked) { return asked / 2; }, false },
        { "keeps the first 100 bytes", [] (int32 total, int32 asked) { return juce::jmin (asked, 100 - total); }, false },
        { "keeps nothing", [] (int32, int32) { return 0; }, false },
        { "keeps everything", [] (int32, int32 asked) { return asked; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LossyStream stream (c.keep);
        const auto result = instance->component->getState (&stream);

        if (c.succeeds)
        {
            EXPECT_EQ (result, kResultOk);
            EXPECT_EQ (stream.bytes, whole);
        }
        else
        {
            EXPECT_NE (result, kResultOk);
        }
    }
}

// A stream whose read claims more bytes than it delivered made setState read past its own block
// and grow for ever. Such a stream is refused, after a bounded read, and the plug-in keeps its values.
TEST_F (RawHostileHost, StreamThatClaimsMoreThanItGaveIsRefused)
{
    const struct Case
    {
        const char* name;
        std::function<int32 (int32, int32)> claim;
    } cases[] {
        { "one byte more than asked for", [] (int32 asked, int32) { return asked + 1; } },
        { "INT32_MAX bytes", [] (int32, int32) { return std::numeric_limits<int32>::max(); } },
        { "all it was asked for, and never an end", [] (int32 asked, int32) { return asked; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        EXPECT_COMPLETES_ISOLATED ([&c]
        {
            LoadedModule loaded;
            ASSERT_EQ (loaded.getError(), "");
            RawInstance source (*loaded.getFactory(), nullptr);
            ASSERT_TRUE (source.isReady());
            ASSERT_TRUE (source.controller->setParamNormalized (dryWet, 1.0) == kResultOk);

            RawInstance target (*loaded.getFactory(), nullptr);
            ASSERT_TRUE (target.isReady());
            const auto before = savedState (target);

            ClaimingStream stream (savedState (source), c.claim);
            EXPECT_NE (target.component->setState (&stream), kResultOk);
            EXPECT_LT (stream.reads, ClaimingStream::maxReads);
            EXPECT_EQ (savedState (target), before);
        });
    }
}

// IBStream::read may give fewer bytes than asked for. Where the stream is also an ISizeableStream,
// the wrapper wrote every short read at the start of its block: the state came out scrambled and was
// lost at 1,000 bytes a read or fewer, and setState still answered kResultOk. Every chunk size
// restores the state whole on both paths, and a state the plug-in refuses is never a success.
TEST_F (RawHostileHost, StateReadInShortReadsRestoresWholeOnBothPaths)
{
    auto source = create();
    ASSERT_EQ (source->controller->setParamNormalized (dryWet, 0.25), kResultOk);
    ASSERT_EQ (source->controller->setParamNormalized (outputAmplitude, 0.75), kResultOk);
    const auto state = savedState (*source);
    ASSERT_GT (state.size(), (size_t) 3000);

    auto target = create();
    const auto initial = savedState (*target);
    ASSERT_NE (initial, state);

    for (const bool sizeable : { true, false })
    {
        for (const int32 chunk : { 1, 7, 100, 333, 1000, 4096, 65536, std::numeric_limits<int32>::max() })
        {
            SCOPED_TRACE ((sizeable ? "sizeable stream, " : "plain stream, ") + std::to_string (chunk) + " bytes a read");

            StateStream restoreInitial (initial, sizeable);
            ASSERT_EQ (target->component->setState (&restoreInitial), kResultOk);

            StateStream stream (state, sizeable, chunk);
            EXPECT_EQ (target->component->setState (&stream), kResultOk);
            EXPECT_EQ (savedState (*target), state);
        }

        SCOPED_TRACE (sizeable ? "sizeable stream, refused states" : "plain stream, refused states");
        const auto before = savedState (*target);

        for (const std::string& refused : { std::string ("not a state at all"), state.substr (0, 40), std::string (state.size(), '\0') })
        {
            StateStream stream (refused, sizeable, 100);
            EXPECT_NE (target->component->setState (&stream), kResultOk);
            EXPECT_EQ (savedState (*target), before);
        }
    }
}

// activateBus and setBusArrangements changed the wrapper's bus maps and the processor's layout
// while a block could be using them on another thread. Each now waits for the running block: the
// host's event list holds the block inside process() until the test lets it go.
TEST_F (RawHostileHost, BusChangesWaitForTheRunningBlock)
{
    using namespace Steinberg::Vst;

    const struct Case
    {
        const char* name;
        bool deactivateFirst;
        std::function<tresult (RawInstance&)> change;
        tresult expected;
    } cases[] {
        { "activateBus", false, [] (RawInstance& i) { return i.component->activateBus (kAudio, kInput, 0, true); }, Steinberg::kResultTrue },
        { "setBusArrangements", true, [] (RawInstance& i)
          {
              SpeakerArrangement stereo = SpeakerArr::kStereo;
              return i.processor->setBusArrangements (&stereo, 1, &stereo, 1);
          }, Steinberg::kResultTrue },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = create();
        ASSERT_TRUE (instance->start (rate, block));

        if (c.deactivateFirst)
            ASSERT_EQ (instance->component->setActive (false), kResultOk);

        HeldEventList events;
        std::atomic<bool> changed { false };
        std::atomic<tresult> result { kResultFalse };

        std::thread audio ([&]
        {
            auto input = noise (block, 8), output = silence (block);
            EXPECT_EQ (instance->process (input, output, block, &events), kResultOk);
        });

        events.waitUntilHeld();

        std::thread host ([&]
        {
            result = c.change (*instance);
            changed = true;
        });

        // Never true when the change waits; a change that does not wait comes in microseconds.
        juce::Thread::sleep (200);
        EXPECT_FALSE (changed) << "the bus change ran while a block was inside process()";

        events.letGo();
        audio.join();
        host.join();
        EXPECT_TRUE (changed);
        EXPECT_EQ (result, c.expected);
    }
}

// ProcessData with a bus count of 1 and no array of buses crashed in the wrapper's count of the
// host's valid buses. Such a block runs without touching the missing array, and the next one runs.
TEST_F (RawHostileHost, ProcessDataWithoutItsBusArraysRuns)
{
    const struct Case
    {
        const char* name;
        bool inputs, outputs;
        int32 numInputs, numOutputs;
    } cases[] {
        { "no inputs array, one input", false, true, 1, 1 },
        { "no outputs array, one output", true, false, 1, 1 },
        { "neither array, one of each", false, false, 1, 1 },
        { "neither array, many of each", false, false, 1000, 1000 },
        { "negative counts", true, true, -1, -5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        EXPECT_COMPLETES_ISOLATED ([c]
        {
            using namespace Steinberg::Vst;

            LoadedModule loaded;
            ASSERT_EQ (loaded.getError(), "");
            RawInstance instance (*loaded.getFactory(), nullptr);
            ASSERT_TRUE (instance.isReady());
            ASSERT_TRUE (instance.start (rate, block));

            auto input = noise (block, 4), output = silence (block);
            float* in[] { input[0].data(), input[1].data() };
            float* out[] { output[0].data(), output[1].data() };
            AudioBusBuffers inputs {}, outputs {};
            inputs.numChannels = outputs.numChannels = 2;
            inputs.channelBuffers32 = in;
            outputs.channelBuffers32 = out;

            ProcessData data {};
            data.processMode = kRealtime;
            data.symbolicSampleSize = kSample32;
            data.numSamples = block;
            data.numInputs = c.numInputs;
            data.numOutputs = c.numOutputs;
            data.inputs = c.inputs ? &inputs : nullptr;
            data.outputs = c.outputs ? &outputs : nullptr;
            instance.processor->process (data);
            EXPECT_TRUE (allFinite (output));

            output = silence (block);
            EXPECT_EQ (instance.process (input, output, block), kResultOk);
            EXPECT_TRUE (allFinite (output));
        });
    }
}

// Automation on every MIDI-controller parameter the wrapper emulates (2,080 of them, points in and
// out of the block and out of order) reaches the plug-in as MIDI in time order: a CC 85 at 127 among
// it still randomizes the parameters, and the block's output stays finite.
TEST_F (RawHostileHost, AutomationOnEveryMidiControllerStillDeliversControlChange85)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        using namespace Steinberg::Vst;

        LoadedModule loaded;
        ASSERT_EQ (loaded.getError(), "");
        RawInstance instance (*loaded.getFactory(), nullptr);
        ASSERT_TRUE (instance.isReady());
        ASSERT_TRUE (instance.start (rate, block));

        IMidiMapping* mapping = nullptr;
        ASSERT_EQ (instance.controller->queryInterface (IMidiMapping::iid, reinterpret_cast<void**> (&mapping)), kResultOk);
        ParameterChanges changes;
        ParamID cc85 = 0;
        juce::Random random (85);

        for (Steinberg::int16 channel = 0; channel < 16; ++channel)
        {
            for (CtrlNumber number = 0; number < kCountCtrlNumber; ++number)
            {
                ParamID id = 0;
                ASSERT_EQ (mapping->getMidiControllerAssignment (0, channel, number, id), kResultOk);

                if (channel == 0 && number == 85)
                {
                    cc85 = id;
                    continue;
                }

                for (int point = 0; point < 10; ++point)
                    changes.add (id, random.nextInt ({ -8, block + 8 }), random.nextDouble() * 0.9);
            }
        }

        mapping->release();
        changes.add (cc85, 400, 1.0);
        changes.add (cc85, 100, 0.0);

        const auto initial = savedState (instance);
        auto input = noise (block, 6), output = silence (block);
        ASSERT_EQ (instance.process (input, output, block, nullptr, &changes), kResultOk);
        EXPECT_TRUE (allFinite (output));

        // The randomize runs on the plug-in's message thread a few milliseconds later.
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (savedState (instance) == initial)
        {
            ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "no randomize arrived";
            juce::Thread::sleep (10);
        }
    });
}
