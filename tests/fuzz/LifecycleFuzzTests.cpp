/*
 * Drives one MorvaneAudioProcessor through a seeded random run of host calls and checks each
 * processed block. In runLifecycle each step picks one of forty choices. Two choices prepare the
 * processor at a rate from randomRate with a size from randomMaximumBlock. Eight others release,
 * reset, run the MIDI actions, save or restore state, change the tempo or set parameters. The
 * other thirty process a block filled by fillBlock and addMidi while an AllocationCounter watches.
 * firstWrongSample then judges the output, and silence is required while the last preparation's
 * rate lay outside 8000 to 768000.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/IsolatedRun.h"
#include "tests/support/RandomAutomation.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

// A host's lifecycle in a seeded random order: preparations at any rate (the supported range's
// ends, rates between, and rates no host uses) with any maximum block size, releases, resets,
// blocks of any length (longer than announced too) carrying noise, silence or hostile samples,
// Program Change and CC 85, the message thread's MIDI actions, state saves and restores, and
// parameter changes. Every output sample must be finite, blocks after a refused preparation
// silent, and no block may allocate.

namespace
{
// Used when MORVANE_FUZZ_INPUTS is unset.
constexpr int defaultNumSteps = 6000;

int fromEnvironment (const char* name, int fallback)
{
    const char* text = std::getenv (name);
    // atoi gives 0 for text that is not a number, so a malformed variable means zero steps or seed
    // 0.
    return text != nullptr ? std::atoi (text) : fallback;
}

double randomRate (juce::Random& random)
{
    const double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0,
                             0.0, -48000.0, 1.0, 7999.0, 768001.0, 1.0e9,
                             std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };

    // One draw in four gives a uniform rate in [8000, 208000), which is always accepted; the table
    // also holds zero, negative, NaN and infinite rates.
    if (random.nextInt (4) == 0)
        return 8000.0 + random.nextDouble() * 200000.0;

    return rates[random.nextInt ((int) std::size (rates))];
}

int randomMaximumBlock (juce::Random& random)
{
    const int sizes[] = { 0, -1, INT_MIN, INT_MAX, 1, 32, 512, 4096, 100000 };
    // Half the draws give 1 to 2048; the rest take a table extreme, such as INT_MIN or 0.
    return random.nextBool() ? 1 + random.nextInt (2048) : sizes[random.nextInt ((int) std::size (sizes))];
}

float hostileSample (juce::Random& random)
{
    const float values[] = { FLT_MAX, -FLT_MAX, FLT_MAX / 2, 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::denorm_min(), -1.0e-39f, 0.0f, 1.0f };
    return values[random.nextInt ((int) std::size (values))];
}

void fillBlock (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    // One draw for the whole block: kind 0 (1 in 10) is silence, 1 is all hostile values, 2 is
    // quiet noise, and 3 to 9 (7 in 10) is full-scale noise.
    const int kind = random.nextInt (10);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* x = buffer.getWritePointer (ch);

        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            switch (kind)
            {
                case 0:  x[n] = 0.0f; break;
                case 1:  x[n] = hostileSample (random); break;
                // About one sample in 64 is hostile; the others lie in [-0.5, 0.5).
                case 2:  x[n] = random.nextInt (64) == 0 ? hostileSample (random) : random.nextFloat() - 0.5f; break;
                default: x[n] = random.nextFloat() * 2.0f - 1.0f; break;
            }
        }
    }
}

void addMidi (juce::MidiBuffer& midi, int numSamples, juce::Random& random)
{
    midi.clear();

    // A zero-length block has no position for an event; of the other blocks, seven in eight carry
    // no MIDI.
    if (numSamples == 0 || random.nextInt (8) != 0)
        return;

    const int position = random.nextInt (numSamples);

    if (random.nextBool())
        midi.addEvent (juce::MidiMessage::programChange (1 + random.nextInt (16), random.nextInt (4)), position);
    else
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + random.nextInt (16), 85, random.nextBool() ? 127 : random.nextInt (128)), position);
}

// The first sample (2 x index + channel) that is not finite, or not silent where it must be; -1 if none.
int firstWrongSample (const juce::AudioBuffer<float>& buffer, bool mustBeSilent)
{
    // Only channels 0 and 1 are read, matching the two-channel buffer. For example, channel 1 of
    // sample 5 gives 11, which the caller splits back as 11 / 2 = 5 and 11 % 2 = 1.
    for (int n = 0; n < buffer.getNumSamples(); ++n)
        for (int ch = 0; ch < 2; ++ch)
            if (const float x = buffer.getSample (ch, n); ! std::isfinite (x) || (mustBeSilent && x != 0.0f))
                return 2 * n + ch;

    return -1;
}

void runLifecycle()
{
    const int numSteps = fromEnvironment ("MORVANE_FUZZ_INPUTS", defaultNumSteps);
    juce::Random random (fromEnvironment ("MORVANE_FUZZ_SEED", 20240620));

    MorvaneAudioProcessor processor;
    automation::TempoPlayHead playHead;
    processor.setPlayHead (&playHead);
    const auto parameters = processor.getParameters();

    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    juce::MemoryBlock saved;
    // Saves once up front, so a restore drawn before any save still has a state to read.
    processor.getStateInformation (saved);

    // Blocks before any preparation use 512 and need not be silent.
    int maximumBlock = 512;
    bool refused = false;
    std::size_t allocations = 0;
    int failures = 0, blocks = 0, preparations = 0, refusals = 0, resets = 0;

    // Stops after ten failures so a broken processor does not flood the log.
    for (int step = 0; step < numSteps && failures < 10; ++step)
    {
        switch (random.nextInt (40))
        {
            case 0:
            case 1:
            {
                const double rate = randomRate (random);
                maximumBlock = randomMaximumBlock (random);
                processor.prepareToPlay (rate, maximumBlock);
                // Comparisons with NaN are false, so a NaN rate counts as refused, as do infinity,
                // 0 and 768001.
                refused = ! (rate >= 8000.0 && rate <= 768000.0);
                ++preparations;
                refusals += refused ? 1 : 0;
                break;
            }
            case 2: processor.releaseResources(); break;
            case 3: processor.reset(); ++resets; break;
            case 4: processor.runPendingMidiActions(); break;
            case 5: processor.getStateInformation (saved); break;
            case 6: processor.setStateInformation (saved.getData(), (int) saved.getSize()); break;
            case 7: playHead.bpm = automation::randomTempo (random); break;
            case 8:
            case 9:
                for (int i = 0; i < 8; ++i)
                    parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (automation::randomNormalised (random));
                break;
            default:
            {
                // Clamps hostile sizes: INT_MIN and 0 become 1, and INT_MAX becomes 4096.
                const int announced = juce::jlimit (1, 4096, maximumBlock);
                // One block in sixteen may reach 8192 samples, which can be longer than the
                // announced size.
                const int length = random.nextInt (16) == 0 ? random.nextInt (8193) : random.nextInt (announced + 1);
                // avoidReallocating keeps the 8192-sample storage made at construction, so
                // resizing allocates nothing.
                buffer.setSize (2, length, false, false, true);
                fillBlock (buffer, random);
                addMidi (midi, length, random);

                {
                    // The counter covers only processBlock, so the test's own allocations are not
                    // counted.
                    AllocationCounter counter;
                    processor.processBlock (buffer, midi);
                    allocations += counter.count();
                }

                ++blocks;

                if (const auto bad = firstWrongSample (buffer, refused); bad >= 0)
                {
                    ADD_FAILURE() << "step " << step << ": sample " << buffer.getSample (bad % 2, bad / 2) << " at "
                                  << bad / 2 << " of " << length << (refused ? " after a refused preparation" : "");
                    ++failures;
                }

                break;
            }
        }
    }

    // playHead is destroyed before processor, so the processor must stop pointing at it first.
    processor.setPlayHead (nullptr);
    EXPECT_EQ (allocations, (std::size_t) 0) << "heap allocations inside processBlock";
    std::printf ("[ lifecycle ] %d blocks, %d preparations (%d refused), %d resets\n", blocks, preparations, refusals, resets);
}
} // namespace

// In a child process: a crash or a hang fails the test instead of the run.
TEST (LifecycleFuzz, RandomHostLifecyclesKeepTheOutputFinite)
{
    EXPECT_COMPLETES_ISOLATED ([] { runLifecycle(); });
}
