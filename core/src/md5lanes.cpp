/*
 * Computes MD5 hashes, one message at a time in plain code or several side by side in vector
 * lanes. HashMany cuts its messages into batches of at most kLanes, sends their whole blocks
 * through BlocksSideBySide and lets Finish pad and close each hash on its own. BlocksSideBySide
 * asks CodeFor for a vector function suited to the messages left, and hands what stays over to the
 * scalar Blocks. Both routes advance the same State, its four words and its byte count, so a
 * message may pass from one to the other at a block boundary.
 */
#include "fragmetto/md5lanes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace fragmetto::md5 {
namespace {

using detail::kAdd;
using detail::kRotate;
using detail::WordOfStep;

// n must lie in 1 .. 31: at 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t Rotl(std::uint32_t x, int n) noexcept
{
    return (x << n) | (x >> (32 - n));
}

std::uint32_t LoadLe(const std::byte* p) noexcept
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Block(std::uint32_t word[4], const std::byte* data) noexcept
{
    std::uint32_t x[16];
    for (std::size_t i = 0; i < 16; ++i) x[i] = LoadLe(data + 4 * i);
    std::uint32_t a = word[0], b = word[1], c = word[2], d = word[3];
    for (std::size_t i = 0; i < 64; ++i) {
        const std::size_t round = i / 16;
        const std::uint32_t f = round == 0   ? d ^ (b & (c ^ d))
                                : round == 1 ? c ^ (d & (b ^ c))
                                : round == 2 ? b ^ c ^ d
                                             : c ^ (b | ~d);
        // The new b; the other three just change places, so four steps replace each of a, b, c and
        // d once.
        const std::uint32_t rotated = b + Rotl(a + f + kAdd[i] + x[WordOfStep(i)], kRotate[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    word[0] += a;
    word[1] += b;
    word[2] += c;
    word[3] += d;
}

// The vector code for `count` messages: the narrowest of the best instruction set that takes
// them all at once, else its widest; none when the processor has no vector code.
const detail::VectorCode* CodeFor(std::size_t count) noexcept
{
    const auto& codes = detail::VectorCodes();
    if (codes.empty()) return nullptr;
    const detail::VectorCode* chosen = &codes.back();
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        if (std::string_view(code->name) != codes.back().name) break;
        // Going from widest to narrowest, the last fit wins: with widths 16 and 32, a count of 10
        // ends at 16, 20 at 32, and 40 keeps the widest.
        if (code->lanes >= count) chosen = &*code;
    }
    return chosen;
}

}  // namespace

void Blocks(State& state, const std::byte* data, std::size_t blocks) noexcept
{
    for (std::size_t i = 0; i < blocks; ++i) Block(state.word, data + i * kBlock);
    state.bytes += blocks * kBlock;
}

Hash Finish(State state, const std::byte* data, std::size_t size) noexcept
{
    const std::size_t whole = size / kBlock;
    Blocks(state, data, whole);
    data += whole * kBlock;
    size -= whole * kBlock;
    // The rest, a one bit, zeros up to 56 bytes of a block, and the length in bits.
    std::byte last[2 * kBlock] = {};
    if (size > 0) std::memcpy(last, data, size);
    last[size] = std::byte{0x80};
    // The 0x80 byte and the eight length bytes must fit after the rest: 55 bytes fill one block
    // exactly, 56 need a second.
    const std::size_t length = size < kBlock - 8 ? kBlock : 2 * kBlock;
    // Taken before the padding goes through Blocks, which adds its bytes to state.bytes too.
    const std::uint64_t bits = (state.bytes + size) * 8;
    for (std::size_t i = 0; i < 8; ++i) last[length - 8 + i] = static_cast<std::byte>((bits >> (8 * i)) & 0xFF);
    Blocks(state, last, length / kBlock);
    Hash hash{};
    for (std::size_t i = 0; i < 16; ++i)
        hash[i] = static_cast<std::uint8_t>((state.word[i / 4] >> (8 * (i % 4))) & 0xFF);
    return hash;
}

namespace detail {

const std::vector<VectorCode>& VectorCodes()
{
    // CodeFor relies on this order: entries of one name adjacent and widening, the preferred
    // instruction set last.
    static const std::vector<VectorCode> codes = [] {
        std::vector<VectorCode> found;
#ifdef FRAGMETTO_X86_KERNELS
        if (__builtin_cpu_supports("avx2")) {
            found.push_back({"avx2", 8, BlocksAvx2});
            found.push_back({"avx2", 16, BlocksAvx2Twice});
        }
        if (__builtin_cpu_supports("avx512f")) {
            found.push_back({"avx512", 16, BlocksAvx512});
            found.push_back({"avx512", 32, BlocksAvx512Twice});
        }
#endif
        return found;
    }();
    return codes;
}

}  // namespace detail

bool SideBySideInVectors() noexcept
{
    return CodeFor(1) != nullptr;
}

void BlocksSideBySide(State* const* states, const std::byte* const* data, std::size_t count,
                      std::size_t blocks) noexcept
{
    if (count == 0 || blocks == 0) return;
    // One message runs as fast on its own; two or more share the vector's steps.
    std::size_t first = 0;
    while (count - first >= 2) {
        const detail::VectorCode* code = CodeFor(count - first);
        if (!code) break;
        const std::size_t lanes = std::min(code->lanes, count - first);
        // Unused lanes repeat the first message into a state of their own, then dropped.
        State spare[kLanes];
        // code->lanes must not exceed kLanes, the size of these arrays.
        State* laneStates[kLanes];
        const std::byte* laneData[kLanes];
        for (std::size_t i = 0; i < code->lanes; ++i) {
            if (i < lanes) {
                laneStates[i] = states[first + i];
                laneData[i] = data[first + i];
            } else {
                // A copy, since the vector code writes words and byte count back through each
                // lane's pointer; sharing states[first] would count its blocks several times.
                spare[i] = *states[first];
                laneStates[i] = &spare[i];
                laneData[i] = data[first];
            }
        }
        code->blocks(laneStates, laneData, blocks);
        first += lanes;
    }
    for (std::size_t i = first; i < count; ++i) Blocks(*states[i], data[i], blocks);
}

void HashMany(const std::byte* const* data, std::size_t count, std::size_t size, Hash* hashes) noexcept
{
    const std::size_t whole = size / kBlock;
    for (std::size_t first = 0; first < count; first += kLanes) {
        const std::size_t lanes = std::min(kLanes, count - first);
        State states[kLanes];
        State* pointers[kLanes];
        for (std::size_t i = 0; i < lanes; ++i) pointers[i] = &states[i];
        BlocksSideBySide(pointers, data + first, lanes, whole);
        for (std::size_t i = 0; i < lanes; ++i)
            hashes[first + i] = Finish(states[i], data[first + i] + whole * kBlock, size - whole * kBlock);
    }
}

}  // namespace fragmetto::md5
