#pragma once

// The built LV2 bundle as JUCE's LV2 hosting finds and creates it: through lilv, by the plug-in's URI.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/host/HostedModule.h"
#include "tests/host/Lv2Instance.h"

#include <memory>
#include <utility>
#include <vector>

namespace hosttest
{
class HostedLv2Module
{
public:
    /** Puts the bundle in ~/.lv2 (the test's home), where JUCE's LV2 world looks when it is created,
        and returns how many plug-ins answer to the URI. (Loading a folder into a world that has
        loaded already leaks in lilv.) */
    int scan()
    {
        const auto installed = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                   .getChildFile (".lv2").getChildFile (builtLv2Bundle().getFileName());

        if (! installed.exists() && ! (installed.getParentDirectory().createDirectory()
                                       && builtLv2Bundle().createSymbolicLink (installed, true)))
            return 0;

        format = std::make_unique<juce::LV2PluginFormat>();

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, lv2Uri);

        if (found.size() == 1)
            description = *found[0];

        return found.size();
    }

    const juce::PluginDescription& getDescription() const { return description; }

    /** After a scan, a new instance prepared to play blocks of up to maxBlockSize; nullptr and the reason in error when none. */
    std::unique_ptr<juce::AudioPluginInstance> createPrepared (juce::String& error, int maxBlockSize = blockSize)
    {
        auto instance = format->createInstanceFromDescription (description, sampleRate, maxBlockSize, error);

        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, maxBlockSize);

        return instance;
    }

private:
    std::unique_ptr<juce::LV2PluginFormat> format;
    juce::PluginDescription description;
};

/** The plug-in's own state inside what JUCE's LV2 hosting saves: the text of its StateString
    property (the state's size, a dot, its digits), as a host keeps it in a session. */
inline juce::String lv2StateString (const juce::String& hostState)
{
    const auto key = juce::String (lv2Uri) + ":StateString>";
    const auto start = hostState.indexOf (key);

    if (start < 0)
        return {};

    const auto open = hostState.indexOfChar (start + key.length(), '"');
    const auto close = hostState.indexOfChar (open + 1, '"');
    return open < 0 || close < 0 ? juce::String() : hostState.substring (open + 1, close);
}

/** The host state with the plug-in's state string replaced. */
inline juce::String withLv2StateString (const juce::String& hostState, const juce::String& stateString)
{
    const auto old = lv2StateString (hostState);
    return old.isEmpty() ? juce::String() : hostState.replace ("\"" + old + "\"", "\"" + stateString + "\"");
}

/** The plug-in's own state bytes for these plain parameter values (as text) and preset name, as its
    getStateInformation writes them. */
inline juce::MemoryBlock pluginState (const std::vector<std::pair<const char*, const char*>>& values,
                                      const juce::String& presetName = "INIT")
{
    juce::XmlElement xml ("Morvane");

    for (const auto& [id, value] : values)
    {
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    xml.setAttribute ("Preset_Name", presetName);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** Grains muted (their starts are drawn from the clock), the four LFOs routed to targets of both
    effects and the delay, the filters and the delay away from their defaults: plain values by ID. */
inline std::vector<std::pair<const char*, const char*>> modulatedValues()
{
    return { { "Effects_Mix", "0" }, { "Buffer_Size", "250" }, { "Buffer_Repeats", "3" },
             { "Buffer_Size_Mod_Source", "1" }, { "Buffer_Size_Mod_Depth", "60" },
             { "Buffer_Filter_Cutoff_Mod_Source", "2" }, { "Buffer_Filter_Cutoff_Mod_Depth", "80" },
             { "Buffer_Filter_Mode", "1" }, { "Buffer_Filter_Resonance", "40" },
             { "Delay_Time_Mod_Source", "3" }, { "Delay_Time_Mod_Depth", "40" },
             { "Dry_Wet_Mod_Source", "4" }, { "Dry_Wet_Mod_Depth", "30" }, { "Dry_Wet", "80" },
             { "Delay_Feedback", "50" }, { "LFO_1_Rate", "3.5" }, { "LFO_2_Wave", "2" },
             { "LFO_3_Rate", "7" }, { "LFO_4_Wave", "4" } };
}

inline juce::MemoryBlock modulatedState (const juce::String& presetName = "Modulated")
{
    return pluginState (modulatedValues(), presetName);
}

inline juce::String hostStateText (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block.toString();
}

inline void restoreHostStateText (juce::AudioPluginInstance& instance, const juce::String& text)
{
    instance.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}
} // namespace hosttest
