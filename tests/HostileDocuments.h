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

/** A quote inside a start tag hid every later tag from the old depth scan. */
inline std::string nestingBehindAQuote()
{
    return "<Morvane><x \"/>" + repeated ("<a>", overflowingDepth);
}

/** The old scan skipped a DOCTYPE to its first '>' and let its counter go below zero, while JUCE's
    parser balances '<' and '>' inside it: the closing tags in there paid for later opens. */
inline std::string nestingPaidForInsideADoctype()
{
    return "<!DOCTYPE Morvane <" + repeated ("</a>", overflowingDepth) + ">>" + "<Morvane>" + repeated ("<a>", overflowingDepth);
}

/** JUCE 7.0.5's parser loops for ever on text after a processing instruction inside an element. */
inline std::string instructionInsideAnElement()
{
    return "<Morvane><?x?>t</Morvane>";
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
