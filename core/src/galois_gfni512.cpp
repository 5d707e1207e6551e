// The GFNI kernel in 512-bit registers, compiled with -mavx512f -mavx512bw -mgfni and called only
// where the processor has all three. The same four 8 x 8 bit matrices as the 256-bit kernel, applied
// to 64 bytes at once, with AVX-512's three-input logic adding two products to a sum in one
// instruction. It uses no template of the standard library, so that nothing built here for these
// instruction sets is shared with code that runs everywhere.
#include <immintrin.h>

#include <cstring>

#include "galois_gfni256.h"

namespace fragmetto::galois::detail {
namespace {

struct Matrices512 {
    __m512i lowToLow, lowToHigh, highToLow, highToHigh;
};

Matrices512 Load512(const BitMatrices& matrices) noexcept
{
    return {_mm512_set1_epi64(static_cast<long long>(matrices.matrix[0])),
            _mm512_set1_epi64(static_cast<long long>(matrices.matrix[1])),
            _mm512_set1_epi64(static_cast<long long>(matrices.matrix[2])),
            _mm512_set1_epi64(static_cast<long long>(matrices.matrix[3]))};
}

// a ^ b ^ c in one instruction.
inline __m512i Xor3(__m512i a, __m512i b, __m512i c) noexcept
{
    return _mm512_ternarylogic_epi64(a, b, c, 0x96);
}

// The low bytes of 64 words at src in one register, their high bytes in another (within each
// 128-bit lane; unpacking puts them back).
void Split(const std::byte* src, __m512i& low, __m512i& high) noexcept
{
    const __m512i lowBytes = _mm512_set1_epi16(0x00FF);
    const __m512i a = _mm512_loadu_si512(src);
    const __m512i b = _mm512_loadu_si512(src + 64);
    low = _mm512_packus_epi16(_mm512_and_si512(a, lowBytes), _mm512_and_si512(b, lowBytes));
    high = _mm512_packus_epi16(_mm512_srli_epi16(a, 8), _mm512_srli_epi16(b, 8));
}

void AddJoined(__m512i low, __m512i high, std::byte* dst) noexcept
{
    _mm512_storeu_si512(dst, _mm512_xor_si512(_mm512_loadu_si512(dst), _mm512_unpacklo_epi8(low, high)));
    _mm512_storeu_si512(dst + 64, _mm512_xor_si512(_mm512_loadu_si512(dst + 64), _mm512_unpackhi_epi8(low, high)));
}

inline __m512i Affine(__m512i bytes, __m512i matrix) noexcept
{
    return _mm512_gf2p8affine_epi64_epi8(bytes, matrix, 0);
}

// A tile of this kernel goes by 128 bytes (64 words): the low bytes of the 64 words, then their
// high bytes; a last 64 bytes of a tile go as in the 256-bit kernel (32 low bytes, 32 high bytes).

void Prepare(const std::byte* src, std::size_t bytes, std::byte* prepared, std::size_t padded) noexcept
{
    std::size_t i = 0;
    __m512i low, high;
    for (; i + 128 <= bytes; i += 128) {
        Split(src + i, low, high);
        _mm512_storeu_si512(prepared + i, low);
        _mm512_storeu_si512(prepared + i + 64, high);
    }
    // What is left of the bytes, taken with zeros up to the next 64 or 128 that the tile has.
    if (i < bytes) {
        const std::size_t unit = padded - i >= 128 ? 128 : 64;
        alignas(64) std::byte last[128] = {};
        std::memcpy(last, src + i, bytes - i);
        if (unit == 128) {
            Split(last, low, high);
            _mm512_storeu_si512(prepared + i, low);
            _mm512_storeu_si512(prepared + i + 64, high);
        } else {
            __m256i lowHalf, highHalf;
            Split(last, lowHalf, highHalf);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(prepared + i), lowHalf);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(prepared + i + 32), highHalf);
        }
        i += unit;
    }
    if (i < padded) std::memset(prepared + i, 0, padded - i);
}

// sum ^= the products of N prepared tiles, over the whole 128 bytes of the tile.
template <std::size_t N>
void AccumulateInputs(const std::byte* tables, const std::byte* prepared, std::size_t stride, std::byte* sum,
                      std::size_t whole) noexcept
{
    Matrices512 m[N];
    for (std::size_t k = 0; k < N; ++k) {
        BitMatrices matrices;
        std::memcpy(&matrices, tables + k * sizeof(BitMatrices), sizeof matrices);
        m[k] = Load512(matrices);
    }
    for (std::size_t i = 0; i < whole; i += 128) {
        __m512i low = _mm512_loadu_si512(sum + i);
        __m512i high = _mm512_loadu_si512(sum + i + 64);
        for (std::size_t k = 0; k < N; ++k) {
            const std::byte* p = prepared + k * stride + i;
            const __m512i inLow = _mm512_loadu_si512(p);
            const __m512i inHigh = _mm512_loadu_si512(p + 64);
            low = Xor3(low, Affine(inLow, m[k].lowToLow), Affine(inHigh, m[k].highToLow));
            high = Xor3(high, Affine(inLow, m[k].lowToHigh), Affine(inHigh, m[k].highToHigh));
        }
        _mm512_storeu_si512(sum + i, low);
        _mm512_storeu_si512(sum + i + 64, high);
    }
}

// The last 64 bytes of a tile whose length is an odd number of 64 bytes, in 256-bit registers.
void AccumulateLastHalf(const std::byte* tables, const std::byte* prepared, std::size_t stride, std::size_t count,
                        std::byte* sum) noexcept
{
    auto* out = reinterpret_cast<__m256i*>(sum);
    __m256i low = _mm256_loadu_si256(out);
    __m256i high = _mm256_loadu_si256(out + 1);
    for (std::size_t k = 0; k < count; ++k) {
        BitMatrices matrices;
        std::memcpy(&matrices, tables + k * sizeof(BitMatrices), sizeof matrices);
        const Matrices256 m = Load(matrices);
        const std::byte* p = prepared + k * stride;
        const __m256i inLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i inHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        low = _mm256_xor_si256(low, ProductLow(m, inLow, inHigh));
        high = _mm256_xor_si256(high, ProductHigh(m, inLow, inHigh));
    }
    _mm256_storeu_si256(out, low);
    _mm256_storeu_si256(out + 1, high);
}

void Accumulate(const std::byte* tables, const std::byte* prepared, std::size_t stride, std::size_t count,
                std::byte* sum, std::size_t padded) noexcept
{
    // Four inputs at a time: their sixteen matrices and the sums stay in registers.
    const std::size_t whole = padded - padded % 128;
    std::size_t input = 0;
    for (; input + 4 <= count; input += 4)
        AccumulateInputs<4>(tables + input * sizeof(BitMatrices), prepared + input * stride, stride, sum, whole);
    if (count - input >= 2) {
        AccumulateInputs<2>(tables + input * sizeof(BitMatrices), prepared + input * stride, stride, sum, whole);
        input += 2;
    }
    if (input < count)
        AccumulateInputs<1>(tables + input * sizeof(BitMatrices), prepared + input * stride, stride, sum, whole);
    if (whole < padded) AccumulateLastHalf(tables, prepared + whole, stride, count, sum + whole);
}

// sum ^= the products of `count` prepared tiles over P times 128 bytes: the sums stay in registers
// while every input passes.
template <std::size_t P>
void SumPositions(const std::byte* tables, const std::byte* prepared, std::size_t stride, std::size_t count,
                  std::byte* sum) noexcept
{
    __m512i low[P], high[P];
#pragma GCC unroll 8
    for (std::size_t p = 0; p < P; ++p) {
        low[p] = _mm512_loadu_si512(sum + 128 * p);
        high[p] = _mm512_loadu_si512(sum + 128 * p + 64);
    }
    for (std::size_t k = 0; k < count; ++k) {
        BitMatrices matrices;
        std::memcpy(&matrices, tables + k * sizeof(BitMatrices), sizeof matrices);
        const Matrices512 m = Load512(matrices);
        const std::byte* in = prepared + k * stride;
#pragma GCC unroll 8
        for (std::size_t p = 0; p < P; ++p) {
            const __m512i inLow = _mm512_loadu_si512(in + 128 * p);
            const __m512i inHigh = _mm512_loadu_si512(in + 128 * p + 64);
            low[p] = Xor3(low[p], Affine(inLow, m.lowToLow), Affine(inHigh, m.highToLow));
            high[p] = Xor3(high[p], Affine(inLow, m.lowToHigh), Affine(inHigh, m.highToHigh));
        }
    }
#pragma GCC unroll 8
    for (std::size_t p = 0; p < P; ++p) {
        _mm512_storeu_si512(sum + 128 * p, low[p]);
        _mm512_storeu_si512(sum + 128 * p + 64, high[p]);
    }
}

// Every output's sum at once, 1 KiB of the tile at a time: that KiB of every input stays in the
// core's first cache while every output takes it, and each output's sums stay in registers.
void AccumulateOutputs(const std::byte* tables, std::size_t tableStride, std::size_t outputs, const std::byte* prepared,
                       std::size_t stride, std::size_t count, std::byte* sums, std::size_t sumStride,
                       std::size_t padded) noexcept
{
    constexpr std::size_t kPositions = 8;
    const std::size_t whole = padded - padded % 128;
    for (std::size_t at = 0; at < whole; at += 128 * kPositions) {
        const std::size_t positions = (whole - at) / 128 < kPositions ? (whole - at) / 128 : kPositions;
        for (std::size_t o = 0; o < outputs; ++o) {
            const std::byte* own = tables + o * tableStride;
            std::byte* sum = sums + o * sumStride + at;
            std::size_t p = 0;
            if (positions == kPositions) {
                SumPositions<kPositions>(own, prepared + at, stride, count, sum);
                continue;
            }
            for (; p + 4 <= positions; p += 4)
                SumPositions<4>(own, prepared + at + 128 * p, stride, count, sum + 128 * p);
            for (; p + 2 <= positions; p += 2)
                SumPositions<2>(own, prepared + at + 128 * p, stride, count, sum + 128 * p);
            for (; p < positions; ++p) SumPositions<1>(own, prepared + at + 128 * p, stride, count, sum + 128 * p);
        }
    }
    if (whole < padded)
        for (std::size_t o = 0; o < outputs; ++o)
            AccumulateLastHalf(tables + o * tableStride, prepared + whole, stride, count, sums + o * sumStride + whole);
}

void Flush(const std::byte* sum, std::byte* dst, std::size_t bytes) noexcept
{
    std::size_t i = 0;
    for (; i + 128 <= bytes; i += 128)
        AddJoined(_mm512_loadu_si512(sum + i), _mm512_loadu_si512(sum + i + 64), dst + i);
    if (i == bytes) return;
    // The last bytes: a whole 128 of the sum's layout when more than 64 are left, else a last 64.
    alignas(64) std::byte last[128] = {};
    std::memcpy(last, dst + i, bytes - i);
    if (bytes - i > 64)
        AddJoined(_mm512_loadu_si512(sum + i), _mm512_loadu_si512(sum + i + 64), last);
    else
        AddJoined(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + i)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + i + 32)), last);
    std::memcpy(dst + i, last, bytes - i);
}

void MakeTables(Word factor, std::byte* tables) noexcept
{
    BitMatrices matrices;
    MakeBitMatrices(factor, matrices);
    std::memcpy(tables, &matrices, sizeof matrices);
}

}  // namespace

std::size_t MultiplyAddGfni512(const BitMatrices& matrices, const std::byte* src, std::byte* dst,
                               std::size_t bytes) noexcept
{
    const Matrices512 m = Load512(matrices);
    const std::size_t whole = bytes - bytes % 128;
    __m512i low, high;
    for (std::size_t i = 0; i < whole; i += 128) {
        Split(src + i, low, high);
        AddJoined(_mm512_xor_si512(Affine(low, m.lowToLow), Affine(high, m.highToLow)),
                  _mm512_xor_si512(Affine(low, m.lowToHigh), Affine(high, m.highToHigh)), dst + i);
    }
    return whole;
}

const TileKernel kGfni512Tiles = {sizeof(BitMatrices), 1, MakeTables, Prepare, Accumulate, Flush, AccumulateOutputs};

}  // namespace fragmetto::galois::detail
