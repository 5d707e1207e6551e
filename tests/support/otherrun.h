// Another run of the program in a second process: it holds files and names as a run holds them,
// until the object ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include <fragmetto/locks.h>

class OtherRun {
public:
    // Forks a child that runs `prepare` first (to give itself another environment, say), then
    // `hold` with its own RunLocks, and keeps them until this object ends. Returns once they are
    // held or `hold` has failed.
    explicit OtherRun(const std::function<void(fragmetto::RunLocks&)>& hold, const std::function<void()>& prepare = {});
    ~OtherRun();
    OtherRun(const OtherRun&) = delete;
    OtherRun& operator=(const OtherRun&) = delete;

    // True when `hold` returned and every lock it asked for was taken.
    bool held() const { return held_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Expects `run` to be refused because another run holds `path` (FileInUse, naming it).
void ExpectInUse(const std::function<void()>& run, const std::string& path);
