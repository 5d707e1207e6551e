/*
 * Tests the arithmetic of the field with 65536 elements, the matrix inversion over it and the
 * slice combiner built on top, against slow reference code written out here. ReferenceMultiply is
 * the root: powers, multiply-add, matrix products and the naive combination are built on it, so a
 * wrong table or vector path in the library does not spoil the expected values as well. The tests
 * climb in the same order, from products to kernels, matrices and combined slices, and end by
 * rebuilding erased slices. Random data comes from generators with fixed seeds local to each test,
 * so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fragmetto/galois.h>
#include <fragmetto/slicecombiner.h>

namespace fragmetto {
namespace {

using galois::Kernel;
using galois::Word;

// The product by the book: a carry-less multiplication reduced bit by bit modulo 0x1100B, with
// none of the tables the field's code uses.
Word ReferenceMultiply(Word a, Word b)
{
    // Two 16-bit factors give a carry-less product of at most 31 bits, so 32 bits hold it before
    // the reduction.
    std::uint32_t product = 0;
    for (unsigned bit = 0; bit < 16; ++bit)
        if (b & (1U << bit)) product ^= std::uint32_t{a} << bit;
    // Must run from the top bit down: each XOR clears its bit and changes only lower ones, which
    // later rounds still visit. For 2 * 0x8000 the product is 0x10000, and one XOR with 0x1100B
    // leaves 0x100B.
    for (unsigned bit = 31; bit >= 16; --bit)
        if (product & (1U << bit)) product ^= 0x1100BU << (bit - 16);
    return static_cast<Word>(product);
}

// Takes one multiplication per unit of the exponent, so callers keep exponents small. Exponent 0
// gives 1 for any base, zero included.
Word ReferencePower(Word base, std::uint32_t exponent)
{
    Word result = 1;
    for (std::uint32_t i = 0; i < exponent; ++i) result = ReferenceMultiply(result, base);
    return result;
}

std::vector<std::byte> RandomData(std::size_t size, std::mt19937& random)
{
    std::vector<std::byte> data(size);
    for (auto& b : data) b = static_cast<std::byte>(random() & 0xFF);
    return data;
}

// Words are stored low byte first. Going byte by byte makes the result independent of the
// machine's byte order and lets p be unaligned.
Word ReadWord(const std::byte* p)
{
    return static_cast<Word>(std::to_integer<unsigned>(p[0]) | std::to_integer<unsigned>(p[1]) << 8);
}

void WriteWord(std::byte* p, Word word)
{
    p[0] = static_cast<std::byte>(word & 0xFF);
    p[1] = static_cast<std::byte>(word >> 8);
}

// dst ^= factor * src, word by word with the reference product.
void ReferenceMultiplyAdd(Word factor, const std::byte* src, std::byte* dst, std::size_t bytes)
{
    // Needs an even byte count: with an odd one the last round would read and write one byte past
    // the range.
    for (std::size_t i = 0; i < bytes; i += 2)
        WriteWord(dst + i, static_cast<Word>(ReadWord(dst + i) ^ ReferenceMultiply(factor, ReadWord(src + i))));
}

TEST(GaloisFieldTest, ProductsAgreeWithCarryLessMultiplication)
{
    std::mt19937 random(1);
    // Fixed pairs that random draws would hardly hit: zero factors, the neutral 1, and 2 * 0x8000,
    // the smallest overflow past 16 bits.
    std::vector<std::pair<Word, Word>> pairs = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0x8000}, {0xFFFF, 0xFFFF}};
    for (int i = 0; i < 20000; ++i) pairs.emplace_back(static_cast<Word>(random()), static_cast<Word>(random()));
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::to_string(a) + " * " + std::to_string(b));
        ASSERT_EQ(galois::Multiply(a, b), ReferenceMultiply(a, b));
    }
}

TEST(GaloisFieldTest, DivisionInverseAndPowerAreConsistentWithTheProduct)
{
    std::mt19937 random(2);
    for (int i = 0; i < 5000; ++i) {
        const auto a = static_cast<Word>(random());
        // The remainder is 0 to 65534, so b lies in 1 to 65535 and can be divided by and inverted;
        // a may be zero.
        const auto b = static_cast<Word>(random() % 0xFFFF + 1);  // not zero
        SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
        ASSERT_EQ(galois::Multiply(galois::Divide(a, b), b), a);
        ASSERT_EQ(galois::Divide(galois::Multiply(a, b), b), a);
        ASSERT_EQ(galois::Multiply(b, galois::Inverse(b)), 1);
        ASSERT_EQ(galois::Divide(1, b), galois::Inverse(b));
        // Kept below 40 because ReferencePower works step by step. The wrapped exponent below
        // reaches at most 39 + 65535 * 1000, which fits 32 bits. It is checked with b, not a,
        // since zero breaks the rule: 0^0 is 1 but 0^65535 is 0.
        const auto exponent = static_cast<std::uint32_t>(random() % 40);
        ASSERT_EQ(galois::Power(a, exponent), ReferencePower(a, exponent));
        // Exponents beyond the group's order wrap around it (b^65535 = 1).
        ASSERT_EQ(galois::Power(b, exponent + 65535U * static_cast<std::uint32_t>(1 + random() % 1000)),
                  galois::Power(b, exponent));
    }
    EXPECT_EQ(galois::Power(0, 0), 1);
    EXPECT_EQ(galois::Power(0, 5), 0);
    EXPECT_EQ(galois::Divide(0, 7), 0);
    EXPECT_THROW(galois::Divide(5, 0), std::domain_error);
    EXPECT_THROW(galois::Inverse(0), std::domain_error);
}

TEST(GaloisFieldTest, TwoGeneratesTheWholeGroup)
{
    // The order of 2 is 65535 = 3 * 5 * 17 * 257: 2^65535 = 1, and no 2^(65535 / p) is.
    EXPECT_EQ(galois::Power(2, 65535), 1);
    // The order of 2 divides 65535. Were it smaller, it would also divide 65535 / p for one of
    // these four primes, and that power would be 1, so four checks are enough.
    for (std::uint32_t prime : {3U, 5U, 17U, 257U}) EXPECT_NE(galois::Power(2, 65535 / prime), 1) << prime;
    std::vector<bool> seen(65536, false);
    Word value = 1;
    // Confirms the same by walking through the powers with the reference product: 65535 values
    // without a repeat are all the nonzero words.
    for (int n = 0; n < 65535; ++n) {
        ASSERT_FALSE(seen[value]) << "2^" << n << " came before";
        seen[value] = true;
        value = ReferenceMultiply(value, 2);
    }
}

TEST(GaloisFieldTest, InputConstantsArePowersOfTwoWithExponentsPrimeTo65535)
{
    std::vector<Word> expected;
    // Exponents sharing a factor 3, 5, 17 or 257 with 65535 are skipped, so the loop runs on n
    // until 200 have been kept, not 200 times.
    for (std::uint32_t n = 1; expected.size() < 200; ++n)
        if (std::gcd(n, 65535U) == 1) expected.push_back(ReferencePower(2, n));
    // 2^1, 2^2, 2^4, 2^7, 2^8, 2^11: the first exponents by hand.
    ASSERT_EQ(expected[0], 2);
    // With 3, 5 and 6 skipped the exponents run 1, 2, 4, 7, 8, 11, so index 3 holds 2^7 = 128 and
    // index 5 holds 2^11 = 2048.
    ASSERT_EQ(expected[3], 128);
    ASSERT_EQ(expected[5], 2048);
    EXPECT_EQ(galois::InputConstants(200), expected);
    EXPECT_TRUE(galois::InputConstants(0).empty());

    // All 32768 are distinct, and there are no more.
    const std::vector<Word> all = galois::InputConstants(galois::kMaximumInputs);
    // The count of exponents prime to 65535 is (3-1) * (5-1) * (17-1) * (257-1) = 32768.
    ASSERT_EQ(all.size(), 32768U);
    std::vector<bool> seen(65536, false);
    for (Word c : all) {
        ASSERT_FALSE(seen[c]) << c;
        seen[c] = true;
    }
    EXPECT_THROW(galois::InputConstants(galois::kMaximumInputs + 1), std::length_error);
}

TEST(GaloisKernelTest, TableIsAlwaysAvailableAndTheBestIsAvailable)
{
    const auto kernels = galois::AvailableKernels();
    // Has to stop the test here, as front() on an empty vector is undefined.
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front(), Kernel::Table);
    EXPECT_NE(std::find(kernels.begin(), kernels.end(), galois::BestKernel()), kernels.end());
}

// Every kernel this processor runs, at lengths around its vector widths and at unaligned
// addresses, gives the bytes of the product by the book and touches nothing beyond its range.
TEST(GaloisKernelTest, EveryKernelGivesTheReferenceBytes)
{
    std::mt19937 random(3);
    // All even, because MultiplyAdd refuses odd lengths. Most sit just below, at or just above 16,
    // 32, 64 and 128 bytes, where a loop over whole vectors hands over to the code for the rest.
    const std::size_t lengths[] = {0, 2, 14, 16, 30, 32, 34, 62, 64, 66, 96, 126, 128, 130, 4096 + 2, 65536};
    const std::size_t offsets[][2] = {{0, 0}, {1, 1}, {1, 3}, {6, 0}, {0, 17}};
    const Word factors[] = {0, 1, 2, 0x8000, 0xFFFF, 0x1234, static_cast<Word>(random())};
    for (std::size_t bytes : lengths) {
        for (const auto& offset : offsets) {
            for (Word factor : factors) {
                // The 64 spare bytes take up the offset, at most 17, and leave a margin behind the
                // range. Whole buffers are compared later, so a stray write before or after the
                // range shows up too.
                const auto src = RandomData(bytes + 64, random);
                const auto before = RandomData(bytes + 64, random);
                auto expected = before;
                ReferenceMultiplyAdd(factor, src.data() + offset[0], expected.data() + offset[1], bytes);
                for (Kernel kernel : galois::AvailableKernels()) {
                    SCOPED_TRACE(std::string(galois::KernelName(kernel)) + ", " + std::to_string(bytes) +
                                 " bytes, offsets " + std::to_string(offset[0]) + "/" + std::to_string(offset[1]) +
                                 ", factor " + std::to_string(factor));
                    // Each kernel starts from a fresh copy, since MultiplyAdd XORs into what dst
                    // already holds.
                    auto dst = before;
                    galois::MultiplyAdd(kernel, factor, src.data() + offset[0], dst.data() + offset[1], bytes);
                    ASSERT_EQ(dst, expected);
                }
            }
        }
    }
}

TEST(GaloisKernelTest, AnOddLengthIsRefused)
{
    // The buffers hold 8 bytes, so a length of 7 lies within them and only its oddness can cause
    // the refusal.
    std::vector<std::byte> src(8), dst(8);
    EXPECT_THROW(galois::MultiplyAdd(Kernel::Table, 3, src.data(), dst.data(), 7), std::invalid_argument);
}

// Matrices are n * n words, row after row. Addition in the field is XOR, hence the zero start and
// the ^=.
std::vector<Word> MatrixProduct(const std::vector<Word>& a, const std::vector<Word>& b, std::size_t n)
{
    std::vector<Word> product(n * n, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k) product[i * n + j] ^= ReferenceMultiply(a[i * n + k], b[k * n + j]);
    return product;
}

std::vector<Word> Identity(std::size_t n)
{
    std::vector<Word> identity(n * n, 0);
    for (std::size_t i = 0; i < n; ++i) identity[i * n + i] = 1;
    return identity;
}

TEST(GaloisMatrixTest, AnInverseTimesTheMatrixIsTheIdentity)
{
    std::mt19937 random(4);
    for (std::size_t n : {1U, 2U, 3U, 5U, 8U, 20U, 70U}) {
        for (int round = 0; round < (n > 20 ? 2 : 10); ++round) {
            std::vector<Word> matrix(n * n);
            for (auto& w : matrix) w = static_cast<Word>(random());
            if (round == 0) {
                // Zeros on the diagonal: the elimination has to swap rows.
                for (std::size_t i = 0; i < n; ++i) matrix[i * n + i] = 0;
                // With a single element the zeroed diagonal is the whole matrix, which would have
                // no inverse, so it gets a nonzero value.
                if (n == 1) matrix[0] = 9;
            }
            // Invert overwrites its argument, so the original is kept for the products, which are
            // checked from both sides.
            auto inverse = matrix;
            if (!galois::Invert(inverse, n)) continue;  // a random singular matrix, rare
            SCOPED_TRACE("n = " + std::to_string(n) + ", round " + std::to_string(round));
            EXPECT_EQ(MatrixProduct(inverse, matrix, n), Identity(n));
            EXPECT_EQ(MatrixProduct(matrix, inverse, n), Identity(n));
        }
    }
}

TEST(GaloisMatrixTest, TheRecoveryMatrixOfAnyMissingSlicesIsInvertible)
{
    // Rows: recovery exponents; columns: the constants of the missing inputs.
    const auto constants = galois::InputConstants(1000);
    const std::vector<std::uint32_t> exponents = {0, 1, 2, 5, 100, 65534};
    // Needs as many entries as exponents, as only a square matrix can be inverted. For instance,
    // the row of exponent 2 and the column of input 3, whose constant is 128, meet in 128^2 = 2^14
    // = 16384.
    const std::vector<std::size_t> missing = {0, 3, 17, 500, 998, 999};
    const std::size_t n = exponents.size();
    std::vector<Word> matrix(n * n);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c) matrix[r * n + c] = galois::Power(constants[missing[c]], exponents[r]);
    auto inverse = matrix;
    ASSERT_TRUE(galois::Invert(inverse, n));
    EXPECT_EQ(MatrixProduct(inverse, matrix, n), Identity(n));
}

TEST(GaloisMatrixTest, ASingularMatrixIsRefused)
{
    // The last matrix has a second row that is 9 times the first in the field, a dependence that
    // plain integer arithmetic would not show.
    const std::vector<std::vector<Word>> singular = {
        {0},
        {1, 2, 1, 2},                             // equal rows
        {3, 5, 7, 0, 0, 0, 11, 13, 17},           // a row of zeros
        {1, 2, 3, 4, 5, 6, 1 ^ 4, 2 ^ 5, 3 ^ 6},  // a row the sum of two others
        {2, 4, 6, galois::Multiply(2, 9), galois::Multiply(4, 9), galois::Multiply(6, 9), 1, 1, 1},
    };
    for (const auto& rows : singular) {
        auto matrix = rows;
        // The side follows from the word count: 4 words make n = 2, 9 words n = 3.
        const auto n = static_cast<std::size_t>(std::lround(std::sqrt(rows.size())));
        EXPECT_FALSE(galois::Invert(matrix, n)) << rows.size();
    }
}

// --- The slice combiner ----------------------------------------------------------------------------

// Output o = XOR over i of coefficient(o, i) * slice i, word by word with the reference product.
std::vector<std::vector<std::byte>> NaiveCombination(const std::vector<std::byte>& slices, std::size_t sliceSize,
                                                     std::size_t outputs,
                                                     const std::function<Word(std::size_t, std::size_t)>& coefficient)
{
    const std::size_t inputs = slices.size() / sliceSize;
    // The outputs start as zero bytes, so the multiply-adds below build up the plain sum.
    std::vector<std::vector<std::byte>> result(outputs, std::vector<std::byte>(sliceSize));
    for (std::size_t o = 0; o < outputs; ++o)
        for (std::size_t i = 0; i < inputs; ++i)
            ReferenceMultiplyAdd(coefficient(o, i), slices.data() + i * sliceSize, result[o].data(), sliceSize);
    return result;
}

// One shape of work for the combiner. The batches must add up to inputs, or the walk back from the
// last input does not end at 0.
struct CombinerCase {
    std::size_t sliceSize;
    std::size_t inputs;
    std::size_t outputs;
    std::vector<std::size_t> batches;  // the sizes of the calls to Add, taken from the last input back
};

TEST(SliceCombinerTest, EqualsTheNaiveSumWithEveryKernelAndThreadCount)
{
    const CombinerCase cases[] = {
        {4, 1, 1, {1}},
        {4, 3, 2, {1, 2}},
        {68, 5, 3, {2, 1, 2}},       // no multiple of any vector width
        {4096, 7, 4, {7}},           //
        {65540, 9, 3, {4, 4, 1}},    // more than one range of words per thread
        {200004, 3, 2, {1, 1, 1}},   //
        {1024, 40, 5, {17, 3, 20}},  // more inputs in a call than are taken at once
    };
    std::mt19937 random(5);
    for (const auto& c : cases) {
        const auto slices = RandomData(c.sliceSize * c.inputs, random);
        // One row of coefficients per output. Where there are more than two, the one of output 0
        // and input 1 is set to zero, so that an input which adds nothing is covered.
        std::vector<Word> table(c.outputs * c.inputs);
        for (auto& w : table) w = static_cast<Word>(random());
        if (table.size() > 2) table[1] = 0;
        const auto coefficient = [&table, inputs = c.inputs](std::size_t o, std::size_t i) {
            return table[o * inputs + i];
        };
        const auto expected = NaiveCombination(slices, c.sliceSize, c.outputs, coefficient);
        for (Kernel kernel : galois::AvailableKernels()) {
            for (unsigned threads : {1U, 2U, 3U}) {
                SCOPED_TRACE(std::string(galois::KernelName(kernel)) + ", " + std::to_string(threads) +
                             " threads, slices of " + std::to_string(c.sliceSize));
                SliceCombiner combiner(c.sliceSize, c.outputs, coefficient, threads, kernel);
                std::size_t end = c.inputs;
                // Add gets the index of the first slice of each batch, so batches may come in any
                // order. For 40 inputs and batches 17, 3, 20, end goes 23, 20, 0: inputs 23 to 39
                // first, then 20 to 22, then 0 to 19.
                for (std::size_t count : c.batches) {
                    end -= count;
                    combiner.Add(end, slices.data() + end * c.sliceSize, count);
                }
                ASSERT_EQ(end, 0U);
                for (std::size_t o = 0; o < c.outputs; ++o) {
                    const auto output = combiner.Output(o);
                    ASSERT_EQ(std::vector<std::byte>(output.begin(), output.end()), expected[o]) << "output " << o;
                }
            }
        }
    }
}

// Recovery slices made with the PAR 2.0 constants rebuild two erased input slices: the sums of the
// recovery slices and the slices still there, multiplied by the inverse of the matrix of the
// missing slices' constants, are the missing slices.
TEST(SliceCombinerTest, RecoverySlicesRebuildErasedInputSlices)
{
    std::mt19937 random(6);
    const std::size_t sliceSize = 1028, inputs = 12;
    const std::vector<std::uint32_t> exponents = {0, 1, 2, 3};  // four recovery slices
    const auto slices = RandomData(sliceSize * inputs, random);
    const auto constants = galois::InputConstants(inputs);
    // Exponent 0 makes each coefficient 1, so recovery slice 0 is the plain XOR of the inputs.
    const auto recoveryCoefficient = [&](std::size_t o, std::size_t i) {
        return galois::Power(constants[i], exponents[o]);
    };

    SliceCombiner encoder(sliceSize, exponents.size(), recoveryCoefficient, 2);
    encoder.Add(0, slices.data(), inputs);
    // Checks the encoder by itself first, so that a failure further down points to the rebuilding.
    const auto naive = NaiveCombination(slices, sliceSize, exponents.size(), recoveryCoefficient);
    for (std::size_t o = 0; o < exponents.size(); ++o)
        ASSERT_EQ(std::vector<std::byte>(encoder.Output(o).begin(), encoder.Output(o).end()), naive[o]);

    // Slices 4 and 9 are lost; recovery slices 1 and 3 (exponents 1 and 3) are at hand.
    const std::vector<std::size_t> missing = {4, 9};
    const std::vector<std::size_t> used = {1, 3};
    const std::size_t n = missing.size();

    // The right-hand sides: each recovery slice plus the products of the slices still there.
    SliceCombiner present(sliceSize, n, [&](std::size_t o, std::size_t i) -> Word {
        // The lost slices count as zero here, and the loop below does not hand them over either.
        if (i == missing[0] || i == missing[1]) return 0;
        return galois::Power(constants[i], exponents[used[o]]);
    });
    for (std::size_t i = 0; i < inputs; ++i)
        if (i != missing[0] && i != missing[1]) present.Add(i, slices.data() + i * sliceSize, 1);
    // XOR cancels the share of the slices still there and leaves only that of the lost ones. The
    // sums lie back to back, as the decoder takes them as its input slices.
    std::vector<std::byte> sums(n * sliceSize);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t b = 0; b < sliceSize; ++b)
            sums[r * sliceSize + b] = present.Output(r)[b] ^ encoder.Output(used[r])[b];

    // Rows follow used and columns follow missing. Inputs 4 and 9 have the constants 2^8 and 2^19,
    // so the row of exponent 1 is 0x0100, 0x8058.
    std::vector<Word> matrix(n * n);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c)
            matrix[r * n + c] = galois::Power(constants[missing[c]], exponents[used[r]]);
    // From here on matrix holds the inverse. The decoder's coefficients read it by reference, so
    // this has to come before any Add.
    ASSERT_TRUE(galois::Invert(matrix, n));

    SliceCombiner decoder(
        sliceSize, n, [&](std::size_t o, std::size_t i) { return matrix[o * n + i]; }, 2);
    // The index given to Add, not the order of the calls, picks the column of the inverse, so the
    // second sum may go first.
    decoder.Add(1, sums.data() + sliceSize, 1);
    decoder.Add(0, sums.data(), 1);
    // Output m is the slice missing[m], because the matrix columns were laid out in that order.
    for (std::size_t m = 0; m < n; ++m) {
        const auto rebuilt = decoder.Output(m);
        const auto original = slices.begin() + static_cast<std::ptrdiff_t>(missing[m] * sliceSize);
        EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), original)) << "slice " << missing[m];
    }
}

TEST(SliceCombinerTest, BadSizesAreRefused)
{
    const auto one = [](std::size_t, std::size_t) -> Word { return 1; };
    // Six bytes are three whole words and still refused: a PAR 2.0 slice size is a multiple of 4.
    EXPECT_THROW(SliceCombiner(6, 1, one), std::invalid_argument);
    EXPECT_THROW(SliceCombiner(0, 1, one), std::invalid_argument);
    SliceCombiner combiner(8, 2, one, 1);
    // Two outputs have the indices 0 and 1, so 2 is the first one out of range.
    EXPECT_THROW(static_cast<void>(combiner.Output(2)), std::out_of_range);
}

}  // namespace
}  // namespace fragmetto
