/*
 * Keeps the window and the processor's editor, its only child, the same size in both directions. A
 * host size or scale change resizes the editor through its constrainer, and an editor resize,
 * including one from its own corner, resizes the window. The fitting flag marks each resize the
 * window makes itself, so resized() and the listener do not start another round. Every fit ends by
 * storing the window's size, packed, in wantedSize for another thread to read.
 */
#include "lv2/Lv2UiWindow.h"

#include <cmath>

namespace
{
// The editor's limits, which are also the window's in window pixels at any scale factor.
constexpr int minimumWidth = 112;
constexpr int minimumHeight = 75;
constexpr int maximumWidth = 7200;
constexpr int maximumHeight = 4800;
} // namespace

float Lv2UiWindow::saneScaleFactor (float requested, float current) noexcept
{
    if (! std::isfinite (requested) || requested <= 0.0f)
        return current;

    // Example: a request of 8.0 gives 4.0, and 0.25 gives 0.5.
    return juce::jlimit (minimumScaleFactor, maximumScaleFactor, requested);
}

Lv2UiWindow::Lv2UiWindow (juce::AudioProcessor& p, float scale)
    : processor (p),
      scaleFactor (saneScaleFactor (scale, 1.0f))
{
    setOpaque (true);
    setBroughtToFrontOnMouseClick (true);

    // createEditorIfNeeded hands back the active editor when there is one, and this window deletes
    // what it holds, so it must not take another window's editor.
    if (processor.getActiveEditor() != nullptr)
        return;

    editor.reset (processor.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);
    editor->addComponentListener (this);
    setScaleFactor (scaleFactor);
}

Lv2UiWindow::~Lv2UiWindow()
{
    if (editor != nullptr)
    {
        // A menu of the editor's must not outlive it.
        juce::PopupMenu::dismissAllActiveMenus();
        editor->removeComponentListener (this);
        // Clears the processor's active editor before deleting it, so a later window passes the
        // check in the constructor and can make its own.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

void Lv2UiWindow::embedIn (void* parentWindow)
{
    setVisible (false);
    addToDesktop (0, parentWindow);
    setVisible (true);
}

void Lv2UiWindow::setScaleFactor (float newScale)
{
    scaleFactor = saneScaleFactor (newScale, scaleFactor);

    if (editor == nullptr)
        return;

    {
        const juce::ScopedValueSetter<bool> scope (fitting, true);
        // The editor's resize events are ignored while fitting is set; setBoundsConstrained with
        // its current bounds pushes its size into the newly narrowed limits.
        editor->setScaleFactor (scaleFactor);
        limitEditorToScale();
        editor->setBoundsConstrained (editor->getLocalBounds());
    }

    fitToEditor();
}

void Lv2UiWindow::setHostSize (int width, int height)
{
    setSize (juce::jlimit (minimumWidth, maximumWidth, width), juce::jlimit (minimumHeight, maximumHeight, height));

    // The same size again leaves resized() uncalled: the window keeps the editor's size.
    fitToEditor();
}

void Lv2UiWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void Lv2UiWindow::resized()
{
    if (fitting || editor == nullptr)
        return;

    {
        const juce::ScopedValueSetter<bool> scope (fitting, true);
        // The window's area in the editor's unscaled coordinates; for example, 600 x 400 at scale
        // 2 gives 300 x 200 before the constrainer adjusts it.
        editor->setBoundsConstrained (editor->getLocalArea (this, getLocalBounds()).withPosition (0, 0));
    }

    fitToEditor();
}

void Lv2UiWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The editor's own resize corner.
    if (wasResized && ! fitting)
        fitToEditor();
}

void Lv2UiWindow::limitEditorToScale()
{
    auto* constrainer = editor->getConstrainer();

    if (constrainer == nullptr)
        return;

    const auto atLeast = [this] (int windowPixels, int editorMinimum)
    {
        // At scale 0.5 the minimum width becomes max(112, ceil(112 / 0.5)) = 224 editor pixels,
        // which is 112 in the window; at scale 2 the maximum becomes min(7200, floor(7200 / 2)) =
        // 3600, which is 7200 in the window.
        return juce::jmax (editorMinimum, (int) std::ceil ((float) windowPixels / scaleFactor));
    };
    const auto atMost = [this] (int windowPixels, int editorMaximum)
    {
        return juce::jmin (editorMaximum, (int) std::floor ((float) windowPixels / scaleFactor));
    };

    constrainer->setSizeLimits (atLeast (minimumWidth, minimumWidth), atLeast (minimumHeight, minimumHeight),
                                atMost (maximumWidth, maximumWidth), atMost (maximumHeight, maximumHeight));
}

void Lv2UiWindow::fitToEditor()
{
    if (editor == nullptr)
        return;

    const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
    const auto width = juce::jlimit (minimumWidth, maximumWidth, area.getWidth());
    const auto height = juce::jlimit (minimumHeight, maximumHeight, area.getHeight());

    {
        const juce::ScopedValueSetter<bool> scope (fitting, true);
        setSize (width, height);
    }

    // Set only after the resize, so the packed value is the clamped size the window has just
    // taken.
    wantedSize = packSize (width, height);
    repaint();
}
