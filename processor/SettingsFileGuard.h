#pragma once

#include "processor/SettingsFile.h"

#include <memory>

namespace mrv
{
/**
    Reads the settings file once and builds the settings object from what it read.

    JUCE's own loader trusts what it finds: its binary layouts read as many entries as the file
    holds, through a decompressor when the file asks for one, anything else goes whole to its
    recursive XML parser, and it opens the file's path anew, blocking for good on a FIFO. Here the
    path is opened once, without blocking, and only a regular file within PresetReader::maxTextBytes
    is read from that descriptor. The entries are taken when the text, as juce::XmlDocument takes a
    file's bytes, is one BoundedXmlReader accepts with the PROPERTIES root juce::PropertiesFile gives
    it (case ignored, as JUCE does). The plug-in itself only ever writes that XML form.

    Anything else in the file's place is renamed to the set-aside file beside it, replacing an
    earlier one, where it can still be looked at; the settings start empty, the editor opens at
    its default size and its first save writes a fresh file. A folder in the file's place is left
    alone. A read that fails without refusing the file (too many open files, EIO, EACCES) leaves it
    where it is. In both cases, and when the file cannot be moved, the settings object names the file
    (it can be shown) but never writes it, as any failed save does.
*/
class SettingsFileGuard
{
public:
    /** The settings object for the file, after setting the file aside when it cannot be used. */
    static std::unique_ptr<SettingsFile> open (const juce::File& file);

    /** Where a file that was refused is kept: its name with ".bad" added. */
    static juce::File getSetAsideFile (const juce::File& file);
};
} // namespace mrv
