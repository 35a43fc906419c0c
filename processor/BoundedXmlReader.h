#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace mrv
{
/**
    Turns XML from outside (host states, preset files) into a ValueTree in one pass, without
    recursion and within fixed bounds, so no document can exhaust the stack, loop or read past
    its bytes.

    It accepts well-formed UTF-8 XML: an optional XML declaration, comments, one root element
    with attributes, nested elements, text and CDATA. It refuses a DOCTYPE (and with it every
    entity declaration), processing instructions other than the declaration, references other
    than the five predefined entities and character references, and anything past the limits.

    For every document it accepts, the tree is the one juce::ValueTree::fromXml builds from
    juce::XmlDocument's parse of the same text: the tag is the type, the attributes are the
    properties in their order (a "base64:" attribute becomes binary data under the rest of its
    name), character references may name any code point (JUCE's writer escapes control
    characters that way), attribute values keep their white space, and text is dropped.
*/
class BoundedXmlReader
{
public:
    static constexpr std::size_t maxDocumentBytes = 4 * 1024 * 1024;
    static constexpr int maxDepth = 64;
    static constexpr int maxElements = 10000;
    static constexpr int maxAttributesPerElement = 256;
    static constexpr std::size_t maxNameBytes = 256;
    static constexpr std::size_t maxValueBytes = 64 * 1024;  // one attribute value, decoded
    static constexpr std::size_t maxTextBytes = 64 * 1024;   // one run of text, CDATA or comment
    static constexpr std::size_t maxBinaryBytes = maxDocumentBytes; // all binary attributes of a document, decoded

    /** The root element as a tree, or an invalid tree when the text is refused. */
    static juce::ValueTree parse (const char* utf8, std::size_t numBytes);
};
} // namespace mrv
