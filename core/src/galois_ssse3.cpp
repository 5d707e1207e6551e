// The SSSE3 kernel, compiled with -mssse3 and called only where the processor has it. It uses no
// template of the standard library, so that nothing built here for SSSE3 is shared with code
// that runs everywhere.
#include <immintrin.h>

#include <cstring>

#include "galois_kernels.h"

namespace fragmetto::galois::detail {

namespace {

// The products of 16-bit words by the factor of `table`, their four 4-bit pieces given apart (n0:
// bits 0-3 of the low bytes ... n3: bits 4-7 of the high bytes): their low and their high bytes.
inline void Products(const __m128i (&table)[8], __m128i n0, __m128i n1, __m128i n2, __m128i n3, __m128i& low,
                     __m128i& high) noexcept
{
    low = _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(table[0], n0), _mm_shuffle_epi8(table[2], n1)),
                        _mm_xor_si128(_mm_shuffle_epi8(table[4], n2), _mm_shuffle_epi8(table[6], n3)));
    high = _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(table[1], n0), _mm_shuffle_epi8(table[3], n1)),
                         _mm_xor_si128(_mm_shuffle_epi8(table[5], n2), _mm_shuffle_epi8(table[7], n3)));
}

}  // namespace

std::size_t MultiplyAddSsse3(const NibbleTables& tables, const std::byte* src, std::byte* dst,
                             std::size_t bytes) noexcept
{
    __m128i table[8];
    for (int i = 0; i < 8; ++i) table[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.bytes[i]));
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const std::size_t whole = bytes - bytes % 32;
    for (std::size_t i = 0; i < whole; i += 32) {
        // 16 words: their low bytes in one register, their high bytes in another.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i low = _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
        const __m128i high = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const __m128i n0 = _mm_and_si128(low, nibble);
        const __m128i n1 = _mm_and_si128(_mm_srli_epi16(low, 4), nibble);
        const __m128i n2 = _mm_and_si128(high, nibble);
        const __m128i n3 = _mm_and_si128(_mm_srli_epi16(high, 4), nibble);
        __m128i productLow, productHigh;
        Products(table, n0, n1, n2, n3, productLow, productHigh);
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), _mm_unpacklo_epi8(productLow, productHigh)));
        _mm_storeu_si128(out + 1, _mm_xor_si128(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(productLow, productHigh)));
    }
    return whole;
}

namespace {

// The tiles of this kernel go by 32 bytes (16 words). A prepared tile holds, for each 32 bytes,
// the four 4-bit pieces of the words in four registers' worth (64 bytes); a sum holds the low
// bytes of its 16 words, then their high bytes.

void PrepareChunk(const std::byte* src, std::byte* prepared) noexcept
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i low = _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
    const __m128i high = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    __m128i* out = reinterpret_cast<__m128i*>(prepared);
    _mm_storeu_si128(out, _mm_and_si128(low, nibble));
    _mm_storeu_si128(out + 1, _mm_and_si128(_mm_srli_epi16(low, 4), nibble));
    _mm_storeu_si128(out + 2, _mm_and_si128(high, nibble));
    _mm_storeu_si128(out + 3, _mm_and_si128(_mm_srli_epi16(high, 4), nibble));
}

void Prepare(const std::byte* src, std::size_t bytes, std::byte* prepared, std::size_t padded) noexcept
{
    const std::size_t whole = bytes - bytes % 32;
    for (std::size_t i = 0; i < whole; i += 32) PrepareChunk(src + i, prepared + 2 * i);
    if (whole < bytes) {
        alignas(16) std::byte last[32] = {};
        std::memcpy(last, src + whole, bytes - whole);
        PrepareChunk(last, prepared + 2 * whole);
    }
    const std::size_t done = (bytes + 31) / 32 * 32;
    if (done < padded) std::memset(prepared + 2 * done, 0, 2 * (padded - done));
}

void Accumulate(const std::byte* tables, const std::byte* prepared, std::size_t stride, std::size_t count,
                std::byte* sum, std::size_t padded) noexcept
{
    for (std::size_t input = 0; input < count; ++input) {
        const std::byte* own = tables + input * sizeof(NibbleTables);
        __m128i table[8];
        for (int i = 0; i < 8; ++i)
            table[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + std::ptrdiff_t{16} * i));
        const auto* pieces = reinterpret_cast<const __m128i*>(prepared + input * stride);
        auto* out = reinterpret_cast<__m128i*>(sum);
        for (std::size_t chunk = 0; chunk < padded / 32; ++chunk, pieces += 4, out += 2) {
            const __m128i n0 = _mm_loadu_si128(pieces);
            const __m128i n1 = _mm_loadu_si128(pieces + 1);
            const __m128i n2 = _mm_loadu_si128(pieces + 2);
            const __m128i n3 = _mm_loadu_si128(pieces + 3);
            __m128i productLow, productHigh;
            Products(table, n0, n1, n2, n3, productLow, productHigh);
            _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), productLow));
            _mm_storeu_si128(out + 1, _mm_xor_si128(_mm_loadu_si128(out + 1), productHigh));
        }
    }
}

void FlushChunk(const std::byte* sum, std::byte* dst) noexcept
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + 16));
    auto* out = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), _mm_unpacklo_epi8(low, high)));
    _mm_storeu_si128(out + 1, _mm_xor_si128(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(low, high)));
}

void Flush(const std::byte* sum, std::byte* dst, std::size_t bytes) noexcept
{
    const std::size_t whole = bytes - bytes % 32;
    for (std::size_t i = 0; i < whole; i += 32) FlushChunk(sum + i, dst + i);
    if (whole < bytes) {
        alignas(16) std::byte last[32] = {};
        std::memcpy(last, dst + whole, bytes - whole);
        FlushChunk(sum + whole, last);
        std::memcpy(dst + whole, last, bytes - whole);
    }
}

void MakeTables(Word factor, std::byte* tables) noexcept
{
    NibbleTables nibbles;
    MakeNibbleTables(factor, nibbles);
    std::memcpy(tables, &nibbles, sizeof nibbles);
}

}  // namespace

const TileKernel kSsse3Tiles = {sizeof(NibbleTables), 2, MakeTables, Prepare, Accumulate, Flush};

}  // namespace fragmetto::galois::detail
