// Arithmetic in the Galois field GF(2^16) of the PAR 2.0 recovery data: the field's operations,
// the constants of the input slices, the inversion of a matrix for a repair, and the hot loop,
// a slice multiplied by a constant and added to another, in a plain table version that runs
// everywhere and in versions for the processor's vector instructions, chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fragmetto::galois {

// An element of GF(2^16): a polynomial over GF(2) of degree below 16 modulo the generator
// x^16 + x^12 + x^3 + x + 1 (0x1100B). Addition is XOR; 2 (the polynomial x) generates the
// field's 65535 non-zero elements.
using Word = std::uint16_t;

Word Multiply(Word a, Word b) noexcept;
// a / b; throws std::domain_error for b = 0.
Word Divide(Word a, Word b);
// base^exponent, where 0^0 = 1.
Word Power(Word base, std::uint32_t exponent) noexcept;
// 1 / a; throws std::domain_error for a = 0.
Word Inverse(Word a);

// The largest number of input slices a recovery set has: one constant each.
constexpr std::size_t kMaximumInputs = 32768;

// The constants of input slices 0 .. count - 1: 2^n for the exponents n = 1, 2, 4, 7, 8, 11, ...
// that share no factor with 65535 (none divisible by 3, 5, 17 or 257), in that order. Throws
// std::length_error for a count above kMaximumInputs.
std::vector<Word> InputConstants(std::size_t count);

// Inverts the n x n matrix (row-major, n * n words) in place; false, with the matrix in an
// unspecified state, when it is singular.
bool Invert(std::vector<Word>& matrix, std::size_t n);

// The versions of the hot loop: 256-entry tables for each byte of a word; 16-entry tables for
// each 4-bit piece held in vector registers and looked up 16 (SSSE3) or 32 (AVX2) at a time; or
// the product as a map of the word's bits, applied by the affine instruction of GFNI to 32 bytes
// at a time (with AVX2).
enum class Kernel { Table, Ssse3, Avx2, Gfni, Gfni512 };

// The kernels this processor can run, Table first and always there.
std::vector<Kernel> AvailableKernels();
// The fastest kernel this processor can run.
Kernel BestKernel();
// "table", "ssse3", "avx2", "gfni", "gfni512".
const char* KernelName(Kernel kernel);

// dst ^= factor * src, word by word, the words 16-bit little-endian; bytes is even. The pointers
// need no alignment; src and dst do not overlap unless they are equal.
void MultiplyAdd(Word factor, const std::byte* src, std::byte* dst, std::size_t bytes);
void MultiplyAdd(Kernel kernel, Word factor, const std::byte* src, std::byte* dst, std::size_t bytes);

}  // namespace fragmetto::galois
