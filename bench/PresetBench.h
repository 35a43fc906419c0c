#pragma once

namespace presetbench
{
/** Times the listing of preset folders of 10,000 and 100,000 presets, made in a temporary folder
    under the benchmark's own home, prints the times and returns whether the listing stays within
    its target (the larger folder no slower per preset than a few times the smaller one). */
bool run();
}
