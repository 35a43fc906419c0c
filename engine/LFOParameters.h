#pragma once

#include <atomic>

namespace mrv
{

// Per-block copy of one LFO's parameters. The modulation source is read by the
// editor while the audio thread writes it, hence the relaxed atomic.
struct LFOParameters
{
    float rateHz { 1.0f };
    int syncedRateIndex { 0 };
    bool isSynced { false };
    int waveIndex { 0 };
    std::atomic<int> rateModSource { 0 };
    float rateModDepth { 0.0f };

    LFOParameters() = default;

    LFOParameters (const LFOParameters& other) noexcept
        : rateHz (other.rateHz),
          syncedRateIndex (other.syncedRateIndex),
          isSynced (other.isSynced),
          waveIndex (other.waveIndex),
          rateModSource (other.rateModSource.load (std::memory_order_relaxed)),
          rateModDepth (other.rateModDepth)
    {
    }

    LFOParameters& operator= (const LFOParameters& other) noexcept
    {
        rateHz = other.rateHz;
        syncedRateIndex = other.syncedRateIndex;
        isSynced = other.isSynced;
        waveIndex = other.waveIndex;
        rateModSource.store (other.rateModSource.load (std::memory_order_relaxed), std::memory_order_relaxed);
        rateModDepth = other.rateModDepth;
        return *this;
    }
};

} // namespace mrv
