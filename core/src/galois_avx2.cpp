// The AVX2 kernel, compiled with -mavx2 and called only where the processor has it. It uses no
// template of the standard library, so that nothing built here for AVX2 is shared with code that
// runs everywhere.
#include <immintrin.h>

#include <cstring>

#include "galois_kernels.h"

namespace fragmetto::galois::detail {

namespace {

// The products of 16-bit words by the factor of `table`, their four 4-bit pieces given apart (n0:
// bits 0-3 of the low bytes ... n3: bits 4-7 of the high bytes): their low and their high bytes.
inline void Products(const __m256i (&table)[8], __m256i n0, __m256i n1, __m256i n2, __m256i n3, __m256i& low,
                     __m256i& high) noexcept
{
    low = _mm256_xor_si256(_mm256_xor_si256(_mm256_shuffle_epi8(table[0], n0), _mm256_shuffle_epi8(table[2], n1)),
                           _mm256_xor_si256(_mm256_shuffle_epi8(table[4], n2), _mm256_shuffle_epi8(table[6], n3)));
    high = _mm256_xor_si256(_mm256_xor_si256(_mm256_shuffle_epi8(table[1], n0), _mm256_shuffle_epi8(table[3], n1)),
                            _mm256_xor_si256(_mm256_shuffle_epi8(table[5], n2), _mm256_shuffle_epi8(table[7], n3)));
}

}  // namespace

std::size_t MultiplyAddAvx2(const NibbleTables& tables, const std::byte* src, std::byte* dst,
                            std::size_t bytes) noexcept
{
    __m256i table[8];
    for (int i = 0; i < 8; ++i)
        table[i] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables.bytes[i])));
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const std::size_t whole = bytes - bytes % 64;
    for (std::size_t i = 0; i < whole; i += 64) {
        // 32 words: their low bytes in one register, their high bytes in another. Packing and
        // unpacking work within each 128-bit lane, so the words come back where they were.
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        const __m256i low = _mm256_packus_epi16(_mm256_and_si256(a, lowBytes), _mm256_and_si256(b, lowBytes));
        const __m256i high = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        const __m256i n0 = _mm256_and_si256(low, nibble);
        const __m256i n1 = _mm256_and_si256(_mm256_srli_epi16(low, 4), nibble);
        const __m256i n2 = _mm256_and_si256(high, nibble);
        const __m256i n3 = _mm256_and_si256(_mm256_srli_epi16(high, 4), nibble);
        __m256i productLow, productHigh;
        Products(table, n0, n1, n2, n3, productLow, productHigh);
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(out,
                            _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(productLow, productHigh)));
        _mm256_storeu_si256(
            out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(productLow, productHigh)));
    }
    return whole;
}

namespace {

// The tiles of this kernel go by 64 bytes (32 words). A prepared tile holds, for each 64 bytes,
// the four 4-bit pieces of the words in four registers' worth (128 bytes); a sum holds the low
// bytes of its 32 words, then their high bytes. Within each 128-bit lane the words keep their
// order (packing and unpacking work lane by lane), so flushing undoes preparing.

void PrepareChunk(const std::byte* src, std::byte* prepared) noexcept
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    const __m256i low = _mm256_packus_epi16(_mm256_and_si256(a, lowBytes), _mm256_and_si256(b, lowBytes));
    const __m256i high = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
    __m256i* out = reinterpret_cast<__m256i*>(prepared);
    _mm256_storeu_si256(out, _mm256_and_si256(low, nibble));
    _mm256_storeu_si256(out + 1, _mm256_and_si256(_mm256_srli_epi16(low, 4), nibble));
    _mm256_storeu_si256(out + 2, _mm256_and_si256(high, nibble));
    _mm256_storeu_si256(out + 3, _mm256_and_si256(_mm256_srli_epi16(high, 4), nibble));
}

void Prepare(const std::byte* src, std::size_t bytes, std::byte* prepared, std::size_t padded) noexcept
{
    const std::size_t whole = bytes - bytes % 64;
    for (std::size_t i = 0; i < whole; i += 64) PrepareChunk(src + i, prepared + 2 * i);
    if (whole < bytes) {
        alignas(32) std::byte last[64] = {};
        std::memcpy(last, src + whole, bytes - whole);
        PrepareChunk(last, prepared + 2 * whole);
    }
    const std::size_t done = (bytes + 63) / 64 * 64;
    if (done < padded) std::memset(prepared + 2 * done, 0, 2 * (padded - done));
}

void Accumulate(const std::byte* tables, const std::byte* prepared, std::size_t stride, std::size_t count,
                std::byte* sum, std::size_t padded) noexcept
{
    for (std::size_t input = 0; input < count; ++input) {
        const std::byte* own = tables + input * sizeof(NibbleTables);
        __m256i table[8];
        for (int i = 0; i < 8; ++i)
            table[i] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + std::ptrdiff_t{16} * i)));
        const auto* pieces = reinterpret_cast<const __m256i*>(prepared + input * stride);
        auto* out = reinterpret_cast<__m256i*>(sum);
        for (std::size_t chunk = 0; chunk < padded / 64; ++chunk, pieces += 4, out += 2) {
            const __m256i n0 = _mm256_loadu_si256(pieces);
            const __m256i n1 = _mm256_loadu_si256(pieces + 1);
            const __m256i n2 = _mm256_loadu_si256(pieces + 2);
            const __m256i n3 = _mm256_loadu_si256(pieces + 3);
            __m256i productLow, productHigh;
            Products(table, n0, n1, n2, n3, productLow, productHigh);
            _mm256_storeu_si256(out, _mm256_xor_si256(_mm256_loadu_si256(out), productLow));
            _mm256_storeu_si256(out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), productHigh));
        }
    }
}

void FlushChunk(const std::byte* sum, std::byte* dst) noexcept
{
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + 32));
    auto* out = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(out, _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(low, high)));
    _mm256_storeu_si256(out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(low, high)));
}

void Flush(const std::byte* sum, std::byte* dst, std::size_t bytes) noexcept
{
    const std::size_t whole = bytes - bytes % 64;
    for (std::size_t i = 0; i < whole; i += 64) FlushChunk(sum + i, dst + i);
    if (whole < bytes) {
        alignas(32) std::byte last[64] = {};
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

const TileKernel kAvx2Tiles = {sizeof(NibbleTables), 2, MakeTables, Prepare, Accumulate, Flush};

}  // namespace fragmetto::galois::detail
