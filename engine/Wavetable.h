#pragma once

#include <vector>

namespace vesklib
{

// One cycle of a waveform.
template <typename FloatType>
struct Wavetable
{
    static constexpr int defaultSize = 1024;

    explicit Wavetable (int size = defaultSize) : samples ((size_t) size, FloatType (0)) {}

    std::vector<FloatType> samples;
};

} // namespace vesklib
