#include <gtest/gtest.h>

#include "editor/PresetsComponent.h"
#include "processor/PluginProcessor.h"
#include "processor/RandomManager.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/StateTestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XTestMouse.h"

#include <memory>

// The presets bar's menus and its question before a save replaces a preset the dialog did not show, in
// real windows on a virtual X display: closing the bar closes what it opened.

using virtualdisplay::pumpUntil;

namespace
{
juce::AlertWindow* shownQuestion()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)); alert != nullptr && alert->isShowing())
            return alert;

    return nullptr;
}

juce::Button* buttonOf (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

void answerTheReplaceQuestion()
{
    XTestMouse::ignoreXErrors();
    const editortest::DefaultLook look;
    statetest::removePresetFolders();

    MorvaneAudioProcessor processor;
    mrv::RandomManager randomManager { &processor };
    const auto target = processor.presetFolder.getChildFile ("Test.mrvp");

    const struct
    {
        const char* answer; // nullptr: the bar closes first
        bool writes;
    } cases[] = { { "CANCEL", false }, { "REPLACE", true }, { nullptr, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer != nullptr ? c.answer : "bar closed");
        target.replaceWithText ("old");
        processor.setCurrentPresetName ("Before");

        auto bar = std::make_unique<PresetsComponent> (processor, randomManager);
        bar->setBounds (0, 0, 320, 80);
        bar->addToDesktop (0);
        bar->setVisible (true);

        bar->saveAs (processor.presetFolder.getChildFile ("Test.xml"));
        ASSERT_TRUE (pumpUntil ([] { return shownQuestion() != nullptr; })) << "the question shows";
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
            bar.reset();
            EXPECT_EQ (shownQuestion(), nullptr) << "the question goes with the bar";
        }

        virtualdisplay::pumpMessages (100);
        EXPECT_EQ (target.loadFileAsString() != "old", c.writes);
        EXPECT_EQ (processor.getCurrentPresetName(), c.writes ? "Test" : "Before");
    }
}

int openMenus()
{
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
        bar->setBounds (0, 0, 320, 80);
        bar->addToDesktop (0);
        bar->setVisible (true);

        (presetsMenu ? bar->getNameButton() : bar->getConfigButton()).triggerClick();
        ASSERT_TRUE (pumpUntil ([] { return openMenus() > 0; })) << "the menu shows";

        // At once, not at JUCE's next menu timer: the last editor's look may go right after the bar.
        bar.reset();
        EXPECT_EQ (openMenus(), 0) << "the menu goes with the bar";
        virtualdisplay::pumpMessages (100);
        EXPECT_EQ (processor.getCurrentPresetName(), "INIT");
    }
}
} // namespace

TEST (PresetsWindow, MenusCloseWithTheBar)
{
    virtualdisplay::runInVirtualDisplay (closeTheBarUnderItsOpenMenus);
}

TEST (PresetsWindow, AReplaceQuestionIsAnsweredEitherWayAndGoesWithTheBar)
{
    virtualdisplay::runInVirtualDisplay (answerTheReplaceQuestion);
}
