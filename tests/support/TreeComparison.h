#pragma once

// Compares what the bounded reader builds with what JUCE's parser and fromXml built
// (the tests and the reader's fuzzer).

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <string>

namespace treecompare
{
// What the plug-in read before: JUCE's parser, then fromXml. Only ever given text that the bounded
// reader accepted: JUCE's parser is not safe on anything else.
inline juce::ValueTree readWithJuce (const std::string& text)
{
    if (auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (text.data(), (int) text.size())))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

inline bool sameValue (const juce::var& a, const juce::var& b)
{
    // Binary data compared here: JUCE's own comparison passes null to memcmp for empty blocks.
    if (a.isBinaryData() || b.isBinaryData())
    {
        const auto* x = a.getBinaryData();
        const auto* y = b.getBinaryData();
        return x != nullptr && y != nullptr && x->getSize() == y->getSize()
               && (x->isEmpty() || std::memcmp (x->getData(), y->getData(), x->getSize()) == 0);
    }

    return a.equalsWithSameType (b);
}

// The first difference between two trees: type, properties in order (values of the same kind),
// children; empty when they are the same.
inline std::string difference (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return "one tree is invalid";

    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() || a.getNumChildren() != b.getNumChildren())
        return (a.getType().toString() + " differs from " + b.getType().toString()).toStdString();

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);

        if (name != b.getPropertyName (i) || ! sameValue (a[name], b[name]))
            return "property " + std::to_string (i) + " (" + name.toString().toStdString() + ") differs";
    }

    for (int i = 0; i < a.getNumChildren(); ++i)
        if (auto d = difference (a.getChild (i), b.getChild (i)); ! d.empty())
            return d;

    return {};
}
} // namespace treecompare
