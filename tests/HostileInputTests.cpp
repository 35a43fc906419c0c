#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/IsolatedRun.h"
#include "tests/StateTestSupport.h"

#include <functional>
#include <string>

using namespace statetest;

namespace
{
constexpr int blockSize = 256;

void expectUnchangedByRestore (const juce::MemoryBlock& state)
{
    MorvaneAudioProcessor processor;
    setAllNormalised (processor, 0.73f);
    processor.setCurrentPresetName ("Before");
    const auto before = allValues (processor);

    restore (processor, state);

    EXPECT_EQ (allValues (processor), before);
    EXPECT_EQ (processor.getCurrentPresetName(), "Before");
}

// The three ways a document reaches the reader. Each leaves the plug-in running with what it had.
struct Route
{
    const char* name;
    std::function<void (const std::string& document)> check;
};

const Route routes[] = {
    { "host-state restore", [] (const std::string& document) { expectUnchangedByRestore (envelope (document)); } },

    // What a host's plug-in scan does: construct the processor with the file in the preset folder.
    { "default preset at construction", [] (const std::string& document)
      {
          removePresetFolders();
          writePresetBytes ("User_Default.mrvp", document);
          writePreset ("Glass_Box", { { "Buffer_Size", "200.0" } });

          MorvaneAudioProcessor processor;

          EXPECT_EQ (processor.getCurrentPresetName(), "Glass_Box");
          EXPECT_FLOAT_EQ (value (processor, "Buffer_Size"), 200.0f);
      } },

    { "Program Change", [] (const std::string& document)
      {
          removePresetFolders();
          writePresetBytes ("Hostile.mrvp", document);

          MorvaneAudioProcessor processor;
          processor.prepareToPlay (44100.0, blockSize);
          setAllNormalised (processor, 0.73f);
          const auto before = allValues (processor);

          juce::MidiBuffer midi;
          midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
          juce::AudioBuffer<float> audio (2, blockSize);
          audio.clear();
          processor.processBlock (audio, midi);
          processor.runPendingMidiActions();

          EXPECT_EQ (allValues (processor), before);
          EXPECT_EQ (processor.getCurrentPresetName(), "INIT");
      } },
};

void expectEveryRouteSurvives (const char* documentName, const std::string& document)
{
    for (const auto& route : routes)
    {
        SCOPED_TRACE (std::string (documentName) + " through " + route.name);
        const auto check = route.check;
        EXPECT_COMPLETES_ISOLATED ([check, document] { check (document); });
    }
}

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}

constexpr int deepEnoughToOverflow = 200000;
} // namespace

// A quote inside a start tag hid every later tag from the old depth scan; JUCE's parser then
// recursed once per open tag.
TEST (HostileInput, NestingHiddenBehindAQuoteInAStartTag)
{
    expectEveryRouteSurvives ("quote in a start tag", "<Morvane><x \"/>" + repeated ("<a>", deepEnoughToOverflow));
}

// The old scan skipped a DOCTYPE to its first '>' and let its counter go below zero, while JUCE's
// parser balances '<' and '>' inside the DOCTYPE: closing tags in there paid for later opens.
TEST (HostileInput, NestingPaidForByClosingTagsInsideADoctype)
{
    const auto document = "<!DOCTYPE Morvane <" + repeated ("</a>", deepEnoughToOverflow) + ">>"
                          + "<Morvane>" + repeated ("<a>", deepEnoughToOverflow);
    expectEveryRouteSurvives ("closing tags inside a DOCTYPE", document);
}

// JUCE 7.0.5's parser loops for ever on text after a processing instruction inside an element.
TEST (HostileInput, ProcessingInstructionInsideAnElement)
{
    expectEveryRouteSurvives ("processing instruction before text", "<Morvane><?x?>t</Morvane>");
}

// JUCE decodes a trailing UTF-8 lead byte by reading the bytes after it, past the host's block.
TEST (HostileInput, StateTextEndingInAnIncompleteUtf8Sequence)
{
    for (const auto* ending : { "\xff", "\xc3", "\xe2\x82", "\xf0\x9f\x98" })
    {
        auto state = envelope (std::string ("<Morvane>a") + ending);
        state.setSize (state.getSize() - 1); // no terminating zero: the text runs to the block's end
        SCOPED_TRACE (juce::String::toHexString (ending, (int) std::strlen (ending)));

        EXPECT_COMPLETES_ISOLATED ([state] { expectUnchangedByRestore (state); });
    }
}

// JUCE allocates a binary attribute's stated size before it reads a byte: a negative size throws
// out of the host's call, a large one takes gigabytes.
TEST (HostileInput, BinaryAttributeWithANegativeSize)
{
    expectEveryRouteSurvives ("negative binary size", "<Morvane base64:x=\"-1.zzzz\"><PARAM id=\"Buffer_Size\" value=\"100.0\"/></Morvane>");
}
