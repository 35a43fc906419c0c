#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The software renderer the editor's windows paint with: JUCE's own, except that a pixel comes out the same
    whatever part of the window is being painted, so a partial repaint leaves what a full one draws.

    JUCE's renderer counts from the top left of the area it paints, and two of its roundings depend on where
    that area lies:
    - a glyph's baseline goes to a whole row with halves rounded to the even row, and text centred in a box
      often has its baseline on a half pixel (a 12-unit font's ascent is 9.5 units): repainted from a row of
      the other parity, a label came out a row higher or lower, or cut where the repainted area ended. Here a
      baseline on a half pixel always goes down.
    - a filled shape that runs past the area's right edge ends 1/256 px short of it, so the area's last column
      took 255/256 of the shape (a panel's fill a shade darker down the right edge of every repainted knob).
      Here the shape is made one column wider and then clipped to the area.
    Shapes are also laid out in the window's own pixels and only then moved into the area, by whole pixels,
    so the edges of anti-aliased shapes come out of the same arithmetic in every repaint. */
class RepaintStableRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    /** As JUCE's: origin is where the window's top left lies in image, the area being painted. */
    RepaintStableRenderer (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& initialClip);

    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;

    /** How far (in the glyph's own units, verticalScale device pixels each) to move a baseline that lands at
        row y of the painted area onto the row that rounding halves down the screen gives: 0 on a whole row. */
    static float baselineSnap (float y, float verticalScale) noexcept;

private:
    /** Where the window's top left lies in the image being painted: the area's, or a transparency layer's. */
    juce::Point<int> areaOrigin;
    std::vector<juce::Point<int>> outerOrigins;
};
