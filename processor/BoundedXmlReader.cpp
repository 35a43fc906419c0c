/*
 * Turns a size-limited XML document into a juce::ValueTree in the form juce::ValueTree::createXml
 * writes, and refuses the whole document on the first thing it does not accept. parse first checks
 * every byte as strict XML UTF-8; then one Parser walks the text once with a pointer, keeping a
 * stack of open elements whose end tags must match their names. Each element becomes a tree and
 * each attribute a property, with base64 attributes decoded into binary data, while text, comments
 * and CDATA are checked and dropped. Every failure returns an invalid ValueTree, and limits on
 * depth, counts and sizes bound the work.
 */
#include "processor/BoundedXmlReader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mrv
{
namespace
{
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ASCII names only: JUCE's parser decides about other letters by the C library's locale.
bool isNameStart (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isSurrogate (std::uint32_t c) noexcept { return c >= 0xd800 && c <= 0xdfff; }

// Strict UTF-8 of characters XML allows as they stand: no NUL or other C0 control but tab,
// line feed and carriage return, no overlong form, no surrogate, nothing past U+10FFFF,
// neither U+FFFE nor U+FFFF. Checked whole before anything decodes a byte of it.
bool isXmlUtf8 (const unsigned char* s, std::size_t n) noexcept
{
    std::size_t i = 0;

    while (i < n)
    {
        const auto lead = s[i];

        if (lead < 0x80)
        {
            if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r')
                return false;

            ++i;
            continue;
        }

        std::size_t extra;
        std::uint32_t c, smallest;

        // Lead bytes 0xc0 and 0xc1 could only begin overlong two-byte forms, and 0xf5 and above
        // would pass U+10FFFF, so they are refused here; the mask keeps the lead byte's payload
        // bits.
        if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; c = lead & 0x1fu; smallest = 0x80; }
        else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; c = lead & 0x0fu; smallest = 0x800; }
        else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; c = lead & 0x07u; smallest = 0x10000; }
        else return false;

        // A three-byte form (extra 2) with only two bytes left, where n - i = 2, is cut short and
        // refused.
        if (n - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = s[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            c = (c << 6) | (next & 0x3fu);
        }

        // Example: E0 80 80 decodes to 0, below its smallest value 0x800, so it is an overlong
        // NUL; ED A0 80 decodes to U+D800, a surrogate. Both are refused.
        if (c < smallest || c > 0x10ffff || isSurrogate (c) || c == 0xfffe || c == 0xffff)
            return false;

        i += extra + 1;
    }

    return true;
}

void appendUtf8 (std::string& out, std::uint32_t c)
{
    // readReference passes only code points from 1 to U+10FFFF that are not surrogates; for
    // example, U+20AC takes the three-byte branch and gives E2 82 AC.
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

int digitValue (char c, bool hex) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';

    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;

    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;

    return -1;
}

// The size in front of the dot of JUCE's base64 form: plain digits, small enough to allocate.
bool isBoundedBinarySize (const juce::String& digits)
{
    // At most six digits means at most 999999, so getIntValue cannot overflow; a sign, a space or
    // an empty size in front of the dot is refused.
    if (digits.isEmpty() || digits.length() > 6 || ! digits.containsOnly ("0123456789"))
        return false;

    return (std::size_t) digits.getIntValue() <= BoundedXmlReader::maxValueBytes;
}

class Parser
{
public:
    Parser (const char* text, std::size_t size) noexcept : p (text), end (text + size) {}

    juce::ValueTree parseDocument()
    {
        skipWhitespace();

        // Only "<?xml" followed by white space counts as the declaration, and its content is
        // skipped unread up to "?>" within 256 bytes; any other "<?" then fails isAtStartTag, and
        // the document is refused.
        if (startsWith ("<?xml") && end - p > 5 && isSpace (p[5]))
        {
            p += 5;

            if (! skipPast ("?>", maxDeclarationBytes))
                return {};
        }

        if (! skipMisc() || ! isAtStartTag())
            return {};

        // The root is read alone; open holds the elements whose end tag is still due, and the loop
        // ends when the root's end tag pops it, or never starts for an empty root such as "<a/>".
        OpenElement root;
        bool isEmpty = false;

        if (! readStartTag (root, isEmpty))
            return {};

        std::vector<OpenElement> open;

        // OpenElement holds a ValueTree handle, so the copy on the stack shares root's tree, and
        // children appended through the stack end up under root.tree.
        if (! isEmpty)
            open.push_back (root);

        while (! open.empty())
        {
            if (p >= end)
                return {};

            if (*p != '<')
            {
                if (! skipText())
                    return {};
            }
            else if (startsWith ("</"))
            {
                if (! readEndTag (open.back()))
                    return {};

                open.pop_back();
            }
            else if (startsWith ("<!--"))
            {
                p += 4;

                if (! skipPast ("-->", BoundedXmlReader::maxTextBytes))
                    return {};
            }
            else if (startsWith ("<![CDATA["))
            {
                p += 9;

                if (! skipPast ("]]>", BoundedXmlReader::maxTextBytes))
                    return {};
            }
            else
            {
                OpenElement child;

                // With maxDepth elements open, one more start tag is refused; anything else at '<'
                // that is not a name start, such as "<!DOCTYPE" or "<?pi?>", is refused as well.
                if ((int) open.size() >= BoundedXmlReader::maxDepth || ! isAtStartTag() || ! readStartTag (child, isEmpty))
                    return {};

                // Appended once its tag and attributes have been read; an empty child is not
                // pushed and takes no end tag.
                open.back().tree.appendChild (child.tree, nullptr);

                if (! isEmpty)
                    open.push_back (child);
            }
        }

        // After the root only white space and comments may follow; any other byte, such as a
        // second root, is refused.
        if (! skipMisc() || p != end)
            return {};

        return root.tree;
    }

private:
    struct OpenElement
    {
        juce::ValueTree tree;
        // Points into the input text, so readEndTag can compare the end tag's bytes without a
        // copy.
        const char* name = nullptr;
        std::size_t nameLength = 0;
    };

    static constexpr std::size_t maxDeclarationBytes = 256;

    bool startsWith (const char* prefix) const noexcept
    {
        const auto length = std::strlen (prefix);
        return (std::size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
    }

    bool isAtStartTag() const noexcept { return end - p >= 2 && p[0] == '<' && isNameStart (p[1]); }

    bool skipWhitespace() noexcept
    {
        const auto* start = p;

        while (p < end && isSpace (*p))
            ++p;

        return p != start;
    }

    // Moves past the terminator when it comes within the limit.
    bool skipPast (const char* terminator, std::size_t limit) noexcept
    {
        const auto length = std::strlen (terminator);

        // The terminator must fit before end and begin at most limit bytes after p; one that
        // begins further on is not found.
        for (const auto* q = p; (std::size_t) (end - q) >= length && (std::size_t) (q - p) <= limit; ++q)
        {
            if (std::memcmp (q, terminator, length) == 0)
            {
                p = q + length;
                return true;
            }
        }

        return false;
    }

    // White space and comments around the root; false for an unterminated comment.
    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipWhitespace();

            if (! startsWith ("<!--"))
                return true;

            p += 4;

            if (! skipPast ("-->", BoundedXmlReader::maxTextBytes))
                return false;
        }
    }

    bool readName (const char*& name, std::size_t& length) noexcept
    {
        name = p;

        if (p >= end || ! isNameStart (*p))
            return false;

        while (p < end && isNameChar (*p))
            ++p;

        length = (std::size_t) (p - name);
        return length <= BoundedXmlReader::maxNameBytes;
    }

    // At '&': one of the five predefined entities or a character reference to any code point
    // but 0 and the surrogates, within the digits JUCE's parser reads. Appends what it stands for.
    bool readReference (std::string* out)
    {
        static const struct { const char* name; char value; } entities[] = {
            { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' },
        };

        for (const auto& entity : entities)
        {
            if (startsWith (entity.name))
            {
                p += std::strlen (entity.name);

                if (out != nullptr)
                    *out += entity.value;

                return true;
            }
        }

        if (! startsWith ("&#"))
            return false;

        p += 2;
        const bool hex = p < end && *p == 'x';
        // Only a lowercase 'x' marks hex. The digit count also limits leading zeros:
        // "&#x000000041;" has nine hex digits and is refused.
        const int maxDigits = hex ? 8 : 12;

        if (hex)
            ++p;

        std::uint32_t c = 0;
        int digits = 0;

        for (; p < end && *p != ';'; ++p)
        {
            const auto digit = digitValue (*p, hex);

            if (digit < 0 || ++digits > maxDigits)
                return false;

            c = c * (hex ? 16u : 10u) + (std::uint32_t) digit;

            // Checked after every digit, so c never overflows 32 bits; "&#1114112;" reaches
            // 0x110000 at its last digit and is refused.
            if (c > 0x10ffff)
                return false;
        }

        // Refused: no ';' before end, no digits ("&#;" or "&#x;"), a reference to 0, or a
        // reference to a surrogate.
        if (p >= end || digits == 0 || c == 0 || isSurrogate (c))
            return false;

        ++p;

        if (out != nullptr)
            appendUtf8 (*out, c);

        return true;
    }

    bool readAttributeValue (std::string& value)
    {
        // The caller has checked that p is at a quote; the value ends only at the same quote, so
        // the other kind may appear inside it.
        const auto quote = *p++;

        while (p < end && *p != quote)
        {
            if (*p == '<')
                return false;

            if (*p == '&')
            {
                if (! readReference (&value))
                    return false;
            }
            else
            {
                value += *p++;
            }

            // Checked after each character or reference, on the decoded UTF-8, so the limit counts
            // bytes, not characters.
            if (value.size() > BoundedXmlReader::maxValueBytes)
                return false;
        }

        if (p >= end)
            return false;

        ++p;
        return true;
    }

    bool addProperty (juce::ValueTree& element, const juce::String& name, const juce::String& text)
    {
        juce::Identifier id (name);
        juce::var value (text);

        // Binary data, in the form juce::ValueTree::createXml writes it. The size is declared in
        // front of the data, so a few bytes of text can ask for a whole block: the document's
        // binary attributes share one budget.
        if (name.startsWith ("base64:") && text.containsChar ('.'))
        {
            // For base64:blob="12.…", 12 bytes are counted against the shared budget before
            // anything is decoded, and the data is stored as "blob". A bare "base64:" name is
            // refused, and a value with no dot stays text under the full name.
            const auto digits = text.upToFirstOccurrenceOf (".", false, false);

            if (name.length() == 7 || ! isBoundedBinarySize (digits))
                return false;

            binaryBytes += (std::size_t) digits.getIntValue();

            if (binaryBytes > BoundedXmlReader::maxBinaryBytes)
                return false;

            juce::MemoryBlock data;
            data.fromBase64Encoding (text);
            id = name.substring (7);
            value = data;
        }

        // Duplicate names are refused, including a decoded "base64:x" next to a plain "x" on the
        // same element.
        if (element.hasProperty (id))
            return false;

        element.setProperty (id, value, nullptr);
        return true;
    }

    bool readStartTag (OpenElement& element, bool& isEmpty)
    {
        ++p;

        // numElements counts every element in the document, root included, so maxElements bounds
        // the whole tree.
        if (! readName (element.name, element.nameLength) || ++numElements > BoundedXmlReader::maxElements)
            return false;

        element.tree = juce::ValueTree (juce::Identifier (juce::String::fromUTF8 (element.name, (int) element.nameLength)));

        for (int numAttributes = 0;; ++numAttributes)
        {
            // An attribute must follow white space: <a b="1"c="2"> is refused at c.
            const bool spaced = skipWhitespace();

            if (startsWith ("/>") || startsWith (">"))
            {
                isEmpty = *p == '/';
                p += isEmpty ? 2 : 1;
                return true;
            }

            const char* name = nullptr;
            std::size_t nameLength = 0;

            if (! spaced || numAttributes >= BoundedXmlReader::maxAttributesPerElement || ! readName (name, nameLength))
                return false;

            skipWhitespace();

            if (! startsWith ("="))
                return false;

            ++p;
            skipWhitespace();

            if (p >= end || (*p != '"' && *p != '\''))
                return false;

            std::string value;

            if (! readAttributeValue (value)
                || ! addProperty (element.tree,
                                  juce::String::fromUTF8 (name, (int) nameLength),
                                  juce::String::fromUTF8 (value.data(), (int) value.size())))
                return false;
        }
    }

    bool readEndTag (const OpenElement& element) noexcept
    {
        p += 2;
        const char* name = nullptr;
        std::size_t nameLength = 0;

        // The end tag must repeat the open element's name byte for byte; white space is allowed
        // only before '>'.
        if (! readName (name, nameLength)
            || nameLength != element.nameLength
            || std::memcmp (name, element.name, nameLength) != 0)
            return false;

        skipWhitespace();

        if (! startsWith (">"))
            return false;

        ++p;
        return true;
    }

    // Text between tags: checked, bounded and dropped, as juce::ValueTree::fromXml drops it.
    bool skipText()
    {
        const auto* start = p;

        while (p < end && *p != '<')
        {
            if (*p == '&')
            {
                if (! readReference (nullptr))
                    return false;
            }
            else
            {
                ++p;
            }

            // Measured from the start of this run of text, so each run between tags has its own
            // maxTextBytes budget.
            if ((std::size_t) (p - start) > BoundedXmlReader::maxTextBytes)
                return false;
        }

        return true;
    }

    const char* p;
    const char* const end;
    int numElements = 0;
    std::size_t binaryBytes = 0;
};
} // namespace

juce::ValueTree BoundedXmlReader::parse (const char* utf8, std::size_t numBytes)
{
    // A null pointer, an oversized document or any bytes isXmlUtf8 refuses give an invalid
    // ValueTree before the parser runs, so the parser only ever reads checked UTF-8.
    if (utf8 == nullptr || numBytes > maxDocumentBytes
        || ! isXmlUtf8 (reinterpret_cast<const unsigned char*> (utf8), numBytes))
        return {};

    return Parser (utf8, numBytes).parseDocument();
}
} // namespace mrv
