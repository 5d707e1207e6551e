// The GFNI kernel, compiled with -mavx2 -mgfni and called only where the processor has both. A
// product by a constant of GF(2^16) is a linear map of the word's 16 bits: four 8 x 8 bit
// matrices, from the low and high bytes to the low and high bytes of the product, which the
// affine instruction of GFNI applies to 32 bytes at once. It uses no template of the standard
// library, so that nothing built here for these instruction sets is shared with code that runs
// everywhere.
#include <immintrin.h>

#include <cstring>

#include "galois_gfni256.h"

namespace fragmetto::galois::detail {

void MakeBitMatrices(Word factor, BitMatrices& matrices) noexcept
{
    // Column j of the map is the product with bit j; row i of an 8 x 8 matrix is byte 7 - i of
    // its 64 bits, bit j of that byte the coefficient of input bit j in output bit i.
    Word columns[16];
    for (unsigned bit = 0; bit < 16; ++bit) columns[bit] = Multiply(factor, static_cast<Word>(1U << bit));
    for (unsigned from = 0; from < 2; ++from) {
        for (unsigned to = 0; to < 2; ++to) {
            std::uint64_t matrix = 0;
            for (unsigned row = 0; row < 8; ++row) {
                std::uint64_t byte = 0;
                for (unsigned column = 0; column < 8; ++column)
                    byte |= std::uint64_t{(columns[8 * from + column] >> (8 * to + row)) & 1U} << column;
                matrix |= byte << (8 * (7 - row));
            }
            matrices.matrix[2 * from + to] = matrix;
        }
    }
}

namespace {

// A tile of this kernel goes by 64 bytes (32 words), prepared and summed alike: the low bytes of
// the 32 words, then their high bytes.

void Prepare(const std::byte* src, std::size_t bytes, std::byte* prepared, std::size_t padded) noexcept
{
    const std::size_t whole = bytes - bytes % 64;
    __m256i low, high;
    for (std::size_t i = 0; i < whole; i += 64) {
        Split(src + i, low, high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(prepared + i), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(prepared + i + 32), high);
    }
    if (whole < bytes) {
        alignas(32) std::byte last[64] = {};
        std::memcpy(last, src + whole, bytes - whole);
        Split(last, low, high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(prepared + whole), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(prepared + whole + 32), high);
    }
    const std::size_t done = (bytes + 63) / 64 * 64;
    if (done < padded) std::memset(prepared + done, 0, padded - done);
}

void Accumulate(const std::byte* tables, const std::byte* prepared, std::size_t stride, std::size_t count,
                std::byte* sum, std::size_t padded) noexcept
{
    // Two inputs at a time: their eight matrices and the sums stay in registers.
    std::size_t input = 0;
    for (; input + 2 <= count; input += 2) {
        BitMatrices first, second;
        std::memcpy(&first, tables + input * sizeof(BitMatrices), sizeof first);
        std::memcpy(&second, tables + (input + 1) * sizeof(BitMatrices), sizeof second);
        const Matrices256 a = Load(first), b = Load(second);
        const std::byte* pa = prepared + input * stride;
        const std::byte* pb = pa + stride;
        for (std::size_t i = 0; i < padded; i += 64) {
            const __m256i aLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa + i));
            const __m256i aHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa + i + 32));
            const __m256i bLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb + i));
            const __m256i bHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb + i + 32));
            auto* out = reinterpret_cast<__m256i*>(sum + i);
            _mm256_storeu_si256(
                out, _mm256_xor_si256(_mm256_loadu_si256(out),
                                      _mm256_xor_si256(ProductLow(a, aLow, aHigh), ProductLow(b, bLow, bHigh))));
            _mm256_storeu_si256(
                out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1),
                                          _mm256_xor_si256(ProductHigh(a, aLow, aHigh), ProductHigh(b, bLow, bHigh))));
        }
    }
    if (input < count) {
        BitMatrices only;
        std::memcpy(&only, tables + input * sizeof(BitMatrices), sizeof only);
        const Matrices256 a = Load(only);
        const std::byte* pa = prepared + input * stride;
        for (std::size_t i = 0; i < padded; i += 64) {
            const __m256i aLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa + i));
            const __m256i aHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa + i + 32));
            auto* out = reinterpret_cast<__m256i*>(sum + i);
            _mm256_storeu_si256(out, _mm256_xor_si256(_mm256_loadu_si256(out), ProductLow(a, aLow, aHigh)));
            _mm256_storeu_si256(out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), ProductHigh(a, aLow, aHigh)));
        }
    }
}

void Flush(const std::byte* sum, std::byte* dst, std::size_t bytes) noexcept
{
    const std::size_t whole = bytes - bytes % 64;
    for (std::size_t i = 0; i < whole; i += 64)
        AddJoined(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + i)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + i + 32)), dst + i);
    if (whole < bytes) {
        alignas(32) std::byte last[64] = {};
        std::memcpy(last, dst + whole, bytes - whole);
        AddJoined(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + whole)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + whole + 32)), last);
        std::memcpy(dst + whole, last, bytes - whole);
    }
}

void MakeTables(Word factor, std::byte* tables) noexcept
{
    BitMatrices matrices;
    MakeBitMatrices(factor, matrices);
    std::memcpy(tables, &matrices, sizeof matrices);
}

}  // namespace

std::size_t MultiplyAddGfni(const BitMatrices& matrices, const std::byte* src, std::byte* dst,
                            std::size_t bytes) noexcept
{
    const Matrices256 m = Load(matrices);
    const std::size_t whole = bytes - bytes % 64;
    __m256i low, high;
    for (std::size_t i = 0; i < whole; i += 64) {
        Split(src + i, low, high);
        AddJoined(ProductLow(m, low, high), ProductHigh(m, low, high), dst + i);
    }
    return whole;
}

const TileKernel kGfniTiles = {sizeof(BitMatrices), 1, MakeTables, Prepare, Accumulate, Flush};

}  // namespace fragmetto::galois::detail
