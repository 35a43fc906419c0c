// Host state, presets and the MIDI actions: everything that replaces or names the parameter state.

#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "processor/UserLibraryFolder.h"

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

    if (! tree.isValid())
        return;

    const juce::Identifier nameKey (presetNameKey);
    const auto hasName = tree.hasProperty (nameKey);
    const auto name = tree.getProperty (nameKey).toString();

    tree.removeProperty (nameKey, nullptr);
    replaceParameterState (tree, hasName ? &name : nullptr, QueuedMidiActions::drop);
}

void MorvaneAudioProcessor::replaceParameterState (const juce::ValueTree& tree, const juce::String* presetName,
                                                   QueuedMidiActions queued)
{
    // replaceState clears the undo history, which the trim timer may be touching; the name changes
    // under the same lock, so a state saved or replaced on another thread never pairs one preset's
    // values with another's name. A queued action runs under this lock too: one that is running
    // finishes before the state is replaced, and one still waiting is dropped here.
    const juce::ScopedLock lock (stateLock);

    if (queued == QueuedMidiActions::drop)
        midiActionQueue.discardQueued();

    if (presetName != nullptr)
        setCurrentPresetName (*presetName);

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
            replaceParameterState (tree, &name, QueuedMidiActions::drop);
            return;
        }
    }
}

bool MorvaneAudioProcessor::loadPreset (const juce::String& presetName)
{
    return loadPreset (presetName, QueuedMidiActions::drop);
}

bool MorvaneAudioProcessor::loadPreset (const juce::String& presetName, QueuedMidiActions queued)
{
    auto tree = mrv::PresetReader::readPreset (presetFolder, presetName, apvts);

    if (! tree.isValid())
        return false;

    suspendProcessing (true);
    replaceParameterState (tree, &presetName, queued);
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
    // The queue holds stateLock around this call.
    JUCE_ASSERT_MESSAGE_THREAD

    using Type = mrv::MidiActionQueue::Action::Type;

    // A program that does not load changes nothing, so of several the last one that loads wins.
    if (action.type == Type::loadProgram)
        loadPresetForProgram ((int) action.program);
    else if (action.type == Type::randomize)
        for (int group = 0; group < parametersRandomizer.getNumGroups(); ++group)
            parametersRandomizer.randomizeParameters (group);
}

bool MorvaneAudioProcessor::loadPresetForProgram (int program)
{
    return juce::isPositiveAndBelow (program, presetNames.size())
        && loadPreset (presetNames[program], QueuedMidiActions::keep);
}
