/*
 * Turns POSIX calls on files, directories and memory into owning objects and error values.
 * OpenFile hands back a descriptor inside a UniqueFd; the read and write loops take its plain
 * number, retry interrupted calls and go on after short transfers until the length is done, the
 * end is met or an error comes. UniqueDir owns a directory stream in the same way. ReadWholeFile
 * joins opening and reading, and ChunkBuffer lends out one PageBuffer per thread, so that repeated
 * use need not allocate again.
 */
#include "fragmetto/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace fragmetto {
namespace {

constexpr std::size_t kPageSize = 4096;

}  // namespace

void UniqueFd::reset(int fd) noexcept
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::error_code UniqueFd::Close() noexcept
{
    if (fd_ < 0) return {};
    // Released before closing, so that a later reset cannot close the same number twice. EINTR
    // counts as success: on Linux the descriptor is already gone by then, and a retry could close
    // one that another thread has just been given.
    const int fd = release();
    if (::close(fd) != 0 && errno != EINTR) return LastError();
    return {};
}

UniqueFd OpenFile(const std::string& path, int flags, mode_t mode)
{
    return UniqueFd(RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }));
}

// A count below length means that the end was met, which ReadWholeFile relies on. An error after
// some bytes drops their count.
ErrorOr<std::size_t> ReadAll(int fd, void* buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            RetryOnInterrupt([&] { return ::read(fd, static_cast<char*>(buffer) + done, length - done); });
        if (n < 0) return LastError();
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// pread leaves the descriptor's own position alone, so the place of each round is worked out from
// offset and the bytes already done.
ErrorOr<std::size_t> ReadAt(int fd, void* buffer, std::size_t length, off_t offset)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = RetryOnInterrupt([&] {
            return ::pread(fd, static_cast<char*>(buffer) + done, length - done, offset + static_cast<off_t>(done));
        });
        if (n < 0) return LastError();
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::error_code WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = RetryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written < 0) return LastError();
        // Without this, a write that takes no bytes would be repeated for ever.
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code WriteAllAt(int fd, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
        const ssize_t written = RetryOnInterrupt([&] { return ::pwrite(fd, bytes.data(), bytes.size(), offset); });
        if (written < 0) return LastError();
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return {};
}

ErrorOr<struct stat> StatusOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return LastError();
    return info;
}

// Unlike StatusOf, describes a symbolic link itself and not the file it leads to.
ErrorOr<struct stat> LinkStatusOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return LastError();
    return info;
}

ErrorOr<struct stat> StatusOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) return LastError();
    return info;
}

ErrorOr<UniqueDir> UniqueDir::Open(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return LastError();
    return UniqueDir(dir);
}

ErrorOr<UniqueDir> UniqueDir::Adopt(UniqueFd fd)
{
    // The stream owns the descriptor only once fdopendir has succeeded, so fd lets go of it after
    // the check and not before.
    DIR* dir = ::fdopendir(fd.get());
    if (dir == nullptr) return LastError();  // fd closes itself
    (void)fd.release();
    return UniqueDir(dir);
}

int UniqueDir::fd() const noexcept
{
    return ::dirfd(dir_);
}

// A null entry without an error is the end of the directory. An entry belongs to the stream and
// may be overwritten by the next call.
ErrorOr<const dirent*> UniqueDir::Next()
{
    for (;;) {
        // readdir tells its end from its failure only by errno.
        errno = 0;
        const dirent* entry = ::readdir(dir_);
        if (entry == nullptr) {
            if (errno != 0) return LastError();
            return entry;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") return entry;
    }
}

void UniqueDir::Rewind() noexcept
{
    ::rewinddir(dir_);
}

void UniqueDir::reset() noexcept
{
    if (dir_ != nullptr) ::closedir(std::exchange(dir_, nullptr));
}

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t AlignmentFor(std::size_t size) noexcept
{
    return size >= kHugePage ? kHugePage : kPageSize;
}

}  // namespace

// Aligned memory must be freed with the alignment it was allocated with, so the deleter carries it
// along.
void PageBuffer::Free::operator()(char* buffer) const noexcept
{
    ::operator delete[](buffer, std::align_val_t{alignment});
}

PageBuffer::PageBuffer(std::size_t size)
    : data_(static_cast<char*>(::operator new[](size, std::align_val_t{AlignmentFor(size)})), Free{AlignmentFor(size)}),
      size_(size)
{
    // Only advice: where the kernel gives no huge pages, the buffer works as well.
    if (size >= kHugePage) ::madvise(data_.get(), size / kHugePage * kHugePage, MADV_HUGEPAGE);
}

namespace {

// The thread's reading buffer, and whether a ChunkBuffer holds it.
struct ThreadChunk {
    PageBuffer buffer{kChunkSize};
    bool held = false;
};
ThreadChunk& ThreadChunkBuffer()
{
    thread_local ThreadChunk chunk;
    return chunk;
}

}  // namespace

// The first ChunkBuffer on a thread borrows the thread's buffer; one made while that is held
// allocates its own, so the two never share bytes.
ChunkBuffer::ChunkBuffer()
{
    ThreadChunk& chunk = ThreadChunkBuffer();
    if (chunk.held) {
        own_ = std::make_unique<PageBuffer>(kChunkSize);
        buffer_ = own_.get();
    } else {
        chunk.held = true;
        buffer_ = &chunk.buffer;
    }
}

ChunkBuffer::~ChunkBuffer()
{
    // An empty own_ means that the buffer was borrowed. The flag cleared is the calling thread's,
    // so the object has to be destroyed on the thread that made it.
    if (!own_) ThreadChunkBuffer().held = false;
}

ErrorOr<std::string> ReadWholeFile(const std::string& path, std::size_t cap)
{
    // O_NONBLOCK keeps the opening of a FIFO without a writer from waiting, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const UniqueFd fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return LastError();
    constexpr std::size_t kStep = 65536;
    std::string text;
    for (;;) {
        const std::size_t used = text.size();
        // Asks for up to one byte more than cap, to tell a full file from one too large. With cap
        // 100, 101 bytes are wanted: a file of 100 gives a short read and is returned, one of 101
        // is refused.
        const std::size_t wanted = std::min(kStep, cap + 1 - used);
        text.resize(used + wanted);
        const ErrorOr<std::size_t> n = ReadAll(fd.get(), text.data() + used, wanted);
        if (!n) return n.error();
        text.resize(used + *n);
        if (text.size() > cap) return std::make_error_code(std::errc::file_too_large);
        if (*n < wanted) return text;
    }
}

}  // namespace fragmetto
