// The folding CRC-32 code, compiled for AVX-512 with carry-less multiplication and called only
// where the processor has both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fragmetto::detail {

// The bytes folded at once, and the fewest worth folding.
inline constexpr std::size_t kFoldBlock = 256;
inline constexpr std::size_t kFoldedAtLeast = 1024;

struct FoldConstants {
    std::uint64_t first;  // for the first 64 bits of each 128
    std::uint64_t last;   // for the last 64
};
const FoldConstants& Crc32FoldConstants() noexcept;

// The CRC-32 of `size` bytes (a multiple of kFoldBlock, at least two blocks) continuing `crc`.
std::uint32_t Crc32Fold(std::uint32_t crc, const std::byte* data, std::size_t size,
                        const FoldConstants& constants) noexcept;

}  // namespace fragmetto::detail
