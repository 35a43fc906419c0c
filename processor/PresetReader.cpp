#include "processor/PresetReader.h"

#include <cmath>
#include <cstring>
#include <set>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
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

// Only regular files are read: a FIFO or device behind a preset name could block or never end.
bool isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info;

    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return S_ISREG (info.st_mode);
   #endif
}

size_t skipPast (const char* text, size_t length, size_t from, const char* terminator)
{
    const auto terminatorLength = std::strlen (terminator);

    for (auto i = from; i + terminatorLength <= length; ++i)
        if (std::memcmp (text + i, terminator, terminatorLength) == 0)
            return i + terminatorLength;

    return length;
}

bool startsWith (const char* text, size_t length, size_t at, const char* prefix)
{
    const auto prefixLength = std::strlen (prefix);
    return at + prefixLength <= length && std::memcmp (text + at, prefix, prefixLength) == 0;
}
} // namespace

juce::File PresetReader::getPresetFile (const juce::File& presetFolder, const juce::String& presetName)
{
    return presetFolder.getChildFile (presetName + "." + fileExtension);
}

juce::ValueTree PresetReader::readPreset (const juce::File& presetFolder,
                                          const juce::String& presetName,
                                          juce::AudioProcessorValueTreeState& state)
{
    if (presetName.isEmpty()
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

    auto root = parseText (text);

    if (root == nullptr || ! hasStateType (*root, state))
        return {};

    auto tree = juce::ValueTree::fromXml (*root);

    if (! tree.isValid())
        return {};

    sanitise (tree, state);
    return tree;
}

bool PresetReader::readText (const juce::File& file, juce::String& text)
{
    if (! isRegularFile (file) || file.getSize() > maxTextBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (juce::pointer_sized_int) maxTextBytes + 1);

    if ((juce::int64) data.getSize() > maxTextBytes)
        return false;

    // UTF-8, or UTF-16 with its byte-order mark; a UTF-8 byte-order mark is dropped.
    text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    return true;
}

bool PresetReader::isSafeText (const juce::String& text)
{
    // Text parsed from memory cannot reach other files, so a document type is harmless;
    // only entity declarations (self-referring ones never end) are refused.
    if (text.containsIgnoreCase ("<!ENTITY"))
        return false;

    const auto* s = text.toRawUTF8();
    const auto length = std::strlen (s);
    int depth = 0;
    size_t i = 0;

    while (i < length)
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (s, length, i, "<!--"))            { i = skipPast (s, length, i + 4, "-->"); continue; }
        if (startsWith (s, length, i, "<![CDATA["))       { i = skipPast (s, length, i + 9, "]]>"); continue; }
        if (startsWith (s, length, i, "<?"))              { i = skipPast (s, length, i + 2, "?>");  continue; }
        if (startsWith (s, length, i, "<!"))              { i = skipPast (s, length, i + 2, ">");   continue; }

        if (startsWith (s, length, i, "</"))
        {
            --depth;
            i = skipPast (s, length, i + 2, ">");
            continue;
        }

        // A start tag: find its end outside quoted attribute values.
        char quote = 0;
        auto j = i + 1;

        for (; j < length; ++j)
        {
            const auto c = s[j];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
        }

        if (j >= length)
            break;

        if (s[j - 1] != '/' && ++depth > maxElementDepth)
            return false;

        i = j + 1;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> PresetReader::parseText (const juce::String& text)
{
    if (text.isEmpty() || ! isSafeText (text))
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

bool PresetReader::hasStateType (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& state)
{
    return root.getTagName().equalsIgnoreCase (state.state.getType().toString());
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

    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder, false, fileWildcard, juce::File::findFiles))
        names.add (entry.getFile().getFileNameWithoutExtension());

    names.sortNatural();
    return names;
}
} // namespace mrv
