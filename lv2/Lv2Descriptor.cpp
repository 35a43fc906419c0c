// The plug-in's one LV2 descriptor: what a host calls, handed to Lv2Plugin.

#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2TurtleWriter.h"

#include <cstring>

namespace
{
// The handle is the pointer instantiate released to the host, so every callback below reaches the
// same Lv2Plugin until cleanup deletes it.
Lv2Plugin& plugin (LV2_Handle handle) { return *static_cast<Lv2Plugin*> (handle); }

// Lv2Plugin::create returns nullptr without a URID map feature or with a sample rate outside 1 to
// 1e7; that nullptr, or any exception caught here so none crosses the C interface, reaches the
// host as a failed instantiation.
LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    try
    {
        // Ownership passes to the host until cleanup.
        return Lv2Plugin::create (sampleRate, features).release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle handle, uint32_t port, void* data) { plugin (handle).connect (port, data); }
void activate (LV2_Handle handle)                            { plugin (handle).activate(); }
void run (LV2_Handle handle, uint32_t numSamples)            { plugin (handle).run (numSamples); }
void deactivate (LV2_Handle handle)                          { plugin (handle).deactivate(); }
// The only place the instance that instantiate released is freed.
void cleanup (LV2_Handle handle)                             { delete static_cast<Lv2Plugin*> (handle); }

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                            uint32_t, const LV2_Feature* const*)
{
    return plugin (handle).save (store, state);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t, const LV2_Feature* const*)
{
    return plugin (handle).restore (retrieve, state);
}

// JUCE's LV2 build step (juce_lv2_helper) asks descriptor 0 for this and calls it with the
// library's path to write the bundle's .ttl files beside it.
struct TurtleRecall
{
    int (*doRecall) (const char* libraryPath);
};

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { saveState, restoreState };
    // Built once, on the first call; returns 0 when the bundle's files were written and 1
    // otherwise.
    static const TurtleRecall recall { [] (const char* libraryPath) { return Lv2TurtleWriter::writeBundle (libraryPath) ? 0 : 1; } };

    // A null URI would crash strcmp, so it gets no extension.
    if (uri == nullptr)
        return nullptr;

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;

    if (std::strcmp (uri, "https://lv2-extensions.juce.com/turtle_recall") == 0)
        return &recall;

    return nullptr;
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor descriptor { JucePlugin_LV2URI, instantiate, connectPort, activate, run,
                                             deactivate, cleanup, extensionData };

    // Hosts ask for indices from 0 until they get nullptr, so this library offers exactly one
    // plug-in.
    return index == 0 ? &descriptor : nullptr;
}
