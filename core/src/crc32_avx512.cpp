// CRC-32 by folding, in 512-bit registers: sixteen 128-bit pieces at a time are each multiplied
// (carry-less) by x^2048 mod P, in two halves of 64 bits, and added to the piece 256 bytes on,
// which leaves the remainder mod P as it was. What is left at the end is 256 bytes whose CRC is
// that of everything folded; zlib's code takes those. Compiled with -mavx512f -mvpclmulqdq.
#include <immintrin.h>

#include "crc32_kernel.h"
#include "fragmetto/crc32.h"

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 warns of an "uninitialized" placeholder inside its own 512-bit intrinsics.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace fragmetto::detail {

std::uint32_t Crc32Fold(std::uint32_t crc, const std::byte* data, std::size_t size,
                        const FoldConstants& constants) noexcept
{
    const __m512i k = _mm512_broadcast_i32x4(
        _mm_set_epi64x(static_cast<long long>(constants.last), static_cast<long long>(constants.first)));
    __m512i x[4];
    for (std::size_t i = 0; i < 4; ++i) x[i] = _mm512_loadu_si512(data + 64 * i);
    // The CRC so far enters as zlib's register, inverted, added to the first 32 bits.
    x[0] = _mm512_xor_si512(x[0], _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
    for (std::size_t at = kFoldBlock; at < size; at += kFoldBlock) {
        for (std::size_t i = 0; i < 4; ++i) {
            const __m512i next = _mm512_loadu_si512(data + at + 64 * i);
            x[i] = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x[i], k, 0x00),
                                             _mm512_clmulepi64_epi128(x[i], k, 0x11), next, 0x96);
        }
    }
    alignas(64) std::byte rest[kFoldBlock];
    for (std::size_t i = 0; i < 4; ++i) _mm512_store_si512(rest + 64 * i, x[i]);
    // Those bytes from a register of 0: zlib starts from the inverse of what it is given.
    return Crc32Plain(0xFFFFFFFFu, rest, kFoldBlock);
}

}  // namespace fragmetto::detail
