#pragma once

#include "engine/Simd.h"

namespace vesklib
{

/** Even polynomial approximation of cos on 0..pi/2, evaluated in exactly this order.
    fastCos (0) is 1; at the float nearest pi/2 it leaves a residue of 5 * 2^-20. */
template <typename SampleType>
constexpr SampleType fastCos (SampleType t) noexcept
{
    const SampleType t2 = t * t;
    SampleType r = t2 * static_cast<SampleType> (0.03705f);
    r = r + static_cast<SampleType> (-0.4967f);
    r = r * t2;
    return r + static_cast<SampleType> (1);
}

/** The two gains of an equal-power crossfade at a position of 0..1: atStart is 1 at position 0
    and falls to the residue at 1, atEnd does the opposite. The angles are computed in double. */
template <typename SampleType>
struct EqualPowerGains
{
    SampleType atStart, atEnd;
};

template <typename SampleType>
EqualPowerGains<SampleType> equalPowerGains (SampleType position) noexcept
{
    constexpr double halfPi = 1.5707963267948966;
    const auto p = static_cast<double> (position);
    return { fastCos (static_cast<SampleType> (p * halfPi)), fastCos (static_cast<SampleType> ((1.0 - p) * halfPi)) };
}

/** equalPowerGains of numSamples positions, four at a time in vector lanes (the same values). */
inline void equalPowerGains (const float* position, float* atStart, float* atEnd, int numSamples) noexcept
{
    using simd::Double2;
    using simd::Float4;

    const Double2 halfPi = Double2::broadcast (1.5707963267948966), one = Double2::broadcast (1.0);
    const auto cosine = [] (Float4 t)
    {
        const Float4 t2 = t * t;
        return ((t2 * Float4::broadcast (0.03705f)) + Float4::broadcast (-0.4967f)) * t2 + Float4::broadcast (1.0f);
    };

    int n = 0;

    for (; n + 4 <= numSamples; n += 4)
    {
        const Float4 p = Float4::load (position + n);
        const Double2 low = p.lowToDouble(), high = p.highToDouble();
        cosine (Float4::fromDoubles (low * halfPi, high * halfPi)).store (atStart + n);
        cosine (Float4::fromDoubles ((one - low) * halfPi, (one - high) * halfPi)).store (atEnd + n);
    }

    for (; n < numSamples; ++n)
    {
        const auto gains = equalPowerGains (position[n]);
        atStart[n] = gains.atStart;
        atEnd[n] = gains.atEnd;
    }
}

} // namespace vesklib
