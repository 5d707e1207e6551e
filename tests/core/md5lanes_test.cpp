#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fragmetto/md5lanes.h"

namespace fragmetto::md5 {
namespace {

std::string Hex(const Hash& hash)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : hash) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

const std::byte* Bytes(const std::string& text)
{
    return reinterpret_cast<const std::byte*>(text.data());
}

std::vector<std::byte> RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::byte> bytes(size);
    for (std::byte& byte : bytes) byte = static_cast<std::byte>(random() & 0xFF);
    return bytes;
}

// The test suite of RFC 1321, and lengths around the block and the padding's edges.
TEST(Md5LanesTest, GivesTheHashesOfThePublishedSuite)
{
    const struct {
        std::string message;
        const char* hash;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Finish(State{}, Bytes(c.message), c.message.size())), c.hash) << '"' << c.message << '"';
        // The same message in every lane of a group, and in a group of its own.
        for (const std::size_t count : {std::size_t{1}, std::size_t{3}, kLanes, kLanes + 1}) {
            const std::vector<const std::byte*> data(count, Bytes(c.message));
            std::vector<Hash> hashes(count);
            HashMany(data.data(), count, c.message.size(), hashes.data());
            for (const Hash& hash : hashes) EXPECT_EQ(Hex(hash), c.hash) << count << " x \"" << c.message << '"';
        }
    }
}

// Different messages side by side: each lane gives what the message alone gives, whatever the
// number of lanes used (the vector code where the processor has it, the scalar code alone else).
TEST(Md5LanesTest, MessagesSideBySideHashAsAlone)
{
    for (const std::size_t size : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 65536u + 3u}) {
        for (const std::size_t count : {2u, 7u, 8u, 9u, 16u, 17u, 31u, 32u, 33u, 50u}) {
            std::vector<std::vector<std::byte>> messages;
            std::vector<const std::byte*> data;
            for (std::size_t i = 0; i < count; ++i) {
                messages.push_back(RandomBytes(size, static_cast<unsigned>(size * 31 + i)));
                data.push_back(messages.back().data());
            }
            std::vector<Hash> hashes(count);
            HashMany(data.data(), count, size, hashes.data());
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(Hex(hashes[i]), Hex(Finish(State{}, data[i], size)))
                    << size << " B, lane " << i << " of " << count;
        }
    }
}

// Streams continued block by block side by side, from states that differ, end as when hashed
// whole: how the files of a recovery set are hashed as they are read.
TEST(Md5LanesTest, StreamsContinuedSideBySideEndAsWhole)
{
    const std::size_t count = 5;
    const std::size_t size = 10 * kBlock + 17;
    std::vector<std::vector<std::byte>> messages;
    for (std::size_t i = 0; i < count; ++i) messages.push_back(RandomBytes(size, static_cast<unsigned>(i + 100)));
    std::vector<State> states(count);
    std::vector<State*> pointers;
    for (State& state : states) pointers.push_back(&state);
    // Lane i starts i blocks ahead, then all go on together.
    for (std::size_t i = 0; i < count; ++i) Blocks(states[i], messages[i].data(), i);
    std::vector<const std::byte*> data;
    for (std::size_t i = 0; i < count; ++i) data.push_back(messages[i].data() + i * kBlock);
    BlocksSideBySide(pointers.data(), data.data(), count, 5);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t done = (i + 5) * kBlock;
        EXPECT_EQ(states[i].bytes, done);
        EXPECT_EQ(Hex(Finish(states[i], messages[i].data() + done, size - done)),
                  Hex(Finish(State{}, messages[i].data(), size)))
            << "lane " << i;
    }
}

#if defined(__x86_64__)
// Each vector code this processor has gives what the scalar code gives, block by block.
TEST(Md5LanesTest, EveryVectorCodeHashesAsTheScalarCode)
{
    const std::size_t blocks = 33;
    std::vector<std::vector<std::byte>> messages;
    std::vector<const std::byte*> data;
    for (std::size_t i = 0; i < kLanes; ++i) {
        messages.push_back(RandomBytes(blocks * kBlock, static_cast<unsigned>(7 + i)));
        data.push_back(messages.back().data());
    }
    bool ran = false;
    for (const detail::VectorCode& code : detail::VectorCodes()) {
        ran = true;
        std::vector<State> states(code.lanes);
        std::vector<State*> pointers;
        for (State& state : states) pointers.push_back(&state);
        code.blocks(pointers.data(), data.data(), blocks);
        for (std::size_t i = 0; i < code.lanes; ++i) {
            State alone;
            Blocks(alone, data[i], blocks);
            EXPECT_EQ(Hex(Finish(states[i], nullptr, 0)), Hex(Finish(alone, nullptr, 0)))
                << code.name << " in " << code.lanes << " lanes, lane " << i;
        }
    }
    if (!ran) GTEST_SKIP() << "this processor has no vector code for MD5";
}
#endif

}  // namespace
}  // namespace fragmetto::md5
