#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "editor/PresetsComponent.h"
#include "editor/UITools.h"
#include "processor/PluginProcessor.h"
#include "tests/support/DialogWindows.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/HostWindow.h"
#include "tests/support/StateTestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XTestMouse.h"

#include <X11/keysym.h>

#include <memory>

// The keyboard in the presets bar's dialogs, typed on a real X display with and without a window manager:
// whatever has the focus when a dialog opens, its field takes it.

using virtualdisplay::pumpMessages;
using virtualdisplay::pumpUntil;

namespace
{
using dialogtest::shownFileChooser, editortest::HostWindow;

juce::AlertWindow* shownMessage() { return dialogtest::shownAlert(); }

juce::TextEditor* fieldOf (juce::Component& dialog)
{
    return editortest::findChild<juce::TextEditor> (dialog, [] (auto&) { return true; });
}

/** An editor in a window of its own, shown and holding the display's focus, as after a click into it. */
struct EditorOnScreen
{
    EditorOnScreen()
    {
        editor.reset (processor.createEditor());
        editor->setSize (MorvaneAudioProcessorEditor::designWidth, MorvaneAudioProcessorEditor::designHeight);
        window = std::make_unique<HostWindow> (*editor);
        window->setTopLeftPosition (40, 100);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
    }

    ~EditorOnScreen()
    {
        window.reset();
        editor.reset();
    }

    bool show (XTestMouse& mouse)
    {
        if (! pumpUntil ([this] { return editor->isShowing() && window->getPeer() != nullptr; }))
            return false;

        // A click into it, as a user's; the window asks for the focus again until the display has mapped it.
        pumpMessages (300);
        virtualdisplay::click (mouse, window->localPointToGlobal (juce::Point<int> (450, 300)));

        return pumpUntil ([this]
        {
            auto* peer = window->getPeer();

            if (! peer->isFocused())
                peer->grabFocus();

            return peer->isFocused();
        });
    }

    PresetsComponent& bar() { return dynamic_cast<MorvaneAudioProcessorEditor&> (*editor).getMainComponent().getFooter().getPresets(); }

    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::Component> window;
};

juce::Point<int> onScreen (juce::Component& c)
{
    return c.localPointToGlobal (c.getLocalBounds().getCentre());
}

/** The save dialog's name field: the browser's own editable field. */
juce::TextEditor* nameFieldOf (juce::Component& dialog)
{
    auto* browser = mrv::UITools::find_inside<juce::FileBrowserComponent> (dialog);
    return browser != nullptr ? editortest::findChild<juce::TextEditor> (*browser, [] (auto& field) { return ! field.isReadOnly(); }) : nullptr;
}

juce::String describeFocus()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr ? juce::String (typeid (*focused).name()) : juce::String ("nothing");
}

bool hasTheKeys (juce::TextEditor& field)
{
    return field.hasKeyboardFocus (false) && field.getPeer() != nullptr && field.getPeer()->isFocused();
}

/** SAVE PRESET... chosen from the presets menu: the name field opens holding the current name, selected and
    with the keys, so a name typed at once and Return save that preset. */
void typeANameAtOnceAndSave()
{
    XTestMouse mouse;
    ASSERT_TRUE (mouse.isAvailable());

    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a desktop save dialog is installed: the presets bar shows that one";

    statetest::removePresetFolders();
    EditorOnScreen e;
    ASSERT_TRUE (e.show (mouse));
    ASSERT_TRUE (e.processor.writePresetFile (e.processor.presetFolder.getChildFile ("Glass_Box.mrvp")));
    e.processor.setCurrentPresetName ("Glass_Box");

    e.bar().presetsMenuItemChosen (PresetsComponent::savePresetItemID, { "Glass_Box" });
    ASSERT_TRUE (pumpUntil ([] { return shownFileChooser() != nullptr; })) << "the save dialog opens";

    auto* field = nameFieldOf (*shownFileChooser());
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Glass_Box") << "the current name";
    EXPECT_EQ (field->getHighlightedText(), "Glass_Box") << "selected: one keystroke replaces it";
    ASSERT_TRUE (pumpUntil ([field] { return hasTheKeys (*field); })) << "the field has the keyboard focus";
    pumpMessages (100);
    ASSERT_TRUE (hasTheKeys (*field)) << "and keeps it";

    // As a hand types: one key after the other.
    for (const char* key : { "N", "i", "g", "h", "t", "_", "D", "r", "i", "v", "e" })
    {
        mouse.typeText (key);
        pumpMessages (30);
    }

    EXPECT_TRUE (pumpUntil ([field] { return field->getText() == "Night_Drive"; })) << "the name typed replaced the one shown: " << field->getText();
    // Return as the window's peer passes it on to what has the keys: the typing above showed where they go.
    ASSERT_TRUE (hasTheKeys (*field)) << "the field kept the keys";
    field->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([] { return shownFileChooser() == nullptr; }))
        << "Return saves; the keys are with " << describeFocus() << ", the field holds " << field->getText();

    EXPECT_TRUE (pumpUntil ([&e] { return e.processor.getCurrentPresetName() == "Night_Drive"; }));
    EXPECT_TRUE (e.processor.presetFolder.getChildFile ("Night_Drive.mrvp").existsAsFile());
    EXPECT_TRUE (e.processor.presetFolder.getChildFile ("Glass_Box.mrvp").existsAsFile());
}

/** Chooses "OPEN PRESETS DIRECTORY" from the cog menu with the mouse; raceEscape: Escape is typed as the
    button comes up, before the message can show. */
void openTheFolderFromTheMenu (EditorOnScreen& e, XTestMouse& mouse, bool raceEscape)
{
    virtualdisplay::click (mouse, onScreen (e.bar().getConfigButton()));
    XTestMouse::ScreenArea menu;
    ASSERT_TRUE (pumpUntil ([&] { return mouse.findPopupWindow (menu); })) << "the menu opens";
    pumpMessages (200);

    // The third item, below the menu's border.
    mouse.moveTo (menu.x + menu.width / 2, menu.y + 2 + 2 * PresetsComponent::menuItemHeight + PresetsComponent::menuItemHeight / 2);
    pumpMessages (100);
    mouse.pressLeft();
    pumpMessages (250);
    mouse.releaseLeft();

    if (raceEscape)
        mouse.typeKey (XK_Escape);
}

/** Two "NO FILE BROWSER" messages in a row under openbox, the first met by an Escape that raced the cog
    menu, and a third after a button release JUCE never saw: each takes the focus, its path selected, and
    Escape closes it. */
void focusEachMessageWhateverHappenedBefore()
{
    XTestMouse mouse;
    ASSERT_TRUE (mouse.isAvailable());
    const openertest::FakeOpener opener (3); // xdg-open's code when no browser could be started

    EditorOnScreen e;
    ASSERT_TRUE (e.show (mouse));

    const auto expectFocusedAndClosedByEscape = [] (const char* which)
    {
        SCOPED_TRACE (which);
        ASSERT_TRUE (pumpUntil ([] { return shownMessage() != nullptr; })) << "the message shows";
        auto* field = fieldOf (*shownMessage());
        ASSERT_NE (field, nullptr);
        EXPECT_TRUE (pumpUntil ([field] { return hasTheKeys (*field); })) << "the path's field has the keyboard focus";
        pumpMessages (100);
        EXPECT_TRUE (hasTheKeys (*field)) << "and keeps it";
        EXPECT_EQ (field->getHighlightedText(), field->getText()) << "the path is selected";

        // Escape as the window's peer passes it on, whatever JUCE recorded of the keys before.
        field->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([] { return shownMessage() == nullptr; })) << "Escape closes it";
    };

    openTheFolderFromTheMenu (e, mouse, true);
    ASSERT_TRUE (pumpUntil ([&opener] { return opener.calls().size() == 1; })) << "the opener was asked";

    // The raced Escape met the menu as it closed, or the first message, or nothing that was ours: the first
    // message is closed now, by Escape typed as it shows or, where that too went to no window of ours, by hand.
    if (pumpUntil ([] { return shownMessage() != nullptr; }))
    {
        mouse.typeKey (XK_Escape);
        pumpUntil ([] { return shownMessage() == nullptr; });
    }

    while (auto* left = shownMessage())
    {
        left->exitModalState (0);
        pumpMessages (100);
    }

    openTheFolderFromTheMenu (e, mouse, false);
    expectFocusedAndClosedByEscape ("the second message");

    // A release that went to a window since destroyed (a menu closed under the button) leaves JUCE's record
    // of the buttons held down, until the next press.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    e.bar().showPath (e.processor.presetFolder);
    expectFocusedAndClosedByEscape ("a message after a lost release");
}
} // namespace

TEST (PresetsDialogFocusWindow, ANameTypedAtOnceInTheSaveDialogIsSaved)
{
    virtualdisplay::runInVirtualDisplay (typeANameAtOnceAndSave);
}

TEST (PresetsDialogFocusWindow, ANameTypedAtOnceInTheSaveDialogIsSavedUnderAWindowManager)
{
    virtualdisplay::runUnderWindowManager (typeANameAtOnceAndSave);
}

TEST (PresetsDialogFocusWindow, EachPathMessageTakesTheFocusUnderAWindowManager)
{
    virtualdisplay::runUnderWindowManager (focusEachMessageWhateverHappenedBefore);
}
