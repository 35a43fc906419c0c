#include <gtest/gtest.h>

#include "processor/ModulationTargets.h"
#include "tests/support/PatchbayTestSupport.h"

#include <atomic>
#include <thread>

using namespace patchbaytest;

// The patchbay's refresh reads what the audio thread writes (the sources the engine copied at its
// last block) while the editor writes what the audio thread reads (the routing). Built with
// ThreadSanitizer this shows whether any of it races; see the README.
TEST (PatchbayConcurrency, RefreshAndRoutingRunAgainstProcessBlockOnAnotherThread)
{
    MorvaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    mrv::RandomManager randomManager { &processor };
    mrv::PatchbayModule patchbay (processor, randomManager);
    patchbay.setBounds (2, 215, 896, 298);
    patchbay.createCables();

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (running.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    juce::Random random (11);
    int refreshes = 0;

    for (const auto end = juce::Time::getMillisecondCounter() + 3000; juce::Time::getMillisecondCounter() < end;)
    {
        // Route, reroute, disconnect and clear as a musician would, refresh, and now and then paint.
        auto& socket = patchbay.getTargetModule (random.nextInt (mrv::numPatchbayTargets)).getTargetPoint();

        switch (random.nextInt (8))
        {
            case 0:  socket.mouseUp (editortest::mouseEventOn (socket, {}, juce::ModifierKeys::rightButtonModifier)); break;
            case 1:  patchbay.getUtilsModule().clear_mods(); break;
            default: socket.itemDropped (dragOf (random.nextInt ({ 1, 5 }))); break;
        }

        patchbay.update();

        if (++refreshes % 16 == 0)
            editortest::render (patchbay);
    }

    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);

    // Once the engine has seen the last routing, the marks follow it exactly.
    processOneBlock (processor);
    patchbay.update();

    for (int lfo = 0; lfo < 4; ++lfo)
    {
        bool routed = false;

        for (int i = 0; i < patchbay.getNumTargetModules(); ++i)
            routed = routed || patchbay.getTargetModule (i).getTargetPoint().getSource() == lfo + 1;

        EXPECT_EQ (patchbay.getLFOModule (lfo).getNumberComponent().isInUse(), routed) << "LFO " << lfo + 1;
    }
}
