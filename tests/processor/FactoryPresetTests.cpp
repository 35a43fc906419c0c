#include <gtest/gtest.h>

#include "editor/Palette.h"
#include "editor/PresetsComponent.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "processor/RandomManager.h"
#include "tests/support/AudioRunSupport.h"
#include "tests/support/EditorTestSupport.h"
#include "tests/support/FactoryBank.h"
#include "tests/support/PresetFolders.h"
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
#include <vector>

// The factory presets in resources/presets/: their files, their loading and how
// they sound on a drum loop and a pad.

using namespace statetest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Long enough for the slowest LFOs to show; the sanitizer build runs the engine many times slower.
constexpr int inputSeconds = MORVANE_SANITIZED_BUILD ? 2 : 4;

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
// The test signals: 4 s (two bars at 120 bpm) of a drum loop and of a sustained pad, both peaking at -6 dBFS.

void normalise (juce::AudioBuffer<float>& buffer, float peak)
{
    const float current = buffer.getMagnitude (0, buffer.getNumSamples());
    buffer.applyGain (peak / current);
}

constexpr float minus6dB = 0.50118723f;

juce::AudioBuffer<float> drumLoop (int numSamples)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    juce::Random random (27);
    const int step = (int) (sampleRate * 0.125); // a 1/16 at 120 bpm

    const auto add = [&] (int start, int length, float left, float right, auto&& voice)
    {
        for (int n = 0; n < length && start + n < numSamples; ++n)
        {
            const float v = voice ((double) n / sampleRate);
            out.addSample (0, start + n, v * left);
            out.addSample (1, start + n, v * right);
        }
    };

    for (int s = 0; s * step < numSamples; ++s)
    {
        const int start = s * step;
        const int inBar = s % 16;

        if (inBar == 0 || inBar == 8 || inBar == 10)
            add (start, (int) (0.4 * sampleRate), 1.0f, 1.0f, [phase = 0.0] (double t) mutable
            {
                phase += juce::MathConstants<double>::twoPi * (45.0 + 90.0 * std::exp (-t / 0.04)) / sampleRate;
                return (float) (std::sin (phase) * std::exp (-t / 0.15));
            });

        if (inBar == 4 || inBar == 12)
            add (start, (int) (0.3 * sampleRate), 0.9f, 1.0f, [&random] (double t)
            {
                return (float) ((random.nextFloat() * 2.0f - 1.0f) * 0.6 * std::exp (-t / 0.07)
                                + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 190.0 * t) * std::exp (-t / 0.04));
            });

        if (inBar % 2 == 0)
            add (start, (int) (0.08 * sampleRate), 1.0f, 0.6f, [&random, last = 0.0f] (double t) mutable
            {
                const float white = random.nextFloat() * 2.0f - 1.0f;
                const float high = white - last; // first difference: the hiss of a hat
                last = white;
                return (float) (high * 0.25 * std::exp (-t / 0.02));
            });
    }

    normalise (out, minus6dB);
    return out;
}

juce::AudioBuffer<float> pad (int numSamples, double rate = sampleRate)
{
    juce::AudioBuffer<float> out (2, numSamples);
    const double notes[] = { 110.0, 220.0, 261.63, 329.63, 392.0 }; // A minor seventh

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < numSamples; ++n)
        {
            const double t = (double) n / rate;
            double v = 0.0;

            for (const auto f : notes)
                for (int k = 1; k <= 8; ++k)
                    v += std::sin (juce::MathConstants<double>::twoPi * f * k * (c == 0 ? 0.997 : 1.003) * t + k) / k;

            out.setSample (c, n, (float) (v * std::min (1.0, t / 0.5)));
        }

    normalise (out, minus6dB);
    return out;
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

double rmsDecibels (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    double sum = 0.0;

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < numSamples; ++n)
            sum += (double) buffer.getSample (c, n) * buffer.getSample (c, n);

    return 10.0 * std::log10 (sum / (2.0 * numSamples) + 1.0e-30);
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

/** The distance of two presets' sound: the RMS difference of their band profiles in dB, on both signals. */
double spectralDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);

    return std::sqrt (sum / (double) a.size());
}

constexpr double minimumSpectralDistance = 1.0;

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

TEST_F (FactoryPresets, OnADrumLoopAndAPadEveryPresetStaysWithinLevelAndFallsSilent)
{
    const int length = inputSeconds * (int) sampleRate;
    const std::pair<const char*, juce::AudioBuffer<float>> signals[] = { { "drums", drumLoop (length) }, { "pad", pad (length) } };

    for (const auto& [signal, input] : signals)
    {
        ASSERT_NEAR (input.getMagnitude (0, length), minus6dB, 1.0e-6f);

        for (const auto& name : bankNames())
        {
            const auto r = render (name, input, true);
            const auto peak = audiorun::peak (r.output);
            const auto rms = rmsDecibels (r.output, r.inputLength);

            std::cout << std::setw (18) << std::left << name.toRawUTF8() << std::setw (6) << signal << std::fixed << std::setprecision (1)
                      << " peak " << std::setw (6) << std::right << juce::Decibels::gainToDecibels (peak, -200.0f) << " dBFS  rms "
                      << std::setw (6) << rms << " dBFS  silent after " << r.secondsToSilence << " s\n";

            EXPECT_TRUE (audiorun::allFinite (r.output)) << name << " on " << signal;
            EXPECT_LE (peak, 1.0f) << name << " on " << signal;
            EXPECT_GE (rms, -40.0) << name << " on " << signal;
            EXPECT_GE (r.secondsToSilence, 0.0) << name << " on " << signal << " never fell below -60 dBFS";
            EXPECT_LE (r.secondsToSilence, (double) tailLimitSeconds) << name << " on " << signal;
        }
    }
}

TEST_F (FactoryPresets, WithTheirModulationAtItsLowestEveryPresetFallsSilentAtCommonRates)
{
    // Modulation only raises a value, so without it every filter sits at its lowest cutoff, where a filter
    // that rings on by itself would show it; that point rises with the sample rate.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto input = pad ((int) rate, rate);

        for (const auto& name : bankNames())
        {
            const auto r = render (name, input, true, rate, true);
            EXPECT_TRUE (audiorun::allFinite (r.output)) << name << " at " << rate;
            EXPECT_GE (r.secondsToSilence, 0.0) << name << " at " << rate << " never fell below -60 dBFS";
            EXPECT_LE (r.secondsToSilence, (double) tailLimitSeconds) << name << " at " << rate;
        }
    }
}

TEST_F (FactoryPresets, EveryPairSoundsApart)
{
    const int length = inputSeconds * (int) sampleRate;
    const auto drums = drumLoop (length), chord = pad (length);
    const auto names = bankNames();
    std::vector<std::vector<double>> profiles;

    for (const auto& name : names)
    {
        auto profile = bandProfile (render (name, drums, false).output, length);
        const auto padProfile = bandProfile (render (name, chord, false).output, length);
        profile.insert (profile.end(), padProfile.begin(), padProfile.end());
        profiles.push_back (std::move (profile));
    }

    double closest = 1.0e9;

    for (int a = 0; a < names.size(); ++a)
        for (int b = a + 1; b < names.size(); ++b)
        {
            const auto d = spectralDistance (profiles[(size_t) a], profiles[(size_t) b]);
            closest = std::min (closest, d);
            EXPECT_GE (d, minimumSpectralDistance) << names[a] << " and " << names[b];

            if (d < 2.0 * minimumSpectralDistance)
                std::cout << names[a] << " / " << names[b] << ": " << d << " dB\n";
        }

    std::cout << "closest pair: " << closest << " dB\n";
}

TEST_F (FactoryPresets, GalleryShowsEveryPresetOnTheDrumLoop)
{
    // The loop, then a second of silence to show each tail.
    const int length = inputSeconds * (int) sampleRate;
    auto drums = drumLoop (length);
    drums.setSize (2, length + (int) sampleRate, true, true);
    const auto names = bankNames();

    constexpr int labelWidth = 140, plotWidth = 760, waveHeight = 40, specHeight = 56, gap = 6;
    constexpr int stripHeight = waveHeight + specHeight + gap;
    juce::Image sheet (juce::Image::RGB, labelWidth + plotWidth, stripHeight * (names.size() + 1), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff15171a));

    const auto strip = [&] (int row, const juce::String& label, const juce::AudioBuffer<float>& audio)
    {
        const int top = row * stripHeight;
        const int total = audio.getNumSamples();
        g.setColour (juce::Colours::white);
        g.setFont (14.0f);
        g.drawText (label, 6, top, labelWidth - 10, waveHeight, juce::Justification::centredLeft);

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

        // Spectrogram: 50 Hz to 20 kHz on a log scale, -90 to 0 dB.
        constexpr int order = 11, size = 1 << order;
        std::vector<float> frame (size);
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
                const int bin = juce::jlimit (1, size / 2 - 1, (int) std::round (f * size / sampleRate));
                const float level = juce::Decibels::gainToDecibels (frame[(size_t) bin] / (size * 0.25f), -90.0f);
                const float t = juce::jlimit (0.0f, 1.0f, (level + 90.0f) / 90.0f);
                const auto colour = t < 0.5f ? juce::Colour (0xff0b0d30).interpolatedWith (juce::Colour (0xffb0307a), t * 2.0f)
                                             : juce::Colour (0xffb0307a).interpolatedWith (juce::Colour (0xfffff2a0), t * 2.0f - 1.0f);
                sheet.setPixelAt (labelWidth + x, specTop + y, colour);
            }
        }
    };

    strip (0, "(drum loop)", drums);

    for (int i = 0; i < names.size(); ++i)
    {
        auto r = render (names[i], drums, false);
        EXPECT_GT (audiorun::peak (r.output), silenceLevel) << names[i];
        EXPECT_LE (audiorun::peak (r.output), 1.0f) << names[i];
        strip (i + 1, names[i], r.output);
    }

    editortest::writeToGallery (sheet, "factory-presets.png");
}

