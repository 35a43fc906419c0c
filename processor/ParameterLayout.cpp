// The parameters: their definitions and the layout handed to the parameter state, and the
// processor's parameter bookkeeping built from them (raw-value pointers, the parameters cache,
// the randomizer's groups).

#include "processor/ParameterLayout.h"
#include "processor/ModulationTargets.h"
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"

namespace mrv
{
namespace
{
using Parameter = juce::AudioProcessorValueTreeState::Parameter;
using Range = juce::NormalisableRange<float>;

// One float parameter with the attributes every parameter shares; without a value-to-text
// function JUCE's default text is used. Version hint 0: the VST3 IDs are hashes of the string IDs.
std::unique_ptr<Parameter> makeParameter (const juce::String& id, const juce::String& name, const juce::String& label,
                                          const Range& range, float defaultValue,
                                          const std::function<juce::String (float)>* valueToText)
{
    // Every parameter is created continuous, automatable, non-meta and generic, even stepped ones
    // such as filter mode or the sync switches. Their steps come only from the range's interval of
    // 1.
    auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes()
                          .withLabel (label)
                          .withMeta (false)
                          .withAutomatable (true)
                          .withDiscrete (false)
                          .withBoolean (false)
                          .withCategory (juce::AudioProcessorParameter::genericParameter);

    // Both checks are needed, because a definition may hold a null pointer or point at an empty
    // std::function, and either case leaves JUCE's default text. The lambda captures a copy of the
    // function and ignores JUCE's maximum-length argument.
    if (valueToText != nullptr && *valueToText != nullptr)
        attributes = attributes.withStringFromValueFunction ([toText = *valueToText] (float value, int) { return toText (value); });

    // defaultValue is a plain value in the range, not a normalised one. For example, 30 gives
    // Buffer Size a default of 30 ms within 1..1000.
    return std::make_unique<Parameter> (juce::ParameterID { id, 0 }, name, range, defaultValue, attributes);
}

// This is a linear search over modulationTargets, and a match needs both the member pointer and
// the LFO index. The layout passes -1 for effect parameters and 0..numLFOs-1 for one LFO's copy,
// so the same LFO suffix can be a target for one LFO and not another.
bool isModulationTarget (juce::String ParameterUIDS::* id, int lfoIndex)
{
    for (const auto& target : modulationTargets)
        if (target.id == id && target.lfoIndex == lfoIndex)
            return true;

    return false;
}
} // namespace

// The table is a function-local static built on the first call and shared by the layout and the
// processor's bookkeeping. Its member pointers are resolved against whichever ParameterUIDS and
// ParameterRanges instance the caller holds.
const std::array<ParameterDefinition, 22>& effectParameterDefinitions()
{
    using U = ParameterUIDS;
    using R = ParameterRanges;

    // Entry order decides the creation order of the effect parameters and their place in the
    // parameters cache. Moving an entry reorders both, while the string IDs that presets are keyed
    // by stay the same.
    static const std::array<ParameterDefinition, 22> definitions { {
        { &U::bufferSize, "Buffer Size", "Ms", &R::bufferSizeRange, 30.0f, &vesklib::getMillisecondsParameterText },
        { &U::bufferRepeats, "Buffer Repeats", "", &R::repeatsRange, 4.0f, &integerValueToText },
        { &U::bufferSpeed, "Buffer Speed", "", &R::bufferSpeedRange, 1.0f, &speedValueToText },
        { &U::bufferFilterCutoff, "Buffer Filter Cutoff", "Hz", &R::cutoffRange, 11000.0f, &vesklib::getHertzParameterText },
        { &U::bufferFilterResonance, "Buffer Filter Resonance", "%", &R::resonanceRange, 0.0f, &vesklib::getPercentParameterText },
        { &U::bufferFilterMode, "Buffer Filter Mode", "", &R::filterModeRange, 0.0f, &getFilterModeParameterText },
        { &U::grainDelaySize, "Grain Delay Size", "Ms", &R::grainSizeRange, 30.0f, &vesklib::getMillisecondsParameterText },
        { &U::grainDelaySizeJitter, "Grain Delay Size Jitter", "%", &R::percentRange, 0.0f, &vesklib::getPercentParameterText },
        { &U::grainDelaySpeed, "Grain Delay Speed", "", &R::grainSpeedRange, 1.0f, &speedValueToText },
        { &U::grainDelaySpeedJitter, "Grain Delay Speed Jitter", "%", &R::percentRange, 0.0f, &vesklib::getPercentParameterText },
        { &U::grainDelayAmpJitter, "Grain Delay Amplitude Jitter", "%", &R::percentRange, 0.0f, &vesklib::getPercentParameterText },
        { &U::grainDelayFilterCutoff, "Grain Delay Filter Cutoff", "Hz", &R::cutoffRange, 11000.0f, &vesklib::getHertzParameterText },
        { &U::grainDelayFilterResonance, "Grain Delay Filter Resonance", "%", &R::resonanceRange, 0.0f, &vesklib::getPercentParameterText },
        { &U::grainDelayFilterMode, "Grain Delay Filter Mode", "", &R::filterModeRange, 0.0f, &getFilterModeParameterText },
        // No value-to-text function: the host shows JUCE's default text ("50.00").
        { &U::effectsMix, "Effects Mix", "", &R::percentRange, 0.0f, nullptr },
        { &U::delayTime, "Delay Time", "MS", &R::delayTimeRange, 60.0f, &vesklib::getMillisecondsParameterText },
        { &U::delaySyncedTime, "Delay Synced Time", "", &R::delaySyncedTimeRange, 10.0f, &syncValueToText },
        { &U::delaySync, "Delay Sync", "", &R::toggleRange, 0.0f, &getBoolParameterText },
        { &U::delayFeedback, "Delay Feedback", "%", &R::percentRange, 0.0f, &vesklib::getPercentParameterText },
        { &U::delayMix, "Delay Mix", "%", &R::percentRange, 50.0f, &vesklib::getPercentParameterText },
        { &U::outputAmplitude, "Out Amplitude", "dB", &R::decibelRange, 0.0f, &vesklib::getDecibelsParameterText },
        { &U::dryWet, "Dry - Wet Mix", "%", &R::percentRange, 50.0f, &vesklib::getPercentParameterText },
    } };

    return definitions;
}

const std::array<ParameterDefinition, 4>& lfoParameterDefinitions()
{
    using U = ParameterUIDS;
    using R = ParameterRanges;

    // Names start with a space because they are appended to "LFO n", so index 0 and " Rate" give
    // "LFO 1 Rate".
    static const std::array<ParameterDefinition, 4> definitions { {
        { &U::lfoRate, " Rate", "Hz", &R::lfoRateRange, 1.0f, &vesklib::getHertzWithDecimalsParameterText },
        { &U::lfoSyncedRate, " Synced Rate", "", &R::lfoSyncedRateRange, 3.0f, &syncValueToText },
        { &U::lfoSync, " Sync", "", &R::toggleRange, 0.0f, &getBoolParameterText },
        { &U::lfoWave, " Wave", "", &R::lfoWaveRange, 0.0f, &getLFOWaveParameterText },
    } };

    return definitions;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // The processor's own tables are members built after its parameter state; these hold the same.
    const ParameterUIDS ids;
    // The ranges are copied into each parameter, so these locals only need to live until the
    // layout is returned.
    const ParameterRanges ranges;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // A modulation target gets two companions right after it, with IDs and names built by suffix.
    // A target "Buffer_Size" would gain "Buffer_Size_Mod_Source" and "Buffer_Size_Mod_Depth". The
    // source defaults to 0, which its text shows as "NONE", and the depth defaults to 0 %.
    const auto add = [&] (const juce::String& id, const juce::String& name, const ParameterDefinition& d, bool modulated)
    {
        layout.add (makeParameter (id, name, d.label, ranges.*(d.range), d.defaultValue, d.valueToText));

        if (modulated)
        {
            layout.add (makeParameter (id + "_Mod_Source", name + " Mod Source", "", ranges.modSourceRange, 0.0f,
                                       &getModSourceParameterText));
            layout.add (makeParameter (id + "_Mod_Depth", name + " Mod Depth", "%", ranges.percentRange, 0.0f,
                                       &vesklib::getPercentParameterText));
        }
    };

    // Effect parameters are matched against the targets with LFO index -1.
    for (const auto& d : effectParameterDefinitions())
        add (ids.*(d.id), d.name, d, isModulationTarget (d.id, -1));

    // The outer loop runs per LFO, so each LFO's four parameters and their companions stay
    // together. Index i is zero-based while IDs and names use i + 1, so i = 0 gives ID
    // "LFO_1_Rate" and name "LFO 1 Rate".
    for (int i = 0; i < numLFOs; ++i)
        for (const auto& d : lfoParameterDefinitions())
            add (createLFOParameterUID (ids.*(d.id), i), "LFO " + juce::String (i + 1) + d.name, d, isModulationTarget (d.id, i));

    return layout;
}

} // namespace mrv

//==============================================================================
void MorvaneAudioProcessor::initializeParameters()
{
    const auto& ids = parameterUIDS;
    // getRawParameterValue returns nullptr for an ID the state does not have, so a mismatched ID
    // leaves a null pointer here instead of failing.
    const auto raw = [this] (const juce::String& id) { return apvts.getRawParameterValue (id); };

    // Each target's value, source and depth pointers are written through the slots that
    // target.slots gives for this processor. The lines after the loop fill plain fields such as
    // resonance and filter mode directly.
    for (const auto& target : mrv::modulationTargets)
    {
        const auto slots = target.slots (*this);
        slots.value = raw (target.baseID (ids));
        slots.source = raw (target.sourceID (ids));
        slots.depth = raw (target.depthID (ids));
    }

    bufferParametersPointers.resonance = raw (ids.bufferFilterResonance);
    bufferParametersPointers.filterMode = raw (ids.bufferFilterMode);

    grainDelayParametersPointers.sizeJitter = raw (ids.grainDelaySizeJitter);
    grainDelayParametersPointers.speedJitter = raw (ids.grainDelaySpeedJitter);
    grainDelayParametersPointers.ampJitter = raw (ids.grainDelayAmpJitter);
    grainDelayParametersPointers.resonance = raw (ids.grainDelayFilterResonance);
    grainDelayParametersPointers.filterMode = raw (ids.grainDelayFilterMode);

    delayParametersPointers.syncedTimeIndex = raw (ids.delaySyncedTime);
    delayParametersPointers.isSynced = raw (ids.delaySync);

    outputParametersPointers.amplitude = raw (ids.outputAmplitude);

    // lfoParametersPointers is indexed unchecked up to numLFOs - 1 below, so it must have exactly
    // one record per LFO.
    jassert (lfoParametersPointers.size() == (size_t) mrv::numLFOs);

    for (int i = 0; i < mrv::numLFOs; ++i)
    {
        auto& lfo = lfoParametersPointers[(size_t) i];
        lfo.syncedRateIndex = raw (mrv::createLFOParameterUID (ids.lfoSyncedRate, i));
        lfo.isSynced = raw (mrv::createLFOParameterUID (ids.lfoSync, i));
        lfo.waveIndex = raw (mrv::createLFOParameterUID (ids.lfoWave, i));
    }
}

void MorvaneAudioProcessor::initialize_parameters_cache()
{
    const auto& ids = parameterUIDS;
    // This order differs from the layout order: here every source and depth comes after all the
    // LFO parameters, not right after its target.
    juce::StringArray order;

    for (const auto& d : mrv::effectParameterDefinitions())
        order.add (ids.*(d.id));

    for (int i = 0; i < mrv::numLFOs; ++i)
        for (const auto& d : mrv::lfoParameterDefinitions())
            order.add (mrv::createLFOParameterUID (ids.*(d.id), i));

    for (const auto& target : mrv::modulationTargets)
    {
        order.add (target.sourceID (ids));
        order.add (target.depthID (ids));
    }

    // Clearing first makes a second call rebuild both caches instead of appending to them.
    // Afterwards, entry i of parametersCache and of parameterIDsCache name the same parameter.
    parametersCache.clear();
    parameterIDsCache.clear();

    for (const auto& parameterID : order)
    {
        // getParameter returns nullptr for an unknown ID, and that null is still pushed, which
        // keeps the two caches index-aligned.
        parametersCache.push_back (apvts.getParameter (parameterID));
        parameterIDsCache.add (parameterID);
    }
}

void MorvaneAudioProcessor::initializeRandomizerGroups()
{
    const auto& ids = parameterUIDS;

    // Groups 0 to 2: one text each, split on white space.
    const auto addJoined = [this] (int group, const juce::StringArray& groupIDs)
    {
        juce::StringArray tokens;
        // Joining with spaces and tokenising on white space, with " as the quote character, gives
        // back the same IDs only while none of them contains white space or quotes. An ID with a
        // space would become two entries.
        tokens.addTokens (groupIDs.joinIntoString (" "), " \n\r\t", "\"");
        parametersRandomizer.addParametersToGroup (group, tokens);
    };

    // Group 0 holds the buffer parameters and group 1 the grain delay ones.
    addJoined (0, { ids.bufferSize, ids.bufferRepeats, ids.bufferSpeed, ids.bufferFilterCutoff,
                    ids.bufferFilterResonance, ids.bufferFilterMode });
    addJoined (1, { ids.grainDelaySize, ids.grainDelaySizeJitter, ids.grainDelaySpeed, ids.grainDelaySpeedJitter,
                    ids.grainDelayAmpJitter, ids.grainDelayFilterCutoff, ids.grainDelayFilterResonance,
                    ids.grainDelayFilterMode });
    // Group 2 leaves out Delay Sync, Out Amplitude and Dry - Wet Mix, so randomizing it never
    // flips the delay between free and synced time.
    addJoined (2, { ids.effectsMix, ids.delayTime, ids.delaySyncedTime, ids.delayFeedback, ids.delayMix });

    juce::StringArray lfoIDs;

    for (int i = 0; i < mrv::numLFOs; ++i)
    {
        // The Sync switch is left out, so randomizing group 3 changes rates and waves but never
        // moves an LFO between free and synced rate.
        const juce::StringArray oneLFO { mrv::createLFOParameterUID (ids.lfoRate, i),
                                         mrv::createLFOParameterUID (ids.lfoSyncedRate, i),
                                         mrv::createLFOParameterUID (ids.lfoWave, i) };
        lfoIDs.addTokens (oneLFO.joinIntoString (" "), " \n\r\t", "\"");
    }

    // Group 3 ends up with 3 × numLFOs IDs, with each LFO's three kept together.
    parametersRandomizer.addParametersToGroup (3, lfoIDs);

    // Groups 4 and 5: the sources and the depths of the patchbay's targets, one ID at a time.
    juce::StringArray sources, depths;

    // Only targets flagged randomized are added. A source and its depth are added together, so
    // entry n of group 4 and entry n of group 5 belong to the same target.
    for (const auto& target : mrv::modulationTargets)
    {
        if (target.randomized)
        {
            sources.add (target.sourceID (ids));
            depths.add (target.depthID (ids));
        }
    }

    // addParametersToGroup ignores an index outside the randomizer's groups, so these numbers must
    // stay below its count of 6.
    parametersRandomizer.addParametersToGroup (4, sources);
    parametersRandomizer.addParametersToGroup (5, depths);
}
