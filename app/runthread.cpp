#include "runthread.h"

#include <QMetaObject>

// Carries the run's reports into the atomics the window reads, and its question to the window.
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

    // Before the first chunk: the bar's scale is that of everything the run will report.
    void Expect(fragmetto::ByteCount bytes) override
    {
        run_.scale_.Begin(bytes);
        run_.needed_.store(bytes, std::memory_order_relaxed);
        run_.max_.store(run_.scale_.max(), std::memory_order_relaxed);
        run_.position_.store(0, std::memory_order_relaxed);
        run_.phase_.store(fragmetto::RunPhase::Copying, std::memory_order_relaxed);
    }
    void Checking() override { run_.phase_.store(fragmetto::RunPhase::CheckingChecksum, std::memory_order_relaxed); }
    void PutRight(const std::vector<std::string>& said) override { run_.putRight_ = said; }
    void CheckingParts() override { run_.phase_.store(fragmetto::RunPhase::CheckingParts, std::memory_order_relaxed); }
    // The bar starts again for the rebuilding.
    void Rebuilding(fragmetto::ByteCount bytes) override
    {
        Expect(bytes);
        run_.phase_.store(fragmetto::RunPhase::Rebuilding, std::memory_order_relaxed);
    }

    // The window asks the user; the worker waits for the answer, or for a stop, which ends the run
    // with nothing changed.
    bool KeepDespiteMismatch(const fragmetto::ChecksumMismatch& mismatch) override
    {
        std::unique_lock<std::mutex> lock(run_.mutex_);
        if (run_.stop_.load()) throw fragmetto::RunStopped();
        run_.asking_ = true;
        run_.mismatch_ = mismatch.what();
        run_.keep_.reset();
        // Dropped when the run has been destroyed meanwhile; its destructor ends this wait first.
        QMetaObject::invokeMethod(
            &run_, [run = &run_] { emit run->mismatchFound(); }, Qt::QueuedConnection);
        run_.answered_.wait(lock, [this] { return run_.keep_.has_value() || run_.stop_.load(); });
        run_.asking_ = false;
        if (!run_.keep_) throw fragmetto::RunStopped();
        return *run_.keep_;
    }

private:
    TRun& run_;
};

TRun::TRun(std::int64_t needed, Work work, std::function<void()> afterChunk, QObject* parent)
    : QObject(parent), needed_(needed), work_(std::move(work)), afterChunk_(std::move(afterChunk))
{
    scale_.Begin(needed);
    max_.store(scale_.max());
}

TRun::~TRun()
{
    RequestStop();
    if (thread_.joinable()) thread_.join();
}

void TRun::RequestStop() noexcept
{
    {
        // Under the lock: a worker about to wait for an answer sees the stop, or is woken by it.
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    answered_.notify_all();
}

std::string TRun::MismatchText() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return mismatch_;
}

void TRun::AnswerMismatch(bool keep)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!asking_) return;
        keep_ = keep;
    }
    answered_.notify_all();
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
