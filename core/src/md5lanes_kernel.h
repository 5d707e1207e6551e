// MD5 messages side by side, one in each 32-bit lane of a vector register: the steps of a block,
// written once for the instruction sets that run them. V gives the register (Vec, kWidth lanes),
// its addition, the round functions, the rotation and the loading of a block of every lane's
// message as sixteen registers of one word each; Chains registers of kWidth messages go through
// the steps together, so that the processor works on one chain while the other waits for its
// last step. Included by the file of each instruction set, compiled for it.
#pragma once

#include <immintrin.h>

#include <utility>

#include "fragmetto/md5lanes.h"

namespace fragmetto::md5::detail::lanes {

// Step I of a block over the chain `s`, whose roles turn by one each step: a, b, c and d of step
// I are s[-I], s[1 - I], s[2 - I] and s[3 - I] (mod 4), and the new b replaces a.
template <class V, std::size_t I>
inline void Step(typename V::Vec (&s)[4], const typename V::Vec (&x)[16]) noexcept
{
    constexpr std::size_t round = I / 16;
    const auto a = s[(64 - I) % 4];
    const auto b = s[(65 - I) % 4];
    const auto c = s[(66 - I) % 4];
    const auto d = s[(67 - I) % 4];
    const auto f = V::template Round<round>(b, c, d);
    const auto sum = V::Add(V::Add(a, f), V::Add(x[WordOfStep(I)], V::Set1(kAdd[I])));
    s[(64 - I) % 4] = V::Add(b, V::template Rotl<kRotate[round][I % 4]>(sum));
}

template <class V, std::size_t Chains, std::size_t I>
inline void StepAll(typename V::Vec (&s)[Chains][4], const typename V::Vec (&x)[Chains][16]) noexcept
{
    for (std::size_t chain = 0; chain < Chains; ++chain) Step<V, I>(s[chain], x[chain]);
}

template <class V, std::size_t Chains, std::size_t... I>
inline void Steps(typename V::Vec (&s)[Chains][4], const typename V::Vec (&x)[Chains][16],
                  std::index_sequence<I...>) noexcept
{
    (StepAll<V, Chains, I>(s, x), ...);
}

// Takes `blocks` blocks from each of Chains * V::kWidth messages.
template <class V, std::size_t Chains>
void Blocks(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept
{
    using Vec = typename V::Vec;
    constexpr std::size_t width = V::kWidth;
    alignas(64) std::uint32_t gathered[Chains][4][width];
    for (std::size_t chain = 0; chain < Chains; ++chain)
        for (std::size_t lane = 0; lane < width; ++lane)
            for (std::size_t w = 0; w < 4; ++w) gathered[chain][w][lane] = states[chain * width + lane]->word[w];
    Vec s[Chains][4];
    for (std::size_t chain = 0; chain < Chains; ++chain)
        for (std::size_t w = 0; w < 4; ++w) s[chain][w] = V::Load(gathered[chain][w]);

    for (std::size_t block = 0; block < blocks; ++block) {
        Vec x[Chains][16];
        for (std::size_t chain = 0; chain < Chains; ++chain) V::Words(data + chain * width, block * kBlock, x[chain]);
        Vec before[Chains][4];
        for (std::size_t chain = 0; chain < Chains; ++chain)
            for (std::size_t w = 0; w < 4; ++w) before[chain][w] = s[chain][w];
        Steps<V, Chains>(s, x, std::make_index_sequence<64>{});
        for (std::size_t chain = 0; chain < Chains; ++chain)
            for (std::size_t w = 0; w < 4; ++w) s[chain][w] = V::Add(s[chain][w], before[chain][w]);
    }

    for (std::size_t chain = 0; chain < Chains; ++chain)
        for (std::size_t w = 0; w < 4; ++w) V::Store(gathered[chain][w], s[chain][w]);
    for (std::size_t chain = 0; chain < Chains; ++chain) {
        for (std::size_t lane = 0; lane < width; ++lane) {
            State& state = *states[chain * width + lane];
            for (std::size_t w = 0; w < 4; ++w) state.word[w] = gathered[chain][w][lane];
            state.bytes += blocks * kBlock;
        }
    }
}

// Eight lanes in a 256-bit register: the parts of V that do not depend on the round functions.
struct Lanes256 {
    using Vec = __m256i;
    static constexpr std::size_t kWidth = 8;

    static Vec Add(Vec a, Vec b) noexcept { return _mm256_add_epi32(a, b); }
    static Vec Set1(std::uint32_t value) noexcept { return _mm256_set1_epi32(static_cast<int>(value)); }
    static Vec Load(const std::uint32_t* words) noexcept
    {
        return _mm256_load_si256(reinterpret_cast<const Vec*>(words));
    }
    static void Store(std::uint32_t* words, Vec value) noexcept
    {
        _mm256_store_si256(reinterpret_cast<Vec*>(words), value);
    }

    // Words 0 .. 15 of the block at `offset` of each of eight messages, word w of every lane in x[w].
    static void Words(const std::byte* const* data, std::size_t offset, Vec (&x)[16]) noexcept
    {
        for (std::size_t half = 0; half < 2; ++half) {
            Vec rows[8];
            for (std::size_t lane = 0; lane < 8; ++lane)
                rows[lane] = _mm256_loadu_si256(reinterpret_cast<const Vec*>(data[lane] + offset + half * 32));
            Transpose(rows, x + 8 * half);
        }
    }

    // Rows of eight words, one row per lane, turned into eight vectors, one per word.
    static void Transpose(const Vec (&rows)[8], Vec* words) noexcept
    {
        Vec t[8];
        for (int i = 0; i < 4; ++i) {
            t[2 * i] = _mm256_unpacklo_epi32(rows[2 * i], rows[2 * i + 1]);
            t[2 * i + 1] = _mm256_unpackhi_epi32(rows[2 * i], rows[2 * i + 1]);
        }
        Vec u[8];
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
};

}  // namespace fragmetto::md5::detail::lanes
