#include "fragmetto/sizes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "fragmetto/plan.h"

namespace fragmetto {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The factor of a unit written straight after the number; none for an unknown unit. A letter
// K, M, G, T (also k, m, as coreutils reads them) alone or followed by "iB" is a power of 1024,
// followed by "B" a power of 1000; nothing or "B" alone is a byte.
std::optional<std::uint64_t> UnitFactorOf(std::string_view unit)
{
    if (unit.empty() || unit == "B") return 1;
    int power = 0;
    switch (unit.front()) {
    case 'k':
    case 'K':
        power = 1;
        break;
    case 'm':
    case 'M':
        power = 2;
        break;
    case 'G':
        power = 3;
        break;
    case 'T':
        power = 4;
        break;
    default:
        return std::nullopt;
    }
    const std::string_view rest = unit.substr(1);
    std::uint64_t base = 0;
    if (rest.empty() || rest == "iB")
        base = 1024;
    else if (rest == "B")
        base = 1000;
    else
        return std::nullopt;
    std::uint64_t factor = 1;
    for (int i = 0; i < power; ++i) factor *= base;
    return factor;
}

// The decimal digits of `digits` (most significant first) times `factor`, exactly.
std::string Multiply(std::string_view digits, std::uint64_t factor)
{
    // Each step stays below 10 * factor + factor, far inside 64 bits for factors up to 2^40.
    std::string reversed;
    std::uint64_t carry = 0;
    // (clang 14, which runs clang-tidy, cannot read libstdc++ 12's reverse_view.)
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {  // NOLINT(modernize-loop-convert)
        const std::uint64_t x = static_cast<std::uint64_t>(*digit - '0') * factor + carry;
        reversed += static_cast<char>('0' + static_cast<int>(x % 10));
        carry = x / 10;
    }
    for (; carry != 0; carry /= 10) reversed += static_cast<char>('0' + static_cast<int>(carry % 10));
    return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace

SizeReading ReadSize(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    // A minus sign before what would be a size: the size is not positive rather than no size.
    if (!text.empty() && text.front() == '-') {
        const SizeReading rest = ReadSize(text.substr(1));
        const bool blankAfterSign = text.size() > 1 && IsBlank(text[1]);
        return {0, rest.problem == SizeProblem::NotASize || blankAfterSign ? SizeProblem::NotASize
                                                                           : SizeProblem::NotPositive};
    }

    std::size_t i = 0;
    while (i < text.size() && IsDigit(text[i])) ++i;
    const std::string_view whole = text.substr(0, i);
    std::string_view fraction;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        const std::size_t start = ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        fraction = text.substr(start, i - start);
        if (fraction.empty()) return {0, SizeProblem::NotASize};
    }
    if (whole.empty()) return {0, SizeProblem::NotASize};
    const std::optional<std::uint64_t> factor = UnitFactorOf(text.substr(i));
    if (!factor) return {0, SizeProblem::NotASize};

    // bytes = whole.fraction × factor, the fraction of a byte dropped: the digits of the number
    // without its separator, times the factor, less as many digits as the fraction had.
    const std::string digits = std::string(whole) + std::string(fraction);
    if (digits.find_first_not_of('0') == std::string::npos) return {0, SizeProblem::NotPositive};
    std::string product = Multiply(digits, *factor);
    product.resize(product.size() - fraction.size());
    const std::size_t first = product.find_first_not_of('0');
    if (first == std::string::npos) return {0, SizeProblem::BelowOneByte};
    const std::string_view significant = std::string_view(product).substr(first);
    const std::string largest = std::to_string(std::numeric_limits<ByteCount>::max());
    if (significant.size() > largest.size() || (significant.size() == largest.size() && significant > largest))
        return {0, SizeProblem::TooLarge};
    ByteCount bytes = 0;
    for (const char c : significant) bytes = bytes * 10 + (c - '0');
    return {bytes, SizeProblem::None};
}

MaximumSizePlan PlanForMaximumSize(ByteCount fileSize, ByteCount largest)
{
    MaximumSizePlan plan;
    if (fileSize < 1 || largest < 1) return plan;
    plan.partSize = largest < fileSize ? largest : fileSize;
    plan.needed = PartsForSize(fileSize, plan.partSize);
    plan.count = plan.needed <= kMaxParts ? static_cast<int>(plan.needed) : 0;
    plan.smallest = PartSizeForCount(fileSize, kMaxParts);
    return plan;
}

std::string BinarySizeText(ByteCount count, std::string_view separator)
{
    static constexpr std::array<const char*, 7> kNames{"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (count < 0) return {};
    std::size_t unit = 0;
    while (unit + 1 < kNames.size() && (count >> (10 * (unit + 1))) > 0) ++unit;
    const double value = std::ldexp(static_cast<double>(count), -10 * static_cast<int>(unit));
    return TwoDecimals(value, separator) + " " + kNames[unit];
}

}  // namespace fragmetto
