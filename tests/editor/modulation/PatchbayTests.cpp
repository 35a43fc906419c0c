/*
 * Checks the patchbay panel as a whole: its target strips and their parameter IDs, its grid
 * layout, the hidden-until-routed patch cords, the LFO strips, the clear and randomise buttons,
 * and the rendered colours. Most tests use the editor built by `EditorFixture`. They write
 * parameters directly with `setRaw`, call `refresh` on the main component, and then inspect
 * components, rendered pixels or the gestures logged by `GestureLog`. Marks that depend on the
 * audio engine, the LFO discs, only change after `processOneBlock` has run. Tests that need no
 * editor build a bare processor and patchbay instead.
 */
#include <gtest/gtest.h>

#include "processor/ModulationTargets.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ComponentWatchers.h"
#include "tests/support/PatchbayTestSupport.h"

#include <map>

using namespace patchbaytest;
using editortest::sameColour;

namespace
{
// The target strips' parameter base names, in the order the patchbay reports its target modules.
// This differs from the cord order and from the clear order used below.
const juce::StringArray patchbayBases { "LFO_1_Rate", "LFO_2_Rate", "LFO_3_Rate", "LFO_4_Rate",
                                        "Buffer_Size", "Buffer_Speed", "Buffer_Repeats", "Buffer_Filter_Cutoff",
                                        "Delay_Time", "Delay_Feedback", "Effects_Mix", "Delay_Mix",
                                        "Grain_Delay_Size", "Grain_Delay_Speed", "grainDelay_Filter_Cutoff" };

using PatchbayTest = EditorFixture;

// Lists the IDs whose value differs between two snapshots, walking the keys of `before` in map
// order. `after.at` throws `std::out_of_range` if an ID in `before` is missing from `after`, so
// both snapshots must cover the same IDs.
juce::StringArray changedIDs (const std::map<juce::String, float>& before, const std::map<juce::String, float>& after)
{
    juce::StringArray changed;

    for (const auto& [id, value] : before)
        if (after.at (id) != value)
            changed.add (id);

    return changed;
}
} // namespace

//==============================================================================
TEST_F (PatchbayTest, TargetStripsCarryTheirSourceIDsAndNamesAndShareOneDepthLook)
{
    // Labels expected for each strip, index for index with `patchbayBases`.
    const char* names[] = { "LFO1 RATE", "LFO2 RATE", "LFO3 RATE", "LFO4 RATE", "BUF SIZE", "BUF SPEED", "BUF LOOPS", "BUF CUT",
                            "DEL TIME", "DEL FEED", "DEL SOURCE", "DEL MIX", "GRAIN SIZE", "GRAIN SPEED", "GRAIN CUT" };

    ASSERT_EQ (patchbay().getNumTargetModules(), patchbayBases.size());
    // The first strip's depth knob look is taken as the reference; each other strip must share
    // this same object, not merely an equal one.
    auto* depthLook = dynamic_cast<MrvModsLook*> (&patchbay().getTargetModule (0).getDepthKnob().getLookAndFeel());
    ASSERT_NE (depthLook, nullptr);

    for (int i = 0; i < patchbayBases.size(); ++i)
    {
        auto& target = patchbay().getTargetModule (i);
        EXPECT_EQ (target.getComponentID(), patchbayBases[i] + "_Mod_Source");
        EXPECT_EQ (target.getNameLabel().getText(), names[i]);
        EXPECT_EQ (&target.getDepthKnob().getLookAndFeel(), depthLook) << names[i];
    }

    // Each strip's component ID is its source parameter ID, so it can be found by ID. Dry_Wet has
    // a source parameter but no strip.
    EXPECT_EQ (patchbay().findChildWithID ("Delay_Mix_Mod_Source"), &strip ("Delay_Mix"));
    EXPECT_EQ (strip ("Delay_Mix").getNameLabel().getText(), "DEL MIX");
    EXPECT_EQ (patchbay().findChildWithID ("Dry_Wet_Mod_Source"), nullptr);
}

TEST_F (PatchbayTest, DepthKnobWritesTheDepthParameter)
{
    auto& knob = strip ("Delay_Feedback").getDepthKnob();
    knob.setValue (42.0, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (value (processor, "Delay_Feedback_Mod_Depth"), 42.0f);
    // Moving the depth knob must leave the source at 0, so adjusting a depth does not connect an
    // LFO.
    EXPECT_EQ (value (processor, "Delay_Feedback_Mod_Source"), 0.0f);
}

//==============================================================================
TEST_F (PatchbayTest, LayoutInTheEditorGivesAWideLFOColumnAndFourTargetColumns)
{
    EXPECT_EQ (patchbay().getBounds(), juce::Rectangle<int> (2, 215, 896, 298));
    EXPECT_EQ (patchbay().getHeader().getBounds(), juce::Rectangle<int> (0, 0, 896, 28));

    // Rows top to bottom, columns left to right, as the musician reads the panel.
    const char* grid[4][4] = { { "LFO1 RATE", "BUF SIZE", "DEL TIME", "GRAIN SIZE" },
                               { "LFO2 RATE", "BUF SPEED", "DEL FEED", "GRAIN SPEED" },
                               { "LFO3 RATE", "BUF LOOPS", "DEL SOURCE", "GRAIN CUT" },
                               { "LFO4 RATE", "BUF CUT", "DEL MIX", nullptr } };

    for (int row = 0; row < 4; ++row)
    {
        const auto lfo = patchbay().getLFOModule (row).getBounds();
        // The 896-unit panel less two 12-unit margins and four 12-unit gaps leaves 824 units. That
        // is split into six fractions of 137.33: the LFO column takes two of them (274.67) and
        // each target column takes one.
        EXPECT_NEAR (lfo.getWidth(), 274.67, 1.0) << "LFO " << row + 1;
        EXPECT_NEAR (lfo.getHeight(), 52.5, 1.0) << "LFO " << row + 1;
        EXPECT_EQ (lfo.getX(), 12);

        auto left = lfo.getRight();

        for (int column = 0; column < 4; ++column)
        {
            const juce::Component* cell = &patchbay().getUtilsModule();

            for (int i = 0; i < patchbay().getNumTargetModules(); ++i)
                if (grid[row][column] != nullptr && patchbay().getTargetModule (i).getNameLabel().getText() == grid[row][column])
                    cell = &patchbay().getTargetModule (i);

            const auto bounds = cell->getBounds();
            EXPECT_NEAR (bounds.getX() - left, 12, 1) << row << ", " << column;
            EXPECT_NEAR (bounds.getWidth(), 137.33, 1.0) << row << ", " << column;
            EXPECT_EQ (bounds.getY(), lfo.getY()) << row << ", " << column;
            EXPECT_EQ (bounds.getHeight(), lfo.getHeight()) << row << ", " << column;
            left = bounds.getRight();
        }

        // The last cell ends 12 units short of the panel's 896-unit width.
        EXPECT_EQ (left, 884);
    }

    // The grid starts under the 28-unit header plus a 12-unit margin, at y 40. Four 52.5-unit rows
    // with three 12-unit gaps then end at 286, which is 298 less the bottom margin.
    EXPECT_EQ (patchbay().getLFOModule (0).getY(), 40);
    EXPECT_EQ (patchbay().getLFOModule (3).getBottom(), 286);
}

TEST (PatchbayLayout, FractionsOfTheMainGridAndNoNegativeSizes)
{
    MorvaneAudioProcessor processor;
    mrv::RandomManager randomManager { &processor };
    mrv::PatchbayModule patchbay (processor, randomManager);

    // A main grid of 600 x 300 inside the header and the margins.
    patchbay.setBounds (0, 0, 600 + 24, 28 + 300 + 24);
    // The same fractions on a 600 x 300 grid: (600 - 48) / 6 = 92 per fraction, so the LFO column
    // is 184 wide, and (300 - 36) / 4 = 66 per row. The utils cell lands at x 208 + 3 * (92 + 12)
    // = 520 and y 40 + 3 * (66 + 12) = 274.
    EXPECT_EQ (patchbay.getLFOModule (0).getBounds(), juce::Rectangle<int> (12, 40, 184, 66));
    EXPECT_EQ (patchbay.getTargetModule (0).getBounds(), juce::Rectangle<int> (208, 40, 92, 66));
    EXPECT_EQ (patchbay.getUtilsModule().getBounds(), juce::Rectangle<int> (520, 274, 92, 66));

    // These sizes shrink the panel below its margins and header, down to zero, and the test
    // expects no child or grandchild to end up with a negative width or height.
    for (const auto size : { juce::Point<int> (24, 298), { 10, 298 }, { 0, 0 }, { 896, 52 }, { 896, 20 } })
    {
        patchbay.setSize (size.x, size.y);

        for (auto* child : patchbay.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << size.toString();
            EXPECT_GE (child->getHeight(), 0) << size.toString();

            for (auto* grandChild : child->getChildren())
                EXPECT_TRUE (grandChild->getWidth() >= 0 && grandChild->getHeight() >= 0) << size.toString();
        }
    }
}

TEST (PatchbayLayout, LFOStripPlacesItsKnobsPopupsAndDisc)
{
    MorvaneAudioProcessor processor;
    mrv::LFOModule lfo (2, processor);
    lfo.setBounds (0, 0, 275, 52);

    // Columns 1 : 2 : 2 : 2 : 2 of 275 units; the disc moved 4 right, the rate knob 2 left.
    const auto fr = 275.0f / 9.0f;
    EXPECT_NEAR ((float) lfo.getNumberComponent().getBounds().getCentreX(), 0.5f * fr + 4.0f, 1.0f);
    EXPECT_EQ (lfo.getNumberComponent().getBounds().getHeight(), 20);
    EXPECT_NEAR ((float) lfo.getRateKnob().getBounds().getCentreX(), 4.0f * fr - 2.0f, 1.0f);
    // Only the rate knob's size and vertical place are checked exactly; its x is checked through
    // its centre on the line above.
    EXPECT_EQ (lfo.getRateKnob().getBounds().withX (0), juce::Rectangle<int> (0, 6, 40, 40));
    EXPECT_EQ (lfo.getSyncedRateKnob().getBounds(), lfo.getRateKnob().getBounds());
    EXPECT_EQ (lfo.getRatePopup().getBounds(), ValueDisplayLabel::getBoundsOver (lfo.getRateKnob().getBounds()));
    EXPECT_EQ (lfo.getSyncedRatePopup().getBounds(), lfo.getRatePopup().getBounds());
    EXPECT_NEAR ((float) lfo.getSourcePoint().getBounds().getCentreX(), 8.0f * fr, 1.0f);
}

//==============================================================================
TEST_F (PatchbayTest, FifteenHiddenCordsInCordOrderAfterTheFirstLayoutAndNoMore)
{
    // The order in which the cords are expected to be created, which is not the strip order.
    const juce::StringArray cordBases { "LFO_1_Rate", "LFO_2_Rate", "LFO_3_Rate", "LFO_4_Rate", "Buffer_Size",
                                        "Buffer_Repeats", "Buffer_Speed", "Buffer_Filter_Cutoff", "Grain_Delay_Size",
                                        "Grain_Delay_Speed", "grainDelay_Filter_Cutoff", "Delay_Time", "Delay_Feedback",
                                        "Delay_Mix", "Effects_Mix" };

    const auto check = [&]
    {
        const auto& cables = patchbay().getCables();
        ASSERT_EQ ((int) cables.size(), cordBases.size());

        for (size_t i = 0; i < cables.size(); ++i)
        {
            const auto& chord = cables[i]->chord;
            EXPECT_EQ (cables[i]->sourceParameterID, cordBases[(int) i] + "_Mod_Source");
            EXPECT_FALSE (chord.isVisible());
            EXPECT_EQ (chord.getParentComponent(), &patchbay());
            // Each cord must be on top, at 60 % alpha and let clicks through, both for itself and
            // for its children. This keeps the strips under a cord usable.
            EXPECT_TRUE (chord.isAlwaysOnTop());
            EXPECT_FLOAT_EQ (chord.getAlpha(), 0.6f);

            bool self = true, children = true;
            chord.getInterceptsMouseClicks (self, children);
            EXPECT_FALSE (self || children);
        }
    };

    check();

    // A second layout pass and a repeated `createCables` call must still leave exactly fifteen
    // cords, with none added.
    main().resized();
    patchbay().createCables();
    main().refresh();
    check();
}

TEST_F (PatchbayTest, ARoutedCordRunsFromPlugCentreToSocketCentre)
{
    const struct
    {
        int lfo;
        const char* base;
        PatchChord::Shape shape;
    } cases[] = {
        { 1, "Buffer_Filter_Cutoff", PatchChord::falling },   // row 1 to row 4
        { 4, "LFO_1_Rate", PatchChord::rising },              // row 4 to row 1
        { 2, "Delay_Feedback", PatchChord::level },           // both on row 2
        { 3, "Grain_Delay_Size", PatchChord::rising },
    };

    for (const auto& c : cases)
    {
        const juce::String base (c.base);
        setRaw (processor, base + "_Mod_Source", (float) c.lfo);
        main().refresh();

        const auto& chord = cable (base).chord;
        ASSERT_TRUE (chord.isVisible()) << c.base;
        EXPECT_EQ (chord.getShape(), c.shape) << c.base;

        // Both ends are converted into patchbay coordinates, which is where the cord component
        // lives.
        const auto plug = inPatchbay (patchbay().getLFOModule (c.lfo - 1).getSourcePoint()).getCentre().toFloat();
        const auto socket = inPatchbay (strip (base).getTargetPoint()).getCentre().toFloat();
        const auto path = PatchChord::getPath (chord.getWidth(), chord.getHeight(), chord.getShape());
        const auto origin = chord.getPosition().toFloat();

        EXPECT_EQ (origin + path.getPointAlongPath (0.0f), plug) << c.base;
        EXPECT_LT ((origin + path.getPointAlongPath (path.getLength())).getDistanceFrom (socket), 0.01f) << c.base;

        // Clicks reach what lies under the cord.
        const auto middle = (origin + path.getPointAlongPath (0.5f * path.getLength())).roundToInt();
        // Hit-testing at the middle of the curve must find something other than the cord,
        // confirming the click-through set when the cord was created.
        EXPECT_NE (patchbay().getComponentAt (middle), &chord) << c.base;

        // Unrouting then hides the cord again, so each case starts from a clean state.
        setRaw (processor, base + "_Mod_Source", 0.0f);
        main().refresh();
        EXPECT_FALSE (chord.isVisible()) << c.base;
    }
}

TEST_F (PatchbayTest, TwoTargetsOfOneLFOShowTwoCordsFromOnePlug)
{
    setRaw (processor, "Buffer_Size_Mod_Source", 2.0f);
    setRaw (processor, "Grain_Delay_Speed_Mod_Source", 2.0f);
    main().refresh();

    const auto& a = cable ("Buffer_Size").chord;
    const auto& b = cable ("Grain_Delay_Speed").chord;
    ASSERT_TRUE (a.isVisible() && b.isVisible());
    // Two cords from LFO 2 share one left edge, and that edge is the plug centre's x.
    EXPECT_EQ (a.getX(), b.getX());
    EXPECT_EQ (a.getX(), inPatchbay (patchbay().getLFOModule (1).getSourcePoint()).getCentreX());
}

TEST_F (PatchbayTest, TheDryWetSourceDrawsNoCordAndMarksNoLFO)
{
    // A block is processed so that the engine's copy of the routing also includes the Dry_Wet
    // source. Even then, that source produces no cord and no in-use mark.
    processor.prepareToPlay (48000.0, 64);
    setRaw (processor, "Dry_Wet_Mod_Source", 2.0f);
    processOneBlock (processor);
    main().refresh();

    for (const auto& c : patchbay().getCables())
        EXPECT_FALSE (c->chord.isVisible()) << c->sourceParameterID;

    EXPECT_FALSE (patchbay().getLFOModule (1).getNumberComponent().isInUse());
}

//==============================================================================
TEST_F (PatchbayTest, AnLFOIsMarkedInUseOnlyAfterTheEngineTookItsRoute)
{
    processor.prepareToPlay (48000.0, 64);

    for (int i = 0; i < patchbayBases.size(); ++i)
    {
        const auto id = patchbayBases[i] + "_Mod_Source";
        // Strip i is routed to LFO 1, 2, 3, 4, 1, ... in turn, so every LFO is exercised several
        // times.
        const int lfo = i % 4 + 1;
        auto& disc = patchbay().getLFOModule (lfo - 1).getNumberComponent();

        // Depth 0 still counts as connected.
        setRaw (processor, patchbayBases[i] + "_Mod_Depth", 0.0f);
        setRaw (processor, id, (float) lfo);
        main().refresh();
        // The strip's connected state and its cord follow the parameter at once, but the disc
        // follows only what the engine copied at its last block.
        EXPECT_FALSE (disc.isInUse()) << id << ": no block yet";
        EXPECT_TRUE (strip (patchbayBases[i]).getTargetPoint().isConnected()) << id;
        EXPECT_TRUE (cable (patchbayBases[i]).chord.isVisible()) << id;

        processOneBlock (processor);
        main().refresh();
        EXPECT_TRUE (disc.isInUse()) << id;

        for (int other = 0; other < 4; ++other)
        {
            if (other == lfo - 1)
                continue;

            EXPECT_FALSE (patchbay().getLFOModule (other).getNumberComponent().isInUse()) << id << ", LFO " << other + 1;
        }

        // Without a block the mark stays as the engine last saw it.
        setRaw (processor, id, 0.0f);
        main().refresh();
        EXPECT_TRUE (disc.isInUse()) << id;
        EXPECT_FALSE (strip (patchbayBases[i]).getTargetPoint().isConnected()) << id;

        processOneBlock (processor);
        main().refresh();
        EXPECT_FALSE (disc.isInUse()) << id;
    }
}

TEST_F (PatchbayTest, ConnectedTargetsTakeTheConnectedDepthColour)
{
    const juce::SharedResourcePointer<mrv::Palette> palette;
    setRaw (processor, "Buffer_Size_Mod_Source", 1.0f);
    main().refresh();

    for (int i = 0; i < patchbay().getNumTargetModules(); ++i)
    {
        auto& target = patchbay().getTargetModule (i);
        const bool connected = target.getComponentID() == "Buffer_Size_Mod_Source";
        // Only the routed strip's depth knob takes the connected colour; every other strip keeps
        // the idle colour.
        EXPECT_EQ (target.getDepthKnob().findColour (juce::Slider::rotarySliderFillColourId),
                   connected ? palette->modDepthColour : palette->modDepthIdleColour) << target.getComponentID();
        EXPECT_EQ (target.getTargetPoint().isConnected(), connected);
    }
}

//==============================================================================
TEST_F (PatchbayTest, ClearWritesEverySourceThenDepthAsOneGestureEachAndLeavesDryWet)
{
    for (const auto& base : patchbayBases)
    {
        setRaw (processor, base + "_Mod_Source", 2.0f);
        setRaw (processor, base + "_Mod_Depth", 40.0f);
    }

    setRaw (processor, "Dry_Wet_Mod_Source", 3.0f);
    setRaw (processor, "Dry_Wet_Mod_Depth", 70.0f);

    GestureLog log (processor);
    editortest::click (patchbay().getUtilsModule().getClearButton());

    // The clear button goes through the targets in this order, writing each source and then its
    // depth, each as a separate gesture.
    const juce::StringArray clearOrder { "Buffer_Size", "Buffer_Repeats", "Buffer_Speed", "Buffer_Filter_Cutoff",
                                         "Grain_Delay_Size", "Grain_Delay_Speed", "grainDelay_Filter_Cutoff", "Effects_Mix",
                                         "Delay_Time", "Delay_Feedback", "Delay_Mix",
                                         "LFO_1_Rate", "LFO_2_Rate", "LFO_3_Rate", "LFO_4_Rate" };
    juce::StringArray expected;

    for (const auto& base : clearOrder)
    {
        expected.addArray (oneGesture (base + "_Mod_Source", 0.0f));
        expected.addArray (oneGesture (base + "_Mod_Depth", 0.0f));
    }

    EXPECT_EQ (log.entries, expected);

    for (const auto& base : patchbayBases)
        EXPECT_TRUE (value (processor, base + "_Mod_Source") == 0.0f && value (processor, base + "_Mod_Depth") == 0.0f) << base;

    EXPECT_EQ (value (processor, "Dry_Wet_Mod_Source"), 3.0f);
    EXPECT_EQ (value (processor, "Dry_Wet_Mod_Depth"), 70.0f);
}

TEST_F (PatchbayTest, RandomButtonsTouchOnlyTheirOwnParameters)
{
    juce::StringArray lfoIDs, routing;

    for (int i = 0; i < 4; ++i)
        for (const auto* suffix : { "Rate", "Synced_Rate", "Wave" })
            lfoIDs.add (mrv::createLFOParameterUID (suffix, i));

    for (const auto& base : patchbayBases)
        routing.addArray ({ base + "_Mod_Source", base + "_Mod_Depth" });

    const struct
    {
        const char* button;
        juce::StringArray allowed;
    } cases[] = { { "lfos", lfoIDs }, { "mods", routing } };

    auto& utils = patchbay().getUtilsModule();

    for (const auto& c : cases)
    {
        auto& button = juce::String (c.button) == "lfos" ? utils.getLfosButton() : utils.getModsButton();
        const auto before = statetest::allValues (processor);
        GestureLog log (processor);

        editortest::click (button);

        // Checks both the values that actually changed and the IDs that gestures wrote. A gesture
        // that writes an unchanged value is still caught by the second loop.
        for (const auto& id : changedIDs (before, statetest::allValues (processor)))
            EXPECT_TRUE (c.allowed.contains (id)) << c.button << " changed " << id;

        for (const auto& id : log.writtenIDs())
            EXPECT_TRUE (c.allowed.contains (id)) << c.button << " wrote " << id;

        // Each button must write something, so a button that did nothing would fail here.
        EXPECT_FALSE (log.entries.isEmpty()) << c.button;
    }
}

TEST_F (PatchbayTest, ModsWritesTheSourcesBeforeTheDepths)
{
    GestureLog log (processor);
    editortest::click (patchbay().getUtilsModule().getModsButton());

    const auto written = log.writtenIDs();
    // Thirty writes: a source for each of the 15 strips, and then a depth for each.
    ASSERT_EQ (written.size(), 30);

    for (int i = 0; i < written.size(); ++i)
        EXPECT_TRUE (written[i].endsWith (i < 15 ? "_Mod_Source" : "_Mod_Depth")) << i << ": " << written[i];
}

//==============================================================================
TEST_F (PatchbayTest, LFOStripBindsItsLFOsParameters)
{
    for (int n = 1; n <= 4; ++n)
    {
        auto& lfo = patchbay().getLFOModule (n - 1);
        // Builds this LFO's parameter IDs from its zero-based index.
        const auto id = [n] (const char* suffix) { return mrv::createLFOParameterUID (suffix, n - 1); };

        setRaw (processor, id ("Rate"), 2.5f * (float) n);
        setRaw (processor, id ("Synced_Rate"), (float) (n + 5));
        setRaw (processor, id ("Wave"), (float) (n + 1));
        setRaw (processor, id ("Sync"), 1.0f);
        main().refresh();

        EXPECT_EQ (lfo.getLfoIndex(), n - 1);
        EXPECT_EQ (lfo.getSourcePoint().getLfoNumber(), n);
        EXPECT_FLOAT_EQ ((float) lfo.getRateKnob().getValue(), 2.5f * (float) n);
        EXPECT_EQ (lfo.getSyncedRateKnob().getValue(), n + 5);
        EXPECT_EQ (lfo.getWaveToggle().getIndex(), n + 1);
        EXPECT_TRUE (lfo.getSyncButton().getToggleState());

        // Synced, only the synced knob shows, in the rate knob's place.
        EXPECT_FALSE (lfo.getRateKnob().isVisible());
        EXPECT_TRUE (lfo.getSyncedRateKnob().isVisible());
        EXPECT_EQ (lfo.getSyncedRateKnob().getBounds(), lfo.getRateKnob().getBounds());

        setRaw (processor, id ("Sync"), 0.0f);
        main().refresh();
        EXPECT_TRUE (lfo.getRateKnob().isVisible());
        EXPECT_FALSE (lfo.getSyncedRateKnob().isVisible());

        // The sync button writes the sync parameter.
        editortest::click (lfo.getSyncButton());
        EXPECT_EQ (value (processor, id ("Sync")), 1.0f);
    }
}

TEST_F (PatchbayTest, RatePopupsShowHertzAndDivisionNames)
{
    auto& lfo = patchbay().getLFOModule (0);
    // Starting a drag on each knob makes its popup show the current value as text, as it does
    // during an actual drag.
    lfo.getRatePopup().sliderDragStarted (&lfo.getRateKnob());
    lfo.getSyncedRatePopup().sliderDragStarted (&lfo.getSyncedRateKnob());
    main().refresh();

    EXPECT_EQ (lfo.getRatePopup().getText(), "1.000 Hz");
    EXPECT_EQ (lfo.getSyncedRatePopup().getText(), "1 BAR");   // the default index 3

    setRaw (processor, "LFO_1_Synced_Rate", 10.0f);
    main().refresh();
    // Synced-rate index 10 is shown by the name of its division.
    EXPECT_EQ (lfo.getSyncedRatePopup().getText(), "1/8D");
}

TEST (LFOStrip, OpensOnTheStoredSyncStateAndWave)
{
    MorvaneAudioProcessor processor;
    setRaw (processor, "LFO_3_Sync", 1.0f);
    setRaw (processor, "LFO_3_Wave", 5.0f);

    mrv::LFOModule lfo (3, processor);

    // A strip built after the parameters were set must show the stored sync and wave from the
    // start, without a refresh.
    EXPECT_FALSE (lfo.getRateKnob().isVisible());
    EXPECT_TRUE (lfo.getSyncedRateKnob().isVisible());
    EXPECT_EQ (lfo.getWaveToggle().getIndex(), 5);
}

//==============================================================================
TEST_F (PatchbayTest, AQuietRefreshMovesRepaintsAndAllocatesNothing)
{
    // A routed target, a second routing and a synced LFO are set up, and a block plus a refresh
    // bring the panel fully up to date before watching.
    processor.prepareToPlay (48000.0, 64);
    setRaw (processor, "Buffer_Size_Mod_Source", 1.0f);
    setRaw (processor, "Delay_Mix_Mod_Source", 3.0f);
    setRaw (processor, "LFO_2_Sync", 1.0f);
    processOneBlock (processor);
    main().refresh();

    const editortest::RepaintWatch repaints (main());
    editortest::LayoutWatcher layout (main());
    std::size_t allocations = 0;

    {
        // Only allocations made during the scope of the counter, that is during this one refresh,
        // are counted.
        const AllocationCounter count;
        main().refresh();
        allocations = count.count();
    }

    EXPECT_EQ (repaints.repaints(), 0);
    EXPECT_EQ (layout.changes, 0);
    EXPECT_EQ (allocations, 0u);

    // The same watch sees a change.
    setRaw (processor, "Buffer_Size_Mod_Source", 2.0f);
    main().refresh();
    EXPECT_GT (repaints.repaints(), 0);
    EXPECT_GT (layout.changes, 0);
}

//==============================================================================
namespace
{
using RenderedPatchbay = EditorFixture;

/** The pixel of image nearest to expected among those around p. */
juce::Colour closestAround (const juce::Image& image, juce::Point<int> p, juce::Colour expected, int reach = 1)
{
    auto best = image.getPixelAt (p.x, p.y);
    const auto distance = [&expected] (juce::Colour c)
    {
        return std::abs (c.getRed() - expected.getRed()) + std::abs (c.getGreen() - expected.getGreen())
             + std::abs (c.getBlue() - expected.getBlue());
    };

    // Scans the (2 * reach + 1) squared pixels around p, 9 pixels for reach 1, and keeps the one
    // with the smallest summed RGB difference. This lets an anti-aliased stroke be checked even if
    // it is off by a pixel.
    for (int dx = -reach; dx <= reach; ++dx)
        for (int dy = -reach; dy <= reach; ++dy)
            if (const auto c = image.getPixelAt (p.x + dx, p.y + dy); distance (c) < distance (best))
                best = c;

    return best;
}
} // namespace

TEST_F (RenderedPatchbay, TitleIsCentredOverThePanel)
{
    const auto image = renderEditor();
    const auto header = inEditor (patchbay().getHeader());
    int left = image.getWidth(), right = -1;

    // Every pixel in the header brighter than 0.6 is taken as part of the title, and its leftmost
    // and rightmost columns are recorded.
    for (int y = header.getY(); y < header.getBottom(); ++y)
        for (int x = header.getX(); x < header.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                left = juce::jmin (left, x), right = juce::jmax (right, x);

    ASSERT_GT (right, left) << "the title is drawn";
    // The +1 turns the inclusive right column into an edge, so the midpoint of the span is
    // compared with the header's centre.
    EXPECT_NEAR (0.5f * (float) (left + right + 1), (float) header.getCentreX(), 2.0f);
    EXPECT_LT (right - left, header.getWidth() / 10);
}

TEST_F (RenderedPatchbay, DepthKnobsTakeTheConnectionColour)
{
    const juce::SharedResourcePointer<mrv::Palette> palette;
    setRaw (processor, "Buffer_Size_Mod_Source", 1.0f);
    setRaw (processor, "Buffer_Size_Mod_Depth", 100.0f);
    setRaw (processor, "Buffer_Speed_Mod_Depth", 100.0f);
    main().refresh();

    const auto image = renderEditor();

    const struct { const char* base; juce::Colour colour; } cases[] = {
        { "Buffer_Size", palette->modDepthColour },     // #B3C2F2
        { "Buffer_Speed", palette->modDepthIdleColour }, // #808080
    };

    for (const auto& c : cases)
    {
        auto& knob = strip (c.base).getDepthKnob();
        const auto bounds = inEditor (knob);
        const auto rotary = knob.getRotaryParameters();
        const auto geometry = MrvLook::getKnobGeometry (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 1.0f,
                                                        rotary.startAngleRadians, rotary.endAngleRadians);

        // The arc at 12 o'clock, drawn at 80 % over the black track.
        const auto expected = juce::Colours::black.overlaidWith (c.colour.withMultipliedAlpha (0.8f));
        EXPECT_TRUE (sameColour (editortest::pixelAtPolar (image, geometry.centre, geometry.radius, 0.75f, 0.0f), expected, 3)) << c.base;
    }
}

TEST_F (RenderedPatchbay, HoveredSocketRingIsPurple)
{
    const juce::SharedResourcePointer<mrv::Palette> palette;
    auto& hovered = strip ("Delay_Feedback").getTargetPoint();
    auto& idle = strip ("Delay_Time").getTargetPoint();
    hovered.itemDragEnter (dragOf (1));

    const auto image = renderEditor();
    const auto ring = [&image, this] (TargetPatchPoint& point, int radius)
    {
        const auto centre = inEditor (point).getCentre();
        return image.getPixelAt (centre.x + radius, centre.y);
    };

    // The hovered socket shows the cable colour on its enlarged drag ring, while the idle socket
    // keeps its depth colour at radius 6.
    EXPECT_TRUE (sameColour (ring (hovered, 8), palette->cableColour));
    EXPECT_TRUE (sameColour (ring (idle, 6), palette->modDepthColour));
}

TEST_F (RenderedPatchbay, ARoutedCordIsPurpleAtSixtyPercent)
{
    const juce::SharedResourcePointer<mrv::Palette> palette;
    constexpr float scale = 2.0f;   // a two-unit stroke covers whole pixels at twice the size
    // The background is rendered before routing, so the cord's expected colour can be computed
    // from the same pixel without the cord.
    const auto under = renderEditor (scale);

    setRaw (processor, "Buffer_Filter_Cutoff_Mod_Source", 1.0f);
    main().refresh();
    const auto& chord = cable ("Buffer_Filter_Cutoff").chord;
    ASSERT_TRUE (chord.isVisible());

    const auto image = renderEditor (scale);
    const auto from = PatchChord::getPath (chord.getWidth(), chord.getHeight(), chord.getShape()).getPointAlongPath (0.0f);
    const auto control = PatchChord::getControlPoint (chord.getWidth(), chord.getHeight(), chord.getShape());
    const juce::Point<float> to ((float) chord.getWidth(), (float) chord.getHeight());
    // This is the quadratic curve's point at t = 0.5, in the cord's own coordinates. The end point
    // is taken as the cord's bottom-right corner, which matches the falling shape this route
    // takes.
    const auto middle = from * 0.25f + control * 0.5f + to * 0.25f;
    const auto atScale = ((inEditor (chord).getPosition().toFloat() + middle) * scale).toInt();

    const auto background = under.getPixelAt (atScale.x, atScale.y);
    const auto expected = background.overlaidWith (palette->cableColour.withAlpha (0.6f));
    EXPECT_TRUE (sameColour (closestAround (image, atScale, expected), expected, 4));
    // The blended colour must differ clearly from the bare background, so the match above cannot
    // pass without the cord.
    EXPECT_FALSE (sameColour (background, expected, 40));
}

//==============================================================================
TEST (LFONumberDisc, GeometryKeepsTheDigitInsideTheDisc)
{
    EXPECT_EQ (LfoNumberComponent::getDiscBounds (20, 20), juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 20.0f));
    // A 31 x 20 area gets a 20-unit disc centred at x (31 - 20) / 2 = 5.5.
    EXPECT_EQ (LfoNumberComponent::getDiscBounds (31, 20), juce::Rectangle<float> (5.5f, 0.0f, 20.0f, 20.0f));
    EXPECT_EQ (LfoNumberComponent::getTextBounds ({ 5.5f, 0.0f, 20.0f, 20.0f }), juce::Rectangle<int> (10, 4, 12, 12));
    // An 8-unit disc leaves no room for text, so its text bounds are empty and no digit is drawn.
    EXPECT_TRUE (LfoNumberComponent::getTextBounds ({ 0.0f, 0.0f, 8.0f, 8.0f }).isEmpty());   // no digit on a tiny disc
}

TEST (LFONumberDisc, IsGreenWhileInUseAndPaleBlueOtherwise)
{
    const editortest::DefaultLook look;
    LfoNumberComponent disc (3);
    disc.setBounds (0, 0, 20, 20);

    for (const bool inUse : { true, false })
    {
        disc.setInUse (inUse);
        const auto colour = juce::Colour (inUse ? 0xFF21FF6Fu : 0xFFB3C2F2u);
        const auto image = editortest::render (disc);

        // The pixel at x 18 falls on the rim. The one at x 3 is inside the disc, where the fill is
        // the rim colour at brightness 0.6.
        EXPECT_TRUE (sameColour (image.getPixelAt (18, 10), colour)) << inUse;                          // the rim
        EXPECT_TRUE (sameColour (image.getPixelAt (3, 10), colour.withBrightness (0.6f))) << inUse;     // inside
        EXPECT_EQ (disc.isInUse(), inUse);
    }
}
