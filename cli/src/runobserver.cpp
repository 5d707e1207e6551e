/*
 * Connects a run to the terminal and to the stop signals. The handler stores a signal in an
 * atomic, and StopRequested reports it when the run asks; until CatchStopSignals has been called
 * that answer stays false. Byte counts from the run move a scaled position, which AdvanceProgress
 * draws at intervals and End draws a last time over the same terminal line.
 */
#include "runobserver.h"

#include <signal.h>

#include <atomic>
#include <utility>

#include <fragmetto/messages.h>

namespace cli {
namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void NoteStopSignal(int signal)
{
    int none = 0;
    // The exchange succeeds only while the value is still 0, so SIGINT followed by SIGTERM leaves
    // SIGINT, and main exits with 128 + 2 = 130.
    stopSignal.compare_exchange_strong(none, signal);
}

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
// The speed and the time left are measured over the whole run so far, once a second, as the
// window measures them.
constexpr auto kRateInterval = std::chrono::milliseconds(1000);

// The characters of a UTF-8 text: its bytes but the continuation bytes.
std::size_t Characters(const std::string& text)
{
    std::size_t count = 0;
    // "·" is the bytes C2 B7: C2 is counted, B7 masks to 0x80 and is not, which makes one
    // character.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the run itself looks at the signal between two chunks.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

int StopSignal()
{
    return stopSignal.load();
}

CliObserver::CliObserver(fragmetto::ByteCount needed, bool draw, std::function<void()> afterChunk, std::FILE* out)
    : needed_(needed),
      draw_(draw),
      out_(out),
      start_(Clock::now()),
      lastDraw_(start_),
      lastRate_(start_),
      afterChunk_(std::move(afterChunk))
{
    scale_.Begin(needed);
}

void CliObserver::AdvanceProgress(std::int32_t bytes)
{
    done_ += bytes;
    position_ = scale_.Advance(bytes);
    if (afterChunk_) afterChunk_();
    if (draw_ && Clock::now() - lastDraw_ >= kRedrawInterval) Draw();
}

void CliObserver::StepIt()
{
    position_ = scale_.Step(position_);
}

bool CliObserver::StopRequested()
{
    return StopSignal() != 0;
}

void CliObserver::Expect(fragmetto::ByteCount bytes)
{
    // A stream has no scale to restart, so its byte count keeps growing through later phases.
    if (needed_ == kUnknownSize) return;
    needed_ = bytes;
    scale_.Begin(bytes);
    position_ = 0;
    done_ = 0;
    phase_ = fragmetto::RunPhase::Copying;
}

void CliObserver::Checking()
{
    phase_ = fragmetto::RunPhase::CheckingChecksum;
}

void CliObserver::CheckingParts()
{
    phase_ = fragmetto::RunPhase::CheckingParts;
}

// The bar starts again for the rebuilding.
void CliObserver::Rebuilding(fragmetto::ByteCount bytes)
{
    Expect(bytes);
    // Set after Expect, which puts the phase back to Copying.
    phase_ = fragmetto::RunPhase::Rebuilding;
}

void CliObserver::Draw()
{
    const Clock::time_point now = Clock::now();
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // lastRate_ begins at the start of the run, so no rate shows in the first second; between
    // measurements, or when RateText gives nothing, the previous text stays.
    if (now - lastRate_ >= kRateInterval) {
        lastRate_ = now;
        if (needed_ == kUnknownSize) {
            if (seconds > 0)
                rate_ = fragmetto::FormatSize(static_cast<fragmetto::ByteCount>(static_cast<double>(done_) / seconds));
        } else if (const std::string rate = fragmetto::RateText(done_, needed_, seconds); !rate.empty()) {
            rate_ = rate;
        }
    }
    std::string line;
    if (needed_ == kUnknownSize) {
        line = rate_.empty()
                   ? fragmetto::FormatSize(done_)
                   : fragmetto::Text(fragmetto::Message::StreamProgress, {fragmetto::FormatSize(done_), rate_});
    } else {
        line = std::to_string(fragmetto::Percent(position_, scale_.max())) + "%";
        if (const std::string phase = fragmetto::PhaseText(phase_); !phase.empty()) line += "  ·  " + phase;
        if (!rate_.empty()) line += "  ·  " + rate_;
    }
    const std::size_t width = Characters(line);
    // A shorter line than the last one covers what is left of it with blanks.
    if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
    // The width is kept without the blanks: after 20 characters, a line of 17 gets 3 blanks and 17
    // is stored.
    shownWidth_ = width;
    std::fputs(("\r" + line).c_str(), out_);
    std::fflush(out_);
    drawn_ = true;
}

void CliObserver::End(bool completed)
{
    if (!draw_) return;
    // Ignores the redraw interval, so a run shorter than 200 ms still shows its final position.
    if (completed) Draw();
    if (drawn_) {
        std::fputs("\n", out_);
        std::fflush(out_);
    }
}

}  // namespace cli
