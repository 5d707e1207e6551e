// Byte counts and the three forms in which the program shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fragmetto/system.h"

namespace fragmetto {

// Sizes of files, parts, totals and free space.
using ByteCount = std::int64_t;

// Units of a size: index 0..3 for "B", "KB", "MB", "GB"; unit i is worth 1024^i bytes.
inline constexpr int kUnitCount = 4;
const char* UnitName(int unit);
ByteCount UnitFactor(int unit);

// The largest unit whose factor does not exceed `bytes` (strict less-than tests: 1024 is "KB").
int UnitFor(ByteCount bytes);

// The user's decimal separator, read once at start-up; "." until then and when the locale gives
// none. Every number with decimals that the program writes or reads uses it.
const std::string& DecimalSeparator();
void SetDecimalSeparator(std::string separator);

// `value` with exactly two decimals, no digit grouping, halves rounded away from zero:
// 1.125 gives "1,13" where round-half-to-even formatting would give "1,12".
std::string TwoDecimals(double value, std::string_view separator = DecimalSeparator());

// The names FormatSize gives its units, for the whole process. The window's are B, KB, MB, GB
// for powers of 1024, as it was designed; the command line, where "MB" is read as 10^6 bytes,
// names the same values as they are: B, KiB, MiB, GiB, TiB (BinarySizeText, sizes.h). Chosen
// once at start-up; the window's until then.
enum class UnitNames { Window, Binary };
void SetUnitNames(UnitNames names) noexcept;
UnitNames CurrentUnitNames() noexcept;

// "1,50 KB": two decimals in the largest unit that fits the unrounded value, a blank, the unit.
// A negative count gives the empty text; there is no unit above "GB". Under UnitNames::Binary,
// BinarySizeText: "1,50 KiB".
std::string FormatSize(ByteCount count, std::string_view separator = DecimalSeparator());

// "1536 B": plain decimal digits, no grouping.
std::string ExactByteText(ByteCount count);

// The number of a plan edit box: plain digits in unit 0, otherwise the count divided by the
// unit's factor with two decimals and no unit behind it.
std::string PlanNumber(ByteCount bytes, int unit, std::string_view separator = DecimalSeparator());

// The size of an existing regular file (links followed), read from its metadata alone, or why
// there is none: the system's reason (a missing file: no_such_file_or_directory), is_a_directory
// for a folder, invalid_argument for anything else that is not a regular file (a FIFO, a device).
// Never throws.
ErrorOr<ByteCount> RegularFileSize(const std::string& path);

// The same with every failure counted as 0 bytes: RegularFileSize(path).value_or(0).
ByteCount FileSizeOf(const std::string& path);

}  // namespace fragmetto
