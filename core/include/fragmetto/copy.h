// Copying a byte range from a source file into an output. The kernel copies it (copy_file_range):
// file systems that can share blocks (XFS, btrfs) share them where the ranges allow, others copy
// without the bytes passing through the program. Where the kernel refuses, the range is copied
// with reads and writes instead, without a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "fragmetto/file.h"
#include "fragmetto/system.h"

namespace fragmetto {

struct CopyOptions {
    // Copy with copy_file_range first; false copies with reads and writes only.
    bool kernelCopy = true;
    // The bytes copied between two reports of progress (and two looks at a stop request).
    std::size_t chunk = kChunkSize;
};

// Called after every chunk with the bytes it copied (more than 0); it may throw RunStopped.
using ChunkDone = std::function<void(std::size_t bytes)>;

// Copies from `source` at `sourceOffset` into `output` (descriptor `fd`, named `outputPath` in
// errors) at `outputOffset`: `length` bytes, or up to the source's end when `length` is none;
// fewer when the source ends first. Both offsets advance by the bytes copied, which are also
// returned. A read error throws a FileError naming the source, a write error one naming the output.
std::int64_t CopyRange(const SourceFile& source, std::int64_t& sourceOffset, int fd, const std::string& outputPath,
                       std::int64_t& outputOffset, std::optional<std::int64_t> length, const CopyOptions& options,
                       const ChunkDone& done);

}  // namespace fragmetto
