#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2AtomReader.h"
#include "lv2/Lv2StateString.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
// The MIDI events of one block the plug-in keeps; later ones are dropped, so run() never allocates.
constexpr size_t midiEventReserve = 16384;
constexpr size_t midiByteReserve = 256 * 1024;
// The time:Position objects of one block it keeps (hosts send one now and then).
constexpr size_t positionReserve = 64;

bool isFinite (float value) noexcept { return std::isfinite (value); }

/** Marks the calling thread in `slot` for its lifetime. */
struct ThreadMark
{
    explicit ThreadMark (std::atomic<std::thread::id>& s) noexcept : slot (s) { slot.store (std::this_thread::get_id()); }
    ~ThreadMark() { slot.store ({}); }

    std::atomic<std::thread::id>& slot;
};

/** Adds an event no earlier than the buffer's last, as MidiBuffer::addEvent stores it, but at the
    buffer's end: addEvent searches from the start for its place, which made a storm of events
    quadratic (10,000 took over 100 ms). Within the buffer's reserved size, nothing is allocated. */
void appendInOrder (juce::MidiBuffer& buffer, const uint8_t* bytes, int size, int time) noexcept
{
    const auto status = bytes[0];
    int length = 0;

    if (status == 0xf0 || status == 0xf7)
    {
        length = 1;

        while (length < size)
            if (bytes[length++] == 0xf7)
                break;
    }
    else if (status >= 0x80 && status != 0xff)
    {
        length = std::min (size, juce::MidiMessage::getMessageLengthFromFirstByte (status));
    }
    else
    {
        // Meta events and bytes that start no message: as addEvent takes them (hosts send neither).
        buffer.addEvent (bytes, size, time);
        return;
    }

    const auto offset = buffer.data.size();
    buffer.data.insertMultiple (offset, 0, (int) (sizeof (int32_t) + sizeof (uint16_t)) + length);
    auto* d = buffer.data.begin() + offset;
    juce::writeUnaligned<int32_t> (d, time);
    juce::writeUnaligned<uint16_t> (d + sizeof (int32_t), (uint16_t) length);
    std::memcpy (d + sizeof (int32_t) + sizeof (uint16_t), bytes, (size_t) length);
}

/** The feature of that URI, or nullptr. The list may itself be nullptr. */
const void* findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features == nullptr)
        return nullptr;

    for (auto* const* feature = features; *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr && std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;

    return nullptr;
}
} // namespace

//==============================================================================
struct Lv2Plugin::Urids
{
    explicit Urids (const LV2_URID_Map& m) : map (m)
    {
        // Maps the forge's own types: never on the audio thread.
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
    }

    LV2_URID operator() (const char* uri) const { return map.map (map.handle, uri); }

    const LV2_URID_Map map;
    const LV2_URID atomSequence = (*this) (LV2_ATOM__Sequence);
    const LV2_URID atomString = (*this) (LV2_ATOM__String);
    const LV2_URID midiEvent = (*this) (LV2_MIDI__MidiEvent);
    const LV2_URID stateChanged = (*this) (LV2_STATE__StateChanged);
    const LV2_URID stateString = (*this) (JucePlugin_LV2URI ":StateString");
    const Lv2AtomReader reader { map };
    LV2_Atom_Forge forge;
};

//==============================================================================
std::unique_ptr<juce::AudioProcessor> Lv2Plugin::createProcessor()
{
    // JUCE hands the wrapper type to a new processor through globals: one creation at a time, as
    // hosts instantiate on any thread.
    static std::mutex creation;
    const std::lock_guard<std::mutex> lock (creation);

    auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2);
    processor->enableAllBuses();
    return processor;
}

int Lv2Plugin::boundedBlockLength (int64_t announced) noexcept
{
    // As the processor bounds a preparation's block size.
    if (announced <= 0)
        return 512;

    return (int) std::min<int64_t> (announced, 65536);
}

std::unique_ptr<Lv2Plugin> Lv2Plugin::create (double sampleRate, const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));

    if (map == nullptr || map->map == nullptr || ! std::isfinite (sampleRate) || sampleRate < 1.0 || sampleRate > 1.0e7)
        return nullptr;

    // The longest block the host announces; a host that announces none may send any length, which
    // runs in pieces anyway.
    int64_t announced = 0;

    if (const auto* options = static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options)))
    {
        const Lv2AtomReader reader { *map };
        const auto maxLength = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
        const auto nominalLength = map->map (map->handle, LV2_BUF_SIZE__nominalBlockLength);

        for (int i = 0; i < 256 && options[i].key != 0; ++i)
        {
            if (options[i].key != maxLength && options[i].key != nominalLength)
                continue;

            if (const auto value = reader.readNumber (options[i].type, options[i].value, options[i].size))
                if (std::isfinite (*value) && *value > 0.0 && (options[i].key == maxLength || announced == 0))
                    announced = (int64_t) std::min (*value, 1.0e9);
        }
    }

    return std::unique_ptr<Lv2Plugin> (new Lv2Plugin (sampleRate, boundedBlockLength (announced == 0 ? 4096 : announced), *map));
}

void Lv2Plugin::MessageThreadDeleter::operator() (juce::AudioProcessor* processor) const
{
    // The message thread's timers (the parameter state's among them) may be running: the processor
    // goes only while that thread is held off, as in JUCE's VST3 wrapper.
    const juce::MessageManagerLock lock;
    delete processor;
}

Lv2Plugin::Lv2Plugin (double rate, int blockLength, const LV2_URID_Map& map)
    : urids (std::make_unique<Urids> (map)),
      processor (createProcessor().release()),
      parameters (processor->getParameters()),
      bridge (parameters.size()),
      playHead (rate),
      sampleRate (rate),
      maxBlockLength (blockLength)
{
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlockLength);
    processor->prepareToPlay (sampleRate, maxBlockLength);

    audio.setSize (2, maxBlockLength);
    audio.clear();
    blockMidi.resize (midiEventReserve);
    positions.resize (positionReserve);
    pieceMidi.ensureSize (midiByteReserve);

    parameterPorts.assign ((size_t) parameters.size(), nullptr);

    // A host starts every port at its default: until it moves one, the plug-in's own values stay
    // (the preset a new instance opens on among them).
    for (auto* parameter : parameters)
    {
        const auto index = parameter->getParameterIndex();
        const auto value = defaultPortValue (*parameter);
        rangedParameters.push_back (dynamic_cast<const juce::RangedAudioParameter*> (parameter));
        defaultPortValues.push_back (value);
        lastPortValues.push_back (value);
        bridge.noteHostValue (index, value);
    }

    const juce::MessageManagerLock lock;
    processor->addListener (this);
}

Lv2Plugin::~Lv2Plugin()
{
    // The message thread's MIDI actions call the processor's listeners (and JUCE reads their list
    // unlocked there): the list changes only while that thread is held off.
    const juce::MessageManagerLock lock;
    processor->removeListener (this);
    processor->setPlayHead (nullptr);
}

float Lv2Plugin::defaultPortValue (const juce::AudioProcessorParameter& parameter)
{
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);

    if (ranged == nullptr)
        return parameter.getDefaultValue();

    // The default as it was written (1, not the 1.0000002 its normalised form gives back): rounded to
    // the decimals of the range's step.
    const auto value = (double) ranged->convertFrom0to1 (ranged->getDefaultValue());
    const auto interval = (double) ranged->getNormalisableRange().interval;

    if (interval <= 0.0 || interval >= 1.0)
        return (float) value;

    const auto scale = std::pow (10.0, std::ceil (-std::log10 (interval) - 1.0e-9));
    return (float) (std::round (value * scale) / scale);
}

int Lv2Plugin::parameterIndexOfPort (uint32_t port) const noexcept
{
    return port >= firstParameterPort && port - firstParameterPort < (uint32_t) parameterPorts.size()
               ? (int) (port - firstParameterPort) : -1;
}

//==============================================================================
void Lv2Plugin::connect (uint32_t port, void* data) noexcept
{
    switch (port)
    {
        case audioInLeft:    audioIn[0] = static_cast<const float*> (data); return;
        case audioInRight:   audioIn[1] = static_cast<const float*> (data); return;
        case audioOutLeft:   audioOut[0] = static_cast<float*> (data); return;
        case audioOutRight:  audioOut[1] = static_cast<float*> (data); return;
        case midiIn:         midiInput = static_cast<const LV2_Atom_Sequence*> (data); return;
        case timeIn:         timeInput = static_cast<const LV2_Atom_Sequence*> (data); return;
        case notifyOut:      notify = static_cast<LV2_Atom_Sequence*> (data); return;
        case enabledIn:      enabled = static_cast<const float*> (data); return;
        case freeWheelingIn: freeWheeling = static_cast<const float*> (data); return;
        default: break;
    }

    if (const auto index = parameterIndexOfPort (port); index >= 0)
        parameterPorts[(size_t) index] = static_cast<const float*> (data);
}

void Lv2Plugin::activate() noexcept
{
    // The host's last tempo holds across a deactivation: hosts send a position only when it changes.
}

void Lv2Plugin::deactivate() noexcept
{
    // As the VST3's setProcessing (false): the next pass starts from silence.
    const juce::ScopedLock lock (processor->getCallbackLock());
    processor->reset();
}

//==============================================================================
bool Lv2Plugin::requiredPortsConnected() const noexcept
{
    return audioIn[0] != nullptr && audioIn[1] != nullptr && audioOut[0] != nullptr && audioOut[1] != nullptr;
}

void Lv2Plugin::clearConnectedOutputs (uint32_t numSamples) noexcept
{
    for (auto* out : audioOut)
        if (out != nullptr)
            std::fill (out, out + numSamples, 0.0f);
}

void Lv2Plugin::run (uint32_t numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    readParameterPorts();
    collectInput (numSamples);

    if (! requiredPortsConnected())
    {
        clearConnectedOutputs (numSamples);
    }
    else
    {
        processor->setNonRealtime (freeWheeling != nullptr && isFinite (*freeWheeling) && *freeWheeling > 0.5f);

        // A block longer than announced runs in pieces of the announced length.
        for (uint32_t start = 0; start < numSamples || start == 0;)
        {
            const auto length = std::min (numSamples - start, (uint32_t) maxBlockLength);
            runPiece (start, length, start + length >= numSamples);
            start += length;

            if (length == 0)
                break;
        }
    }

    writeNotify();
}

void Lv2Plugin::readParameterPorts() noexcept
{
    // After a state restore the ports the host restores with it are taken as they are: the state
    // holds the values.
    const auto followState = portsFollowState.exchange (false);

    for (size_t i = 0; i < parameterPorts.size(); ++i)
    {
        const auto* port = parameterPorts[i];

        if (port == nullptr)
            continue;

        const auto value = *port;

        if (! isFinite (value) || value == lastPortValues[i])
            continue;

        lastPortValues[i] = value;
        const auto index = (int) i;

        // The host handing back what the plug-in's own UI wrote: the parameter already moved on.
        if (bridge.isUisOwnWrite (index, value))
            continue;

        // Ports restored with a state: the host holds them, the state's values stay.
        if (followState)
        {
            bridge.noteHostValue (index, value);
            continue;
        }

        auto& parameter = *parameters.getUnchecked (index);
        const auto* ranged = rangedParameters[i];
        const auto normalised = ranged != nullptr ? ranged->convertTo0to1 (value) : juce::jlimit (0.0f, 1.0f, value);

        // As JUCE's VST3 wrapper applies a host's change in process(): set and tell the listeners.
        if (parameter.getValue() != normalised)
        {
            const ThreadMark applying (applyingPorts);
            parameter.setValueNotifyingHost (normalised);
        }

        // Noted once set: a UI idle between the two then sends the host its own new value, never
        // the old one back.
        bridge.noteHostValue (index, value);
        bridge.forgetUisWrite (index);
    }
}

void Lv2Plugin::collectInput (uint32_t numSamples) noexcept
{
    numBlockMidi = 0;
    numPositions = 0;

    const auto takeEvents = [&] (const LV2_Atom_Sequence* sequence, bool takesMidi)
    {
        urids->reader.forEachEvent (sequence, [&] (int64_t frame, const LV2_Atom& body)
        {
            // Frames within the block; a host's events out of order keep the order of their arrival.
            frame = juce::jlimit<int64_t> (0, std::max<int64_t> (0, (int64_t) numSamples - 1), frame);

            if (body.type == urids->midiEvent)
            {
                if (takesMidi && numBlockMidi < blockMidi.size() && body.size > 0)
                {
                    frame = numBlockMidi > 0 ? std::max (frame, blockMidi[numBlockMidi - 1].frame) : frame;
                    blockMidi[numBlockMidi++] = { frame, body.size, reinterpret_cast<const uint8_t*> (&body + 1) };
                }
            }
            else if (numPositions < positions.size())
            {
                Lv2PlayHead::Position position;

                if (! urids->reader.readPosition (body, position))
                    return;

                // In time order across both inputs (a few a block at most).
                auto at = numPositions++;

                for (; at > 0 && positions[at - 1].frame > frame; --at)
                    positions[at] = positions[at - 1];

                positions[at] = { frame, position };
            }
        });
    };

    takeEvents (midiInput, true);
    takeEvents (timeInput, false);
    nextMidi = 0;
    nextPosition = 0;
}

void Lv2Plugin::runPiece (uint32_t start, uint32_t length, bool isLast) noexcept
{
    const auto end = (int64_t) start + length;

    // The transport at the piece's start: a position sent within it holds from its frame; the
    // tempo the processor reads is the last one sent before the piece ends.
    int64_t anchor = start;

    while (nextPosition < numPositions && (positions[nextPosition].frame < end || isLast))
    {
        const auto& timed = positions[nextPosition++];
        playHead.advance (std::max<int64_t> (0, timed.frame - anchor));
        playHead.take (timed.position);
        anchor = std::max<int64_t> (anchor, timed.frame);
    }

    pieceMidi.clear();
    size_t bytes = 0;

    while (nextMidi < numBlockMidi && (blockMidi[nextMidi].frame < end || isLast))
    {
        const auto& event = blockMidi[nextMidi++];

        // What a MIDI buffer's event takes: its bytes, a position and a size.
        bytes += event.size + sizeof (int32_t) + sizeof (uint16_t);

        if (bytes <= midiByteReserve && event.size <= 0xffff)
            appendInOrder (pieceMidi, event.bytes, (int) event.size, (int) std::max<int64_t> (0, std::min<int64_t> (event.frame - start, (int64_t) length - 1)));
    }

    for (int c = 0; c < 2; ++c)
        std::copy (audioIn[c] + start, audioIn[c] + end, audio.getWritePointer (c));

    {
        juce::AudioBuffer<float> piece (audio.getArrayOfWritePointers(), 2, (int) length);
        const juce::ScopedLock lock (processor->getCallbackLock());

        if (processor->isSuspended())
            piece.clear();
        else if (enabled != nullptr && isFinite (*enabled) && *enabled < 0.5f)
            processor->processBlockBypassed (piece, pieceMidi);
        else
            processor->processBlock (piece, pieceMidi);
    }

    for (int c = 0; c < 2; ++c)
        std::copy (audio.getReadPointer (c), audio.getReadPointer (c) + length, audioOut[c] + start);

    playHead.advance (end - anchor);
}

void Lv2Plugin::writeNotify() noexcept
{
    if (notify == nullptr)
        return;

    // The host sets the port's capacity as the atom's size before every block.
    const auto capacity = notify->atom.size + (uint32_t) sizeof (LV2_Atom);

    if (notify->atom.size > (uint32_t) 1 << 30 || capacity < sizeof (LV2_Atom))
        return;

    auto& forge = urids->forge;
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (notify), capacity);

    LV2_Atom_Forge_Frame sequence;

    if (lv2_atom_forge_sequence_head (&forge, &sequence, 0) == 0)
    {
        // Too small for even an empty sequence's body: an empty atom of the right type.
        notify->atom.type = urids->atomSequence;
        notify->atom.size = 0;
        return;
    }

    if (stateChanged.load (std::memory_order_relaxed))
    {
        // An event goes out whole or not at all: a full buffer keeps the sequence as it was.
        const auto sizeBefore = notify->atom.size;
        const auto offsetBefore = forge.offset;
        LV2_Atom_Forge_Frame object;

        const auto wrote = lv2_atom_forge_frame_time (&forge, 0) != 0
                        && lv2_atom_forge_object (&forge, &object, 0, urids->stateChanged) != 0;

        if (wrote)
        {
            lv2_atom_forge_pop (&forge, &object);
            stateChanged.store (false, std::memory_order_relaxed);
        }
        else
        {
            notify->atom.size = sizeBefore;
            forge.offset = offsetBefore;
        }
    }

    lv2_atom_forge_pop (&forge, &sequence);
}

//==============================================================================
void Lv2Plugin::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    // The plug-in changed a value itself (its editor, a preset, a MIDI action, a restore): the host's
    // saved state is out of date. A host's own edit is not news to it.
    const auto self = std::this_thread::get_id();

    if (self != applyingPorts.load() && self != applyingRestore.load())
        stateChanged.store (true, std::memory_order_relaxed);
}

void Lv2Plugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged)
        stateChanged.store (true, std::memory_order_relaxed);
}

//==============================================================================
LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle) noexcept
{
    if (store == nullptr)
        return LV2_STATE_ERR_UNKNOWN;

    // No exception may cross into the host.
    try
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto text = Lv2StateString::encode (state);

        return store (handle, urids->stateString, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1,
                      urids->atomString, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) noexcept
{
    if (retrieve == nullptr)
        return LV2_STATE_ERR_UNKNOWN;

    try
    {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* data = retrieve (handle, urids->stateString, &size, &type, &flags);

        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;

        if (type != urids->atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        juce::MemoryBlock state;

        if (! Lv2StateString::decode (static_cast<const char*> (data), size, state))
            return LV2_STATE_ERR_UNKNOWN;

        {
            // The host's own restore: no news to send it back.
            const ThreadMark restoring (applyingRestore);
            processor->setStateInformation (state.getData(), (int) state.getSize());
        }

        portsFollowState.store (true);
        return LV2_STATE_SUCCESS;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}
