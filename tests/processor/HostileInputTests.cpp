#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/HostileDocuments.h"
#include "tests/support/IsolatedRun.h"
#include "tests/support/StateTestSupport.h"

#include <cstring>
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

} // namespace

// Each document that crashed or hung JUCE's parser, through each route to the reader.
TEST (HostileInput, EveryHostileDocumentLeavesThePluginRunning)
{
    for (const auto& document : hostile::documents())
        expectEveryRouteSurvives (document.name, document.text);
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
