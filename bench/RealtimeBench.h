#pragma once

namespace realtimebench
{
/** Runs the host tests' kinds of block through the built VST3 and LV2 and prints, for each, its
    cost and the heap allocations its process() or run() made; then the worst VST3 process() of
    blocks of 512 alone and while another thread re-activates the plug-in. False when a module
    could not be loaded or a block allocated. */
bool run();
}
