/*
 * Implements the queue. push claims one slot of the AbstractFifo, fills it and stamps it with the
 * current generation. The message-thread timer then drains the slots every pollIntervalMs through
 * dispatchPending. An entry whose generation no longer matches is still read and released, but it
 * never reaches the handler.
 */
#include "processor/MidiActionQueue.h"

namespace mrv
{
MidiActionQueue::MidiActionQueue (Handler handlerToUse)
    : handler (std::move (handlerToUse))
{
    // Polling starts at construction, so the handler may run on the first tick after the
    // constructor returns.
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

    // Only one slot is requested, so it lies in the second block only when the first block is
    // empty at the wrap.
    auto& entry = entries[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    entry = action;
    // The stamp is written while the write scope is open. The scope publishes the slot only when
    // it ends, so the reader sees the action and its generation together.
    entry.generation = generation.load (std::memory_order_acquire);
    return true;
}

bool MidiActionQueue::pushProgram (int program) noexcept
{
    if (! (program >= 0 && program <= 127))
        return false;

    return push ({ Action::Type::loadProgram, (std::uint8_t) program, 0 });
}

bool MidiActionQueue::pushRandomize() noexcept
{
    return push ({ Action::Type::randomize, 0, 0 });
}

int MidiActionQueue::dispatchPending()
{
    const int waiting = fifo.getNumReady();
    int ran = 0;

    for (int i = 0; i < waiting; ++i)
    {
        Action action;

        {
            const auto scope = fifo.read (1);

            if (scope.blockSize1 + scope.blockSize2 < 1)
                break;

            action = entries[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }

        // The slot is free again before the handler runs, so a slow load never blocks the audio thread's pushes.
        if (handler != nullptr && isCurrent (action))
        {
            handler (action);
            ++ran;
        }
    }

    return ran;
}

void MidiActionQueue::discardQueued() noexcept
{
    generation.fetch_add (1, std::memory_order_acq_rel);
}

void MidiActionQueue::timerCallback()
{
    dispatchPending();
}
} // namespace mrv
