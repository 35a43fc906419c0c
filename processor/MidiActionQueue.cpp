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

void MidiActionQueue::record (int program, bool randomize) noexcept
{
    const bool hasProgram = program >= 0 && program <= 127;

    if (! hasProgram && ! randomize)
        return;

    auto current = pending.load (std::memory_order_relaxed);

    for (;;)
    {
        auto next = current;

        if (hasProgram)
            next = (next & ~programMask) | (std::uint32_t) (program + 1);

        if (randomize)
            next |= randomizeFlag;

        if (pending.compare_exchange_weak (current, next, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
}

bool MidiActionQueue::dispatchPending()
{
    const auto taken = pending.exchange (0, std::memory_order_acquire);

    if (taken == 0)
        return false;

    const auto programField = (int) (taken & programMask);

    if (handler != nullptr)
        handler (programField > 0 ? programField - 1 : noProgram, (taken & randomizeFlag) != 0);

    return true;
}

void MidiActionQueue::timerCallback()
{
    dispatchPending();
}
} // namespace mrv
