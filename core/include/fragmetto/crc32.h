// CRC-32 as zlib, gzip and PAR 2.0 compute it (the polynomial 0x04C11DB7, bits reflected). PAR 2.0
// names every slice by its CRC-32 beside its MD5; zlib's code takes about a fifth of a cycle per
// byte, and on processors with carry-less multiplication of 512-bit registers the data is folded
// 256 bytes at a time instead, several times faster.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fragmetto {

// The CRC-32 of `size` bytes at `data` continuing `crc` (0 to start), as zlib's crc32.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) noexcept;

namespace detail {

// Whether Crc32 folds in 512-bit registers on this processor.
bool Crc32Folds() noexcept;
// zlib's own code, the reference.
std::uint32_t Crc32Plain(std::uint32_t crc, const void* data, std::size_t size) noexcept;

}  // namespace detail
}  // namespace fragmetto
