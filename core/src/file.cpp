#include "fragmetto/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace fragmetto {
namespace {

FileIdentity IdentityOfStat(const struct stat& info)
{
    return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace

SourceFile::SourceFile(const std::string& path) : path_(path)
{
    // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait. The flag is taken
    // off again once fstat has shown a regular file, whose reads it does not affect anyway.
    fd_ = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd_) throw FileError(FileError::Operation::Open, path_, LastError());
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) throw FileError(FileError::Operation::Open, path_, LastError());
    if (!S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode))
            throw FileError(FileError::Operation::Open, path_, std::make_error_code(std::errc::is_a_directory));
        throw NotARegularFile(path_);
    }
    const int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
    identity_ = IdentityOfStat(info);
}

ByteCount SourceFile::CurrentSize() const
{
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) throw FileError(FileError::Operation::Read, path_, LastError());
    return static_cast<ByteCount>(info.st_size);
}

NameKind KindOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return NameKind::Missing;
    if (S_ISDIR(info.st_mode)) return NameKind::Folder;
    if (S_ISREG(info.st_mode)) return NameKind::RegularFile;
    return NameKind::Other;
}

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityOfStat(info);
}

bool NameIsFree(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

bool FileExists(const std::string& path)
{
    const NameKind kind = KindOf(path);
    return kind != NameKind::Missing && kind != NameKind::Folder;
}

bool CountsAsFolder(const std::string& path)
{
    const NameKind kind = KindOf(path);
    return kind == NameKind::Missing || kind == NameKind::Folder;
}

bool IsSpecialFile(const std::string& path)
{
    return KindOf(path) == NameKind::Other;
}

std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info {};
            regular = ::fstatat(dirFd, name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (regular) names.push_back(name);
    }
    ::closedir(dir);
    // The system lists a folder in the order of its own index (hash order on ext4); a list of
    // parts must come in name order.
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name.insert(0, folder);
    return names;
}

std::optional<ByteCount> FreeSpace(const std::string& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
    constexpr auto kMax = std::numeric_limits<ByteCount>::max();
    return bytes > static_cast<unsigned __int128>(kMax) ? kMax : static_cast<ByteCount>(bytes);
}

void PrepareProcessForFiles()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace fragmetto
