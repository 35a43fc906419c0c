#pragma once

// One instance of the built LV2 plug-in driven through its LV2 descriptor itself, for what JUCE's
// LV2 hosting cannot express: port values and time:Position objects of the test's choosing, what
// the notify port carries, a state string of the host's choosing, a block longer than announced.
// Loaded from the bundle, instantiated with a URID map, the options and a bounded block length,
// connected and activated as a host does; deactivated and cleaned up on destruction.

#include <juce_core/juce_core.h>

#include "tests/support/AllocationCounter.h"
#include "tests/support/ExpectedParameters.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace hosttest
{
/** The plug-in's LV2 URI: every saved session names it, so it never changes. */
constexpr const char* lv2Uri = "https://tarnwick.com/plugins/morvane";

inline juce::File builtLv2Bundle() { return juce::File (MORVANE_LV2_PATH); }

/** The ports as the bundle's dsp.ttl lists them (checked against it through lilv): audio in and
    out, the MIDI input, the time:Position input, the notify output, enabled, free-wheeling, then one
    control input per parameter in the parameters' order. */
namespace lv2port
{
    constexpr uint32_t audioIn = 0, audioOut = 2, midiIn = 4, timeIn = 5, notifyOut = 6, enabled = 7,
                       freeWheeling = 8, firstParameter = 9;
}

/** The index of a parameter in the plug-in's list (and so its port's, from firstParameter), or -1. */
inline int lv2ParameterIndex (const juce::String& id)
{
    const auto rows = testdata::expectedParameters();

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return (int) i;

    return -1;
}

/** Opens the built plug-in's library and returns its descriptor, nullptr and the reason when it cannot. */
inline const LV2_Descriptor* openLv2Descriptor (void*& module, std::string& error)
{
    const auto library = builtLv2Bundle().getChildFile (MORVANE_LV2_BINARY);
    module = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
    {
        error = dlerror();
        return nullptr;
    }

    using GetDescriptor = const LV2_Descriptor* (*) (uint32_t);
    const LV2_Descriptor* descriptor = nullptr;

    if (auto get = reinterpret_cast<GetDescriptor> (dlsym (module, "lv2_descriptor")))
        descriptor = get (0);

    if (descriptor == nullptr || std::strcmp (descriptor->URI, lv2Uri) != 0)
    {
        error = descriptor == nullptr ? "no descriptor" : std::string ("the descriptor names ") + descriptor->URI;
        return nullptr;
    }

    return descriptor;
}

/** A host's URID map: each URI gets the next number. */
class UridMap
{
public:
    UridMap() { feature = { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } }; }

    LV2_URID map (const std::string& uri)
    {
        const auto it = ids.find (uri);

        if (it != ids.end())
            return it->second;

        const auto id = (LV2_URID) ids.size() + 1;
        ids.emplace (uri, id);
        return id;
    }

    LV2_URID_Map feature;

private:
    std::map<std::string, LV2_URID> ids;

    JUCE_DECLARE_NON_COPYABLE (UridMap)
};

/** What the host sends in one time:Position; a field left empty is not sent. */
struct TimePosition
{
    std::optional<float> bpm, speed, barBeat, beatsPerBar;
    std::optional<int64_t> bar, frame;
    std::optional<int32_t> beatUnit;
};

/** An event the plug-in wrote on its notify port: its frame and its atom's type (for objects, the object's type). */
struct NotifyEvent
{
    int64_t frame;
    LV2_URID type;
};

class Lv2Instance
{
public:
    /** Loads the bundle and instantiates the plug-in, announcing blocks of at most maxBlockLength. */
    explicit Lv2Instance (int64_t maxBlockLength, double rate = 44100.0)
        : announcedLength (maxBlockLength)
    {
        descriptor = openLv2Descriptor (module, error);

        if (descriptor == nullptr)
            return;

        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int64_t),
                       urids.map (LV2_ATOM__Long), &announcedLength };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        const auto bundlePath = builtLv2Bundle().getFullPathName() + "/";
        handle = descriptor->instantiate (descriptor, rate, bundlePath.toRawUTF8(), features);

        if (handle == nullptr)
        {
            error = "instantiate failed";
            return;
        }

        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));

        for (auto& channel : input)
            channel.assign (maxPortLength, 0.0f);

        for (auto& channel : output)
            channel.assign (maxPortLength, 0.0f);

        midiEvents.assign (midiCapacity / 8, 0);
        timeEvents.assign (eventCapacity / 8, 0);
        outEvents.assign (eventCapacity / 8, 0);

        // Every control port starts at its default, as a host starts it.
        for (const auto& row : testdata::expectedParameters())
            controls.push_back (row.defaultValue);

        for (uint32_t c = 0; c < 2; ++c)
        {
            descriptor->connect_port (handle, lv2port::audioIn + c, input[c].data());
            descriptor->connect_port (handle, lv2port::audioOut + c, output[c].data());
        }

        descriptor->connect_port (handle, lv2port::midiIn, midiEvents.data());
        descriptor->connect_port (handle, lv2port::timeIn, timeEvents.data());
        descriptor->connect_port (handle, lv2port::notifyOut, outEvents.data());
        descriptor->connect_port (handle, lv2port::enabled, &enabled);
        descriptor->connect_port (handle, lv2port::freeWheeling, &freeWheeling);

        for (size_t i = 0; i < controls.size(); ++i)
            descriptor->connect_port (handle, lv2port::firstParameter + (uint32_t) i, &controls[i]);

        descriptor->activate (handle);
        active = true;
    }

    ~Lv2Instance()
    {
        if (handle != nullptr)
        {
            if (active)
                descriptor->deactivate (handle);

            descriptor->cleanup (handle);
        }

        if (module != nullptr)
            dlclose (module);
    }

    /** Empty once the plug-in is instantiated and active. */
    const std::string& getError() const { return error; }

    LV2_URID map (const std::string& uri) { return urids.map (uri); }

    const LV2_Descriptor& getDescriptor() const { return *descriptor; }
    LV2_Handle getHandle() const { return handle; }

    void deactivate() { descriptor->deactivate (handle); active = false; }
    void activate()   { descriptor->activate (handle);   active = true; }

    /** Connects a port to the test's own buffer (nullptr: unconnected), for hosts that do. */
    void connect (uint32_t port, void* data) { descriptor->connect_port (handle, port, data); }

    /** A parameter's control port: what the host sets it to before the next run. */
    float& port (const juce::String& id)
    {
        const auto index = lv2ParameterIndex (id);
        jassert (index >= 0);
        return controls[(size_t) index];
    }

    /** What the next run sends: MIDI on the MIDI input, a position on the time input, at a frame of the block. */
    void addMidi (int64_t frame, std::vector<uint8_t> bytes)          { pendingMidi.push_back ({ frame, std::move (bytes) }); }
    void addPosition (int64_t frame, const TimePosition& position)  { pendingPositions.push_back ({ frame, position }); }

    /** The notify port's capacity the host announces for the next runs (the buffer holds 64 KB). */
    void setNotifyCapacity (uint32_t bytes) { notifyCapacity = bytes; }

    /** Bytes the next run hands the plug-in on an event input as they are, in place of the events
        added (at most the port's buffer). */
    void setRawInput (uint32_t port, std::vector<uint8_t> bytes)
    {
        (port == lv2port::midiIn ? rawMidi : rawTime) = std::move (bytes);
    }

    /** The MIDI events the last run's input carried. */
    size_t lastMidiEventsSent() const { return midiEventsSent; }

    /** Whether the last run left every byte of the notify buffer from `offset` on as the host filled it. */
    bool notifyUntouchedFrom (size_t offset) const
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (outEvents.data());
        return std::all_of (bytes + offset, bytes + outEvents.size() * 8, [] (uint8_t b) { return b == 0xa5; });
    }

    /** Runs numSamples of input[...] (filled by the caller) into output[...]. */
    void run (uint32_t numSamples)
    {
        writeMidi();
        writePositions();
        copyRaw (rawMidi, midiEvents);
        copyRaw (rawTime, timeEvents);

        // The host fills the buffer and announces its capacity in the atom's header, when it fits.
        std::fill (outEvents.begin(), outEvents.end(), 0xa5a5a5a5a5a5a5a5ull);

        if (notifyCapacity >= sizeof (LV2_Atom))
        {
            auto* outSequence = reinterpret_cast<LV2_Atom_Sequence*> (outEvents.data());
            outSequence->atom.type = 0;
            outSequence->atom.size = notifyCapacity - (uint32_t) sizeof (LV2_Atom);
        }

        {
            const AllocationCounter counter;
            descriptor->run (handle, numSamples);
            allocationsInRuns += counter.count();
        }
    }

    /** Heap allocations the plug-in made in its runs (none counted in sanitizer builds). */
    std::size_t getAllocationsInRuns() const { return allocationsInRuns; }

    /** What the last run left on the notify port: its atom header as written. */
    const LV2_Atom& notifyAtom() const { return *reinterpret_cast<const LV2_Atom*> (outEvents.data()); }

    /** The events of the last run's notify sequence; empty when it is none or is not whole (see notifyIsWhole). */
    std::vector<NotifyEvent> notifyEvents()
    {
        std::vector<NotifyEvent> events;

        if (! notifyIsWhole())
            return events;

        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (outEvents.data());

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            auto type = event->body.type;

            if (type == urids.map (LV2_ATOM__Object))
                type = reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype;

            events.push_back ({ event->time.frames, type });
        }

        return events;
    }

    /** Whether the notify port holds a sequence within the capacity, each event wholly inside it. */
    bool notifyIsWhole()
    {
        const auto& atom = notifyAtom();

        if (atom.type != urids.map (LV2_ATOM__Sequence) || atom.size + sizeof (LV2_Atom) > notifyCapacity)
            return false;

        if (atom.size == 0)
            return true;

        if (atom.size < sizeof (LV2_Atom_Sequence_Body))
            return false;

        const auto* body = reinterpret_cast<const uint8_t*> (outEvents.data()) + sizeof (LV2_Atom);
        size_t offset = sizeof (LV2_Atom_Sequence_Body);

        while (offset < atom.size)
        {
            if (offset + sizeof (LV2_Atom_Event) > atom.size)
                return false;

            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body + offset);

            if (offset + sizeof (LV2_Atom_Event) + event->body.size > atom.size)
                return false;

            offset += lv2_atom_pad_size ((uint32_t) sizeof (LV2_Atom_Event) + event->body.size);
        }

        return true;
    }

    /** Runs the stereo source through the plug-in in blocks of the given lengths, taken in turn, and returns the output. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& source, const std::vector<int>& lengths)
    {
        juce::AudioBuffer<float> result (2, source.getNumSamples());
        int start = 0;

        for (size_t i = 0; start < source.getNumSamples(); ++i)
        {
            const auto length = juce::jmin (lengths[i % lengths.size()], source.getNumSamples() - start);

            for (int c = 0; c < 2; ++c)
                std::copy (source.getReadPointer (c, start), source.getReadPointer (c, start) + length, input[(size_t) c].begin());

            run ((uint32_t) length);

            for (int c = 0; c < 2; ++c)
                result.copyFrom (c, start, output[(size_t) c].data(), length);

            start += length;
        }

        return result;
    }

    /** The state the plug-in stores: its text, as a host keeps it. */
    std::string store()
    {
        std::string text;
        const auto stored = [] (LV2_State_Handle self, uint32_t, const void* value, size_t size, uint32_t, uint32_t) -> LV2_State_Status
        {
            static_cast<std::string*> (self)->assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
            return LV2_STATE_SUCCESS;
        };

        state->save (handle, stored, &text, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return text;
    }

    /** Hands the plug-in `bytes` as its state string (NUL-terminated as a host keeps it, unless the
        bytes end without one), and returns what it said. */
    LV2_State_Status retrieve (const std::string& bytes, bool terminated = true)
    {
        retrieved = bytes;
        retrievedSize = bytes.size() + (terminated ? 1 : 0);
        stateKey = urids.map (std::string (lv2Uri) + ":StateString");
        stringType = urids.map (LV2_ATOM__String);

        const auto fetch = [] (LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            auto& instance = *static_cast<Lv2Instance*> (self);

            if (key != instance.stateKey)
                return nullptr;

            *size = instance.retrievedSize;
            *type = instance.stringType;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return instance.retrieved.c_str();
        };

        return state->restore (handle, fetch, this, 0, nullptr);
    }

    std::vector<float> input[2], output[2];
    float enabled = 1.0f, freeWheeling = 0.0f;

    /** The longest block the test's port buffers hold. */
    static constexpr size_t maxPortLength = 1 << 16;

    /** The bytes the time input's and the notify port's buffers hold, and the MIDI input's. */
    static constexpr size_t eventCapacity = 1 << 16;
    static constexpr size_t midiCapacity = 1 << 20;

private:
    struct PendingMidi
    {
        int64_t frame;
        std::vector<uint8_t> bytes;
    };

    struct PendingPosition
    {
        int64_t frame;
        TimePosition position;
    };

    static void copyRaw (std::optional<std::vector<uint8_t>>& raw, std::vector<uint64_t>& buffer)
    {
        if (raw)
            std::memcpy (buffer.data(), raw->data(), std::min (raw->size(), buffer.size() * 8));

        raw.reset();
    }

    void beginSequence (LV2_Atom_Forge& forge, LV2_Atom_Forge_Frame& sequence, std::vector<uint64_t>& buffer)
    {
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), buffer.size() * 8);
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    }

    void writeMidi()
    {
        LV2_Atom_Forge forge;
        LV2_Atom_Forge_Frame sequence;
        beginSequence (forge, sequence, midiEvents);

        midiEventsSent = 0;

        for (const auto& event : pendingMidi)
        {
            ++midiEventsSent;

            if (lv2_atom_forge_frame_time (&forge, event.frame) == 0
                || lv2_atom_forge_atom (&forge, (uint32_t) event.bytes.size(), urids.map (LV2_MIDI__MidiEvent)) == 0
                || lv2_atom_forge_write (&forge, event.bytes.data(), (uint32_t) event.bytes.size()) == 0)
            {
                --midiEventsSent;
                break;
            }
        }

        lv2_atom_forge_pop (&forge, &sequence);
        pendingMidi.clear();
    }

    void writePositions()
    {
        LV2_Atom_Forge forge;
        LV2_Atom_Forge_Frame sequence;
        beginSequence (forge, sequence, timeEvents);

        for (const auto& [frame, p] : pendingPositions)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, frame);
            lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_TIME__Position));

            const auto floatKey = [&] (const char* key, const std::optional<float>& value)
            {
                if (value) { lv2_atom_forge_key (&forge, urids.map (key)); lv2_atom_forge_float (&forge, *value); }
            };
            const auto longKey = [&] (const char* key, const std::optional<int64_t>& value)
            {
                if (value) { lv2_atom_forge_key (&forge, urids.map (key)); lv2_atom_forge_long (&forge, *value); }
            };

            floatKey (LV2_TIME__beatsPerMinute, p.bpm);
            floatKey (LV2_TIME__speed, p.speed);
            floatKey (LV2_TIME__barBeat, p.barBeat);
            floatKey (LV2_TIME__beatsPerBar, p.beatsPerBar);
            longKey (LV2_TIME__bar, p.bar);
            longKey (LV2_TIME__frame, p.frame);

            if (p.beatUnit)
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatUnit));
                lv2_atom_forge_int (&forge, *p.beatUnit);
            }

            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);
        pendingPositions.clear();
    }

    UridMap urids;
    int64_t announcedLength;
    LV2_Options_Option options[2] {};
    void* module = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    bool active = false;
    std::size_t allocationsInRuns = 0;
    std::string error;

    std::vector<uint64_t> midiEvents, timeEvents, outEvents;
    uint32_t notifyCapacity = (uint32_t) eventCapacity;
    std::vector<float> controls;
    std::vector<PendingMidi> pendingMidi;
    std::vector<PendingPosition> pendingPositions;
    std::optional<std::vector<uint8_t>> rawMidi, rawTime;
    size_t midiEventsSent = 0;

    std::string retrieved;
    size_t retrievedSize = 0;
    LV2_URID stateKey = 0, stringType = 0;

    JUCE_DECLARE_NON_COPYABLE (Lv2Instance)
};
} // namespace hosttest
