#include "fragmetto/crc32.h"

#include <zlib.h>

#include <algorithm>

#include "crc32_kernel.h"

namespace fragmetto {
namespace detail {

std::uint32_t Crc32Plain(std::uint32_t crc, const void* data, std::size_t size) noexcept
{
    uLong value = crc;
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        const std::size_t piece = std::min<std::size_t>(size, std::size_t{1} << 30);
        value = ::crc32(value, bytes, static_cast<uInt>(piece));
        bytes += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(value);
}

bool Crc32Folds() noexcept
{
#ifdef FRAGMETTO_X86_KERNELS
    static const bool folds = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return folds;
#else
    return false;
#endif
}

namespace {

// x^n mod P, P = x^32 + 0x04C11DB7, with its bits reflected and moved up by one, as the folding
// multiplies them: the product of 64 reflected bits with 33 lands where the fold wants it.
std::uint64_t FoldConstant(unsigned n) noexcept
{
    std::uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (std::uint64_t{1} << 32)) r ^= 0x104C11DB7;
    }
    std::uint64_t reflected = 0;
    for (unsigned bit = 0; bit < 32; ++bit)
        if (r & (std::uint64_t{1} << bit)) reflected |= std::uint64_t{1} << (31 - bit);
    return reflected << 1;
}

}  // namespace

const FoldConstants& Crc32FoldConstants() noexcept
{
    // Each 128 bits are carried 2048 bits on (256 bytes): their first 64 bits times
    // x^(2048 + 32), their last 64 times x^(2048 - 32), mod P.
    static const FoldConstants constants{FoldConstant(2048 + 32), FoldConstant(2048 - 32)};
    return constants;
}

}  // namespace detail

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) noexcept
{
#ifdef FRAGMETTO_X86_KERNELS
    if (size >= detail::kFoldedAtLeast && detail::Crc32Folds()) {
        const std::size_t folded = size - size % detail::kFoldBlock;
        crc = detail::Crc32Fold(crc, static_cast<const std::byte*>(data), folded, detail::Crc32FoldConstants());
        return detail::Crc32Plain(crc, static_cast<const std::byte*>(data) + folded, size - folded);
    }
#endif
    return detail::Crc32Plain(crc, data, size);
}

}  // namespace fragmetto
