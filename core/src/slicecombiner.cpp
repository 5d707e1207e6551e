#include "fragmetto/slicecombiner.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

namespace fragmetto {

// Bytes aligned for the widest vector loads, zero-filled.
struct SliceCombiner::Buffer {
    explicit Buffer(std::size_t count) : bytes(new (std::align_val_t{64}) std::byte[count]()), size(count) {}
    ~Buffer() { ::operator delete[](bytes, std::align_val_t{64}); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::byte* bytes;
    std::size_t size;
};

namespace {

unsigned ThreadsToUse(unsigned asked)
{
    if (asked != 0) return asked;
    return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace

SliceCombiner::SliceCombiner(std::size_t sliceSize, std::size_t outputs, Coefficient coefficient, unsigned threads)
    : SliceCombiner(sliceSize, outputs, std::move(coefficient), threads, galois::BestKernel())
{
}

SliceCombiner::SliceCombiner(std::size_t sliceSize, std::size_t outputs, Coefficient coefficient, unsigned threads,
                             galois::Kernel kernel)
    : sliceSize_(sliceSize),
      outputs_(outputs),
      coefficient_(std::move(coefficient)),
      threads_(ThreadsToUse(threads)),
      kernel_(kernel)
{
    if (sliceSize_ == 0 || sliceSize_ % 4 != 0) throw std::invalid_argument("the slice size is no multiple of 4");
    const auto available = galois::AvailableKernels();
    if (std::find(available.begin(), available.end(), kernel_) == available.end())
        throw std::invalid_argument("this processor cannot run the kernel asked for");
    buffer_ = std::make_unique<Buffer>(sliceSize_ * outputs_);
}

SliceCombiner::~SliceCombiner() = default;

void SliceCombiner::Add(std::size_t first, const std::byte* slices, std::size_t count)
{
    if (count == 0 || outputs_ == 0) return;
    std::vector<galois::Word> factors(outputs_ * count);
    for (std::size_t o = 0; o < outputs_; ++o)
        for (std::size_t i = 0; i < count; ++i) factors[o * count + i] = coefficient_(o, first + i);
    for (std::size_t o = 0; o < outputs_; ++o)
        for (std::size_t i = 0; i < count; ++i)
            galois::MultiplyAdd(kernel_, factors[o * count + i], slices + i * sliceSize_,
                                buffer_->bytes + o * sliceSize_, sliceSize_);
}

std::span<const std::byte> SliceCombiner::Output(std::size_t output) const
{
    if (output >= outputs_) throw std::out_of_range("no such output slice");
    return {buffer_->bytes + output * sliceSize_, sliceSize_};
}

}  // namespace fragmetto
