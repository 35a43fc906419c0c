#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace hosttest
{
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
