#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    JUCE's initialisation and, on Linux, the plug-in's own message thread, as one lifetime: every LV2
    instance (and UI) holds it through a juce::SharedResourcePointer<Lv2Runtime>, whose lock makes
    and destroys both together. The message thread stops before JUCE shuts down, so no instance made
    or destroyed on another thread can free what the thread is running.
*/
class Lv2Runtime
{
public:
    Lv2Runtime();
    ~Lv2Runtime();

private:
    juce::ScopedJuceInitialiser_GUI initialiser;
    struct MessageThreadHolder;
    std::unique_ptr<MessageThreadHolder> messageThread;

    JUCE_DECLARE_NON_COPYABLE (Lv2Runtime)
};
