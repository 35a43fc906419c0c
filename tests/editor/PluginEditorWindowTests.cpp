#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "editor/PresetsComponent.h"
#include "processor/PluginProcessor.h"
#include "tests/support/EditorOnScreen.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/SanitizerBuild.h"
#include "tests/support/SettingsFileSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XTestMouse.h"

#include <functional>
#include <memory>
#include <vector>

// The editor in a real window on a virtual X display (no window manager): what the X server shows after
// partial repaints, read back, against what a full repaint shows.

using virtualdisplay::pumpMessages;
using virtualdisplay::pumpUntil;

namespace
{
/** Fills the preset folder with the factory bank, as scripts/build.sh installs it. */
void installTheFactoryBank()
{
    statetest::removePresetFolders();
    ASSERT_TRUE (statetest::presetFolder().createDirectory());

    const auto bank = juce::File (MORVANE_SOURCE_DIR).getChildFile ("resources/presets").findChildFiles (juce::File::findFiles, false, "*.mrvp");
    ASSERT_GT (bank.size(), 1);

    for (const auto& preset : bank)
        ASSERT_TRUE (preset.copyFileTo (statetest::presetFolder().getChildFile (preset.getFileName())));
}

/** An editor of the given width shown at (40, 40), with the pointer parked outside it. */
struct ShownEditor
{
    explicit ShownEditor (int width)
    {
        editor.reset (processor.createEditor());
        editor->setSize (width, width * 2 / 3);
        window = std::make_unique<editortest::HostWindow> (*editor);
        window->setTopLeftPosition (40, 40);
        window->addToDesktop (0);
        window->setVisible (true);
        display.moveTo (5, 5);
    }

    ~ShownEditor()
    {
        window.reset();
        editor.reset();
    }

    bool shows() { return pumpUntil ([this] { return editor->isShowing() && editorscreen::readBack (display, *editor).isValid(); }); }

    PresetsComponent& bar() { return dynamic_cast<MorvaneAudioProcessorEditor&> (*editor).getMainComponent().getFooter().getPresets(); }

    XTestMouse display;
    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::Component> window;
};

/** Steps with each of buttons through the whole bank; after each step the window must show what a full repaint
    shows, within tolerance levels of a channel. */
void stepThroughTheBankAndPaintWhatChanged (int width, bool bothWays, int tolerance)
{
    installTheFactoryBank();
    const auto numPresets = statetest::presetFolder().getNumberOfChildFiles (juce::File::findFiles, "*.mrvp");

    ShownEditor e (width);
    ASSERT_TRUE (e.display.isAvailable()) << "no X display with the XTest extension";
    ASSERT_TRUE (e.shows());
    pumpMessages (300);
    ASSERT_EQ (e.processor.getCurrentPresetName(), "Glass_Box");

    std::vector<juce::Button*> buttons { &e.bar().getNextButton() };

    if (bothWays)
        buttons.push_back (&e.bar().getPreviousButton());

    for (auto* button : buttons)
    {
        for (int step = 0; step < numPresets; ++step)
        {
            const auto from = e.processor.getCurrentPresetName();
            button->triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return e.processor.getCurrentPresetName() != from
                                                 && e.bar().getNameButton().getButtonText() == e.processor.getCurrentPresetName(); }));

            // The cords follow at the next tick; what they left is painted at once.
            pumpMessages (250);
            const auto to = e.processor.getCurrentPresetName();
            EXPECT_TRUE (editorscreen::showsWhatAFullRepaintShows (e.display, *e.window, *e.editor,
                                                                   "repaint-" + juce::String (width) + "-" + from + "-" + to, tolerance))
                << button->getName() << ": " << from << " to " << to;
        }
    }

    EXPECT_EQ (e.processor.getCurrentPresetName(), "Glass_Box") << "round the bank";
    statetest::removePresetFolders();
}

juce::AlertWindow* shownQuestion()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)); alert != nullptr && alert->isShowing())
            return alert;

    return nullptr;
}

void closeTheReplaceQuestionAndPaintWhatItCovered (int width)
{
    statetest::removePresetFolders();
    ShownEditor e (width);
    ASSERT_TRUE (e.display.isAvailable()) << "no X display with the XTest extension";
    ASSERT_TRUE (e.shows());
    pumpMessages (300);

    const auto pressButton = [] (const char* text)
    {
        return [text] (juce::AlertWindow& question)
        {
            for (auto* child : question.getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                    button->triggerClick();
        };
    };

    const auto pressKey = [] (int keyCode)
    {
        return [keyCode] (juce::AlertWindow& question) { static_cast<juce::Component&> (question).keyPressed (juce::KeyPress (keyCode)); };
    };

    const struct
    {
        const char* way;
        std::function<void (juce::AlertWindow&)> close;
    } ways[] = { { "REPLACE", pressButton ("REPLACE") }, { "CANCEL", pressButton ("CANCEL") },
                 { "Escape", pressKey (juce::KeyPress::escapeKey) }, { "Return", pressKey (juce::KeyPress::returnKey) } };

    for (const auto& w : ways)
    {
        SCOPED_TRACE (w.way);
        ASSERT_TRUE (e.processor.presetFolder.createDirectory());
        ASSERT_TRUE (e.processor.presetFolder.getChildFile ("Test.mrvp").replaceWithText ("old"));
        e.bar().saveAs (e.processor.presetFolder.getChildFile ("Test.xml"));
        ASSERT_TRUE (pumpUntil ([] { return shownQuestion() != nullptr; })) << "the question shows";
        pumpMessages (300);

        w.close (*shownQuestion());
        ASSERT_TRUE (pumpUntil ([] { return shownQuestion() == nullptr; })) << "the question closes";
        pumpMessages (300);

        EXPECT_TRUE (editorscreen::showsWhatAFullRepaintShows (e.display, *e.window, *e.editor,
                                                               "replace-question-closed-" + juce::String (width) + "-" + w.way));
    }

    statetest::removePresetFolders();
}

/** The virtual screen of the size tests, its whole area the user's where no window manager reserves any. */
const juce::Rectangle<int> screenOfTheSizeTests { 0, 0, 1600, 1000 };

::testing::AssertionResult onTheScreenAtTheRatio (juce::Rectangle<int> shown)
{
    if (! screenOfTheSizeTests.contains (shown))
        return ::testing::AssertionFailure() << shown.toString() << " leaves the screen " << screenOfTheSizeTests.toString();

    if (std::abs ((double) shown.getWidth() / shown.getHeight() - MorvaneAudioProcessorEditor::aspectRatio) > 0.01)
        return ::testing::AssertionFailure() << shown.toString() << " is not at the ratio";

    return ::testing::AssertionSuccess();
}

void resizeBeyondTheScreen()
{
    settingstest::settingsFile().deleteFile();
    ShownEditor e (900);
    ASSERT_TRUE (e.display.isAvailable()) << "no X display with the XTest extension";
    ASSERT_TRUE (e.shows());
    pumpMessages (200);

    // Hosts ask the constrainer for the largest size: the largest of the ratio on this screen.
    auto* constrainer = e.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1500);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1000);

    // The drag: the resize corner pulled to the screen's bottom right corner. The window grows as far
    // as it can with its top left where it is, the corner still on the screen.
    const auto corner = e.editor->getScreenBounds().getBottomRight() - juce::Point<int> (6, 6);
    e.display.moveTo (corner.x, corner.y);
    pumpMessages (100);
    e.display.pressLeft();
    pumpMessages (100);

    for (int step = 1; step <= 10; ++step)
    {
        const auto p = corner + (screenOfTheSizeTests.getBottomRight() - juce::Point<int> (1, 1) - corner) * step / 10;
        e.display.moveTo (p.x, p.y);
        pumpMessages (50);
    }

    e.display.releaseLeft();
    pumpMessages (300);

    const auto dragged = e.editor->getScreenBounds();
    EXPECT_TRUE (onTheScreenAtTheRatio (dragged));
    EXPECT_GT (dragged.getWidth(), 1400) << dragged.toString() << ": the window grew as far as the screen lets it";
    EXPECT_EQ (settingstest::openedSize(), dragged.withZeroOrigin()) << "the size stored is the one shown";

    // A host's request larger than the screen, at the window's place and at the screen's top left.
    e.editor->setBoundsConstrained ({ 0, 0, 1597, 1065 });
    EXPECT_TRUE (onTheScreenAtTheRatio (e.editor->getScreenBounds()));

    e.window->setTopLeftPosition (0, 0);
    pumpMessages (200);
    e.editor->setBoundsConstrained ({ 0, 0, 3000, 2000 });
    EXPECT_EQ (e.editor->getScreenBounds(), juce::Rectangle<int> (0, 0, 1500, 1000));

    settingstest::settingsFile().deleteFile();
}

void openAStoredOversizeWithinTheScreen()
{
    XTestMouse::ignoreXErrors();

    const struct
    {
        const char* width;
        const char* height;
    } stored[] = { { "1597", "1065" }, { "3000", "2000" }, { "1800", "900" } };

    for (const auto& s : stored)
    {
        SCOPED_TRACE (juce::String (s.width) + " x " + s.height);
        juce::StringPairArray values;
        values.set ("ui_width", s.width);
        values.set ("ui_height", s.height);
        settingstest::store (values);

        EXPECT_EQ (settingstest::openedSize(), juce::Rectangle<int> (1500, 1000)) << "the largest of the ratio that fits";
    }

    // A size that fits opens as it was stored, at the ratio or not.
    juce::StringPairArray values;
    values.set ("ui_width", "1200");
    values.set ("ui_height", "700");
    settingstest::store (values);
    EXPECT_EQ (settingstest::openedSize(), juce::Rectangle<int> (1200, 700));

    settingstest::settingsFile().deleteFile();
}
} // namespace

// The sanitizer builds paint the same code on one way round the bank, and leave the scaled run out.
TEST (EditorWindow, EveryStepThroughTheBankLeavesWhatAFullRepaintShows)
{
    virtualdisplay::runInVirtualDisplay ([] { stepThroughTheBankAndPaintWhatChanged (900, ! MORVANE_SANITIZED_BUILD, 0); });
}

// At 4/3 of the design the edges of components fall between pixels: a cord's paint can reach a pixel row
// that a repaint of its bounds does not cover. Positions that are sums of scaled floats still differ in
// their last bits, so an anti-aliased pixel may come out a level apart.
TEST (EditorWindow, AtAFractionalScaleEveryStepLeavesNothingOfTheCordsThatWent)
{
    if (MORVANE_SANITIZED_BUILD)
        GTEST_SKIP() << "the plain build runs it";

    virtualdisplay::runInVirtualDisplay ([] { stepThroughTheBankAndPaintWhatChanged (1200, false, 2); }, "1600x1000x24");
}

TEST (EditorWindow, EveryWayOfClosingTheReplaceQuestionLeavesWhatAFullRepaintShows)
{
    virtualdisplay::runInVirtualDisplay ([] { closeTheReplaceQuestionAndPaintWhatItCovered (900); closeTheReplaceQuestionAndPaintWhatItCovered (1050); },
                                         "1600x1000x24");
}

TEST (EditorWindow, AResizeLargerThanTheScreenIsLimitedToIt)
{
    virtualdisplay::runInVirtualDisplay (resizeBeyondTheScreen, "1600x1000x24");
}

TEST (EditorWindow, AStoredSizeLargerThanTheScreenOpensWithinIt)
{
    virtualdisplay::runInVirtualDisplay (openAStoredOversizeWithinTheScreen, "1600x1000x24");
}
