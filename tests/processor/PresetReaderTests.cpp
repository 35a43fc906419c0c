/*
 * Checks how the processor finds, lists and reads preset files in its preset folder, both at
 * construction and through the mrv::PresetReader functions the presets bar also calls. Each test
 * starts from a first-run fixture, writes files with the support helpers, then builds a processor
 * and checks its loaded name, Buffer_Size and preset list. The cases cover the choice of default
 * preset, natural-order listing, names that must map to the folder's own file, external entities,
 * files too large or not regular, value sanitising, and text encodings with document type
 * declarations.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "tests/support/SanitiseCases.h"
#include "tests/support/StateTestSupport.h"

#include <functional>
#include <string>

#include <sys/stat.h>

using namespace statetest;

namespace
{
using Presets = FirstRunTest;
} // namespace

//==============================================================================
TEST_F (Presets, FirstRunCreatesTheFolderWithItsParents)
{
    // The fixture starts with no preset root, so construction itself must create the folder and
    // every parent above it.
    ASSERT_FALSE (presetRoot().exists());

    MorvaneAudioProcessor processor;

    EXPECT_TRUE (presetFolder().isDirectory());
    EXPECT_EQ (processor.presetFolder, presetFolder());
    EXPECT_EQ (processor.getCurrentPresetName(), "INIT");
    // The new folder holds no files, so the listing is empty.
    EXPECT_TRUE (processor.presetNames.isEmpty());
    EXPECT_EQ (processor.apvts.state.getType().toString(), "Morvane");
    // The state tree holds one child per parameter, 70 in all.
    EXPECT_EQ (processor.apvts.state.getNumChildren(), 70);

    for (const auto& id : allIDs (processor))
        EXPECT_EQ (value (processor, id), defaultValue (processor, id)) << id;
}

// Construction loads User_Default if it reads as a preset with the right tag, else Glass_Box, else
// keeps INIT with default values.
TEST_F (Presets, DefaultPresetRules)
{
    const auto userDefault = [] (const char* text) { writePresetText ("User_Default.mrvp", text); };
    const auto userDefaultValue = [] { writePreset ("User_Default", { { "Buffer_Size", "100.0" } }); };
    const auto glassBox = [] { writePreset ("Glass_Box", { { "Buffer_Size", "200.0" } }); };

    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        const char* expectedName;
        float expectedBufferSize; // 0: the default
    };

    const Case cases[] = {
        { "no files", [] {}, "INIT", 0.0f },
        { "User_Default wins over Glass_Box", [&] { userDefaultValue(); glassBox(); }, "User_Default", 100.0f },
        { "Glass_Box alone", [&] { glassBox(); }, "Glass_Box", 200.0f },
        { "User_Default with another tag", [&] { writePreset ("User_Default", { { "Buffer_Size", "100.0" } }, "Other"); glassBox(); }, "Glass_Box", 200.0f },
        { "User_Default empty", [&] { userDefault (""); glassBox(); }, "Glass_Box", 200.0f },
        { "User_Default truncated", [&] { userDefault ("<?xml version=\"1.0\"?>\r\n<Morvane>\r\n  <PARAM id=\"Buffer_Si"); glassBox(); }, "Glass_Box", 200.0f },
        { "User_Default is a folder", [&] { presetFolder().getChildFile ("User_Default.mrvp").createDirectory(); glassBox(); }, "Glass_Box", 200.0f },
        { "tag in other capitals", [&] { writePreset ("User_Default", { { "Buffer_Size", "100.0" } }, "MORVANE"); }, "User_Default", 100.0f },
        { "root element only", [&] { userDefault ("<Morvane/>"); }, "User_Default", 0.0f },
        { "both broken", [&] { userDefault ("<Morvane>"); writePresetText ("Glass_Box.mrvp", "nonsense"); }, "INIT", 0.0f },
    };

    for (const auto& c : cases)
    {
        // Each case clears and recreates the folder, since construction reads whatever files it
        // finds.
        removePresetFolders();
        presetFolder().createDirectory();
        c.setUp();

        MorvaneAudioProcessor processor;

        EXPECT_EQ (processor.getCurrentPresetName(), juce::String (c.expectedName)) << c.name;
        const auto expected = c.expectedBufferSize > 0.0f ? c.expectedBufferSize : defaultValue (processor, "Buffer_Size");
        EXPECT_FLOAT_EQ (value (processor, "Buffer_Size"), expected) << c.name;
        // Loading the default at construction leaves nothing to undo.
        EXPECT_FALSE (processor.undoManager.canUndo()) << c.name;
    }
}

// Only regular files ending in lower-case .mrvp directly in the folder are listed, without the
// extension, in natural order, so Preset 1, preset 9 and Preset 10 come in number order rather
// than character order.
TEST_F (Presets, ListingTable)
{
    const char* presetFiles[] = { "Preset 10.mrvp", "preset 9.mrvp", "Preset 1.mrvp", ".x.mrvp", "a.b.mrvp", "Glass_Box.mrvp" };

    for (auto* fileName : presetFiles)
        writePresetText (fileName, "<Morvane/>");

    writePresetText ("notes.txt", "<Morvane/>");
    writePresetText ("noextension", "<Morvane/>");
    presetFolder().getChildFile ("Folder.mrvp").createDirectory();
    presetFolder().getChildFile ("sub").createDirectory();
    presetFolder().getChildFile ("sub").getChildFile ("Inner.mrvp").replaceWithText ("<Morvane/>");

    MorvaneAudioProcessor processor;

    // .x and a.b keep everything before the final .mrvp; notes.txt, noextension, the folder
    // Folder.mrvp and sub/Inner.mrvp are left out.
    const juce::StringArray expected { ".x", "a.b", "Glass_Box", "Preset 1", "preset 9", "Preset 10" };
    EXPECT_EQ (processor.presetNames, expected) << processor.presetNames.joinIntoString (" | ");

    // The presets bar lists through the same function.
    EXPECT_EQ (mrv::PresetReader::listPresetNames (processor.presetFolder), expected);

    // Saved after construction: not in the construction-time list.
    writePresetText ("Later.mrvp", "<Morvane/>");
    // presetNames is filled at construction, so Later shows only in a fresh listing.
    EXPECT_EQ (processor.presetNames, expected);
}

// A folder of thousands of presets, written in no order, lists each name once in natural order;
// names that differ only in capitals are all listed, side by side, in the order of their code points.
TEST_F (Presets, LargeFolderListsEveryNameOnceInNaturalOrder)
{
    // 5000 Pad names, and at every 1000th three b variants differing only in capitals: 5000 + 5 ×
    // 3 = 5015 names.
    constexpr int count = 5000;
    juce::StringArray expected;

    for (int i = 1; i <= count; ++i)
    {
        expected.add ("Pad " + juce::String (i));

        if (i % 1000 == 0)
            expected.addArray (juce::StringArray { "PAD " + juce::String (i) + "b", "Pad " + juce::String (i) + "b",
                                                   "pad " + juce::String (i) + "b" });
    }

    // Written in an order that is neither the listing's nor its reverse, with files that are not listed.
    juce::Random random (26);
    auto shuffled = expected;

    // A Fisher-Yates shuffle with a fixed seed: each slot i swaps with a random slot at or before
    // it, so the write order repeats between runs.
    for (int i = shuffled.size(); --i > 0;)
        shuffled.strings.swap (i, random.nextInt (i + 1));

    for (const auto& name : shuffled)
        writePresetText (name + ".mrvp", "<Morvane/>");

    // An upper-case extension, a double extension and a directory are all skipped, so the count
    // stays at 5015.
    writePresetText ("Pad 1.MRVP", "<Morvane/>");
    writePresetText ("Pad 2.mrvp.txt", "<Morvane/>");
    presetFolder().getChildFile ("Pad 3b.mrvp").createDirectory();

    const auto listed = mrv::PresetReader::listPresetNames (presetFolder());
    ASSERT_EQ (listed.size(), expected.size());

    // ASSERT stops at the first mismatch and reports its index rather than thousands of failures.
    for (int i = 0; i < expected.size(); ++i)
        ASSERT_EQ (listed[i], expected[i]) << "at " << i;

    // Listed again, the same.
    EXPECT_EQ (mrv::PresetReader::listPresetNames (presetFolder()), listed);
}

// A dotted name keeps its dots: a.b maps to a.b.mrvp, not a.mrvp, whose 200 would show if the name
// were cut at the first dot.
TEST_F (Presets, DottedNameOpensItsOwnFile)
{
    writePreset ("a.b", { { "Buffer_Size", "100.0" } });
    writePreset ("a", { { "Buffer_Size", "200.0" } });

    MorvaneAudioProcessor processor;

    EXPECT_EQ (mrv::PresetReader::getPresetFile (processor.presetFolder, "a.b").getFileName(), "a.b.mrvp");

    const auto tree = mrv::PresetReader::readPreset (processor.presetFolder, "a.b", processor.apvts);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getChildWithProperty ("id", "Buffer_Size").getProperty ("value").toString(), "100.0");

    // An empty name and a path climbing out of the folder both give an invalid tree.
    EXPECT_FALSE (mrv::PresetReader::readPreset (processor.presetFolder, "", processor.apvts).isValid());
    EXPECT_FALSE (mrv::PresetReader::readPreset (processor.presetFolder, "../Morvane/a", processor.apvts).isValid());
}

// The file of a listed name is the folder's own child of that name. A file whose name leads elsewhere
// (a name JUCE would take for a path, one with no name before the extension, an extension in other
// capitals on a file system that tells them apart, bytes that are not UTF-8) is not listed, so no
// load opens another file under its name.
TEST_F (Presets, EveryListedNameLoadsItsOwnFile)
{
    // File names as raw bytes, each preset telling itself apart by its slice size.
    const struct
    {
        std::string fileName;
        // Null marks a file the listing must leave out.
        const char* listedAs; // nullptr: not listed
        // Each file's Buffer_Size, so the value loaded tells which file was opened.
        float size;
    } files[] = {
        { "a.mrvp", "a", 100.0f },
        { "b.mrvp", "b", 200.0f },
        { "x.mrvp", "x", 300.0f },
        { "a.b.mrvp", "a.b", 310.0f },
        { ".x.mrvp", ".x", 320.0f },
        { "~x.mrvp", "~x", 400.0f },
        { "~.mrvp", "~", 410.0f },
        { "...mrvp", "..", 420.0f },
        { ".mrvp", nullptr, 500.0f },
        { "x.MRVP", nullptr, 600.0f },
        { "a\xff" "b.mrvp", nullptr, 700.0f },
        { "a\xc0\xaf" "b.mrvp", nullptr, 710.0f },           // "/" in an overlong form
        { "\xc0\xae\xc0\xae\xc0\xaf" "x.mrvp", nullptr, 720.0f }, // "../" in overlong forms
        { "\xe2\x82.mrvp", nullptr, 730.0f },                 // cut short
    };

    // Written under raw byte names so names that are not valid UTF-8 exist on disk.
    for (const auto& f : files)
        ASSERT_TRUE (writePresetBytesUnderRawName (f.fileName, stateXml ({ { "Buffer_Size", juce::String (f.size, 1).toRawUTF8() } }).toStdString()));

    MorvaneAudioProcessor processor;

    const juce::StringArray expected { "..", ".x", "~", "~x", "a", "a.b", "b", "x" }; // natural order
    // Joined into one std::string so a failure prints both whole lists side by side.
    const auto shown = [] (const juce::StringArray& names) { return names.joinIntoString (" | ").toStdString(); };
    EXPECT_EQ (shown (processor.presetNames), shown (expected));
    EXPECT_EQ (shown (mrv::PresetReader::listPresetNames (processor.presetFolder)), shown (expected));

    for (const auto& f : files)
    {
        if (f.listedAs == nullptr)
            continue;

        SCOPED_TRACE (f.fileName);
        // Reset before each load, so a load that did nothing would fail both checks.
        setAllNormalised (processor, 0.73f);
        processor.setCurrentPresetName ("Before");

        // As the presets bar loads an entry of its menu.
        EXPECT_TRUE (processor.loadPreset (f.listedAs));
        EXPECT_EQ (processor.getCurrentPresetName(), f.listedAs);
        EXPECT_EQ (value (processor, "Buffer_Size"), f.size);

        // As Program Change loads the entry at its number.
        setAllNormalised (processor, 0.73f);
        juce::MidiBuffer midi;
        // The Program Change number is the entry's index in the listing; a sits at index 4 after
        // .., .x, ~ and ~x.
        midi.addEvent (juce::MidiMessage::programChange (1, expected.indexOf (f.listedAs)), 0);
        juce::AudioBuffer<float> audio (2, 64);
        audio.clear();
        processor.processBlock (audio, midi);
        processor.runPendingMidiActions();

        EXPECT_EQ (processor.getCurrentPresetName(), f.listedAs);
        EXPECT_EQ (value (processor, "Buffer_Size"), f.size);
    }

    // Names that lead outside the folder or to a file of another name load nothing.
    for (const auto* name : { "", "../Morvane/a", "a/../b", "/a", "x.mrvp/..", "." })
    {
        EXPECT_FALSE (mrv::PresetReader::readPreset (processor.presetFolder, name, processor.apvts).isValid()) << name;
        EXPECT_FALSE (processor.loadPreset (name)) << name;
    }
}

TEST_F (Presets, ExternalEntityIsNeverRead)
{
    // The secret sits beside the preset root, outside the folder, and holds 321.0, so reading it
    // would show as that Buffer_Size.
    const auto secret = presetRoot().getSiblingFile ("morvane-secret.txt");
    secret.replaceWithText ("321.0");

    juce::String text;
    text << "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Morvane [<!ENTITY secret SYSTEM \"" << secret.getFullPathName() << "\">]>\r\n"
         << "<Morvane>\r\n  <PARAM id=\"Buffer_Size\" value=\"&secret;\"/>\r\n</Morvane>\r\n";
    writePresetText ("User_Default.mrvp", text);

    // JUCE's own file parser would pull the entity in.
    ASSERT_TRUE (juce::XmlDocument::parse (presetFolder().getChildFile ("User_Default.mrvp")) != nullptr);

    MorvaneAudioProcessor processor;
    // Deleted once construction has run, so later tests never find it.
    secret.deleteFile();

    EXPECT_NE (value (processor, "Buffer_Size"), 321.0f);
    // With User_Default refused and no Glass_Box present, the name stays INIT.
    EXPECT_EQ (processor.getCurrentPresetName(), "INIT");
    // parseText refuses the same text directly, not only through a file.
    EXPECT_FALSE (mrv::PresetReader::parseText (text).isValid());
}

// Each case spoils User_Default in one way and writes a good Glass_Box; construction must skip the
// bad file and load Glass_Box.
TEST_F (Presets, HostileFilesAreSkippedSafely)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> makeUserDefault;
    };

    const Case cases[] = {
        { "recursive entity", [] (const juce::File& f) { f.replaceWithText (recursiveEntityText); } },
        { "elements nested 200000 deep", [] (const juce::File& f) { f.replaceWithText (nestedElements (200000)); } },
        { "larger than the cap", [] (const juce::File& f)
          {
              std::string padding;

              // The loop runs while the size is at or under the cap, so the padding passes
              // maxTextBytes by at least one byte, and the valid document before it would load if
              // the size went unchecked.
              while ((juce::int64) padding.size() <= mrv::PresetReader::maxTextBytes)
                  padding += "<!-- padding padding padding padding padding padding pad -->\r\n";

              f.replaceWithText (stateXml ({ { "Buffer_Size", "100.0" } }) + juce::String (padding));
          } },
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a link to a device", [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); } },
    };

    for (const auto& c : cases)
    {
        removePresetFolders();
        presetFolder().createDirectory();
        c.makeUserDefault (presetFolder().getChildFile ("User_Default.mrvp"));
        writePreset ("Glass_Box", { { "Buffer_Size", "200.0" } });

        MorvaneAudioProcessor processor;

        EXPECT_EQ (processor.getCurrentPresetName(), "Glass_Box") << c.name;
        EXPECT_FLOAT_EQ (value (processor, "Buffer_Size"), 200.0f) << c.name;
    }
}

TEST_F (Presets, LoadedValuesAreSanitised)
{
    // The values the parameters hold before the default preset loads: the defaults.
    MorvaneAudioProcessor reference;
    const auto before = allValues (reference);
    // Written after the reference is built, so the reference holds the defaults and not the loaded
    // values.
    writePresetText ("User_Default.mrvp", sanitiseCasesXml());

    MorvaneAudioProcessor processor;

    EXPECT_EQ (processor.getCurrentPresetName(), "User_Default");
    expectSanitised (processor, before);
}

// The same file name receives different bytes per case; UTF-8 with or without a byte-order mark
// and UTF-16 in either byte order are read, while any DOCTYPE, even plain or with an empty subset,
// is refused.
TEST_F (Presets, TextEncodingsAndDocumentTypes)
{
    const auto secret = presetRoot().getSiblingFile ("morvane-secret.txt");
    secret.replaceWithText ("321.0");

    const auto plain = stateXml ({ { "Buffer_Size", "123.0" } });
    const juce::String withDoctype = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE Morvane>\r\n"
                                     "<Morvane>\r\n  <PARAM id=\"Buffer_Size\" value=\"123.0\"/>\r\n</Morvane>\r\n";
    const juce::String withEmptySubset = "<!DOCTYPE Morvane [ ]><Morvane><PARAM id=\"Buffer_Size\" value=\"123.0\"/></Morvane>";
    const juce::String externalEntity = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Morvane [<!entity secret SYSTEM \""
                                        + secret.getFullPathName() + "\">]>\r\n"
                                        "<Morvane>\r\n  <PARAM id=\"Buffer_Size\" value=\"&secret;\"/>\r\n</Morvane>\r\n";

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
    };

    const Case cases[] = {
        { "UTF-8", utf8 (plain, false), true },
        { "UTF-8 with byte-order mark", utf8 (plain, true), true },
        { "UTF-16 little-endian", utf16 (plain, false), true },
        { "UTF-16 big-endian", utf16 (plain, true), true },
        { "plain DOCTYPE", utf8 (withDoctype, false), false },
        { "DOCTYPE with an empty internal subset", utf8 (withEmptySubset, true), false },
        { "recursive entity", utf8 (recursiveEntityText, false), false },
        { "external entity, lower case", utf8 (externalEntity, false), false },
        { "external entity in UTF-16", utf16 (externalEntity, false), false },
    };

    MorvaneAudioProcessor processor;

    for (const auto& c : cases)
    {
        // Replaced in place each round, so every case reads only its own bytes.
        const auto file = presetFolder().getChildFile ("Encoded.mrvp");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;

        if (c.accepted)
        {
            // JUCE's own file parser takes these too.
            ASSERT_NE (juce::XmlDocument::parse (file), nullptr) << c.name;
        }

        const auto tree = mrv::PresetReader::readPreset (processor.presetFolder, "Encoded", processor.apvts);
        EXPECT_EQ (tree.isValid(), c.accepted) << c.name;

        // Reading Buffer_Size only from a valid tree; a wrong acceptance or refusal already shows
        // in the check above.
        if (c.accepted && tree.isValid())
        {
            EXPECT_EQ ((float) tree.getChildWithProperty ("id", "Buffer_Size").getProperty ("value"), 123.0f) << c.name;
        }
    }

    // Removed at the end, so the secret does not outlive this test.
    secret.deleteFile();
}
