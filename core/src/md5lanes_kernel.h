// Eight MD5 messages side by side, one in each 32-bit lane of a 256-bit register: the steps of a
// block, written once for the instruction sets that run them (Ops: the round functions and the
// rotation). Included by the file of each instruction set, compiled for it.
#pragma once

#include <immintrin.h>

#include <utility>

#include "fragmetto/md5lanes.h"

namespace fragmetto::md5::detail::lanes {

using Lanes = __m256i;

inline Lanes Add(Lanes a, Lanes b) noexcept
{
    return _mm256_add_epi32(a, b);
}

inline Lanes Xor(Lanes a, Lanes b) noexcept
{
    return _mm256_xor_si256(a, b);
}

// Step I of a block over the chain `s`, whose roles turn by one each step: a, b, c and d of step
// I are s[-I], s[1 - I], s[2 - I] and s[3 - I] (mod 4), and the new b replaces a.
template <class Ops, std::size_t I>
inline void Step(Lanes (&s)[4], const Lanes (&x)[16]) noexcept
{
    constexpr std::size_t round = I / 16;
    const Lanes a = s[(64 - I) % 4];
    const Lanes b = s[(65 - I) % 4];
    const Lanes c = s[(66 - I) % 4];
    const Lanes d = s[(67 - I) % 4];
    const Lanes f = Ops::template Round<round>(b, c, d);
    const Lanes sum = Add(Add(a, f), Add(x[WordOfStep(I)], _mm256_set1_epi32(static_cast<int>(kAdd[I]))));
    s[(64 - I) % 4] = Add(b, Ops::template Rotl<kRotate[round][I % 4]>(sum));
}

template <class Ops, std::size_t... I>
inline void Steps(Lanes (&s)[4], const Lanes (&x)[16], std::index_sequence<I...>) noexcept
{
    (Step<Ops, I>(s, x), ...);
}

// Rows of eight words, one row per lane, turned into eight vectors, one per word.
inline void Transpose(const Lanes (&rows)[8], Lanes* words) noexcept
{
    Lanes t[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_epi32(rows[2 * i], rows[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_epi32(rows[2 * i], rows[2 * i + 1]);
    }
    Lanes u[8];
    for (int half = 0; half < 2; ++half) {
        const int at = 4 * half;
        u[at + 0] = _mm256_unpacklo_epi64(t[at + 0], t[at + 2]);
        u[at + 1] = _mm256_unpackhi_epi64(t[at + 0], t[at + 2]);
        u[at + 2] = _mm256_unpacklo_epi64(t[at + 1], t[at + 3]);
        u[at + 3] = _mm256_unpackhi_epi64(t[at + 1], t[at + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        words[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
        words[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
}

// Takes `blocks` blocks from each of eight messages.
template <class Ops>
void Blocks(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept
{
    alignas(32) std::uint32_t gathered[4][kLanes];
    for (std::size_t lane = 0; lane < kLanes; ++lane)
        for (std::size_t w = 0; w < 4; ++w) gathered[w][lane] = states[lane]->word[w];
    Lanes s[4];
    for (std::size_t w = 0; w < 4; ++w) s[w] = _mm256_load_si256(reinterpret_cast<const Lanes*>(gathered[w]));

    for (std::size_t block = 0; block < blocks; ++block) {
        Lanes x[16];
        for (std::size_t half = 0; half < 2; ++half) {
            Lanes rows[8];
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                rows[lane] =
                    _mm256_loadu_si256(reinterpret_cast<const Lanes*>(data[lane] + block * kBlock + half * 32));
            Transpose(rows, x + 8 * half);
        }
        const Lanes before[4] = {s[0], s[1], s[2], s[3]};
        Steps<Ops>(s, x, std::make_index_sequence<64>{});
        for (std::size_t w = 0; w < 4; ++w) s[w] = Add(s[w], before[w]);
    }

    for (std::size_t w = 0; w < 4; ++w) _mm256_store_si256(reinterpret_cast<Lanes*>(gathered[w]), s[w]);
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        for (std::size_t w = 0; w < 4; ++w) states[lane]->word[w] = gathered[w][lane];
        states[lane]->bytes += blocks * kBlock;
    }
}

}  // namespace fragmetto::md5::detail::lanes
