#include <gtest/gtest.h>

#include "editor/MainComponent.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XTestMouse.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <vector>

// Keys belong to the host: no control of the editor takes the keyboard focus, so Return, space and Tab never
// reach one, whatever was clicked last.

namespace
{
std::vector<juce::Component*> wholeTree (juce::Component& root)
{
    std::vector<juce::Component*> components { &root };

    for (auto* child : root.getChildren())
        for (auto* c : wholeTree (*child))
            components.push_back (c);

    return components;
}

juce::String describe (const juce::Component& c)
{
    int status = 0;
    std::unique_ptr<char, decltype (&std::free)> name (abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status), &std::free);
    return juce::String (status == 0 ? name.get() : typeid (c).name()) + " '" + c.getName() + "' " + c.getComponentID()
         + " at " + c.getScreenBounds().toString();
}

std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

bool hasFocusInside (juce::Component& root)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &root || root.isParentOf (focused));
}

int openMenusAndDialogs()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}
} // namespace

TEST (EditorKeys, NoComponentWantsTheFocusOrTakesItOnAClick)
{
    MorvaneAudioProcessor processor;
    MorvaneAudioProcessorEditor editor (processor);
    editor.setSize (MorvaneAudioProcessorEditor::designWidth, MorvaneAudioProcessorEditor::designHeight);

    const auto tree = wholeTree (editor.getMainComponent());
    EXPECT_GT (tree.size(), 150u) << "every panel, strip, cord and control";

    for (auto* c : tree)
    {
        EXPECT_FALSE (c->getWantsKeyboardFocus()) << describe (*c);
        EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus()) << describe (*c);
    }
}

namespace
{
using virtualdisplay::pumpMessages;
using virtualdisplay::pumpUntil;

/** Clicks every component of a real editor window that a click can reach, through JUCE's mouse input as
    the window system delivers it, then presses Return, space, Tab and Return again. */
void clickEveryControlThenPressKeys()
{
    XTestMouse::ignoreXErrors();

    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (MorvaneAudioProcessorEditor::designWidth, MorvaneAudioProcessorEditor::designHeight);
    ASSERT_TRUE (virtualdisplay::showOnDesktop (*editor));

    auto& peer = *editor->getPeer();
    auto& main = dynamic_cast<MorvaneAudioProcessorEditor&> (*editor).getMainComponent();

    // A real press gives the window the display's focus (JUCE's X11 window takes it on every press); the
    // presses below come through JUCE's mouse input, after the window system.
    peer.grabFocus();
    ASSERT_TRUE (pumpUntil ([&] { return peer.isFocused(); })) << "the window takes the focus";

    const auto mouse = [&peer] (juce::Point<float> position, juce::ModifierKeys buttons)
    {
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    };

    std::vector<juce::Component::SafePointer<juce::Component>> targets;

    for (auto* c : wholeTree (main))
        targets.emplace_back (c);

    int clicked = 0, menusClosedByEscape = 0;

    for (auto& target : targets)
    {
        if (target == nullptr || ! target->isShowing())
            continue;

        const auto centre = editor->getLocalPoint (target, target->getLocalBounds().getCentre().toFloat());

        // Only what a click at its middle reaches; the rest lies under something else.
        if (editor->getComponentAt (centre.roundToInt()) != target.getComponent())
            continue;

        const auto name = describe (*target);
        mouse (centre, {});
        mouse (centre, juce::ModifierKeys::leftButtonModifier);
        mouse (centre, {});
        ++clicked;
        pumpMessages (10);

        // The name button and the cog open their menus, which keep their keys.
        if (openMenusAndDialogs() > 0)
        {
            peer.handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            ASSERT_TRUE (pumpUntil ([] { return openMenusAndDialogs() == 0; })) << "Escape closes the menu of " << name;
            ++menusClosedByEscape;
        }

        const auto before = parameterValues (processor);
        const auto presetName = processor.getCurrentPresetName();

        for (const auto& key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey),
                                 juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress (juce::KeyPress::returnKey) })
            peer.handleKeyPress (key);

        // A button's key click arrives as a message.
        pumpMessages (20);

        EXPECT_TRUE (parameterValues (processor) == before) << "keys after a click on " << name;
        EXPECT_EQ (processor.getCurrentPresetName(), presetName) << name;
        EXPECT_EQ (openMenusAndDialogs(), 0) << "keys after a click on " << name;
        EXPECT_FALSE (hasFocusInside (main)) << describe (*juce::Component::getCurrentlyFocusedComponent()) << " after " << name;

        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([] { return openMenusAndDialogs() == 0; });
    }

    EXPECT_GT (clicked, 100) << "every kind of control was clicked";
    EXPECT_EQ (menusClosedByEscape, 2);
    editor->removeFromDesktop();
}
} // namespace

TEST (EditorKeysWindow, KeysAfterAClickOnAnyControlChangeNothing)
{
    virtualdisplay::runInVirtualDisplay (clickEveryControlThenPressKeys);
}
