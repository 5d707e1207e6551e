/*
 * Multiplies input slices by Galois field coefficients and adds them into output slices kept in
 * one zeroed buffer. Add passes a large batch straight to Combine and copies smaller ones aside
 * until a batch is full. Combine makes the multiplication tables round by round and splits the
 * bytes of the slices among threads, each running Work over its own range in tiles. Finish and
 * Output first combine whatever is still set aside, under the same mutex as Add.
 */
#include "fragmetto/slicecombiner.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

#include "fragmetto/system.h"
#include "galois_kernels.h"

namespace fragmetto {

// Bytes aligned for the widest vector loads (on a page), zero-filled where the code adds into
// them before it writes them.
struct SliceCombiner::Buffer {
    enum class Start { Zeros, Unwritten };
    explicit Buffer(std::size_t count, Start start = Start::Zeros)
        : page(std::max<std::size_t>(count, 1)), bytes(reinterpret_cast<std::byte*>(page.data())), size(count)
    {
        if (start == Start::Zeros) std::memset(bytes, 0, count);
    }

    // Declared before bytes, which is initialised from its data: members are initialised in the
    // order they are declared.
    PageBuffer page;
    std::byte* bytes;
    std::size_t size;
};

// The inputs whose tables are made at once: inputs first .. first + count - 1 of the batch, the
// tables of output o and input first + i at tables + (o * stride + i) * tableBytes.
struct SliceCombiner::Round {
    const std::byte* slices;  // the round's first input slice
    std::size_t count;
    const std::byte* tables;
    // The inputs of a full round; a shorter last round keeps it, so count can be smaller.
    std::size_t stride;
};

namespace {

// The memory the work is cut to fit in: the tables of a round (shared by the threads), a thread's
// sums of a tile of every output and its prepared tiles of a group, so that the sums and the
// prepared tiles stay in the core's own cache while every output is passed over.
constexpr std::size_t kRoundTables = std::size_t{2} << 20;
constexpr std::size_t kTileSums = std::size_t{256} << 10;
constexpr std::size_t kGroupTiles = std::size_t{128} << 10;
constexpr std::size_t kLargestTile = 4096;
constexpr std::size_t kSmallestTile = 256;
// A batch of inputs for one pass over the outputs, copied aside when given in smaller pieces.
constexpr std::size_t kStagingBytes = std::size_t{16} << 20;
constexpr std::size_t kStagingSlices = 64;

// Zero asks for one thread per hardware thread; the library may report 0 when it cannot tell,
// hence the floor of 1.
unsigned ThreadsToUse(unsigned asked)
{
    if (asked != 0) return asked;
    return std::max(1U, std::thread::hardware_concurrency());
}

std::size_t RoundUp64(std::size_t bytes)
{
    return (bytes + 63) / 64 * 64;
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
    // Must come before the division by sliceSize_ further down.
    if (sliceSize_ == 0 || sliceSize_ % 4 != 0) throw std::invalid_argument("the slice size is no multiple of 4");
    const auto available = galois::AvailableKernels();
    if (std::find(available.begin(), available.end(), kernel_) == available.end())
        throw std::invalid_argument("this processor cannot run the kernel asked for");
    buffer_ = std::make_unique<Buffer>(sliceSize_ * outputs_);
    // 100 outputs give 2621 bytes, cut to 2560; 10 outputs are held to 4096 and 2000 raised to
    // 256. The result stays a multiple of 64, also after the next line, so a tile padded to 64
    // bytes always fits.
    tileBytes_ = std::clamp(kTileSums / std::max<std::size_t>(outputs_, 1) / 64 * 64, kSmallestTile, kLargestTile);
    tileBytes_ = std::min(tileBytes_, RoundUp64(sliceSize_));
    const auto& tiles = galois::detail::TileKernelOf(kernel_);
    groupInputs_ = std::max<std::size_t>(1, kGroupTiles / (tileBytes_ * tiles.preparedRatio));
    // Slices of 1 MiB give 16. Slices above 16 MiB give 1, and then Add never copies anything
    // aside.
    stagingSlices_ = std::clamp<std::size_t>(kStagingBytes / sliceSize_, 1, kStagingSlices);
}

// Defined here because destroying a unique_ptr to Buffer needs the complete type.
SliceCombiner::~SliceCombiner() = default;

void SliceCombiner::Add(std::size_t first, const std::byte* slices, std::size_t count)
{
    if (count == 0 || outputs_ == 0) return;
    const std::lock_guard lock(mutex_);
    // Inputs set aside earlier may be combined after these: the order of additions does not change
    // the sums.
    if (count >= stagingSlices_) {
        Combine(slices, count, first, nullptr);
        return;
    }
    if (!staging_) staging_ = std::make_unique<Buffer>(stagingSlices_ * sliceSize_, Buffer::Start::Unwritten);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(staging_->bytes + stagedNumbers_.size() * sliceSize_, slices + i * sliceSize_, sliceSize_);
        stagedNumbers_.push_back(first + i);
        // Emptied as soon as it is full, so the next copy always has room.
        if (stagedNumbers_.size() == stagingSlices_) CombineStaged();
    }
}

void SliceCombiner::Finish()
{
    const std::lock_guard lock(mutex_);
    CombineStaged();
}

// The caller holds mutex_.
void SliceCombiner::CombineStaged() const
{
    if (stagedNumbers_.empty()) return;
    Combine(staging_->bytes, stagedNumbers_.size(), 0, stagedNumbers_.data());
    stagedNumbers_.clear();
}

// The caller holds mutex_ and ensures that count and outputs_ are not zero, since perRound divides
// by outputs_ and is clamped between 1 and count. When numbers is given, it selects the
// coefficients and first is ignored.
void SliceCombiner::Combine(const std::byte* slices, std::size_t count, std::size_t first,
                            const std::size_t* numbers) const
{
    const auto& tiles = galois::detail::TileKernelOf(kernel_);

    // The threads share each round by ranges of 64 bytes of the slices.
    const std::size_t units = RoundUp64(sliceSize_) / 64;
    // No more threads than 64-byte units, so that no range is empty.
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(threads_, units));
    // Working buffers are kept for later calls, one pair per thread number.
    while (sums_.size() < threads) {
        sums_.push_back(std::make_unique<Buffer>(outputs_ * tileBytes_, Buffer::Start::Unwritten));
        prepared_.push_back(
            std::make_unique<Buffer>(groupInputs_ * tileBytes_ * tiles.preparedRatio, Buffer::Start::Unwritten));
    }

    const std::size_t perRound = std::clamp<std::size_t>(kRoundTables / (outputs_ * tiles.tableBytes), 1, count);
    Buffer tables(outputs_ * perRound * tiles.tableBytes, Buffer::Start::Unwritten);
    for (std::size_t start = 0; start < count; start += perRound) {
        const Round round{slices + start * sliceSize_, std::min(perRound, count - start), tables.bytes, perRound};
        for (std::size_t o = 0; o < outputs_; ++o)
            for (std::size_t i = 0; i < round.count; ++i)
                tiles.makeTables(coefficient_(o, numbers ? numbers[start + i] : first + start + i),
                                 tables.bytes + (o * perRound + i) * tiles.tableBytes);

        // A slice of 1000 bytes has 16 units; three threads begin at 0, 320 and 640, and the last
        // range is cut from 1024 to 1000.
        const auto rangeBegin = [&](std::size_t thread) { return std::min(sliceSize_, units * thread / threads * 64); };
        // The helpers join when this vector is destroyed at the end of the pass, before the next
        // round overwrites the tables they read.
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        for (unsigned thread = 1; thread < threads; ++thread)
            helpers.emplace_back([this, &round, begin = rangeBegin(thread), end = rangeBegin(thread + 1), thread] {
                Work(round, begin, end, thread);
            });
        Work(round, 0, rangeBegin(1), 0);
    }
}

// Needs no lock among the threads: each has its own sums and prepared tiles and writes a separate
// byte range of every output.
void SliceCombiner::Work(const Round& round, std::size_t begin, std::size_t end, std::size_t thread) const
{
    const auto& tiles = galois::detail::TileKernelOf(kernel_);
    std::byte* const sums = sums_[thread]->bytes;
    std::byte* const prepared = prepared_[thread]->bytes;
    const std::size_t preparedStride = tileBytes_ * tiles.preparedRatio;
    for (std::size_t at = begin; at < end; at += tileBytes_) {
        const std::size_t bytes = std::min(tileBytes_, end - at);
        const std::size_t padded = RoundUp64(bytes);
        std::memset(sums, 0, outputs_ * tileBytes_);
        for (std::size_t group = 0; group < round.count; group += groupInputs_) {
            const std::size_t inputs = std::min(groupInputs_, round.count - group);
            for (std::size_t i = 0; i < inputs; ++i)
                tiles.prepare(round.slices + (group + i) * sliceSize_ + at, bytes, prepared + i * preparedStride,
                              padded);
            // The tables of this group for output 0; those of the next output lie a full stride
            // further on.
            const std::byte* tables = round.tables + group * tiles.tableBytes;
            // A kernel may handle all outputs in one call; otherwise each output gets its own.
            // Both use the same layout of sums.
            if (tiles.accumulateOutputs) {
                tiles.accumulateOutputs(tables, round.stride * tiles.tableBytes, outputs_, prepared, preparedStride,
                                        inputs, sums, tileBytes_, padded);
                continue;
            }
            for (std::size_t o = 0; o < outputs_; ++o)
                tiles.accumulate(tables + o * round.stride * tiles.tableBytes, prepared, preparedStride, inputs,
                                 sums + o * tileBytes_, padded);
        }
        // Takes the unpadded length: a last tile of 360 bytes is summed as 384, but the extra 24
        // must not reach the next output slice.
        for (std::size_t o = 0; o < outputs_; ++o)
            tiles.flush(sums + o * tileBytes_, buffer_->bytes + o * sliceSize_ + at, bytes);
    }
}

// The span points into the combiner's own buffer, so it lasts no longer than the combiner, and
// inputs added later change its bytes.
std::span<const std::byte> SliceCombiner::Output(std::size_t output) const
{
    if (output >= outputs_) throw std::out_of_range("no such output slice");
    const std::lock_guard lock(mutex_);
    CombineStaged();
    return {buffer_->bytes + output * sliceSize_, sliceSize_};
}

}  // namespace fragmetto
