// The arithmetic of a split plan: the number of parts and the size of every part but the last.
#pragma once

#include <optional>
#include <string_view>

#include "fragmetto/bytesize.h"

namespace fragmetto {

inline constexpr int kMaxParts = 999;

// A number typed into the part-size box: optional blanks, an optional sign, decimal digits with
// at most one decimal separator (exactly `separator`, the locale's) among them, an optional
// exponent ("E" or "e", an optional sign, digits) and optional blanks. Anything else, the other
// decimal mark and digit grouping included, and a number beyond the range of a double, is none.
std::optional<double> ReadPlanNumber(std::string_view text, std::string_view separator = DecimalSeparator());

// A count typed into the parts box: a whole decimal number from 1 to 999, digits only.
std::optional<int> ReadPartCount(std::string_view text);

// The part size of a plan by count: `fileSize` divided by `count`, rounded up.
ByteCount PartSizeForCount(ByteCount fileSize, int count);

// The number of parts of `partSize` that cover `fileSize`: the quotient rounded up.
long long PartsForSize(ByteCount fileSize, ByteCount partSize);

// The outcome of a plan by size.
struct SizePlan {
    bool tooManyParts = false;  // more than 999 parts: plan 999 parts by count instead
    ByteCount partSize = 0;     // otherwise: the size of every part but the last
    int count = 0;              //            the number of parts, 1 to 999
    int unit = 0;               //            the unit to select (kept unless the entry fell back)
};

// Plans parts of `value` (the entry as read; none when it is not a number) times the factor of
// `unit` bytes for a file of `fileSize` bytes (at least 1). An entry that is not a number, is
// 0 or less, or is worth less than one byte plans one part of the whole file in unit "B"; an
// entry larger than the file plans one part and keeps the unit.
SizePlan PlanForSize(ByteCount fileSize, std::optional<double> value, int unit);

}  // namespace fragmetto
