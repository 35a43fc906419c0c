/*
 * Checks the editor's shared colour palette, the embedded font and SVG artwork, and how MrvLook
 * and MrvModsLook draw knobs, buttons, combo boxes and linear sliders. The palette tests read each
 * colour through a pointer to member and check that every SharedResourcePointer holder reaches one
 * object. The resource tests compare BinaryData's index with the artworks table, decode each SVG,
 * and check its bounds against its view box and its pixels against its listed colours. The drawing
 * tests render a component through a look and sample pixels at polar positions taken from the knob
 * geometry. Each sample is compared with a colour built from the fill and the track colour.
 */
#include <gtest/gtest.h>

#include "editor/MrvLook.h"
#include "editor/MrvModsLook.h"
#include "editor/Palette.h"
#include "editor/TWColours.h"
#include "tests/support/EditorTestSupport.h"

#include <BinaryData.h>

#include <memory>
#include <vector>

using editortest::pixelAtPolar;
using editortest::sameColour;

//==============================================================================
TEST (Palette, EntriesHoldTheEditorsColours)
{
    // One row per palette entry; the name is streamed onto a failure so the failing entry can be
    // identified.
    const struct
    {
        const char* name;
        // A pointer to member, so one loop can read every field of the same shared Palette.
        juce::Colour mrv::Palette::*entry;
        juce::uint32 argb;
    } cases[] = {
        { "backgroundColour", &mrv::Palette::backgroundColour, 0xFF212121 },
        { "panelColour", &mrv::Palette::panelColour, 0xFF191919 },
        { "textColour", &mrv::Palette::textColour, 0xFFFFFFFF },
        { "effectKnobColour", &mrv::Palette::effectKnobColour, 0xFF1DAAFC },
        { "outputKnobColour", &mrv::Palette::outputKnobColour, 0xFF1DAAFC },
        { "lfoKnobColour", &mrv::Palette::lfoKnobColour, 0xFF1DAAFC },
        { "modDepthColour", &mrv::Palette::modDepthColour, 0xFFB3C2F2 },
        { "cableColour", &mrv::Palette::cableColour, 0xFFC600FF },
        { "syncOnColour", &mrv::Palette::syncOnColour, 0xFF21FF6F },
        { "modDepthIdleColour", &mrv::Palette::modDepthIdleColour, 0xFF808080 },
    };

    // Reaches the process-wide Palette rather than making a private copy, as the editor's panels
    // do.
    const juce::SharedResourcePointer<mrv::Palette> palette;

    for (const auto& c : cases)
        EXPECT_EQ ((palette.get().*c.entry).getARGB(), c.argb) << c.name;

    // These values match the two colours listed for clock.svg below, so a change here goes with a
    // change to that row.
    EXPECT_EQ (TWColours::brightBlue.getARGB(), 0xFF00A8FFu);
    EXPECT_EQ (TWColours::darkGrey.getARGB(), 0xFF373B3Eu);
    EXPECT_EQ (TWColours::lightGrey.getARGB(), 0xFFBEC8D1u);
}

TEST (Palette, HoldersShareOneInstance)
{
    const juce::SharedResourcePointer<mrv::Palette> first;
    const juce::SharedResourcePointer<mrv::Palette> second;

    // Comparing addresses passes only when both holders point at one Palette object.
    EXPECT_EQ (&first.get(), &second.get());
}

//==============================================================================
namespace
{
// One embedded SVG: its BinaryData name, its original file name, the view box size that its drawn
// bounds are checked against, and the colours it may be recoloured in.
struct Artwork
{
    const char* resource;
    const char* file;
    float width, height;               // of the view box
    std::vector<juce::uint32> colours; // every colour it draws in
};

// Opaque white and black in ARGB, shared by many rows of the table.
constexpr juce::uint32 white = 0xFFFFFFFF, black = 0xFF000000;

// In the order of the resource index, after the font.
const std::vector<Artwork> artworks {
    { "ActiveOn_button_svg", "ActiveOn_button.svg", 200.0f, 200.0f, { 0xFF42D2DD } },
    { "ActiveOff_button_svg", "ActiveOff_button.svg", 200.0f, 200.0f, { 0xFFBDBDBD } },
    { "filter_notch_svg", "filter_notch.svg", 500.0f, 150.0f, { white } },
    { "filter_lpf_svg", "filter_lpf.svg", 500.0f, 150.0f, { white } },
    { "filter_bpf_svg", "filter_bpf.svg", 500.0f, 150.0f, { white } },
    { "filter_hpf_svg", "filter_hpf.svg", 500.0f, 150.0f, { white } },
    { "lfo_tri_svg", "lfo_tri.svg", 500.0f, 150.0f, { white } },
    { "lfo_square_svg", "lfo_square.svg", 500.0f, 150.0f, { white } },
    { "lfo_smooth_rnd_svg", "lfo_smooth_rnd.svg", 500.0f, 150.0f, { white } },
    { "lfo_sine_svg", "lfo_sine.svg", 500.0f, 150.0f, { white } },
    { "lfo_saw_up_svg", "lfo_saw_up.svg", 500.0f, 150.0f, { white } },
    { "lfo_saw_down_svg", "lfo_saw_down.svg", 500.0f, 150.0f, { white } },
    { "lfo_rnd_svg", "lfo_rnd.svg", 500.0f, 150.0f, { white } },
    { "clock_svg", "clock.svg", 200.0f, 200.0f, { 0xFF373B3E, 0xFFBEC8D1 } },
    { "Morvane_Logo_svg", "Morvane_Logo.svg", 737.5f, 193.5f, { white } },
    { "MRV_Icon_CLR_svg", "MRV_Icon_CLR.svg", 24.7f, 24.7f, { black } },
    { "MRV_Icon_INFXL_svg", "MRV_Icon_INFXL.svg", 24.7f, 24.7f, { black } },
    { "MRV_Icon_INFXR_svg", "MRV_Icon_INFXR.svg", 24.7f, 24.7f, { black } },
    { "MRV_Icon_LFO_svg", "MRV_Icon_LFO.svg", 24.7f, 24.7f, { black } },
    { "MRV_Icon_MOD_svg", "MRV_Icon_MOD.svg", 24.7f, 24.7f, { black } },
    { "TW_Vector_svg", "TW_Vector.svg", 426.437f, 72.787f, { white } },
    { "Icon_Sync_svg", "Icon_Sync.svg", 19.51f, 23.13f, { white } },
    { "Icon_Prev_svg", "Icon_Prev.svg", 11.51f, 19.01f, { white } },
    { "Icon_Next_svg", "Icon_Next.svg", 11.51f, 19.01f, { white } },
    { "Icon_Config_svg", "Icon_Config.svg", 24.7f, 24.7f, { white } },
    { "Icon_Random_svg", "Icon_Random.svg", 24.68f, 24.68f, { white } },
};

// Looks the resource up by name and decodes it, giving null for an unknown name instead of handing
// null data to createFromImageData; the caller owns the result.
std::unique_ptr<juce::Drawable> decode (const char* resource)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resource, size);
    return data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;
}
} // namespace

TEST (EmbeddedResources, IndexListsTheFontThenTheArtworkInOrder)
{
    // ASSERT rather than EXPECT, so that the loop below never indexes past the list when the count
    // is off; the extra one is the font at index 0.
    ASSERT_EQ (BinaryData::namedResourceListSize, 1 + (int) artworks.size());

    EXPECT_STREQ (BinaryData::namedResourceList[0], "RobotoMedium_ttf");
    EXPECT_STREQ (BinaryData::originalFilenames[0], "Roboto-Medium.ttf");

    // The artwork table starts at resource index 1, so row i is compared with entry i + 1.
    for (size_t i = 0; i < artworks.size(); ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i + 1], artworks[i].resource);
        // This checks the lookup function as well as the parallel name and file-name arrays.
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i + 1]), artworks[i].file);
    }
}

TEST (EmbeddedResources, LookUpByName)
{
    // Preset to -1 so that the test proves getNamedResource writes the size.
    int size = -1;
    // The result must be the named array itself, not some other buffer with equal bytes.
    EXPECT_EQ (BinaryData::getNamedResource ("Icon_Random_svg", size), BinaryData::Icon_Random_svg);
    EXPECT_EQ (size, BinaryData::Icon_Random_svgSize);

    // Unknown, empty and null names must each give null and set the size back to 0; the cast lets
    // the braced list deduce const char*.
    for (const char* name : { "missing", "", static_cast<const char*> (nullptr) })
    {
        size = -1;
        // A null name cannot be streamed, so the word null labels that case.
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << (name != nullptr ? name : "null");
        EXPECT_EQ (size, 0);
    }

    // An unknown name gives a null file name too.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("missing"), nullptr);
}

TEST (EmbeddedResources, ArtworkFillsItsViewBox)
{
    // Drawable::drawWithin fits the drawing's content, so content that fell short of the view box
    // would come out stretched and off-centre.
    for (const auto& art : artworks)
    {
        // ASSERT ends the whole test at the first artwork that fails to decode, since the lines
        // below dereference it.
        const auto drawable = decode (art.resource);
        ASSERT_NE (drawable, nullptr) << art.resource;

        const auto bounds = drawable->getDrawableBounds();
        // Tolerances are 1% of the view box; for a 500 by 150 filter icon, x must lie within 5 of
        // 0, y within 1.5 of 0, and the width within 5 of 500.
        EXPECT_NEAR (bounds.getX(), 0.0f, 0.01f * art.width) << art.resource;
        EXPECT_NEAR (bounds.getY(), 0.0f, 0.01f * art.height) << art.resource;
        // The aspect ratio is checked on its own, with a tolerance of 1% of the view box ratio:
        // 500/150 is 3.33, so the tolerance is 0.033.
        EXPECT_NEAR (bounds.getWidth() / bounds.getHeight(), art.width / art.height, 0.01f * art.width / art.height) << art.resource;
        EXPECT_NEAR (bounds.getWidth(), art.width, 0.01f * art.width) << art.resource;
    }
}

TEST (EmbeddedResources, ArtworkDrawsOnlyInItsRecolourableColours)
{
    // Users recolour an icon by swapping one exact colour: everything it draws must be in one of its colours.
    const auto probe = juce::Colour (0xFF21FF6F);

    for (const auto& art : artworks)
    {
        auto drawable = decode (art.resource);
        ASSERT_NE (drawable, nullptr) << art.resource;

        for (const auto colour : art.colours)
            EXPECT_TRUE (drawable->replaceColour (juce::Colour (colour), probe)) << art.resource;

        // 160 by 160 pixels, cleared to transparent before drawing.
        juce::Image image (juce::Image::ARGB, 160, 160, true);
        {
            // The Graphics lives in its own block so drawing has ended before the pixels are read.
            juce::Graphics g (image);
            drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }

        int drawn = 0, foreign = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() >= 128)
                {
                    ++drawn;
                    foreign += sameColour (pixel.withAlpha ((juce::uint8) 255), probe, 6) ? 0 : 1;
                }

        // Guards against an empty or failed drawing passing because no pixel was foreign.
        EXPECT_GT (drawn, 0) << art.resource;
        EXPECT_EQ (foreign, 0) << art.resource;
    }
}

//==============================================================================
TEST (MrvLook, EveryFontResolvesToRobotoMedium)
{
    MrvLook look;
    // Any font maps to the one typeface, so a default 12-unit font is enough to fetch it.
    const auto typeface = look.getTypefaceForFont (juce::Font (12.0f));

    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Roboto");
    // A named, bold, italic font at another size must give the same typeface pointer, not just the
    // same name.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("Courier", 30.0f, juce::Font::bold | juce::Font::italic)), typeface);
}

TEST (MrvLook, InstalledAsDefaultEvenFontsResolvedBeforeTakeIt)
{
    // From JUCE's own look, whatever an earlier test in this process left installed or cached; a text
    // drawn before the look is installed leaves its typeface in JUCE's cache.
    MrvLook::setDefaultLook (nullptr);
    const auto before = juce::Font (14.0f).getTypefacePtr();
    // A precondition: if JUCE's typeface were already Roboto, the test could not show a change.
    ASSERT_NE (before->getName(), "Roboto");

    {
        // The look stays installed only inside this block; the check after the block expects the
        // earlier typeface back once it is gone.
        const editortest::DefaultLook installed;
        // Even though the 14-unit font was resolved and cached above, it now gets the installed
        // look's typeface pointer.
        EXPECT_EQ (juce::Font (14.0f).getTypefacePtr(), installed.look.get().getTypefaceForFont ({}));
        EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Roboto");
    }

    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), before->getName());
}

//==============================================================================
namespace
{
// Angles run clockwise from 12 o'clock, as in JUCE's rotary parameters, with a full turn added so
// that they fall in the default 1.2π to 2.8π travel: 2.5π is 2π plus a quarter turn.
constexpr float twelveOClock = juce::MathConstants<float>::twoPi;
constexpr float threeOClock = 2.5f * juce::MathConstants<float>::pi;
constexpr float nineOClock = 1.5f * juce::MathConstants<float>::pi;

/** A knob as the panels make one, with the given look. */
struct Knob
{
    // No text box, so the whole bounds go to the dial, and a 0 to 1 range, so renderAt takes a
    // proportion of the travel.
    Knob (juce::LookAndFeel& look, int width, int height, juce::Colour fill)
    {
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
        slider.setLookAndFeel (&look);
        slider.setBounds (0, 0, width, height);
    }

    // Detaches the look so that it can be destroyed without a slider still pointing at it.
    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Image renderAt (double value)
    {
        // No notification, so no listener runs while a test sets the value.
        slider.setValue (value, juce::dontSendNotification);
        return editortest::render (slider);
    }

    // Geometry of the slider at its current local bounds, as the look computes it for drawing.
    MrvLook::KnobGeometry geometry() { return editortest::knobGeometry (slider, slider.getLocalBounds()); }

    juce::Slider slider;
};

const juce::Colour knobColour (0xFF1DAAFC);
} // namespace

TEST (MrvLook, KnobGeometryFollowsTheBox)
{
    // A 41 by 60 box at proportion 0.5 of the default 1.2π to 2.8π travel.
    const auto knob = MrvLook::getKnobGeometry (0, 0, 41, 60, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                                                2.8f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (knob.radius, 18.0f);
    // The centre is the middle of the box, (20.5, 30), and the box is the square of side 2 × 18
    // centred on it: 20.5 − 18 = 2.5 and 30 − 18 = 12.
    EXPECT_EQ (knob.centre, juce::Point<float> (20.5f, 30.0f));
    EXPECT_EQ (knob.box, juce::Rectangle<float> (2.5f, 12.0f, 36.0f, 36.0f));
    // Halfway from 1.2π to 2.8π is 2π, which is 12 o'clock.
    EXPECT_FLOAT_EQ (knob.angle, twelveOClock);
}

TEST (MrvLook, KnobDrawsTrackArcRingDiscAndPointer)
{
    MrvLook look;
    Knob knob (look, 41, 60, knobColour);
    const auto image = knob.renderAt (0.5);
    const auto g = knob.geometry();
    // Read after the look is set, so it is the look's track colour that the arc and ring are drawn
    // over.
    const auto track = knob.slider.findColour (juce::Slider::backgroundColourId);

    // The pointer stands straight up at the middle of the travel, from the centre.
    EXPECT_TRUE (sameColour (image.getPixelAt (20, 30), knobColour));
    // At value 0.5 the pointer points up, so 0.3 of the radius below the centre shows the fill
    // disc and 0.3 of the radius above it shows the black pointer; the ring is black at 0.7.
    EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.3f, twelveOClock + juce::MathConstants<float>::pi), knobColour));
    EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.3f, twelveOClock), juce::Colours::black));
    EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.7f, threeOClock), juce::Colours::black));
    // Past the value at 3 o'clock the outer arc shows bare track, while before it at 9 o'clock the
    // track carries the fill at alpha 204, or 80%.
    EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.9f, threeOClock), track));
    EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.9f, nineOClock),
                             track.overlaidWith (knobColour.withAlpha ((juce::uint8) 204))));
}

TEST (MrvLook, BipolarArcGrowsFromTwelveOClock)
{
    const struct
    {
        double value;
        bool arcOnLeft, arcOnRight;
    } cases[] = { { 0.0, true, false }, { 0.5, false, false }, { 1.0, false, true }, { 0.45, true, false }, { 0.55, false, true } };

    MrvLook look;
    Knob knob (look, 40, 40, knobColour);
    // This property switches the arc to start from 12 o'clock and run toward the value.
    knob.slider.getProperties().set (MrvLook::bipolarProperty, true);
    const auto track = knob.slider.findColour (juce::Slider::backgroundColourId);
    // The arc's colour: the track overlaid with the fill at alpha 204.
    const auto arc = track.overlaidWith (knobColour.withAlpha ((juce::uint8) 204));

    for (const auto& c : cases)
    {
        const auto image = knob.renderAt (c.value);
        const auto g = knob.geometry();
        // Just beside 12 o'clock, where even a small arc reaches.
        const auto nearLeft = twelveOClock - 0.1f, nearRight = twelveOClock + 0.1f;

        // 0.1 radians either side of 12 o'clock, so that 0.45 and 0.55 already reach the sample;
        // at 0.5 neither side has an arc.
        EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.9f, nearLeft), c.arcOnLeft ? arc : track)) << c.value;
        EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.9f, nearRight), c.arcOnRight ? arc : track)) << c.value;
    }
}

TEST (MrvLook, DisabledKnobShowsItsFillAtHalfAlpha)
{
    const struct
    {
        const char* name;
        bool knobEnabled, parentEnabled;
    } cases[] = { { "enabled", true, true }, { "knob disabled", false, true }, { "parent disabled", true, false } };

    MrvLook look;

    for (const auto& c : cases)
    {
        juce::Component parent;
        Knob knob (look, 40, 40, knobColour);
        // Added to a parent so that disabling the parent makes the slider report itself disabled
        // too.
        parent.addAndMakeVisible (knob.slider);
        knob.slider.setEnabled (c.knobEnabled);
        parent.setEnabled (c.parentEnabled);

        const auto image = knob.renderAt (0.5);
        const auto g = knob.geometry();
        const auto track = knob.slider.findColour (juce::Slider::backgroundColourId);
        // A knob counts as enabled only if it and its parent both are.
        const auto enabled = c.knobEnabled && c.parentEnabled;
        // While disabled, the disc is the track at 70% brightness under the fill at alpha 128, and
        // the arc's alpha halves from 204 to 102.
        const auto disc = enabled ? knobColour
                                  : track.withMultipliedBrightness (0.7f).overlaidWith (knobColour.withAlpha ((juce::uint8) 128));
        const auto arc = track.overlaidWith (knobColour.withAlpha ((juce::uint8) (enabled ? 204 : 102)));

        // π is 6 o'clock, so 0.3 of the radius there shows the disc, away from the upright
        // pointer.
        EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.3f, juce::MathConstants<float>::pi), disc)) << c.name;
        EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.9f, nineOClock), arc)) << c.name;
    }
}

TEST (MrvLook, TextButtonDarkensOnlyWhilePressed)
{
    const struct
    {
        bool highlighted, down;
        juce::uint32 centre;
    } cases[] = { { false, false, 0xFF212121 }, { true, false, 0xFF212121 }, { false, true, 0xFF171717 }, { true, true, 0xFF171717 } };

    MrvLook look;
    juce::TextButton button;
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 60, 20);

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        juce::Graphics g (image);
        // Called directly with the body colour, so the test sets each highlighted and pressed
        // combination without any mouse events.
        look.drawButtonBackground (g, button, juce::Colour (0xFF212121), c.highlighted, c.down);

        EXPECT_TRUE (sameColour (image.getPixelAt (30, 10), juce::Colour (c.centre), 1)) << c.highlighted << c.down;
        // The top edge is the outline, the same colour a combo box uses.
        EXPECT_TRUE (sameColour (image.getPixelAt (30, 0), button.findColour (juce::ComboBox::outlineColourId), 3));
    }

    // Detaches the look before the button goes out of scope.
    button.setLookAndFeel (nullptr);
}

// JUCE's own file chooser, the save dialog where no desktop one is installed, shows a combo box.
TEST (MrvLook, ComboBoxTextIsAtMostTenUnitsHighLeftOfTheArrow)
{
    const struct
    {
        int height;
        float fontHeight;
    } cases[] = { { 22, 10.0f }, { 12, 10.0f }, { 10, 8.5f }, { 4, 3.4f } };

    MrvLook look;

    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setLookAndFeel (&look);
        box.setBounds (0, 0, 120, c.height);
        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), c.fontHeight) << c.height;

        // The box places its own text through the look.
        auto* text = editortest::findChild<juce::Label> (box, [] (auto&) { return true; });
        ASSERT_NE (text, nullptr);
        // The label is inset by 1 on each edge and stops at x 111, which leaves the right 9 units
        // of the 120 for the arrow.
        EXPECT_EQ (text->getBounds(), juce::Rectangle<int> (1, 1, 110, c.height - 2)) << c.height;
        EXPECT_FLOAT_EQ (text->getFont().getHeight(), c.fontHeight) << c.height;
    }
}

TEST (MrvLook, ComboBoxIsAButtonBodyWithAnArrowRightOfItsText)
{
    MrvLook look;
    juce::ComboBox box;
    // No look is set on the box; drawComboBox is called directly, and the box only supplies its
    // colours.
    box.setBounds (0, 0, 120, 22);
    const juce::Colour body (0xFF212121);
    box.setColour (juce::ComboBox::backgroundColourId, body);
    const auto outline = box.findColour (juce::ComboBox::outlineColourId);
    const auto arrow = box.findColour (juce::ComboBox::arrowColourId);

    for (const bool down : { false, true })
    {
        juce::Image image (juce::Image::ARGB, 120, 22, true);
        {
            juce::Graphics g (image);
            // The button area passed in is the whole box, so the body covers all 120 by 22 units.
            look.drawComboBox (g, 120, 22, down, 0, 0, 120, 22, box);
        }

        // A pressed box darkens to 70% brightness, as a pressed text button does.
        const auto fill = down ? body.withMultipliedBrightness (0.7f) : body;
        EXPECT_TRUE (sameColour (image.getPixelAt (60, 11), fill, 1)) << down;
        EXPECT_TRUE (sameColour (image.getPixelAt (60, 0), outline, 3)) << down;
        EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 16) << "corners rounded by 6, as a text button's";

        // The arrow stands in the 9 units right of the text, and nothing of it further left.
        EXPECT_TRUE (sameColour (image.getPixelAt (115, 10), fill.overlaidWith (arrow.withMultipliedAlpha (0.9f)), 3)) << down;
        // x 105 lies inside the text's span from 1 to 110, so only the body shows there and none
        // of the arrow.
        EXPECT_TRUE (sameColour (image.getPixelAt (105, 11), fill, 1)) << down;
    }
}

TEST (MrvLook, LinearSliderLaysTheKnobsPartsAlongALine)
{
    const struct
    {
        juce::Slider::SliderStyle style;
        bool enabled;
    } cases[] = { { juce::Slider::LinearHorizontal, true }, { juce::Slider::LinearVertical, true },
                  { juce::Slider::LinearHorizontal, false }, { juce::Slider::LinearBar, true } };

    MrvLook look;

    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5, juce::dontSendNotification);
        slider.setColour (juce::Slider::thumbColourId, knobColour);
        slider.setEnabled (c.enabled);
        const auto horizontal = slider.isHorizontal();
        // 200 units along the travel and 24 across, so the line runs at 12 across in both
        // orientations.
        slider.setBounds (0, 0, horizontal ? 200 : 24, horizontal ? 24 : 200);

        const auto image = editortest::render (slider);
        // Maps a value to its pixel along the travel through the slider's own position mapping,
        // floored; across moves that many pixels off the line.
        const auto pixelAt = [&] (double value, int across = 0)
        {
            const auto along = (int) std::floor (slider.getPositionOfValue (value));
            return horizontal ? image.getPixelAt (along, 12 + across) : image.getPixelAt (12 + across, along);
        };

        const auto track = slider.findColour (juce::Slider::backgroundColourId);
        // A disabled slider halves alphas, so the value arc drops from 0.8 to 0.4.
        const auto alpha = c.enabled ? 1.0f : 0.5f;
        // The style's enum number, plus disabled, labels each failure.
        const auto name = juce::String ((int) c.style) + (c.enabled ? "" : " disabled");

        // Below the value the track carries the value's colour at the knob arc's alpha.
        EXPECT_TRUE (sameColour (pixelAt (0.25), track.overlaidWith (knobColour.withAlpha (0.8f * alpha)), 3)) << name;
        EXPECT_TRUE (sameColour (pixelAt (0.75), track)) << name;

        // A bar slider has no thumb, so only the track checks apply to it.
        if (slider.isBar())
            continue;

        // The thumb: a black ring round its colour, the dark track showing through while disabled.
        const auto centre = c.enabled ? knobColour
                                      : track.withMultipliedBrightness (0.7f).overlaidWith (knobColour.withAlpha (0.5f));
        // The thumb sits at the value: its colour in the middle and a black ring 4 pixels off the
        // line.
        EXPECT_TRUE (sameColour (pixelAt (0.5), centre, 3)) << name;
        EXPECT_TRUE (sameColour (pixelAt (0.5, 4), juce::Colours::black, 3)) << name;
    }
}

TEST (MrvModsLook, DepthKnobHasBlackTrackArcAndPlainCentre)
{
    // The modulation look draws the depth knob differently from MrvLook.
    MrvModsLook look;
    const juce::SharedResourcePointer<mrv::Palette> palette;
    Knob knob (look, 24, 24, palette->modDepthColour);

    const auto image = knob.renderAt (0.5);
    const auto g = knob.geometry();
    // A 24 by 24 box gives a radius of 10.
    EXPECT_FLOAT_EQ (g.radius, 10.0f);

    // The centre is plain background in all three directions, so this knob draws no pointer there.
    for (const auto angle : { twelveOClock, threeOClock, nineOClock })
        EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.3f, angle), palette->backgroundColour)) << angle;

    // The arc runs over a black track rather than the look's track colour: fill at alpha 204
    // before the value, plain black after it.
    EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.8f, nineOClock),
                             juce::Colours::black.overlaidWith (palette->modDepthColour.withAlpha ((juce::uint8) 204))));
    EXPECT_TRUE (sameColour (pixelAtPolar (image, g.centre, g.radius, 0.8f, threeOClock), juce::Colours::black));
}
