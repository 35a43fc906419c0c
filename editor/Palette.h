#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mrv
{
/** The editor's shared colours. Hold it through juce::SharedResourcePointer<mrv::Palette>:
    the first holder builds it, the last one frees it. The entries never change once built. */
struct Palette
{
    juce::Colour backgroundColour { 0xFF212121 };
    juce::Colour panelColour { 0xFF191919 };
    juce::Colour textColour { 0xFFFFFFFF };
    juce::Colour effectKnobColour { 0xFF1DAAFC };
    juce::Colour outputKnobColour { 0xFF1DAAFC };
    juce::Colour lfoKnobColour { 0xFF1DAAFC };
    juce::Colour modDepthColour { 0xFFB3C2F2 };
    juce::Colour cableColour { 0xFFC600FF };
    juce::Colour syncOnColour { 0xFF21FF6F };
    juce::Colour modDepthIdleColour { juce::Colours::white.withMultipliedBrightness (0.5f) };
};
} // namespace mrv
