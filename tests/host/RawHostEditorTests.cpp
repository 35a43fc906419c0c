#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <pluginterfaces/gui/iplugview.h>

#include "tests/support/VirtualDisplay.h"
#include "tests/host/RawInstance.h"
#include "tests/host/X11ParentWindow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>

// The built module's editor view driven through the VST3 interfaces, attached to a real window on a
// virtual X display, as hosts drive it: in any order of teardown, at any size they ask for. As on a
// Linux host, the module's messages and timers run on this thread, through the frame's run loop.

namespace
{
using namespace hosttest;
using Steinberg::IPlugView;
using Steinberg::ViewRect;

/** A component and its controller, created and connected as a host does, each terminated and
    released on its own, whenever the host chooses. */
class RawParts
{
public:
    explicit RawParts (Steinberg::IPluginFactory& factory)
    {
        Steinberg::PClassInfo info;

        for (int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
            if (factory.getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
                factory.createInstance (info.cid, Steinberg::Vst::IComponent::iid, reinterpret_cast<void**> (&component));

        Steinberg::TUID controllerID;

        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->getControllerClassId (controllerID) != kResultOk
            || factory.createInstance (controllerID, Steinberg::Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return;

        Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
        Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
        component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
            ready = true;
        }

        // Connected, the two keep each other's connection point; the host keeps no other reference.
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
    }

    ~RawParts()
    {
        releaseController();
        releaseComponent();
    }

    bool isReady() const { return ready; }

    void releaseController()
    {
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
            controller = nullptr;
        }
    }

    void releaseComponent()
    {
        if (component != nullptr)
        {
            component->terminate();
            component->release();
            component = nullptr;
        }
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

private:
    bool ready = false;

    JUCE_DECLARE_NON_COPYABLE (RawParts)
};

/** The host's side of the view on Linux: the frame the view is shown in, and the run loop the
    module's message handling runs on, as a host's UI thread runs it. run() serves the module's
    descriptors and timers on this thread for a while. */
class HostFrame : public Steinberg::IPlugFrame,
                  public Steinberg::Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
    {
        using namespace Steinberg;

        if (FUnknownPrivate::iidEqual (requested, IPlugFrame::iid) || FUnknownPrivate::iidEqual (requested, FUnknown::iid))
            *object = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (requested, Linux::IRunLoop::iid))
            *object = static_cast<Linux::IRunLoop*> (this);
        else
            *object = nullptr;

        if (*object == nullptr)
            return kNoInterface;

        addRef();
        return kResultOk;
    }

    Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kResultFalse;
    }

    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.first == handler; }),
                        handlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval ms) override
    {
        timers.push_back ({ handler, ms, juce::Time::getMillisecondCounter() + (juce::uint32) ms });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    void run (int milliseconds)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < until)
        {
            std::vector<pollfd> fds;

            for (const auto& h : handlers)
                fds.push_back ({ h.second, POLLIN, 0 });

            ::poll (fds.data(), (nfds_t) fds.size(), 5);

            // A handler may register or unregister others: each ready one is looked up again.
            for (const auto& fd : fds)
                if ((fd.revents & POLLIN) != 0)
                    for (const auto& h : std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> (handlers))
                        if (h.second == fd.fd)
                            h.first->onFDIsSet (fd.fd);

            const auto now = juce::Time::getMillisecondCounter();

            for (auto& t : std::vector<Timer> (timers))
            {
                if (now >= t.due)
                {
                    for (auto& registered : timers)
                        if (registered.handler == t.handler)
                            registered.due = now + (juce::uint32) registered.interval;

                    t.handler->onTimer();
                }
            }
        }
    }

private:
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        Steinberg::Linux::TimerInterval interval;
        juce::uint32 due;
    };

    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
    std::atomic<Steinberg::uint32> references { 1 };
};

enum class Teardown
{
    controllerThenComponent,
    componentThenController,
    controllerOnly,
    componentOnly,
    bothBeforeAttaching
};

/** Opens the editor, tears the instance down in the given order around it, lets the editor's 50 ms
    refresh run and calls the view, then closes it. Any use of a destroyed processor crashes here. */
void viewOutlivesItsInstance (Teardown order, const LoadedModule& module, const X11ParentWindow& parent)
{
    HostFrame frame;
    auto parts = std::make_unique<RawParts> (*module.getFactory());
    ASSERT_TRUE (parts->isReady());

    IPlugView* view = parts->controller->createView (Steinberg::Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    view->setFrame (&frame);
    ASSERT_EQ (view->isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID), kResultOk);

    const auto attach = [&] { return view->attached (parent.nativeHandle(), Steinberg::kPlatformTypeX11EmbedWindowID); };

    if (order != Teardown::bothBeforeAttaching)
    {
        ASSERT_EQ (attach(), kResultOk);
        frame.run (300);
    }

    switch (order)
    {
        case Teardown::controllerThenComponent:
        case Teardown::bothBeforeAttaching:
            parts->releaseController();
            parts->releaseComponent();
            break;
        case Teardown::componentThenController:
            parts->releaseComponent();
            parts->releaseController();
            break;
        case Teardown::controllerOnly:
            parts->releaseController();
            break;
        case Teardown::componentOnly:
            parts->releaseComponent();
            break;
    }

    if (order == Teardown::bothBeforeAttaching)
        EXPECT_EQ (attach(), kResultOk);

    // Several of the editor's refreshes, on the module's message thread.
    frame.run (500);

    ViewRect size;
    EXPECT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (view->canResize(), kResultOk);
    ViewRect larger { 0, 0, 1350, 900 };
    EXPECT_EQ (view->checkSizeConstraint (&larger), kResultOk);
    EXPECT_EQ (view->onSize (&larger), kResultOk);
    view->onFocus (true);
    frame.run (300);

    EXPECT_EQ (view->removed(), kResultOk);
    view->release();
    parts.reset();
    frame.run (100);
}

void viewsOutliveTheirInstancesInEveryOrder()
{
    // One module and one window for all: a host keeps both while it opens and closes instances.
    LoadedModule module;
    ASSERT_EQ (module.getError(), "");

    X11ParentWindow parent;
    ASSERT_TRUE (parent.isShown());

    const struct Case
    {
        const char* name;
        Teardown order;
    } cases[] {
        { "controller, then component", Teardown::controllerThenComponent },
        { "component, then controller", Teardown::componentThenController },
        { "the controller alone", Teardown::controllerOnly },
        { "the component alone", Teardown::componentOnly },
        { "both, before the view is attached", Teardown::bothBeforeAttaching },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A crash leaves no trace behind: the last line names the order that caused it.
        std::fprintf (stderr, "teardown: %s\n", c.name);
        viewOutlivesItsInstance (c.order, module, parent);
    }
}

/** The editor's view at the sizes hosts ask for, sensible and not. */
void viewSizesHaveALimit()
{
    LoadedModule module;
    ASSERT_EQ (module.getError(), "");

    X11ParentWindow parent;
    ASSERT_TRUE (parent.isShown());

    HostFrame frame;
    RawParts parts (*module.getFactory());
    ASSERT_TRUE (parts.isReady());

    IPlugView* view = parts.controller->createView (Steinberg::Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    view->setFrame (&frame);
    ASSERT_EQ (view->attached (parent.nativeHandle(), Steinberg::kPlatformTypeX11EmbedWindowID), kResultOk);
    frame.run (300);

    // The largest size is the largest of the ratio 3 : 2 that the screen holds (the virtual display's
    // 1600 x 1200; at most eight times the design); every other size keeps the ratio.
    const struct Case
    {
        ViewRect requested;
        int width, height;
    } constrained[] {
        { { 0, 0, 1350, 900 }, 1350, 900 },
        { { 0, 0, 100000, 100000 }, 1600, 1067 },
        { { 10, 20, 7300, 4900 }, 1600, 1067 },
        { { 0, 0, 2147483647, 2147483647 }, 1600, 1067 },
    };

    for (const auto& c : constrained)
    {
        auto rect = c.requested;
        EXPECT_EQ (view->checkSizeConstraint (&rect), kResultOk);
        EXPECT_EQ (rect.getWidth(), c.width) << c.requested.getWidth() << " x " << c.requested.getHeight();
        EXPECT_EQ (rect.getHeight(), c.height) << c.requested.getWidth() << " x " << c.requested.getHeight();
        EXPECT_EQ (rect.left, c.requested.left);
        EXPECT_EQ (rect.top, c.requested.top);
    }

    for (ViewRect negative : { ViewRect { 0, 0, -100, -100 }, ViewRect { 0, 0, 900, -1 }, ViewRect { 100, 0, 0, 600 } })
    {
        auto rect = negative;
        EXPECT_EQ (view->checkSizeConstraint (&rect), kResultFalse) << negative.getWidth() << " x " << negative.getHeight();
        EXPECT_EQ (view->onSize (&rect), kResultFalse) << negative.getWidth() << " x " << negative.getHeight();
    }

    // A host that sets a window larger than the largest size: the editor is drawn at the largest.
    ViewRect huge { 0, 0, 100000, 100000 };
    EXPECT_EQ (view->onSize (&huge), kResultOk);
    frame.run (500);

    ViewRect size;
    EXPECT_EQ (view->getSize (&size), kResultOk);
    EXPECT_LE (size.getWidth(), 1600);
    EXPECT_LE (size.getHeight(), 1200);

    ViewRect usual { 0, 0, 900, 600 };
    EXPECT_EQ (view->onSize (&usual), kResultOk);
    frame.run (300);
    EXPECT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), 900);
    EXPECT_EQ (size.getHeight(), 600);

    EXPECT_EQ (view->removed(), kResultOk);
    view->release();
}
} // namespace

// A host may terminate and release the component and the controller while the editor is still open:
// the editor keeps the processor it shows until the view is released.
TEST (RawHostEditor, ViewOutlivesItsComponentAndControllerInAnyTeardownOrder)
{
    virtualdisplay::runInVirtualDisplay (viewsOutliveTheirInstancesInEveryOrder, "1600x1200x24");
}

TEST (RawHostEditor, ViewSizeIsLimitedAndNegativeSizesAreRefused)
{
    virtualdisplay::runInVirtualDisplay (viewSizesHaveALimit, "1600x1200x24");
}
