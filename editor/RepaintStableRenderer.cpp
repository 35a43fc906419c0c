/*
 * Keeps a stack of placements beside JUCE's own state stack. Each save or transparency layer
 * pushes one and each restore or layer end pops one, while origin and transform changes go to the
 * top entry. Fills, lines and glyphs read the top placement, work out their position in the
 * window's pixels, then move the result into the image painted now by the area origin. Cases that
 * cannot be handled this way, such as no clip or a rotation, fall through to the base class.
 */
#include "editor/RepaintStableRenderer.h"

#include <cmath>

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
} // namespace

// The bottom placement maps the user's space one to one onto the window's pixels and puts the
// window's top left at origin in the image.
RepaintStableRenderer::RepaintStableRenderer (const juce::Image& image, juce::Point<int> origin,
                                              const juce::RectangleList<int>& initialClip)
    : juce::LowLevelGraphicsSoftwareRenderer (image, origin, initialClip),
      placements { Placement { {}, origin } }
{
    // Room for sixteen nested saves or layers before the vector has to grow.
    placements.reserve (16);
}

// Halves go to the row below: 9.5 gives 10 and 10.5 gives 11, where rounding halves to even would
// put both on row 10.
float RepaintStableRenderer::baselineRow (float y) noexcept
{
    return std::floor (y + 0.5f);
}

void RepaintStableRenderer::setOrigin (juce::Point<int> o)
{
    juce::LowLevelGraphicsSoftwareRenderer::setOrigin (o);
    // Only the top placement changes, so a later restoreState drops this change along with the
    // base class's.
    placements.back().toWindow.setOrigin (o);
}

void RepaintStableRenderer::addTransform (const juce::AffineTransform& t)
{
    juce::LowLevelGraphicsSoftwareRenderer::addTransform (t);
    placements.back().toWindow.addTransform (t);
}

void RepaintStableRenderer::saveState()
{
    juce::LowLevelGraphicsSoftwareRenderer::saveState();
    // The new entry starts as a copy of the current placement, so changes until the matching
    // restore touch only the copy.
    placements.push_back (placement());
}

void RepaintStableRenderer::restoreState()
{
    juce::LowLevelGraphicsSoftwareRenderer::restoreState();

    // The bottom placement is kept even if restores outnumber saves.
    if (placements.size() > 1)
        placements.pop_back();
}

void RepaintStableRenderer::beginTransparencyLayer (float opacity)
{
    // A layer is an image of its own over the clip's bounds.
    auto layer = placement();

    // The clip is read before the base call starts the layer. For example, with areaOrigin (0, 0)
    // and clip bounds at (40, 30), the layer's areaOrigin becomes (-40, -30).
    if (stack->clip != nullptr)
        layer.areaOrigin -= stack->clip->getClipBounds().getPosition();

    juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    placements.push_back (layer);
}

void RepaintStableRenderer::endTransparencyLayer()
{
    juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();

    // As in restoreState, the bottom placement always stays.
    if (placements.size() > 1)
        placements.pop_back();
}

void RepaintStableRenderer::fillRect (const juce::Rectangle<int>& r, bool replaceExistingContents)
{
    const auto& toWindow = placement().toWindow;

    // A rotated rectangle is not axis-aligned, so rotated fills and fills with no clip go to
    // JUCE's own code.
    if (stack->clip == nullptr || toWindow.isRotated)
    {
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replaceExistingContents);
        return;
    }

    // The rectangle is mapped into window pixels (by a translation alone when that is all there
    // is), then shifted by whole pixels and filled straight into the target.
    stack->fillTargetRect (intoArea (toWindow.isOnlyTranslated ? toWindow.translated (r) : toWindow.transformed (r)),
                           replaceExistingContents);
}

void RepaintStableRenderer::fillRect (const juce::Rectangle<float>& r)
{
    const auto& toWindow = placement().toWindow;

    if (stack->clip == nullptr || toWindow.isRotated)
    {
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
        return;
    }

    stack->fillTargetRect (intoArea (toWindow.isOnlyTranslated ? toWindow.translated (r) : toWindow.transformed (r)));
}

void RepaintStableRenderer::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    auto& state = *stack;

    if (state.clip == nullptr)
        return;

    const auto origin = placement().areaOrigin;
    const auto toWindow = placement().toWindow.getTransformWith (t);
    // The clip bounds are in the image, so subtracting the origin gives them in the window's
    // pixels.
    const auto clipInWindow = state.clip->getClipBounds() - origin;

    // Shapes whose bounds miss the clip draw nothing.
    if (! path.getBoundsTransformed (toWindow).getSmallestIntegerContainer().intersects (clipInWindow))
        return;

    // One column wider than the clip: the table ends a shape that runs past its right edge 1/256 px short.
    auto* shape = new SavedState::EdgeTableRegionType (clipInWindow.withWidth (clipInWindow.getWidth() + 1), path, toWindow);
    // The table was built in window pixels; this moves it into the image by whole pixels.
    shape->edgeTable.translate ((float) origin.x, origin.y);
    state.fillShape (*shape, false);
}

void RepaintStableRenderer::drawLine (const juce::Line<float>& line)
{
    juce::Path p;
    // A one-pixel-thick path, so lines are filled in window pixels just like shapes.
    p.addLineSegment (line, 1.0f);
    fillPath (p, {});
}

void RepaintStableRenderer::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    const auto& toWindow = placement().toWindow;

    // Rotated or sheared glyphs are filled as paths, at no whole row.
    if (stack->clip == nullptr || ! t.isOnlyTranslation() || toWindow.isRotated)
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
        return;
    }

    // As JUCE places a cached glyph, but in the window's pixels.
    juce::Point<float> position (t.getTranslationX(), t.getTranslationY());
    // A copy of the font, so scaling it leaves the state's font unchanged.
    auto font = stack->font;

    if (toWindow.isOnlyTranslated)
    {
        position += toWindow.offset.toFloat();
    }
    else
    {
        const auto& m = toWindow.complexTransform;
        position = toWindow.transformed (position);
        // The vertical scale sets the height: a 12-unit font in a window scaled by 1.5 is drawn 18
        // px high.
        font.setHeight (font.getHeight() * m.mat11);

        // A horizontal scale is set only when the two factors differ by more than 1%. For example,
        // mat00 2 and mat11 1.5 give 1.333.
        if (const auto xScale = m.mat00 / m.mat11; std::abs (xScale - 1.0f) > 0.01f)
            font.setHorizontalScale (xScale);
    }

    // On a whole row, the baseline is no tie for JUCE's own rounding.
    position.y = baselineRow (position.y);
    // The whole-pixel shift comes after rounding, so the baseline row is the same whatever area is
    // repainted.
    SavedState::GlyphCacheType::getInstance().drawGlyph (*stack, font, glyphNumber, intoArea (position));
}
