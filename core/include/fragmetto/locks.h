// Advisory locks between runs of the program (its windows and its command line), so that two of
// them never work on the same files at once: a run holds the files it reads for reading, and the
// names it writes, with the files they name, for writing. A run that meets a file or a name held
// by another run in a conflicting way is refused with FileInUse before it changes anything.
//
// The locks are byte-range locks of open file descriptions (F_OFD_SETLK) on two lock files per
// device in the user's lock folder (LockFolder): one keyed by inode for existing files, one keyed
// by a hash of folder and name for names, which need not exist yet (a name as its folder compares
// names: where the folder folds case, every spelling has one key). A run needs two descriptors
// per device whatever the number of its files, and the system drops every lock of a run that
// ends in any way.
//
// The lock folders are found from the user's id alone, so that every run of a user (a desktop, a
// cron job, su, sudo -E) meets the others there: runs of one user exclude each other, runs of two
// users do not. A run locks in every folder of the user's own at once (LockFolders): the one in
// the runtime folder when the system has made that, and every one in the shared temporary
// folder, the first of them made when none is there. So a runtime folder that appears (a login)
// or goes (a logout) while a run works, or a shared name that another user took or let go of,
// never leaves two runs locking in two places. A run holds each folder open with a shared flock,
// which cleaners such as systemd-tmpfiles respect, and checks before its commit that its lock
// files still have their names; when one has gone, or no folder can be used at all, the run goes
// on without locks and says so (LocksOff).
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "fragmetto/file.h"
#include "fragmetto/system.h"

namespace fragmetto {

class RunLocks {
public:
    RunLocks() = default;
    ~RunLocks();
    RunLocks(const RunLocks&) = delete;
    RunLocks& operator=(const RunLocks&) = delete;

    // Holds the file `identity` (named `path` in messages) for reading: other runs may read it
    // too, but none may write it. Where its folder folds case, its name is held for reading too,
    // so that a run that writes another spelling of it is kept off.
    void HoldForReading(const FileIdentity& identity, const std::string& path);
    // Holds each of the files `identities` (named by `paths`, in the same order) for reading, as
    // the one above does, with a lock for each run of neighbouring inode numbers.
    void HoldForReading(const std::vector<FileIdentity>& identities, const std::vector<std::string>& paths);

    // Holds the name `path` for writing, and the file it names when one exists (a link itself,
    // not its target, which the run leaves alone): no other run may read that file or write
    // that name.
    // `nameIsFree`: the caller has just seen that nothing has the name (NameIsFree); `nameHeld`:
    // the name is held already (HoldPartsForWriting), only the file it names is to be held.
    void HoldForWriting(const std::string& path, bool nameIsFree = false, bool nameHeld = false);

    // Holds the names of parts `first` to `last` (1 to 999) of the series `base` in `folder` (a
    // path ending with "/") for writing, with one lock: a split's parts. The files they name are
    // held by HoldForWriting with `nameHeld`.
    void HoldPartsForWriting(const std::string& folder, const std::string& base, int first, int last);

    // Lets go of everything at once. A run does this as soon as its outputs are in place: the
    // files it replaced are gone, and their inode numbers may be given to new, unrelated files.
    void ReleaseAll() noexcept;

    // True while every lock asked for was taken: other runs of the user are kept off.
    bool Active() const noexcept { return !off_; }
    // When a lock could not be taken because no lock folder or lock file could be used, or a lock
    // file lost its name (CheckStillInPlace): the sentence that says the run went without locks
    // ("Działano bez blokad: ..."); else empty.
    std::string LocksOff() const;

    // Checks that each lock file the run holds still has its name in its folder (a cleaner or a
    // logout may have removed the folder, and a later run made another): when not, the locks
    // are off from here.
    void CheckStillInPlace() noexcept;

    // Where the lock folders are looked for: "/run/user/" and "/tmp/" (tests point elsewhere).
    struct Places {
        std::string runtime = "/run/user/";
        std::string shared = "/tmp/";
    };
    // The outcome of the search for a lock folder: the folder, or the place tried last and why it
    // could not be used.
    struct FolderChoice {
        std::string folder;  // empty when none can be used
        std::string tried;
        std::error_code problem;
    };
    // The lock folder of the user `user`: RUNTIME/UID/fragmetto when RUNTIME/UID is a folder of
    // that user with mode 0700; else the first of SHARED/fragmetto-UID, SHARED/fragmetto-UID.1,
    // ... .15 that is a folder (not a link) of that user with mode 0700 and can be written, or
    // can be made as one (mkdir is atomic: two runs agree on the same name). The environment
    // ($XDG_RUNTIME_DIR) plays no part.
    static FolderChoice FindLockFolder(uid_t user, const Places& places);
    // Every lock folder of the user `user` (above): RUNTIME/UID/fragmetto when RUNTIME/UID is a
    // folder of that user with mode 0700, and each of SHARED/fragmetto-UID, ... .15 that is a
    // folder of that user with mode 0700 that can be written, or when none is, the one
    // FindLockFolder makes. When there is none, the place tried last and why.
    struct FolderSet {
        std::vector<std::string> folders;
        std::string tried;
        std::error_code problem;
    };
    static FolderSet FindLockFolders(uid_t user, const Places& places);
    // The lock folder of the user running the program, in the places in use.
    static std::string LockFolder();
    // Test seam: the places every run looks in from now on.
    static void SetPlacesForTesting(const Places& places);

private:
    enum class Mode { Shared, Exclusive };
    // Locks byte `key` of the lock file `kind` ("files" or "names") of `device`. False when the
    // lock files cannot be used at all: the run goes on without them.
    bool Lock(const char* kind, unsigned long long device, unsigned long long key, Mode mode, const std::string& path);
    // Locks `length` bytes from `key`; `pathOf(key)` names the file of a key another run holds.
    bool LockRange(const char* kind, unsigned long long device, unsigned long long key, unsigned long long length,
                   Mode mode, const std::function<std::string(unsigned long long)>& pathOf);
    // Locks each key of `keys` (a device and a key, as a file's identity), named by `paths` in
    // the same order, with a lock for each run of neighbouring keys.
    void LockKeys(const char* kind, const std::vector<FileIdentity>& keys, const std::vector<std::string>& paths,
                  Mode mode);
    std::optional<FileIdentity> Folder(const std::string& folder);  // asked once a run
    bool FoldsCase(const std::string& folder);                      // asked once a run (names.h)

    // A lock folder the run uses, held open (and flock'ed shared), with its lock files.
    struct HeldFolder {
        std::string path;
        UniqueFd fd;
        std::map<std::string, UniqueFd> files;  // lock file name -> its descriptor
    };
    // Finds and opens the lock folders, once a run.
    void OpenLockFolders();
    // Opens (and makes) the lock file `name` in `folder`; an empty descriptor, and the reason in
    // `off_`, when that fails.
    UniqueFd OpenLockFile(const HeldFolder& folder, const std::string& name);
    void Off(const std::string& where, std::error_code reason, bool moved = false);

    std::vector<HeldFolder> lockFolders_;
    bool foldersOpened_ = false;
    std::map<std::string, std::optional<FileIdentity>> folders_;  // folder -> its identity, asked once
    std::map<std::string, bool> folds_;                           // folder -> whether it folds case
    bool off_ = false;                                            // a lock could not be taken
    bool moved_ = false;                                          // because a lock file lost its name
    std::string offFolder_;                                       // the folder that could not be used
    std::error_code offReason_;
};

}  // namespace fragmetto
