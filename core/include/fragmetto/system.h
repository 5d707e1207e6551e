// The system calls of the program in one place: a descriptor that closes itself, calls retried
// when a signal interrupts them, writes that go on until every byte is written, small files read
// with a cap, and page-aligned buffers. The functions here report the system's reason as an
// std::error_code; the callers, who know the file and what was being done, turn it into a
// FileError (errors.h).
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace fragmetto {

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

// Writes all of `bytes` at the descriptor's position (write) or from `offset` (pwrite). A write
// that the system answers with 0 bytes is an error (EIO) rather than an endless loop.
std::error_code WriteAll(int fd, std::string_view bytes);
std::error_code WriteAllAt(int fd, std::string_view bytes, off_t offset);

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

// The whole content of the small regular file at `path`: none when nothing has the name.
// Opening never blocks, and the file is read only when it is a regular file of at most `cap`
// bytes (also when it grows while it is read). Throws FileError (Open, with is_a_directory or
// file_too_large where those are the reason; Read) and NotARegularFile (a FIFO, a device).
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t cap);

}  // namespace fragmetto
