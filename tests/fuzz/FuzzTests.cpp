/*
 * Seeded fuzzing of state loading, presets and the settings file: seed documents are built from
 * the processor's own state, hand-written XML and hostile documents, and each run mutates them
 * with a fixed seed. Each mutated text is checked against JUCE's parser, restored as host state
 * inside an envelope whose length field may be tampered with, and loaded as a preset through
 * Program Change. A separately mutated settings document then goes through the settings file
 * guard. After each path the processor is restored to a known state, so every path starts from it.
 * An alarm signal per input is the hang watchdog.
 */
#include <gtest/gtest.h>

#include "processor/BoundedXmlReader.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "processor/SettingsFileGuard.h"
#include "tests/support/HostileDocuments.h"
#include "tests/support/IsolatedRun.h"
#include "tests/support/SettingsFileSupport.h"
#include "tests/support/StateTestSupport.h"
#include "tests/support/TreeComparison.h"

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using namespace statetest;

namespace
{
constexpr int defaultNumInputs = 3000;
// The alarm is rearmed for every input, so this limits each input, not the whole run.
constexpr unsigned secondsPerInput = 20;
constexpr int blockSize = 256;
// The loop in run stops once this many failures are counted, so the report stays short.
constexpr int maxReportedFailures = 10;
constexpr int seedDepth = 80; // the hostile seeds' nesting, shallow enough for every reader

// MORVANE_FUZZ_SEED and MORVANE_FUZZ_INPUTS widen a local run; the suite's run is always the same.
int fromEnvironment (const char* name, int fallback)
{
    // atoi gives 0 for text that is not a number, so a set but unreadable variable means 0 inputs
    // or seed 0, not the fallback.
    const char* text = std::getenv (name);
    return text != nullptr ? std::atoi (text) : fallback;
}

// Written by the loop and read by the signal handler, so it is volatile sig_atomic_t; -1 before
// the first input.
volatile std::sig_atomic_t currentInput = -1;

// Names the input that hung, then ends the child; only async-signal-safe calls.
void reportHang (int)
{
    // "fuzz input " is 11 characters, so indexes 11 to 20 hold the ten digits, filled from the
    // right: input 42 gives "0000000042".
    char message[] = "fuzz input 0000000000 hung\n";
    auto n = (unsigned) currentInput;

    for (int i = 20; i >= 11; --i, n /= 10)
        message[i] = (char) ('0' + n % 10);

    // sizeof minus one leaves out the terminating zero; write and _exit are used because they are
    // async-signal-safe, unlike stdio and exit; exit code 3 marks the hang.
    [[maybe_unused]] auto written = ::write (2, message, sizeof (message) - 1);
    ::_exit (3);
}

std::string textOfState (const juce::MemoryBlock& state)
{
    // Drops the first 8 bytes and the last byte of the saved block, leaving only the document text
    // to mutate.
    return std::string (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9);
}

std::vector<std::string> seedDocuments (MorvaneAudioProcessor& processor)
{
    // The processor's own state with a name holding characters XML must escape plus a control
    // character, a binary property and an extra child element, so mutations start from awkward but
    // valid content.
    auto tree = processor.apvts.copyState();
    tree.setProperty ("Preset_Name", juce::String ("Seed & \"name\" ") + juce::String::charToString (1), nullptr);
    tree.setProperty ("Blob", juce::MemoryBlock ("binary", 6), nullptr);
    tree.appendChild (juce::ValueTree ("EXTRA").setProperty ("id", "Not_A_Parameter", nullptr), nullptr);

    // The first three entries are the valid ones that mutate picks four times in five; keep them
    // first.
    return {
        textOfState (stateOf (processor)),
        tree.createXml()->toString().toStdString(),
        "<?xml version=\"1.0\"?>\n<!-- c --><Morvane a='&lt;&#x1F600;&#1;'><![CDATA[x]]><PARAM id=\"Delay_Time\" value=\"250.0\"/> t </Morvane>\n",
        hostile::nestingBehindAQuote ("Morvane", seedDepth),
        hostile::nestingPaidForInsideADoctype ("Morvane", seedDepth),
        hostile::instructionInsideAnElement(),
        hostile::negativeBinarySize(),
    };
}

// The settings file as juce::PropertiesFile writes it (with an entry holding XML, and on one line),
// then hostile ones, and JUCE's binary layouts.
std::vector<std::string> settingsSeeds()
{
    // The layout juce::PropertiesFile writes: a PROPERTIES root with VALUE children carrying name
    // and val attributes.
    juce::XmlElement written ("PROPERTIES");

    for (const auto& [name, value] : { std::pair ("ui_width", "1350"), std::pair ("ui_height", "900") })
    {
        auto* entry = written.createNewChildElement ("VALUE");
        entry->setAttribute ("name", name);
        entry->setAttribute ("val", value);
    }

    // A copy, so the first and third seeds stay without the entry holding XML.
    auto withXml = written;
    auto* recent = withXml.createNewChildElement ("VALUE");
    recent->setAttribute ("name", "recent");
    recent->addChildElement (new juce::XmlElement ("list"));

    const std::string root = "PROPERTIES";
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    return {
        written.toString().toStdString(),
        withXml.toString().toStdString(),
        written.toString (format).toStdString(),
        hostile::nestingBehindAQuote (root, seedDepth),
        hostile::nestingPaidForInsideADoctype (root, seedDepth),
        hostile::instructionInsideAnElement (root),
        settingstest::binaryProperties (false, 2, 2),
        settingstest::binaryProperties (true, 2, 2),
    };
}

// Fragments inserted at random: markup, entities, character references out of range, malformed
// UTF-8, base64 attributes, non-finite parameter values; the empty string stands for a zero byte,
// inserted in its place by mutate.
const char* const tokens[] = {
    "<a>", "</a>", "<a/>", "<?x?>", "<?xml version=\"1.0\"?>", "<!DOCTYPE a [", "<!ENTITY e \"x\">", "&e;", "&amp;",
    "&#1;", "&#x10FFFF;", "&#xD800;", "&#0;", "\"", "'", "<![CDATA[", "]]>", "<!--", "-->", "\xff", "\xf0\x9f",
    "\xc0\x80", "\xed\xa0\x80", " base64:x=\"-1.zz\"", " base64:y=\"4.zzzzzz\"", "=", " ", "/>", ">", "<", "" /* a zero byte */,
    "<PARAM id=\"Buffer_Size\" value=\"nan\"/>", "<PARAM id=\"Delay_Time\" value=\"1e999\"/>",
    "<PARAM id=\"Output_Amplitude\" value=\"-inf\"/>", " Preset_Name=\"", "Morvane", "MORVANE",
};

// Replacements for the text between value=" and the next quote.
const char* const values[] = {
    "nan", "inf", "-inf", "1e999", "-1e999", "", " ", "0x10", "1,5", "3.0e-40", "123456789012345678901234567890",
    "&#1;&#x10FFFF;", "&lt;&amp;", "\xe2\x82\xac", "-0", "4.0", "99999",
};

const char* const content[] = { "<a/>", "<a></a>", "<!-- c -->", "<![CDATA[<>&]]>", " text ", "&amp;", "<PARAM id=\"x\"/>" };

// Where a '>' ends a tag, new content fits; where a value starts, another value fits.
size_t findAfter (const std::string& text, const std::string& marker, juce::Random& random)
{
    // The search starts at a random offset from 0 to the size, so a random later occurrence is
    // chosen; npos when none follows.
    const auto from = (size_t) random.nextInt ((int) text.size() + 1);
    const auto at = text.find (marker, from);
    return at == std::string::npos ? std::string::npos : at + marker.size();
}

// The first three seeds are valid and are drawn four times in five; the rest are hostile.
std::string mutate (const std::vector<std::string>& corpus, juce::Random& random)
{
    // nextInt (5) < 4 holds four times in five and then picks one of the first three seeds;
    // otherwise any seed, valid ones included.
    auto text = corpus[(size_t) (random.nextInt (5) < 4 ? random.nextInt (3) : random.nextInt ((int) corpus.size()))];

    // One to three mutations, each at its own random position.
    for (int n = 1 + random.nextInt (3); --n >= 0;)
    {
        // at may equal the size, one past the end: inserts there append, while the byte edits
        // below check at < size.
        const auto at = (size_t) random.nextInt ((int) text.size() + 1);

        // Twelve outcomes: a value replaced 3 in 12, content after a tag 2 in 12, each other edit
        // 1 in 12.
        switch (random.nextInt (12))
        {
            case 7:
            case 8:
            case 9:
            {
                const auto valueStart = findAfter (text, "value=\"", random);
                // Without a closing quote after the value's start, nothing is replaced.
                const auto valueEnd = valueStart == std::string::npos ? valueStart : text.find ('"', valueStart);

                if (valueEnd != std::string::npos)
                    text.replace (valueStart, valueEnd - valueStart, values[random.nextInt (juce::numElementsInArray (values))]);

                break;
            }
            case 10:
            case 11:
            {
                const auto tagEnd = findAfter (text, ">", random);

                if (tagEnd != std::string::npos)
                    text.insert (tagEnd, content[random.nextInt (juce::numElementsInArray (content))]);

                break;
            }
            // Flips one random bit of one byte.
            case 0: if (at < text.size()) text[at] = (char) (text[at] ^ (1 << random.nextInt (8))); break;
            case 1: if (at < text.size()) text[at] = (char) random.nextInt (256); break;
            case 2:
            {
                const std::string token (tokens[random.nextInt (juce::numElementsInArray (tokens))]);
                text.insert (at, token.empty() ? std::string (1, '\0') : token);
                break;
            }
            // erase clamps the count to what is left, so at the end it removes nothing.
            case 3: text.erase (at, (size_t) random.nextInt (64)); break;
            case 4:
            {
                // A piece repeated: nesting, long names and values, many attributes.
                const auto piece = text.substr (at, (size_t) (1 + random.nextInt (16)));
                // The piece is up to 16 characters from at, repeated 1 to 200 times; at the end of
                // the text it is empty and nothing changes.
                text.insert (at, hostile::repeated (piece, 1 + random.nextInt (200)));
                break;
            }
            case 5: text.resize (at); break;
            case 6:
            {
                const auto& other = corpus[(size_t) random.nextInt ((int) corpus.size())];
                // Splices this text's prefix onto a random suffix of another seed, mixing two
                // documents.
                text = text.substr (0, at) + other.substr ((size_t) random.nextInt ((int) other.size() + 1));
                break;
            }
        }
    }

    return text;
}

juce::MemoryBlock envelopeWithTamperedLength (const std::string& text, juce::Random& random)
{
    // Of six outcomes, one gives a random length field, one half the text's size, one drops the
    // last byte; the other three leave the envelope as it is.
    switch (random.nextInt (6))
    {
        case 0:  return envelope (text, stateMagic, (juce::uint32) random.nextInt());
        case 1:  return envelope (text, stateMagic, (juce::uint32) text.size() / 2);
        case 2:
        {
            auto block = envelope (text);
            block.setSize (block.getSize() - 1); // no terminating zero
            return block;
        }
        default: return envelope (text);
    }
}

struct FuzzRun
{
    // The preset file exists before either processor is made; reader is a second processor used
    // only for the save-and-restore check.
    FuzzRun()
    {
        removePresetFolders();
        writePresetText ("Fuzz.mrvp", "<Morvane/>");
        processor = std::make_unique<MorvaneAudioProcessor>();
        processor->prepareToPlay (44100.0, blockSize);
        reader = std::make_unique<MorvaneAudioProcessor>();
        juce::Random settings (7);

        // Seed 7 sets every parameter, so the known state is a fixed mix of values.
        for (auto* p : processor->getParameters())
            p->setValueNotifyingHost (settings.nextFloat());

        processor->setCurrentPresetName ("Before");
        // Saved, then restored, and the values taken afterwards, so knownValues is what a restore
        // of the known state gives and expectUnchanged compares like with like.
        known = stateOf (*processor);
        restore (*processor, known);
        knownValues = allValues (*processor);
    }

    // Returns the condition so callers can stop at the first failure; only the first ten are
    // reported, each with up to 200 bytes of the input in hex.
    bool failed (bool condition, int input, const std::string& text, const char* what)
    {
        if (! condition)
            return false;

        if (++failures <= maxReportedFailures)
            ADD_FAILURE() << "input " << input << ": " << what << "\n"
                          << juce::String::toHexString (text.data(), (int) juce::jmin<size_t> (text.size(), 200));

        return true;
    }

    // Every value a finite number within its range, audio finite, and the state saves and restores.
    void expectWorking (int input, const std::string& text)
    {
        for (const auto& [id, v] : allValues (*processor))
        {
            const auto& range = parameter (*processor, id).getNormalisableRange();

            // Stops at the first value outside its range, so a single input reports one failure.
            if (failed (! (std::isfinite (v) && v >= range.start && v <= range.end), input, text, "a value is outside its range"))
                return;
        }

        // Noise from the member generator, from -0.5 to 0.5.
        juce::AudioBuffer<float> audio (2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < blockSize; ++n)
                audio.setSample (c, n, noise.nextFloat() - 0.5f);

        juce::MidiBuffer midi;
        processor->processBlock (audio, midi);

        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < blockSize; ++n)
                if (failed (! std::isfinite (audio.getSample (c, n)), input, text, "the output is not finite"))
                    return;

        // A round trip through the second processor: restoring what was just saved must give the
        // same values.
        restore (*reader, stateOf (*processor));
        failed (allValues (*reader) != allValues (*processor), input, text, "the state saved afterwards does not restore");
    }

    void expectUnchanged (int input, const std::string& text)
    {
        // Both the values and the preset name must match the known state.
        failed (allValues (*processor) != knownValues || processor->getCurrentPresetName() != "Before",
                input, text, "a refused document changed the plug-in");
    }

    // Whatever the bounded reader accepts, JUCE's parser reads the same way.
    void expectReadAsJuceDid (int input, const std::string& text)
    {
        // The same check the libFuzzer target makes, here on the mutated seeds.
        const auto ours = mrv::BoundedXmlReader::parse (text.data(), text.size());

        if (ours.isValid())
        {
            const auto difference = treecompare::difference (ours, treecompare::readWithJuce (text));
            failed (! difference.empty(), input, text, difference.c_str());
        }
    }

    void throughHostState (int input, const std::string& text)
    {
        // Draws from the same generator as mutate, so the order of calls fixes which input gets
        // which envelope.
        const auto state = envelopeWithTamperedLength (text, random);
        restore (*processor, state);

        // The reader's verdict on the same bytes decides whether the plug-in must work or be
        // unchanged.
        if (mrv::PresetReader::readHostState (state.getData(), (int) state.getSize(), processor->apvts).isValid())
            expectWorking (input, text);
        else
            expectUnchanged (input, text);
    }

    void throughProgramChange (int input, const std::string& text)
    {
        writePresetBytes ("Fuzz.mrvp", text);
        juce::MidiBuffer midi;
        // A Program Change for program 0 on channel 1; it goes through processBlock, then
        // runPendingMidiActions is called before the preset is read back to decide the
        // expectation.
        midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        processor->processBlock (audio, midi);
        processor->runPendingMidiActions();

        if (mrv::PresetReader::readPreset (presetFolder(), "Fuzz", processor->apvts).isValid())
            expectWorking (input, text);
        else
            expectUnchanged (input, text);
    }

    // Whatever the guard leaves in place, JUCE's own settings file object loads, in this process.
    void throughSettingsFile (int input, const std::string& text)
    {
        const auto file = MorvaneAudioProcessor::getSettingsFileLocation();
        // The set-aside file is deleted first, so its presence afterwards comes from this input.
        const auto copy = mrv::SettingsFileGuard::getSetAsideFile (file);
        copy.deleteFile();
        file.getParentDirectory().createDirectory();
        settingstest::writeBytes (file, text);

        const auto settings = mrv::SettingsFileGuard::open (file, juce::PropertiesFile::Options());
        // Reads one value so the opened settings are used.
        settings->getIntValue ("ui_width", 900);

        // Fails when the file and its set-aside copy both exist or both are missing; exactly one
        // must be left.
        if (! failed (file.existsAsFile() == copy.existsAsFile(), input, text, "the file was neither left in place nor set aside"))
            failed (copy.existsAsFile() && copy.getSize() != (juce::int64) text.size(), input, text, "the set-aside copy differs");
    }

    void run()
    {
        const int numInputs = fromEnvironment ("MORVANE_FUZZ_INPUTS", defaultNumInputs);
        // A fixed default seed makes the suite's run the same every time.
        const auto seed = fromEnvironment ("MORVANE_FUZZ_SEED", 20240614);
        random.setSeed (seed);
        // A second generator for settings mutations, so they do not shift the main stream of
        // inputs.
        settingsRandom.setSeed (seed + 1);
        const auto corpus = seedDocuments (*processor);
        const auto settingsCorpus = settingsSeeds();

        std::signal (SIGALRM, reportHang);

        for (int input = 0; input < numInputs && failures < maxReportedFailures; ++input)
        {
            // Set before the alarm is armed, so a hang reports this input's number.
            currentInput = input;
            ::alarm (secondsPerInput);
            // One mutated text goes through all three paths.
            const auto text = mutate (corpus, random);

            expectReadAsJuceDid (input, text);
            throughHostState (input, text);
            // Each path starts from the known state that expectUnchanged compares against.
            restore (*processor, known);
            throughProgramChange (input, text);
            restore (*processor, known);
            throughSettingsFile (input, mutate (settingsCorpus, settingsRandom));
        }

        ::alarm (0);
    }

    std::unique_ptr<MorvaneAudioProcessor> processor, reader;
    juce::MemoryBlock known;
    std::map<juce::String, float> knownValues;
    juce::Random random, settingsRandom, noise { 11 };
    int failures = 0;
};
} // namespace

// Seeded mutations of real states, presets and the hostile documents, a few thousand of them,
// through the host-state restore and the preset reader behind Program Change. Runs in a child
// process: a crash or an input that hangs (watchdog per input) fails this test.
TEST (Fuzz, MutatedStatesAndPresetsLeaveAWorkingPlugin)
{
    // Runs in a child process, so a crash or the watchdog's exit fails this test; the parent then
    // removes the preset folders holding Fuzz.mrvp.
    EXPECT_COMPLETES_ISOLATED ([] { FuzzRun().run(); });
    removePresetFolders();
}
