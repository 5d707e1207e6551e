#include "fragmetto/streams.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "fragmetto/checks.h"
#include "fragmetto/checksum.h"
#include "fragmetto/companions.h"
#include "fragmetto/filesystemlimit.h"
#include "fragmetto/journal.h"
#include "fragmetto/locks.h"
#include "fragmetto/messages.h"
#include "fragmetto/names.h"
#include "fragmetto/outputs.h"
#include "fragmetto/partcheck.h"
#include "fragmetto/partnames.h"
#include "fragmetto/plan.h"

namespace fragmetto {
namespace {

// A stream is read and written through a buffer of this size: a pipe gives at most 64 KiB a
// read, a redirected file as much as is asked; 1 MiB keeps the calls few and stays in the caches.
constexpr std::size_t kStreamBufferSize = std::size_t{1} << 20;

// How long a wait for input goes without a look at a stop request.
constexpr int kStopLookMs = 250;

void StopIfRequested(RunObserver& observer)
{
    if (observer.StopRequested()) throw RunStopped();
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd)
{
    const ErrorOr<struct stat> info = StatusOf(fd);
    if (!info || !S_ISREG(info->st_mode)) return std::nullopt;
    return IdentityOf(*info);
}

// Waits until `fd` has something to read (or its end, or an error, which the read then meets).
void AwaitInput(int fd, RunObserver& observer)
{
    for (;;) {
        StopIfRequested(observer);
        pollfd polled{fd, POLLIN, 0};
        const int ready = ::poll(&polled, 1, kStopLookMs);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return;
    }
}

// Reads what the input has, up to `size` bytes: 0 at its end.
std::size_t ReadSome(int fd, const std::string& name, char* buffer, std::size_t size, RunObserver& observer)
{
    for (;;) {
        AwaitInput(fd, observer);
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR && errno != EAGAIN) throw FileError(FileError::Operation::Read, name, LastError());
    }
}

// The parts of a split from a stream, begun one by one as the bytes arrive.
class StreamParts {
public:
    StreamParts(const StreamSplitRequest& request, OutputSet& outputs, std::optional<FileIdentity> input,
                StreamSplitOutcome& outcome)
        : request_(request),
          outputs_(outputs),
          input_(input),
          inputPath_(input ? PathOfDescriptor(request.input) : std::nullopt),
          outcome_(outcome)
    {
    }

    // A file given as the input (`< x.002`) is never replaced nor removed by the run: the same
    // file, or the same name in a folder that folds case.
    void RefuseIfInput(const std::string& path) const
    {
        if (input_ && (IdentityOf(path) == input_ || (inputPath_ && SameFile(path, *inputPath_))))
            throw SameFileError(Text(Message::PartIsSource, {path, request_.inputName}));
    }

    // Writes `bytes` at the end of the parts, beginning new parts where the last one is full.
    void Write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            if (fd_ < 0) Begin();
            const auto room =
                static_cast<std::size_t>(std::min<ByteCount>(request_.partSize - filled_, ByteCount{1} << 30));
            const std::string_view piece = bytes.substr(0, std::min(room, bytes.size()));
            if (const std::error_code failure = WriteAll(fd_, piece))
                throw FileError(FileError::Operation::Write, outputs_.path(index_), failure);
            outputs_.StartWriteBack(index_, filled_, static_cast<long long>(piece.size()));
            filled_ += static_cast<ByteCount>(piece.size());
            bytes.remove_prefix(piece.size());
            if (filled_ == request_.partSize) Finish();
        }
    }

    // Takes `path` as one more output of the run; notes whether it replaces a file.
    std::size_t Reserve(const std::string& path)
    {
        const bool free = NameIsFree(path);
        if (!free) RefuseIfInput(path);
        const std::size_t index = outputs_.Reserve(path, free);
        if (!free) outcome_.replaced.push_back(path);
        return index;
    }

    // The part being written is complete: its descriptor is closed, as a split of a file closes
    // each part, so that a run holds a handful of descriptors whatever its number of parts. The
    // commit opens it again by name to flush it.
    void Finish()
    {
        if (fd_ < 0) return;
        outputs_.Close(index_);
        fd_ = -1;
    }

private:
    void Begin()
    {
        const int number = static_cast<int>(outcome_.parts.size()) + 1;
        if (number > kMaxParts) throw Refusal(Text(Message::StreamTooLong, {ExactByteText(request_.partSize)}));
        std::string path = SplitPartName(request_.folder, request_.name, number);
        index_ = Reserve(path);
        fd_ = outputs_.Create(index_);
        filled_ = 0;
        outcome_.parts.push_back(std::move(path));
    }

    const StreamSplitRequest& request_;
    OutputSet& outputs_;
    std::optional<FileIdentity> input_;
    std::optional<std::string> inputPath_;  // the path the input was opened by, where the system tells
    StreamSplitOutcome& outcome_;
    std::size_t index_ = 0;
    int fd_ = -1;
    ByteCount filled_ = 0;
};

}  // namespace

StreamSplitOutcome SplitStream(const StreamSplitRequest& request, RunObserver& observer, const CopyOptions& options)
{
    StopIfRequested(observer);
    StreamSplitOutcome outcome;
    RunLocks locks;
    // What killed runs left on these names is put right first (the journal of a split is named
    // after its first part).
    Recovery recovery;
    RecoverInterruptedRuns({SplitPartName(request.folder, request.name, 1),
                            request.folder + request.name + ChecksumFileSuffix(DigestKind::Sha256)},
                           locks, recovery);
    if (!recovery.said.empty()) observer.PutRight(recovery.said);
    // A file given as the input (`< film.avi`) is held as a split holds its source.
    const std::optional<FileIdentity> input = IdentityOfDescriptor(request.input);
    if (input) locks.HoldForReading(*input, request.inputName);
    // Parts larger than the folder's file system holds (FAT32) are refused before a byte is read.
    RefuseIfTooLargeForFolder(OversizedFile::Part, request.partSize, request.folder);
    OutputSet outputs(locks);
    // New parts keep the privacy of a file given as the input; a pipe's give the umask's.
    outputs.SetNewFileMode(PermissionBitsOf(request.input));
    StreamParts parts(request, outputs, input, outcome);
    std::optional<Digest> digest;
    if (request.writeChecksum) digest.emplace(DigestKind::Sha256);
    // The digest of the part being filled, and those of the parts before it.
    std::optional<Digest> partDigest;
    if (request.writeChecksum) partDigest.emplace(DigestKind::Sha256);
    std::vector<std::string> partHexes;
    ByteCount partFilled = 0;

    const std::size_t size = std::clamp<std::size_t>(options.chunk, 1, kStreamBufferSize);
    PageBuffer buffer(size);
    for (;;) {
        const std::size_t got = ReadSome(request.input, request.inputName, buffer.data(), size, observer);
        if (got == 0) break;
        if (digest) {
            digest->Update(buffer.data(), got);
            // The parts' ranges, cut where the parts are.
            for (std::size_t used = 0; used < got;) {
                if (partFilled == request.partSize) {
                    partHexes.push_back(partDigest->HexFinal());
                    partFilled = 0;
                }
                const auto piece = static_cast<std::size_t>(
                    std::min<ByteCount>(request.partSize - partFilled, static_cast<ByteCount>(got - used)));
                partDigest->Update(buffer.data() + used, piece);
                used += piece;
                partFilled += static_cast<ByteCount>(piece);
            }
        }
        parts.Write(std::string_view(buffer.data(), got));
        outcome.bytes += static_cast<ByteCount>(got);
        observer.AdvanceProgress(static_cast<std::int32_t>(got));
        StopIfRequested(observer);
    }
    if (outcome.parts.empty()) throw Refusal(Text(Message::StreamEmpty));
    parts.Finish();

    if (digest) {
        outcome.checksum = request.folder + request.name + ChecksumFileSuffix(DigestKind::Sha256);
        const std::size_t index = parts.Reserve(outcome.checksum);
        partHexes.push_back(partDigest->HexFinal());
        const std::string line = SeriesChecksumText(digest->HexFinal(), request.name, partHexes);
        if (const std::error_code failure = WriteAllAt(outputs.Create(index), line, 0))
            throw FileError(FileError::Operation::Write, outcome.checksum, failure);
        outputs.Close(index);
    }
    // The parts of an earlier, longer series that a search from part 1 would still find.
    for (int number = static_cast<int>(outcome.parts.size()) + 1;; ++number) {
        std::string name = SplitPartName(request.folder, request.name, number);
        if (!FileExists(name)) break;
        parts.RefuseIfInput(name);
        outputs.ReserveRemoval(name);
        outcome.removed.push_back(std::move(name));
    }
    StopIfRequested(observer);
    CommitInto(outputs, locks, recovery, outcome);
    return outcome;
}

namespace {

// What a join into a stream checks its bytes against, as they pass: the checksum file that checks
// this list (PlanJoinCheck, the rules of a join into a file).
class StreamCheck {
public:
    StreamCheck(const StreamJoinRequest& request, JoinOutcome& outcome) : outcome_(outcome)
    {
        JoinCheck check = PlanJoinCheck(request.inputs, request.verify);
        outcome_.checksumProblem = check.Unchecked();
        if (request.requireChecksum) check.RefuseUnlessChecked(request.inputs);
        if (check.expected) checksum_.emplace(std::move(*check.expected));
    }

    void Update(const char* bytes, std::size_t size)
    {
        if (checksum_) checksum_->Update(bytes, size);
    }

    // Input `index` has been written whole: an SFV checks it now (its parts are the list, in
    // order).
    void InputDone(std::size_t index, const std::string& input)
    {
        if (!checksum_) return;
        if (std::optional<ChecksumMismatch> mismatch = checksum_->InputDone(index, input)) throw *mismatch;
    }

    // Every input has been written: a digest of the whole is checked now.
    void JoinDone(const std::string& outputName)
    {
        if (!checksum_) return;
        if (std::optional<ChecksumMismatch> mismatch = checksum_->Done(outputName)) throw *mismatch;
        outcome_.verified = checksum_->expected().kind;
    }

private:
    JoinOutcome& outcome_;
    std::optional<JoinChecksum> checksum_;
};

}  // namespace

JoinOutcome JoinToStream(const StreamJoinRequest& request, RunObserver& observer, const CopyOptions& options)
{
    StopIfRequested(observer);
    RefuseCompanionInputs(request.inputs);
    JoinOutcome outcome;
    RunLocks locks;
    Recovery recovery;
    RecoverInterruptedRuns(request.inputs, locks, recovery);
    if (!recovery.said.empty()) observer.PutRight(recovery.said);
    outcome.recovered = std::move(recovery.said);
    outcome.removedTemporaries = std::move(recovery.removed);
    const std::vector<FileIdentity> held = CheckRegularFiles(request.inputs);
    if (const std::optional<FileIdentity> output = IdentityOfDescriptor(request.output)) {
        const std::optional<std::string> outputPath = PathOfDescriptor(request.output);
        for (std::size_t i = 0; i < held.size(); ++i)
            if (held[i] == *output || (outputPath && SameFile(*outputPath, request.inputs[i])))
                throw SameFileError(Text(Message::OutputIsInput, {request.outputName, request.inputs[i]}));
    }
    locks.HoldForReading(held, request.inputs);
    StreamCheck check(request, outcome);
    // Inputs with lines of their own are checked before the first byte goes out.
    if (request.verify) {
        const PartCheckPlan inputsCheck = PlanJoinInputsCheck(request.inputs);
        if (const ByteCount bytes = inputsCheck.BytesToRead(); bytes > 0) {
            observer.Expect(SaturatingAdd(bytes, TotalSize(request.inputs)));
            RefuseDamagedInputs(inputsCheck.Run(observer));
        }
    }

    const std::size_t size = std::clamp<std::size_t>(options.chunk, 1, kStreamBufferSize);
    PageBuffer buffer(size);
    for (std::size_t index = 0; index < request.inputs.size(); ++index) {
        const std::string& input = request.inputs[index];
        StopIfRequested(observer);
        const SourceFile source(input);
        // The file opened is the one held, also when the name was given to another meanwhile.
        if (std::find(held.begin(), held.end(), source.identity()) == held.end())
            locks.HoldForReading(source.identity(), source.path());
        for (off_t offset = 0;;) {
            const ErrorOr<std::size_t> got = ReadAt(source.fd(), buffer.data(), size, offset);
            if (!got) throw FileError(FileError::Operation::Read, input, got.error());
            if (*got == 0) break;
            const std::size_t bytes = *got;
            check.Update(buffer.data(), bytes);
            if (const std::error_code failure = WriteAll(request.output, std::string_view(buffer.data(), bytes)))
                throw FileError(FileError::Operation::Write, request.outputName, failure);
            offset += static_cast<off_t>(bytes);
            observer.AdvanceProgress(static_cast<std::int32_t>(bytes));
            StopIfRequested(observer);
            if (bytes < size) break;  // the end of the file
        }
        check.InputDone(index, input);
        observer.StepIt();
    }
    check.JoinDone(request.outputName);
    outcome.locksOff = locks.LocksOff();
    return outcome;
}

}  // namespace fragmetto
