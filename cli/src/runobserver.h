// What a run of fragmetto-cli reports and how it is stopped: the progress line on a terminal,
// and the signals that stop the run as the window's "Przerwij" does.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fragmetto/progress.h>
#include <fragmetto/runs.h>

namespace cli {

// From now on SIGINT, SIGTERM and SIGHUP no longer end the program: the first of them is noted,
// and the run asks for it between two chunks, stops and removes what it had written.
void CatchStopSignals();

// The signal that asked the run to stop; 0 when none has.
int StopSignal();

// The observer of a run: it answers stop requests from the signals, and on a terminal draws one
// line on standard error, redrawn at most every 200 ms: "42%  ·  180,00 MB/s  ·  zostało 12 s",
// or for a stream of unknown size "wczytano 1,20 GB  ·  180,00 MB/s".
class CliObserver : public fragmetto::RunObserver {
public:
    // The `needed` of a run that reads a stream: its size is not known.
    static constexpr fragmetto::ByteCount kUnknownSize = -1;

    // `needed`: the bytes the run will copy (the scale of the percentage), or kUnknownSize;
    // `draw`: whether the line is drawn at all; `afterChunk`, when set, is called after every chunk.
    CliObserver(fragmetto::ByteCount needed, bool draw, std::function<void()> afterChunk = {}, std::FILE* out = stderr);

    void AdvanceProgress(std::int32_t bytes) override;
    void StepIt() override;
    bool StopRequested() override;
    // A run that reads back to check (or hashes its source again) counts those bytes too, and
    // says so on the line.
    void Expect(fragmetto::ByteCount bytes) override;
    void Checking() override;
    void CheckingParts() override;
    void Rebuilding(fragmetto::ByteCount bytes) override;

    // What the run put right of killed runs, kept for a run that then fails: a completed run
    // tells it with its outcome.
    void PutRight(const std::vector<std::string>& said) override { putRight_ = said; }
    const std::vector<std::string>& putRight() const { return putRight_; }

    // The run has ended: a completed run shows where it got to; the line, if one was drawn, is
    // ended so that what follows starts on a line of its own.
    void End(bool completed);

private:
    using Clock = std::chrono::steady_clock;
    void Draw();

    fragmetto::ByteCount needed_;
    bool draw_;
    std::FILE* out_;
    fragmetto::ProgressScale scale_;
    std::int32_t position_ = 0;
    fragmetto::ByteCount done_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
    Clock::time_point lastRate_;
    std::string rate_;            // "180,00 MB/s  ·  zostało 12 s" (or "180,00 MB"), once a second
    std::size_t shownWidth_ = 0;  // the characters of the line last drawn
    bool drawn_ = false;
    fragmetto::RunPhase phase_ = fragmetto::RunPhase::Copying;
    std::function<void()> afterChunk_;
    std::vector<std::string> putRight_;
};

}  // namespace cli
