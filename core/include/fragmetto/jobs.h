// Work of one run shared among a few threads: parts written, files checked or flushed side by
// side. The run's own thread is one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "fragmetto/runs.h"

namespace fragmetto {

// Runs `job(i, progress)` for every i below `count` on this thread and up to `threads` - 1 more,
// each taking the next index. The jobs report to `observer` through `progress`, one at a time,
// after every chunk as a run that does everything itself. A stop request stops every job at its
// next look; a failure stops the jobs after it, while those before it go on, so that the failure
// told is the one of the first job that fails, as if they had run one after the other. Returns
// once every job has ended, rethrowing that failure, or RunStopped.
void RunJobs(std::size_t count, std::size_t threads, const std::function<void(std::size_t, RunObserver&)>& job,
             RunObserver& observer);

// An observer for work that reports through a ChunkCallback: the bytes go to `afterChunk`, and
// its false is a stop request.
class ChunkObserver : public RunObserver {
public:
    explicit ChunkObserver(const ChunkCallback& afterChunk) : afterChunk_(afterChunk) {}
    void AdvanceProgress(std::int32_t bytes) override
    {
        if (afterChunk_ && bytes > 0 && !afterChunk_(static_cast<std::size_t>(bytes))) stop_ = true;
    }
    void StepIt() override {}
    bool StopRequested() override { return stop_; }

private:
    const ChunkCallback& afterChunk_;
    bool stop_ = false;
};

// The ChunkCallback of a job that reports to `progress`.
ChunkCallback ChunksTo(RunObserver& progress);

// An observer that hears nothing and never stops.
class NoObserver : public RunObserver {
public:
    void AdvanceProgress(std::int32_t) override {}
    void StepIt() override {}
    bool StopRequested() override { return false; }
};

// The threads a run gives to work that keeps a core busy: one a core, at most `most`, at least 1.
std::size_t CoreThreads(std::size_t most);

// True when the file at `path` lies on a disk that turns, where reading or writing two files at
// once costs seeks; false for solid-state storage, memory, or where it cannot be told.
bool OnRotatingDisk(const std::string& path);

}  // namespace fragmetto
