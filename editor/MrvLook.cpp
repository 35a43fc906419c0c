#include "editor/MrvLook.h"

#include "editor/TWColours.h"

#include <BinaryData.h>

namespace
{
// JUCE's alert window keeps this much left of its text free when the alert has a mark.
constexpr int alertMarkColumn = 80;
constexpr float alertTextTop = 30.0f;
constexpr float alertMarkSize = 36.0f;
const juce::Colour alertWarningColour { 0xFFE5483A };

/** The mark: centred in the free column, its top level with the title's. */
juce::Rectangle<float> getAlertMarkBounds()
{
    return { 1.0f + ((float) alertMarkColumn - alertMarkSize) / 2.0f, alertTextTop - 2.0f, alertMarkSize, alertMarkSize };
}

/** The title and the message, inside the frame and right of the column when there is a mark. */
juce::Rectangle<float> getAlertTextBounds (juce::Rectangle<int> alertBounds, bool hasMark)
{
    const auto inner = alertBounds.reduced (1).toFloat();
    const auto left = inner.getX() + (hasMark ? (float) alertMarkColumn : 0.0f);
    return { left, alertTextTop, inner.getRight() - left, inner.getBottom() - alertTextTop };
}

/** A mark's sign, cut out of its shape in the alert's background colour: an exclamation mark or an i. */
void drawAlertSign (juce::Graphics& g, juce::Rectangle<float> sign, bool exclamation)
{
    const auto width = sign.getWidth();
    const auto dot = juce::Rectangle<float> (width, width).withCentre ({ sign.getCentreX(), exclamation ? sign.getBottom() - width / 2 : sign.getY() + width / 2 });
    const auto bar = exclamation ? sign.withTrimmedBottom (1.8f * width) : sign.withTrimmedTop (1.8f * width);

    g.fillEllipse (dot);
    g.fillRoundedRectangle (bar, width / 2);
}
} // namespace

MrvLook::MrvLook()
    : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoMedium_ttf,
                                                         (size_t) BinaryData::RobotoMedium_ttfSize))
{
}

MrvLook::~MrvLook() = default;

void MrvLook::setDefaultLook (juce::LookAndFeel* look)
{
    juce::LookAndFeel::setDefaultLookAndFeel (look);
    juce::Typeface::clearTypefaceCache();
}

MrvLook::KnobGeometry MrvLook::getKnobGeometry (int x, int y, int width, int height,
                                                float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle)
{
    const auto radius = (float) (juce::jmin (width / 2, height / 2) - 2);
    const juce::Point<float> centre ((float) x + 0.5f * (float) width, (float) y + 0.5f * (float) height);

    return { centre,
             radius,
             { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius },
             rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle) };
}

juce::Colour MrvLook::getKnobFillColour (const juce::Slider& slider)
{
    return slider.findColour (juce::Slider::rotarySliderFillColourId)
        .withAlpha ((juce::uint8) (slider.isEnabled() ? 255 : 128));
}

void MrvLook::fillKnobSegment (juce::Graphics& g, juce::Rectangle<float> box, float fromRadians, float toRadians, juce::Colour colour)
{
    juce::Path segment;
    segment.addPieSegment (box, fromRadians, toRadians, 0.2f);
    g.setColour (colour);
    g.fillPath (segment);
}

void MrvLook::fillDisc (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

juce::Typeface::Ptr MrvLook::getTypefaceForFont (const juce::Font& font)
{
    return typeface != nullptr ? typeface : juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void MrvLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                    bool /*shouldDrawButtonAsHighlighted*/, bool shouldDrawButtonAsDown)
{
    constexpr float cornerSize = 6.0f;
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    const auto curveLeft = ! button.isConnectedOnLeft();
    const auto curveRight = ! button.isConnectedOnRight();

    juce::Path body;
    body.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerSize, cornerSize,
                              curveLeft, curveRight, curveLeft, curveRight);

    g.setColour (shouldDrawButtonAsDown ? backgroundColour.withMultipliedBrightness (0.7f) : backgroundColour);
    g.fillPath (body);

    g.setColour (button.findColour (juce::ComboBox::outlineColourId));
    g.strokePath (body, juce::PathStrokeType (1.0f));
}

void MrvLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    constexpr auto twelveOClock = juce::MathConstants<float>::twoPi;

    const auto knob = getKnobGeometry (x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
    const auto fill = getKnobFillColour (slider);
    const auto track = slider.findColour (juce::Slider::backgroundColourId);

    fillKnobSegment (g, knob.box, rotaryStartAngle, rotaryEndAngle, track);

    if ((bool) slider.getProperties().getWithDefault (bipolarProperty, false))
    {
        const auto belowMiddle = slider.valueToProportionOfLength (slider.getValue()) < 0.5;
        fillKnobSegment (g, knob.box, belowMiddle ? knob.angle : twelveOClock, belowMiddle ? twelveOClock : knob.angle,
                         fill.withMultipliedAlpha (arcAlpha));
    }
    else
    {
        fillKnobSegment (g, knob.box, rotaryStartAngle, knob.angle, fill.withMultipliedAlpha (arcAlpha));
    }

    fillDisc (g, knob.centre, 0.8f * knob.radius, juce::Colours::black);

    // Disabled, the half-transparent fill lets the darkened track colour through.
    fillDisc (g, knob.centre, 0.6f * knob.radius, track.withMultipliedBrightness (0.7f));
    fillDisc (g, knob.centre, 0.6f * knob.radius, fill);

    juce::Path pointer;
    pointer.addLineSegment ({ 0.0f, 0.0f, 0.0f, -0.6f * knob.radius }, 0.1f * knob.radius);
    g.setColour (juce::Colours::black);
    g.fillPath (pointer, juce::AffineTransform::rotation (knob.angle).translated (knob.centre));
}

//==============================================================================
void MrvLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& /*textArea*/,
                            juce::TextLayout& textLayout)
{
    const auto background = alert.findColour (juce::AlertWindow::backgroundColourId);
    g.fillAll (background);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (alert.getLocalBounds(), 1);

    const auto type = alert.getAlertType();
    const auto hasMark = type != juce::MessageBoxIconType::NoIcon;

    if (hasMark)
    {
        const auto mark = getAlertMarkBounds();

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            juce::Path triangle;
            triangle.addTriangle (mark.getCentreX(), mark.getY(), mark.getRight(), mark.getBottom(), mark.getX(), mark.getBottom());
            g.setColour (alertWarningColour);
            g.fillPath (triangle.createPathWithRoundedCorners (3.0f));

            g.setColour (background);
            drawAlertSign (g, { mark.getCentreX() - 2.0f, mark.getY() + 0.33f * mark.getHeight(), 4.0f, 0.52f * mark.getHeight() }, true);
        }
        else
        {
            g.setColour (TWColours::brightBlue);
            g.fillEllipse (mark);
            g.setColour (background);

            if (type == juce::MessageBoxIconType::InfoIcon)
            {
                drawAlertSign (g, mark.withSizeKeepingCentre (4.0f, 0.56f * mark.getHeight()), false);
            }
            else
            {
                g.setFont (juce::Font (0.75f * mark.getHeight()));
                g.drawText ("?", mark, juce::Justification::centred, false);
            }
        }
    }

    textLayout.draw (g, getAlertTextBounds (alert.getLocalBounds(), hasMark));
}

int MrvLook::getAlertWindowButtonHeight()      { return 26; }
juce::Font MrvLook::getAlertWindowTitleFont()   { return juce::Font (17.0f); }
juce::Font MrvLook::getAlertWindowMessageFont() { return juce::Font (14.0f); }
juce::Font MrvLook::getAlertWindowFont()        { return juce::Font (14.0f); }
