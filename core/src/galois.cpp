/*
 * Does arithmetic in the field GF(2^16), from single words up to runs of bytes and tiles. The
 * single-word operations add or subtract logarithms from one set of tables built on first use, and
 * matrix inversion and the input constants rest on them. MultiplyAdd computes dst ^= factor * src,
 * giving whole blocks to a vector kernel and finishing the rest with scalar code. Tile kernels
 * split that work into making tables, preparing sources, accumulating a sum and flushing it into
 * the destination, in that order and with one kernel's functions throughout.
 */
#include "fragmetto/galois.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "galois_kernels.h"

namespace fragmetto::galois {
namespace {

// The polynomial x^16 + x^12 + x^3 + x + 1. Bit 16 is included so that the XOR after a doubling
// also clears the overflow: 0x8000 doubles to 0x10000, which becomes 0x100B.
constexpr std::uint32_t kGenerator = 0x1100B;
constexpr std::uint32_t kOrder = 65535;  // of the multiplicative group

// Logarithms and powers of 2: exp[n] = 2^n for n < 2 * 65535, so that a sum of two logarithms
// needs no reduction; log[0] is never read.
struct Logarithms {
    std::array<Word, 65536> log{};
    // The highest index comes from Divide: 65534 + 65535 - 0 = 131069, the last element.
    std::array<Word, std::size_t{2} * kOrder> exp{};

    Logarithms()
    {
        std::uint32_t value = 1;
        for (std::uint32_t n = 0; n < kOrder; ++n) {
            exp[n] = static_cast<Word>(value);
            exp[n + kOrder] = static_cast<Word>(value);
            log[value] = static_cast<Word>(n);
            value <<= 1;
            if (value & 0x10000) value ^= kGenerator;
        }
    }
};

const Logarithms& Tables()
{
    // Built once, on the first call, even if several threads arrive together; the tables are too
    // large to suit a stack.
    static const auto tables = std::make_unique<const Logarithms>();
    return *tables;
}

}  // namespace

Word Multiply(Word a, Word b) noexcept
{
    // Zero is no power of 2 and so has no logarithm; it must be handled before the lookup.
    if (a == 0 || b == 0) return 0;
    const Logarithms& t = Tables();
    return t.exp[std::size_t{t.log[a]} + t.log[b]];
}

Word Divide(Word a, Word b)
{
    if (b == 0) throw std::domain_error("division by zero in GF(2^16)");
    if (a == 0) return 0;
    const Logarithms& t = Tables();
    // Adding kOrder keeps the index from going below zero without changing the power: 1 / 2 looks
    // up 0 + 65535 - 1 = 65534.
    return t.exp[std::size_t{t.log[a]} + kOrder - t.log[b]];
}

Word Power(Word base, std::uint32_t exponent) noexcept
{
    // Tested before the base, so zero to the power of zero gives 1.
    if (exponent == 0) return 1;
    if (base == 0) return 0;
    const Logarithms& t = Tables();
    // The product needs 64 bits, since a logarithm times a 32-bit exponent can exceed 32.
    // Exponents wrap at the group order: 2 to the 65536th looks up 65536 % 65535 = 1 and gives 2
    // again.
    return t.exp[static_cast<std::size_t>(std::uint64_t{t.log[base]} * exponent % kOrder)];
}

Word Inverse(Word a)
{
    if (a == 0) throw std::domain_error("the inverse of zero in GF(2^16)");
    const Logarithms& t = Tables();
    return t.exp[kOrder - t.log[a]];
}

std::vector<Word> InputConstants(std::size_t count)
{
    if (count > kMaximumInputs) throw std::length_error("more input slices than GF(2^16) has constants for");
    const Logarithms& t = Tables();
    std::vector<Word> constants;
    constants.reserve(count);
    // 65535 = 3 * 5 * 17 * 257, so an exponent free of these factors gives a constant of full
    // order, whose powers repeat only after 65535 steps. The first exponents are 1, 2, 4 and 7,
    // giving 2, 4, 16 and 128; 32768 of those below 65535 qualify.
    for (std::uint32_t n = 1; constants.size() < count; ++n)
        if (n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0) constants.push_back(t.exp[n]);
    return constants;
}

namespace {

// row ^= factor * pivot over `words` words, with the fastest kernel where the words' bytes in
// memory are little-endian.
void AddRowMultiple(Word factor, const Word* pivot, Word* row, std::size_t words)
{
    // The kernels read each word low byte first, so a big-endian host has to go through Multiply
    // on the words themselves.
    if constexpr (std::endian::native == std::endian::little) {
        MultiplyAdd(factor, reinterpret_cast<const std::byte*>(pivot), reinterpret_cast<std::byte*>(row), 2 * words);
    } else {
        for (std::size_t j = 0; j < words; ++j) row[j] ^= Multiply(factor, pivot[j]);
    }
}

}  // namespace

// Returns false for a singular matrix and leaves it as it was, because the elimination runs on a
// copy that is written back only at the end.
bool Invert(std::vector<Word>& matrix, std::size_t n)
{
    if (matrix.size() != n * n) throw std::invalid_argument("the matrix has not n * n elements");
    // Gauss-Jordan elimination on the rows of [matrix | identity]; the right half becomes the
    // inverse.
    const std::size_t width = 2 * n;
    std::vector<Word> rows(n * width, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::copy_n(matrix.begin() + static_cast<std::ptrdiff_t>(i * n), n,
                    rows.begin() + static_cast<std::ptrdiff_t>(i * width));
        rows[i * width + n + i] = 1;
    }
    for (std::size_t column = 0; column < n; ++column) {
        // The search starts at the diagonal: rows above already hold the pivots of earlier
        // columns. If nothing nonzero is left, the columns are linearly dependent.
        std::size_t pivot = column;
        while (pivot < n && rows[pivot * width + column] == 0) ++pivot;
        if (pivot == n) return false;
        Word* const pivotRow = rows.data() + column * width;
        // The whole width is swapped, so the right half records the exchange too.
        if (pivot != column) std::swap_ranges(pivotRow, pivotRow + width, rows.data() + pivot * width);
        const Word scale = Inverse(pivotRow[column]);
        for (std::size_t j = column; j < width; ++j) pivotRow[j] = Multiply(pivotRow[j], scale);
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed. The pivot is 1 by now, so adding factor times its row turns other[column] into
        // factor ^ factor = 0.
        for (std::size_t row = 0; row < n; ++row) {
            Word* const other = rows.data() + row * width;
            const Word factor = other[column];
            // The columns left of this one are zero in the pivot row already.
            if (row != column && factor != 0) AddRowMultiple(factor, pivotRow + column, other + column, width - column);
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(i * width + n), n,
                    matrix.begin() + static_cast<std::ptrdiff_t>(i * n));
    return true;
}

std::vector<Kernel> AvailableKernels()
{
    // The order matters: BestKernel takes the last entry. The table kernel needs no processor
    // feature, so the list is never empty.
    std::vector<Kernel> kernels{Kernel::Table};
#ifdef FRAGMETTO_X86_KERNELS
    if (__builtin_cpu_supports("ssse3")) kernels.push_back(Kernel::Ssse3);
    if (__builtin_cpu_supports("avx2")) kernels.push_back(Kernel::Avx2);
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("gfni")) kernels.push_back(Kernel::Gfni);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("gfni"))
        kernels.push_back(Kernel::Gfni512);
#endif
    return kernels;
}

Kernel BestKernel()
{
    static const Kernel best = AvailableKernels().back();
    return best;
}

const char* KernelName(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Table:
        return "table";
    case Kernel::Ssse3:
        return "ssse3";
    case Kernel::Avx2:
        return "avx2";
    case Kernel::Gfni:
        return "gfni";
    case Kernel::Gfni512:
        return "gfni512";
    }
    return "?";
}

void MultiplyAdd(Word factor, const std::byte* src, std::byte* dst, std::size_t bytes)
{
    MultiplyAdd(BestKernel(), factor, src, dst, bytes);
}

void MultiplyAdd(Kernel kernel, Word factor, const std::byte* src, std::byte* dst, std::size_t bytes)
{
    if (bytes % 2 != 0) throw std::invalid_argument("an odd number of bytes is no run of 16-bit words");
    // Adding zero times anything changes nothing, so this returns before the kernel is checked
    // against the processor.
    if (factor == 0 || bytes == 0) return;
    std::size_t done = 0;
    if (kernel != Kernel::Table) {
        // The check keeps an unsupported instruction from being executed; the list is cached
        // because this runs on each call.
        static const std::vector<Kernel> available = AvailableKernels();
        if (std::find(available.begin(), available.end(), kernel) == available.end())
            throw std::invalid_argument("this processor cannot run the kernel asked for");
#ifdef FRAGMETTO_X86_KERNELS
        if (kernel == Kernel::Gfni || kernel == Kernel::Gfni512) {
            detail::BitMatrices matrices;
            detail::MakeBitMatrices(factor, matrices);
            if (kernel == Kernel::Gfni512) done = detail::MultiplyAddGfni512(matrices, src, dst, bytes);
            // Continues where the wider kernel stopped, or from the start if it did not run, and
            // takes the remaining whole blocks of 64 bytes.
            done += detail::MultiplyAddGfni(matrices, src + done, dst + done, bytes - done);
        } else {
            detail::NibbleTables nibbles;
            detail::MakeNibbleTables(factor, nibbles);
            done = kernel == Kernel::Avx2 ? detail::MultiplyAddAvx2(nibbles, src, dst, bytes)
                                          : detail::MultiplyAddSsse3(nibbles, src, dst, bytes);
        }
#endif
        if (done == bytes) return;
    }
    // The rest, short of a vector, word by word.
    if (bytes - done <= 64) {
        for (std::size_t i = done; i < bytes; i += 2) {
            // Assembled from bytes, low one first, so neither the host's byte order nor the
            // alignment of src matters.
            const auto word =
                static_cast<Word>(std::to_integer<unsigned>(src[i]) | std::to_integer<unsigned>(src[i + 1]) << 8);
            const Word product = Multiply(factor, word);
            dst[i] ^= static_cast<std::byte>(product & 0xFF);
            dst[i + 1] ^= static_cast<std::byte>(product >> 8);
        }
        return;
    }
    // Filling these tables costs 16 multiplications and 512 entries, which is why runs of at most
    // 64 bytes take the loop above instead.
    detail::ByteTables tables;
    detail::MakeByteTables(factor, tables);
    detail::MultiplyAddTable(tables, src + done, dst + done, bytes - done);
}

namespace detail {

void MakeByteTables(Word factor, ByteTables& tables) noexcept
{
    // Multiplying by a constant is linear over GF(2): the product of a byte is the XOR of the
    // products of its bits.
    tables.low[0] = tables.high[0] = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
        const Word low = Multiply(factor, static_cast<Word>(1U << bit));
        const Word high = Multiply(factor, static_cast<Word>(1U << (bit + 8)));
        const unsigned step = 1U << bit;
        // Each bit doubles the filled part: for bit 2, entries 4 to 7 are entries 0 to 3 XOR the
        // product of 4, so low[5] = low[1] ^ low[4].
        for (unsigned b = 0; b < step; ++b) {
            tables.low[step + b] = static_cast<Word>(tables.low[b] ^ low);
            tables.high[step + b] = static_cast<Word>(tables.high[b] ^ high);
        }
    }
}

// Splits a word into four 4-bit pieces and tabulates each piece's 16 products at its place in the
// word. Low and high product bytes go to separate 16-byte tables, 2 * piece and 2 * piece + 1, the
// size a byte shuffle looks up in.
void MakeNibbleTables(Word factor, NibbleTables& tables) noexcept
{
    for (unsigned piece = 0; piece < 4; ++piece) {
        Word products[16] = {};
        for (unsigned bit = 0; bit < 4; ++bit) {
            const Word product = Multiply(factor, static_cast<Word>(1U << (4 * piece + bit)));
            const unsigned step = 1U << bit;
            for (unsigned v = 0; v < step; ++v) products[step + v] = static_cast<Word>(products[v] ^ product);
        }
        for (unsigned v = 0; v < 16; ++v) {
            tables.bytes[std::size_t{2} * piece][v] = static_cast<std::uint8_t>(products[v] & 0xFF);
            tables.bytes[std::size_t{2} * piece + 1][v] = static_cast<std::uint8_t>(products[v] >> 8);
        }
    }
}

// The byte count must be even, as each step reads and writes a pair.
void MultiplyAddTable(const ByteTables& tables, const std::byte* src, std::byte* dst, std::size_t bytes) noexcept
{
    for (std::size_t i = 0; i < bytes; i += 2) {
        const Word product = static_cast<Word>(tables.low[std::to_integer<unsigned>(src[i])] ^
                                               tables.high[std::to_integer<unsigned>(src[i + 1])]);
        dst[i] ^= static_cast<std::byte>(product & 0xFF);
        dst[i + 1] ^= static_cast<std::byte>(product >> 8);
    }
}

namespace {

// The table kernel's tiles are the words as they are.

void MakeTableTiles(Word factor, std::byte* tables) noexcept
{
    ByteTables bytes;
    MakeByteTables(factor, bytes);
    std::memcpy(tables, &bytes, sizeof bytes);
}

// Requires padded >= bytes. The zero padding multiplies to zero and so adds nothing to a sum.
void PrepareTableTile(const std::byte* src, std::size_t bytes, std::byte* prepared, std::size_t padded) noexcept
{
    std::memcpy(prepared, src, bytes);
    std::memset(prepared + bytes, 0, padded - bytes);
}

// XORs into sum without clearing it, so several batches of inputs can be gathered before one
// flush. Tables lie back to back, prepared tiles stride bytes apart.
void AccumulateTableTiles(const std::byte* tables, const std::byte* prepared, std::size_t stride, std::size_t count,
                          std::byte* sum, std::size_t padded) noexcept
{
    for (std::size_t input = 0; input < count; ++input) {
        ByteTables own;
        // Copied out because the tables arrive as plain bytes, with no promise of ByteTables
        // alignment.
        std::memcpy(&own, tables + input * sizeof(ByteTables), sizeof own);
        MultiplyAddTable(own, prepared + input * stride, sum, padded);
    }
}

// Takes the unpadded length, so the padding never reaches dst.
void FlushTableTile(const std::byte* sum, std::byte* dst, std::size_t bytes) noexcept
{
    for (std::size_t i = 0; i < bytes; ++i) dst[i] ^= sum[i];
}

}  // namespace

// The 1 is the prepared size per source byte: this layout is a plain copy.
const TileKernel kTableTiles = {sizeof(ByteTables), 1, MakeTableTiles, PrepareTableTile, AccumulateTableTiles,
                                FlushTableTile};

// Prepared tiles and sums differ in layout between kernels, so one tile must stay with the same
// TileKernel from preparing to flushing.
const TileKernel& TileKernelOf(Kernel kernel)
{
#ifdef FRAGMETTO_X86_KERNELS
    if (kernel == Kernel::Gfni512) return kGfni512Tiles;
    if (kernel == Kernel::Gfni) return kGfniTiles;
    if (kernel == Kernel::Avx2) return kAvx2Tiles;
    if (kernel == Kernel::Ssse3) return kSsse3Tiles;
#else
    static_cast<void>(kernel);
#endif
    return kTableTiles;
}

}  // namespace detail
}  // namespace fragmetto::galois
