/*
 * Checks how MorvaneAudioProcessor saves and restores its host state. A saved block is one line of
 * XML inside a binary envelope: four magic bytes, a little-endian length and a trailing zero byte.
 * The preset name travels as a root attribute and never enters the live parameter tree. Each test
 * writes state with stateOf, feeds blocks back through restore, and compares parameter values, the
 * preset name and the undo history before and after. Rejected blocks must leave all three
 * untouched, accepted variants must load and save again, and the last test runs saves and restores
 * on a second thread while the main thread trims the undo history.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/SanitiseCases.h"
#include "tests/support/StateTestSupport.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

using namespace statetest;

namespace
{
using State = FirstRunTest;
} // namespace

//==============================================================================
TEST_F (State, WritesOneLineOfXmlInJucesEnvelope)
{
    MorvaneAudioProcessor processor;
    // The name is set only on the processor, so finding it in the saved text shows the save adds
    // it as an attribute.
    processor.setCurrentPresetName ("Night Drive");

    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // An 8-byte header plus the trailing zero makes 9 bytes the least a block can hold; the ASSERT
    // stops the test before any byte past a shorter block is read.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts the text alone: a 100-byte block holds 8 header bytes, 91 bytes of
    // text and the zero, so the field must read 91.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts after the 8-byte header and stops before the trailing zero, which is why 9
    // bytes come off the size.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Morvane")) << text.substring (0, 80);
    // containsAnyOf fails on either a carriage return or a line feed, so the whole document must
    // sit on one line, with a single space after the declaration as the startsWith check expects.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.contains ("Preset_Name=\"Night Drive\""));

    // The live tree never carries the name.
    EXPECT_FALSE (processor.apvts.state.hasProperty ("Preset_Name"));
}

// Random values in every parameter, plus a name holding each character XML must escape, show the
// round trip keeps every value and the escaped name exactly.
TEST_F (State, RoundTripRestoresEveryValueAndTheName)
{
    MorvaneAudioProcessor source;
    // A fixed seed gives the same values on every run, so a failure repeats.
    juce::Random random (1234);

    for (auto* p : source.getParameters())
        p->setValueNotifyingHost (random.nextFloat());

    const juce::String name ("Tom & \"Jerry\" <live> 'take'");
    source.setCurrentPresetName (name);
    const auto expected = allValues (source);
    ASSERT_EQ (expected.size(), 70u);

    MorvaneAudioProcessor target;
    // The target starts from other values, so a restore that did nothing would fail the value
    // comparisons.
    setAllNormalised (target, 0.1f);
    target.apvts.copyState(); // leaves something in the undo history
    ASSERT_TRUE (target.undoManager.canUndo());

    restore (target, stateOf (source));

    for (const auto& [id, v] : expected)
        EXPECT_FLOAT_EQ (value (target, id), v) << id;

    EXPECT_EQ (target.getCurrentPresetName(), name);
    EXPECT_FALSE (target.apvts.state.hasProperty ("Preset_Name"));
    // A successful restore also empties the undo history, which held an entry before it.
    EXPECT_FALSE (target.undoManager.canUndo());
}

// Each case is a broken or unsupported block; after restore the processor must keep its values,
// its name and its undo history.
TEST_F (State, RejectedInputsChangeNothing)
{
    MorvaneAudioProcessor donor;
    donor.setCurrentPresetName ("Donor");
    setAllNormalised (donor, 0.2f);
    const auto valid = stateOf (donor);

    // patched copies the valid block and applies one edit, so each case differs from a good block
    // in one field only.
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

    // The uint32 at index 1 covers bytes 4 to 7, the length field; swapIfBigEndian stores 2^31
    // little-endian on any machine, while 0xffffffff reads the same in either byte order.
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

    // One processor serves every case, so each round resets values, name and undo history before
    // trying its block.
    MorvaneAudioProcessor processor;

    for (const auto& c : cases)
    {
        setAllNormalised (processor, 0.73f);
        processor.setCurrentPresetName ("Before");
        // copyState leaves an entry in the undo history, so a rejected restore that still cleared
        // it would fail the canUndo check below.
        processor.apvts.copyState();
        ASSERT_TRUE (processor.undoManager.canUndo());
        const auto before = allValues (processor);

        restore (processor, c.bytes);

        EXPECT_EQ (allValues (processor), before) << c.name;
        EXPECT_EQ (processor.getCurrentPresetName(), "Before") << c.name;
        EXPECT_TRUE (processor.undoManager.canUndo()) << c.name;
    }
}

// Blocks that differ from a plain save but must still load: the restored Buffer_Size, name and
// root tag are checked, and a fresh save must write the restored tag back.
TEST_F (State, AcceptedVariants)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* expectedName;
        juce::String expectedType;
    };

    const auto body = juce::String ("<PARAM id=\"Buffer_Size\" value=\"123.0\"/>");
    // withTag builds a full document whose root tag and attributes vary while the single PARAM
    // child stays fixed.
    const auto withTag = [&body] (const juce::String& tag, const juce::String& attributes)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + attributes + ">" + body + "</" + tag + ">";
    };

    // With no Preset_Name attribute the name set before the restore stays; an empty attribute sets
    // an empty name; data after the zero byte and a length field larger than the block are both
    // tolerated.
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
        // A new processor per case, so one case's tag or name cannot carry into the next.
        MorvaneAudioProcessor processor;
        processor.setCurrentPresetName ("Before");

        restore (processor, c.bytes);

        EXPECT_FLOAT_EQ (value (processor, "Buffer_Size"), 123.0f) << c.name;
        EXPECT_EQ (processor.getCurrentPresetName(), juce::String (c.expectedName)) << c.name;
        // The root type keeps its capitals as restored, so mORVANE stays mORVANE rather than
        // becoming Morvane.
        EXPECT_EQ (processor.apvts.state.getType().toString(), c.expectedType) << c.name;
        EXPECT_FALSE (processor.apvts.state.hasProperty ("Preset_Name")) << c.name;

        // A later save writes the tag as restored and the name again.
        const auto again = stateOf (processor);
        // Same slicing as the first test: skip the 8-byte header and drop the trailing zero.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (again.getData()) + 8, (int) again.getSize() - 9);
        EXPECT_TRUE (text.contains ("<" + c.expectedType + " ")) << c.name;
    }
}

// The restored document carries the shared sanitise cases with an Odd name; expectSanitised
// compares each parameter against the values it held before the restore.
TEST_F (State, RestoredValuesAreSanitised)
{
    MorvaneAudioProcessor processor;
    setAllNormalised (processor, 0.73f);
    const auto before = allValues (processor);

    restore (processor, envelope (sanitiseCasesXml (" Preset_Name=\"Odd\"")));

    EXPECT_EQ (processor.getCurrentPresetName(), "Odd");
    expectSanitised (processor, before);
}

// A host may save and restore on its own thread while the message thread trims the undo history.
TEST_F (State, HostThreadStateCallsAndUndoTrimmingShareTheUndoManagerSafely)
{
    MorvaneAudioProcessor processor;
    setAllNormalised (processor, 0.4f);
    const auto saved = stateOf (processor);
    const auto savedValues = allValues (processor);

    // Atomic because the host thread writes it while the main loop reads it.
    std::atomic<bool> hostDone { false };

    std::thread host ([&]
    {
        juce::Random random (11);

        // 3000 rounds with a restore on every 25th round give 120 restores during the loop, plus
        // one after it.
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

        // The final restore leaves the processor at the saved values, which the check after join
        // compares against.
        restore (processor, saved);
        hostDone = true;
    });

    // The limiter's tick, far more often than its timer runs it, with the message loop turning too.
    while (! hostDone)
    {
        for (int i = 0; i < 100; ++i)
            processor.trimUndoHistory();

        // Lets queued messages and timers run on this thread between bursts of trimming, so both
        // threads touch the undo manager at once.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // Joined before reading values or the history, so nothing changes them during the checks.
    host.join();

    EXPECT_EQ (allValues (processor), savedValues);
    EXPECT_LE (processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), 36000);
}
