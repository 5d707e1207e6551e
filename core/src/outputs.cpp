#include "fragmetto/outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <utility>

#include "fragmetto/messages.h"
#include "fragmetto/paths.h"
#include "fragmetto/temporaries.h"

namespace fragmetto {
namespace {

CommitSeam& Seam()
{
    static CommitSeam seam;
    return seam;
}

// One step of a commit, counted; the test seam may make it fail.
template <typename Call>
int Step(int& steps, Call call)
{
    if (++steps == Seam().failStep) {
        errno = Seam().error;
        return -1;
    }
    return call();
}

// The answers of a file system that cannot exchange two names, or rename without replacing.
bool CannotExchange(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

std::error_code Reason(int error)
{
    return {error, std::generic_category()};
}

// True when the inode of `path` (not a link's target) is immutable or append-only, where the file
// system reports those flags: then it can be neither renamed over nor removed, not even by root;
// a folder with them takes no new names.
bool Unchangeable(const std::string& path, int flags)
{
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), flags | AT_STATX_DONT_SYNC, STATX_TYPE, &info) != 0) return false;
    const auto fixed = static_cast<unsigned long long>(STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);
    return (info.stx_attributes_mask & info.stx_attributes & fixed) != 0;
}

// The new file `fd` takes the place of the regular file `old`: its permission bits, without
// set-user-ID, set-group-ID and sticky bits, and its owner and group where the user may give them
// (root; a user may give a group of its own). Nothing fails: the new file keeps what it can.
void TakeOwnerAndMode(int fd, const struct stat& old)
{
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        // Where neither is given, the new file keeps the user's own owner and group.
        [[maybe_unused]] const bool given =
            ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    }
    ::fchmod(fd, old.st_mode & 0777);
}

// Flushes a folder's entries (the renames and removals in it) to storage. File systems that
// cannot flush a folder say so with EINVAL; that is no failure of the run.
void FlushFolder(const std::string& folder)
{
    const UniqueFd fd = OpenFile(folder, O_RDONLY | O_DIRECTORY);
    if (fd) ::fsync(fd.get());
}

}  // namespace

void SetCommitSeamForTesting(const CommitSeam& seam)
{
    Seam() = seam;
}

OutputSet::~OutputSet()
{
    if (committed_) return;
    // A run that did not complete: its temporaries go, unless an old file waits under one
    // because an undo failed (it is left rather than lost).
    for (Output& output : outputs_) {
        output.fd.reset();
        if (!output.temporary.empty() && !output.temporaryHoldsOld) ::unlink(output.temporary.c_str());
    }
}

const OutputSet::FolderFacts& OutputSet::FolderOf(const std::string& path)
{
    const std::string folder = FolderForCalls(path);
    auto known = folders_.find(folder);
    if (known != folders_.end()) return known->second;
    FolderFacts facts;
    facts.descriptors = PassesThroughDescriptorLinks(folder);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        facts.problem = LastError();
    } else if (!S_ISDIR(info.st_mode)) {
        facts.problem = std::make_error_code(std::errc::not_a_directory);
    } else {
        facts.sticky = (info.st_mode & S_ISVTX) != 0;
        facts.owner = info.st_uid;
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            facts.problem = LastError();
        else if (Unchangeable(folder, 0))
            facts.problem = std::make_error_code(std::errc::operation_not_permitted);
        struct statfs where {};
        if (::statfs(folder.c_str(), &where) == 0) {
            // Memory file systems have nothing to write back or flush.
            facts.writesBack = where.f_type != TMPFS_MAGIC && where.f_type != RAMFS_MAGIC;
            if (where.f_namelen > 0) facts.nameMax = static_cast<std::size_t>(where.f_namelen);
        }
    }
    return folders_.emplace(folder, facts).first->second;
}

std::error_code OutputSet::MayReplace(const std::string& path, const struct stat& info, const FolderFacts& folder) const
{
    // In a sticky folder (/tmp) only the owner of a file, the owner of the folder and root may
    // rename over it or remove it.
    const uid_t user = ::geteuid();
    if (folder.sticky && info.st_uid != user && folder.owner != user && user != 0)
        return std::make_error_code(std::errc::operation_not_permitted);
    if (Unchangeable(path, AT_SYMLINK_NOFOLLOW)) return std::make_error_code(std::errc::operation_not_permitted);
    return {};
}

std::size_t OutputSet::Reserve(const std::string& path, bool nameIsFree, bool nameHeld)
{
    const FolderFacts& folder = FolderOf(path);
    if (folder.descriptors) throw Refusal(Text(Message::DescriptorPath, {path}));
    if (folder.problem) throw FileError(FileError::Operation::Create, path, folder.problem);
    struct stat existing {};
    bool exists = false;
    if (!nameIsFree) {
        // lstat also tells a name too long for its folder (ENAMETOOLONG).
        exists = ::lstat(path.c_str(), &existing) == 0;
        if (!exists && errno != ENOENT) throw FileError(FileError::Operation::Create, path, LastError());
    }
    if (exists) {
        if (S_ISLNK(existing.st_mode) && PassesThroughDescriptorLinks(path))
            throw Refusal(Text(Message::DescriptorPath, {path}));
        switch (KindOf(path)) {
        case NameKind::Folder:
            throw FileError(FileError::Operation::Create, path, std::make_error_code(std::errc::is_a_directory));
        case NameKind::Other:
            throw NotARegularFile(path);
        default:
            break;
        }
        if (const std::error_code problem = MayReplace(path, existing, folder))
            throw FileError(FileError::Operation::Create, path, problem);
        // A file the user may not write is not replaced either, as `cat >` would not write it.
        if (S_ISREG(existing.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            throw FileError(FileError::Operation::Create, path, LastError());
    }
    locks_.HoldForWriting(path, !exists, nameHeld);
    Output& output = outputs_.emplace_back();
    output.target = path;
    output.folder = &folder;
    output.wasFree = !exists;
    return outputs_.size() - 1;
}

void OutputSet::ReserveRemoval(const std::string& path)
{
    const FolderFacts& folder = FolderOf(path);
    if (folder.problem) throw FileError(FileError::Operation::Remove, path, folder.problem);
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (const std::error_code problem = MayReplace(path, existing, folder))
            throw FileError(FileError::Operation::Remove, path, problem);
    }
    locks_.HoldForWriting(path);
    removals_.push_back({path, &folder, {}});
}

int OutputSet::Create(std::size_t index)
{
    Output& output = outputs_.at(index);
    if (!output.temporary.empty()) return output.fd.get();
    for (int attempt = 0;; ++attempt) {
        std::string temporary = TemporaryPath(output.target, output.folder->nameMax, UniqueNumber());
        output.fd = OpenFile(temporary, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (output.fd) {
            output.temporary = std::move(temporary);
            break;
        }
        if (errno == EEXIST && attempt < 100) continue;
        throw FileError(FileError::Operation::Create, output.target, LastError());
    }
    struct stat info {};
    if (::fstat(output.fd.get(), &info) == 0)
        output.identity = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    // The name itself, not a link's target, lends what a replaced file keeps.
    if (!output.wasFree && ::lstat(output.target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        TakeOwnerAndMode(output.fd.get(), info);
    return output.fd.get();
}

void OutputSet::StartWriteBack(std::size_t index, long long offset, long long length)
{
    const Output& output = outputs_.at(index);
    if (output.fd && length > 0 && output.folder->writesBack)
        ::sync_file_range(output.fd.get(), offset, length, SYNC_FILE_RANGE_WRITE);
}

void OutputSet::Close(std::size_t index)
{
    Output& output = outputs_.at(index);
    if (const std::error_code failure = output.fd.Close())
        throw FileError(FileError::Operation::Write, output.target, failure);
}

void OutputSet::Flush(Output& output)
{
    const auto failed = [&output](std::error_code reason) {
        return FileError(FileError::Operation::Write, output.target, reason);
    };
    if (output.folder->writesBack) {
        // A closed output is opened again to be flushed: it is the same file, the one the run wrote.
        UniqueFd reopened;
        if (!output.fd) {
            // Read or write, whichever its permission bits (those of the file it replaces) allow.
            for (const int access : {O_RDONLY, O_WRONLY}) {
                reopened = OpenFile(output.temporary, access | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
                if (reopened || errno != EACCES) break;
            }
            struct stat info {};
            if (!reopened || ::fstat(reopened.get(), &info) != 0) throw failed(LastError());
            if (FileIdentity{static_cast<unsigned long long>(info.st_dev),
                             static_cast<unsigned long long>(info.st_ino)} != output.identity)
                throw failed(Reason(ESTALE));
        }
        const int fd = output.fd ? output.fd.get() : reopened.get();
        if (::fdatasync(fd) != 0 && errno != EINVAL) throw failed(LastError());
    }
    if (const std::error_code failure = output.fd.Close()) throw failed(failure);
}

void OutputSet::Place(Output& output)
{
    const char* temporary = output.temporary.c_str();
    const char* target = output.target.c_str();
    if (!Seam().noExchange) {
        // The new file and the one it replaces swap names: the old file waits under the temporary.
        if (Step(steps_, [&] { return ::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE); }) == 0) {
            output.placement = Placement::Exchanged;
            return;
        }
        const int error = errno;
        if (error == ENOENT) {
            // Nothing has the name: the new file takes it, unless something else took it meanwhile.
            if (Step(steps_, [&] { return ::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE); }) ==
                0) {
                output.placement = Placement::Renamed;
                return;
            }
            if (!CannotExchange(errno)) throw FileError(FileError::Operation::Create, output.target, LastError());
        } else if (!CannotExchange(error)) {
            throw FileError(FileError::Operation::Create, output.target, Reason(error));
        }
    }
    // The file system cannot exchange: the file that has the name is moved aside first.
    std::string aside = TemporaryPath(output.target, output.folder->nameMax, UniqueNumber());
    if (Step(steps_, [&] { return ::rename(target, aside.c_str()); }) == 0)
        output.aside = std::move(aside);
    else if (errno != ENOENT)
        throw FileError(FileError::Operation::Create, output.target, LastError());
    if (Step(steps_, [&] { return ::rename(temporary, target); }) != 0) {
        const int error = errno;
        if (!output.aside.empty() && ::rename(output.aside.c_str(), target) == 0) output.aside.clear();
        throw FileError(FileError::Operation::Create, output.target, Reason(error));
    }
    output.placement = Placement::Renamed;
}

void OutputSet::TakeBack(Output& output) noexcept
{
    const char* temporary = output.temporary.c_str();
    const char* target = output.target.c_str();
    switch (output.placement) {
    case Placement::None:
        return;
    case Placement::Exchanged:
        if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE) != 0) output.temporaryHoldsOld = true;
        break;
    case Placement::Renamed:
        if (!output.aside.empty()) {
            // The old file takes its name back; the new one goes with it.
            if (::rename(output.aside.c_str(), target) == 0) output.aside.clear();
        } else if (::rename(target, temporary) != 0) {
            ::unlink(target);  // the name was free: the new file goes
        }
        break;
    }
    output.placement = Placement::None;
}

void OutputSet::MoveAside(Removal& removal)
{
    std::string aside = TemporaryPath(removal.path, removal.folder->nameMax, UniqueNumber());
    if (Step(steps_, [&] { return ::rename(removal.path.c_str(), aside.c_str()); }) == 0)
        removal.aside = std::move(aside);
    else if (errno != ENOENT)
        throw FileError(FileError::Operation::Remove, removal.path, LastError());
}

void OutputSet::TakeBack(Removal& removal) noexcept
{
    if (!removal.aside.empty() && ::rename(removal.aside.c_str(), removal.path.c_str()) == 0) removal.aside.clear();
}

void OutputSet::RemoveStaleTemporaries() noexcept
{
    // Only while this run's locks hold: no other run of the user can be writing these names.
    if (!locks_.Active()) return;
    std::map<std::string, std::set<std::string>> prefixes;  // folder -> temporary prefixes of its names held
    for (const Output& output : outputs_)
        prefixes[FolderForCalls(output.target)].insert(
            TemporaryPrefix(ExtractFileName(output.target), output.folder->nameMax));
    for (const Removal& removal : removals_)
        prefixes[FolderForCalls(removal.path)].insert(
            TemporaryPrefix(ExtractFileName(removal.path), removal.folder->nameMax));
    const uid_t user = ::geteuid();
    for (const auto& [folder, names] : prefixes) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (!IsTemporaryName(name) ||
                names.count(std::string(name.substr(0, name.size() - kTemporaryRandomLength))) == 0)
                continue;
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                info.st_uid == user)
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
        ::closedir(dir);
    }
}

void OutputSet::Commit()
{
    for (std::size_t i = 0; i < outputs_.size(); ++i) Create(i);
    for (Output& output : outputs_) Flush(output);
    steps_ = 0;
    std::size_t placed = 0, movedAside = 0;
    try {
        for (; placed < outputs_.size(); ++placed) Place(outputs_[placed]);
        for (; movedAside < removals_.size(); ++movedAside) MoveAside(removals_[movedAside]);
    } catch (...) {
        while (movedAside > 0) TakeBack(removals_[--movedAside]);
        while (placed > 0) TakeBack(outputs_[--placed]);
        throw;
    }
    committed_ = true;
    // Everything is in place: the files replaced and removed go now.
    std::set<std::string> folders;
    for (const Output& output : outputs_) {
        if (output.placement == Placement::Exchanged) ::unlink(output.temporary.c_str());
        if (!output.aside.empty()) ::unlink(output.aside.c_str());
        folders.insert(FolderForCalls(output.target));
    }
    for (const Removal& removal : removals_) {
        if (!removal.aside.empty()) ::unlink(removal.aside.c_str());
        folders.insert(FolderForCalls(removal.path));
    }
    RemoveStaleTemporaries();
    // The run's changes are in place: the replaced files are gone, and the numbers of their
    // inodes, by which they were held, may already belong to other files.
    locks_.ReleaseAll();
    for (const std::string& folder : folders) FlushFolder(folder);
}

}  // namespace fragmetto
