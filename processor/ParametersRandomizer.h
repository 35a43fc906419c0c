#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterWrite.h"

#include <vector>

namespace vesklib
{
/**
    Sets fixed groups of parameters to random normalised values.

    Groups are filled once while the owning processor is constructed and only read afterwards.
    The generator is not guarded: every randomize call must come from the message thread.
*/
class ParametersRandomizer
{
public:
    /** Detects an Ableton Live host; under Live the writes carry no change gestures. */
    explicit ParametersRandomizer (juce::AudioProcessorValueTreeState& state);

    /** Takes the host flag as given instead of detecting it. */
    ParametersRandomizer (juce::AudioProcessorValueTreeState& state, bool hostIsAbletonLive);

    ~ParametersRandomizer();

    void addParametersToGroup (int groupIndex, const juce::StringArray& parameterIDs);

    /** Gives every parameter of the group a uniform random normalised value in [0, 1). */
    void randomizeParameters (int groupIndex);

    /** The values randomizeParameters would write, drawn now and written later with write(). */
    std::vector<mrv::ParameterValue> drawParameters (int groupIndex);

    /** One randomized value as the host should see it: a complete edit, without gestures under Live. */
    void write (juce::RangedAudioParameter&, float normalisedValue);

    /** Works on group 4 whatever the argument: each source is cleared or drawn anew, by a coin toss. */
    void randomizeConnectionParameters (int);

    int getNumGroups() const noexcept                      { return numGroups; }
    juce::StringArray getGroup (int groupIndex) const;

    bool isHostAbletonLive() const noexcept                { return hostIsAbletonLive; }
    void setHostIsAbletonLive (bool shouldOmitGestures) noexcept { hostIsAbletonLive = shouldOmitGestures; }

    static bool detectAbletonLive();

private:
    const juce::StringArray* findGroup (int groupIndex) const noexcept;

    juce::AudioProcessorValueTreeState* parameterState;
    juce::OwnedArray<juce::StringArray> groups;
    juce::Random random;
    int numGroups = 6;
    bool hostIsAbletonLive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametersRandomizer)
};
} // namespace vesklib
