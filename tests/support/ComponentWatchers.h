#pragma once

// Watches on components for the tests and the benchmark: what a refresh repaints or moves.

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
/** Counts every repaint that reaches the component it is attached to, from it or any visible child.
    The component owns it once attached (juce::Component::setCachedComponentImage), and paints nothing
    while it is. */
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++repaints; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++repaints; return false; }
    void releaseResources() override {}

    int repaints = 0;
};

/** Attaches a RepaintCounter to component for its own lifetime. */
class RepaintWatch
{
public:
    explicit RepaintWatch (juce::Component& c) : component (c)
    {
        component.setCachedComponentImage (counter);
        counter->repaints = 0; // attaching repaints once
    }

    ~RepaintWatch() { component.setCachedComponentImage (nullptr); }

    int repaints() const noexcept { return counter->repaints; }
    void reset() noexcept         { counter->repaints = 0; }

private:
    juce::Component& component;
    RepaintCounter* counter = new RepaintCounter();
};

/** Counts moves, resizes and visibility changes of a component and all its descendants. */
struct LayoutWatcher : juce::ComponentListener
{
    explicit LayoutWatcher (juce::Component& root) { watch (root); }

    ~LayoutWatcher() override
    {
        for (auto& c : watched)
            if (c != nullptr)
                c->removeComponentListener (this);
    }

    void watch (juce::Component& c)
    {
        c.addComponentListener (this);
        watched.add (&c);

        for (auto* child : c.getChildren())
            watch (*child);
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override { ++changes; }
    void componentVisibilityChanged (juce::Component&) override { ++changes; }

    juce::Array<juce::Component::SafePointer<juce::Component>> watched;
    int changes = 0;
};
} // namespace editortest
