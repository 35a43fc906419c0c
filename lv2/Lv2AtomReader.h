#pragma once

#include <juce_core/juce_core.h>

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include "lv2/Lv2PlayHead.h"

#include <cstdint>

/**
    Reads what hosts send in atoms, trusting no size: every event and every property is read only
    when it lies wholly within the atom that encloses it, and a walk stops at the first one that
    does not. Allocation-free: the audio thread's.
*/
class Lv2AtomReader
{
public:
    explicit Lv2AtomReader (const LV2_URID_Map& map);

    /** Calls fn (frame, body) for each event of a sequence, in order, while they lie within it. */
    template <typename Fn>
    void forEachEvent (const LV2_Atom_Sequence* sequence, Fn&& fn) const noexcept
    {
        if (sequence == nullptr || sequence->atom.type != atomSequence || sequence->atom.size < sizeof (LV2_Atom_Sequence_Body))
            return;

        const auto size = (uint64_t) sequence->atom.size;
        const auto* body = reinterpret_cast<const uint8_t*> (&sequence->body);
        uint64_t offset = sizeof (LV2_Atom_Sequence_Body);

        while (offset + sizeof (LV2_Atom_Event) <= size)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body + offset);

            if ((uint64_t) event->body.size > size - offset - sizeof (LV2_Atom_Event))
                return;

            fn (event->time.frames, event->body);
            offset += padded (sizeof (LV2_Atom_Event) + (uint64_t) event->body.size);
        }
    }

    /** A number of any of the atom's numeric types, read from `size` bytes at `data`. */
    juce::Optional<double> readNumber (LV2_URID type, const void* data, uint64_t size) const noexcept;

    /** The fields of a time:Position object; false when the atom is none. */
    bool readPosition (const LV2_Atom& atom, Lv2PlayHead::Position& position) const noexcept;

    /** An atom's length rounded up to the next 8 bytes, without overflow. */
    static uint64_t padded (uint64_t size) noexcept { return (size + 7) & ~(uint64_t) 7; }

private:
    LV2_URID map (const char* uri) const { return mapFeature.map (mapFeature.handle, uri); }

    const LV2_URID_Map mapFeature;

public:
    const LV2_URID atomSequence, atomObject, atomBlank, atomFloat, atomDouble, atomInt, atomLong;
    const LV2_URID timePosition, timeBpm, timeSpeed, timeBar, timeBarBeat, timeBeat, timeBeatsPerBar,
                   timeBeatUnit, timeFrame;
};
