/*
 * Trims an undo manager every 100 ms under the lock it shares with state save and restore.
 */
#include "processor/UndoHistoryLimiter.h"

namespace mrv
{
UndoHistoryLimiter::UndoHistoryLimiter (juce::UndoManager& manager, juce::CriticalSection& lockToUse)
    : undoManager (manager), lock (lockToUse)
{
    startTimer (tickIntervalMs);
}

UndoHistoryLimiter::~UndoHistoryLimiter()
{
    stopTimer();
}

void UndoHistoryLimiter::trim()
{
    const juce::ScopedLock scope (lock);
    undoManager.beginNewTransaction();

    // Passing 30000 units drops the whole history at once, not only the oldest entries.
    if (undoManager.getNumberOfUnitsTakenUpByStoredCommands() > maximumUnits)
        undoManager.clearUndoHistory();
}
} // namespace mrv
