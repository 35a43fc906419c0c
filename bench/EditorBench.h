#pragma once

namespace editorbench
{
/** Times a quiet editor refresh and whole-editor paints, prints them with their targets and returns
    whether every target was met. seconds scales the number of runs as it does the engine's cases. */
bool run (double seconds);
}
