/*
 * Tests, on a virtual X display, of the windows the presets bar opens: its two menus, the question
 * before a save replaces a preset, the message that shows a path when no file browser opens, and
 * the save file chooser. Some tests drive a bar alone in a bare window of its own. Others show a
 * whole editor in an opaque host window low on the screen. Those read the screen's pixels before a
 * dialog or menu opens, while it shows and after it closes, to see that the editor paints back
 * what was covered. Dialogs are found through shownQuestion or shownFileChooser and answered by
 * clicking a button found by its text. Messages are then pumped until the dialog is gone.
 */
#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "editor/PresetsComponent.h"
#include "editor/TWColours.h"
#include "processor/PluginProcessor.h"
#include "processor/RandomManager.h"
#include "tests/support/DialogWindows.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/HostWindow.h"
#include "tests/support/StateTestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XTestMouse.h"

#include <functional>
#include <memory>
#include <vector>

// The presets bar's menus and its question before a save replaces a preset the dialog did not show, in
// real windows on a virtual X display: closing the bar closes what it opened.

using virtualdisplay::click;
using virtualdisplay::pumpMessages;
using virtualdisplay::pumpUntil;

namespace
{
using dialogtest::shownFileChooser, editortest::HostWindow;

// The question or message the bar shows, as dialogtest::shownAlert finds it; the pumpUntil loops
// below wait on it being null or not.
juce::AlertWindow* shownQuestion() { return dialogtest::shownAlert(); }

/** The button of dialog, at any depth, that shows text. */
juce::Button* buttonOf (juce::Component& dialog, const juce::String& text)
{
    // Depth first and in child order, so the first match wins; text must match exactly, which is
    // why the file chooser's case uses "Cancel" where the bar's own dialogs use "CANCEL".
    for (auto* child : dialog.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* inner = buttonOf (*child, text))
            return inner;
    }

    return nullptr;
}

/** The bar in a window of its own: what it opens is centred on it. */
void show (PresetsComponent& bar)
{
    // Bounds are set before the bar goes on the desktop, with no style flags, so it is a top-level
    // window with no editor or host around it.
    bar.setBounds (0, 0, 320, 80);
    bar.addToDesktop (0);
    bar.setVisible (true);
}

void answerTheReplaceQuestion()
{
    XTestMouse::ignoreXErrors();
    const editortest::DefaultLook look;
    // Leaves no preset from an earlier run in the folder, so only the file this test writes can
    // make the question appear.
    statetest::removePresetFolders();

    MorvaneAudioProcessor processor;
    mrv::RandomManager randomManager { &processor };
    // saveAs is given Test.xml, yet the file checked is Test.mrvp: the question shows because that
    // name already exists.
    const auto target = processor.presetFolder.getChildFile ("Test.mrvp");

    const struct
    {
        const char* answer; // nullptr: the bar closes first
        bool writes;
    } cases[] = { { "CANCEL", false }, { "REPLACE", true }, { nullptr, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer != nullptr ? c.answer : "bar closed");
        // Reset at the top of each case, so every case starts with an existing target and a known
        // name whatever the one before did.
        target.replaceWithText ("old");
        processor.setCurrentPresetName ("Before");

        auto bar = std::make_unique<PresetsComponent> (processor, randomManager);
        show (*bar);

        bar->saveAs (processor.presetFolder.getChildFile ("Test.xml"));
        ASSERT_TRUE (pumpUntil ([] { return shownQuestion() != nullptr; })) << "the question shows";
        // The question comes before any write: at this point the file still holds "old" in every
        // case.
        EXPECT_EQ (target.loadFileAsString(), "old") << "nothing written before the answer";

        if (c.answer != nullptr)
        {
            auto* button = buttonOf (*shownQuestion(), c.answer);
            ASSERT_NE (button, nullptr);
            button->triggerClick();
            EXPECT_TRUE (pumpUntil ([] { return shownQuestion() == nullptr; }));
        }
        else
        {
            // Destroying the bar while its question is open; the check runs at once, with no
            // messages pumped, so the question must go inside the bar's destruction.
            bar.reset();
            EXPECT_EQ (shownQuestion(), nullptr) << "the question goes with the bar";
        }

        // Gives any write that follows the answer time to land before the file and the name are
        // read.
        virtualdisplay::pumpMessages (100);
        // Only whether the content changed is checked, not what the preset file now holds.
        EXPECT_EQ (target.loadFileAsString() != "old", c.writes);
        EXPECT_EQ (processor.getCurrentPresetName(), c.writes ? "Test" : "Before");
    }
}

/** Where the pixels that match lie in image; empty when none do. */
template <typename Matches>
juce::Rectangle<int> boundsOfPixels (const juce::Image& image, Matches matches)
{
    // Starts empty; the first match seeds a 1x1 rectangle and each later one is unioned in.
    // Matches at (3, 4) and (7, 2) give (3, 2, 5, 3).
    juce::Rectangle<int> found;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (matches (image.getPixelAt (x, y)))
                found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });

    return found;
}

bool isWarningRed (juce::Colour c)
{
    // Red must beat both green and blue by more than 60: (200, 100, 90) passes, (200, 150, 90)
    // does not, since 200 is not above 210.
    return c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60;
}

bool isInformationBlue (juce::Colour c)
{
    // Close to TWColours::brightBlue within the tolerance of 12 that sameColour takes.
    return editortest::sameColour (c, TWColours::brightBlue, 12);
}

bool isText (juce::Colour c)
{
    // Near white, every channel over 190; the text check relies on text drawn light on a darker
    // ground.
    return c.getRed() > 190 && c.getGreen() > 190 && c.getBlue() > 190;
}

/** Renders dialog into the gallery and checks, in its pixels, that its mark shows whole and that the mark,
    the text, the buttons and any other control stay clear of each other and inside the window. */
template <typename IsMark>
void expectEverythingApart (juce::AlertWindow& dialog, IsMark isMark, const char* galleryName)
{
    // The snapshot is taken at twice the size, so child bounds are multiplied by the same scale to
    // land on the image's pixels.
    constexpr int scale = 2;
    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, (float) scale);
    editortest::writeToGallery (image, galleryName);

    // A margin of two logical pixels, four image pixels, on each side: a 400x200 dialog gives an
    // 800x400 image and inside (4, 4, 792, 392).
    const auto inside = image.getBounds().reduced (2 * scale);
    const auto mark = boundsOfPixels (image, isMark);
    ASSERT_FALSE (mark.isEmpty()) << "a mark shows";
    EXPECT_TRUE (inside.contains (mark)) << "the whole mark shows: " << mark.toString();

    // Only visible buttons and text fields that are direct children of the dialog count as
    // controls.
    juce::Array<juce::Rectangle<int>> controls;

    for (auto* child : dialog.getChildren())
        if ((dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::TextEditor*> (child) != nullptr) && child->isVisible())
            controls.add (child->getBounds() * scale);

    // The title and the message: what is drawn as text outside the controls.
    auto textOnly = image.createCopy();
    {
        // Controls are painted over in black, which fails isText, so that button labels and the
        // field's text are not taken for the title or the message.
        juce::Graphics g (textOnly);
        g.setColour (juce::Colours::black);

        for (const auto& c : controls)
            g.fillRect (c);
    }

    // One rectangle around the title and the message together: the checks below hold for their
    // joint bounds, not for each line.
    const auto text = boundsOfPixels (textOnly, isText);
    ASSERT_FALSE (text.isEmpty()) << "a title and a message show";
    EXPECT_TRUE (inside.contains (text)) << text.toString();
    EXPECT_FALSE (text.intersects (mark)) << "text " << text.toString() << " over the mark " << mark.toString();

    // Each pair of controls is compared once, since j starts after i.
    for (int i = 0; i < controls.size(); ++i)
    {
        const auto c = controls[i];
        EXPECT_TRUE (inside.contains (c)) << c.toString();
        EXPECT_FALSE (c.intersects (mark)) << "control " << c.toString() << " over the mark " << mark.toString();
        EXPECT_FALSE (c.intersects (text)) << "control " << c.toString() << " over the text " << text.toString();

        for (int j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE (c.intersects (controls[j])) << c.toString() << " and " << controls[j].toString();
    }
}

void drawTheReplaceQuestionWithNothingOverlapping()
{
    XTestMouse::ignoreXErrors();
    const editortest::DefaultLook look;
    statetest::removePresetFolders();

    MorvaneAudioProcessor processor;
    mrv::RandomManager randomManager { &processor };
    // An existing preset of the name being saved, so that saveAs asks before replacing it.
    processor.presetFolder.getChildFile ("Glass Cathedral 2.mrvp").replaceWithText ("old");

    PresetsComponent bar (processor, randomManager);
    show (bar);

    bar.saveAs (processor.presetFolder.getChildFile ("Glass Cathedral 2.xml"));
    ASSERT_TRUE (pumpUntil ([] { return shownQuestion() != nullptr; }));
    pumpMessages (100);

    auto& question = *shownQuestion();
    ASSERT_NE (buttonOf (question, "REPLACE"), nullptr);
    ASSERT_NE (buttonOf (question, "CANCEL"), nullptr);
    expectEverythingApart (question, isWarningRed, "replace-question.png");
}

void showThePathWhereNoFileBrowserOpens()
{
    XTestMouse::ignoreXErrors();
    const editortest::DefaultLook look;
    const openertest::FakeOpener opener (3); // xdg-open's code when no browser could be started

    MorvaneAudioProcessor processor;
    mrv::RandomManager randomManager { &processor };
    // The settings file's folder is made so the second case shows the path of a folder that
    // exists.
    ASSERT_NE (processor.settingsFile, nullptr);
    processor.settingsFile->getFile().getParentDirectory().createDirectory();

    PresetsComponent bar (processor, randomManager);
    show (bar);

    const struct
    {
        juce::File shown;
        const char* galleryName;
    } cases[] = { { processor.presetFolder, "no-file-browser-folder.png" }, { processor.settingsFile->getFile(), "no-file-browser-file.png" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown.getFullPathName());
        // The fake opener fails each time, so each reveal falls back to the message with the path.
        bar.desktop.reveal (c.shown);
        ASSERT_TRUE (pumpUntil ([] { return shownQuestion() != nullptr; })) << "a message tells where it is";
        pumpMessages (100);

        auto& message = *shownQuestion();
        auto* field = editortest::findChild<juce::TextEditor> (message, [] (auto&) { return true; });
        ASSERT_NE (field, nullptr);
        // The full path in a read-only field with all of it selected.
        EXPECT_EQ (field->getText(), c.shown.getFullPathName());
        EXPECT_TRUE (field->isReadOnly());
        EXPECT_EQ (field->getHighlightedText(), c.shown.getFullPathName()) << "selected, ready to copy";
        expectEverythingApart (message, isInformationBlue, c.galleryName);

        auto* ok = buttonOf (message, "OK");
        ASSERT_NE (ok, nullptr);
        ok->triggerClick();
        EXPECT_TRUE (pumpUntil ([] { return shownQuestion() == nullptr; }));
    }

    // One opener call per case: the message follows a failed try to open, it does not replace the
    // try.
    EXPECT_EQ (opener.calls().size(), 2);
}

juce::Point<int> onScreen (juce::Component& c)
{
    // The component's centre in screen coordinates, where the XTest pointer clicks.
    return c.localPointToGlobal (c.getLocalBounds().getCentre());
}

void showTheLatestOfTwoPathsInARow()
{
    XTestMouse::ignoreXErrors();
    const editortest::DefaultLook look;

    MorvaneAudioProcessor processor;
    mrv::RandomManager randomManager { &processor };
    ASSERT_NE (processor.settingsFile, nullptr);
    const auto first = processor.presetFolder;
    const auto second = processor.settingsFile->getFile();

    PresetsComponent bar (processor, randomManager);
    show (bar);

    // Two paths back to back with no messages pumped between them; after 300 ms the message must
    // still show, holding the second path.
    bar.showPath (first);
    bar.showPath (second);
    pumpMessages (300);

    auto* message = shownQuestion();
    ASSERT_NE (message, nullptr) << "the second message stays";
    auto* field = editortest::findChild<juce::TextEditor> (*message, [] (auto&) { return true; });
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), second.getFullPathName());
}

/** How many pixels of the part of area inside within differ between two reads of within. */
int changedPixels (const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after,
                   const XTestMouse::ScreenArea& within, const XTestMouse::ScreenArea& area)
{
    // Counting is limited to the overlap of area and within; pixels of area outside within are
    // ignored.
    const juce::Rectangle<int> outer (within.x, within.y, within.width, within.height);
    const auto part = outer.getIntersection ({ area.x, area.y, area.width, area.height });
    int changed = 0;

    for (int y = part.getY(); y < part.getBottom(); ++y)
        for (int x = part.getX(); x < part.getRight(); ++x)
        {
            // before and after hold within row by row, so each needs within.width * within.height
            // entries, as the callers assert. Within (40, 190, w, h) puts (41, 191) at index w +
            // 1.
            const auto i = (size_t) ((y - outer.getY()) * outer.getWidth() + x - outer.getX());
            changed += before[i] != after[i] ? 1 : 0;
        }

    return changed;
}

/** An editor in an opaque window low on the screen, and what it shows before anything opens over it. */
struct EditorOnScreen
{
    // The editor is sized to its design size before the host window wraps it, then placed and put
    // on the desktop.
    EditorOnScreen()
    {
        editor.reset (processor.createEditor());
        editor->setSize (area.width, area.height);
        window = std::make_unique<HostWindow> (*editor);
        window->setTopLeftPosition (area.x, area.y);
        window->addToDesktop (0);
        window->setVisible (true);
    }

    ~EditorOnScreen()
    {
        // The window, which was given the editor, goes first; the editor follows, and the
        // processor, declared before both, outlives them.
        window.reset();
        editor.reset();
    }

    // Through the editor's main component and footer to the bar; the reference dynamic_cast throws
    // std::bad_cast if the editor is of another type.
    PresetsComponent& bar() { return dynamic_cast<MorvaneAudioProcessorEditor&> (*editor).getMainComponent().getFooter().getPresets(); }

    // At x 40, y 190 and the design size: low on the screen, and far from the pointer's resting
    // place at (5, 5).
    const XTestMouse::ScreenArea area { 40, 190, MorvaneAudioProcessorEditor::designWidth, MorvaneAudioProcessorEditor::designHeight };
    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::Component> window;
};

/** The three dialogs the bar opens: how to open one, find it once shown and close it. */
struct DialogCase
{
    const char* name;
    std::function<void (EditorOnScreen&)> open;
    // Null once the dialog has closed; the tests pump messages until it is.
    std::function<juce::Component*()> find;
    // Compared with the dialog's component name.
    const char* title;
    // Text of the button that closes the dialog, exact in case.
    const char* closeButton;
};

std::vector<DialogCase> dialogCases()
{
    return {
        { "the replace question",
          [] (EditorOnScreen& e)
          {
              // The folder is made before the old preset is written into it, so that the save asks
              // the question.
              e.processor.presetFolder.createDirectory();
              e.processor.presetFolder.getChildFile ("Test.mrvp").replaceWithText ("old");
              e.bar().saveAs (e.processor.presetFolder.getChildFile ("Test.xml"));
          },
          [] () -> juce::Component* { return shownQuestion(); }, "SAVE PRESET", "CANCEL" },
        { "the path's message",
          [] (EditorOnScreen& e) { e.bar().showPath (e.processor.presetFolder); },
          [] () -> juce::Component* { return shownQuestion(); }, "NO FILE BROWSER", "OK" },
        { "the file chooser",
          [] (EditorOnScreen& e) { e.bar().presetsMenuItemChosen (PresetsComponent::savePresetItemID, {}); },
          [] () -> juce::Component* { return shownFileChooser(); }, "SAVE PRESET", "Cancel" },
    };
}

juce::Rectangle<int> asRectangle (const XTestMouse::ScreenArea& a)
{
    return { a.x, a.y, a.width, a.height };
}

void openEachDialogCentredOverTheEditorUnderItsTitle()
{
    const XTestMouse display;
    ASSERT_TRUE (display.isAvailable());
    EditorOnScreen e;
    XTestMouse::ScreenArea shownEditor;
    // Waits until JUCE shows the editor and the X server also knows its native window, whose area
    // goes into shownEditor.
    ASSERT_TRUE (pumpUntil ([&] { return e.editor->isShowing() && display.findWindow (e.editor->getPeer()->getNativeHandle(), shownEditor); }));
    pumpMessages (200);
    const auto editorBounds = e.editor->getScreenBounds();
    // Read again after the pause, so shownEditor holds where the editor settled.
    ASSERT_TRUE (display.findWindow (e.editor->getPeer()->getNativeHandle(), shownEditor));

    for (const auto& c : dialogCases())
    {
        SCOPED_TRACE (c.name);
        c.open (e);
        ASSERT_TRUE (pumpUntil ([&] { return c.find() != nullptr; })) << "the dialog shows";
        pumpMessages (100);

        auto& dialog = *c.find();
        EXPECT_EQ (dialog.getName(), juce::String (c.title));

        // JUCE's file chooser opens in the middle of the screen, whatever the editor.
        if (dynamic_cast<juce::AlertWindow*> (&dialog) != nullptr)
        {
            const auto bounds = dialog.getScreenBounds();
            EXPECT_TRUE (editorBounds.contains (bounds)) << bounds.toString() << " outside the editor " << editorBounds.toString();
            // The dialog's centre within one pixel of the editor's centre.
            EXPECT_LE ((bounds.getCentre() - editorBounds.getCentre()).getDistanceFromOrigin(), 1.0f) << bounds.toString();

            // Where the X server shows it, whatever the window manager made of the request.
            XTestMouse::ScreenArea shown;
            ASSERT_TRUE (display.findWindow (dialog.getPeer()->getNativeHandle(), shown));
            // The same containment, checked on the areas the X server reports for both windows.
            EXPECT_TRUE (asRectangle (shownEditor).contains (asRectangle (shown)))
                << asRectangle (shown).toString() << " outside the editor " << asRectangle (shownEditor).toString();
        }

        // Only dialogs with a text field, such as the path's message, must show their text
        // selected and focused.
        if (auto* field = editortest::findChild<juce::TextEditor> (dialog, [] (auto&) { return true; }))
        {
            EXPECT_EQ (field->getHighlightedText(), field->getText()) << "the path is selected";
            EXPECT_TRUE (field->hasKeyboardFocus (false)) << "ready to copy";
        }

        auto* close = buttonOf (dialog, c.closeButton);
        ASSERT_NE (close, nullptr);
        close->triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return c.find() == nullptr; }));
        pumpMessages (100);
    }
}

void closeEachDialogAndLeaveNothingOverTheEditor()
{
    XTestMouse mouse;
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";
    EditorOnScreen e;
    ASSERT_TRUE (pumpUntil ([&] { return e.editor->isShowing(); }));
    pumpMessages (300);
    // The screen reads below use e.area, so the editor must sit exactly there.
    ASSERT_EQ (e.editor->getScreenPosition(), juce::Point<int> (e.area.x, e.area.y)) << "the editor shows where it was put";

    for (const auto& c : dialogCases())
    {
        SCOPED_TRACE (c.name);
        // The pointer rests outside the editor, so no hover changes its pixels between the reads.
        mouse.moveTo (5, 5);
        pumpMessages (300);
        const auto before = mouse.readScreen (e.area);
        ASSERT_EQ (before.size(), (size_t) (e.area.width * e.area.height));

        c.open (e);
        ASSERT_TRUE (pumpUntil ([&] { return c.find() != nullptr; })) << "the dialog shows";
        pumpMessages (300);

        const auto shown = c.find()->getScreenBounds();
        const XTestMouse::ScreenArea covered { shown.getX(), shown.getY(), shown.getWidth(), shown.getHeight() };
        // More than an eighth of the dialog's pixels must change: a 400x200 dialog needs over
        // 10000.
        ASSERT_GT (changedPixels (before, mouse.readScreen (e.area), e.area, covered), covered.width * covered.height / 8)
            << "the dialog shows over the editor";

        // Closed as by a key: the pointer stays away, so no crossing event reaches the editor.
        auto* close = buttonOf (*c.find(), c.closeButton);
        ASSERT_NE (close, nullptr);
        close->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return c.find() == nullptr; })) << "the dialog closes";

        // Nothing else reaches the display now.
        pumpMessages (500);
        // Under a twentieth may stay different once it closes: 4000 for a 400x200 dialog.
        EXPECT_LT (changedPixels (before, mouse.readScreen (e.area), e.area, covered), covered.width * covered.height / 20)
            << "the editor shows again where the dialog was";
    }
}

void chooseFromEachMenuAndLeaveNothingOverTheEditor()
{
    XTestMouse mouse;
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";
    statetest::removePresetFolders();

    MorvaneAudioProcessor processor;
    // A preset of the state as it is: loading it changes nothing that a menu covers.
    ASSERT_TRUE (processor.writePresetFile (processor.presetFolder.getChildFile ("Same.mrvp")));

    // Low on the screen, so that both menus open upwards over the editor.
    const XTestMouse::ScreenArea editorArea { 40, 190, MorvaneAudioProcessorEditor::designWidth, MorvaneAudioProcessorEditor::designHeight };
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (editorArea.width, editorArea.height);

    // In an opaque window, as the standalone and hosts show it: the X server keeps no picture of such a
    // window, so what a menu covered is the editor's to paint again.
    HostWindow window (*editor);
    window.setTopLeftPosition (editorArea.x, editorArea.y);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing(); }));
    pumpMessages (300);

    auto& bar = dynamic_cast<MorvaneAudioProcessorEditor&> (*editor).getMainComponent().getFooter().getPresets();
    // Two pixels of border plus half an item's height; a 24-pixel item would put the first item's
    // centre 14 pixels into the menu.
    constexpr int firstItemCentre = 2 + PresetsComponent::menuItemHeight / 2; // below the menu's border

    const struct
    {
        const char* choice;
        juce::Button& button;
        bool lastItem;
    } cases[] = { { "INITIALIZE PARAMETERS", bar.getConfigButton(), false }, { "the preset", bar.getNameButton(), true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.choice);
        mouse.moveTo (5, 5);
        pumpMessages (300);
        const auto before = mouse.readScreen (editorArea);
        ASSERT_EQ (before.size(), (size_t) (editorArea.width * editorArea.height));

        click (mouse, onScreen (c.button));
        XTestMouse::ScreenArea menu;
        ASSERT_TRUE (pumpUntil ([&] { return mouse.findPopupWindow (menu); })) << "the menu opens";
        pumpMessages (200);

        const auto covered = menu;
        // More than a quarter of the menu's area must differ from the editor as read before it
        // opened.
        ASSERT_GT (changedPixels (before, mouse.readScreen (editorArea), editorArea, covered), covered.width * covered.height / 4)
            << "the menu shows over the editor";

        // For the last item the same offset is taken from the menu's bottom edge, a mirror of the
        // first item's position.
        click (mouse, { menu.x + menu.width / 2, c.lastItem ? menu.y + menu.height - firstItemCentre : menu.y + firstItemCentre });
        XTestMouse::ScreenArea stillOpen;
        ASSERT_TRUE (pumpUntil ([&] { return ! mouse.findPopupWindow (stillOpen); })) << "the menu closes";

        // Nothing else reaches the display now: the pointer rests where it chose.
        pumpMessages (500);
        EXPECT_LT (changedPixels (before, mouse.readScreen (editorArea), editorArea, covered), covered.width * covered.height / 20)
            << "the editor shows again where the menu was";
    }

    // The last choice loaded the preset named Same, so its name is now current.
    EXPECT_EQ (processor.getCurrentPresetName(), "Same");
}

int openMenus()
{
    // Every modal component counts, and an open menu is one of them; zero means nothing is left
    // open.
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

void closeTheBarUnderItsOpenMenus()
{
    XTestMouse::ignoreXErrors();
    const editortest::DefaultLook look;

    MorvaneAudioProcessor processor;
    mrv::RandomManager randomManager { &processor };

    for (const bool presetsMenu : { true, false })
    {
        SCOPED_TRACE (presetsMenu ? "presets menu" : "configuration menu");
        auto bar = std::make_unique<PresetsComponent> (processor, randomManager);
        show (*bar);

        (presetsMenu ? bar->getNameButton() : bar->getConfigButton()).triggerClick();
        ASSERT_TRUE (pumpUntil ([] { return openMenus() > 0; })) << "the menu shows";

        // At once, not at JUCE's next menu timer: the last editor's look may go right after the bar.
        bar.reset();
        // Checked right after the reset, with no messages pumped.
        EXPECT_EQ (openMenus(), 0) << "the menu goes with the bar";
        virtualdisplay::pumpMessages (100);
        // Closing a menu with its bar chooses nothing, so the name is still INIT.
        EXPECT_EQ (processor.getCurrentPresetName(), "INIT");
    }
}
} // namespace

// Each test hands its function to runInVirtualDisplay to run on the virtual X display.
TEST (PresetsWindow, MenusCloseWithTheBar)
{
    virtualdisplay::runInVirtualDisplay (closeTheBarUnderItsOpenMenus);
}

TEST (PresetsWindow, TheReplaceQuestionShowsItsWholeMarkClearOfItsTextAndButtons)
{
    virtualdisplay::runInVirtualDisplay (drawTheReplaceQuestionWithNothingOverlapping);
}

TEST (PresetsWindow, WhereNoFileBrowserOpensAMessageShowsThePathToCopy)
{
    virtualdisplay::runInVirtualDisplay (showThePathWhereNoFileBrowserOpens);
}

TEST (PresetsWindow, AChoiceFromAMenuLeavesNothingOfTheMenuOverTheEditor)
{
    virtualdisplay::runInVirtualDisplay (chooseFromEachMenuAndLeaveNothingOverTheEditor);
}

TEST (PresetsWindow, ASecondPathMessageInARowStays)
{
    virtualdisplay::runInVirtualDisplay (showTheLatestOfTwoPathsInARow);
}

TEST (PresetsWindow, DialogsOpenCentredInsideTheEditorUnderTheEditorsCapitals)
{
    virtualdisplay::runInVirtualDisplay (openEachDialogCentredOverTheEditorUnderItsTitle);
}

TEST (PresetsWindow, AClosedDialogLeavesNothingOfItselfOverTheEditor)
{
    virtualdisplay::runInVirtualDisplay (closeEachDialogAndLeaveNothingOverTheEditor);
}

TEST (PresetsWindow, AReplaceQuestionIsAnsweredEitherWayAndGoesWithTheBar)
{
    virtualdisplay::runInVirtualDisplay (answerTheReplaceQuestion);
}
