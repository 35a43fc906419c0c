// libFuzzer target for the bounded XML reader: no input may crash it, hang it or trip a
// sanitizer, and whatever it accepts must read exactly as JUCE's parser reads it (JUCE's parser
// only ever sees text the reader accepted).

#include "processor/BoundedXmlReader.h"
#include "tests/support/TreeComparison.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    const auto tree = mrv::BoundedXmlReader::parse (text, size);

    if (tree.isValid())
    {
        const auto difference = treecompare::difference (tree, treecompare::readWithJuce (std::string (text, size)));

        if (! difference.empty())
        {
            std::fprintf (stderr, "read differently from JUCE's parser: %s\n", difference.c_str());
            __builtin_trap();
        }
    }

    return 0;
}
