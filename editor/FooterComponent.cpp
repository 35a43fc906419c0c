/*
 * Places the presets bar in the middle of a three-column row and paints the two embedded logos
 * into the room left and right of it. paint derives both logo boxes from the bar's current bounds,
 * so they follow whatever resized last laid out.
 */
#include "editor/FooterComponent.h"

#include "editor/UITools.h"

#include <BinaryData.h>

namespace mrv
{
namespace
{
constexpr float productLogoHeight = 22.0f;
constexpr float makerLogoHeight = 28.0f;
constexpr int productLogoInset = 10;

void drawLogo (juce::Graphics& g, const juce::Drawable* logo, juce::Rectangle<float> box)
{
    // createFromImageData gives null when the data does not parse, and a bar starting at x 10 or
    // less leaves an empty box, so either logo may simply not appear.
    if (logo != nullptr && ! box.isEmpty())
        logo->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace

FooterComponent::FooterComponent (MorvaneAudioProcessor& p, RandomManager& randomManager)
    : productLogo (juce::Drawable::createFromImageData (BinaryData::Morvane_Logo_svg, (size_t) BinaryData::Morvane_Logo_svgSize)),
      makerLogo (juce::Drawable::createFromImageData (BinaryData::TW_Vector_svg, (size_t) BinaryData::TW_Vector_svgSize)),
      presets (p, randomManager)
{
    addAndMakeVisible (presets);
}

FooterComponent::~FooterComponent() = default;

juce::Rectangle<float> FooterComponent::getProductLogoBox (juce::Rectangle<int> bar, int footerHeight)
{
    const auto x = bar.getX();
    // A bar starting at x 300 in a 60-high footer gives the box x 10, width 290, y (60 - 22) / 2 =
    // 19.
    return { (float) juce::jmin (x, productLogoInset), ((float) footerHeight - productLogoHeight) / 2.0f,
             (float) juce::jmax (x - productLogoInset, 0), productLogoHeight };
}

juce::Rectangle<float> FooterComponent::getMakerLogoBox (juce::Rectangle<int> bar, int footerWidth, int footerHeight)
{
    const auto right = bar.getRight();
    // A bar ending at 600 in a 900-wide footer gives x 600 and width 300; a bar reaching the right
    // edge gives width 0.
    return { (float) right, ((float) footerHeight - makerLogoHeight) / 2.0f, (float) juce::jmax (footerWidth - right, 0), makerLogoHeight };
}

void FooterComponent::paint (juce::Graphics& g)
{
    g.fillAll (palette->backgroundColour);
    drawLogo (g, productLogo.get(), getProductLogoBox (presets.getBounds(), getHeight()));
    drawLogo (g, makerLogo.get(), getMakerLogoBox (presets.getBounds(), getWidth(), getHeight()));
}

void FooterComponent::resized()
{
    auto grid = UITools::centred_row ({ 1, 1, 1 }, "mrv presets tw");
    grid.items = { juce::GridItem (presets).withArea ("presets") };

    UITools::perform_grid_layout (grid, getLocalBounds());
}
} // namespace mrv
