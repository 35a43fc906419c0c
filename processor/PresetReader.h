#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/BoundedXmlReader.h"

namespace mrv
{
/**
    The one reader behind every preset load (default preset, presets bar, Program Change) and the
    host-state restore.

    The file of a preset named N is the preset folder's child named N + ".mrvp", so a name holding a
    dot or starting with "~" opens its own file. The listing holds only names whose file that is, so
    no load opens another file under a listed name. Text (UTF-8, or UTF-16 with a byte-order mark)
    is read from regular files only, with a size cap. Files and host states are parsed by
    BoundedXmlReader alone, never by JUCE's recursive parser, and nothing in them can make it open
    another file.
*/
class PresetReader
{
public:
    static constexpr juce::int64 maxTextBytes = (juce::int64) BoundedXmlReader::maxDocumentBytes;

    static const char* const fileExtension;      // "mrvp"
    static const char* const fileWildcard;       // "*.mrvp"

    /** The folder's child named presetName + ".mrvp". */
    static juce::File getPresetFile (const juce::File& presetFolder, const juce::String& presetName);

    /** The sanitised state tree of the named preset, or an invalid tree when it cannot be used. A name
        that is empty or holds a separator names no preset. */
    static juce::ValueTree readPreset (const juce::File& presetFolder,
                                       const juce::String& presetName,
                                       juce::AudioProcessorValueTreeState& state);

    /** As readPreset, for a file given directly. */
    static juce::ValueTree readPresetFile (const juce::File& file, juce::AudioProcessorValueTreeState& state);

    /** The sanitised state tree held by host-state bytes in JUCE's binary XML envelope (magic, length,
        text up to its first zero byte), or an invalid tree when they cannot be used. The tree still
        carries the preset-name property, if any. */
    static juce::ValueTree readHostState (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& state);

    /** Reads at most maxTextBytes of a regular file; false when the file is missing, too big or unreadable.
        The path is opened once, without blocking, and read only when the opened file is regular. */
    static bool readText (const juce::File& file, juce::String& text);

    /** Why a read gave no bytes: nothing at the path, something refused (not a regular file, too big,
        grown while read), or a failure that says nothing about the file (too many open files, EIO,
        EACCES). */
    enum class ReadFailure { none, missing, refused, unreadable };

    /** As readText, the bytes as they stand; failure, when given, says why there are none. */
    static bool readBytes (const juce::File& file, juce::MemoryBlock& bytes, ReadFailure* failure = nullptr);

    /** The document's tree (BoundedXmlReader), or an invalid tree. */
    static juce::ValueTree parseText (const juce::String& text);

    /** True when the root's type equals the processor's state type, ignoring case. The live tree's own type
        is not read: a restore on another thread may be replacing the tree, and it only ever differs in case. */
    static bool hasStateType (const juce::ValueTree& root);

    /** Prepares a tree for replaceState: a value that is not a finite number becomes the parameter's
        default, and a parameter without a child gets one holding its current value, so it keeps it. */
    static void sanitise (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state);

    /** Names from the listing: sorted naturally, files only, direct children matching fileWildcard, each
        once, and only those whose getPresetFile is the listed file: not ".mrvp", not a name whose bytes
        are not UTF-8, and on a file system that tells capitals apart not "x.MRVP". */
    static juce::StringArray listPresetNames (const juce::File& presetFolder);
};
} // namespace mrv
