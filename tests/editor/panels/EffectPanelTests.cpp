/*
 * Tests the editor's four effect panels against a real processor. The first tests call the pure
 * geometry helpers of PanelTools, GrainDelayModule and DelayModule with worked rectangles. The
 * later tests use the EffectPanelTest fixture to click, drag and render the panels. GestureLog
 * listens to every parameter and records value writes and begin/end gestures in order, so a test
 * can check which IDs were written, in what sequence, and whether each write was wrapped in its
 * own gesture. A host write made with setRaw reaches the knobs and toggles only when refresh()
 * calls each panel's update(), and several tests depend on that order.
 */
#include <gtest/gtest.h>

#include "editor/MultiIconToggleControl.h"
#include "editor/Palette.h"
#include "editor/ValueDisplayLabel.h"
#include "editor/panels/BufferModule.h"
#include "editor/panels/DelayModule.h"
#include "editor/panels/GrainDelayModule.h"
#include "editor/panels/OutputModule.h"
#include "editor/panels/PanelTools.h"
#include "processor/PluginProcessor.h"
#include "processor/RandomManager.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/StateTestSupport.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

using editortest::findChild;
using editortest::knobOf;
using editortest::sameColour;
using editortest::shownPopup;
using statetest::setRaw;
using statetest::value;

namespace
{
/** Every parameter write and change gesture, in order, with the parameter's ID and raw value. */
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    // begin and end come from gesture callbacks; value comes from value-change callbacks.
    enum class Kind { begin, value, end };

    struct Entry
    {
        juce::String id;
        Kind kind;
        // For a value entry, the write converted back into the parameter's own range; for a
        // gesture entry, always 0.
        float raw;
    };

    // The pointer array is kept, so the destructor removes the listener from exactly the
    // parameters it was added to.
    explicit GestureLog (juce::AudioProcessor& processor)
        : parameters (processor.getParameters())
    {
        for (auto* parameter : parameters)
            parameter->addListener (this);
    }

    ~GestureLog() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    // Called before an action so that only the action's own writes are examined.
    void clear() { entries.clear(); }

    /** The raw values written to the parameter id, in order. */
    std::vector<float> valuesOf (const juce::String& id) const
    {
        std::vector<float> values;
        for (const auto& e : entries)
            if (e.id == id && e.kind == Kind::value)
                values.push_back (e.raw);
        return values;
    }

    std::set<juce::String> writtenIDs() const
    {
        std::set<juce::String> ids;
        for (const auto& e : entries)
            if (e.kind == Kind::value)
                ids.insert (e.id);
        return ids;
    }

    /** Whether every write came between a begin and an end gesture of its own parameter. */
    bool everyWriteInsideAGesture() const
    {
        // Each ID's gesture state, true after a begin and false after an end; operator[] starts an
        // unseen ID as closed.
        std::map<juce::String, bool> open;
        for (const auto& e : entries)
        {
            // Example: begin A, value A, end A passes; a lone value A fails, and begin A followed
            // by value B fails because B never opened.
            if (e.kind == Kind::value && ! open[e.id])
                return false;
            if (e.kind != Kind::value)
                open[e.id] = e.kind == Kind::begin;
        }

        // A gesture that was begun but never ended also fails.
        for (const auto& [id, isOpen] : open)
            if (isOpen)
                return false;

        return true;
    }

private:
    const juce::String& idOf (int index) const
    {
        // A reference dynamic_cast throws std::bad_cast if a parameter has no ID, so every
        // parameter of the processor must carry one.
        return dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameters[index]).paramID;
    }

    void parameterValueChanged (int index, float normalised) override
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameters[index]);
        // Normalised values are mapped back through the parameter's range, so the logged values
        // compare directly with the raw values the tests pass to setRaw.
        entries.push_back ({ idOf (index), Kind::value, ranged.convertFrom0to1 (normalised) });
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        entries.push_back ({ idOf (index), starting ? Kind::begin : Kind::end, 0.0f });
    }

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::vector<Entry> entries;
};

// The order must match both the names array in nameOf and the panels array in the fixture, since
// both are indexed by the enum value.
enum class Panel { buffer, delay, grains, output };

const char* nameOf (Panel panel)
{
    const char* names[] = { "buffer", "delay", "grains", "output" };
    return names[(int) panel];
}

juce::Button* rndButtonOf (juce::Component& panel)
{
    // The random button is identified by its component name; this returns null for a panel that
    // has none.
    return findChild<juce::Button> (panel, [] (auto& button) { return button.getName() == "rnd"; });
}

/** The captions' texts, one string per row from the top, left to right within a row. */
std::vector<juce::String> captionRows (juce::Component& panel)
{
    // Nested maps keyed by y and then x sort the rows from top to bottom and left to right. Only
    // labels with exactly equal y share a row.
    std::map<int, std::map<int, juce::String>> rows;

    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && dynamic_cast<ValueDisplayLabel*> (child) == nullptr)
            rows[label->getY()][label->getX()] = label->getText();

    std::vector<juce::String> result;
    for (const auto& [y, row] : rows)
    {
        juce::StringArray texts;
        for (const auto& [x, text] : row)
            texts.add (text);
        result.push_back (texts.joinIntoString (" "));
    }

    return result;
}

/** The processor with the four panels at their sizes in the editor, and a log of every parameter write. */
class EffectPanelTest : public ::testing::Test
{
protected:
    EffectPanelTest()
    {
        // The bounds the panels have in the editor; several tests resize a panel and rely on these
        // as the starting layout.
        buffer.setBounds (0, 0, 265, 213);
        delay.setBounds (0, 0, 265, 213);
        grains.setBounds (0, 0, 266, 213);
        output.setBounds (0, 0, 88, 213);
    }

    juce::Component& panel (Panel p)
    {
        juce::Component* panels[] = { &buffer, &delay, &grains, &output };
        return *panels[(int) p];
    }

    // The only way a host write reaches the panels' controls in these tests.
    void refresh()
    {
        buffer.update();
        delay.update();
        grains.update();
        output.update();
    }

    const editortest::DefaultLook look;
    const juce::SharedResourcePointer<mrv::Palette> palette;
    // Member order matters: the processor is built first and destroyed last, and the panels go
    // before the log, which in turn removes its listeners before the processor dies.
    MorvaneAudioProcessor processor;
    mrv::RandomManager randomManager { &processor };
    GestureLog log { processor };
    mrv::BufferModule buffer { processor, randomManager };
    mrv::DelayModule delay { processor, randomManager };
    mrv::GrainDelayModule grains { processor, randomManager };
    mrv::OutputModule output { processor };
};
} // namespace

//==============================================================================
TEST (PanelGeometry, RandomButtonSitsAtTheRightEndOfTheTitleBar)
{
    // The button is 10 from the right and 4 from the top, with a side of the bar height minus 8:
    // 265 − 10 − 20 = 235. For a bar 20 high at x 10 and width 100, the side is 12 and x is 110 −
    // 10 − 12 = 88.
    EXPECT_EQ (mrv::PanelTools::getRandomButtonBounds ({ 0, 0, 265, 28 }), juce::Rectangle<int> (235, 4, 20, 20));
    EXPECT_EQ (mrv::PanelTools::getRandomButtonBounds ({ 0, 0, 266, 28 }), juce::Rectangle<int> (236, 4, 20, 20));
    EXPECT_EQ (mrv::PanelTools::getRandomButtonBounds ({ 10, 5, 100, 20 }), juce::Rectangle<int> (88, 9, 12, 12));
}

TEST (PanelGeometry, GridLeavesTwelveUnitsBelowAndNeverANegativeHeight)
{
    // 213 − 12 leaves a grid height of 201.
    EXPECT_EQ (mrv::PanelTools::getGridArea (265, 213), juce::Rectangle<int> (0, 0, 265, 201));

    // Heights of 12 or less clamp to zero instead of going negative.
    for (const int height : { 13, 12, 11, 0, -5 })
        EXPECT_EQ (mrv::PanelTools::getGridArea (265, height).getHeight(), juce::jmax (0, height - 12)) << height;
}

TEST (PanelGeometry, StripsReachBeyondTheirKnobs)
{
    // The strip reaches 8 beyond the first and last points horizontally and 4 vertically: 24 − 8 =
    // 16, 242 + 8 = 250, so the width is 234 and the height is 111 − 71 + 8 = 48.
    EXPECT_EQ (mrv::PanelTools::getStripBounds ({ 24, 71 }, { 242, 111 }), juce::Rectangle<float> (16.0f, 67.0f, 234.0f, 48.0f));
    EXPECT_EQ (mrv::PanelTools::getStripBounds ({ 24, 71 }, { 64, 111 }), juce::Rectangle<float> (16.0f, 67.0f, 56.0f, 48.0f));
}

TEST (PanelGeometry, JitterKnobsKeepTheirSizeCentredOnTheGap)
{
    const struct
    {
        juce::Rectangle<int> left, right, expected;
    } cases[] = {
        { { 24, 71, 40, 40 }, { 113, 71, 40, 40 }, { 75, 78, 26, 26 } }, // a wide gap
        { { 0, 0, 40, 40 }, { 50, 0, 40, 40 }, { 32, 7, 26, 26 } },      // narrower than the knob: it overlaps both
        { { 0, 0, 40, 40 }, { 40, 0, 40, 40 }, { 27, 7, 26, 26 } },      // no gap at all
        { { 0, 10, 40, 41 }, { 43, 10, 40, 41 }, { 29, 17, 26, 26 } },   // halves truncate towards zero
    };

    for (const auto& c : cases)
        EXPECT_EQ (mrv::GrainDelayModule::getJitterKnobBounds (c.left, c.right), c.expected) << c.left.toString() << " | " << c.right.toString();
}

TEST (PanelGeometry, JoiningLineOnlyWhenItRunsToTheRight)
{
    const struct
    {
        juce::Rectangle<int> knob, jitter, line;
    } cases[] = {
        { { 24, 71, 40, 40 }, { 75, 78, 26, 26 }, { 44, 91, 44, 1 } },
        { { 0, 0, 40, 40 }, { 7, 7, 26, 26 }, {} },   // centres on one line: nothing
        { { 0, 0, 40, 40 }, { -20, 7, 26, 26 }, {} }, // left of the knob: nothing
        { { 0, 0, 40, 40 }, { 8, 7, 26, 26 }, { 20, 20, 1, 1 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (mrv::GrainDelayModule::getJoiningLine (c.knob, c.jitter), c.line) << c.jitter.toString();
}

TEST (PanelGeometry, InputIconsTouchTheSourceKnobsSides)
{
    const auto icons = mrv::DelayModule::getInputIconBounds ({ 100, 50, 40, 40 });
    // Each icon is 24 square and vertically centred on the knob, 50 + (40 − 24) / 2 = 58. The left
    // icon ends where the knob starts (100 − 24 = 76), and the right one starts at the knob's
    // right edge, 140.
    EXPECT_EQ (icons[0], juce::Rectangle<int> (76, 58, 24, 24));
    EXPECT_EQ (icons[1], juce::Rectangle<int> (140, 58, 24, 24));

    // For a 16 by 10 knob, both icons come back empty.
    for (const auto& icon : mrv::DelayModule::getInputIconBounds ({ 100, 50, 16, 10 }))
        EXPECT_TRUE (icon.isEmpty()) << icon.toString();
}

//==============================================================================
TEST_F (EffectPanelTest, RandomButtonAtTheRightEndOfEachTitleBarButNotOnOut)
{
    const struct
    {
        Panel panel;
        int width;
    } cases[] = { { Panel::buffer, 265 }, { Panel::delay, 265 }, { Panel::grains, 266 }, { Panel::buffer, 400 }, { Panel::grains, 120 } };

    for (const auto& c : cases)
    {
        auto& p = panel (c.panel);
        p.setBounds (0, 0, c.width, 213);

        auto* rnd = rndButtonOf (p);
        ASSERT_NE (rnd, nullptr) << nameOf (c.panel);
        EXPECT_EQ (rnd->getBounds(), juce::Rectangle<int> (c.width - 30, 4, 20, 20)) << nameOf (c.panel) << " " << c.width;
    }

    // The output panel has no random button at all.
    EXPECT_EQ (rndButtonOf (output), nullptr);
}

TEST_F (EffectPanelTest, CaptionsReadLeftToRightInEachRow)
{
    const struct
    {
        Panel panel;
        std::vector<juce::String> rows;
    } cases[] = {
        { Panel::buffer, { "SIZE SPEED LOOPS", "TYPE CUT RES" } },
        { Panel::delay, { "TIME FEED", "SOURCE MIX" } },
        { Panel::grains, { "SIZE SPEED JITTER", "TYPE CUT RES" } },
        { Panel::output, { "AMP", "DRY/WET" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (captionRows (panel (c.panel)), c.rows) << nameOf (c.panel);
}

TEST_F (EffectPanelTest, DraggedKnobShowsItsValueOverIt)
{
    const struct
    {
        Panel panel;
        const char* id;
        bool hostWrites;
        float value;
        const char* text;
    } cases[] = {
        { Panel::buffer, "Buffer_Size", false, 0.0f, "30 Ms" },
        { Panel::buffer, "Buffer_Size", true, 1000.0f, "1000 Ms" },
        { Panel::buffer, "Buffer_Repeats", false, 0.0f, "4" },
        { Panel::buffer, "Buffer_Repeats", true, 64.0f, "64" },
        { Panel::buffer, "Buffer_Speed", false, 0.0f, "1.00" },
        { Panel::buffer, "Buffer_Speed", true, -0.5f, "-0.50" },
        { Panel::buffer, "Buffer_Filter_Cutoff", false, 0.0f, "11000 Hz" },
        { Panel::delay, "Delay_Time", false, 0.0f, "60 Ms" },
        { Panel::delay, "Delay_Synced_Time", false, 0.0f, "1/8D" },
        { Panel::delay, "Delay_Synced_Time", true, 24.0f, "1/128T" },
        { Panel::grains, "Grain_Delay_Size", false, 0.0f, "30 Ms" },
        { Panel::grains, "Grain_Delay_Size_Jitter", false, 0.0f, "0 %" },
        { Panel::grains, "Grain_Delay_Speed", false, 0.0f, "1.00" },
        { Panel::grains, "Grain_Delay_Speed_Jitter", true, 25.0f, "25 %" },
        { Panel::grains, "grainDelay_Filter_Cutoff", true, 60.0f, "60 Hz" },
        { Panel::output, "Output_Amplitude", false, 0.0f, "0.000 dB" },
        // The raw gain, where the parameter's own text at the bottom is "-INF dB".
        { Panel::output, "Output_Amplitude", true, -70.0f, "-70.000 dB" },
        { Panel::output, "Output_Amplitude", true, 6.0f, "6.000 dB" },
    };

    for (const auto& c : cases)
    {
        // The synced time knob is the one that shows while sync is on.
        setRaw (processor, "Delay_Sync", juce::String (c.id) == "Delay_Synced_Time" ? 1.0f : 0.0f);
        refresh();

        auto& p = panel (c.panel);
        auto& knob = knobOf (p, c.id);

        // In the list, each false case comes before any host write to the same ID, so it shows the
        // parameter's starting value and ignores the value field.
        if (c.hostWrites)
            setRaw (processor, c.id, c.value);

        ASSERT_TRUE (knob.isVisible()) << c.id;
        // No pop-up may be left over from the previous case before this press.
        ASSERT_EQ (shownPopup (p), nullptr) << c.id;

        const auto press = editortest::mouseEventOn (knob, knob.getLocalBounds().getCentre().toFloat());
        knob.mouseDown (press);
        // The panel is refreshed with the knob pressed before the pop-up is looked for.
        refresh();

        auto* popup = shownPopup (p);
        ASSERT_NE (popup, nullptr) << c.id;
        EXPECT_EQ (popup->getText(), c.text) << c.id;

        const auto k = knob.getBounds();
        // A 40-wide knob gets a 60-wide pop-up 10 to its left, so a knob at x 24 has a pop-up at x
        // 14 centred on 44. The smaller case is a 44-wide pop-up 9 to the left, which is centred
        // over a 26-wide knob.
        const auto expected = k.getWidth() == 40 ? juce::Rectangle<int> (k.getX() - 10, k.getY() + 12, 60, 16)
                                                 : juce::Rectangle<int> (k.getX() - 9, k.getY() + 5, 44, 16);
        EXPECT_EQ (popup->getBounds(), expected) << c.id;
        // Being the last child means it is painted above every other child.
        EXPECT_EQ (p.getIndexOfChildComponent (popup), p.getNumChildComponents() - 1) << "on top of " << c.id;

        // Releasing the knob must remove the pop-up without any refresh.
        knob.mouseUp (press);
        EXPECT_EQ (shownPopup (p), nullptr) << c.id;
    }
}

TEST_F (EffectPanelTest, SomeKnobsShowNoValue)
{
    const struct
    {
        Panel panel;
        const char* id;
    } cases[] = {
        { Panel::buffer, "Buffer_Filter_Resonance" },
        { Panel::grains, "grainDelay_Filter_Resonance" },
        { Panel::grains, "Grain_Delay_Amp_Jitter" },
        { Panel::delay, "Delay_Feedback" },
        { Panel::delay, "Effects_Mix" },
        { Panel::delay, "Delay_Mix" },
        { Panel::output, "Dry_Wet" },
    };

    // None of these knobs may open a value pop-up when pressed.
    for (const auto& c : cases)
    {
        auto& p = panel (c.panel);
        auto& knob = knobOf (p, c.id);
        const auto press = editortest::mouseEventOn (knob, knob.getLocalBounds().getCentre().toFloat());

        knob.mouseDown (press);
        refresh();
        EXPECT_EQ (shownPopup (p), nullptr) << c.id;
        knob.mouseUp (press);
    }
}

TEST_F (EffectPanelTest, FilterTypeStepsOnClickAndFollowsTheHost)
{
    for (auto* p : { &panel (Panel::buffer), &panel (Panel::grains) })
    {
        const juce::String id = p == &buffer ? "Buffer_Filter_Mode" : "grainDelay_Filter_Mode";
        auto* toggle = dynamic_cast<vesk::gui::MultiIconToggleControl*> (p->findChildWithID (id));
        ASSERT_NE (toggle, nullptr) << id;
        EXPECT_EQ (toggle->getBounds().getWidth(), 30) << id;

        log.clear();
        // Child 0 of the toggle receives the clicks. From the default index of 0, four clicks step
        // 1, 2, 3 and wrap back to 0, as the expected writes show.
        for (int i = 0; i < 4; ++i)
            editortest::click (*toggle->getChildComponent (0));

        EXPECT_EQ (log.valuesOf (id), (std::vector<float> { 1.0f, 2.0f, 3.0f, 0.0f })) << id;
        EXPECT_TRUE (log.everyWriteInsideAGesture()) << id;
        EXPECT_EQ (toggle->getIndex(), 0) << id;

        setRaw (processor, id, 2.0f);
        // A host write does not move the toggle until the panel's update runs.
        EXPECT_EQ (toggle->getIndex(), 0) << id << ": not before the refresh";
        refresh();
        EXPECT_EQ (toggle->getIndex(), 2) << id;
    }
}

TEST_F (EffectPanelTest, FilterTypeShowsTheStoredValueFromTheStart)
{
    setRaw (processor, "Buffer_Filter_Mode", 3.0f);
    setRaw (processor, "grainDelay_Filter_Mode", 2.0f);

    // Built after the writes, so the index must be read from the processor during construction
    // rather than at a later refresh.
    mrv::BufferModule newBuffer (processor, randomManager);
    mrv::GrainDelayModule newGrains (processor, randomManager);

    const auto indexOf = [] (juce::Component& p, const char* id)
    { return dynamic_cast<vesk::gui::MultiIconToggleControl&> (*p.findChildWithID (id)).getIndex(); };

    EXPECT_EQ (indexOf (newBuffer, "Buffer_Filter_Mode"), 3);
    EXPECT_EQ (indexOf (newGrains, "grainDelay_Filter_Mode"), 2);
}

TEST_F (EffectPanelTest, SyncDecidesWhichTimeKnobShows)
{
    // Going false, true, false checks both transitions and the way back.
    for (const bool synced : { false, true, false })
    {
        setRaw (processor, "Delay_Sync", synced ? 1.0f : 0.0f);

        // Right after construction, before any refresh.
        mrv::DelayModule fresh (processor, randomManager);
        fresh.setBounds (0, 0, 265, 213);
        EXPECT_EQ (knobOf (fresh, "Delay_Time").isVisible(), ! synced) << synced;
        EXPECT_EQ (knobOf (fresh, "Delay_Synced_Time").isVisible(), synced) << synced;
        // The two time knobs share their bounds, so one takes the other's place rather than
        // sitting beside it.
        EXPECT_EQ (knobOf (fresh, "Delay_Synced_Time").getBounds(), knobOf (fresh, "Delay_Time").getBounds());

        // The long-lived panel: the button at once, the knobs at the refresh.
        auto& sync = *findChild<juce::Button> (delay, [] (auto& b) { return b.getName() == "sync"; });
        // The sync button follows the host write at once, unlike the knobs, which wait for the
        // refresh.
        EXPECT_EQ (sync.getToggleState(), synced) << synced;
        refresh();
        EXPECT_EQ (knobOf (delay, "Delay_Time").isVisible(), ! synced) << synced;
        EXPECT_EQ (knobOf (delay, "Delay_Synced_Time").isVisible(), synced) << synced;
    }
}

TEST_F (EffectPanelTest, SyncButtonWritesTheSwitchInOneGesture)
{
    auto& sync = *findChild<juce::Button> (delay, [] (auto& b) { return b.getName() == "sync"; });

    log.clear();
    editortest::click (sync);
    editortest::click (sync);

    // Two clicks give exactly one write each, 1 and then 0, and each sits inside its own gesture.
    EXPECT_EQ (log.valuesOf ("Delay_Sync"), (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_TRUE (log.everyWriteInsideAGesture());
}

TEST_F (EffectPanelTest, EachRandomButtonChangesOnlyItsOwnGroup)
{
    const struct
    {
        Panel panel;
        std::set<juce::String> group;
    } cases[] = {
        { Panel::buffer,
          { "Buffer_Size", "Buffer_Repeats", "Buffer_Speed", "Buffer_Filter_Cutoff", "Buffer_Filter_Resonance", "Buffer_Filter_Mode" } },
        { Panel::grains,
          { "Grain_Delay_Size", "Grain_Delay_Size_Jitter", "Grain_Delay_Speed", "Grain_Delay_Speed_Jitter", "Grain_Delay_Amp_Jitter",
            "grainDelay_Filter_Cutoff", "grainDelay_Filter_Resonance", "grainDelay_Filter_Mode" } },
        { Panel::delay, { "Effects_Mix", "Delay_Time", "Delay_Synced_Time", "Delay_Feedback", "Delay_Mix" } },
    };

    for (const auto& c : cases)
    {
        auto& p = panel (c.panel);

        log.clear();
        editortest::click (*rndButtonOf (p));

        // Set equality demands that every member of the group is written and nothing outside it,
        // so Delay_Sync and the output parameters must stay untouched.
        EXPECT_EQ (log.writtenIDs(), c.group) << nameOf (c.panel);
        EXPECT_TRUE (log.everyWriteInsideAGesture()) << nameOf (c.panel);

        // The knobs follow at once.
        for (auto* child : p.getChildren())
        {
            if (auto* knob = dynamic_cast<juce::Slider*> (child))
            {
                // Compared without a refresh, so the panel itself must move its knobs when it
                // randomises.
                EXPECT_FLOAT_EQ ((float) knob->getValue(), value (processor, knob->getComponentID())) << knob->getComponentID();
            }
        }
    }
}

TEST_F (EffectPanelTest, OnlyTheHostChangesTheOutput)
{
    setRaw (processor, "Output_Amplitude", -12.0f);
    setRaw (processor, "Dry_Wet", 80.0f);

    log.clear();
    for (auto* p : { &panel (Panel::buffer), &panel (Panel::delay), &panel (Panel::grains) })
        editortest::click (*rndButtonOf (*p));

    const auto written = log.writtenIDs();
    // The random buttons of the three effect panels never write the output gain, the dry/wet mix
    // or the sync switch.
    EXPECT_EQ (written.count ("Output_Amplitude"), 0u);
    EXPECT_EQ (written.count ("Dry_Wet"), 0u);
    EXPECT_EQ (written.count ("Delay_Sync"), 0u);

    // The output knobs still show the host's values after all three randomisations.
    EXPECT_FLOAT_EQ ((float) knobOf (output, "Output_Amplitude").getValue(), -12.0f);
    EXPECT_FLOAT_EQ ((float) knobOf (output, "Dry_Wet").getValue(), 80.0f);
}

TEST_F (EffectPanelTest, SourceKnobGrowsItsArcFromTheMiddle)
{
    const struct
    {
        float mix;
        bool arcOnLeft, arcOnRight;
    } cases[] = { { 50.0f, false, false }, { 0.0f, true, false }, { 100.0f, false, true } };

    for (const auto& c : cases)
    {
        setRaw (processor, "Effects_Mix", c.mix);

        auto& knob = knobOf (delay, "Effects_Mix");
        const auto image = editortest::render (delay);
        const auto g = editortest::knobGeometry (knob, knob.getBounds());
        const auto track = knob.findColour (juce::Slider::backgroundColourId);
        // The expected arc colour is the palette's effect-knob colour at alpha 204 laid over the
        // track colour.
        const auto arc = track.overlaidWith (palette->effectKnobColour.withAlpha ((juce::uint8) 204));
        constexpr auto twelveOClock = juce::MathConstants<float>::twoPi;

        // At a mix of 50 both samples show the track; at 0 only the sample before twelve o'clock
        // shows the arc, and at 100 only the one after it does.
        EXPECT_TRUE (sameColour (editortest::pixelAtPolar (image, g.centre, g.radius, 0.9f, twelveOClock - 0.3f), c.arcOnLeft ? arc : track)) << c.mix;
        EXPECT_TRUE (sameColour (editortest::pixelAtPolar (image, g.centre, g.radius, 0.9f, twelveOClock + 0.3f), c.arcOnRight ? arc : track)) << c.mix;
    }
}

TEST_F (EffectPanelTest, JitterKnobsStaySmallAndCentredInNarrowPanels)
{
    for (const int width : { 266, 150, 120, 90 })
    {
        grains.setBounds (0, 0, width, 213);

        const auto size = knobOf (grains, "Grain_Delay_Size").getBounds();
        const auto speed = knobOf (grains, "Grain_Delay_Speed").getBounds();
        const auto amp = knobOf (grains, "Grain_Delay_Amp_Jitter").getBounds();
        const auto sizeJitter = knobOf (grains, "Grain_Delay_Size_Jitter").getBounds();
        const auto speedJitter = knobOf (grains, "Grain_Delay_Speed_Jitter").getBounds();

        // The jitter knobs stay 26 square at every width, down to 90.
        EXPECT_EQ (sizeJitter.getWidth(), 26) << width;
        EXPECT_EQ (sizeJitter.getHeight(), 26) << width;
        EXPECT_EQ (speedJitter.getWidth(), 26) << width;
        // Centred on the gap, to within the unit the halving truncates.
        EXPECT_NEAR (sizeJitter.getCentreX(), (size.getRight() + speed.getX()) / 2, 1) << width;
        EXPECT_NEAR (speedJitter.getCentreX(), (speed.getRight() + amp.getX()) / 2, 1) << width;
        EXPECT_EQ (sizeJitter.getCentreY(), size.getCentreY()) << width;
    }
}

TEST_F (EffectPanelTest, FlatPanelsLayOutWithoutFailing)
{
    // Heights at or below the 12 units kept under the grid; rendering must still work and leave no
    // child with negative height.
    for (const int height : { 12, 7, 0 })
    {
        for (auto p : { Panel::buffer, Panel::delay, Panel::grains, Panel::output })
        {
            auto& component = panel (p);
            component.setBounds (0, 0, 265, height);
            const auto image = editortest::render (component);
            EXPECT_EQ (image.getHeight(), height) << nameOf (p);

            for (auto* child : component.getChildren())
                EXPECT_GE (child->getHeight(), 0) << nameOf (p);
        }
    }
}

TEST_F (EffectPanelTest, PanelDestroyedWhileAPopupShowsLeavesNothingBehind)
{
    // Each knob, as it goes, checks that no pop-up is left to listen to it.
    struct KnobWatch : juce::ComponentListener
    {
        // Counts value pop-ups still among a knob's siblings at the moment the knob is deleted;
        // any count means a pop-up outlived a knob it could still be listening to.
        void componentBeingDeleted (juce::Component& knob) override
        {
            if (auto* parent = knob.getParentComponent())
                for (auto* child : parent->getChildren())
                    popupsOutlivingAKnob += dynamic_cast<ValueDisplayLabel*> (child) != nullptr ? 1 : 0;
        }

        int popupsOutlivingAKnob = 0;
    } watch;

    for (auto p : { Panel::buffer, Panel::delay, Panel::grains, Panel::output })
    {
        // Builds a fresh panel of the given kind, so destroying it does not touch the fixture's
        // panels.
        auto make = [this, p]() -> std::unique_ptr<juce::Component>
        {
            switch (p)
            {
                case Panel::buffer: return std::make_unique<mrv::BufferModule> (processor, randomManager);
                case Panel::delay: return std::make_unique<mrv::DelayModule> (processor, randomManager);
                case Panel::grains: return std::make_unique<mrv::GrainDelayModule> (processor, randomManager);
                case Panel::output: return std::make_unique<mrv::OutputModule> (processor);
            }
            return nullptr;
        };

        auto component = make();
        component->setBounds (0, 0, 265, 213);

        juce::StringArray ids;
        for (auto* child : component->getChildren())
            if (auto* knob = dynamic_cast<juce::Slider*> (child))
            {
                knob->addComponentListener (&watch);
                ids.add (knob->getComponentID());
            }

        // The first slider found is pressed, so for each panel it must be one that shows a value,
        // or the assertion below fails.
        auto& dragged = *dynamic_cast<juce::Slider*> (component->findChildWithID (ids[0]));
        dragged.mouseDown (editortest::mouseEventOn (dragged, { 20.0f, 20.0f }));
        ASSERT_NE (shownPopup (*component), nullptr) << nameOf (p);

        // The panel is destroyed while its pop-up is still showing.
        component.reset();

        // Nothing of the panel listens any more: the host moves every one of its parameters.
        for (const auto& id : ids)
            setRaw (processor, id, value (processor, id) + 1.0f);
    }

    EXPECT_EQ (watch.popupsOutlivingAKnob, 0);
}
