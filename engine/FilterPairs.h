#pragma once

#include "engine/StateVariableFilter.h"

// The two effects' filter pairs run side by side, four filters in the lanes of one vector: each
// filter does, sample by sample, exactly the arithmetic of its own process(), so the output is
// the same to the bit. What depends only on a pair's cutoff buffer, the prewarped coefficients,
// is computed once for both channels of the pair.
namespace engine
{

// One effect's two filters (left, right) with the channels they filter in place, the cutoff
// buffer both read and the block's resonance (0..1) and mode.
struct FilterPair
{
    vesklib::StateVariableFilter<float>* filters[2];
    float* samples[2];
    const float* cutoffHz;
    float resonance;
    int mode;
};

// Filters numSamples of both pairs; second may be null for one pair alone.
void runFilterPairs (const FilterPair& first, const FilterPair* second, int numSamples) noexcept;

// The filters' saturation for four values at once, each lane the same float as
// StateVariableFilter::saturate gives.
void saturateFour (const float* in, float* out) noexcept;

// The coefficients of numSamples cutoffs, each the same as StateVariableFilter::coefficientsFor
// gives with the pair's damping, twoR and period.
void coefficientsForCutoffs (const float* cutoffHz, int numSamples, float damping, double twoR, double period,
                             float* g, float* h, float* gPlusTwoR) noexcept;

} // namespace engine
