#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <string>

#include <fragmetto/file.h>

#include "tempfolder.h"

namespace fragmetto {
namespace {

TEST(FileErrorTest, TextNamesThePathAndTheReason)
{
    const FileError open(FileError::Operation::Open, "/dane/film.avi", std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(std::string(open.what()), "Nie można otworzyć pliku \"/dane/film.avi\". " +
                                            std::make_error_code(std::errc::no_such_file_or_directory).message());
    const FileError create(FileError::Operation::Create, "/x", std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(std::string(create.what()).rfind("Nie można utworzyć pliku \"/x\". ", 0), 0u);
    const FileError read(FileError::Operation::Read, "/x", std::make_error_code(std::errc::io_error));
    EXPECT_EQ(std::string(read.what()).rfind("Błąd odczytu pliku \"/x\". ", 0), 0u);
    const FileError write(FileError::Operation::Write, "/x", std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(std::string(write.what()).rfind("Błąd zapisu pliku \"/x\". ", 0), 0u);
    EXPECT_EQ(write.code(), std::errc::no_space_on_device);
    EXPECT_EQ(write.path(), "/x");
}

TEST(InputFileTest, ReadsToTheEndAndRefusesWhatCannotBeOpened)
{
    TempFolder folder;
    InputFile input(folder.Write("five", "12345"));
    char buffer[4];
    EXPECT_EQ(input.Read(buffer, 4), 4u);
    EXPECT_EQ(input.Read(buffer, 4), 1u);
    EXPECT_EQ(buffer[0], '5');
    EXPECT_EQ(input.Read(buffer, 4), 0u);

    try {
        InputFile missing(folder.Path("missing"));
        FAIL() << "opened a missing file";
    } catch (const FileError& e) {
        EXPECT_EQ(e.operation(), FileError::Operation::Open);
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find(folder.Path("missing")), std::string::npos);
    }
    EXPECT_THROW(InputFile{folder.path()}, FileError);  // a folder is no input
}

TEST(InputFileTest, AReadErrorIsNotTheEndOfTheFile)
{
    // Reading a folder's descriptor fails with EISDIR; /proc/self/mem fails with EIO at offset 0.
    InputFile input("/proc/self/mem");
    char buffer[16];
    try {
        input.Read(buffer, sizeof buffer);
        FAIL() << "a failed read was taken for data or the end of the file";
    } catch (const FileError& e) {
        EXPECT_EQ(e.operation(), FileError::Operation::Read);
        EXPECT_NE(std::string(e.what()).find("/proc/self/mem"), std::string::npos);
    }
}

TEST(OutputFileTest, CreatesOrEmptiesAndWritesEverything)
{
    TempFolder folder;
    const std::string path = folder.Write("out", "a much longer old content");
    {
        OutputFile output(path);
        output.Write("new", 3);
        output.Write("", 0);
        output.Close();
    }
    EXPECT_EQ(TempFolder::Read(path), "new");
    EXPECT_THROW(OutputFile{folder.Path("no/such/folder")}, FileError);
}

// Writes are gathered and written behind: a full disk is reported by the Write that finds it, or
// at the latest by Close, and never goes unreported.
TEST(OutputFileTest, AFullDiskIsReportedAtTheLatestOnClose)
{
    const auto expectNoSpace = [](const std::function<void()>& action, const char* what) {
        try {
            action();
            ADD_FAILURE() << what << ": a write to a full disk went unreported";
        } catch (const FileError& e) {
            EXPECT_EQ(e.operation(), FileError::Operation::Write) << what;
            EXPECT_EQ(e.code(), std::errc::no_space_on_device) << what;
            EXPECT_EQ(e.path(), "/dev/full") << what;
        }
    };
    {
        OutputFile full("/dev/full");
        full.Write("x", 1);  // gathered
        expectNoSpace([&] { full.Close(); }, "discovered on close");
    }
    {
        OutputFile full("/dev/full");
        const std::string large(kFileBufferSize, 'x');
        expectNoSpace([&] { full.Write(large.data(), large.size()); }, "a write as large as the buffer");
    }
    {
        OutputFile full("/dev/full");
        const std::string block(4096, 'x');
        expectNoSpace(
            [&] {
                for (std::size_t written = 0; written <= kFileBufferSize; written += block.size())
                    full.Write(block.data(), block.size());
            },
            "blocks that fill the buffer");
    }
}

TEST(OutputFileTest, AFileSizeLimitStopsTheWrite)
{
    TempFolder folder;
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit {}, savedLimit {};
    ::getrlimit(RLIMIT_FSIZE, &savedLimit);
    limit = savedLimit;
    limit.rlim_cur = 10;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool thrown = false;
    {
        OutputFile output(folder.Path("limited"));
        try {
            output.Write("0123456789abcdef", 16);  // 10 bytes fit, the rest fails
            output.Close();
        } catch (const FileError& e) {
            thrown = true;
            EXPECT_EQ(e.code(), std::errc::file_too_large);
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &savedLimit);
    ::sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(TempFolder::Read(folder.Path("limited")), "0123456789");
}

TEST(OutputFileTest, WhatWasWrittenSurvivesAStoppedRun)
{
    // A run that stops by an exception destroys its output without Close: the gathered bytes
    // still reach the file.
    TempFolder folder;
    {
        OutputFile output(folder.Path("partial"));
        output.Write("kept", 4);
    }
    EXPECT_EQ(TempFolder::Read(folder.Path("partial")), "kept");
}

// Blocks of every size, across the edges of the read-ahead and write-behind buffers, arrive whole
// and in order.
TEST(BufferedFilesTest, BlocksStraddlingTheBuffersCopyExactly)
{
    TempFolder folder;
    std::string bytes(2 * kFileBufferSize + 12345, '\0');
    unsigned x = 1;
    for (char& c : bytes) c = static_cast<char>(x = x * 1103515245 + 12345, x >> 16);
    const std::string source = folder.Write("source", bytes);
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{4093}, std::size_t{4096},
                                    std::size_t{16384}, kFileBufferSize - 1, kFileBufferSize, kFileBufferSize + 7}) {
        const std::string copy = folder.Path("copy");
        std::vector<char> buffer(block);
        std::size_t reads = 0, total = 0;
        {
            InputFile input(source);
            OutputFile output(copy);
            std::size_t n = 0;
            do {
                n = input.Read(buffer.data(), block);
                output.Write(buffer.data(), n);
                total += n;
                ++reads;
                // Only the read that meets the end of the file comes back short.
                if (n < block) {
                    EXPECT_EQ(total, bytes.size()) << block;
                }
            } while (n == block);
            EXPECT_EQ(input.Read(buffer.data(), block), 0u) << block;
            output.Close();
        }
        EXPECT_EQ(total, bytes.size()) << block;
        EXPECT_EQ(TempFolder::Read(copy), bytes) << block;
    }
}

TEST(BufferedFilesTest, AnEmptyFile)
{
    TempFolder folder;
    const std::string empty = folder.Write("empty", "");
    char buffer[16];
    InputFile input(empty);
    EXPECT_EQ(input.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(input.Read(buffer, sizeof buffer), 0u);
    OutputFile output(folder.Path("out"));
    output.Write(buffer, 0);
    output.Close();
    EXPECT_EQ(TempFolder::Read(folder.Path("out")), "");
}

TEST(BufferedFilesTest, BytesAddedAfterTheEndAreReadLater)
{
    // A source that grows while it is read: reaching its end is not remembered.
    TempFolder folder;
    const std::string path = folder.Write("growing", "abc");
    InputFile input(path);
    char buffer[8];
    EXPECT_EQ(input.Read(buffer, 8), 3u);
    std::ofstream(path, std::ios::app) << "de";
    EXPECT_EQ(input.Read(buffer, 8), 2u);
    EXPECT_EQ(std::string(buffer, 2), "de");
}

TEST(FileQueriesTest, ExistenceFoldersIdentityAndListing)
{
    TempFolder folder;
    const std::string file = folder.Write("file", "x");
    std::filesystem::create_directory(folder.Path("sub"));
    folder.Write(".hidden", "h");
    std::filesystem::create_symlink(file, folder.Path("link"));
    std::filesystem::create_hard_link(file, folder.Path("hard"));

    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(folder.Path("sub")));
    EXPECT_FALSE(FileExists(folder.Path("missing")));
    EXPECT_TRUE(CountsAsFolder(folder.Path("sub")));
    EXPECT_TRUE(CountsAsFolder(folder.Path("missing")));  // cannot be read
    EXPECT_FALSE(CountsAsFolder(file));

    EXPECT_EQ(IdentityOf(file), IdentityOf(folder.Path("link")));
    EXPECT_EQ(IdentityOf(file), IdentityOf(folder.Path("hard")));
    EXPECT_NE(IdentityOf(file), IdentityOf(folder.Path(".hidden")));
    EXPECT_FALSE(IdentityOf(folder.Path("missing")).has_value());

    std::vector<std::string> listed = FolderFiles(folder.path());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{folder.Path(".hidden"), folder.Path("file"), folder.Path("hard"),
                                                folder.Path("link")}));
    EXPECT_TRUE(FolderFiles(folder.Path("missing/")).empty());

    ASSERT_TRUE(FreeSpace(folder.path()).has_value());
    EXPECT_GT(*FreeSpace(folder.path()), 0);
    EXPECT_FALSE(FreeSpace(folder.Path("missing/")).has_value());
}

}  // namespace
}  // namespace fragmetto
