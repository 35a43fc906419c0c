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

#include <functional>
#include <map>
#include <set>
#include <string>

#include <sys/resource.h>

// The built LV2 plug-in driven through its descriptor, as a host does in C: what the host hands it
// as state, the order of activation and runs, blocks longer than announced, and the patch messages
// through which a host learns the parameters' values.

namespace
{
using hosttest::Lv2Instance;
using hosttest::PatchSet;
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

/** The values a run's patch:Set messages carry, by property. */
std::map<LV2_URID, float> valuesOf (const std::vector<PatchSet>& sets)
{
    std::map<LV2_URID, float> values;

    for (const auto& set : sets)
        values[set.property] = set.value;

    return values;
}

/** Runs silent blocks, letting the plug-in's message thread work between them, until `done` holds
    for what they sent, for at most 2 s; returns everything they sent. */
std::map<LV2_URID, float> runUntil (Lv2Instance& instance, const std::function<bool (const std::map<LV2_URID, float>&)>& done)
{
    std::map<LV2_URID, float> sent;

    for (int i = 0; i < 200 && ! done (sent); ++i)
    {
        for (const auto& [property, value] : valuesOf (instance.run (announced)))
            sent[property] = value;

        juce::Thread::sleep (10);
    }

    return sent;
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
class Lv2Patch : public ::testing::Test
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
        ASSERT_EQ (instance->retrieve (stateText (hosttest::modulatedState())), LV2_STATE_SUCCESS);

        // What the restore announces goes out first; the tests start after it.
        for (int i = 0; i < 4; ++i)
            instance->run (announced);
    }

    void TearDown() override
    {
        instance.reset();
        statetest::removePresetFolders();
    }

    LV2_URID urid (const juce::String& id) { return instance->map (hosttest::lv2ParameterUri (id)); }

    std::unique_ptr<Lv2Instance> instance;
};

TEST_F (Lv2Patch, GetWithoutPropertyIsAnsweredWithEveryValue)
{
    instance->addPatchGet();
    const auto values = valuesOf (instance->run (announced));

    const auto expected = testdata::expectedParameters();
    EXPECT_EQ (values.size(), expected.size());

    std::map<juce::String, float> restored;

    for (const auto& [id, value] : hosttest::modulatedValues())
        restored[id] = juce::String (value).getFloatValue();

    for (const auto& row : expected)
    {
        SCOPED_TRACE (row.id);
        const auto it = values.find (urid (row.id));
        ASSERT_NE (it, values.end());

        const auto known = restored.find (row.id);
        EXPECT_NEAR (it->second, known != restored.end() ? known->second : row.defaultValue, 1.0e-5f * (row.end - row.start));
    }
}

TEST_F (Lv2Patch, GetOfOnePropertyIsAnsweredWithThatValue)
{
    instance->addPatchGet (urid ("Buffer_Filter_Cutoff_Mod_Depth"));
    const auto sets = instance->run (announced);

    ASSERT_EQ (sets.size(), 1u);
    EXPECT_EQ (sets[0].property, urid ("Buffer_Filter_Cutoff_Mod_Depth"));
    EXPECT_NEAR (sets[0].value, 80.0f, 1.0e-3f);

    // A property that is no parameter gets no answer.
    instance->addPatchGet (instance->map ("urn:example:nothing"));
    EXPECT_TRUE (instance->run (announced).empty());
}

// Values the plug-in changes itself go out within a few blocks: after a state restore, a Program
// Change and CC 85.
TEST_F (Lv2Patch, RestoreProgramChangeAndCc85SendTheChangedValues)
{
    ASSERT_EQ (instance->retrieve (stateText (hosttest::pluginState ({ { "Buffer_Size", "400" } }))), LV2_STATE_SUCCESS);
    auto sent = runUntil (*instance, [&] (const auto& values) { return values.count (urid ("Buffer_Size")) != 0; });
    ASSERT_EQ (sent.count (urid ("Buffer_Size")), 1u) << "restore";
    EXPECT_NEAR (sent[urid ("Buffer_Size")], 400.0f, 1.0e-3f);

    instance->addMidi (0, { 0xc0, 0x00 });
    sent = runUntil (*instance, [&] (const auto& values) { return values.count (urid ("Buffer_Size")) != 0; });
    ASSERT_EQ (sent.count (urid ("Buffer_Size")), 1u) << "Program Change";
    EXPECT_NEAR (sent[urid ("Buffer_Size")], 100.0f, 1.0e-3f);

    instance->addMidi (0, { 0xb0, 85, 127 });
    sent = runUntil (*instance, [] (const auto& values) { return values.size() > 10; });
    EXPECT_GT (sent.size(), 10u) << "CC 85";
}

// MIDI late in a block longer than announced reaches the plug-in in the piece it falls in.
TEST_F (Lv2Patch, ProgramChangeLateInALongBlockArrives)
{
    instance->addMidi (4 * announced - 7, { 0xc0, 0x00 });
    auto sent = valuesOf (instance->run (4 * announced));

    for (const auto& [property, value] : runUntil (*instance, [&] (const auto& values)
                                                   { return (sent.count (urid ("Buffer_Size")) + values.count (urid ("Buffer_Size"))) != 0; }))
        sent[property] = value;

    ASSERT_EQ (sent.count (urid ("Buffer_Size")), 1u);
    EXPECT_NEAR (sent[urid ("Buffer_Size")], 100.0f, 1.0e-3f);
}
