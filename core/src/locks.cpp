#include "fragmetto/locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <string_view>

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

// A folder that only this user can reach: made when missing, refused when it is anything else.
bool PrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 0077) == 0;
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

std::string RunLocks::LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime != nullptr && runtime[0] == '/'
                                   ? std::string(runtime) + "/fragmetto"
                                   : "/tmp/fragmetto-" + std::to_string(::getuid());
    return PrivateFolder(folder) ? folder : std::string();
}

bool RunLocks::Lock(const char* kind, unsigned long long device, unsigned long long key, Mode mode, const std::string& path)
{
    return LockRange(kind, device, key, 1, mode, [&path](unsigned long long) { return path; });
}

bool RunLocks::LockRange(const char* kind, unsigned long long device, unsigned long long key, unsigned long long length,
                         Mode mode, const std::function<std::string(unsigned long long)>& pathOf)
{
    const std::string name = std::string(kind) + "-" + std::to_string(device) + ".lock";
    auto found = lockFiles_.find(name);
    if (found == lockFiles_.end()) {
        const std::string folder = LockFolder();
        if (folder.empty()) return false;
        UniqueFd fd = OpenFile(folder + "/" + name, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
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
            const unsigned long long at =
                known && static_cast<unsigned long long>(held.l_start) > key ? static_cast<unsigned long long>(held.l_start) : key;
            throw FileInUse(pathOf(std::min(at, key + length - 1)));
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
    LockRange("names", identity->device, PartKey(identity->inode, base, first), static_cast<unsigned long long>(last - first + 1),
              Mode::Exclusive, [&](unsigned long long key) {
                  return folder + base + PartSuffix(first + static_cast<int>(key - PartKey(identity->inode, base, first)));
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
