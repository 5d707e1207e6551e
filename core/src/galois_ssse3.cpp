// The SSSE3 kernel, compiled with -mssse3 and called only where the processor has it. It uses no
// template of the standard library, so that nothing built here for SSSE3 is shared with code
// that runs everywhere.
#include <immintrin.h>

#include "galois_kernels.h"

namespace fragmetto::galois::detail {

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
        const __m128i productLow =
            _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(table[0], n0), _mm_shuffle_epi8(table[2], n1)),
                          _mm_xor_si128(_mm_shuffle_epi8(table[4], n2), _mm_shuffle_epi8(table[6], n3)));
        const __m128i productHigh =
            _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(table[1], n0), _mm_shuffle_epi8(table[3], n1)),
                          _mm_xor_si128(_mm_shuffle_epi8(table[5], n2), _mm_shuffle_epi8(table[7], n3)));
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), _mm_unpacklo_epi8(productLow, productHigh)));
        _mm_storeu_si128(out + 1, _mm_xor_si128(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(productLow, productHigh)));
    }
    return whole;
}

}  // namespace fragmetto::galois::detail
