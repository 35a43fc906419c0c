#pragma once

// The built module as the host tests drive it: found and created as a host's scan and a session load
// do, run a block at a time, and read back through what a host saves.

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/UserLibraryFolder.h"
#include "tests/host/LoadedModule.h"

#include <memory>

namespace hosttest
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** Where the plug-in keeps its settings on Linux (EditorSize.SettingsFileLivesInTheUserConfigFolder). */
inline juce::File settingsFile()
{
    return mrv::getUserLibraryFolder().getChildFile ("Tarnwick").getChildFile ("Morvane.prefs");
}

/** The built module, scanned once and then created as often as a session needs it. */
class HostedModule
{
public:
    /** Scans the built bundle and returns how many plug-ins it holds; the description is kept when it is one. */
    int scan()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, builtBundle().getFullPathName());

        if (found.size() == 1)
            description = *found[0];

        return found.size();
    }

    const juce::PluginDescription& getDescription() const { return description; }

    /** A new instance of the scanned plug-in, not yet prepared; nullptr and the reason in error when none. */
    std::unique_ptr<juce::AudioPluginInstance> create (juce::String& error)
    {
        return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    }

    /** A new instance, prepared to play as a host does before the first block. */
    std::unique_ptr<juce::AudioPluginInstance> createPrepared (juce::String& error)
    {
        auto instance = create (error);

        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, blockSize);

        return instance;
    }

private:
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

/** One block of stereo silence through the instance. */
inline void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

/** The plug-in's own state bytes inside what a host saves of a hosted VST3: JUCE's host keeps them
    base64-encoded under IComponent in its own XML. Empty when that XML is missing. */
inline juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock saved, component;
    instance.getStateInformation (saved);

    if (auto hostXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
        component.fromBase64Encoding (hostXml->getChildElementAllSubText ("IComponent", {}));

    return component;
}

/** The XML text of the plug-in's state, after its 8-byte header. */
inline juce::String componentStateText (juce::AudioPluginInstance& instance)
{
    const auto bytes = componentState (instance);
    return bytes.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 8, (int) bytes.getSize() - 8)
                               : juce::String();
}
} // namespace hosttest
