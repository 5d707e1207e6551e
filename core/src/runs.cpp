#include "fragmetto/runs.h"

#include <sys/stat.h>

#include <unistd.h>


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

// Checks a join input by its name before anything is written: it exists, is no folder and is a
// regular file. Gives its identity.
FileIdentity CheckInput(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode))
            return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
        if (S_ISDIR(info.st_mode)) throw FileError(FileError::Operation::Open, path, std::make_error_code(std::errc::is_a_directory));
        throw NotARegularFile(path);
    }
    // The system's own reason: missing, no access to a folder on the way, a loop of links.
    return SourceFile(path).identity();
}

// Writes all of `text` at the start of the new output `fd`, named `path` in errors.
void WriteText(int fd, const std::string& path, const std::string& text)
{
    if (const std::error_code failure = WriteAllAt(fd, text, 0)) throw FileError(FileError::Operation::Write, path, failure);
}

}  // namespace

SplitOutcome SplitFile(const SplitRequest& request, RunObserver& observer, const CopyOptions& options)
{
    StopIfRequested(observer);
    // Parts named after a process's descriptor would be written beside it (into /dev).
    if (PassesThroughDescriptorLinks(request.source)) throw Refusal(Text(Message::DescriptorPath, {request.source}));
    RunLocks locks;
    const SourceFile source(request.source);
    locks.HoldForReading(source.identity(), source.path());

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
        const ChunkCallback goOn = [&observer](std::size_t) { return !observer.StopRequested(); };
        const std::string digest = HashFile(source.fd(), source.path(), DigestKind::Sha256, goOn);
        WriteText(outputs.Create(checksumIndex), outcome.checksum, ChecksumLine(digest, ExtractFileName(request.source)));
        outputs.Close(checksumIndex);
    }
    StopIfRequested(observer);
    outputs.Commit();
    outcome.locksOff = locks.LocksOff();
    return outcome;
}

namespace {

// Checks the joined bytes against the checksum file; throws ChecksumMismatch when they differ.
// An SFV that does not list every input cannot check the join: its problem goes into `outcome`.
void Verify(const ExpectedChecksum& expected, const JoinRequest& request, int output, RunObserver& observer, JoinOutcome& outcome)
{
    const ChunkCallback goOn = [&observer](std::size_t) { return !observer.StopRequested(); };
    if (expected.kind != DigestKind::Crc32) {
        if (HashFile(output, request.output, expected.kind, goOn) != expected.digest)
            throw ChecksumMismatch(expected.kind, request.output, expected.path);
        outcome.verified = expected.kind;
        return;
    }
    for (const std::string& input : request.inputs) {
        if (!expected.PartCrc(input)) {
            outcome.checksumProblem =
                Text(Message::Unchecked, {ChecksumFileError(ChecksumFileError::Problem::NoEntry, expected.path,
                                                            ExtractFileName(input), DigestKind::Crc32)
                                              .what()});
            return;
        }
    }
    for (const std::string& input : request.inputs) {
        const SourceFile part(input);
        if (HashFile(part.fd(), input, DigestKind::Crc32, goOn) != *expected.PartCrc(input))
            throw ChecksumMismatch(DigestKind::Crc32, input, expected.path);
    }
    outcome.verified = DigestKind::Crc32;
}

// The checksum file of the series that starts with `first`, or the message of one that cannot serve.
std::optional<ExpectedChecksum> ChecksumOf(const std::string& first, JoinOutcome& outcome)
{
    try {
        return FindChecksumFile(first, SuggestJoinName(first).name);
    } catch (const ChecksumFileError& problem) {
        outcome.checksumProblem = Text(Message::Unchecked, {problem.what()});
        return std::nullopt;
    }
}

}  // namespace

std::string JoinNote(const JoinOutcome& outcome)
{
    if (outcome.verified) return ChecksumMatchText(*outcome.verified);
    return outcome.checksumProblem;
}

JoinOutcome JoinFiles(const JoinRequest& request, RunObserver& observer, const CopyOptions& options)
{
    StopIfRequested(observer);
    JoinOutcome outcome;
    RunLocks locks;
    std::vector<FileIdentity> held;
    held.reserve(request.inputs.size());
    for (const std::string& input : request.inputs) held.push_back(CheckInput(input));
    if (const std::optional<std::string> same = InputSameAsOutput(request.output, request.inputs))
        throw SameFileError(Text(Message::OutputIsInput, {request.output, *same}));
    for (std::size_t i = 0; i < request.inputs.size(); ++i) locks.HoldForReading(held[i], request.inputs[i]);
    OutputSet outputs(locks);
    outputs.Reserve(request.output);

    const ChunkDone report = Reporter(observer);
    const int fd = outputs.Create(0);
    std::int64_t outputOffset = 0;
    for (std::size_t i = 0; i < request.inputs.size(); ++i) {
        const std::string& input = request.inputs[i];
        StopIfRequested(observer);
        const SourceFile source(input);
        // The file opened is the one held, also when the name was given to another meanwhile.
        if (held[i] != source.identity()) locks.HoldForReading(source.identity(), source.path());
        std::int64_t sourceOffset = 0;
        CopyRange(source, sourceOffset, fd, request.output, outputOffset, std::nullopt, options,
                  WritingBack(outputs, 0, outputOffset, report));
        observer.StepIt();
    }
    StopIfRequested(observer);
    if (request.verify && !request.inputs.empty()) {
        if (const std::optional<ExpectedChecksum> expected = ChecksumOf(request.inputs.front(), outcome))
            Verify(*expected, request, fd, observer, outcome);
    }
    StopIfRequested(observer);
    outputs.Commit();
    outcome.locksOff = locks.LocksOff();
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
