#pragma once

#include <array>
#include <juce_core/juce_core.h>

// Tempo divisions 0..24, "8 BARS" to "1/128T".
class SyncTranslator
{
public:
    SyncTranslator() = delete;

    // Name of a division; empty for an index outside 0..24.
    static juce::String syncEnumToString (int index);
};

// Cycles per four-beat bar for each division, indexed like syncEnumToString.
inline constexpr std::array<float, 25> syncRatios {
    0.125f, 0.25f, 0.5f, 1.0f,      // 8 BARS, 4 BARS, 2 BARS, 1 BAR
    3.0f,   2.0f,  1.5f,            // 1/2D, 1/2, 1/2T
    6.0f,   4.0f,  3.0f,            // 1/4D, 1/4, 1/4T
    12.0f,  8.0f,  6.0f,            // 1/8D, 1/8, 1/8T
    24.0f,  16.0f, 12.0f,           // 1/16D, 1/16, 1/16T
    48.0f,  32.0f, 24.0f,           // 1/32D, 1/32, 1/32T
    96.0f,  64.0f, 48.0f,           // 1/64D, 1/64, 1/64T
    192.0f, 128.0f, 96.0f           // 1/128D, 1/128, 1/128T
};
