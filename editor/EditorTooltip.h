#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/Palette.h"

/** The editor's tooltip: a control's name, what it does and, for a knob without a value pop-up, the value
    as the host's text shows it. A child of the main component, so it is laid out in design units and
    scales with the editor. It follows the mouse over the main component as a listener and keeps no timer:
    the editor's 50 ms tick shows it once the pointer has rested on a control, and hides it while a mouse
    button is down, so a knob's pop-up shows alone while the knob is dragged. */
class EditorTooltip : public juce::Component
{
public:
    /** The pointer rests this many ticks on a control before its tooltip shows. */
    static constexpr int restTicks = 14;
    static constexpr int maximumWidth = 230;
    static constexpr int padding = 6;
    static constexpr float fontHeight = 12.0f;

    explicit EditorTooltip (const juce::AudioProcessorValueTreeState&);
    ~EditorTooltip() override;

    /** Follows the mouse over root and everything inside it; root is the tooltip's parent. */
    void followMouseOver (juce::Component& root);

    /** The tick: shows, refreshes or hides the tooltip. */
    void update();

    /** The text for a control: its own tooltip, or its nearest parent's below root, and the value of the
        parameter the one that has it names. Empty for what has none. */
    juce::String getTextFor (juce::Component& control) const;

    /** The control the tooltip shows for; null while hidden. */
    juce::Component* getShownControl() const noexcept { return isVisible() ? shownFor.getComponent() : nullptr; }
    const juce::String& getText() const noexcept      { return text; }

    /** Where a tooltip of size goes for control, in area: below it, or above it when there is no room below
        or below would cover avoid; moved sideways to stay in area. */
    static juce::Rectangle<int> getPlacement (juce::Rectangle<int> control, juce::Point<int> size,
                                              juce::Rectangle<int> area, juce::Rectangle<int> avoid);

    void paint (juce::Graphics&) override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void hover (juce::Component*);

    /** The control and every parent up to the root are visible (the editor itself may be off screen). */
    bool isShownInRoot (const juce::Component&) const;
    void hide();
    void show (juce::Component& control, const juce::String& newText);
    juce::TextLayout layOut (const juce::String&) const;

    /** Where the value pop-ups shown now lie, in the parent's coordinates. */
    juce::Rectangle<int> getShownPopups() const;

    const juce::AudioProcessorValueTreeState& state;
    juce::SharedResourcePointer<mrv::Palette> palette;
    juce::Component::SafePointer<juce::Component> root, hovered, shownFor;
    int ticksAtRest = 0;
    bool buttonDown = false;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorTooltip)
};
