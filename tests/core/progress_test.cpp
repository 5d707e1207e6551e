#include <gtest/gtest.h>

#include <fragmetto/progress.h>

namespace fragmetto {

// The scale's own state, which only the tests look at.
struct ProgressScaleState {
    static float Factor(const ProgressScale& scale) { return scale.factor_; }
    static float Scaled(const ProgressScale& scale) { return scale.scaled_; }
};

namespace {

TEST(ProgressScaleTest, RangeAndFactor)
{
    struct Case {
        ByteCount needed;
        std::int32_t max;
        float factor;
    };
    const Case cases[] = {
        {0, 0, 1.0f},
        {100, 100, 1.0f},
        {2147483647, 2147483647, 1.0f},
        {2147483648LL, 2147483647, 1.0f},
        {4294967296LL, 2147483647, 0.5f},
        {1099511627776LL, 2147483647, 1.0f / 512},
    };
    for (const Case& c : cases) {
        ProgressScale scale;
        scale.Begin(c.needed);
        EXPECT_EQ(scale.max(), c.max) << c.needed;
        EXPECT_EQ(ProgressScaleState::Factor(scale), c.factor) << c.needed;
        EXPECT_EQ(ProgressScaleState::Scaled(scale), 0.0f) << c.needed;
    }
}

TEST(ProgressScaleTest, FourGibibytesAfter64Blocks)
{
    ProgressScale scale;
    scale.Begin(4294967296LL);
    std::int32_t position = 0;
    for (int block = 0; block < 64; ++block) position = scale.Advance(16384);
    EXPECT_EQ(position, 524288);
}

TEST(ProgressScaleTest, NeverAboveMaxNeverNegative)
{
    // 2^31 bytes: the last blocks bring Scaled to 2^31, one above Max.
    ProgressScale scale;
    scale.Begin(2147483648LL);
    std::int32_t position = 0;
    for (int block = 0; block < 131072; ++block) {
        position = scale.Advance(16384);
        ASSERT_GE(position, 0);
        ASSERT_LE(position, scale.max());
    }
    EXPECT_EQ(ProgressScaleState::Scaled(scale), 2147483648.0f);
    EXPECT_EQ(position, 2147483647);
    // More bytes than planned (a grown source) keep the bar at Max.
    EXPECT_EQ(scale.Advance(16384), 2147483647);
    // A step after the bar reached Max stays at Max.
    EXPECT_EQ(scale.Step(position), 2147483647);
}

TEST(ProgressScaleTest, ZeroNeedsStayAtZero)
{
    ProgressScale scale;
    scale.Begin(0);
    EXPECT_EQ(scale.Advance(0), 0);
    EXPECT_EQ(scale.Advance(4096), 0);
    EXPECT_EQ(scale.Step(0), 0);
}

TEST(ProgressScaleTest, StepMovesOneUnitAndLeavesScaled)
{
    ProgressScale scale;
    scale.Begin(100);
    EXPECT_EQ(scale.Advance(10), 10);
    EXPECT_EQ(scale.Step(10), 11);
    EXPECT_EQ(ProgressScaleState::Scaled(scale), 10.0f);
    EXPECT_EQ(scale.Advance(0), 10);  // the next block sets the position from Scaled again
    EXPECT_EQ(scale.Step(100), 100);
}

// What the bar and the command line show of a run beside its percentage.
TEST(RateTextTest, SpeedAndTimeLeftAsTheProgramWritesThem)
{
    const std::vector<std::pair<std::int64_t, std::string>> durations{
        {0, "0 s"},           {59, "59 s"},         {60, "1 min 00 s"},    {185, "3 min 05 s"}, {3599, "59 min 59 s"},
        {3600, "1 h 00 min"}, {3720, "1 h 02 min"}, {90061, "25 h 01 min"}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(DurationText(seconds), text) << seconds;

    const std::string separator = DecimalSeparator();
    SetDecimalSeparator(",");
    EXPECT_EQ(RateText(188743680, 1073741824, 1.0), "180,00 MB/s  ·  zostało 5 s");  // 4.69 s, rounded up
    EXPECT_EQ(RateText(1024, 1024, 1.0), "1,00 KB/s  ·  zostało 0 s");
    EXPECT_EQ(RateText(2000, 1000, 1.0), "1,95 KB/s  ·  zostało 0 s") << "a source that grew";
    EXPECT_EQ(RateText(0, 1000, 1.0), "") << "nothing copied yet";
    EXPECT_EQ(RateText(100, 1000, 0.0), "") << "no time yet";
    SetDecimalSeparator(separator);

    EXPECT_EQ(Percent(50000, 400000), 12);
    EXPECT_EQ(Percent(2147483647, 2147483647), 100);
    EXPECT_EQ(Percent(0, 0), 0);
}

}  // namespace
}  // namespace fragmetto
