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

        for (bool toFifo = true; ! stop; toFifo = ! toFifo)
        {
            const bool placed = toFifo ? ::mkfifo (fifo.c_str(), 0600) == 0 : writeRegularFile (file);

            if (placed && std::rename ((toFifo ? fifo : file).c_str(), path.c_str()) == 0)
                ++swaps;
        }

        std::remove (fifo.c_str());
        std::remove (file.c_str());
    }

    bool writeRegularFile (const std::string& file) const
    {
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out << bytes;
        return out.good();
    }

    const std::string path, bytes;
    std::atomic<bool> stop { false };
    std::atomic<int> swaps { 0 };
    std::thread thread;
};
