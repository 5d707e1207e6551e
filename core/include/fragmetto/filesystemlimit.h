// The largest file a folder's file system can hold, and the sizes of common media. A FAT32 USB
// stick takes no file of 4 GiB or more: a run whose part or joined file would be larger than
// that is refused before it writes its first byte, instead of failing once it has copied 4 GiB.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fragmetto/bytesize.h"
#include "fragmetto/file.h"

namespace fragmetto {

// The largest file a file system can hold, and the file system's short name to show.
struct FileSizeLimit {
    ByteCount bytes = 0;     // the largest size a file there can have, 4294967295 on FAT32
    std::string fileSystem;  // "FAT32", "FAT32 (fusefat)", "ext3", ...
    friend bool operator==(const FileSizeLimit&, const FileSizeLimit&) = default;
};

// What the system says of the file system that holds a folder.
struct FileSystemFacts {
    std::uint32_t statfsType = 0;  // statfs's f_type: 0x4d44 for FAT, 0x65735546 for every FUSE
    // The type in /proc/self/mountinfo: "vfat", "ext3", "fuse.fusefat", "fuseblk"...; empty when
    // the mount could not be found.
    std::string mountType;
    ByteCount blockSize = 0;    // statfs's f_bsize; 0 when unknown
    long fileSizeBits = -1;     // pathconf's _PC_FILESIZEBITS; -1 when it gives none
    ByteCount volumeBytes = 0;  // the file system's whole size (f_blocks * f_frsize); 0 when unknown
};

// The limit the facts give, or none when no limit is known. Known are FAT (4 GiB - 1 B; through
// fusefat 2 GiB, that program's own limit), ext2 and ext3 (block-mapped files: about 16 GiB
// with 1 KiB blocks, 256 GiB with 2 KiB, 2 TiB with 4 KiB) and ext4 (extents: 16 TiB with 4 KiB
// blocks); elsewhere a FILESIZEBITS between 33 and 62 (glibc answers 32 for every type it does
// not know, so 32 says nothing). exFAT, NTFS, XFS, Btrfs, tmpfs... have none worth the name. A
// limit that is not below the volume's own size is none: no file that large fits there anyway.
std::optional<FileSizeLimit> FileSizeLimitOf(const FileSystemFacts& facts);

// The file system type of the mount that holds `realPath` (a path with no link in it), read
// from the text of /proc/self/mountinfo: the mount whose device is `major`:`minor` (the folder's
// st_dev) and whose mount point is the longest one above the path; when no mount has that device
// (Btrfs subvolumes), the longest mount point above the path. A FUSE mount without a subtype
// ("fuse", "fuseblk") whose source is a plain name gets it as its subtype: "fuse.fusefat".
// Empty when no mount holds the path.
std::string MountTypeIn(std::string_view mountinfo, unsigned major, unsigned minor, std::string_view realPath);

// The mount table of this process (/proc/self/mountinfo, or the file `path` in its format): its
// text, or why it cannot be read.
ErrorOr<std::string> ReadMountTable(const std::string& path = "/proc/self/mountinfo");

// Asks the system about the file system that holds `folder` (the file system's bytes; a trailing
// "/" or none). None when no limit is known, and for a folder that does not exist yet or cannot
// be examined. Reads /proc/self/mountinfo: FUSE file systems all share one statfs type.
std::optional<FileSizeLimit> LargestFileIn(const std::string& folder);

// What a run would write that is too large: a part of a split or the output of a join.
enum class OversizedFile { Part, JoinedFile };

// `Część o rozmiarze 5,00 GB (5368709120 B) nie zmieści się w katalogu "/media/usb/": system
// plików FAT32 przyjmuje pliki do 4,00 GB (4294967295 B).` ("Plik" for a joined file.)
std::string FileTooLargeText(OversizedFile what, ByteCount size, const FileSizeLimit& limit, const std::string& folder);

// A run refused because a file it would write is larger than its folder's file system can hold.
// Nothing has been written when it is thrown.
class FileTooLargeForFolder : public Refusal {
public:
    FileTooLargeForFolder(OversizedFile what, ByteCount size, FileSizeLimit limit, std::string folder);

    OversizedFile kind() const noexcept { return kind_; }
    ByteCount size() const noexcept { return size_; }
    const FileSizeLimit& limit() const noexcept { return limit_; }
    const std::string& folder() const noexcept { return folder_; }

private:
    OversizedFile kind_;
    ByteCount size_;
    FileSizeLimit limit_;
    std::string folder_;
};

// The largest part a split writes: parts 1 to count - 1 take `partSize` bytes each while the
// source lasts, the last part everything that is left. 0 for an empty source.
ByteCount LargestSplitPart(ByteCount sourceSize, int count, ByteCount partSize);

// Throws FileTooLargeForFolder when a file of `size` bytes is larger than what the file system
// of `folder` (ending with "/") can hold; does nothing when no limit is known there.
void RefuseIfTooLargeForFolder(OversizedFile what, ByteCount size, const std::string& folder);

// The largest whole size not above `limit` that the window can offer in its units: whole MB
// when the limit is at least 1 MiB, else whole KB when it is at least 1 KiB, else bytes.
// FAT32's 4294967295 B gives 4095 MB.
struct WholeSize {
    ByteCount value = 0;
    int unit = 0;  // 0..3 for "B", "KB", "MB", "GB" (bytesize.h)
    friend bool operator==(const WholeSize&, const WholeSize&) = default;
};
WholeSize LargestWholeSize(ByteCount limit);

// The sizes the command line's `-s` knows by name. `fit` (the largest file the output folder
// takes) is not among them: the caller asks LargestFileIn.
struct Medium {
    std::string_view name;
    ByteCount bytes;
};
std::span<const Medium> KnownMedia();  // fat32, cd, dvd, dvd-dl, bd, in that order
// The size of a medium by its name, ASCII letters in any case; none for a name not known.
std::optional<ByteCount> MediaSize(std::string_view name);

}  // namespace fragmetto
