#include <gtest/gtest.h>

#include "editor/FileRevealer.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/VirtualDisplay.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// The file browser's opener on Linux: started with the folder as its one argument, never left defunct, and
// its failure reported on the message thread.

#if JUCE_LINUX || JUCE_BSD

using openertest::FakeOpener;
using virtualdisplay::pumpMessages;
using virtualdisplay::pumpUntil;

namespace
{
juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** What each descriptor of a process refers to, as /proc shows it ("pipe:[123]", a path...). */
juce::StringArray descriptorTargets (int process)
{
    juce::StringArray targets;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (process) + "/fd"), false, "*", juce::File::findFilesAndDirectories))
    {
        char target[4096] = {};

        if (const auto length = readlink (entry.getFile().getFullPathName().toRawUTF8(), target, sizeof (target) - 1); length > 0)
            targets.add (juce::String::fromUTF8 (target, (int) length));
    }

    return targets;
}

/** The program a process runs, empty when it cannot be read. */
juce::String programOf (int process)
{
    char target[4096] = {};
    const auto length = readlink (("/proc/" + juce::String (process) + "/exe").toRawUTF8(), target, sizeof (target) - 1);
    return length > 0 ? juce::String::fromUTF8 (target, (int) length) : juce::String();
}

/** A line of /proc/<process>/status, such as "SigIgn", as a number. */
unsigned long long statusMask (int process, const char* field)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/" + juce::String (process) + "/status").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith (juce::String (field) + ":"))
            return std::stoull (line.fromFirstOccurrenceOf (":", false, false).trim().toStdString(), nullptr, 16);

    return ~0ull;
}

/** This process's children. */
std::vector<int> childrenOfThisProcess()
{
    std::vector<int> children;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

        if (fields.size() > 1 && fields[1].getIntValue() == (int) getpid())
            children.push_back (entry.getFile().getFileName().getIntValue());
    }

    return children;
}

unsigned long long bitOf (int signal) { return 1ull << (signal - 1); }

/** This process's descriptors that are pipes. */
std::vector<int> pipesOfThisProcess()
{
    std::vector<int> pipes;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
    {
        char target[64] = {};

        if (readlink (entry.getFile().getFullPathName().toRawUTF8(), target, sizeof (target) - 1) > 0 && juce::String (target).startsWith ("pipe:"))
            pipes.push_back (entry.getFile().getFileName().getIntValue());
    }

    return pipes;
}
} // namespace

TEST (FileRevealer, OpensAFolderOrTheFolderOfAFileAndReportsOnlyWhatFailed)
{
    const auto folder = home().getChildFile ("reveal");
    const auto file = folder.getChildFile ("settings.prefs");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("x"));

    const struct
    {
        const char* name;
        juce::File target;
        int openerExit;
        bool programExists;
        const char* expectedCall; // nullptr: the opener never runs
        bool fails;
    } cases[] = {
        { "a folder", folder, 0, true, "folder", false },
        { "a file, by its folder", file, 0, true, "folder", false },
        { "an opener that fails", folder, 3, true, "folder", true },
        { "a file not written yet", folder.getChildFile ("later.prefs"), 0, true, "folder", false },
        { "nothing there", home().getChildFile ("gone/nothing"), 0, true, nullptr, true },
        { "no opener", folder, 0, false, nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const FakeOpener opener (c.openerExit);
        mrv::FileRevealer revealer (c.programExists ? opener.program().getFullPathName() : folder.getChildFile ("missing").getFullPathName());

        int failures = 0;
        revealer.reveal (c.target, [&failures] { ++failures; });

        if (c.expectedCall != nullptr)
        {
            ASSERT_TRUE (pumpUntil ([&] { return opener.calls().size() == 1; }));
            EXPECT_EQ (opener.calls()[0], "1|" + folder.getFullPathName());
        }

        EXPECT_TRUE (pumpUntil ([&] { return failures == (c.fails ? 1 : 0); }));
        pumpMessages (200);
        EXPECT_EQ (failures, c.fails ? 1 : 0);
        EXPECT_EQ (opener.calls().size(), c.expectedCall != nullptr ? 1 : 0);
    }

    folder.deleteRecursively();
}

TEST (FileRevealer, LeavesNoDefunctChildAndNothingRunsForARevealerThatIsGone)
{
    const auto before = openertest::countDefunctChildren();

    {
        const FakeOpener opener (0);
        mrv::FileRevealer revealer (opener.program().getFullPathName());

        for (int i = 0; i < 4; ++i)
            revealer.reveal (home(), [] { ADD_FAILURE() << "an opener that succeeded reported a failure"; });

        ASSERT_TRUE (pumpUntil ([&] { return opener.calls().size() == 4; }));
        pumpMessages (200);
        EXPECT_EQ (openertest::countDefunctChildren(), before);
    }

    // The revealer goes while its opener still runs: the opener ends alone, unreported and reaped by others.
    const FakeOpener slowFailure (3, 0.3);
    int failures = 0;
    auto revealer = std::make_unique<mrv::FileRevealer> (slowFailure.program().getFullPathName());
    revealer->reveal (home(), [&failures] { ++failures; });
    revealer.reset();

    ASSERT_TRUE (pumpUntil ([&] { return slowFailure.calls().size() == 1; }));
    pumpMessages (600);
    EXPECT_EQ (failures, 0);
    EXPECT_EQ (openertest::countDefunctChildren(), before);
}

// A host may hold descriptors without close-on-exec, block signals and ignore others; none of that may reach
// the opener, and nothing that waits for the opener may be a copy of the host.
TEST (FileRevealer, WhileTheOpenerRunsNoCopyOfTheHostWaitsAndNothingOfTheHostsReachesIt)
{
    const auto marker = home().getChildFile ("host-descriptor");
    ASSERT_TRUE (marker.replaceWithText ("x"));
    const auto markerFd = open (marker.getFullPathName().toRawUTF8(), O_RDONLY);
    int hostPipe[2] = { -1, -1 };
    ASSERT_GE (markerFd, 0);
    ASSERT_EQ (pipe (hostPipe), 0);

    char hostPipeTarget[64] = {};
    ASSERT_GT (readlink (("/proc/self/fd/" + juce::String (hostPipe[0])).toRawUTF8(), hostPipeTarget, sizeof (hostPipeTarget) - 1), 0);
    const juce::StringArray hostDescriptors { marker.getFullPathName(), juce::String (hostPipeTarget) };

    struct sigaction ignore {}, oldUsr1 {};
    ignore.sa_handler = SIG_IGN;
    sigaction (SIGUSR1, &ignore, &oldUsr1);
    sigset_t blocked, oldMask;
    sigemptyset (&blocked);
    sigaddset (&blocked, SIGUSR2);
    pthread_sigmask (SIG_BLOCK, &blocked, &oldMask);

    {
        const FakeOpener opener (0);
        opener.hold();
        mrv::FileRevealer revealer (opener.program().getFullPathName());
        int failures = 0;
        const auto pipesBefore = pipesOfThisProcess();
        revealer.reveal (home(), [&failures] { ++failures; });

        // The pipe the opener's end comes back through: the message thread never waits on it.
        for (const auto fd : pipesOfThisProcess())
        {
            if (std::find (pipesBefore.begin(), pipesBefore.end(), fd) == pipesBefore.end())
            {
                EXPECT_NE (fcntl (fd, F_GETFL) & O_NONBLOCK, 0) << "descriptor " << fd << " blocks";
            }
        }

        pthread_sigmask (SIG_SETMASK, &oldMask, nullptr);
        sigaction (SIGUSR1, &oldUsr1, nullptr);

        ASSERT_TRUE (pumpUntil ([&] { return opener.processes().size() == 1; }));
        const auto started = opener.processes()[0];
        const auto self = programOf ((int) getpid());
        ASSERT_TRUE (self.isNotEmpty());

        EXPECT_NE (programOf (started.parent), self) << "the opener's waiter is a copy of the host";

        for (const auto child : childrenOfThisProcess())
            EXPECT_NE (programOf (child), self) << "child " << child << " never ran a program of its own";

        for (const auto process : { started.id, started.parent })
            for (const auto& target : descriptorTargets (process))
                EXPECT_FALSE (hostDescriptors.contains (target)) << process << " holds the host's " << target;

        // dash blocks every signal while it forks each `sleep` of the opener's wait: a mask handed down
        // from the host stays, that one comes and goes.
        auto blocked = statusMask (started.id, "SigBlk");

        for (int read = 0; read < 100 && blocked != 0; ++read)
        {
            juce::Thread::sleep (5);
            blocked = statusMask (started.id, "SigBlk");
        }

        EXPECT_EQ (blocked, 0u) << "the host's blocked signals";
        // A background command of a script ignores SIGINT and SIGQUIT, as the shell defines it; the signals
        // the C library keeps below SIGRTMIN for itself are its own business.
        auto exempt = bitOf (SIGINT) | bitOf (SIGQUIT);

        for (int signal = 32; signal < SIGRTMIN; ++signal)
            exempt |= bitOf (signal);

        EXPECT_EQ (statusMask (started.id, "SigIgn") & ~exempt, 0u) << "the host's ignored signals";

        opener.release();
        pumpMessages (300);
        EXPECT_EQ (failures, 0);
    }

    close (markerFd);
    close (hostPipe[0]);
    close (hostPipe[1]);
    marker.deleteFile();
}

#endif
