/*
 * Runs RunJobs with one, two and four threads and checks what comes back through the observer.
 * Each test hands over a job body that counts in atomics and speaks to the observer it is given.
 * The assertions read those counts only after RunJobs has returned or thrown, when no job should
 * be left running. The tests cover a full run, a run stopped half way and a run in which two jobs
 * fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fragmetto/errors.h>
#include <fragmetto/jobs.h>

#include "observers.h"

namespace fragmetto {
namespace {

// An observer that fails the test when two jobs speak to it at once.
class OneAtATime : public Recorder {
public:
    void AdvanceProgress(std::int32_t bytes) override
    {
        Enter();
        Recorder::AdvanceProgress(bytes);
        Leave();
    }
    bool StopRequested() override
    {
        Enter();
        const bool stop = Recorder::StopRequested();
        Leave();
        return stop;
    }

private:
    void Enter()
    {
        // fetch_add gives the count before the call: 0 for a lone caller, 1 for one that comes
        // while another is inside. EXPECT lets the call go on, so Leave still brings the count
        // back.
        EXPECT_EQ(inside_.fetch_add(1), 0) << "two jobs speak to the observer at once";
        // Staying inside for a moment makes an overlap likely to be seen.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    void Leave() { inside_.fetch_sub(1); }
    std::atomic<int> inside_{0};
};

class RunJobsTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RunJobsTest, EveryJobRunsOnceAndEveryChunkIsReported)
{
    constexpr std::size_t kJobs = 40;
    // Atomics cannot be moved, so the vector gets its full size at once and does not grow.
    std::vector<std::atomic<int>> runs(kJobs);
    OneAtATime observer;
    RunJobs(
        kJobs, GetParam(),
        [&](std::size_t i, RunObserver& progress) {
            ++runs[i];
            for (int chunk = 0; chunk < 3; ++chunk) {
                progress.AdvanceProgress(static_cast<std::int32_t>(i + 1));
                if (progress.StopRequested()) throw RunStopped();
            }
        },
        observer);
    for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;
    EXPECT_EQ(observer.blocks.size(), 3 * kJobs);
    // Job i reports i + 1 three times, so the total is 3 * 820 = 2460; a chunk credited twice or
    // lost shows here.
    EXPECT_EQ(observer.total, 3 * static_cast<std::int64_t>(kJobs * (kJobs + 1) / 2));
}

TEST_P(RunJobsTest, AStopRequestStopsEveryJob)
{
    std::atomic<int> finished{0};
    OneAtATime observer;
    observer.stopAfter = 5;
    EXPECT_THROW(RunJobs(
                     100, GetParam(),
                     [&](std::size_t, RunObserver& progress) {
                         for (int chunk = 0; chunk < 4; ++chunk) {
                             progress.AdvanceProgress(1);
                             if (progress.StopRequested()) throw RunStopped();
                         }
                         ++finished;
                     },
                     observer),
                 RunStopped);
    EXPECT_EQ(observer.blocks.size(), 5u) << "nothing is reported once the stop was seen";
    // A job needs four reports to finish and five are let through; two finished jobs would need
    // eight.
    EXPECT_LE(finished.load(), 1);
}

// Job 1 fails only after job 3 has failed: the failure told is still job 1's, as when the jobs
// run one after the other. Jobs after a failure stop; those before it finish.
TEST_P(RunJobsTest, TheFailureToldIsTheFirstJobs)
{
    const std::size_t threads = GetParam();
    std::atomic<bool> laterFailed{false};
    std::atomic<int> finishedBefore{0};
    Silent observer;
    try {
        RunJobs(
            8, threads,
            [&](std::size_t i, RunObserver& progress) {
                if (i == 0) {
                    ++finishedBefore;
                } else if (i == 1) {
                    // With one thread, job 3 never comes first.
                    for (int wait = 0; threads > 1 && !laterFailed && wait < 2000; ++wait)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    // The wait ends after 2000 rounds at the latest, so a job 3 that never starts
                    // cannot hang the test.
                    EXPECT_FALSE(progress.StopRequested()) << "a job before the failure goes on";
                    throw std::runtime_error("job 1");
                } else if (i == 3) {
                    // Set before the throw, as job 1 waits for it.
                    laterFailed = true;
                    throw std::runtime_error("job 3");
                }
            },
            observer);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "job 1");
    }
    EXPECT_EQ(finishedBefore.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, RunJobsTest, ::testing::Values(1, 2, 4),
                         [](const ::testing::TestParamInfo<std::size_t>& row) {
                             return std::to_string(row.param) + "Threads";
                         });

}  // namespace
}  // namespace fragmetto
