#include "lv2/Lv2UiEditQueue.h"

Lv2UiEditQueue::Lv2UiEditQueue (juce::AudioProcessor& p)
    : processor (p)
{
    processor.addListener (this);
}

Lv2UiEditQueue::~Lv2UiEditQueue()
{
    processor.removeListener (this);
}

void Lv2UiEditQueue::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    push (index, Kind::valueChanged);
}

void Lv2UiEditQueue::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    push (index, Kind::gestureBegin);
}

void Lv2UiEditQueue::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    push (index, Kind::gestureEnd);
}

void Lv2UiEditQueue::push (int index, Kind kind) noexcept
{
    // The one producer: changes made on other threads reach the host through the UI's comparison.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (fifo.getFreeSpace() < 1)
    {
        dropped = true;
        return;
    }

    const auto scope = fifo.write (1);
    edits[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { index, kind };
}
