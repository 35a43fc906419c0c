/*
 * Converts the processor's state bytes to and from the single text property the LV2 state stores:
 * encode hands off to JUCE's base-64 writer, and decode checks the text's whole shape before
 * JUCE's reader is allowed to allocate anything.
 */
#include "lv2/Lv2StateString.h"

#include <algorithm>
#include <cstring>

juce::String Lv2StateString::encode (const juce::MemoryBlock& state)
{
    return state.toBase64Encoding();
}

bool Lv2StateString::decode (const char* text, size_t size, juce::MemoryBlock& state)
{
    static constexpr char digits[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    constexpr uint64_t maxStateSize = 1u << 30;

    if (text == nullptr)
        return false;

    // Only the text before the first NUL counts, so no NUL reaches strchr below, where it would
    // match the alphabet's terminator.
    const auto length = strnlen (text, size);
    const auto* end = text + length;
    const auto* dot = std::find (text, end, '.');

    // A dot is needed, with at least one digit before it; ten digits at most keeps the decimal
    // loop below far from overflowing 64 bits.
    if (dot == text || dot == end || dot - text > 10)
        return false;

    uint64_t numBytes = 0;

    for (const auto* c = text; c != dot; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;

        numBytes = numBytes * 10 + (uint64_t) (*c - '0');
    }

    const auto numDigits = (uint64_t) (end - (dot + 1));

    // Each digit carries six bits, so the count rounds up: 4 bytes need (32 + 5) / 6 = 6 digits
    // and 3 bytes need 29 / 6 = 4.
    if (numBytes > maxStateSize || numDigits != (numBytes * 8 + 5) / 6)
        return false;

    for (const auto* c = dot + 1; c != end; ++c)
        if (std::strchr (digits, *c) == nullptr)
            return false;

    juce::MemoryBlock decoded;

    // JUCE's reader gets the same prefix that was checked, and the size it yields must match the
    // declared one.
    if (! decoded.fromBase64Encoding (juce::String (text, length)) || decoded.getSize() != numBytes)
        return false;

    state = std::move (decoded);
    return true;
}
