#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fragmetto/file.h>

#include "fileerror.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

TEST(FileErrorTest, TextNamesThePathAndTheReason)
{
    const FileError open(FileError::Operation::Open, "/dane/film.avi",
                         std::make_error_code(std::errc::no_such_file_or_directory));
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

TEST(FileErrorTest, RefusalsNameTheFile)
{
    EXPECT_STREQ(NotARegularFile("/dev/zero").what(), "Plik \"/dev/zero\" nie jest zwykłym plikiem.");
    EXPECT_STREQ(FileInUse("/d/film.bin").what(),
                 "Plik \"/d/film.bin\" jest właśnie używany przez inne okno lub polecenie programu Fragmetto.");
    const FileError remove(FileError::Operation::Remove, "/x", std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(std::string(remove.what()).rfind("Nie można usunąć pliku \"/x\". ", 0), 0u);
}

// Opening a source never waits and never reads from anything but a regular file.
TEST(SourceFileTest, OpensRegularFilesAndRefusesTheRest)
{
    TempFolder folder;
    const std::string file = folder.Write("five", "12345");
    ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.Path("zero-link"));

    const SourceFile source(file);
    EXPECT_EQ(source.CurrentSize(), 5);
    EXPECT_EQ(source.identity(), IdentityOf(file));
    // The open that does not wait leaves O_NONBLOCK on the descriptor: a regular file's reads
    // ignore it.
    char read[8] = {};
    const ErrorOr<std::size_t> got = ReadAt(source.fd(), read, sizeof read, 0);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(std::string(read, *got), "12345");

    for (const std::string& special : {folder.Path("fifo"), std::string("/dev/zero"), folder.Path("zero-link")}) {
        try {
            SourceFile refused(special);
            ADD_FAILURE() << special << " was opened";
        } catch (const Refusal& e) {
            EXPECT_EQ(std::string(e.what()), "Plik \"" + special + "\" nie jest zwykłym plikiem.");
        }
    }
    try {
        SourceFile missing(folder.Path("missing"));
        FAIL() << "opened a missing file";
    } catch (const FileError& e) {
        ExpectFileError(e, FileError::Operation::Open, folder.Path("missing"), std::errc::no_such_file_or_directory);
    }
    try {
        SourceFile aFolder(folder.path());
        FAIL() << "opened a folder";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), std::errc::is_a_directory);
    }
}

// What a run checks of each file it is to read, by its name, before anything is written: a
// regular file (through a link too) gives its identity; a folder, a special file and a name the
// system cannot examine are refused, each with its own reason.
TEST(CheckRegularFileTest, GivesARegularFilesIdentityAndRefusesTheRest)
{
    namespace fs = std::filesystem;
    TempFolder folder;
    const std::string file = folder.Write("file", "x");
    fs::create_symlink(file, folder.Path("link"));
    fs::create_directory(folder.Path("sub"));
    fs::create_symlink(folder.Path("sub"), folder.Path("folder-link"));
    ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    fs::create_symlink(folder.Path("loop-b"), folder.Path("loop-a"));
    fs::create_symlink(folder.Path("loop-a"), folder.Path("loop-b"));

    enum class Expect { Identity, OpenError, NotRegular };
    struct Case {
        std::string path;
        Expect expect;
        std::errc code;  // the reason of an open error
    };
    const Case cases[] = {
        {file, Expect::Identity, {}},
        {folder.Path("link"), Expect::Identity, {}},
        {folder.Path("sub"), Expect::OpenError, std::errc::is_a_directory},
        {folder.Path("folder-link"), Expect::OpenError, std::errc::is_a_directory},
        {folder.Path("fifo"), Expect::NotRegular, {}},
        {"/dev/null", Expect::NotRegular, {}},
        {folder.Path("missing"), Expect::OpenError, std::errc::no_such_file_or_directory},
        {folder.Path("file/inside"), Expect::OpenError, std::errc::not_a_directory},
        {folder.Path("loop-a"), Expect::OpenError, std::errc::too_many_symbolic_link_levels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            const FileIdentity identity = CheckRegularFile(c.path);
            EXPECT_EQ(c.expect, Expect::Identity) << "accepted";
            EXPECT_EQ(identity, IdentityOf(file));
        } catch (const Refusal& e) {
            EXPECT_EQ(c.expect, Expect::NotRegular) << e.what();
            EXPECT_STREQ(e.what(), NotARegularFile(c.path).what());
        } catch (const FileError& e) {
            EXPECT_EQ(c.expect, Expect::OpenError) << e.what();
            if (c.expect == Expect::OpenError) ExpectFileError(e, FileError::Operation::Open, c.path, c.code);
        }
    }

    // A list is checked in its order, and its first failure is the one told.
    EXPECT_EQ(CheckRegularFiles({file, folder.Path("link")}),
              (std::vector<FileIdentity>{*IdentityOf(file), *IdentityOf(file)}));
    try {
        CheckRegularFiles({file, folder.Path("missing"), folder.Path("fifo")});
        ADD_FAILURE() << "a list with a missing file was accepted";
    } catch (const std::exception& e) {
        ExpectFileError(e, FileError::Operation::Open, folder.Path("missing"), std::errc::no_such_file_or_directory);
    }
}

// A file-size limit is an ordinary write error once the program has prepared itself: a child
// process that writes past the limit gets EFBIG and lives on, instead of dying by SIGXFSZ.
TEST(PrepareProcessForFilesTest, AFileSizeLimitIsAWriteError)
{
    TempFolder folder;
    const std::string path = folder.Path("limited");
    const pid_t child = ::fork();
    if (child == 0) {
        PrepareProcessForFiles();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 10;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char bytes[16] = {};
        const ssize_t first = ::write(fd, bytes, sizeof bytes);  // 10 fit
        const ssize_t second = ::write(fd, bytes, sizeof bytes);
        ::_exit(first == 10 && second < 0 && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// On ext4 a folder lists its entries in hash order; a dropped folder of parts must come in order.
TEST(FileQueriesTest, AFolderOfPartsIsListedInNameOrder)
{
    TempFolder folder;
    std::vector<std::string> expected;
    for (int number = 1; number <= 40; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "x.%03d", number);
        expected.push_back(folder.Write(name, "p"));
    }
    // Bytes that are no UTF-8 sort by their values, after every ASCII name.
    expected.push_back(folder.Write("x\xfe", "q"));
    expected.push_back(folder.Write("x\xff", "r"));
    EXPECT_EQ(FolderFiles(folder.path()), expected);
}

TEST(FileQueriesTest, ExistenceFoldersIdentityAndListing)
{
    TempFolder folder;
    const std::string file = folder.Write("file", "x");
    std::filesystem::create_directory(folder.Path("sub"));
    folder.Write(".hidden", "h");
    std::filesystem::create_symlink(file, folder.Path("link"));
    std::filesystem::create_hard_link(file, folder.Path("hard"));

    ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder.Path("sub"), folder.Path("folder-link"));

    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(folder.Path("fifo")));
    EXPECT_TRUE(IsSpecialFile(folder.Path("fifo")));
    EXPECT_TRUE(IsSpecialFile("/dev/null"));
    EXPECT_FALSE(IsSpecialFile(file));
    EXPECT_FALSE(IsSpecialFile(folder.Path("missing")));
    EXPECT_EQ(KindOf(folder.Path("link")), NameKind::RegularFile);
    EXPECT_EQ(KindOf(folder.Path("folder-link")), NameKind::Folder);
    EXPECT_FALSE(FileExists(folder.Path("sub")));
    EXPECT_FALSE(FileExists(folder.Path("missing")));
    EXPECT_TRUE(CountsAsFolder(folder.Path("sub")));
    EXPECT_TRUE(CountsAsFolder(folder.Path("missing")));  // cannot be read
    EXPECT_FALSE(CountsAsFolder(file));

    EXPECT_EQ(IdentityOf(file), IdentityOf(folder.Path("link")));
    EXPECT_EQ(IdentityOf(file), IdentityOf(folder.Path("hard")));
    EXPECT_NE(IdentityOf(file), IdentityOf(folder.Path(".hidden")));
    EXPECT_FALSE(IdentityOf(folder.Path("missing")).has_value());

    // Regular files only (links to them included), in name order, whatever order the system lists.
    EXPECT_EQ(FolderFiles(folder.path()), (std::vector<std::string>{folder.Path(".hidden"), folder.Path("file"),
                                                                    folder.Path("hard"), folder.Path("link")}));
    EXPECT_TRUE(FolderFiles(folder.Path("missing/")).empty());

    ASSERT_TRUE(FreeSpace(folder.path()).has_value());
    EXPECT_GT(*FreeSpace(folder.path()), 0);
    EXPECT_FALSE(FreeSpace(folder.Path("missing/")).has_value());
}

}  // namespace
}  // namespace fragmetto
