#pragma once

#include <juce_graphics/juce_graphics.h>

/** Named colours of the patch points and the preset menu, beside the palette. */
struct TWColours
{
    static inline const juce::Colour brightBlue { 0xFF00A8FF };
    static inline const juce::Colour darkGrey { 0xFF373B3E };
    static inline const juce::Colour lightGrey { 0xFFBEC8D1 };
};
