#include "fragmetto/outputs.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <set>
#include <utility>

#include "fragmetto/file.h"
#include "fragmetto/paths.h"

namespace fragmetto {
namespace {

// ".film.avi.001.fragmetto-k3Zq9a": hidden, beside the final name, and within the 255 bytes a
// name may have.
std::string TemporaryName(const std::string& path, unsigned long long unique)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix = ".fragmetto-";
    for (int i = 0; i < 6; ++i) {
        suffix += kLetters[unique % 62];
        unique /= 62;
    }
    std::string name = ExtractFileName(path);
    constexpr std::size_t kNameMax = 255;
    if (1 + name.size() + suffix.size() > kNameMax) name.resize(kNameMax - 1 - suffix.size());
    return ExtractFilePath(path) + "." + name + suffix;
}

unsigned long long UniqueNumber()
{
    // Random from the start and different for every call; O_EXCL settles what coincides.
    static std::atomic<unsigned long long> counter{(static_cast<unsigned long long>(std::random_device{}()) << 32) ^
                                                   static_cast<unsigned long long>(::getpid())};
    return counter.fetch_add(0x9E3779B97F4A7C15ULL);
}

// Flushes a folder's entries (the renames and removals in it) to storage. File systems that
// cannot flush a folder say so with EINVAL; that is no failure of the run.
void FlushFolder(const std::string& folder)
{
    const UniqueFd fd = OpenFile(folder, O_RDONLY | O_DIRECTORY);
    if (fd) ::fsync(fd.get());
}

}  // namespace

StagedFile::~StagedFile()
{
    fd_.reset();
    if (!temporary_.empty() && !inPlace_) ::unlink(temporary_.c_str());
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      fd_(std::move(other.fd_)),
      inPlace_(other.inPlace_)
{
}

void StagedFile::Create(mode_t mode)
{
    if (created()) return;
    for (int attempt = 0;; ++attempt) {
        std::string temporary = TemporaryName(target_, UniqueNumber());
        fd_ = OpenFile(temporary, O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd_) {
            temporary_ = std::move(temporary);
            return;
        }
        if (errno == EEXIST && attempt < 100) continue;
        throw FileError(FileError::Operation::Create, target_, LastError());
    }
}

void StagedFile::Finish(bool toStorage)
{
    if (!fd_) return;
    if (toStorage && ::fdatasync(fd_.get()) != 0 && errno != EINVAL)
        throw FileError(FileError::Operation::Write, target_, LastError());
    if (const std::error_code failure = fd_.Close()) throw FileError(FileError::Operation::Write, target_, failure);
}

void StagedFile::PutInPlace()
{
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw FileError(FileError::Operation::Create, target_, LastError());
    inPlace_ = true;
}

std::size_t OutputSet::Reserve(const std::string& path, bool nameIsFree, bool nameHeld)
{
    switch (nameIsFree ? NameKind::Missing : KindOf(path)) {
    case NameKind::Folder: throw FileError(FileError::Operation::Create, path, std::make_error_code(std::errc::is_a_directory));
    case NameKind::Other: throw NotARegularFile(path);
    default: break;
    }
    locks_.HoldForWriting(path, nameIsFree, nameHeld);
    outputs_.push_back({StagedFile(path), nameIsFree});
    return outputs_.size() - 1;
}

void OutputSet::ReserveRemoval(const std::string& path)
{
    locks_.HoldForWriting(path);
    removals_.push_back(path);
}

int OutputSet::Create(std::size_t index)
{
    Output& output = outputs_.at(index);
    if (output.file.created()) return output.file.fd();
    output.file.Create();
    // Memory file systems have nothing to write back or flush; asked once a folder.
    const std::string folder = FolderForCalls(output.file.target());
    auto known = writesBack_.find(folder);
    if (known == writesBack_.end()) {
        struct statfs where {};
        const bool memory =
            ::fstatfs(output.file.fd(), &where) == 0 && (where.f_type == TMPFS_MAGIC || where.f_type == RAMFS_MAGIC);
        known = writesBack_.emplace(folder, !memory).first;
    }
    output.writesBack = known->second;
    // The replaced file's permission bits carry over, as they did when a file was emptied in place.
    struct stat existing {};
    if (!output.wasFree && ::stat(output.file.target().c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(output.file.fd(), existing.st_mode & 07777);
    return output.file.fd();
}

void OutputSet::StartWriteBack(std::size_t index, long long offset, long long length)
{
    const Output& output = outputs_.at(index);
    if (output.file.created() && length > 0 && output.writesBack)
        ::sync_file_range(output.file.fd(), offset, length, SYNC_FILE_RANGE_WRITE);
}

void OutputSet::Commit()
{
    for (std::size_t i = 0; i < outputs_.size(); ++i) Create(i);
    for (Output& output : outputs_) output.file.Finish(output.writesBack);
    std::set<std::string> folders;
    for (Output& output : outputs_) {
        output.file.PutInPlace();
        folders.insert(FolderForCalls(output.file.target()));
    }
    for (const std::string& path : removals_) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw FileError(FileError::Operation::Remove, path, LastError());
        folders.insert(FolderForCalls(path));
    }
    // The run's changes are in place: the replaced files are gone, and the numbers of their
    // inodes, by which they were held, may already belong to other files.
    locks_.ReleaseAll();
    for (const std::string& folder : folders) FlushFolder(folder);
}

}  // namespace fragmetto
