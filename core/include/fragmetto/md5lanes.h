// MD5 (RFC 1321) of several messages at once. PAR 2.0 names every slice and every file by its
// MD5, and the MD5 of one message is a chain of dependent steps that a processor runs at about
// one byte in five cycles; 8 to 32 messages side by side in the lanes of vector registers take
// about the time of two or three. The scalar code is the reference the vector code is tested
// against, and what runs where the processor has no AVX2.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fragmetto::md5 {

using Hash = std::array<std::uint8_t, 16>;

inline constexpr std::size_t kBlock = 64;
// The most messages the widest vector code takes at once.
inline constexpr std::size_t kLanes = 32;

// A message hashed so far: the four words of the chain and the bytes taken in whole blocks.
struct State {
    std::uint32_t word[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    std::uint64_t bytes = 0;
};

// Takes `blocks` whole blocks of 64 bytes at `data` into `state`.
void Blocks(State& state, const std::byte* data, std::size_t blocks) noexcept;

// The hash of the message: `state` followed by the last `size` bytes at `data` (any number of
// bytes; whole blocks among them are taken first), then MD5's padding and length.
Hash Finish(State state, const std::byte* data, std::size_t size) noexcept;

// Takes `blocks` whole blocks from each of `count` (at most kLanes) messages at once: message i
// continues `*states[i]` from `data[i]`.
void BlocksSideBySide(State* const* states, const std::byte* const* data, std::size_t count,
                      std::size_t blocks) noexcept;

// The hashes of `count` messages of `size` bytes each, message i at `data[i]`, into `hashes`.
void HashMany(const std::byte* const* data, std::size_t count, std::size_t size, Hash* hashes) noexcept;

// Whether BlocksSideBySide runs in vector registers on this processor.
bool SideBySideInVectors() noexcept;

namespace detail {
// The additive constants: the integer part of 2^32 * |sin(i + 1)|.
inline constexpr std::uint32_t kAdd[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// The left rotations of each round's four steps.
inline constexpr int kRotate[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
// The message word that step i of a block takes.
constexpr std::size_t WordOfStep(std::size_t i) noexcept
{
    switch (i / 16) {
    case 0:
        return i;
    case 1:
        return (5 * i + 1) % 16;
    case 2:
        return (3 * i + 5) % 16;
    default:
        return (7 * i) % 16;
    }
}

// The vector code (x86-64 only): each takes `lanes` messages at once, every lane used (the caller
// repeats one of its messages in lanes it does not need): eight or sixteen with AVX2, sixteen or
// thirty-two with AVX-512 (its logic and rotation instructions). Two registers' worth of lanes go
// through the steps together, which is nearly twice as fast as one after the other: each step
// waits for the one before it.
using VectorBlocks = void (*)(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept;
struct VectorCode {
    const char* name;
    std::size_t lanes;
    VectorBlocks blocks;
};
// The vector codes of this processor, the narrowest of each instruction set first and the best
// instruction set last; none where it has no AVX2.
const std::vector<VectorCode>& VectorCodes();
void BlocksAvx2(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept;
void BlocksAvx2Twice(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept;
void BlocksAvx512(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept;
void BlocksAvx512Twice(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept;

}  // namespace detail

}  // namespace fragmetto::md5
