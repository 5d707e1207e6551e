#include "fragmetto/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "fragmetto/paths.h"
#include "fragmetto/system.h"

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

namespace fragmetto {
namespace {

// File systems that fold case whatever the folder (not all in linux/magic.h).
constexpr long kMsdosMagic = 0x4d44;      // vfat, msdos
constexpr long kExfatMagic = 0x2011BAB0;  // exfat
constexpr long kNtfs3Magic = 0x7366746e;  // ntfs3
constexpr long kNtfsMagic = 0x5346544e;   // the older ntfs
constexpr long kHfsPlusMagic = 0x482b;
// File systems whose type does not tell: served by a program, or across a network.
constexpr long kFuseMagic = 0x65735546;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kSmbMagic = 0x517B;
constexpr long kNfsMagic = 0x6969;

// The small letter of the code point `c` (below U+0800), or `c` itself.
char32_t Lowered(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;  // À-Þ, but ×
    if (c == 0x178) return 0xFF;                     // Ÿ
    // Latin Extended-A: capitals and small letters in pairs (İ and ı are left: they fold to
    // letters of another length).
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    // Greek.
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 0x20;
    if (c == 0x3C2) return 0x3C3;  // the final sigma is a sigma
    // Cyrillic.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    return c;
}

bool HasAsciiLetter(std::string_view name)
{
    for (const char c : name)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

std::string AsciiCaseSwapped(std::string_view name)
{
    std::string swapped(name);
    for (char& c : swapped) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    }
    return swapped;
}

// The look-up of the folder's first entry with an ASCII letter, its case swapped (above).
bool ProbeFoldsCase(const std::string& folder)
{
    ErrorOr<UniqueDir> dir = UniqueDir::Open(folder);
    if (!dir) return false;
    std::string swapped;
    // A listing that fails before a name with a letter shows nothing: the folder counts as exact.
    (void)dir->ForEach([&swapped](const dirent& entry) {
        const std::string_view name = entry.d_name;
        if (!HasAsciiLetter(name)) return true;
        swapped = AsciiCaseSwapped(name);
        return false;
    });
    bool folds = false;
    struct stat info {};
    if (!swapped.empty() && ::fstatat(dir->fd(), swapped.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // Found: one file under two spellings, unless the other spelling is an entry of its own.
        folds = true;
        dir->Rewind();
        // (Its entries read until a failure are all that can be seen of the listing.)
        (void)dir->ForEach([&](const dirent& entry) {
            if (swapped == entry.d_name) folds = false;
            return true;
        });
    }
    return folds;
}

std::string RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string text(real);
    std::free(real);
    return text;
}

bool SameFolder(const std::string& a, const std::string& b)
{
    const ErrorOr<struct stat> first = StatusOf(a), second = StatusOf(b);
    if (!first || !second || first->st_dev != second->st_dev) return false;
    if (IdentityOf(*first) == IdentityOf(*second)) return true;
    if (!FolderFoldsCase(a)) return false;
    const std::string realA = RealPath(a), realB = RealPath(b);
    return !realA.empty() && FoldedName(realA) == FoldedName(realB);
}

}  // namespace

std::string FoldedName(std::string_view name)
{
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            folded.push_back(static_cast<char>(Lowered(byte)));
            continue;
        }
        // Every letter folded has two bytes in UTF-8, before and after.
        const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
        if (byte >= 0xC2 && byte <= 0xDF && (next & 0xC0) == 0x80) {
            const char32_t lowered = Lowered(static_cast<char32_t>(((byte & 0x1F) << 6) | (next & 0x3F)));
            folded.push_back(static_cast<char>(0xC0 | (lowered >> 6)));
            folded.push_back(static_cast<char>(0x80 | (lowered & 0x3F)));
            ++i;
            continue;
        }
        folded.push_back(name[i]);
    }
    return folded;
}

bool FolderFoldsCase(const std::string& folder)
{
    struct statfs where {};
    if (::statfs(folder.c_str(), &where) != 0) return false;
    switch (static_cast<long>(where.f_type)) {
    case kMsdosMagic:
    case kExfatMagic:
    case kNtfs3Magic:
    case kNtfsMagic:
    case kHfsPlusMagic:
        return true;
    case kFuseMagic:
    case kCifsMagic:
    case kSmb2Magic:
    case kSmbMagic:
    case kNfsMagic:
        return ProbeFoldsCase(folder);
    default:
        break;
    }
    const UniqueFd fd = OpenFile(folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    int flags = 0;
    return fd && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
}

bool SameFile(const std::string& a, const std::string& b)
{
    const ErrorOr<struct stat> first = StatusOf(a), second = StatusOf(b);
    if (!first || !second) return false;
    if (IdentityOf(*first) == IdentityOf(*second)) return true;
    // Only names that fold alike on one device can still be one file.
    if (first->st_dev != second->st_dev || FoldedName(ExtractFileName(a)) != FoldedName(ExtractFileName(b)))
        return false;
    const std::string folderA = FolderForCalls(a), folderB = FolderForCalls(b);
    return SameFolder(folderA, folderB) && FolderFoldsCase(folderA);
}

std::optional<std::string> PathOfDescriptor(int fd)
{
    const ErrorOr<struct stat> info = StatusOf(fd);
    if (!info || !S_ISREG(info->st_mode) || info->st_nlink == 0) return std::nullopt;
    std::string path(PATH_MAX, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path.front() != '/') return std::nullopt;
    path.resize(static_cast<std::size_t>(length));
    return path;
}

}  // namespace fragmetto
