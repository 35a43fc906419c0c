/*
 * Turns a tempo-division index into its display name; the static_assert ties the table's length to
 * syncRatios, so a ratio added without a name fails to compile.
 */
#include "SyncTranslator.h"

juce::String SyncTranslator::syncEnumToString (int index)
{
    static constexpr const char* names[] {
        "8 BARS", "4 BARS", "2 BARS", "1 BAR",
        "1/2D",   "1/2",    "1/2T",
        "1/4D",   "1/4",    "1/4T",
        "1/8D",   "1/8",    "1/8T",
        "1/16D",  "1/16",   "1/16T",
        "1/32D",  "1/32",   "1/32T",
        "1/64D",  "1/64",   "1/64T",
        "1/128D", "1/128",  "1/128T"
    };

    static_assert (std::size (names) == syncRatios.size());

    // Index -1 or 25 yields an empty string.
    if (index < 0 || index >= (int) std::size (names))
        return {};

    return names[index];
}
