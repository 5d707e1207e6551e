#include "fragmetto/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "fragmetto/fnv.h"
#include "fragmetto/messages.h"
#include "fragmetto/names.h"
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
    char inode[8];  // its bytes, the lowest first
    for (std::size_t i = 0; i < sizeof inode; ++i) inode[i] = static_cast<char>(folderInode >> (8 * i));
    return Fnv1a(name, Fnv1a(std::string_view(inode, sizeof inode)));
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
    const ErrorOr<struct stat> info = LinkStatusOf(folder);
    if (!info) return info.error();
    if (!IsPrivateFolder(*info, user)) return std::make_error_code(std::errc::file_exists);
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
    lockFolders_.clear();
}

namespace {

std::string SharedCandidate(const RunLocks::Places& places, const std::string& id, int number)
{
    return places.shared + "fragmetto-" + id + (number == 0 ? "" : "." + std::to_string(number));
}

// The lock folder in the user's runtime folder, when the system made that: its path, or the
// reason it cannot serve in `problem`; none when there is no runtime folder of the user.
std::string RuntimeLockFolder(uid_t user, const RunLocks::Places& places, std::string& tried, std::error_code& problem)
{
    const std::string own = places.runtime + std::to_string(user);
    const ErrorOr<struct stat> runtime = LinkStatusOf(own);
    if (!runtime || !IsPrivateFolder(*runtime, user)) return {};
    tried = own + "/fragmetto";
    problem = UsableFolder(tried, user);
    return problem ? std::string() : tried;
}

// The first of the shared names that is, or can be made, a folder of the user's own.
std::string FirstSharedFolder(uid_t user, const RunLocks::Places& places, std::string& tried, std::error_code& problem)
{
    const std::string id = std::to_string(user);
    // A folder of the user's own in the shared temporary folder, where another user may have
    // taken a name first: then the next one.
    for (int number = 0; number <= 15; ++number) {
        std::string candidate = SharedCandidate(places, id, number);
        const std::error_code reason = UsableFolder(candidate, user);
        if (!reason) return candidate;
        if (number == 0 || reason != std::errc::file_exists) {
            tried = candidate;
            problem = reason;
        }
        // Nothing can be made there at all: the other names fare no better.
        if (reason != std::errc::file_exists) break;
    }
    return {};
}

}  // namespace

RunLocks::FolderChoice RunLocks::FindLockFolder(uid_t user, const Places& places)
{
    FolderChoice choice;
    // The user's runtime folder, made by the system for the user's sessions; else the shared one.
    choice.folder = RuntimeLockFolder(user, places, choice.tried, choice.problem);
    if (choice.folder.empty()) choice.folder = FirstSharedFolder(user, places, choice.tried, choice.problem);
    return choice;
}

RunLocks::FolderSet RunLocks::FindLockFolders(uid_t user, const Places& places)
{
    FolderSet set;
    const std::string runtime = RuntimeLockFolder(user, places, set.tried, set.problem);
    if (!runtime.empty()) set.folders.push_back(runtime);
    // Every shared folder that is already the user's own, whichever of them another run chose.
    const std::string id = std::to_string(user);
    bool shared = false;
    for (int number = 0; number <= 15; ++number) {
        const std::string candidate = SharedCandidate(places, id, number);
        const ErrorOr<struct stat> info = LinkStatusOf(candidate);
        if (info && IsPrivateFolder(*info, user) &&
            ::faccessat(AT_FDCWD, candidate.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
            set.folders.push_back(candidate);
            shared = true;
        }
    }
    if (!shared) {
        std::string tried;
        std::error_code problem;
        const std::string made = FirstSharedFolder(user, places, tried, problem);
        if (!made.empty()) {
            set.folders.push_back(made);
        } else if (set.folders.empty()) {
            set.tried = tried;
            set.problem = problem;
        }
    }
    return set;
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
    if (moved_) return Text(Message::LocksMoved, {offFolder_});
    return Text(Message::LocksOff, {offFolder_, SystemReason(offReason_)});
}

void RunLocks::Off(const std::string& where, std::error_code reason, bool moved)
{
    if (off_) return;
    off_ = true;
    moved_ = moved;
    offFolder_ = where;
    offReason_ = reason;
}

void RunLocks::OpenLockFolders()
{
    if (foldersOpened_) return;
    foldersOpened_ = true;
    const uid_t user = ::geteuid();
    const FolderSet set = FindLockFolders(user, PlacesInUse());
    if (set.folders.empty()) return Off(set.tried, set.problem);
    for (const std::string& path : set.folders) {
        // The folder is checked again through its descriptor, and the lock files opened in it: a
        // folder swapped meanwhile is not used.
        UniqueFd fd = OpenFile(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (!fd) {
            Off(path, LastError());
            continue;
        }
        const ErrorOr<struct stat> info = StatusOf(fd.get());
        if (!info) {
            Off(path, info.error());
            continue;
        }
        if (!IsPrivateFolder(*info, user)) {
            Off(path, std::make_error_code(std::errc::file_exists));
            continue;
        }
        // Cleaners of temporary folders leave a folder alone while a process holds a flock on it.
        (void)::flock(fd.get(), LOCK_SH | LOCK_NB);
        lockFolders_.push_back({path, std::move(fd), {}});
    }
}

UniqueFd RunLocks::OpenLockFile(const HeldFolder& folder, const std::string& name)
{
    UniqueFd fd(RetryOnInterrupt([&] {
        return ::openat(folder.fd.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    }));
    if (!fd) {  // full: ENOSPC
        Off(folder.path, LastError());
        return {};
    }
    const ErrorOr<struct stat> info = StatusOf(fd.get());
    if (!info) {
        Off(folder.path, info.error());
        return {};
    }
    if (!S_ISREG(info->st_mode) || info->st_uid != ::geteuid()) {
        Off(folder.path, std::make_error_code(std::errc::file_exists));
        return {};
    }
    return fd;
}

void RunLocks::CheckStillInPlace() noexcept
{
    for (const HeldFolder& folder : lockFolders_) {
        for (const auto& [name, fd] : folder.files) {
            const ErrorOr<struct stat> held = StatusOf(fd.get());
            const ErrorOr<struct stat> named = LinkStatusOf(folder.path + "/" + name);
            if (!held || !named || IdentityOf(*held) != IdentityOf(*named))
                return Off(folder.path, std::make_error_code(std::errc::no_such_file_or_directory), true);
        }
    }
}

bool RunLocks::Lock(const char* kind, unsigned long long device, unsigned long long key, Mode mode,
                    const std::string& path)
{
    return LockRange(kind, device, key, 1, mode, [&path](unsigned long long) { return path; });
}

bool RunLocks::LockRange(const char* kind, unsigned long long device, unsigned long long key, unsigned long long length,
                         Mode mode, const std::function<std::string(unsigned long long)>& pathOf)
{
    OpenLockFolders();
    const std::string name = std::string(kind) + "-" + std::to_string(device) + ".lock";
    bool locked = false;
    // The same lock in every folder: a run that sees only one of them still meets this one there.
    for (HeldFolder& folder : lockFolders_) {
        auto found = folder.files.find(name);
        if (found == folder.files.end()) {
            UniqueFd fd = OpenLockFile(folder, name);
            if (!fd) continue;
            found = folder.files.emplace(name, std::move(fd)).first;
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
            Off(folder.path, LastError());
            continue;
        }
        locked = true;
    }
    return locked;
}

void RunLocks::HoldForReading(const FileIdentity& identity, const std::string& path)
{
    HoldForReading(std::vector<FileIdentity>{identity}, std::vector<std::string>{path});
}

void RunLocks::HoldForReading(const std::vector<FileIdentity>& identities, const std::vector<std::string>& paths)
{
    LockKeys("files", identities, paths, Mode::Shared);
    // Where a folder folds case, another spelling of the name may give the same file another inode
    // number (fusefat does): the name is held too, as it is spelt in the folder's case.
    std::vector<FileIdentity> names;
    std::vector<std::string> named;
    for (const std::string& path : paths) {
        const std::string folder = FolderForCalls(path);
        if (!FoldsCase(folder)) continue;
        if (const std::optional<FileIdentity> identity = Folder(folder)) {
            names.push_back({identity->device, NameKey(identity->inode, FoldedName(ExtractFileName(path)))});
            named.push_back(path);
        }
    }
    LockKeys("names", names, named, Mode::Shared);
}

void RunLocks::LockKeys(const char* kind, const std::vector<FileIdentity>& keys, const std::vector<std::string>& paths,
                        Mode mode)
{
    // Files made one after another (the parts of a series) mostly have neighbouring inode
    // numbers, and the names of a series neighbouring keys: each run of them is held with one lock.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
        return std::make_pair(keys[a].device, keys[a].inode) < std::make_pair(keys[b].device, keys[b].inode);
    });
    for (std::size_t from = 0; from < order.size();) {
        const FileIdentity& first = keys[order[from]];
        std::size_t to = from + 1;
        while (to < order.size()) {
            const FileIdentity& next = keys[order[to]];
            const unsigned long long last = keys[order[to - 1]].inode;
            if (next.device != first.device || next.inode > last + 1 ||
                (next.inode & ~kKeyMask) != (first.inode & ~kKeyMask))
                break;
            ++to;
        }
        const unsigned long long length = keys[order[to - 1]].inode - first.inode + 1;
        LockRange(kind, first.device, first.inode, length, mode, [&](unsigned long long key) {
            for (std::size_t i = from; i < to; ++i)
                if (keys[order[i]].inode == key) return paths[order[i]];
            return paths[order[from]];
        });
        from = to;
    }
}

std::optional<FileIdentity> RunLocks::Folder(const std::string& folder)
{
    auto found = folders_.find(folder);
    if (found == folders_.end()) found = folders_.emplace(folder, IdentityOf(folder)).first;
    return found->second;
}

bool RunLocks::FoldsCase(const std::string& folder)
{
    auto found = folds_.find(folder);
    if (found == folds_.end()) found = folds_.emplace(folder, FolderFoldsCase(folder)).first;
    return found->second;
}

void RunLocks::HoldPartsForWriting(const std::string& folder, const std::string& base, int first, int last)
{
    if (first > last) return;
    const std::string called = FolderForCalls(folder + "x");
    const std::optional<FileIdentity> identity = Folder(called);
    if (!identity) return;
    // Where the folder folds case, every spelling of the series has one key.
    const std::string key = FoldsCase(called) ? FoldedName(base) : base;
    LockRange("names", identity->device, PartKey(identity->inode, key, first),
              static_cast<unsigned long long>(last) - static_cast<unsigned long long>(first) + 1, Mode::Exclusive,
              [&](unsigned long long held) {
                  return folder + base +
                         PartSuffix(first + static_cast<int>(held - PartKey(identity->inode, key, first)));
              });
}

void RunLocks::HoldForWriting(const std::string& path, bool nameIsFree, bool nameHeld)
{
    if (!nameHeld) {
        const std::string called = FolderForCalls(path);
        if (const std::optional<FileIdentity> folder = Folder(called)) {
            // Where the folder folds case, every spelling of the name has one key.
            const std::string name = ExtractFileName(path);
            Lock("names", folder->device, NameKey(folder->inode, FoldsCase(called) ? FoldedName(name) : name),
                 Mode::Exclusive, path);
        }
    }
    if (nameIsFree) return;
    // The file the name holds now, not a link's target: an output replaces the name alone.
    if (const ErrorOr<struct stat> existing = LinkStatusOf(path)) {
        const FileIdentity file = IdentityOf(*existing);
        Lock("files", file.device, file.inode, Mode::Exclusive, path);
    }
}

}  // namespace fragmetto
