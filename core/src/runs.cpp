#include "fragmetto/runs.h"

#include <unistd.h>

#include <algorithm>

#include "fragmetto/checks.h"
#include "fragmetto/filesystemlimit.h"
#include "fragmetto/journal.h"
#include "fragmetto/locks.h"
#include "fragmetto/messages.h"
#include "fragmetto/outputs.h"
#include "fragmetto/partnames.h"

namespace fragmetto {
namespace {

void StopIfRequested(RunObserver& observer)
{
    if (observer.StopRequested()) throw RunStopped();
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
    }
    const SourceFile source(request.source);
    locks.HoldForReading(source.identity(), source.path());

    // A split that writes a checksum reads its source twice: the bar counts both.
    if (request.writeChecksum) observer.Expect(SaturatingAdd(source.CurrentSize(), source.CurrentSize()));
    SplitOutcome outcome;
    std::vector<bool> free;
    for (int number = 1; number <= request.count; ++number) {
        std::string name = SplitPartName(request.folder, request.source, number);
        free.push_back(NameIsFree(name));
        if (!free.back() && IdentityOf(name) == source.identity())
            throw SameFileError(Text(Message::PartIsSource, {name, request.source}));
        outcome.parts.push_back(std::move(name));
    }
    if (request.writeChecksum) {
        outcome.checksum = request.folder + ExtractFileName(request.source) + ChecksumFileSuffix(DigestKind::Sha256);
        if (IdentityOf(outcome.checksum) == source.identity())
            throw SameFileError(Text(Message::ChecksumFileIsSource, {outcome.checksum, request.source}));
    }
    // A plan whose largest part the folder's file system cannot hold (FAT32: 4 GiB - 1 B) is
    // refused before anything is written.
    RefuseIfTooLargeForFolder(OversizedFile::Part,
                              LargestSplitPart(source.CurrentSize(), request.count, request.partSize), request.folder);
    OutputSet outputs(locks);
    // The names of all the parts with one lock, then each file that has one of them.
    locks.HoldPartsForWriting(request.folder, ExtractFileName(request.source), 1, request.count);
    for (std::size_t i = 0; i < outcome.parts.size(); ++i) outputs.Reserve(outcome.parts[i], free[i], true);
    const std::size_t checksumIndex = request.writeChecksum ? outputs.Reserve(outcome.checksum) : 0;
    // The parts of an earlier, longer series that a search from part 1 would still find.
    for (int number = request.count + 1;; ++number) {
        std::string name = SplitPartName(request.folder, request.source, number);
        if (!FileExists(name)) break;
        outputs.ReserveRemoval(name);
        outcome.removed.push_back(std::move(name));
    }

    const ChunkDone report = Reporter(observer);
    std::int64_t sourceOffset = 0;
    for (int number = 1; number <= request.count; ++number) {
        StopIfRequested(observer);
        const auto index = static_cast<std::size_t>(number - 1);
        const int fd = outputs.Create(index);
        std::int64_t outputOffset = 0;
        // Parts 1 to count - 1 take the part size each; the last one everything that is left.
        const std::optional<std::int64_t> length =
            number < request.count ? std::optional<std::int64_t>(request.partSize) : std::nullopt;
        CopyRange(source, sourceOffset, fd, outputs.path(index), outputOffset, length, options,
                  WritingBack(outputs, index, outputOffset, report));
        // A run holds a handful of descriptors whatever its number of parts.
        outputs.Close(index);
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
        const std::string digest = HashFile(source.fd(), source.path(), DigestKind::Sha256, goOn);
        WriteText(outputs.Create(checksumIndex), outcome.checksum,
                  ChecksumLine(digest, ExtractFileName(request.source)));
        outputs.Close(checksumIndex);
    }
    StopIfRequested(observer);
    outputs.Commit();
    outcome.locksOff = locks.LocksOff();
    recovery.Add(outputs.said(), outputs.removedTemporaries());
    outcome.recovered = std::move(recovery.said);
    outcome.removedTemporaries = std::move(recovery.removed);
    return outcome;
}

namespace {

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
    if (inputs == series) return {};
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
    std::optional<ChecksumMismatch> mismatch;
    if (expected.kind != DigestKind::Crc32) {
        if (HashFile(output, request.output, expected.kind, goOn) != expected.digest)
            mismatch.emplace(expected.kind, request.output, expected.path);
    } else {
        const PageBuffer buffer(kChunkSize);
        off_t offset = 0;
        for (std::size_t i = 0; i < lengths.size() && !mismatch; ++i) {
            Digest crc(DigestKind::Crc32);
            for (std::int64_t left = lengths[i]; left > 0;) {
                const auto want =
                    static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
                const ssize_t n = RetryOnInterrupt([&] { return ::pread(output, buffer.data(), want, offset); });
                if (n < 0) throw FileError(FileError::Operation::Read, request.output, LastError());
                if (n == 0) break;
                crc.Update(buffer.data(), static_cast<std::size_t>(n));
                offset += n;
                left -= n;
                if (!goOn(static_cast<std::size_t>(n))) throw RunStopped();
            }
            if (crc.HexFinal() != expected.parts[i].crc)
                mismatch.emplace(DigestKind::Crc32, request.inputs[i], expected.path);
        }
    }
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
    try {
        plan.expected = FindChecksumFile(first, SuggestJoinName(first).name);
    } catch (const ChecksumFileError& problem) {
        plan.reason = problem.what();
        return plan;
    }
    if (!plan.expected) return plan;
    plan.reason = plan.expected->kind == DigestKind::Crc32 ? SfvListDiffers(*plan.expected, inputs)
                                                           : NotTheWholeSeries(*plan.expected, inputs);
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

JoinOutcome JoinFiles(const JoinRequest& request, RunObserver& observer, const CopyOptions& options)
{
    StopIfRequested(observer);
    JoinOutcome outcome;
    RunLocks locks;
    // What killed runs left on these names is put right before the inputs are looked at.
    Recovery recovery;
    {
        std::vector<std::string> names = request.inputs;
        names.push_back(request.output);
        RecoverInterruptedRuns(names, locks, recovery);
    }
    const std::vector<FileIdentity> held = CheckRegularFiles(request.inputs);
    if (const std::optional<std::string> same = InputSameAsOutput(request.output, request.inputs))
        throw SameFileError(Text(Message::OutputIsInput, {request.output, *same}));
    for (std::size_t i = 0; i < request.inputs.size(); ++i) locks.HoldForReading(held[i], request.inputs[i]);
    // A joined file larger than its folder's file system can hold is refused before anything is written.
    const ByteCount joinedSize = TotalSize(request.inputs);
    RefuseIfTooLargeForFolder(OversizedFile::JoinedFile, joinedSize, ExtractFilePath(request.output));
    const JoinCheck check = PlanJoinCheck(request.inputs, request.verify);
    outcome.checksumProblem = check.Unchecked();
    if (request.requireChecksum) check.RefuseUnlessChecked(request.inputs);
    // A checked join reads its output back: the bar counts that too.
    if (check.expected) observer.Expect(SaturatingAdd(joinedSize, joinedSize));
    OutputSet outputs(locks);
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
    outputs.Commit();
    outcome.locksOff = locks.LocksOff();
    recovery.Add(outputs.said(), outputs.removedTemporaries());
    outcome.recovered = std::move(recovery.said);
    outcome.removedTemporaries = std::move(recovery.removed);
    return outcome;
}

std::optional<std::string> InputSameAsOutput(const std::string& outputPath, const std::vector<std::string>& inputs)
{
    const std::optional<FileIdentity> output = IdentityOf(outputPath);
    if (!output) return std::nullopt;
    for (const std::string& input : inputs)
        if (IdentityOf(input) == output) return input;
    return std::nullopt;
}

}  // namespace fragmetto
