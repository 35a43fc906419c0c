#pragma once

// An editor in a real window on the virtual X display, and what the X server shows of it.

#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/HostWindow.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XTestMouse.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace editorscreen
{
/** The editor's picture as the X server shows it, or an invalid image when it cannot be read. */
inline juce::Image readBack (const XTestMouse& display, juce::Component& editor)
{
    XTestMouse::ScreenArea area;

    if (editor.getPeer() == nullptr || ! display.findWindow (editor.getPeer()->getNativeHandle(), area))
        return {};

    const auto pixels = display.readScreen (area);

    if (pixels.size() != (size_t) (area.width * area.height))
        return {};

    juce::Image image (juce::Image::RGB, area.width, area.height, false);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            data.setPixelColour (x, y, juce::Colour ((juce::uint32) (0xff000000u | pixels[(size_t) (y * area.width + x)])));

    return image;
}

/** How far apart two colours are: the largest difference of their channels. */
inline int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

/** What the window shows now, and what it shows once it has painted everything afresh: with no partial
    repaint gone wrong they are the same picture, or, with tolerance, no pixel differs by more than that
    many levels of a channel. On a difference both go into the gallery, with the differing pixels marked
    in a third. */
inline ::testing::AssertionResult showsWhatAFullRepaintShows (const XTestMouse& display, juce::Component& window,
                                                              juce::Component& editor, const juce::String& galleryName,
                                                              int tolerance = 0)
{
    const auto shown = readBack (display, editor);
    window.repaint();
    virtualdisplay::pumpMessages (150);
    const auto full = readBack (display, editor);

    if (! shown.isValid() || ! full.isValid() || shown.getBounds() != full.getBounds())
        return ::testing::AssertionFailure() << "the window cannot be read back";

    auto marked = full.createCopy();
    int differing = 0, largest = 0;

    for (int y = 0; y < full.getHeight(); ++y)
    {
        for (int x = 0; x < full.getWidth(); ++x)
        {
            const auto d = distance (shown.getPixelAt (x, y), full.getPixelAt (x, y));
            largest = juce::jmax (largest, d);

            if (d > tolerance)
            {
                ++differing;
                marked.setPixelAt (x, y, juce::Colours::red);
            }
        }
    }

    if (differing == 0)
        return ::testing::AssertionSuccess();

    editortest::writeToGallery (shown, (galleryName + "-shown.png").toRawUTF8());
    editortest::writeToGallery (marked, (galleryName + "-differing.png").toRawUTF8());

    return ::testing::AssertionFailure() << differing << " pixels differ from a full repaint, by up to " << largest
                                         << " (gallery: " << galleryName << ")";
}
} // namespace editorscreen
