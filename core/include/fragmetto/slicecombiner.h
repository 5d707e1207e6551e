// Sums of slices multiplied by constants of GF(2^16), word by word: output slice o is the XOR over
// the input slices i of coefficient(o, i) * slice i. Creating recovery slices is such a sum (the
// coefficients c_i^e_o), and so is rebuilding lost slices in a repair (the coefficients from an
// inverted matrix). The inputs come in batches, in any order; every core takes a share of each
// batch's words.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "fragmetto/galois.h"

namespace fragmetto {

class SliceCombiner {
public:
    using Coefficient = std::function<galois::Word(std::size_t output, std::size_t input)>;

    // sliceSize: the bytes of every slice, a multiple of 4; outputs: the number of output slices;
    // coefficient(output, input): the factor of an input in an output, asked once per pair, on the
    // thread that calls Add; threads: how many threads share the work, 0 for one per core.
    SliceCombiner(std::size_t sliceSize, std::size_t outputs, Coefficient coefficient, unsigned threads = 0);
    // The same with a chosen kernel (one of galois::AvailableKernels()) instead of the fastest.
    SliceCombiner(std::size_t sliceSize, std::size_t outputs, Coefficient coefficient, unsigned threads,
                  galois::Kernel kernel);
    ~SliceCombiner();
    SliceCombiner(const SliceCombiner&) = delete;
    SliceCombiner& operator=(const SliceCombiner&) = delete;

    // Adds input slices first .. first + count - 1, laid out one after another (count * sliceSize
    // bytes; the caller pads a short last slice with zeros). Each input is added once, in calls of
    // any order and size. Each pass over the outputs serves a batch of inputs: slices given a few
    // at a time are copied aside until a batch is full (up to 64 slices or 16 MiB).
    void Add(std::size_t first, const std::byte* slices, std::size_t count);

    // Adds the slices copied aside; Output does it on its own.
    void Finish();

    // Output slice `output` (sliceSize bytes), complete once every input has been added. After an
    // exception from Add, Finish or Output (of the coefficients, or out of memory) the outputs are
    // undefined.
    std::span<const std::byte> Output(std::size_t output) const;

    std::size_t SliceSize() const { return sliceSize_; }
    std::size_t Outputs() const { return outputs_; }
    unsigned Threads() const { return threads_; }
    galois::Kernel Kernel() const { return kernel_; }

private:
    struct Buffer;
    struct Round;

    // Adds `count` slices at `slices`, numbered first + i, or numbers[i] where numbers is given.
    void Combine(const std::byte* slices, std::size_t count, std::size_t first, const std::size_t* numbers) const;
    // Adds the round's inputs over the bytes begin .. end of every slice, with the thread's own
    // scratch buffers.
    void Work(const Round& round, std::size_t begin, std::size_t end, std::size_t thread) const;
    void CombineStaged() const;

    std::size_t sliceSize_;
    std::size_t outputs_;
    Coefficient coefficient_;
    unsigned threads_;
    galois::Kernel kernel_;
    std::unique_ptr<Buffer> buffer_;  // the output slices, one after another
    std::size_t tileBytes_;           // the bytes of a slice handled at once, a multiple of 64
    std::size_t groupInputs_;         // the inputs prepared at once for a tile
    std::size_t stagingSlices_;       // the slices of a batch copied aside

    // Output() adds the slices copied aside, hence mutable; the mutex orders it with Add.
    mutable std::mutex mutex_;
    mutable std::unique_ptr<Buffer> staging_;                // the slices copied aside, one after another
    mutable std::vector<std::size_t> stagedNumbers_;         // their numbers
    mutable std::vector<std::unique_ptr<Buffer>> sums_;      // each thread's sums of a tile of every output
    mutable std::vector<std::unique_ptr<Buffer>> prepared_;  // each thread's prepared tiles of a group
};

}  // namespace fragmetto
