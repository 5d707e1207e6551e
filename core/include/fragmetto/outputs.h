// The outputs of a run, written so that the run completes or changes nothing: each output is
// written under a temporary name in its own folder; only when every one of them is complete are
// they flushed to storage and renamed over their final names, one after the other, at the end.
// A run that fails or stops removes its temporaries, so every file that existed before is left
// byte-identical and nothing new is left behind. Renaming replaces a name: a link that held a
// final name is replaced itself, its target is never written.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "fragmetto/locks.h"
#include "fragmetto/system.h"

namespace fragmetto {

// One new file written under a hidden temporary name beside the name it is meant for
// (".film.avi.001.fragmetto-k3Zq9a"), and renamed over that name once it is complete. The
// temporary is removed unless it was put in place. Errors name the final name.
class StagedFile {
public:
    explicit StagedFile(std::string target) : target_(std::move(target)) {}
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;

    // Creates the temporary, open for reading and writing, with the permission bits `mode` (less
    // the umask); a FileError (Create) when that fails.
    void Create(mode_t mode = 0666);
    bool created() const noexcept { return !temporary_.empty(); }
    int fd() const noexcept { return fd_.get(); }

    // Flushes the bytes to storage when `toStorage` (file systems that cannot flush say EINVAL,
    // which is no failure) and closes the descriptor; a FileError (Write) when either fails.
    void Finish(bool toStorage);
    // Renames the temporary over the final name; a FileError (Create) when that fails.
    void PutInPlace();

    const std::string& target() const noexcept { return target_; }
    const std::string& temporary() const noexcept { return temporary_; }

private:
    std::string target_;
    std::string temporary_;  // empty until created
    UniqueFd fd_;
    bool inPlace_ = false;
};

class OutputSet {
public:
    explicit OutputSet(RunLocks& locks) : locks_(locks) {}
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Takes `path` as an output and gives its index. The name is held for writing (FileInUse when
    // another run holds it); a folder of that name is a create error, a FIFO, device or socket a
    // Refusal. Nothing is created yet.
    // `nameIsFree`: the caller has just seen that nothing has the name (NameIsFree); `nameHeld`:
    // the caller holds the name already (RunLocks::HoldPartsForWriting).
    std::size_t Reserve(const std::string& path, bool nameIsFree = false, bool nameHeld = false);

    // Takes `path` as a file that the commit removes, after the outputs are in place. It is held
    // for writing like an output.
    void ReserveRemoval(const std::string& path);

    // Creates the temporary file of output `index` and gives its descriptor, open for reading and
    // writing (a join reads its output back to check it).
    // A file that already has the final name lends its permission bits.
    int Create(std::size_t index);

    // Starts writing back `length` bytes of output `index` from `offset` to storage without
    // waiting, so that the flush of the commit finds little left to do.
    void StartWriteBack(std::size_t index, long long offset, long long length);

    // Flushes every output to storage, renames each over its final name, removes the files
    // reserved for removal, lets go of the run's locks and flushes the folders. Outputs never
    // created are created empty.
    void Commit();

    const std::string& path(std::size_t index) const { return outputs_[index].file.target(); }
    std::size_t size() const { return outputs_.size(); }

private:
    struct Output {
        StagedFile file;
        bool wasFree = false;    // nothing had the name when it was reserved
        bool writesBack = true;  // its file system writes to storage (not tmpfs)
    };

    RunLocks& locks_;
    std::vector<Output> outputs_;
    std::vector<std::string> removals_;
    std::map<std::string, bool> writesBack_;  // folder -> whether its file system writes to storage
};

}  // namespace fragmetto
