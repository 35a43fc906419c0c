// Headless cost measurement of the Morvane engine.
//
// Runs the real processor on stereo noise and prints, per case, the CPU time of
// the processing thread divided by the audio time, the CPU nanoseconds per
// stereo sample frame and the heap allocations made inside processBlock. Then
// compares our filter and delay line with JUCE's StateVariableTPTFilter and
// DelayLine (linear) when their cutoff / delay changes every sample. Last, the
// editor: a quiet 50 ms refresh and whole-editor paints (EditorBench.cpp).
//
// Usage: MorvaneBench [--quick] [--seconds S] [--profile defaults|heavy [--block N]] [--editor]
//   --seconds S   audio per measured case (default 10; --quick uses 1)
//   --profile C   that case alone at 48 kHz (block N, default 512), for a profiler
//   --editor      the editor's part alone

#include "bench/EditorBench.h"
#include "processor/PluginProcessor.h"
#include "tests/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int numChannels = 2;
constexpr int blockSizes[] = { 1, 64, 512, 4096 };

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// The processor creates its preset folder and settings file in the user's
// library folder: keep the run away from the real home.
std::string makeTemporaryHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/morvane-bench-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::exit (1);
    }

    const auto config = pattern + "/config";
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    return pattern;
}

// A host transport at a fixed tempo, read once per block like a real host's.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        return info;
    }
};

//==============================================================================
// Parameter settings

void setParameter (MorvaneAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    else
        std::fprintf (stderr, "unknown parameter %s\n", id.toRawUTF8());
}

void setDefaults (MorvaneAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

// Every modulation target at full depth, its source spread over the four LFOs
// (an LFO's rate taken from the next LFO, never from itself), LFOs free at
// 20 Hz on the given wave (wave < 0: LFO k on wave k), jitters and resonances
// at 100 %, Effects_Mix 50 %, Delay_Feedback 90 %, delay synced.
// Returns the number of modulation targets set.
int setHeavy (MorvaneAudioProcessor& processor, int wave)
{
    setDefaults (processor);

    int targets = 0;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();

        if (id.endsWith ("_Mod_Source"))
        {
            int source = targets % 4 + 1;

            if (id.startsWith ("LFO_"))
                source = id.substring (4, 5).getIntValue() % 4 + 1;

            setParameter (processor, id, (float) source);
            ++targets;
        }
        else if (id.endsWith ("_Mod_Depth"))
        {
            setParameter (processor, id, 100.0f);
        }
    }

    for (int i = 0; i < 4; ++i)
    {
        const auto prefix = "LFO_" + juce::String (i + 1) + "_";
        setParameter (processor, prefix + "Rate", 20.0f);
        setParameter (processor, prefix + "Sync", 0.0f);
        setParameter (processor, prefix + "Wave", (float) (wave < 0 ? i : wave));
    }

    setParameter (processor, "Grain_Delay_Size_Jitter", 100.0f);
    setParameter (processor, "Grain_Delay_Speed_Jitter", 100.0f);
    setParameter (processor, "Grain_Delay_Amp_Jitter", 100.0f);
    setParameter (processor, "Buffer_Filter_Resonance", 100.0f);
    setParameter (processor, "grainDelay_Filter_Resonance", 100.0f);
    setParameter (processor, "Effects_Mix", 50.0f);
    setParameter (processor, "Delay_Feedback", 90.0f);
    setParameter (processor, "Delay_Sync", 1.0f);
    return targets;
}

//==============================================================================
// Processor runs

juce::AudioBuffer<float> makeNoise (int length, juce::int64 seed)
{
    juce::AudioBuffer<float> noise (numChannels, length);
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
        for (int n = 0; n < length; ++n)
            noise.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);

    return noise;
}

const juce::AudioBuffer<float>& noisePool()
{
    static const auto pool = makeNoise (1 << 16, 1234);
    return pool;
}

struct Result
{
    double cpuPerAudio = 0.0;     // mean over the measured audio
    double nsPerFrame = 0.0;      // mean
    double bestNsPerFrame = 0.0;  // fastest of the measured segments
    std::size_t allocations = 0;  // in every processBlock call, warm-up included
    int blocks = 0;
    float peak = 0.0f;
    bool finite = true;
};

Result runProcessor (bool heavy, int wave, double sampleRate, int blockSize, double seconds)
{
    MorvaneAudioProcessor processor;
    FixedPlayHead playHead;

    if (heavy)
        setHeavy (processor, wave);
    else
        setDefaults (processor);

    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto& pool = noisePool();
    const int poolLength = pool.getNumSamples();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    int poolPosition = 0;

    Result result;

    // One host block: next slice of noise in, the block processed, its output checked.
    const auto runBlock = [&]
    {
        for (int c = 0; c < numChannels; ++c)
        {
            float* out = buffer.getWritePointer (c);

            for (int done = 0, from = poolPosition; done < blockSize;)
            {
                const int count = std::min (blockSize - done, poolLength - from);
                std::memcpy (out + done, pool.getReadPointer (c, from), (size_t) count * sizeof (float));
                done += count;
                from = 0;
            }
        }

        poolPosition = (poolPosition + blockSize) % poolLength;

        {
            AllocationCounter counter;
            processor.processBlock (buffer, midi);
            result.allocations += counter.count();
        }

        ++result.blocks;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), blockSize);

            if (! std::isfinite (range.getStart()) || ! std::isfinite (range.getEnd()))
                result.finite = false;
            else
                result.peak = std::max ({ result.peak, -range.getStart(), range.getEnd() });
        }
    };

    // Warm-up: half a second, not timed (smoothers settle, caches fill).
    const int warmBlocks = std::max (1, (int) (0.5 * sampleRate) / blockSize);

    for (int i = 0; i < warmBlocks; ++i)
        runBlock();

    // Timed in segments of about a quarter of the run, so a busy moment on the
    // machine shows up as a spread between the mean and the best segment.
    const int totalBlocks = std::max (4, (int) (seconds * sampleRate) / blockSize);
    const int segments = 4;
    const int blocksPerSegment = totalBlocks / segments;
    double cpu = 0.0;
    double best = 1.0e30;

    for (int s = 0; s < segments; ++s)
    {
        const double start = threadCpuSeconds();

        for (int i = 0; i < blocksPerSegment; ++i)
            runBlock();

        const double elapsed = threadCpuSeconds() - start;
        cpu += elapsed;
        best = std::min (best, elapsed);
    }

    const double frames = (double) blocksPerSegment * segments * blockSize;
    result.cpuPerAudio = cpu / (frames / sampleRate);
    result.nsPerFrame = cpu * 1.0e9 / frames;
    result.bestNsPerFrame = best * 1.0e9 / ((double) blocksPerSegment * blockSize);

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return result;
}

void printHeader()
{
    std::printf ("%-26s %8s %6s  %10s %8s  %11s %11s  %11s %8s\n", "case", "rate", "block", "CPU/audio", "% core",
                 "ns/frame", "best seg", "allocs", "peak");
}

void printResult (const std::string& name, double sampleRate, int blockSize, const Result& r)
{
    std::printf ("%-26s %8.0f %6d  %10.5f %7.3f%%  %11.1f %11.1f  %11zu %8.3f%s\n", name.c_str(), sampleRate, blockSize,
                 r.cpuPerAudio, r.cpuPerAudio * 100.0, r.nsPerFrame, r.bestNsPerFrame, r.allocations, (double) r.peak,
                 r.finite ? "" : "  NON-FINITE OUTPUT");
    std::fflush (stdout);
}

//==============================================================================
// Object-level references: one channel of the same noise, block of 512.

// Best CPU time of each of two functions, run alternately so that a busy
// moment on the machine weighs on both alike.
template <typename Ours, typename Theirs>
std::pair<double, double> bestOfAlternating (int repeats, Ours&& ours, Theirs&& theirs)
{
    double bestOurs = 1.0e30, bestTheirs = 1.0e30;

    for (int i = 0; i < repeats; ++i)
    {
        double start = threadCpuSeconds();
        ours();
        bestOurs = std::min (bestOurs, threadCpuSeconds() - start);

        start = threadCpuSeconds();
        theirs();
        bestTheirs = std::min (bestTheirs, threadCpuSeconds() - start);
    }

    return { bestOurs, bestTheirs };
}

std::vector<float> monoNoise (int length)
{
    const auto& pool = noisePool();
    std::vector<float> v ((size_t) length);

    for (int n = 0; n < length; ++n)
        v[(size_t) n] = pool.getSample (0, n % pool.getNumSamples());

    return v;
}

constexpr int referenceBlock = 512;
constexpr int referenceRepeats = 5;

double compareFilters (double sampleRate, double seconds)
{
    juce::ScopedNoDenormals noDenormals;
    const int length = (int) (sampleRate * seconds);
    const auto input = monoNoise (length);

    // A sweep from 200 Hz to 8.2 kHz and back, a new cutoff every sample.
    std::vector<float> cutoff ((size_t) length);
    for (int n = 0; n < length; ++n)
        cutoff[(size_t) n] = 200.0f + 8000.0f * (0.5f + 0.5f * std::sin ((float) n * 0.001f));

    // Ours: low-pass, resonance 50 % (Q 2.875), cutoff from a per-sample control buffer.
    std::vector<float> ours;
    const auto runOurs = [&]
    {
        ours = input;
        vesklib::StateVariableFilter<float> filter;
        filter.prepare (sampleRate);

        for (int n = 0; n < length; n += referenceBlock)
            filter.process (ours.data() + n, cutoff.data() + n, std::min (referenceBlock, length - n), 0.5f,
                            vesklib::StateVariableFilter<float>::lowPass);
    };

    // JUCE: low-pass at the same Q, the cutoff set before every sample.
    std::vector<float> theirs;
    const auto runTheirs = [&]
    {
        theirs = input;
        juce::dsp::StateVariableTPTFilter<float> reference;
        reference.prepare ({ sampleRate, (juce::uint32) referenceBlock, 1 });
        reference.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        reference.setResonance (2.875f);

        for (int n = 0; n < length; ++n)
        {
            reference.setCutoffFrequency (cutoff[(size_t) n]);
            theirs[(size_t) n] = reference.processSample (0, theirs[(size_t) n]);
        }
    };

    const auto [oursTime, theirsTime] = bestOfAlternating (referenceRepeats, runOurs, runTheirs);
    const double ratio = oursTime / theirsTime;
    std::printf ("filter, new cutoff every sample, %6.0f Hz: ours %6.2f ns/sample, JUCE StateVariableTPTFilter %6.2f ns/sample, ours / theirs %.2f   (last outputs %+.4f %+.4f)\n",
                 sampleRate, oursTime * 1.0e9 / length, theirsTime * 1.0e9 / length, ratio,
                 (double) ours.back(), (double) theirs.back());
    return ratio;
}

double compareDelays (double sampleRate, double seconds)
{
    juce::ScopedNoDenormals noDenormals;
    const int length = (int) (sampleRate * seconds);
    const auto input = monoNoise (length);

    // 100 to 500 ms, a new delay every sample; feedback and mix 50 %.
    std::vector<float> timeMs ((size_t) length), feedback ((size_t) length, 0.5f), mix ((size_t) length, 0.5f);
    for (int n = 0; n < length; ++n)
        timeMs[(size_t) n] = 300.0f + 200.0f * std::sin ((float) n * 0.0001f);

    std::vector<float> ours;
    const auto runOurs = [&]
    {
        ours = input;
        vesklib::DelayLine<float> line;
        line.prepare (sampleRate);

        for (int n = 0; n < length; n += referenceBlock)
            line.process (ours.data() + n, timeMs.data() + n, feedback.data() + n, mix.data() + n,
                          std::min (referenceBlock, length - n));
    };

    // JUCE: linear interpolation, delay set every sample, the same feedback and a linear mix.
    std::vector<float> theirs;
    const auto runTheirs = [&]
    {
        theirs = input;
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference ((int) (sampleRate * 1.1));
        reference.prepare ({ sampleRate, (juce::uint32) referenceBlock, 1 });
        const float msToSamples = (float) sampleRate * 0.001f;
        float last = 0.0f;

        for (int n = 0; n < length; ++n)
        {
            const float x = theirs[(size_t) n];
            reference.setDelay (timeMs[(size_t) n] * msToSamples);
            reference.pushSample (0, x + feedback[(size_t) n] * last);
            last = reference.popSample (0);
            theirs[(size_t) n] = (1.0f - mix[(size_t) n]) * x + mix[(size_t) n] * last;
        }
    };

    const auto [oursTime, theirsTime] = bestOfAlternating (referenceRepeats, runOurs, runTheirs);
    const double ratio = oursTime / theirsTime;
    std::printf ("delay, new time every sample,     %6.0f Hz: ours %6.2f ns/sample, JUCE DelayLine (linear)      %6.2f ns/sample, ours / theirs %.2f   (last outputs %+.4f %+.4f)\n",
                 sampleRate, oursTime * 1.0e9 / length, theirsTime * 1.0e9 / length, ratio,
                 (double) ours.back(), (double) theirs.back());
    return ratio;
}

//==============================================================================

struct Options
{
    double seconds = 10.0;
    juce::String profile; // "defaults" or "heavy": that case alone at 48 kHz
    int profileBlock = 512;
    bool editorOnly = false;
};

Options parseOptions (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--quick")
        {
            options.seconds = 1.0;
        }
        else if (arg == "--seconds" && i + 1 < argc)
        {
            options.seconds = std::max (0.1, std::atof (argv[++i]));
        }
        else if (arg == "--editor")
        {
            options.editorOnly = true;
        }
        else if (arg == "--block" && i + 1 < argc)
        {
            options.profileBlock = juce::jlimit (1, 65536, std::atoi (argv[++i]));
        }
        else if (arg == "--profile" && i + 1 < argc && (std::strcmp (argv[i + 1], "defaults") == 0
                                                        || std::strcmp (argv[i + 1], "heavy") == 0))
        {
            options.profile = argv[++i];
        }
        else
        {
            std::printf ("usage: %s [--quick] [--seconds S] [--profile defaults|heavy [--block N]] [--editor]\n"
                         "  --quick       1 s of audio per case\n"
                         "  --seconds S   S s of audio per case (default 10)\n"
                         "  --profile C   only case C at 48 kHz (for a profiler run)\n"
                         "  --block N     its block size (default 512)\n"
                         "  --editor      only the editor's refresh and paints\n", argv[0]);
            std::exit (arg == "--help" || arg == "-h" ? 0 : 2);
        }
    }

    return options;
}

bool check (const char* what, bool met, const std::string& detail)
{
    std::printf ("  [%s] %-58s %s\n", met ? " met " : "MISSED", what, detail.c_str());
    return met;
}

std::string format (const char* pattern, double a, double b = 0.0)
{
    char text[160];
    std::snprintf (text, sizeof (text), pattern, a, b);
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parseOptions (argc, argv);
    const auto home = makeTemporaryHome();
    int exitCode = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInit;

        if (options.editorOnly)
        {
            const bool met = editorbench::run (options.seconds);
            juce::File (home).deleteRecursively();
            return met ? 0 : 1;
        }

        std::printf ("Morvane engine cost: stereo noise, %.1f s of audio per case after 0.5 s of warm-up,\n"
                     "CPU time of the processing thread (input copy and output check included).\n"
                     "ns/frame: per stereo sample frame. allocs: heap allocations inside processBlock, all blocks.\n"
                     "heavy: every modulation target at 100 %% depth from the 4 LFOs at 20 Hz, jitters and\n"
                     "resonances 100 %%, Effects_Mix 50 %%, Delay_Feedback 90 %%, Delay_Sync on.\n\n",
                     options.seconds);

        if (options.profile.isNotEmpty())
        {
            printHeader();
            const bool heavy = options.profile == "heavy";
            printResult (options.profile.toStdString(), 48000.0, options.profileBlock,
                         runProcessor (heavy, -1, 48000.0, options.profileBlock, options.seconds));
            juce::File (home).deleteRecursively();
            return 0;
        }

        {
            MorvaneAudioProcessor probe;
            std::printf ("modulation targets in the heavy case: %d\n\n", setHeavy (probe, -1));
        }

        // results[rate][heavy][block index]
        Result results[2][2][4];
        const double rates[] = { 48000.0, 96000.0 };
        std::size_t totalAllocations = 0;
        bool allFinite = true;
        float peak = 0.0f;

        const auto note = [&] (const Result& r)
        {
            totalAllocations += r.allocations;
            allFinite = allFinite && r.finite;
            peak = std::max (peak, r.peak);
        };

        printHeader();

        for (int ri = 0; ri < 2; ++ri)
        {
            for (int heavy = 0; heavy < 2; ++heavy)
            {
                for (int bi = 0; bi < 4; ++bi)
                {
                    auto& r = results[ri][heavy][bi];
                    r = runProcessor (heavy != 0, -1, rates[ri], blockSizes[bi], options.seconds);
                    note (r);
                    printResult (heavy != 0 ? "heavy (LFO k on wave k)" : "defaults", rates[ri], blockSizes[bi], r);
                }
            }

            std::printf ("\n");
        }

        static const char* waveNames[] = { "sine", "square", "saw up", "saw down", "triangle", "steps", "random steps" };
        double worstWaveCpu = 0.0;

        for (int wave = 0; wave < vesklib::LFO<float>::numWaves; ++wave)
        {
            const auto r = runProcessor (true, wave, 48000.0, 512, options.seconds);
            note (r);
            worstWaveCpu = std::max (worstWaveCpu, r.cpuPerAudio);
            printResult ("heavy, wave " + std::to_string (wave) + " " + waveNames[wave], 48000.0, 512, r);
        }

        std::printf ("\nReferences (one channel of the same noise, best of %d runs, %.1f s each):\n", referenceRepeats,
                     options.seconds);

        for (double rate : rates)
        {
            compareFilters (rate, options.seconds);
            compareDelays (rate, options.seconds);
        }

        // Targets, at 48 kHz unless said otherwise.
        const auto& heavy512 = results[0][1][2];
        const auto& defaults512 = results[0][0][2];
        std::printf ("\nTargets:\n");
        bool met = true;
        met &= check ("heavy, block 512: CPU/audio <= 0.03", heavy512.cpuPerAudio <= 0.03,
                      format ("%.5f", heavy512.cpuPerAudio));
        met &= check ("heavy, block 512, every wave: CPU/audio <= 0.03", worstWaveCpu <= 0.03,
                      format ("worst %.5f", worstWaveCpu));
        met &= check ("defaults, block 512: CPU/audio <= 0.015", defaults512.cpuPerAudio <= 0.015,
                      format ("%.5f", defaults512.cpuPerAudio));

        for (int ri = 0; ri < 2; ++ri)
        {
            for (int heavy = 0; heavy < 2; ++heavy)
            {
                const double ratio = results[ri][heavy][1].nsPerFrame / results[ri][heavy][2].nsPerFrame;
                const auto what = std::string (heavy != 0 ? "heavy" : "defaults") + ", "
                                  + (ri == 0 ? "48" : "96") + " kHz: ns/frame block 64 <= 1.5 x block 512";
                met &= check (what.c_str(), ratio <= 1.5, format ("x %.2f", ratio));
            }
        }

        met &= check ("heap allocations per block: 0", totalAllocations == 0,
                      format ("%.0f in all blocks", (double) totalAllocations));
        met &= check ("every output sample finite", allFinite, format ("peak |x| %.3f", (double) peak));

        for (int heavy = 0; heavy < 2; ++heavy)
            std::printf ("  (block 1, %s, 48 kHz: %.1f ns/frame = x %.1f block 512)\n", heavy != 0 ? "heavy" : "defaults",
                         results[0][heavy][0].nsPerFrame, results[0][heavy][0].nsPerFrame / results[0][heavy][2].nsPerFrame);

        met &= editorbench::run (options.seconds);

        exitCode = met ? 0 : 1;
    }

    juce::File (home).deleteRecursively();
    return exitCode;
}
