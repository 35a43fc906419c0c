#include "editor/FileRevealer.h"

#include <algorithm>
#include <string>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace mrv
{
/** One opener whose end is awaited. */
struct FileRevealer::Launch
{
    int statusPipe = -1; // the reading end; -1 once the status came or nobody waits for it
    std::function<void()> onFailure;

    void stopWatching();
};

#if JUCE_LINUX || JUCE_BSD
namespace
{
constexpr char openerSucceeded = '0';

/** The descriptor the waiting shell writes the opener's end to. */
constexpr int statusDescriptor = 3;

/** A path as it stands; a bare name from PATH, as a shell finds it. No file when there is none. */
juce::File findProgram (const juce::String& name)
{
    if (name.containsChar ('/'))
        return juce::File::getCurrentWorkingDirectory().getChildFile (name);

    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile (name);

        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

/** The shell that waits for the opener. It starts the waiting part in the background and ends at once, so
    the host's child is gone in moments and the waiter belongs to init; the opener and the folder come as
    positional parameters, never as part of the script. A background command of a script takes its input
    from /dev/null and ignores SIGINT and SIGQUIT; nothing else of the host's signal set-up reaches it. */
constexpr const char* waiterScript =
    "( if \"$1\" \"$2\" 3>&-; then r=0; else r=1; fi; printf $r >&3 ) &";

/** Starts the waiting shell with nothing of the host but its environment and its first three descriptors:
    no other descriptor, an empty signal mask, every signal at its default action, a session of its own. */
pid_t spawnWaiter (const std::string& program, const std::string& folder, int statusWriteEnd)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    if (posix_spawn_file_actions_init (&actions) != 0)
        return -1;

    if (posix_spawnattr_init (&attributes) != 0)
    {
        posix_spawn_file_actions_destroy (&actions);
        return -1;
    }

    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
   #ifdef POSIX_SPAWN_SETSID
    // Out of the host's session, so that closing the host's terminal leaves the browser alone.
    flags |= POSIX_SPAWN_SETSID;
   #endif

    // The pipe's end is close-on-exec in the host; dup2 onto the same number clears that for the child alone.
    bool ready = posix_spawnattr_setflags (&attributes, flags) == 0
              && posix_spawnattr_setsigmask (&attributes, &none) == 0
              && posix_spawnattr_setsigdefault (&attributes, &all) == 0
              && posix_spawn_file_actions_adddup2 (&actions, statusWriteEnd, statusDescriptor) == 0;

   #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // close_range, or each descriptor /proc lists where the kernel has no close_range.
    ready = ready && posix_spawn_file_actions_addclosefrom_np (&actions, statusDescriptor + 1) == 0;
   #else
    // Each descriptor open now; one a host thread opens from here on without close-on-exec slips through.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/dev/fd"), false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        if (const auto fd = entry.getFile().getFileName().getIntValue(); fd > statusDescriptor)
            ready = ready && posix_spawn_file_actions_addclose (&actions, fd) == 0;
   #endif

    const std::string shell = "/bin/sh";
    const std::string name = "sh";
    char* argv[] = { const_cast<char*> (shell.c_str()), const_cast<char*> ("-c"), const_cast<char*> (waiterScript),
                     const_cast<char*> (name.c_str()), const_cast<char*> (program.c_str()), const_cast<char*> (folder.c_str()),
                     nullptr };

    pid_t waiter = -1;

    if (ready && posix_spawn (&waiter, shell.c_str(), &actions, &attributes, argv, environ) != 0)
        waiter = -1;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return waiter;
}
} // namespace

void FileRevealer::Launch::stopWatching()
{
    if (statusPipe < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (statusPipe);
    close (statusPipe);
    statusPipe = -1;
    onFailure = nullptr;
}
#else
void FileRevealer::Launch::stopWatching()
{
    onFailure = nullptr;
}
#endif

//==============================================================================
FileRevealer::FileRevealer (juce::String openerProgram)
    : opener (std::move (openerProgram))
{
}

FileRevealer::~FileRevealer()
{
    for (auto& launch : launches)
        launch->stopWatching();
}

void FileRevealer::reveal (const juce::File& target, std::function<void()> onFailure)
{
   #if JUCE_LINUX || JUCE_BSD
    launches.erase (std::remove_if (launches.begin(), launches.end(), [] (const auto& l) { return l->statusPipe < 0; }),
                    launches.end());

    // As JUCE reveals a file: a folder itself, anything else by the folder it lies in.
    const auto folder = target.isDirectory() ? target : target.getParentDirectory();
    const auto program = findProgram (opener);
    int statusPipe[2] = { -1, -1 };

    if (! folder.isDirectory() || program == juce::File() || pipe2 (statusPipe, O_CLOEXEC) != 0)
    {
        onFailure();
        return;
    }

    // The message thread only ever reads what is there.
    fcntl (statusPipe[0], F_SETFL, fcntl (statusPipe[0], F_GETFL) | O_NONBLOCK);

    // The folder is one argument to the program itself: no shell reads it as a command. A full path starts
    // with '/', so it is never taken for an option.
    const auto waiter = spawnWaiter (program.getFullPathName().toStdString(), folder.getFullPathName().toStdString(), statusPipe[1]);
    close (statusPipe[1]);

    if (waiter < 0)
    {
        close (statusPipe[0]);
        onFailure();
        return;
    }

    // Brief: the shell starts its background part and ends.
    while (waitpid (waiter, nullptr, 0) < 0 && errno == EINTR) {}

    auto launch = std::make_shared<Launch>();
    launch->statusPipe = statusPipe[0];
    launch->onFailure = std::move (onFailure);
    launches.push_back (launch);

    // Readable once the status came, or at the end of the pipe when the waiting process died first.
    juce::LinuxEventLoop::registerFdCallback (launch->statusPipe, [launch] (int fd)
    {
        if (launch->statusPipe != fd)
            return;

        char result = 0;
        ssize_t count;

        while ((count = read (fd, &result, 1)) < 0 && errno == EINTR) {}

        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;

        auto failed = std::move (launch->onFailure);
        launch->stopWatching();

        if ((count != 1 || result != openerSucceeded) && failed != nullptr)
            failed();
    });
   #else
    juce::ignoreUnused (onFailure);
    target.revealToUser();
   #endif
}
} // namespace mrv
