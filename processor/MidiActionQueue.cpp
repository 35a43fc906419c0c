#include "processor/MidiActionQueue.h"

namespace mrv
{
MidiActionQueue::MidiActionQueue (Handler handlerToUse)
    : handler (std::move (handlerToUse))
{
    startTimer (pollIntervalMs);
}

MidiActionQueue::~MidiActionQueue()
{
    stopTimer();
}

bool MidiActionQueue::push (const Action& action) noexcept
{
    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;

    entries[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = action;
    return true;
}

bool MidiActionQueue::pushProgram (int program) noexcept
{
    if (! (program >= 0 && program <= 127))
        return false;

    return push ({ Action::Type::loadProgram, (std::uint8_t) program });
}

bool MidiActionQueue::pushRandomize() noexcept
{
    return push ({ Action::Type::randomize, 0 });
}

int MidiActionQueue::dispatchPending()
{
    const int waiting = fifo.getNumReady();

    for (int i = 0; i < waiting; ++i)
    {
        Action action;

        {
            const auto scope = fifo.read (1);

            if (scope.blockSize1 + scope.blockSize2 < 1)
                return i;

            action = entries[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }

        // The slot is free again before the handler runs, so a slow load never blocks the audio thread's pushes.
        if (handler != nullptr)
            handler (action);
    }

    return waiting;
}

void MidiActionQueue::timerCallback()
{
    dispatchPending();
}
} // namespace mrv
