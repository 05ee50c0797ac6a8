/*
 * Finds the built executable and starts it as a child process, with an environment taken from this
 * process's own. environmentWithDisplay copies environ with DISPLAY replaced or dropped. Both
 * starters build a ProgramCommand first, so the path, argv and envp arrays already exist when the
 * child is made. posix_spawn starts the plain case, while fork and execve are used when the child
 * must first reset SIGXFSZ and take a file size limit.
 */
#include "support/ProgramUnderTest.h"

#include <cstring>

#include <csignal>

#include <spawn.h>
#include <unistd.h>

extern char** environ;

juce::File builtProgram()
{
    // Two folders up from the running test executable, since the test programs sit in a folder
    // below the one holding Tolvane.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile ("Tolvane");
}

std::vector<std::string> environmentWithDisplay (const char* display)
{
    std::vector<std::string> variables;
    // Every existing DISPLAY entry is skipped, so the result holds at most one: with "DISPLAY=:0"
    // in environ and display ":99", only "DISPLAY=:99" remains.
    for (char** v = environ; *v != nullptr; ++v)
        if (std::strncmp (*v, "DISPLAY=", 8) != 0)
            variables.emplace_back (*v);
    if (display != nullptr)
        variables.push_back (std::string ("DISPLAY=") + display);
    return variables;
}

namespace
{
// The built program's path, arguments and environment as exec takes them,
// prepared before any fork.
struct ProgramCommand
{
    explicit ProgramCommand (std::vector<std::string> environment)
        : path (builtProgram().getFullPathName().toStdString()), variables (std::move (environment))
    {
        // The pointers lead into the strings of variables, so that vector must not be changed
        // while envp is used.
        for (auto& v : variables)
            envp.push_back (v.data());
        envp.push_back (nullptr);
    }

    std::string path;
    std::vector<std::string> variables;
    std::vector<char*> envp;
    // path is declared before argv, so it is already built when argv takes its buffer.
    char* argv[2] = {path.data(), nullptr};
};
} // namespace

pid_t startBuiltProgram (std::vector<std::string> environment)
{
    ProgramCommand command (std::move (environment));
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, not errno; any nonzero result becomes
    // -1.
    return posix_spawn (&pid, command.path.c_str(), nullptr, nullptr, command.argv, command.envp.data()) == 0 ? pid
                                                                                                              : -1;
}

pid_t startBuiltProgramUnderFileSizeLimit (std::vector<std::string> environment, rlim_t maxFileBytes)
{
    ProgramCommand command (std::move (environment));
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        sigaction (SIGXFSZ, &byDefault, nullptr);
        const rlimit limit{maxFileBytes, maxFileBytes};
        // Soft and hard limits are both set, so the child cannot raise its own limit later.
        if (setrlimit (RLIMIT_FSIZE, &limit) == 0)
            execve (command.path.c_str(), command.argv, command.envp.data());
        // Reached only when setrlimit or execve failed; _exit leaves the copied parent's atexit
        // handlers and stdio buffers untouched.
        _exit (127);
    }
    // A failed fork also returns -1, matching startBuiltProgram.
    return pid;
}
