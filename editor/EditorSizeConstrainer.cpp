/*
 * Keeps the editor's size at a fixed ratio, between fixed limits, and no larger than the display
 * it is on. followScreen turns that display's user area into the maximum that it hands to the base
 * class. It runs on construction, at the start of a resize and on every checkBounds, so moving the
 * window to another display picks up that display's limit. checkBounds lets the base class apply
 * the ratio and limits first. Then, while an edge of a shown editor is dragged, it shrinks the
 * result to the room between the edges that stay put and the screen's far edges.
 */
#include "editor/EditorSizeConstrainer.h"

EditorSizeConstrainer::EditorSizeConstrainer (juce::Component& e, Limits limits)
    : editor (e),
      fixedLimits (limits)
{
    setFixedAspectRatio (limits.aspectRatio);
    followScreen();
}

juce::Rectangle<int> EditorSizeConstrainer::getScreenArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // When the editor is not showing, the primary display is used instead.
    const auto* display = editor.isShowing() ? displays.getDisplayForRect (editor.getScreenBounds()) : nullptr;

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    // An empty rectangle means there is no display at all, which callers treat as headless.
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

juce::Rectangle<int> EditorSizeConstrainer::largestWithin (juce::Rectangle<int> area, const Limits& limits)
{
    const auto ratio = limits.aspectRatio;
    // Width is the least of the maximum, the area's width and the width its height allows: for an
    // area of 1000×500, ratio 1.5 and maximum 1200, that is min(1200, 1000, 750) = 750, and height
    // is 500.
    auto width = juce::jmin (limits.maximumWidth, area.getWidth(), (int) std::floor ((double) area.getHeight() * ratio));
    // The minimum wins over the area, so on a small screen the result can be larger than the area.
    width = juce::jmax (width, limits.minimumWidth);

    const auto height = juce::jlimit (limits.minimumHeight, limits.maximumHeight, juce::roundToInt ((double) width / ratio));
    return { width, height };
}

void EditorSizeConstrainer::followScreen()
{
    const auto screen = getScreenArea();
    // Headless, so the fixed maximum stands.
    const auto largest = screen.isEmpty() ? juce::Rectangle<int> (fixedLimits.maximumWidth, fixedLimits.maximumHeight)
                                          : largestWithin (screen, fixedLimits);

    setSizeLimits (fixedLimits.minimumWidth, fixedLimits.minimumHeight, largest.getWidth(), largest.getHeight());
}

void EditorSizeConstrainer::resizeStart()
{
    followScreen();
}

void EditorSizeConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                         const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                         bool isStretchingBottom, bool isStretchingRight)
{
    // Refreshed first so that the base class clamps against the current display's maximum.
    followScreen();
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);

    const auto screen = getScreenArea();

    if (screen.isEmpty() || ! editor.isShowing())
        return;

    // The edges the user drags stay on the screen: the opposite ones do not move.
    const auto shown = editor.getScreenBounds();
    // Dragging only the left edge keeps the right edge fixed, so the room runs from that edge back
    // to the screen's left.
    const auto anchoredRight = isStretchingLeft && ! isStretchingRight;
    const auto anchoredBottom = isStretchingTop && ! isStretchingBottom;
    // Otherwise the left edge stays put: with the screen spanning x 0 to 1920 and the editor at x
    // 1000, the room is 920.
    const auto roomWidth = anchoredRight ? shown.getRight() - screen.getX() : screen.getRight() - shown.getX();
    const auto roomHeight = anchoredBottom ? shown.getBottom() - screen.getY() : screen.getBottom() - shown.getY();

    // The fixed edge is already past the screen's far side, so there is nothing to fit.
    if (roomWidth <= 0 || roomHeight <= 0)
        return;

    const auto fits = largestWithin ({ roomWidth, roomHeight }, fixedLimits);

    if (bounds.getWidth() <= fits.getWidth() && bounds.getHeight() <= fits.getHeight())
        return;

    // withSize keeps the top-left corner; an anchored right or bottom edge is then restored by
    // shifting the origin.
    auto fitted = bounds.withSize (fits.getWidth(), fits.getHeight());

    if (anchoredRight)
        fitted.setX (bounds.getRight() - fits.getWidth());

    if (anchoredBottom)
        fitted.setY (bounds.getBottom() - fits.getHeight());

    bounds = fitted;
}
