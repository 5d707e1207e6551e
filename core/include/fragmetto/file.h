// Files on POSIX descriptors, and the queries the windows make about names. A path is the file
// system's bytes, kept as they are from where it enters to every open. Every failure throws
// (errors.h): a FileError for what the system refused, a Refusal for what the program will not do
// with a file.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "fragmetto/bytesize.h"
#include "fragmetto/errors.h"
#include "fragmetto/paths.h"
#include "fragmetto/system.h"

namespace fragmetto {

// An existing regular file opened for reading. Opening never blocks: a FIFO, a device or a
// socket is refused (Refusal) before anything is read from it; a folder is an open error.
class SourceFile {
public:
    explicit SourceFile(const std::string& path);

    int fd() const noexcept { return fd_.get(); }
    const std::string& path() const noexcept { return path_; }
    FileIdentity identity() const noexcept { return identity_; }
    // The size now (it may have changed since the file was opened).
    ByteCount CurrentSize() const;
    // The size when it was opened.
    ByteCount OpenedSize() const noexcept { return openedSize_; }

private:
    std::string path_;
    UniqueFd fd_;
    FileIdentity identity_;
    ByteCount openedSize_ = 0;
};

// What stat says of a name, links followed.
enum class NameKind { Missing, Folder, RegularFile, Other };
NameKind KindOf(const std::string& path);

// The identity of a named file; none when it cannot be read.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Checks a file that a run is to read, by its name, before anything is written: an existing
// regular file (links followed) gives its identity; a folder is an open error ("Is a directory"),
// a FIFO, a device or a socket a Refusal (NotARegularFile); a name that cannot be examined is an
// open error with the system's own reason (missing, no access to a folder on the way, a loop of
// links).
FileIdentity CheckRegularFile(const std::string& path);
// The same, with the file's size in `size` (the look that checks it tells it too).
FileIdentity CheckRegularFile(const std::string& path, ByteCount* size);

// CheckRegularFile of each of `paths` in turn: their identities in the same order, or the first
// failure; with `totalSize`, the sum of their sizes there (as TotalSize gives it, without another
// look at each file).
std::vector<FileIdentity> CheckRegularFiles(const std::vector<std::string>& paths, ByteCount* totalSize = nullptr);

// True when nothing at all has the name: no file, folder or link, not even a dangling one. One
// call answers what the others would each ask again for a name that is free, as most part names
// of a new split are.
bool NameIsFree(const std::string& path);

// True for an existing name that is not a folder; a name that cannot be examined counts as missing.
bool FileExists(const std::string& path);

// True when the name is a folder or its attributes cannot be read.
bool CountsAsFolder(const std::string& path);

// True for an existing name that is neither a folder nor a regular file (a FIFO, a device, a
// socket), links followed.
bool IsSpecialFile(const std::string& path);

// True when the path, as the system resolves it, leads through the descriptor folder of a process
// (/proc/PID/fd, also reached as /dev/stdout, /dev/stdin, /dev/fd/N or /proc/self/fd/N): such a
// name stands for whatever a process has open, not for a file in a folder, so nothing is ever
// renamed over it or written beside it.
bool PassesThroughDescriptorLinks(const std::string& path);

// The full paths of the regular files of `folder` (a path ending with "/"), links followed,
// hidden ones included, in name order (byte order of the names); subfolders are not entered, and
// the temporaries of runs (temporaries.h) are not listed. A folder that cannot be listed gives none.
std::vector<std::string> FolderFiles(const std::string& folder);

// The whole content of the small regular file at `path`: none when nothing has the name.
// Opening never blocks, and the file is read only when it is a regular file of at most `cap`
// bytes (also when it grows while it is read). Throws FileError (Open, with is_a_directory or
// file_too_large where those are the reason; Read) and NotARegularFile (a FIFO, a device).
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t cap);

// The permission bits a new file made from the regular file open as `fd` (or named `path`,
// links followed) takes, as `cp` gives them: its own bits & 0777, never set-user-ID,
// set-group-ID or sticky; 0666 (the umask's alone) for anything else, a pipe or a terminal.
mode_t PermissionBitsOf(int fd);
mode_t PermissionBitsOf(const std::string& path);

// Free bytes available to the calling user on the volume that holds `folder`; none when the
// system cannot tell, and for a file system that reports no size at all (ramfs: f_blocks 0),
// whose 0 free bytes say nothing.
std::optional<ByteCount> FreeSpace(const std::string& folder);

// A file-size limit (RLIMIT_FSIZE) becomes an ordinary write error (EFBIG) instead of the signal
// SIGXFSZ, which would end the program. Called once at start-up.
void PrepareProcessForFiles();

}  // namespace fragmetto
