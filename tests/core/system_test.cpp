#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <fragmetto/errors.h>
#include <fragmetto/paths.h>
#include <fragmetto/system.h>

#include "tempfolder.h"

namespace fragmetto {
namespace {

TEST(PathPartsTest, FolderForCallsAndJoinPath)
{
    EXPECT_EQ(FolderForCalls("/dane/film.avi"), "/dane");
    EXPECT_EQ(FolderForCalls("/film.avi"), "/");
    EXPECT_EQ(FolderForCalls("film.avi"), ".");
    EXPECT_EQ(FolderForCalls("/dane/"), "/dane");
    EXPECT_EQ(JoinPath("/dane", "film.avi"), "/dane/film.avi");
    EXPECT_EQ(JoinPath("/dane/", "film.avi"), "/dane/film.avi");
    EXPECT_EQ(JoinPath("/", "film.avi"), "/film.avi");
    EXPECT_EQ(JoinPath("", "film.avi"), "/film.avi");
}

TEST(UniqueFdTest, ClosesItselfAndHandsOver)
{
    TempFolder folder;
    const std::string file = folder.Write("f", "x");
    int raw = -1;
    {
        UniqueFd fd = OpenFile(file, O_RDONLY);
        ASSERT_TRUE(fd);
        raw = fd.get();
        EXPECT_NE(::fcntl(raw, F_GETFD) & FD_CLOEXEC, 0) << "never inherited by the programs we start";
        UniqueFd moved = std::move(fd);
        EXPECT_FALSE(fd);
        EXPECT_EQ(moved.get(), raw);
    }
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1) << "closed at the end of its scope";
    UniqueFd missing = OpenFile(folder.Path("missing"), O_RDONLY);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.Close());
}

TEST(WriteAllTest, WritesEveryByteOrTellsWhy)
{
    TempFolder folder;
    UniqueFd fd = OpenFile(folder.Path("out"), O_RDWR | O_CREAT, 0600);
    ASSERT_TRUE(fd);
    EXPECT_FALSE(WriteAll(fd.get(), "hello "));
    EXPECT_FALSE(WriteAllAt(fd.get(), "world", 6));
    EXPECT_FALSE(WriteAllAt(fd.get(), "W", 6));
    EXPECT_FALSE(fd.Close());
    EXPECT_EQ(TempFolder::Read(folder.Path("out")), "hello World");

    const UniqueFd full = OpenFile("/dev/full", O_WRONLY);
    if (full) {
        EXPECT_EQ(WriteAll(full.get(), "x"), std::errc::no_space_on_device);
    }
    const UniqueFd readOnly = OpenFile(folder.Path("out"), O_RDONLY);
    EXPECT_EQ(WriteAllAt(readOnly.get(), "x", 0), std::errc::bad_file_descriptor);
}

TEST(PageBufferTest, StartsOnAPage)
{
    const PageBuffer buffer(12345);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 4096, 0u);
    EXPECT_EQ(buffer.size(), 12345u);
}

TEST(ReadSmallFileTest, ReadsWithinTheCapAndRefusesTheRest)
{
    TempFolder folder;
    EXPECT_EQ(ReadSmallFile(folder.Write("ten", "0123456789"), 10), "0123456789");
    EXPECT_EQ(ReadSmallFile(folder.Write("empty", ""), 10), "");
    EXPECT_EQ(ReadSmallFile(folder.Path("missing"), 10), std::nullopt);
    ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.Path("sub"));
    struct Case {
        std::string path;
        std::errc reason;
    };
    for (const Case& c : {Case{folder.Write("eleven", "0123456789A"), std::errc::file_too_large},
                          Case{folder.Path("sub"), std::errc::is_a_directory}}) {
        try {
            (void)ReadSmallFile(c.path, 10);
            ADD_FAILURE() << c.path;
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), c.reason) << c.path;
            EXPECT_EQ(e.path(), c.path);
        }
    }
    EXPECT_THROW((void)ReadSmallFile(folder.Path("fifo"), 10), Refusal) << "a FIFO is never waited for";
}

}  // namespace
}  // namespace fragmetto
