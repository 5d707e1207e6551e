#include "fragmetto/outputs.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "fragmetto/jobs.h"
#include "fragmetto/messages.h"
#include "fragmetto/paths.h"
#include "fragmetto/temporaries.h"

namespace fragmetto {
namespace {

// The outputs flushed at once, at most.
constexpr std::size_t kFlushers = 8;

CommitSeam& Seam()
{
    static CommitSeam seam;
    return seam;
}

// A rename that undoes a step; the test seam may make it fail.
template <typename Call>
int Undo(Call call)
{
    if (Seam().undoFails) {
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

// The inode of what has the name `path` (not a link's target); 0 when nothing has it.
unsigned long long InodeAt(const std::string& path)
{
    const ErrorOr<struct stat> info = LinkStatusOf(path);
    return info ? static_cast<unsigned long long>(info->st_ino) : 0;
}

std::string Quoted(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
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
    // Nothing is removed while it may still be opened to be flushed; flushes not begun are not.
    giveUpFlushingAhead_ = true;
    if (flushingAhead_.valid()) flushingAhead_.wait();
    if (committed_ || dead_) return;
    // A run that did not complete: its temporaries go, unless an old file waits under one
    // because an undo failed (it is left rather than lost), and then its journal.
    for (Output& output : outputs_) {
        output.fd.reset();
        if (!output.temporary.empty() && !output.temporaryHoldsOld) ::unlink(output.temporary.c_str());
    }
    for (auto& [folder, journal] : journals_) journal.Remove();
}

template <typename Call>
int OutputSet::Step(Call call)
{
    if (++steps_ == Seam().failStep) {
        errno = Seam().error;
        return -1;
    }
    const int result = call();
    if (result == 0) Point();
    return result;
}

void OutputSet::Point()
{
#ifdef FRAGMETTO_TEST_SEAMS
    if (++points_ != Seam().stopAfter) return;
    if (Seam().kill) ::raise(SIGKILL);
    dead_ = true;
    throw CommitStoppedDead();
#endif
}

Journal& OutputSet::JournalOf(const std::string& path)
{
    const std::string folder = FolderForCalls(path);
    Journal& journal = journals_[folder];
    if (!journal.made()) {
        // Named after the first output of the folder: the first name a later run of the series holds.
        std::string first = path;
        for (const Output& output : outputs_) {
            if (FolderForCalls(output.target) == folder) {
                first = output.target;
                break;
            }
        }
        journal.Create(JournalPath(first, FolderOf(first).nameMax), first, locks_, said_, removed_);
    }
    return journal;
}

const OutputSet::FolderFacts& OutputSet::FolderOf(const std::string& path)
{
    const std::string folder = FolderForCalls(path);
    auto known = folders_.find(folder);
    if (known != folders_.end()) return known->second;
    FolderFacts facts;
    facts.descriptors = PassesThroughDescriptorLinks(folder);
    const ErrorOr<struct stat> info = StatusOf(folder);
    if (!info) {
        facts.problem = info.error();
    } else if (!S_ISDIR(info->st_mode)) {
        facts.problem = std::make_error_code(std::errc::not_a_directory);
    } else {
        facts.sticky = (info->st_mode & S_ISVTX) != 0;
        facts.owner = info->st_uid;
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
        // The status of the name also tells a name too long for its folder (ENAMETOOLONG).
        const ErrorOr<struct stat> status = LinkStatusOf(path);
        exists = status.has_value();
        if (exists) existing = *status;
        if (!exists && status.error() != std::errc::no_such_file_or_directory)
            throw FileError(FileError::Operation::Create, path, status.error());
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
    if (const ErrorOr<struct stat> existing = LinkStatusOf(path)) {
        if (const std::error_code problem = MayReplace(path, *existing, folder))
            throw FileError(FileError::Operation::Remove, path, problem);
    }
    locks_.HoldForWriting(path);
    Removal& removal = removals_.emplace_back();
    removal.path = path;
    removal.folder = &folder;
}

int OutputSet::Create(std::size_t index)
{
    Output& output = outputs_.at(index);
    if (!output.temporary.empty()) return output.fd.get();
    // The journal is made once, by the first of the threads that write the outputs. It notes the
    // temporaries of the folder's outputs before they are made, in one write: a run killed while
    // it makes one leaves none that the next run does not know.
    std::unique_lock journalHeld(journalMutex_);
    Journal& journal = JournalOf(output.target);
    const std::string folder = FolderForCalls(output.target);
    if (output.planned.empty()) {
        std::vector<std::string> names;
        for (Output& other : outputs_) {
            if (!other.planned.empty() || !other.temporary.empty() || FolderForCalls(other.target) != folder) continue;
            other.planned = TemporaryPath(other.target, other.folder->nameMax, UniqueNumber());
            names.push_back(ExtractFileName(other.planned));
        }
        journal.AddPending(names);
    }
    std::string temporary = output.planned;
    journalHeld.unlock();
    for (int attempt = 0;; ++attempt) {
        output.fd = OpenFile(temporary, O_RDWR | O_CREAT | O_EXCL, newFileMode_);
        if (output.fd) {
            output.temporary = std::move(temporary);
            break;
        }
        if (errno != EEXIST || attempt >= 100)
            throw FileError(FileError::Operation::Create, output.target, LastError());
        // Another file has the name: it is not ours, and another name is noted.
        const std::lock_guard noting(journalMutex_);
        journal.Withdraw(ExtractFileName(temporary));
        temporary = TemporaryPath(output.target, output.folder->nameMax, UniqueNumber());
        journal.AddPending({ExtractFileName(temporary)});
    }
    // The run's journal, held while the run lives, keeps a clean-up from taking it for a dead run's.
    if (const ErrorOr<struct stat> info = StatusOf(output.fd.get())) output.identity = IdentityOf(*info);
    journalHeld.lock();
    journal.AddTemporary(ExtractFileName(output.temporary), output.identity.inode);
    journalHeld.unlock();
    // The name itself, not a link's target, lends what a replaced file keeps.
    if (!output.wasFree) {
        if (const ErrorOr<struct stat> target = LinkStatusOf(output.target); target && S_ISREG(target->st_mode))
            TakeOwnerAndMode(output.fd.get(), *target);
    }
    return output.fd.get();
}

void OutputSet::StartWriteBack(std::size_t index, long long offset, long long length)
{
    Output& output = outputs_.at(index);
    output.written = std::max(output.written, offset + length);
    if (!output.fd || length <= 0 || !output.folder->writesBack) return;
    // Small chunks (a join of many small parts) are started together: a call per chunk would cost
    // more than the flush it spares. What is left is started when the output is closed, and the
    // flush of the commit writes whatever was not started anyway.
    if (output.pendingTo <= output.pendingFrom) {
        output.pendingFrom = offset;
        output.pendingTo = offset + length;
    } else {
        output.pendingFrom = std::min(output.pendingFrom, offset);
        output.pendingTo = std::max(output.pendingTo, offset + length);
    }
    if (output.pendingTo - output.pendingFrom >= kWriteBackBatch) StartPendingWriteBack(output);
}

void OutputSet::StartPendingWriteBack(Output& output)
{
    if (output.fd && output.pendingTo > output.pendingFrom)
        ::sync_file_range(output.fd.get(), output.pendingFrom, output.pendingTo - output.pendingFrom,
                          SYNC_FILE_RANGE_WRITE);
    output.pendingFrom = output.pendingTo = 0;
}

void OutputSet::Close(std::size_t index)
{
    Output& output = outputs_.at(index);
    StartPendingWriteBack(output);
    if (const std::error_code failure = output.fd.Close())
        throw FileError(FileError::Operation::Write, output.target, failure);
}

void OutputSet::FlushAhead(std::vector<std::size_t> indexes)
{
    // Memory (tmpfs) has nothing to write.
    if (std::none_of(indexes.begin(), indexes.end(),
                     [this](std::size_t i) { return outputs_.at(i).folder->writesBack; }))
        return;
    flushingAhead_ = std::async(std::launch::async, [this, indexes = std::move(indexes)] {
        NoObserver quiet;
        RunJobs(
            indexes.size(), kFlushers,
            [this, &indexes](std::size_t i, RunObserver&) {
                if (giveUpFlushingAhead_) return;
                Output& output = outputs_.at(indexes[i]);
                Flush(output);
                output.flushed = true;
            },
            quiet);
    });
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
            // A new file whose owner may neither read nor write it (a source of mode 044, read
            // through its group): it is readable for as long as it takes to open it.
            if (!reopened && errno == EACCES) {
                const ErrorOr<struct stat> own = LinkStatusOf(output.temporary);
                if (own && S_ISREG(own->st_mode) && own->st_uid == ::geteuid() &&
                    ::chmod(output.temporary.c_str(), (own->st_mode & 07777) | S_IRUSR) == 0) {
                    reopened = OpenFile(output.temporary, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
                    const int error = errno;
                    if (reopened) ::fchmod(reopened.get(), own->st_mode & 07777);
                    errno = error;
                } else {
                    errno = EACCES;
                }
            }
            if (!reopened) throw failed(LastError());
            const ErrorOr<struct stat> info = StatusOf(reopened.get());
            if (!info) throw failed(info.error());
            if (IdentityOf(*info) != output.identity) throw failed(Reason(ESTALE));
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
    // The journal has no old file for the name (it was free): a file that took the name since is
    // not replaced, and the commit is undone.
    const bool noOldFile = output.oldInode == 0;
    if (!Seam().noExchange && noOldFile) {
        // Nothing had the name: the new file takes it, unless something else took it meanwhile.
        if (Step([&] { return ::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE); }) == 0) {
            output.placement = Placement::Renamed;
            return;
        }
        if (errno == EEXIST) throw FileError(FileError::Operation::Create, output.target, Reason(EEXIST));
        if (!CannotExchange(errno)) throw FileError(FileError::Operation::Create, output.target, LastError());
    } else if (!Seam().noExchange) {
        // The new file and the one it replaces swap names: the old file waits under the temporary.
        if (Step([&] { return ::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE); }) == 0) {
            output.placement = Placement::Exchanged;
            if (!noOldFile) return;
            output.oldInode = InodeAt(output.temporary);
            TakeBack(output);
            throw FileError(FileError::Operation::Create, output.target, Reason(EEXIST));
        }
        const int error = errno;
        if (error == ENOENT) {
            // Nothing has the name: the new file takes it, unless something else took it meanwhile.
            if (Step([&] { return ::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE); }) == 0) {
                output.placement = Placement::Renamed;
                return;
            }
            if (!CannotExchange(errno)) throw FileError(FileError::Operation::Create, output.target, LastError());
        } else if (!CannotExchange(error)) {
            throw FileError(FileError::Operation::Create, output.target, Reason(error));
        }
    }
    // The file system cannot exchange: the file that has the name is moved aside first.
    if (Step([&] { return ::rename(target, output.asideName.c_str()); }) == 0) {
        output.aside = output.asideName;
        if (noOldFile) {
            output.oldInode = InodeAt(output.aside);
            if (Undo([&] { return ::rename(output.aside.c_str(), target); }) == 0) output.aside.clear();
            throw FileError(FileError::Operation::Create, output.target, Reason(EEXIST));
        }
    } else if (errno != ENOENT) {
        throw FileError(FileError::Operation::Create, output.target, LastError());
    }
    if (Step([&] { return ::rename(temporary, target); }) != 0) {
        const int error = errno;
        if (!output.aside.empty() && Undo([&] { return ::rename(output.aside.c_str(), target); }) == 0)
            output.aside.clear();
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
        if (Undo([&] { return ::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE); }) != 0)
            output.temporaryHoldsOld = true;
        break;
    case Placement::Renamed:
        if (!output.aside.empty()) {
            // The old file takes its name back; the new one goes with it.
            if (Undo([&] { return ::rename(output.aside.c_str(), target); }) == 0) output.aside.clear();
        } else if (Undo([&] { return ::rename(target, temporary); }) != 0 && !Seam().undoFails) {
            ::unlink(target);  // the name was free: the new file goes
        }
        break;
    }
    output.placement = Placement::None;
}

void OutputSet::MoveAside(Removal& removal)
{
    if (Step([&] { return ::rename(removal.path.c_str(), removal.asideName.c_str()); }) == 0)
        removal.aside = removal.asideName;
    else if (errno != ENOENT)
        throw FileError(FileError::Operation::Remove, removal.path, LastError());
}

void OutputSet::TakeBack(Removal& removal) noexcept
{
    if (!removal.aside.empty() && Undo([&] { return ::rename(removal.aside.c_str(), removal.path.c_str()); }) == 0)
        removal.aside.clear();
}

std::vector<JournalStep> OutputSet::Steps(const std::string& folder)
{
    std::vector<JournalStep> steps;
    for (Output& output : outputs_) {
        if (FolderForCalls(output.target) != folder) continue;
        JournalStep& step = steps.emplace_back();
        step.target = ExtractFileName(output.target);
        step.temporary = ExtractFileName(output.temporary);
        step.aside = ExtractFileName(output.asideName);
        // The size the run wrote, when each chunk was told; else as the file says.
        step.newInode = output.identity.inode;
        step.newSize = static_cast<unsigned long long>(output.written);
        if (output.written == 0)
            if (const ErrorOr<struct stat> info = LinkStatusOf(output.temporary))
                step.newSize = static_cast<unsigned long long>(info->st_size);
        // A name that was free when the run took it (and has been held by the run since) needs
        // no look: the commit never replaces a file there (Place).
        step.oldInode = output.wasFree ? 0 : InodeAt(output.target);
        output.newInode = step.newInode;
        output.oldInode = step.oldInode;
    }
    for (Removal& removal : removals_) {
        if (FolderForCalls(removal.path) != folder) continue;
        JournalStep& step = steps.emplace_back();
        step.removal = true;
        step.target = ExtractFileName(removal.path);
        step.aside = ExtractFileName(removal.asideName);
        step.oldInode = InodeAt(removal.path);
        removal.oldInode = step.oldInode;
    }
    return steps;
}

void OutputSet::ReportUndo(const std::string& failure)
{
    // What the names hold now, by the inodes the journal has.
    std::vector<std::string> fresh, kept;
    for (const Output& output : outputs_) {
        const unsigned long long target = InodeAt(output.target);
        if (output.newInode != 0 && target == output.newInode) fresh.push_back(output.target);
        if (output.oldInode == 0 || target == output.oldInode) continue;
        for (const std::string* hidden : {&output.temporary, &output.asideName})
            if (InodeAt(*hidden) == output.oldInode) kept.push_back(Text(Message::KeptAs, {output.target, *hidden}));
    }
    for (const Removal& removal : removals_) {
        if (removal.oldInode != 0 && InodeAt(removal.path) != removal.oldInode &&
            InodeAt(removal.asideName) == removal.oldInode)
            kept.push_back(Text(Message::KeptAs, {removal.path, removal.asideName}));
    }
    if (fresh.empty() && kept.empty()) return;
    // The journal stays: the next run of these names finishes or undoes the commit.
    for (auto& [folder, journal] : journals_) journal.Keep();
    std::string text = Text(Message::UndoFailed, {WithFullStop(failure)});
    if (!fresh.empty()) text += "\n" + Text(Message::MixedNewFiles, {Quoted(fresh)});
    if (!kept.empty()) {
        std::string list;
        for (const std::string& one : kept) list += (list.empty() ? "" : ", ") + one;
        text += "\n" + Text(Message::MixedKeptFiles, {list});
    }
    throw CommitNotUndone(text);
}

void OutputSet::Commit()
{
    for (std::size_t i = 0; i < outputs_.size(); ++i) Create(i);
    for (const Removal& removal : removals_) JournalOf(removal.path);
    // Outputs flushed ahead are flushed once that is done; a failure there is the commit's.
    if (flushingAhead_.valid()) flushingAhead_.get();
    // The flushes wait for storage, not for a core: several at once let the file system write
    // them back together.
    std::size_t toFlush = 0;
    for (const Output& output : outputs_) toFlush += output.folder->writesBack && !output.flushed ? 1 : 0;
    NoObserver quiet;
    RunJobs(
        outputs_.size(), toFlush >= 2 ? kFlushers : 1,
        [this](std::size_t i, RunObserver&) {
            if (!outputs_[i].flushed) Flush(outputs_[i]);
        },
        quiet);
    // Another run of the user could have locked elsewhere when the lock folders changed meanwhile.
    locks_.CheckStillInPlace();
    // Every step, with where each old file would be moved aside, in the journal before the first.
    // One number serves them all: each name begins with its own file's name.
    const unsigned long long unique = UniqueNumber();
    for (Output& output : outputs_) output.asideName = TemporaryPath(output.target, output.folder->nameMax, unique);
    for (Removal& removal : removals_) removal.asideName = TemporaryPath(removal.path, removal.folder->nameMax, unique);
    steps_ = 0;
    points_ = 0;
    for (auto& [folder, journal] : journals_) {
        const auto facts = folders_.find(folder);
        journal.WriteCommit(Steps(folder), facts == folders_.end() || facts->second.writesBack);
    }
    Point();
    std::size_t placed = 0, movedAside = 0;
    try {
        for (; placed < outputs_.size(); ++placed) Place(outputs_[placed]);
        for (; movedAside < removals_.size(); ++movedAside) MoveAside(removals_[movedAside]);
    } catch (const CommitStoppedDead&) {
        throw;
    } catch (const std::exception& failure) {
        while (movedAside > 0) TakeBack(removals_[--movedAside]);
        while (placed > 0) TakeBack(outputs_[--placed]);
        ReportUndo(failure.what());
        throw;
    }
    committed_ = true;
    // Everything is in place: the files replaced and removed go now, and the journal with them.
    std::set<std::string> folders;
    for (const Output& output : outputs_) {
        if (output.placement == Placement::Exchanged && ::unlink(output.temporary.c_str()) == 0) Point();
        if (!output.aside.empty() && ::unlink(output.aside.c_str()) == 0) Point();
        folders.insert(FolderForCalls(output.target));
    }
    for (const Removal& removal : removals_) {
        if (!removal.aside.empty() && ::unlink(removal.aside.c_str()) == 0) Point();
        folders.insert(FolderForCalls(removal.path));
    }
    for (auto& [folder, journal] : journals_) {
        journal.Remove();
        Point();
    }
    // The run's changes are in place: the replaced files are gone, and the numbers of their
    // inodes, by which they were held, may already belong to other files.
    locks_.ReleaseAll();
    for (const std::string& folder : folders) FlushFolder(folder);
}

}  // namespace fragmetto
