#pragma once

namespace automationbench
{
/** Loads the built VST3 module through its VST3 interfaces and times one block that carries
    automation on every MIDI-controller parameter the wrapper emulates, at a few point counts;
    prints the times. False when the module could not be loaded or a block failed. */
bool run();
}
