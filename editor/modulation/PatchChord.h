#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Palette.h"

/** A patch cord: the curve from an LFO's plug to a socket it feeds. Pure display: it takes no mouse
    clicks and is drawn at 60 % opacity over everything else in the patchbay. */
class PatchChord : public juce::Component
{
public:
    enum Shape
    {
        falling = 0,  // the plug above the socket
        rising = 1,   // the plug below the socket
        level = 2     // both at one height
    };

    struct Placement
    {
        juce::Rectangle<int> bounds;
        Shape shape;
    };

    static constexpr float opacity = 0.6f;
    static constexpr float thickness = 2.0f;

    PatchChord();
    ~PatchChord() override;

    /** Where the cord from the plug's centre to the socket's centre lies, all in one parent's space;
        plugBounds are the plug's bounds there, whose height a level cord spans. */
    static Placement getPlacement (juce::Point<int> plugCentre, juce::Rectangle<int> plugBounds, juce::Point<int> socketCentre);

    /** The curve's control point in a cord of w x h units: on the bottom edge (after halving h), so
        every cord sags; a rising cord's is moved right by w / 16. */
    static juce::Point<float> getControlPoint (int w, int h, Shape);

    /** The cord's curve, one quadratic segment from end to end. */
    static juce::Path getPath (int w, int h, Shape);

    /** Moves the cord to placement and shows it; repaints only what changed. */
    void show (const Placement&);

    /** Hides the cord, repainting everything it crossed. */
    void hide();

    Shape getShape() const noexcept { return shape; }

    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    /** Repaints the parent where the cord is shown, one unit round its bounds. The curve runs right up to the
        bounds' edges; in a scaled window those fall between pixels, and a paint clipped to them can reach one
        pixel row or column more than a repaint of the bounds covers, as the two round the same edge through
        different sums of the scaled positions. */
    void repaintCrossedArea();

    juce::SharedResourcePointer<mrv::Palette> palette;
    Shape shape = falling;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchChord)
};
