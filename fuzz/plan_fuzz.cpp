// The entries of a split plan and the numbers the program writes: ReadPlanNumber, ReadPartCount,
// PlanForSize, PartSizeForCount, FormatSize, PlanNumber and TwoDecimals.
//
// Input: one byte choosing the decimal separator ("." or "," for themselves, any other byte one
// of ".", ",", the Arabic decimal separator and none), one byte choosing the unit ("0" to "3"
// for B to GB; others, out of range, are handed in too), the file's size in decimal up to a line
// feed, then the text typed into the size box (and, read as a count, into the parts box).
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <fragmetto/bytesize.h>
#include <fragmetto/plan.h>

#include "fuzzsupport.h"

namespace {

using fragmetto::ByteCount;
using Wide = __int128;

constexpr std::string_view kSeparators[] = {".", ",", "\xD9\xAB"};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Every part but the last holds `partSize` bytes and the last the rest, 1 to `partSize` bytes:
// `count` parts (1 to 999) that sum to `fileSize`.
void CheckPlan(ByteCount fileSize, ByteCount partSize, long long count)
{
    FUZZ_CHECK(count >= 1 && count <= fragmetto::kMaxParts);
    FUZZ_CHECK(partSize >= 1 && partSize <= fileSize);
    FUZZ_CHECK(fragmetto::PartsForSize(fileSize, partSize) == count);
    const Wide last = Wide{fileSize} - Wide{count - 1} * partSize;
    FUZZ_CHECK(last >= 1 && last <= partSize);
}

// True for "digits, separator, two digits" with an optional "-" in front.
bool IsTwoDecimals(std::string_view text, std::string_view separator)
{
    if (text.starts_with('-')) text.remove_prefix(1);
    const std::size_t at = text.find(separator);
    if (at == 0 || at == std::string_view::npos || text.size() != at + separator.size() + 2) return false;
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(text.substr(0, at)) && digits(text.substr(at + separator.size()));
}

// The hundredths that a two-decimal text of a byte count (at most 30 digits) stands for.
std::optional<Wide> Hundredths(std::string_view text, std::string_view separator)
{
    if (!IsTwoDecimals(text, separator) || text.starts_with('-') || text.size() > 30 + separator.size())
        return std::nullopt;
    Wide value = 0;
    for (const char c : text)
        if (IsDigit(c)) value = value * 10 + (c - '0');
    return value;
}

Wide Distance(Wide a, Wide b)
{
    return a < b ? b - a : a - b;
}

// The byte count shown by `text` (hundredths of unit `unit`) is within half a hundredth of
// `count`, give or take what turning `count` into a double costs.
void CheckNear(Wide hundredths, int unit, ByteCount count)
{
    const Wide factor = fragmetto::UnitFactor(unit);
    const Wide converted = static_cast<Wide>(static_cast<double>(count));
    FUZZ_CHECK(Distance(hundredths * factor, Wide{count} * 100) <= factor / 2 + 100 * Distance(converted, count));
}

void CheckFormatSize(ByteCount count, std::string_view separator)
{
    const std::string text = fragmetto::FormatSize(count, separator);
    if (count < 0) {
        FUZZ_CHECK(text.empty());
        return;
    }
    const int unit = fragmetto::UnitFor(count);
    const std::string tail = std::string(" ") + fragmetto::UnitName(unit);
    FUZZ_CHECK(text.ends_with(tail));
    const std::string_view number = std::string_view(text).substr(0, text.size() - tail.size());
    FUZZ_CHECK(!number.starts_with('-'));
    const auto hundredths = Hundredths(number, separator);
    FUZZ_CHECK(hundredths.has_value());
    CheckNear(*hundredths, unit, count);
}

void CheckPlanNumber(ByteCount bytes, int unit, std::string_view separator)
{
    const std::string text = fragmetto::PlanNumber(bytes, unit, separator);
    const std::optional<double> read = fragmetto::ReadPlanNumber(text, separator);
    FUZZ_CHECK(read.has_value());
    if (unit == 0) {
        FUZZ_CHECK(text == std::to_string(bytes));
        return;
    }
    const auto hundredths = Hundredths(text, separator);
    FUZZ_CHECK(hundredths.has_value());
    CheckNear(*hundredths, unit, bytes);
}

void CheckTwoDecimals(double value, std::string_view separator)
{
    const std::string text = fragmetto::TwoDecimals(value, separator);
    FUZZ_CHECK(IsTwoDecimals(text, separator));
    const std::optional<double> read = fragmetto::ReadPlanNumber(text, separator);
    FUZZ_CHECK(read.has_value());
    FUZZ_CHECK(std::fabs(*read - value) <= 0.005 + std::fabs(value) * 0x1p-50);
}

// A plan by size: parts of the entry's size, or too many of them (999 by count are planned
// instead); an entry that is no number, or is 0 or less, plans one part in unit "B".
void CheckSizePlan(ByteCount fileSize, std::optional<double> value, int unit)
{
    const fragmetto::SizePlan plan = fragmetto::PlanForSize(fileSize, value, unit);
    if (fileSize <= 0) {
        FUZZ_CHECK(!plan.tooManyParts && plan.count == 1);
        return;
    }
    FUZZ_CHECK(plan.unit >= 0 && plan.unit < fragmetto::kUnitCount);
    if (!value || *value <= 0) FUZZ_CHECK(!plan.tooManyParts && plan.unit == 0 && plan.partSize == fileSize);
    if (plan.tooManyParts) {
        const ByteCount byCount = fragmetto::PartSizeForCount(fileSize, fragmetto::kMaxParts);
        CheckPlan(fileSize, byCount, fragmetto::PartsForSize(fileSize, byCount));
    } else {
        CheckPlan(fileSize, plan.partSize, plan.count);
    }
    if (value && unit >= 0 && unit < fragmetto::kUnitCount) {
        const double product = *value * static_cast<double>(fragmetto::UnitFactor(unit));
        if (product >= 1) FUZZ_CHECK(plan.unit == unit);
        if (product >= 1 && product < 0x1p63 && !plan.tooManyParts) {
            const auto bytes = static_cast<ByteCount>(product);
            FUZZ_CHECK(plan.partSize == (bytes < fileSize ? bytes : fileSize));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const unsigned char separatorByte = static_cast<unsigned char>(input[0]);
    const std::string_view separator = separatorByte == '.'   ? "."
                                       : separatorByte == ',' ? ","
                                                              : kSeparators[separatorByte % 3];
    int unit = static_cast<unsigned char>(input[1]) - '0';
    if (unit < -1 || unit > fragmetto::kUnitCount) unit = unit & 3;
    input.remove_prefix(2);
    const std::size_t feed = input.find('\n');
    const std::string_view sizeText = input.substr(0, feed);
    const std::string_view entry = feed == std::string_view::npos ? std::string_view() : input.substr(feed + 1);
    ByteCount fileSize = 0;
    const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), fileSize);
    if (error != std::errc() || end != sizeText.data() + sizeText.size()) return 0;

    // The part-size box.
    const std::optional<double> value = fragmetto::ReadPlanNumber(entry, separator);
    if (value) {
        FUZZ_CHECK(std::isfinite(*value));
        CheckTwoDecimals(*value, separator);
    }
    CheckSizePlan(fileSize, value, unit);
    // Another reader (the command line's) may hand in any double: its bytes from the entry.
    if (entry.size() >= sizeof(double)) {
        double raw = 0;
        std::memcpy(&raw, entry.data(), sizeof raw);
        CheckSizePlan(fileSize, raw, unit);
    }

    // The parts box.
    if (const std::optional<int> count = fragmetto::ReadPartCount(entry)) {
        FUZZ_CHECK(*count >= 1 && *count <= fragmetto::kMaxParts);
        FUZZ_CHECK(entry.find_first_not_of("0123456789") == std::string_view::npos);
        FUZZ_CHECK(std::stoi(std::string(entry)) == *count);
        if (fileSize > 0) {
            const ByteCount partSize = fragmetto::PartSizeForCount(fileSize, *count);
            const long long parts = fragmetto::PartsForSize(fileSize, partSize);
            FUZZ_CHECK(parts <= *count);
            CheckPlan(fileSize, partSize, parts);
        }
    } else if (!entry.empty() && entry.size() <= 9 && entry.find_first_not_of("0123456789") == std::string_view::npos) {
        const int typed = std::stoi(std::string(entry));
        FUZZ_CHECK(typed < 1 || typed > fragmetto::kMaxParts);
    }

    // The numbers the program writes.
    CheckFormatSize(fileSize, separator);
    if (fileSize >= 0) {
        for (int shown = 0; shown < fragmetto::kUnitCount; ++shown) CheckPlanNumber(fileSize, shown, separator);
    }
    return 0;
}
