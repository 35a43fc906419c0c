#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "editor/RepaintStableRenderer.h"
#include "processor/PluginProcessor.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/StateTestSupport.h"

#include <memory>

// A window repaints any part of itself, from any pixel: the renderer must draw each pixel of that part as
// it draws it in a repaint of the whole window. Painted headless here as a window's peer paints, into an
// image of the part with the window's top left at minus the part's position.

namespace
{
enum class Renderer
{
    juce,
    stable
};

juce::Image paintPart (juce::Component& window, juce::Rectangle<int> part, Renderer renderer)
{
    juce::Image image (juce::Image::RGB, part.getWidth(), part.getHeight(), true);
    const juce::RectangleList<int> clip (image.getBounds());
    std::unique_ptr<juce::LowLevelGraphicsContext> context;

    if (renderer == Renderer::stable)
        context = std::make_unique<RepaintStableRenderer> (image, -part.getPosition(), clip);
    else
        context = std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (image, -part.getPosition(), clip);

    juce::Graphics g (*context);
    window.paintEntireComponent (g, true);
    return image;
}

/** How far apart two colours are: the largest difference of their channels. */
int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

/** How many pixels of part differ by more than tolerance from the same pixels of whole. */
int differingPixels (const juce::Image& whole, const juce::Image& partImage, juce::Point<int> partPosition, int tolerance)
{
    int n = 0;

    for (int y = 0; y < partImage.getHeight(); ++y)
        for (int x = 0; x < partImage.getWidth(); ++x)
            n += distance (partImage.getPixelAt (x, y), whole.getPixelAt (partPosition.x + x, partPosition.y + y)) > tolerance ? 1 : 0;

    return n;
}

/** Every pixel that differs between the whole window and parts of it cut at odd places: rows and columns
    through the patchbay's labels and cords, the knobs and the presets bar. */
int differingPixelsInParts (juce::Component& window, Renderer renderer, int tolerance)
{
    const auto whole = paintPart (window, window.getLocalBounds(), renderer);
    int differing = 0;

    for (int y = 3; y < window.getHeight(); y += 37)
    {
        for (int x = 5; x < window.getWidth(); x += 61)
        {
            const juce::Rectangle<int> part (x, y, 53, 29);
            differing += differingPixels (whole, paintPart (window, part.getIntersection (window.getLocalBounds()), renderer), part.getPosition(), tolerance);
        }
    }

    return differing;
}

/** An editor with cords across its patchbay, at a width. */
struct PatchedEditor
{
    explicit PatchedEditor (int width)
    {
        for (const auto* id : { "Buffer_Filter_Cutoff_Mod_Source", "Delay_Feedback_Mod_Source", "LFO_3_Rate_Mod_Source", "Grain_Delay_Speed_Mod_Source" })
            statetest::setRaw (processor, id, 1.0f + (float) (juce::String (id).hashCode() & 3));

        processor.setCurrentPresetName ("Glass Cathedral 2");
        editor.reset (processor.createEditor());
        editor->setSize (width, width * 2 / 3);
        dynamic_cast<MorvaneAudioProcessorEditor&> (*editor).getMainComponent().refresh();
    }

    const editortest::DefaultLook look;
    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST (RepaintStableRenderer, PaintsEveryPartOfTheWindowAsTheWholeWindow)
{
    // JUCE clips a shape at a part's left edge in integer steps that can leave the first pixel a level apart;
    // a text a row off or a cord left out differs by far more. JUCE's own renderer, for comparison, draws
    // text a row off and shapes short of a part's right edge.
    constexpr int tolerance = 2;

    // At the design's size, twice it and 4/3 of it, where the design's edges fall between pixels.
    for (const int width : { 900, 1800, 1200 })
    {
        SCOPED_TRACE (width);
        PatchedEditor e (width);
        EXPECT_EQ (differingPixelsInParts (*e.editor, Renderer::stable, tolerance), 0);
        EXPECT_GT (differingPixelsInParts (*e.editor, Renderer::juce, tolerance), 0);
    }
}

TEST (RepaintStableRenderer, BaselinesOnAHalfPixelGoDownTheScreen)
{
    EXPECT_EQ (RepaintStableRenderer::baselineRow (20.5f), 21.0f);
    EXPECT_EQ (RepaintStableRenderer::baselineRow (21.5f), 22.0f);
    EXPECT_EQ (RepaintStableRenderer::baselineRow (-0.5f), 0.0f);
    EXPECT_EQ (RepaintStableRenderer::baselineRow (20.49f), 20.0f);
}

TEST (RepaintStableRenderer, TheEditorsLookPaintsWindowsWithIt)
{
    const editortest::DefaultLook look;
    const juce::Image image (juce::Image::RGB, 8, 8, true);
    const auto context = look.look->createGraphicsContext (image, {}, juce::RectangleList<int> (image.getBounds()));
    EXPECT_NE (dynamic_cast<RepaintStableRenderer*> (context.get()), nullptr);
}
