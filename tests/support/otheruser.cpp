/*
 * Runs part of a test in a forked child under another user id, so the parent keeps its own rights.
 * The child's text comes back through a pipe, which the parent drains before it reaps the child.
 * The folders for the locks get modes that let other users reach them.
 */
#include "otheruser.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <filesystem>

std::string AsUser(uid_t user, const std::string& lockPlaces, const std::function<std::string()>& body)
{
    int pipe[2];
    if (::pipe(pipe) != 0) return "!pipe";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return "!fork";
    }
    if (child == 0) {
        ::close(pipe[0]);
        std::string result;
        // Groups go first: once the user id is an ordinary one, the two earlier calls would be
        // refused.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) {
            result = "!cannot become the user";
        } else {
            fragmetto::RunLocks::SetPlacesForTesting({lockPlaces + "run/", lockPlaces + "tmp/"});
            try {
                result = body();
            } catch (const std::exception& e) {
                result = std::string("!") + e.what();
            }
        }
        (void)!::write(pipe[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string result;
    char buffer[4096];
    // Reading before waitpid matters: a text larger than the pipe holds would block the child's
    // write while the parent waited.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

LockPlaces::LockPlaces()
{
    // mkdtemp makes the outer folder 0700 and the umask trims new ones, hence the chmod calls.
    std::filesystem::create_directory(folder_.Path("run"));
    std::filesystem::create_directory(folder_.Path("tmp"));
    ::chmod(folder_.path().c_str(), 0755);
    ::chmod(folder_.Path("run").c_str(), 0755);
    ::chmod(folder_.Path("tmp").c_str(), 01777);
}
