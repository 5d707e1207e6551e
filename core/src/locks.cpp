#include "fragmetto/locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "fragmetto/partnames.h"

namespace fragmetto {
namespace {

// Lock offsets stay below 2^62, far inside off_t.
constexpr unsigned long long kKeyMask = (1ULL << 62) - 1;

// FNV-1a, 64 bits: the folder's inode and the name's bytes. Two names that collide would only
// make two unrelated runs wait for each other's end.
unsigned long long NameKey(unsigned long long folderInode, const std::string& name)
{
    unsigned long long hash = 14695981039346656037ULL;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (int shift = 0; shift < 64; shift += 8) mix(static_cast<unsigned char>(folderInode >> shift));
    for (const char c : name) mix(static_cast<unsigned char>(c));
    return hash & kKeyMask;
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
    for (const auto& [name, fd] : lockFiles_) ::close(fd);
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
    const std::string name = std::string(kind) + "-" + std::to_string(device) + ".lock";
    auto found = lockFiles_.find(name);
    if (found == lockFiles_.end()) {
        const std::string folder = LockFolder();
        if (folder.empty()) return false;
        const int fd = ::open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        found = lockFiles_.emplace(name, fd).first;
    }
    struct flock lock {};
    lock.l_type = mode == Mode::Shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(key & kKeyMask);
    lock.l_len = 1;
    while (::fcntl(found->second, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) throw FileInUse(path);
        return false;
    }
    return true;
}

void RunLocks::HoldForReading(const FileIdentity& identity, const std::string& path)
{
    Lock("files", identity.device, identity.inode, Mode::Shared, path);
}

void RunLocks::HoldForWriting(const std::string& path, bool nameIsFree)
{
    const std::string folderPath = FolderForCalls(path);
    auto folder = folders_.find(folderPath);
    if (folder == folders_.end()) folder = folders_.emplace(folderPath, IdentityOf(folderPath)).first;
    if (folder->second)
        Lock("names", folder->second->device, NameKey(folder->second->inode, ExtractFileName(path)), Mode::Exclusive, path);
    if (nameIsFree) return;
    // The file the name holds now, not a link's target: an output replaces the name alone.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) Lock("files", existing.st_dev, existing.st_ino, Mode::Exclusive, path);
}

}  // namespace fragmetto
