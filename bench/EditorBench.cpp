// Headless cost of the editor: one 50 ms refresh with nothing changed, and painting the whole editor
// into an image at the design size and at 1.5 times it, as a host's window would ask for.

#include "bench/EditorBench.h"

#include "bench/BenchTools.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ComponentWatchers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace editorbench
{
namespace
{
using benchtools::setParameter;
using benchtools::threadCpuSeconds;

/** A patch as a musician leaves it: cords shown, LFOs in use, a named preset. */
void setPatch (MorvaneAudioProcessor& processor)
{
    const struct { const char* source; float lfo; } routes[] = {
        { "Buffer_Size_Mod_Source", 1.0f }, { "Delay_Mix_Mod_Source", 1.0f }, { "Delay_Time_Mod_Source", 2.0f },
        { "LFO_1_Rate_Mod_Source", 4.0f },  { "grainDelay_Filter_Cutoff_Mod_Source", 3.0f },
    };

    for (const auto& r : routes)
        setParameter (processor, r.source, r.lfo);

    setParameter (processor, "LFO_3_Sync", 1.0f);
    processor.setCurrentPresetName ("Bench Patch");

    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

struct PaintResult
{
    double medianMs = 0.0, bestMs = 0.0;
};

/** Paints the editor at width x (width / 1.5) into one reused image, as the host's window would be drawn. */
PaintResult timePaints (MorvaneAudioProcessorEditor& editor, int width, int repeats)
{
    editor.setSize (width, width * 2 / 3);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    const auto paintOnce = [&]
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    };

    paintOnce(); // glyphs and paths cached, as after the window's first picture

    std::vector<double> times;

    for (int i = 0; i < repeats; ++i)
    {
        const auto start = threadCpuSeconds();
        paintOnce();
        times.push_back ((threadCpuSeconds() - start) * 1000.0);
    }

    std::sort (times.begin(), times.end());
    return { times[times.size() / 2], times.front() };
}

bool check (const char* what, bool met, double value, const char* unit)
{
    std::printf ("  [%s] %-58s %.3f %s\n", met ? " met " : "MISSED", what, value, unit);
    return met;
}
} // namespace

bool run (double seconds)
{
    MorvaneAudioProcessor processor;
    setPatch (processor);
    MorvaneAudioProcessorEditor editor (processor);
    editor.setSize (MorvaneAudioProcessorEditor::designWidth, MorvaneAudioProcessorEditor::designHeight);
    auto& main = editor.getMainComponent();
    main.refresh();

    // A quiet tick: nothing changed since the last one.
    const int ticks = std::max (1000, (int) (seconds * 20000.0));
    int repaints = 0;
    std::size_t allocations = 0;
    double tickSeconds = 0.0;

    {
        const editortest::RepaintWatch watch (editor);
        const AllocationCounter counter;
        const auto start = threadCpuSeconds();

        for (int i = 0; i < ticks; ++i)
            main.refresh();

        tickSeconds = threadCpuSeconds() - start;
        allocations = counter.count();
        repaints = watch.repaints();
    }

    const auto tickMicroseconds = tickSeconds * 1.0e6 / ticks;
    const int repeats = std::max (20, (int) (seconds * 20.0));
    const auto design = timePaints (editor, 900, repeats);
    const auto large = timePaints (editor, 1350, repeats);

    std::printf ("\nEditor (headless, CPU time of the message thread, a patch with five cords and a named preset):\n");
    std::printf ("  quiet 50 ms tick: %.2f us (%d ticks), %d repaints, %zu allocations\n", tickMicroseconds, ticks, repaints, allocations);
    std::printf ("  whole editor painted into an image,  900 x 600: median %.2f ms, best %.2f ms (%d paints)\n",
                 design.medianMs, design.bestMs, repeats);
    std::printf ("  whole editor painted into an image, 1350 x 900: median %.2f ms, best %.2f ms (%d paints)\n",
                 large.medianMs, large.bestMs, repeats);

    std::printf ("\nEditor targets:\n");
    bool met = true;
    met &= check ("quiet tick < 50 us", tickMicroseconds < 50.0, tickMicroseconds, "us");
    met &= check ("quiet tick repaints nothing", repaints == 0, (double) repaints, "repaints");
    met &= check ("whole editor at 900 x 600 paints in < 10 ms", design.medianMs < 10.0, design.medianMs, "ms (median)");
    return met;
}
} // namespace editorbench
