#include "fragmetto/copy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fragmetto {
namespace {

// The read/write copy moves the bytes through a buffer of this size: large enough that the
// system calls cost little beside the copying, small enough to stay in the caches.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// The buffer of the read/write copy, one a thread, kept from one copy to the next: a split into
// many parts across file systems would otherwise map and fault in a fresh one for every part.
PageBuffer& ThreadBuffer()
{
    thread_local PageBuffer buffer(kBufferSize);
    return buffer;
}

// Copies up to `count` bytes with reads and writes; fewer only at the source's end.
std::size_t ReadWrite(const SourceFile& source, std::int64_t& sourceOffset, int fd, const std::string& outputPath,
                      std::int64_t& outputOffset, std::size_t count)
{
    PageBuffer& buffer = ThreadBuffer();
    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = std::min(count - done, kBufferSize);
        const ErrorOr<std::size_t> got = ReadAt(source.fd(), buffer.data(), want, sourceOffset);
        if (!got) throw FileError(FileError::Operation::Read, source.path(), got.error());
        if (*got == 0) break;
        if (const std::error_code failure = WriteAllAt(fd, std::string_view(buffer.data(), *got), outputOffset))
            throw FileError(FileError::Operation::Write, outputPath, failure);
        outputOffset += static_cast<std::int64_t>(*got);
        sourceOffset += static_cast<std::int64_t>(*got);
        done += *got;
        if (*got < want) break;  // the end of the source
    }
    return done;
}

}  // namespace

std::int64_t CopyRange(const SourceFile& source, std::int64_t& sourceOffset, int fd, const std::string& outputPath,
                       std::int64_t& outputOffset, std::optional<std::int64_t> length, const CopyOptions& options,
                       const ChunkDone& done)
{
    const std::size_t chunk = std::max<std::size_t>(options.chunk, 1);
    bool kernel = options.kernelCopy;
    std::int64_t copied = 0;
    while (!length || copied < *length) {
        const std::size_t want =
            length
                ? static_cast<std::size_t>(std::min<std::int64_t>(*length - copied, static_cast<std::int64_t>(chunk)))
                : chunk;
        std::size_t got = 0;
        bool atEnd = false;
        if (kernel) {
            loff_t from = sourceOffset, to = outputOffset;
            const ssize_t n = ::copy_file_range(source.fd(), &from, fd, &to, want, 0);
            if (n > 0) {
                got = static_cast<std::size_t>(n);
                sourceOffset = from;
                outputOffset = to;
                // Fewer bytes than asked at or beyond the size the file had when it was opened:
                // its end, without one more call to learn it.
                atEnd = got < want && sourceOffset >= source.OpenedSize();
            } else if (n == 0 && (sourceOffset >= source.OpenedSize() || sourceOffset >= source.CurrentSize())) {
                // Nothing at the size the file had when it was opened is its end (a file that grew
                // since gives its new bytes, not nothing); below it, the size is asked again.
                atEnd = true;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // Refused (EXDEV, EINVAL, EOPNOTSUPP, ENOSYS, EBADF: no kernel copy between these
                // files), or nothing answered before the end: the rest goes by reads and writes.
                // A failure of the storage (EIO, ENOSPC, EFBIG) is met again there, where it can
                // be told whether the source or the output failed, and the right file is named.
                kernel = false;
                continue;
            }
        } else {
            got = ReadWrite(source, sourceOffset, fd, outputPath, outputOffset, want);
            atEnd = got < want;
        }
        copied += static_cast<std::int64_t>(got);
        if (got > 0 && done) done(got);
        if (atEnd) break;
    }
    return copied;
}

}  // namespace fragmetto
