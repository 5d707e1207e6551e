/*
 * Turns typed text into numbers and numbers into a split plan. Text is parsed strictly, and
 * anything left over makes it no number. The size arithmetic rounds up, so the last part may be
 * shorter than the others, and a plan needing more than kMaxParts parts is flagged instead of
 * returned with a count.
 */
#include "fragmetto/plan.h"

#include <charconv>
#include <cmath>
#include <string>

namespace fragmetto {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<double> ReadPlanNumber(std::string_view text, std::string_view separator)
{
    // An empty separator would match at the first non-digit without advancing, and "1.5" would be
    // refused.
    if (separator.empty()) separator = ".";
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;

    // Copies the number in the form std::from_chars reads: "." as separator, no leading "+".
    std::string number;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') number += '-';
        ++i;
    }
    int digits = 0;
    bool separatorSeen = false;
    while (i < n) {
        if (IsDigit(text[i])) {
            number += text[i++];
            ++digits;
        } else if (!separatorSeen && text.substr(i, separator.size()) == separator) {
            number += '.';
            i += separator.size();
            separatorSeen = true;
        } else {
            break;
        }
    }
    // Digits on either side of the separator count, so ".5" is accepted and "." is not.
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // Written in lower case for "E" too, because the range check below searches for "e".
        number += 'e';
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) number += text[i++];
        int exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            number += text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0) return std::nullopt;
    }
    while (i < n && text[i] == ' ') ++i;
    if (i != n) return std::nullopt;

    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (end != number.data() + number.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too small to represent is zero; too large is not a number.
        std::size_t e = number.find('e');
        if (e == std::string::npos || number.compare(e + 1, 1, "-") != 0) return std::nullopt;
        return number.front() == '-' ? -0.0 : 0.0;
    }
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int> ReadPartCount(std::string_view text)
{
    // Nine digits at most keep the sum below within int.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxParts) return std::nullopt;
    return value;
}

ByteCount PartSizeForCount(ByteCount fileSize, int count)
{
    if (count < 1) count = 1;
    ByteCount size = fileSize / count;
    // Rounds up so that count parts cover the file: 10 bytes in 3 parts give 3, then 4, cut as 4,
    // 4 and 2.
    if (size * count < fileSize) ++size;
    return size;
}

long long PartsForSize(ByteCount fileSize, ByteCount partSize)
{
    // partSize must not be zero; PlanForSize passes at least 1.
    long long parts = fileSize / partSize;
    if (fileSize % partSize != 0) ++parts;
    return parts;
}

SizePlan PlanForSize(ByteCount fileSize, std::optional<double> value, int unit)
{
    SizePlan plan;
    if (fileSize <= 0) return {false, 0, 1, 0};
    // An index outside the unit table falls back to unit 0 before UnitFactor sees it.
    plan.unit = unit < 0 || unit >= kUnitCount ? 0 : unit;
    ByteCount bytes = fileSize;
    if (!value || *value <= 0) {
        plan.unit = 0;
    } else {
        const double product = *value * static_cast<double>(UnitFactor(plan.unit));
        // 2^63: every product from here on is beyond the range of a byte count.
        if (!(product < 9223372036854775808.0)) {
            bytes = fileSize;
        } else {
            bytes = static_cast<ByteCount>(product);  // truncated toward zero
            if (bytes > fileSize) {
                bytes = fileSize;
            } else if (bytes < 1) {
                // A product below one byte, such as 0.4, truncates to 0 and would divide by zero
                // later; the whole file becomes one part instead.
                bytes = fileSize;
                plan.unit = 0;
            }
        }
    }
    const long long count = PartsForSize(fileSize, bytes);
    if (count > kMaxParts) {
        // Returns before partSize and count are set, so a caller must test this flag first.
        plan.tooManyParts = true;
        return plan;
    }
    plan.partSize = bytes;
    plan.count = static_cast<int>(count);
    return plan;
}

}  // namespace fragmetto
