#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
/** An opaque desktop window around an editor, as the standalone and hosts show it: the X server keeps no
    picture of such a window, so whatever is exposed is the editor's to paint. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::Component& content)
    {
        setOpaque (true);
        setSize (content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
    }

    ~HostWindow() override
    {
        removeAllChildren();
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace editortest
