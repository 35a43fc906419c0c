#include <gtest/gtest.h>

#include "editor/EditorTooltip.h"
#include "editor/MainComponent.h"
#include "editor/MultiIconToggleControl.h"
#include "editor/PluginEditor.h"
#include "editor/UITools.h"
#include "editor/modulation/LfoNumberComponent.h"
#include "editor/modulation/SourcePatchPoint.h"
#include "editor/modulation/TargetPatchPoint.h"
#include "processor/PluginProcessor.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/StateTestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XTestMouse.h"

#include <memory>
#include <vector>

// Every control of the editor tells its name and what it does when the pointer rests on it; knobs without a
// value pop-up tell their value as the host's text shows it. The tooltip follows the editor's 50 ms tick.

using editortest::mouseEventOn;

namespace
{
void collect (juce::Component& root, std::vector<juce::Component*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (dynamic_cast<EditorTooltip*> (child) != nullptr)
            continue;

        // A toggle's own button covers it and tells the toggle's tooltip.
        const bool control = dynamic_cast<vesk::gui::MultiIconToggleControl*> (child) != nullptr
                          || dynamic_cast<SourcePatchPoint*> (child) != nullptr || dynamic_cast<TargetPatchPoint*> (child) != nullptr
                          || dynamic_cast<LfoNumberComponent*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                          || (dynamic_cast<juce::Button*> (child) != nullptr
                              && dynamic_cast<vesk::gui::MultiIconToggleControl*> (&root) == nullptr);

        if (control && child->isVisible())
            found.push_back (child);
        else
            collect (*child, found);
    }
}

class TooltipTest : public ::testing::Test
{
protected:
    TooltipTest() { editor.setSize (900, 600); }

    MainComponent& main() { return editor.getMainComponent(); }
    EditorTooltip& tooltip() { return main().getTooltip(); }

    std::vector<juce::Component*> controls()
    {
        std::vector<juce::Component*> found;
        collect (main(), found);
        return found;
    }

    /** The pointer comes to rest on control, and the tick runs until a tooltip would have shown. */
    void rest (juce::Component& control)
    {
        // The pointer is over whatever lies at the control's middle: a toggle's own button, for one.
        const auto centre = control.getLocalBounds().getCentre();
        auto* under = control.getComponentAt (centre);
        auto& target = under != nullptr ? *under : control;
        tooltip().mouseEnter (mouseEventOn (target, target.getLocalPoint (&control, centre).toFloat()));

        for (int i = 0; i < EditorTooltip::restTicks; ++i)
            main().refresh();
    }

    void leave (juce::Component& control)
    {
        const auto centre = control.getLocalBounds().getCentre();
        auto* under = control.getComponentAt (centre);
        auto& target = under != nullptr ? *under : control;
        tooltip().mouseExit (mouseEventOn (target, target.getLocalPoint (&control, centre).toFloat()));
        main().refresh();
    }

    juce::Slider& knob (const juce::String& parameterID)
    {
        for (auto* c : controls())
            if (auto* s = dynamic_cast<juce::Slider*> (c); s != nullptr && c->getComponentID() == parameterID)
                return *s;

        ADD_FAILURE() << "no knob of " << parameterID;
        return *dynamic_cast<juce::Slider*> (controls().front());
    }

    juce::String valueText (const juce::String& parameterID)
    {
        return processor.apvts.getParameter (parameterID)->getCurrentValueAsText();
    }

    MorvaneAudioProcessor processor;
    MorvaneAudioProcessorEditor editor { processor };
};

TEST_F (TooltipTest, EveryControlTellsItsNameAndWhatItDoes)
{
    const auto all = controls();

    // Shown ones: buffer 7, delay 6 (one time knob), grains 9, output 2; 5 on each LFO strip (one rate knob),
    // 2 on each target strip, 3 utility buttons, 5 buttons of the presets bar.
    EXPECT_EQ (all.size(), (size_t) (7 + 6 + 9 + 2 + 4 * 5 + 15 * 2 + 3 + 5));

    juce::StringArray names;

    for (auto* control : all)
    {
        rest (*control);
        const auto* shown = tooltip().getShownControl();
        ASSERT_NE (shown, nullptr) << typeid (*control).name() << " " << control->getComponentID();

        const auto lines = juce::StringArray::fromLines (tooltip().getText());
        ASSERT_GE (lines.size(), 2) << tooltip().getText();
        EXPECT_EQ (lines[0], lines[0].toUpperCase()) << "the name, as the editor writes it";
        EXPECT_TRUE (lines[1].endsWithChar ('.')) << "what it does: " << lines[1];
        names.add (lines[0]);

        // Inside the editor, clear of the control it tells of.
        EXPECT_TRUE (main().getLocalBounds().contains (tooltip().getBounds())) << tooltip().getBounds().toString();
        EXPECT_FALSE (tooltip().getBounds().intersects (main().getLocalArea (control, control->getLocalBounds())))
            << lines[0] << " over its control";

        leave (*control);
        EXPECT_EQ (tooltip().getShownControl(), nullptr) << "gone once the pointer leaves";
    }

    for (const auto* name : { "BUFFER RES", "BUFFER FILTER TYPE", "RANDOM BUFFER", "DELAY SYNC", "GRAIN FILTER TYPE",
                              "LFO 1 SYNC", "LFO 3 WAVE", "LFO 4 PLUG", "BUF CUT DEPTH", "GRAIN SPEED SOCKET", "RANDOM LFOS",
                              "RANDOM ROUTING", "CLEAR", "RANDOMIZE ALL", "CONFIGURATION" })
        EXPECT_TRUE (names.contains (name)) << name;
}

TEST_F (TooltipTest, KnobsWithoutAPopupTellTheirValueAsTheHostShowsItAndFollowIt)
{
    const auto& ids = processor.parameterUIDS;

    // Knobs that show no pop-up, and two that do.
    const struct
    {
        juce::String id;
        bool tellsValue;
    } cases[] = { { ids.bufferFilterResonance, true }, { ids.grainDelayFilterResonance, true }, { ids.delayFeedback, true },
                  { ids.effectsMix, true },            { ids.delayMix, true },                  { ids.grainDelayAmpJitter, true },
                  { ids.dryWet, true },                { ids.bufferSize, false },               { ids.outputAmplitude, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& k = knob (c.id);
        statetest::setRaw (processor, c.id, (float) k.getMaximum());
        rest (k);

        const auto lines = juce::StringArray::fromLines (tooltip().getText());
        EXPECT_EQ (lines.size(), c.tellsValue ? 3 : 2) << tooltip().getText();

        if (c.tellsValue)
        {
            EXPECT_EQ (lines[2], valueText (c.id));

            // The host moves it while the tooltip shows: the next tick tells the new value.
            statetest::setRaw (processor, c.id, (float) k.getMinimum());
            main().refresh();
            EXPECT_EQ (juce::StringArray::fromLines (tooltip().getText())[2], valueText (c.id));
        }

        leave (k);
    }

    // Every depth knob tells its depth.
    int depths = 0;

    for (auto* c : controls())
    {
        if (! juce::StringArray::fromLines (EditorTooltip (processor.apvts).getTextFor (*c))[0].endsWith (" DEPTH"))
            continue;

        rest (*c);
        const auto id = c->getProperties()[mrv::UITools::tooltipValueProperty].toString();
        EXPECT_TRUE (id.endsWith ("_Mod_Depth")) << id;
        EXPECT_EQ (juce::StringArray::fromLines (tooltip().getText())[2], valueText (id));
        leave (*c);
        ++depths;
    }

    EXPECT_EQ (depths, 15);
}

TEST_F (TooltipTest, ShowsOnlyOnceThePointerRestsAndNeverWhileAButtonIsDown)
{
    auto& res = knob (processor.parameterUIDS.bufferFilterResonance);
    tooltip().mouseEnter (mouseEventOn (res, { 20.0f, 20.0f }));

    for (int i = 1; i < EditorTooltip::restTicks; ++i)
        main().refresh();

    EXPECT_EQ (tooltip().getShownControl(), nullptr) << "not before the rest is over";
    main().refresh();
    EXPECT_EQ (tooltip().getShownControl(), &res);

    // A press hides it at once, and it stays away while the knob is dragged.
    tooltip().mouseDown (mouseEventOn (res, { 20.0f, 20.0f }));
    EXPECT_FALSE (tooltip().isVisible());

    for (int i = 0; i < 2 * EditorTooltip::restTicks; ++i)
        main().refresh();

    EXPECT_FALSE (tooltip().isVisible());

    tooltip().mouseUp (mouseEventOn (res, { 20.0f, 20.0f }));
    rest (res);
    EXPECT_EQ (tooltip().getShownControl(), &res) << "back after the next rest";

    // On to another control: its tooltip follows at the next tick.
    auto& feed = knob (processor.parameterUIDS.delayFeedback);
    tooltip().mouseExit (mouseEventOn (res, { 20.0f, 20.0f }));
    tooltip().mouseEnter (mouseEventOn (feed, { 20.0f, 20.0f }));
    main().refresh();
    EXPECT_EQ (tooltip().getShownControl(), &feed);
}

TEST (TooltipPlacement, BelowTheControlElseAboveItInsideTheAreaAndClearOfWhatItAvoids)
{
    const juce::Rectangle<int> area (2, 2, 896, 596);
    const juce::Point<int> size (120, 40);

    EXPECT_EQ (EditorTooltip::getPlacement ({ 100, 100, 40, 40 }, size, area, {}), juce::Rectangle<int> (60, 144, 120, 40));
    EXPECT_EQ (EditorTooltip::getPlacement ({ 100, 540, 40, 40 }, size, area, {}), juce::Rectangle<int> (60, 496, 120, 40))
        << "above, where there is no room below";
    EXPECT_EQ (EditorTooltip::getPlacement ({ 2, 100, 40, 40 }, size, area, {}).getX(), 2) << "kept inside on the left";
    EXPECT_EQ (EditorTooltip::getPlacement ({ 860, 100, 40, 40 }, size, area, {}).getRight(), 898) << "and on the right";

    // A pop-up shown below: the tooltip goes above.
    const juce::Rectangle<int> popup (70, 150, 60, 16);
    const auto placed = EditorTooltip::getPlacement ({ 100, 100, 40, 40 }, size, area, popup);
    EXPECT_FALSE (placed.intersects (popup)) << placed.toString();
    EXPECT_TRUE (area.contains (placed));
}

TEST_F (TooltipTest, UsesTheEditorsLookAndScalesWithIt)
{
    auto& res = knob (processor.parameterUIDS.grainDelayFilterResonance);
    rest (res);
    ASSERT_EQ (tooltip().getShownControl(), &res);
    const auto bounds = tooltip().getBounds();

    const juce::SharedResourcePointer<mrv::Palette> palette;

    for (const int scale : { 1, 2 })
    {
        editor.setSize (900 * scale, 600 * scale);
        EXPECT_EQ (tooltip().getBounds(), bounds) << "laid out in design units";

        const auto image = editortest::render (editor);
        editortest::writeToGallery (image, scale == 1 ? "editor-tooltip-1x.png" : "editor-tooltip-2x.png");

        // Its background in the palette's, a few units in from its corner, and its text in the palette's.
        const auto inside = (bounds.getTopLeft() + juce::Point<int> (2, 12)) * scale;
        EXPECT_TRUE (editortest::sameColour (image.getPixelAt (inside.x, inside.y), palette->backgroundColour));

        int textPixels = 0;

        for (int y = bounds.getY() * scale; y < bounds.getBottom() * scale; ++y)
            for (int x = bounds.getX() * scale; x < bounds.getRight() * scale; ++x)
                textPixels += editortest::sameColour (image.getPixelAt (x, y), palette->textColour, 8) ? 1 : 0;

        EXPECT_GT (textPixels, 40 * scale * scale) << "the text shows, as large again at twice the scale";
    }
}

//==============================================================================
/** A real window and a real mouse: resting on a knob shows its tooltip; dragging a knob with a pop-up shows
    the pop-up and nothing of the tooltip over it. */
void hoverThenDragAKnob()
{
    XTestMouse mouse;
    ASSERT_TRUE (mouse.isAvailable());

    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (MorvaneAudioProcessorEditor::designWidth, MorvaneAudioProcessorEditor::designHeight);
    ASSERT_TRUE (virtualdisplay::showOnDesktop (*editor));
    auto& main = dynamic_cast<MorvaneAudioProcessorEditor&> (*editor).getMainComponent();
    auto& tooltip = main.getTooltip();

    const auto centreOf = [] (juce::Component& c) { return c.localPointToGlobal (c.getLocalBounds().getCentre()); };
    const auto knobOf = [&main] (const juce::String& id) -> juce::Slider&
    {
        std::vector<juce::Component*> found;
        collect (main, found);

        for (auto* c : found)
            if (c->getComponentID() == id)
                return dynamic_cast<juce::Slider&> (*c);

        return dynamic_cast<juce::Slider&> (*found.front());
    };

    // Onto a control from beside it: a window that has only just been mapped may miss a first move.
    const auto moveOnto = [&mouse, &centreOf] (juce::Component& c)
    {
        const auto centre = centreOf (c);
        mouse.moveTo (centre.x - 4, centre.y - 4);
        virtualdisplay::pumpMessages (50);
        mouse.moveTo (centre.x, centre.y);
    };

    auto& res = knobOf (processor.parameterUIDS.bufferFilterResonance);
    moveOnto (res);
    ASSERT_TRUE (virtualdisplay::pumpUntil ([&] { return tooltip.getShownControl() == &res; })) << "the tooltip shows on the 50 ms tick";
    EXPECT_TRUE (tooltip.getText().startsWith ("BUFFER RES"));

    // Every knob with a pop-up, dragged after its tooltip showed.
    for (const auto* id : { "Buffer_Size", "Buffer_Filter_Cutoff", "Delay_Time", "Grain_Delay_Size", "Output_Amplitude" })
    {
        SCOPED_TRACE (id);
        auto& knob = knobOf (id);
        const auto from = centreOf (knob);
        moveOnto (knob);
        ASSERT_TRUE (virtualdisplay::pumpUntil ([&] { return tooltip.getShownControl() == &knob; }));

        mouse.pressLeft();

        for (int step = 1; step <= 10; ++step)
        {
            mouse.moveTo (from.x, from.y - 3 * step);
            virtualdisplay::pumpMessages (60);

            auto* popup = editortest::shownPopup (*knob.getParentComponent());
            ASSERT_NE (popup, nullptr) << "the pop-up shows while the knob is dragged";

            if (tooltip.isVisible())
            {
                EXPECT_FALSE (tooltip.getBounds().intersects (main.getLocalArea (popup, popup->getLocalBounds())));
            }
        }

        mouse.releaseLeft();
        virtualdisplay::pumpMessages (100);
    }
}
} // namespace

TEST (TooltipWindow, RestingOnAKnobShowsItsTooltipAndDraggingShowsThePopupAlone)
{
    virtualdisplay::runInVirtualDisplay (hoverThenDragAKnob);
}
