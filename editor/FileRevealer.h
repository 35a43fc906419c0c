#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace mrv
{
/**
    Shows a folder, or the folder that holds a file, in the desktop's file browser, and says when that failed.

    On Linux and the BSDs an opener program (xdg-open unless told otherwise) gets the folder as its only
    argument. It runs detached, waited for by a small shell started with posix_spawn, so no copy of the host
    lives on beside it: the host never has a child of ours to reap, nothing of the host but its environment and
    its standard descriptors reaches the opener, and the opener's exit status comes back through a pipe that
    the message loop watches, so the message thread never waits for the opener and no thread of our own is
    started. Elsewhere JUCE reveals the file (in the Finder on
    macOS), and no failure is reported.
*/
class FileRevealer
{
public:
    static constexpr const char* defaultOpener = "xdg-open";

    /** opener: a program's path, or a name looked up on PATH when used. */
    explicit FileRevealer (juce::String opener = defaultOpener);

    /** Stops listening: an opener still running goes on alone, and its failure is no longer reported. */
    ~FileRevealer();

    /** Shows target, or the folder it lies in. onFailure runs on the message thread when no browser could
        show it: before this returns when there is no folder or no opener to start, later when the opener
        fails, and never once this revealer is gone. */
    void reveal (const juce::File& target, std::function<void()> onFailure);

private:
    struct Launch;

    juce::String opener;
    std::vector<std::shared_ptr<Launch>> launches;

    JUCE_DECLARE_NON_COPYABLE (FileRevealer)
};
} // namespace mrv
