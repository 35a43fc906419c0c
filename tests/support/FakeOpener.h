#pragma once

// A stand-in for the desktop's folder opener, and a count of the defunct children a test leaves behind.

#include <juce_core/juce_core.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace openertest
{
/** This process's children that have ended and were never reaped. */
inline int countDefunctChildren()
{
    const auto self = juce::String ((int) getpid());
    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces and brackets of its own.
        std::ifstream in (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
        std::stringstream text;
        text << in.rdbuf();

        const auto fields = juce::StringArray::fromTokens (juce::String (text.str()).fromLastOccurrenceOf (")", false, false).trim(), " ", {});

        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self)
            ++count;
    }

    return count;
}

/** A shell script that logs its arguments and ends with a given code, in a folder of its own that is put
    first on PATH under the opener's name for as long as the stand-in lives. While held, each call waits
    before it ends, having logged its own process and its parent. */
class FakeOpener
{
public:
    explicit FakeOpener (int exitCode, double secondsBeforeExit = 0.0, const juce::String& name = "xdg-open")
        : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("opener", "")),
          log (folder.getChildFile ("calls.log")),
          processLog (folder.getChildFile ("processes.log")),
          holdFile (folder.getChildFile ("hold")),
          oldPath (juce::SystemStats::getEnvironmentVariable ("PATH", {})),
          programName (name)
    {
        folder.createDirectory();

        // One line per call: the argument count, then each argument after a '|'.
        program().replaceWithText ("#!/bin/sh\n"
                                   "{ printf '%s' \"$#\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; printf '\\n'; } >> '"
                                   + log.getFullPathName() + "'\n"
                                   + "printf '%s %s\\n' \"$$\" \"$PPID\" >> '" + processLog.getFullPathName() + "'\n"
                                   + "while [ -e '" + holdFile.getFullPathName() + "' ]; do sleep 0.02; done\n"
                                   + (secondsBeforeExit > 0.0 ? "sleep " + juce::String (secondsBeforeExit) + "\n" : juce::String())
                                   + "exit " + juce::String (exitCode) + "\n",
                                   false, false, "\n");
        program().setExecutePermission (true);
        setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File program() const { return folder.getChildFile (programName); }

    /** Each call so far, as "count|argument|...". */
    juce::StringArray calls() const
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** Calls from now on wait until release(). */
    void hold() const { holdFile.create(); }
    void release() const { holdFile.deleteFile(); }

    struct Process
    {
        int id = 0, parent = 0;
    };

    /** The process of each call so far, and the process that started it. */
    std::vector<Process> processes() const
    {
        std::vector<Process> found;
        juce::StringArray lines;
        lines.addLines (processLog.loadFileAsString());

        for (const auto& line : lines)
            if (const auto ids = juce::StringArray::fromTokens (line, " ", {}); ids.size() == 2)
                found.push_back ({ ids[0].getIntValue(), ids[1].getIntValue() });

        return found;
    }

private:
    juce::File folder, log, processLog, holdFile;
    juce::String oldPath, programName;

    JUCE_DECLARE_NON_COPYABLE (FakeOpener)
};
} // namespace openertest
