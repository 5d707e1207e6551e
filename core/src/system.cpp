#include "fragmetto/system.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "fragmetto/errors.h"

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
    const int fd = release();
    if (::close(fd) != 0 && errno != EINTR) return LastError();
    return {};
}

UniqueFd OpenFile(const std::string& path, int flags, mode_t mode)
{
    return UniqueFd(RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }));
}

std::error_code WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = RetryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written < 0) return LastError();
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

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t AlignmentFor(std::size_t size) noexcept
{
    return size >= kHugePage ? kHugePage : kPageSize;
}

}  // namespace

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

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t cap)
{
    // O_NONBLOCK: a FIFO without a writer, or a device, must not hold the caller.
    const UniqueFd fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        throw FileError(FileError::Operation::Open, path, LastError());
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw FileError(FileError::Operation::Open, path, LastError());
    if (S_ISDIR(info.st_mode))
        throw FileError(FileError::Operation::Open, path, std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(info.st_mode)) throw NotARegularFile(path);
    const auto tooLarge = [&path] {
        return FileError(FileError::Operation::Open, path, std::make_error_code(std::errc::file_too_large));
    };
    if (static_cast<unsigned long long>(info.st_size) > cap) throw tooLarge();

    // One byte more than the size shows whether the file grew meanwhile.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (used > cap) throw tooLarge();
            text.resize(std::min(text.size() * 2, cap + 1));
        }
        const ssize_t n = RetryOnInterrupt([&] { return ::read(fd.get(), text.data() + used, text.size() - used); });
        if (n < 0) throw FileError(FileError::Operation::Read, path, LastError());
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > cap) throw tooLarge();
    text.resize(used);
    return text;
}

}  // namespace fragmetto
