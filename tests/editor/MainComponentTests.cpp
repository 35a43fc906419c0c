/*
 * Opens a real processor with its editor at 900 by 600 and checks panel layout, refresh from
 * processor state, value pop-ups, rendered pixels and how the shared look is installed and
 * removed. The EditorTest fixture lists panels as the main component's children minus the tooltip,
 * in child order, and finds knobs and filter icons by parameter ID through the panel that holds
 * them. Most tests change the processor, then call refresh() or let the editor's timer run, and
 * read the components or a rendered image back.
 */
#include <gtest/gtest.h>

#include "editor/MainComponent.h"
#include "editor/MultiIconToggleControl.h"
#include "editor/Palette.h"
#include "editor/PluginEditor.h"
#include "editor/ValueDisplayLabel.h"
#include "editor/panels/GrainDelayModule.h"
#include "processor/PluginProcessor.h"
#include "tests/support/ComponentWatchers.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/StateTestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <memory>
#include <vector>

using editortest::sameColour;
using statetest::setRaw;

namespace
{
/** The processor with its editor open, as a host opens it. */
class EditorTest : public ::testing::Test
{
protected:
    // Another test may have left a stored size behind.
    EditorTest() { editor.setSize (900, 600); }

    // The component that holds every panel, the footer and the tooltip.
    MainComponent& main() { return editor.getMainComponent(); }

    /** The panels, left to right, then the patchbay and the footer. */
    std::vector<juce::Component*> panels()
    {
        // Keeps the main component's child order, which the tests rely on to tell the panels
        // apart.
        std::vector<juce::Component*> result;
        for (auto* child : main().getChildren())
            if (dynamic_cast<EditorTooltip*> (child) == nullptr) // the tooltip over them
                result.push_back (child);
        return result;
    }

    /** The four effect panels across the top. */
    std::vector<juce::Component*> effectPanels()
    {
        // Depends on the four effect panels being the first four children.
        auto all = panels();
        all.resize (4);
        return all;
    }

    // Searches only each panel's direct children for the component ID; on a miss it records a
    // failure and returns the main component so that the caller still gets a reference.
    juce::Component& panelWith (const juce::String& parameterID)
    {
        for (auto* panel : panels())
            if (panel->findChildWithID (parameterID) != nullptr)
                return *panel;

        ADD_FAILURE() << "no panel holds " << parameterID;
        return main();
    }

    juce::Slider& knob (const juce::String& parameterID)
    {
        return editortest::knobOf (panelWith (parameterID), parameterID);
    }

    int filterIcon (const juce::String& parameterID)
    {
        // A reference dynamic_cast throws if the child is not a MultiIconToggleControl.
        return dynamic_cast<vesk::gui::MultiIconToggleControl&> (*panelWith (parameterID).findChildWithID (parameterID)).getIndex();
    }

    /** Where a child of a panel stands in the editor. */
    juce::Rectangle<int> inEditor (juce::Component& child) { return editor.getLocalArea (&child, child.getLocalBounds()); }

    // Members are built in order, so the editor is made after the processor it refers to and
    // destroyed before it.
    const juce::SharedResourcePointer<mrv::Palette> palette;
    MorvaneAudioProcessor processor;
    MorvaneAudioProcessorEditor editor { processor };
};
} // namespace

TEST_F (EditorTest, PanelsStandAtTheirDesignBoundsAtAnyWindowSize)
{
    // Four effect panels across the top, then the patchbay and the footer, in the main component's
    // own coordinates.
    const juce::Rectangle<int> expected[] = { { 2, 2, 265, 213 }, { 271, 2, 265, 213 }, { 540, 2, 266, 213 },
                                              { 810, 2, 88, 213 }, { 2, 215, 896, 298 }, { 2, 517, 896, 81 } };

    // 900 comes last so the fixture's usual size is back for the checks below the loop.
    for (const int width : { 1350, 450, 900 })
    {
        editor.setSize (width, width * 2 / 3);

        const auto all = panels();
        // ASSERT so the loop below never indexes past a short list.
        ASSERT_EQ (all.size(), std::size (expected));

        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ (all[i]->getBounds(), expected[i]) << width << ", panel " << i;

        // The presets bar takes the footer's middle third.
        EXPECT_EQ (main().getFooter().getPresets().getBounds(), juce::Rectangle<int> (299, 0, 298, 81)) << width;
    }

    // Checks that each position holds the expected panel type.
    EXPECT_NE (dynamic_cast<mrv::BufferModule*> (panels()[0]), nullptr);
    EXPECT_NE (dynamic_cast<mrv::DelayModule*> (panels()[1]), nullptr);
    EXPECT_NE (dynamic_cast<mrv::GrainDelayModule*> (panels()[2]), nullptr);
    EXPECT_NE (dynamic_cast<mrv::OutputModule*> (panels()[3]), nullptr);
    EXPECT_NE (dynamic_cast<mrv::PatchbayModule*> (panels()[4]), nullptr);
    EXPECT_NE (dynamic_cast<mrv::FooterComponent*> (panels()[5]), nullptr);
}

TEST_F (EditorTest, ThePresetNameReachesTheButtonOnTheNextTickAndOnlyAChangeRepaints)
{
    // The footer's preset name button, read after each change.
    auto& name = main().getFooter().getPresets().getNameButton();

    // A host restoring a session, then a Program Change: both change the name outside the bar.
    MorvaneAudioProcessor other;
    // Saves a state with a preset name from another processor and restores it into this one, as a
    // host restoring a session would.
    other.setCurrentPresetName ("From The Session");
    juce::MemoryBlock session;
    other.getStateInformation (session);

    processor.setStateInformation (session.getData(), (int) session.getSize());
    // The name reaches the button only when refresh runs.
    main().refresh();
    EXPECT_EQ (name.getButtonText(), "From The Session");

    // Repaints are counted from here, so a refresh that changes nothing must give none.
    const editortest::RepaintWatch watch (name);
    main().refresh();
    EXPECT_EQ (watch.repaints(), 0);

    // Changed in the processor, not through the bar.
    processor.setCurrentPresetName ("Program 3");
    main().refresh();
    EXPECT_EQ (name.getButtonText(), "Program 3");
    EXPECT_GT (watch.repaints(), 0);
}

TEST (EditorOpening, ShowsTheCurrentPresetNameFromItsFirstPicture)
{
    MorvaneAudioProcessor processor;
    processor.setCurrentPresetName ("Opened");
    // The editor is built after the name is set, and no refresh is called before the check.
    MorvaneAudioProcessorEditor editor (processor);

    EXPECT_EQ (editor.getMainComponent().getFooter().getPresets().getNameButton().getButtonText(), "Opened");
}

TEST_F (EditorTest, RefreshBringsWhatTheHostWroteToEveryPanel)
{
    // Each value is written straight to the processor; nothing reaches the editor until refresh.
    setRaw (processor, "Buffer_Filter_Mode", 2.0f);
    setRaw (processor, "grainDelay_Filter_Mode", 3.0f);
    setRaw (processor, "Delay_Sync", 1.0f);

    main().refresh();

    EXPECT_EQ (filterIcon ("Buffer_Filter_Mode"), 2);
    EXPECT_EQ (filterIcon ("grainDelay_Filter_Mode"), 3);
    // With sync on, the free time knob hides and the synced time knob shows.
    EXPECT_FALSE (knob ("Delay_Time").isVisible());
    EXPECT_TRUE (knob ("Delay_Synced_Time").isVisible());

    // A shown pop-up follows too, with the output's three decimals.
    auto& amp = knob ("Output_Amplitude");
    // Pressing the amplitude knob shows its pop-up; the value is then changed under it and the
    // refresh must update the shown text.
    const auto press = editortest::mouseEventOn (amp, { 20.0f, 20.0f });
    amp.mouseDown (press);
    setRaw (processor, "Output_Amplitude", -6.5f);
    main().refresh();

    const auto* shown = editortest::shownPopup (panelWith ("Output_Amplitude"));
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getText(), "-6.500 dB");
    // Releases the press opened above.
    amp.mouseUp (press);
}

namespace
{
// Depth-first over the whole tree, descending into sliders' own children too.
void collectKnobs (juce::Component& root, std::vector<juce::Slider*>& knobs)
{
    for (auto* child : root.getChildren())
    {
        if (auto* knob = dynamic_cast<juce::Slider*> (child))
            knobs.push_back (knob);

        collectKnobs (*child, knobs);
    }
}
} // namespace

TEST_F (EditorTest, APopupAppearsWithTheCurrentValue)
{
    // Each knob at one end, then at the other: a second drag must not open on the first one's text.
    int shown = 0;

    for (const bool synced : { false, true })
    {
        // Sets every sync switch, so each pass shows one set of time knobs.
        for (const auto* id : { "Delay_Sync", "LFO_1_Sync", "LFO_2_Sync", "LFO_3_Sync", "LFO_4_Sync" })
            setRaw (processor, id, synced ? 1.0f : 0.0f);

        main().refresh();
        std::vector<juce::Slider*> knobs;
        collectKnobs (main(), knobs);

        for (auto* knob : knobs)
        {
            if (! knob->isVisible())
                continue;

            // Maximum then minimum, so the second press on a knob starts from a different value
            // than the first.
            for (const auto end : { knob->getMaximum(), knob->getMinimum() })
            {
                // A synchronous notification, so listeners have run before the press.
                knob->setValue (end, juce::sendNotificationSync);
                const auto press = editortest::mouseEventOn (*knob, knob->getLocalBounds().getCentre().toFloat());
                knob->mouseDown (press);

                // Not every knob shows a pop-up; only those that do are counted.
                if (auto* popup = editortest::shownPopup (*knob->getParentComponent()))
                {
                    // The text as the pop-up first appears must already match what a refresh
                    // writes.
                    const auto appeared = popup->getText();
                    main().refresh();
                    EXPECT_EQ (appeared, popup->getText()) << knob->getComponentID() << " at " << end;
                    ++shown;
                }

                knob->mouseUp (press);
            }
        }
    }

    // Fifteen knobs with a pop-up show in each sync state: buffer 4, delay 1, grains 5, output 1, LFOs 4.
    EXPECT_EQ (shown, 2 * 2 * 15);
}

TEST_F (EditorTest, TimerRefreshesOnItsOwn)
{
    // No refresh is called here: only the editor's own timer can show the synced knob.
    setRaw (processor, "Delay_Sync", 1.0f);

    // Waits for the condition, not for a time: the bound only stops a broken timer from hanging the run.
    virtualdisplay::pumpUntil ([this] { return ! knob ("Delay_Time").isVisible(); });

    // Checked again after pumping ends, since the pump's bound might have ended it without the
    // condition holding.
    EXPECT_TRUE (knob ("Delay_Synced_Time").isVisible());
    EXPECT_FALSE (knob ("Delay_Time").isVisible());
}

TEST_F (EditorTest, RenderedEditorShowsTitleBarsKnobsAndStrips)
{
    // Renders the whole editor at the fixture's 900 by 600.
    const auto image = editortest::render (editor);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (900, 600));

    for (auto* panel : effectPanels())
    {
        const bool isOutput = dynamic_cast<mrv::OutputModule*> (panel) != nullptr;
        // The output panel uses its own knob colour; the other effect panels share one.
        const auto fill = isOutput ? palette->outputKnobColour : palette->effectKnobColour;

        // Title bar: black, with the rule through its middle right of the title.
        const auto x = panel->getX() + panel->getWidth() * (isOutput ? 3 : 2) / 4;
        // Sampled right of each title: rows 10 and 17 below the panel's top at 2 are the black
        // bar, and rows 13 and 14 are the rule.
        EXPECT_TRUE (sameColour (image.getPixelAt (x, 2 + 10), juce::Colours::black)) << x;
        EXPECT_TRUE (sameColour (image.getPixelAt (x, 2 + 13), palette->backgroundColour)) << x;
        EXPECT_TRUE (sameColour (image.getPixelAt (x, 2 + 14), palette->backgroundColour)) << x;
        EXPECT_TRUE (sameColour (image.getPixelAt (x, 2 + 17), juce::Colours::black)) << x;

        for (auto* child : panel->getChildren())
        {
            auto* knob = dynamic_cast<juce::Slider*> (child);
            if (knob == nullptr || ! knob->isVisible())
                continue;

            const auto bounds = inEditor (*knob);
            const auto id = knob->getComponentID();
            // Every visible knob's disc shows the fill colour of its panel.
            EXPECT_TRUE (sameColour (editortest::knobDiscColour (image, editortest::knobGeometry (*knob, bounds)), fill)) << id;

            // Full-size knobs stand on their row's strip; the caption row above it is the plain background.
            if (bounds.getWidth() == 40)
            {
                // Two pixels above a full-size knob is its row's strip; six above is the caption
                // row, which is plain background.
                EXPECT_TRUE (sameColour (image.getPixelAt (bounds.getCentreX(), bounds.getY() - 2), palette->panelColour)) << id;
                EXPECT_TRUE (sameColour (image.getPixelAt (bounds.getCentreX(), bounds.getY() - 6), palette->backgroundColour)) << id;
            }
        }
    }

    // The grain size's jitter knob hangs on a thin line from the size knob.
    const auto size = inEditor (knob ("Grain_Delay_Size")), jitter = inEditor (knob ("Grain_Delay_Size_Jitter"));
    // The line is computed from the two knobs' editor bounds; its midpoint between the size knob's
    // right edge and the jitter knob's left edge must show the text colour at 70% brightness.
    const auto line = mrv::GrainDelayModule::getJoiningLine (size, jitter);
    ASSERT_FALSE (line.isEmpty());
    EXPECT_TRUE (sameColour (image.getPixelAt ((size.getRight() + jitter.getX()) / 2, line.getY()), palette->textColour.withMultipliedBrightness (0.7f)));
    // Two pixels above the line is the strip, so the line is thin.
    EXPECT_TRUE (sameColour (image.getPixelAt ((size.getRight() + jitter.getX()) / 2, line.getY() - 2), palette->panelColour));

    // The border and the gaps between the panels stay black.
    EXPECT_TRUE (sameColour (image.getPixelAt (1, 100), juce::Colours::black));
    // x 1 lies left of the first panel's x of 2, and x 268 lies between the first panel's right
    // edge at 267 and the second's left edge at 271.
    EXPECT_TRUE (sameColour (image.getPixelAt (268, 100), juce::Colours::black));
}

//==============================================================================
TEST (EditorLook, TwoEditorsShareTheLookAndTheLastHandsJUCEsOwnBack)
{
    // True while the process-wide default look is an MrvLook.
    const auto mrvLookIsDefault = [] { return dynamic_cast<MrvLook*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; };

    // Both orders of closing, so neither editor is special.
    for (const bool firstClosesFirst : { true, false })
    {
        MorvaneAudioProcessor first, second;
        auto a = std::make_unique<MorvaneAudioProcessorEditor> (first);
        auto b = std::make_unique<MorvaneAudioProcessorEditor> (second);
        EXPECT_TRUE (mrvLookIsDefault());

        (firstClosesFirst ? a : b).reset();
        EXPECT_TRUE (mrvLookIsDefault()) << "the open editor keeps the look";
        EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Roboto");

        (firstClosesFirst ? b : a).reset();
        // Once the last editor closes, JUCE's default is no longer an MrvLook.
        EXPECT_FALSE (mrvLookIsDefault());
    }
}
