#include "fragmetto/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "fragmetto/errors.h"
#include "fragmetto/locks.h"
#include "fragmetto/messages.h"
#include "fragmetto/paths.h"
#include "fragmetto/temporaries.h"

namespace fragmetto {
namespace {

// The records of a journal: fields that end with a NUL byte (no file name holds one), each record
// a tag field and its fields. A temporary about to be made: "P", name; one that could not be made
// under that name (another file had it): "X", name; a temporary made: "T", name, inode. A commit:
// "C", its number of steps,
// then for each "O" (an output) or "R" (a file to remove) with target, temporary, aside, new
// inode, new size and old inode, and "E" at its end: a commit torn by a crash lacks it.
constexpr std::size_t kStepFields = 6;
constexpr std::size_t kJournalCap = std::size_t{64} << 20;
// The temporaries made that one write notes: many small parts cost a write a batch, not a part.
constexpr std::size_t kMadeABatch = 64;

void AddField(std::string& record, std::string_view field)
{
    record.append(field);
    record.push_back('\0');
}

std::vector<std::string_view> Fields(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (std::size_t end; (end = text.find('\0')) != std::string_view::npos; text.remove_prefix(end + 1))
        fields.push_back(text.substr(0, end));
    return fields;  // a field without its NUL (a torn write) is left out
}

std::optional<unsigned long long> Number(std::string_view field)
{
    if (field.empty() || field.size() > 20 || field.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoull(std::string(field));
}

struct Recorded {
    std::vector<std::pair<std::string, unsigned long long>> temporaries;
    std::set<std::string> pending;                   // about to be made, maybe made before the run died
    std::set<std::string> withdrawn;                 // never made: another file had the name
    std::optional<std::vector<JournalStep>> commit;  // only when whole
};

Recorded Parse(std::string_view text)
{
    Recorded recorded;
    const std::vector<std::string_view> fields = Fields(text);
    for (std::size_t i = 0; i < fields.size();) {
        const std::string_view tag = fields[i];
        if ((tag == "P" || tag == "X") && i + 1 < fields.size()) {
            (tag == "P" ? recorded.pending : recorded.withdrawn).emplace(fields[i + 1]);
            i += 2;
        } else if (tag == "T" && i + 2 < fields.size()) {
            if (const auto inode = Number(fields[i + 2])) recorded.temporaries.emplace_back(fields[i + 1], *inode);
            i += 3;
        } else if (tag == "C" && i + 1 < fields.size()) {
            const auto count = Number(fields[i + 1]);
            i += 2;
            if (!count || *count > fields.size()) break;
            std::vector<JournalStep> steps;
            for (unsigned long long n = 0; n < *count && i + kStepFields < fields.size(); ++n) {
                if (fields[i] != "O" && fields[i] != "R") break;
                JournalStep step;
                step.removal = fields[i] == "R";
                step.target = fields[i + 1];
                step.temporary = fields[i + 2];
                step.aside = fields[i + 3];
                const auto newInode = Number(fields[i + 4]), newSize = Number(fields[i + 5]),
                           oldInode = Number(fields[i + 6]);
                if (!newInode || !newSize || !oldInode || step.target.empty()) break;
                step.newInode = *newInode;
                step.newSize = *newSize;
                step.oldInode = *oldInode;
                steps.push_back(std::move(step));
                i += 1 + kStepFields;
            }
            if (steps.size() == *count && i < fields.size() && fields[i] == "E") recorded.commit = std::move(steps);
            ++i;
        } else {
            break;
        }
    }
    return recorded;
}

void FlushFolderOf(const std::string& path)
{
    const UniqueFd fd = OpenFile(FolderForCalls(path), O_RDONLY | O_DIRECTORY);
    if (fd) ::fsync(fd.get());
}

// The inode and size of what has the name `path` (not a link's target); none when nothing has it.
struct Found {
    unsigned long long inode = 0;
    unsigned long long size = 0;
};
Found At(const std::string& path)
{
    const ErrorOr<struct stat> info = LinkStatusOf(path);
    if (!info) return {};
    return {static_cast<unsigned long long>(info->st_ino), static_cast<unsigned long long>(info->st_size)};
}

// An inode for Unheld: whichever the file has.
constexpr unsigned long long kAnyInode = 0;

// True when `path` is a regular file of inode `inode` (kAnyInode: this user's, of any inode) that
// no process holds with flock. A live run's temporaries are never asked about: its journal's lock
// covers them; a file some other process holds is left alone all the same.
bool Unheld(const std::string& path, unsigned long long inode)
{
    // Read or write, whichever its permission bits (those of the file it replaces) allow.
    UniqueFd fd;
    for (const int access : {O_RDONLY, O_WRONLY}) {
        fd = OpenFile(path, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd || errno != EACCES) break;
    }
    if (!fd) return false;
    const ErrorOr<struct stat> info = StatusOf(fd.get());
    if (!info || !S_ISREG(info->st_mode)) return false;
    if (inode == kAnyInode ? info->st_uid != ::geteuid() : static_cast<unsigned long long>(info->st_ino) != inode)
        return false;
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

std::string Quoted(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

// Puts right the journal `journal`, open as `fd` and held.
void PutRight(const std::string& journal, int fd, RunLocks& locks, Recovery& recovery)
{
    std::string text;
    char buffer[65536];
    // A journal that cannot be read to its end is put right as far as it could be read.
    for (ErrorOr<std::size_t> n = ReadAll(fd, buffer, sizeof buffer); n && *n > 0;
         n = ReadAll(fd, buffer, sizeof buffer)) {
        text.append(buffer, *n);
        if (text.size() > kJournalCap || *n < sizeof buffer) break;
    }
    const Recorded recorded = Parse(text);
    const std::string folder = ExtractFilePath(journal);
    const auto path = [&folder](const std::string& name) { return folder + name; };

    // The temporaries to remove: those recorded, and the new files of the commit.
    std::map<std::string, unsigned long long> temporaries(recorded.temporaries.begin(), recorded.temporaries.end());
    bool changed = false;
    std::vector<std::string> failures, targets;
    if (recorded.commit) {
        const std::vector<JournalStep>& steps = *recorded.commit;
        // Nothing is touched before every name is held.
        for (const JournalStep& step : steps) locks.HoldForWriting(path(step.target));
        bool renamed = false, whole = true;
        for (const JournalStep& step : steps) {
            targets.push_back(path(step.target));
            const Found target = At(path(step.target)), aside = At(path(step.aside));
            if (step.oldInode != 0 && aside.inode == step.oldInode) renamed = true;
            if (step.removal) continue;
            temporaries.emplace(step.temporary, step.newInode);
            const Found temporary = At(path(step.temporary));
            const bool newAtTarget = target.inode == step.newInode && target.size == step.newSize;
            const bool newAtTemporary = temporary.inode == step.newInode && temporary.size == step.newSize;
            if (newAtTarget || (step.oldInode != 0 && temporary.inode == step.oldInode)) renamed = true;
            if (!newAtTarget && !newAtTemporary) whole = false;
        }
        const bool forward = renamed && whole;
        const auto move = [&](const std::string& from, const std::string& to) {
            if (::rename(path(from).c_str(), path(to).c_str()) == 0)
                changed = true;
            else
                failures.emplace_back(FileError(FileError::Operation::Create, path(to), LastError()).what());
        };
        const auto remove = [&](const std::string& name) {
            if (::unlink(path(name).c_str()) == 0 || errno == ENOENT)
                changed = true;
            else
                failures.emplace_back(FileError(FileError::Operation::Remove, path(name), LastError()).what());
        };
        for (const JournalStep& step : steps) {
            const Found target = At(path(step.target)), aside = At(path(step.aside));
            const bool oldAside = step.oldInode != 0 && aside.inode == step.oldInode;
            if (step.removal) {
                if (forward) {
                    if (step.oldInode != 0 && target.inode == step.oldInode) remove(step.target);
                    if (oldAside) remove(step.aside);
                } else if (oldAside && target.inode != step.oldInode) {
                    move(step.aside, step.target);
                }
                continue;
            }
            const Found temporary = At(path(step.temporary));
            const bool oldAtTemporary = step.oldInode != 0 && temporary.inode == step.oldInode;
            if (forward) {
                if (target.inode != step.newInode) move(step.temporary, step.target);
                if (oldAtTemporary) remove(step.temporary);
                if (oldAside) remove(step.aside);
            } else if (step.oldInode != 0) {
                if (target.inode != step.oldInode) {
                    if (oldAtTemporary)
                        move(step.temporary, step.target);
                    else if (oldAside)
                        move(step.aside, step.target);
                }
            } else if (target.inode == step.newInode) {
                remove(step.target);
            }
        }
        if (renamed && failures.empty())
            recovery.said.push_back(Text(forward ? Message::CommitFinished : Message::CommitUndone, {Quoted(targets)}));
    }
    if (!failures.empty()) {
        // Which files are new, and where the old ones wait.
        std::vector<std::string> fresh, kept;
        for (const JournalStep& step : *recorded.commit) {
            const Found target = At(path(step.target));
            if (!step.removal && target.inode == step.newInode) fresh.push_back(path(step.target));
            if (step.oldInode == 0 || target.inode == step.oldInode) continue;
            for (const std::string* hidden : {&step.temporary, &step.aside})
                if (!hidden->empty() && At(path(*hidden)).inode == step.oldInode)
                    kept.push_back(Text(Message::KeptAs, {path(step.target), path(*hidden)}));
        }
        std::string said = Text(Message::EarlierRunMixed, {failures.front()});
        if (!fresh.empty()) said += "\n" + Text(Message::MixedNewFiles, {Quoted(fresh)});
        if (!kept.empty()) {
            std::string list;
            for (const std::string& one : kept) list += (list.empty() ? "" : ", ") + one;
            said += "\n" + Text(Message::MixedKeptFiles, {list});
        }
        throw Refusal(said);
    }
    // A temporary noted as about to be made, and not as made: the run died in between, before or
    // after it made it. Only a file of its name that is this user's is taken for it.
    for (const std::string& name : recorded.pending)
        if (recorded.withdrawn.count(name) == 0) temporaries.emplace(name, kAnyInode);
    for (const auto& [name, inode] : temporaries) {
        if (!IsTemporaryName(name) || !Unheld(path(name), inode)) continue;
        if (::unlink(path(name).c_str()) == 0) {
            changed = true;
            recovery.removed.push_back(path(name));
        }
    }
    if (changed) FlushFolderOf(journal);
    ::unlink(journal.c_str());
}

// Opens the journal `journal` of this user, held: an empty descriptor when there is none, or it
// is another user's; FileInUse naming `owner` when a live run holds it.
UniqueFd OpenDeadJournal(const std::string& journal, const std::string& owner)
{
    const ErrorOr<struct stat> info = LinkStatusOf(journal);
    if (!info || !S_ISREG(info->st_mode) || info->st_uid != ::geteuid()) return {};
    UniqueFd fd = OpenFile(journal, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (!fd) return {};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) throw FileInUse(owner);
    // The journal may have been put right and removed since it was opened.
    const ErrorOr<struct stat> now = LinkStatusOf(journal);
    if (!now || IdentityOf(*now) != IdentityOf(*info)) return {};
    return fd;
}

std::size_t NameMaxOf(const std::string& folder, std::map<std::string, std::size_t>& known)
{
    auto found = known.find(folder);
    if (found != known.end()) return found->second;
    std::size_t nameMax = 255;
    struct statfs where {};
    if (::statfs(folder.c_str(), &where) == 0 && where.f_namelen > 0)
        nameMax = static_cast<std::size_t>(where.f_namelen);
    return known.emplace(folder, nameMax).first->second;
}

}  // namespace

void Journal::Create(const std::string& path, const std::string& owner, RunLocks& locks, std::vector<std::string>& said,
                     std::vector<std::string>& removed)
{
    for (int attempt = 0;; ++attempt) {
        fd_ = OpenFile(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd_) break;
        if (errno != EEXIST || attempt == 3) throw FileError(FileError::Operation::Create, owner, LastError());
        // A journal of the same name: a live run's (refused), or one a dead run left.
        if (const UniqueFd dead = OpenDeadJournal(path, owner)) {
            Recovery recovery;
            PutRight(path, dead.get(), locks, recovery);
            said.insert(said.end(), recovery.said.begin(), recovery.said.end());
            removed.insert(removed.end(), recovery.removed.begin(), recovery.removed.end());
        }
        // Else another user's, which the next attempt meets again, or one removed meanwhile.
    }
    // No other run may take it for a dead one's.
    (void)::flock(fd_.get(), LOCK_EX | LOCK_NB);
    path_ = path;
}

void Journal::AddPending(const std::vector<std::string>& names)
{
    if (!fd_ || names.empty()) return;
    std::string record;
    for (const std::string& name : names) {
        AddField(record, "P");
        AddField(record, name);
    }
    // Only the next run's clean-up needs it: a failure costs at most a leftover temporary.
    (void)WriteAll(fd_.get(), record);
}

void Journal::Withdraw(const std::string& name)
{
    if (!fd_) return;
    std::string record;
    AddField(record, "X");
    AddField(record, name);
    (void)WriteAll(fd_.get(), record);
}

void Journal::AddTemporary(const std::string& name, unsigned long long inode)
{
    if (!fd_) return;
    AddField(made_, "T");
    AddField(made_, name);
    AddField(made_, std::to_string(inode));
    if (++madeCount_ < kMadeABatch) return;
    // Only the next run's clean-up needs it: a failure costs at most a leftover temporary.
    (void)WriteAll(fd_.get(), made_);
    made_.clear();
    madeCount_ = 0;
}

void Journal::WriteCommit(const std::vector<JournalStep>& steps, bool flush)
{
    if (!fd_) return;
    // The temporaries made and not noted yet come first, in the same write.
    std::string record = std::move(made_);
    made_.clear();
    madeCount_ = 0;
    AddField(record, "C");
    AddField(record, std::to_string(steps.size()));
    for (const JournalStep& step : steps) {
        AddField(record, step.removal ? "R" : "O");
        AddField(record, step.target);
        AddField(record, step.temporary);
        AddField(record, step.aside);
        AddField(record, std::to_string(step.newInode));
        AddField(record, std::to_string(step.newSize));
        AddField(record, std::to_string(step.oldInode));
    }
    AddField(record, "E");
    const auto failed = [this](std::error_code reason) {
        return FileError(FileError::Operation::Write, path_, reason);
    };
    if (const std::error_code failure = WriteAll(fd_.get(), record)) throw failed(failure);
    if (flush) {
        if (::fdatasync(fd_.get()) != 0 && errno != EINVAL) throw failed(LastError());
        // The journal's own name reaches storage before the first rename does.
        FlushFolderOf(path_);
    }
}

void Journal::Remove() noexcept
{
    made_.clear();
    if (!fd_) return;
    ::unlink(path_.c_str());
    fd_.reset();
}

void Journal::Keep() noexcept
{
    made_.clear();
    fd_.reset();
}

void RecoverInterruptedRuns(const std::vector<std::string>& paths, RunLocks& locks, Recovery& recovery)
{
    // The journals looked for, by folder: journal path -> the name that leads to it.
    std::map<std::string, std::map<std::string, std::string>> wanted;
    std::map<std::string, std::size_t> nameMax;
    for (const std::string& path : paths) {
        const std::string folder = FolderForCalls(path);
        wanted[folder].emplace(JournalPath(path, NameMaxOf(folder, nameMax)), path);
    }
    for (const auto& [folder, journals] : wanted) {
        // Many names (a split into many parts): the folder's listing once costs less than a look
        // at each name.
        std::unordered_set<std::string> present;
        bool listed = journals.size() > 32;
        if (listed) {
            // A folder that cannot be listed to its end (one that may be entered but not read)
            // is looked at name by name.
            ErrorOr<UniqueDir> dir = UniqueDir::Open(folder);
            listed = dir && !dir->ForEach([&present](const dirent& entry) {
                present.insert(entry.d_name);
                return true;
            });
        }
        for (const auto& [journal, path] : journals) {
            if (listed && present.count(ExtractFileName(journal)) == 0) continue;
            if (const UniqueFd fd = OpenDeadJournal(journal, path)) PutRight(journal, fd.get(), locks, recovery);
        }
        if (listed) recovery.listed.emplace(folder, std::move(present));
    }
}

}  // namespace fragmetto
