/*
 * Holds the factory bank as a table of twenty-three named presets, each a list of pairs of
 * parameter id and plain value. The table is built once and handed out by reference. A preset
 * names only the parameters it changes, and anything it leaves out keeps its default, so applying
 * one means starting from the defaults and then writing each setting. Modulation is set up by
 * pairing a target's _Mod_Source and _Mod_Depth settings and configuring the LFO that the source
 * names.
 */
#pragma once

// The factory presets as settings on top of the parameters' defaults. The files in resources/presets/
// are this table written by the presets bar's writer (FactoryBankTable.DISABLED_WriteTheBankFromItsTable
// writes them; FactoryBankTable.TheFilesAreWhatTheTableWrites... keeps the two the same), and
// FactoryBankTable.DISABLED_Report prints what the tests measure of them.
//
// Filter modes: 0 LPF, 1 HPF, 2 BPF, 3 NOTCH. Waves: 0 sine, 1 square, 2 saw up, 3 saw down,
// 4 triangle, 5 random, 6 smooth random. Sync divisions at 120 bpm: 1 "4 BARS" 8 s, 2 "2 BARS" 4 s,
// 3 "1 BAR" 2 s, 5 "1/2" 1000 ms, 7 "1/4D" 333 ms, 8 "1/4" 500 ms, 10 "1/8D" 167 ms, 11 "1/8" 250 ms,
// 12 "1/8T" 333 ms, 14 "1/16" 125 ms, 17 "1/32" 62.5 ms (a "D" is 1.5 times faster than the plain
// division, a "T" 0.75 times slower). Dry_Wet is the wet share; Output_Amplitude scales the wet only.
//
// What holds for every preset, modulation included (modulation only raises a value): each filter's
// cutoff stays well above the point where the filter rings on by itself, which rises with the resonance
// and with the sample rate (at 192 kHz about 300 Hz at resonance 0, 780 Hz at 30 %, 5.7 kHz at full
// resonance; a quarter of that at 48 kHz), and just above it a high-pass at 192 kHz is still louder than
// at 48 kHz; no buffer size is modulated, since a slice whose length keeps moving can replay its old
// audio long after; no modulation goes to the dry/wet mix, which has no patch socket. The level of each
// is set so that it keeps the loudness of four kinds of programme within a few LU and its true peak
// below the limit (FactoryBankSound.*).

#include <vector>

namespace factorybank
{
// One parameter change. id picks the parameter and value is what it is set to, in the units of
// that parameter's range. One float therefore covers choices, switches and continuous values
// alike: Buffer_Filter_Mode takes 0 to 3, Delay_Sync takes 0 or 1, and Output_Amplitude takes
// decibels.
struct Setting
{
    // Points at a string literal, which has static storage, so the pointer stays valid for the
    // whole run and the table owns nothing. It must be spelled exactly as the parameter's id, case
    // included. The grain delay's filter ids begin grainDelay_, while its other ids begin
    // Grain_Delay_.
    const char* id;
    // A plain value, not a normalised one: Glass_Box's Buffer_Size of 250 means 250 Ms on the 1 to
    // 1000 range. Whole numbers such as 250 are int literals converted to float, which brace
    // initialisation allows because each is a constant that float holds exactly. For a choice or
    // switch the value is its index, so Delay_Sync 1 is ON and LFO_1_Wave 6 is smooth random.
    // Output_Amplitude runs from -5 dB in Deep_Drift to 6 dB in Grain_Mist and Air_Chorus.
    float value;
};

// A named preset. The name uses underscores in place of spaces, and each of the twenty-three
// presets in the bank has a different name.
struct Preset
{
    // Points at a string literal, like Setting::id, so copying a Preset copies only the pointer
    // and not the text.
    const char* name;
    // Only the parameters that change, in no fixed order: Warp_Field gives Buffer_Filter_Cutoff
    // before Buffer_Filter_Mode. Each mod source here comes with its depth. For example,
    // Slice_Sixteenths routes LFO 1 to Buffer_Repeats at depth 7 and makes LFO 1 a square wave
    // synced to division 3, which the header lists as one bar, or 2 s at 120 bpm. LFO_1_Rate is
    // left at its default because the synced rate replaces it.
    std::vector<Setting> settings;
};

// Returns a reference to one shared vector, so callers can walk the bank without copying it, and
// the reference stays valid until the program exits. Nothing here checks ids or ranges against the
// expected-parameters table. The values sit inside those ranges only because they were written
// that way; Buffer_Speed -2 and Grain_Delay_Speed 2, for instance, are on the ends of their
// ranges.
inline const std::vector<Preset>& presets()
{
    // A function-local static, built on the first call with C++'s guarantee of a single
    // thread-safe initialisation and kept for the rest of the run. Presets can chain LFOs.
    // Broken_Radio sends LFO 3 (source 3) into LFO 2's rate at depth 30 and sets LFO 3 to 0.2 Hz
    // saw down. Particle_Storm sends LFO 4 into LFO 1's rate at depth 20. Dub_Echo syncs its delay
    // to division 7, which the header lists as 333 ms at 120 bpm, with 68 % feedback.
    static const std::vector<Preset> bank {
        { "Glass_Box",
          { { "Buffer_Size", 250 }, { "Buffer_Repeats", 2 }, { "Buffer_Speed", -1 }, { "Buffer_Filter_Mode", 1 },
            { "Buffer_Filter_Cutoff", 500 }, { "Buffer_Filter_Resonance", 10 }, { "Grain_Delay_Size", 160 },
            { "Grain_Delay_Size_Jitter", 35 }, { "Grain_Delay_Speed", 2 }, { "Grain_Delay_Speed_Jitter", 4 },
            { "Grain_Delay_Amp_Jitter", 25 }, { "grainDelay_Filter_Cutoff", 4000 },
            { "grainDelay_Filter_Resonance", 20 }, { "grainDelay_Filter_Cutoff_Mod_Source", 1 },
            { "grainDelay_Filter_Cutoff_Mod_Depth", 35 }, { "Effects_Mix", 60 }, { "Effects_Mix_Mod_Source", 2 },
            { "Effects_Mix_Mod_Depth", 30 }, { "Delay_Sync", 1 }, { "Delay_Synced_Time", 10 },
            { "Delay_Feedback", 35 }, { "Delay_Mix", 30 }, { "Output_Amplitude", -4 }, { "Dry_Wet", 35 },
            { "LFO_1_Rate", 0.12f }, { "LFO_1_Wave", 0 }, { "LFO_2_Rate", 0.4f }, { "LFO_2_Wave", 6 } } },

        { "Slice_Sixteenths",
          { { "Buffer_Size", 125 }, { "Buffer_Repeats", 4 }, { "Buffer_Repeats_Mod_Source", 1 },
            { "Buffer_Repeats_Mod_Depth", 7 }, { "Buffer_Speed", 1 }, { "Buffer_Filter_Cutoff", 14000 },
            { "Effects_Mix", 0 }, { "Delay_Mix", 0 }, { "Output_Amplitude", 0 }, { "Dry_Wet", 45 },
            { "LFO_1_Sync", 1 }, { "LFO_1_Synced_Rate", 3 }, { "LFO_1_Wave", 1 } } },

        { "Reverse_Tape",
          { { "Buffer_Size", 500 }, { "Buffer_Repeats", 2 }, { "Buffer_Speed", -1 },
            { "Buffer_Speed_Mod_Source", 1 }, { "Buffer_Speed_Mod_Depth", 1 }, { "Buffer_Filter_Cutoff", 6000 },
            { "Buffer_Filter_Resonance", 10 }, { "Effects_Mix", 0 }, { "Delay_Sync", 1 },
            { "Delay_Synced_Time", 8 }, { "Delay_Feedback", 30 }, { "Delay_Mix", 25 }, { "Output_Amplitude", 0 },
            { "Dry_Wet", 65 }, { "LFO_1_Rate", 0.3f }, { "LFO_1_Wave", 6 } } },

        { "Stutter_Roll",
          { { "Buffer_Size", 62 }, { "Buffer_Repeats", 8 }, { "Buffer_Repeats_Mod_Source", 1 },
            { "Buffer_Repeats_Mod_Depth", 40 }, { "Buffer_Speed", 1 }, { "Buffer_Speed_Mod_Source", 2 },
            { "Buffer_Speed_Mod_Depth", 15 }, { "Buffer_Filter_Cutoff", 9000 },
            { "Buffer_Filter_Resonance", 15 }, { "Effects_Mix", 0 }, { "Delay_Mix", 0 },
            { "Output_Amplitude", -1.2f }, { "Dry_Wet", 100 }, { "LFO_1_Sync", 1 }, { "LFO_1_Synced_Rate", 3 },
            { "LFO_1_Wave", 2 }, { "LFO_2_Sync", 1 }, { "LFO_2_Synced_Rate", 2 }, { "LFO_2_Wave", 2 } } },

        { "Elastic_Slices",
          { { "Buffer_Size", 180 }, { "Buffer_Repeats", 3 }, { "Buffer_Speed", 0.8f },
            { "Buffer_Speed_Mod_Source", 1 }, { "Buffer_Speed_Mod_Depth", 20 }, { "Buffer_Filter_Cutoff", 3000 },
            { "Buffer_Filter_Resonance", 10 }, { "Grain_Delay_Size", 180 }, { "Grain_Delay_Size_Jitter", 30 },
            { "Grain_Delay_Speed", 1 }, { "Grain_Delay_Speed_Jitter", 3 }, { "grainDelay_Filter_Cutoff", 5000 },
            { "Effects_Mix", 25 }, { "Delay_Sync", 1 }, { "Delay_Synced_Time", 11 }, { "Delay_Feedback", 25 },
            { "Delay_Mix", 20 }, { "Output_Amplitude", 0 }, { "Dry_Wet", 55 }, { "LFO_1_Sync", 1 },
            { "LFO_1_Synced_Rate", 2 }, { "LFO_1_Wave", 0 } } },

        { "Octave_Under",
          { { "Buffer_Size", 400 }, { "Buffer_Repeats", 3 }, { "Buffer_Speed", 0.5f },
            { "Buffer_Filter_Mode", 0 }, { "Buffer_Filter_Cutoff", 2500 }, { "Buffer_Filter_Resonance", 20 },
            { "Buffer_Filter_Cutoff_Mod_Source", 1 }, { "Buffer_Filter_Cutoff_Mod_Depth", 20 },
            { "Effects_Mix", 0 }, { "Delay_Mix", 0 }, { "Output_Amplitude", 2 }, { "Dry_Wet", 50 },
            { "LFO_1_Rate", 0.25f }, { "LFO_1_Wave", 4 } } },

        { "Grain_Mist",
          { { "Grain_Delay_Size", 22 }, { "Grain_Delay_Speed", 1 }, { "Grain_Delay_Speed_Jitter", 25 },
            { "Grain_Delay_Amp_Jitter", 70 }, { "grainDelay_Filter_Mode", 2 },
            { "grainDelay_Filter_Cutoff", 3000 }, { "grainDelay_Filter_Resonance", 0 }, { "Effects_Mix", 100 },
            { "Delay_Time", 180 }, { "Delay_Feedback", 45 }, { "Delay_Mix", 35 }, { "Output_Amplitude", 6 },
            { "Dry_Wet", 25 } } },

        { "Choir_Cloud",
          { { "Grain_Delay_Size", 450 }, { "Grain_Delay_Size_Jitter", 40 }, { "Grain_Delay_Speed", 1.5f },
            { "Grain_Delay_Speed_Jitter", 3 }, { "Grain_Delay_Amp_Jitter", 30 },
            { "grainDelay_Filter_Cutoff", 900 }, { "grainDelay_Filter_Resonance", 25 },
            { "grainDelay_Filter_Mode", 3 }, { "grainDelay_Filter_Cutoff_Mod_Source", 1 },
            { "grainDelay_Filter_Cutoff_Mod_Depth", 30 }, { "Effects_Mix", 100 }, { "Delay_Time", 420 },
            { "Delay_Feedback", 45 }, { "Delay_Mix", 35 }, { "Output_Amplitude", -2.5f }, { "Dry_Wet", 45 },
            { "LFO_1_Rate", 0.1f }, { "LFO_1_Wave", 4 } } },

        { "Deep_Drift",
          { { "Grain_Delay_Size", 380 }, { "Grain_Delay_Size_Jitter", 20 }, { "Grain_Delay_Speed", 0.5f },
            { "Grain_Delay_Speed_Jitter", 8 }, { "Grain_Delay_Amp_Jitter", 20 },
            { "Grain_Delay_Speed_Mod_Source", 1 }, { "Grain_Delay_Speed_Mod_Depth", 6 },
            { "grainDelay_Filter_Cutoff", 1200 }, { "grainDelay_Filter_Resonance", 10 }, { "Effects_Mix", 100 },
            { "Delay_Sync", 1 }, { "Delay_Synced_Time", 5 }, { "Delay_Feedback", 40 }, { "Delay_Mix", 30 },
            { "Output_Amplitude", -5 }, { "Dry_Wet", 30 }, { "LFO_1_Rate", 0.2f }, { "LFO_1_Wave", 6 } } },

        { "Scatter_Shards",
          { { "Grain_Delay_Size", 120 }, { "Grain_Delay_Size_Jitter", 100 }, { "Grain_Delay_Speed", 1 },
            { "Grain_Delay_Speed_Jitter", 100 }, { "Grain_Delay_Amp_Jitter", 100 },
            { "Grain_Delay_Size_Mod_Source", 1 }, { "Grain_Delay_Size_Mod_Depth", 30 },
            { "grainDelay_Filter_Mode", 1 }, { "grainDelay_Filter_Cutoff", 800 }, { "Effects_Mix", 100 },
            { "Delay_Mix", 0 }, { "Output_Amplitude", 2.5f }, { "Dry_Wet", 30 }, { "LFO_1_Sync", 1 },
            { "LFO_1_Synced_Rate", 11 }, { "LFO_1_Wave", 5 } } },

        { "Sweep_Low",
          { { "Buffer_Repeats", 1 }, { "Buffer_Speed", 1 }, { "Buffer_Filter_Cutoff", 800 },
            { "Buffer_Filter_Resonance", 25 }, { "Buffer_Filter_Cutoff_Mod_Source", 1 },
            { "Buffer_Filter_Cutoff_Mod_Depth", 25 }, { "Effects_Mix", 0 }, { "Delay_Mix", 0 },
            { "Output_Amplitude", 1 }, { "Dry_Wet", 100 }, { "LFO_1_Sync", 1 }, { "LFO_1_Synced_Rate", 2 },
            { "LFO_1_Wave", 0 } } },

        { "Sweep_High",
          { { "Buffer_Size", 250 }, { "Buffer_Repeats", 2 }, { "Buffer_Speed", 1 }, { "Buffer_Filter_Mode", 1 },
            { "Buffer_Filter_Cutoff", 600 }, { "Buffer_Filter_Resonance", 0 },
            { "Buffer_Filter_Cutoff_Mod_Source", 1 }, { "Buffer_Filter_Cutoff_Mod_Depth", 15 },
            { "Effects_Mix", 0 }, { "Delay_Mix", 0 }, { "Output_Amplitude", -0.5f }, { "Dry_Wet", 30 },
            { "LFO_1_Rate", 0.2f }, { "LFO_1_Wave", 4 } } },

        { "Auto_Wah",
          { { "Buffer_Repeats", 1 }, { "Buffer_Speed", 1 }, { "Buffer_Filter_Mode", 0 },
            { "Buffer_Filter_Cutoff", 1200 }, { "Buffer_Filter_Resonance", 35 },
            { "Buffer_Filter_Cutoff_Mod_Source", 1 }, { "Buffer_Filter_Cutoff_Mod_Depth", 35 },
            { "Effects_Mix", 0 }, { "Delay_Mix", 0 }, { "Output_Amplitude", 1 }, { "Dry_Wet", 100 },
            { "LFO_1_Sync", 1 }, { "LFO_1_Synced_Rate", 8 }, { "LFO_1_Wave", 3 } } },

        { "Notch_Flanger",
          { { "Buffer_Repeats", 1 }, { "Buffer_Speed", 1 }, { "Buffer_Filter_Mode", 3 },
            { "Buffer_Filter_Cutoff", 1200 }, { "Buffer_Filter_Resonance", 20 },
            { "Buffer_Filter_Cutoff_Mod_Source", 1 }, { "Buffer_Filter_Cutoff_Mod_Depth", 50 },
            { "Effects_Mix", 0 }, { "Delay_Time", 4 }, { "Delay_Feedback", 30 }, { "Delay_Mix", 40 },
            { "Delay_Time_Mod_Source", 2 }, { "Delay_Time_Mod_Depth", 1 }, { "Output_Amplitude", 3.5f },
            { "Dry_Wet", 75 }, { "LFO_1_Rate", 0.15f }, { "LFO_1_Wave", 6 }, { "LFO_2_Rate", 0.12f },
            { "LFO_2_Wave", 4 } } },

        { "Dub_Echo",
          { { "Buffer_Repeats", 1 }, { "Buffer_Speed", 1 }, { "Buffer_Filter_Cutoff", 1200 },
            { "Buffer_Filter_Resonance", 30 }, { "Effects_Mix", 0 }, { "Delay_Sync", 1 },
            { "Delay_Synced_Time", 7 }, { "Delay_Feedback", 68 }, { "Delay_Mix", 45 },
            { "Delay_Feedback_Mod_Source", 1 }, { "Delay_Feedback_Mod_Depth", 20 }, { "Output_Amplitude", -3 },
            { "Dry_Wet", 65 }, { "LFO_1_Sync", 1 }, { "LFO_1_Synced_Rate", 1 }, { "LFO_1_Wave", 0 } } },

        { "Tape_Space",
          { { "Buffer_Repeats", 1 }, { "Buffer_Speed", 1 }, { "Buffer_Filter_Cutoff", 6000 },
            { "Buffer_Filter_Resonance", 20 }, { "Effects_Mix", 0 }, { "Delay_Time", 500 },
            { "Delay_Feedback", 25 }, { "Delay_Mix", 45 }, { "Delay_Time_Mod_Source", 1 },
            { "Delay_Time_Mod_Depth", 3 }, { "Output_Amplitude", -2 }, { "Dry_Wet", 78 },
            { "LFO_1_Rate", 0.5f }, { "LFO_1_Wave", 0 } } },

        { "Square_Gate",
          { { "Buffer_Repeats", 1 }, { "Buffer_Speed", 1 }, { "Buffer_Filter_Cutoff", 18000 },
            { "grainDelay_Filter_Mode", 1 }, { "grainDelay_Filter_Cutoff", 18000 }, { "Effects_Mix", 0 },
            { "Effects_Mix_Mod_Source", 1 }, { "Effects_Mix_Mod_Depth", 100 }, { "Delay_Mix", 0 },
            { "Output_Amplitude", -0.3f }, { "Dry_Wet", 60 }, { "LFO_1_Sync", 1 }, { "LFO_1_Synced_Rate", 11 },
            { "LFO_1_Wave", 1 } } },

        { "Random_Gate",
          { { "Buffer_Size", 125 }, { "Buffer_Repeats", 2 }, { "Buffer_Speed", 1 },
            { "Buffer_Filter_Cutoff", 18000 }, { "grainDelay_Filter_Mode", 1 },
            { "grainDelay_Filter_Cutoff", 18000 }, { "Effects_Mix", 0 }, { "Effects_Mix_Mod_Source", 1 },
            { "Effects_Mix_Mod_Depth", 50 }, { "Delay_Sync", 1 }, { "Delay_Synced_Time", 12 },
            { "Delay_Feedback", 20 }, { "Delay_Mix", 20 }, { "Output_Amplitude", 1 }, { "Dry_Wet", 90 },
            { "LFO_1_Sync", 1 }, { "LFO_1_Synced_Rate", 17 }, { "LFO_1_Wave", 5 } } },

        { "Soft_Double",
          { { "Buffer_Repeats", 1 }, { "Buffer_Speed", 1 }, { "Effects_Mix", 0 }, { "Delay_Time", 60 },
            { "Delay_Mix", 50 }, { "Delay_Time_Mod_Source", 1 }, { "Delay_Time_Mod_Depth", 1 },
            { "Output_Amplitude", -3 }, { "Dry_Wet", 45 }, { "LFO_1_Rate", 0.1f }, { "LFO_1_Wave", 0 } } },

        { "Air_Chorus",
          { { "Buffer_Filter_Mode", 1 }, { "Buffer_Filter_Cutoff", 3000 }, { "Grain_Delay_Size", 40 },
            { "Grain_Delay_Speed", 1 }, { "Grain_Delay_Speed_Jitter", 2 }, { "grainDelay_Filter_Mode", 1 },
            { "grainDelay_Filter_Cutoff", 3000 }, { "Effects_Mix", 50 }, { "Delay_Time", 22 },
            { "Delay_Feedback", 15 }, { "Delay_Mix", 60 }, { "Delay_Time_Mod_Source", 1 },
            { "Delay_Time_Mod_Depth", 1 }, { "Output_Amplitude", 6 }, { "Dry_Wet", 25 }, { "LFO_1_Rate", 0.6f },
            { "LFO_1_Wave", 0 } } },

        { "Broken_Radio",
          { { "Buffer_Size", 90 }, { "Buffer_Repeats", 4 }, { "Buffer_Speed", -2 },
            { "Buffer_Speed_Mod_Source", 1 }, { "Buffer_Speed_Mod_Depth", 40 }, { "Buffer_Filter_Mode", 0 },
            { "Buffer_Filter_Cutoff", 2400 }, { "Buffer_Filter_Resonance", 20 },
            { "Buffer_Filter_Cutoff_Mod_Source", 2 }, { "Buffer_Filter_Cutoff_Mod_Depth", 10 },
            { "Effects_Mix", 0 }, { "Delay_Mix", 0 }, { "Output_Amplitude", 0.5f }, { "Dry_Wet", 100 },
            { "LFO_1_Rate", 6 }, { "LFO_1_Wave", 5 }, { "LFO_2_Rate", 9 }, { "LFO_2_Wave", 1 },
            { "LFO_2_Rate_Mod_Source", 3 }, { "LFO_2_Rate_Mod_Depth", 30 }, { "LFO_3_Rate", 0.2f },
            { "LFO_3_Wave", 3 } } },

        { "Particle_Storm",
          { { "Grain_Delay_Size", 20 }, { "Grain_Delay_Speed", 2 }, { "Grain_Delay_Speed_Jitter", 100 },
            { "Grain_Delay_Amp_Jitter", 100 }, { "Grain_Delay_Size_Mod_Source", 1 },
            { "Grain_Delay_Size_Mod_Depth", 40 }, { "grainDelay_Filter_Mode", 1 },
            { "grainDelay_Filter_Cutoff", 1000 }, { "grainDelay_Filter_Resonance", 10 }, { "Effects_Mix", 100 },
            { "Delay_Time", 45 }, { "Delay_Feedback", 55 }, { "Delay_Mix", 40 }, { "Delay_Time_Mod_Source", 2 },
            { "Delay_Time_Mod_Depth", 5 }, { "Output_Amplitude", 1.8f }, { "Dry_Wet", 35 }, { "LFO_1_Rate", 3 },
            { "LFO_1_Wave", 2 }, { "LFO_1_Rate_Mod_Source", 4 }, { "LFO_1_Rate_Mod_Depth", 20 },
            { "LFO_2_Rate", 7 }, { "LFO_2_Wave", 4 }, { "LFO_4_Rate", 0.3f }, { "LFO_4_Wave", 6 } } },

        { "Warp_Field",
          { { "Buffer_Size", 350 }, { "Buffer_Repeats", 4 }, { "Buffer_Speed", -0.5f },
            { "Buffer_Speed_Mod_Source", 1 }, { "Buffer_Speed_Mod_Depth", 35 }, { "Buffer_Filter_Cutoff", 700 },
            { "Buffer_Filter_Mode", 1 }, { "Grain_Delay_Size", 300 }, { "Grain_Delay_Speed", 0.5f },
            { "Grain_Delay_Size_Jitter", 30 }, { "grainDelay_Filter_Cutoff", 700 },
            { "grainDelay_Filter_Mode", 1 }, { "Effects_Mix", 50 }, { "Effects_Mix_Mod_Source", 2 },
            { "Effects_Mix_Mod_Depth", 50 }, { "Delay_Sync", 1 }, { "Delay_Synced_Time", 12 },
            { "Delay_Feedback", 55 }, { "Delay_Mix", 35 }, { "Delay_Mix_Mod_Source", 3 },
            { "Delay_Mix_Mod_Depth", 40 }, { "Output_Amplitude", 4.5f }, { "Dry_Wet", 28 },
            { "LFO_1_Rate", 0.5f }, { "LFO_1_Wave", 4 }, { "LFO_2_Sync", 1 }, { "LFO_2_Synced_Rate", 5 },
            { "LFO_2_Wave", 3 }, { "LFO_3_Rate", 0.5f }, { "LFO_3_Wave", 6 }, { "LFO_3_Rate_Mod_Source", 1 },
            { "LFO_3_Rate_Mod_Depth", 20 } } },
    };

    // Every call returns the same object, so the presets' order and contents are identical across
    // calls and across tests.
    return bank;
}
} // namespace factorybank
