// The system calls of the program in one place: a descriptor and a folder listing that close
// themselves, calls retried when a signal interrupts them, reads and writes that go on until every
// byte is moved, the identity of a file, whole files read with a cap, and page-aligned buffers.
// Every function here reports the system's reason as an std::error_code (alone, or in an ErrorOr
// beside what it gives) and throws nothing of its own; the callers, who know the file and what
// was being done, turn it into a FileError (errors.h).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cassert>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace fragmetto {

// What a call of the layer gives: a value, or the system's reason why there is none.
template <typename T>
class ErrorOr {
public:
    // Implicit, so that a function returns its value or its reason as they are.
    ErrorOr(T value) : value_(std::move(value)) {}
    ErrorOr(std::error_code error) : error_(error) { assert(error); }

    bool has_value() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    // The reason; none when there is a value.
    std::error_code error() const noexcept { return error_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // The value, or `fallback` when there is none: the caller decides, visibly, what a failure
    // counts as.
    T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }

private:
    std::optional<T> value_;
    std::error_code error_;
};

// The reason of the system call that has just failed (errno).
inline std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// Calls `call` again for as long as it fails because a signal interrupted it (EINTR).
template <typename Call>
auto RetryOnInterrupt(Call call)
{
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

// A descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives up the descriptor without closing it.
    int release() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (its outcome unseen) and holds `fd` instead.
    void reset(int fd = -1) noexcept;
    // Closes the descriptor and says how that went: on some file systems (NFS) a failed write
    // is told only here. EINTR counts as closed, since Linux closes the descriptor anyway.
    std::error_code Close() noexcept;

private:
    int fd_ = -1;
};

// Opens `path` with `flags` (O_CLOEXEC is added) and `mode`, retried when interrupted; an empty
// UniqueFd when it fails, with the reason in errno.
UniqueFd OpenFile(const std::string& path, int flags, mode_t mode = 0);

// Reads into `buffer` until `length` bytes are read or the file ends, at the descriptor's position
// (read) or from `offset` (pread), each call retried when interrupted: the count read, fewer than
// `length` only at the end of the file (a read that gave nothing), or the reason of a failed read.
ErrorOr<std::size_t> ReadAll(int fd, void* buffer, std::size_t length);
ErrorOr<std::size_t> ReadAt(int fd, void* buffer, std::size_t length, off_t offset);

// Writes all of `bytes` at the descriptor's position (write) or from `offset` (pwrite). A write
// that the system answers with 0 bytes is an error (EIO) rather than an endless loop.
std::error_code WriteAll(int fd, std::string_view bytes);
std::error_code WriteAllAt(int fd, std::string_view bytes, off_t offset);

// What stat (links followed), lstat (the name itself) and fstat say of a file.
ErrorOr<struct stat> StatusOf(const std::string& path);
ErrorOr<struct stat> LinkStatusOf(const std::string& path);
ErrorOr<struct stat> StatusOf(int fd);

// The identity of a file: its device and inode. Two names or descriptors lead to one file when
// their identities are equal.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
inline FileIdentity IdentityOf(const struct stat& info) noexcept
{
    return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

// What one look at a name saw (stat, links followed): which file it was, whether a regular file,
// and its size then. A run holds the files it read about by such looks, and checks each again
// when it opens it.
struct FileLook {
    FileIdentity identity;
    bool regular = false;
    std::int64_t size = 0;  // of a regular file; 0 otherwise
};
inline FileLook LookOf(const struct stat& info) noexcept
{
    const bool regular = S_ISREG(info.st_mode);
    return {IdentityOf(info), regular, regular ? static_cast<std::int64_t>(info.st_size) : 0};
}

// A folder open for listing (a DIR*) that closes itself.
class UniqueDir {
public:
    UniqueDir() = default;
    // Opens the folder `path` (opendir).
    static ErrorOr<UniqueDir> Open(const std::string& path);
    // Lists the folder open as `fd` (fdopendir), which it then owns; closed also when that fails.
    static ErrorOr<UniqueDir> Adopt(UniqueFd fd);
    ~UniqueDir() { reset(); }
    UniqueDir(UniqueDir&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
    UniqueDir& operator=(UniqueDir&& other) noexcept
    {
        if (this != &other) {
            reset();
            dir_ = std::exchange(other.dir_, nullptr);
        }
        return *this;
    }
    UniqueDir(const UniqueDir&) = delete;
    UniqueDir& operator=(const UniqueDir&) = delete;

    explicit operator bool() const noexcept { return dir_ != nullptr; }
    // The descriptor of the folder (for the *at calls); the listing keeps it.
    int fd() const noexcept;
    // The next entry of the listing other than "." and "..", in the system's order: none at the
    // end, the reason when the system could not read on.
    ErrorOr<const dirent*> Next();
    // Calls `visit` with each entry that follows (as Next gives them) until it returns false or the
    // listing ends: the reason when the system could not read on, none otherwise.
    template <typename Visit>
    std::error_code ForEach(Visit visit)
    {
        for (;;) {
            const ErrorOr<const dirent*> entry = Next();
            if (!entry) return entry.error();
            if (*entry == nullptr || !visit(**entry)) return {};
        }
    }
    // Starts the listing again from its first entry.
    void Rewind() noexcept;

private:
    explicit UniqueDir(DIR* dir) noexcept : dir_(dir) {}
    void reset() noexcept;
    DIR* dir_ = nullptr;
};

// The bytes copied, hashed or read back between two looks at progress and at a stop request: a
// few MiB keep a stop within a fraction of a second on slow storage and the calls few on fast.
inline constexpr std::size_t kChunkSize = std::size_t{4} << 20;

// A buffer that starts on a page boundary: the kernel copies into a buffer that starts inside a
// page several times more slowly (1 GiB read from /dev/shm: 0.7 s instead of 0.15 s of system
// time), and a large plain allocation starts 16 bytes into a page. One of 2 MiB or more is
// offered huge pages: touched for the first time, it then takes one fault per 2 MiB instead of
// one per 4 KiB. Its bytes are not cleared.
class PageBuffer {
public:
    explicit PageBuffer(std::size_t size);
    char* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }

private:
    struct Free {
        std::size_t alignment;
        void operator()(char* buffer) const noexcept;
    };
    std::unique_ptr<char[], Free> data_;
    std::size_t size_;
};

// A PageBuffer of kChunkSize for reading a file, the thread's own while no other ChunkBuffer of
// the thread holds it: reading many small files one after the other (the parts of a series) maps
// and faults in one buffer, not one a file. A ChunkBuffer made while the thread's is held gets
// one of its own.
class ChunkBuffer {
public:
    ChunkBuffer();
    ~ChunkBuffer();
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    char* data() const noexcept { return buffer_->data(); }
    std::size_t size() const noexcept { return buffer_->size(); }

private:
    std::unique_ptr<PageBuffer> own_;  // when the thread's was held
    PageBuffer* buffer_;
};

// The whole content of the file at `path`, read to its end whatever size its metadata tells (the
// files of /proc tell 0), or why it cannot be: the system's reason when it cannot be opened
// (opening never blocks) or read, file_too_large past `cap` bytes.
ErrorOr<std::string> ReadWholeFile(const std::string& path, std::size_t cap);

}  // namespace fragmetto
