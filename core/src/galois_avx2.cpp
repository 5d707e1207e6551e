// The AVX2 kernel, compiled with -mavx2 and called only where the processor has it. It uses no
// template of the standard library, so that nothing built here for AVX2 is shared with code that
// runs everywhere.
#include <immintrin.h>

#include "galois_kernels.h"

namespace fragmetto::galois::detail {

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
        const __m256i productLow =
            _mm256_xor_si256(_mm256_xor_si256(_mm256_shuffle_epi8(table[0], n0), _mm256_shuffle_epi8(table[2], n1)),
                             _mm256_xor_si256(_mm256_shuffle_epi8(table[4], n2), _mm256_shuffle_epi8(table[6], n3)));
        const __m256i productHigh =
            _mm256_xor_si256(_mm256_xor_si256(_mm256_shuffle_epi8(table[1], n0), _mm256_shuffle_epi8(table[3], n1)),
                             _mm256_xor_si256(_mm256_shuffle_epi8(table[5], n2), _mm256_shuffle_epi8(table[7], n3)));
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(out,
                            _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(productLow, productHigh)));
        _mm256_storeu_si256(
            out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(productLow, productHigh)));
    }
    return whole;
}

}  // namespace fragmetto::galois::detail
