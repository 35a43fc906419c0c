#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/**
    The plug-in's state as the LV2 state keeps it: one string property, JUCE's base-64 text of the
    bytes getStateInformation writes (the size in decimal, a dot and the digits).
*/
class Lv2StateString
{
public:
    static juce::String encode (const juce::MemoryBlock& state);

    /** Decodes a text of exactly the shape encode writes: a size of at most 10 digits and 1 GB, exactly
        the digits that size needs, each one of JUCE's alphabet, up to the first NUL or `size`. Anything
        else is refused before any memory is sized from it. */
    static bool decode (const char* text, size_t size, juce::MemoryBlock& state);
};
