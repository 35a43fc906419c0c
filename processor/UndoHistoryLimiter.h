#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace mrv
{
/**
    Keeps an undo history from growing without end.

    Parameter changes reach the undo manager outside any transaction, and the manager never trims
    the open one, so automation would grow it without bound. Every tick closes the open
    transaction and drops the history once it passes the manager's default size; nothing in the
    plug-in undoes. The lock is held around each use of the manager, since hosts may save or
    restore the state on their own thread while the message thread trims.
*/
class UndoHistoryLimiter : private juce::Timer
{
public:
    static constexpr int maximumUnits = 30000;
    static constexpr int tickIntervalMs = 100;

    UndoHistoryLimiter (juce::UndoManager&, juce::CriticalSection& lockToUse);
    ~UndoHistoryLimiter() override;

    /** Message thread: one tick, also called directly by tests. */
    void trim();

private:
    void timerCallback() override { trim(); }

    juce::UndoManager& undoManager;
    juce::CriticalSection& lock;

    JUCE_DECLARE_NON_COPYABLE (UndoHistoryLimiter)
};
} // namespace mrv
