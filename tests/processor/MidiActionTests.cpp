#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/StateTestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace statetest;

namespace
{
using Block = std::vector<juce::MidiMessage>;

juce::MidiMessage programChange (int program, int channel = 1)
{
    return juce::MidiMessage::programChange (channel, program);
}

juce::MidiMessage cc85 (int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, 85, value);
}

class MidiActionsTest : public ::testing::Test
{
protected:
    static constexpr int blockSize = 256;

    void SetUp() override
    {
        removePresetFolders();
        // Natural order: Alpha, beta, Gamma.
        writePreset ("Gamma", { { "Buffer_Size", "300.0" } });
        writePreset ("beta", { { "Buffer_Size", "200.0" } });
        writePreset ("Alpha", { { "Buffer_Size", "100.0" }, { "Output_Amplitude", "-6.0" }, { "Delay_Sync", "1.0" } });
    }

    void TearDown() override
    {
        processor.reset();
        removePresetFolders();
    }

    MorvaneAudioProcessor& makeProcessor()
    {
        processor = std::make_unique<MorvaneAudioProcessor>();
        processor->prepareToPlay (44100.0, blockSize);
        return *processor;
    }

    void runBlock (const Block& events)
    {
        juce::MidiBuffer midi;
        int position = 0;

        for (const auto& e : events)
            midi.addEvent (e, position++);

        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        processor->processBlock (audio, midi);
    }

    std::unique_ptr<MorvaneAudioProcessor> processor;
};

using MidiActions = MidiActionsTest;
} // namespace

TEST_F (MidiActions, ProgramChangeTable)
{
    struct Case
    {
        const char* name;
        std::vector<Block> blocks;
        std::function<void()> afterConstruction;
        const char* expectedName;
        float expectedBufferSize; // 0: unchanged
    };

    const auto none = [] {};

    const Case cases[] = {
        { "program 0 loads the first name", { { programChange (0) } }, none, "Alpha", 100.0f },
        { "program 2", { { programChange (2) } }, none, "Gamma", 300.0f },
        { "program 3 is beyond the list", { { programChange (3) } }, none, "INIT", 0.0f },
        { "program 127", { { programChange (127) } }, none, "INIT", 0.0f },
        { "channel 16", { { programChange (1, 16) } }, none, "beta", 200.0f },
        { "last one wins", { { programChange (0), programChange (2), programChange (1) } }, none, "beta", 200.0f },
        { "out-of-range one after a valid one", { { programChange (2), programChange (9) } }, none, "Gamma", 300.0f },
        { "two blocks before the message thread runs", { { programChange (0) }, { programChange (2) } }, none, "Gamma", 300.0f },
        { "tag in other capitals", { { programChange (1) } },
          [] { writePreset ("beta", { { "Buffer_Size", "250.0" } }, "MORVANE"); }, "beta", 250.0f },
        { "broken file", { { programChange (2) } },
          [] { writePresetText ("Gamma.mrvp", "<Morvane><PARAM id=\"Buffer_Size\" value=\"3"); }, "INIT", 0.0f },
        { "file removed after construction", { { programChange (2) } },
          [] { presetFolder().getChildFile ("Gamma.mrvp").deleteFile(); }, "INIT", 0.0f },
        { "list is the one built at construction", { { programChange (0) } },
          [] { writePreset ("Aardvark", { { "Buffer_Size", "900.0" } }); }, "Alpha", 100.0f },
    };

    for (const auto& c : cases)
    {
        SetUp();
        auto& p = makeProcessor();
        setAllNormalised (p, 0.73f);
        const auto before = value (p, "Buffer_Size");
        const auto untouched = value (p, "Grain_Delay_Speed");
        c.afterConstruction();

        for (const auto& block : c.blocks)
            runBlock (block);

        // The audio thread only records; nothing has loaded yet.
        EXPECT_EQ (p.getCurrentPresetName(), "INIT") << c.name;
        EXPECT_EQ (value (p, "Buffer_Size"), before) << c.name;

        p.runPendingMidiActions();

        EXPECT_EQ (p.getCurrentPresetName(), juce::String (c.expectedName)) << c.name;
        EXPECT_FLOAT_EQ (value (p, "Buffer_Size"), c.expectedBufferSize > 0.0f ? c.expectedBufferSize : before) << c.name;
        EXPECT_FALSE (p.isSuspended()) << c.name;

        // Parameters that a preset leaves out keep their values.
        EXPECT_EQ (value (p, "Grain_Delay_Speed"), untouched) << c.name;
    }
}

TEST_F (MidiActions, ControlChange85Table)
{
    struct Case
    {
        const char* name;
        Block events;
        bool randomizes;
    };

    const Case cases[] = {
        { "value 127", { cc85 (127) }, true },
        { "value 127 on channel 16", { cc85 (127, 16) }, true },
        { "value 126", { cc85 (126) }, false },
        { "value 0", { cc85 (0) }, false },
        { "controller 84 at 127", { juce::MidiMessage::controllerEvent (1, 84, 127) }, false },
        { "three at 127 randomize once", { cc85 (127), cc85 (127), cc85 (127) }, true },
        { "no events", {}, false },
        { "notes only", { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), juce::MidiMessage::noteOff (1, 60) }, false },
    };

    auto& p = makeProcessor();

    for (const auto& c : cases)
    {
        setAllNormalised (p, 0.73f);
        const auto before = allValues (p);
        ParameterEventCounter counter (p);

        runBlock (c.events);
        EXPECT_TRUE (counter.changes.empty()) << c.name << ": changed on the audio thread";

        p.runPendingMidiActions();

        for (const auto& id : allIDs (p))
        {
            const bool grouped = ! ungroupedIDs().contains (id);
            EXPECT_EQ (counter.changes[indexOf (p, id)], c.randomizes && grouped ? 1 : 0) << c.name << ": " << id;

            if (! grouped)
            {
                EXPECT_EQ (value (p, id), before.at (id)) << c.name << ": " << id;
            }
        }

        EXPECT_EQ (p.getCurrentPresetName(), "INIT") << c.name;
    }
}

TEST_F (MidiActions, ProgramChangeAndControlChangeInOneBlockLoadThenRandomize)
{
    // What program 0 alone leaves.
    auto& reference = makeProcessor();
    runBlock ({ programChange (0) });
    reference.runPendingMidiActions();
    ASSERT_EQ (reference.getCurrentPresetName(), "Alpha");
    const auto loaded = allValues (reference);

    auto& p = makeProcessor();
    runBlock ({ cc85 (127), programChange (0) });
    p.runPendingMidiActions();

    EXPECT_EQ (p.getCurrentPresetName(), "Alpha");

    // Ungrouped values come from the preset and stay; grouped ones were drawn after the load.
    EXPECT_FLOAT_EQ (value (p, "Output_Amplitude"), -6.0f);
    EXPECT_FLOAT_EQ (value (p, "Delay_Sync"), 1.0f);

    int redrawn = 0;

    for (const auto& [id, v] : allValues (p))
        if (! ungroupedIDs().contains (id) && v != loaded.at (id))
            ++redrawn;

    EXPECT_GT (redrawn, 40);
}

TEST_F (MidiActions, MessageThreadTimerCarriesThemOut)
{
    auto& p = makeProcessor();
    runBlock ({ programChange (2) });

    // Bounded only so a broken timer fails instead of hanging.
    const auto giveUp = juce::Time::getMillisecondCounter() + 5000;

    while (p.getCurrentPresetName() != "Gamma" && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_EQ (p.getCurrentPresetName(), "Gamma");
    EXPECT_FLOAT_EQ (value (p, "Buffer_Size"), 300.0f);
}

namespace
{
/** Writes every parameter at a value of its own (normalised 0.31), so loading it leaves nothing from before. */
juce::String writeFullPreset (const juce::String& name)
{
    MorvaneAudioProcessor source;
    setAllNormalised (source, 0.31f);

    auto xml = source.apvts.copyState().createXml();
    presetFolder().createDirectory();
    xml->writeTo (presetFolder().getChildFile (name + ".mrvp"));
    return name;
}

std::map<juce::String, float> valuesOfFullPreset()
{
    MorvaneAudioProcessor source;
    setAllNormalised (source, 0.31f);
    return allValues (source);
}
} // namespace

// Blocks that pass before the message thread's next poll run in the order they came.
TEST_F (MidiActions, ActionsOfSeveralBlocksRunInBlockOrder)
{
    writeFullPreset ("Full"); // natural order: Alpha, beta, Full, Gamma
    writePresetText ("Broken.mrvp", "<Morvane><PARAM id=\"Buffer_Size\" value=\"3"); // Alpha, beta, Broken, Full, Gamma
    const auto full = valuesOfFullPreset();

    struct Case
    {
        const char* name;
        std::vector<Block> blocks;
        const char* expectedName;
        float expectedBufferSize;
    };

    // Program numbers: 0 Alpha, 1 beta, 2 Broken, 3 Full, 4 Gamma.
    const Case cases[] = {
        { "good then broken in one block", { { programChange (1), programChange (2) } }, "beta", 200.0f },
        { "good then broken across blocks", { { programChange (1) }, { programChange (2) } }, "beta", 200.0f },
        { "broken then good", { { programChange (2) }, { programChange (4) } }, "Gamma", 300.0f },
        { "good, broken, out of range", { { programChange (0) }, { programChange (2), programChange (99) } }, "Alpha", 100.0f },
    };

    for (const auto& c : cases)
    {
        auto& p = makeProcessor();
        ASSERT_EQ (p.presetNames, juce::StringArray ({ "Alpha", "beta", "Broken", "Full", "Gamma" }));

        for (const auto& block : c.blocks)
            runBlock (block);

        p.runPendingMidiActions();

        EXPECT_EQ (p.getCurrentPresetName(), juce::String (c.expectedName)) << c.name;
        EXPECT_FLOAT_EQ (value (p, "Buffer_Size"), c.expectedBufferSize) << c.name;
        EXPECT_FALSE (p.isSuspended()) << c.name;
    }

    // Randomize in one block, a Program Change in the next: the preset's values remain.
    {
        auto& p = makeProcessor();
        runBlock ({ cc85 (127) });
        runBlock ({ programChange (3) });
        p.runPendingMidiActions();

        EXPECT_EQ (p.getCurrentPresetName(), "Full");

        for (const auto& [id, v] : allValues (p))
            EXPECT_NEAR (v, full.at (id), 1.0e-4f * (1.0f + std::abs (full.at (id)))) << id;
    }

    // The other way round the randomize comes last.
    {
        auto& p = makeProcessor();
        runBlock ({ programChange (3) });
        runBlock ({ cc85 (127) });
        p.runPendingMidiActions();

        EXPECT_EQ (p.getCurrentPresetName(), "Full");
        EXPECT_EQ (value (p, "Output_Amplitude"), full.at ("Output_Amplitude"));

        int redrawn = 0;

        for (const auto& [id, v] : allValues (p))
            if (! ungroupedIDs().contains (id) && v != full.at (id))
                ++redrawn;

        EXPECT_GT (redrawn, 40);
    }
}

TEST_F (MidiActions, EachRandomizingBlockRandomizesOnce)
{
    auto& p = makeProcessor();
    p.parametersRandomizer.setHostIsAbletonLive (false); // one gesture per write

    struct Case
    {
        const char* name;
        std::vector<Block> blocks;
        int expectedRuns;
    };

    const Case cases[] = {
        { "one block", { { cc85 (127), cc85 (127) } }, 1 },
        { "two blocks", { { cc85 (127) }, { cc85 (127), cc85 (127) } }, 2 },
        { "three blocks, one without", { { cc85 (127) }, { cc85 (0) }, { cc85 (127) }, { cc85 (127) } }, 3 },
    };

    for (const auto& c : cases)
    {
        ParameterEventCounter counter (p);

        for (const auto& block : c.blocks)
            runBlock (block);

        p.runPendingMidiActions();

        for (const auto& id : allIDs (p))
        {
            const int expected = ungroupedIDs().contains (id) ? 0 : c.expectedRuns;
            EXPECT_EQ (counter.begins[indexOf (p, id)], expected) << c.name << ": " << id;
            EXPECT_EQ (counter.ends[indexOf (p, id)], expected) << c.name << ": " << id;
        }
    }
}

// The audio thread only queues: no allocation, and a full queue drops the newest actions.
TEST_F (MidiActions, QueueingAllocatesNothingAndDropsWhatDoesNotFit)
{
    auto& p = makeProcessor();
    p.parametersRandomizer.setHostIsAbletonLive (false);

    juce::MidiBuffer midi;
    int position = 0;

    // More Program Changes than the queue holds, the last one the only Gamma.
    for (int i = 0; i < mrv::MidiActionQueue::capacity; ++i)
        midi.addEvent (programChange (i % 2), position++);

    midi.addEvent (programChange (2), position++);
    midi.addEvent (cc85 (127), position++);

    juce::AudioBuffer<float> audio (2, blockSize);
    audio.clear();

    std::size_t allocations = 0;

    {
        AllocationCounter counter;
        p.processBlock (audio, midi);
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);

    ParameterEventCounter counter (p);
    p.runPendingMidiActions();

    // The first 256 loaded in turn (the last of them program 1); Gamma and the randomize were dropped.
    EXPECT_EQ (p.getCurrentPresetName(), "beta");
    EXPECT_FLOAT_EQ (value (p, "Buffer_Size"), 200.0f);
    EXPECT_EQ (ParameterEventCounter::total (counter.begins), 0);

    // Once taken, the queue has room again.
    runBlock ({ programChange (2) });
    p.runPendingMidiActions();
    EXPECT_EQ (p.getCurrentPresetName(), "Gamma");
}

// A block queues its actions for the message thread's next poll. A restore or a preset load that comes
// in between replaces the state they were meant for: read back afterwards, the state is the one it set.
TEST_F (MidiActions, ActionsQueuedBeforeARestoreOrAPresetLoadNeverApplyAfterIt)
{
    writeFullPreset ("Full"); // natural order: Alpha, beta, Full, Gamma

    struct Replacement
    {
        const char* name;
        std::function<void (MorvaneAudioProcessor&, const juce::MemoryBlock& saved)> replace;
        const char* expectedName;
    };

    const Replacement replacements[] = {
        { "host-state restore", [] (MorvaneAudioProcessor& p, const juce::MemoryBlock& saved) { restore (p, saved); }, "Saved" },
        { "preset load", [] (MorvaneAudioProcessor& p, const juce::MemoryBlock&) { EXPECT_TRUE (p.loadPreset ("Full")); }, "Full" },
    };

    const struct
    {
        const char* name;
        Block events;
    } queued[] = {
        { "CC 85", { cc85 (127) } },
        { "Program Change", { programChange (0) } },
        { "Program Change and CC 85", { programChange (1), cc85 (127) } },
    };

    for (const auto& replacement : replacements)
    {
        for (const auto& q : queued)
        {
            auto& p = makeProcessor();
            setAllNormalised (p, 0.62f);
            p.setCurrentPresetName ("Saved");
            const auto saved = stateOf (p);

            for (int round = 0; round < 20; ++round)
            {
                SCOPED_TRACE (juce::String (q.name) + " before a " + replacement.name + ", round " + juce::String (round));

                runBlock (q.events);
                replacement.replace (p, saved);
                const auto replaced = stateOf (p);

                p.runPendingMidiActions(); // what the action timer does next

                EXPECT_EQ (stateOf (p), replaced);
                EXPECT_EQ (p.getCurrentPresetName(), replacement.expectedName);
            }

            // What a block queues after the replacement still runs, on the action timer.
            runBlock ({ cc85 (127) });
            const auto before = stateOf (p);
            EXPECT_TRUE (virtualdisplay::pumpUntil ([&] { return stateOf (p) != before; })) << q.name << " before a " << replacement.name;
        }
    }
}

// The audio thread queues CC 85 and Program Changes, a host thread restores, the message thread carries
// the actions out: the thread sanitizer build sees any race between them. Once the blocks stop, a last
// restore is what stays.
TEST_F (MidiActions, RestoresOnAHostThreadWhileTheMessageThreadRunsTheQueue)
{
    auto& p = makeProcessor();
    setAllNormalised (p, 0.62f);
    p.setCurrentPresetName ("Saved");
    const auto saved = stateOf (p);

    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int i = 0; ! stop; ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (i % 3 == 0 ? programChange (i % 4) : cc85 (127), 0);
            buffer.clear();

            // As a plug-in client runs a block: under the callback lock, skipped while suspended.
            const juce::ScopedLock lock (p.getCallbackLock());

            if (! p.isSuspended())
                p.processBlock (buffer, midi);
        }
    });

    std::thread host ([&]
    {
        while (! stop)
        {
            restore (p, saved);
            juce::MemoryBlock block;
            p.getStateInformation (block);
        }
    });

    const auto until = juce::Time::getMillisecondCounter() + 1500;

    while (juce::Time::getMillisecondCounter() < until)
    {
        p.runPendingMidiActions();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;
    audio.join();
    host.join();

    restore (p, saved);
    p.runPendingMidiActions();

    EXPECT_EQ (stateOf (p), saved);
    EXPECT_EQ (p.getCurrentPresetName(), "Saved");
}

// A host may hold a lock of its own around a restore, which waits for the state lock, and take that
// lock again when the plug-in tells it of an edit: it would wait for itself if the plug-in told it
// while holding the state lock. Each callback a MIDI action causes checks from another thread that
// the state lock is free.
TEST_F (MidiActions, HostHearsOfTheirEditsWithoutTheStateLockHeld)
{
    struct LockProbe : public juce::AudioProcessorListener
    {
        explicit LockProbe (juce::CriticalSection& lockToProbe) : lock (lockToProbe) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { probe(); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { probe(); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { probe(); }

        void probe()
        {
            bool free = false;

            std::thread host ([&]
            {
                if (lock.tryEnter())
                {
                    free = true;
                    lock.exit();
                }
            });

            host.join();
            ++calls;
            callsUnderLock += free ? 0 : 1;
        }

        juce::CriticalSection& lock;
        int calls = 0, callsUnderLock = 0;
    };

    const struct
    {
        const char* name;
        Block events;
    } cases[] = {
        { "CC 85", { cc85 (127) } },
        { "Program Change", { programChange (0) } },
        { "Program Change and CC 85", { programChange (2), cc85 (127) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto& p = makeProcessor();
        LockProbe probe (p.stateLock);
        p.addListener (&probe);

        runBlock (c.events);
        p.runPendingMidiActions();

        p.removeListener (&probe);
        EXPECT_GT (probe.calls, 0);
        EXPECT_EQ (probe.callsUnderLock, 0) << "of " << probe.calls;
    }
}
