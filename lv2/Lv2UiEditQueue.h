#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

/**
    The gestures and value changes of the processor's parameters made on JUCE's message thread (the
    editor, the presets bar, the randomizer, the MIDI actions), in order, for the LV2 UI, which tells
    the host on the host's own UI thread.

    Lock-free, one producer (the message thread) and one consumer (the host's UI thread). Changes on
    any other thread (the audio thread applying a host's port value, a state restore on the host's
    thread) are not queued: the UI compares every parameter with the host's value anyway. When the
    queue is full, what does not fit is dropped and the next drain says so.

    It listens to each parameter, whose listener list JUCE guards with a lock wherever it is read
    (the processor's own list is read unlocked by the thread that changes a parameter).
*/
class Lv2UiEditQueue : private juce::AudioProcessorParameter::Listener
{
public:
    enum class Kind : uint8_t
    {
        gestureBegin,
        valueChanged,
        gestureEnd
    };

    struct Edit
    {
        int parameterIndex;
        Kind kind;
    };

    explicit Lv2UiEditQueue (juce::AudioProcessor&);
    ~Lv2UiEditQueue() override;

    /** Host's UI thread: calls use (Edit) for every queued edit, oldest first. False when edits were
        dropped since the last drain. */
    template <typename Use>
    bool drain (Use&& use)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        const auto useRange = [&] (int start, int size)
        {
            for (int i = start; i < start + size; ++i)
                use (edits[(size_t) i]);
        };

        useRange (scope.startIndex1, scope.blockSize1);
        useRange (scope.startIndex2, scope.blockSize2);

        return ! dropped.exchange (false);
    }

    static constexpr int capacity = 4096;

private:
    void parameterValueChanged (int parameterIndex, float) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void push (int parameterIndex, Kind) noexcept;

    const juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::AbstractFifo fifo { capacity };
    std::array<Edit, (size_t) capacity> edits {};
    std::atomic<bool> dropped { false };

    JUCE_DECLARE_NON_COPYABLE (Lv2UiEditQueue)
};
