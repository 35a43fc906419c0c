// Host state, presets and the MIDI actions: everything that replaces or names the parameter state.

#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "processor/UserLibraryFolder.h"

namespace
{
/** The normalised values a sanitised state tree gives its parameters, in the tree's order. */
std::vector<mrv::ParameterValue> parameterValuesOf (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    std::vector<mrv::ParameterValue> values;

    for (const auto& child : tree)
        if (auto* parameter = state.getParameter (child.getProperty ("id").toString()))
            values.push_back ({ parameter, parameter->convertTo0to1 ((float) child.getProperty ("value")) });

    return values;
}
} // namespace

juce::String MorvaneAudioProcessor::getCurrentPresetName() const
{
    const juce::SpinLock::ScopedLockType lock (presetNameLock);
    return currentPresetName;
}

void MorvaneAudioProcessor::setCurrentPresetName (const juce::String& newName)
{
    // The old text is released after the lock, so the lock only guards a pointer swap.
    juce::String replacement (newName);

    {
        const juce::SpinLock::ScopedLockType lock (presetNameLock);
        std::swap (currentPresetName, replacement);
    }
}

void MorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the parameters into the tree, which records them with the undo manager.
    juce::ValueTree state;

    {
        const juce::ScopedLock lock (stateLock);
        state = apvts.copyState();
        state.setProperty (juce::Identifier (presetNameKey), getCurrentPresetName(), nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = mrv::PresetReader::readHostState (data, sizeInBytes, apvts);
    lastHostStateTaken = tree.isValid();

    if (! tree.isValid())
        return;

    const juce::Identifier nameKey (presetNameKey);
    const auto hasName = tree.hasProperty (nameKey);
    const auto name = tree.getProperty (nameKey).toString();

    tree.removeProperty (nameKey, nullptr);
    replaceParameterState (tree, hasName ? &name : nullptr);
}

bool MorvaneAudioProcessor::lastStateWasTaken() const noexcept
{
    return lastHostStateTaken;
}

void MorvaneAudioProcessor::replaceParameterState (const juce::ValueTree& tree, const juce::String* presetName)
{
    // replaceState clears the undo history, which the trim timer may be touching; the name changes
    // under the same lock, so a state saved or replaced on another thread never pairs one preset's
    // values with another's name. A queued action chooses its values under this lock and checks
    // before every write that no replacement came since: one still waiting is dropped here.
    const juce::ScopedLock lock (stateLock);

    midiActionQueue.discardQueued();

    if (presetName != nullptr)
        setCurrentPresetName (*presetName);

    lastReplacedState = tree.createCopy();
    apvts.replaceState (tree);
}

void MorvaneAudioProcessor::trimUndoHistory()
{
    undoHistoryLimiter.trim();
}

void MorvaneAudioProcessor::initializePresetFolder()
{
    auto folder = mrv::getUserLibraryFolder()
                      .getChildFile ("Audio")
                      .getChildFile ("Presets")
                      .getChildFile ("Tarnwick")
                      .getChildFile ("Morvane");

    folder.createDirectory();
    presetFolder = folder;
}

void MorvaneAudioProcessor::loadDefaultPreset()
{
    for (const auto& name : { defaultPresetName, juce::String ("Glass_Box") })
    {
        auto tree = mrv::PresetReader::readPreset (presetFolder, name, apvts);

        if (tree.isValid())
        {
            replaceParameterState (tree, &name);
            return;
        }
    }
}

bool MorvaneAudioProcessor::loadPreset (const juce::String& presetName)
{
    auto tree = mrv::PresetReader::readPreset (presetFolder, presetName, apvts);

    if (! tree.isValid())
        return false;

    suspendProcessing (true);
    replaceParameterState (tree, &presetName);
    suspendProcessing (false);
    return true;
}

bool MorvaneAudioProcessor::writePresetFile (const juce::File& file)
{
    juce::ValueTree state;

    suspendProcessing (true);
    {
        const juce::ScopedLock lock (stateLock);
        state = apvts.copyState();
    }
    suspendProcessing (false);

    const auto xml = state.isValid() ? state.createXml() : nullptr;
    return xml != nullptr && xml->writeTo (file);
}

juce::File MorvaneAudioProcessor::getDefaultPresetFile() const
{
    return mrv::PresetReader::getPresetFile (presetFolder, defaultPresetName);
}

juce::StringArray MorvaneAudioProcessor::createPresetList() const
{
    return mrv::PresetReader::listPresetNames (presetFolder);
}

void MorvaneAudioProcessor::collectMidiActions (const juce::MidiBuffer& midiMessages) noexcept
{
    // Raw bytes only: building a juce::MidiMessage could allocate for long events.
    // Program Changes queue in buffer order, then one randomize for the block, so a block
    // holding both loads first; a full queue drops what does not fit.
    bool randomize = false;
    const int numPresets = presetNames.size();

    for (const auto event : midiMessages)
    {
        const auto* data = event.data;
        const auto status = data[0] & 0xf0;

        if (status == 0xc0 && event.numBytes >= 2)
        {
            const int number = data[1] & 0x7f;

            if (number < numPresets)
                midiActionQueue.pushProgram (number);
        }
        else if (status == 0xb0 && event.numBytes >= 3 && data[1] == 85 && data[2] == 127)
        {
            randomize = true;
        }
    }

    if (randomize)
        midiActionQueue.pushRandomize();
}

void MorvaneAudioProcessor::runPendingMidiActions()
{
    midiActionQueue.dispatchPending();
}

void MorvaneAudioProcessor::runMidiAction (const mrv::MidiActionQueue::Action& action)
{
    JUCE_ASSERT_MESSAGE_THREAD

    using Type = mrv::MidiActionQueue::Action::Type;

    // The values are chosen under stateLock and written after it is released: every write tells the
    // host, and a host may hold a lock of its own around a restore, which waits for stateLock.
    std::vector<mrv::ParameterValue> values;
    juce::String programName;

    {
        const juce::ScopedLock lock (stateLock);

        if (! midiActionQueue.isCurrent (action))
            return;

        if (action.type == Type::randomize)
        {
            for (int group = 0; group < parametersRandomizer.getNumGroups(); ++group)
            {
                const auto drawn = parametersRandomizer.drawParameters (group);
                values.insert (values.end(), drawn.begin(), drawn.end());
            }
        }
        else if (juce::isPositiveAndBelow ((int) action.program, presetNames.size()))
        {
            // A program that does not load changes nothing, so of several the last one that loads wins.
            programName = presetNames[(int) action.program];
            values = parameterValuesOf (mrv::PresetReader::readPreset (presetFolder, programName, apvts), apvts);
        }
    }

    if (values.empty())
        return;

    if (action.type == Type::randomize)
    {
        writeUnlessRestored (values, action);
        return;
    }

    // A preset's values pause the audio while they are written, as a preset load does.
    suspendProcessing (true);
    writeUnlessRestored (values, action);
    suspendProcessing (false);

    const juce::ScopedLock lock (stateLock);

    if (midiActionQueue.isCurrent (action))
        setCurrentPresetName (programName);
}

void MorvaneAudioProcessor::writeUnlessRestored (const std::vector<mrv::ParameterValue>& values,
                                                 const mrv::MidiActionQueue::Action& action)
{
    using Type = mrv::MidiActionQueue::Action::Type;
    size_t written = 0;

    for (; written < values.size() && midiActionQueue.isCurrent (action); ++written)
    {
        auto& parameter = *values[written].parameter;

        // A preset's values tell the host of those that change only, as a replaced state does.
        if (action.type == Type::randomize)
            parametersRandomizer.write (parameter, values[written].normalisedValue);
        else if (parameter.getValue() != values[written].normalisedValue)
            parameter.setValueNotifyingHost (values[written].normalisedValue);
    }

    // A restore that came between a check and its write may have lost that one value: the values it
    // set are written again, until a round of them overlaps no further restore.
    auto generation = action.generation;

    while (written > 0 && midiActionQueue.getGeneration() != generation)
    {
        std::vector<mrv::ParameterValue> restored;

        {
            const juce::ScopedLock lock (stateLock);
            generation = midiActionQueue.getGeneration();
            restored = parameterValuesOf (lastReplacedState, apvts);
        }

        for (const auto& value : restored)
            for (size_t i = 0; i < written; ++i)
                if (values[i].parameter == value.parameter)
                    value.parameter->setValueNotifyingHost (value.normalisedValue);
    }
}
