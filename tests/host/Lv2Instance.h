#pragma once

// One instance of the built LV2 plug-in driven through its LV2 descriptor itself, for what JUCE's
// LV2 hosting cannot express: a patch:Get, the patch:Set messages on the notify port, a state
// string of the host's choosing, a block longer than announced. Loaded from the bundle,
// instantiated with a URID map, the options and a bounded block length, connected and activated as
// a host does; deactivated and cleaned up on destruction.

#include <juce_core/juce_core.h>

#include "tests/support/AllocationCounter.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace hosttest
{
/** The plug-in's LV2 URI: every saved session names it, so it never changes. */
constexpr const char* lv2Uri = "https://tarnwick.com/plugins/morvane";

inline juce::File builtLv2Bundle() { return juce::File (MORVANE_LV2_PATH); }

/** The URI of a parameter's LV2 property, from its text ID. */
inline std::string lv2ParameterUri (const juce::String& id) { return std::string (lv2Uri) + ":" + id.toStdString(); }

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

/** A patch:Set the plug-in sent: which property, and its value in the parameter's own units. */
struct PatchSet
{
    LV2_URID property;
    float value;
};

class Lv2Instance
{
public:
    /** Loads the bundle and instantiates the plug-in, announcing blocks of at most maxBlockLength. */
    explicit Lv2Instance (int64_t maxBlockLength, double rate = 44100.0)
        : announcedLength (maxBlockLength)
    {
        const auto library = builtLv2Bundle().getChildFile (MORVANE_LV2_BINARY);
        module = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
        {
            error = dlerror();
            return;
        }

        using GetDescriptor = const LV2_Descriptor* (*) (uint32_t);

        if (auto get = reinterpret_cast<GetDescriptor> (dlsym (module, "lv2_descriptor")))
            descriptor = get (0);

        if (descriptor == nullptr || std::strcmp (descriptor->URI, lv2Uri) != 0)
        {
            error = descriptor == nullptr ? "no descriptor" : std::string ("the descriptor names ") + descriptor->URI;
            return;
        }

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

        inEvents.assign (eventCapacity / 8, 0);
        outEvents.assign (eventCapacity / 8, 0);

        // Ports as the bundle's dsp.ttl lists them: audio in, audio out, events in and out, latency,
        // free-wheeling, enabled.
        for (uint32_t c = 0; c < 2; ++c)
        {
            descriptor->connect_port (handle, c, input[c].data());
            descriptor->connect_port (handle, 2 + c, output[c].data());
        }

        descriptor->connect_port (handle, 4, inEvents.data());
        descriptor->connect_port (handle, 5, outEvents.data());
        descriptor->connect_port (handle, 6, &latency);
        descriptor->connect_port (handle, 7, &freeWheeling);
        descriptor->connect_port (handle, 8, &enabled);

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

    void deactivate() { descriptor->deactivate (handle); active = false; }
    void activate()   { descriptor->activate (handle);   active = true; }

    /** What the next run sends on the event input, at a frame of the block. */
    void addMidi (int64_t frame, std::vector<uint8_t> bytes)       { pending.push_back ({ frame, std::move (bytes), false, 0 }); }
    void addPatchGet (LV2_URID property = 0)                       { pending.push_back ({ 0, {}, true, property }); }

    /** Runs numSamples of input[...] (filled by the caller) into output[...]; returns the patch:Set
        messages the plug-in sent. */
    std::vector<PatchSet> run (uint32_t numSamples)
    {
        writeEvents();
        outEvents[0] = 0;
        auto* outSequence = reinterpret_cast<LV2_Atom_Sequence*> (outEvents.data());
        outSequence->atom.type = 0;
        outSequence->atom.size = (uint32_t) (eventCapacity - sizeof (LV2_Atom));

        {
            const AllocationCounter counter;
            descriptor->run (handle, numSamples);
            allocationsInRuns += counter.count();
        }

        return readPatchSets();
    }

    /** Heap allocations the plug-in made in its runs (none counted in sanitizer builds). */
    std::size_t getAllocationsInRuns() const { return allocationsInRuns; }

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

    /** The longest block the test's port buffers hold. */
    static constexpr size_t maxPortLength = 1 << 16;

private:
    struct Pending
    {
        int64_t frame;
        std::vector<uint8_t> midi;
        bool isGet;
        LV2_URID property;
    };

    void writeEvents()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inEvents.data()), eventCapacity);

        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        for (const auto& event : pending)
        {
            lv2_atom_forge_frame_time (&forge, event.frame);

            if (event.isGet)
            {
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Get));

                if (event.property != 0)
                {
                    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                    lv2_atom_forge_urid (&forge, event.property);
                }

                lv2_atom_forge_pop (&forge, &object);
            }
            else
            {
                lv2_atom_forge_atom (&forge, (uint32_t) event.midi.size(), urids.map (LV2_MIDI__MidiEvent));
                lv2_atom_forge_write (&forge, event.midi.data(), (uint32_t) event.midi.size());
            }
        }

        lv2_atom_forge_pop (&forge, &sequence);
        pending.clear();
    }

    std::vector<PatchSet> readPatchSets()
    {
        std::vector<PatchSet> sets;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (outEvents.data());

        if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
            return sets;

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != urids.map (LV2_ATOM__Object))
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != urids.map (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            LV2_Atom_Object_Query query[] { { urids.map (LV2_PATCH__property), &property },
                                            { urids.map (LV2_PATCH__value), &value },
                                            LV2_ATOM_OBJECT_QUERY_END };
            lv2_atom_object_query (object, query);

            if (property != nullptr && value != nullptr && property->type == urids.map (LV2_ATOM__URID)
                && value->type == urids.map (LV2_ATOM__Float))
                sets.push_back ({ reinterpret_cast<const LV2_Atom_URID*> (property)->body,
                                  reinterpret_cast<const LV2_Atom_Float*> (value)->body });
        }

        return sets;
    }

    static constexpr size_t eventCapacity = 1 << 16;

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

    std::vector<uint64_t> inEvents, outEvents;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::vector<Pending> pending;

    std::string retrieved;
    size_t retrievedSize = 0;
    LV2_URID stateKey = 0, stringType = 0;

    JUCE_DECLARE_NON_COPYABLE (Lv2Instance)
};
} // namespace hosttest
