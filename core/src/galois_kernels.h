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

// The product by a factor as a linear map of the word's bits, in the four 8 x 8 bit matrices that
// GFNI's affine instruction takes: low to low, low to high, high to low, high to high byte.
struct BitMatrices {
    std::uint64_t matrix[4];
};
void MakeBitMatrices(Word factor, BitMatrices& matrices) noexcept;

// dst ^= factor * src over `bytes` bytes (even) with the byte tables of the factor.
void MultiplyAddTable(const ByteTables& tables, const std::byte* src, std::byte* dst, std::size_t bytes) noexcept;

// The same with the nibble tables, over the largest multiple of 32 (SSSE3) or 64 (AVX2) bytes not
// above `bytes`; returns the bytes done, the caller does the rest.
std::size_t MultiplyAddSsse3(const NibbleTables& tables, const std::byte* src, std::byte* dst,
                             std::size_t bytes) noexcept;
std::size_t MultiplyAddAvx2(const NibbleTables& tables, const std::byte* src, std::byte* dst,
                            std::size_t bytes) noexcept;
std::size_t MultiplyAddGfni(const BitMatrices& matrices, const std::byte* src, std::byte* dst,
                            std::size_t bytes) noexcept;
// The same in 512-bit registers, over the largest multiple of 128 bytes not above `bytes`.
std::size_t MultiplyAddGfni512(const BitMatrices& matrices, const std::byte* src, std::byte* dst,
                               std::size_t bytes) noexcept;

// The steps of a sum of many products over a block of words (a tile), in the layout that suits a
// kernel: each input's tile is prepared once (split into its 4-bit pieces for the vector kernels)
// and then multiplied into the sums of every output, which are kept in the kernel's own layout
// (low and high bytes apart) until they are added to the output slices.
struct TileKernel {
    std::size_t tableBytes;     // the tables of one factor
    std::size_t preparedRatio;  // the bytes of a prepared tile per byte of the tile
    void (*makeTables)(Word factor, std::byte* tables) noexcept;
    // Prepares `bytes` bytes of src into `padded` bytes of tile (`bytes` rounded up to a multiple
    // of 64: a kernel may lay out a tile's last bytes by it), the rest taken as zeros: `padded * preparedRatio` bytes
    // at `prepared`.
    void (*prepare)(const std::byte* src, std::size_t bytes, std::byte* prepared, std::size_t padded) noexcept;
    // sum ^= the products of `count` prepared tiles (`stride` bytes apart) with the factors whose
    // tables lie one after another at `tables`; sum holds `padded` bytes in the kernel's layout.
    void (*accumulate)(const std::byte* tables, const std::byte* prepared, std::size_t stride, std::size_t count,
                       std::byte* sum, std::size_t padded) noexcept;
    // dst ^= the first `bytes` bytes of the sum, back in the words' own layout.
    void (*flush)(const std::byte* sum, std::byte* dst, std::size_t bytes) noexcept;
    // accumulate for each of `outputs` sums (`sumStride` bytes apart, their tables `tableStride`
    // bytes apart) in one call, in the order that suits the kernel; none where the kernel takes
    // the outputs one by one.
    void (*accumulateOutputs)(const std::byte* tables, std::size_t tableStride, std::size_t outputs,
                              const std::byte* prepared, std::size_t stride, std::size_t count, std::byte* sums,
                              std::size_t sumStride, std::size_t padded) noexcept = nullptr;
};

const TileKernel& TileKernelOf(Kernel kernel);
extern const TileKernel kTableTiles;
extern const TileKernel kSsse3Tiles;
extern const TileKernel kAvx2Tiles;
extern const TileKernel kGfniTiles;
extern const TileKernel kGfni512Tiles;

}  // namespace fragmetto::galois::detail
