#include <gtest/gtest.h>

#include <fragmetto/colours.h>

namespace fragmetto {
namespace {

TEST(RowColoursTest, AlternateColourWrapsEachByteOnItsOwn)
{
    EXPECT_EQ(AlternateRowColour(0x00E1FAC9), 0x00E8FFD0u);
    EXPECT_EQ(AlternateRowColour(0x00E1FAFA), 0x00E8FF01u);  // red 0xFA wraps to 0x01, green untouched
    EXPECT_EQ(AlternateRowColour(0x00FFFCFF), 0x00060106u);  // every byte wraps, no carries
    EXPECT_EQ(AlternateRowColour(0xFF000000), 0x00070507u);  // the top byte is dropped
}

TEST(RowColoursTest, BackgroundByIndexAndSelection)
{
    EXPECT_EQ(RowBackground(kPaleGreen, 0, false), 0x00E8FFD0u);
    EXPECT_EQ(RowBackground(kPaleGreen, 1, false), 0x00E1FAC9u);
    EXPECT_EQ(RowBackground(kPaleGreen, 2, false), 0x00E8FFD0u);
    EXPECT_EQ(RowBackground(kPaleGreen, 0, true), 0x00FFFFFFu);
    EXPECT_EQ(RowBackground(kPaleGreen, 1, true), 0x00F8F8F8u);
    EXPECT_EQ(RowBackground(kPaleGreen, 3, true), 0x00F8F8F8u);
}

}  // namespace
}  // namespace fragmetto
