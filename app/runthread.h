// A split or a join on a worker thread. The window's thread starts it, reads its progress
// whenever it likes, may ask it to stop, answers the question the worker puts when a checked join
// does not match its checksum file, and is told on its own thread when it has ended; it never
// opens, reads or writes a user's file itself.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fragmetto/progress.h>
#include <fragmetto/runs.h>

class TRun : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(fragmetto::RunObserver&)>;

    // A run of `work` that will copy `needed` bytes (the scale of the bar, until the run says it
    // will read more). `afterChunk`, when given, is called on the worker after every chunk (a seam
    // for tests).
    TRun(std::int64_t needed, Work work, std::function<void()> afterChunk = {}, QObject* parent = nullptr);
    // Asks the run to stop and waits for its end: its temporaries are gone when this returns. A
    // question still unanswered is answered by the stop.
    ~TRun() override;

    void Start();
    // Also ends the worker's wait for an answer: the run then ends as stopped.
    void RequestStop() noexcept;
    bool StopRequested() const noexcept { return stop_.load(); }

    // The bar's range and the position reached, by the program's progress arithmetic. The range
    // grows when the run will read back what it wrote (a checked join).
    std::int32_t Max() const noexcept { return max_.load(std::memory_order_relaxed); }
    std::int32_t Position() const noexcept { return position_.load(std::memory_order_relaxed); }
    // The bytes reported so far, and in all.
    std::int64_t BytesDone() const noexcept { return bytesDone_.load(std::memory_order_relaxed); }
    std::int64_t Needed() const noexcept { return needed_.load(std::memory_order_relaxed); }
    // What the run does besides copying: reading back to check a checksum, checking parts
    // against recovery files, rebuilding parts.
    fragmetto::RunPhase Phase() const noexcept { return phase_.load(std::memory_order_relaxed); }

    // After mismatchFound(): the mismatch the worker waits on (its text), and the answer that lets
    // it go on: true keeps the joined file, false ends the run with the mismatch. Answering when
    // no question waits does nothing.
    std::string MismatchText() const;
    void AnswerMismatch(bool keep);

    // After finished(): how the run ended. Nothing for a completed run, RunStopped for a stopped
    // one, otherwise its error.
    std::exception_ptr Error() const { return error_; }
    bool Stopped() const;
    // After finished(): the lines of the commits of killed runs the run finished or undid first
    // (RunObserver::PutRight), whatever became of it.
    const std::vector<std::string>& PutRight() const { return putRight_; }

signals:
    // Emitted on the thread the run belongs to, once the worker has ended.
    void finished();
    // Emitted on the thread the run belongs to when the worker waits for AnswerMismatch.
    void mismatchFound();

private:
    class Observer;
    void Body();

    std::atomic<std::int64_t> needed_;
    Work work_;
    std::function<void()> afterChunk_;
    fragmetto::ProgressScale scale_;  // the worker's own
    std::atomic<std::int32_t> max_{0};
    std::atomic<std::int32_t> position_{0};
    std::atomic<std::int64_t> bytesDone_{0};
    std::atomic<fragmetto::RunPhase> phase_{fragmetto::RunPhase::Copying};
    std::atomic<bool> stop_{false};
    // The question the worker waits on, and its answer.
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    bool asking_ = false;
    std::string mismatch_;
    std::optional<bool> keep_;
    std::exception_ptr error_;
    std::vector<std::string> putRight_;  // written by the worker, read once it has ended
    std::thread thread_;
};
