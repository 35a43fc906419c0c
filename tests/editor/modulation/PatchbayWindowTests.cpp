/*
 * Drives a real pointer through XTest to drag from the plug of LFO module 1 to the buffer-size
 * socket of a shown editor, then checks the cable, the parameter and the gesture log. onScreen
 * turns a component's centre into physical screen pixels, because XTest moves the pointer in
 * those. The drag runs in twenty steps, with messages pumped after each one so the editor sees
 * every move. Nothing may be written while moving; the write comes only with the release.
 */
#include <gtest/gtest.h>

#include "tests/support/PatchbayTestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XTestMouse.h"

// A real mouse in a real editor window, on a virtual X display: the run under xvfb-run drags with XTest.

using namespace patchbaytest;

namespace
{
using virtualdisplay::pumpMessages;
using virtualdisplay::pumpUntil;

juce::Point<int> onScreen (juce::Component& c)
{
    // The centre in global logical coordinates; the display scale is applied next, so a scaled
    // display still lands on the component.
    const auto centre = c.localPointToGlobal (c.getLocalBounds().getCentre().toFloat());
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (centre).roundToInt();
}

void dragFromPlugToSocket()
{
    XTestMouse mouse;
    // Without XTest the test stops here instead of dragging nothing and failing later for an
    // unrelated reason.
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";

    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (MorvaneAudioProcessorEditor::designWidth, MorvaneAudioProcessorEditor::designHeight);
    ASSERT_TRUE (virtualdisplay::showOnDesktop (*editor));

    auto& patchbay = dynamic_cast<MorvaneAudioProcessorEditor&> (*editor).getMainComponent().getPatchbay();
    auto* bufferSize = dynamic_cast<ModTargetModule*> (patchbay.findChildWithID ("Buffer_Size_Mod_Source"));
    ASSERT_NE (bufferSize, nullptr);

    const auto plug = onScreen (patchbay.getLFOModule (1).getSourcePoint());
    const auto socket = onScreen (bufferSize->getTargetPoint());

    GestureLog log (processor);

    mouse.moveTo (plug.x, plug.y);
    pumpMessages (100);
    mouse.pressLeft();
    pumpMessages (100);

    constexpr int steps = 20;

    for (int i = 1; i <= steps; ++i)
    {
        // Multiplying before dividing keeps integer precision: step 10 of 20 lands halfway, and
        // step 20 lands exactly on the socket.
        const auto p = plug + (socket - plug) * i / steps;
        mouse.moveTo (p.x, p.y);
        pumpMessages (30);
    }

    EXPECT_TRUE (pumpUntil ([&] { return bufferSize->getTargetPoint().isDragOver(); })) << "the drag reached the socket";
    EXPECT_TRUE (log.entries.isEmpty()) << "moving writes nothing: " << log.entries.joinIntoString (", ");

    const mrv::PatchbayModule::CableData* cord = nullptr;

    // The cable is found by its source parameter ID; if several match, the last one wins.
    for (const auto& c : patchbay.getCables())
        if (c->sourceParameterID == "Buffer_Size_Mod_Source")
            cord = c.get();

    ASSERT_NE (cord, nullptr);
    // Before the drop, the cable exists but its cord is not yet drawn.
    EXPECT_FALSE (cord->chord.isVisible());

    // The drop, then the editor's own 50 ms timer shows the cord.
    mouse.releaseLeft();
    EXPECT_TRUE (pumpUntil ([&] { return cord->chord.isVisible(); }));
    pumpMessages (100);

    EXPECT_EQ (value (processor, "Buffer_Size_Mod_Source"), 2.0f);
    EXPECT_EQ (log.entries, oneGesture ("Buffer_Size_Mod_Source", 0.5f));
    EXPECT_TRUE (bufferSize->getTargetPoint().isConnected());

    // Taken off the desktop before the editor and the processor go out of scope.
    editor->removeFromDesktop();
}
} // namespace

TEST (PatchbayWindow, ARealMouseDragFromAPlugToASocketRoutesTheLFO)
{
    virtualdisplay::runInVirtualDisplay (dragFromPlugToSocket);
}
