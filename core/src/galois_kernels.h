// The kernels behind galois::MultiplyAdd and the slice combiner: the tables built for one factor
// and the loops that use them. Each vector kernel lives in a file of its own, compiled for its
// instruction set, and is called only where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fragmetto/galois.h"

namespace fragmetto::galois::detail {

// The products of a factor with each byte of a word: low[b] = factor * b, high[b] = factor * (b << 8),
// so factor * w = low[w & 0xFF] ^ high[w >> 8].
struct ByteTables {
    Word low[256];
    Word high[256];
};
void MakeByteTables(Word factor, ByteTables& tables) noexcept;

// The products of a factor with each 4-bit piece of a word, split into their low and high bytes:
// for piece k (bits 4k .. 4k + 3) and a value v of it, bytes[2k][v] is the low byte of
// factor * (v << 4k) and bytes[2k + 1][v] its high byte.
struct alignas(16) NibbleTables {
    std::uint8_t bytes[8][16];
};
void MakeNibbleTables(Word factor, NibbleTables& tables) noexcept;

// dst ^= factor * src over `bytes` bytes (even) with the byte tables of the factor.
void MultiplyAddTable(const ByteTables& tables, const std::byte* src, std::byte* dst, std::size_t bytes) noexcept;

// The same with the nibble tables, over the largest multiple of 32 (SSSE3) or 64 (AVX2) bytes not
// above `bytes`; returns the bytes done, the caller does the rest.
std::size_t MultiplyAddSsse3(const NibbleTables& tables, const std::byte* src, std::byte* dst,
                             std::size_t bytes) noexcept;
std::size_t MultiplyAddAvx2(const NibbleTables& tables, const std::byte* src, std::byte* dst,
                            std::size_t bytes) noexcept;

}  // namespace fragmetto::galois::detail
