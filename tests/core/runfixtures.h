// What the tests of a run's edges share: an observer that records, random bytes, a picture of a
// folder (every entry, hidden ones included, with its bytes, mode and owner), and a forked child
// that acts as another user.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fragmetto/locks.h>
#include <fragmetto/runs.h>

#include "tempfolder.h"

namespace fragmetto::testing {

// Records what a run reports; `onChunk` runs before each look at a stop request.
class Recorder : public RunObserver {
public:
    std::int64_t total = 0;
    std::function<void()> onChunk;
    void AdvanceProgress(std::int32_t bytes) override { total += bytes; }
    void StepIt() override {}
    bool StopRequested() override
    {
        if (onChunk) onChunk();
        return false;
    }
};

inline std::string RandomBytes(std::size_t size, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

// Every entry of a folder, hidden ones included: a file as its mode, owner and bytes, a link as
// its target. A run that fails must leave this as it was.
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        if (S_ISLNK(info.st_mode))
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (S_ISREG(info.st_mode))
            entries[name] = std::to_string(info.st_mode & 07777) + " " + std::to_string(info.st_uid) + ":" +
                            std::to_string(info.st_gid) + " " + TempFolder::Read(entry.path().string());
        else
            entries[name] = "<other>";
    }
    return entries;
}

inline std::vector<std::string> HiddenNames(const std::string& folder)
{
    std::vector<std::string> hidden;
    for (const auto& [name, what] : Snapshot(folder))
        if (name.front() == '.') hidden.push_back(name);
    return hidden;
}

// The user the tests act as when they need another one: "nobody".
inline constexpr uid_t kOtherUser = 65534;

// Runs `body` in a forked child as the user `user` (its group too), with the lock folders looked
// for under `lockPlaces` (a folder that user may write), and gives what it returned: a text the
// parent checks, since a child cannot report a test's failures itself. "!" and the reason when
// the child could not become that user, or `body` threw.
inline std::string AsUser(uid_t user, const std::string& lockPlaces, const std::function<std::string()>& body)
{
    int pipe[2];
    if (::pipe(pipe) != 0) return "!pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) {
            result = "!cannot become the user";
        } else {
            RunLocks::SetPlacesForTesting({lockPlaces + "run/", lockPlaces + "tmp/"});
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
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

// A folder for the lock folders of children acting as other users: "run/" and a sticky "tmp/"
// that everyone may write, as /tmp.
class LockPlaces {
public:
    LockPlaces()
    {
        std::filesystem::create_directory(folder_.Path("run"));
        std::filesystem::create_directory(folder_.Path("tmp"));
        ::chmod(folder_.path().c_str(), 0755);
        ::chmod(folder_.Path("run").c_str(), 0755);
        ::chmod(folder_.Path("tmp").c_str(), 01777);
    }
    const std::string& path() const { return folder_.path(); }
    RunLocks::Places places() const { return {folder_.Path("run/"), folder_.Path("tmp/")}; }

private:
    TempFolder folder_;
};

}  // namespace fragmetto::testing
