#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mrv
{
/**
    The settings file: a property set kept on disk in the XML layout juce::PropertiesFile writes
    (a PROPERTIES root, one VALUE element per key with its "name" and its "val", or the value as a
    child element when it is itself XML), so either can read what the other wrote.

    It never opens its file to read it. juce::PropertiesFile can only load by opening the file's path
    anew, which a FIFO swapped in there blocks for good; this set takes the entries of a document that
    SettingsFileGuard read once, from one descriptor, and accepted. Saving writes the whole file
    anew through a temporary file beside it, as juce::PropertiesFile does. Every change marks the set
    unsaved; its destructor saves what a failed save left unsaved. Without a file, or kept from
    writing it, nothing is saved.
*/
class SettingsFile : public juce::PropertySet
{
public:
    /** The set for file, holding the entries of document, or none without one. Unless mayWriteFile,
        the file is only named (to show it), never written. */
    SettingsFile (const juce::File& file, const juce::XmlElement* document, bool mayWriteFile = true);
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    /** False when the file is only named, never written. */
    bool mayWriteFile() const noexcept { return mayWrite; }

    /** Writes every entry; false when the file could not be written. */
    bool save();

    /** Saves when a change is unsaved; true when nothing is left unsaved. */
    bool saveIfNeeded();

    bool needsToBeSaved() const;

protected:
    void propertyChanged() override;

private:
    const juce::File file;
    const bool mayWrite;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace mrv
