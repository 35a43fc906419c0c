#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace mrv
{
/**
    The one reader behind every preset load (default preset, presets bar, Program Change) and the
    host-state restore's checks.

    The file of a preset named N is presetFolder.getChildFile (N + ".mrvp"), so a name holding a dot
    opens its own file. Text (UTF-8, or UTF-16 with a byte-order mark) is read with a size cap and
    parsed from memory, so the parser never opens another file; entity declarations are refused,
    so none can loop on itself.
*/
class PresetReader
{
public:
    static constexpr juce::int64 maxTextBytes = 4 * 1024 * 1024;
    static constexpr int maxElementDepth = 64;

    static const char* const fileExtension;      // "mrvp"
    static const char* const fileWildcard;       // "*.mrvp"

    static juce::File getPresetFile (const juce::File& presetFolder, const juce::String& presetName);

    /** The sanitised state tree of the named preset, or an invalid tree when it cannot be used. */
    static juce::ValueTree readPreset (const juce::File& presetFolder,
                                       const juce::String& presetName,
                                       juce::AudioProcessorValueTreeState& state);

    /** As readPreset, for a file given directly. */
    static juce::ValueTree readPresetFile (const juce::File& file, juce::AudioProcessorValueTreeState& state);

    /** Reads at most maxTextBytes of a regular file; false when the file is missing, too big or unreadable. */
    static bool readText (const juce::File& file, juce::String& text);

    /** False for text that the parser must not see: an entity declaration or elements nested too deeply. */
    static bool isSafeText (const juce::String& text);

    /** Parses text that passed isSafeText; nullptr otherwise or on any parse error. */
    static std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);

    /** True when the root tag equals the state type, ignoring case. */
    static bool hasStateType (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& state);

    /** Prepares a tree for replaceState: a value that is not a finite number becomes the parameter's
        default, and a parameter without a child gets one holding its current value, so it keeps it. */
    static void sanitise (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state);

    /** Names from the listing: sorted naturally, files only, direct children matching fileWildcard. */
    static juce::StringArray listPresetNames (const juce::File& presetFolder);
};
} // namespace mrv
