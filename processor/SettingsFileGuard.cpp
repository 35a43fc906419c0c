#include "processor/SettingsFileGuard.h"

#include "processor/BoundedXmlReader.h"
#include "processor/PresetReader.h"

#include <filesystem>
#include <system_error>

namespace mrv
{
namespace
{
// The root element juce::PropertiesFile writes and looks for.
const char* const propertiesTag = "PROPERTIES";

// The document juce::XmlDocument reads from a file of these bytes, when BoundedXmlReader accepts it
// with the root juce::PropertiesFile writes. XmlDocument appends a zero byte, converts UTF-16 with a
// byte-order mark and takes anything else as UTF-8 bytes as they stand, after a UTF-8 byte-order
// mark; it reads nothing from two bytes or fewer.
std::unique_ptr<juce::XmlElement> acceptedDocument (juce::MemoryBlock bytes)
{
    const auto size = bytes.getSize();

    if (size <= 2)
        return {};

    bytes.append ("", 1);
    const auto* data = static_cast<const char*> (bytes.getData());
    juce::String text;

    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data))
    {
        text = juce::String::createStringFromData (data, (int) size + 1);
    }
    else
    {
        // The bytes are checked as they stand before anything decodes them.
        const size_t start = juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;

        if (! BoundedXmlReader::parse (data + start, size - start).isValid())
            return {};

        text = juce::String::fromUTF8 (data + start, (int) (size - start));
    }

    const auto root = BoundedXmlReader::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (! root.isValid() || ! root.getType().toString().equalsIgnoreCase (propertiesTag))
        return {};

    return juce::parseXML (text);
}

// A rename only: never a copy, which would open the file (a FIFO blocks on that).
bool setAside (const juce::File& file)
{
    std::error_code error;
    std::filesystem::rename (std::filesystem::u8path (file.getFullPathName().toStdString()),
                             std::filesystem::u8path (SettingsFileGuard::getSetAsideFile (file).getFullPathName().toStdString()),
                             error);
    return ! error;
}
} // namespace

std::unique_ptr<SettingsFile> SettingsFileGuard::open (const juce::File& file)
{
    juce::MemoryBlock bytes;
    auto failure = PresetReader::ReadFailure::none;
    const bool wasRead = PresetReader::readBytes (file, bytes, &failure);

    if (wasRead)
        if (const auto document = acceptedDocument (std::move (bytes)))
            return std::make_unique<SettingsFile> (file, document.get());

    // A read that failed says nothing against the file (too many open files, EIO): it stays, and
    // this set, which has none of its entries, never writes over it.
    if (! wasRead && failure == PresetReader::ReadFailure::unreadable)
        return std::make_unique<SettingsFile> (file, nullptr, false);

    // Nothing there, or a folder, stays as it is.
    if (! file.existsAsFile() || setAside (file))
        return std::make_unique<SettingsFile> (file, nullptr);

    // Kept where it is, still named, so it can be shown.
    return std::make_unique<SettingsFile> (file, nullptr, false);
}

juce::File SettingsFileGuard::getSetAsideFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".bad");
}
} // namespace mrv
