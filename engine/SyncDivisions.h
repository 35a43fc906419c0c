#pragma once

#include <array>

// Tempo divisions 0..24, "8 BARS" to "1/128T": the cycles per four-beat bar of each.
// Dotted entries carry 1.5 times, triplets 0.75 times their straight neighbour's ratio.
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

inline constexpr int lastSyncDivision = (int) syncRatios.size() - 1;

// Length of one four-beat bar in ms at a tempo in bpm, in single precision.
inline float barMs (float bpm) noexcept
{
    return (60000.0f / bpm) * 4.0f;
}

// Length of one division in ms, given the bar's; an index outside the table counts as one bar.
inline float divisionMs (int index, float barLengthMs) noexcept
{
    const float ratio = (index >= 0 && index <= lastSyncDivision) ? syncRatios[(size_t) index] : 1.0f;
    return barLengthMs / ratio;
}

// Length of one division in ms at a tempo in bpm.
inline float syncPeriodMs (int index, float bpm) noexcept
{
    return divisionMs (index, barMs (bpm));
}
