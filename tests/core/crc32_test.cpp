#include "fragmetto/crc32.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "randombytes.h"

namespace fragmetto {
namespace {

TEST(Crc32Test, GivesTheCheckValueOfTheStandard)
{
    const std::string check = "123456789";
    EXPECT_EQ(Crc32(0, check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
}

// The folding code, where this processor has it, gives zlib's CRC at lengths around its block and
// its threshold, from unaligned addresses and continuing any CRC; so does a message given in
// pieces that the folding and zlib's code take by turns.
TEST(Crc32Test, FoldsAsZlibComputes)
{
    if (!detail::Crc32Folds()) GTEST_SKIP() << "this processor cannot fold CRC-32 in 512-bit registers";
    const auto data = RandomBytes((std::size_t{1} << 20) + 512, 11);
    const std::size_t lengths[] = {1023, 1024, 1025, 1279, 1280, 1281, 4096, 65536 + 255, std::size_t{1} << 20};
    const std::size_t offsets[] = {0, 1, 63, 100};
    const std::uint32_t starts[] = {0, 0xFFFFFFFFu, 0x12345678u};
    for (const std::size_t length : lengths)
        for (const std::size_t offset : offsets)
            for (const std::uint32_t start : starts)
                EXPECT_EQ(Crc32(start, data.data() + offset, length),
                          detail::Crc32Plain(start, data.data() + offset, length))
                    << length << " B from " << offset << ", continuing " << start;

    std::uint32_t pieces = 0;
    std::size_t at = 0;
    for (const std::size_t piece : {std::size_t{3000}, std::size_t{17}, std::size_t{70000}, std::size_t{1024}}) {
        pieces = Crc32(pieces, data.data() + at, piece);
        at += piece;
    }
    EXPECT_EQ(pieces, detail::Crc32Plain(0, data.data(), at));
}

}  // namespace
}  // namespace fragmetto
