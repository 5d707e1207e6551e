// Observers of a run for the tests that run the core's split and join directly.
#pragma once

#include <cstdint>
#include <vector>

#include <fragmetto/runs.h>

// Hears nothing and never asks to stop.
class Silent : public fragmetto::RunObserver {
public:
    void AdvanceProgress(std::int32_t) override {}
    void StepIt() override {}
    bool StopRequested() override { return false; }
};

// Records what a run reports, and asks it to stop after `stopAfter` chunks when set.
class Recorder : public fragmetto::RunObserver {
public:
    std::vector<std::int32_t> blocks;
    int steps = 0;
    int stopAfter = -1;
    void AdvanceProgress(std::int32_t bytes) override { blocks.push_back(bytes); }
    void StepIt() override { ++steps; }
    bool StopRequested() override { return stopAfter >= 0 && static_cast<int>(blocks.size()) >= stopAfter; }
    std::int64_t Total() const
    {
        std::int64_t total = 0;
        for (const std::int32_t block : blocks) total += block;
        return total;
    }
};
