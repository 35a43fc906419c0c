/*
 * Draws a patch cord as one quadratic curve inside the cord's own bounds. getPlacement() turns the
 * plug and socket centres into bounds and a shape, and getPath() builds the curve for that shape.
 * show() and hide() move or remove the cord, repainting the parent around both the old and the new
 * bounds.
 */
#include "editor/modulation/PatchChord.h"

PatchChord::PatchChord()
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    setAlwaysOnTop (true);
    setAlpha (opacity);
    setVisible (false);
}

PatchChord::~PatchChord() = default;

PatchChord::Placement PatchChord::getPlacement (juce::Point<int> s, juce::Rectangle<int> plugBounds, juce::Point<int> t)
{
    // The patchbay puts every socket to the right of every plug, so the width is positive.
    if (s.y < t.y)
        return { { s.x, s.y, t.x - s.x, t.y - s.y }, falling };

    if (s.y > t.y)
        return { { s.x, t.y, t.x - s.x, s.y - t.y }, rising };

    // A level cord takes the plug's vertical extent, so its sagging curve fits inside: a plug at y
    // 40 with height 20 gives a cord from y 40 to 60 whose ends sit at 50.
    return { { s.x, plugBounds.getY(), t.x - s.x, plugBounds.getHeight() }, level };
}

juce::Point<float> PatchChord::getControlPoint (int w, int h, Shape shape)
{
    const auto x = w / 2 + (shape == rising ? w / 16 : 0);
    // 2 * (h / 2) drops one unit for an odd h, so h = 31 gives 30. A rising cord with w = 80 gets
    // x = 40 + 5 = 45.
    return { (float) x, (float) (2 * (h / 2)) };
}

juce::Path PatchChord::getPath (int w, int h, Shape shape)
{
    const auto fw = (float) w, fh = (float) h;
    const auto middle = (float) (h / 2);

    juce::Point<float> from { 0.0f, middle }, to { fw, middle };

    if (shape == falling)
        from = { 0.0f, 0.0f }, to = { fw, fh };
    else if (shape == rising)
        from = { 0.0f, fh }, to = { fw, 0.0f };

    juce::Path path;
    path.startNewSubPath (from);
    path.quadraticTo (getControlPoint (w, h, shape), to);
    return path;
}

void PatchChord::show (const Placement& placement)
{
    // When the cord already shows with these bounds and this shape, nothing is repainted.
    if (isVisible() && getBounds() == placement.bounds && shape == placement.shape)
        return;

    // The repaints before and after the move clear the old area and draw the new one. The first
    // call does nothing while the cord is still hidden.
    repaintCrossedArea();
    setBounds (placement.bounds);
    shape = placement.shape;
    setVisible (true);
    repaintCrossedArea();
}

void PatchChord::hide()
{
    repaintCrossedArea();
    setVisible (false);
}

void PatchChord::repaintCrossedArea()
{
    if (auto* parent = getParentComponent(); parent != nullptr && isVisible())
        parent->repaint (getBounds().expanded (1));
}

void PatchChord::paint (juce::Graphics& g)
{
    g.setColour (palette->cableColour);
    g.strokePath (getPath (getWidth(), getHeight(), shape),
                  juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
