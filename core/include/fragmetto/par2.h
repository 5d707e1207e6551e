// Recovery files in the PAR 2.0 format for the parts of a series: writing them, finding and
// reading them (also those other PAR 2.0 programs wrote), checking the parts against them, and
// rebuilding damaged or missing parts from them.
//
// The recovery set is the parts of one series, each named by its file name; the files are
// NAME.par2 (the set's description: its Main, file description, slice checksum and creator
// packets) and NAME.volAAA+BBB.par2 (recovery slices AAA to AAA+BBB-1 and a copy of the
// description), NAME being the file the parts join into ("film.avi" for "film.avi.001"). Every
// part is cut into slices of one slice size, its last slice padded with zero bytes; each recovery
// slice is a Reed-Solomon sum over GF(2^16) of every input slice (galois.h), so that any k
// damaged or missing slices can be rebuilt from any k recovery slices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fragmetto/bytesize.h"
#include "fragmetto/checksum.h"
#include "fragmetto/errors.h"
#include "fragmetto/runs.h"

namespace fragmetto {
class SliceCombiner;
}

namespace fragmetto::par2 {

using Md5Hash = std::array<std::uint8_t, 16>;

// The most input slices a recovery set has, and the most recovery slices the program writes.
inline constexpr std::uint64_t kMaxInputSlices = 32768;
inline constexpr std::uint32_t kMaxRecoverySlices = 32768;
// The number of input slices a chosen slice size aims at: enough that a damaged byte costs a
// small share of the recovery data (a slice, 1/512 of the file), few enough that the computation
// stays quick (each recovery slice takes a product of every byte of the file: 10 % recovery is
// about 51 products per byte).
inline constexpr std::uint64_t kTargetSlices = 512;

// The number of slices of files of `sizes` bytes cut into slices of `sliceSize` bytes (each
// file at least one slice when it has bytes; an empty file has none).
std::uint64_t SliceCount(const std::vector<ByteCount>& sizes, ByteCount sliceSize);

// The slice size for the parts of `partSizes` (in order; `totalBytes` their sum): a multiple of
// 4 giving at most kMaxInputSlices slices in all. When every part but the last has the same
// size, a multiple of 4, the slice size divides that size (each such part is whole slices, no
// padding), the divisor chosen so that the total is nearest kTargetSlices, and taken only when
// that total is within a factor of two of it (or of the most a divisor can give). Otherwise the
// total is cut into about kTargetSlices slices, rounded up to a multiple of 4.
ByteCount ChooseSliceSize(ByteCount totalBytes, const std::vector<ByteCount>& partSizes);

// How much recovery data to write: a percentage of the input slices, or a number of bytes.
struct RecoveryAmount {
    double percent = 0;   // used when above 0
    ByteCount bytes = 0;  // used when `percent` is 0
};

// The number of recovery slices `request` asks for: the percentage of `totalSlices` or the bytes
// over `sliceSize`, both rounded up, at least 1 when anything is asked for, at most
// kMaxRecoverySlices.
std::uint32_t RecoverySliceCount(const RecoveryAmount& request, ByteCount sliceSize, std::uint64_t totalSlices);

// One recovery file: its file name and the recovery slices it holds (exponents `first` to
// `first + count - 1`; none for NAME.par2).
struct RecoveryFile {
    std::string name;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// The recovery files of the set `setName` with `recoverySlices` recovery slices: NAME.par2, then
// volumes of 1, 2, 4, 8, ... slices, the last one holding what is left, named
// NAME.volAAA+BBB.par2 with AAA as wide as the number of recovery slices needs and BBB as wide as
// the largest volume needs (as other PAR 2.0 programs name them).
std::vector<RecoveryFile> PlanRecoveryFiles(std::string_view setName, std::uint32_t recoverySlices);

// A file of the recovery set to create: `length` bytes of the open descriptor `fd` from `offset`
// (a part, or a part's range of its source), named `name` in the set; `path` names it in errors.
struct CreateInput {
    std::string name;
    int fd = -1;
    std::string path;
    ByteCount offset = 0;
    ByteCount length = 0;
};

// The memory the recovery slices of a set may take at once: a quarter of the machine's memory.
// More recovery data is computed in groups of slices, each group one more pass over the inputs.
std::size_t RecoveryMemory();
// Test seam: the memory RecoveryMemory gives from now on; 0 for the machine's own figure.
void SetRecoveryMemoryForTesting(std::size_t bytes);
// The passes over the inputs that `recoverySlices` slices of `sliceSize` bytes take (at least 1).
std::uint32_t RecoveryPasses(ByteCount sliceSize, std::uint32_t recoverySlices);

// The recovery data of a set: the checksums of its files and slices, and its recovery slices,
// held in memory until they are written. The inputs are read once where the recovery slices fit
// in RecoveryMemory (else once per group of slices, RecoveryPasses in all).
class RecoveryData {
public:
    // Reads the inputs (names unique, at most kMaxInputSlices slices in all), a chunk at a time;
    // `afterChunk` is called after each with the bytes read and ends the run with RunStopped when
    // it returns false. A read error throws a FileError naming the input. The inputs' descriptors
    // must stay open until the last file is written: Write may read them again (more passes), and
    // reports to `afterChunk` then.
    RecoveryData(std::string_view setName, const std::vector<CreateInput>& inputs, ByteCount sliceSize,
                 std::uint32_t recoverySlices, ChunkCallback afterChunk = {});
    ~RecoveryData();
    RecoveryData(const RecoveryData&) = delete;
    RecoveryData& operator=(const RecoveryData&) = delete;

    // The files to write, as PlanRecoveryFiles gives them.
    const std::vector<RecoveryFile>& files() const noexcept { return files_; }
    // The size of file `index` in bytes.
    ByteCount FileSize(std::size_t index) const;
    // Writes file `index` from offset 0 of the descriptor `fd` (an empty new file), named `path`
    // in errors (a FileError, Write).
    void Write(std::size_t index, int fd, const std::string& path) const;

    const Md5Hash& setId() const noexcept { return setId_; }
    ByteCount sliceSize() const noexcept { return sliceSize_; }

private:
    // Reads every input once, a batch of slices at a time (the next batch read meanwhile), and
    // hands each batch to `process` (input index in the set's order, the set's number of its
    // first slice, the bytes zero-padded to whole slices, their count without padding).
    using BatchProcess = std::function<void(std::size_t, std::uint64_t, const std::byte*, std::size_t)>;
    void Pass(const BatchProcess& process) const;
    // The combiner of the group of recovery slices that starts at exponent `first`.
    std::unique_ptr<SliceCombiner> Group(std::uint32_t first) const;
    // Recovery slice `exponent`, its group computed when it is not the one held.
    const std::byte* Recovery(std::uint32_t exponent) const;
    // The packet hashes of the group held, computed side by side.
    void HashGroup() const;

    std::vector<RecoveryFile> files_;
    ByteCount sliceSize_;
    std::uint32_t recoverySlices_;
    Md5Hash setId_{};
    std::string critical_;             // Main, file descriptions, slice checksums and creator packets
    std::vector<CreateInput> inputs_;  // in the set's order
    std::vector<std::uint64_t> firstSlices_;
    std::vector<std::uint16_t> constants_;
    std::uint32_t groupSize_ = 0;
    ChunkCallback afterChunk_;
    mutable std::uint32_t groupFirst_ = 0;
    mutable std::unique_ptr<SliceCombiner> combiner_;
    mutable std::vector<Md5Hash> groupHashes_;  // of the group's packets, by exponent - groupFirst_
};

// Creates the recovery files of `files` (their file names are the set's names) in `folder` (a
// path ending with "/"), for the set `setName`, as one run: written to temporaries and put in
// place together, or nothing changes (outputs.h). Gives the recovery files' paths. The bytes read
// are reported to the observer, which may stop the run.
std::vector<std::string> CreateRecoveryFiles(const std::vector<std::string>& files, const std::string& folder,
                                             std::string_view setName, ByteCount sliceSize,
                                             std::uint32_t recoverySlices, RunObserver& observer);

// The MD5 and CRC32 of one input slice (zero-padded).
struct SliceChecksum {
    Md5Hash md5{};
    std::uint32_t crc = 0;
};

// A file of a recovery set as its packets describe it.
struct SetFile {
    Md5Hash id{};
    Md5Hash hash{};     // MD5 of the whole file
    Md5Hash hash16k{};  // MD5 of its first 16 KiB
    std::uint64_t length = 0;
    std::string name;
    std::vector<SliceChecksum> slices;  // empty when no slice checksum packet was found
    std::uint64_t firstSlice = 0;       // the number of its first slice in the set
    std::uint64_t sliceCount = 0;
};

// A recovery slice found in a recovery file: where its bytes are.
struct RecoverySlice {
    std::uint32_t exponent = 0;
    std::string path;         // the recovery file
    std::int64_t offset = 0;  // of its packet in that file
    std::int64_t length = 0;  // of its packet
};

// A recovery set read from recovery files: only packets whose MD5 is right count, and only those
// of its own set ID.
struct RecoverySet {
    Md5Hash id{};
    std::uint64_t sliceSize = 0;
    std::vector<SetFile> files;           // in the set's order (the order of the slices)
    std::vector<RecoverySlice> recovery;  // each exponent once, in increasing order
    std::vector<std::string> sources;     // the recovery files that hold its packets
    std::uint64_t TotalSlices() const;
};

// The recovery sets whose packets the files `paths` hold, each complete (its Main packet and a
// description of each of its files found). Files that cannot be read, and damaged packets, are
// skipped. Recovery slices are listed without checking their MD5 unless `checkRecovery`.
std::vector<RecoverySet> ReadRecoverySets(const std::vector<std::string>& paths, bool checkRecovery = true);

// The recovery set of the series whose first part is `firstPart`, found by content among the
// ".par2" files of its folder: the set that names the part's file name, preferring the one read
// from files named after the series (NAME.par2, NAME.vol*.par2), then the one with more recovery
// slices. Its recovery slices are checked (their MD5). None when no file describes the series.
std::optional<RecoverySet> FindRecoverySet(const std::string& firstPart);

enum class FileState { Ok, Damaged, Missing };

// What a file of the set is like in its folder.
struct FileScan {
    std::string path;
    FileState state = FileState::Missing;
    std::vector<bool> good;  // per slice of the file: its bytes are there and match
    std::uint64_t missingSlices = 0;
};

// The state of every file of a set.
struct SetScan {
    RecoverySet set;
    std::vector<FileScan> files;      // in the set's order
    std::uint64_t missingSlices = 0;  // slices of damaged or missing files that are not good
    std::uint64_t recoverySlices = 0;
    bool AllOk() const;
    bool Repairable() const { return missingSlices <= recoverySlices; }
};

// Checks each file of `set` in `folder` (a path ending with "/"): missing; OK when its length and
// MD5 match; else damaged, with each slice checked where it lies (CRC32, then MD5). Reports the
// bytes read to `afterChunk`; RunStopped when it returns false.
SetScan ScanSet(const RecoverySet& set, const std::string& folder, const ChunkCallback& afterChunk = {});

// The lines of a check for the user: one per file (`"film.avi.003": DAMAGED (...)`), then the
// verdict: joinable as it is, repairable, or not repairable with the blocks missing and available.
std::vector<std::string> ScanLines(const SetScan& scan);

// Finds the recovery set of the series whose first part is `firstPart` (FindRecoverySet) and
// checks its recovery slices and every part with ScanSet, the files held for reading; the
// observer hears Expect, Checking and the bytes read, and may stop it. None when no recovery set
// describes the series. Nothing is written.
std::optional<SetScan> CheckSeries(const std::string& firstPart, RunObserver& observer);

struct RepairOutcome {
    std::vector<std::string> rebuilt;  // the paths of the parts rebuilt, in the set's order
    std::string locksOff;              // as SplitOutcome::locksOff
};

// Repairs the series whose first part is `firstPart` from the recovery files beside it: checks
// every part (the observer hears Checking, then Rebuilding with the bytes that follow), rebuilds
// the damaged and missing ones into temporaries, checks each against its MD5 and puts them in
// place together. Refuses before writing anything when no recovery set describes the series, or
// when more blocks are missing than the recovery files hold. Nothing rebuilt when every part is
// good.
RepairOutcome RepairSeries(const std::string& firstPart, RunObserver& observer);

// The line of a completed repair naming the rebuilt parts; empty when none was rebuilt.
std::string RepairNote(const RepairOutcome& outcome);

}  // namespace fragmetto::par2
