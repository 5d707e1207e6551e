#include "runthread.h"

#include <QMetaObject>

// Carries the run's reports into the atomics the window reads.
class TRun::Observer : public fragmetto::RunObserver {
public:
    explicit Observer(TRun& run) : run_(run) {}

    void AdvanceProgress(std::int32_t bytes) override
    {
        run_.bytesDone_.fetch_add(bytes, std::memory_order_relaxed);
        run_.position_.store(run_.scale_.Advance(bytes), std::memory_order_relaxed);
        if (run_.afterChunk_) run_.afterChunk_();
    }
    void StepIt() override { run_.position_.store(run_.scale_.Step(run_.position_.load()), std::memory_order_relaxed); }
    bool StopRequested() override { return run_.stop_.load(); }

private:
    TRun& run_;
};

TRun::TRun(std::int64_t needed, Work work, std::function<void()> afterChunk, QObject* parent)
    : QObject(parent), needed_(needed), work_(std::move(work)), afterChunk_(std::move(afterChunk))
{
    scale_.Begin(needed);
    max_ = scale_.max();
}

TRun::~TRun()
{
    RequestStop();
    if (thread_.joinable()) thread_.join();
}

void TRun::Start()
{
    thread_ = std::thread([this] { Body(); });
}

void TRun::Body()
{
    try {
        Observer observer(*this);
        work_(observer);
    } catch (...) {
        error_ = std::current_exception();
    }
    // Delivered on the run's own thread; dropped when the run has been destroyed meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (thread_.joinable()) thread_.join();
            emit finished();
        },
        Qt::QueuedConnection);
}

bool TRun::Stopped() const
{
    if (!error_) return false;
    try {
        std::rethrow_exception(error_);
    } catch (const fragmetto::RunStopped&) {
        return true;
    } catch (...) {
        return false;
    }
}
