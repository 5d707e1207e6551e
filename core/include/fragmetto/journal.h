// The journal of a run: a small hidden file beside its outputs (".film.avi.001.fragmetto-journal",
// named after the first output of its folder, temporaries.h), which lets the next run of the same
// names finish or undo what a killed run left.
//
// The run makes it, locked (flock), before its first temporary, and holds it for as long as it
// lives: the lock covers every temporary the journal names. It adds, in one write, the names of
// the temporaries it is about to make, and then the name and inode of those it has made, a batch
// of them a write (a run killed before a batch was written leaves them noted as about to be made).
// Before the first rename of its commit it adds, in one write flushed to storage with the folder,
// every step: for each output its final name, the temporary that holds the new file (inode and
// size), the hidden name the old file would be moved aside to and the inode of the old file; for
// each file to remove, the same. Once the commit is done, the journal is removed. A run that dies
// in any way lets go of its lock with its descriptors.
//
// A run that finds a journal for one of its names that no process holds (and that is its user's)
// first puts things right: when no rename was done, it removes the temporaries the journal
// records (one only noted as about to be made: where the file of its name is this user's); when
// some were, it completes the commit if every new file is still there, with its inode and size,
// and otherwise puts every old file back. Only files the journal names, with the inodes it
// records, are renamed or removed: a user's file that merely has a temporary's name is left
// alone, and so is an old file kept under a hidden name.
#pragma once

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "fragmetto/system.h"

namespace fragmetto {

class RunLocks;

// One output or file to remove of a commit; names are file names in the journal's folder.
struct JournalStep {
    bool removal = false;             // a file to remove, not an output
    std::string target;               // the final name (the name of the file to remove)
    std::string temporary;            // an output's temporary, which holds the new file
    std::string aside;                // where the old file is moved when it is moved aside
    unsigned long long newInode = 0;  // an output's new file
    unsigned long long newSize = 0;
    unsigned long long oldInode = 0;  // the file that had the name; 0 when the name was free
};

class Journal {
public:
    Journal() = default;
    Journal(Journal&&) = default;
    Journal& operator=(Journal&&) = default;

    // Makes the journal `path`, held: FileInUse naming `owner` when a live run holds a journal of
    // that name; one a dead run left is put right first (notes and removals go to `said`,
    // `removed`). A FileError (Create) when it cannot be made.
    void Create(const std::string& path, const std::string& owner, RunLocks& locks, std::vector<std::string>& said,
                std::vector<std::string>& removed);
    bool made() const { return static_cast<bool>(fd_); }
    const std::string& path() const { return path_; }

    // Notes the temporaries the run is about to make, in one write (file names in the journal's
    // folder): a run killed while it makes one leaves none that the next run does not find.
    void AddPending(const std::vector<std::string>& names);
    // Notes that the pending temporary `name` was not made: another file had the name.
    void Withdraw(const std::string& name);
    // Notes a temporary the run made (a file name in the journal's folder): with the next batch,
    // or the commit, whichever comes first.
    void AddTemporary(const std::string& name, unsigned long long inode);

    // Writes every step of the commit in one write and, with `flush`, flushes it and its folder to
    // storage. A FileError (Write) when that fails: the commit has not begun.
    void WriteCommit(const std::vector<JournalStep>& steps, bool flush);

    // The commit is done or undone: the journal goes.
    void Remove() noexcept;
    // The run ends without removing the journal (an undo that failed): the next run finds it.
    void Keep() noexcept;

private:
    std::string path_;
    UniqueFd fd_;
    std::string made_;           // the records of temporaries made, not written yet
    std::size_t madeCount_ = 0;  // how many
};

// What putting right the journals a run found did.
struct Recovery {
    std::vector<std::string> said;     // a line for each commit finished or undone
    std::vector<std::string> removed;  // the temporaries removed
    // The names in each folder (FolderForCalls) that was listed to look for journals, as the
    // listing found them, before anything was put right: a folder of many names is listed once
    // rather than each name looked at.
    std::map<std::string, std::unordered_set<std::string>> listed;

    void Add(const std::vector<std::string>& moreSaid, const std::vector<std::string>& moreRemoved)
    {
        said.insert(said.end(), moreSaid.begin(), moreSaid.end());
        removed.insert(removed.end(), moreRemoved.begin(), moreRemoved.end());
    }
};

// Puts right the journals of `paths` (the names a run will read, write or remove) that dead runs
// of this user left, holding for writing (`locks`) every name a journal's commit touches before
// anything is changed. A journal that a live run holds: FileInUse naming the path. When a commit
// can be neither finished nor undone, a Refusal says which files are new and where each old file
// is kept, and the journal stays.
void RecoverInterruptedRuns(const std::vector<std::string>& paths, RunLocks& locks, Recovery& recovery);

}  // namespace fragmetto
