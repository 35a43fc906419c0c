#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace mrv
{
/**
    Hands the MIDI actions seen on the audio thread to the message thread.

    The audio thread records into one atomic word (no lock, no allocation, no message posted);
    a timer on the message thread polls that word and runs the handler with what it took.
    Program numbers are 0 to 127; the last recorded one wins, and a randomize request stays
    set until taken. The handler always loads first, then randomizes.
*/
class MidiActionQueue : private juce::Timer
{
public:
    using Handler = std::function<void (int program, bool randomize)>;

    static constexpr int pollIntervalMs = 10;
    static constexpr int noProgram = -1;

    explicit MidiActionQueue (Handler handlerToUse);
    ~MidiActionQueue() override;

    /** Audio thread. program is noProgram or 0 to 127. */
    void record (int program, bool randomize) noexcept;

    /** Message thread: runs the handler for whatever was recorded; false when nothing was. */
    bool dispatchPending();

    bool hasPending() const noexcept { return pending.load (std::memory_order_acquire) != 0; }

private:
    void timerCallback() override;

    static constexpr std::uint32_t programMask = 0xffu;
    static constexpr std::uint32_t randomizeFlag = 0x100u;

    std::atomic<std::uint32_t> pending { 0 };
    Handler handler;

    static_assert (std::atomic<std::uint32_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiActionQueue)
};
} // namespace mrv
