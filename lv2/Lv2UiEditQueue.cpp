/*
 * Listens to every parameter of the processor and turns each gesture or value change made on the
 * message thread into one small edit in a ring of fixed capacity; drain empties it from the host's
 * UI thread.
 */
#include "lv2/Lv2UiEditQueue.h"

Lv2UiEditQueue::Lv2UiEditQueue (juce::AudioProcessor& processor)
    : parameters (processor.getParameters())
{
    for (auto* parameter : parameters)
        parameter->addListener (this);
}

Lv2UiEditQueue::~Lv2UiEditQueue()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void Lv2UiEditQueue::parameterValueChanged (int index, float)
{
    push (index, Kind::valueChanged);
}

void Lv2UiEditQueue::parameterGestureChanged (int index, bool gestureIsStarting)
{
    push (index, gestureIsStarting ? Kind::gestureBegin : Kind::gestureEnd);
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
    // One slot was reserved, so exactly one of the two blocks has size one, and the edit goes to
    // whichever it is.
    edits[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { index, kind };
}
