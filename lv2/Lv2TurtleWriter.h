#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Writes the bundle's .ttl files at build time, from the processor's own parameters (the ones the
    VST3 publishes): manifest.ttl, dsp.ttl (the plug-in, its ports and one control port per
    parameter) and, when the plug-in has its UI, ui.ttl.
*/
class Lv2TurtleWriter
{
public:
    /** Writes the files beside the plug-in's library; false (and a message on stderr) on failure. */
    static bool writeBundle (const char* libraryPath);

    static juce::String manifest (const juce::String& binaryName);
    static juce::String dsp (juce::AudioProcessor& processor);
    static juce::String ui (juce::AudioProcessor& processor);

    /** Whether a text is a valid LV2 port symbol. */
    static bool isValidSymbol (const juce::String& symbol);

    /** The LV2 unit for a parameter's label, or empty. */
    static juce::String unitFor (const juce::String& label);

    /** How a parameter's port is typed: a switch, a list of named choices, whole numbers, or plain. */
    enum class Kind { toggled, enumeration, integer, continuous };
    static Kind kindOf (const juce::RangedAudioParameter& parameter);
};
