#include "processor/SettingsFile.h"

#include "processor/BoundedXmlReader.h"

namespace mrv
{
namespace
{
// The names juce::PropertiesFile gives its elements and attributes; it matches the tags ignoring case.
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// A value juce::PropertiesFile would store as a child element: one that parses as XML. Only what the
// bounded reader accepts goes on to JUCE's recursive parser; anything else is kept as an attribute,
// which reads back as the same text.
std::unique_ptr<juce::XmlElement> valueAsElement (const juce::String& value)
{
    if (! BoundedXmlReader::parse (value.toRawUTF8(), value.getNumBytesAsUTF8()).isValid())
        return {};

    return juce::parseXML (value);
}
} // namespace

SettingsFile::SettingsFile (const juce::File& fileToUse, const juce::XmlElement* document, bool mayWriteFile)
    : file (fileToUse), mayWrite (mayWriteFile)
{
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase (fileTag))
        return;

    // As juce::PropertiesFile loads its XML layout.
    for (const auto* element : document->getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase (valueTag))
            continue;

        const auto name = element->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        const auto* child = element->getFirstChildElement();
        getAllProperties().set (name, child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                       : element->getStringAttribute (valueAttribute));
    }
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

bool SettingsFile::save()
{
    const juce::ScopedLock scope (getLock());

    if (! mayWrite || file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement document (fileTag);
    const auto& entries = getAllProperties();

    for (int i = 0; i < entries.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, entries.getAllKeys()[i]);

        if (auto child = valueAsElement (entries.getAllValues()[i]))
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, entries.getAllValues()[i]);
    }

    if (! document.writeTo (file, {}))
        return false;

    needsWriting = false;
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock scope (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock scope (getLock());
    return needsWriting;
}

void SettingsFile::propertyChanged()
{
    const juce::ScopedLock scope (getLock());
    needsWriting = true;
}
} // namespace mrv
