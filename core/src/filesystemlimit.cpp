#include "fragmetto/filesystemlimit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "fragmetto/messages.h"
#include "fragmetto/partnames.h"
#include "fragmetto/system.h"

namespace fragmetto {
namespace {

constexpr ByteCount kMaxBytes = std::numeric_limits<ByteCount>::max();

// statfs's f_type of the file systems known by their type alone, when the mount table is not
// there to name them.
constexpr std::uint32_t kMsdosMagic = 0x4d44;  // vfat and msdos
constexpr std::uint32_t kExtMagic = 0xef53;    // ext2, ext3 and ext4 alike

// FAT keeps a file's size in 32 bits.
constexpr ByteCount kFatLargestFile = 4294967295;
// fusefat (Debian's 0.1a) keeps the offset of a write in a signed 32-bit int: a write that starts
// at 2 GiB or later fails with EPERM, so a file can grow to 2 GiB and no further.
constexpr ByteCount kFusefatLargestFile = ByteCount{1} << 31;

// The kinds of file system whose largest file is known from the kind and the block size.
enum class Family { Unknown, Fat, Fusefat, BlockMappedExt, ExtentExt };

struct Known {
    std::string_view type;
    Family family;
    std::string_view shown;
};

// Mount types (without a FUSE "fuse." prefix) by exact name: "exfat" is not FAT.
constexpr std::array<Known, 7> kKnownTypes{{
    {"vfat", Family::Fat, "FAT32"},
    {"msdos", Family::Fat, "FAT32"},
    {"fusefat", Family::Fusefat, "FAT32 (fusefat)"},
    {"ext2", Family::BlockMappedExt, "ext2"},
    {"ext3", Family::BlockMappedExt, "ext3"},
    {"ext4", Family::ExtentExt, "ext4"},
    {"ext4dev", Family::ExtentExt, "ext4"},
}};

// "fuse.fusefat" and "fuseblk.fusefat" give "fusefat"; other types stay as they are.
std::string_view WithoutFusePrefix(std::string_view type)
{
    for (const std::string_view prefix : {std::string_view("fuse."), std::string_view("fuseblk.")})
        if (type.starts_with(prefix) && type.size() > prefix.size()) return type.substr(prefix.size());
    return type;
}

// The block size as a power of two from 1 KiB to 64 KiB (ext's range); none otherwise.
std::optional<int> BlockBits(ByteCount blockSize)
{
    for (int bits = 10; bits <= 16; ++bits)
        if (blockSize == ByteCount{1} << bits) return bits;
    return std::nullopt;
}

unsigned long long DivideUp(unsigned long long a, unsigned long long b)
{
    return (a + b - 1) / b;
}

// The largest block-mapped file of ext2 and ext3, as the kernel computes it for a file system
// without the huge_file feature (mke2fs makes ext2 and ext3 without it): the blocks addressed by
// 12 direct, one indirect, one double and one triple indirect block, capped by the 32-bit count
// of 512-byte sectors that the data and the indirect blocks together take.
ByteCount BlockMappedLimit(int bits)
{
    using Count = unsigned long long;
    const Count perBlock = Count{1} << (bits - 2);           // block numbers in one indirect block
    Count sectorCap = ((Count{1} << 32) - 1) >> (bits - 9);  // in blocks
    Count blocks = 12 + perBlock + perBlock * perBlock + perBlock * perBlock * perBlock;
    const Count treeMeta = 1 + (1 + perBlock) + (1 + perBlock + perBlock * perBlock);
    if (blocks + treeMeta > sectorCap) {
        // As many blocks as the sector count allows, less the indirect blocks they need.
        blocks = sectorCap;
        sectorCap -= 12 + perBlock;
        Count meta = 1;
        if (sectorCap < perBlock * perBlock) {
            meta += 1 + DivideUp(sectorCap, perBlock);
        } else {
            meta += 1 + perBlock;
            sectorCap -= perBlock * perBlock;
            meta += 1 + DivideUp(sectorCap, perBlock) + DivideUp(sectorCap, perBlock * perBlock);
        }
        blocks -= meta;
    }
    return static_cast<ByteCount>(blocks << bits);
}

// The largest file of ext4 with extents: an extent starts at a 32-bit block number, and the
// kernel keeps the last block free so that an extent can reach the end.
ByteCount ExtentLimit(int bits)
{
    return static_cast<ByteCount>(((std::uint64_t{1} << 32) - 1) << bits);
}

std::optional<ByteCount> FamilyLimit(Family family, ByteCount blockSize)
{
    if (family == Family::Fat) return kFatLargestFile;
    if (family == Family::Fusefat) return kFusefatLargestFile;
    const std::optional<int> bits = BlockBits(blockSize);
    if (!bits) return std::nullopt;
    if (family == Family::BlockMappedExt) return BlockMappedLimit(*bits);
    if (family == Family::ExtentExt) return ExtentLimit(*bits);
    return std::nullopt;
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// "\040" in the mount table stands for a blank, "\011" for a tab, "\012" for a line feed and
// "\134" for a backslash.
std::string Unescaped(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                text += static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t blank = line.find(' ');
        if (blank != 0) fields.push_back(line.substr(0, blank));
        if (blank == std::string_view::npos) break;
        line.remove_prefix(blank + 1);
    }
    return fields;
}

// True when the mount point `point` is `path` or a folder above it.
bool Holds(std::string_view point, std::string_view path)
{
    if (point == "/") return path.starts_with('/');
    return path.starts_with(point) && (path.size() == point.size() || path[point.size()] == '/');
}

struct Mount {
    std::string point;
    std::string type;
    bool sameDevice = false;
};

// One line of the mount table: ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE OPTIONS.
std::optional<Mount> ParseMount(std::string_view line, unsigned major, unsigned minor)
{
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.size() < 9) return std::nullopt;
    const auto separator = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
    if (fields.end() - separator < 3) return std::nullopt;
    Mount mount;
    mount.point = Unescaped(fields[4]);
    mount.type = Unescaped(separator[1]);
    const std::string source = Unescaped(separator[2]);
    // libfuse names the source after the program; an old one gives no subtype.
    if ((mount.type == "fuse" || mount.type == "fuseblk") && !source.empty() && source.find('/') == std::string::npos)
        mount.type += "." + source;
    unsigned mountMajor = 0;
    unsigned mountMinor = 0;
    char end = 0;
    const std::string device(fields[2]);
    mount.sameDevice = std::sscanf(device.c_str(), "%u:%u%c", &mountMajor, &mountMinor, &end) == 2 &&
                       mountMajor == major && mountMinor == minor;
    return mount;
}

// The folder's path without links, "." and "..", for matching it against mount points.
std::optional<std::string> RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string text(real);
    std::free(real);
    return text;
}

}  // namespace

std::optional<FileSizeLimit> FileSizeLimitOf(const FileSystemFacts& facts)
{
    const std::string_view type = WithoutFusePrefix(facts.mountType);
    Family family = Family::Unknown;
    std::string shown;
    const auto known =
        std::find_if(kKnownTypes.begin(), kKnownTypes.end(), [type](const Known& k) { return k.type == type; });
    if (known != kKnownTypes.end()) {
        family = known->family;
        shown = known->shown;
    } else if (facts.statfsType == kMsdosMagic) {
        family = Family::Fat;
        shown = "FAT32";
    } else if (facts.statfsType == kExtMagic) {
        // Without the mount table ext2, ext3 and ext4 look alike: ext4's limit is the largest.
        family = Family::ExtentExt;
        shown = "ext4";
    }

    std::optional<ByteCount> limit = FamilyLimit(family, facts.blockSize);
    // glibc answers 32 for every type it does not know, 64 and more for large files, and a
    // byte count cannot pass 2^63 - 1 anyway: only what lies between says something.
    if (facts.fileSizeBits > 32 && facts.fileSizeBits < 63) {
        const ByteCount byBits = (ByteCount{1} << facts.fileSizeBits) - 1;
        if (!limit || byBits < *limit) {
            limit = byBits;
            if (shown.empty()) shown = type.empty() ? Hex(facts.statfsType) : std::string(type);
        }
    }
    if (!limit) return std::nullopt;
    // No file that large fits on the volume anyway.
    if (facts.volumeBytes > 0 && *limit >= facts.volumeBytes) return std::nullopt;
    return FileSizeLimit{*limit, shown};
}

std::string MountTypeIn(std::string_view mountinfo, unsigned major, unsigned minor, std::string_view realPath)
{
    std::optional<Mount> byDevice;
    std::optional<Mount> byPath;
    while (!mountinfo.empty()) {
        const std::size_t end = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
        std::optional<Mount> mount = ParseMount(line, major, minor);
        if (!mount || !Holds(mount->point, realPath)) continue;
        // The longest mount point wins; of two on the same point, the later one is on top.
        std::optional<Mount>& best = mount->sameDevice ? byDevice : byPath;
        if (!best || mount->point.size() >= best->point.size()) best = std::move(mount);
    }
    if (byDevice) return byDevice->type;
    if (byPath) return byPath->type;
    return {};
}

ErrorOr<std::string> ReadMountTable(const std::string& path)
{
    // Far above the table of any real system (a few hundred bytes a mount).
    constexpr std::size_t kCap = std::size_t{64} << 20;
    return ReadWholeFile(path, kCap);
}

std::optional<FileSizeLimit> LargestFileIn(const std::string& folder)
{
    const std::string path = folder.empty() ? std::string(".") : folder;
    // One descriptor for every question, so that they are all asked of the same folder.
    const UniqueFd fd = OpenFile(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (!fd) return std::nullopt;
    const ErrorOr<struct stat> info = StatusOf(fd.get());
    struct statfs system {};
    const bool examined = info && ::fstatfs(fd.get(), &system) == 0;
    const long bits = examined ? ::fpathconf(fd.get(), _PC_FILESIZEBITS) : -1;
    if (!examined) return std::nullopt;

    FileSystemFacts facts;
    facts.statfsType = static_cast<std::uint32_t>(system.f_type);
    facts.blockSize = static_cast<ByteCount>(system.f_bsize);
    facts.fileSizeBits = bits;
    const unsigned __int128 volume =
        static_cast<unsigned __int128>(system.f_blocks) * static_cast<unsigned long>(system.f_frsize);
    facts.volumeBytes = volume > static_cast<unsigned __int128>(kMaxBytes) ? kMaxBytes : static_cast<ByteCount>(volume);
    if (const std::optional<std::string> real = RealPath(path)) {
        // Without the mount table the mount's type is unknown, as for a mount not found in it:
        // the limit rests on the other facts.
        if (const ErrorOr<std::string> table = ReadMountTable())
            facts.mountType = MountTypeIn(*table, ::major(info->st_dev), ::minor(info->st_dev), *real);
    }
    return FileSizeLimitOf(facts);
}

std::string FileTooLargeText(OversizedFile what, ByteCount size, const FileSizeLimit& limit, const std::string& folder)
{
    return Text(what == OversizedFile::Part ? Message::PartTooLargeForFolder : Message::FileTooLargeForFolder,
                {FormatSize(size), ExactByteText(size), folder, limit.fileSystem, FormatSize(limit.bytes),
                 ExactByteText(limit.bytes)});
}

FileTooLargeForFolder::FileTooLargeForFolder(OversizedFile what, ByteCount size, FileSizeLimit limit,
                                             std::string folder)
    : Refusal(FileTooLargeText(what, size, limit, folder)),
      kind_(what),
      size_(size),
      limit_(std::move(limit)),
      folder_(std::move(folder))
{
}

ByteCount LargestSplitPart(ByteCount sourceSize, int count, ByteCount partSize)
{
    if (sourceSize <= 0) return 0;
    if (count <= 1 || partSize <= 0) return sourceSize;
    // Parts 1 to count - 1 take the part size while the source lasts; the last one the rest.
    const ByteCount first = std::min(partSize, sourceSize);
    const __int128 rest = static_cast<__int128>(sourceSize) - static_cast<__int128>(count - 1) * partSize;
    return rest > first ? static_cast<ByteCount>(rest) : first;
}

void RefuseIfTooLargeForFolder(OversizedFile what, ByteCount size, const std::string& folder)
{
    const std::optional<FileSizeLimit> limit = LargestFileIn(folder);
    if (limit && size > limit->bytes) throw FileTooLargeForFolder(what, size, *limit, folder.empty() ? "./" : folder);
}

WholeSize LargestWholeSize(ByteCount limit)
{
    if (limit <= 0) return {0, 0};
    const int unit = limit >= UnitFactor(2) ? 2 : limit >= UnitFactor(1) ? 1 : 0;
    return {limit / UnitFactor(unit), unit};
}

std::span<const Medium> KnownMedia()
{
    static constexpr std::array<Medium, 5> kMedia{{
        {"fat32", kFatLargestFile},
        {"cd", 700 * ByteCount{1048576}},
        {"dvd", 4700000000},
        {"dvd-dl", 8500000000},
        {"bd", 25000000000},
    }};
    return kMedia;
}

std::optional<ByteCount> MediaSize(std::string_view name)
{
    const std::string lowered = AsciiLowerCase(name);
    for (const Medium& medium : KnownMedia())
        if (medium.name == lowered) return medium.bytes;
    return std::nullopt;
}

}  // namespace fragmetto
