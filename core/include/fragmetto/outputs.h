// The outputs of a run, written so that the run completes or changes nothing.
//
// Before the first byte is written, every name the run will replace or remove is checked for
// what the commit will need: the name fits its folder, the folder can be written, and the user
// may replace or remove what has the name (the rule of sticky folders, immutable and append-only
// files, a regular file the user may not write). What fails is refused with the system's reason
// and the name, and nothing has been written.
//
// Each output is written under a hidden temporary name in its own folder (temporaries.h); its
// descriptor is closed once it is written. Only when every output is complete are they flushed to
// storage and put in place, one after the other. Each step of that commit can be undone: where
// the file system can exchange two names (renameat2 RENAME_EXCHANGE), the new file and the one
// it replaces swap names, so that the old file waits under the temporary name; elsewhere the old
// file is first moved aside under a hidden name. Files to be removed are moved aside too. When a
// step fails, the steps before it are undone in reverse order and every earlier file has its name
// and bytes again; only when everything is in place are the old files removed.
//
// A run that fails or stops removes its temporaries. Renaming replaces a name: a link that held a
// final name is replaced itself, its target is never written. A replaced file is a new file: hard
// links to the old one keep the old bytes.
//
// Each folder of outputs has the run's journal (journal.h), held while the run lives: the
// temporaries, and before the first rename every step of the commit. A run killed in the middle
// of its commit leaves it for the next run of the same names, which finishes or undoes the
// commit. When an undo fails itself (a file system that went away), the error says which files
// are new and where each old file is kept, and the journal stays for the next run.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fragmetto/file.h"
#include "fragmetto/journal.h"
#include "fragmetto/locks.h"
#include "fragmetto/system.h"

namespace fragmetto {

// Test seam of the commit: each exchange or rename of a commit is a step, counted from 1 in every
// commit (the undoing of steps is not counted).
struct CommitSeam {
    int failStep = 0;  // this step fails as if the system had answered `error`; 0: none
    int error = EIO;
    bool noExchange = false;  // every file system is taken as one that cannot exchange two names
    // Test builds only: the commit stops dead after point `stopAfter` as a killed process would
    // (no undo, nothing removed), throwing CommitStoppedDead, or with `kill` by SIGKILL. The
    // points, counted from 1: the journal's commit written, each step done, each old file removed,
    // the journal removed. 0: none.
    int stopAfter = 0;
    bool kill = false;
    bool undoFails = false;  // every rename that undoes a step fails as if the system had answered `error`
};
void SetCommitSeamForTesting(const CommitSeam& seam);
// Thrown by a commit that the seam stopped dead.
struct CommitStoppedDead : std::exception {
    const char* what() const noexcept override { return "stopped dead"; }
};

// A commit that failed and could not be undone: the failure, which files are new and where the
// old ones are kept.
class CommitNotUndone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputSet {
public:
    // The bytes of an output whose writing back StartWriteBack starts at once, the copy's chunk.
    static constexpr long long kWriteBackBatch = 4LL << 20;

    explicit OutputSet(RunLocks& locks) : locks_(locks) {}
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Takes `path` as an output and gives its index, once the commit's needs are checked (above):
    // a FileError (Create) names what the system would refuse. The name is held for writing
    // (FileInUse when another run holds it); a folder of that name is a create error, a FIFO,
    // device or socket a Refusal, and so is a path through a process's descriptors (/dev/stdout).
    // Nothing is created yet.
    // `nameIsFree`: the caller has just seen that nothing has the name (NameIsFree); `nameHeld`:
    // the caller holds the name already (RunLocks::HoldPartsForWriting).
    std::size_t Reserve(const std::string& path, bool nameIsFree = false, bool nameHeld = false);

    // Takes `path` as a file that the commit removes, after the outputs are in place, once the
    // user may remove it (a FileError, Remove, when not). It is held for writing like an output.
    void ReserveRemoval(const std::string& path);

    // The permission bits of the outputs that replace no regular file, as `cp` gives a new file
    // those of its source: `mode` & 0777 under the umask, never set-user-ID, set-group-ID or
    // sticky. The default, 0666, is the umask's alone. Set before the first Create.
    void SetNewFileMode(mode_t mode) { newFileMode_ = mode & 0777; }

    // Creates the temporary file of output `index` and gives its descriptor, open for reading and
    // writing (a join reads its output back to check it). A regular file that has the final name
    // lends its permission bits, without set-user-ID and set-group-ID, and, where the user may
    // give them (root), its owner and group; a link lends nothing. Other outputs get the bits of
    // SetNewFileMode. Create, StartWriteBack and Close of different outputs may run at once on
    // different threads.
    int Create(std::size_t index);

    // Starts writing back `length` bytes of output `index` from `offset` to storage without
    // waiting, so that the flush of the commit finds little left to do.
    void StartWriteBack(std::size_t index, long long offset, long long length);

    // Output `index` is written: its descriptor is closed (a FileError, Write, when the system
    // reports a failure there). The commit flushes it to storage.
    void Close(std::size_t index);

    // Starts flushing the outputs `indexes`, each written and closed, on threads of their own
    // while the run goes on with other work (a split computing its recovery data): storage writes
    // them meanwhile instead of after it. The commit waits for them and fails as their flush did.
    void FlushAhead(std::vector<std::size_t> indexes);

    // Flushes every output to storage, writes the commit's steps to the journal, puts each output
    // in place, removes the files reserved for removal, removes the journal, lets go of the run's
    // locks and flushes the folders. Outputs never created are created empty. A failure leaves
    // every name as it was before the commit; when that cannot be done, CommitNotUndone.
    // When the run's locks are no longer where it took them, the run goes on and its locks say so
    // (RunLocks::LocksOff).
    void Commit();

    // What the run did about journals of dead runs that it met when it made its own.
    const std::vector<std::string>& said() const { return said_; }
    const std::vector<std::string>& removedTemporaries() const { return removed_; }

    const std::string& path(std::size_t index) const { return outputs_[index].target; }
    // Whether a file had the name of output `index` when it was reserved.
    bool replaces(std::size_t index) const { return !outputs_[index].wasFree; }
    std::size_t size() const { return outputs_.size(); }

private:
    // What the outputs of one folder need, asked once a run.
    struct FolderFacts {
        bool descriptors = false;  // the folder is reached through a process's descriptors
        std::error_code problem;   // why nothing can be created, renamed or removed in it
        std::size_t nameMax = 255;
        bool writesBack = true;  // its file system writes to storage (not tmpfs)
        bool sticky = false;
        uid_t owner = 0;
    };
    enum class Placement { None, Exchanged, Renamed };
    struct Output {
        std::string target;
        const FolderFacts* folder = nullptr;
        bool wasFree = false;   // nothing had the name when it was reserved
        std::string planned;    // the temporary's name, noted in the journal before it is made
        std::string temporary;  // empty until created
        UniqueFd fd;            // open from its creation until it is written
        FileIdentity identity;  // the temporary's
        Placement placement = Placement::None;
        std::string aside;                              // where the file that had the name waits (no exchange)
        std::string asideName;                          // where it would wait, as the journal has it
        unsigned long long newInode = 0, oldInode = 0;  // as the journal has them
        long long written = 0;                          // the end of what StartWriteBack was given
        long long pendingFrom = 0, pendingTo = 0;       // given to StartWriteBack, not yet started
        bool temporaryHoldsOld = false;                 // an undone exchange could not be undone
        bool flushed = false;                           // by FlushAhead
    };
    struct Removal {
        std::string path;
        const FolderFacts* folder = nullptr;
        std::string aside;      // where it waits until the commit is complete
        std::string asideName;  // where it would wait, as the journal has it
        unsigned long long oldInode = 0;
    };

    const FolderFacts& FolderOf(const std::string& path);
    std::error_code MayReplace(const std::string& path, const struct stat& info, const FolderFacts& folder) const;
    void Flush(Output& output);
    void StartPendingWriteBack(Output& output);
    void Place(Output& output);
    void TakeBack(Output& output) noexcept;
    void MoveAside(Removal& removal);
    void TakeBack(Removal& removal) noexcept;
    template <typename Call>
    int Step(Call call);  // one step of the commit, counted; the test seam may make it fail
    Journal& JournalOf(const std::string& path);
    std::vector<JournalStep> Steps(const std::string& folder);
    void ReportUndo(const std::string& failure);  // throws CommitNotUndone when the names are mixed
    void Point();                                 // the test seam's points

    RunLocks& locks_;
    std::vector<Output> outputs_;
    std::vector<Removal> removals_;
    std::map<std::string, FolderFacts> folders_;  // folder -> its facts; nodes stay where they are
    mode_t newFileMode_ = 0666;                   // the bits of a new file, before the umask
    std::map<std::string, Journal> journals_;     // folder -> the run's journal there
    std::mutex journalMutex_;                     // journals_ and their notes, for outputs created at once
    std::vector<std::string> said_, removed_;
    int steps_ = 0;   // the steps of the commit so far
    int points_ = 0;  // the test seam's points so far
    bool committed_ = false;
    bool dead_ = false;  // stopped dead by the test seam
    std::future<void> flushingAhead_;
    std::atomic<bool> giveUpFlushingAhead_{false};  // the run ends without its commit
};

// The end of every run that writes files: its outputs put in place, then its outcome told whether
// its locks held and what it put right of earlier runs (`recovery`, with what the outputs' own
// journals met). Outcome: a run's outcome with locksOff, recovered and removedTemporaries.
template <class Outcome>
void CommitInto(OutputSet& outputs, const RunLocks& locks, Recovery& recovery, Outcome& outcome)
{
    outputs.Commit();
    outcome.locksOff = locks.LocksOff();
    recovery.Add(outputs.said(), outputs.removedTemporaries());
    outcome.recovered = std::move(recovery.said);
    outcome.removedTemporaries = std::move(recovery.removed);
}

}  // namespace fragmetto
