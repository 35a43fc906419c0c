// Headless cost measurement of the Morvane engine.
//
// Runs the real processor on stereo noise and prints, per case, the CPU time of the processing
// thread divided by the audio time, the CPU nanoseconds per stereo sample frame and the heap
// allocations made inside processBlock. Beside each case runs the engine as it was before its
// cost was halved (ReferenceEngine, a frozen copy reading the same parameters), and the cost is
// printed as a ratio to it. The cases of a rate are timed in short segments taken in turn, round
// after round, and every ratio is the median of its per-round ratios: a busy moment on a shared
// machine weighs on both sides of a ratio alike, so the ratios hold where absolute figures move.
// Our filter and delay line are also timed against JUCE's StateVariableTPTFilter and DelayLine.
// Last, the editor: a quiet 50 ms refresh and whole-editor paints (EditorBench.cpp). Apart, the
// built VST3's wrapper with automation on all its MIDI-controller parameters (Vst3AutomationBench.cpp),
// and the listing of large preset folders (PresetBench.cpp).
//
// Usage: MorvaneBench [--quick] [--seconds S] [--profile defaults|heavy [--block N] [--before]] [--editor] [--automation] [--presets]
//   --seconds S   audio per measured case (default 10; --quick uses 2)
//   --profile C   that case alone at 48 kHz (block N, default 512), for a profiler
//   --before      with --profile: the engine as it was before
//   --editor      the editor's part alone
//   --automation  the built VST3 with automation on its MIDI-controller parameters, alone
//   --presets     the listing of 10,000 and 100,000 presets alone

#include "bench/BenchTools.h"
#include "bench/EditorBench.h"
#include "bench/PresetBench.h"
#include "bench/RealtimeBench.h"
#include "bench/Vst3AutomationBench.h"
#include "bench/ReferenceEngine.h"
#include "engine/FilterPairs.h"
#include "processor/FactoryBankInstaller.h"
#include "processor/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
using benchtools::setParameter;
using benchtools::threadCpuSeconds;

constexpr int numChannels = 2;
constexpr int blockSizes[] = { 1, 64, 512, 4096 };
constexpr int rounds = 8;

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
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

    // The home's preset folder counts as offered the factory bank, so every processor starts at the defaults.
    mrv::SettingsFile settings ({}, nullptr);
    mrv::FactoryBankInstaller::offerBank ({}, settings, juce::File (config).getChildFile ("Audio/Presets/Tarnwick/Morvane"));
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
// Inputs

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

// Copies the next numSamples of the looping noise pool into both channels.
void nextNoise (float* const* channels, int numSamples, int& poolPosition)
{
    const auto& pool = noisePool();
    const int poolLength = pool.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        for (int done = 0, from = poolPosition; done < numSamples;)
        {
            const int count = std::min (numSamples - done, poolLength - from);
            std::memcpy (channels[c] + done, pool.getReadPointer (c, from), (size_t) count * sizeof (float));
            done += count;
            from = 0;
        }
    }

    poolPosition = (poolPosition + numSamples) % poolLength;
}

// A cutoff sweep from 200 Hz to 8.2 kHz and back, and a delay time from 100 to 500 ms.
float sweptCutoff (int n, float phaseOffset) { return 200.0f + 8000.0f * (0.5f + 0.5f * std::sin ((float) n * 0.001f + phaseOffset)); }
float sweptDelayMs (int n) { return 300.0f + 200.0f * std::sin ((float) n * 0.0001f); }

//==============================================================================
// Runs measured in segments

// Something that processes stereo frames and is timed a segment at a time.
struct Runner
{
    virtual ~Runner() = default;
    // Processes about numFrames frames (whole blocks) and returns the frames processed.
    virtual int run (int numFrames) = 0;

    double timeSegment (int numFrames)
    {
        const double start = threadCpuSeconds();
        const int frames = run (numFrames);
        const double seconds = threadCpuSeconds() - start;
        const double ns = seconds * 1.0e9 / (double) frames;
        nsPerFrame.push_back (ns);
        cpuSeconds += seconds;
        framesTimed += frames;
        return ns;
    }

    std::vector<double> nsPerFrame;   // per segment
    double cpuSeconds = 0.0;
    double framesTimed = 0.0;
};

// The real processor (or, before, the engine as it was, reading the processor's parameters) on
// the noise, block by block, with its output checked.
struct EngineRunner : Runner
{
    // seeded: the grain regenerations draw from one seeded generator rather than each from a
    // generator seeded from the clock, to show what reading the clock costs.
    EngineRunner (bool heavy, int wave, double rate, int block, bool before = false, bool seeded = false)
        : sampleRate (rate), blockSize (block)
    {
        if (heavy)
            setHeavy (processor, wave);
        else
            setDefaults (processor);

        if (seeded)
            for (auto& cloud : processor.grainClouds)
                cloud.seedRegenerations (1);

        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);

        if (before)
        {
            earlier = std::make_unique<ReferenceEngine> (processor);
            earlier->prepareToPlay (sampleRate, blockSize);
        }
        else
        {
            processor.prepareToPlay (sampleRate, blockSize);
        }

        buffer.setSize (numChannels, blockSize);
    }

    ~EngineRunner() override
    {
        processor.releaseResources();
        processor.setPlayHead (nullptr);
    }

    int run (int numFrames) override
    {
        const int blocks = std::max (1, numFrames / blockSize);

        for (int i = 0; i < blocks; ++i)
        {
            nextNoise (buffer.getArrayOfWritePointers(), blockSize, poolPosition);

            {
                AllocationCounter counter;

                if (earlier != nullptr)
                    earlier->processBlock (buffer, &playHead);
                else
                    processor.processBlock (buffer, midi);

                allocations += counter.count();
            }

            for (int c = 0; c < numChannels; ++c)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), blockSize);

                if (! std::isfinite (range.getStart()) || ! std::isfinite (range.getEnd()))
                    finite = false;
                else
                    peak = std::max ({ peak, -range.getStart(), range.getEnd() });
            }
        }

        return blocks * blockSize;
    }

    double cpuPerAudio() const { return cpuSeconds / (framesTimed / sampleRate); }
    double meanNsPerFrame() const { return cpuSeconds * 1.0e9 / framesTimed; }

    MorvaneAudioProcessor processor;
    FixedPlayHead playHead;
    std::unique_ptr<ReferenceEngine> earlier;
    const double sampleRate;
    const int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int poolPosition = 0;
    std::size_t allocations = 0;
    float peak = 0.0f;
    bool finite = true;
};

// Warms every runner up (half a second of audio, not timed), then times them in turn, round
// after round, each segment about seconds / rounds of audio.
void measureInTurn (const std::vector<Runner*>& runners, double sampleRate, double seconds)
{
    const int warmFrames = (int) (0.5 * sampleRate);
    const int segmentFrames = std::max (1, (int) (seconds * sampleRate / rounds));

    for (auto* r : runners)
        r->run (warmFrames);

    for (int round = 0; round < rounds; ++round)
        for (auto* r : runners)
            r->timeSegment (segmentFrames);
}

// Median over the rounds of a's cost per frame divided by b's.
double medianRatio (const Runner& a, const Runner& b)
{
    std::vector<double> ratios;

    for (size_t i = 0; i < a.nsPerFrame.size() && i < b.nsPerFrame.size(); ++i)
        ratios.push_back (a.nsPerFrame[i] / b.nsPerFrame[i]);

    return median (ratios);
}

void printHeader()
{
    std::printf ("%-26s %7s %6s  %10s %8s  %9s %10s %9s  %7s %8s\n", "case", "rate", "block", "CPU/audio", "% core",
                 "ns/frame", "before", "x before", "allocs", "peak");
}

// A case's figures; before, where given, is the same case on the engine as it was.
void printResult (const std::string& name, const EngineRunner& r, const EngineRunner* before)
{
    std::printf ("%-26s %7.0f %6d  %10.5f %7.3f%%  %9.1f ", name.c_str(), r.sampleRate, r.blockSize,
                 r.cpuPerAudio(), r.cpuPerAudio() * 100.0, r.meanNsPerFrame());

    if (before != nullptr)
        std::printf ("%10.1f %9.3f", before->meanNsPerFrame(), medianRatio (r, *before));
    else
        std::printf ("%10s %9s", "", "");

    std::printf ("  %7zu %8.3f%s\n", r.allocations, (double) r.peak, r.finite ? "" : "  NON-FINITE OUTPUT");
    std::fflush (stdout);
}

//==============================================================================
// Our filter and delay line against JUCE's, stereo, the cutoff and delay changed every sample.

// Runs two functions alternately and returns the median of the per-round ratios of their times.
double alternatingRatio (int repeats, const std::function<void()>& ours, const std::function<void()>& theirs,
                         double& oursSeconds, double& theirsSeconds)
{
    std::vector<double> ratios, oursTimes, theirsTimes;

    for (int i = 0; i < repeats; ++i)
    {
        double start = threadCpuSeconds();
        ours();
        const double a = threadCpuSeconds() - start;

        start = threadCpuSeconds();
        theirs();
        const double b = threadCpuSeconds() - start;

        ratios.push_back (a / b);
        oursTimes.push_back (a);
        theirsTimes.push_back (b);
    }

    oursSeconds = median (oursTimes);
    theirsSeconds = median (theirsTimes);
    return median (ratios);
}

constexpr int objectBlock = 512;
constexpr int objectRepeats = 9;

struct StereoSignal
{
    explicit StereoSignal (int numFrames) : length (numFrames), input (numChannels, numFrames), work (numChannels, numFrames)
    {
        int position = 0;
        nextNoise (input.getArrayOfWritePointers(), numFrames, position);
    }

    void restart() { work.makeCopyOf (input, true); }

    const int length;
    juce::AudioBuffer<float> input, work;
};

// The engine's filter stage: both effects' filter pairs side by side, each pair with a cutoff buffer
// of its own (the grain filters' sweep runs a quarter cycle behind), low-pass at resonance 50 %
// (Q 2.875).
// JUCE: one stereo filter per effect, its cutoff set every sample. Per channel and sample.
double compareFilters (double sampleRate, double seconds)
{
    juce::ScopedNoDenormals noDenormals;
    StereoSignal repeat ((int) (sampleRate * seconds)), grains ((int) (sampleRate * seconds));
    const int length = repeat.length;

    std::vector<float> cutoffA ((size_t) length), cutoffB ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        cutoffA[(size_t) n] = sweptCutoff (n, 0.0f);
        cutoffB[(size_t) n] = sweptCutoff (n, 1.5707963f);
    }

    const auto runOurs = [&]
    {
        repeat.restart();
        grains.restart();
        std::vector<vesklib::StateVariableFilter<float>> filters (2 * numChannels);

        for (auto& f : filters)
            f.prepare (sampleRate);

        for (int n = 0; n < length; n += objectBlock)
        {
            const int count = std::min (objectBlock, length - n);
            const engine::FilterPair a { { &filters[0], &filters[1] },
                                         { repeat.work.getWritePointer (0, n), repeat.work.getWritePointer (1, n) },
                                         cutoffA.data() + n, 0.5f, vesklib::StateVariableFilter<float>::lowPass };
            const engine::FilterPair b { { &filters[2], &filters[3] },
                                         { grains.work.getWritePointer (0, n), grains.work.getWritePointer (1, n) },
                                         cutoffB.data() + n, 0.5f, vesklib::StateVariableFilter<float>::lowPass };
            engine::runFilterPairs (a, &b, count);
        }
    };

    const auto runTheirs = [&]
    {
        repeat.restart();
        grains.restart();
        juce::dsp::StateVariableTPTFilter<float> a, b;

        for (auto* f : { &a, &b })
        {
            f->prepare ({ sampleRate, (juce::uint32) objectBlock, (juce::uint32) numChannels });
            f->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            f->setResonance (2.875f);
        }

        auto* const* x = repeat.work.getArrayOfWritePointers();
        auto* const* y = grains.work.getArrayOfWritePointers();

        for (int n = 0; n < length; ++n)
        {
            a.setCutoffFrequency (cutoffA[(size_t) n]);

            for (int c = 0; c < numChannels; ++c)
                x[c][n] = a.processSample (c, x[c][n]);

            b.setCutoffFrequency (cutoffB[(size_t) n]);

            for (int c = 0; c < numChannels; ++c)
                y[c][n] = b.processSample (c, y[c][n]);
        }
    };

    double oursSeconds = 0.0, theirsSeconds = 0.0;
    const double ratio = alternatingRatio (objectRepeats, runOurs, runTheirs, oursSeconds, theirsSeconds);
    const double channelSamples = 2.0 * numChannels * length;
    std::printf ("filters, new cutoff every sample, %6.0f Hz: ours %6.2f ns, JUCE StateVariableTPTFilter %6.2f ns per channel-sample, ours / theirs %.2f\n",
                 sampleRate, oursSeconds * 1.0e9 / channelSamples, theirsSeconds * 1.0e9 / channelSamples, ratio);
    return ratio;
}

// The engine's delay stage: the two channels' lines as a pair, one time buffer, feedback and mix 50 %.
// JUCE: one stereo DelayLine (linear), the delay set every sample, the same feedback and a linear
// mix. Per channel and sample.
double compareDelays (double sampleRate, double seconds)
{
    juce::ScopedNoDenormals noDenormals;
    StereoSignal signal ((int) (sampleRate * seconds));
    const int length = signal.length;

    std::vector<float> timeMs ((size_t) length), feedback ((size_t) length, 0.5f), mix ((size_t) length, 0.5f);
    for (int n = 0; n < length; ++n)
        timeMs[(size_t) n] = sweptDelayMs (n);

    const auto runOurs = [&]
    {
        signal.restart();
        std::vector<vesklib::DelayLine<float>> lines (numChannels);

        for (auto& line : lines)
            line.prepare (sampleRate);

        for (int n = 0; n < length; n += objectBlock)
            vesklib::DelayLine<float>::processPair (lines[0], lines[1], signal.work.getWritePointer (0, n),
                                                    signal.work.getWritePointer (1, n), timeMs.data() + n,
                                                    feedback.data() + n, mix.data() + n, std::min (objectBlock, length - n));
    };

    const auto runTheirs = [&]
    {
        signal.restart();
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line ((int) (sampleRate * 1.1));
        line.prepare ({ sampleRate, (juce::uint32) objectBlock, (juce::uint32) numChannels });
        const float msToSamples = (float) sampleRate * 0.001f;
        float last[numChannels] {};
        auto* const* x = signal.work.getArrayOfWritePointers();

        for (int n = 0; n < length; ++n)
        {
            line.setDelay (timeMs[(size_t) n] * msToSamples);

            for (int c = 0; c < numChannels; ++c)
            {
                const float in = x[c][n];
                line.pushSample (c, in + feedback[(size_t) n] * last[c]);
                last[c] = line.popSample (c);
                x[c][n] = (1.0f - mix[(size_t) n]) * in + mix[(size_t) n] * last[c];
            }
        }
    };

    double oursSeconds = 0.0, theirsSeconds = 0.0;
    const double ratio = alternatingRatio (objectRepeats, runOurs, runTheirs, oursSeconds, theirsSeconds);
    const double channelSamples = (double) numChannels * length;
    std::printf ("delays, new time every sample,    %6.0f Hz: ours %6.2f ns, JUCE DelayLine (linear)     %6.2f ns per channel-sample, ours / theirs %.2f\n",
                 sampleRate, oursSeconds * 1.0e9 / channelSamples, theirsSeconds * 1.0e9 / channelSamples, ratio);
    return ratio;
}

//==============================================================================

struct Options
{
    double seconds = 10.0;
    juce::String profile; // "defaults" or "heavy": that case alone at 48 kHz
    int profileBlock = 512;
    bool before = false;  // with profile: the engine as it was
    bool editorOnly = false;
    bool automationOnly = false;
    bool presetsOnly = false;
    bool realtimeOnly = false;
};

Options parseOptions (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--quick")
        {
            options.seconds = 2.0;
        }
        else if (arg == "--seconds" && i + 1 < argc)
        {
            options.seconds = std::max (0.1, std::atof (argv[++i]));
        }
        else if (arg == "--editor")
        {
            options.editorOnly = true;
        }
        else if (arg == "--automation")
        {
            options.automationOnly = true;
        }
        else if (arg == "--presets")
        {
            options.presetsOnly = true;
        }
        else if (arg == "--realtime")
        {
            options.realtimeOnly = true;
        }
        else if (arg == "--before")
        {
            options.before = true;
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
            std::printf ("usage: %s [--quick] [--seconds S] [--profile defaults|heavy [--block N] [--before]] [--editor] [--automation] [--presets]\n"
                         "  --quick       2 s of audio per case\n"
                         "  --seconds S   S s of audio per case (default 10)\n"
                         "  --profile C   only case C at 48 kHz (for a profiler run)\n"
                         "  --block N     its block size (default 512)\n"
                         "  --before      with --profile: the engine as it was before\n"
                         "  --editor      only the editor's refresh and paints\n"
                         "  --automation  only the built VST3 with automation on its MIDI-controller parameters\n"
                         "  --presets     only the listing of 10,000 and 100,000 presets\n", argv[0]);
            std::exit (arg == "--help" || arg == "-h" ? 0 : 2);
        }
    }

    return options;
}

bool check (const char* what, bool met, const std::string& detail)
{
    std::printf ("  [%s] %-62s %s\n", met ? " met " : "MISSED", what, detail.c_str());
    return met;
}

std::string format (const char* pattern, double a, double b = 0.0, double c = 0.0)
{
    char text[200];
    std::snprintf (text, sizeof (text), pattern, a, b, c);
    return text;
}

// One rate's cases: defaults and heavy at every block size, each beside the same case on the
// engine as it was, and (at 48 kHz) the heavy case on each single wave; all timed in turn.
struct RateResults
{
    double sampleRate;
    std::vector<std::unique_ptr<EngineRunner>> cases[2], before[2];  // [heavy][block index]
    std::vector<std::unique_ptr<EngineRunner>> waves;
    std::vector<std::unique_ptr<EngineRunner>> seeded;                // heavy, blocks 1, 64 and 512

    static size_t indexOf (int blockSize)
    {
        return (size_t) (std::find (std::begin (blockSizes), std::end (blockSizes), blockSize) - std::begin (blockSizes));
    }

    const EngineRunner& at (bool heavy, int blockSize) const { return *cases[heavy ? 1 : 0][indexOf (blockSize)]; }
    const EngineRunner& beforeAt (bool heavy, int blockSize) const { return *before[heavy ? 1 : 0][indexOf (blockSize)]; }
};

RateResults measureRate (double sampleRate, double seconds, bool withWaves)
{
    RateResults results;
    results.sampleRate = sampleRate;
    std::vector<Runner*> runners;

    for (int heavy = 0; heavy < 2; ++heavy)
    {
        for (int block : blockSizes)
        {
            results.cases[heavy].push_back (std::make_unique<EngineRunner> (heavy != 0, -1, sampleRate, block));
            results.before[heavy].push_back (std::make_unique<EngineRunner> (heavy != 0, -1, sampleRate, block, true));
            runners.push_back (results.cases[heavy].back().get());
            runners.push_back (results.before[heavy].back().get());
        }
    }

    if (withWaves)
    {
        for (int wave = 0; wave < vesklib::LFO<float>::numWaves; ++wave)
        {
            results.waves.push_back (std::make_unique<EngineRunner> (true, wave, sampleRate, 512));
            runners.push_back (results.waves.back().get());
        }

        for (int block : { 1, 64, 512 })
        {
            results.seeded.push_back (std::make_unique<EngineRunner> (true, -1, sampleRate, block, false, true));
            runners.push_back (results.seeded.back().get());
        }
    }

    measureInTurn (runners, sampleRate, seconds);

    for (int heavy = 0; heavy < 2; ++heavy)
        for (size_t i = 0; i < results.cases[heavy].size(); ++i)
            printResult (heavy != 0 ? "heavy (LFO k on wave k)" : "defaults", *results.cases[heavy][i],
                         results.before[heavy][i].get());

    static const char* waveNames[] = { "sine", "square", "saw up", "saw down", "triangle", "steps", "random steps" };

    for (size_t wave = 0; wave < results.waves.size(); ++wave)
        printResult ("heavy, wave " + std::to_string (wave) + " " + waveNames[wave], *results.waves[wave], nullptr);

    for (const auto& r : results.seeded)
        printResult ("heavy, seeded regenerations", *r, nullptr);

    std::printf ("\n");
    return results;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parseOptions (argc, argv);
    const auto home = makeTemporaryHome();
    int exitCode = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInit;

        if (options.automationOnly)
        {
            const bool ran = automationbench::run();
            juce::File (home).deleteRecursively();
            return ran ? 0 : 1;
        }

        if (options.editorOnly)
        {
            const bool met = editorbench::run (options.seconds);
            juce::File (home).deleteRecursively();
            return met ? 0 : 1;
        }

        if (options.realtimeOnly)
        {
            const bool met = realtimebench::run();
            juce::File (home).deleteRecursively();
            return met ? 0 : 1;
        }

        if (options.presetsOnly)
        {
            const bool met = presetbench::run();
            juce::File (home).deleteRecursively();
            return met ? 0 : 1;
        }

        if (options.profile.isNotEmpty())
        {
            printHeader();
            EngineRunner runner (options.profile == "heavy", -1, 48000.0, options.profileBlock, options.before);
            measureInTurn ({ &runner }, 48000.0, options.seconds);
            printResult (options.profile.toStdString() + (options.before ? ", before" : ""), runner, nullptr);
            juce::File (home).deleteRecursively();
            return 0;
        }

        std::printf ("Morvane engine cost: stereo noise, %.1f s of audio per case after 0.5 s of warm-up, timed in\n"
                     "%d rounds of segments, the cases of a rate taken in turn. CPU time of the processing thread,\n"
                     "input copy and output check included. ns/frame: per stereo sample frame (mean). before: the\n"
                     "same case on the engine as it was before its cost was halved; x before: the median over the\n"
                     "rounds of the ratio of the two. allocs: heap allocations inside processBlock.\n"
                     "heavy: every modulation target at 100 %% depth from the 4 LFOs at 20 Hz, jitters and\n"
                     "resonances 100 %%, Effects_Mix 50 %%, Delay_Feedback 90 %%, Delay_Sync on.\n\n",
                     options.seconds, rounds);

        printHeader();
        const auto at48 = measureRate (48000.0, options.seconds, true);
        const auto at96 = measureRate (96000.0, options.seconds, false);

        std::size_t totalAllocations = 0;
        bool allFinite = true;
        float peak = 0.0f;
        double worstWaveCpu = 0.0;

        for (const auto* results : { &at48, &at96 })
        {
            for (const auto& set : results->cases)
            {
                for (const auto& r : set)
                {
                    totalAllocations += r->allocations;
                    allFinite = allFinite && r->finite;
                    peak = std::max (peak, r->peak);
                }
            }

            for (const auto& r : results->waves)
            {
                totalAllocations += r->allocations;
                allFinite = allFinite && r->finite;
                peak = std::max (peak, r->peak);
                worstWaveCpu = std::max (worstWaveCpu, r->cpuPerAudio());
            }
        }

        std::printf ("Our objects against JUCE's, stereo (median of %d alternating runs, %.1f s of audio each):\n", objectRepeats, options.seconds / 2.0);
        double filterRatio = 0.0, delayRatio = 0.0;

        for (double rate : { 48000.0, 96000.0 })
        {
            filterRatio = std::max (filterRatio, compareFilters (rate, options.seconds / 2.0));
            delayRatio = std::max (delayRatio, compareDelays (rate, options.seconds / 2.0));
        }

        // Targets, at 48 kHz unless said otherwise.
        const auto& heavy512 = at48.at (true, 512);
        const auto& defaults512 = at48.at (false, 512);
        const double defaultsRatio = medianRatio (defaults512, at48.beforeAt (false, 512));
        const double heavyRatio = medianRatio (heavy512, at48.beforeAt (true, 512));
        const double block1 = medianRatio (at48.at (true, 1), heavy512);
        const double block64 = medianRatio (at48.at (true, 64), heavy512);

        std::printf ("\nTargets:\n");
        bool met = true;
        met &= check ("defaults, block 512: cost <= 0.5 x before", defaultsRatio <= 0.5, format ("x %.3f", defaultsRatio));
        met &= check ("heavy, block 512: cost <= 0.5 x before", heavyRatio <= 0.5, format ("x %.3f", heavyRatio));
        met &= check ("heavy: block 1 per frame <= 2.5 x block 512", block1 <= 2.5, format ("x %.2f", block1));
        met &= check ("heavy: block 64 per frame <= 1.2 x block 512", block64 <= 1.2, format ("x %.2f", block64));
        met &= check ("filter, cutoff every sample: <= 1.0 x JUCE per channel-sample", filterRatio <= 1.0,
                      format ("x %.2f (worse of 48 and 96 kHz)", filterRatio));
        met &= check ("delay line, time every sample: <= 1.0 x JUCE per channel-sample", delayRatio <= 1.0,
                      format ("x %.2f (worse of 48 and 96 kHz)", delayRatio));
        met &= check ("heavy, block 512: CPU/audio <= 0.03", heavy512.cpuPerAudio() <= 0.03, format ("%.5f", heavy512.cpuPerAudio()));
        met &= check ("heavy, block 512, every wave: CPU/audio <= 0.03", worstWaveCpu <= 0.03, format ("worst %.5f", worstWaveCpu));
        met &= check ("defaults, block 512: CPU/audio <= 0.015", defaults512.cpuPerAudio() <= 0.015,
                      format ("%.5f", defaults512.cpuPerAudio()));
        met &= check ("heap allocations per block: 0", totalAllocations == 0, format ("%.0f in all blocks", (double) totalAllocations));
        met &= check ("every output sample finite", allFinite, format ("peak |x| %.3f", (double) peak));

        for (const auto* results : { &at48, &at96 })
            for (int heavy = 0; heavy < 2; ++heavy)
            {
                const auto ofBlock512 = [&] (int block, bool before)
                {
                    return before ? medianRatio (results->beforeAt (heavy != 0, block), results->beforeAt (heavy != 0, 512))
                                  : medianRatio (results->at (heavy != 0, block), results->at (heavy != 0, 512));
                };

                std::printf ("  (%s, %.0f kHz, per frame: block 1 x %.2f, block 64 x %.2f, block 4096 x %.2f of block 512;"
                             " before: x %.2f, x %.2f, x %.2f)\n",
                             heavy != 0 ? "heavy   " : "defaults", results->sampleRate / 1000.0,
                             ofBlock512 (1, false), ofBlock512 (64, false), ofBlock512 (4096, false),
                             ofBlock512 (1, true), ofBlock512 (64, true), ofBlock512 (4096, true));
            }

        if (at48.seeded.size() == 3)
            std::printf ("  (heavy, 48 kHz, grain regenerations from one seeded generator instead of one seeded from the\n"
                         "   clock each time: block 1 x %.2f, block 64 x %.2f of block 512)\n",
                         medianRatio (*at48.seeded[0], *at48.seeded[2]), medianRatio (*at48.seeded[1], *at48.seeded[2]));

        met &= editorbench::run (options.seconds);
        met &= realtimebench::run();

        exitCode = met ? 0 : 1;
    }

    juce::File (home).deleteRecursively();
    return exitCode;
}
