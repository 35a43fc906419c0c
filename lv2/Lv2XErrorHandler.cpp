// JUCE's X11 declarations (its display connection and Xlib's entry points) come with this switch.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include "lv2/Lv2XErrorHandler.h"

#include <atomic>
#include <mutex>

namespace
{
// Counts the living handler objects under the mutex: only the first installs the handler, and only
// the last removes it.
std::mutex installMutex;
int users = 0;

std::atomic<::Display*> juceDisplay { nullptr };
std::atomic<XErrorHandler> replacedHandler { nullptr };

int handleXError (::Display* display, XErrorEvent* event)
{
    // Errors on JUCE's own connection are swallowed; Xlib does not use an error handler's return
    // value.
    if (display == juceDisplay.load())
        return 0;

    if (auto* replaced = replacedHandler.load())
        return replaced (display, event);

    return 0;
}

::Display* getJuceDisplay()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstance())
        return windowSystem->getDisplay();

    return nullptr;
}
} // namespace

bool Lv2XErrorHandler::hasDisplay()
{
    return getJuceDisplay() != nullptr;
}

void Lv2XErrorHandler::synchronise()
{
    if (auto* display = getJuceDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // With False, queued events are kept; xSync returns once the server has answered every
        // request, so their errors are delivered while handleXError is still installed.
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
}

Lv2XErrorHandler::Lv2XErrorHandler()
{
    const std::lock_guard<std::mutex> lock (installMutex);

    if (users++ > 0)
        return;

    juceDisplay = getJuceDisplay();
    // The handler that was in place before, possibly the host's, is kept so that errors on other
    // displays still reach it.
    replacedHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (handleXError);
}

Lv2XErrorHandler::~Lv2XErrorHandler()
{
    const std::lock_guard<std::mutex> lock (installMutex);

    if (--users > 0)
        return;

    synchronise();

    auto* symbols = juce::X11Symbols::getInstance();
    // Our handler is swapped out first; what comes back shows whether another handler was
    // installed over it.
    const auto current = symbols->xSetErrorHandler (replacedHandler.load());

    // A handler installed after ours stays: it may call ours, which then still passes errors on.
    if (current != handleXError)
        symbols->xSetErrorHandler (current);
    else
        replacedHandler = nullptr;

    juceDisplay = nullptr;
}
