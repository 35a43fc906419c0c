// The message thread sets up JUCE's X11 windowing, whose header comes with this switch.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include "lv2/Lv2Runtime.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

struct Lv2Runtime::MessageThreadHolder
{
   #if JUCE_LINUX || JUCE_BSD
    // The one JUCE's UI event loop (HostDrivenEventLoop) stops and starts again while a host drives it.
    juce::SharedResourcePointer<juce::MessageThread> thread;
   #endif
};

Lv2Runtime::Lv2Runtime()
    : messageThread (std::make_unique<MessageThreadHolder>())
{
}

Lv2Runtime::~Lv2Runtime()
{
    messageThread.reset();
}
