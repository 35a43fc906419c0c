/*
 * Checks how the processor saves and restores its state, which preset it loads when constructed,
 * how preset files are listed and read, and how the parameter randomizer groups and draws values.
 * Tests go through helpers from the support header. stateOf and restore move state blocks in and
 * out, envelope wraps text in the binary header, and allValues, value and defaultValue read
 * parameters in their own units. The StateTest fixture deletes the preset folders before and after
 * every test, so each processor sees only the files its test writes. The sanitiseCases table
 * serves both the restore test and the preset-load test through sanitiseCasesXml and
 * expectSanitised.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "tests/support/StateTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <atomic>
#include <limits>

#include <sys/stat.h>

using namespace statetest;

namespace
{
// A self-referring entity sends JUCE's entity expansion into endless recursion.
const char* recursiveEntityText =
    "<?xml version=\"1.0\"?><!DOCTYPE Morvane [<!ENTITY a \"&xa;\">]>"
    "<Morvane><PARAM id=\"Buffer_Size\" value=\"&a;\"/></Morvane>";

// One PARAM entry of the shared sanitising table: the parameter id, the raw text placed in its
// value attribute, and which value the parameter must hold after loading.
struct SanitiseCase
{
    const char* id;
    // Null means the PARAM element is written with no value attribute at all, as in the
    // Effects_Mix row.
    const char* text;
    // byDefault expects the parameter's default, atMin and atMax the start or end of its
    // normalisable range, and exactly the figure held in exact.
    enum Expect { byDefault, atMin, atMax, exactly } expect;
    // Read only for the exactly outcome; the other outcomes take their figure from the processor.
    float exact = 0.0f;
};

// Non-finite texts and a missing value fall back to the default. Out-of-range numbers are clamped
// to the nearer end: 5000 ms and 1e39 go to the top, -1e9 to the bottom. Buffer_Repeats "7.4" is
// expected back as 7, and Buffer_Speed shows that a negative value inside its range passes
// unchanged.
const SanitiseCase sanitiseCases[] = {
    { "Buffer_Size", "nan", SanitiseCase::byDefault },
    { "Delay_Feedback", "inf", SanitiseCase::byDefault },
    { "Buffer_Filter_Cutoff", "-inf", SanitiseCase::byDefault },
    { "LFO_1_Rate", "NaN", SanitiseCase::byDefault },
    { "Effects_Mix", nullptr, SanitiseCase::byDefault },
    { "Delay_Time", "5000", SanitiseCase::atMax },
    { "Grain_Delay_Size", "1e39", SanitiseCase::atMax },
    { "Output_Amplitude", "-1e9", SanitiseCase::atMin },
    { "Buffer_Repeats", "7.4", SanitiseCase::exactly, 7.0f },
    { "Buffer_Speed", "-1.5", SanitiseCase::exactly, -1.5f },
};

// Builds a preset document with one PARAM per table row plus one id that no parameter has.
// rootAttributes is pasted straight after the tag name, so it must begin with a space: "
// Preset_Name=\"Odd\"" gives <Morvane Preset_Name="Odd">.
juce::String sanitiseCasesXml (const juce::String& rootAttributes = {})
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Morvane" + rootAttributes + ">\n");

    for (const auto& c : sanitiseCases)
    {
        text << "  <PARAM id=\"" << c.id << "\"";

        // Rows with null text get an element without a value attribute, which must leave that
        // parameter at its default.
        if (c.text != nullptr)
            text << " value=\"" << c.text << "\"";

        text << "/>\n";
    }

    // This id matches no parameter; expectSanitised checks that it is kept in the tree rather than
    // dropped.
    text << "  <PARAM id=\"Not_A_Parameter\" value=\"1.0\"/>\n</Morvane>\n";
    return text;
}

// Checks every table row against the processor after a restore or preset load. before must hold
// the values taken before loading. Only Grain_Delay_Speed is read from it, because no row names
// that parameter.
void expectSanitised (MorvaneAudioProcessor& processor, const std::map<juce::String, float>& before)
{
    for (const auto& c : sanitiseCases)
    {
        auto& p = parameter (processor, c.id);
        const auto& range = p.getNormalisableRange();
        float expected = 0.0f;

        // The expected figure is looked up from the parameter itself, so a change to a default or
        // a range needs no change to the table.
        switch (c.expect)
        {
            case SanitiseCase::byDefault: expected = defaultValue (processor, c.id); break;
            case SanitiseCase::atMin:     expected = range.start; break;
            case SanitiseCase::atMax:     expected = range.end; break;
            case SanitiseCase::exactly:   expected = c.exact; break;
        }

        const auto actual = value (processor, c.id);
        EXPECT_TRUE (std::isfinite (actual)) << c.id;
        // The tolerance is one ten-thousandth of the range width, so it scales with each
        // parameter's units: a range of 0 to 1000 allows 0.1 either way.
        EXPECT_NEAR (actual, expected, 1.0e-4f * std::abs (range.end - range.start)) << c.id << " from " << (c.text ? c.text : "(missing)");
    }

    // Parameters that the document leaves out keep their values.
    EXPECT_EQ (value (processor, "Grain_Delay_Speed"), before.at ("Grain_Delay_Speed"));

    // Unknown ids stay in the tree and are written again.
    EXPECT_TRUE (processor.apvts.copyState().getChildWithProperty ("id", "Not_A_Parameter").isValid());
}

// Constructing a processor creates the preset folder and loads a default preset from it. The
// folders are therefore removed before each test and again afterwards, so no test sees another's
// files.
class StateTest : public ::testing::Test
{
protected:
    void SetUp() override { removePresetFolders(); }
    void TearDown() override { removePresetFolders(); }
};

using State = StateTest;
using Presets = StateTest;
using Randomizer = StateTest;
} // namespace

//==============================================================================
TEST_F (State, WritesOneLineOfXmlInJucesEnvelope)
{
    // Checks the byte layout of a saved block: four magic bytes, a little-endian 32-bit length at
    // offset 4, the XML text from offset 8, and one zero byte at the end.
    MorvaneAudioProcessor processor;
    processor.setCurrentPresetName ("Night Drive");

    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Nine bytes is the smallest block that holds the header and the terminator, so the reads
    // below stay in bounds.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts only the text: a block of 100 bytes carries 91 text bytes between
    // the 8-byte header and the terminating zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // Decodes exactly the counted text, leaving out the header and the final zero.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) block.getSize() - 9);
    // The declaration and the root element are joined by a single space, and no carriage return or
    // line feed appears anywhere in the text.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Morvane")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // The name travels only as an attribute of the root element in the saved text.
    EXPECT_TRUE (text.contains ("Preset_Name=\"Night Drive\""));

    // The live tree never carries the name.
    EXPECT_FALSE (processor.apvts.state.hasProperty ("Preset_Name"));
}

// Sets every parameter at random and saves. It then restores into a second processor that starts
// from other values and has undo history present.
TEST_F (State, RoundTripRestoresEveryValueAndTheName)
{
    MorvaneAudioProcessor source;
    // A fixed seed keeps the drawn values, and so any failure, repeatable.
    juce::Random random (1234);

    for (auto* p : source.getParameters())
        p->setValueNotifyingHost (random.nextFloat());

    // Ampersand, quotes and angle brackets must be escaped on save and unescaped on restore for
    // the name to come back unchanged.
    const juce::String name ("Tom & \"Jerry\" <live> 'take'");
    source.setCurrentPresetName (name);
    const auto expected = allValues (source);
    // The map must cover all 70 parameters for the comparison below to mean anything.
    ASSERT_EQ (expected.size(), 70u);

    MorvaneAudioProcessor target;
    // Setting every parameter to 0.1 first means a value that restore left alone fails the
    // comparison, unless 0.1 happened to be drawn.
    setAllNormalised (target, 0.1f);
    target.apvts.copyState(); // leaves something in the undo history
    ASSERT_TRUE (target.undoManager.canUndo());

    restore (target, stateOf (source));

    for (const auto& [id, v] : expected)
        EXPECT_FLOAT_EQ (value (target, id), v) << id;

    // The restored name is held by the processor, not by the parameter tree.
    EXPECT_EQ (target.getCurrentPresetName(), name);
    EXPECT_FALSE (target.apvts.state.hasProperty ("Preset_Name"));
    // A successful restore leaves nothing to undo.
    EXPECT_FALSE (target.undoManager.canUndo());
}

// Each malformed block must leave the values, the name and the undo history exactly as they were.
TEST_F (State, RejectedInputsChangeNothing)
{
    MorvaneAudioProcessor donor;
    donor.setCurrentPresetName ("Donor");
    setAllNormalised (donor, 0.2f);
    // A valid block that the patched cases damage in one place each, so each case fails for a
    // single reason.
    const auto valid = stateOf (donor);

    // Returns a damaged copy; valid itself stays untouched for the next case.
    auto patched = [&valid] (std::function<void (juce::MemoryBlock&)> change)
    {
        auto copy = valid;
        change (copy);
        return copy;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    // The patches view the block as 32-bit words, and word 1 is the length field at bytes 4 to 7.
    // The 2^31 row writes through swapIfBigEndian so the value lands little-endian on any host;
    // 0xffffffff reads the same in either byte order. With the accepted 0x7fffffff row in the next
    // test, this puts the limit between 2^31 - 1 and 2^31.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "fewer than 9 bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", patched ([] (auto& b) { static_cast<char*> (b.getData())[1] = 'U'; }) },
        { "zero length", patched ([] (auto& b) { static_cast<juce::uint32*> (b.getData())[1] = 0; }) },
        { "length 2^31", patched ([] (auto& b) { static_cast<juce::uint32*> (b.getData())[1] = juce::ByteOrder::swapIfBigEndian (0x80000000u); }) },
        { "length 2^32 - 1", patched ([] (auto& b) { static_cast<juce::uint32*> (b.getData())[1] = 0xffffffffu; }) },
        { "empty text", envelope (std::string(), stateMagic, 10u) },
        { "malformed XML", envelope ("<?xml version=\"1.0\"?> <Morvane Preset_Name=\"Bad\"><PARAM id=\"Buffer_Size\" value=") },
        { "other root tag", envelope ("<Morvanes Preset_Name=\"Other\"><PARAM id=\"Buffer_Size\" value=\"100.0\"/></Morvanes>") },
        { "not XML at all", envelope ("just some words") },
        { "recursive entity", envelope (recursiveEntityText) },
        { "elements nested 200000 deep", envelope (nestedElements (200000)) },
    };

    MorvaneAudioProcessor processor;

    for (const auto& c : cases)
    {
        // Re-arms the starting point for every case: a fixed set of values, a known name and a
        // fresh undo entry. Each check below then measures only this restore.
        setAllNormalised (processor, 0.73f);
        processor.setCurrentPresetName ("Before");
        processor.apvts.copyState();
        ASSERT_TRUE (processor.undoManager.canUndo());
        const auto before = allValues (processor);

        restore (processor, c.bytes);

        EXPECT_EQ (allValues (processor), before) << c.name;
        EXPECT_EQ (processor.getCurrentPresetName(), "Before") << c.name;
        // A rejected block must not clear the undo history the way an accepted one does.
        EXPECT_TRUE (processor.undoManager.canUndo()) << c.name;
    }
}

// Documents that pass the header check but differ from what a save writes. Each must still load
// Buffer_Size = 123 and follow the name rule in its row.
TEST_F (State, AcceptedVariants)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* expectedName;
        juce::String expectedType;
    };

    // Every case uses the same single PARAM body, so only the root tag, its attributes and the
    // envelope vary.
    const auto body = juce::String ("<PARAM id=\"Buffer_Size\" value=\"123.0\"/>");
    const auto withTag = [&body] (const juce::String& tag, const juce::String& attributes)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + attributes + ">" + body + "</" + tag + ">";
    };

    // Without a Preset_Name attribute the previous name stays, while an empty attribute clears it.
    // The root tag is matched regardless of case and kept as written. Bytes after the terminating
    // zero are ignored, and a length field of 0x7fffffff, far beyond the bytes present, is still
    // read.
    const Case cases[] = {
        { "no name attribute keeps the name", envelope (withTag ("Morvane", {})), "Before", "Morvane" },
        { "empty name", envelope (withTag ("Morvane", " Preset_Name=\"\"")), "", "Morvane" },
        { "tag in other capitals", envelope (withTag ("mORVANE", " Preset_Name=\"Caps\"")), "Caps", "mORVANE" },
        { "data after the zero byte", envelope (withTag ("Morvane", " Preset_Name=\"Trailer\""), stateMagic, {}, "JUCEPrivateData\x01"), "Trailer", "Morvane" },
        { "length beyond the bytes present", envelope (withTag ("Morvane", " Preset_Name=\"Long\""), stateMagic, 0x7fffffffu), "Long", "Morvane" },
        { "no declaration", envelope ("<Morvane Preset_Name=\"Bare\">" + body + "</Morvane>"), "Bare", "Morvane" },
    };

    for (const auto& c : cases)
    {
        MorvaneAudioProcessor processor;
        processor.setCurrentPresetName ("Before");

        restore (processor, c.bytes);

        EXPECT_FLOAT_EQ (value (processor, "Buffer_Size"), 123.0f) << c.name;
        EXPECT_EQ (processor.getCurrentPresetName(), juce::String (c.expectedName)) << c.name;
        EXPECT_EQ (processor.apvts.state.getType().toString(), c.expectedType) << c.name;
        // Whatever root tag was restored, the name is taken off the live tree.
        EXPECT_FALSE (processor.apvts.state.hasProperty ("Preset_Name")) << c.name;

        // A later save writes the tag as restored and the name again.
        const auto again = stateOf (processor);
        // Skips the 8-byte header and the final zero, as in the first test.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (again.getData()) + 8, (int) again.getSize() - 9);
        // The trailing space shows that attributes follow the tag, so a restored mORVANE root is
        // saved again as mORVANE.
        EXPECT_TRUE (text.contains ("<" + c.expectedType + " ")) << c.name;
    }
}

// The restore path of the shared sanitising table.
TEST_F (State, RestoredValuesAreSanitised)
{
    MorvaneAudioProcessor processor;
    // Setting everything to 0.73 of its range first separates a value that fell back to its
    // default from one that was simply left as it was.
    setAllNormalised (processor, 0.73f);
    const auto before = allValues (processor);

    restore (processor, envelope (sanitiseCasesXml (" Preset_Name=\"Odd\"")));

    EXPECT_EQ (processor.getCurrentPresetName(), "Odd");
    expectSanitised (processor, before);
}

// A host may save and restore on its own thread while the message thread trims the undo history.
TEST_F (State, HostThreadStateCallsAndUndoTrimmingShareTheUndoManagerSafely)
{
    // The host thread saves 3000 times, moving every parameter before each save and restoring
    // every 25th round. Meanwhile this thread trims the undo history in tight bursts. Both must
    // finish, and the final state must equal the saved one.
    MorvaneAudioProcessor processor;
    setAllNormalised (processor, 0.4f);
    const auto saved = stateOf (processor);
    const auto savedValues = allValues (processor);

    // Set by the host thread after its last restore and polled by the trimming loop.
    std::atomic<bool> hostDone { false };

    std::thread host ([&]
    {
        juce::Random random (11);

        // Round 0 restores too, since 0 % 25 is 0, so restores land on rounds 0, 25, 50 and so on
        // up to 2975.
        for (int round = 0; round < 3000; ++round)
        {
            // Moved parameters make the next save record changes with the undo manager...
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());

            juce::MemoryBlock block;
            processor.getStateInformation (block);

            // ...and a restore clears its history. Between restores the history grows past the
            // limiter's bound, so the message thread clears it as well.
            if (round % 25 == 0)
                restore (processor, saved);
        }

        // A last restore after the loop makes the final values equal savedValues wherever the loop
        // stopped.
        restore (processor, saved);
        hostDone = true;
    });

    // The limiter's tick, far more often than its timer runs it, with the message loop turning too.
    while (! hostDone)
    {
        for (int i = 0; i < 100; ++i)
            processor.trimUndoHistory();

        // Lets queued message-thread work run for about a millisecond between bursts of trimming.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // Joined before any check, so the host thread no longer touches the processor.
    host.join();

    EXPECT_EQ (allValues (processor), savedValues);
    // Once both threads are done, the stored undo units must be at most 36000.
    EXPECT_LE (processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), 36000);
}

//==============================================================================
TEST_F (Presets, FirstRunCreatesTheFolderWithItsParents)
{
    // SetUp deleted the whole preset root, so construction must create both the root and the
    // folder inside it.
    ASSERT_FALSE (presetRoot().exists());

    MorvaneAudioProcessor processor;

    // With no files, a new processor is named INIT, lists no presets, and holds a Morvane tree
    // with every parameter at its default.
    EXPECT_TRUE (presetFolder().isDirectory());
    EXPECT_EQ (processor.presetFolder, presetFolder());
    EXPECT_EQ (processor.getCurrentPresetName(), "INIT");
    EXPECT_TRUE (processor.presetNames.isEmpty());
    EXPECT_EQ (processor.apvts.state.getType().toString(), "Morvane");
    // One PARAM child per parameter, 70 in all.
    EXPECT_EQ (processor.apvts.state.getNumChildren(), 70);

    for (const auto& id : allIDs (processor))
        EXPECT_EQ (value (processor, id), defaultValue (processor, id)) << id;
}

// Each row builds a folder and constructs a processor. It then checks which preset became current
// and what Buffer_Size it loaded.
TEST_F (Presets, DefaultPresetRules)
{
    // Writes raw text, for files that are not valid presets.
    const auto userDefault = [] (const char* text) { writePresetText ("User_Default.mrvp", text); };
    // writePreset writes a well-formed file; its optional third argument sets the root tag.
    const auto userDefaultValue = [] { writePreset ("User_Default", { { "Buffer_Size", "100.0" } }); };
    const auto glassBox = [] { writePreset ("Glass_Box", { { "Buffer_Size", "200.0" } }); };

    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        const char* expectedName;
        float expectedBufferSize; // 0: the default
    };

    // User_Default is chosen first, then Glass_Box, then defaults named INIT. A User_Default that
    // cannot be used falls through to Glass_Box: wrong tag, empty, cut off inside an element, or a
    // directory. An upper-case tag and a bare root element still count as valid, and the bare root
    // leaves every value at its default.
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
        // Each row starts from an empty folder that exists, so files from earlier rows never take
        // part.
        removePresetFolders();
        presetFolder().createDirectory();
        c.setUp();

        MorvaneAudioProcessor processor;

        EXPECT_EQ (processor.getCurrentPresetName(), juce::String (c.expectedName)) << c.name;
        const auto expected = c.expectedBufferSize > 0.0f ? c.expectedBufferSize : defaultValue (processor, "Buffer_Size");
        EXPECT_FLOAT_EQ (value (processor, "Buffer_Size"), expected) << c.name;
        // Loading the default preset at construction leaves nothing to undo.
        EXPECT_FALSE (processor.undoManager.canUndo()) << c.name;
    }
}

// Only regular .mrvp files directly in the folder are listed. notes.txt, a file with no extension,
// a directory named Folder.mrvp and sub/Inner.mrvp are all left out.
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

    // Only the final .mrvp is removed, so a.b.mrvp lists as a.b, and a leading dot is kept. The
    // order ignores case and compares digit runs by value. a.b comes before Glass_Box even though
    // 'G' precedes 'a' in byte order. Preset 1, preset 9 and Preset 10 follow 1 < 9 < 10, where
    // character order would put 10 before 9.
    const juce::StringArray expected { ".x", "a.b", "Glass_Box", "Preset 1", "preset 9", "Preset 10" };
    EXPECT_EQ (processor.presetNames, expected) << processor.presetNames.joinIntoString (" | ");

    // The presets bar lists through the same function.
    EXPECT_EQ (mrv::PresetReader::listPresetNames (processor.presetFolder), expected);

    // Saved after construction: not in the construction-time list.
    writePresetText ("Later.mrvp", "<Morvane/>");
    // presetNames is filled once in the constructor, so Later stays out of it.
    EXPECT_EQ (processor.presetNames, expected);
}

// With both a.b.mrvp and a.mrvp present, the name a.b must reach its own file. The extension is
// therefore appended, not put in place of the text after the last dot.
TEST_F (Presets, DottedNameOpensItsOwnFile)
{
    writePreset ("a.b", { { "Buffer_Size", "100.0" } });
    writePreset ("a", { { "Buffer_Size", "200.0" } });

    MorvaneAudioProcessor processor;

    EXPECT_EQ (mrv::PresetReader::getPresetFile (processor.presetFolder, "a.b").getFileName(), "a.b.mrvp");

    // readPreset returns the tree with value attributes still as the file's text, "100.0".
    const auto tree = mrv::PresetReader::readPreset (processor.presetFolder, "a.b", processor.apvts);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getChildWithProperty ("id", "Buffer_Size").getProperty ("value").toString(), "100.0");

    // An empty name and a name containing a parent-directory step both yield an invalid tree.
    EXPECT_FALSE (mrv::PresetReader::readPreset (processor.presetFolder, "", processor.apvts).isValid());
    EXPECT_FALSE (mrv::PresetReader::readPreset (processor.presetFolder, "../Morvane/a", processor.apvts).isValid());
}

// A User_Default whose DOCTYPE declares an external entity naming a file outside the preset root
// is not loaded. The processor falls back to INIT and never sees the file's 321.0.
TEST_F (Presets, ExternalEntityIsNeverRead)
{
    // The file sits beside the preset root, so the fixture's folder removal never reaches it; the
    // test deletes it itself.
    const auto secret = presetRoot().getSiblingFile ("morvane-secret.txt");
    secret.replaceWithText ("321.0");

    juce::String text;
    text << "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Morvane [<!ENTITY secret SYSTEM \"" << secret.getFullPathName() << "\">]>\r\n"
         << "<Morvane>\r\n  <PARAM id=\"Buffer_Size\" value=\"&secret;\"/>\r\n</Morvane>\r\n";
    writePresetText ("User_Default.mrvp", text);

    // JUCE's own file parser would pull the entity in.
    ASSERT_TRUE (juce::XmlDocument::parse (presetFolder().getChildFile ("User_Default.mrvp")) != nullptr);

    MorvaneAudioProcessor processor;
    // Deleted right after construction; the constructor is the reader under test.
    secret.deleteFile();

    EXPECT_NE (value (processor, "Buffer_Size"), 321.0f);
    EXPECT_EQ (processor.getCurrentPresetName(), "INIT");
    // parseText rejects the same text when given it directly.
    EXPECT_FALSE (mrv::PresetReader::parseText (text).isValid());
}

// Each row spoils User_Default in a different way while a good Glass_Box is present. Every row
// must end with Glass_Box loaded.
TEST_F (Presets, HostileFilesAreSkippedSafely)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> makeUserDefault;
    };

    // The recursive-entity and deep-nesting rows reuse inputs that the restore test rejects. The
    // last two rows are not regular files: a named pipe made with mkfifo, and a symbolic link to
    // /dev/zero.
    const Case cases[] = {
        { "recursive entity", [] (const juce::File& f) { f.replaceWithText (recursiveEntityText); } },
        { "elements nested 200000 deep", [] (const juce::File& f) { f.replaceWithText (nestedElements (200000)); } },
        { "larger than the cap", [] (const juce::File& f)
          {
              // Repeated comment lines keep the document well-formed while pushing its size past
              // maxTextBytes, so size is the only ground for rejection.
              std::string padding;

              // Because the loop runs while the size is at or below the cap, the padding alone
              // ends up larger than maxTextBytes, before the preset text is added.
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
        // The lambda receives the User_Default path and writes, or creates, whatever sits there.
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
    // The same table as the restore test, now read as User_Default at construction; with no root
    // attributes the preset is named after its file.
    writePresetText ("User_Default.mrvp", sanitiseCasesXml());

    MorvaneAudioProcessor processor;

    EXPECT_EQ (processor.getCurrentPresetName(), "User_Default");
    expectSanitised (processor, before);
}

// Writes one preset in several encodings and DOCTYPE forms to a single file and reads it through
// readPreset. Plain UTF-8, UTF-8 with a byte-order mark and UTF-16 in either byte order are
// accepted. Any DOCTYPE is refused, even one that declares no entity.
TEST_F (Presets, TextEncodingsAndDocumentTypes)
{
    const auto secret = presetRoot().getSiblingFile ("morvane-secret.txt");
    secret.replaceWithText ("321.0");

    const auto plain = stateXml ({ { "Buffer_Size", "123.0" } });
    const juce::String withDoctype = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE Morvane>\r\n"
                                     "<Morvane>\r\n  <PARAM id=\"Buffer_Size\" value=\"123.0\"/>\r\n</Morvane>\r\n";
    const juce::String withEmptySubset = "<!DOCTYPE Morvane [ ]><Morvane><PARAM id=\"Buffer_Size\" value=\"123.0\"/></Morvane>";
    // The entity keyword is written in lower case, and the row still expects refusal.
    const juce::String externalEntity = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Morvane [<!entity secret SYSTEM \""
                                        + secret.getFullPathName() + "\">]>\r\n"
                                        "<Morvane>\r\n  <PARAM id=\"Buffer_Size\" value=\"&secret;\"/>\r\n</Morvane>\r\n";

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
    };

    // utf8's second argument adds a byte-order mark; utf16's selects big-endian, as the row names
    // show.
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
        // Every row overwrites the same file, so each read sees only this row's bytes.
        const auto file = presetFolder().getChildFile ("Encoded.mrvp");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;

        if (c.accepted)
        {
            // JUCE's own file parser takes these too.
            ASSERT_NE (juce::XmlDocument::parse (file), nullptr) << c.name;
        }

        const auto tree = mrv::PresetReader::readPreset (processor.presetFolder, "Encoded", processor.apvts);
        EXPECT_EQ (tree.isValid(), c.accepted) << c.name;

        // The value is read back only when a tree exists, so a wrong rejection is reported once.
        if (c.accepted && tree.isValid())
        {
            EXPECT_EQ ((float) tree.getChildWithProperty ("id", "Buffer_Size").getProperty ("value"), 123.0f) << c.name;
        }
    }

    // Removed by hand, since it lies outside the folders the fixture deletes.
    secret.deleteFile();
}

//==============================================================================
TEST_F (Randomizer, GroupsHoldTheirIDsInOrder)
{
    // The 15 parameters that take a modulation source. Appending _Mod_Source and _Mod_Depth gives
    // the ids of groups 4 and 5.
    const juce::StringArray bases { "Buffer_Size", "Buffer_Repeats", "Buffer_Speed", "Buffer_Filter_Cutoff", "Grain_Delay_Size",
                                    "Grain_Delay_Speed", "grainDelay_Filter_Cutoff", "Effects_Mix", "Delay_Time", "Delay_Feedback",
                                    "Delay_Mix", "LFO_1_Rate", "LFO_2_Rate", "LFO_3_Rate", "LFO_4_Rate" };
    juce::StringArray sources, depths;

    for (const auto& base : bases)
    {
        sources.add (base + "_Mod_Source");
        depths.add (base + "_Mod_Depth");
    }

    // Expected group contents in order: 6 buffer, 8 grain delay, 5 mix and delay, and 12 LFO ids,
    // then 15 sources and 15 depths.
    const juce::StringArray expected[] = {
        { "Buffer_Size", "Buffer_Repeats", "Buffer_Speed", "Buffer_Filter_Cutoff", "Buffer_Filter_Resonance", "Buffer_Filter_Mode" },
        { "Grain_Delay_Size", "Grain_Delay_Size_Jitter", "Grain_Delay_Speed", "Grain_Delay_Speed_Jitter", "Grain_Delay_Amp_Jitter",
          "grainDelay_Filter_Cutoff", "grainDelay_Filter_Resonance", "grainDelay_Filter_Mode" },
        { "Effects_Mix", "Delay_Time", "Delay_Synced_Time", "Delay_Feedback", "Delay_Mix" },
        { "LFO_1_Rate", "LFO_1_Synced_Rate", "LFO_1_Wave", "LFO_2_Rate", "LFO_2_Synced_Rate", "LFO_2_Wave",
          "LFO_3_Rate", "LFO_3_Synced_Rate", "LFO_3_Wave", "LFO_4_Rate", "LFO_4_Synced_Rate", "LFO_4_Wave" },
        sources,
        depths,
    };

    MorvaneAudioProcessor processor;
    auto& randomizer = processor.parametersRandomizer;
    // Exactly six groups, numbered 0 to 5.
    ASSERT_EQ (randomizer.getNumGroups(), 6);

    juce::StringArray grouped;

    for (int g = 0; g < 6; ++g)
    {
        EXPECT_EQ (randomizer.getGroup (g), expected[g]) << "group " << g;

        for (const auto& id : randomizer.getGroup (g))
        {
            EXPECT_NE (processor.apvts.getParameter (id), nullptr) << id;
            // grouped collects ids across all groups, so an id found here already sits in two
            // groups.
            EXPECT_FALSE (grouped.contains (id)) << id << " in two groups";
            grouped.add (id);
        }
    }

    // 6 + 8 + 5 + 12 + 15 + 15 = 61, leaving 9 of the 70 parameters in no group.
    EXPECT_EQ (grouped.size(), 61);

    juce::StringArray ungrouped;

    for (const auto& id : allIDs (processor))
        if (! grouped.contains (id))
            ungrouped.add (id);

    // Both lists are sorted the same way before comparing, so only membership matters.
    ungrouped.sort (false);
    auto expectedUngrouped = ungroupedIDs();
    expectedUngrouped.sort (false);
    EXPECT_EQ (ungrouped, expectedUngrouped);
}

// Runs 20 rounds of randomizing every group plus the connection operation. No ungrouped parameter
// may move, and every grouped one must move at least once.
TEST_F (Randomizer, UngroupedParametersNeverChange)
{
    MorvaneAudioProcessor processor;
    // A draw that lands exactly on 0.73 is unlikely, so a change shows up as a differing value.
    setAllNormalised (processor, 0.73f);
    const auto before = allValues (processor);
    auto& randomizer = processor.parametersRandomizer;

    // A set, so a parameter changed in several rounds counts once.
    std::set<juce::String> changed;

    for (int round = 0; round < 20; ++round)
    {
        for (int g = 0; g < 6; ++g)
            randomizer.randomizeParameters (g);

        randomizer.randomizeConnectionParameters (0);

        for (const auto& [id, v] : allValues (processor))
            if (v != before.at (id))
                changed.insert (id);
    }

    for (const auto& id : ungroupedIDs())
        EXPECT_EQ (changed.count (id), 0u) << id;

    for (const auto& id : allIDs (processor))
    {
        if (! ungroupedIDs().contains (id))
        {
            // Count 1 means changed in at least one round, since the set holds each id once.
            EXPECT_EQ (changed.count (id), 1u) << id << " never changed in 20 rounds";
        }
    }
}

// Replays the presets bar's randomize-all on fresh randomizers built with live false and true, and
// counts the host events for each parameter.
TEST_F (Randomizer, OneGesturePerWriteExceptUnderAbletonLive)
{
    MorvaneAudioProcessor processor;
    // The processor's own randomizer reports false for this host check. The loop therefore builds
    // its own randomizers to cover both settings.
    EXPECT_FALSE (processor.parametersRandomizer.isHostAbletonLive());

    for (const bool live : { false, true })
    {
        vesklib::ParametersRandomizer randomizer (processor.apvts, live);

        // Copies the processor's six groups, so the fresh randomizers cover the same 61
        // parameters.
        for (int g = 0; g < 6; ++g)
            randomizer.addParametersToGroup (g, processor.parametersRandomizer.getGroup (g));

        ParameterEventCounter counter (processor);

        // The presets bar's "randomize all".
        for (int g = 0; g < 4; ++g)
            randomizer.randomizeParameters (g);

        // Group 4 goes through the connection operation instead of a plain draw, and group 5 is
        // drawn last.
        randomizer.randomizeConnectionParameters (0);
        randomizer.randomizeParameters (5);

        for (const auto& id : allIDs (processor))
        {
            const int index = indexOf (processor, id);
            const bool grouped = ! ungroupedIDs().contains (id);

            // Every grouped parameter changes exactly once. With live set, the change comes with
            // no begin or end gesture; otherwise it comes with one of each.
            EXPECT_EQ (counter.changes[index], grouped ? 1 : 0) << id << (live ? " (Live)" : "");
            EXPECT_EQ (counter.begins[index], grouped && ! live ? 1 : 0) << id << (live ? " (Live)" : "");
            EXPECT_EQ (counter.ends[index], grouped && ! live ? 1 : 0) << id << (live ? " (Live)" : "");
        }

        // 61 begins without live: one per grouped parameter.
        EXPECT_EQ (ParameterEventCounter::total (counter.begins), live ? 0 : 61);
    }
}

// Checks that the connection operation changes only the sources and leaves about half of them at
// raw value 0, compared with a plain draw of the sources.
TEST_F (Randomizer, ConnectionOperationClearsAboutHalfTheSources)
{
    MorvaneAudioProcessor processor;
    auto& randomizer = processor.parametersRandomizer;
    const auto sources = randomizer.getGroup (4);
    const auto depths = randomizer.getGroup (5);
    // 400 rounds over 15 sources give 6000 samples per measurement.
    const int rounds = 400;

    const auto fractionAtNone = [&] (std::function<void()> operation)
    {
        int none = 0;

        for (int round = 0; round < rounds; ++round)
        {
            operation();

            for (const auto& id : sources)
                none += value (processor, id) == 0.0f ? 1 : 0;
        }

        // The share of sampled source values that are exactly 0.
        return (double) none / (rounds * sources.size());
    };

    // Depths are set to 0.4 first, so any change the connection operation makes to them shows.
    for (auto& d : depths)
        parameter (processor, d).setValueNotifyingHost (0.4f);

    const auto depthsBefore = allValues (processor);

    // Half cleared, plus the drawn values that still land on "NONE" (one in eight): about 0.56.
    const auto cleared = fractionAtNone ([&] { randomizer.randomizeConnectionParameters (0); });
    // 0.5 + 0.5 × 0.125 = 0.5625, with bounds of 0.49 and 0.64 around it.
    EXPECT_GT (cleared, 0.49);
    EXPECT_LT (cleared, 0.64);

    for (const auto& id : depths)
        EXPECT_EQ (value (processor, id), depthsBefore.at (id)) << id;

    // A plain draw lands on "NONE" one time in eight.
    const auto uniform = fractionAtNone ([&] { randomizer.randomizeParameters (4); });
    // The plain draw expects 0.125, checked between 0.08 and 0.17.
    EXPECT_GT (uniform, 0.08);
    EXPECT_LT (uniform, 0.17);
}

// The connection operation behaves the same whatever argument it gets. randomizeParameters ignores
// group numbers outside 0 to 5, and unknown ids or groups are dropped when added.
TEST_F (Randomizer, ConnectionOperationIgnoresItsArgumentAndBadInputIsSkipped)
{
    MorvaneAudioProcessor processor;
    auto& randomizer = processor.parametersRandomizer;
    const auto sources = randomizer.getGroup (4);

    for (const int argument : { 0, 5, -1 })
    {
        ParameterEventCounter counter (processor);
        randomizer.randomizeConnectionParameters (argument);

        // 15 changes in all, one per source, so the argument neither selects nor adds parameters.
        EXPECT_EQ (ParameterEventCounter::total (counter.changes), 15) << argument;

        for (const auto& id : sources)
            EXPECT_EQ (counter.changes[indexOf (processor, id)], 1) << id << " with " << argument;
    }

    {
        ParameterEventCounter counter (processor);

        // -1, 6, 100 and the smallest int all lie outside the six groups and must produce no
        // parameter events.
        for (const int group : { -1, 6, 100, std::numeric_limits<int>::min() })
            randomizer.randomizeParameters (group);

        EXPECT_TRUE (counter.changes.empty());
    }

    // An ID that names no parameter is passed over; the rest of the group still changes.
    vesklib::ParametersRandomizer withUnknown (processor.apvts, false);
    // A separate randomizer over the same tree, holding only the groups added below.
    withUnknown.addParametersToGroup (0, { "No_Such_Parameter", "Buffer_Size" });
    withUnknown.addParametersToGroup (9, { "Buffer_Speed" });
    // Group 9 is beyond the six groups, so adding to it keeps nothing.
    EXPECT_EQ (withUnknown.getGroup (9).size(), 0);

    ParameterEventCounter counter (processor);
    withUnknown.randomizeParameters (0);
    withUnknown.randomizeParameters (1); // empty group
    withUnknown.randomizeConnectionParameters (0); // empty group 4

    // Only Buffer_Size changes: the unknown id adds nothing, and groups 1 and 4 are empty.
    EXPECT_EQ (ParameterEventCounter::total (counter.changes), 1);
    EXPECT_EQ (counter.changes[indexOf (processor, "Buffer_Size")], 1);
}

// Two processors drawing group 1 once each must not produce the same values; fewer than 4 of its 8
// may match.
TEST_F (Randomizer, EachInstanceDrawsItsOwnSequence)
{
    MorvaneAudioProcessor first, second;

    first.parametersRandomizer.randomizeParameters (1);
    second.parametersRandomizer.randomizeParameters (1);

    int same = 0;

    for (const auto& id : first.parametersRandomizer.getGroup (1))
        same += value (first, id) == value (second, id) ? 1 : 0;

    EXPECT_LT (same, 4);
}
