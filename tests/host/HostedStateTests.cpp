#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/PresetFolders.h"
#include "tests/host/HostedModule.h"

// The host state as a host keeps it: saved by one loaded instance of the built module, restored
// into another.

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!" little-endian

/** The built VST3 module, loaded and driven as a host drives it. */
class StateHostedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        statetest::removePresetFolders();
        ASSERT_TRUE (hosttest::builtBundle().isDirectory()) << hosttest::builtBundle().getFullPathName();
        ASSERT_EQ (module.scan(), 1);
    }

    void TearDown() override { statetest::removePresetFolders(); }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = module.createPrepared (error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    hosttest::HostedModule module;
};

using StateHosted = StateHostedTest;
} // namespace

TEST_F (StateHosted, StateSavedByOneInstanceRestoresAnother)
{
    constexpr int numParameters = 70;

    auto source = createInstance();
    auto target = createInstance();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    ASSERT_GE (source->getParameters().size(), numParameters);

    // Range ends are legal values of every parameter, so no snapping blurs the comparison.
    for (int i = 0; i < numParameters; ++i)
        source->getParameters()[i]->setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f);

    hosttest::processOneBlock (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);

    const auto component = hosttest::componentState (*source);
    ASSERT_GT (component.getSize(), 8u) << "the host's state holds the plug-in's";
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (component.getData()), stateMagic);
    EXPECT_TRUE (hosttest::componentStateText (*source).contains ("Preset_Name=\"INIT\""));

    target->setStateInformation (state.getData(), (int) state.getSize());
    hosttest::processOneBlock (*target);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (target->getParameters()[i]->getValue(), i % 2 == 0 ? 1.0f : 0.0f, 1.0e-5f)
            << target->getParameters()[i]->getName (64);
}
