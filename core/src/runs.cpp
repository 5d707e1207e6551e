#include "fragmetto/runs.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <optional>
#include <unordered_set>

#include "fragmetto/checks.h"
#include "fragmetto/companions.h"
#include "fragmetto/filesystemlimit.h"
#include "fragmetto/jobs.h"
#include "fragmetto/journal.h"
#include "fragmetto/locks.h"
#include "fragmetto/messages.h"
#include "fragmetto/names.h"
#include "fragmetto/outputs.h"
#include "fragmetto/par2.h"
#include "fragmetto/partcheck.h"
#include "fragmetto/partnames.h"

namespace fragmetto {
namespace {

// The parts of a split written at once, at most: the copies are the kernel's, and a part's own
// steps (its temporary made, locked and noted) cost about as much as its bytes on memory.
constexpr std::size_t kPartWriters = 4;

void StopIfRequested(RunObserver& observer)
{
    if (observer.StopRequested()) throw RunStopped();
}

// The names of the output folder `folder` as the search for killed runs' journals listed them,
// where they still tell which names are free: nothing was put right since, and the folder tells
// names apart by their bytes (where it folds case, "X.001" has the name "x.001" too) and holds
// names as long as a part's. None where each name is to be looked at.
const std::unordered_set<std::string>* NamesListed(const Recovery& recovery, const std::string& folder)
{
    if (!recovery.said.empty() || !recovery.removed.empty()) return nullptr;
    const std::string called = FolderForCalls(folder + "x");
    const auto found = recovery.listed.find(called);
    if (found == recovery.listed.end() || FolderFoldsCase(called)) return nullptr;
    // A name too long for the folder is looked at: its look tells why it cannot be made.
    struct statfs where {};
    if (::statfs(called.c_str(), &where) != 0 || where.f_namelen < NAME_MAX) return nullptr;
    return &found->second;
}

// Reports every chunk and ends the run between two chunks when asked to.
ChunkDone Reporter(RunObserver& observer)
{
    return [&observer](std::size_t bytes) {
        observer.AdvanceProgress(static_cast<std::int32_t>(bytes));
        StopIfRequested(observer);
    };
}

// Writing back what a chunk copied starts at once, so the flush at the end has little left.
ChunkDone WritingBack(OutputSet& outputs, std::size_t index, const std::int64_t& outputOffset, ChunkDone report)
{
    return [&outputs, index, &outputOffset, report = std::move(report)](std::size_t bytes) {
        const auto length = static_cast<long long>(bytes);
        outputs.StartWriteBack(index, outputOffset - length, length);
        report(bytes);
    };
}

// Writes all of `text` at the start of the new output `fd`, named `path` in errors.
void WriteText(int fd, const std::string& path, const std::string& text)
{
    if (const std::error_code failure = WriteAllAt(fd, text, 0))
        throw FileError(FileError::Operation::Write, path, failure);
}

// Recovery data computed on a thread of its own while the parts are copied: it needs the source's
// bytes, not the parts', and the copy runs in the kernel. Its progress is handed over to the run's
// thread, which alone speaks to the observer; a run that ends early stops it and waits for it.
class RecoveryAlongside {
public:
    RecoveryAlongside(std::string setName, std::vector<par2::CreateInput> inputs, ByteCount sliceSize,
                      std::uint32_t recoverySlices)
        : work_(std::async(std::launch::async, [this, setName = std::move(setName), inputs = std::move(inputs),
                                                sliceSize, recoverySlices] {
              return std::make_unique<const par2::RecoveryData>(setName, inputs, sliceSize, recoverySlices,
                                                                [this](std::size_t bytes) { return Read(bytes); });
          }))
    {
    }
    ~RecoveryAlongside()
    {
        stop_ = true;
        if (work_.valid()) work_.wait();
    }
    RecoveryAlongside(const RecoveryAlongside&) = delete;
    RecoveryAlongside& operator=(const RecoveryAlongside&) = delete;

    // The data once it is computed, its progress reported to `observer` meanwhile (and the reads
    // of later passes, when the data is written, as they come).
    std::unique_ptr<const par2::RecoveryData> Wait(RunObserver& observer)
    {
        std::size_t reported = 0;
        const auto report = [&] {
            const std::size_t done = done_.load();
            if (done > reported) observer.AdvanceProgress(static_cast<std::int32_t>(done - reported));
            reported = done;
        };
        while (work_.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            report();
            if (observer.StopRequested()) stop_ = true;
        }
        report();
        observer_ = &observer;
        return work_.get();
    }

private:
    bool Read(std::size_t bytes)
    {
        if (observer_) {
            observer_->AdvanceProgress(static_cast<std::int32_t>(bytes));
            return !observer_->StopRequested();
        }
        done_ += bytes;
        return !stop_.load();
    }

    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> done_{0};
    RunObserver* observer_ = nullptr;  // once the data is computed
    std::future<std::unique_ptr<const par2::RecoveryData>> work_;
};

}  // namespace

SplitOutcome SplitFile(const SplitRequest& request, RunObserver& observer, const CopyOptions& options)
{
    StopIfRequested(observer);
    // Parts named after a process's descriptor would be written beside it (into /dev).
    if (PassesThroughDescriptorLinks(request.source)) throw Refusal(Text(Message::DescriptorPath, {request.source}));
    RunLocks locks;
    // What killed runs left on these names is put right before the source is opened.
    Recovery recovery;
    {
        std::vector<std::string> names{request.source};
        for (int number = 1; number <= request.count; ++number)
            names.push_back(SplitPartName(request.folder, request.source, number));
        names.push_back(request.folder + ExtractFileName(request.source) + ChecksumFileSuffix(DigestKind::Sha256));
        RecoverInterruptedRuns(names, locks, recovery);
        if (!recovery.said.empty()) observer.PutRight(recovery.said);
    }
    const SourceFile source(request.source);
    locks.HoldForReading(source.identity(), source.path());

    // A split that writes a checksum or recovery files reads its source once more for each: the
    // bar counts every read.
    const ByteCount size = source.CurrentSize();
    if (request.writeChecksum || request.WritesRecovery()) {
        ByteCount expected = size;
        if (request.writeChecksum) expected = SaturatingAdd(expected, size);
        if (request.WritesRecovery()) expected = SaturatingAdd(expected, size);
        observer.Expect(expected);
    }
    SplitOutcome outcome;
    std::vector<bool> free;
    const std::unordered_set<std::string>* taken = NamesListed(recovery, request.folder);
    for (int number = 1; number <= request.count; ++number) {
        std::string name = SplitPartName(request.folder, request.source, number);
        const std::string file = ExtractFileName(name);
        free.push_back(taken && file.size() <= NAME_MAX ? taken->count(file) == 0 : NameIsFree(name));
        if (!free.back() && IdentityOf(name) == source.identity())
            throw SameFileError(Text(Message::PartIsSource, {name, request.source}));
        outcome.parts.push_back(std::move(name));
        outcome.partsReplaced.push_back(!free.back());
    }
    if (request.writeChecksum) {
        outcome.checksum = request.folder + ExtractFileName(request.source) + ChecksumFileSuffix(DigestKind::Sha256);
        if (IdentityOf(outcome.checksum) == source.identity())
            throw SameFileError(Text(Message::ChecksumFileIsSource, {outcome.checksum, request.source}));
    }
    // The recovery files: their slice size suits the planned parts, their number the amount asked.
    ByteCount sliceSize = 0;
    std::uint32_t recoverySlices = 0;
    std::vector<par2::RecoveryFile> recoveryFiles;
    std::vector<ByteCount> planned;  // the bytes each part will get
    if (request.WritesRecovery()) {
        ByteCount left = size;
        for (int number = 1; number <= request.count; ++number) {
            const ByteCount part = number < request.count ? std::min(left, request.partSize) : left;
            planned.push_back(part);
            left -= part;
        }
        sliceSize = par2::ChooseSliceSize(size, planned);
        recoverySlices = par2::RecoverySliceCount({request.recoveryPercent, request.recoveryBytes}, sliceSize,
                                                  par2::SliceCount(planned, sliceSize));
        recoveryFiles = par2::PlanRecoveryFiles(ExtractFileName(request.source), recoverySlices);
        for (const par2::RecoveryFile& file : recoveryFiles) {
            std::string path = request.folder + file.name;
            if (IdentityOf(path) == source.identity())
                throw SameFileError(Text(Message::ChecksumFileIsSource, {path, request.source}));
            outcome.recovery.push_back(std::move(path));
        }
    }
    // A plan whose largest part the folder's file system cannot hold (FAT32: 4 GiB - 1 B) is
    // refused before anything is written.
    RefuseIfTooLargeForFolder(OversizedFile::Part,
                              LargestSplitPart(source.CurrentSize(), request.count, request.partSize), request.folder);
    OutputSet outputs(locks);
    // New parts and checksum file keep the privacy of the source.
    outputs.SetNewFileMode(PermissionBitsOf(source.fd()));
    // The names of all the parts with one lock, then each file that has one of them.
    locks.HoldPartsForWriting(request.folder, ExtractFileName(request.source), 1, request.count);
    for (std::size_t i = 0; i < outcome.parts.size(); ++i) outputs.Reserve(outcome.parts[i], free[i], true);
    const std::size_t checksumIndex = request.writeChecksum ? outputs.Reserve(outcome.checksum) : 0;
    outcome.checksumReplaced = request.writeChecksum && outputs.replaces(checksumIndex);
    std::vector<std::size_t> recoveryIndexes;
    for (const std::string& path : outcome.recovery) recoveryIndexes.push_back(outputs.Reserve(path));
    // The parts of an earlier, longer series that a search from part 1 would still find; never
    // the source itself (a hard link of it).
    for (int number = request.count + 1;; ++number) {
        std::string name = SplitPartName(request.folder, request.source, number);
        if (!FileExists(name)) break;
        if (IdentityOf(name) == source.identity())
            throw SameFileError(Text(Message::PartIsSource, {name, request.source}));
        outputs.ReserveRemoval(name);
        outcome.removed.push_back(std::move(name));
    }

    // Recovery volumes of an earlier split that the new ones do not replace would describe parts
    // that are no more: they are removed with the old parts.
    if (request.WritesRecovery()) {
        const std::string volumes = ExtractFileName(request.source) + ".vol";
        for (const std::string& path : FolderFiles(request.folder.empty() ? "./" : request.folder)) {
            const std::string name = ExtractFileName(path);
            if (name.rfind(volumes, 0) != 0 || name.size() < 5 || name.compare(name.size() - 5, 5, ".par2") != 0)
                continue;
            const std::string target = request.folder + name;
            if (std::find(outcome.recovery.begin(), outcome.recovery.end(), target) != outcome.recovery.end()) continue;
            outputs.ReserveRemoval(target);
            outcome.removedRecovery.push_back(target);
        }
    }

    // The recovery data of the source's planned ranges, each named as its part, is computed while
    // the parts are copied.
    const auto recoveryInputs = [&](const auto& lengths) {
        std::vector<par2::CreateInput> inputs;
        ByteCount offset = 0;
        for (std::size_t i = 0; i < outcome.parts.size(); ++i) {
            const auto length = static_cast<ByteCount>(lengths[i]);
            inputs.push_back({ExtractFileName(outcome.parts[i]), source.fd(), source.path(), offset, length});
            offset += length;
        }
        return inputs;
    };
    std::optional<RecoveryAlongside> alongside;
    if (request.WritesRecovery())
        alongside.emplace(ExtractFileName(request.source), recoveryInputs(planned), sliceSize, recoverySlices);

    // Each part is its own range of the source: parts are written side by side, a few at a time,
    // unless the source or the folder lies on a disk that turns. Parts 1 to count - 1 take the
    // part size each (fewer once the source ends); the last one everything from its start on.
    const auto partCount = static_cast<std::size_t>(request.count);
    std::vector<std::int64_t> lengths(partCount);  // the bytes each part got
    const bool seeks = OnRotatingDisk(source.path()) || OnRotatingDisk(request.folder.empty() ? "." : request.folder);
    RunJobs(
        partCount, seeks ? 1 : CoreThreads(kPartWriters),
        [&](std::size_t index, RunObserver& progress) {
            const int fd = outputs.Create(index);
            const auto before = static_cast<std::int64_t>(index);  // the parts before this one
            // A part that would begin beyond the largest file there can be is empty.
            if (before == 0 || request.partSize <= (INT64_MAX - request.partSize) / before) {
                std::int64_t sourceOffset = before * request.partSize, outputOffset = 0;
                const std::optional<std::int64_t> length =
                    index + 1 < partCount ? std::optional<std::int64_t>(request.partSize) : std::nullopt;
                lengths[index] = CopyRange(source, sourceOffset, fd, outputs.path(index), outputOffset, length, options,
                                           WritingBack(outputs, index, outputOffset, Reporter(progress)));
            }
            // A run holds a handful of descriptors whatever its number of parts.
            outputs.Close(index);
        },
        observer);
    // The source is read once more for its checksum or recovery data: the parts go to storage
    // meanwhile.
    if (request.writeChecksum || request.WritesRecovery()) {
        std::vector<std::size_t> parts(partCount);
        for (std::size_t i = 0; i < partCount; ++i) parts[i] = i;
        outputs.FlushAhead(std::move(parts));
    }
    if (request.writeChecksum) {
        // The source read once more, from its start to its end: a source changed since its parts
        // were copied gives a sum that the join of those parts will not match, and says so.
        StopIfRequested(observer);
        observer.Checking();
        const ChunkCallback goOn = [&observer](std::size_t bytes) {
            observer.AdvanceProgress(static_cast<std::int32_t>(bytes));
            return !observer.StopRequested();
        };
        // Each part's range is hashed in the same read, for the lines that tell a damaged part.
        const RangeDigests digests = HashFileAndRanges(source.fd(), source.path(), DigestKind::Sha256, lengths, goOn);
        WriteText(outputs.Create(checksumIndex), outcome.checksum,
                  SeriesChecksumText(digests.whole, ExtractFileName(request.source), digests.ranges));
        outputs.Close(checksumIndex);
    }
    if (request.WritesRecovery()) {
        StopIfRequested(observer);
        observer.Checking();
        std::unique_ptr<const par2::RecoveryData> data;
        if (std::equal(lengths.begin(), lengths.end(), planned.begin(), planned.end())) {
            data = alongside->Wait(observer);
        } else {
            // A source whose size changed during the copy gave its parts other ranges than
            // planned: the recovery data is computed again from the ranges the parts got.
            alongside.reset();
            const ChunkCallback goOn = [&observer](std::size_t bytes) {
                observer.AdvanceProgress(static_cast<std::int32_t>(bytes));
                return !observer.StopRequested();
            };
            data = std::make_unique<const par2::RecoveryData>(ExtractFileName(request.source), recoveryInputs(lengths),
                                                              sliceSize, recoverySlices, goOn);
        }
        for (std::size_t i = 0; i < recoveryIndexes.size(); ++i) {
            StopIfRequested(observer);
            const std::size_t index = recoveryIndexes[i];
            data->Write(i, outputs.Create(index), outputs.path(index));
            outputs.Close(index);
        }
    }
    StopIfRequested(observer);
    CommitInto(outputs, locks, recovery, outcome);
    return outcome;
}

namespace {

// The first part of the series that `path` is a later part of ("x.001" for "x.002"); none for a
// name that is no later part (a first part, or no part at all).
std::optional<std::string> FirstPartOfSeries(const std::string& path)
{
    const std::string ext = ExtractFileExt(path);
    if (ext.size() < 4 || ext.size() > 10 || ext.find_first_not_of("0123456789", 1) != std::string::npos)
        return std::nullopt;
    const int number = std::stoi(ext.substr(1));
    if (number < 2 || PartSuffix(number) != ext) return std::nullopt;
    return path.substr(0, path.size() - ext.size()) + PartSuffix(1);
}

// An SFV checks a join only when the list is exactly the files it names, in its order, each once;
// the reason when it is not, naming the first place where they part.
std::string SfvListDiffers(const ExpectedChecksum& expected, const std::vector<std::string>& inputs)
{
    const std::vector<ExpectedChecksum::Part>& parts = expected.parts;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        if (std::find(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(i), input) !=
            inputs.begin() + static_cast<std::ptrdiff_t>(i))
            return Text(Message::ListedTwice, {input});
        const auto listed =
            std::find_if(parts.begin(), parts.end(), [&](const auto& part) { return part.path == input; });
        if (listed == parts.end()) return Text(Message::NotInChecksumFile, {expected.path, input});
        if (i >= parts.size() || parts[i].path != input) return Text(Message::OrderDiffers, {expected.path, input});
    }
    if (parts.size() > inputs.size()) {
        const ExpectedChecksum::Part& missing = parts[inputs.size()];
        return Text(Message::NotOnTheList, {expected.path, missing.path.empty() ? missing.name : missing.path});
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            if (parts[i].path == parts[j].path) return Text(Message::ListedTwice, {parts[i].path});
    return {};
}

// A digest of the joined file checks a join only when the list is the whole series found from its
// first part, in order.
std::string NotTheWholeSeries(const ExpectedChecksum& expected, const std::vector<std::string>& inputs)
{
    const std::string& first = inputs.front();
    std::vector<std::string> series{first};
    if (IsFirstPart(first)) {
        std::vector<std::string> following = FollowingParts(first);
        series.insert(series.end(), following.begin(), following.end());
    }
    if (inputs.size() == series.size() &&
        std::equal(inputs.begin(), inputs.end(), series.begin(), [](const std::string& input, const std::string& part) {
            // A folder that folds case finds "X.002" as "x.002".
            return input == part || SameFile(input, part);
        }))
        return {};
    return Text(Message::NotTheWholeSeries, {first, expected.path});
}

// Reads the joined output back from its start and checks it against the checksum file: the whole
// file's digest, or for an SFV the CRC32 of each input's range (`lengths`: the bytes each input
// gave). A difference is put to the observer, who keeps the output or ends the run with
// ChecksumMismatch.
void Verify(const ExpectedChecksum& expected, const JoinRequest& request, int output,
            const std::vector<std::int64_t>& lengths, RunObserver& observer, JoinOutcome& outcome)
{
    observer.Checking();
    const ChunkCallback goOn = [&observer](std::size_t bytes) {
        observer.AdvanceProgress(static_cast<std::int32_t>(bytes));
        return !observer.StopRequested();
    };
    JoinChecksum check(expected);
    const std::optional<ChecksumMismatch> mismatch =
        CheckJoinedFile(check, output, request.output, request.inputs, lengths, goOn);
    if (!mismatch) {
        outcome.verified = expected.kind;
        return;
    }
    if (!observer.KeepDespiteMismatch(*mismatch)) throw *mismatch;
    outcome.mismatch = mismatch->what();
}

}  // namespace

JoinCheck PlanJoinCheck(const std::vector<std::string>& inputs, bool verify)
{
    JoinCheck plan;
    if (!verify || inputs.empty()) return plan;
    const std::string& first = inputs.front();
    // A list that starts with a later part ("x.002 x.001 x.003") meets the checksum file of its
    // series, which then says why it cannot check this list.
    const std::optional<std::string> seriesFirst = FirstPartOfSeries(first);
    bool ofTheSeries = false;  // found from the series' first part, not from the list's first file
    try {
        plan.expected = FindChecksumFile(first, SuggestJoinName(first).name);
        if (!plan.expected && seriesFirst) {
            plan.expected = FindChecksumFile(*seriesFirst, SuggestJoinName(*seriesFirst).name);
            ofTheSeries = true;
        }
    } catch (const ChecksumFileError& problem) {
        plan.reason = problem.what();
        return plan;
    }
    if (!plan.expected) return plan;
    if (!InfoOf(plan.expected->kind).list)
        plan.reason = SfvListDiffers(*plan.expected, inputs);
    else if (ofTheSeries)
        plan.reason = Text(Message::NotTheWholeSeries, {*seriesFirst, plan.expected->path});
    else
        plan.reason = NotTheWholeSeries(*plan.expected, inputs);
    if (!plan.reason.empty()) plan.expected.reset();
    return plan;
}

std::string JoinCheck::Unchecked() const
{
    return reason.empty() ? std::string() : Text(Message::Unchecked, {reason});
}

void JoinCheck::RefuseUnlessChecked(const std::vector<std::string>& inputs) const
{
    if (expected) return;
    std::string why = reason;
    if (why.empty() && !inputs.empty()) {
        const std::string& first = inputs.front();
        why = Text(Message::NoChecksumFile, {first, ExtractFilePath(first) + SuggestJoinName(first).name +
                                                        ChecksumFileSuffix(DigestKind::Sha256)});
    }
    throw Refusal(Text(Message::ChecksumRequired, {why}));
}

std::string JoinNote(const JoinOutcome& outcome)
{
    if (outcome.verified) return ChecksumMatchText(*outcome.verified);
    if (!outcome.mismatch.empty()) return outcome.mismatch;
    return outcome.checksumProblem;
}

namespace {

// A series listed from its first part, as the series search finds it (up to a missing part), and
// described by recovery files beside it: its damaged and missing parts rebuilt, and the whole
// series as it is then. None when the list is not such a series, or when nothing was rebuilt.
std::optional<std::vector<std::string>> RepairedSeries(const std::vector<std::string>& inputs, RunObserver& observer,
                                                       std::vector<std::string>& rebuilt)
{
    if (inputs.empty() || !IsFirstPart(inputs.front())) return std::nullopt;
    // Recovery files first: one listing of the folder, where the series search looks at each part.
    if (!par2::FindRecoverySet(inputs.front())) return std::nullopt;
    std::vector<std::string> found{inputs.front()};
    for (std::string& part : FindSeries(inputs.front()).following) found.push_back(std::move(part));
    if (found != inputs) return std::nullopt;
    rebuilt = par2::RepairSeries(inputs.front(), observer).rebuilt;
    if (rebuilt.empty()) return std::nullopt;
    std::vector<std::string> whole{inputs.front()};
    for (std::string& part : FindSeries(inputs.front()).following) whole.push_back(std::move(part));
    return whole;
}

JoinOutcome JoinListed(const JoinRequest& request, RunObserver& observer, const CopyOptions& options);

}  // namespace

std::string PhaseText(RunPhase phase)
{
    switch (phase) {
    case RunPhase::Copying:
        return {};
    case RunPhase::CheckingChecksum:
        return Text(Message::CheckingChecksum);
    case RunPhase::CheckingParts:
        return Text(Message::Par2CheckingParts);
    case RunPhase::Rebuilding:
        return Text(Message::Par2RebuildingParts);
    }
    return {};
}

std::string RebuiltNote(const JoinOutcome& outcome)
{
    return par2::RepairNote({outcome.rebuilt, {}});
}

JoinOutcome JoinFiles(const JoinRequest& request, RunObserver& observer, const CopyOptions& options)
{
    StopIfRequested(observer);
    // A checksum or recovery file of the series would be joined into the file.
    RefuseCompanionInputs(request.inputs);
    std::vector<std::string> rebuilt;
    if (std::optional<std::vector<std::string>> whole = RepairedSeries(request.inputs, observer, rebuilt)) {
        JoinRequest repaired = request;
        repaired.inputs = std::move(*whole);
        repaired.looks.clear();  // the series as it is now, rebuilt parts and all
        // The bar starts again for the join itself.
        observer.Expect(TotalSize(repaired.inputs));
        JoinOutcome outcome = JoinListed(repaired, observer, options);
        outcome.rebuilt = std::move(rebuilt);
        return outcome;
    }
    return JoinListed(request, observer, options);
}

namespace {

JoinOutcome JoinListed(const JoinRequest& request, RunObserver& observer, const CopyOptions& options)
{
    JoinOutcome outcome;
    RunLocks locks;
    // What killed runs left on these names is put right before the inputs are looked at.
    Recovery recovery;
    {
        std::vector<std::string> names = request.inputs;
        names.push_back(request.output);
        RecoverInterruptedRuns(names, locks, recovery);
        if (!recovery.said.empty()) observer.PutRight(recovery.said);
    }
    ByteCount joinedSize = 0;
    std::vector<FileIdentity> held;
    // The files the preparation looked at, unless putting right an earlier run renamed files
    // since: each is checked again as it is opened.
    const bool looked = request.looks.size() == request.inputs.size() && recovery.said.empty();
    if (looked) {
        held.reserve(request.looks.size());
        for (const FileLook& look : request.looks) held.push_back(look.identity);
        joinedSize = TotalSizeSeen(request.looks);
    } else {
        held = CheckRegularFiles(request.inputs, &joinedSize);
    }
    if (const std::optional<std::string> same =
            InputSameAsOutput(request.output, request.inputs, looked ? &request.looks : nullptr))
        throw SameFileError(Text(Message::OutputIsInput, {request.output, *same}));
    locks.HoldForReading(held, request.inputs);
    // A joined file larger than its folder's file system can hold is refused before anything is written.
    RefuseIfTooLargeForFolder(OversizedFile::JoinedFile, joinedSize, ExtractFilePath(request.output));
    const JoinCheck check = PlanJoinCheck(request.inputs, request.verify);
    outcome.checksumProblem = check.Unchecked();
    if (request.requireChecksum) check.RefuseUnlessChecked(request.inputs);
    // Inputs with lines of their own in their series' checksum file are read and checked against
    // them before anything is written: a damaged part is named, and nothing is joined.
    const PartCheckPlan inputsCheck = request.verify ? PlanJoinInputsCheck(request.inputs) : PartCheckPlan{};
    const ByteCount inputsCheckBytes = inputsCheck.BytesToRead();
    // A checked join reads its output back: the bar counts that too, and the check of the inputs.
    if (check.expected || inputsCheckBytes > 0)
        observer.Expect(
            SaturatingAdd(SaturatingAdd(joinedSize, inputsCheckBytes), check.expected ? joinedSize : ByteCount{0}));
    if (inputsCheckBytes > 0) RefuseDamagedInputs(inputsCheck.Run(observer));
    OutputSet outputs(locks);
    // A new output keeps the privacy of the first file it is made of.
    if (!request.inputs.empty()) outputs.SetNewFileMode(PermissionBitsOf(request.inputs.front()));
    outputs.Reserve(request.output);

    const ChunkDone report = Reporter(observer);
    const int fd = outputs.Create(0);
    std::int64_t outputOffset = 0;
    std::vector<std::int64_t> lengths;  // the bytes each input gave
    for (std::size_t i = 0; i < request.inputs.size(); ++i) {
        const std::string& input = request.inputs[i];
        StopIfRequested(observer);
        const SourceFile source(input);
        // The file opened is the one held, also when the name was given to another meanwhile.
        if (held[i] != source.identity()) locks.HoldForReading(source.identity(), source.path());
        std::int64_t sourceOffset = 0;
        lengths.push_back(CopyRange(source, sourceOffset, fd, request.output, outputOffset, std::nullopt, options,
                                    WritingBack(outputs, 0, outputOffset, report)));
        observer.StepIt();
    }
    StopIfRequested(observer);
    if (check.expected) Verify(*check.expected, request, fd, lengths, observer, outcome);
    StopIfRequested(observer);
    CommitInto(outputs, locks, recovery, outcome);
    return outcome;
}

}  // namespace

std::optional<std::string> InputSameAsOutput(const std::string& outputPath, const std::vector<std::string>& inputs,
                                             const std::vector<FileLook>* looks)
{
    const std::optional<FileIdentity> output = IdentityOf(outputPath);
    if (!output) return std::nullopt;
    const std::string folded = FoldedName(ExtractFileName(outputPath));
    const bool looked = looks != nullptr && looks->size() == inputs.size();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        if (looked ? (*looks)[i].identity == *output : IdentityOf(input) == output) return input;
        // Another spelling of the same name, where the folder folds case (FAT).
        if (FoldedName(ExtractFileName(input)) == folded && SameFile(outputPath, input)) return input;
    }
    return std::nullopt;
}

}  // namespace fragmetto
