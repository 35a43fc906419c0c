#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look-and-feel: every text in the embedded Roboto Medium, rotary knobs and text-button
    bodies in the system's style; everything else is LookAndFeel_V4's dark scheme.
    Shared through juce::SharedResourcePointer<MrvLook>. */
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

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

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
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MrvLook)
};
