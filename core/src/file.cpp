#include "fragmetto/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>

#include "fragmetto/temporaries.h"

namespace fragmetto {

SourceFile::SourceFile(const std::string& path) : path_(path)
{
    // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait. It stays: the reads
    // of a regular file (read, pread, copy_file_range) do not look at it, and the program hands
    // no source to splice or sendfile, which would.
    fd_ = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd_) throw FileError(FileError::Operation::Open, path_, LastError());
    const ErrorOr<struct stat> status = StatusOf(fd_.get());
    if (!status) throw FileError(FileError::Operation::Open, path_, status.error());
    const struct stat& info = *status;
    if (!S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode))
            throw FileError(FileError::Operation::Open, path_, std::make_error_code(std::errc::is_a_directory));
        throw NotARegularFile(path_);
    }
    identity_ = IdentityOf(info);
    openedSize_ = static_cast<ByteCount>(info.st_size);
}

ByteCount SourceFile::CurrentSize() const
{
    const ErrorOr<struct stat> status = StatusOf(fd_.get());
    if (!status) throw FileError(FileError::Operation::Read, path_, status.error());
    return static_cast<ByteCount>(status->st_size);
}

NameKind KindOf(const std::string& path)
{
    const ErrorOr<struct stat> info = StatusOf(path);
    if (!info) return NameKind::Missing;
    if (S_ISDIR(info->st_mode)) return NameKind::Folder;
    if (S_ISREG(info->st_mode)) return NameKind::RegularFile;
    return NameKind::Other;
}

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    const ErrorOr<struct stat> status = StatusOf(path);
    if (!status) return std::nullopt;
    return IdentityOf(*status);
}

FileIdentity CheckRegularFile(const std::string& path)
{
    return CheckRegularFile(path, nullptr);
}

FileIdentity CheckRegularFile(const std::string& path, ByteCount* size)
{
    if (const ErrorOr<struct stat> info = StatusOf(path)) {
        if (S_ISREG(info->st_mode)) {
            if (size != nullptr) *size = static_cast<ByteCount>(info->st_size);
            return IdentityOf(*info);
        }
        if (S_ISDIR(info->st_mode))
            throw FileError(FileError::Operation::Open, path, std::make_error_code(std::errc::is_a_directory));
        throw NotARegularFile(path);
    }
    // Opening gives the system's own reason.
    const SourceFile source(path);
    if (size != nullptr) *size = source.CurrentSize();
    return source.identity();
}

std::vector<FileIdentity> CheckRegularFiles(const std::vector<std::string>& paths, ByteCount* totalSize)
{
    std::vector<FileIdentity> identities;
    identities.reserve(paths.size());
    ByteCount total = 0;
    for (const std::string& path : paths) {
        ByteCount size = 0;
        identities.push_back(CheckRegularFile(path, &size));
        total =
            size > std::numeric_limits<ByteCount>::max() - total ? std::numeric_limits<ByteCount>::max() : total + size;
    }
    if (totalSize != nullptr) *totalSize = total;
    return identities;
}

bool NameIsFree(const std::string& path)
{
    const ErrorOr<struct stat> info = LinkStatusOf(path);
    return !info && info.error() == std::errc::no_such_file_or_directory;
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

bool PassesThroughDescriptorLinks(const std::string& path)
{
    // The path is resolved one name at a time, links followed as the system follows them, until
    // it enters a folder named "fd" of the proc file system, or ends, or meets a name that does
    // not exist (nothing after it can be a link).
    std::deque<std::string> rest;
    const auto push = [&rest](const std::string& text) {
        std::deque<std::string> names;
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t slash = std::min(text.find('/', start), text.size());
            if (slash > start) names.push_back(text.substr(start, slash - start));
            start = slash + 1;
        }
        rest.insert(rest.begin(), names.begin(), names.end());
    };
    std::string current;
    if (path.empty() || path.front() != '/') {
        std::string here(4096, '\0');
        if (::getcwd(here.data(), here.size()) == nullptr) return false;
        here.resize(std::char_traits<char>::length(here.c_str()));
        push(here);
    }
    push(path);
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            current.resize(current.rfind('/') == std::string::npos ? 0 : current.rfind('/'));
            continue;
        }
        std::string next = current;
        next.append("/").append(name);
        const ErrorOr<struct stat> info = LinkStatusOf(next);
        if (!info) return false;
        if (S_ISLNK(info->st_mode)) {
            if (++links > 40) return false;  // the system gives up as well (ELOOP)
            std::string target(4096, '\0');
            const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
            if (length <= 0) return false;
            target.resize(static_cast<std::size_t>(length));
            if (target.front() == '/') current.clear();
            push(target);
            continue;
        }
        if (S_ISDIR(info->st_mode) && name == "fd") {
            struct statfs where {};
            if (::statfs(next.c_str(), &where) == 0 && where.f_type == PROC_SUPER_MAGIC) return true;
        }
        current = next;
    }
    return false;
}

std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::vector<std::string> names;
    ErrorOr<UniqueDir> dir = UniqueDir::Open(folder);
    if (!dir) return names;
    // A listing that fails part of the way gives the files read until then.
    (void)dir->ForEach([&](const dirent& entry) {
        const std::string name = entry.d_name;
        if (IsTemporaryName(name) || IsJournalName(name)) return true;
        bool regular = entry.d_type == DT_REG;
        if (entry.d_type == DT_UNKNOWN || entry.d_type == DT_LNK) {
            struct stat info {};
            regular = ::fstatat(dir->fd(), name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (regular) names.push_back(name);
        return true;
    });
    // The system lists a folder in the order of its own index (hash order on ext4); a list of
    // parts must come in name order.
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name.insert(0, folder);
    return names;
}

mode_t PermissionBitsOf(int fd)
{
    const ErrorOr<struct stat> info = StatusOf(fd);
    return info && S_ISREG(info->st_mode) ? info->st_mode & 0777 : 0666;
}

mode_t PermissionBitsOf(const std::string& path)
{
    const ErrorOr<struct stat> info = StatusOf(path);
    return info && S_ISREG(info->st_mode) ? info->st_mode & 0777 : 0666;
}

std::optional<ByteCount> FreeSpace(const std::string& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    // A file system without a size (ramfs, some FUSE file systems) reports no free block: it
    // does not say how much it takes.
    if (info.f_blocks == 0) return std::nullopt;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
    constexpr auto kMax = std::numeric_limits<ByteCount>::max();
    return bytes > static_cast<unsigned __int128>(kMax) ? kMax : static_cast<ByteCount>(bytes);
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t cap)
{
    // O_NONBLOCK: a FIFO without a writer, or a device, must not hold the caller.
    const UniqueFd fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        throw FileError(FileError::Operation::Open, path, LastError());
    }
    const ErrorOr<struct stat> status = StatusOf(fd.get());
    if (!status) throw FileError(FileError::Operation::Open, path, status.error());
    const struct stat& info = *status;
    if (S_ISDIR(info.st_mode))
        throw FileError(FileError::Operation::Open, path, std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(info.st_mode)) throw NotARegularFile(path);
    const auto tooLarge = [&path] {
        return FileError(FileError::Operation::Open, path, std::make_error_code(std::errc::file_too_large));
    };
    if (static_cast<unsigned long long>(info.st_size) > cap) throw tooLarge();

    // One byte more than the size shows whether the file grew meanwhile.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (used > cap) throw tooLarge();
            text.resize(std::min(text.size() * 2, cap + 1));
        }
        const std::size_t wanted = text.size() - used;
        const ErrorOr<std::size_t> n = ReadAll(fd.get(), text.data() + used, wanted);
        if (!n) throw FileError(FileError::Operation::Read, path, n.error());
        used += *n;
        if (*n < wanted) break;
    }
    if (used > cap) throw tooLarge();
    text.resize(used);
    return text;
}

void PrepareProcessForFiles()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace fragmetto
