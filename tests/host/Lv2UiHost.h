#pragma once

// The host's side of the built plug-in's LV2 UI, driven through its UI descriptor itself: the UI
// binary opened from the bundle, instantiated for an Lv2Instance (instance-access) in a parent X
// window of the test's own, with the features a host offers (each may be left out), and called as
// a host's UI thread calls it (idle, port_event, the resize and options interfaces). What the UI
// tells the host (write_function, ui:touch, ui:resize) is recorded in order.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/host/Lv2Instance.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace hosttest
{
/** One call the UI made to the host. */
struct UiCall
{
    enum class Kind
    {
        write,
        touchBegin,
        touchEnd,
        resize
    };

    Kind kind;
    uint32_t port = 0;
    float value = 0.0f;
    int width = 0, height = 0;
};

/** The features a host offers the UI. */
struct UiFeatures
{
    bool map = true, instanceAccess = true, parent = true, touch = true, resize = true;
    std::optional<float> scaleFactor;
};

/** The port of a parameter, by its ID. */
inline uint32_t lv2ParameterPort (const juce::String& id)
{
    return lv2port::firstParameter + (uint32_t) lv2ParameterIndex (id);
}

/** The plug-in's parameter values (plain, by ID) in the state it stores. */
inline std::map<juce::String, float> lv2StateValues (Lv2Instance& instance)
{
    std::map<juce::String, float> values;
    juce::MemoryBlock state;

    if (! state.fromBase64Encoding (juce::String (instance.store())))
        return values;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");

    return values;
}

class Lv2UiHost
{
public:
    Lv2UiHost (Lv2Instance& dsp, void* parentWindow, const UiFeatures& offered = {})
    {
        const auto library = builtLv2Bundle().getChildFile (MORVANE_LV2_BINARY);
        module = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
        {
            error = dlerror();
            return;
        }

        using GetDescriptor = const LV2UI_Descriptor* (*) (uint32_t);

        if (auto get = reinterpret_cast<GetDescriptor> (dlsym (module, "lv2ui_descriptor")))
            descriptor = get (0);

        if (descriptor == nullptr || std::string (descriptor->URI) != std::string (lv2Uri) + ":UI")
        {
            error = descriptor == nullptr ? "no UI descriptor" : std::string ("the UI descriptor names ") + descriptor->URI;
            return;
        }

        scaleFactorValue = offered.scaleFactor.value_or (1.0f);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_UI__scaleFactor), sizeof (float), urids.map (LV2_ATOM__Float), &scaleFactorValue };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        touchFeature = { this, [] (LV2UI_Feature_Handle self, uint32_t port, bool grabbed)
        {
            static_cast<Lv2UiHost*> (self)->calls.push_back ({ grabbed ? UiCall::Kind::touchBegin : UiCall::Kind::touchEnd, port });
        } };

        resizeFeature = { this, [] (LV2UI_Feature_Handle self, int width, int height)
        {
            static_cast<Lv2UiHost*> (self)->calls.push_back ({ UiCall::Kind::resize, 0, 0.0f, width, height });
            return 0;
        } };

        const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
        const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, dsp.getHandle() };
        const LV2_Feature parentFeature { LV2_UI__parent, parentWindow };
        const LV2_Feature touch { LV2_UI__touch, &touchFeature };
        const LV2_Feature resize { LV2_UI__resize, &resizeFeature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };

        std::vector<const LV2_Feature*> features;

        for (const auto& [offer, feature] : { std::pair { offered.map, &mapFeature }, { offered.instanceAccess, &instanceFeature },
                                              { offered.parent, &parentFeature }, { offered.touch, &touch },
                                              { offered.resize, &resize }, { offered.scaleFactor.has_value(), &optionsFeature } })
            if (offer)
                features.push_back (feature);

        features.push_back (nullptr);

        const auto bundlePath = builtLv2Bundle().getFullPathName() + "/";
        handle = descriptor->instantiate (descriptor, lv2Uri, bundlePath.toRawUTF8(), write, this, &widget, features.data());

        if (handle == nullptr)
        {
            error = "instantiate refused";
            return;
        }

        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        resizeInterface = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
        optionsInterface = static_cast<const LV2_Options_Interface*> (descriptor->extension_data (LV2_OPTIONS__interface));
    }

    ~Lv2UiHost()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);

        if (module != nullptr)
            dlclose (module);
    }

    /** Empty once the UI is instantiated. */
    const std::string& getError() const { return error; }

    const LV2UI_Descriptor* getDescriptor() const { return descriptor; }
    LV2UI_Handle getHandle() const { return handle; }
    LV2UI_Widget getWidget() const { return widget; }
    const LV2UI_Resize* getResizeInterface() const { return resizeInterface; }

    int idle() { return idleInterface != nullptr ? idleInterface->idle (handle) : -1; }

    /** Runs the host's UI loop: the idle callback every 20 ms. */
    void idleFor (int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 20)
        {
            idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        idle();
    }

    /** Idles until done() or, on a slow machine, at most a few seconds. */
    template <typename Condition>
    bool idleUntil (Condition done)
    {
        for (int i = 0; i < 250 && ! done(); ++i)
            idleFor (20);

        return done();
    }

    /** The host tells the UI a control port's value. */
    void portEvent (uint32_t port, float value) { descriptor->port_event (handle, port, sizeof (float), 0, &value); }

    /** The host resizes the UI (LV2 has it pass the UI's handle). */
    int resize (int width, int height) { return resizeInterface->ui_resize (handle, width, height); }

    /** Sets ui:scaleFactor through the options interface; returns its status. */
    uint32_t setScaleFactor (float factor)
    {
        const LV2_Options_Option set[] { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_UI__scaleFactor), sizeof (float), urids.map (LV2_ATOM__Float), &factor },
                                         { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        return optionsInterface->set (handle, set);
    }

    /** ui:scaleFactor as the options interface gives it; NaN when it gives none. */
    float getScaleFactor()
    {
        LV2_Options_Option get[] { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_UI__scaleFactor), 0, 0, nullptr },
                                   { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

        if (optionsInterface->get (handle, get) != LV2_OPTIONS_SUCCESS || get[0].type != urids.map (LV2_ATOM__Float)
            || get[0].size != sizeof (float) || get[0].value == nullptr)
            return std::numeric_limits<float>::quiet_NaN();

        return *static_cast<const float*> (get[0].value);
    }

    /** What the UI told the host since the last call, in order. */
    std::vector<UiCall> takeCalls() { return std::exchange (calls, {}); }

private:
    static void write (LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        float value = std::numeric_limits<float>::quiet_NaN();

        if (format == 0 && size == sizeof (float) && buffer != nullptr)
            std::memcpy (&value, buffer, sizeof (float));

        static_cast<Lv2UiHost*> (self)->calls.push_back ({ UiCall::Kind::write, port, value });
    }

    UridMap urids;
    void* module = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    const LV2UI_Resize* resizeInterface = nullptr;
    const LV2_Options_Interface* optionsInterface = nullptr;

    float scaleFactorValue = 1.0f;
    LV2_Options_Option options[2] {};
    LV2UI_Touch touchFeature {};
    LV2UI_Resize resizeFeature {};
    std::vector<UiCall> calls;
    std::string error;

    JUCE_DECLARE_NON_COPYABLE (Lv2UiHost)
};
} // namespace hosttest
