/*
 * Checks the geometry of patch sockets and plugs, how a patch cord is placed and curved between
 * them, and how a target socket answers drops, drags and clicks. The pure geometry tests call the
 * static helpers on `PatchPointRings`, `TargetPatchPoint` and `PatchChord` with worked numbers.
 * The fixture tests drive a target socket inside the editor set up by `EditorFixture`. They then
 * read back the processor's parameters and the gestures recorded by `GestureLog`, so each
 * interaction can be checked for exactly which parameter writes it makes.
 */
#include <gtest/gtest.h>

#include "editor/modulation/PatchChord.h"
#include "editor/modulation/PatchPointRings.h"
#include "editor/modulation/SourcePatchPoint.h"
#include "tests/support/PatchbayTestSupport.h"

using namespace patchbaytest;
using editortest::sameColour;

//==============================================================================
TEST (PatchPointGeometry, RingsAreCentredAndStepInByTwo)
{
    // Each case gives the cell size and disc diameter, and the outer disc expected when it is
    // centred with its offsets truncated to whole units. For example, in a 31 x 52 cell with a
    // 16-unit disc, x is (31 - 16) / 2 = 7.5, truncated to 7, and y is 18. A disc larger than its
    // cell gets a negative offset, as in the 10 x 10 case.
    const struct
    {
        int width, height, diameter;
        juce::Rectangle<float> outer;
    } cases[] = {
        { 31, 52, TargetPatchPoint::restDiameter, { 7.0f, 18.0f, 16.0f, 16.0f } },       // a socket in a 31-unit cell
        { 31, 52, TargetPatchPoint::dragOverDiameter, { 5.0f, 16.0f, 20.0f, 20.0f } },   // under a drag
        { 61, 53, SourcePatchPoint::diameter, { 21.0f, 17.0f, 18.0f, 18.0f } },         // halves truncate
        { 10, 10, TargetPatchPoint::restDiameter, { -3.0f, -3.0f, 16.0f, 16.0f } },
    };

    for (const auto& c : cases)
    {
        const auto rings = PatchPointRings::centredIn (c.width, c.height, c.diameter);
        EXPECT_EQ (rings.discs[0], c.outer) << c.width << " x " << c.height << ", " << c.diameter;

        // Every inner disc is the outer one shrunk by 2 * i on each side, so ring 1 is 4 units
        // narrower than the outer disc.
        for (size_t i = 1; i < rings.discs.size(); ++i)
            EXPECT_EQ (rings.discs[i], c.outer.reduced (2.0f * (float) i)) << i;
    }
}

// With 4 passed as the bound, only an int or int64 from 1 to 4 names a source. A double of 2.0,
// the string "2", true and a void var all give 0, just as 0, 5 and -1 do.
TEST (PatchPointGeometry, OnlyAnIntegerLFONumberIsASource)
{
    const struct
    {
        juce::var description;
        int source;
    } cases[] = {
        { 1, 1 }, { 2, 2 }, { 4, 4 }, { (juce::int64) 3, 3 },
        { 0, 0 }, { 5, 0 }, { -1, 0 }, { 2.0, 0 }, { 2.5, 0 }, { "2", 0 }, { true, 0 }, { juce::var(), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TargetPatchPoint::sourceFromDescription (c.description, 4), c.source) << c.description.toString();
}

//==============================================================================
TEST (PatchCordGeometry, PlacementRunsFromPlugCentreToSocketCentre)
{
    // The plug's centre is (260, 66). Each cord's bounds start at that centre and end at the
    // socket.
    const juce::Rectangle<int> plug { 230, 40, 61, 52 };

    const struct
    {
        juce::Point<int> socket;
        PatchChord::Placement placement;
    } cases[] = {
        { { 620, 240 }, { { 260, 66, 360, 174 }, PatchChord::falling } },
        { { 620, 20 }, { { 260, 20, 360, 46 }, PatchChord::rising } },
        { { 620, 66 }, { { 260, 40, 360, 52 }, PatchChord::level } },   // a level cord spans the plug's height
    };

    for (const auto& c : cases)
    {
        const auto placement = PatchChord::getPlacement (plug.getCentre(), plug, c.socket);
        EXPECT_EQ (placement.bounds, c.placement.bounds) << c.socket.toString();
        EXPECT_EQ (placement.shape, c.placement.shape) << c.socket.toString();
    }
}

// Each case lists the cord's size and shape, and the start, control and end points its quadratic
// curve is expected to use.
TEST (PatchCordGeometry, EveryCordSagsFromEndToEnd)
{
    const struct
    {
        int w, h;
        PatchChord::Shape shape;
        juce::Point<float> from, control, to;
    } cases[] = {
        { 100, 51, PatchChord::rising, { 0, 51 }, { 56, 50 }, { 100, 0 } },
        { 100, 50, PatchChord::falling, { 0, 0 }, { 50, 50 }, { 100, 50 } },
        { 360, 52, PatchChord::level, { 0, 26 }, { 180, 52 }, { 360, 26 } },
        { 99, 7, PatchChord::level, { 0, 3 }, { 49, 6 }, { 99, 3 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PatchChord::getControlPoint (c.w, c.h, c.shape), c.control) << c.w << " x " << c.h;

        const auto path = PatchChord::getPath (c.w, c.h, c.shape);
        // The end point is compared within 0.01 rather than exactly, because it is read back from
        // the length of the flattened path.
        EXPECT_EQ (path.getPointAlongPath (0.0f), c.from);
        EXPECT_LT (path.getPointAlongPath (path.getLength()).getDistanceFrom (c.to), 0.01f);

        // The curve's lowest point: at its middle for a level cord, at the lower end otherwise.
        float lowest = 0.0f;

        // Samples 101 points along the path, keeping the largest y, which is the lowest point on
        // screen.
        for (int i = 0; i <= 100; ++i)
            lowest = juce::jmax (lowest, path.getPointAlongPath ((float) i * 0.01f * path.getLength()).y);

        // This is the quadratic Bezier at t = 0.5. For the 360 x 52 level cord it is 0.25 * 26 +
        // 0.5 * 52 + 0.25 * 26 = 39, which lies below both ends. For the falling 100 x 50 cord it
        // is 37.5, so the lower end at 50 is the lowest point.
        const auto middle = 0.25f * c.from.y + 0.5f * c.control.y + 0.25f * c.to.y;
        EXPECT_NEAR (lowest, juce::jmax (middle, c.from.y, c.to.y), 0.05f) << c.w << " x " << c.h;
    }
}

//==============================================================================
namespace
{
#if JUCE_MAC
constexpr bool ctrlClickIsPopupMenu = true;
#else
constexpr bool ctrlClickIsPopupMenu = false;
#endif

// Fixture that reaches a strip's target socket by its parameter base name, and sends a click to
// any component.
class PatchPointTest : public EditorFixture
{
protected:
    TargetPatchPoint& socket (const juce::String& baseID) { return strip (baseID).getTargetPoint(); }

    // Sends a mouse-down and a mouse-up at the component's centre. Whether this counts as a
    // pop-up-menu click depends only on the modifiers passed in.
    void rightClick (juce::Component& c, juce::ModifierKeys mods)
    {
        const auto event = editortest::mouseEventOn (c, c.getLocalBounds().getCentre().toFloat(), mods);
        c.mouseDown (event);
        c.mouseUp (event);
    }
};
} // namespace

TEST_F (PatchPointTest, DropWritesTheLFONumberInOneGestureAndKeepsTheDepth)
{
    const juce::String id = "Buffer_Size_Mod_Source";
    // The depth is set once, outside the loop, to show that no drop ever writes it.
    setRaw (processor, "Buffer_Size_Mod_Depth", 40.0f);

    for (int lfo = 1; lfo <= 4; ++lfo)
    {
        // Each LFO starts from an unrouted source, so every drop is a real change and produces a
        // gesture.
        setRaw (processor, id, 0.0f);
        GestureLog log (processor);

        socket ("Buffer_Size").itemDropped (dragOf (lfo));

        // The gesture carries the normalised value: LFO 3 is written as 0.75, which the parameter
        // then reads back as 3.
        EXPECT_EQ (log.entries, oneGesture (id, 0.25f * (float) lfo)) << "LFO " << lfo;
        EXPECT_EQ (value (processor, id), (float) lfo);
        EXPECT_EQ (value (processor, "Buffer_Size_Mod_Depth"), 40.0f);
        EXPECT_FALSE (socket ("Buffer_Size").isDragOver());
    }
}

TEST_F (PatchPointTest, ANewLFOReplacesTheOldOne)
{
    auto& target = socket ("Delay_Feedback");
    target.itemDropped (dragOf (1));
    target.itemDropped (dragOf (2));

    EXPECT_EQ (value (processor, "Delay_Feedback_Mod_Source"), 2.0f);
    EXPECT_EQ (target.getSource(), 2);
}

TEST_F (PatchPointTest, ADescriptionThatIsNoLFONumberWritesNothing)
{
    // Holds ints outside 1..4, a non-integer double, an integral double, a string and a void var.
    // The test expects none of them to count as an LFO number.
    const juce::var descriptions[] = { 0, 5, -2, 2.5, 2.0, "3", juce::var() };
    setRaw (processor, "Delay_Time_Mod_Source", 3.0f);

    for (const auto& d : descriptions)
    {
        auto& target = socket ("Delay_Time");
        GestureLog log (processor);

        // Drag-enter is also sent with the bad description, to show that it does not light the
        // socket either.
        target.itemDragEnter (dragOf (d));
        target.itemDropped (dragOf (d));

        EXPECT_TRUE (log.entries.isEmpty()) << d.toString() << ": " << log.entries.joinIntoString (", ");
        EXPECT_EQ (value (processor, "Delay_Time_Mod_Source"), 3.0f);
        EXPECT_FALSE (target.isDragOver());
    }
}

TEST_F (PatchPointTest, PopupMenuClickDisconnectsAndKeepsTheDepth)
{
    const struct
    {
        juce::ModifierKeys mods;
        int sourceBefore;
        bool disconnects;
    } cases[] = {
        { juce::ModifierKeys::rightButtonModifier, 3, true },
        { juce::ModifierKeys::rightButtonModifier, 0, true },   // a socket without a source still writes 0
        { juce::ModifierKeys::leftButtonModifier, 3, false },
        // Ctrl-click is the pop-up-menu click only on macOS.
        { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier, 3, ctrlClickIsPopupMenu },
    };

    for (const auto& c : cases)
    {
        setRaw (processor, "Grain_Delay_Size_Mod_Source", (float) c.sourceBefore);
        setRaw (processor, "Grain_Delay_Size_Mod_Depth", 55.0f);
        GestureLog log (processor);

        rightClick (socket ("Grain_Delay_Size"), c.mods);

        const auto expected = c.disconnects ? oneGesture ("Grain_Delay_Size_Mod_Source", 0.0f) : juce::StringArray();
        EXPECT_EQ (log.entries, expected) << c.mods.getRawFlags();
        EXPECT_EQ (value (processor, "Grain_Delay_Size_Mod_Source"), c.disconnects ? 0.0f : (float) c.sourceBefore);
        EXPECT_EQ (value (processor, "Grain_Delay_Size_Mod_Depth"), 55.0f);
    }
}

TEST_F (PatchPointTest, ADragOverOnlyChangesTheRing)
{
    auto& target = socket ("Buffer_Speed");
    const juce::SharedResourcePointer<mrv::Palette> palette;
    const auto ringAt = [&] (int radius)
    {
        const auto image = editortest::render (target);
        const auto centre = target.getLocalBounds().getCentre();
        return image.getPixelAt (centre.x + radius, centre.y);
    };

    GestureLog log (processor);

    target.itemDragEnter (dragOf (2));
    EXPECT_TRUE (target.isDragOver());
    EXPECT_TRUE (sameColour (ringAt (8), palette->cableColour));   // 20 units wide while a drag is over it

    target.itemDragExit (dragOf (2));
    EXPECT_FALSE (target.isDragOver());
    EXPECT_TRUE (sameColour (ringAt (6), palette->modDepthColour));
    EXPECT_FALSE (sameColour (ringAt (8), palette->modDepthColour));

    EXPECT_TRUE (log.entries.isEmpty()) << log.entries.joinIntoString (", ");
}
