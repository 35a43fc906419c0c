#include "lv2/Lv2Ui.h"

#include "lv2/Lv2AtomReader.h"
#include "lv2/Lv2ParameterBridge.h"
#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2UiEditQueue.h"
#include "lv2/Lv2UiWindow.h"
#include "lv2/Lv2XErrorHandler.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

namespace
{
// A host's list of features or options longer than this is taken as unterminated.
constexpr int maxListLength = 1024;

// Two normalised values closer than this are one value: a float's round trip through a
// parameter's range moves it by far less, the finest step of any parameter by far more.
constexpr float sameValueTolerance = 2.0e-6f;

constexpr const char* uiUri = JucePlugin_LV2URI ":UI";

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<void*>& liveUis()
{
    static std::vector<void*> uis;
    return uis;
}
} // namespace

//==============================================================================
/** What the host offers, read once at instantiation. */
struct Lv2Ui::HostFeatures
{
    /** False when a required feature is missing: urid:map, instance-access or ui:parent. */
    bool read (const LV2_Feature* const* features)
    {
        if (features == nullptr)
            return false;

        for (int i = 0; i < maxListLength && features[i] != nullptr; ++i)
        {
            const auto* uri = features[i]->URI;
            auto* data = features[i]->data;

            if (uri == nullptr)
                continue;

            if (std::strcmp (uri, LV2_URID__map) == 0)
                map = static_cast<const LV2_URID_Map*> (data);
            else if (std::strcmp (uri, LV2_INSTANCE_ACCESS_URI) == 0)
                plugin = static_cast<Lv2Plugin*> (data);
            else if (std::strcmp (uri, LV2_UI__parent) == 0)
                parent = data;
            else if (std::strcmp (uri, LV2_UI__resize) == 0 && data != nullptr)
                resize = *static_cast<const LV2UI_Resize*> (data);
            else if (std::strcmp (uri, LV2_UI__touch) == 0 && data != nullptr)
                touch = *static_cast<const LV2UI_Touch*> (data);
            else if (std::strcmp (uri, LV2_OPTIONS__options) == 0)
                options = static_cast<const LV2_Options_Option*> (data);
        }

        if (map == nullptr || map->map == nullptr || plugin == nullptr || parent == nullptr)
            return false;

        scaleFactorKey = map->map (map->handle, LV2_UI__scaleFactor);
        reader.emplace (*map);
        return true;
    }

    /** The scale factor an option gives, or NaN when it gives none. */
    float readScaleFactor (const LV2_Options_Option& option) const
    {
        if (option.key != scaleFactorKey || ! reader.has_value())
            return std::numeric_limits<float>::quiet_NaN();

        // Within a float's range, so that the conversion is defined (the factor is limited far below anyway).
        const auto value = reader->readNumber (option.type, option.value, option.size);
        return value ? (float) juce::jlimit (-1.0e9, 1.0e9, *value) : std::numeric_limits<float>::quiet_NaN();
    }

    /** Calls use (option) for each option of a host's list (which may be nullptr). */
    template <typename Option, typename Use>
    static void forEachOption (Option* list, Use&& use)
    {
        if (list == nullptr)
            return;

        for (int i = 0; i < maxListLength && (list[i].key != 0 || list[i].value != nullptr); ++i)
            use (list[i]);
    }

    const LV2_URID_Map* map = nullptr;
    Lv2Plugin* plugin = nullptr;
    void* parent = nullptr;
    LV2UI_Resize resize {};
    LV2UI_Touch touch {};
    const LV2_Options_Option* options = nullptr;

    LV2_URID scaleFactorKey = 0;
    std::optional<Lv2AtomReader> reader;
};

//==============================================================================
/** The last values the UI wrote to one port. A host may pass each of them back (port_event) after
    the editor has moved on: none of them is the host's own value. */
struct Lv2Ui::RecentWrites
{
    void add (float value) noexcept
    {
        values[next] = value;
        next = (next + 1) % values.size();
        count = std::min (count + 1, values.size());
    }

    bool contains (float value) const noexcept
    {
        return std::find (values.begin(), values.begin() + (std::ptrdiff_t) count, value) != values.begin() + (std::ptrdiff_t) count;
    }

    void clear() noexcept { count = next = 0; }

    std::array<float, 16> values {};
    size_t count = 0, next = 0;
};

//==============================================================================
template <typename Fn>
void Lv2Ui::onMessageThread (Fn&& fn)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* call) -> void*
    {
        (*static_cast<std::remove_reference_t<Fn>*> (call)) ();
        return nullptr;
    }, &fn);
}

Lv2Ui* Lv2Ui::findLive (void* handle)
{
    const std::lock_guard<std::mutex> lock (registryMutex());
    const auto& uis = liveUis();
    return std::find (uis.begin(), uis.end(), handle) != uis.end() ? static_cast<Lv2Ui*> (handle) : nullptr;
}

Lv2Ui::Lv2Ui (Lv2Plugin& p, const HostFeatures& features, LV2UI_Write_Function write, LV2UI_Controller c)
    : plugin (p),
      processor (p.getProcessor()),
      bridge (p.getParameterBridge()),
      parameters (processor.getParameters()),
      writeFunction (write),
      controller (c),
      host (std::make_unique<HostFeatures> (features)),
      touched ((size_t) parameters.size(), false),
      recentWrites ((size_t) parameters.size())
{
    HostFeatures::forEachOption (host->options, [this] (const LV2_Options_Option& option)
    {
        scaleFactor = Lv2UiWindow::saneScaleFactor (host->readScaleFactor (option), scaleFactor);
    });
}

Lv2Ui::~Lv2Ui()
{
    close();
}

bool Lv2Ui::open (void* parentWindow)
{
    bool opened = false;

    onMessageThread ([&]
    {
        if (! Lv2XErrorHandler::hasDisplay())
            return;

        errorHandler = std::make_unique<Lv2XErrorHandler>();
        window = std::make_unique<Lv2UiWindow> (processor, scaleFactor);

        // One editor per instance, as in the VST3: a second UI is refused while the first shows it.
        if (! window->hasEditor())
            return;

        edits = std::make_unique<Lv2UiEditQueue> (processor);
        window->embedIn (parentWindow);
        widget = window->getWindowHandle();
        opened = widget != nullptr;
    });

    return opened;
}

void Lv2Ui::close()
{
    onMessageThread ([this]
    {
        edits.reset();
        window.reset();
        errorHandler.reset();
    });
}

//==============================================================================
float Lv2Ui::plainValue (int index) const
{
    auto* parameter = parameters[index];

    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        return ranged->convertFrom0to1 (ranged->getValue());

    return parameter->getValue();
}

bool Lv2Ui::holdsHostValue (int index, float hostValue) const
{
    if (! std::isfinite (hostValue))
        return false;

    auto* parameter = parameters[index];
    auto asHeld = juce::jlimit (0.0f, 1.0f, hostValue);

    // The parameter's own round trip: the value it would hold had it been set to the host's.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        asHeld = ranged->convertTo0to1 (ranged->convertFrom0to1 (ranged->convertTo0to1 (hostValue)));

    return std::abs (parameter->getValue() - asHeld) <= sameValueTolerance;
}

void Lv2Ui::touch (int index, bool grabbed)
{
    if (host->touch.touch != nullptr)
        host->touch.touch (host->touch.handle, Lv2Plugin::parameterPort (index), grabbed);
}

void Lv2Ui::writeIfMoved (int index)
{
    if (holdsHostValue (index, bridge.getHostValue (index)))
        return;

    const auto value = plainValue (index);
    const auto framed = ! touched[(size_t) index];

    if (framed)
        touch (index, true);

    bridge.noteSentByUi (index, value);
    recentWrites[(size_t) index].add (value);
    writeFunction (controller, Lv2Plugin::parameterPort (index), sizeof (float), 0, &value);

    if (framed)
        touch (index, false);
}

void Lv2Ui::flushEdits()
{
    if (edits == nullptr)
        return;

    const auto complete = edits->drain ([this] (const Lv2UiEditQueue::Edit& edit)
    {
        const auto index = edit.parameterIndex;

        if (index < 0 || index >= parameters.size())
            return;

        switch (edit.kind)
        {
            case Lv2UiEditQueue::Kind::gestureBegin:
                if (! touched[(size_t) index])
                {
                    touch (index, true);
                    touched[(size_t) index] = true;
                }
                break;

            case Lv2UiEditQueue::Kind::valueChanged:
                writeIfMoved (index);
                break;

            case Lv2UiEditQueue::Kind::gestureEnd:
                writeIfMoved (index);

                if (touched[(size_t) index])
                {
                    touch (index, false);
                    touched[(size_t) index] = false;
                }
                break;
        }
    });

    // Changes made on other threads, and what a full queue dropped.
    for (int i = 0; i < parameters.size(); ++i)
        writeIfMoved (i);

    // A dropped gesture end would leave the host's control held for good.
    if (! complete)
    {
        for (int i = 0; i < parameters.size(); ++i)
        {
            if (touched[(size_t) i])
            {
                touch (i, false);
                touched[(size_t) i] = false;
            }
        }
    }
}

void Lv2Ui::askHostForSize()
{
    if (window == nullptr || host->resize.ui_resize == nullptr)
        return;

    const auto wanted = window->getWantedSize();

    if (wanted == 0 || wanted == sizeHostKnows)
        return;

    sizeHostKnows = wanted;
    host->resize.ui_resize (host->resize.handle, Lv2UiWindow::packedWidth (wanted), Lv2UiWindow::packedHeight (wanted));
}

//==============================================================================
void Lv2Ui::onPortEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    const auto index = plugin.parameterIndexOfPort (port);

    if (index < 0 || index >= parameters.size() || format != 0 || size != sizeof (float) || buffer == nullptr)
        return;

    float value;
    std::memcpy (&value, buffer, sizeof (float));

    if (! std::isfinite (value))
        return;

    auto& recent = recentWrites[(size_t) index];
    const auto unchanged = value == bridge.getHostValue (index);
    const auto ownWrite = bridge.isUisOwnWrite (index, value) || recent.contains (value);
    bridge.noteHostValue (index, value);

    // As the instance takes its ports: a value the host already held is no edit (hosts send every
    // port's value when a UI opens), nor are the UI's own writes coming back, though the editor
    // may have moved on since (the idle writes where it is now).
    if (unchanged || ownWrite)
        return;

    recent.clear();
    bridge.forgetUisWrite (index);

    // While the user holds the control, the user's value wins.
    if (touched[(size_t) index] || holdsHostValue (index, value))
        return;

    auto* parameter = parameters[index];
    const auto normalised = [&]
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            return ranged->convertTo0to1 (value);

        return juce::jlimit (0.0f, 1.0f, value);
    }();

    parameter->setValueNotifyingHost (normalised);
}

int Lv2Ui::idle()
{
    flushEdits();
    askHostForSize();
    return 0;
}

int Lv2Ui::resizeFromHost (int width, int height)
{
    if (window == nullptr || width <= 0 || height <= 0)
        return 1;

    onMessageThread ([&] { window->setHostSize (width, height); });

    // The window may have taken another size: the next idle asks the host for it.
    sizeHostKnows = Lv2UiWindow::packSize (width, height);
    return 0;
}

uint32_t Lv2Ui::getOptions (LV2_Options_Option* options)
{
    uint32_t status = LV2_OPTIONS_SUCCESS;

    HostFeatures::forEachOption (options, [&] (LV2_Options_Option& option)
    {
        if (option.key != host->scaleFactorKey)
        {
            status |= LV2_OPTIONS_ERR_UNKNOWN;
            return;
        }

        option.type = host->reader->atomFloat;
        option.size = sizeof (float);
        option.value = &scaleFactor;
    });

    return status;
}

uint32_t Lv2Ui::setOptions (const LV2_Options_Option* options)
{
    uint32_t status = LV2_OPTIONS_SUCCESS;
    auto newScale = scaleFactor;

    HostFeatures::forEachOption (options, [&] (const LV2_Options_Option& option)
    {
        if (option.key != host->scaleFactorKey)
        {
            status |= LV2_OPTIONS_ERR_UNKNOWN;
            return;
        }

        const auto requested = host->readScaleFactor (option);

        if (! std::isfinite (requested) || requested <= 0.0f)
            status |= LV2_OPTIONS_ERR_BAD_VALUE;

        newScale = Lv2UiWindow::saneScaleFactor (requested, newScale);
    });

    if (newScale != scaleFactor && window != nullptr)
    {
        scaleFactor = newScale;
        onMessageThread ([this] { window->setScaleFactor (scaleFactor); });
    }

    return status;
}

//==============================================================================
LV2UI_Handle Lv2Ui::instantiate (const LV2UI_Descriptor*, const char*, const char*,
                                 LV2UI_Write_Function write, LV2UI_Controller controller,
                                 LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    HostFeatures host;

    if (! host.read (features) || write == nullptr || widget == nullptr)
        return nullptr;

    std::unique_ptr<Lv2Ui> ui (new Lv2Ui (*host.plugin, host, write, controller));

    if (! ui->open (host.parent))
        return nullptr;

    *widget = ui->widget;

    {
        const std::lock_guard<std::mutex> lock (registryMutex());
        liveUis().push_back (ui.get());
    }

    ui->askHostForSize();
    return ui.release();
}

void Lv2Ui::cleanup (LV2UI_Handle handle)
{
    {
        const std::lock_guard<std::mutex> lock (registryMutex());
        auto& uis = liveUis();
        const auto it = std::find (uis.begin(), uis.end(), handle);

        if (it == uis.end())
            return;

        uis.erase (it);
    }

    delete static_cast<Lv2Ui*> (handle);
}

void Lv2Ui::portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (auto* ui = findLive (handle))
        ui->onPortEvent (port, size, format, buffer);
}

const void* Lv2Ui::extensionData (const char* uri)
{
    if (uri == nullptr)
        return nullptr;

    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle) -> int
    {
        if (auto* ui = findLive (handle))
            return ui->idle();

        return 1;
    } };

    // LV2 has the host pass the UI's handle; a host that passes this interface's own handle
    // instead reaches no UI and is told the resize failed.
    static const LV2UI_Resize resize { const_cast<LV2UI_Resize*> (&resize), [] (LV2UI_Feature_Handle handle, int width, int height) -> int
    {
        if (auto* ui = findLive (handle))
            return ui->resizeFromHost (width, height);

        return 1;
    } };

    static const LV2_Options_Interface options
    {
        [] (LV2_Handle handle, LV2_Options_Option* list) -> uint32_t
        {
            if (auto* ui = findLive (handle))
                return ui->getOptions (list);

            return LV2_OPTIONS_ERR_UNKNOWN;
        },
        [] (LV2_Handle handle, const LV2_Options_Option* list) -> uint32_t
        {
            if (auto* ui = findLive (handle))
                return ui->setOptions (list);

            return LV2_OPTIONS_ERR_UNKNOWN;
        }
    };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;

    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;

    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;

    return nullptr;
}

const LV2UI_Descriptor& Lv2Ui::getDescriptor()
{
    static const LV2UI_Descriptor descriptor { uiUri, instantiate, cleanup, portEvent, extensionData };
    return descriptor;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &Lv2Ui::getDescriptor() : nullptr;
}
