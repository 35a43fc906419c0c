#pragma once

#include <juce_core/juce_core.h>

#include "engine/SyncDivisions.h"

// Names of the tempo divisions 0..24, "8 BARS" to "1/128T"; their ratios are syncRatios.
class SyncTranslator
{
public:
    SyncTranslator() = delete;

    // Name of a division; empty for an index outside 0..24.
    static juce::String syncEnumToString (int index);
};
