// Files on POSIX descriptors: opened or created by a constructor, closed by their destructor.
// Every failure throws a FileError whose text names the full path and the system's reason.
#pragma once

#include <cstddef>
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

// A file opened for reading from its start.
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
    std::string path_;
    int fd_ = -1;
};

// A file created, or emptied when it exists, and opened for writing from its start.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all `count` bytes or throws; a short write is retried until done or failed.
    void Write(const void* buffer, std::size_t count);
    // Closes the file and reports a failure to do so. The destructor closes silently.
    void Close();

    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    int fd_ = -1;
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
