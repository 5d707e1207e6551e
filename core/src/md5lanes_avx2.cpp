// MD5 messages side by side in the lanes of the AVX2 registers: eight in one register, or sixteen
// in two. Compiled with AVX2 and called only where the processor has it.
#include "md5lanes_kernel.h"

namespace fragmetto::md5::detail {
namespace {

struct Avx2 : lanes::Lanes256 {
    template <std::size_t R>
    static __m256i Round(__m256i b, __m256i c, __m256i d) noexcept
    {
        if constexpr (R == 0) {
            return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
        } else if constexpr (R == 1) {
            return _mm256_xor_si256(c, _mm256_and_si256(d, _mm256_xor_si256(b, c)));
        } else if constexpr (R == 2) {
            return _mm256_xor_si256(_mm256_xor_si256(b, c), d);
        } else {
            return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
        }
    }
    template <int N>
    static __m256i Rotl(__m256i x) noexcept
    {
        return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
    }
};

}  // namespace

void BlocksAvx2(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept
{
    lanes::Blocks<Avx2, 1>(states, data, blocks);
}

void BlocksAvx2Twice(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept
{
    lanes::Blocks<Avx2, 2>(states, data, blocks);
}

}  // namespace fragmetto::md5::detail
