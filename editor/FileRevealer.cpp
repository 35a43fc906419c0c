#include "editor/FileRevealer.h"

#include <algorithm>
#include <string>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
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
constexpr unsigned char openerSucceeded = 0;
constexpr unsigned char openerFailed = 1;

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

/** The detached process: starts the opener, waits for it and writes how it ended to statusFd. It is a
    forked copy of a host that may run many threads, so it makes only async-signal-safe calls. */
[[noreturn]] void reportOpenerEnd (char* const* argv, int statusFd)
{
    // Out of the host's session, so that closing the host's terminal leaves the browser alone.
    setsid();

    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;

    // A host that ignores SIGCHLD would have the opener reaped before waitpid could read its status.
    sigaction (SIGCHLD, &defaults, nullptr);

    const auto opener = fork();

    if (opener == 0)
    {
        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);
        sigaction (SIGPIPE, &defaults, nullptr);
        execve (argv[0], argv, environ);
        _exit (127);
    }

    auto result = openerFailed;

    if (opener > 0)
    {
        int status = 0;
        pid_t waited;

        while ((waited = waitpid (opener, &status, 0)) < 0 && errno == EINTR) {}

        if (waited == opener && WIFEXITED (status) && WEXITSTATUS (status) == 0)
            result = openerSucceeded;
    }

    // The revealer may be gone, and the pipe's reading end with it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction (SIGPIPE, &ignore, nullptr);

    [[maybe_unused]] const auto written = write (statusFd, &result, 1);
    _exit (0);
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

    // Everything the forked processes use is made before they exist. The folder is one argument to the
    // program itself: no shell reads it. A full path starts with '/', so it is never taken for an option.
    const std::string programPath = program.getFullPathName().toStdString();
    const std::string folderPath = folder.getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (programPath.c_str()), const_cast<char*> (folderPath.c_str()), nullptr };

    // A double fork: the middle process ends at once, so the host never has a child of ours for longer
    // than that; the opener and the process waiting for it belong to init.
    const auto middle = fork();

    if (middle == 0)
    {
        close (statusPipe[0]);

        if (fork() == 0)
            reportOpenerEnd (argv, statusPipe[1]);

        _exit (0);
    }

    close (statusPipe[1]);

    if (middle < 0)
    {
        close (statusPipe[0]);
        onFailure();
        return;
    }

    // Brief: the middle process forks once and ends.
    while (waitpid (middle, nullptr, 0) < 0 && errno == EINTR) {}

    auto launch = std::make_shared<Launch>();
    launch->statusPipe = statusPipe[0];
    launch->onFailure = std::move (onFailure);
    launches.push_back (launch);

    // Readable once the status came, or at the end of the pipe when the waiting process died first.
    juce::LinuxEventLoop::registerFdCallback (launch->statusPipe, [launch] (int fd)
    {
        if (launch->statusPipe != fd)
            return;

        auto result = openerFailed;
        ssize_t count;

        while ((count = read (fd, &result, 1)) < 0 && errno == EINTR) {}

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
