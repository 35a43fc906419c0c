#include "processor/PresetReader.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace mrv
{
const char* const PresetReader::fileExtension = "mrvp";
const char* const PresetReader::fileWildcard = "*.mrvp";

namespace
{
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier parameterType { "PARAM" };

#if ! JUCE_WINDOWS
// Only regular files are read: a FIFO or a device behind a name could block or never end. The path is
// opened once, without blocking, and the opened file is what is checked and read, so nothing swapped in
// at the path after a check is ever opened by a later step. (The stat first only spares a device at the
// path the side effects of being opened; the descriptor's own check is the one that counts.)
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, PresetReader::ReadFailure& why)
{
    using ReadFailure = PresetReader::ReadFailure;
    const auto path = file.getFullPathName().toStdString();
    struct stat info;

    if (::stat (path.c_str(), &info) != 0)
    {
        why = errno == ENOENT || errno == ENOTDIR ? ReadFailure::missing : ReadFailure::unreadable;
        return false;
    }

    if (! S_ISREG (info.st_mode))
    {
        why = ReadFailure::refused;
        return false;
    }

    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
    {
        why = errno == ENOENT ? ReadFailure::missing : ReadFailure::unreadable;
        return false;
    }

    bool failed = ::fstat (fd, &info) != 0;
    why = failed ? ReadFailure::unreadable : ReadFailure::refused;
    failed = failed || ! S_ISREG (info.st_mode) || info.st_size > maxBytes;

    // One byte more than its size tells a file that grew while it was read: refused like one past the cap.
    bytes.setSize (failed ? 0 : (size_t) info.st_size + 1);
    size_t done = 0;

    while (! failed && done < bytes.getSize())
    {
        const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + done, bytes.getSize() - done);

        if (n > 0)
            done += (size_t) n;
        else if (n == 0)
            break;
        else if (errno != EINTR)
        {
            failed = true;
            why = ReadFailure::unreadable;
        }
    }

    ::close (fd);
    failed = failed || done > (size_t) info.st_size;
    bytes.setSize (failed ? 0 : done);

    if (! failed)
        why = ReadFailure::none;

    return ! failed;
}
#endif
} // namespace

juce::File PresetReader::getPresetFile (const juce::File& presetFolder, const juce::String& presetName)
{
    // Joined as text: getChildFile would take a name starting with "~" for the home folder.
    return juce::File (juce::File::addTrailingSeparator (presetFolder.getFullPathName()) + presetName + "." + fileExtension);
}

juce::ValueTree PresetReader::readPreset (const juce::File& presetFolder,
                                          const juce::String& presetName,
                                          juce::AudioProcessorValueTreeState& state)
{
    if (presetName.isEmpty()
        || presetName.containsChar ('/')
        || presetName.containsChar (juce::File::getSeparatorChar())
        || presetFolder.getFullPathName().isEmpty())
        return {};

    return readPresetFile (getPresetFile (presetFolder, presetName), state);
}

juce::ValueTree PresetReader::readPresetFile (const juce::File& file, juce::AudioProcessorValueTreeState& state)
{
    juce::String text;

    if (! readText (file, text))
        return {};

    auto tree = parseText (text);

    if (! tree.isValid() || ! hasStateType (tree))
        return {};

    sanitise (tree, state);
    return tree;
}

juce::ValueTree PresetReader::readHostState (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& state)
{
    constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!" little-endian

    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return {};

    // The text ends at its length, the end of the bytes or its first zero byte, whichever comes first.
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, declaredLength);
    auto tree = BoundedXmlReader::parse (bytes + 8, ::strnlen (bytes + 8, available));

    if (! tree.isValid() || ! hasStateType (tree))
        return {};

    sanitise (tree, state);
    return tree;
}

bool PresetReader::readText (const juce::File& file, juce::String& text)
{
    juce::MemoryBlock data;

    if (! readBytes (file, data))
        return false;

    // UTF-8, or UTF-16 with its byte-order mark; a UTF-8 byte-order mark is dropped, and bytes that
    // are not UTF-8 are read as Windows-1252. The reader then sees well-formed UTF-8 only.
    text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    return true;
}

bool PresetReader::readBytes (const juce::File& file, juce::MemoryBlock& bytes, ReadFailure* failure)
{
    bytes.reset();
    auto why = ReadFailure::none;

   #if JUCE_WINDOWS
    // No FIFO stands at a file's path here: the plain check and open stay.
    const auto read = [&]
    {
        if (! file.exists())
        {
            why = ReadFailure::missing;
            return false;
        }

        if (! file.existsAsFile() || file.getSize() > maxTextBytes)
        {
            why = ReadFailure::refused;
            return false;
        }

        juce::FileInputStream in (file);

        if (! in.openedOk())
        {
            why = ReadFailure::unreadable;
            return false;
        }

        in.readIntoMemoryBlock (bytes, (juce::pointer_sized_int) maxTextBytes + 1);

        if ((juce::int64) bytes.getSize() > maxTextBytes)
        {
            why = ReadFailure::refused;
            bytes.reset();
            return false;
        }

        return true;
    }();
   #else
    const auto read = readRegularFile (file, maxTextBytes, bytes, why);
   #endif

    if (failure != nullptr)
        *failure = why;

    return read;
}

juce::ValueTree PresetReader::parseText (const juce::String& text)
{
    return BoundedXmlReader::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool PresetReader::hasStateType (const juce::ValueTree& root)
{
    return root.getType().toString().equalsIgnoreCase (MorvaneAudioProcessor::stateType);
}

void PresetReader::sanitise (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    std::set<juce::String> present;

    for (auto child : tree)
    {
        present.insert (child.getProperty (idProperty).toString());

        if (! child.hasProperty (valueProperty))
            continue;

        auto* parameter = state.getParameter (child.getProperty (idProperty).toString());

        if (parameter == nullptr)
            continue;

        const auto value = static_cast<double> (child.getProperty (valueProperty));

        if (! std::isfinite (value))
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }

    // A parameter the document leaves out keeps its value; without a child the state would reset it.
    for (auto* p : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (parameter == nullptr || present.count (parameter->paramID) != 0)
            continue;

        if (auto* current = state.getRawParameterValue (parameter->paramID))
        {
            juce::ValueTree child (parameterType);
            child.setProperty (idProperty, parameter->paramID, nullptr);
            child.setProperty (valueProperty, current->load(), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}

juce::StringArray PresetReader::listPresetNames (const juce::File& presetFolder)
{
    juce::StringArray names;

    if (presetFolder.getFullPathName().isEmpty())
        return names;

    // The iterator matches the extension in any capitals, and decodes a name that is not UTF-8 into
    // one that may name another file, a path, or nothing; only names that lead back to the listed
    // file (which must exist as it was listed) are kept.
    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder, false, fileWildcard, juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileNameWithoutExtension();

        if (getPresetFile (presetFolder, name) == file && file.existsAsFile())
            names.add (name);
    }

    // Natural order; names equal in it (other capitals) in the order of their code points, so each
    // name's copies stand together and go in one pass: a folder of any size lists in n log n.
    std::sort (names.strings.begin(), names.strings.end(), [] (const juce::String& a, const juce::String& b)
    {
        const auto natural = a.compareNatural (b);
        return natural != 0 ? natural < 0 : a.compare (b) < 0;
    });

    const auto end = std::unique (names.strings.begin(), names.strings.end());
    names.strings.removeRange ((int) (end - names.strings.begin()), (int) (names.strings.end() - end));
    return names;
}
} // namespace mrv
