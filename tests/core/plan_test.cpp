/*
 * Checks the arithmetic behind a split plan, from typed text to part size and count.
 * ReadPlanNumber and ReadPartCount turn text into a value or into nothing. PartSizeForCount
 * derives the size from a wanted count, and PlanForSize the count from a wanted size, falling back
 * to one part of the whole file or reporting too many parts. No file is touched.
 */
#include <gtest/gtest.h>

#include <optional>

#include <fragmetto/plan.h>

namespace fragmetto {
namespace {

TEST(ReadPlanNumberTest, AcceptsTheLocaleSeparatorOnly)
{
    struct Case {
        const char* text;
        const char* separator;
        std::optional<double> value;
    };
    // Only the given separator is a decimal sign, and grouping is refused with either character.
    // Spaces around the number are dropped, but a tab is not.
    const Case cases[] = {
        {"1,5", ",", 1.5},
        {"1.5", ",", std::nullopt},
        {"1.5", ".", 1.5},
        {"1,5", ".", std::nullopt},
        {"  12  ", ",", 12.0},
        {"+3", ",", 3.0},
        {"-3", ",", -3.0},
        {"1e3", ",", 1000.0},
        {"1,5E+2", ",", 150.0},
        {"2e-1", ",", 0.2},
        {",5", ",", 0.5},
        {"5,", ",", 5.0},
        {"0", ",", 0.0},
        {"", ",", std::nullopt},
        {" ", ",", std::nullopt},
        {",", ",", std::nullopt},
        {"1 000", ",", std::nullopt},
        {"1,000,5", ",", std::nullopt},
        {"1.000,5", ",", std::nullopt},
        {"abc", ",", std::nullopt},
        {"12kB", ",", std::nullopt},
        {"1e", ",", std::nullopt},
        {"e5", ",", std::nullopt},
        {"--1", ",", std::nullopt},
        {"1e400", ",", std::nullopt},
        {"inf", ",", std::nullopt},
        {"nan", ",", std::nullopt},
        {"0x10", ",", std::nullopt},
        {"\t1", ",", std::nullopt},
    };
    // The doubles are compared exactly, so "2e-1" must give the very same value as the literal
    // 0.2.
    for (const Case& c : cases) EXPECT_EQ(ReadPlanNumber(c.text, c.separator), c.value) << '"' << c.text << '"';
    // Underflow is a number too small to matter: worth less than a byte.
    ASSERT_TRUE(ReadPlanNumber("1e-400", ",").has_value());
    // An underflow is read as zero, while an overflow such as 1e400 gives no value.
    EXPECT_EQ(*ReadPlanNumber("1e-400", ","), 0.0);
}

TEST(ReadPartCountTest, WholeNumbersFromOneTo999)
{
    EXPECT_EQ(ReadPartCount("1"), 1);
    EXPECT_EQ(ReadPartCount("999"), 999);
    // The range applies to the value and not to the number of digits, so leading zeros are
    // allowed.
    EXPECT_EQ(ReadPartCount("007"), 7);
    EXPECT_EQ(ReadPartCount("0"), std::nullopt);
    EXPECT_EQ(ReadPartCount("1000"), std::nullopt);
    EXPECT_EQ(ReadPartCount("abc"), std::nullopt);
    EXPECT_EQ(ReadPartCount(""), std::nullopt);
    EXPECT_EQ(ReadPartCount("-5"), std::nullopt);
    EXPECT_EQ(ReadPartCount("5.0"), std::nullopt);
    // Fourteen digits do not fit 32 bits; the text must be refused and not wrapped into the range.
    EXPECT_EQ(ReadPartCount("99999999999999"), std::nullopt);
}

TEST(PartSizeForCountTest, RoundsUp)
{
    EXPECT_EQ(PartSizeForCount(1536, 1), 1536);
    EXPECT_EQ(PartSizeForCount(10, 3), 4);
    // Rounding up can leave fewer parts than asked for: at 2 bytes each, five parts already hold
    // all 10 bytes.
    EXPECT_EQ(PartSizeForCount(10, 6), 2);
    EXPECT_EQ(PartSizeForCount(3000000000LL, 3), 1000000000);
    EXPECT_EQ(PartSizeForCount(1000000, 999), 1002);
    EXPECT_EQ(PartSizeForCount(999001, 999), 1001);
    EXPECT_EQ(PartSizeForCount(5000, 999), 6);
    EXPECT_EQ(PartSizeForCount(1, 999), 1);
    // INT64_MAX is odd, so its half is rounded up. The usual (size + count - 1) / count would
    // overflow here.
    EXPECT_EQ(PartSizeForCount(INT64_MAX, 2), INT64_MAX / 2 + 1);
}

TEST(PlanForSizeTest, Table)
{
    struct Case {
        const char* what;
        ByteCount file;
        std::optional<double> value;
        int unit;
        SizePlan expected;
    };
    // The size is cut to whole bytes before the count is taken: 1.43 MB is 1499463.68 bytes, cut
    // to 1499463, and two such parts leave 1076 bytes of 3000002 for a third. A usable entry above
    // the file's size gives one part and keeps its unit; an unusable one goes back to unit 0.
    const Case cases[] = {
        {"1 KB parts of 10000 bytes", 10000, 1.0, 1, {false, 1024, 10, 1}},
        {"an entry larger than the file keeps its unit", 1000, 5.0, 1, {false, 1000, 1, 1}},
        {"5000 parts are too many", 5000, 1.0, 0, {true, 0, 0, 0}},
        {"1000 parts of 1000 bytes are too many", 999001, 1000.0, 0, {true, 0, 0, 0}},
        {"exactly 999 parts", 999000, 1000.0, 0, {false, 1000, 999, 0}},
        {"not a number", 5000, std::nullopt, 2, {false, 5000, 1, 0}},
        {"zero", 5000, 0.0, 0, {false, 5000, 1, 0}},
        {"negative", 5000, -3.0, 1, {false, 5000, 1, 0}},
        {"worth less than a byte", 5000, 0.5, 0, {false, 5000, 1, 0}},
        {"1,50 MB", 3000000, 1.5, 2, {false, 1572864, 2, 2}},
        {"1,43 MB is 1499463 bytes", 3000002, 1.43, 2, {false, 1499463, 3, 2}},
        {"beyond any byte count", 5000, 1e300, 3, {false, 5000, 1, 3}},
        {"no unit selected counts as B", 100, 10.0, -1, {false, 10, 10, 0}},
        {"truncated toward zero", 100, 10.9, 0, {false, 10, 10, 0}},
    };
    for (const Case& c : cases) {
        const SizePlan plan = PlanForSize(c.file, c.value, c.unit);
        EXPECT_EQ(plan.tooManyParts, c.expected.tooManyParts) << c.what;
        // The other fields count only for a plan that can be used; the zeros in the refusing rows
        // are not compared.
        if (c.expected.tooManyParts) continue;
        EXPECT_EQ(plan.partSize, c.expected.partSize) << c.what;
        EXPECT_EQ(plan.count, c.expected.count) << c.what;
        EXPECT_EQ(plan.unit, c.expected.unit) << c.what;
    }
}

TEST(PlanForSizeTest, HugeFilesKeepExactSizes)
{
    // A fallback plans exactly the whole file, also where a double cannot hold the count.
    const ByteCount huge = (ByteCount{1} << 53) + 1;
    // 2^53 + 1 is the first positive whole number a double cannot hold. A fallback computed
    // through double would give 2^53 and leave the last byte out.
    const SizePlan plan = PlanForSize(huge, std::nullopt, 0);
    EXPECT_EQ(plan.partSize, huge);
    EXPECT_EQ(plan.count, 1);
}

}  // namespace
}  // namespace fragmetto
