#pragma once

// Puts a FIFO and a regular file at a path in turn, each by an atomic rename, again and again on a
// thread of its own, so a reader of the path meets either at any moment, between any two of its steps.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

class FifoSwapper
{
public:
    FifoSwapper (const juce::File& pathToSwap, std::string regularFileBytes)
        : path (pathToSwap.getFullPathName().toStdString()),
          bytes (std::move (regularFileBytes)),
          thread ([this] { run(); })
    {
    }

    ~FifoSwapper()
    {
        stop = true;
        thread.join();
    }

    int numSwaps() const noexcept { return swaps; }

private:
    void run()
    {
        const auto fifo = path + ".swap-fifo";
        const auto file = path + ".swap-file";
        const auto master = path + ".swap-master";

        std::ofstream (master, std::ios::binary) << bytes;

        // Each is made afresh (the rename takes it away) by a step about as quick as the other, so
        // the path holds either about half the time.
        for (bool toFifo = true; ! stop; toFifo = ! toFifo)
        {
            const bool made = toFifo ? ::mkfifo (fifo.c_str(), 0600) == 0 : ::link (master.c_str(), file.c_str()) == 0;

            if (made && std::rename ((toFifo ? fifo : file).c_str(), path.c_str()) == 0)
                ++swaps;
        }

        for (const auto* name : { &fifo, &file, &master })
            std::remove (name->c_str());
    }

    const std::string path, bytes;
    std::atomic<bool> stop { false };
    std::atomic<int> swaps { 0 };
    std::thread thread;
};
