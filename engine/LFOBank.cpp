#include "engine/LFOBank.h"
#include "engine/ModulationRule.h"

namespace engine
{

void runLFOBank (std::vector<vesklib::LFO<float>>& bank,
                 const std::vector<mrv::LFOParameters>& parameters,
                 std::array<float, numLFOs>& latestValues,
                 std::vector<juce::AudioBuffer<float>>& outputs,
                 float bpm,
                 int numSamples) noexcept
{
    const int count = juce::jmin ((int) bank.size(), (int) parameters.size(), (int) outputs.size(), numLFOs);

    std::array<bool, numLFOs> modulated {};
    std::array<int, numLFOs> source {};
    std::array<float*, numLFOs> out {};

    for (int k = 0; k < count; ++k)
    {
        const auto& p = parameters[(size_t) k];
        const int s = loadSource (p.rateModSource);
        modulated[(size_t) k] = isModulated (s, p.rateModDepth);
        source[(size_t) k] = s - 1;
        out[(size_t) k] = outputs[(size_t) k].getWritePointer (0);
    }

    for (int n = 0; n < numSamples; ++n)
    {
        for (int k = 0; k < count; ++k)
        {
            auto& lfo = bank[(size_t) k];
            const auto& p = parameters[(size_t) k];

            if (modulated[(size_t) k])
                lfo.setModulatedRate (p.isSynced, p.rateHz, p.syncedRateIndex,
                                      latestValues[(size_t) source[(size_t) k]] * p.rateModDepth, bpm);
            else if (n == 0)
                lfo.setRate (p.isSynced, p.rateHz, p.syncedRateIndex, bpm);

            const float value = lfo.process (p.waveIndex);
            latestValues[(size_t) k] = value;
            out[(size_t) k][n] = value;
        }
    }
}

} // namespace engine
