// A split or a join on a worker thread. The window's thread starts it, reads its progress
// whenever it likes, may ask it to stop, and is told on its own thread when it has ended; it never
// opens, reads or writes a user's file itself.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

#include <fragmetto/progress.h>
#include <fragmetto/runs.h>

class TRun : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(fragmetto::RunObserver&)>;

    // A run of `work` that will copy `needed` bytes (the scale of the bar). `afterChunk`, when
    // given, is called on the worker after every chunk (a seam for tests).
    TRun(std::int64_t needed, Work work, std::function<void()> afterChunk = {}, QObject* parent = nullptr);
    // Asks the run to stop and waits for its end: its temporaries are gone when this returns.
    ~TRun() override;

    void Start();
    void RequestStop() noexcept { stop_.store(true); }
    bool StopRequested() const noexcept { return stop_.load(); }

    // The bar's range and the position reached, by the program's progress arithmetic.
    std::int32_t Max() const noexcept { return max_; }
    std::int32_t Position() const noexcept { return position_.load(std::memory_order_relaxed); }
    // The bytes copied so far.
    std::int64_t BytesDone() const noexcept { return bytesDone_.load(std::memory_order_relaxed); }
    std::int64_t Needed() const noexcept { return needed_; }

    // After finished(): how the run ended. Nothing for a completed run, RunStopped for a stopped
    // one, otherwise its error.
    std::exception_ptr Error() const { return error_; }
    bool Stopped() const;

signals:
    // Emitted on the thread the run belongs to, once the worker has ended.
    void finished();

private:
    class Observer;
    void Body();

    const std::int64_t needed_;
    Work work_;
    std::function<void()> afterChunk_;
    fragmetto::ProgressScale scale_;  // the worker's own
    std::int32_t max_ = 0;
    std::atomic<std::int32_t> position_{0};
    std::atomic<std::int64_t> bytesDone_{0};
    std::atomic<bool> stop_{false};
    std::exception_ptr error_;
    std::thread thread_;
};
