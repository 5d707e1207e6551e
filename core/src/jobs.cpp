#include "fragmetto/jobs.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "fragmetto/errors.h"
#include "fragmetto/file.h"
#include "fragmetto/system.h"

namespace fragmetto {

namespace {

// What the jobs of one RunJobs share: the observer they take turns to speak to, the stop it
// asked for and the first job that failed.
struct JobsState {
    explicit JobsState(RunObserver& observer_) : observer(observer_) {}
    RunObserver& observer;
    std::mutex mutex;
    std::atomic<bool> stopAsked{false};
    std::atomic<std::size_t> firstFailed{SIZE_MAX};
};

// What job `index` reports to.
class JobProgress : public RunObserver {
public:
    JobProgress(JobsState& state, std::size_t index) : state_(state), index_(index) {}
    // A chunk's report and the look at a stop request that follows it are one step for the
    // observer: no other job reports in between.
    void AdvanceProgress(std::int32_t bytes) override
    {
        const std::lock_guard held(state_.mutex);
        if (Stopped()) return;
        state_.observer.AdvanceProgress(bytes);
        if (state_.observer.StopRequested()) state_.stopAsked = true;
        asked_ = true;
    }
    void StepIt() override
    {
        const std::lock_guard held(state_.mutex);
        if (!Stopped()) state_.observer.StepIt();
    }
    bool StopRequested() override
    {
        if (std::exchange(asked_, false) || Stopped()) return Stopped();
        const std::lock_guard held(state_.mutex);
        if (state_.observer.StopRequested()) state_.stopAsked = true;
        return Stopped();
    }

private:
    bool Stopped() const { return state_.stopAsked || state_.firstFailed < index_; }
    JobsState& state_;
    std::size_t index_;
    bool asked_ = false;  // the observer was asked with the last report
};

}  // namespace

void RunJobs(std::size_t count, std::size_t threads, const std::function<void(std::size_t, RunObserver&)>& job,
             RunObserver& observer)
{
    JobsState state(observer);
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(count);
    const auto work = [&] {
        for (std::size_t i; (i = next++) < count;) {
            JobProgress progress(state, i);
            if (progress.StopRequested()) return;
            try {
                job(i, progress);
            } catch (const RunStopped&) {
                // Stopped for a failure before it, or asked to stop: then every job stops.
                if (state.firstFailed > i) state.stopAsked = true;
                return;
            } catch (...) {
                failures[i] = std::current_exception();
                std::size_t first = state.firstFailed;
                while (i < first && !state.firstFailed.compare_exchange_weak(first, i)) {
                }
                return;
            }
        }
    };
    std::vector<std::future<void>> helpers;
    for (std::size_t t = 1; t < std::min(threads, count); ++t) helpers.push_back(std::async(std::launch::async, work));
    work();
    for (std::future<void>& helper : helpers) helper.get();
    // The first job's own failure; the others stopped for it. Else a stop that was asked.
    if (state.firstFailed < count) std::rethrow_exception(failures[state.firstFailed]);
    if (state.stopAsked) throw RunStopped();
}

ChunkCallback ChunksTo(RunObserver& progress)
{
    return [&progress](std::size_t bytes) {
        progress.AdvanceProgress(static_cast<std::int32_t>(bytes));
        return !progress.StopRequested();
    };
}

std::size_t CoreThreads(std::size_t most)
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(most, 1));
}

bool OnRotatingDisk(const std::string& path)
{
    const ErrorOr<struct stat> info = StatusOf(path);
    if (!info || major(info->st_dev) == 0) return false;
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(info->st_dev)) + ":" + std::to_string(minor(info->st_dev));
    for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
        try {
            if (const std::optional<std::string> flag = ReadSmallFile(device + queue, 16))
                return !flag->empty() && (*flag)[0] == '1';
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

}  // namespace fragmetto
