// Eight MD5 messages side by side in 256-bit registers with the instructions of AVX-512VL: each
// round function is one three-input logic instruction, each rotation one instruction. Compiled
// with AVX-512VL and called only where the processor has it.
#include "md5lanes_kernel.h"

namespace fragmetto::md5::detail {
namespace {

struct Avx512 {
    // The truth tables of the round functions of b, c and d (as the instruction's operands a, b
    // and c: bit 7 - (a << 2 | b << 1 | c) of the table is the result for those bits).
    template <std::size_t R>
    static __m256i Round(__m256i b, __m256i c, __m256i d) noexcept
    {
        if constexpr (R == 0) {
            return _mm256_ternarylogic_epi32(b, c, d, 0xCA);  // b ? c : d
        } else if constexpr (R == 1) {
            return _mm256_ternarylogic_epi32(b, c, d, 0xE4);  // d ? b : c
        } else if constexpr (R == 2) {
            return _mm256_ternarylogic_epi32(b, c, d, 0x96);  // b ^ c ^ d
        } else {
            return _mm256_ternarylogic_epi32(b, c, d, 0x39);  // c ^ (b | ~d)
        }
    }
    template <int N>
    static __m256i Rotl(__m256i x) noexcept
    {
        return _mm256_rol_epi32(x, N);
    }
};

}  // namespace

void BlocksAvx512(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept
{
    lanes::Blocks<Avx512>(states, data, blocks);
}

}  // namespace fragmetto::md5::detail
