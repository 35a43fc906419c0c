/*
 * Reads host transport data from LV2 atoms. The URIDs of the atom and time types are mapped once,
 * in the constructor. readPosition checks that an atom is a time:Position object, walks its
 * properties, and uses readNumber to turn each value of a known numeric type into a finite double.
 * Properties that are absent or unreadable leave the matching Position field unchanged.
 */
#include "lv2/Lv2AtomReader.h"

#include <lv2/time/time.h>

#include <cmath>
#include <cstring>

Lv2AtomReader::Lv2AtomReader (const LV2_URID_Map& m)
    : mapFeature (m),
      atomSequence (map (LV2_ATOM__Sequence)),
      atomObject (map (LV2_ATOM__Object)),
      atomBlank (map (LV2_ATOM__Blank)),
      atomFloat (map (LV2_ATOM__Float)),
      atomDouble (map (LV2_ATOM__Double)),
      atomInt (map (LV2_ATOM__Int)),
      atomLong (map (LV2_ATOM__Long)),
      timePosition (map (LV2_TIME__Position)),
      timeBpm (map (LV2_TIME__beatsPerMinute)),
      timeSpeed (map (LV2_TIME__speed)),
      timeBar (map (LV2_TIME__bar)),
      timeBarBeat (map (LV2_TIME__barBeat)),
      timeBeat (map (LV2_TIME__beat)),
      timeBeatsPerBar (map (LV2_TIME__beatsPerBar)),
      timeBeatUnit (map (LV2_TIME__beatUnit)),
      timeFrame (map (LV2_TIME__frame))
{
}

juce::Optional<double> Lv2AtomReader::readNumber (LV2_URID type, const void* data, uint64_t size) const noexcept
{
    // A null pointer or a zero type gives no value.
    if (data == nullptr || type == 0)
        return {};

    // Copied out: a host's value need not be aligned.
    const auto read = [&] (auto value) -> juce::Optional<double>
    {
        if (size < sizeof (value))
            return {};

        std::memcpy (&value, data, sizeof (value));
        // Integers and floats alike are widened to double. Infinities and NaNs are then dropped.
        const auto result = (double) value;
        return std::isfinite (result) ? juce::Optional<double> (result) : juce::Optional<double>();
    };

    if (type == atomFloat)  return read (float {});
    if (type == atomDouble) return read (double {});
    if (type == atomInt)    return read (int32_t {});
    if (type == atomLong)   return read (int64_t {});

    return {};
}

bool Lv2AtomReader::readPosition (const LV2_Atom& atom, Lv2PlayHead::Position& position) const noexcept
{
    // Both the object and blank atom types are accepted. The size must at least cover the object
    // body header, which is read next.
    if ((atom.type != atomObject && atom.type != atomBlank) || atom.size < sizeof (LV2_Atom_Object_Body))
        return false;

    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&atom);

    if (object->body.otype != timePosition)
        return false;

    const auto size = (uint64_t) atom.size;
    const auto* body = reinterpret_cast<const uint8_t*> (&object->body);
    uint64_t offset = sizeof (LV2_Atom_Object_Body);

    // Each step needs a full property header (key and value atom) within the atom's size.
    while (offset + sizeof (LV2_Atom_Property_Body) <= size)
    {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*> (body + offset);
        const auto valueSize = (uint64_t) property->value.size;

        // A value that claims more bytes than remain ends the walk. The fields already read are
        // kept.
        if (valueSize > size - offset - sizeof (LV2_Atom_Property_Body))
            break;

        const auto number = readNumber (property->value.type, property + 1, valueSize);
        // The offset advances by the padded size even when the value is skipped, so later
        // properties are still found.
        offset += padded (sizeof (LV2_Atom_Property_Body) + valueSize);

        if (! number.hasValue())
            continue;

        const auto key = property->key;
        const auto value = *number;
        // The cast to int64_t is done only inside this range, since converting a double outside
        // int64_t's range is undefined.
        const auto fitsInt64 = value > -9.0e18 && value < 9.0e18;

        if (key == timeBpm)              position.bpm = value;
        else if (key == timeSpeed)       position.speed = value;
        else if (key == timeBarBeat)     position.barBeat = value;
        else if (key == timeBeat)        position.beat = value;
        else if (key == timeBeatsPerBar) position.beatsPerBar = value;
        else if (key == timeBeatUnit && value >= 1.0 && value <= 256.0) position.beatUnit = (int) value;
        else if (key == timeBar && fitsInt64)   position.bar = (int64_t) value;
        else if (key == timeFrame && fitsInt64) position.frame = (int64_t) value;
    }

    // The result is true for any time:Position object, even one with no usable properties.
    return true;
}
