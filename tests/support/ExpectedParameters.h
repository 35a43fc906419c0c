/*
 * Builds a fresh table of parameter rows on each call, in the order a host enumerates them. Each
 * row holds an id, a name, a unit label, a range, a default and some sample pairs of plain value
 * and host text. A helper appends each modulatable parameter followed directly by two companion
 * rows. A loop produces the four LFOs. normalisedDefault uses a row's own range to turn its plain
 * default into the 0..1 value a host reports.
 */
#pragma once

// The 70 parameters as the host must see them, in creation order: shared by the in-process
// tests and the host program, which has no processor of its own to compare with.

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace testdata
{
// One parameter as a host lists it. start, end, interval and skew are the four arguments of
// juce::NormalisableRange. label is the unit suffix, which is empty for the choices and for
// Effects_Mix.
struct ParameterRow
{
    juce::String id, name, label;
    // A skew of 1 is linear. Below 1, as with Buffer_Size's 0.5, more of the 0..1 travel goes to
    // the low end of the range.
    float start, end, interval, skew;
    float defaultValue;
    // The text a host shows for defaultValue. texts holds further sample values, which need not
    // include the default.
    juce::String defaultText;
    std::vector<std::pair<float, juce::String>> texts; // plain value -> host text
};

// Returns a new vector on each call, so callers may change their copy. The fixed calls below add
// 46 rows and the LFO loop adds 24.
inline std::vector<ParameterRow> expectedParameters()
{
    std::vector<ParameterRow> rows;

    // A modulation target followed by its source and depth.
    const auto addTarget = [&rows] (ParameterRow row)
    {
        // Copied before the move because row's id and name are unspecified once row has been moved
        // into the vector, and the two companion rows are built from them.
        const auto id = row.id;
        const auto name = row.name;
        rows.push_back (std::move (row));
        // The source is a five-way choice whose id is the target's id plus _Mod_Source, as in
        // Buffer_Size_Mod_Source. 0 shows NONE, and 1 and 4 show LFO 1 and LFO 4, tying it to the
        // LFOs made below.
        rows.push_back ({ id + "_Mod_Source", name + " Mod Source", "", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "NONE",
                          { { 1.0f, "LFO 1" }, { 4.0f, "LFO 4" } } });
        // Depth is a percentage in steps of 0.01, which is why its texts have two decimals, such
        // as 12.50 %.
        rows.push_back ({ id + "_Mod_Depth", name + " Mod Depth", "%", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0.00 %",
                          { { 100.0f, "100.00 %" }, { 12.5f, "12.50 %" } } });
    };
    const auto add = [&rows] (ParameterRow row) { rows.push_back (std::move (row)); };

    addTarget ({ "Buffer_Size", "Buffer Size", "Ms", 1.0f, 1000.0f, 1.0f, 0.5f, 30.0f, "30 Ms",
                 { { 1.0f, "1 Ms" }, { 1000.0f, "1000 Ms" } } });
    addTarget ({ "Buffer_Repeats", "Buffer Repeats", "", 1.0f, 64.0f, 1.0f, 0.8f, 4.0f, "4",
                 { { 1.0f, "1" }, { 64.0f, "64" } } });
    addTarget ({ "Buffer_Speed", "Buffer Speed", "", -2.0f, 2.0f, 0.001f, 1.0f, 1.0f, "1.00 x",
                 { { -2.0f, "-2.00 x" }, { 2.0f, "2.00 x" } } });
    addTarget ({ "Buffer_Filter_Cutoff", "Buffer Filter Cutoff", "Hz", 60.0f, 18000.0f, 1.0f, 0.5f, 11000.0f, "11000 Hz",
                 { { 60.0f, "60 Hz" }, { 18000.0f, "18000 Hz" } } });
    add ({ "Buffer_Filter_Resonance", "Buffer Filter Resonance", "%", 0.0f, 100.0f, 0.01f, 0.5f, 0.0f, "0.00 %",
           { { 100.0f, "100.00 %" } } });
    add ({ "Buffer_Filter_Mode", "Buffer Filter Mode", "", 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, "LPF",
           { { 1.0f, "HPF" }, { 2.0f, "BPF" }, { 3.0f, "NOTCH" } } });
    addTarget ({ "Grain_Delay_Size", "Grain Delay Size", "Ms", 10.0f, 500.0f, 1.0f, 0.5f, 30.0f, "30 Ms",
                 { { 10.0f, "10 Ms" }, { 500.0f, "500 Ms" } } });
    add ({ "Grain_Delay_Size_Jitter", "Grain Delay Size Jitter", "%", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0.00 %",
           { { 100.0f, "100.00 %" } } });
    addTarget ({ "Grain_Delay_Speed", "Grain Delay Speed", "", 0.5f, 2.0f, 0.001f, 1.0f, 1.0f, "1.00 x",
                 { { 0.5f, "0.50 x" }, { 2.0f, "2.00 x" } } });
    add ({ "Grain_Delay_Speed_Jitter", "Grain Delay Speed Jitter", "%", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0.00 %",
           { { 100.0f, "100.00 %" } } });
    add ({ "Grain_Delay_Amp_Jitter", "Grain Delay Amplitude Jitter", "%", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0.00 %",
           { { 100.0f, "100.00 %" } } });
    addTarget ({ "grainDelay_Filter_Cutoff", "Grain Delay Filter Cutoff", "Hz", 60.0f, 18000.0f, 1.0f, 0.5f, 11000.0f, "11000 Hz",
                 { { 60.0f, "60 Hz" }, { 18000.0f, "18000 Hz" } } });
    add ({ "grainDelay_Filter_Resonance", "Grain Delay Filter Resonance", "%", 0.0f, 100.0f, 0.01f, 0.5f, 0.0f, "0.00 %",
           { { 100.0f, "100.00 %" } } });
    add ({ "grainDelay_Filter_Mode", "Grain Delay Filter Mode", "", 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, "LPF",
           { { 3.0f, "NOTCH" } } });
    // JUCE's own text: two decimals (the step is 0.01), no unit.
    addTarget ({ "Effects_Mix", "Effects Mix", "", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0.00",
                 { { 50.0f, "50.00" }, { 100.0f, "100.00" } } });
    addTarget ({ "Delay_Time", "Delay Time", "MS", 1.0f, 1000.0f, 1.0f, 0.3f, 60.0f, "60 Ms",
                 { { 1.0f, "1 Ms" }, { 1000.0f, "1000 Ms" } } });
    add ({ "Delay_Synced_Time", "Delay Synced Time", "", 3.0f, 24.0f, 1.0f, 1.0f, 10.0f, "1/8D",
           { { 3.0f, "1 BAR" }, { 24.0f, "1/128T" } } });
    add ({ "Delay_Sync", "Delay Sync", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "OFF",
           { { 1.0f, "ON" } } });
    addTarget ({ "Delay_Feedback", "Delay Feedback", "%", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0.00 %",
                 { { 100.0f, "100.00 %" } } });
    addTarget ({ "Delay_Mix", "Delay Mix", "%", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f, "50.00 %",
                 { { 0.0f, "0.00 %" }, { 100.0f, "100.00 %" } } });
    add ({ "Output_Amplitude", "Out Amplitude", "dB", -70.0f, 6.0f, 0.001f, 1.5f, 0.0f, "+0.00 dB",
           { { -70.0f, "-INF dB" }, { -12.5f, "-12.50 dB" }, { 6.0f, "+6.00 dB" } } });
    addTarget ({ "Dry_Wet", "Dry - Wet Mix", "%", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f, "50.00 %",
                 { { 0.0f, "0.00 %" }, { 100.0f, "100.00 %" } } });

    // n runs from 1 to 4, giving ids LFO_1_Rate through LFO_4_Wave. Each LFO adds six rows, since
    // its Rate is a modulation target.
    for (int n = 1; n <= 4; ++n)
    {
        const auto prefix = "LFO_" + juce::String (n) + "_";
        const auto name = "LFO " + juce::String (n);

        addTarget ({ prefix + "Rate", name + " Rate", "Hz", 0.01f, 40.0f, 0.001f, 0.3f, 1.0f, "1.000 Hz",
                     { { 0.01f, "0.010 Hz" }, { 40.0f, "40.000 Hz" } } });
        add ({ prefix + "Synced_Rate", name + " Synced Rate", "", 0.0f, 24.0f, 1.0f, 1.0f, 3.0f, "1 BAR",
               { { 0.0f, "8 BARS" }, { 24.0f, "1/128T" } } });
        add ({ prefix + "Sync", name + " Sync", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "OFF",
               { { 1.0f, "ON" } } });
        add ({ prefix + "Wave", name + " Wave", "", 0.0f, 6.0f, 1.0f, 1.0f, 0.0f, "SINE",
               { { 3.0f, "SAW DOWN" }, { 6.0f, "SMOOTH RANDOM" } } });
    }

    return rows;
}

// A row's plain default on its own range, as a host sees it: normalised.
inline float normalisedDefault (const ParameterRow& row)
{
    // convertTo0to1 clamps the value, subtracts start, divides by the span and raises the result
    // to the skew; interval plays no part. For Buffer_Size, (30 − 1) / 999 ≈ 0.0290, and to the
    // power 0.5 that is ≈ 0.170. For Output_Amplitude, 70 / 76 ≈ 0.921, and to the power 1.5 that
    // is ≈ 0.884.
    return juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew).convertTo0to1 (row.defaultValue);
}
} // namespace testdata
