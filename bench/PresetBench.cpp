// Wall time of listing a large preset folder, as the plug-in does at construction and the presets bar
// on every menu, step and Program Change list.

#include "bench/PresetBench.h"

#include "processor/PresetReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace presetbench
{
namespace
{
/** A folder of count empty presets named as musicians number theirs ("Pad 7", "Pad 12"). */
juce::File makeFolder (const juce::File& parent, int count)
{
    const auto folder = parent.getChildFile ("presets-" + juce::String (count));
    folder.deleteRecursively();
    folder.createDirectory();

    for (int i = 0; i < count; ++i)
    {
        const auto path = folder.getChildFile ("Pad " + juce::String (count - i) + ".mrvp").getFullPathName();
        const auto fd = ::open (path.toRawUTF8(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);

        if (fd >= 0)
            ::close (fd);
    }

    return folder;
}

double listingSeconds (const juce::File& folder, int expected)
{
    const auto start = std::chrono::steady_clock::now();
    const auto names = mrv::PresetReader::listPresetNames (folder);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    if (names.size() != expected || names[0] != "Pad 1" || names[expected - 1] != "Pad " + juce::String (expected))
        std::printf ("  listing of %d presets is wrong: %d names\n", expected, names.size());

    return elapsed.count();
}
} // namespace

bool run()
{
    // The benchmark's HOME is a temporary folder of its own.
    const auto parent = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("preset-bench");
    std::printf ("\nPreset folder listing (PresetReader::listPresetNames), wall time, best of 3 (of 1 when over a second):\n");

    double perPreset[2] {};
    const int counts[] { 10000, 100000 };

    for (int i = 0; i < 2; ++i)
    {
        const auto folder = makeFolder (parent, counts[i]);
        auto best = listingSeconds (folder, counts[i]);

        // A slow listing is timed once.
        for (int run = 1; run < 3 && best < 1.0; ++run)
            best = std::min (best, listingSeconds (folder, counts[i]));

        perPreset[i] = best / counts[i];
        std::printf ("  %7d presets: %8.3f s  (%.2f us per preset)\n", counts[i], best, perPreset[i] * 1.0e6);
        folder.deleteRecursively();
    }

    parent.deleteRecursively();

    // O(n log n): ten times the presets cost well under twice as much per preset; a quadratic
    // listing costs about ten times as much.
    const bool met = perPreset[1] <= 3.0 * perPreset[0];
    std::printf ("  [%s] 100,000 presets cost at most 3 x as much per preset as 10,000     x %.2f\n",
                 met ? " met " : "MISSED", perPreset[1] / perPreset[0]);
    return met;
}
} // namespace presetbench
