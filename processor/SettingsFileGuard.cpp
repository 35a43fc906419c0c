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

// The document as juce::XmlDocument reads a file: after a zero byte it appends, UTF-16 with a
// byte-order mark is converted, anything else is parsed as UTF-8 bytes as they stand, after a
// UTF-8 byte-order mark. It reads nothing from two bytes or fewer.
juce::ValueTree parseAsJuceReadsAFile (juce::MemoryBlock bytes)
{
    const auto size = bytes.getSize();

    if (size <= 2)
        return {};

    bytes.append ("", 1);
    const auto* data = static_cast<const char*> (bytes.getData());

    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data))
    {
        const auto text = juce::String::createStringFromData (data, (int) size + 1);
        return BoundedXmlReader::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    const size_t start = juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;
    return BoundedXmlReader::parse (data + start, size - start);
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

std::unique_ptr<juce::PropertiesFile> SettingsFileGuard::open (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    if (file.existsAsFile() && ! isLoadable (file) && ! setAside (file))
        return std::make_unique<juce::PropertiesFile> (juce::File(), options);

    return std::make_unique<juce::PropertiesFile> (file, options);
}

bool SettingsFileGuard::isLoadable (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! PresetReader::readBytes (file, bytes))
        return false;

    const auto root = parseAsJuceReadsAFile (std::move (bytes));
    return root.isValid() && root.getType().toString().equalsIgnoreCase (propertiesTag);
}

juce::File SettingsFileGuard::getSetAsideFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".bad");
}
} // namespace mrv
