/*
 * Checks how byte counts turn into the text shown to the user, and how the sizes of files are
 * read. One table drives FormatSize with both separators, and the tests after it cover the pieces:
 * rounding to two decimals, the choice of unit and the number without its unit. The separator and
 * the unit names are settings that outlive a call, so a test that changes one puts it back for the
 * tests that follow. The last tests create files in a temporary folder and compare the reported
 * sizes, or the reasons for having none.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <fragmetto/bytesize.h>

#include "tempfolder.h"

namespace fragmetto {
namespace {

struct SizeCase {
    ByteCount count;
    const char* comma;  // as shown where the decimal separator is a comma
};

class FormatSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatSizeTest, CommaAndPointDifferOnlyInTheSeparator)
{
    const SizeCase c = GetParam();
    EXPECT_EQ(FormatSize(c.count, ","), c.comma);
    // The point form is derived from the comma form, so a row with "1,50 KB" also demands "1.50
    // KB" and the two expectations cannot drift apart.
    std::string point = c.comma;
    for (char& ch : point)
        if (ch == ',') ch = '.';
    EXPECT_EQ(FormatSize(c.count, "."), point);
}

// Rows sit on both sides of each unit limit. The unit is picked before rounding, so 1048575 stays
// in KB although 1023.999 rounds to 1024,00. INT64_MAX / 2^30 is just under 2^33, which gives
// 8589934592,00 GB. A negative count gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    DisplayTable, FormatSizeTest,
    ::testing::Values(SizeCase{0, "0,00 B"}, SizeCase{1023, "1023,00 B"}, SizeCase{1024, "1,00 KB"},
                      SizeCase{1152, "1,13 KB"},  // exactly halfway: rounds up
                      SizeCase{1664, "1,63 KB"},  // exactly halfway: rounds up
                      SizeCase{1536, "1,50 KB"}, SizeCase{1048575, "1024,00 KB"}, SizeCase{1048576, "1,00 MB"},
                      SizeCase{1073741823, "1024,00 MB"}, SizeCase{1073741824, "1,00 GB"},
                      SizeCase{5000000000, "4,66 GB"}, SizeCase{1099511627776, "1024,00 GB"},  // no unit above GB
                      SizeCase{-1, ""}, SizeCase{INT64_MIN, ""}, SizeCase{INT64_MAX, "8589934592,00 GB"}),
    // "1152_bytes", "minus_1_bytes"
    [](const ::testing::TestParamInfo<SizeCase>& row) {
        const ByteCount count = row.param.count;
        // Negating INT64_MIN as a signed value would overflow, so the magnitude is taken in
        // unsigned arithmetic: 0 - 2^63 wraps to 2^63, giving "minus_9223372036854775808_bytes". A
        // word replaces the sign because a test name may not contain a minus.
        return (count < 0 ? "minus_" + std::to_string(0 - static_cast<unsigned long long>(count))
                          : std::to_string(count)) +
               "_bytes";
    });

TEST(TwoDecimalsTest, RoundsHalvesAwayFromZeroAndNeverGroups)
{
    // 1.125 and 1.625 are exact in binary, so these are true ties; rounding ties to the even digit
    // would give 1,12 and 1,62.
    EXPECT_EQ(TwoDecimals(1.125, ","), "1,13");
    EXPECT_EQ(TwoDecimals(1.625, ","), "1,63");
    EXPECT_EQ(TwoDecimals(0.005, "."), "0.01");  // 0.005 is stored a hair above the half
    EXPECT_EQ(TwoDecimals(2.675, "."), "2.67");  // 2.675 is stored a hair below the half
    EXPECT_EQ(TwoDecimals(0.125, "."), "0.13");
    // The rule holds for negative values too: rounding ties upwards would give -1.12.
    EXPECT_EQ(TwoDecimals(-1.125, "."), "-1.13");
    EXPECT_EQ(TwoDecimals(0.0, "."), "0.00");
    EXPECT_EQ(TwoDecimals(1234567.0, ","), "1234567,00");
    EXPECT_EQ(TwoDecimals(953.67431640625, ","), "953,67");
    EXPECT_EQ(TwoDecimals(1e-30, "."), "0.00");
}

TEST(PlanNumberTest, PlainDigitsInBytesTwoDecimalsOtherwise)
{
    EXPECT_EQ(PlanNumber(1002, 0, ","), "1002");
    EXPECT_EQ(PlanNumber(1536, 1, ","), "1,50");
    EXPECT_EQ(PlanNumber(1000000000, 2, ","), "953,67");
    // The unit is the caller's choice and is not adjusted to the count: 1000 / 1024 is 0.977,
    // shown as 0,98, although 1000 lies below the first limit.
    EXPECT_EQ(PlanNumber(1000, 1, ","), "0,98");
    EXPECT_EQ(PlanNumber(1573741824, 3, "."), "1.47");
    EXPECT_EQ(ExactByteText(1536), "1536 B");
    EXPECT_EQ(ExactByteText(0), "0 B");
    EXPECT_EQ(ExactByteText(-5), "-5 B");
}

TEST(UnitForTest, StrictLessThanTests)
{
    // The result is the power of 1024 that PlanNumber takes as its second argument. It stops at 3,
    // so INT64_MAX is still counted in units of 2^30.
    EXPECT_EQ(UnitFor(0), 0);
    EXPECT_EQ(UnitFor(1023), 0);
    EXPECT_EQ(UnitFor(1024), 1);
    EXPECT_EQ(UnitFor(1048575), 1);
    EXPECT_EQ(UnitFor(1048576), 2);
    EXPECT_EQ(UnitFor(1073741823), 2);
    EXPECT_EQ(UnitFor(1073741824), 3);
    EXPECT_EQ(UnitFor(INT64_MAX), 3);
}

TEST(DecimalSeparatorTest, DefaultsToPointAndFollowsTheSetting)
{
    // Whatever ran before may have left another value, so it is read and restored instead of being
    // assumed to be the point.
    const std::string saved = DecimalSeparator();
    // An empty setting falls back to the point; it does not remove the separator.
    SetDecimalSeparator("");
    EXPECT_EQ(DecimalSeparator(), ".");
    SetDecimalSeparator(",");
    EXPECT_EQ(FormatSize(1536), "1,50 KB");
    SetDecimalSeparator(saved);
}

// The command line names the same binary values as they are; the window's names stay until a
// program chooses otherwise.
TEST(UnitNamesTest, BinaryNamesGiveTheSameValuesNamedAsPowersOf1024)
{
    // Depends on the tests run earlier in the same process having left the names at Window, which
    // is why the switch back below matters.
    EXPECT_EQ(CurrentUnitNames(), UnitNames::Window);
    SetUnitNames(UnitNames::Binary);
    EXPECT_EQ(FormatSize(1023, "."), "1023.00 B");
    EXPECT_EQ(FormatSize(1536, "."), "1.50 KiB");
    EXPECT_EQ(FormatSize(1048576, ","), "1,00 MiB");
    // 4294967295 is one byte short of 2^32, so the quotient is just under 4 and rounds up to 4.00
    // under either naming.
    EXPECT_EQ(FormatSize(4294967295, "."), "4.00 GiB");
    EXPECT_EQ(FormatSize(ByteCount{5} << 40, "."), "5.00 TiB");  // the window's names stop at GB
    EXPECT_EQ(FormatSize(-1, "."), "");
    SetUnitNames(UnitNames::Window);
    EXPECT_EQ(FormatSize(4294967295, "."), "4.00 GB");
}

class FileSizeOfTest : public ::testing::Test {
protected:
    TempFolder folder_;

    std::string Sparse(const char* name, ByteCount size)
    {
        const std::string path = folder_.Path(name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // EXPECT and not ASSERT: the fatal macros return without a value, which does not compile
        // in a function that returns a string.
        EXPECT_GE(fd, 0);
        // Extending a file with ftruncate writes no data, so on a file system that supports holes
        // even 5000000000 bytes cost almost no disk space.
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    }
};

TEST_F(FileSizeOfTest, FailuresAreZero)
{
    // A failure and an empty file look alike here; RegularFileSize is the call that tells them
    // apart.
    EXPECT_EQ(FileSizeOf(folder_.Path("missing")), 0);
    EXPECT_EQ(FileSizeOf(folder_.path()), 0);  // a folder
    EXPECT_EQ(FileSizeOf(""), 0);
    EXPECT_EQ(FileSizeOf(folder_.Write("empty", "")), 0);
    EXPECT_EQ(FileSizeOf("/dev/null"), 0);  // not a regular file
}

TEST_F(FileSizeOfTest, RegularFileSizeTellsWhyThereIsNone)
{
    struct Case {
        std::string path;
        std::errc reason;
    };
    const std::string file = folder_.Write("file", "abc");
    // The last row uses a regular file as if it were a folder on the path, which the system
    // reports as ENOTDIR and not as a missing file.
    for (const Case& c :
         {Case{folder_.Path("missing"), std::errc::no_such_file_or_directory},
          Case{"", std::errc::no_such_file_or_directory}, Case{folder_.path(), std::errc::is_a_directory},
          Case{"/dev/null", std::errc::invalid_argument}, Case{file + "/x", std::errc::not_a_directory}}) {
        const ErrorOr<ByteCount> size = RegularFileSize(c.path);
        ASSERT_FALSE(size) << c.path;
        EXPECT_EQ(size.error(), c.reason) << c.path;
    }
    EXPECT_EQ(*RegularFileSize(file), 3);
    EXPECT_EQ(*RegularFileSize(folder_.Write("empty", "")), 0) << "an empty file is a size, not a failure";
}

TEST_F(FileSizeOfTest, FullSixtyFourBitSizesFromMetadata)
{
    EXPECT_EQ(FileSizeOf(folder_.Write("three", "abc")), 3);
    // The low 32 bits are all set, so a signed 32-bit size would read as -1. The next size,
    // 5000000000, would lose its high word and come out as 705032704.
    EXPECT_EQ(FileSizeOf(Sparse("low-word-all-ones", 4294967295LL)), 4294967295LL);
    EXPECT_EQ(FileSizeOf(Sparse("over-4-gib", 5000000000LL)), 5000000000LL);
    // A link to a file reports the file's size.
    std::filesystem::create_symlink(folder_.Path("three"), folder_.Path("link"));
    EXPECT_EQ(FileSizeOf(folder_.Path("link")), 3);
}

}  // namespace
}  // namespace fragmetto
