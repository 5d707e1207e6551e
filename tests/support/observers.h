// Observers of a run for the tests that run the core's split and join directly.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <fragmetto/runs.h>

// Hears nothing and never asks to stop.
class Silent : public fragmetto::RunObserver {
public:
    void AdvanceProgress(std::int32_t) override {}
    void StepIt() override {}
    bool StopRequested() override { return false; }
};

// Records what a run reports, and asks it to stop after `stopAfter` chunks when set. `onChunk`
// runs at every look at a stop request (as a run starts, and after each chunk), before the answer
// is given.
class Recorder : public fragmetto::RunObserver {
public:
    std::vector<std::int32_t> blocks;
    std::int64_t total = 0;  // the bytes reported so far
    int steps = 0;
    int stopAfter = -1;
    std::function<void()> onChunk;
    std::vector<std::string> putRight;  // what the run put right of killed runs, as it told it
    void AdvanceProgress(std::int32_t bytes) override
    {
        blocks.push_back(bytes);
        total += bytes;
    }
    void StepIt() override { ++steps; }
    void PutRight(const std::vector<std::string>& said) override { putRight = said; }
    bool StopRequested() override
    {
        if (onChunk) onChunk();
        return stopAfter >= 0 && static_cast<int>(blocks.size()) >= stopAfter;
    }
};
