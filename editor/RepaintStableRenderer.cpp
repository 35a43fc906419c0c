#include "editor/RepaintStableRenderer.h"

#include <cmath>

RepaintStableRenderer::RepaintStableRenderer (const juce::Image& image, juce::Point<int> origin,
                                              const juce::RectangleList<int>& initialClip)
    : juce::LowLevelGraphicsSoftwareRenderer (image, origin, initialClip),
      areaOrigin (origin)
{
}

float RepaintStableRenderer::baselineSnap (float y, float verticalScale) noexcept
{
    return (std::floor (y + 0.5f) - y) / verticalScale;
}

void RepaintStableRenderer::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    const auto toArea = stack->transform.getTransformWith (t);

    // Rotated or sheared glyphs are filled as paths, at no whole row.
    if (! t.isOnlyTranslation() || toArea.mat01 != 0.0f || toArea.mat10 != 0.0f || toArea.mat11 <= 0.0f)
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
        return;
    }

    // On a whole row, the baseline is no tie for JUCE's own rounding.
    juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t.translated (0.0f, baselineSnap (toArea.getTranslationY(), toArea.mat11)));
}

void RepaintStableRenderer::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    auto& state = *stack;

    if (state.clip == nullptr)
        return;

    const auto clipBounds = state.clip->getClipBounds();

    if (! path.getBoundsTransformed (state.transform.getTransformWith (t)).getSmallestIntegerContainer().intersects (clipBounds))
        return;

    // In the window's pixels: a translation alone is kept in whole pixels, so taking the area's origin off is exact.
    const auto& toArea = state.transform;
    const auto toWindow = toArea.isOnlyTranslated ? t.translated (toArea.offset - areaOrigin)
                                                  : t.followedBy (toArea.complexTransform.translated (-areaOrigin));

    using Shape = juce::RenderingHelpers::SoftwareRendererSavedState::EdgeTableRegionType;
    auto* shape = new Shape ((clipBounds - areaOrigin).withWidth (clipBounds.getWidth() + 1), path, toWindow);
    shape->edgeTable.translate ((float) areaOrigin.x, areaOrigin.y);
    state.fillShape (*shape, false);
}

void RepaintStableRenderer::beginTransparencyLayer (float opacity)
{
    // A layer is an image of its own over the clip's bounds.
    outerOrigins.push_back (areaOrigin);

    if (stack->clip != nullptr)
        areaOrigin -= stack->clip->getClipBounds().getPosition();

    juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
}

void RepaintStableRenderer::endTransparencyLayer()
{
    juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();

    if (! outerOrigins.empty())
    {
        areaOrigin = outerOrigins.back();
        outerOrigins.pop_back();
    }
}
