#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/IsolatedRun.h"
#include "tests/host/RawInstance.h"
#include "tests/host/RealtimeBlocks.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <memory>
#include <thread>
#include <vector>

// The built module driven through the VST3 interfaces as hosts drive it, hostile ones included.

namespace
{
using namespace hosttest;

constexpr double rate = 44100.0;
constexpr int32 announcedBlock = 512;
const auto dryWet = vst3ParameterID ("Dry_Wet");

class RawHost : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ (module.getError(), ""); }

    std::unique_ptr<RawInstance> create (Steinberg::Vst::IComponentHandler* handler = nullptr)
    {
        auto instance = std::make_unique<RawInstance> (*module.getFactory(), handler);
        EXPECT_TRUE (instance->isReady());
        return instance;
    }

    LoadedModule module;
};

/** Waits for the instance's state to leave `before`: a randomize asked for in a block runs on the
    plug-in's message thread a few milliseconds later. */
void expectARandomizeFrom (RawInstance& instance, const StateStream& before)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    for (bool changed = false; ! changed;)
    {
        ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "no randomize arrived";
        juce::Thread::sleep (10);
        StateStream now;
        ASSERT_EQ (instance.component->getState (&now), kResultOk);
        changed = now.bytes() != before.bytes();
    }
}
} // namespace

// A host that holds a lock around setComponentState and takes it again in restartComponent (Ardour 7
// loading a preset) waits for itself for good when the controller calls it back from inside.
TEST_F (RawHost, ControllerTakesTheComponentStateWithoutCallingTheHostBack)
{
    auto source = create();
    ASSERT_TRUE (source->start (rate, announcedBlock));
    ParameterChanges changes;
    changes.add (dryWet, 0, 1.0);
    auto input = silence (announcedBlock), output = silence (announcedBlock);
    ASSERT_EQ (source->process (input, output, announcedBlock, nullptr, &changes), kResultOk);

    StateStream state;
    ASSERT_EQ (source->component->getState (&state), kResultOk);

    ComponentHandler handler;
    auto target = create (&handler);
    state.rewind();
    ASSERT_EQ (target->component->setState (&state), kResultOk);
    state.rewind();

    // JUCE's controller answers kNotImplemented, from the SDK's base class; hosts let that pass.
    handler.callPlugin ([&] { return target->controller->setComponentState (&state); });
    EXPECT_EQ (handler.getReentrantCalls(), 0);
    EXPECT_NEAR (target->controller->getParamNormalized (dryWet), 1.0, 1.0e-6);

    // The host still hears that the values changed, once the call has returned.
    EXPECT_TRUE (handler.waitForRestart (Steinberg::Vst::kParamValuesChanged, 5000));
}

// A data event's size is the host's word for how many bytes it points to. A SysEx that no MIDI
// buffer can hold is dropped before a byte is copied; the block runs.
TEST_F (RawHost, MalformedSysExIsDroppedAndTheBlockRuns)
{
    static const Steinberg::uint8 loneStart[] { 0xf0 };
    static const Steinberg::uint8 identityRequest[] { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };

    const struct Case
    {
        const char* name;
        const Steinberg::uint8* bytes;
        Steinberg::uint32 size;
    } cases[] {
        { "a lone start byte claiming 2^32 - 1 bytes", loneStart, 0xffffffffu },
        { "a lone start byte claiming 2^31 bytes", loneStart, 0x80000000u },
        { "a lone start byte claiming 2^31 - 1 bytes", loneStart, 0x7fffffffu },
        { "a lone start byte claiming more than a MIDI buffer holds", loneStart, 0x10000u },
        { "no bytes, a size", nullptr, 16 },
        { "no bytes, no size", nullptr, 0 },
        { "a well-formed identity request", identityRequest, sizeof (identityRequest) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        EXPECT_COMPLETES_ISOLATED ([c]
        {
            LoadedModule loaded;
            ASSERT_EQ (loaded.getError(), "");
            RawInstance instance (*loaded.getFactory(), nullptr);
            ASSERT_TRUE (instance.isReady());
            ASSERT_TRUE (instance.start (rate, announcedBlock));

            EventList events;
            events.addSysEx (c.bytes, c.size, 3);
            auto input = noise (announcedBlock, 1), output = silence (announcedBlock);
            EXPECT_EQ (instance.process (input, output, announcedBlock, &events), kResultOk);
            EXPECT_TRUE (allFinite (output));

            // And the next block runs as usual.
            EXPECT_EQ (instance.process (input, output, announcedBlock), kResultOk);
            EXPECT_TRUE (allFinite (output));
        });
    }
}

// A host that breaks its word and sends more samples than setupProcessing announced gets exactly
// what the same audio gives as blocks of the announced size, each with the parameter changes that
// fall in it, never a write past the buffers prepared for the announced size.
TEST_F (RawHost, BlockLongerThanAnnouncedRunsAsBlocksOfTheAnnouncedSize)
{
    struct Point
    {
        int32 offset;
        double value;
    };

    for (const int32 numSamples : { announcedBlock + 32, 3 * announcedBlock + 7 })
    {
        SCOPED_TRACE (numSamples);

        EXPECT_COMPLETES_ISOLATED ([numSamples]
        {
            LoadedModule loaded;
            ASSERT_EQ (loaded.getError(), "");

            // Dry_Wet moves in the first announced block's span and again near the end.
            const Point points[] { { 100, 0.25 }, { numSamples - 10, 1.0 } };
            auto input = noise (numSamples, 7);

            RawInstance whole (*loaded.getFactory(), nullptr);
            ASSERT_TRUE (whole.isReady());
            ASSERT_TRUE (whole.start (rate, announcedBlock));

            ParameterChanges changes;

            for (const auto& point : points)
                changes.add (dryWet, point.offset, point.value);

            auto output = silence (numSamples);
            ASSERT_EQ (whole.process (input, output, numSamples, nullptr, &changes), kResultOk);

            RawInstance inBlocks (*loaded.getFactory(), nullptr);
            ASSERT_TRUE (inBlocks.isReady());
            ASSERT_TRUE (inBlocks.start (rate, announcedBlock));
            auto expected = silence (numSamples);

            for (int32 start = 0; start < numSamples; start += announcedBlock)
            {
                const auto length = juce::jmin (announcedBlock, numSamples - start);
                ParameterChanges blockChanges;

                for (const auto& point : points)
                    if (point.offset >= start && point.offset < start + length)
                        blockChanges.add (dryWet, point.offset - start, point.value);

                auto blockInput = silence (length), blockOutput = silence (length);

                for (size_t c = 0; c < 2; ++c)
                    std::copy_n (input[c].begin() + start, length, blockInput[c].begin());

                ASSERT_EQ (inBlocks.process (blockInput, blockOutput, length, nullptr, &blockChanges), kResultOk);

                for (size_t c = 0; c < 2; ++c)
                    std::copy (blockOutput[c].begin(), blockOutput[c].end(), expected[c].begin() + start);
            }

            for (size_t c = 0; c < 2; ++c)
            {
                const auto mismatch = std::mismatch (output[c].begin(), output[c].end(), expected[c].begin());
                EXPECT_EQ (mismatch.first, output[c].end())
                    << "channel " << c << " differs first at sample " << (mismatch.first - output[c].begin());
            }
        });
    }
}

// MIDI in a long block reaches the plug-in in the piece it falls in: a CC 85 at 127 (sent as a host
// sends controllers, through the controller's MIDI mapping) near the end of a block three times the
// announced size still randomizes the parameters.
TEST_F (RawHost, MidiNearTheEndOfALongBlockStillArrives)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        LoadedModule loaded;
        ASSERT_EQ (loaded.getError(), "");
        RawInstance instance (*loaded.getFactory(), nullptr);
        ASSERT_TRUE (instance.isReady());
        ASSERT_TRUE (instance.start (rate, announcedBlock));

        Steinberg::Vst::IMidiMapping* mapping = nullptr;
        ASSERT_EQ (instance.controller->queryInterface (Steinberg::Vst::IMidiMapping::iid, reinterpret_cast<void**> (&mapping)), kResultOk);
        Steinberg::Vst::ParamID cc85 = 0;
        const auto mapped = mapping->getMidiControllerAssignment (0, 0, 85, cc85);
        mapping->release();
        ASSERT_EQ (mapped, kResultOk);

        StateStream initial;
        ASSERT_EQ (instance.component->getState (&initial), kResultOk);

        const auto numSamples = 3 * announcedBlock + 7;
        ParameterChanges changes;
        changes.add (cc85, numSamples - 20, 1.0);
        auto input = silence (numSamples), output = silence (numSamples);
        ASSERT_EQ (instance.process (input, output, numSamples, nullptr, &changes), kResultOk);

        expectARandomizeFrom (instance, initial);
    });
}

// The wrapper appends a block's events in time order without a search from the buffer's start
// (10,000 events took 130 ms) and frames a SysEx in place; an event out of time order still goes
// where MidiBuffer::addEvent puts it. A CC 85 sent out of order after a storm of 10,000 events,
// SysEx among them and one more SysEx out of order, still randomizes.
TEST_F (RawHost, ControlChange85AfterAMidiStormAndOutOfOrderStillArrives)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        LoadedModule loaded;
        ASSERT_EQ (loaded.getError(), "");
        RawInstance instance (*loaded.getFactory(), nullptr);
        ASSERT_TRUE (instance.isReady());
        ASSERT_TRUE (instance.start (rate, announcedBlock));

        EventList events;
        std::vector<std::vector<uint8_t>> sysEx;
        addVst3Events ({ "", announcedBlock, 10000 }, events, sysEx);

        const Steinberg::uint8 lateSysEx[] { 0x7d, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09 };
        events.addSysEx (lateSysEx, sizeof (lateSysEx), 3);

        Steinberg::Vst::Event cc85 {};
        cc85.type = Steinberg::Vst::Event::kLegacyMIDICCOutEvent;
        cc85.sampleOffset = 100;
        cc85.midiCCOut = { 85, 0, 127, 0 };
        events.addEvent (cc85);

        StateStream initial;
        ASSERT_EQ (instance.component->getState (&initial), kResultOk);
        auto input = silence (announcedBlock), output = silence (announcedBlock);
        ASSERT_EQ (instance.process (input, output, announcedBlock, &events), kResultOk);

        expectARandomizeFrom (instance, initial);
    });
}

// A seeded run of what a hostile host sends through the wrapper: announced sizes and rates (sizes
// of none, negative and far too large too), blocks shorter and longer than announced (empty ones
// too), MIDI events of every kind with offsets inside and outside the block, SysEx with and without
// bytes, honest or claiming impossible sizes, parameter changes for known, unknown and MIDI-mapped
// parameters at any offset with values that are no numbers too, blocks without bus arrays; the
// controller asked for MIDI mappings out of range, parameter infos past the list, texts that are
// no numbers or no UTF-16, and non-finite values; in some sessions a second thread deactivates,
// sets up and activates again while blocks run; now and then the state goes out and back in. Every
// block runs, its output stays finite and no parameter takes a non-finite value.
// MORVANE_FUZZ_SEED changes the run.
TEST_F (RawHost, SeededHostileBlocksEventsAndChangesLeaveAWorkingPlugin)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        using namespace Steinberg::Vst;

        const char* seedText = std::getenv ("MORVANE_FUZZ_SEED");
        juce::Random random (seedText != nullptr ? std::atoi (seedText) : 20241214);

        LoadedModule loaded;
        ASSERT_EQ (loaded.getError(), "");

        const int32 announcedSizes[] { 1, 32, 64, 512, 1024, 0, -1, -4, std::numeric_limits<int32>::min(),
                                       std::numeric_limits<int32>::max(), 70000 };
        const double rates[] { 44100.0, 48000.0, 96000.0 };
        const double hostileValues[] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(), 1.0e300, -1.0, 2.0 };
        std::vector<Steinberg::uint8> sysExBytes (300);

        const auto anyValue = [&]
        {
            return random.nextInt (8) == 0 ? hostileValues[random.nextInt (juce::numElementsInArray (hostileValues))]
                                           : random.nextDouble();
        };

        for (int session = 0; session < 24; ++session)
        {
            const auto announced = announcedSizes[random.nextInt (juce::numElementsInArray (announcedSizes))];
            SCOPED_TRACE ("session " + std::to_string (session) + ", announced " + std::to_string (announced));

            // Block lengths are drawn around the size the plug-in takes the announced one as.
            const auto lengthScale = announced <= 0 ? 512 : juce::jmin (announced, 1024);

            RawInstance instance (*loaded.getFactory(), nullptr);
            ASSERT_TRUE (instance.isReady());
            ASSERT_TRUE (instance.start (rates[random.nextInt (3)], announced));

            IMidiMapping* mapping = nullptr;
            ASSERT_EQ (instance.controller->queryInterface (IMidiMapping::iid, reinterpret_cast<void**> (&mapping)), kResultOk);
            std::vector<ParamID> parameters { dryWet, vst3ParameterID ("Buffer_Size"), vst3ParameterID ("Delay_Feedback"),
                                              vst3ParameterID ("LFO_1_Rate"), 0x12345u };

            for (int n = 0; n < 4; ++n)
            {
                const Steinberg::int16 channels[] { -1, 16, 32767, (Steinberg::int16) random.nextInt (16) };
                const CtrlNumber controllers[] { -1, 130, 131, 132, 32767, (CtrlNumber) random.nextInt (130), 85 };
                ParamID id = 0;

                if (mapping->getMidiControllerAssignment (0, channels[random.nextInt (4)], controllers[random.nextInt (7)], id) == kResultOk)
                    parameters.push_back (id);
            }

            mapping->release();

            // A host that re-activates from another thread while the audio thread is in process.
            struct Reactivator
            {
                std::atomic<bool> done { false };
                std::thread thread;

                ~Reactivator()
                {
                    done = true;

                    if (thread.joinable())
                        thread.join();
                }
            } reactivator;

            if (random.nextInt (3) == 0)
            {
                reactivator.thread = std::thread ([&instance, &done = reactivator.done, &rates, seed = random.nextInt()]
                {
                    juce::Random threadRandom (seed);
                    const int32 sizes[] { 32, 512, 1024, 4096, 0 };

                    while (! done)
                    {
                        ProcessSetup setup { kRealtime, kSample32, sizes[threadRandom.nextInt (juce::numElementsInArray (sizes))],
                                             rates[threadRandom.nextInt (3)] };
                        instance.component->setActive (false);
                        instance.processor->setupProcessing (setup);
                        instance.component->setActive (true);
                        std::this_thread::sleep_for (std::chrono::microseconds (1000 + threadRandom.nextInt (4000)));
                    }
                });
            }

            for (int block = 0; block < 60; ++block)
            {
                const auto numSamples = (int32) random.nextInt (3 * lengthScale + 18);
                EventList events;

                for (int n = random.nextInt (6); --n >= 0;)
                {
                    const auto offset = random.nextInt ({ -8, numSamples + 8 });

                    if (random.nextBool())
                    {
                        for (auto& byte : sysExBytes)
                            byte = (Steinberg::uint8) random.nextInt (256);

                        const Steinberg::uint32 sizes[] { (Steinberg::uint32) random.nextInt ((int) sysExBytes.size() + 1),
                                                          0xffffffffu, 0x80000000u, 65534u };
                        const auto size = sizes[random.nextInt (4)];
                        events.addSysEx (size <= sysExBytes.size() && random.nextInt (8) != 0 ? sysExBytes.data() : nullptr, size, offset);
                    }
                    else
                    {
                        Event e {};
                        const Steinberg::uint16 types[] { 0, 1, 3, 4, 6, 7, 65535, (Steinberg::uint16) random.nextInt (65536) };
                        e.type = types[random.nextInt (juce::numElementsInArray (types))];
                        e.sampleOffset = offset;
                        e.noteOn.channel = (Steinberg::int16) random.nextInt ({ -2, 20 });
                        e.noteOn.pitch = (Steinberg::int16) random.nextInt ({ -2, 140 });
                        e.noteOn.velocity = random.nextFloat() * 1.2f;

                        if (e.type == Event::kLegacyMIDICCOutEvent)
                        {
                            e.midiCCOut.controlNumber = (Steinberg::uint8) random.nextInt (256);
                            e.midiCCOut.channel = (Steinberg::int8) random.nextInt ({ -2, 20 });
                            e.midiCCOut.value = (Steinberg::int8) random.nextInt (256);
                        }

                        events.addEvent (e);
                    }
                }

                ParameterChanges changes;

                for (int n = random.nextInt (5); --n >= 0;)
                {
                    const auto id = parameters[(size_t) random.nextInt ((int) parameters.size())];

                    for (int points = 1 + random.nextInt (4); --points >= 0;)
                        changes.add (id, random.nextInt ({ -8, numSamples + 8 }), anyValue());
                }

                auto input = noise (juce::jmax (1, numSamples), block), output = silence (juce::jmax (1, numSamples));

                if (random.nextInt (15) == 0)
                {
                    // Bus counts without the arrays behind them.
                    ProcessData data {};
                    data.processMode = kRealtime;
                    data.symbolicSampleSize = kSample32;
                    data.numSamples = numSamples;
                    data.numInputs = random.nextInt (3);
                    data.numOutputs = random.nextInt (3);
                    data.inputEvents = &events;
                    data.inputParameterChanges = &changes;
                    instance.processor->process (data);
                }
                else
                {
                    ASSERT_EQ (instance.process (input, output, numSamples, &events, &changes), kResultOk) << "block " << block;
                    ASSERT_TRUE (allFinite (output)) << "block " << block << " of " << numSamples << " samples";
                }

                if (random.nextInt (4) == 0)
                {
                    // The controller asked what hosts should not ask.
                    auto* controller = instance.controller;
                    const auto count = controller->getParameterCount();
                    const int32 indices[] { -1, count, std::numeric_limits<int32>::max(), random.nextInt (juce::jmax (1, count)) };
                    ParameterInfo info {};
                    controller->getParameterInfo (indices[random.nextInt (4)], info);

                    const auto id = parameters[(size_t) random.nextInt ((int) parameters.size())];
                    std::u16string text[] { u"nan", u"inf", u"-inf", u"0.5", u"12.5", u"1e999", u"1\xd800", u"\xdc00" u"5", u"" };
                    Steinberg::char16 randomText[8] {};

                    for (int c = 0; c < 7; ++c)
                        randomText[c] = (Steinberg::char16) random.nextInt ({ 1, 65536 });

                    ParamValue value = 0.5;
                    const auto pick = random.nextInt (juce::numElementsInArray (text) + 1);

                    if (controller->getParamValueByString (id, pick < juce::numElementsInArray (text) ? (TChar*) text[pick].data() : randomText, value) == kResultOk)
                    {
                        EXPECT_TRUE (std::isfinite (value) && value >= 0.0 && value <= 1.0) << "block " << block << ": " << value;
                    }

                    String128 shown {};
                    controller->getParamStringByValue (id, anyValue(), shown);
                    controller->setParamNormalized (id, anyValue());
                    EXPECT_TRUE (std::isfinite (controller->getParamNormalized (id))) << "block " << block;
                }

                if (random.nextInt (10) == 0)
                {
                    StateStream state;
                    ASSERT_EQ (instance.component->getState (&state), kResultOk);
                    const std::string bytes (state.bytes().begin(), state.bytes().end());
                    EXPECT_EQ (bytes.find ("\"nan\""), std::string::npos) << "block " << block;
                    state.rewind();
                    ASSERT_EQ (instance.component->setState (&state), kResultOk);
                }
            }
        }
    });
}
