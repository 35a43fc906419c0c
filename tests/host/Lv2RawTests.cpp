#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/host/HostedLv2Module.h"
#include "tests/host/Lv2Instance.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioRunSupport.h"
#include "tests/support/ExpectedParameters.h"
#include "tests/support/IsolatedRun.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/SanitizerBuild.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>
#include <map>
#include <set>
#include <string>

#include <sys/resource.h>

// The built LV2 plug-in driven through its descriptor, as a host does in C: what the host hands it
// as state, the order of activation and runs, blocks longer than announced, what its control ports
// change and what they leave alone, and what a buggy or hostile host hands it.

namespace
{
using hosttest::Lv2Instance;
using hosttest::sampleRate;

constexpr int announced = 512;

std::string stateText (const juce::MemoryBlock& state) { return state.toBase64Encoding().toStdString(); }

std::unique_ptr<Lv2Instance> makeInstance (int64_t maxBlockLength = announced)
{
    auto instance = std::make_unique<Lv2Instance> (maxBlockLength, sampleRate);
    EXPECT_EQ (instance->getError(), "");
    return instance->getError().empty() ? std::move (instance) : nullptr;
}

/** The address space in use now, in bytes, from /proc. */
size_t addressSpaceInUse()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmSize:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return (size_t) line.trim().getLargeIntValue() * 1024;
}

/** From now on, an allocation of more than 1 GB fails instead of being made. */
void limitFurtherAllocations()
{
   #if ! MORVANE_SANITIZED_BUILD
    const auto limit = (rlim_t) (addressSpaceInUse() + (1ull << 30));
    const rlimit rl { limit, limit };
    setrlimit (RLIMIT_AS, &rl);
   #endif
}

/** The plug-in's own state bytes as it stores them. */
juce::MemoryBlock storedState (Lv2Instance& instance)
{
    juce::MemoryBlock block;
    block.fromBase64Encoding (instance.store());
    return block;
}

/** The plain parameter values (by ID) in the state the plug-in stores. */
std::map<juce::String, double> storedValues (Lv2Instance& instance)
{
    std::map<juce::String, double> values;
    const auto state = storedState (instance);

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");

    return values;
}

/** Runs silent blocks, letting the plug-in's message thread work between them, until `done` holds,
    for at most 2 s. */
void runUntil (Lv2Instance& instance, const std::function<bool()>& done)
{
    for (int i = 0; i < 200 && ! done(); ++i)
    {
        instance.run (announced);
        juce::Thread::sleep (10);
    }
}
} // namespace

//==============================================================================
struct HostileState
{
    const char* name;
    std::function<std::string (const std::string& valid)> text;
    bool terminated = true;
};

void PrintTo (const HostileState& hostile, std::ostream* out) { *out << hostile.name; }

class Lv2HostileState : public ::testing::TestWithParam<HostileState>
{
};

// A damaged or hostile session: the plug-in keeps its state, no exception reaches the host, and no
// size written in the text is allocated before it is checked.
TEST_P (Lv2HostileState, LeavesTheStateUnchanged)
{
    const auto& hostile = GetParam();

    EXPECT_COMPLETES_ISOLATED ([&hostile]
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->retrieve (stateText (hosttest::modulatedState ("Kept"))), LV2_STATE_SUCCESS);
        const auto before = instance->store();
        const auto text = hostile.text (before);

        limitFurtherAllocations();

        try
        {
            instance->retrieve (text, hostile.terminated);
        }
        catch (...)
        {
            ADD_FAILURE() << "an exception left the plug-in";
        }

        EXPECT_EQ (instance->store(), before);
        instance->run (announced);
    });
}

INSTANTIATE_TEST_SUITE_P (Lv2Plugin, Lv2HostileState, ::testing::Values (
    HostileState { "NegativeSize",        [] (const std::string&) { return std::string ("-1."); } },
    HostileState { "NegativeSizeAndData", [] (const std::string& valid) { return "-1" + valid.substr (valid.find ('.')); } },
    HostileState { "SizeOf2e9",           [] (const std::string&) { return std::string ("2000000000."); } },
    HostileState { "SizeBeyondItsDigits", [] (const std::string& valid) { return "900000" + valid.substr (valid.find ('.')); } },
    HostileState { "Garbage",             [] (const std::string&) { return std::string ("\x01\xfe not a state at all { } \xff"); } },
    HostileState { "GarbageAfterASize",   [] (const std::string&) { return std::string ("12.!!!!!!!!!!!!!!!!"); } },
    HostileState { "Truncated",           [] (const std::string& valid) { return valid.substr (0, valid.size() / 2); } },
    HostileState { "WithoutTerminator",   [] (const std::string& valid) { return valid.substr (0, valid.size() - 3); }, false },
    HostileState { "Empty",               [] (const std::string&) { return std::string(); } }),
    [] (const ::testing::TestParamInfo<HostileState>& testCase) { return std::string (testCase.param.name); });

// Seeded mutations of a valid state string: every one is refused or restored, none throws, and the
// plug-in keeps running.
TEST (Lv2Plugin, MutatedStateStringsNeverThrow)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        const auto valid = stateText (hosttest::modulatedState());
        juce::Random random (juce::SystemStats::getEnvironmentVariable ("MORVANE_FUZZ_SEED", "4242").getLargeIntValue());

        limitFurtherAllocations();

        for (int i = 0; i < 400; ++i)
        {
            auto text = valid;

            for (int edits = 1 + random.nextInt (4); --edits >= 0;)
            {
                const auto at = (size_t) random.nextInt ((int) text.size());

                switch (random.nextInt (4))
                {
                    case 0:  text[at] = (char) random.nextInt (256); break;
                    case 1:  text.erase (at, (size_t) random.nextInt (16)); break;
                    case 2:  text.insert (at, std::to_string (random.nextInt())); break;
                    default: text = std::to_string ((int64_t) random.nextInt() - (1 << 30)) + text.substr (juce::jmin (text.size(), text.find ('.'))); break;
                }

                if (text.empty())
                    text = ".";
            }

            try
            {
                instance->retrieve (text);
            }
            catch (...)
            {
                ADD_FAILURE() << "an exception left the plug-in for input " << i;
            }

            instance->run (64);
            ASSERT_TRUE (std::isfinite (instance->output[0][0])) << i;
        }
    });
}

//==============================================================================
// A host deactivates and activates again between passes (an export, a stop): the same input then
// gives the same samples, whatever was played before.
TEST (Lv2Plugin, RendersSeparatedByDeactivateAndActivateAreBitIdentical)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->retrieve (stateText (hosttest::modulatedState())), LV2_STATE_SUCCESS);

    const auto input = audiorun::noise ((int) sampleRate, 7);
    const std::vector<int> blocks { announced };

    instance->render (audiorun::noise ((int) sampleRate, 1), blocks);
    instance->deactivate();
    instance->activate();
    const auto first = instance->render (input, blocks);

    instance->render (audiorun::noise ((int) (0.7 * sampleRate), 2), blocks);
    instance->deactivate();
    instance->activate();
    const auto second = instance->render (input, blocks);

    ASSERT_GT (audiorun::peak (first), 0.01f);
    EXPECT_TRUE (audiorun::identical (first, second));
}

// A block longer than announced runs as blocks of the announced size would, and allocates nothing.
TEST (Lv2Plugin, BlocksLongerThanAnnouncedRunInPiecesWithoutAllocating)
{
    auto announcedBlocks = makeInstance();
    auto longBlocks = makeInstance();
    ASSERT_NE (announcedBlocks, nullptr);
    ASSERT_NE (longBlocks, nullptr);

    for (auto* instance : { announcedBlocks.get(), longBlocks.get() })
    {
        ASSERT_EQ (instance->retrieve (stateText (hosttest::modulatedState())), LV2_STATE_SUCCESS);
    }

    const auto input = audiorun::noise (8 * 2048 + 300, 5);
    const auto expected = announcedBlocks->render (input, { announced });

    const auto output = longBlocks->render (input, { 2048, 3 * announced + 1, 300 });

    EXPECT_TRUE (audiorun::identical (expected, output));

    if (AllocationCounter::isActive())
    {
        EXPECT_EQ (longBlocks->getAllocationsInRuns(), (std::size_t) 0) << "blocks longer than announced allocated";
    }
}

//==============================================================================
// The parameters' control ports: a port the host moves applies its value; a port it leaves alone
// leaves what the plug-in set itself (a MIDI action, a restore).
class Lv2Ports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The plug-in lists its presets when it is created.
        statetest::removePresetFolders();
        statetest::writePresetBytes ("Alpha.mrvp", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Morvane>\n"
                                                   "  <PARAM id=\"Buffer_Size\" value=\"100.0\"/>\n</Morvane>\n");
        instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        instance->run (announced);
    }

    void TearDown() override
    {
        instance.reset();
        statetest::removePresetFolders();
    }

    double value (const char* id) { return storedValues (*instance)[id]; }

    std::unique_ptr<Lv2Instance> instance;
};

TEST_F (Lv2Ports, AMovedPortAppliesItsValueInItsUnits)
{
    instance->port ("Buffer_Size") = 400.0f;
    instance->port ("Buffer_Filter_Mode") = 2.0f;
    instance->port ("Delay_Sync") = 1.0f;
    instance->port ("Output_Amplitude") = -12.5f;
    instance->run (announced);

    EXPECT_EQ (value ("Buffer_Size"), 400.0);
    EXPECT_EQ (value ("Buffer_Filter_Mode"), 2.0);
    EXPECT_EQ (value ("Delay_Sync"), 1.0);
    EXPECT_NEAR (value ("Output_Amplitude"), -12.5, 1.0e-3);

    // Out of range: the range's end.
    instance->port ("Buffer_Size") = 1.0e9f;
    instance->run (announced);
    EXPECT_EQ (value ("Buffer_Size"), 1000.0);
}

// A host that hands a port NaN or an infinity moves nothing, and the state never holds one.
TEST_F (Lv2Ports, NonFinitePortValuesAreIgnored)
{
    instance->port ("Buffer_Size") = 400.0f;
    instance->run (announced);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        instance->port ("Buffer_Size") = bad;
        instance->port ("Dry_Wet") = bad;
        instance->run (announced);

        EXPECT_EQ (value ("Buffer_Size"), 400.0);
        EXPECT_EQ (value ("Dry_Wet"), 50.0);
        EXPECT_FALSE (juce::String (instance->store()).isEmpty());
        EXPECT_TRUE (std::isfinite (instance->output[0][0]));
    }

    const auto state = storedState (*instance);
    EXPECT_FALSE (state.toString().containsIgnoreCase ("nan")) << state.toString();
}

TEST_F (Lv2Ports, UnchangedPortsKeepWhatProgramChangeAndCc85Set)
{
    instance->port ("Dry_Wet") = 70.0f;
    instance->run (announced);

    instance->addMidi (0, { 0xc0, 0x00 });
    runUntil (*instance, [&] { return value ("Buffer_Size") == 100.0; });
    ASSERT_EQ (value ("Buffer_Size"), 100.0) << "Program Change";

    for (int i = 0; i < 8; ++i)
        instance->run (announced);

    EXPECT_EQ (value ("Buffer_Size"), 100.0) << "the port, still at its default, undid the preset";

    const auto beforeRandomize = storedValues (*instance);
    instance->addMidi (0, { 0xb0, 85, 127 });
    runUntil (*instance, [&] { return storedValues (*instance) != beforeRandomize; });
    const auto randomized = storedValues (*instance);
    ASSERT_NE (randomized, beforeRandomize) << "CC 85";

    for (int i = 0; i < 8; ++i)
        instance->run (announced);

    EXPECT_EQ (storedValues (*instance), randomized) << "unchanged ports undid the randomize";

    // The host moves one port: that parameter alone follows.
    instance->port ("Dry_Wet") = 20.0f;
    instance->run (announced);
    auto expected = randomized;
    expected["Dry_Wet"] = 20.0;
    EXPECT_EQ (storedValues (*instance), expected);
}

// A host restores the state and the port values it saved with it: the state holds the values, so
// ports that disagree with it (a session saved before the ports existed) do not undo it.
TEST_F (Lv2Ports, ARestoredStateIsNotUndoneByThePortsRestoredWithIt)
{
    instance->port ("Buffer_Size") = 700.0f;
    instance->run (announced);
    ASSERT_EQ (value ("Buffer_Size"), 700.0);

    ASSERT_EQ (instance->retrieve (stateText (hosttest::modulatedState())), LV2_STATE_SUCCESS);
    instance->port ("Buffer_Size") = 30.0f;
    instance->run (announced);
    EXPECT_EQ (value ("Buffer_Size"), 250.0);
    EXPECT_EQ (value ("Buffer_Size_Mod_Source"), 1.0);

    instance->port ("Buffer_Size") = 600.0f;
    instance->run (announced);
    EXPECT_EQ (value ("Buffer_Size"), 600.0);
}

// MIDI late in a block longer than announced reaches the plug-in in the piece it falls in.
TEST_F (Lv2Ports, ProgramChangeLateInALongBlockArrives)
{
    instance->addMidi (4 * announced - 7, { 0xc0, 0x00 });
    instance->run (4 * announced);
    runUntil (*instance, [&] { return value ("Buffer_Size") == 100.0; });
    EXPECT_EQ (value ("Buffer_Size"), 100.0);
}

// What the plug-in changes itself makes the host's saved state stale: the notify port says so. A
// host's own port edit does not.
TEST_F (Lv2Ports, ChangesThePluginMakesItselfAreAnnouncedAsStateChanged)
{
    const auto stateChanged = instance->map (LV2_STATE__StateChanged);
    const auto announcedChange = [&]
    {
        for (const auto& event : instance->notifyEvents())
            if (event.type == stateChanged)
                return true;

        return false;
    };

    for (int i = 0; i < 4; ++i)
        instance->run (announced);

    instance->port ("Dry_Wet") = 20.0f;
    instance->run (announced);
    EXPECT_FALSE (announcedChange()) << "a host's own edit";
    EXPECT_TRUE (instance->notifyIsWhole());

    // Nor is the host's own restore (a session that opens stays unmodified).
    ASSERT_EQ (instance->retrieve (stateText (hosttest::modulatedState())), LV2_STATE_SUCCESS);

    for (int i = 0; i < 20; ++i)
    {
        instance->run (announced);
        EXPECT_FALSE (announcedChange()) << "the host's restore, block " << i;
        juce::Thread::sleep (5);
    }

    instance->addMidi (0, { 0xc0, 0x00 });
    bool announcedOnce = false;

    for (int i = 0; i < 200 && ! announcedOnce; ++i)
    {
        instance->run (announced);
        announcedOnce = announcedChange();
        juce::Thread::sleep (10);
    }

    EXPECT_TRUE (announcedOnce) << "Program Change";
}

//==============================================================================
// Hostile hosts: each case in a child process.
namespace
{
/** A sequence atom of `size` bytes' claim holding the given raw body bytes. */
std::vector<uint8_t> sequenceBytes (LV2_URID sequenceType, uint32_t claimedSize, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes (sizeof (LV2_Atom_Sequence) + body.size());
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (bytes.data());
    sequence->atom.type = sequenceType;
    sequence->atom.size = claimedSize;
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    std::copy (body.begin(), body.end(), bytes.begin() + (std::ptrdiff_t) sizeof (LV2_Atom_Sequence));
    return bytes;
}

template <typename T>
void append (std::vector<uint8_t>& bytes, const T& value)
{
    const auto* p = reinterpret_cast<const uint8_t*> (&value);
    bytes.insert (bytes.end(), p, p + sizeof (T));
}
} // namespace

// Sizes that lie within the input: the plug-in reads nothing past the atom that encloses it.
TEST (Lv2Hostile, EventsAndPropertiesClaimingMoreThanTheirSequenceHoldAreNotRead)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        const auto sequenceType = instance->map (LV2_ATOM__Sequence);

        // A MIDI event whose body claims 16 MB, at the end of a small sequence.
        {
            std::vector<uint8_t> body;
            append (body, (int64_t) 0);
            append (body, LV2_Atom { 1u << 24, instance->map (LV2_MIDI__MidiEvent) });
            append (body, (uint64_t) 0x90407f);
            instance->setRawInput (hosttest::lv2port::midiIn, sequenceBytes (sequenceType, (uint32_t) (8 + body.size()), body));
            instance->run (announced);
        }

        // A time:Position whose property claims 2^24 and 2^32 - 1 bytes.
        for (const auto claim : { 1u << 24, 0xffffffffu, 0xfffffff9u })
        {
            std::vector<uint8_t> body;
            append (body, (int64_t) 0);
            append (body, LV2_Atom { 8 + 16 + 8, instance->map (LV2_ATOM__Object) });
            append (body, LV2_Atom_Object_Body { 0, instance->map (LV2_TIME__Position) });
            append (body, LV2_Atom_Property_Body { instance->map (LV2_TIME__beatsPerMinute), 0, { claim, instance->map (LV2_ATOM__Float) } });
            append (body, (uint64_t) 0);
            instance->setRawInput (hosttest::lv2port::timeIn, sequenceBytes (sequenceType, (uint32_t) (8 + body.size()), body));
            instance->run (announced);
        }

        // An event header cut short by the sequence's size, and a sequence too small for its own body.
        {
            std::vector<uint8_t> body;
            append (body, (int64_t) 0);
            append (body, LV2_Atom { 3, instance->map (LV2_MIDI__MidiEvent) });
            instance->setRawInput (hosttest::lv2port::midiIn, sequenceBytes (sequenceType, 8 + 10, body));
            instance->run (announced);
            instance->setRawInput (hosttest::lv2port::midiIn, sequenceBytes (sequenceType, 3, {}));
            instance->run (announced);
        }

        // An empty block (a host may run one for its events alone).
        instance->addMidi (0, { 0xc0, 0x00 });
        instance->run (0);
        instance->run (announced);

        EXPECT_TRUE (std::isfinite (instance->output[0][announced - 1]));
    });
}

// The notify port: whatever capacity the host gives, a whole sequence within it and nothing past
// it, even when the plug-in has news (a restore) to send.
TEST (Lv2Hostile, NotifyPortStaysWithinItsCapacity)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);

        for (uint32_t capacity = 0; capacity <= 64; ++capacity)
        {
            SCOPED_TRACE (capacity);
            ASSERT_EQ (instance->retrieve (stateText (hosttest::modulatedState())), LV2_STATE_SUCCESS);
            instance->setNotifyCapacity (capacity);
            instance->run (announced);

            EXPECT_TRUE (instance->notifyUntouchedFrom (capacity));

            if (capacity >= sizeof (LV2_Atom))
            {
                EXPECT_TRUE (instance->notifyIsWhole());
            }
        }
    });
}

// The plug-in makes no MIDI: its notify port carries none of the MIDI it is sent.
TEST (Lv2Hostile, NotifyPortEchoesNoMidi)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);

    for (int i = 0; i < 400; ++i)
        instance->addMidi (i * 3 % (4 * announced), { 0x90, 60, 100 });

    instance->run (4 * announced);
    ASSERT_TRUE (instance->notifyIsWhole());

    for (const auto& event : instance->notifyEvents())
        EXPECT_NE (event.type, instance->map (LV2_MIDI__MidiEvent));
}

// A host without the required feature, or with no features at all, gets no instance.
TEST (Lv2Hostile, InstantiateWithoutRequiredFeaturesIsRefused)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        void* module = nullptr;
        std::string error;
        const auto* descriptor = hosttest::openLv2Descriptor (module, error);
        ASSERT_NE (descriptor, nullptr) << error;

        const auto bundle = (hosttest::builtLv2Bundle().getFullPathName() + "/").toStdString();
        EXPECT_EQ (descriptor->instantiate (descriptor, sampleRate, bundle.c_str(), nullptr), nullptr);

        const LV2_Feature* none[] { nullptr };
        EXPECT_EQ (descriptor->instantiate (descriptor, sampleRate, bundle.c_str(), none), nullptr);

        const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* withoutMap[] { &bounded, nullptr };
        EXPECT_EQ (descriptor->instantiate (descriptor, sampleRate, bundle.c_str(), withoutMap), nullptr);

        dlclose (module);
    });
}

// While a required port is unconnected the plug-in runs silent: its connected outputs are cleared.
// Optional ports (the atom ports, enabled, free-wheeling, a parameter) may stay unconnected.
TEST (Lv2Hostile, UnconnectedPortsRunSilentOrWithout)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        const auto source = audiorun::noise (announced, 3);

        const auto runNoise = [&]
        {
            for (size_t c = 0; c < 2; ++c)
            {
                std::copy (source.getReadPointer ((int) c), source.getReadPointer ((int) c) + announced, instance->input[c].begin());
                std::fill (instance->output[c].begin(), instance->output[c].end(), 1.0f);
            }

            instance->run (announced);
        };

        const auto silent = [&] (size_t channel)
        {
            return std::all_of (instance->output[channel].begin(), instance->output[channel].begin() + announced,
                                [] (float s) { return s == 0.0f; });
        };

        using namespace hosttest::lv2port;

        for (const auto optional : { midiIn, timeIn, notifyOut, enabled, freeWheeling, firstParameter })
            instance->connect (optional, nullptr);

        runNoise();
        EXPECT_FALSE (silent (0)) << "without the optional ports";

        instance->connect (audioIn, nullptr);
        runNoise();
        EXPECT_TRUE (silent (0) && silent (1)) << "without the left input";

        instance->connect (audioIn, instance->input[0].data());
        instance->connect (audioOut + 1, nullptr);
        runNoise();
        EXPECT_TRUE (silent (0)) << "without the right output";

        instance->connect (audioOut + 1, instance->output[1].data());
        runNoise();
        EXPECT_FALSE (silent (0)) << "connected again";
    });
}

// A MIDI storm far past the plug-in's reserve: no allocation in run(), and the plug-in keeps
// working; the events past the reserve are dropped.
TEST (Lv2Hostile, MidiStormsAllocateNothing)
{
    auto instance = makeInstance (4 * announced);
    ASSERT_NE (instance, nullptr);

    for (int block = 0; block < 3; ++block)
    {
        for (int i = 0; i < 30000; ++i)
            instance->addMidi (i % (4 * announced), { (uint8_t) (0x90 | (i % 16)), (uint8_t) (i % 128), 100 });

        instance->addMidi (0, { 0xb0, 85, 127 });
        instance->render (audiorun::noise (4 * announced, block), { 4 * announced });
    }

    EXPECT_GE (instance->lastMidiEventsSent(), 30000u);
    EXPECT_TRUE (std::isfinite (instance->output[0][0]));

    if (AllocationCounter::isActive())
    {
        EXPECT_EQ (instance->getAllocationsInRuns(), (std::size_t) 0);
    }
}

// Instances made and destroyed on several threads at once share JUCE and its message thread safely.
TEST (Lv2Hostile, InstancesMadeAndDestroyedOnSeveralThreadsAtOnce)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        std::vector<std::thread> threads;
        std::atomic<int> made { 0 };

        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back ([&made]
            {
                for (int i = 0; i < 3; ++i)
                {
                    Lv2Instance instance (announced, sampleRate);

                    if (instance.getError().empty())
                    {
                        instance.run (announced);
                        ++made;
                    }
                }
            });
        }

        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (made.load(), 12);
    });
}

// Seeded mutations of valid event sequences (MIDI, and time:Position objects with every field) on
// both event inputs, sizes and types included: every block runs, its output finite, and the plug-in
// keeps working.
TEST (Lv2Hostile, MutatedEventSequencesLeaveAWorkingPlugin)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        juce::Random random (juce::SystemStats::getEnvironmentVariable ("MORVANE_FUZZ_SEED", "5151").getLargeIntValue());
        const auto sequenceType = instance->map (LV2_ATOM__Sequence);
        const auto floatType = instance->map (LV2_ATOM__Float);
        const auto longType = instance->map (LV2_ATOM__Long);

        // A valid body: a few MIDI events and a full position, each at a frame of the block.
        const auto validBody = [&] (bool withMidi)
        {
            std::vector<uint8_t> body;

            for (int e = 0; e < 4; ++e)
            {
                append (body, (int64_t) random.nextInt (announced));

                if (withMidi)
                {
                    append (body, LV2_Atom { 3, instance->map (LV2_MIDI__MidiEvent) });
                    append (body, (uint64_t) (0xc0 | (uint64_t) random.nextInt (0x40) << 8));
                    continue;
                }

                const std::pair<const char*, float> fields[] { { LV2_TIME__beatsPerMinute, 140.0f }, { LV2_TIME__speed, 1.0f },
                                                               { LV2_TIME__barBeat, 1.5f }, { LV2_TIME__beatsPerBar, 4.0f } };
                append (body, LV2_Atom { (uint32_t) (sizeof (LV2_Atom_Object_Body) + 5 * 24), instance->map (LV2_ATOM__Object) });
                append (body, LV2_Atom_Object_Body { 0, instance->map (LV2_TIME__Position) });

                for (const auto& [key, value] : fields)
                {
                    append (body, LV2_Atom_Property_Body { instance->map (key), 0, { 4, floatType } });
                    append (body, value);
                    append (body, (uint32_t) 0);
                }

                append (body, LV2_Atom_Property_Body { instance->map (LV2_TIME__frame), 0, { 8, longType } });
                append (body, (int64_t) random.nextInt (1 << 20));
            }

            return body;
        };

        for (int i = 0; i < 600; ++i)
        {
            for (const auto port : { hosttest::lv2port::midiIn, hosttest::lv2port::timeIn })
            {
                auto body = validBody (port == hosttest::lv2port::midiIn);
                auto claimed = (uint32_t) (8 + body.size());

                for (int edits = 1 + random.nextInt (4); --edits >= 0;)
                {
                    switch (random.nextInt (4))
                    {
                        case 0:  body[(size_t) random.nextInt ((int) body.size())] = (uint8_t) random.nextInt (256); break;
                        case 1:  reinterpret_cast<uint32_t*> (body.data())[random.nextInt ((int) body.size() / 4)] = (uint32_t) random.nextInt(); break;
                        case 2:  claimed = (uint32_t) random.nextInt ((int) claimed + 64); break;
                        default: body.resize ((size_t) random.nextInt ((int) body.size() + 1)); break;
                    }
                }

                instance->setRawInput (port, sequenceBytes (sequenceType, claimed, body));
            }

            instance->run ((uint32_t) (1 + random.nextInt (2 * announced)));

            for (const auto& channel : instance->output)
                ASSERT_TRUE (std::all_of (channel.begin(), channel.begin() + 64, [] (float s) { return std::isfinite (s); })) << i;
        }

        instance->port ("Dry_Wet") = 30.0f;
        instance->run (announced);
        EXPECT_EQ (storedValues (*instance)["Dry_Wet"], 30.0);
    });
}
