#include "fragmetto/locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "fragmetto/messages.h"
#include "fragmetto/partnames.h"

namespace fragmetto {
namespace {

// Lock offsets stay below 2^62, far inside off_t.
constexpr unsigned long long kKeyMask = (1ULL << 62) - 1;
// Names of parts ".001" to ".999" are keyed above this, every other name below it.
constexpr unsigned long long kPartKeys = 1ULL << 61;
constexpr int kPartNumbers = 1024;  // the numbers of one series take this many keys

// FNV-1a, 64 bits: the folder's inode and the name's bytes. Two names that collide would only
// make two unrelated runs wait for each other's end.
unsigned long long Hash(unsigned long long folderInode, std::string_view name)
{
    unsigned long long hash = 14695981039346656037ULL;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (int shift = 0; shift < 64; shift += 8) mix(static_cast<unsigned char>(folderInode >> shift));
    for (const char c : name) mix(static_cast<unsigned char>(c));
    return hash;
}

// The key of part `number` (1 to 999) of the series `base` in a folder: the parts of one series
// have neighbouring keys, so that a split holds all its names with one lock.
unsigned long long PartKey(unsigned long long folderInode, std::string_view base, int number)
{
    const unsigned long long series = Hash(folderInode, base) % ((kKeyMask - kPartKeys) / kPartNumbers);
    return kPartKeys + series * kPartNumbers + static_cast<unsigned long long>(number);
}

// The key of a name: a part name (base, then ".001" to ".999" as a split writes them) by its
// series and number, any other name by its hash.
unsigned long long NameKey(unsigned long long folderInode, const std::string& name)
{
    const std::string ext = ExtractFileExt(name);
    if (ext.size() == 4 && ext.find_first_not_of("0123456789", 1) == std::string::npos) {
        const int number = std::stoi(ext.substr(1));
        if (number >= 1) return PartKey(folderInode, std::string_view(name).substr(0, name.size() - 4), number);
    }
    return Hash(folderInode, name) % kPartKeys;
}

RunLocks::Places& PlacesInUse()
{
    static RunLocks::Places places;
    return places;
}

// True when `info` is a folder (not a link) of `user` that only that user can reach: mode 0700.
bool IsPrivateFolder(const struct stat& info, uid_t user)
{
    return S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & 07777) == 0700;
}

// Whether `folder` can serve as `user`'s lock folder, making it when nothing has its name: no
// error when it can. A name another user holds, a link, a folder others may enter, or one that
// cannot be written (a read-only file system) cannot serve.
std::error_code UsableFolder(const std::string& folder, uid_t user)
{
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // Made here: the umask must not leave it with fewer rights than its owner needs.
        if (::chmod(folder.c_str(), 0700) != 0) return LastError();
    } else if (errno != EEXIST) {
        return LastError();
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return LastError();
    if (!IsPrivateFolder(info, user)) return std::make_error_code(std::errc::file_exists);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return LastError();
    return {};
}

}  // namespace

RunLocks::~RunLocks()
{
    ReleaseAll();
}

void RunLocks::ReleaseAll() noexcept
{
    // Closing a lock file's descriptor drops every lock taken through it.
    lockFiles_.clear();
}

RunLocks::FolderChoice RunLocks::FindLockFolder(uid_t user, const Places& places)
{
    const std::string id = std::to_string(user);
    FolderChoice choice;
    // The user's runtime folder, made by the system for the user's sessions.
    struct stat runtime {};
    const std::string own = places.runtime + id;
    if (::lstat(own.c_str(), &runtime) == 0 && IsPrivateFolder(runtime, user)) {
        choice.tried = own + "/fragmetto";
        choice.problem = UsableFolder(choice.tried, user);
        if (!choice.problem) {
            choice.folder = choice.tried;
            return choice;
        }
    }
    // Else a folder of the user's own in the shared temporary folder, where another user may have
    // taken a name first: then the next one.
    for (int number = 0; number <= 15; ++number) {
        const std::string candidate =
            places.shared + "fragmetto-" + id + (number == 0 ? "" : "." + std::to_string(number));
        const std::error_code problem = UsableFolder(candidate, user);
        if (!problem) {
            choice.folder = candidate;
            return choice;
        }
        if (number == 0 || problem != std::errc::file_exists) {
            choice.tried = candidate;
            choice.problem = problem;
        }
        // Nothing can be made there at all: the other names fare no better.
        if (problem != std::errc::file_exists) break;
    }
    return choice;
}

std::string RunLocks::LockFolder()
{
    return FindLockFolder(::geteuid(), PlacesInUse()).folder;
}

void RunLocks::SetPlacesForTesting(const Places& places)
{
    PlacesInUse() = places;
}

std::string RunLocks::LocksOff() const
{
    if (!off_) return {};
    return Text(Message::LocksOff, {offFolder_, SystemReason(offReason_)});
}

UniqueFd RunLocks::OpenLockFile(const std::string& name)
{
    const uid_t user = ::geteuid();
    const FolderChoice choice = FindLockFolder(user, PlacesInUse());
    const auto fail = [this](const std::string& where, std::error_code reason) {
        if (!off_) {
            off_ = true;
            offFolder_ = where;
            offReason_ = reason;
        }
        return UniqueFd();
    };
    if (choice.folder.empty()) return fail(choice.tried, choice.problem);
    // The folder is checked again through its descriptor, and the lock file opened in it: a
    // folder or a file swapped meanwhile is not used.
    const UniqueFd folder = OpenFile(choice.folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0) return fail(choice.folder, LastError());
    if (!IsPrivateFolder(info, user)) return fail(choice.folder, std::make_error_code(std::errc::file_exists));
    UniqueFd fd(RetryOnInterrupt([&] {
        return ::openat(folder.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    }));
    if (!fd || ::fstat(fd.get(), &info) != 0) return fail(choice.folder, LastError());  // full: ENOSPC
    if (!S_ISREG(info.st_mode) || info.st_uid != user)
        return fail(choice.folder, std::make_error_code(std::errc::file_exists));
    return fd;
}

bool RunLocks::Lock(const char* kind, unsigned long long device, unsigned long long key, Mode mode,
                    const std::string& path)
{
    return LockRange(kind, device, key, 1, mode, [&path](unsigned long long) { return path; });
}

bool RunLocks::LockRange(const char* kind, unsigned long long device, unsigned long long key, unsigned long long length,
                         Mode mode, const std::function<std::string(unsigned long long)>& pathOf)
{
    const std::string name = std::string(kind) + "-" + std::to_string(device) + ".lock";
    auto found = lockFiles_.find(name);
    if (found == lockFiles_.end()) {
        UniqueFd fd = OpenLockFile(name);
        if (!fd) return false;
        found = lockFiles_.emplace(name, std::move(fd)).first;
    }
    struct flock lock {};
    lock.l_type = mode == Mode::Shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(key & kKeyMask);
    lock.l_len = static_cast<off_t>(length);
    if (RetryOnInterrupt([&] { return ::fcntl(found->second.get(), F_OFD_SETLK, &lock); }) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            // Which key is held: the first the other run's lock covers.
            struct flock held = lock;
            const bool known = ::fcntl(found->second.get(), F_OFD_GETLK, &held) == 0 && held.l_type != F_UNLCK;
            const unsigned long long at = known && static_cast<unsigned long long>(held.l_start) > key
                                              ? static_cast<unsigned long long>(held.l_start)
                                              : key;
            throw FileInUse(pathOf(std::min(at, key + length - 1)));
        }
        // The lock file cannot hold locks (ENOLCK): the run goes on without them, and says so.
        const std::error_code reason = LastError();
        if (!off_) {
            off_ = true;
            offFolder_ = LockFolder();
            offReason_ = reason;
        }
        return false;
    }
    return true;
}

void RunLocks::HoldForReading(const FileIdentity& identity, const std::string& path)
{
    Lock("files", identity.device, identity.inode, Mode::Shared, path);
}

std::optional<FileIdentity> RunLocks::Folder(const std::string& folder)
{
    auto found = folders_.find(folder);
    if (found == folders_.end()) found = folders_.emplace(folder, IdentityOf(folder)).first;
    return found->second;
}

void RunLocks::HoldPartsForWriting(const std::string& folder, const std::string& base, int first, int last)
{
    if (first > last) return;
    const std::optional<FileIdentity> identity = Folder(FolderForCalls(folder + "x"));
    if (!identity) return;
    LockRange("names", identity->device, PartKey(identity->inode, base, first),
              static_cast<unsigned long long>(last - first + 1), Mode::Exclusive, [&](unsigned long long key) {
                  return folder + base +
                         PartSuffix(first + static_cast<int>(key - PartKey(identity->inode, base, first)));
              });
}

void RunLocks::HoldForWriting(const std::string& path, bool nameIsFree, bool nameHeld)
{
    if (!nameHeld) {
        if (const std::optional<FileIdentity> folder = Folder(FolderForCalls(path)))
            Lock("names", folder->device, NameKey(folder->inode, ExtractFileName(path)), Mode::Exclusive, path);
    }
    if (nameIsFree) return;
    // The file the name holds now, not a link's target: an output replaces the name alone.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) Lock("files", existing.st_dev, existing.st_ino, Mode::Exclusive, path);
}

}  // namespace fragmetto
