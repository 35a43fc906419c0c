/*
 * A LookAndFeel_V4 subclass that gives every font one embedded typeface, makes each graphics
 * context a RepaintStableRenderer, and draws knobs, linear sliders, buttons, combo boxes and alert
 * boxes itself. Knob centres and slider thumbs share one layering from small static helpers: a
 * black disc, a darkened track disc, then the fill disc, which is half transparent when the
 * control is disabled. Alerts place their mark and text from fixed constants matched to the column
 * JUCE's alert window leaves free.
 */
#include "editor/MrvLook.h"

#include "editor/RepaintStableRenderer.h"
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
    // With the 80-wide column and a 36 mark, x = 1 + (80 - 36) / 2 = 23 and y = 28; the 1 skips
    // the frame, so the mark spans 23 to 59.
    return { 1.0f + ((float) alertMarkColumn - alertMarkSize) / 2.0f, alertTextTop - 2.0f, alertMarkSize, alertMarkSize };
}

/** The title and the message, inside the frame and right of the column when there is a mark. */
juce::Rectangle<float> getAlertTextBounds (juce::Rectangle<int> alertBounds, bool hasMark)
{
    const auto inner = alertBounds.reduced (1).toFloat();
    // A 400-wide alert gives an inner span of 1 to 399, so with a mark the text starts at 81 and
    // is 318 wide; the top stays at alertTextTop whatever the frame.
    const auto left = inner.getX() + (hasMark ? (float) alertMarkColumn : 0.0f);
    return { left, alertTextTop, inner.getRight() - left, inner.getBottom() - alertTextTop };
}

/** A mark's sign, cut out of its shape in the alert's background colour: an exclamation mark or an i. */
void drawAlertSign (juce::Graphics& g, juce::Rectangle<float> sign, bool exclamation)
{
    const auto width = sign.getWidth();
    // The dot is a square as wide as the sign, at the bottom for an exclamation mark and at the
    // top for an i; the bar loses 1.8 widths at that end. A 4 by 18.72 sign gets a 4-unit dot, an
    // 11.52-long bar and a 3.2 gap.
    const auto dot = juce::Rectangle<float> (width, width).withCentre ({ sign.getCentreX(), exclamation ? sign.getBottom() - width / 2 : sign.getY() + width / 2 });
    const auto bar = exclamation ? sign.withTrimmedBottom (1.8f * width) : sign.withTrimmedTop (1.8f * width);

    g.fillEllipse (dot);
    g.fillRoundedRectangle (bar, width / 2);
}
} // namespace

// When the typeface is null, getTypefaceForFont falls back to the base class for every font.
MrvLook::MrvLook()
    : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoMedium_ttf,
                                                         (size_t) BinaryData::RobotoMedium_ttfSize))
{
}

MrvLook::~MrvLook() = default;

void MrvLook::setDefaultLook (juce::LookAndFeel* look)
{
    juce::LookAndFeel::setDefaultLookAndFeel (look);
    // Clearing the cache makes fonts resolved before the switch get looked up again, now through
    // the new default look.
    juce::Typeface::clearTypefaceCache();
}

MrvLook::KnobGeometry MrvLook::getKnobGeometry (int x, int y, int width, int height,
                                                float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle)
{
    // Integer halves of the size minus a 2-unit margin: a 60 by 40 area gives radius 18.
    const auto radius = (float) (juce::jmin (width / 2, height / 2) - 2);
    const juce::Point<float> centre ((float) x + 0.5f * (float) width, (float) y + 0.5f * (float) height);

    // The box is the circle's bounding square; the angle is interpolated, so proportion 0.25
    // between -2 and 2 radians gives -1.
    return { centre,
             radius,
             { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius },
             rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle) };
}

juce::Colour MrvLook::getKnobFillColour (const juce::Slider& slider)
{
    return getFillColour (slider, juce::Slider::rotarySliderFillColourId);
}

juce::Colour MrvLook::getFillColour (const juce::Slider& slider, int colourId)
{
    // A disabled slider's colour drops to alpha 128, letting whatever was painted under it show
    // through.
    return slider.findColour (colourId).withAlpha ((juce::uint8) (slider.isEnabled() ? 255 : 128));
}

void MrvLook::fillKnobSegment (juce::Graphics& g, juce::Rectangle<float> box, float fromRadians, float toRadians, juce::Colour colour)
{
    juce::Path segment;
    // The 0.2 inner-circle proportion makes a ring segment; the discs painted afterwards cover its
    // inner part.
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

std::unique_ptr<juce::LowLevelGraphicsContext> MrvLook::createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                                juce::Point<int> origin,
                                                                                const juce::RectangleList<int>& initialClip)
{
    // Every context this look is asked to create comes from RepaintStableRenderer instead of the
    // base class.
    return std::make_unique<RepaintStableRenderer> (imageToRenderOn, origin, initialClip);
}

void MrvLook::drawBody (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill, bool down,
                        juce::Colour outline, bool curveLeft, bool curveRight)
{
    constexpr float cornerSize = 6.0f;

    juce::Path body;
    // curveLeft rounds the top-left and bottom-left corners and curveRight the two right ones,
    // following the argument order top-left, top-right, bottom-left, bottom-right.
    body.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerSize, cornerSize,
                              curveLeft, curveRight, curveLeft, curveRight);

    g.setColour (down ? fill.withMultipliedBrightness (0.7f) : fill);
    g.fillPath (body);

    g.setColour (outline);
    g.strokePath (body, juce::PathStrokeType (1.0f));
}

void MrvLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                    bool /*shouldDrawButtonAsHighlighted*/, bool shouldDrawButtonAsDown)
{
    // The half-unit inset keeps the 1-unit outline inside the bounds; a side connected to a
    // neighbour gets square corners so grouped buttons meet flush. Buttons borrow the combo box's
    // outline colour, and hover is ignored.
    drawBody (g, button.getLocalBounds().toFloat().reduced (0.5f), backgroundColour, shouldDrawButtonAsDown,
              button.findColour (juce::ComboBox::outlineColourId), ! button.isConnectedOnLeft(), ! button.isConnectedOnRight());
}

void MrvLook::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int /*buttonX*/, int /*buttonY*/,
                            int /*buttonW*/, int /*buttonH*/, juce::ComboBox& box)
{
    drawBody (g, juce::Rectangle<int> (width, height).toFloat().reduced (0.5f), box.findColour (juce::ComboBox::backgroundColourId),
              isButtonDown, box.findColour (juce::ComboBox::outlineColourId), true, true);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.fillPath (getComboBoxArrow (width, height));
}

juce::Path MrvLook::getComboBoxArrow (int width, int height)
{
    // Between the text's right end (width - 9) and the outline.
    const juce::Point<float> centre ((float) width - 5.0f, 0.5f * (float) height);

    juce::Path arrow;
    // For a width of 80 the centre is at x 75, the base spans 72 to 78 at 1.5 above the middle and
    // the tip sits 2 below, pointing down.
    arrow.addTriangle (centre.translated (-3.0f, -1.5f), centre.translated (3.0f, -1.5f), centre.translated (0.0f, 2.0f));
    return arrow;
}

juce::Font MrvLook::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jmin (10.0f, 0.85f * (float) box.getHeight()));
}

void MrvLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends at width - 9, leaving room for the arrow, and stays one unit in from the
    // outline at top, left and bottom.
    label.setBounds (1, 1, box.getWidth() - 10, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void MrvLook::drawThumb (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour fill, juce::Colour track)
{
    // The black disc at full radius edges the thumb; the darkened track disc under the fill shows
    // only when the fill is half transparent.
    fillDisc (g, centre, radius, juce::Colours::black);
    fillDisc (g, centre, 0.6f * radius, track.withMultipliedBrightness (0.7f));
    fillDisc (g, centre, 0.6f * radius, fill);
}

void MrvLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const juce::Rectangle<float> area ((float) x, (float) y, (float) width, (float) height);
    const auto horizontal = slider.isHorizontal();
    const auto track = slider.findColour (juce::Slider::backgroundColourId);
    // One fill colour for the value and the thumb's disc, as a knob has.
    const auto fill = getFillColour (slider, juce::Slider::thumbColourId);
    const auto value = fill.withMultipliedAlpha (arcAlpha);

    // A bar style paints the whole track, then the value from the left up to sliderPos, or from
    // sliderPos down to the bottom, and draws no thumb.
    if (slider.isBar())
    {
        g.setColour (track);
        g.fillRect (area);
        g.setColour (value);
        g.fillRect (horizontal ? area.withRight (sliderPos) : area.withTop (sliderPos));
        return;
    }

    const auto twoValues = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
    const auto threeValues = style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;

    // Along the middle of the area, from the minimum's end: the left, or the bottom.
    const auto at = [&] (float position)
    { return horizontal ? juce::Point<float> (position, area.getCentreY()) : juce::Point<float> (area.getCentreX(), position); };

    // At most 6, otherwise a quarter of the cross size: a 16-high horizontal slider gets a 4-unit
    // line.
    const auto thickness = juce::jmin (6.0f, 0.25f * (horizontal ? area.getHeight() : area.getWidth()));
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const auto strokeLine = [&] (juce::Point<float> from, juce::Point<float> to, juce::Colour colour)
    {
        juce::Path line;
        line.startNewSubPath (from);
        line.lineTo (to);
        g.setColour (colour);
        g.strokePath (line, stroke);
    };

    const auto start = horizontal ? at (area.getX()) : at (area.getBottom());
    strokeLine (start, horizontal ? at (area.getRight()) : at (area.getY()), track);

    const auto ranged = twoValues || threeValues;
    // Two- and three-value sliders show the value between the minimum and maximum positions; the
    // others from the minimum's end up to sliderPos.
    strokeLine (ranged ? at (minSliderPos) : start, at (ranged ? maxSliderPos : sliderPos), value);

    // The thumbs stay within the room the slider keeps free at each end.
    const auto radius = 0.5f * (float) getSliderThumbRadius (slider);

    // Three-value sliders get three thumbs, two-value ones the outer two, and all others only the
    // one at sliderPos.
    if (ranged)
    {
        drawThumb (g, at (minSliderPos), radius, fill, track);
        drawThumb (g, at (maxSliderPos), radius, fill, track);
    }

    if (! twoValues)
        drawThumb (g, at (sliderPos), radius, fill, track);
}

void MrvLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Rotary angles run clockwise from twelve o'clock; in a range that passes the top after a full
    // turn, such as 1.2π to 2.8π, the top is 2π, not 0.
    constexpr auto twelveOClock = juce::MathConstants<float>::twoPi;

    const auto knob = getKnobGeometry (x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
    const auto fill = getKnobFillColour (slider);
    const auto track = slider.findColour (juce::Slider::backgroundColourId);

    fillKnobSegment (g, knob.box, rotaryStartAngle, rotaryEndAngle, track);

    // A knob flagged bipolar fills between the top and the pointer instead of from the start;
    // below the middle the two angles swap, so the segment still runs from the lower angle to the
    // higher.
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

    // A black disc of 0.8 radius leaves only the outer fifth of the segments visible as the arc.
    fillDisc (g, knob.centre, 0.8f * knob.radius, juce::Colours::black);

    // Disabled, the half-transparent fill lets the darkened track colour through.
    fillDisc (g, knob.centre, 0.6f * knob.radius, track.withMultipliedBrightness (0.7f));
    fillDisc (g, knob.centre, 0.6f * knob.radius, fill);

    juce::Path pointer;
    // The pointer runs from the centre up to 0.6 of the radius and is 0.1 radius thick; negative y
    // is up, so at angle 0 it points to twelve o'clock.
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
    // An alert with no icon gets no mark, and its text uses the full inner width.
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
            // A 4-wide exclamation mark starting a third of the way down and 0.52 of the mark
            // tall: for a 36 mark, 18.72 units from y 39.88.
            drawAlertSign (g, { mark.getCentreX() - 2.0f, mark.getY() + 0.33f * mark.getHeight(), 4.0f, 0.52f * mark.getHeight() }, true);
        }
        else
        {
            // Every icon type other than warning gets a blue disc; the info type has an i cut out
            // of it, and the rest a question mark.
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

    // textArea is ignored: the text goes where getAlertTextBounds puts it, so it always agrees
    // with the mark's column.
    textLayout.draw (g, getAlertTextBounds (alert.getLocalBounds(), hasMark));
}

// JUCE's alert window takes its button height and fonts from these when it lays itself out.
int MrvLook::getAlertWindowButtonHeight()      { return 26; }
juce::Font MrvLook::getAlertWindowTitleFont()   { return juce::Font (17.0f); }
juce::Font MrvLook::getAlertWindowMessageFont() { return juce::Font (14.0f); }
juce::Font MrvLook::getAlertWindowFont()        { return juce::Font (14.0f); }
