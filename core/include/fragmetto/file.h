// Files on POSIX descriptors, and the queries the windows make about names. A path is the file
// system's bytes, kept as they are from where it enters to every open. Every failure throws: a
// FileError (Polish text naming the full path and the system's reason) for what the system
// refused, a Refusal for what the program will not do with a file.
#pragma once

#include <sys/types.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "fragmetto/bytesize.h"

namespace fragmetto {

// A failure of a file operation, with a Polish text such as
// `Nie można otworzyć pliku "/dane/film.avi". No such file or directory`.
class FileError : public std::runtime_error {
public:
    enum class Operation { Open, Create, CreateFolder, Read, Write, Remove };
    FileError(Operation operation, const std::string& path, std::error_code code);

    Operation operation() const noexcept { return operation_; }
    const std::string& path() const noexcept { return path_; }
    const std::error_code& code() const noexcept { return code_; }

private:
    Operation operation_;
    std::string path_;
    std::error_code code_;
};

// A file the program will not use as asked, with a whole Polish sentence naming it (full stop
// included); shown with the caption "Błąd". Nothing has been changed when it is thrown.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `Plik "/dev/zero" nie jest zwykłym plikiem.`
Refusal NotARegularFile(const std::string& path);
// `Plik "/dane/film.avi" jest właśnie używany przez inne okno programu.`
Refusal FileInUse(const std::string& path);

// Thrown when a run is asked to stop; the run has removed what it had written.
class RunStopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped"; }
};

// The identity of an existing file (device and inode, links followed).
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An existing regular file opened for reading. Opening never blocks: a FIFO, a device or a
// socket is refused (Refusal) before anything is read from it; a folder is an open error.
class SourceFile {
public:
    explicit SourceFile(const std::string& path);
    ~SourceFile();
    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&&) = delete;
    SourceFile(const SourceFile&) = delete;

    int fd() const noexcept { return fd_; }
    const std::string& path() const noexcept { return path_; }
    FileIdentity identity() const noexcept { return identity_; }
    // The size now (it may have changed since the file was opened).
    ByteCount CurrentSize() const;

private:
    std::string path_;
    int fd_ = -1;
    FileIdentity identity_;
};

// What stat says of a name, links followed.
enum class NameKind { Missing, Folder, RegularFile, Other };
NameKind KindOf(const std::string& path);

// The identity of a named file; none when it cannot be read.
std::optional<FileIdentity> IdentityOf(const std::string& path);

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

// The full paths of the regular files of `folder` (a path ending with "/"), links followed,
// hidden ones included, in name order (byte order of the names); subfolders are not entered.
// A folder that cannot be listed gives none.
std::vector<std::string> FolderFiles(const std::string& folder);

// Free bytes available to the calling user on the volume that holds `folder`; none when the
// system cannot tell.
std::optional<ByteCount> FreeSpace(const std::string& folder);

// The folder part of a path for system calls: up to the last "/" (the root for "/x"), "." when
// there is none.
std::string FolderForCalls(const std::string& path);

// A file-size limit (RLIMIT_FSIZE) becomes an ordinary write error (EFBIG) instead of the signal
// SIGXFSZ, which would end the program. Called once at start-up.
void PrepareProcessForFiles();

}  // namespace fragmetto
