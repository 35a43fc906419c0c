/*
 * Checks BoundedXmlReader against JUCE's own parser in three ways. Text that JUCE's writer makes
 * from fixed and random trees must read into the same ValueTree that readWithJuce gives. Each size
 * limit must accept a document exactly at its value and refuse one a unit past it. A list of
 * malformed or unsupported documents must each come back as an invalid tree. The helpers write a
 * tree in both of JUCE's text formats and compare trees through treecompare::difference, whose
 * text goes into the failure message.
 */
#include <gtest/gtest.h>

#include "processor/BoundedXmlReader.h"
#include "processor/PluginProcessor.h"
#include "tests/support/StateTestSupport.h"
#include "tests/support/TreeComparison.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using mrv::BoundedXmlReader;
using treecompare::readWithJuce;

namespace
{
juce::ValueTree read (const std::string& text)
{
    // Passes the pointer and the size, not a C string, so a zero byte inside the text reaches the
    // parser instead of ending it.
    return BoundedXmlReader::parse (text.data(), text.size());
}

::testing::AssertionResult identical (const juce::ValueTree& a, const juce::ValueTree& b)
{
    // An empty difference means the trees match; otherwise the described difference is streamed
    // into the failure so gtest prints what differs.
    const auto d = treecompare::difference (a, b);
    return d.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << d;
}

// The two ways JUCE's writer writes a tree: a host state's single line, a preset file's indented lines.
std::string asHostStateText (const juce::ValueTree& tree)
{
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
}

std::string asPresetText (const juce::ValueTree& tree)
{
    return tree.createXml()->toString (juce::XmlElement::TextFormat()).toStdString();
}

// Builds text from raw code points, which is how non-characters such as 0xfffe get into a name
// without writing them as escaped UTF-8.
juce::String fromCodePoints (std::initializer_list<juce::juce_wchar> codePoints)
{
    juce::String text;

    for (auto c : codePoints)
        text += juce::String::charToString (c);

    return text;
}

// Covers every control code point from 1 to 31; 0 is left out because a juce::String ends at a
// zero character.
juce::String controlCharacters()
{
    juce::String text;

    for (juce::juce_wchar c = 1; c < 32; ++c)
        text += juce::String::charToString (c);

    return text;
}

// The root counts as level 1, so the loop adds depth - 1 nested "a" children. For example, depth 3
// gives Morvane > a > a. Reassigning the ValueTree handle moves down to the new child, and the
// root handle still reaches the whole chain.
juce::ValueTree nestedTree (int depth)
{
    juce::ValueTree root ("Morvane");
    auto tree = root;

    for (int i = 1; i < depth; ++i)
    {
        juce::ValueTree child ("a");
        tree.appendChild (child, nullptr);
        tree = child;
    }

    return root;
}

// Random trees of random text: every code point a juce::String can hold, controls and
// non-characters included, binary data, numbers, nesting and empty elements.
juce::String randomText (juce::Random& random)
{
    juce::String text;
    // Lengths run from 0 to 11, so empty values are produced too.
    const int length = random.nextInt (12);

    for (int i = 0; i < length; ++i)
    {
        juce::juce_wchar c = 0;

        // The five ranges are: controls 1 to 31, printable ASCII 32 to 126, 0x80 to 0xd7ff, 0xe000
        // to 0xffff, and 0x10000 to 0x10ffff. The surrogate block 0xd800 to 0xdfff is never
        // produced.
        switch (random.nextInt (5))
        {
            case 0:  c = (juce::juce_wchar) (1 + random.nextInt (31)); break;
            case 1:  c = (juce::juce_wchar) (32 + random.nextInt (95)); break;
            case 2:  c = (juce::juce_wchar) (0x80 + random.nextInt (0xd800 - 0x80)); break;
            case 3:  c = (juce::juce_wchar) (0xe000 + random.nextInt (0x10000 - 0xe000)); break;
            default: c = (juce::juce_wchar) (0x10000 + random.nextInt (0x100000)); break;
        }

        text += juce::String::charToString (c);
    }

    return text;
}

juce::ValueTree randomTree (juce::Random& random, int depth)
{
    // The names mix the characters a name may hold: letters, digits, underscore, colon, dot and
    // hyphen.
    static const char* const names[] = { "Morvane", "PARAM", "a", "x:y", "_b.c-d", "LONG_NAME_WITH_DIGITS_0123456789" };
    juce::ValueTree tree (names[random.nextInt (juce::numElementsInArray (names))]);
    // Each node gets 0 to 5 properties named p0 to p4, each of one of four kinds: random text, a
    // double in [-5000, 5000), an int, or a MemoryBlock of 0 to 39 random bytes.
    const int numProperties = random.nextInt (6);

    for (int i = 0; i < numProperties; ++i)
    {
        const juce::Identifier name ("p" + juce::String (i));

        switch (random.nextInt (4))
        {
            case 0:  tree.setProperty (name, randomText (random), nullptr); break;
            case 1:  tree.setProperty (name, random.nextDouble() * 1.0e4 - 5.0e3, nullptr); break;
            case 2:  tree.setProperty (name, random.nextInt(), nullptr); break;
            default:
            {
                juce::MemoryBlock data ((size_t) random.nextInt (40));
                random.fillBitsRandomly (data.getData(), data.getSize());
                tree.setProperty (name, data, nullptr);
                break;
            }
        }
    }

    // The root is at depth 1 and children are added only below depth 5, so a tree has at most five
    // levels. Each node gets 0 to 3 children, because nextInt (4) returns 0 to 3 and the loop runs
    // that many times.
    if (depth < 5)
        for (int i = random.nextInt (4); --i >= 0;)
            tree.appendChild (randomTree (random, depth + 1), nullptr);

    return tree;
}

// Each tree is checked in both the single-line and the indented format. ASSERT_TRUE returns from
// this helper on a refusal, so an invalid tree is never compared. Only the first 400 characters of
// the text go into the message.
void expectReadsAsJuceDoes (const juce::ValueTree& tree, const juce::String& name)
{
    for (const auto& text : { asHostStateText (tree), asPresetText (tree) })
    {
        const auto ours = read (text);
        ASSERT_TRUE (ours.isValid()) << name << ": refused\n" << text.substr (0, 400);
        EXPECT_TRUE (identical (ours, readWithJuce (text))) << name << "\n" << text.substr (0, 400);
    }
}
} // namespace

// Whatever JUCE's writer writes reads as JUCE's parser read it.
TEST (BoundedXmlReader, ReadsWhatJucesWriterWritesAsJuceDid)
{
    // Every parameter is moved off its default so the state holds varied numbers. The fixed seed 3
    // makes the parameter values and the 300 random trees the same on every run.
    MorvaneAudioProcessor processor;
    juce::Random random (3);

    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (random.nextFloat());

    // Each call takes a fresh copy of the processor's state, so the cases do not share one tree.
    auto withName = [&processor] (const juce::String& name)
    {
        auto state = processor.apvts.copyState();
        state.setProperty ("Preset_Name", name, nullptr);
        return state;
    };

    // 300 random bytes as a property value, which the writer writes as binary data.
    juce::MemoryBlock binary (300);
    random.fillBitsRandomly (binary.getData(), binary.getSize());

    auto extras = withName ("Extras");
    extras.setProperty ("Saved_By", "someone else", nullptr);
    extras.setProperty ("Blob", binary, nullptr);
    extras.appendChild (juce::ValueTree ("UNKNOWN").setProperty ("id", "Not_A_Parameter", nullptr), nullptr);

    // Forty attributes on one element, each value i * 1000.25; for example, attribute_3 holds
    // 3000.75.
    auto wide = juce::ValueTree ("Morvane");

    for (int i = 0; i < 40; ++i)
        wide.setProperty ("attribute_" + juce::String (i), juce::String (i * 1000.25), nullptr);

    const std::pair<const char*, juce::ValueTree> cases[] = {
        { "the processor's state", processor.apvts.copyState() },
        { "markup characters in the name", withName ("Tom & \"Jerry\" <live> 'take' ]]> -- ?>") },
        { "control characters in the name", withName (controlCharacters()) },
        { "tab and line ends in the name", withName ("a\tb\rc\nd\r\n") },
        { "letters beyond ASCII", withName (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80")) },
        { "non-characters", withName (fromCodePoints ({ 0xfffe, 0xffff, 0x10ffff, 0xfdd0 })) },
        { "empty name", withName ({}) },
        { "extra attributes, binary data and unknown children", extras },
        { "forty attributes on one element", wide },
        { "nested as deep as allowed", nestedTree (BoundedXmlReader::maxDepth) },
    };

    for (const auto& [name, tree] : cases)
        expectReadsAsJuceDoes (tree, name);

    // 300 random trees, all drawn from the one seeded generator after the fixed cases.
    for (int i = 0; i < 300; ++i)
        expectReadsAsJuceDoes (randomTree (random, 1), "random tree " + juce::String (i));
}

// Each maker returns a document whose measured quantity equals its argument. The test checks that
// each limit is inclusive: the value itself is accepted and one more is refused.
TEST (BoundedXmlReader, AcceptsUpToEachLimitAndRefusesPastIt)
{
    const auto repeated = [] (const std::string& piece, size_t times)
    {
        std::string text;

        for (size_t i = 0; i < times; ++i)
            text += piece;

        return text;
    };

    // Depth n is n opening tags followed by n closing tags.
    const auto nested = [&] (size_t depth) { return repeated ("<a>", depth) + repeated ("</a>", depth); };
    // The root counts as an element, so count elements are the root plus count - 1 empty children.
    const auto elements = [&] (size_t count) { return "<a>" + repeated ("<b/>", count - 1) + "</a>"; };
    // Attributes a0 to a(count - 1), each with an empty value, so only the attribute count grows.
    const auto attributes = [&] (size_t count)
    {
        std::string text ("<a");

        for (size_t i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"\"";

        return text + "/>";
    };
    const auto name = [&] (size_t length) { return "<" + repeated ("n", length) + "/>"; };
    const auto value = [&] (size_t length) { return "<a v=\"" + repeated ("v", length) + "\"/>"; };
    // Each "&amp;" decodes to one byte, so the decoded value is length bytes long while the raw
    // text is five times longer. This tests the limit on the decoded size, not the raw size.
    const auto escapedValue = [&] (size_t length) { return "<a v=\"" + repeated ("&amp;", length) + "\"/>"; };
    const auto text = [&] (size_t length) { return "<a>" + repeated ("t", length) + "</a>"; };
    const auto cdata = [&] (size_t length) { return "<a><![CDATA[" + repeated ("t", length) + "]]></a>"; };
    // The comment comes before the root, so the limit holds outside elements too.
    const auto comment = [&] (size_t length) { return "<!--" + repeated ("c", length) + "--><a/>"; };
    // Binary attributes declare their size before the data: a few bytes of text each, the sizes adding up.
    const auto binary = [] (size_t bytes)
    {
        std::string element ("<a");

        for (size_t i = 0; bytes > 0; ++i)
        {
            // The total is split across attributes of at most maxValueBytes each, so no single
            // value passes its own limit. For example, 2.5 times maxValueBytes gives three
            // attributes declaring max, max and half max. Each value holds only its size and the
            // dot, so the total is reached by the declarations alone.
            const auto size = std::min (bytes, BoundedXmlReader::maxValueBytes);
            element += " base64:b" + std::to_string (i) + "=\"" + std::to_string (size) + ".\"";
            bytes -= size;
        }

        return element + "/>";
    };
    // Builds a document of exactly length bytes: the root's 7 bytes of tags, filler comment lines,
    // then spaces to make up the rest. It needs length of at least 7.
    const auto document = [&] (size_t length)
    {
        const std::string root ("<a>"), close ("</a>");
        std::string body;

        // Each filler line is 57 bytes (4 + 49 + 3 + 1). Stopping once 60 more bytes would not fit
        // keeps the body within length - 7, so the space padding below is never negative.
        while (body.size() + 60 <= length - root.size() - close.size())
            body += "<!--" + repeated ("c", 49) + "-->\n";

        return root + body + repeated (" ", length - root.size() - close.size() - body.size()) + close;
    };

    struct Limit
    {
        const char* name;
        std::function<std::string (size_t)> make;
        size_t limit;
    };

    const Limit limits[] = {
        { "depth", nested, (size_t) BoundedXmlReader::maxDepth },
        { "elements", elements, (size_t) BoundedXmlReader::maxElements },
        { "attributes on one element", attributes, (size_t) BoundedXmlReader::maxAttributesPerElement },
        { "name length", name, BoundedXmlReader::maxNameBytes },
        { "attribute value", value, BoundedXmlReader::maxValueBytes },
        { "decoded attribute value", escapedValue, BoundedXmlReader::maxValueBytes },
        { "text", text, BoundedXmlReader::maxTextBytes },
        { "CDATA", cdata, BoundedXmlReader::maxTextBytes },
        { "comment", comment, BoundedXmlReader::maxTextBytes },
        { "document", document, BoundedXmlReader::maxDocumentBytes },
        { "binary data declared in all", binary, BoundedXmlReader::maxBinaryBytes },
    };

    // Both checks are needed because a reader that refused everything would pass the second one
    // alone.
    for (const auto& l : limits)
    {
        EXPECT_TRUE (read (l.make (l.limit)).isValid()) << l.name << " at the limit";
        EXPECT_FALSE (read (l.make (l.limit + 1)).isValid()) << l.name << " past the limit";
    }
}

TEST (BoundedXmlReader, RefusesWhatItDoesNotKnowToBeSafe)
{
    // Every entry must give an invalid tree, whether it is malformed or a valid XML form the
    // reader does not handle, such as DOCTYPE and entities. The zero-byte entry is built with an
    // explicit length of 5 so the zero byte stays in the text.
    const std::pair<const char*, std::string> refused[] = {
        { "empty", "" },
        { "only a declaration", "<?xml version=\"1.0\"?>" },
        { "DOCTYPE", "<!DOCTYPE a><a/>" },
        { "DOCTYPE declaring an entity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a v=\"&e;\"/>" },
        { "processing instruction before the root", "<?pi?><a/>" },
        { "processing instruction inside", "<a><?x?>t</a>" },
        { "declaration after a comment", "<!--c--><?xml version=\"1.0\"?><a/>" },
        { "undeclared entity", "<a v=\"&e;\"/>" },
        { "entity name in capitals", "<a v=\"&AMP;\"/>" },
        { "reference without its semicolon", "<a v=\"&amp\"/>" },
        { "character reference to 0", "<a v=\"&#0;\"/>" },
        { "character reference to a surrogate", "<a v=\"&#xD800;\"/>" },
        { "character reference past U+10FFFF", "<a v=\"&#x110000;\"/>" },
        { "character reference with a capital X", "<a v=\"&#X41;\"/>" },
        { "character reference with too many digits", "<a v=\"&#0000000000065;\"/>" },
        { "empty character reference", "<a v=\"&#;\"/>" },
        { "bad reference in text", "<a>&nope;</a>" },
        { "overlong UTF-8", "<a v=\"\xc0\x80\"/>" },
        { "UTF-8 surrogate", "<a v=\"\xed\xa0\x80\"/>" },
        { "UTF-8 past U+10FFFF", "<a v=\"\xf4\x90\x80\x80\"/>" },
        { "UTF-8 U+FFFF", "<a v=\"\xef\xbf\xbf\"/>" },
        { "stray continuation byte", "<a v=\"\x80\"/>" },
        { "truncated UTF-8 at the end", "<a/>\xe2\x82" },
        { "raw control character", "<a v=\"\x01\"/>" },
        { "zero byte", std::string ("<a/>\0", 5) },
        { "byte-order mark", "\xef\xbb\xbf<a/>" },
        { "mismatched end tag", "<a></b>" },
        { "unclosed element", "<a><b></b>" },
        { "end tag without a start", "</a>" },
        { "two roots", "<a/><b/>" },
        { "text after the root", "<a/>t" },
        { "text before the root", "t<a/>" },
        { "attributes without space between", "<a x=\"1\"y=\"2\"/>" },
        { "duplicate attribute", "<a x=\"1\" x=\"2\"/>" },
        { "binary attribute clashing with a plain one", "<a x=\"1\" base64:x=\"1.zz\"/>" },
        { "'<' in an attribute value", "<a x=\"<\"/>" },
        { "unquoted attribute value", "<a x=1/>" },
        { "unterminated attribute value", "<a x=\"1/>" },
        { "name starting with a digit", "<1a/>" },
        { "name beyond ASCII", "<a\xc3\xa9/>" },
        { "space after '<'", "< a/>" },
        { "unterminated comment", "<a><!-- c</a>" },
        { "unterminated CDATA", "<a><![CDATA[ c</a>" },
        { "binary attribute of negative size", "<a base64:x=\"-1.zzzz\"/>" },
        { "binary attribute of a huge size", "<a base64:x=\"2000000000.\"/>" },
        { "binary attribute without a name", "<a base64:=\"1.zz\"/>" },
    };

    for (const auto& [name, text] : refused)
        EXPECT_FALSE (read (text).isValid()) << name;
}

// Forms JUCE's writer never makes, read as JUCE read them.
TEST (BoundedXmlReader, ReadsOtherWellFormedDocumentsAsJuceDid)
{
    // Each document must be both accepted and read into the same tree as readWithJuce gives. Some
    // of them put in whitespace and comments where JUCE's writer does not, yet must still read the
    // same.
    const std::pair<const char*, std::string> accepted[] = {
        { "declaration after white space", "\r\n <?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a x=\"1\"/>" },
        { "comments, text and CDATA everywhere", "<!-- c --><a> t <!-- -- --><![CDATA[<b>&]]><b/> &amp;&#x41;&#65; </a><!-- after -->\n" },
        { "single quotes and spaced equals", "<a x = 'say \"hi\"' y\t=\r\n\"it's\"/>" },
        { "literal white space in a value", "<a x=\"one\ttwo\r\nthree\"/>" },
        { "every escape in a value", "<a x=\"&lt;&gt;&amp;&quot;&apos;&#x1F600;&#128512;&#9;&#000065;\"/>" },
        { "non-ASCII text as it stands", "<a x=\"Caf\xc3\xa9 \xf0\x9f\x98\x80\">\xe6\xbc\xa2</a>" },
        { "names with every name character", "<_a:b.c-d9 x:y_z.1-2=\"v\"><e/></_a:b.c-d9 >" },
        { "binary data", "<a base64:blob=\"3.zzz\" base64:nodot=\"zzz\"/>" },
    };

    for (const auto& [name, text] : accepted)
    {
        const auto ours = read (text);
        // ASSERT_TRUE ends the test at the first refusal, so later entries do not run after it.
        ASSERT_TRUE (ours.isValid()) << name;
        EXPECT_TRUE (identical (ours, readWithJuce (text))) << name;
    }
}
