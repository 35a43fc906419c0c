#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/AudioRunSupport.h"
#include "tests/host/HostedModule.h"

// A host's reset through the built module: JUCE's own hosting sends setProcessing (false) and
// setActive (false), then (true) and (true), as hosts do on stop and before an export. What was
// played before must leave nothing behind.

namespace
{
using hosttest::blockSize;
using hosttest::sampleRate;

int samplesOf (double seconds) { return (int) (seconds * sampleRate); }

class HostedReset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (module.scan(), 1);
        juce::String error;
        instance = module.createPrepared (error);
        ASSERT_NE (instance, nullptr) << error;
    }

    juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input)
    {
        return audiorun::run (*instance, input, blockSize);
    }

    hosttest::HostedModule module;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F (HostedReset, SilenceAfterTheHostsResetIsExactSilence)
{
    play (audiorun::noise (samplesOf (1.0), 1));
    instance->reset();
    EXPECT_EQ (audiorun::peak (play (audiorun::silence (samplesOf (0.5)))), 0.0f);
}

TEST_F (HostedReset, RendersOfOneInputAfterTheHostsResetAreBitIdentical)
{
    const auto render = audiorun::noise (samplesOf (1.0), 7);

    play (audiorun::noise (samplesOf (1.0), 1));
    instance->reset();
    const auto first = play (render);

    play (audiorun::noise (samplesOf (0.7), 2));
    instance->reset();
    const auto second = play (render);

    ASSERT_GT (audiorun::peak (first), 0.01f);
    EXPECT_TRUE (audiorun::identical (first, second));
}
