#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look-and-feel: every text in the embedded Roboto Medium, rotary knobs and text-button
    bodies in the system's style; everything else is LookAndFeel_V4's dark scheme. Combo boxes and linear
    sliders, which only JUCE's own windows show (its file chooser, where no desktop dialog is installed),
    are drawn as the buttons and knobs are. Shared through juce::SharedResourcePointer<MrvLook>. */
class MrvLook : public juce::LookAndFeel_V4
{
public:
    /** A slider property: when true the knob's arc grows from 12 o'clock towards the pointer. */
    static constexpr const char* bipolarProperty = "bipolar";

    MrvLook();
    ~MrvLook() override;

    /** Makes look JUCE's default (nullptr gives JUCE's own back) and forgets the typefaces that fonts
        resolved through the previous default, so every text drawn afterwards resolves through the new one. */
    static void setDefaultLook (juce::LookAndFeel* look);

    /** Where a knob is drawn inside the box JUCE gives the look. */
    struct KnobGeometry
    {
        juce::Point<float> centre;
        float radius;
        juce::Rectangle<float> box; // the square of side 2 * radius around the centre
        float angle;                // of the pointer, radians clockwise from 12 o'clock
    };

    static KnobGeometry getKnobGeometry (int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle);

    /** The knob's fill colour, opaque while it and its parents are enabled and half transparent otherwise. */
    static juce::Colour getKnobFillColour (const juce::Slider&);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** What a window whose look this is paints with: text lands on the same pixels in a partial repaint
        as in a full one (RepaintStableRenderer). */
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                          juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& initialClip) override;

    /** A text button's body: the box rounded where the button is not connected to a neighbour, outlined. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** A text button's body with an arrow at its right end, in the room positionComboBoxText leaves. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    /** At most 10 units high, and no higher than 0.85 of the box. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** The text at (1, 1, width - 10, height - 2), in the combo box's font. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** The knob's parts laid along a line: its track, its value in the slider's thumb colour at the arc's
        alpha, and a black thumb ring around a disc of that colour. A bar is its track filled up to the value. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Alert windows (the presets bar's question and message, and those of JUCE's own file chooser): JUCE
        sizes the window around its text and buttons and keeps a column left of the text free for the mark,
        which is drawn whole inside that column, level with the title. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

protected:
    /** Fills the ring segment between fromRadians and toRadians, from 0.2 of the radius to the edge of box. */
    static void fillKnobSegment (juce::Graphics&, juce::Rectangle<float> box, float fromRadians, float toRadians, juce::Colour);

    static void fillDisc (juce::Graphics&, juce::Point<float> centre, float radius, juce::Colour);

    /** The knob's value arc is drawn at this share of the fill colour's alpha. */
    static constexpr float arcAlpha = 0.8f;

private:
    /** The slider's colour colourId, opaque while it and its parents are enabled and half transparent otherwise. */
    static juce::Colour getFillColour (const juce::Slider&, int colourId);

    /** The rounded, outlined body of text buttons and combo boxes, darker while held down. */
    static void drawBody (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour fill, bool down,
                          juce::Colour outline, bool curveLeft, bool curveRight);

    /** The combo box's arrow, pointing down, in the 9 units right of its text. */
    static juce::Path getComboBoxArrow (int width, int height);

    /** A linear slider's thumb: a black ring round its fill, which shows the dark track through when disabled. */
    static void drawThumb (juce::Graphics&, juce::Point<float> centre, float radius, juce::Colour fill, juce::Colour track);

    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MrvLook)
};
