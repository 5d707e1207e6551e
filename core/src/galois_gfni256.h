// The 256-bit GFNI steps, for the files of the kernels that use them: compiled in each with its
// own instruction set, and of internal linkage, so that no copy built for one set is called where
// only another runs.
#pragma once

#include <immintrin.h>

#include "galois_kernels.h"

namespace fragmetto::galois::detail {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): a copy for each instruction set

struct Matrices256 {
    __m256i lowToLow, lowToHigh, highToLow, highToHigh;
};

Matrices256 Load(const BitMatrices& matrices) noexcept
{
    return {_mm256_set1_epi64x(static_cast<long long>(matrices.matrix[0])),
            _mm256_set1_epi64x(static_cast<long long>(matrices.matrix[1])),
            _mm256_set1_epi64x(static_cast<long long>(matrices.matrix[2])),
            _mm256_set1_epi64x(static_cast<long long>(matrices.matrix[3]))};
}

// The low bytes of 32 words at src in one register, their high bytes in another (within each
// 128-bit lane; unpacking puts them back).
void Split(const std::byte* src, __m256i& low, __m256i& high) noexcept
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    low = _mm256_packus_epi16(_mm256_and_si256(a, lowBytes), _mm256_and_si256(b, lowBytes));
    high = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
}

void AddJoined(__m256i low, __m256i high, std::byte* dst) noexcept
{
    auto* out = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(out, _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(low, high)));
    _mm256_storeu_si256(out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(low, high)));
}

inline __m256i ProductLow(const Matrices256& m, __m256i low, __m256i high) noexcept
{
    return _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(low, m.lowToLow, 0),
                            _mm256_gf2p8affine_epi64_epi8(high, m.highToLow, 0));
}

inline __m256i ProductHigh(const Matrices256& m, __m256i low, __m256i high) noexcept
{
    return _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(low, m.lowToHigh, 0),
                            _mm256_gf2p8affine_epi64_epi8(high, m.highToHigh, 0));
}

}  // namespace
}  // namespace fragmetto::galois::detail
