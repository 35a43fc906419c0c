#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "lv2/Lv2Runtime.h"

#include <cstdint>
#include <memory>
#include <vector>

class Lv2Plugin;
class Lv2ParameterBridge;
class Lv2UiEditQueue;
class Lv2UiWindow;
class Lv2XErrorHandler;

/**
    The plug-in's LV2 UI (ui:X11UI): the processor's own editor in the host's parent window, on
    JUCE's message thread, for the Lv2Plugin the host hands over through instance-access.

    Threads: the host calls the UI on its UI thread; the editor lives on JUCE's message thread,
    which the UI calls and waits for. Everything the UI tells the host (write_function, ui:touch,
    ui:resize) it tells on the host's UI thread, in the idle callback (the first size at
    instantiation): the parameter gestures and changes made on the message thread come through a
    lock-free queue, in order (touch begin, write, touch end); then every parameter whose value
    differs from the value the host holds on its port (Lv2ParameterBridge) is written, framed by a
    touch of its own. A value the host set is never written back: values are compared as the
    parameter holds them, after its own rounding.

    The host's port_event notes the host's value in the bridge and, as the instance takes a moved
    port, moves the parameter when the value differs from the one the host held, unless it is one
    of the UI's own writes coming back or the user holds that control.
*/
class Lv2Ui
{
public:
    static const LV2UI_Descriptor& getDescriptor();

    ~Lv2Ui();

private:
    struct HostFeatures;
    struct RecentWrites;

    Lv2Ui (Lv2Plugin&, const HostFeatures&, LV2UI_Write_Function, LV2UI_Controller);

    static LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                                     LV2UI_Write_Function, LV2UI_Controller, LV2UI_Widget*,
                                     const LV2_Feature* const* features);
    static void cleanup (LV2UI_Handle);
    static void portEvent (LV2UI_Handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    static const void* extensionData (const char* uri);

    /** The live UI that handle names, or nullptr: the host's calls trust no handle. */
    static Lv2Ui* findLive (void* handle);

    bool open (void* parentWindow);
    void close();
    void onPortEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    int idle();
    int resizeFromHost (int width, int height);
    uint32_t getOptions (LV2_Options_Option*);
    uint32_t setOptions (const LV2_Options_Option*);

    void flushEdits();
    void writeIfMoved (int index);
    void touch (int index, bool grabbed);
    void askHostForSize();
    bool holdsHostValue (int index, float hostValue) const;
    float plainValue (int index) const;

    template <typename Fn>
    static void onMessageThread (Fn&&);

    juce::SharedResourcePointer<Lv2Runtime> runtime;

    Lv2Plugin& plugin;
    juce::AudioProcessor& processor;
    Lv2ParameterBridge& bridge;
    const juce::Array<juce::AudioProcessorParameter*> parameters;

    const LV2UI_Write_Function writeFunction;
    const LV2UI_Controller controller;
    std::unique_ptr<HostFeatures> host;

    std::unique_ptr<Lv2XErrorHandler> errorHandler;
    std::unique_ptr<Lv2UiEditQueue> edits;
    std::unique_ptr<Lv2UiWindow> window;
    void* widget = nullptr;

    float scaleFactor = 1.0f;
    uint64_t sizeHostKnows = 0;
    std::vector<bool> touched;
    std::vector<RecentWrites> recentWrites;

    JUCE_DECLARE_NON_COPYABLE (Lv2Ui)
};
