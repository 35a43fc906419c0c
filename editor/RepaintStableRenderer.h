#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The software renderer the editor's windows paint with: JUCE's own, except that every pixel comes out the
    same whatever part of the window is being painted, so a partial repaint leaves what a full one draws.

    JUCE's renderer works in the pixels of the area it paints, counted from the area's top left, and three of
    its roundings depend on where that area lies:
    - a glyph's baseline goes to a whole row with halves rounded to the even row, and text centred in a box
      often has its baseline on a half pixel (a 12-unit font's ascent is 9.5 units): repainted from a row of
      the other parity, a label came out a row higher or lower, or cut where the repainted area ended;
    - a filled shape that runs past the area's right edge ends 1/256 px short of it, so the area's last
      column took 255/256 of the shape (a panel's fill a shade darker down the right edge of every repainted
      knob);
    - in a scaled window, positions are sums of scaled offsets that start from the area's top left, so their
      last bits, and with them anti-aliased edges and whole rows at the edges of rectangles, differ.
    Here every position is worked out in the window's own pixels, as a full repaint has them, baselines on a
    half pixel go down, shapes are laid out one column wider than the area and clipped to it, and the result
    is moved into the area by whole pixels. */
class RepaintStableRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    /** As JUCE's: origin is where the window's top left lies in image, the area being painted. */
    RepaintStableRenderer (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& initialClip);

    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;

    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

    /** The row a baseline at y (in the window's pixels) is drawn on: halves go down the screen. */
    static float baselineRow (float y) noexcept;

private:
    struct Placement
    {
        juce::RenderingHelpers::TranslationOrTransform toWindow; // from the user's space to the window's pixels
        juce::Point<int> areaOrigin;                             // the window's top left in the image painted now
    };

    const Placement& placement() const noexcept { return placements.back(); }

    /** A place in the window's pixels moved into the image painted now, by whole pixels. */
    juce::Rectangle<int> intoArea (juce::Rectangle<int> r) const noexcept     { return r + placement().areaOrigin; }
    juce::Rectangle<float> intoArea (juce::Rectangle<float> r) const noexcept { return r + placement().areaOrigin.toFloat(); }
    juce::Point<float> intoArea (juce::Point<float> p) const noexcept         { return p + placement().areaOrigin.toFloat(); }

    std::vector<Placement> placements;
};
