#pragma once

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

/**
    What the LV2 plug-in instance and its UI share about the parameters' control ports, one slot per
    parameter (the parameter's index in the processor's list; its port is Lv2Plugin's first parameter
    port plus that index). Values are in the port's own units (the parameter's plain value).

    - hostValue: the value the host holds on the port, as far as the plug-in knows. Set by the
      instance when it applies a port value the host moved, by the UI on port_event and by the UI when
      it writes the port. The UI writes a parameter to the host only when the parameter's value
      differs from it, so nothing the host set is sent back.
    - sentByUi: the last value the UI wrote to the port. When the instance finds the port moved to that
      value, the host is only passing the UI's own edit back: the parameter already moved on, and
      taking the port's value would undo what the editor did since. Forgotten once the instance
      applies another value the host set.

    Lock-free and allocation-free after construction: any thread.
*/
class Lv2ParameterBridge
{
public:
    explicit Lv2ParameterBridge (int numParameters)
        : size (numParameters),
          hostValues (std::make_unique<std::atomic<float>[]> ((size_t) numParameters)),
          sentByUi (std::make_unique<std::atomic<float>[]> ((size_t) numParameters))
    {
        for (int i = 0; i < size; ++i)
        {
            hostValues[(size_t) i].store (unknown);
            sentByUi[(size_t) i].store (unknown);
        }
    }

    int getNumParameters() const noexcept { return size; }

    void noteHostValue (int index, float value) noexcept
    {
        if (isIndex (index))
            hostValues[(size_t) index].store (value, std::memory_order_relaxed);
    }

    /** NaN while the host's value is unknown. */
    float getHostValue (int index) const noexcept
    {
        return isIndex (index) ? hostValues[(size_t) index].load (std::memory_order_relaxed) : unknown;
    }

    /** The UI, just before it writes the port: the value both sent and now held by the host. */
    void noteSentByUi (int index, float value) noexcept
    {
        if (isIndex (index))
        {
            sentByUi[(size_t) index].store (value, std::memory_order_relaxed);
            hostValues[(size_t) index].store (value, std::memory_order_relaxed);
        }
    }

    /** The instance, applying a value the host moved the port to: the UI's last write is behind it,
        so the port coming back to that value later is the host's own move. */
    void forgetUisWrite (int index) noexcept
    {
        if (isIndex (index))
            sentByUi[(size_t) index].store (unknown, std::memory_order_relaxed);
    }

    bool isUisOwnWrite (int index, float portValue) const noexcept
    {
        return isIndex (index) && sentByUi[(size_t) index].load (std::memory_order_relaxed) == portValue;
    }

private:
    static constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

    bool isIndex (int index) const noexcept { return index >= 0 && index < size; }

    const int size;
    std::unique_ptr<std::atomic<float>[]> hostValues;
    std::unique_ptr<std::atomic<float>[]> sentByUi;
};
