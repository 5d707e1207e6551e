// Sizes as the command line reads them (as split -b does, in every locale), the plan of parts of
// at most a size, and the size text of the plan.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <fragmetto/sizes.h>

namespace {

using fragmetto::ByteCount;
using fragmetto::SizeProblem;

// One row of the three suites below. A row that expects a problem carries 0 in bytes as a filler,
// which the test does not compare.
struct SizeCase {
    // Becomes the last part of the test's name, so googletest needs it to be letters, digits or
    // underscores and unique within its suite.
    const char* name;
    const char* text;
    ByteCount bytes;  // when there is no problem
    SizeProblem problem;
};

// The three suites share this fixture and its single test body, so a new case needs only a row,
// not code.
class ReadSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReadSizeTest, GivesTheBytesOrWhyNot)
{
    const SizeCase& c = GetParam();
    const fragmetto::SizeReading reading = fragmetto::ReadSize(c.text);
    // An EXPECT rather than an ASSERT: when a good size is wrongly refused, the run goes on and
    // reports the bytes as well.
    EXPECT_EQ(reading.problem, c.problem) << c.text;
    if (c.problem == SizeProblem::None) {
        EXPECT_EQ(reading.bytes, c.bytes) << c.text;
    }
}

constexpr SizeProblem kOk = SizeProblem::None;

// The larger rows follow from the unit: 700M is 700 * 1048576 = 734003200, and 2T is 2 * 1024^4 =
// 2199023255552, which needs more than 32 bits.
INSTANTIATE_TEST_SUITE_P(Units, ReadSizeTest,
                         ::testing::Values(
                             // A bare number, or B, is bytes.
                             SizeCase{"Bytes", "300", 300, kOk}, SizeCase{"BytesWithB", "300B", 300, kOk},
                             SizeCase{"OneByte", "1", 1, kOk}, SizeCase{"LeadingZeros", "007", 7, kOk},
                             // K, M, G, T and their iB forms are powers of 1024; k and m too, as coreutils reads them.
                             SizeCase{"K", "1K", 1024, kOk}, SizeCase{"LowerK", "1k", 1024, kOk},
                             SizeCase{"KiB", "1KiB", 1024, kOk}, SizeCase{"M", "700M", 734003200, kOk},
                             SizeCase{"LowerM", "1m", 1048576, kOk}, SizeCase{"MiB", "1MiB", 1048576, kOk},
                             SizeCase{"G", "1G", 1073741824, kOk}, SizeCase{"GiB", "1GiB", 1073741824, kOk},
                             SizeCase{"T", "2T", 2199023255552, kOk}, SizeCase{"TiB", "1TiB", 1099511627776, kOk},
                             // kB, KB, MB, GB, TB are powers of 1000.
                             SizeCase{"kB", "1kB", 1000, kOk}, SizeCase{"KB", "1KB", 1000, kOk},
                             SizeCase{"MB", "1MB", 1000000, kOk}, SizeCase{"GB", "1GB", 1000000000, kOk},
                             SizeCase{"TB", "1TB", 1000000000000, kOk}),
                         [](const ::testing::TestParamInfo<SizeCase>& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(Fractions, ReadSizeTest,
                         ::testing::Values(
                             // Exact bytes, a fraction of a byte dropped; a point or a comma whatever the locale.
                             SizeCase{"ADvd", "4.7GB", 4700000000, kOk},
                             SizeCase{"CommaInAnyLocale", "1,5GB", 1500000000, kOk},
                             SizeCase{"HalfAKibibyte", "0.5K", 512, kOk}, SizeCase{"CommaKibibytes", "1,5K", 1536, kOk},
                             SizeCase{"TruncatedToWholeBytes", "0.001M", 1048, kOk},
                             SizeCase{"ManyDecimals", "1.0000000000000000000001K", 1024, kOk},
                             SizeCase{"ExactBelowTheNextByte", "0.0009765625K", 1, kOk},  // 2^-10 K is one byte exactly
                             SizeCase{"JustBelowOneByte", "0.0009765624K", 0, SizeProblem::BelowOneByte},
                             SizeCase{"HalfAByte", "0.5", 0, SizeProblem::BelowOneByte},
                             SizeCase{"Blanks", " 2K\t", 2048, kOk}),
                         [](const ::testing::TestParamInfo<SizeCase>& row) { return std::string(row.param.name); });

// Form is judged before value: "-x" is NotASize while "-3" is NotPositive. A true zero is
// NotPositive, unlike 0.5 above, which is BelowOneByte. The upper limit is 2^63 - 1, accepted here
// beside its refused neighbour; 8388608T is 2^23 * 2^40 = 2^63, one byte too many, so the limit
// has to hold after the unit is applied.
INSTANTIATE_TEST_SUITE_P(
    Refused, ReadSizeTest,
    ::testing::Values(
        SizeCase{"Empty", "", 0, SizeProblem::NotASize}, SizeCase{"UnitAlone", "KB", 0, SizeProblem::NotASize},
        SizeCase{"Word", "duży", 0, SizeProblem::NotASize}, SizeCase{"Grouped", "1 000", 0, SizeProblem::NotASize},
        SizeCase{"BlankBeforeTheUnit", "1 K", 0, SizeProblem::NotASize},
        SizeCase{"Exponent", "1e3", 0, SizeProblem::NotASize},
        SizeCase{"TwoSeparators", "1.5.0K", 0, SizeProblem::NotASize},
        SizeCase{"NoDigitAfterThePoint", "1.K", 0, SizeProblem::NotASize},
        SizeCase{"NoDigitBeforeThePoint", ".5K", 0, SizeProblem::NotASize},
        SizeCase{"Plus", "+1K", 0, SizeProblem::NotASize},
        // split -b reads "b" as 512 bytes and refuses g, t and P: never other bytes than split.
        SizeCase{"LowerB", "1b", 0, SizeProblem::NotASize}, SizeCase{"LowerG", "1g", 0, SizeProblem::NotASize},
        SizeCase{"LowerT", "1t", 0, SizeProblem::NotASize}, SizeCase{"Peta", "1P", 0, SizeProblem::NotASize},
        SizeCase{"LowerBAfterTheLetter", "1Kb", 0, SizeProblem::NotASize},
        SizeCase{"LowerIb", "1Kib", 0, SizeProblem::NotASize}, SizeCase{"Zero", "0", 0, SizeProblem::NotPositive},
        SizeCase{"ZeroWithUnit", "0.0MB", 0, SizeProblem::NotPositive},
        SizeCase{"Negative", "-3", 0, SizeProblem::NotPositive},
        SizeCase{"NegativeNonsense", "-x", 0, SizeProblem::NotASize},
        SizeCase{"LargestByteCount", "9223372036854775807", 9223372036854775807, kOk},
        SizeCase{"AboveTheLargestByteCount", "9223372036854775808", 0, SizeProblem::TooLarge},
        SizeCase{"TooLargeByItsUnit", "8388608T", 0, SizeProblem::TooLarge},
        SizeCase{"ManyDigits", "123456789012345678901234567890", 0, SizeProblem::TooLarge}),
    [](const ::testing::TestParamInfo<SizeCase>& row) { return std::string(row.param.name); });

struct MaximumCase {
    const char* name;
    ByteCount fileSize;
    ByteCount largest;
    int count;  // 0: more than 999 parts
    // Not compared when count is 0. Otherwise it is the size asked, cut down to the file's size
    // when that is smaller: 5000 asked for a file of 1000 gives 1000.
    ByteCount partSize;
    // Parts of the size asked that the file would take, rounded up, even beyond the limit: 999001
    // bytes in parts of 1000 need 1000.
    long long needed;
    // The least part size that keeps the file within 999 parts, the file size over 999 rounded up:
    // 10000 / 999 is just above 10, so 11. It does not depend on the size asked.
    ByteCount smallest;
};

class PlanForMaximumSizeTest : public ::testing::TestWithParam<MaximumCase> {};

TEST_P(PlanForMaximumSizeTest, NeverExceedsTheSizeAsked)
{
    const MaximumCase& c = GetParam();
    const fragmetto::MaximumSizePlan plan = fragmetto::PlanForMaximumSize(c.fileSize, c.largest);
    EXPECT_EQ(plan.count, c.count);
    // These two are checked before the return below because they hold for a refused plan too.
    EXPECT_EQ(plan.needed, c.needed);
    EXPECT_EQ(plan.smallest, c.smallest);
    if (c.count == 0) return;
    EXPECT_EQ(plan.partSize, c.partSize);
    EXPECT_LE(plan.partSize, c.largest);
    // At least, not equal, since the last part may be shorter: 10 parts of 1024 hold 10240 bytes
    // for a file of 10000, leaving 784 for the last.
    EXPECT_GE(static_cast<ByteCount>(plan.count) * plan.partSize, c.fileSize) << "the parts hold the file";
}

// Exactly999, OneByteTooMany and TheSmallestThatFits belong together: one byte more than 999 *
// 1000 is refused with 1001 as the smallest size, and asking for 1001 then works. The last row
// checks that rounding up does not overflow at the largest file size.
INSTANTIATE_TEST_SUITE_P(Plans, PlanForMaximumSizeTest,
                         ::testing::Values(MaximumCase{"EvenParts", 10000, 1000, 10, 1000, 10, 11},
                                           MaximumCase{"LastPartTheRest", 10000, 1024, 10, 1024, 10, 11},
                                           MaximumCase{"LargerThanTheFile", 1000, 5000, 1, 1000, 1, 2},
                                           MaximumCase{"TheFileExactly", 1000, 1000, 1, 1000, 1, 2},
                                           MaximumCase{"Exactly999", 999000, 1000, 999, 1000, 999, 1000},
                                           MaximumCase{"OneByteTooMany", 999001, 1000, 0, 0, 1000, 1001},
                                           MaximumCase{"TheSmallestThatFits", 999001, 1001, 999, 1001, 999, 1001},
                                           MaximumCase{"AFileSmallerThan999Bytes", 10, 1, 10, 1, 10, 1},
                                           MaximumCase{"HalfOfADvdIn4KParts", 2350000000, 4096, 0, 0, 573731, 2352353},
                                           MaximumCase{"TheLargestFile", 9223372036854775807, 9223372036854775807, 1,
                                                       9223372036854775807, 1, 9232604641496273}),
                         [](const ::testing::TestParamInfo<MaximumCase>& row) { return std::string(row.param.name); });

// The decimal separator is an argument, so these expectations do not depend on the locale of the
// run.
TEST(BinarySizeTextTest, NamesTheUnitsOf1024AsSuch)
{
    EXPECT_EQ(fragmetto::BinarySizeText(0, ","), "0,00 B");
    // The unit changes at 1024 exactly, not at 1000, and plain bytes keep two decimals as well.
    EXPECT_EQ(fragmetto::BinarySizeText(1023, ","), "1023,00 B");
    EXPECT_EQ(fragmetto::BinarySizeText(1024, ","), "1,00 KiB");
    EXPECT_EQ(fragmetto::BinarySizeText(1536, "."), "1.50 KiB");
    EXPECT_EQ(fragmetto::BinarySizeText(734003200, ","), "700,00 MiB");
    // Rounded to the nearest hundredth, unlike the sizes read above: 4700000000 / 1024^3 is about
    // 4.377.
    EXPECT_EQ(fragmetto::BinarySizeText(4700000000, ","), "4,38 GiB");
    EXPECT_EQ(fragmetto::BinarySizeText(1099511627776, ","), "1,00 TiB");
    // One byte below 8 EiB, so rounding brings it up to 8,00.
    EXPECT_EQ(fragmetto::BinarySizeText(9223372036854775807, ","), "8,00 EiB");
    // A negative count gives an empty text, while zero has a text of its own.
    EXPECT_EQ(fragmetto::BinarySizeText(-1, ","), "");
}

}  // namespace
