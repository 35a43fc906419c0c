#pragma once

// The objects a VST3 host hands a plug-in, in their plainest form: a state stream, an event list,
// parameter-change queues and a component handler that records what reaches it. Each lives as long
// as the test that made it; the reference counts only count.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hosttest
{
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::tresult;
using Steinberg::kResultOk;
using Steinberg::kResultFalse;

template <typename Interface>
class HostObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (requested, Interface::iid)
            || Steinberg::FUnknownPrivate::iidEqual (requested, Steinberg::FUnknown::iid))
        {
            addRef();
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

private:
    std::atomic<Steinberg::uint32> references { 1 };
};

/** A state as the host keeps it: bytes written by getState, read back by setState. */
class StateStream : public HostObject<Steinberg::IBStream>, public Steinberg::ISizeableStream
{
public:
    StateStream() = default;

    /** A saved state handed back as hosts do: a sizeable stream answers getStreamSize too, as hosts'
        memory streams do, and no read gives more than `maxRead` bytes. */
    StateStream (const std::string& saved, bool sizeableToUse, int32 maxReadToUse = std::numeric_limits<int32>::max())
        : data (saved.begin(), saved.end()), sizeable (sizeableToUse), maxRead (maxReadToUse) {}

    tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** object) override
    {
        if (sizeable && Steinberg::FUnknownPrivate::iidEqual (requested, Steinberg::ISizeableStream::iid))
        {
            addRef();
            *object = static_cast<Steinberg::ISizeableStream*> (this);
            return kResultOk;
        }

        return HostObject::queryInterface (requested, object);
    }

    Steinberg::uint32 PLUGIN_API addRef() override  { return HostObject::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return HostObject::release(); }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = (int32) juce::jlimit<int64> (0, juce::jmin<int64> (maxRead, (int64) data.size() - position), numBytes);
        std::memcpy (buffer, data.data() + position, (size_t) count);
        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kResultFalse;

        data.resize (juce::jmax (data.size(), (size_t) (position + numBytes)));
        std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? (int64) data.size() : 0;

        if (base + pos < 0)
            return kResultFalse;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) data.size();
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64) override { return kResultFalse; }

    void rewind() { position = 0; }
    const std::vector<char>& bytes() const { return data; }

private:
    std::vector<char> data;
    bool sizeable = false;
    int32 maxRead = std::numeric_limits<int32>::max();
    int64 position = 0;
};

class EventList : public HostObject<Steinberg::Vst::IEventList>
{
public:
    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Steinberg::Vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kResultFalse;

        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    /** A SysEx data event as a host sends it; `size` may claim more bytes than there are. */
    void addSysEx (const Steinberg::uint8* bytes, Steinberg::uint32 size, int32 sampleOffset = 0)
    {
        Steinberg::Vst::Event e {};
        e.type = Steinberg::Vst::Event::kDataEvent;
        e.sampleOffset = sampleOffset;
        e.data.type = Steinberg::Vst::DataEvent::kMidiSysEx;
        e.data.bytes = bytes;
        e.data.size = size;
        addEvent (e);
    }

private:
    std::vector<Steinberg::Vst::Event> events;
};

class ParameterQueue : public HostObject<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit ParameterQueue (Steinberg::Vst::ParamID idToUse) : id (idToUse) {}

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;

        sampleOffset = points[(size_t) index].offset;
        value = points[(size_t) index].value;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, Steinberg::Vst::ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.push_back ({ sampleOffset, value });
        return kResultOk;
    }

private:
    struct Point
    {
        int32 offset;
        Steinberg::Vst::ParamValue value;
    };

    Steinberg::Vst::ParamID id;
    std::vector<Point> points;
};

class ParameterChanges : public HostObject<Steinberg::Vst::IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i].getParameterId() == id)
            {
                index = (int32) i;
                return &queues[i];
            }
        }

        index = (int32) queues.size();
        return &queues.emplace_back (id);
    }

    /** Adds one point to the parameter's queue. */
    void add (Steinberg::Vst::ParamID id, int32 sampleOffset, double value)
    {
        int32 index = 0;
        addParameterData (id, index)->addPoint (sampleOffset, value, index);
    }

private:
    std::deque<ParameterQueue> queues; // stable addresses
};

/** The host's side of the controller. Counts calls that arrive on the thread that is inside a call
    into the plug-in (a re-entrant call, which deadlocks a host that holds a lock there), and keeps
    the restart flags it was sent. */
class ComponentHandler : public HostObject<Steinberg::Vst::IComponentHandler>
{
public:
    tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override              { return noteCall(); }
    tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, double) override     { return noteCall(); }
    tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override                { return noteCall(); }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            restartFlags |= flags;
        }

        restarted.notify_all();
        return noteCall();
    }

    /** Runs a call into the plug-in as the host's thread, which must not be called back from inside it. */
    template <typename Call>
    auto callPlugin (Call&& call)
    {
        insideCaller = std::this_thread::get_id();
        const auto result = call();
        insideCaller = std::thread::id();
        return result;
    }

    int getReentrantCalls() const { return reentrantCalls; }

    /** Waits until the restart flags hold all of `flags`; false when they did not in time. */
    bool waitForRestart (int32 flags, int milliseconds)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return restarted.wait_for (lock, std::chrono::milliseconds (milliseconds),
                                   [&] { return (restartFlags & flags) == flags; });
    }

private:
    tresult noteCall()
    {
        if (insideCaller.load() == std::this_thread::get_id())
            ++reentrantCalls;

        return kResultOk;
    }

    std::atomic<std::thread::id> insideCaller {};
    std::atomic<int> reentrantCalls { 0 };
    std::mutex mutex;
    std::condition_variable restarted;
    int32 restartFlags = 0;
};
} // namespace hosttest
