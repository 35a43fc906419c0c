/*
 * Checks at compile time that the strip places and the cord places each cover 0 to
 * numPatchbayTargets-1 exactly once. It also implements the target ID and LFO-use queries.
 */
#include "processor/ModulationTargets.h"

namespace mrv
{
namespace
{
// Every patchbay place is taken by exactly one target.
template <int ModulationTarget::* place>
constexpr bool placesAreUnique()
{
    std::array<int, numPatchbayTargets> seen {};

    // For example, a second target at place 4 finds seen[4] already 1 and fails. A place no target
    // takes leaves a count of 0 and fails in the loop below.
    for (const auto& target : modulationTargets)
        if (const int at = target.*place; at >= 0)
            if (at >= numPatchbayTargets || seen[(size_t) at]++ > 0)
                return false;

    for (const int count : seen)
        if (count != 1)
            return false;

    return true;
}

static_assert (placesAreUnique<&ModulationTarget::patchbayIndex>());
static_assert (placesAreUnique<&ModulationTarget::cordIndex>());
} // namespace

juce::String ModulationTarget::baseID (const ParameterUIDS& ids) const
{
    return lfoIndex < 0 ? ids.*id : createLFOParameterUID (ids.*id, lfoIndex);
}

bool isLFOInUse (MorvaneAudioProcessor& processor, int lfoIndex)
{
    if (! juce::isPositiveAndBelow (lfoIndex, (int) processor.lfoParameters.size()))
        return false;

    // Sources count LFOs from 1 because 0 means none, so LFO index 2 is source 3.
    const int source = lfoIndex + 1;

    for (const int i : patchbayTargetOrder)
        if (modulationTargets[(size_t) i].slots (processor).blockSource.load (std::memory_order_relaxed) == source)
            return true;

    return false;
}

} // namespace mrv
