/*
 * Tests the plug-in's VST3 build the way a host meets it. HostedPlugin scans the built bundle
 * through a HostedModule and creates JUCE instances from it to check the description, the
 * parameter list and IDs, and the bus layouts. ModuleFactory works one level lower: a LoadedModule
 * supplies the raw library handle and the IPluginFactory it returned, and the tests check the
 * exported symbols, the factory's reference counting and its class entries. Each test relies on
 * its fixture's SetUp having passed, since a failed ASSERT there ends the test before its body
 * runs.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <memory>

#include "tests/support/ExpectedParameters.h"
#include "tests/host/HostedModule.h"
#include "tests/host/LoadedModule.h"

namespace
{
using hosttest::builtBundle;

/** The module as a host sees it: loaded from disk and created through its factory. */
class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body, so every test below may take the
        // bundle as present and the scan as having found exactly one plug-in.
        ASSERT_TRUE (builtBundle().isDirectory()) << builtBundle().getFullPathName();
        ASSERT_EQ (module.scan(), 1);
    }

    // Not prepared: a test may set the bus layout first, as a host does.
    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        // On failure create leaves a null pointer and fills error, which the EXPECT below prints;
        // callers still ASSERT on the result before using it.
        auto instance = module.create (error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    hosttest::HostedModule module;
};

// Fixed-size char fields in VST3 structs need not be terminated when the text fills them, so
// strnlen stops at width: a 64-byte field filled to the end yields all 64 characters and nothing
// past it.
std::string text (const char* chars, size_t width)
{
    return std::string (chars, strnlen (chars, width));
}
} // namespace

TEST_F (HostedPlugin, DescribesItselfToTheHost)
{
    const auto& description = module.getDescription();
    EXPECT_EQ (description.name, "Morvane");
    EXPECT_EQ (description.manufacturerName, "Tarnwick");
    EXPECT_EQ (description.version, "1.3.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (HostedPlugin, ExposesTheParametersInOrder)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto expected = testdata::expectedParameters();
    const auto& hosted = instance->getParameters();

    // The host's list may be longer than the expected table; only its first expected.size()
    // entries are compared, by position.
    ASSERT_GE (hosted.size(), (int) expected.size());

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        const auto& row = expected[(size_t) i];
        SCOPED_TRACE (i);
        EXPECT_EQ (hosted[i]->getName (256), row.name);
        EXPECT_EQ (hosted[i]->getLabel(), row.label);
        // The default is compared in the normalised 0..1 range the host sees, with a small
        // tolerance for float rounding.
        EXPECT_NEAR (hosted[i]->getDefaultValue(), testdata::normalisedDefault (row), 1.0e-6f);
        EXPECT_EQ (hosted[i]->getCurrentValueAsText(), row.defaultText);
    }
}

// The VST3 parameter IDs are what stored host sessions and automation refer to: the hash of each
// string ID, kept positive, as JUCE 6.1 made them.
TEST_F (HostedPlugin, ParameterIDsAreTheHashesOfTheStringIDs)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto expected = testdata::expectedParameters();
    const auto& hosted = instance->getParameters();
    ASSERT_GE (hosted.size(), (int) expected.size());

    // Masking with 0x7fffffff clears the top bit of the 32-bit hash: a hash of 0x80000005 becomes
    // 5, so every ID fits a positive signed 32-bit value.
    const auto vst3ID = [] (const juce::String& id) { return (juce::uint32) id.hashCode() & 0x7fffffffu; };

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (hosted[i]);
        ASSERT_NE (parameter, nullptr) << i;
        EXPECT_EQ (parameter->getParameterID(), juce::String (vst3ID (expected[(size_t) i].id))) << expected[(size_t) i].id;
    }

    // Fixed numbers for a few IDs pin the hash function itself, since the loop above would still
    // pass if both sides changed together.
    const struct { const char* id; juce::uint32 vst3ID; } spots[] {
        { "Buffer_Size", 641910944u }, { "Dry_Wet_Mod_Depth", 1405581721u }, { "LFO_4_Wave", 512787886u },
    };

    for (const auto& spot : spots)
        EXPECT_EQ (vst3ID (spot.id), spot.vst3ID) << spot.id;
}

TEST_F (HostedPlugin, RefusesMonoAndRunsStereo)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    auto layout = instance->getBusesLayout();
    EXPECT_EQ (layout.getMainInputChannelSet(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (layout.getMainOutputChannelSet(), juce::AudioChannelSet::stereo());

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The refused layout must leave the old one in place, which the stereo check after it
    // confirms.
    EXPECT_FALSE (instance->setBusesLayout (mono));
    EXPECT_EQ (instance->getBusesLayout().getMainOutputChannelSet(), juce::AudioChannelSet::stereo());

    // Prepared only now, after the layout attempts, in the order a host uses: prepare, process,
    // release.
    instance->prepareToPlay (hosttest::sampleRate, hosttest::blockSize);
    juce::AudioBuffer<float> buffer (2, hosttest::blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    instance->releaseResources();

    // A silent input block must give finite output on both channels; the first NaN or infinity
    // stops the test.
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < hosttest::blockSize; ++n)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, n)));
}

//==============================================================================
class ModuleFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty error means the library loaded and its factory was obtained, so the handle and
        // factory are then safe to take for the tests.
        ASSERT_EQ (module.getError(), "");
        handle = module.getHandle();
        factory = module.getFactory();
    }

    hosttest::LoadedModule module;
    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

TEST_F (ModuleFactory, ExportsTheEntryPoints)
{
    EXPECT_NE (dlsym (handle, "ModuleEntry"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleExit"), nullptr);
    EXPECT_NE (dlsym (handle, "GetPluginFactory"), nullptr);
}

TEST_F (ModuleFactory, SecondCallReturnsTheSameFactory)
{
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    auto get = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    auto* second = get();
    // GetPluginFactory is looked up again and must return the very pointer SetUp received, not a
    // new factory.
    EXPECT_EQ (second, factory);

    // The second call added a reference: one release leaves the factory alive.
    EXPECT_GE (second->release(), 1u);
}

TEST_F (ModuleFactory, FactoryInformation)
{
    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_EQ (text (info.vendor, sizeof (info.vendor)), "Tarnwick");
    // An empty field gives a zero-length string, as text stops at a terminator in the first byte.
    EXPECT_EQ (text (info.url, sizeof (info.url)), "");
    EXPECT_EQ (text (info.email, sizeof (info.email)), "");
    EXPECT_EQ (info.flags, 16);
}

TEST_F (ModuleFactory, ClassEntriesAndIds)
{
    // The loop below reads the classes by index against the table, so their order matters as well
    // as their count.
    ASSERT_EQ (factory->countClasses(), 2);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // On success queryInterface adds a reference, which the release at the end of the test gives
    // back.
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    struct Expected
    {
        const char* category;
        std::array<unsigned char, 8> leadingBytes;
    };

    // Each class ID is 16 bytes: the first eight are compared with these bytes and the last eight
    // with fixed ASCII text.
    const Expected expected[] = {
        { "Audio Module Class", { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB } },
        { "Component Controller Class", { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD } },
    };

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);

        EXPECT_EQ (text (info.category, sizeof (info.category)), expected[i].category);
        EXPECT_EQ (text (info.name, sizeof (info.name)), "Morvane");
        EXPECT_EQ (text (info.subCategories, sizeof (info.subCategories)), "Fx");
        EXPECT_EQ (text (info.vendor, sizeof (info.vendor)), "Tarnwick");
        EXPECT_EQ (text (info.version, sizeof (info.version)), "1.3.0");
        EXPECT_EQ (text (info.sdkVersion, sizeof (info.sdkVersion)), "VST 3.7.2");
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info.classFlags, 0u);

        const auto* cid = reinterpret_cast<const unsigned char*> (info.cid);
        EXPECT_EQ (0, std::memcmp (cid, expected[i].leadingBytes.data(), 8));
        EXPECT_EQ (0, std::memcmp (cid + 8, "TrwkZmrv", 8));
    }

    factory2->release();
}
