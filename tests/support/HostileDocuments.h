#pragma once

// Documents that crashed or hung the plug-in when JUCE's parser read them.

#include <string>
#include <vector>

namespace hostile
{
inline std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}

/** Deeper than JUCE's recursive parser gets on a thread's stack. */
constexpr int overflowingDepth = 200000;

/** Open elements deeper than the stack: JUCE's parser recurses once per element. */
inline std::string deepNesting (const std::string& root)
{
    return "<" + root + ">" + repeated ("<a>", overflowingDepth);
}

/** A quote inside a start tag hid every later tag from the old depth scan. */
inline std::string nestingBehindAQuote (const std::string& root = "Morvane", int depth = overflowingDepth)
{
    return "<" + root + "><x \"/>" + repeated ("<a>", depth);
}

/** The old scan skipped a DOCTYPE to its first '>' and let its counter go below zero, while JUCE's
    parser balances '<' and '>' inside it: the closing tags in there paid for later opens. */
inline std::string nestingPaidForInsideADoctype (const std::string& root = "Morvane", int depth = overflowingDepth)
{
    return "<!DOCTYPE " + root + " <" + repeated ("</a>", depth) + ">>" + "<" + root + ">" + repeated ("<a>", depth);
}

/** JUCE 7.0.5's parser loops for ever on text after a processing instruction inside an element. */
inline std::string instructionInsideAnElement (const std::string& root = "Morvane")
{
    return "<" + root + "><?x?>t</" + root + ">";
}

/** JUCE allocates a binary attribute's stated size before reading it; a negative one throws. */
inline std::string negativeBinarySize()
{
    return "<Morvane base64:x=\"-1.zzzz\"><PARAM id=\"Buffer_Size\" value=\"100.0\"/></Morvane>";
}

struct Document
{
    const char* name;
    std::string text;
};

inline std::vector<Document> documents()
{
    return { { "nesting behind a quote", nestingBehindAQuote() },
             { "nesting paid for inside a DOCTYPE", nestingPaidForInsideADoctype() },
             { "processing instruction inside an element", instructionInsideAnElement() },
             { "negative binary size", negativeBinarySize() } };
}
} // namespace hostile
