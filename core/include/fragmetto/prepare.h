// What a split or a join will do, decided before it starts: PrepareSplit and PrepareJoin take
// what the user asked for and give either the prepared run (its plan, every file it writes,
// replaces and removes, the space it needs, the file-system limit that applies) or the refusal,
// with its message. The window and fragmetto-cli (plan, split, join) call these and only show
// the answer, so every front end refuses the same runs with the same words, in the same order.
// Nothing is written here; the run itself keeps a last check of each thing at its commit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fragmetto/bytesize.h"
#include "fragmetto/checks.h"
#include "fragmetto/filesystemlimit.h"
#include "fragmetto/runs.h"

namespace fragmetto {

// Who shows the answer: where the command line names its options in a refusal ("-d", "-o"),
// the window's text names none.
enum class Speaker { Window, CommandLine };

// The free bytes available to the user in a folder; none when the system cannot tell
// (FreeSpace, or the window's platform, which the tests fake).
using FreeSpaceQuery = std::function<std::optional<ByteCount>(const std::string& folder)>;

// How the parts of a split are asked for.
struct PlanRequest {
    enum class By {
        Count,            // `count` parts of equal size, the last one the rest
        MaximumSize,      // parts of at most `size` bytes (fragmetto-cli -s: a size or a medium)
        LargestThatFits,  // parts of the largest file the folder's file system holds (-s fit)
        Exact,            // `count` parts of `size` bytes, the last one the rest (the splitting tab's plan)
    };
    By by = By::Count;
    int count = 1;
    ByteCount size = 0;
    std::string sizeText;  // the size as the user gave it, for a refusal ("700M", "dvd")
};

struct SplitAsk {
    std::string source;
    // The source's size read when it was chosen (the splitting tab): the run examines the file
    // again when it opens it. None: the source is examined now.
    std::optional<ByteCount> sourceSize;
    std::string folder;  // the output folder, ending with "/"; empty for the current one
    PlanRequest plan;
    bool writeChecksum = false;
    double recoveryPercent = 0;
    ByteCount recoveryBytes = 0;
    Speaker speaker = Speaker::CommandLine;
    FreeSpaceQuery freeSpace;  // empty: FreeSpace
};

// Why a run is refused, by kind: a front end may add to the message (fragmetto-cli: the -s that
// fits; the window: the offer of parts that fit), never replace it.
enum class RefusalKind {
    Source,             // the file to split is missing, not a regular file, or empty
    FolderMissing,      // the output folder does not exist
    CountAboveSize,     // more parts than the file has bytes (wrong usage)
    TooManyParts,       // a size that needs more than 999 parts (wrong usage)
    FitWithoutLimit,    // parts of the largest that fits, where the file system has no limit
    DescriptorPath,     // an output through a process's descriptors
    NotEnoughSpace,     // less free space than the run writes
    TooLargeForFolder,  // a file larger than the output folder's file system holds
    MissingPart,        // a series with a gap (a first part standing for its series)
    OutputIsInput,      // a join's output that is one of its inputs
};

// The free space a run needs in one folder.
struct SpaceNeed {
    std::string folder;             // the folder whose free space counts ("." for the current one)
    ByteCount needed = 0;           // the bytes the run writes there anew (none that the kernel shares)
    std::optional<ByteCount> free;  // what the system says is free; none when it cannot tell
};

struct RunRefusal {
    RefusalKind kind = RefusalKind::Source;
    std::string message;  // the whole text, from the message catalogue, in the speaker's words
    // NotEnoughSpace: the space that is short.
    std::optional<SpaceNeed> space;
    // TooLargeForFolder: the file that does not fit, and the limit of its folder.
    OversizedFile oversized = OversizedFile::Part;
    std::optional<FileSizeLimit> limit;
    // Wrong usage rather than a refusal of the files (fragmetto-cli exits with 2).
    bool WrongUsage() const { return kind == RefusalKind::CountAboveSize || kind == RefusalKind::TooManyParts; }
};

struct PreparedSplit {
    SplitRequest request;  // what SplitFile is given
    ByteCount sourceSize = 0;
    ByteCount lastPart = 0;  // the last part's bytes; every other part has request.partSize
    // Every part and the checksum file (when asked for), in the order they are written (which of
    // them replace a file, the run itself tells: SplitOutcome). The recovery files are known only
    // once the run counts them.
    std::vector<std::string> outputs;
    // The parts of an earlier, longer series that the run will remove.
    std::vector<std::string> removes;
    // The recovery files there before the run (those it writes again are replaced).
    std::vector<std::string> recoveryBefore;
    SpaceNeed space;
    std::optional<FileSizeLimit> limit;  // of the output folder, where its file system has one
};

struct PreparedJoin {
    JoinRequest request;  // what JoinFiles (or JoinToStream) is given: the whole list, the output
    ByteCount totalSize = 0;
    bool toStandardOutput = false;
    bool replaces = false;  // the output replaces a file
    SpaceNeed space;        // none needed for standard output
    std::optional<FileSizeLimit> limit;
};

// Either the prepared run or the refusal.
template <typename Run>
struct Preparation {
    std::optional<Run> run;
    std::optional<RunRefusal> refusal;
};

// Decides a split, in the order a user hears of it: the source (unless its size is given), the
// output folder's existence, the plan, an output folder through a process's descriptors, the
// free space (the source's size), the largest part against the folder's file-system limit.
Preparation<PreparedSplit> PrepareSplit(const SplitAsk& ask);

struct JoinAsk {
    std::vector<std::string> inputs;  // in join order
    // A first part alone stands for its whole series; a gap before a later part is refused
    // unless recovery files beside the series can rebuild it (the join does, first).
    bool wholeSeries = false;
    std::string output;  // empty: the name suggested from the first input
    bool toStandardOutput = false;
    bool verify = true;
    bool requireChecksum = false;
    // The inputs' total as the joining tab shows it; none: counted now.
    std::optional<ByteCount> totalSize;
    Speaker speaker = Speaker::CommandLine;
    FreeSpaceQuery freeSpace;  // empty: FreeSpace
};

// Decides a join: the list (a series from its first part), the output folder's existence, an
// output that is one of the inputs (said before the free space, which would count the input's
// room as well), an output through a process's descriptors, the free space, the joined file
// against the folder's file-system limit. A join into standard output needs none of the output's
// checks.
Preparation<PreparedJoin> PrepareJoin(const JoinAsk& ask);

// The free-space guard: `needed` bytes written into `target` (a split's output folder, a join's
// output file) are refused when `target` passes through a process's descriptors, or when the
// folder has less free space than that. None when the run may go on.
std::optional<RunRefusal> CheckFreeSpace(const std::string& target, ByteCount needed, RunKind kind, Speaker speaker,
                                         const FreeSpaceQuery& freeSpace = {});

// The folder the outputs go to ("" for the current one) must exist: a run does not create it,
// and a missing folder is named as such rather than by the first file that cannot be created.
std::optional<RunRefusal> CheckOutputFolder(const std::string& folder);

// What the kernel shares between a file and its copies, as the run's copy (copy_file_range)
// meets it: files on one file system that shares blocks (XFS with reflink, Btrfs) and ranges that
// start and end on its blocks (or end at the end of the file copied) take no new space.
struct SharingFacts {
    // The sources and the output folder are on one file system; asked only where the folder's
    // file system shares blocks, false elsewhere.
    bool sameFileSystem = false;
    std::uint32_t statfsType = 0;  // statfs's f_type of the output folder
    ByteCount blockSize = 0;       // its f_bsize; 0 when unknown
};
// The facts for copies of `files` into `folder` ("" for the current one).
SharingFacts SharingBetween(const std::vector<std::string>& files, const std::string& folder);
// The bytes a split of `sourceSize` bytes into parts of `partSize` (all but the last) writes
// anew: none where the kernel shares every part with the source, else the source's size.
ByteCount NewBytesOfSplit(ByteCount sourceSize, int count, ByteCount partSize, const SharingFacts& facts);
// The bytes a join of files of `sizes` writes anew: none where the kernel shares every input's
// blocks with the output (each input but the last a whole number of blocks), else `total`.
ByteCount NewBytesOfJoin(const std::vector<ByteCount>& sizes, ByteCount total, const SharingFacts& facts);

// The largest part the file system of `folder` holds (fragmetto-cli -s fit), in `bytes`; the
// refusal where that file system has no limit.
std::optional<RunRefusal> LargestPartIn(const std::string& folder, ByteCount& bytes);

// A join's output that is one of its inputs (also through a link, or another spelling where the
// folder folds case): the refusal, or none.
// With `looks`, as InputSameAsOutput takes them.
std::optional<RunRefusal> CheckOutputIsNoInput(const std::string& output, const std::vector<std::string>& inputs,
                                               const std::vector<FileLook>* looks = nullptr);

}  // namespace fragmetto
