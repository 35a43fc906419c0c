/*
 * The randomizer keeps six lists of parameter IDs and gives the parameters in a list uniform
 * random normalised values from a randomly seeded generator. IDs are looked up in the parameter
 * state at draw time, so an unknown ID is skipped, and a group index outside the created lists
 * yields nothing. drawParameters only picks values, and randomizeParameters writes each one
 * straight away through write(). write() wraps the change in a gesture unless the host flag says
 * Ableton Live.
 */
#include "processor/ParametersRandomizer.h"

#include "processor/ParameterWrite.h"

namespace vesklib
{
ParametersRandomizer::ParametersRandomizer (juce::AudioProcessorValueTreeState& state)
    : ParametersRandomizer (state, detectAbletonLive())
{
}

ParametersRandomizer::ParametersRandomizer (juce::AudioProcessorValueTreeState& state, bool isAbletonLive)
    : parameterState (&state)
{
    random.setSeedRandomly();

    for (int i = 0; i < numGroups; ++i)
        groups.add (new juce::StringArray());

    hostIsAbletonLive = isAbletonLive;
}

ParametersRandomizer::~ParametersRandomizer()
{
    for (int i = groups.size(); --i >= 0;)
        groups.remove (i);
}

bool ParametersRandomizer::detectAbletonLive()
{
    return juce::PluginHostType().isAbletonLive();
}

const juce::StringArray* ParametersRandomizer::findGroup (int groupIndex) const noexcept
{
    // The bound is groups.size(), which the constructor makes equal to numGroups.
    if (groupIndex < 0 || groupIndex >= groups.size())
        return nullptr;

    return groups.getUnchecked (groupIndex);
}

void ParametersRandomizer::addParametersToGroup (int groupIndex, const juce::StringArray& parameterIDs)
{
    // OwnedArray's operator[] returns nullptr for an out-of-range index, so a bad group index adds
    // nothing. Duplicates are kept, so an ID added twice is drawn and written twice per call.
    if (auto* group = groups[groupIndex])
        for (const auto& id : parameterIDs)
            group->add (id);
}

juce::StringArray ParametersRandomizer::getGroup (int groupIndex) const
{
    if (auto* group = findGroup (groupIndex))
        return *group;

    return {};
}

void ParametersRandomizer::write (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    // Under Live only the value is set and notified, with no begin or end gesture.
    if (hostIsAbletonLive)
        parameter.setValueNotifyingHost (normalisedValue);
    else
        mrv::setParameterInGesture (parameter, normalisedValue);
}

void ParametersRandomizer::randomizeParameters (int groupIndex)
{
    for (const auto& value : drawParameters (groupIndex))
        write (*value.parameter, value.normalisedValue);
}

std::vector<mrv::ParameterValue> ParametersRandomizer::drawParameters (int groupIndex)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<mrv::ParameterValue> values;
    auto* group = findGroup (groupIndex);

    if (group == nullptr)
        return values;

    for (const auto& id : *group)
        if (auto* parameter = parameterState->getParameter (id))
            values.push_back ({ parameter, random.nextFloat() });

    return values;
}

void ParametersRandomizer::randomizeConnectionParameters (int)
{
    JUCE_ASSERT_MESSAGE_THREAD

    constexpr int connectionsGroup = 4;
    // The argument is ignored, and group 4 holds the modulation sources.
    auto* group = findGroup (connectionsGroup);

    if (group == nullptr || group->isEmpty())
        return;

    for (const auto& id : *group)
    {
        auto* parameter = parameterState->getParameter (id);

        if (parameter == nullptr)
            continue;

        const bool connect = random.nextBool();
        // Normalised 0 is the bottom of the parameter's range; for a mod source in 0..4 that is 0,
        // shown as "NONE". Otherwise the new value is a fresh uniform draw, which may also land on
        // 0.
        write (*parameter, connect ? random.nextFloat() : 0.0f);
    }
}
} // namespace vesklib
