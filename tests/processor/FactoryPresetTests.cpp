#include <gtest/gtest.h>

#include "editor/Palette.h"
#include "editor/PresetsComponent.h"
#include "processor/ModulationTargets.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "processor/RandomManager.h"
#include "tests/support/AudioRunSupport.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/FactoryBank.h"
#include "tests/support/Loudness.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/ProgramSignals.h"
#include "tests/support/SanitizerBuild.h"
#include "tests/support/StateTestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

// The factory presets in resources/presets/: their files, their loading and how
// they sound on a drum loop and a pad.

using namespace statetest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::File bankFolder()
{
    return juce::File (MORVANE_SOURCE_DIR).getChildFile ("resources").getChildFile ("presets");
}

juce::StringArray bankNames()
{
    return mrv::PresetReader::listPresetNames (bankFolder());
}

/** Every PARAM of a preset file, by ID, as the text it holds. */
std::map<juce::String, juce::String> paramsOf (const juce::File& file)
{
    std::map<juce::String, juce::String> params;
    juce::String text;

    if (! mrv::PresetReader::readText (file, text))
        return params;

    const auto tree = mrv::PresetReader::parseText (text);

    for (const auto& child : tree)
        params[child["id"].toString()] = child["value"].toString();

    return params;
}

/** Sets the table's values, as the knobs would, on a processor that starts from the defaults. */
void apply (MorvaneAudioProcessor& processor, const factorybank::Preset& preset)
{
    for (const auto& s : preset.settings)
    {
        auto* p = processor.apvts.getParameter (s.id);
        ASSERT_NE (p, nullptr) << preset.name << ": " << s.id;
        p->setValueNotifyingHost (p->convertTo0to1 (s.value));
        EXPECT_NEAR (value (processor, s.id), s.value, p->getNormalisableRange().interval) << preset.name << ": " << s.id;
    }
}

/** The table's preset as the presets bar writes it, into file. */
void writeFromTable (const factorybank::Preset& preset, const juce::File& file)
{
    // A processor opening on no preset starts from the defaults, its parameters in creation order by ID.
    removePresetFolders();
    MorvaneAudioProcessor processor;
    ASSERT_EQ (processor.getCurrentPresetName(), "INIT");
    apply (processor, preset);
    ASSERT_TRUE (processor.writePresetFile (file)) << file.getFullPathName();
}

/** Each parameter's value as the file gives it equals what the processor holds. */
void expectHoldsFile (MorvaneAudioProcessor& processor, const juce::File& file, const juce::String& context)
{
    const auto params = paramsOf (file);
    ASSERT_EQ (params.size(), 70u) << context;

    for (const auto& [id, text] : params)
        EXPECT_EQ (value (processor, id), (float) text.getDoubleValue()) << context << ": " << id;
}

//==============================================================================
struct Render
{
    juce::AudioBuffer<float> output; // the input's length, then the tail rendered
    int inputLength = 0;
    double secondsToSilence = -1.0; // after the input ends; negative when it never fell silent
};

constexpr float silenceLevel = 0.001f; // -60 dBFS
constexpr int quietSeconds = 2;        // silence counts once it lasts this long
constexpr int tailLimitSeconds = 30;

/** The named preset of the test's preset folder on input, in blocks of 512 at the rate (48 kHz unless
    given); with followTail, silence after it until the output has stayed below -60 dBFS for two seconds,
    for at most 32 s. withoutModulation sets every modulation depth to 0. */
Render render (const juce::String& name, const juce::AudioBuffer<float>& input, bool followTail,
               double rate = sampleRate, bool withoutModulation = false)
{
    MorvaneAudioProcessor processor;
    EXPECT_TRUE (processor.loadPreset (name)) << name;

    if (withoutModulation)
        for (const auto& id : allIDs (processor))
            if (id.endsWith ("_Mod_Depth"))
                setRaw (processor, id, 0.0f);

    processor.prepareToPlay (rate, blockSize);

    Render r;
    r.inputLength = input.getNumSamples();
    const int maxTail = followTail ? (int) rate * (tailLimitSeconds + quietSeconds) : 0;
    r.output.setSize (2, r.inputLength + maxTail);
    r.output.clear();
    r.output.copyFrom (0, 0, input, 0, 0, r.inputLength);
    r.output.copyFrom (1, 0, input, 1, 0, r.inputLength);

    juce::MidiBuffer midi;
    int quietSince = -1;

    for (int start = 0; start < r.output.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, r.output.getNumSamples() - start);
        juce::AudioBuffer<float> view (r.output.getArrayOfWritePointers(), 2, start, length);
        processor.processBlock (view, midi);

        if (start + length <= r.inputLength)
            continue;

        if (view.getMagnitude (0, length) < silenceLevel)
        {
            if (quietSince < 0)
                quietSince = start;

            if (start + length - quietSince >= quietSeconds * (int) rate)
            {
                r.secondsToSilence = juce::jmax (0, quietSince - r.inputLength) / rate;
                r.output.setSize (2, start + length, true);
                break;
            }
        }
        else
        {
            quietSince = -1;
        }
    }

    return r;
}

/** Replaces the real signal in the first n entries of data (n a power of two) by the magnitude of each of
    its n frequency bins, as a frequency-only FFT does. */
void magnitudeSpectrum (std::vector<float>& data, int n)
{
    std::vector<std::complex<double>> x ((size_t) n);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = data[(size_t) i];

    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
            std::swap (x[(size_t) i], x[(size_t) j]);
    }

    for (int length = 2; length <= n; length <<= 1)
    {
        const auto angle = -juce::MathConstants<double>::twoPi / length;
        const std::complex<double> step (std::cos (angle), std::sin (angle));

        for (int i = 0; i < n; i += length)
        {
            std::complex<double> w (1.0);

            for (int k = 0; k < length / 2; ++k)
            {
                const auto u = x[(size_t) (i + k)], v = x[(size_t) (i + k + length / 2)] * w;
                x[(size_t) (i + k)] = u + v;
                x[(size_t) (i + k + length / 2)] = u - v;
                w *= step;
            }
        }
    }

    for (int i = 0; i < n; ++i)
        data[(size_t) i] = (float) std::abs (x[(size_t) i]);
}

/** Third-octave band levels from 50 Hz to 16 kHz of the first numSamples, in dB relative to the whole,
    floored at -80 dB: the shape of the spectrum, whatever the level. */
std::vector<double> bandProfile (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    constexpr int order = 12, size = 1 << order;
    std::vector<double> power (size / 2, 0.0);
    std::vector<float> frame (size);

    for (int start = 0; start + size <= numSamples; start += size / 2)
        for (int c = 0; c < 2; ++c)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);

            for (int n = 0; n < size; ++n)
                frame[(size_t) n] = buffer.getSample (c, start + n) * 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) n / (float) size));

            magnitudeSpectrum (frame, size);

            for (int k = 0; k < size / 2; ++k)
                power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
        }

    std::vector<double> bands;
    double total = 1.0e-30;

    for (double low = 50.0; low < 16000.0; low *= std::pow (2.0, 1.0 / 3.0))
    {
        const double high = low * std::pow (2.0, 1.0 / 3.0);
        double sum = 0.0;

        for (int k = (int) std::ceil (low * size / sampleRate); k < (int) (high * size / sampleRate) && k < size / 2; ++k)
            sum += power[(size_t) k];

        bands.push_back (sum);
        total += sum;
    }

    for (auto& b : bands)
        b = juce::jmax (-80.0, 10.0 * std::log10 (b / total + 1.0e-30));

    return bands;
}


//==============================================================================
// The bank measured as a mixing engineer would: each preset on four kinds of programme set to -20 LUFS
// (BS.1770 loudness and true peak by libebur128), its tail and loudness at the rates hosts use, and
// how far its sound lies from every other preset's and from the dry signal. The grains and random
// LFOs are seeded from the clock, so a render's loudness moves by a few tenths of an LU and its true
// peak by up to 1.5 dB from run to run: every limit keeps 0.5 LU or 1 dB of margin against that.

/** Every parameter's value by ID: a whole state. */
using PresetState = std::map<juce::String, float>;

/** A shipped preset's state, read from its file in the bank. */
PresetState stateOf (const juce::String& name)
{
    PresetState state;

    for (const auto& [id, text] : paramsOf (bankFolder().getChildFile (name + ".mrvp")))
        state[id] = (float) text.getDoubleValue();

    return state;
}

/** A table preset's state: its settings over the parameters' defaults. */
PresetState stateOf (const factorybank::Preset& preset)
{
    MorvaneAudioProcessor processor;
    PresetState state;

    for (const auto& id : allIDs (processor))
        state[id] = defaultValue (processor, id);

    for (const auto& s : preset.settings)
        state[s.id] = s.value;

    return state;
}

/** A processor holding state, prepared at the rate; the input, then tailSamples of silence, through it
    in blocks of 512. */
juce::AudioBuffer<float> renderState (const PresetState& state, const juce::AudioBuffer<float>& input, double rate, int tailSamples = 0)
{
    MorvaneAudioProcessor processor;

    for (const auto& [id, v] : state)
        if (auto* p = processor.apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (v));

    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> output (2, input.getNumSamples() + tailSamples);
    output.clear();
    output.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    output.copyFrom (1, 0, input, 1, 0, input.getNumSamples());
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, length);
        processor.processBlock (view, midi);
    }

    return output;
}

// Three bars at 120 bpm: every LFO of the bank moves within them.
constexpr double programmeSeconds = 6.0;
constexpr double programmeLoudness = -20.0; // LUFS
constexpr double hotProgrammeLoudness = -14.0;

/** Each kind of programme at the rate, set to -20 LUFS. */
std::vector<juce::AudioBuffer<float>> programmes (double rate, double seconds = programmeSeconds)
{
    std::vector<juce::AudioBuffer<float>> out;

    for (const auto kind : programsignals::all())
    {
        auto signal = programsignals::make (kind, rate, (int) (seconds * rate));
        loudness::setTo (signal, rate, programmeLoudness);
        out.push_back (std::move (signal));
    }

    return out;
}

/** Level over 20 ms frames in dB relative to the whole, floored at -60 dB: the shape of the level
    over time, whatever the level. */
std::vector<double> envelopeProfile (const juce::AudioBuffer<float>& buffer, int numSamples, double rate)
{
    const int frame = (int) (0.02 * rate);
    std::vector<double> power;
    double total = 1.0e-30;

    for (int start = 0; start + frame <= numSamples; start += frame)
    {
        double sum = 0.0;

        for (int c = 0; c < 2; ++c)
            for (int n = start; n < start + frame; ++n)
                sum += (double) buffer.getSample (c, n) * buffer.getSample (c, n);

        power.push_back (sum);
        total += sum;
    }

    const double mean = total / (double) power.size();

    for (auto& p : power)
        p = juce::jmax (-60.0, 10.0 * std::log10 (p / mean + 1.0e-30));

    return power;
}

double rmsDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);

    return std::sqrt (sum / (double) a.size());
}

std::string fixed (double v, int width = 6, int decimals = 1)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision (decimals) << std::setw (width) << v;
    return out.str();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

/** What one preset does at 48 kHz to the four programmes. */
struct Figures
{
    std::vector<double> change;      // loudness against the dry input per programme, in LU
    double truePeak = -200.0;        // the highest over the programmes at -14 LUFS, in dBTP
    std::vector<double> truePeaks;   // per programme
    std::vector<double> spectrum;    // band profiles of every programme, end to end
    std::vector<double> envelope;    // envelope profiles of every programme, end to end
    std::vector<double> fromDrySpectrum, fromDryEnvelope; // per programme
    double width = -200.0;           // side against mid on the mono speech, in dB
};

/** The side signal's level against the mid's, in dB. */
double sideToMid (const juce::AudioBuffer<float>& audio, int numSamples)
{
    double mid = 1.0e-30, side = 1.0e-30;

    for (int n = 0; n < numSamples; ++n)
    {
        const double l = audio.getSample (0, n), r = audio.getSample (1, n);
        mid += (l + r) * (l + r);
        side += (l - r) * (l - r);
    }

    return 10.0 * std::log10 (side / mid);
}

Figures measure (const PresetState& state, const std::vector<juce::AudioBuffer<float>>& inputs, bool withTruePeak = true)
{
    Figures f;

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto& input = inputs[i];
        const int length = input.getNumSamples();
        const auto output = renderState (state, input, sampleRate);
        f.change.push_back (loudness::integrated (output, sampleRate) - programmeLoudness);

        const auto spectrum = bandProfile (output, length), drySpectrum = bandProfile (input, length);
        const auto envelope = envelopeProfile (output, length, sampleRate), dryEnvelope = envelopeProfile (input, length, sampleRate);
        f.spectrum.insert (f.spectrum.end(), spectrum.begin(), spectrum.end());
        f.envelope.insert (f.envelope.end(), envelope.begin(), envelope.end());
        f.fromDrySpectrum.push_back (rmsDifference (spectrum, drySpectrum));
        f.fromDryEnvelope.push_back (rmsDifference (envelope, dryEnvelope));

        if (programsignals::all()[i] == programsignals::Kind::speech)
            f.width = sideToMid (output, length);

        if (withTruePeak)
        {
            // The median of three renders: one render of the grain presets peaks up to 3 dB apart
            // from the next.
            auto hot = input;
            hot.applyGain ((float) juce::Decibels::decibelsToGain (hotProgrammeLoudness - programmeLoudness));
            std::vector<double> peaks;

            for (int n = 0; n < 3; ++n)
                peaks.push_back (loudness::truePeak (renderState (state, hot, sampleRate), sampleRate));

            std::sort (peaks.begin(), peaks.end());
            f.truePeaks.push_back (peaks[1]);
            f.truePeak = std::max (f.truePeak, f.truePeaks.back());
        }
    }

    return f;
}

// The limits, each with its margin for the clock-seeded randomness.
constexpr double loudnessLimit = 3.0 - 0.5;       // LU from the dry input, per programme
constexpr double medianLoudnessLimit = 1.5 - 0.5; // LU, the bank's median change per programme
// dBTP from a -14 LUFS input, the median of three renders: a single render of the grain presets
// (Particle_Storm, Scatter_Shards) now and then peaks within the margin, up to -1.5 dBTP.
constexpr double truePeakLimit = -1.0;
// LU from the 48 kHz loudness, each the mean of rendersPerRate renders: two renders at one rate differ
// by up to about 1 LU on the presets whose slices or gates the random waves and grains move, more than
// the margin, so the mean stands in for it (Reverse_Tape's 44.1 kHz loudness lies 0.8 LU above its
// 48 kHz one on average, Square_Gate's 192 kHz loudness 0.7 LU).
constexpr double rateLoudnessLimit = 1.5;
constexpr int rendersPerRate = 3;
constexpr double tailLimit = -60.0 - 1.0;         // dBFS, 20 s after the input's end
constexpr double pairDistanceLimit = 3.0 + 1.0;   // dB in spectral shape or in level envelope
constexpr double dryDistanceLimit = 1.0 + 1.0;    // dB from the dry input, on at least one programme
constexpr double tailSeconds = 20.0;
constexpr double tailCheckSeconds = 2.0;          // the tail rendered past it, and checked

/** At one rate, the four programmes played one after another and then silence: each programme's
    loudness over its own stretch, the highest level from 20 s to 22 s after the input, and when the
    output was last above -60 dBFS (seconds after the input). */
struct RateFigures
{
    std::vector<double> loudness;
    double overall = -200.0; // over the whole input
    double tailLevel = -200.0;
    double lastLoud = 0.0;
    bool finite = true;
};

RateFigures measureAtRate (const PresetState& state, double rate, double seconds)
{
    const auto inputs = programmes (rate, seconds);
    const int each = inputs.front().getNumSamples();
    juce::AudioBuffer<float> input (2, each * (int) inputs.size());

    for (size_t i = 0; i < inputs.size(); ++i)
        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, (int) i * each, inputs[i], c, 0, each);

    const int tail = (int) ((tailSeconds + tailCheckSeconds) * rate);
    const auto output = renderState (state, input, rate, tail);
    RateFigures f;
    f.finite = audiorun::allFinite (output);

    for (size_t i = 0; i < inputs.size(); ++i)
        f.loudness.push_back (loudness::integrated (output, rate, (int) i * each, each));

    f.overall = loudness::integrated (output, rate, 0, input.getNumSamples());

    const int end = input.getNumSamples();
    const int checkFrom = end + (int) (tailSeconds * rate);
    f.tailLevel = juce::Decibels::gainToDecibels ((double) output.getMagnitude (checkFrom, output.getNumSamples() - checkFrom), -200.0);

    for (int n = output.getNumSamples(); --n >= end;)
        if (std::abs (output.getSample (0, n)) > 0.001f || std::abs (output.getSample (1, n)) > 0.001f)
        {
            f.lastLoud = (n - end) / rate;
            break;
        }

    return f;
}

constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

/** A test whose preset folder holds the bank, as a user's first instance writes it. */
class FactoryPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        removePresetFolders();
        ASSERT_TRUE (presetFolder().createDirectory());

        for (const auto& name : bankNames())
            ASSERT_TRUE (bankFolder().getChildFile (name + ".mrvp").copyFileTo (presetFolder().getChildFile (name + ".mrvp")));
    }

    void TearDown() override { removePresetFolders(); }
};

TEST (FactoryBankTable, DISABLED_WriteTheBankFromItsTable)
{
    // Run by hand after editing the table: MorvaneTests --gtest_also_run_disabled_tests
    // --gtest_filter='FactoryBankTable.DISABLED_*'
    for (const auto& f : bankFolder().findChildFiles (juce::File::findFiles, false, "*.mrvp"))
        f.deleteFile();

    for (const auto& preset : factorybank::presets())
        writeFromTable (preset, bankFolder().getChildFile (juce::String (preset.name) + ".mrvp"));

    removePresetFolders();
}
} // namespace

//==============================================================================
TEST (FactoryBankTable, TheFilesAreWhatTheTableWritesThroughThePresetsBarsWriter)
{
    const auto& table = factorybank::presets();
    ASSERT_GE (table.size(), 16u);
    ASSERT_LE (table.size(), 24u);

    juce::StringArray tableNames;

    for (const auto& preset : table)
        tableNames.add (preset.name);

    tableNames.sortNatural();
    EXPECT_EQ (bankNames(), tableNames);
    EXPECT_TRUE (tableNames.contains ("Glass_Box"));

    const juce::TemporaryFile scratch ("mrvp");

    for (const auto& preset : table)
    {
        EXPECT_FALSE (juce::String (preset.name).containsChar ('.')) << preset.name;
        writeFromTable (preset, scratch.getFile());

        juce::MemoryBlock written, shipped;
        ASSERT_TRUE (scratch.getFile().loadFileAsData (written));
        ASSERT_TRUE (bankFolder().getChildFile (juce::String (preset.name) + ".mrvp").loadFileAsData (shipped)) << preset.name;
        EXPECT_TRUE (written == shipped) << preset.name << " differs from its table: run FactoryBankTable.DISABLED_WriteTheBankFromItsTable";
    }

    removePresetFolders();
}

TEST_F (FactoryPresets, EveryFileIsAWholeStateInTheFormatThatTheProcessorTakesUnchanged)
{
    MorvaneAudioProcessor processor;
    const auto ids = allIDs (processor);
    ASSERT_EQ (ids.size(), 70);

    for (const auto& name : bankNames())
    {
        const auto file = bankFolder().getChildFile (name + ".mrvp");
        juce::String text;
        ASSERT_TRUE (mrv::PresetReader::readText (file, text)) << name;

        // The presets bar's layout: the declaration, an empty line 2, the root, one PARAM a line, CR LF throughout.
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Morvane>\r\n")) << name;
        EXPECT_TRUE (text.endsWith ("\r\n</Morvane>\r\n")) << name;
        EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << name;
        EXPECT_FALSE (text.contains ("Preset_Name")) << name;

        const auto lines = juce::StringArray::fromLines (text);
        std::set<juce::String> seen;
        int paramLines = 0;

        for (const auto& line : lines)
            if (line.startsWith ("  <PARAM id=\""))
            {
                ++paramLines;
                EXPECT_TRUE (line.endsWith ("/>")) << name << ": " << line;
            }

        EXPECT_EQ (paramLines, 70) << name;

        const auto tree = mrv::PresetReader::parseText (text);
        ASSERT_TRUE (tree.isValid()) << name;
        EXPECT_EQ (tree.getType().toString(), "Morvane") << name;

        for (const auto& child : tree)
        {
            const auto id = child["id"].toString();
            EXPECT_EQ (child.getType().toString(), "PARAM") << name;
            EXPECT_TRUE (ids.contains (id)) << name << ": unknown " << id;
            EXPECT_TRUE (seen.insert (id).second) << name << ": twice " << id;

            if (auto* p = processor.apvts.getParameter (id))
            {
                const auto v = (float) child["value"].toString().getDoubleValue();
                const auto& range = p->getNormalisableRange();
                EXPECT_TRUE (std::isfinite (v)) << name << ": " << id;
                EXPECT_GE (v, range.start) << name << ": " << id;
                EXPECT_LE (v, range.end) << name << ": " << id;
                EXPECT_EQ (range.snapToLegalValue (v), v) << name << ": " << id << " is off its step";
            }
        }

        EXPECT_EQ (seen.size(), 70u) << name;

        // Loaded, every value stays as the file has it: nothing clamped, snapped or left out.
        ASSERT_TRUE (processor.loadPreset (name)) << name;
        expectHoldsFile (processor, file, name);
    }
}

TEST_F (FactoryPresets, EveryPairDiffersInAtLeastFiveParameters)
{
    const auto names = bankNames();

    for (int a = 0; a < names.size(); ++a)
        for (int b = a + 1; b < names.size(); ++b)
        {
            const auto pa = paramsOf (bankFolder().getChildFile (names[a] + ".mrvp"));
            const auto pb = paramsOf (bankFolder().getChildFile (names[b] + ".mrvp"));
            int differing = 0;

            for (const auto& [id, text] : pa)
                if (pb.count (id) == 0 || pb.at (id).getDoubleValue() != text.getDoubleValue())
                    ++differing;

            EXPECT_GE (differing, 5) << names[a] << " and " << names[b];
        }
}

TEST_F (FactoryPresets, AFreshProcessorOpensOnGlassBoxAndListsTheBank)
{
    MorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getCurrentPresetName(), "Glass_Box");
    expectHoldsFile (processor, presetFolder().getChildFile ("Glass_Box.mrvp"), "Glass_Box");
    EXPECT_EQ (processor.presetNames, bankNames());
}

TEST_F (FactoryPresets, EveryPresetLoadsThroughThePresetsBar)
{
    const juce::SharedResourcePointer<mrv::Palette> palette;
    const editortest::DefaultLook look;
    MorvaneAudioProcessor processor;
    mrv::RandomManager randomManager { &processor };
    PresetsComponent bar (processor, randomManager);

    const auto names = mrv::PresetReader::listPresetNames (processor.presetFolder);
    ASSERT_EQ (names, bankNames());

    // In reverse, so no load finds its preset already current.
    for (int i = names.size(); --i >= 0;)
    {
        bar.presetsMenuItemChosen (PresetsComponent::firstPresetItemID + i, names);
        EXPECT_EQ (processor.getCurrentPresetName(), names[i]);
        expectHoldsFile (processor, bankFolder().getChildFile (names[i] + ".mrvp"), names[i]);
    }
}

TEST_F (FactoryPresets, EveryPresetLoadsByProgramChange)
{
    MorvaneAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    ASSERT_EQ (processor.presetNames, bankNames());

    for (int program = processor.presetNames.size(); --program >= 0;)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        auto silence = audiorun::silence (blockSize);
        processor.processBlock (silence, midi);
        processor.runPendingMidiActions();

        const auto name = processor.presetNames[program];
        EXPECT_EQ (processor.getCurrentPresetName(), name) << program;
        expectHoldsFile (processor, bankFolder().getChildFile (name + ".mrvp"), name);
    }
}

TEST_F (FactoryPresets, WithTheirModulationAtItsLowestEveryPresetFallsSilentAtEveryRate)
{
    // Modulation only raises a value, so without it every filter sits at its lowest cutoff, where a filter
    // that rings on by itself would show it; that point rises with the sample rate.
    for (const double rate : rates)
    {
        if (MORVANE_SANITIZED_BUILD && rate > 96000.0)
            continue; // many times slower there

        auto input = programsignals::make (programsignals::Kind::pad, rate, (int) rate);
        loudness::setTo (input, rate, programmeLoudness);

        for (const auto& name : bankNames())
        {
            const auto r = render (name, input, true, rate, true);
            EXPECT_TRUE (audiorun::allFinite (r.output)) << name << " at " << rate;
            EXPECT_GE (r.secondsToSilence, 0.0) << name << " at " << rate << " never fell below -60 dBFS";
            EXPECT_LE (r.secondsToSilence, (double) tailLimitSeconds) << name << " at " << rate;
        }
    }
}

TEST (FactoryBankSound, TheMetersReadKnownSignalsAsBS1770Says)
{
    constexpr double rate = 48000.0;
    const int length = 10 * (int) rate;
    const auto sine = [&] (double frequency, double amplitude, double phase, int channels)
    {
        juce::AudioBuffer<float> out (2, length);
        out.clear();

        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < length; ++n)
                out.setSample (c, n, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * n / rate + phase)));

        return out;
    };

    // The standard's calibration: a 997 Hz sine at -20 dBFS in both channels reads -20 LUFS, in one 3 dB less.
    EXPECT_NEAR (loudness::integrated (sine (997.0, 0.1, 0.0, 2), rate), -20.0, 0.05);
    EXPECT_NEAR (loudness::integrated (sine (997.0, 0.1, 0.0, 1), rate), -23.01, 0.05);

    // The relative gate leaves out what lies 10 LU below the rest: a -60 dBFS half counts for nothing.
    auto gated = sine (997.0, 0.1, 0.0, 2);
    gated.applyGain (length / 2, length / 2, 0.01f);
    EXPECT_NEAR (loudness::integrated (gated, rate), -20.0, 0.2);
    EXPECT_NEAR (loudness::integrated (gated, rate, 0, length / 2), -20.0, 0.05);

    // A sine at a quarter of the rate, 45 degrees off its samples: every sample lies 3 dB below the peak
    // between them, which the oversampled meter finds.
    const auto between = sine (rate / 4.0, 0.5, juce::MathConstants<double>::pi / 4.0, 2);
    EXPECT_NEAR (loudness::samplePeak (between), -9.03, 0.01);
    EXPECT_NEAR (loudness::truePeak (between, rate), -6.02, 0.3);
    EXPECT_GT (loudness::truePeak (between, rate), loudness::samplePeak (between) + 2.5);

    // The programmes: each at -20 LUFS, with the headroom of mixed material at -14 LUFS.
    for (const auto& input : programmes (rate))
    {
        EXPECT_NEAR (loudness::integrated (input, rate), programmeLoudness, 0.01);
        EXPECT_LT (loudness::truePeak (input, rate) + hotProgrammeLoudness - programmeLoudness, -4.0);
    }
}

TEST (FactoryBankSound, OnFourProgrammesEveryPresetKeepsTheInputsLoudnessBelowTheTruePeakLimit)
{
    if (MORVANE_SANITIZED_BUILD)
        GTEST_SKIP() << "measured in the release build";

    const auto inputs = programmes (sampleRate);
    const auto names = bankNames();
    std::vector<std::vector<double>> changes (inputs.size());

    std::cout << "preset              drums    pad speech   bass  (LU from the dry input)   dBTP from -14 LUFS\n";

    for (const auto& name : names)
    {
        const auto f = measure (stateOf (name), inputs);
        std::cout << std::setw (18) << std::left << name.toRawUTF8() << std::right;

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            std::cout << fixed (f.change[i], 7);
            changes[i].push_back (f.change[i]);
            EXPECT_LE (std::abs (f.change[i]), loudnessLimit) << name << " on " << programsignals::name (programsignals::all()[i]);
        }

        std::cout << fixed (f.truePeak, 28) << std::endl;
        EXPECT_LE (f.truePeak, truePeakLimit) << name;
    }

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto middle = median (changes[i]);
        std::cout << "median on " << programsignals::name (programsignals::all()[i]) << ": " << fixed (middle) << " LU\n";
        EXPECT_LE (std::abs (middle), medianLoudnessLimit) << programsignals::name (programsignals::all()[i]);
    }
}

TEST (FactoryBankSound, AtEveryRateWithItsModulationEveryPresetFallsSilentAndKeepsItsLoudness)
{
    // The programmes one after another, 3 s each, then 22 s of silence, at each rate.
    if (MORVANE_SANITIZED_BUILD)
        GTEST_SKIP() << "measured in the release build";

    const auto names = bankNames();

    for (const auto& name : names)
    {
        const auto state = stateOf (name);

        // The first render's figures, its loudness the mean of rendersPerRate.
        const auto measureMean = [&] (double rate)
        {
            auto f = measureAtRate (state, rate, 3.0);
            auto sum = f.overall;

            for (int n = 1; n < rendersPerRate; ++n)
                sum += measureAtRate (state, rate, 3.0).overall;

            f.overall = sum / rendersPerRate;
            return f;
        };

        const auto reference = measureMean (sampleRate);
        std::cout << std::setw (18) << std::left << name.toRawUTF8() << std::right;

        for (const auto rate : rates)
        {
            const auto f = rate == sampleRate ? reference : measureMean (rate);
            std::cout << "  " << (int) (rate / 1000) << "k " << fixed (f.overall - reference.overall, 4)
                      << " LU, last above -60 dBFS " << fixed (f.lastLoud, 4) << " s";
            EXPECT_TRUE (f.finite) << name << " at " << rate;
            EXPECT_LE (std::abs (f.overall - reference.overall), rateLoudnessLimit) << name << " at " << rate;
            EXPECT_LE (f.tailLevel, tailLimit) << name << " at " << rate << ": " << tailSeconds << " s after the input";
        }

        std::cout << std::endl;
    }
}

TEST (FactoryBankSound, EveryPairSoundsApartAndNoPresetSoundsLikeTheDryInput)
{
    if (MORVANE_SANITIZED_BUILD)
        GTEST_SKIP() << "measured in the release build";

    const auto inputs = programmes (sampleRate);
    const auto names = bankNames();
    std::vector<Figures> figures;

    for (const auto& name : names)
    {
        figures.push_back (measure (stateOf (name), inputs, false));
        const auto& f = figures.back();
        double farthest = 0.0;

        for (size_t i = 0; i < inputs.size(); ++i)
            farthest = std::max ({ farthest, f.fromDrySpectrum[i], f.fromDryEnvelope[i] });

        EXPECT_GE (farthest, dryDistanceLimit) << name << " sounds like the dry input on every programme";
    }

    std::vector<double> spectral, envelope;

    for (int a = 0; a < names.size(); ++a)
        for (int b = a + 1; b < names.size(); ++b)
        {
            const auto ds = rmsDifference (figures[(size_t) a].spectrum, figures[(size_t) b].spectrum);
            const auto de = rmsDifference (figures[(size_t) a].envelope, figures[(size_t) b].envelope);
            spectral.push_back (ds);
            envelope.push_back (de);
            EXPECT_GE (std::max (ds, de), pairDistanceLimit) << names[a] << " and " << names[b];

            if (std::max (ds, de) < pairDistanceLimit + 1.0)
                std::cout << names[a] << " / " << names[b] << ": spectrum " << fixed (ds, 4) << ", envelope " << fixed (de, 4) << " dB\n";
        }

    std::cout << "median pair distance: spectrum " << fixed (median (spectral)) << ", envelope " << fixed (median (envelope)) << " dB\n";

    // The mono speech comes out wide from at least one preset that repeats slices.
    bool wideSlices = false;

    for (int i = 0; i < names.size(); ++i)
    {
        const auto state = stateOf (names[i]);
        wideSlices = wideSlices || (state.at ("Buffer_Repeats") > 1.0f && state.at ("Effects_Mix") < 50.0f && figures[(size_t) i].width > -20.0);
    }

    EXPECT_TRUE (wideSlices) << "no slice preset has any stereo width";
}

namespace
{
/** The drum loop at -20 LUFS and every preset on it at the rate, with a second of its tail: each
    strip a waveform (red where a sample passes 0 dBFS) over a spectrogram, named with the preset's
    loudness change. */
juce::Image presetSheet (double rate)
{
    const int length = (int) (programmeSeconds * rate);
    auto drums = programsignals::make (programsignals::Kind::drums, rate, length);
    loudness::setTo (drums, rate, programmeLoudness);
    drums.setSize (2, length + (int) rate, true, true);
    const auto names = bankNames();

    constexpr int labelWidth = 140, plotWidth = 760, waveHeight = 40, specHeight = 56, gap = 6;
    constexpr int stripHeight = waveHeight + specHeight + gap;
    juce::Image sheet (juce::Image::RGB, labelWidth + plotWidth, stripHeight * (names.size() + 1), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff15171a));

    const auto strip = [&] (int row, const juce::String& label, const juce::String& detail, const juce::AudioBuffer<float>& audio)
    {
        const int top = row * stripHeight;
        const int total = audio.getNumSamples();
        g.setColour (juce::Colours::white);
        g.setFont (14.0f);
        g.drawText (label, 6, top + 2, labelWidth - 10, waveHeight / 2, juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xffb8c4cc));
        g.setFont (12.0f);
        g.drawText (detail, 6, top + waveHeight / 2, labelWidth - 10, waveHeight / 2, juce::Justification::centredLeft);

        // Waveform: each column's extremes over both channels; red where a sample passes 0 dBFS.
        const float mid = (float) top + waveHeight * 0.5f;
        g.setColour (juce::Colour (0xff2a2e33));
        g.fillRect (labelWidth, top, plotWidth, waveHeight);

        for (int x = 0; x < plotWidth; ++x)
        {
            const int from = (int) ((juce::int64) x * total / plotWidth), to = (int) ((juce::int64) (x + 1) * total / plotWidth);
            float low = 0.0f, high = 0.0f;

            for (int c = 0; c < 2; ++c)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (c, from), juce::jmax (1, to - from));
                low = std::min (low, range.getStart());
                high = std::max (high, range.getEnd());
            }

            const bool clipped = high > 1.0f || low < -1.0f;
            g.setColour (clipped ? juce::Colours::red : juce::Colour (0xff7fd1ff));
            g.drawVerticalLine (labelWidth + x, mid - juce::jmin (1.0f, high) * waveHeight * 0.5f,
                                mid - juce::jmax (-1.0f, low) * waveHeight * 0.5f + 1.0f);
        }

        // Spectrogram: 50 Hz to 20 kHz on a log scale, -90 to 0 dB, about 23 Hz a bin at any rate.
        const int order = rate > 100000.0 ? 13 : (rate > 50000.0 ? 12 : 11), size = 1 << order;
        std::vector<float> frame ((size_t) size);
        const int specTop = top + waveHeight;

        for (int x = 0; x < plotWidth; ++x)
        {
            const int centre = (int) ((juce::int64) x * total / plotWidth);
            std::fill (frame.begin(), frame.end(), 0.0f);

            for (int n = 0; n < size; ++n)
            {
                const int i = centre - size / 2 + n;
                if (i >= 0 && i < total)
                    frame[(size_t) n] = (audio.getSample (0, i) + audio.getSample (1, i)) * 0.5f
                                        * 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) n / (float) size));
            }

            magnitudeSpectrum (frame, size);

            for (int y = 0; y < specHeight; ++y)
            {
                const double f = 50.0 * std::pow (400.0, (double) (specHeight - 1 - y) / (specHeight - 1));
                const int bin = juce::jlimit (1, size / 2 - 1, (int) std::round (f * size / rate));
                const float level = juce::Decibels::gainToDecibels (frame[(size_t) bin] / ((float) size * 0.25f), -90.0f);
                const float t = juce::jlimit (0.0f, 1.0f, (level + 90.0f) / 90.0f);
                const auto colour = t < 0.5f ? juce::Colour (0xff0b0d30).interpolatedWith (juce::Colour (0xffb0307a), t * 2.0f)
                                             : juce::Colour (0xffb0307a).interpolatedWith (juce::Colour (0xfffff2a0), t * 2.0f - 1.0f);
                sheet.setPixelAt (labelWidth + x, specTop + y, colour);
            }
        }
    };

    strip (0, "(drum loop)", juce::String (rate / 1000.0, 1) + " kHz, -20 LUFS", drums);

    for (int i = 0; i < names.size(); ++i)
    {
        juce::AudioBuffer<float> input (2, length);
        input.copyFrom (0, 0, drums, 0, 0, length);
        input.copyFrom (1, 0, drums, 1, 0, length);
        const auto output = renderState (stateOf (names[i]), input, rate, (int) rate);
        const auto change = loudness::integrated (output, rate, 0, length) - programmeLoudness;
        EXPECT_GT (audiorun::peak (output), silenceLevel) << names[i];
        EXPECT_LE (audiorun::peak (output), 1.0f) << names[i];
        strip (i + 1, names[i], (change >= 0.0 ? "+" : "") + juce::String (change, 1) + " LU", output);
    }

    return sheet;
}
} // namespace

TEST (FactoryBankSound, GalleryShowsEveryPresetOnTheDrumLoopAt48And192kHz)
{
    editortest::writeToGallery (presetSheet (48000.0), "factory-presets.png");

    if (! MORVANE_SANITIZED_BUILD)
        editortest::writeToGallery (presetSheet (192000.0), "factory-presets-192k.png");
}

TEST (FactoryBankTable, EveryRoutingHasASocketNoSliceLengthMovesAndTheBankUsesWhatThePatchbayOffers)
{
    MorvaneAudioProcessor processor;
    const auto& ids = processor.parameterUIDS;
    bool grainNotch = false, lfoRateOfLfo3Or4 = false;

    for (const auto& name : bankNames())
    {
        const auto state = stateOf (name);

        for (const auto& target : mrv::modulationTargets)
        {
            const bool routed = state.at (target.sourceID (ids)) != 0.0f && state.at (target.depthID (ids)) > 0.0f;
            EXPECT_TRUE (target.isOnPatchbay() || state.at (target.sourceID (ids)) == 0.0f) << name << ": " << target.sourceID (ids) << " has no socket";

            if (routed && target.lfoIndex >= 2)
                lfoRateOfLfo3Or4 = true;
        }

        // A slice whose length keeps moving can replay its old audio for good.
        EXPECT_EQ (state.at ("Buffer_Size_Mod_Source"), 0.0f) << name;

        grainNotch = grainNotch || (state.at ("grainDelay_Filter_Mode") == 3.0f && state.at ("Effects_Mix") > 0.0f);
    }

    EXPECT_TRUE (grainNotch) << "no preset hears the grain filter's notch";
    EXPECT_TRUE (lfoRateOfLfo3Or4) << "no preset modulates the rate of LFO 3 or 4";
}

//==============================================================================
namespace
{
/** The table's presets, those named in MORVANE_BANK_ONLY (comma-separated) when it is set, with the
    settings of MORVANE_BANK_SET ("Preset.Parameter=value;...") over them: a trial without a rebuild. */
std::vector<std::pair<juce::String, PresetState>> trialBank()
{
    const auto only = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("MORVANE_BANK_ONLY", {}), ",", {});
    const auto sets = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("MORVANE_BANK_SET", {}), ";", {});
    std::vector<std::pair<juce::String, PresetState>> bank;

    for (const auto& preset : factorybank::presets())
    {
        if (! only.isEmpty() && ! only.contains (preset.name))
            continue;

        auto state = stateOf (preset);

        for (const auto& set : sets)
            if (set.upToFirstOccurrenceOf (".", false, false) == preset.name)
            {
                const auto id = set.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("=", false, false);
                EXPECT_TRUE (state.count (id) == 1) << set;
                state[id] = set.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
            }

        bank.emplace_back (preset.name, std::move (state));
    }

    return bank;
}

} // namespace

TEST (FactoryBankTable, DISABLED_Report)
{
    // Run by hand while tuning the table: every figure the bank's tests check, from the table itself.
    // MORVANE_BANK_RATES=0 leaves the rates out, MORVANE_BANK_PAIRS=0 the pairs.
    const auto bank = trialBank();
    const auto inputs = programmes (sampleRate);
    std::vector<Figures> figures;

    std::cout << "preset              drums    pad speech   bass   |  dBTP  width  dry spec/env per programme\n(dry, dBTP at -14 LUFS)";

    for (const auto& input : inputs)
        std::cout << fixed (loudness::truePeak (input, sampleRate) + hotProgrammeLoudness - programmeLoudness, 7);

    std::cout << std::endl;

    for (const auto& [name, state] : bank)
    {
        figures.push_back (measure (state, inputs));
        const auto& f = figures.back();
        std::cout << std::setw (18) << std::left << name.toRawUTF8() << std::right;

        for (const auto c : f.change)
            std::cout << fixed (c, 7);

        std::cout << "   |";

        for (const auto tp : f.truePeaks)
            std::cout << fixed (tp, 5);

        std::cout << fixed (f.width, 7) << "  ";

        for (size_t i = 0; i < f.change.size(); ++i)
            std::cout << " " << fixed (f.fromDrySpectrum[i], 4) << "/" << fixed (f.fromDryEnvelope[i], 4, 1);

        std::cout << std::endl;
    }

    if (bank.size() > 2)
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            std::vector<double> changes;

            for (const auto& f : figures)
                changes.push_back (f.change[i]);

            std::cout << "median on " << programsignals::name (programsignals::all()[i]) << ": " << fixed (median (changes)) << " LU\n";
        }

    if (juce::SystemStats::getEnvironmentVariable ("MORVANE_BANK_RATES", "1") != "0")
        for (const auto& [name, state] : bank)
        {
            std::cout << std::setw (18) << std::left << name.toRawUTF8() << std::right;
            std::vector<RateFigures> atRates;

            for (const auto rate : rates)
                atRates.push_back (measureAtRate (state, rate, programmeSeconds));

            for (size_t r = 0; r < std::size (rates); ++r)
            {
                std::cout << "  " << (int) (rates[r] / 1000) << "k:";

                for (size_t i = 0; i < atRates[r].loudness.size(); ++i)
                    std::cout << fixed (atRates[r].loudness[i] - atRates[1].loudness[i], 5);

                std::cout << " =" << fixed (atRates[r].overall - atRates[1].overall, 5) << " tail " << fixed (atRates[r].tailLevel, 6, 0) << " last " << fixed (atRates[r].lastLoud, 4) << (atRates[r].finite ? "" : " NaN");
            }

            std::cout << std::endl;
        }

    if (juce::SystemStats::getEnvironmentVariable ("MORVANE_BANK_PAIRS", "1") != "0")
    {
        std::vector<double> spectral, envelope;

        for (size_t a = 0; a < bank.size(); ++a)
            for (size_t b = a + 1; b < bank.size(); ++b)
            {
                const auto ds = rmsDifference (figures[a].spectrum, figures[b].spectrum);
                const auto de = rmsDifference (figures[a].envelope, figures[b].envelope);
                spectral.push_back (ds);
                envelope.push_back (de);

                if (std::max (ds, de) < pairDistanceLimit + 1.5)
                    std::cout << bank[a].first << " / " << bank[b].first << ": spectrum " << fixed (ds, 4) << " envelope " << fixed (de, 4) << " dB\n";
            }

        if (! spectral.empty())
            std::cout << "median pair distance: spectrum " << fixed (median (spectral)) << " envelope " << fixed (median (envelope)) << " dB\n";
    }
}

TEST (FactoryBankTable, DISABLED_SearchOutputLevels)
{
    // Run by hand: for each preset of the trial bank, the output level that centres its loudness
    // changes over the four programmes on 0 LU (the wet signal's gain only: a preset with much dry in
    // it moves less, and one that needs more than +6 dB needs more wet instead).
    const auto inputs = programmes (sampleRate);

    for (auto [name, state] : trialBank())
    {
        const auto centre = [&] (float gain)
        {
            state["Output_Amplitude"] = gain;
            const auto f = measure (state, inputs, false);
            const auto [low, high] = std::minmax_element (f.change.begin(), f.change.end());
            return std::make_tuple ((*low + *high) * 0.5, *low, *high);
        };

        float g0 = state["Output_Amplitude"];
        auto [c0, low0, high0] = centre (g0);
        float g1 = juce::jlimit (-70.0f, 6.0f, g0 - (float) c0);
        auto [c1, low1, high1] = centre (g1);

        for (int step = 0; step < 3 && std::abs (c1) > 0.15 && g1 != g0 && c1 != c0; ++step)
        {
            const float g2 = juce::jlimit (-70.0f, 6.0f, g1 - (float) c1 * (g1 - g0) / (float) (c1 - c0));
            g0 = g1;
            c0 = c1;
            g1 = g2;
            std::tie (c1, low1, high1) = centre (g1);
        }

        std::cout << std::setw (18) << std::left << name.toRawUTF8() << std::right << " Output_Amplitude " << fixed (g1, 6, 2)
                  << "  changes " << fixed (low1) << " .. " << fixed (high1) << " LU" << std::endl;
    }
}

