/*
 * Advances the LFO bank over one block on one of two paths. runLFOBank reads each LFO's modulation
 * source and depth and points it at channel 0 of its buffer. When all four LFOs are present, the
 * block is not empty and no rate is modulated, it sets each rate and hands them to LFOLanes::run,
 * which steps the four in vector lanes; otherwise LFOLanes::runModulated steps them one at a time.
 * Both paths copy phase, previous phase and step counter out of the LFOs (LFOLanes is their
 * friend), work on the copies and write them back at the end. latestValues carries each LFO's last
 * output into the next block.
 */
#include "engine/LFOBank.h"
#include "engine/ModulationRule.h"
#include "engine/Simd.h"

namespace engine
{

// Four LFOs whose rates nothing modulates, in the lanes of one vector: each lane does
// vesklib::LFO::process's arithmetic, sample after sample.
struct LFOLanes
{
    using LFO = vesklib::LFO<float>;

    // lfos, waves and outputs each hold four entries, lane k serving lfos[k], and each output
    // needs room for numSamples floats. The increment is read but never stored back, since it
    // stays fixed through the block.
    static void run (LFO* const* lfos, const int* waves, float* const* outputs, int numSamples) noexcept
    {
        using simd::Float4;
        using simd::Int4;

        constexpr int size = LFO::tableSize;
        const float* tables[4];
        float phase[4], increment[4], previous[4];
        int counter[4], random[4];

        for (int k = 0; k < 4; ++k)
        {
            tables[k] = lfos[k]->tableOf (waves[k]);
            phase[k] = lfos[k]->phase;
            increment[k] = lfos[k]->increment;
            previous[k] = lfos[k]->previousPhase;
            counter[k] = lfos[k]->stepCounter;
            // -1 sets every bit of the lane, so asMask makes it a mask that reads by step counter
            // instead of by phase.
            random[k] = waves[k] >= LFO::randomWave ? -1 : 0;
        }

        Float4 p = Float4::load (phase), previousPhase = Float4::load (previous);
        Int4 steps = Int4::load (counter);
        const Float4 inc = Float4::load (increment);
        const Float4 steppedRead = Int4::load (random).asMask();
        const Float4 one = Float4::broadcast (1.0f), half = Float4::broadcast (0.5f);
        const Float4 entries = Float4::broadcast ((float) size), lastEntryF = Float4::broadcast ((float) (size - 1));
        const Float4 perEntry = Float4::broadcast (1.0f / (float) size);
        const Int4 lastEntry = Int4::broadcast (size - 1), unit = Int4::broadcast (1), none = Int4::broadcast (0);

        for (int n = 0; n < numSamples; ++n)
        {
            const Float4 old = p;
            p = old + inc;
            p = select (p >= one, p - one, p);

            // The random waves read the entry of their step counter.
            Float4 position = select (steppedRead, steps.toFloat() * perEntry, old) * entries;
            // A position at or past 1024 reads the last entry rather than past the table's end.
            position = select (position >= entries, lastEntryF, position);

            // floor, then the entry after it (the first after the last).
            Int4 i0 = position.truncateToInt();
            // Truncation rounds toward zero, so a lane where it lands above the position steps
            // down by one; this is the floor LFO::step computes.
            i0 = select (i0.toFloat() > position, i0 - unit, i0);
            const Int4 i1 = select ((i0 < lastEntry).asMask(), i0 + unit, none);
            const Float4 frac = position - i0.toFloat();

            // SSE2 has no gather, so the indices pass through memory and each lane reads its own
            // table.
            int a[4], b[4];
            i0.store (a);
            i1.store (b);
            const Float4 t0 = Float4::lanes (tables[0][a[0]], tables[1][a[1]], tables[2][a[2]], tables[3][a[3]]);
            const Float4 t1 = Float4::lanes (tables[0][b[0]], tables[1][b[1]], tables[2][b[2]], tables[3][b[3]]);
            const Float4 v = frac * (t1 - t0) + t0;

            // The phase read now lies below the one read a sample earlier only after a wrap, e.g.
            // 0.98 then 0.02. The counter then moves on, so the new entry is read from the next
            // sample; steps > 1022 is the scalar stepCounter >= 1023, which restarts at 0.
            const Float4 wrapped = previousPhase > old;
            steps = select (wrapped, select ((steps > Int4::broadcast (size - 2)).asMask(), none, steps + unit), steps);
            previousPhase = old;

            float out[4];
            ((v + one) * half).store (out);

            // Each LFO has a buffer of its own, so the lanes are written out one by one.
            for (int k = 0; k < 4; ++k)
                outputs[k][n] = out[k];
        }

        // Stored back so the next block, on either path, carries on from here.
        p.store (phase);
        previousPhase.store (previous);
        steps.store (counter);

        for (int k = 0; k < 4; ++k)
        {
            lfos[k]->phase = phase[k];
            lfos[k]->previousPhase = previous[k];
            lfos[k]->stepCounter = counter[k];
        }
    }

    // LFOs some of whose rates are modulated, sample by sample and LFO 1 to 4 within each sample,
    // their states and settings held apart from the outputs they write.
    static void runModulated (LFO* bank, const mrv::LFOParameters* parameters, const bool* modulated, const int* source,
                              std::array<float, numLFOs>& latestValues, float* const* outputs, float bpm,
                              int count, int numSamples) noexcept
    {
        // One LFO's settings and working state, copied in so the sample loop touches neither the
        // bank nor the parameters.
        struct Lane
        {
            const float* table;
            bool stepped, modulated, synced;
            int source, syncedIndex;
            float rateHz, depth, phase, increment, previousPhase;
            int stepCounter;
        };

        Lane lanes[numLFOs];
        float latest[numLFOs];

        for (int k = 0; k < count; ++k)
        {
            const auto& p = parameters[k];
            const auto& lfo = bank[k];
            lanes[k] = { lfo.tableOf (p.waveIndex), p.waveIndex >= LFO::randomWave, modulated[k], p.isSynced,
                         source[k], p.syncedRateIndex, p.rateHz, p.rateModDepth, lfo.phase, lfo.increment,
                         lfo.previousPhase, lfo.stepCounter };
            // latest starts from the previous block's last values, which is what a source at or
            // above the modulated LFO's number reads at a block's first sample.
            latest[k] = latestValues[(size_t) k];

            // An unmodulated rate is taken once; an empty block keeps the increment it has.
            if (! modulated[k] && numSamples > 0)
                lanes[k].increment = lfo.rateIncrement (p.isSynced, p.rateHz, p.syncedRateIndex, bpm);
        }

        for (int n = 0; n < numSamples; ++n)
        {
            for (int k = 0; k < count; ++k)
            {
                auto& lane = lanes[k];

                // The amount is the source's latest output times the depth; e.g. depth 0.5 and a
                // source at 0.8 push a free 2 Hz rate to 0.4 * (40 - 2) + 2 = 17.2 Hz.
                if (lane.modulated)
                    lane.increment = bank[k].modulatedIncrement (lane.synced, lane.rateHz, lane.syncedIndex,
                                                                 latest[lane.source] * lane.depth, bpm);

                const float value = LFO::step (lane.phase, lane.increment, lane.previousPhase, lane.stepCounter,
                                               lane.table, lane.stepped);
                // Updated before the next LFO runs, so a later LFO modulated by this one sees this
                // sample's value.
                latest[k] = value;
                outputs[k][n] = value;
            }
        }

        for (int k = 0; k < count; ++k)
        {
            auto& lfo = bank[k];
            lfo.phase = lanes[k].phase;
            // The increment goes back too, so the LFO keeps the rate of the block's last sample.
            lfo.increment = lanes[k].increment;
            lfo.previousPhase = lanes[k].previousPhase;
            lfo.stepCounter = lanes[k].stepCounter;
            latestValues[(size_t) k] = latest[k];
        }
    }
};

void runLFOBank (std::vector<vesklib::LFO<float>>& bank,
                 const std::vector<mrv::LFOParameters>& parameters,
                 std::array<float, numLFOs>& latestValues,
                 std::vector<juce::AudioBuffer<float>>& outputs,
                 float bpm,
                 int numSamples) noexcept
{
    // Only as many LFOs run as the bank, parameters and buffers all hold, and never more than
    // four.
    const int count = juce::jmin ((int) bank.size(), (int) parameters.size(), (int) outputs.size(), numLFOs);

    std::array<bool, numLFOs> modulated {};
    std::array<int, numLFOs> source {};
    std::array<float*, numLFOs> out {};

    for (int k = 0; k < count; ++k)
    {
        const auto& p = parameters[(size_t) k];
        const int s = loadSource (p.rateModSource);
        modulated[(size_t) k] = isModulated (s, p.rateModDepth);
        // 1..4 names an LFO, so s - 1 indexes it; any other source leaves the rate unmodulated.
        source[(size_t) k] = s - 1;
        out[(size_t) k] = outputs[(size_t) k].getWritePointer (0);
    }

    // With no rate modulated, each LFO takes its rate once and runs on its own.
    if (count == numLFOs && numSamples > 0 && ! (modulated[0] || modulated[1] || modulated[2] || modulated[3]))
    {
        vesklib::LFO<float>* lfos[numLFOs];
        int waves[numLFOs];

        for (int k = 0; k < numLFOs; ++k)
        {
            const auto& p = parameters[(size_t) k];
            lfos[k] = &bank[(size_t) k];
            lfos[k]->setRate (p.isSynced, p.rateHz, p.syncedRateIndex, bpm);
            waves[k] = p.waveIndex;
        }

        LFOLanes::run (lfos, waves, out.data(), numSamples);

        // The block's last sample becomes each LFO's latest value; numSamples > 0 above keeps this
        // index valid.
        for (int k = 0; k < numLFOs; ++k)
            latestValues[(size_t) k] = out[(size_t) k][numSamples - 1];

        return;
    }

    // Fewer than four LFOs, an empty block or any modulated rate take this path.
    LFOLanes::runModulated (bank.data(), parameters.data(), modulated.data(), source.data(), latestValues, out.data(),
                            bpm, count, numSamples);
}

} // namespace engine
