/*
 * Checks fixed properties of MorvaneAudioProcessor: which bus layouts it accepts, its name, MIDI
 * flags, program calls and buses, its starting state, and that long automation keeps the undo
 * history bounded. Layout cases become BusesLayout values in makeLayout and run through
 * isBusesLayoutSupported one by one. The last test drives parameter changes through the message
 * loop and trims the history on a fixed schedule, so its bound does not hang on timer timing.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

// One layout case; withInputBus false leaves the layout with no input bus at all, which differs
// from a bus whose set is disabled.
struct LayoutCase
{
    const char* name;
    Set input;
    Set output;
    bool withInputBus;
    bool accepted;
};

// Builds a layout with at most one input bus and always one output bus from the case's sets.
juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;

    if (c.withInputBus)
        layout.inputBuses.add (c.input);

    layout.outputBuses.add (c.output);
    return layout;
}
} // namespace

// Only stereo in to stereo out is accepted; mono, mixed, disabled, missing or 5.1 buses are all
// refused.
TEST (ProcessorCore, AcceptsOnlyStereoInToStereoOut)
{
    const LayoutCase cases[] = {
        { "stereo to stereo", Set::stereo(), Set::stereo(), true, true },
        { "mono to mono", Set::mono(), Set::mono(), true, false },
        { "mono to stereo", Set::mono(), Set::stereo(), true, false },
        { "stereo to mono", Set::stereo(), Set::mono(), true, false },
        { "disabled input", Set::disabled(), Set::stereo(), true, false },
        { "disabled output", Set::stereo(), Set::disabled(), true, false },
        { "no input bus", Set::stereo(), Set::stereo(), false, false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), true, false },
    };

    MorvaneAudioProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (makeLayout (c)), c.accepted) << c.name;
}

TEST (ProcessorCore, IdentityAndProgramCalls)
{
    MorvaneAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Morvane");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // With a single program, asking for program 3 leaves the current program at 0, and any index
    // gives an empty program name.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.getProgramName (7).isEmpty());

    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

// A fresh processor starts as INIT with a state tree typed Morvane and 70 parameters.
TEST (ProcessorCore, StartsWithInitNameAndTypedState)
{
    MorvaneAudioProcessor processor;

    EXPECT_EQ (processor.getCurrentPresetName(), "INIT");
    EXPECT_EQ (processor.apvts.state.getType().toString(), "Morvane");
    EXPECT_EQ (processor.getParameters().size(), 70);
}

TEST (ProcessorCore, LongAutomationKeepsTheUndoHistoryBounded)
{
    MorvaneAudioProcessor processor;
    juce::Random random (7);
    const auto& parameters = processor.getParameters();
    auto* messageManager = juce::MessageManager::getInstance();

    // Every round moves all parameters; the state tree records each flushed change with the undo
    // manager. The trim runs every fourth round, as its timer would on a loaded machine, so the
    // bound does not hang on timing; it is stated in the largest growth seen between two checks.
    constexpr int rounds = 80;
    constexpr int roundsPerTrim = 4;
    constexpr int trimLimit = 30000;
    int peak = 0, largestGrowth = 0, totalGrowth = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const int before = processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands();

        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (random.nextFloat());

        messageManager->runDispatchLoopUntil (25);

        const int after = processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands();
        // Clamped at zero, since the processor's own timer may trim during the dispatch and leave
        // after below before.
        const int growth = juce::jmax (0, after - before);
        largestGrowth = juce::jmax (largestGrowth, growth);
        totalGrowth += growth;
        peak = juce::jmax (peak, after);

        if (round % roundsPerTrim == roundsPerTrim - 1)
            processor.trimUndoHistory();
    }

    // Total growth above twice the limit shows the history would have passed the limit had nothing
    // trimmed it.
    EXPECT_GT (totalGrowth, 2 * trimLimit);
    // At most four rounds of growth pile up between trims, allowed one more as slack; with a
    // largest growth of 2000 the peak may reach 30000 + 5 × 2000 = 40000.
    EXPECT_LE (peak, trimLimit + (roundsPerTrim + 1) * largestGrowth);

    // The processor's own timer closes the open transaction without any help.
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (random.nextFloat());

    // giveUp caps the wait at five seconds, so a transaction that never closes fails the check
    // instead of hanging the test.
    const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
    messageManager->runDispatchLoopUntil (50);

    while (processor.undoManager.getNumActionsInCurrentTransaction() > 0 && juce::Time::getMillisecondCounter() < giveUp)
        messageManager->runDispatchLoopUntil (10);

    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 0);
}
