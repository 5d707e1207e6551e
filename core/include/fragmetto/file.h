// Files on POSIX descriptors: opened or created by a constructor, closed by their destructor.
// Every failure throws a FileError whose text names the full path and the system's reason.
#pragma once

#include <cstddef>
#include <memory>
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
    enum class Operation { Open, Create, CreateFolder, Read, Write };
    FileError(Operation operation, const std::string& path, std::error_code code);

    Operation operation() const noexcept { return operation_; }
    const std::string& path() const noexcept { return path_; }
    const std::error_code& code() const noexcept { return code_; }

private:
    Operation operation_;
    std::string path_;
    std::error_code code_;
};

// The identity of an existing file (device and inode, links followed).
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Files are read ahead and written behind in pieces of this size: the copy loops hand over blocks
// of 4 or 16 KiB, and a system call per block would cost more than the copying itself. 1 MiB keeps
// the number of calls per gibibyte near a thousand while the buffers stay small.
inline constexpr std::size_t kFileBufferSize = std::size_t{1} << 20;

// A file opened for reading from its start. It reads ahead: blocks are served from a buffer that
// is refilled with one read of kFileBufferSize bytes.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Up to `count` bytes into `buffer`; fewer only at the end of the file, 0 there.
    // A read error throws; it is never taken for the end of the file.
    std::size_t Read(void* buffer, std::size_t count);
    void Close() noexcept;

    const std::string& path() const noexcept { return path_; }

private:
    friend std::optional<FileIdentity> IdentityOf(const InputFile& file);
    // One read of up to `count` bytes from the file, retried when interrupted; 0 at its end.
    std::size_t ReadOnce(char* into, std::size_t count);

    std::string path_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;  // the bytes read ahead and not yet handed out: [begin_, end_)
    std::size_t end_ = 0;
};

// A file created, or emptied when it exists, and opened for writing from its start. It writes
// behind: bytes are gathered in a buffer and written in pieces of kFileBufferSize bytes, so a
// failure to store them may be reported by a later Write or by Close.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Takes all `count` bytes or throws.
    void Write(const void* buffer, std::size_t count);
    // Writes what is gathered and closes the file; throws when either fails. The destructor writes
    // and closes without reporting, so that a stopped run leaves what it had copied.
    void Close();

    const std::string& path() const noexcept { return path_; }

private:
    // Writes all `count` bytes to the file: a short write is retried until done or failed.
    void WriteAll(const char* from, std::size_t count);
    void Flush();

    std::string path_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// The identity of a named file or of an open one; none when it cannot be read.
std::optional<FileIdentity> IdentityOf(const std::string& path);
std::optional<FileIdentity> IdentityOf(const InputFile& file);

// True for an existing name that is not a folder; a name that cannot be examined counts as missing.
bool FileExists(const std::string& path);

// True when the name is a folder or its attributes cannot be read.
bool CountsAsFolder(const std::string& path);

// The full paths of the entries of `folder` (a path ending with "/") that are not folders, in the
// order the system lists them, hidden entries included; subfolders are not entered. A folder that
// cannot be listed gives none.
std::vector<std::string> FolderFiles(const std::string& folder);

// Free bytes available to the calling user on the volume that holds `folder`; none when the
// system cannot tell.
std::optional<ByteCount> FreeSpace(const std::string& folder);

}  // namespace fragmetto
