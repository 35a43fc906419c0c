#pragma once

// The kinds of block a host's audio thread sends, each of which the built modules must run without
// a heap allocation: plain blocks of several lengths, MIDI storms with SysEx among them, automation
// past every reserve (the LV2: every control port moved), bypass, a Program Change and a CC 85, silence after a state restore. One
// table, and what a block of each kind hands either format, run by the host tests and printed by the
// benchmark beside its cost.

#include "tests/host/HostObjects.h"
#include "tests/host/Lv2Instance.h"
#include "tests/host/RawInstance.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace hosttest
{
/** The longest block the realtime hosts announce. */
constexpr int announcedMaximum = 4096;

enum class BlockExtra
{
    none,
    bypassOn,
    bypassOff,
    programChangeAndCc85,
    silenceAfterRestore,
    portsMoved
};

struct BlockKind
{
    const char* name;
    int numSamples;
    int midiEvents = 0;       // every tenth one a SysEx
    int automationPoints = 0; // VST3 only: spread over automatedParameters parameters
    BlockExtra extra = BlockExtra::none;
    bool lv2 = true;          // false where the LV2 has no such input (automation)
    bool vst3 = true;         // false where the VST3 has no such input (control ports)
};

/** A bypass kind is measured as it changes bypass: the block before it sets the other state. */
inline bool changesBypass (const BlockKind& kind)
{
    return kind.extra == BlockExtra::bypassOn || kind.extra == BlockExtra::bypassOff;
}

inline BlockKind blockBeforeBypass (const BlockKind& kind)
{
    return { "", 512, 0, 0, kind.extra == BlockExtra::bypassOn ? BlockExtra::bypassOff : BlockExtra::bypassOn };
}

/** A test's name for the kind. */
inline void PrintTo (const BlockKind& kind, std::ostream* out) { *out << kind.name; }

constexpr int automatedParameters = 400;

inline const std::vector<BlockKind>& realtimeBlockKinds()
{
    static const std::vector<BlockKind> kinds {
        { "Plain1", 1 },
        { "Plain32", 32 },
        { "Plain512", 512 },
        { "PlainAnnouncedMaximum", announcedMaximum },
        { "Midi1", 512, 1 },
        { "Midi100", 512, 100 },
        { "Midi1000", 512, 1000 },
        { "Midi10000", 512, 10000 },
        { "Automation1", 512, 0, 1, BlockExtra::none, false },
        { "Automation2048", 512, 0, 2048, BlockExtra::none, false },
        { "Automation20000", 512, 0, 20000, BlockExtra::none, false },
        { "BypassOn", 512, 0, 0, BlockExtra::bypassOn },
        { "BypassOff", 512, 0, 0, BlockExtra::bypassOff },
        { "ProgramChangeAndCc85", 512, 0, 0, BlockExtra::programChangeAndCc85 },
        { "SilenceAfterStateRestore", 512, 0, 0, BlockExtra::silenceAfterRestore },
        { "PortsMoved", 512, 0, 0, BlockExtra::portsMoved, true, false },
    };

    return kinds;
}

/** The raw MIDI of a block's n-th event out of `count`: notes on and off, poly pressure, and every
    tenth a short SysEx; never a Program Change or a CC 85. */
inline std::vector<uint8_t> realtimeMidiEvent (int n)
{
    if (n % 10 == 9)
        return { 0xf0, 0x7d, (uint8_t) (n & 0x7f), 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xf7 };

    const auto note = (uint8_t) (36 + n % 48);

    switch (n % 3)
    {
        case 0:  return { 0x90, note, 100 };
        case 1:  return { 0x80, note, 0 };
        default: return { 0xa0, note, 64 };
    }
}

/** The frame of the n-th of `count` events in a block of numSamples, in order. */
inline int realtimeEventFrame (int n, int count, int numSamples)
{
    return (int) ((int64_t) n * numSamples / count);
}

/** The VST3 events of a block kind (notes, SysEx, and the Program Change). `sysExBytes` keeps the
    SysEx bodies the events point to. */
inline void addVst3Events (const BlockKind& kind, EventList& events, std::vector<std::vector<uint8_t>>& sysExBytes)
{
    using namespace Steinberg::Vst;

    sysExBytes.reserve ((size_t) kind.midiEvents);

    for (int n = 0; n < kind.midiEvents; ++n)
    {
        const auto bytes = realtimeMidiEvent (n);
        Event e {};
        e.sampleOffset = realtimeEventFrame (n, kind.midiEvents, kind.numSamples);

        if (bytes[0] == 0xf0)
        {
            // The host's SysEx data is the message without its framing bytes.
            sysExBytes.emplace_back (bytes.begin() + 1, bytes.end() - 1);
            events.addSysEx (sysExBytes.back().data(), (Steinberg::uint32) sysExBytes.back().size(), e.sampleOffset);
            continue;
        }

        if (bytes[0] == 0x90)
        {
            e.type = Event::kNoteOnEvent;
            e.noteOn = { 0, (Steinberg::int16) bytes[1], 0.0f, bytes[2] / 127.0f, 0, -1 };
        }
        else if (bytes[0] == 0x80)
        {
            e.type = Event::kNoteOffEvent;
            e.noteOff = { 0, (Steinberg::int16) bytes[1], 0.0f, -1, 0.0f };
        }
        else
        {
            e.type = Event::kPolyPressureEvent;
            e.polyPressure = { 0, (Steinberg::int16) bytes[1], bytes[2] / 127.0f, -1 };
        }

        events.addEvent (e);
    }

    if (kind.extra == BlockExtra::programChangeAndCc85)
    {
        Event e {};
        e.type = Event::kLegacyMIDICCOutEvent;
        e.sampleOffset = kind.numSamples / 4;
        e.midiCCOut = { (Steinberg::uint8) kCtrlProgramChange, 0, 1, 0 };
        events.addEvent (e);
    }
}

/** The parameters the controller maps MIDI controllers to, channel by channel, CC 85 of channel 1 apart. */
struct Vst3Parameters
{
    std::vector<Steinberg::Vst::ParamID> controllers;
    Steinberg::Vst::ParamID cc85 = 0, bypass = 0;
    std::vector<Steinberg::Vst::ParamID> own;
};

inline Vst3Parameters findVst3Parameters (Steinberg::Vst::IEditController& controller)
{
    using namespace Steinberg::Vst;

    Vst3Parameters result;
    IMidiMapping* mapping = nullptr;

    if (controller.queryInterface (IMidiMapping::iid, reinterpret_cast<void**> (&mapping)) == Steinberg::kResultOk && mapping != nullptr)
    {
        for (Steinberg::int16 channel = 0; channel < 16; ++channel)
        {
            for (CtrlNumber number = 0; number < kCountCtrlNumber; ++number)
            {
                ParamID id = 0;

                if (mapping->getMidiControllerAssignment (0, channel, number, id) != Steinberg::kResultOk)
                    continue;

                if (channel == 0 && number == 85)
                    result.cc85 = id;
                else
                    result.controllers.push_back (id);
            }
        }

        mapping->release();
    }

    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        ParameterInfo info {};

        if (controller.getParameterInfo (i, info) != Steinberg::kResultOk)
            continue;

        const auto isController = info.id == result.cc85
                               || std::find (result.controllers.begin(), result.controllers.end(), info.id) != result.controllers.end();

        if ((info.flags & ParameterInfo::kIsBypass) != 0)
            result.bypass = info.id;
        else if (! isController && (info.flags & ParameterInfo::kCanAutomate) != 0)
            result.own.push_back (info.id);
    }

    return result;
}

/** The parameter changes of a block kind: its automation over the plug-in's own parameters and
    MIDI controllers, its bypass, its CC 85. */
inline void addVst3Changes (const BlockKind& kind, const Vst3Parameters& parameters, ParameterChanges& changes)
{
    if (kind.automationPoints > 0)
    {
        // The plug-in's own parameters first, then MIDI controllers, automatedParameters in all.
        std::vector<Steinberg::Vst::ParamID> ids (parameters.own.begin(), parameters.own.end());

        for (size_t i = 0; ids.size() < (size_t) automatedParameters && i < parameters.controllers.size(); ++i)
            ids.push_back (parameters.controllers[i]);

        const auto used = juce::jmin ((int) ids.size(), kind.automationPoints);
        juce::Random random (kind.automationPoints);

        for (int p = 0; p < used; ++p)
        {
            // Each parameter's share of the points, in time order over the block.
            const auto count = kind.automationPoints / used + (p < kind.automationPoints % used ? 1 : 0);

            for (int n = 0; n < count; ++n)
                changes.add (ids[(size_t) p], realtimeEventFrame (n, count, kind.numSamples), random.nextDouble());
        }
    }

    if (kind.extra == BlockExtra::bypassOn || kind.extra == BlockExtra::bypassOff)
        changes.add (parameters.bypass, 0, kind.extra == BlockExtra::bypassOn ? 1.0 : 0.0);

    if (kind.extra == BlockExtra::programChangeAndCc85)
        changes.add (parameters.cc85, kind.numSamples / 2, 1.0);
}

/** The kind's input: silence after a state restore, seeded noise otherwise. */
inline Channels realtimeInput (const BlockKind& kind)
{
    return kind.extra == BlockExtra::silenceAfterRestore ? silence (kind.numSamples) : noise (kind.numSamples, 7);
}

/** What a host hands the VST3 with a block of the kind: its events, its parameter changes and its
    input; for the kind that follows a restore, the instance's state has gone out and back in first. */
struct Vst3Block
{
    Vst3Block (RawInstance& instance, const Vst3Parameters& parameters, const BlockKind& kind)
    {
        addVst3Events (kind, events, sysEx);
        addVst3Changes (kind, parameters, changes);

        if (kind.extra == BlockExtra::silenceAfterRestore)
        {
            StateStream state;
            restored = instance.component->getState (&state) == kResultOk;
            state.rewind();
            restored = instance.component->setState (&state) == kResultOk && restored;
        }

        input = realtimeInput (kind);
    }

    EventList events;
    std::vector<std::vector<uint8_t>> sysEx;
    ParameterChanges changes;
    Channels input;
    bool restored = true; ///< False when the kind's state restore failed.
};

/** Hands the LV2 a block of the kind: its MIDI and its input, and for the kind that follows a restore
    its state out and back in first. False when that restore failed. */
inline bool prepareLv2Block (Lv2Instance& instance, const BlockKind& kind)
{
    if (changesBypass (kind))
        instance.enabled = kind.extra == BlockExtra::bypassOn ? 0.0f : 1.0f;

    // Every control port to the other end of its range from where it stands.
    if (kind.extra == BlockExtra::portsMoved)
        for (const auto& row : testdata::expectedParameters())
            instance.port (row.id) = instance.port (row.id) == row.start ? row.end : row.start;

    for (int n = 0; n < kind.midiEvents; ++n)
        instance.addMidi (realtimeEventFrame (n, kind.midiEvents, kind.numSamples), realtimeMidiEvent (n));

    if (kind.extra == BlockExtra::programChangeAndCc85)
    {
        instance.addMidi (kind.numSamples / 4, { 0xc0, 1 });
        instance.addMidi (kind.numSamples / 2, { 0xb0, 85, 127 });
    }

    const bool restored = kind.extra != BlockExtra::silenceAfterRestore || instance.retrieve (instance.store()) == LV2_STATE_SUCCESS;
    const auto source = realtimeInput (kind);

    for (size_t c = 0; c < 2; ++c)
        std::copy (source[c].begin(), source[c].end(), instance.input[c].begin());

    return restored;
}
} // namespace hosttest
