#include "fragmetto/prepare.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "fragmetto/checksum.h"
#include "fragmetto/errors.h"
#include "fragmetto/file.h"
#include "fragmetto/messages.h"
#include "fragmetto/par2.h"
#include "fragmetto/partnames.h"
#include "fragmetto/paths.h"
#include "fragmetto/plan.h"
#include "fragmetto/sizes.h"

namespace fragmetto {

namespace {

RunRefusal Refused(RefusalKind kind, std::string message)
{
    RunRefusal refusal;
    refusal.kind = kind;
    refusal.message = std::move(message);
    return refusal;
}

// The folder a run writes into, as its messages name it: "./" for the current one.
std::string ShownFolder(const std::string& folder)
{
    return folder.empty() ? std::string("./") : folder;
}

// The file to split, as the splitting tab accepts it: an existing regular file that is not empty.
// Its size in `size`; the refusal otherwise, with the system's reason where it gave one.
std::optional<RunRefusal> ExamineSource(const std::string& path, Speaker speaker, ByteCount& size)
{
    size = 0;
    switch (KindOf(path)) {
    case NameKind::RegularFile:
        break;
    case NameKind::Folder:
        return Refused(
            RefusalKind::Source,
            WithFullStop(
                FileError(FileError::Operation::Open, path, std::make_error_code(std::errc::is_a_directory)).what()));
    case NameKind::Other:
        return Refused(RefusalKind::Source, NotARegularFile(path).what());
    case NameKind::Missing:
        try {
            const SourceFile open(path);  // throws with the system's reason
        } catch (const Refusal& refusal) {
            return Refused(RefusalKind::Source, refusal.what());
        } catch (const std::exception& error) {
            return Refused(RefusalKind::Source, WithFullStop(error.what()));
        }
        break;
    }
    if (const std::optional<std::string> problem = SplitSourceProblem(path, size)) {
        const bool empty = size == 0 && KindOf(path) == NameKind::RegularFile;
        return Refused(RefusalKind::Source,
                       empty && speaker == Speaker::CommandLine ? Text(Message::CliEmptySource, {path}) : *problem);
    }
    return std::nullopt;
}

// The output folder's file-system limit, asked once whatever needs it.
class FolderLimit {
public:
    explicit FolderLimit(std::string folder) : folder_(std::move(folder)) {}
    const std::optional<FileSizeLimit>& Get()
    {
        if (!asked_) limit_ = LargestFileIn(folder_);
        asked_ = true;
        return limit_;
    }

private:
    std::string folder_;
    bool asked_ = false;
    std::optional<FileSizeLimit> limit_;
};

RunRefusal FitWithoutLimit(const std::string& folder)
{
    return Refused(RefusalKind::FitWithoutLimit, Text(Message::CliFitWithoutLimit, {ShownFolder(folder)}));
}

// The plan asked for a file of `size` bytes: the count and the size of every part but the last.
std::optional<RunRefusal> PlanParts(const SplitAsk& ask, ByteCount size, FolderLimit& limit, SplitRequest& request)
{
    const PlanRequest& plan = ask.plan;
    switch (plan.by) {
    case PlanRequest::By::Count:
        if (plan.count > size)
            return Refused(
                RefusalKind::CountAboveSize,
                Text(Message::CliCountAboveSize, {std::to_string(plan.count), ask.source, std::to_string(size)}));
        request.count = plan.count;
        request.partSize = PartSizeForCount(size, plan.count);
        return std::nullopt;
    case PlanRequest::By::Exact:
        request.count = plan.count;
        request.partSize = plan.size;
        return std::nullopt;
    case PlanRequest::By::MaximumSize:
    case PlanRequest::By::LargestThatFits:
        break;
    }
    ByteCount largest = plan.size;
    if (plan.by == PlanRequest::By::LargestThatFits) {
        if (!limit.Get()) return FitWithoutLimit(ask.folder);
        largest = limit.Get()->bytes;
    }
    const MaximumSizePlan bySize = PlanForMaximumSize(size, largest);
    if (bySize.count == 0)
        return Refused(
            RefusalKind::TooManyParts,
            Text(Message::CliTooManyParts, {plan.sizeText, std::to_string(largest), std::to_string(bySize.needed),
                                            std::to_string(bySize.smallest)}));
    request.count = bySize.count;
    request.partSize = bySize.partSize;
    return std::nullopt;
}

// The free space of the folder `target` writes into, and the refusal when it is short.
std::optional<RunRefusal> CheckSpace(const std::string& target, ByteCount needed, RunKind kind, Speaker speaker,
                                     const FreeSpaceQuery& freeSpace, SpaceNeed& space)
{
    // A target through a process's descriptors is refused with that reason first.
    if (const std::optional<std::string> problem = TargetPathProblem(target, kind))
        return Refused(RefusalKind::DescriptorPath, *problem);
    space.folder = FreeSpaceFolder(target, kind);
    space.needed = needed;
    space.free = freeSpace ? freeSpace(space.folder) : FreeSpace(space.folder);
    const std::optional<std::string> text = speaker == Speaker::Window
                                                ? FreeSpaceWarning(space.free, needed, kind)
                                                : FreeSpaceRefusal(space.folder, space.free, needed, kind);
    if (!text) return std::nullopt;
    RunRefusal refusal = Refused(RefusalKind::NotEnoughSpace, *text);
    refusal.space = space;
    return refusal;
}

}  // namespace

std::optional<RunRefusal> CheckFreeSpace(const std::string& target, ByteCount needed, RunKind kind, Speaker speaker,
                                         const FreeSpaceQuery& freeSpace)
{
    SpaceNeed space;
    return CheckSpace(target, needed, kind, speaker, freeSpace, space);
}

std::optional<RunRefusal> CheckOutputFolder(const std::string& folder)
{
    if (!folder.empty() && StatusOf(folder).error() == std::errc::no_such_file_or_directory)
        return Refused(RefusalKind::FolderMissing, Text(Message::CliFolderMissing, {folder}));
    return std::nullopt;
}

namespace {

// A file system whose copy_file_range shares blocks between files (remap_file_range).
bool SharesBlocks(const SharingFacts& facts)
{
    constexpr std::uint32_t kXfs = 0x58465342;
    constexpr std::uint32_t kBtrfs = 0x9123683E;
    return facts.sameFileSystem && facts.blockSize > 0 && (facts.statfsType == kXfs || facts.statfsType == kBtrfs);
}

}  // namespace

SharingFacts SharingBetween(const std::vector<std::string>& files, const std::string& folder)
{
    SharingFacts facts;
    const std::string path = folder.empty() ? std::string(".") : folder;
    const ErrorOr<struct stat> target = StatusOf(path);
    struct statfs system {};
    if (!target || ::statfs(path.c_str(), &system) != 0) return facts;
    facts.statfsType = static_cast<std::uint32_t>(system.f_type);
    facts.blockSize = static_cast<ByteCount>(system.f_bsize);
    // Only a file system that shares blocks asks where the files are.
    if (!SharesBlocks({true, facts.statfsType, facts.blockSize})) return facts;
    facts.sameFileSystem = !files.empty();
    for (const std::string& file : files) {
        const ErrorOr<struct stat> info = StatusOf(file);
        if (!info || info->st_dev != target->st_dev) facts.sameFileSystem = false;
    }
    return facts;
}

ByteCount NewBytesOfSplit(ByteCount sourceSize, int count, ByteCount partSize, const SharingFacts& facts)
{
    if (!SharesBlocks(facts)) return sourceSize;
    // Every part but the last starts and ends on a block; the last one ends where the source does.
    return count <= 1 || partSize % facts.blockSize == 0 ? 0 : sourceSize;
}

ByteCount NewBytesOfJoin(const std::vector<ByteCount>& sizes, ByteCount total, const SharingFacts& facts)
{
    if (!SharesBlocks(facts)) return total;
    // Each input lands where the ones before it end: on a block while they are whole blocks.
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        if (sizes[i] % facts.blockSize != 0) return total;
    return 0;
}

std::optional<RunRefusal> LargestPartIn(const std::string& folder, ByteCount& bytes)
{
    const std::optional<FileSizeLimit> limit = LargestFileIn(folder);
    if (!limit) return FitWithoutLimit(folder);
    bytes = limit->bytes;
    return std::nullopt;
}

std::optional<RunRefusal> CheckOutputIsNoInput(const std::string& output, const std::vector<std::string>& inputs,
                                               const std::vector<FileLook>* looks)
{
    if (const std::optional<std::string> same = OutputIsInputProblem(output, inputs, looks))
        return Refused(RefusalKind::OutputIsInput, *same);
    return std::nullopt;
}

Preparation<PreparedSplit> PrepareSplit(const SplitAsk& ask)
{
    Preparation<PreparedSplit> answer;
    PreparedSplit run;
    ByteCount size = 0;
    if (ask.sourceSize) {
        size = *ask.sourceSize;
    } else if ((answer.refusal = ExamineSource(ask.source, ask.speaker, size))) {
        return answer;
    }
    if ((answer.refusal = CheckOutputFolder(ask.folder))) return answer;

    SplitRequest& request = run.request;
    request.source = ask.source;
    request.folder = ask.folder;
    request.writeChecksum = ask.writeChecksum;
    request.recoveryPercent = ask.recoveryPercent;
    request.recoveryBytes = ask.recoveryBytes;
    FolderLimit limit(ask.folder);
    if ((answer.refusal = PlanParts(ask, size, limit, request))) return answer;
    run.sourceSize = size;
    const ByteCount beforeLast = static_cast<ByteCount>(request.count - 1) * request.partSize;
    run.lastPart = size > beforeLast ? size - beforeLast : 0;

    // The parts the kernel shares with the source take no new space.
    const ByteCount needed =
        NewBytesOfSplit(size, request.count, request.partSize, SharingBetween({ask.source}, ask.folder));
    if ((answer.refusal = CheckSpace(ask.folder.empty() ? "." : ask.folder, needed, RunKind::Split, ask.speaker,
                                     ask.freeSpace, run.space)))
        return answer;
    // A plan whose largest part the folder's file system cannot hold (FAT32: 4 GiB - 1 B).
    run.limit = limit.Get();
    const ByteCount largestPart = LargestSplitPart(size, request.count, request.partSize);
    if (run.limit && largestPart > run.limit->bytes) {
        std::string text = FileTooLargeText(OversizedFile::Part, largestPart, *run.limit, ShownFolder(ask.folder));
        if (ask.speaker == Speaker::CommandLine)
            text += "\n" + Text(Message::CliSizeThatFits, {std::to_string(run.limit->bytes)});
        RunRefusal refusal = Refused(RefusalKind::TooLargeForFolder, std::move(text));
        refusal.oversized = OversizedFile::Part;
        refusal.limit = run.limit;
        answer.refusal = std::move(refusal);
        return answer;
    }

    // What the run will write, replace and remove, seen before it does.
    for (int number = 1; number <= request.count; ++number)
        run.outputs.push_back(SplitPartName(ask.folder, ask.source, number));
    if (ask.writeChecksum)
        run.outputs.push_back(ask.folder + ExtractFileName(ask.source) + ChecksumFileSuffix(DigestKind::Sha256));
    for (int number = request.count + 1;; ++number) {
        std::string name = SplitPartName(ask.folder, ask.source, number);
        if (!FileExists(name)) break;
        run.removes.push_back(std::move(name));
    }
    if (request.WritesRecovery()) {
        const std::string name = ExtractFileName(ask.source);
        for (const std::string& file : FolderFiles(ShownFolder(ask.folder))) {
            const std::string found = ExtractFileName(file);
            if (found == name + ".par2" || found.rfind(name + ".vol", 0) == 0)
                run.recoveryBefore.push_back(ask.folder + found);
        }
    }
    answer.run = std::move(run);
    return answer;
}

Preparation<PreparedJoin> PrepareJoin(const JoinAsk& ask)
{
    Preparation<PreparedJoin> answer;
    PreparedJoin run;
    std::vector<std::string> inputs = ask.inputs;
    // One look at each input, where the size is to be counted here: its size, and the file the
    // run then holds.
    std::vector<FileLook> looks;
    // A first part alone stands for its whole series. Listed up to a gap, it would join into a
    // file that lacks the parts after the gap: refused, unless recovery files can rebuild the part.
    if (ask.wholeSeries && inputs.size() == 1 && IsFirstPart(inputs.front())) {
        Series series = FindSeries(inputs.front());
        if (series.missing && !par2::FindRecoverySet(inputs.front())) {
            answer.refusal = Refused(RefusalKind::MissingPart, MissingPartText(*series.missing));
            return answer;
        }
        // The search looked at every part already.
        if (!ask.totalSize) {
            looks = LookAt({inputs.front()});
            looks.insert(looks.end(), series.followingLooks.begin(), series.followingLooks.end());
        }
        for (std::string& part : series.following) inputs.push_back(std::move(part));
    } else if (!ask.totalSize) {
        looks = LookAt(inputs);
    }
    run.toStandardOutput = ask.toStandardOutput;
    const std::string output =
        ask.toStandardOutput || !ask.output.empty() ? ask.output : SuggestJoinName(inputs.front()).path;
    run.totalSize = ask.totalSize ? *ask.totalSize : TotalSizeSeen(looks);
    const std::vector<FileLook>* looked = looks.empty() ? nullptr : &looks;
    if (!ask.toStandardOutput) {
        if ((answer.refusal = CheckOutputFolder(ExtractFilePath(output)))) return answer;
        // Creating the output would replace it: it must not be one of the files it is made of.
        // Said before the free space, which would count the input's room as well.
        if ((answer.refusal = CheckOutputIsNoInput(output, inputs, looked))) return answer;
        // A joined file whose blocks the kernel shares with its inputs takes no new space.
        const std::string folder = ExtractFilePath(output);
        const SharingFacts facts = SharingBetween(inputs, folder);
        ByteCount needed = run.totalSize;
        if (SharesBlocks(facts)) {
            if (!looked) looks = LookAt(inputs);
            std::vector<ByteCount> sizes;
            sizes.reserve(looks.size());
            for (const FileLook& look : looks) sizes.push_back(look.size);
            needed = NewBytesOfJoin(sizes, run.totalSize, facts);
        }
        if ((answer.refusal = CheckSpace(output, needed, RunKind::Join, ask.speaker, ask.freeSpace, run.space)))
            return answer;
        run.replaces = !NameIsFree(output);
        // A joined file larger than the output folder's file system holds (FAT32: 4 GiB - 1 B).
        run.limit = LargestFileIn(folder);
        if (run.limit && run.totalSize > run.limit->bytes) {
            RunRefusal refusal =
                Refused(RefusalKind::TooLargeForFolder,
                        FileTooLargeText(OversizedFile::JoinedFile, run.totalSize, *run.limit, ShownFolder(folder)));
            refusal.oversized = OversizedFile::JoinedFile;
            refusal.limit = run.limit;
            answer.refusal = std::move(refusal);
            return answer;
        }
    }
    // The run holds the files looked at, when each was one it can read: else it looks itself,
    // and refuses what it finds.
    if (!std::all_of(looks.begin(), looks.end(), [](const FileLook& look) { return look.regular; })) looks.clear();
    run.request = JoinRequest{std::move(inputs), output, ask.verify, ask.requireChecksum, std::move(looks)};
    answer.run = std::move(run);
    return answer;
}

}  // namespace fragmetto
