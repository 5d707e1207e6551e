// Sizes as the command line reads and shows them: the way coreutils (split -b, head -c) reads
// a size, where "M" and "MiB" are 2^20 bytes and "MB" is 10^6, whatever the locale. The window
// keeps its own units (bytesize.h: B, KB, MB, GB, all powers of 1024).
#pragma once

#include <string>
#include <string_view>

#include "fragmetto/bytesize.h"

namespace fragmetto {

// Why a size entry cannot be used.
enum class SizeProblem {
    None,
    NotASize,      // not a number with a known unit
    NotPositive,   // 0, or a number with a minus sign
    BelowOneByte,  // a positive number worth less than one byte ("0.5", "0.0001K")
    TooLarge,      // beyond the largest byte count
};

struct SizeReading {
    ByteCount bytes = 0;  // at least 1 when there is no problem
    SizeProblem problem = SizeProblem::None;
};

// Reads a size: optional blanks, decimal digits with an optional fraction (after "." or ",", in
// every locale), an optional unit straight after the number, optional blanks.
//   none or "B"                      bytes
//   "K", "M", "G", "T" (and "k", "m")   powers of 1024, as are "KiB", "MiB", "GiB", "TiB"
//   "kB", "KB", "MB", "GB", "TB"     powers of 1000
// The bytes are exact, a fraction of a byte dropped: "4.7GB" is 4700000000 bytes, "1,5K" 1536.
// Grouping, exponents, signs and other units are not sizes. (Names that stand for a size, such
// as those of media, would be looked up here before the number is read.)
SizeReading ReadSize(std::string_view text);

// A split by a largest part size: parts 1 to count - 1 of `partSize` bytes, the last the rest.
struct MaximumSizePlan {
    int count = 0;           // the number of parts, 1 to 999; 0 when they would be more
    ByteCount partSize = 0;  // `largest`, or the file's size when that is smaller
    long long needed = 0;    // the number of parts `largest` needs, even above 999
    ByteCount smallest = 0;  // the smallest part size that needs at most 999 parts
};

// Plans parts of at most `largest` bytes (at least 1) for a file of `fileSize` bytes (at least
// 1), with the arithmetic of the splitting tab: the count is the file's size divided by the part
// size, rounded up; a part size above the file's size gives one part of the whole file.
MaximumSizePlan PlanForMaximumSize(ByteCount fileSize, ByteCount largest);

// "1,50 KiB": two decimals (the locale's separator) in the largest of B, KiB, MiB, GiB, TiB,
// PiB, EiB that does not exceed the count; units that cannot be mistaken for the powers of
// 1000 that "KB" and "MB" are on the command line. A negative count gives the empty text.
std::string BinarySizeText(ByteCount count, std::string_view separator = DecimalSeparator());

}  // namespace fragmetto
