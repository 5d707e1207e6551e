#include "fragmetto/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <limits>

namespace fragmetto {
namespace {

std::string Describe(FileError::Operation operation, const std::string& path, std::error_code code)
{
    const char* what = "";
    switch (operation) {
    case FileError::Operation::Open: what = "Nie można otworzyć pliku \""; break;
    case FileError::Operation::Create: what = "Nie można utworzyć pliku \""; break;
    case FileError::Operation::CreateFolder: what = "Nie można utworzyć katalogu \""; break;
    case FileError::Operation::Read: what = "Błąd odczytu pliku \""; break;
    case FileError::Operation::Write: what = "Błąd zapisu pliku \""; break;
    }
    return what + path + "\". " + code.message();
}

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

}  // namespace

FileError::FileError(Operation operation, const std::string& path, std::error_code code)
    : std::runtime_error(Describe(operation, path, code)), operation_(operation), path_(path), code_(code)
{
}

InputFile::InputFile(const std::string& path) : path_(path)
{
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw FileError(FileError::Operation::Open, path_, LastError());
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        Close();
        throw FileError(FileError::Operation::Open, path_, std::make_error_code(std::errc::is_a_directory));
    }
}

InputFile::~InputFile()
{
    Close();
}

std::size_t InputFile::ReadOnce(char* into, std::size_t count)
{
    while (true) {
        const ssize_t n = ::read(fd_, into, count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw FileError(FileError::Operation::Read, path_, LastError());
    }
}

std::size_t InputFile::Read(void* buffer, std::size_t count)
{
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (begin_ == end_) {
            // Nothing read ahead: a request as large as the buffer goes straight to the caller.
            if (count - done >= kFileBufferSize) {
                const std::size_t n = ReadOnce(out + done, count - done);
                if (n == 0) break;
                done += n;
                continue;
            }
            if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
            begin_ = 0;
            end_ = ReadOnce(buffer_.get(), kFileBufferSize);
            if (end_ == 0) break;
        }
        const std::size_t n = std::min(count - done, end_ - begin_);
        std::memcpy(out + done, buffer_.get() + begin_, n);
        begin_ += n;
        done += n;
    }
    return done;
}

void InputFile::Close() noexcept
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

OutputFile::OutputFile(const std::string& path) : path_(path)
{
    do {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw FileError(FileError::Operation::Create, path_, LastError());
}

OutputFile::~OutputFile()
{
    if (fd_ < 0) return;
    try {
        Flush();
    } catch (const FileError&) {
        // Reported by the failure that is unwinding, or by nobody: the file keeps what it could.
    }
    ::close(fd_);
}

void OutputFile::WriteAll(const char* from, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd_, from, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(FileError::Operation::Write, path_, LastError());
        }
        if (n == 0) throw FileError(FileError::Operation::Write, path_, std::make_error_code(std::errc::io_error));
        from += n;
        count -= static_cast<std::size_t>(n);
    }
}

void OutputFile::Flush()
{
    const std::size_t used = used_;
    used_ = 0;  // what could not be written is not offered again
    WriteAll(buffer_.get(), used);
}

void OutputFile::Write(const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const char*>(buffer);
    if (used_ == 0 && count >= kFileBufferSize) {
        WriteAll(in, count);
        return;
    }
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
    while (count > 0) {
        const std::size_t n = std::min(count, kFileBufferSize - used_);
        std::memcpy(buffer_.get() + used_, in, n);
        used_ += n;
        in += n;
        count -= n;
        if (used_ == kFileBufferSize) Flush();
    }
}

void OutputFile::Close()
{
    if (fd_ < 0) return;
    const int fd = fd_;
    try {
        Flush();
    } catch (...) {
        fd_ = -1;
        ::close(fd);
        throw;
    }
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw FileError(FileError::Operation::Write, path_, LastError());
}

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

std::optional<FileIdentity> IdentityOf(const InputFile& file)
{
    struct stat info {};
    if (file.fd_ < 0 || ::fstat(file.fd_, &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool CountsAsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode);
}

std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + name;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info {};
            isFolder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (!isFolder) files.push_back(std::move(path));
    }
    ::closedir(dir);
    return files;
}

std::optional<ByteCount> FreeSpace(const std::string& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
    constexpr auto kMax = std::numeric_limits<ByteCount>::max();
    return bytes > static_cast<unsigned __int128>(kMax) ? kMax : static_cast<ByteCount>(bytes);
}

}  // namespace fragmetto
