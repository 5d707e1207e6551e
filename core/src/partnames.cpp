/*
 * Builds and reads the numbered suffixes that tie the parts of a split file together. Reading
 * checks a suffix against the one that would be written for its number, so other spellings are not
 * taken for parts. The series searches strip the first part's extension and put other numbers in
 * its place: one walks upward until a gap, the other lists the folder for a part beyond it.
 */
#include "fragmetto/partnames.h"

#include <dirent.h>
#include <sys/stat.h>

#include "fragmetto/file.h"
#include "fragmetto/names.h"

namespace fragmetto {

std::string PartSuffix(int number)
{
    // Pads to three digits, then grows: 7 gives .007, 42 gives .042 and 1000 gives .1000.
    if (number <= 9) return ".00" + std::to_string(number);
    if (number <= 99) return ".0" + std::to_string(number);
    return "." + std::to_string(number);
}

bool IsFirstPart(std::string_view path)
{
    return AsciiLowerCase(ExtractFileExt(path)) == ".001";
}

std::optional<int> PartNumberOf(std::string_view path)
{
    const std::string ext = ExtractFileExt(path);
    // A dot and three to nine digits; with more, std::stoi could throw for a value beyond int.
    if (ext.size() < 4 || ext.size() > 10 || ext.find_first_not_of("0123456789", 1) != std::string::npos)
        return std::nullopt;
    const int number = std::stoi(ext.substr(1));
    // Rebuilding the suffix rejects extra zeros: .0012 reads as 12, which is written .012.
    if (number < 1 || PartSuffix(number) != ext) return std::nullopt;
    return number;
}

std::string SplitPartName(std::string_view folder, std::string_view sourcePath, int number)
{
    return std::string(folder) + ExtractFileName(sourcePath) + PartSuffix(number);
}

std::vector<std::string> FollowingParts(std::string_view firstPart, std::vector<FileLook>* looks)
{
    const std::string base(firstPart.substr(0, firstPart.size() - ExtractFileExt(firstPart).size()));
    std::vector<std::string> parts;
    for (int number = 2;; ++number) {
        std::string candidate = base + PartSuffix(number);
        const ErrorOr<struct stat> info = StatusOf(candidate);
        // A failed status ends the series, and so does a folder bearing the part's name.
        if (!info || S_ISDIR(info->st_mode)) break;
        if (looks != nullptr) looks->push_back(LookOf(*info));
        parts.push_back(std::move(candidate));
    }
    return parts;
}

std::optional<std::string> MissingPartBeforeLater(std::string_view firstPart, int missing)
{
    const std::string base(firstPart.substr(0, firstPart.size() - ExtractFileExt(firstPart).size()));
    const std::string folder = ExtractFilePath(base);
    const std::string listed = folder.empty() ? "." : folder;
    // Where the folder folds case, "x.005" is a later part of "X.001".
    const bool folds = FolderFoldsCase(listed);
    const std::string prefix = folds ? FoldedName(ExtractFileName(base) + ".") : ExtractFileName(base) + ".";
    ErrorOr<UniqueDir> dir = UniqueDir::Open(listed);
    if (!dir) return std::nullopt;
    bool later = false;
    // A listing that fails part of the way names a gap only from the entries read until then.
    (void)dir->ForEach([&](const dirent& entry) {
        const std::string_view name = entry.d_name;
        if (name.size() <= prefix.size()) return true;
        const std::string start(name.substr(0, prefix.size()));
        if ((folds ? FoldedName(start) : start) != prefix) return true;
        const std::string_view digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) return true;
        const int number = std::stoi(std::string(digits));
        if (number <= missing || PartSuffix(number).substr(1) != digits) return true;
        struct stat info {};
        // Flag 0 follows symbolic links, so a link to a file counts as a part and a dangling one
        // does not.
        later = ::fstatat(dir->fd(), entry.d_name, &info, 0) == 0 && !S_ISDIR(info.st_mode);
        // False ends the listing, since one later part is enough to prove the gap.
        return !later;
    });
    if (!later) return std::nullopt;
    return base + PartSuffix(missing);
}

JoinName SuggestJoinName(std::string_view entry)
{
    std::string name = ExtractFileName(entry);
    const std::string folder = ExtractFilePath(entry);
    const std::string ext = ExtractFileExt(name);
    name.resize(name.size() - ext.size());
    // "a.mkv.001" suggests "a.mkv", but "a.mkv" suggests "a_all.mkv", which keeps the result apart
    // from the entry itself.
    if (ext != ".001") name += "_all" + ext;
    return {name, folder + name};
}

}  // namespace fragmetto
