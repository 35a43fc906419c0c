#pragma once

// Bit-for-bit comparison of floats, for results that must be exactly another's: 0 and -0, or two
// NaNs with different payloads, differ here.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bitexact
{
inline std::uint32_t bitsOf (float v)
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

/** Bit-for-bit equality of numSamples samples; stops at the first that differs. */
inline void expectSameSamples (const float* actual, const float* expected, std::size_t numSamples)
{
    for (std::size_t n = 0; n < numSamples; ++n)
        ASSERT_EQ (bitsOf (actual[n]), bitsOf (expected[n])) << "sample " << n << " of " << numSamples;
}

inline void expectSameSamples (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    expectSameSamples (actual.data(), expected.data(), actual.size());
}
} // namespace bitexact
