/*
 * Holds the checks made around a split or join run and the texts that go with them. A check
 * returns no value when there is nothing to report and a finished message otherwise, so callers
 * need not build wording themselves. The run kind selects the message and how a target is read: as
 * a folder for a split, as a file for a join. File sizes are summed with saturation, so a huge
 * total stays at the maximum instead of wrapping.
 */
#include "fragmetto/checks.h"

#include <limits>

#include "fragmetto/file.h"
#include "fragmetto/messages.h"
#include "fragmetto/partnames.h"
#include "fragmetto/paths.h"
#include "fragmetto/runs.h"

namespace fragmetto {

std::string RunDoneText(RunKind kind)
{
    return Text(kind == RunKind::Split ? Message::SplitDone : Message::JoinDone);
}

std::string RunStoppedText(RunKind kind)
{
    return Text(kind == RunKind::Split ? Message::SplitStopped : Message::JoinStopped);
}

std::string StopQuestion(RunKind kind)
{
    return Text(kind == RunKind::Split ? Message::AskStopSplit : Message::AskStopJoin);
}

std::string CompletionText(RunKind kind, const std::vector<std::string>& notes)
{
    std::string text = RunDoneText(kind);
    for (const std::string& note : notes)
        if (!note.empty()) text += '\n' + note;
    return text;
}

std::string FreeSpaceFolder(const std::string& target, RunKind kind)
{
    // A split's target is already the folder to measure; a join's target is a file, so its folder
    // is taken. A bare file name has no folder part and falls back to the current one.
    std::string folder = kind == RunKind::Split ? target : ExtractFilePath(target);
    if (folder.empty()) folder.push_back('.');  // (assigning "." trips a false -Wrestrict of GCC 12)
    return folder;
}

std::optional<std::string> TargetPathProblem(const std::string& target, RunKind kind)
{
    // An empty split target stands for the current folder, but the message still shows the target
    // as it was given.
    const std::string path = kind == RunKind::Split && target.empty() ? std::string(".") : target;
    if (!PassesThroughDescriptorLinks(path)) return std::nullopt;
    return Text(Message::DescriptorPath, {target});
}

std::optional<std::string> FreeSpaceWarning(std::optional<ByteCount> free, ByteCount needed, RunKind kind)
{
    // Unknown free space raises no warning, and space exactly equal to the need is enough.
    if (!free || *free >= needed) return std::nullopt;
    return Text(kind == RunKind::Split ? Message::FreeSpaceForSplit : Message::FreeSpaceForJoin,
                {FormatSize(*free), FormatSize(needed)});
}

std::optional<std::string> FreeSpaceRefusal(const std::string& folder, std::optional<ByteCount> free, ByteCount needed,
                                            RunKind kind)
{
    if (!free || *free >= needed) return std::nullopt;
    return Text(kind == RunKind::Split ? Message::CliFreeSpaceForSplit : Message::CliFreeSpaceForJoin,
                {folder, FormatSize(*free), FormatSize(needed)});
}

std::optional<std::string> SplitSourceProblem(const std::string& path, ByteCount& size)
{
    // Cleared first, so that a refused source leaves 0 with the caller and not an earlier size.
    size = 0;
    if (IsSpecialFile(path)) return Text(Message::NotARegularFile, {path});
    // A file that cannot be examined is refused as an empty one.
    const ByteCount found = RegularFileSize(path).value_or(0);
    if (found <= 0) return Text(Message::EmptySource);
    size = found;
    return std::nullopt;
}

ByteCount SaturatingAdd(ByteCount a, ByteCount b)
{
    constexpr ByteCount kMax = std::numeric_limits<ByteCount>::max();
    // Compares against the room left above a, because a + b could overflow before it was tested.
    // This holds for sizes that are not negative: with a at kMax - 5 and b at 10, the result is
    // kMax.
    return b > kMax - a ? kMax : a + b;
}

ByteCount TotalSize(const std::vector<std::string>& paths)
{
    ByteCount total = 0;
    for (const std::string& path : paths) total = SaturatingAdd(total, RegularFileSize(path).value_or(0));
    return total;
}

ByteCount TotalSizeSeen(const std::vector<FileLook>& looks)
{
    ByteCount total = 0;
    for (const FileLook& look : looks) total = SaturatingAdd(total, look.size);
    return total;
}

std::vector<FileLook> LookAt(const std::vector<std::string>& paths)
{
    std::vector<FileLook> looks;
    looks.reserve(paths.size());
    for (const std::string& path : paths) {
        const ErrorOr<struct stat> info = StatusOf(path);
        // A path that cannot be examined still gets an entry, a default look, so that looks[i]
        // keeps belonging to paths[i].
        looks.push_back(info ? LookOf(*info) : FileLook{});
    }
    return looks;
}

Series FindSeries(const std::string& firstPart)
{
    Series series;
    series.following = FollowingParts(firstPart, &series.followingLooks);
    series.followingSize = TotalSizeSeen(series.followingLooks);
    // The first part and its followers are listed: the next number is the first one missing.
    const int missing = static_cast<int>(series.following.size()) + 2;
    // With two followers, parts 1 to 3 are present and the number passed is 2 + 2 = 4.
    series.missing = MissingPartBeforeLater(firstPart, missing);
    return series;
}

std::string MissingPartText(const std::string& missing)
{
    return Text(Message::MissingPart, {missing});
}

std::optional<std::string> OutputIsInputProblem(const std::string& output, const std::vector<std::string>& inputs,
                                                const std::vector<FileLook>* looks)
{
    const std::optional<std::string> same = InputSameAsOutput(output, inputs, looks);
    if (!same) return std::nullopt;
    return Text(Message::OutputIsInput, {output, *same});
}

std::string RemovedPartsNote(const std::vector<std::string>& removed)
{
    if (removed.empty()) return {};
    if (removed.size() == 1) return Text(Message::RemovedOldPart, {removed.front()});
    // Names the two ends of the list, so the text reads correctly when the caller passes the names
    // in order.
    return Text(Message::RemovedOldParts, {removed.front(), removed.back()});
}

}  // namespace fragmetto
