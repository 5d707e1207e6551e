// MD5 messages side by side in 512-bit registers with the instructions of AVX-512: sixteen in
// one register, or thirty-two in two; each round function is one three-input logic instruction,
// each rotation one instruction. Compiled with AVX-512F and called only where the processor has it.
#include "md5lanes_kernel.h"

// GCC 12 warns of an "uninitialized" placeholder inside its own 512-bit intrinsics (the undefined
// register some of them start from); nothing here reads an uninitialized value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace fragmetto::md5::detail {
namespace {

struct Avx512 {
    using Vec = __m512i;
    static constexpr std::size_t kWidth = 16;

    // The truth tables of the round functions of b, c and d (as the instruction's operands a, b
    // and c: bit 7 - (a << 2 | b << 1 | c) of the table is the result for those bits).
    template <std::size_t R>
    static Vec Round(Vec b, Vec c, Vec d) noexcept
    {
        if constexpr (R == 0) {
            return _mm512_ternarylogic_epi32(b, c, d, 0xCA);  // b ? c : d
        } else if constexpr (R == 1) {
            return _mm512_ternarylogic_epi32(b, c, d, 0xE4);  // d ? b : c
        } else if constexpr (R == 2) {
            return _mm512_ternarylogic_epi32(b, c, d, 0x96);  // b ^ c ^ d
        } else {
            return _mm512_ternarylogic_epi32(b, c, d, 0x39);  // c ^ (b | ~d)
        }
    }
    template <int N>
    static Vec Rotl(Vec x) noexcept
    {
        return _mm512_rol_epi32(x, N);
    }

    static Vec Add(Vec a, Vec b) noexcept { return _mm512_add_epi32(a, b); }
    static Vec Set1(std::uint32_t value) noexcept { return _mm512_set1_epi32(static_cast<int>(value)); }
    static Vec Load(const std::uint32_t* words) noexcept { return _mm512_load_si512(words); }
    static void Store(std::uint32_t* words, Vec value) noexcept { _mm512_store_si512(words, value); }

    // Words 0 .. 15 of the block at `offset` of each of sixteen messages, word w of every lane in
    // x[w]: a block is one register, and the sixteen rows are transposed.
    static void Words(const std::byte* const* data, std::size_t offset, Vec (&x)[16]) noexcept
    {
        Vec rows[16];
        for (std::size_t lane = 0; lane < 16; ++lane) rows[lane] = _mm512_loadu_si512(data[lane] + offset);
        // Within each 128-bit part: pairs of rows, then fours (u[4j + k], part p: word 4p + k of
        // rows 4j .. 4j + 3).
        Vec t[16];
        for (std::size_t i = 0; i < 8; ++i) {
            t[2 * i] = _mm512_unpacklo_epi32(rows[2 * i], rows[2 * i + 1]);
            t[2 * i + 1] = _mm512_unpackhi_epi32(rows[2 * i], rows[2 * i + 1]);
        }
        Vec u[16];
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t at = 4 * j;
            u[at + 0] = _mm512_unpacklo_epi64(t[at + 0], t[at + 2]);
            u[at + 1] = _mm512_unpackhi_epi64(t[at + 0], t[at + 2]);
            u[at + 2] = _mm512_unpacklo_epi64(t[at + 1], t[at + 3]);
            u[at + 3] = _mm512_unpackhi_epi64(t[at + 1], t[at + 3]);
        }
        // Then the 128-bit parts: part p of u[4j + k] goes to part j of x[4p + k].
        for (std::size_t k = 0; k < 4; ++k) {
            const Vec p0 = _mm512_shuffle_i32x4(u[k], u[4 + k], 0x44);
            const Vec p1 = _mm512_shuffle_i32x4(u[k], u[4 + k], 0xEE);
            const Vec q0 = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0x44);
            const Vec q1 = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0xEE);
            x[k] = _mm512_shuffle_i32x4(p0, q0, 0x88);
            x[4 + k] = _mm512_shuffle_i32x4(p0, q0, 0xDD);
            x[8 + k] = _mm512_shuffle_i32x4(p1, q1, 0x88);
            x[12 + k] = _mm512_shuffle_i32x4(p1, q1, 0xDD);
        }
    }
};

}  // namespace

void BlocksAvx512(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept
{
    lanes::Blocks<Avx512, 1>(states, data, blocks);
}

void BlocksAvx512Twice(State* const* states, const std::byte* const* data, std::size_t blocks) noexcept
{
    lanes::Blocks<Avx512, 2>(states, data, blocks);
}

}  // namespace fragmetto::md5::detail
