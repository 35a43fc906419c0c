#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace mrv
{
/**
    Creates the settings file object so that juce::PropertiesFile only ever loads a file it can
    read safely.

    JUCE's loader trusts what it finds: its binary layouts read as many entries as the file holds,
    through a decompressor when the file asks for one, and anything else goes whole to its
    recursive XML parser. So JUCE sees the file only when it is a regular file within
    PresetReader::maxTextBytes whose text, taken as juce::XmlDocument takes a file's bytes,
    BoundedXmlReader accepts, with the PROPERTIES root juce::PropertiesFile gives it (case
    ignored, as JUCE does). The plug-in itself only ever writes that XML form.

    Anything else in the file's place is renamed to the set-aside file beside it, replacing an
    earlier one, where it can still be looked at; JUCE then finds no file, the editor opens at
    its default size and its first save writes a fresh file. A folder in the file's place is left
    alone: JUCE reads nothing from a folder. When the file cannot be moved, the object is given no
    file: it reads nothing, and its saves fail as any failed save does.
*/
class SettingsFileGuard
{
public:
    /** The settings file object for the file, after setting the file aside when JUCE must not read it. */
    static std::unique_ptr<juce::PropertiesFile> open (const juce::File& file, const juce::PropertiesFile::Options& options);

    /** True when juce::PropertiesFile may load the file. */
    static bool isLoadable (const juce::File& file);

    /** Where a file that was refused is kept: its name with ".bad" added. */
    static juce::File getSetAsideFile (const juce::File& file);
};
} // namespace mrv
