/*
 * Finds programs and runs them to their end, without a shell, so each word reaches the program
 * unaltered. A run sends both output streams into one pipe, reads it until it closes, and only
 * then collects the exit code. A failed start leaves the status at -1, so a test for 0 covers that
 * case too.
 */
#include "programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <utility>

extern char** environ;

std::string ProgramPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(std::string(path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin");
    // The first match wins. A PATH of "/a::/b" gives /a, /b, /usr/sbin, /sbin; the empty entry is
    // skipped.
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
    return {};
}

bool HasProgram(const std::string& name)
{
    return !ProgramPath(name).empty();
}

ProgramRun RunProgram(std::vector<std::string> command, const std::string& folder)
{
    ProgramRun run;
    if (command.empty()) return run;
    std::vector<char*> argv;
    // These pointers lead into the strings of `command`, which must stay unchanged until the spawn
    // returns.
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the program; the copies dup2 makes at
    // 1 and 2 stay open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, argv.front(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);

    char buffer[4096];
    // The end comes when the last copy of the write end closes, at once if nothing started.
    for (;;) {
        const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count > 0) {
            run.output.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    if (started != 0) return run;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (ended == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

bool Succeeds(std::vector<std::string> command)
{
    return RunProgram(std::move(command)).status == 0;
}
