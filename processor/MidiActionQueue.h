#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace mrv
{
/**
    Hands the MIDI actions seen on the audio thread to the message thread, in the order they came.

    A fixed-size single-producer, single-consumer FIFO: the audio thread pushes (no lock, no
    allocation, no message posted) and a timer on the message thread pops the entries in order
    and runs the handler for each. When the FIFO is full, new entries are dropped; with room for
    256 actions that takes more MIDI than the message thread can miss between two polls.

    Each entry carries the generation it was pushed in. discardQueued() starts a new one, so
    whatever was pushed before it never runs. The handler runs without a lock, so it can call the
    host; it checks isCurrent() under the lock that the discarding thread holds while it works, and
    again before each step it takes afterwards.
*/
class MidiActionQueue : private juce::Timer
{
public:
    struct Action
    {
        enum class Type : std::uint8_t { loadProgram, randomize };

        Type type = Type::randomize;
        std::uint8_t program = 0; // 0 to 127, for loadProgram
        std::uint32_t generation = 0;
    };

    using Handler = std::function<void (const Action&)>;

    static constexpr int capacity = 256;
    static constexpr int pollIntervalMs = 10;

    explicit MidiActionQueue (Handler handlerToUse);
    ~MidiActionQueue() override;

    /** Audio thread only. False when the FIFO is full and the action was dropped. */
    bool pushProgram (int program) noexcept;
    bool pushRandomize() noexcept;

    /** Message thread: runs the handler for each entry waiting, oldest first, skipping those of an
        earlier generation; returns how many ran. Entries pushed while it runs wait for the next call. */
    int dispatchPending();

    /** Any thread, no lock needed: no entry pushed before this call will run. */
    void discardQueued() noexcept;

    /** Any thread: false once discardQueued() has been called after the action was pushed. */
    bool isCurrent (const Action& action) const noexcept { return action.generation == getGeneration(); }

    /** Any thread: changes at every discardQueued(). */
    std::uint32_t getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

private:
    bool push (const Action&) noexcept;
    void timerCallback() override;

    // AbstractFifo keeps one slot free to tell full from empty.
    juce::AbstractFifo fifo { capacity + 1 };
    std::array<Action, (size_t) capacity + 1> entries {};
    Handler handler;
    std::atomic<std::uint32_t> generation { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiActionQueue)
};
} // namespace mrv
