/*
 * Tests of the editor's small widgets, each built on its own against a real processor's parameter
 * state. The module header and the main grid are laid out at chosen sizes and their child bounds
 * compared with whole-pixel rectangles; the header is also painted and sampled pixel by pixel. The
 * value pop-up is driven through its knob's mouse events or its drag callbacks and through update,
 * and its text, visibility and bounds are checked. The icon toggle is driven by clicks and by
 * values written either into the state tree or straight into the raw parameter, and checked
 * through its index, the parameter's value, a gesture log and the pixels it paints.
 */
#include <gtest/gtest.h>

#include "editor/ModuleHeader.h"
#include "editor/MultiIconToggleControl.h"
#include "editor/UITools.h"
#include "editor/ValueDisplayLabel.h"
#include "processor/PluginProcessor.h"
#include "processor/SyncTranslator.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/PatchbayTestSupport.h"
#include "tests/support/StateTestSupport.h"

#include <BinaryData.h>

#include <array>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>

using editortest::sameColour;
using statetest::setRaw;
using statetest::value;

//==============================================================================
TEST (ModuleHeader, TitleTakesItsShareOfTheWidth)
{
    // Each row gives the header's size, the divisor of its width and whether the title is centred.
    // The title is width / divisor wide in integer arithmetic: 219 / 4 = 54. Centred, it starts at
    // (219 − 54) / 2 = 82, and for 896 / 10 = 89 it starts at (896 − 89) / 2 = 403.
    const struct
    {
        int width, height, divisor;
        bool centred;
        juce::Rectangle<int> title;
    } cases[] = {
        { 219, 20, 4, false, { 0, 0, 54, 20 } },
        { 219, 20, 4, true, { 82, 0, 54, 20 } },
        { 88, 28, 2, false, { 0, 0, 44, 28 } },
        { 896, 28, 10, true, { 403, 0, 89, 28 } },
        { 3, 20, 4, false, { 0, 0, 0, 20 } },
        // A divisor below 1 breaks the contract (asserted); it must not divide by zero.
        { 219, 20, 0, false, { 0, 0, 219, 20 } },
    };

    // A fresh header for each row, so nothing carries over from the previous layout.
    for (const auto& c : cases)
    {
        ModuleHeader header ("BUFFER", c.divisor, c.centred);
        header.setBounds (0, 0, c.width, c.height);

        // ASSERT rather than EXPECT: child 0 is dereferenced on the next line and must exist.
        ASSERT_EQ (header.getNumChildComponents(), 1);
        EXPECT_EQ (header.getChildComponent (0)->getBounds(), c.title) << c.width << " / " << c.divisor << (c.centred ? " centred" : "");
    }
}

TEST (ModuleHeader, PaintsABlackBarWithTheRuleThroughItsMiddle)
{
    const editortest::DefaultLook look;
    const juce::SharedResourcePointer<mrv::Palette> palette;

    // ruleTop is the first of the two background-coloured rows. It equals (height − 2) / 2 in
    // integer arithmetic for each row: 20 → 9, 21 → 9, 28 → 13.
    const struct
    {
        int height, ruleTop;
    } cases[] = { { 20, 9 }, { 21, 9 }, { 28, 13 } };

    for (const auto& c : cases)
    {
        ModuleHeader header ("BUFFER", 4, false);
        header.setBounds (0, 0, 219, c.height);
        const auto image = editortest::render (header);

        // Column 150 lies right of the 54-pixel title, so it crosses the bare rule with black
        // above and below it.
        EXPECT_TRUE (sameColour (image.getPixelAt (150, c.ruleTop - 1), juce::Colours::black)) << c.height;
        EXPECT_TRUE (sameColour (image.getPixelAt (150, c.ruleTop), palette->backgroundColour)) << c.height;
        EXPECT_TRUE (sameColour (image.getPixelAt (150, c.ruleTop + 1), palette->backgroundColour)) << c.height;
        EXPECT_TRUE (sameColour (image.getPixelAt (150, c.ruleTop + 2), juce::Colours::black)) << c.height;
        // The title's black box covers the rule.
        EXPECT_TRUE (sameColour (image.getPixelAt (52, c.ruleTop), juce::Colours::black)) << c.height;

        // Counts near-white pixels within the title's 54 columns; more than 20 shows that text was
        // drawn, not where.
        int bright = 0;
        for (int x = 0; x < 54; ++x)
            for (int y = 0; y < c.height; ++y)
                bright += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;

        EXPECT_GT (bright, 20) << "the white title is drawn";
    }
}

TEST (KnobCaption, IsACentredVisibleChildOfItsPanel)
{
    juce::Component panel;
    juce::Label caption;
    // The caption is added to the panel by the helper itself, which the first check below depends
    // on.
    mrv::UITools::init_knob_label (caption, &panel, "LOOPS", juce::Colours::white);

    EXPECT_EQ (caption.getParentComponent(), &panel);
    EXPECT_TRUE (caption.isVisible());
    EXPECT_EQ (caption.getText(), "LOOPS");
    EXPECT_EQ (caption.getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 12.0f);
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), juce::Colours::white);
}

//==============================================================================
TEST (GridLayout, PutsEachItemOnTheNearestWholeUnits)
{
    // The main component's grid: JUCE's own rounding would widen every panel outwards into its neighbour.
    using Track = juce::Grid::TrackInfo;
    using Fr = juce::Grid::Fr;

    // Six bare components stand in for the main component's panels; only their bounds are read.
    std::array<juce::Component, 6> parts;
    juce::Grid grid;
    grid.templateRows = { Track (Fr (5)), Track (Fr (7)), Track (Fr (2)) };
    grid.templateColumns = { Track (Fr (3)), Track (Fr (3)), Track (Fr (3)), Track (Fr (1)) };
    grid.columnGap = juce::Grid::Px (4);
    grid.templateAreas = { "buffer delay grains out", "patch patch patch patch", "footer footer footer footer" };
    grid.items = { juce::GridItem (parts[0]).withArea ("buffer"), juce::GridItem (parts[1]).withArea ("delay"),
                   juce::GridItem (parts[2]).withArea ("grains"), juce::GridItem (parts[3]).withArea ("out"),
                   juce::GridItem (parts[4]).withArea ("patch"),
                   juce::GridItem (parts[5]).withArea ("footer").withMargin ({ 4.0f, 0.0f, 0.0f, 0.0f }) };

    // 900 × 600 reduced by 2 leaves 896 × 596 at (2, 2), laid out by the project's helper rather
    // than by Grid::performLayout.
    mrv::UITools::perform_grid_layout (grid, juce::Rectangle<int> (900, 600).reduced (2));

    // Columns: 896 − 3 gaps of 4 leaves 884, so one fr is 88.4 and 3 fr is 265.2. The third column
    // runs from 540.4 to 805.6, rounded to 540..806, so it is 266 wide. Rows: 596 / 14 fr ≈ 42.57,
    // so the first row ends at 214.86 and is rounded to 215. The footer's 4-pixel top margin moves
    // its top from 512.86 to 516.86, rounded to 517.
    const std::array<juce::Rectangle<int>, 6> expected { { { 2, 2, 265, 213 },
                                                            { 271, 2, 265, 213 },
                                                            { 540, 2, 266, 213 },
                                                            { 810, 2, 88, 213 },
                                                            { 2, 215, 896, 298 },
                                                            { 2, 517, 896, 81 } } };

    for (size_t i = 0; i < parts.size(); ++i)
    {
        EXPECT_EQ (parts[i].getBounds(), expected[i]) << i;
        // The layout must not replace or reorder the grid's items.
        EXPECT_EQ (grid.items[(int) i].associatedComponent, &parts[i]) << "the grid keeps its items";
    }
}

//==============================================================================
namespace
{
// Rounds to the nearest whole value before naming it, so 3.4 and 3.0 give the same sync text.
juce::String syncName (float value)
{
    return SyncTranslator::syncEnumToString (juce::roundToInt (value));
}

/** The processor's parameter state, and a knob a pop-up can follow. */
class ParameterFixture : public ::testing::Test
{
protected:
    // The processor supplies apvts for the widgets; the slider is attached to nothing and only
    // raises mouse and drag events.
    MorvaneAudioProcessor processor;
    juce::Slider knob;
};

using ValueDisplayLabelTest = ParameterFixture;
} // namespace

TEST_F (ValueDisplayLabelTest, TextFollowsSuffixRoundingDecimalsAndFormatter)
{
    const struct
    {
        const char* suffix;
        bool isInteger;
        bool withFormatter;
        float value;
        int decimals;
        const char* expected;
    } cases[] = {
        { "Ms", true, false, 999.6f, 2, "1000 Ms" },
        { "Ms", true, false, 2.5f, 2, "2 Ms" }, // halves to even
        { "Ms", true, false, 3.5f, 2, "4 Ms" },
        { "", true, false, 4.0f, 2, "4" },
        { "", false, false, 1.0f, 2, "1.00" },
        { "", false, false, -0.25f, 2, "-0.25" },
        { "Hz", false, false, 1.0f, 3, "1.000 Hz" },
        { "dB", false, false, -70.0f, 3, "-70.000 dB" },
        { "Ms", false, true, 10.0f, 2, "1/8D" }, // the formatter's text alone
        { "", false, true, 3.4f, 2, "1 BAR" },
    };

    // Integer values round halves to even: 2.5 gives 2 and 3.5 gives 4. With a formatter, its text
    // replaces the suffix and decimals altogether.
    for (const auto& c : cases)
    {
        // An empty std::function means no formatter, so the suffix and decimals apply.
        ValueDisplayLabel popup (knob, processor.apvts, "Buffer_Size", c.suffix, juce::Colours::white, c.isInteger,
                                 c.withFormatter ? syncName : std::function<juce::String (float)>());
        EXPECT_EQ (popup.getTextFor (c.value, c.decimals), c.expected) << c.value;
    }
}

TEST_F (ValueDisplayLabelTest, DragShowsItAndRefreshesReadTheRawValue)
{
    ValueDisplayLabel popup (knob, processor.apvts, "Buffer_Size", "Ms", juce::Colours::white, true);

    EXPECT_FALSE (popup.isVisible());
    bool clicksSelf = true, clicksChildren = true;
    popup.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf || clicksChildren); // clicks reach the knob below
    EXPECT_EQ (popup.getFont().getHeight(), 12.0f);
    // Black at alpha 0x99, a translucent backing behind the text.
    EXPECT_EQ (popup.findColour (juce::Label::backgroundColourId).getARGB(), 0x99000000u);

    // Hidden, a refresh changes nothing.
    popup.update (2);
    // The refresh above ran while hidden, so the text is still empty.
    EXPECT_TRUE (popup.getText().isEmpty());

    // The knob needs bounds so that the press at (20, 20) falls inside it.
    knob.setBounds (0, 0, 40, 40);
    const auto press = editortest::mouseEventOn (knob, { 20.0f, 20.0f });
    // A press on the knob alone shows the pop-up, so the pop-up must be listening to that knob.
    knob.mouseDown (press);
    EXPECT_TRUE (popup.isVisible());

    popup.update (2);
    // 30 is Buffer_Size's value in a fresh processor.
    EXPECT_EQ (popup.getText(), "30 Ms");

    // setRaw writes the raw value without passing through the state tree; the refresh below must
    // still pick it up.
    setRaw (processor, "Buffer_Size", 999.0f);
    popup.update (2);
    EXPECT_EQ (popup.getText(), "999 Ms");

    knob.mouseUp (press);
    EXPECT_FALSE (popup.isVisible());

    // After release the pop-up is hidden, so this refresh leaves the last shown text in place.
    setRaw (processor, "Buffer_Size", 5.0f);
    popup.update (2);
    EXPECT_EQ (popup.getText(), "999 Ms");
}

TEST_F (ValueDisplayLabelTest, AppearsWithTheCurrentValueInTheDecimalsOfItsLastRefresh)
{
    /** The text the pop-up holds at the moment it becomes visible. */
    struct TextWhenShown : juce::ComponentListener
    {
        // Records the text at the very moment the pop-up turns visible, so text filled in later
        // would be missed.
        void componentVisibilityChanged (juce::Component& c) override
        {
            if (c.isVisible())
                text = dynamic_cast<juce::Label&> (c).getText();
        }

        juce::String text;
    };

    const struct
    {
        const char* id;
        const char* suffix;
        bool isInteger;
        int decimals; // of the refreshes before the drag; 0: none ran
        float value;
        const char* expected;
    } cases[] = {
        { "Buffer_Size", "Ms", true, 0, 250.0f, "250 Ms" }, // a first drag, before any refresh
        { "Buffer_Size", "Ms", true, 2, 999.0f, "999 Ms" },
        { "LFO_1_Rate", "Hz", false, 3, 2.5f, "2.500 Hz" },
        { "Buffer_Speed", "", false, 2, -0.5f, "-0.50" },
    };

    for (const auto& c : cases)
    {
        ValueDisplayLabel popup (knob, processor.apvts, c.id, c.suffix, juce::Colours::white, c.isInteger);
        TextWhenShown shown;
        popup.addComponentListener (&shown);

        // With decimals set, the row first makes one drag with a refresh and one hidden refresh,
        // so the pop-up knows which decimals were last asked for.
        if (c.decimals > 0)
        {
            // An earlier drag and the hidden refreshes since.
            popup.sliderDragStarted (&knob);
            popup.update (c.decimals);
            popup.sliderDragEnded (&knob);
            popup.update (c.decimals);
        }

        setRaw (processor, c.id, c.value);
        // The text must already be right when the drag shows the pop-up; nothing calls update
        // after this.
        popup.sliderDragStarted (&knob);

        EXPECT_EQ (shown.text, c.expected) << c.id;
        // shown is declared after popup and is destroyed first, so the pop-up must stop pointing
        // at it before the loop's next pass.
        popup.removeComponentListener (&shown);
    }
}

TEST_F (ValueDisplayLabelTest, ShowsOnTopOfItsSiblings)
{
    juce::Component panel;
    ValueDisplayLabel popup (knob, processor.apvts, "Buffer_Size", "Ms", juce::Colours::white, true);
    juce::Label caption;
    // Added first, hidden, so the knob and caption come after it in the child order.
    panel.addChildComponent (popup);
    panel.addAndMakeVisible (knob);
    panel.addAndMakeVisible (caption);

    popup.sliderDragStarted (&knob);
    // The last child index is the front-most, drawn over the caption.
    EXPECT_EQ (panel.getIndexOfChildComponent (&popup), panel.getNumChildComponents() - 1);

    popup.sliderDragEnded (&knob);
    EXPECT_FALSE (popup.isVisible());
}

TEST_F (ValueDisplayLabelTest, BoundsAreCentredOverTheKnob)
{
    // A 60 × 16 box centred on the knob: 100 + 20 − 30 = 90 and 50 + 20 − 8 = 62. The 41-pixel
    // knob matches (41 − 60) / 2 = −9 and (41 − 16) / 2 = 12 with integer division, and the box
    // may start at a negative x.
    EXPECT_EQ (ValueDisplayLabel::getBoundsOver ({ 100, 50, 40, 40 }), juce::Rectangle<int> (90, 62, 60, 16));
    EXPECT_EQ (ValueDisplayLabel::getBoundsOver ({ 100, 50, 26, 26 }, 44), juce::Rectangle<int> (91, 55, 44, 16));
    EXPECT_EQ (ValueDisplayLabel::getBoundsOver ({ 0, 0, 41, 41 }), juce::Rectangle<int> (-9, 12, 60, 16));
}

TEST_F (ValueDisplayLabelTest, UnknownParameterShowsNothing)
{
    // An id absent from apvts must not prevent showing; the text just stays empty.
    ValueDisplayLabel popup (knob, processor.apvts, "No_Such_Parameter", "Ms", juce::Colours::white, true);
    popup.sliderDragStarted (&knob);
    popup.update (2);

    EXPECT_TRUE (popup.isVisible());
    EXPECT_TRUE (popup.getText().isEmpty());
}

TEST_F (ValueDisplayLabelTest, EitherMayBeDestroyedFirst)
{
    {
        auto popup = std::make_unique<ValueDisplayLabel> (knob, processor.apvts, "Buffer_Size", "Ms", juce::Colours::white, true);
        // The pop-up goes first; the knob's press and release below must not reach it.
        popup.reset();

        // The knob no longer calls the destroyed pop-up.
        knob.setBounds (0, 0, 40, 40);
        const auto press = editortest::mouseEventOn (knob, { 20.0f, 20.0f });
        knob.mouseDown (press);
        knob.mouseUp (press);
    }

    {
        auto otherKnob = std::make_unique<juce::Slider>();
        ValueDisplayLabel popup (*otherKnob, processor.apvts, "Buffer_Size", "Ms", juce::Colours::white, true);
        // The knob goes first and the pop-up outlives it to the end of the block.
        otherKnob.reset();
    } // the pop-up goes after its knob without touching it
}

//==============================================================================
namespace
{
using IconToggle = vesk::gui::MultiIconToggleControl;

// Four icons, so indices 0 to 3; the wave set below has seven, 0 to 6.
void addFilterIcons (IconToggle& toggle)
{
    toggle.add_image (BinaryData::filter_lpf_svg, (size_t) BinaryData::filter_lpf_svgSize);
    toggle.add_image (BinaryData::filter_hpf_svg, (size_t) BinaryData::filter_hpf_svgSize);
    toggle.add_image (BinaryData::filter_bpf_svg, (size_t) BinaryData::filter_bpf_svgSize);
    toggle.add_image (BinaryData::filter_notch_svg, (size_t) BinaryData::filter_notch_svgSize);
}

void addWaveIcons (IconToggle& toggle)
{
    toggle.add_image (BinaryData::lfo_sine_svg, (size_t) BinaryData::lfo_sine_svgSize);
    toggle.add_image (BinaryData::lfo_square_svg, (size_t) BinaryData::lfo_square_svgSize);
    toggle.add_image (BinaryData::lfo_saw_up_svg, (size_t) BinaryData::lfo_saw_up_svgSize);
    toggle.add_image (BinaryData::lfo_saw_down_svg, (size_t) BinaryData::lfo_saw_down_svgSize);
    toggle.add_image (BinaryData::lfo_tri_svg, (size_t) BinaryData::lfo_tri_svgSize);
    toggle.add_image (BinaryData::lfo_rnd_svg, (size_t) BinaryData::lfo_rnd_svgSize);
    toggle.add_image (BinaryData::lfo_smooth_rnd_svg, (size_t) BinaryData::lfo_smooth_rnd_svgSize);
}

class IconToggleTest : public ParameterFixture
{
protected:
    /** Writes the parameter's value as stored in the state tree, as a preset or the host leaves it. */
    void store (const juce::String& id, double value) { processor.apvts.getParameterAsValue (id).setValue (value); }

    // Relies on the toggle's first child being its button.
    static juce::Button& buttonOf (IconToggle& toggle) { return dynamic_cast<juce::Button&> (*toggle.getChildComponent (0)); }
};
} // namespace

TEST_F (IconToggleTest, ClicksStepThroughTheValuesAndWrapEachAsOneCompleteEdit)
{
    const struct
    {
        const char* id;
        bool waves;
        int from, to;
    } cases[] = {
        { "Buffer_Filter_Mode", false, 0, 1 },
        { "Buffer_Filter_Mode", false, 2, 3 },
        { "grainDelay_Filter_Mode", false, 3, 0 },
        { "LFO_1_Wave", true, 5, 6 },
        { "LFO_4_Wave", true, 6, 0 },
    };

    for (const auto& c : cases)
    {
        IconToggle toggle (c.id, processor.apvts);
        c.waves ? addWaveIcons (toggle) : addFilterIcons (toggle);
        toggle.setBounds (0, 0, 30, 30);

        // Set in the state and refreshed, so the click starts from a known index.
        store (c.id, c.from);
        toggle.update();
        ASSERT_EQ (toggle.getIndex(), c.from);

        patchbaytest::GestureLog log (processor);
        editortest::click (buttonOf (toggle));

        EXPECT_EQ (toggle.getIndex(), c.to) << c.id << " from " << c.from;
        EXPECT_EQ (value (processor, c.id), (float) c.to) << c.id << " from " << c.from;

        // Hosts in touch or latch automation record only what comes inside a gesture.
        const auto highest = c.waves ? 6.0f : 3.0f;
        EXPECT_EQ (log.entries, patchbaytest::oneGesture (c.id, (float) c.to / highest)) << c.id << " from " << c.from;
    }
}

TEST_F (IconToggleTest, RefreshShowsTheParametersValue)
{
    // A value stored in the state (as a preset leaves it) reaches the parameter snapped to a whole value and
    // clamped to the range; a host write reaches the parameter alone, and the state's tree only later.
    const struct
    {
        bool fromHost;
        double value;
        int shown;
    } cases[] = {
        { false, 2.0, 2 }, { false, 2.7, 3 }, { false, 2.4, 2 }, { false, 3.0, 3 }, { false, 0.0, 0 },
        { false, 9.0, 3 }, { false, -1.0, 0 },
        { true, 2.0, 2 }, { true, 3.0, 3 }, { true, 0.0, 0 },
    };

    IconToggle toggle ("Buffer_Filter_Mode", processor.apvts);
    addFilterIcons (toggle);

    for (const auto& c : cases)
    {
        // Each row starts from 1, so a value of 0, 2 or 3 shows as a change in the index.
        setRaw (processor, "Buffer_Filter_Mode", 1.0f);
        toggle.update();
        ASSERT_EQ (toggle.getIndex(), 1);

        if (c.fromHost)
            setRaw (processor, "Buffer_Filter_Mode", (float) c.value);
        else
            store ("Buffer_Filter_Mode", c.value);

        toggle.update();
        EXPECT_EQ (toggle.getIndex(), c.shown) << (c.fromHost ? "host " : "stored ") << c.value;
    }
}

TEST_F (IconToggleTest, RefreshKeepsTheIconForValuesWithoutOne)
{
    // Three icons for a parameter of four values; the raw value as a misbehaving host can leave it.
    const float cases[] = { 3.0f, 4.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };

    IconToggle toggle ("Buffer_Filter_Mode", processor.apvts);
    toggle.add_image (BinaryData::filter_lpf_svg, (size_t) BinaryData::filter_lpf_svgSize);
    toggle.add_image (BinaryData::filter_hpf_svg, (size_t) BinaryData::filter_hpf_svgSize);
    toggle.add_image (BinaryData::filter_bpf_svg, (size_t) BinaryData::filter_bpf_svgSize);
    // A reference into the raw value, so the writes below reach it without passing through the
    // parameter or the state tree.
    auto& rawValue = *processor.apvts.getRawParameterValue ("Buffer_Filter_Mode");

    for (const auto value : cases)
    {
        rawValue = 1.0f;
        toggle.update();
        rawValue = value;
        toggle.update();

        // Each bad value keeps the index from the refresh before, which is 1.
        EXPECT_EQ (toggle.getIndex(), 1) << value;
    }
}

TEST_F (IconToggleTest, RefreshDuringAClickLeavesTheClickedIcon)
{
    IconToggle toggle ("Buffer_Filter_Mode", processor.apvts);
    addFilterIcons (toggle);
    toggle.setBounds (0, 0, 30, 30);

    // The click's write reaches parameter listeners at once; this one is an editor refresh run from there,
    // after the host has moved the value again.
    struct RefreshOnChange : juce::AudioProcessorParameter::Listener
    {
        explicit RefreshOnChange (std::function<void()> r) : refresh (std::move (r)) {}

        void parameterValueChanged (int, float) override
        {
            // Guards against re-entry: the store inside refresh writes the parameter again and
            // calls back here.
            if (busy)
                return;

            // Clears busy again when refresh returns, so the next change is handled.
            const juce::ScopedValueSetter<bool> inside (busy, true);
            refresh();
        }

        void parameterGestureChanged (int, bool) override {}

        std::function<void()> refresh;
        bool busy = false;
    } refresh ([&]
    {
        // Moves the value to 3 in the state while the click's own write is still being delivered.
        store ("Buffer_Filter_Mode", 3.0);
        toggle.update();
    });

    auto* parameter = processor.apvts.getParameter ("Buffer_Filter_Mode");
    parameter->addListener (&refresh);
    editortest::click (buttonOf (toggle));
    // Removed before refresh goes out of scope, so the parameter keeps no pointer to it.
    parameter->removeListener (&refresh);

    // The refresh run inside the click leaves the clicked icon, index 1, on show.
    EXPECT_EQ (toggle.getIndex(), 1);

    toggle.update();
    EXPECT_EQ (toggle.getIndex(), 3) << "the next refresh shows the host's value";
}

TEST_F (IconToggleTest, DrawsTheShownIconAndSkipsOneThatDidNotDecode)
{
    const editortest::DefaultLook look;
    IconToggle toggle ("Buffer_Filter_Mode", processor.apvts);
    // Not valid SVG, so this image cannot decode; it is added as index 0.
    const char broken[] = "<svg but not quite";
    toggle.add_image (broken, sizeof (broken) - 1);
    toggle.add_image (BinaryData::filter_hpf_svg, (size_t) BinaryData::filter_hpf_svgSize);
    toggle.setBounds (0, 0, 30, 30);

    const auto whitePixels = [&toggle]
    {
        // Painted at twice the scale; pixels with alpha above 200 count as drawn.
        const auto image = editortest::render (toggle, 2.0f);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
        return count;
    };

    store ("Buffer_Filter_Mode", 0.0);
    toggle.update();
    // Index 0 is the broken image: nothing is painted and nothing fails.
    EXPECT_EQ (whitePixels(), 0);

    store ("Buffer_Filter_Mode", 1.0);
    toggle.update();
    EXPECT_GT (whitePixels(), 0);
}
