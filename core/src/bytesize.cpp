/*
 * Turns byte counts into text and reads the sizes of regular files. FormatSize picks a unit by
 * thresholds at powers of 1024 and hands the scaled value to TwoDecimals, which rounds in
 * integers; with binary unit names set, BinarySizeText does the work instead. PlanNumber scales to
 * a unit the caller chooses. Unit names and decimal separator are process-wide settings, but the
 * formatting functions take the separator as an argument and do not read the stored one.
 */
#include "fragmetto/bytesize.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "fragmetto/sizes.h"

namespace fragmetto {
namespace {

constexpr std::array<const char*, kUnitCount> kUnitNames{"B", "KB", "MB", "GB"};

std::atomic<UnitNames> unitNames{UnitNames::Window};

std::string& Separator()
{
    static std::string separator = ".";
    return separator;
}

std::string Digits(unsigned __int128 value)
{
    // The largest 128-bit value has 39 digits, so 48 characters are enough. Digits are written
    // backwards from the end, since the lowest one comes out first.
    char buffer[48];
    char* end = buffer + sizeof buffer;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return std::string(p, end);
}

}  // namespace

const char* UnitName(int unit)
{
    return kUnitNames.at(static_cast<std::size_t>(unit));
}

ByteCount UnitFactor(int unit)
{
    return ByteCount{1} << (10 * unit);
}

int UnitFor(ByteCount bytes)
{
    if (bytes < 1024) return 0;
    if (bytes < 1048576) return 1;
    if (bytes < 1073741824) return 2;
    return 3;
}

const std::string& DecimalSeparator()
{
    return Separator();
}

void SetDecimalSeparator(std::string separator)
{
    Separator() = separator.empty() ? std::string(".") : std::move(separator);
}

std::string TwoDecimals(double value, std::string_view separator)
{
    if (!std::isfinite(value)) return std::string(value != value ? "nan" : "inf");
    std::string sign = std::signbit(value) && value != 0 ? "-" : "";
    value = std::fabs(value);

    // value = mantissa * 2^exponent exactly, with a 53-bit integer mantissa. Hundredths are then
    // rounded in integer arithmetic, so a value exactly halfway always rounds up.
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;

    if (exponent >= 0) {
        // A whole number: print its digits exactly.
        char buffer[400];
        // The largest finite double has 309 digits, which fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return sign + buffer + std::string(separator) + "00";
    }
    const int shift = -exponent;
    unsigned __int128 hundredths = 0;
    // mantissa * 100 stays below 2^60, so a shift above 120 leaves nothing to round and hundredths
    // stays 0; the limit also keeps the shifts within 128 bits. For 0.125 the mantissa is 2^52 and
    // shift is 55: (100 * 2^52 + 2^54) >> 55 is 13, shown as "0.13".
    if (shift <= 120) {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 100u;
        hundredths = (scaled + (static_cast<unsigned __int128>(1) << (shift - 1))) >> shift;
    }
    std::string decimals = Digits(hundredths % 100);
    if (decimals.size() < 2) decimals.insert(0, "0");
    // A value such as -0.001 rounds to zero and is shown as "0.00", without a sign.
    if (hundredths == 0) sign.clear();
    return sign + Digits(hundredths / 100) + std::string(separator) + decimals;
}

void SetUnitNames(UnitNames names) noexcept
{
    unitNames.store(names);
}

UnitNames CurrentUnitNames() noexcept
{
    return unitNames.load();
}

std::string FormatSize(ByteCount count, std::string_view separator)
{
    if (unitNames.load() == UnitNames::Binary) return BinarySizeText(count, separator);
    const double x = static_cast<double>(count);
    if (x < 0) return std::string();
    int unit = 3;
    if (x < 1024.0)
        unit = 0;
    else if (x < 1048576.0)
        unit = 1;
    else if (x < 1073741824.0)
        unit = 2;
    // The unit is settled before rounding: 1536 gives "1.50 KB", and 1048575 gives "1024.00 KB",
    // not "1.00 MB".
    return TwoDecimals(std::ldexp(x, -10 * unit), separator) + " " + UnitName(unit);
}

std::string ExactByteText(ByteCount count)
{
    return std::to_string(count) + " B";
}

std::string PlanNumber(ByteCount bytes, int unit, std::string_view separator)
{
    if (unit <= 0) return std::to_string(bytes);
    return TwoDecimals(std::ldexp(static_cast<double>(bytes), -10 * unit), separator);
}

ErrorOr<ByteCount> RegularFileSize(const std::string& path)
{
    const ErrorOr<struct stat> info = StatusOf(path);
    if (!info) return info.error();
    if (S_ISDIR(info->st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(info->st_mode)) return std::make_error_code(std::errc::invalid_argument);
    return static_cast<ByteCount>(info->st_size);
}

ByteCount FileSizeOf(const std::string& path)
{
    return RegularFileSize(path).value_or(0);
}

}  // namespace fragmetto
