/*
 * Exercises the thin layer over the system calls that the rest of the library reads and writes
 * through, against real files, sockets and folders in a temporary folder. Descriptors, listings
 * and buffers are owned by objects, so the tests keep the raw number or address and look at it
 * again once the owner has moved or gone. Two result styles meet here: calls that return a bare
 * error are false on success, while ErrorOr is true on success and carries either a value or the
 * error. Failures are compared with std::errc values, so each test pins the exact reason and not
 * just the fact of failing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fragmetto/errors.h>
#include <fragmetto/file.h>
#include <fragmetto/paths.h>
#include <fragmetto/system.h>

#include "tempfolder.h"

namespace fragmetto {
namespace {

TEST(PathPartsTest, FolderForCallsAndJoinPath)
{
    // Everything after the last slash is dropped, even when that is nothing: "/dane/" gives
    // "/dane". The root keeps its slash, and a bare name gives ".", so the result can always be
    // passed to a system call.
    EXPECT_EQ(FolderForCalls("/dane/film.avi"), "/dane");
    EXPECT_EQ(FolderForCalls("/film.avi"), "/");
    EXPECT_EQ(FolderForCalls("film.avi"), ".");
    EXPECT_EQ(FolderForCalls("/dane/"), "/dane");
    EXPECT_EQ(JoinPath("/dane", "film.avi"), "/dane/film.avi");
    EXPECT_EQ(JoinPath("/dane/", "film.avi"), "/dane/film.avi");
    EXPECT_EQ(JoinPath("/", "film.avi"), "/film.avi");
    // An empty folder gives a path at the root, not a relative one. A caller with a bare name
    // therefore needs "." from FolderForCalls before joining.
    EXPECT_EQ(JoinPath("", "film.avi"), "/film.avi");
}

TEST(UniqueFdTest, ClosesItselfAndHandsOver)
{
    TempFolder folder;
    const std::string file = folder.Write("f", "x");
    // Kept outside the scope below, because the number must be examined after its owner has been
    // destroyed.
    int raw = -1;
    {
        UniqueFd fd = OpenFile(file, O_RDONLY);
        ASSERT_TRUE(fd);
        raw = fd.get();
        EXPECT_NE(::fcntl(raw, F_GETFD) & FD_CLOEXEC, 0) << "never inherited by the programs we start";
        UniqueFd moved = std::move(fd);
        // A moved-from owner tests false, so only one of the two objects closes the descriptor.
        EXPECT_FALSE(fd);
        EXPECT_EQ(moved.get(), raw);
    }
    // This check comes before the next open on purpose: the system hands out the lowest free
    // number, so a later OpenFile could take this one again and F_GETFD would succeed.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1) << "closed at the end of its scope";
    UniqueFd missing = OpenFile(folder.Path("missing"), O_RDONLY);
    EXPECT_FALSE(missing);
    // Closing an owner that holds nothing reports no error.
    EXPECT_FALSE(missing.Close());
}

TEST(WriteAllTest, WritesEveryByteOrTellsWhy)
{
    TempFolder folder;
    UniqueFd fd = OpenFile(folder.Path("out"), O_RDWR | O_CREAT, 0600);
    ASSERT_TRUE(fd);
    // False means success here. "hello " takes bytes 0 to 5, so "world" goes in at offset 6, and
    // the single "W" written at 6 replaces just the first letter of it.
    EXPECT_FALSE(WriteAll(fd.get(), "hello "));
    EXPECT_FALSE(WriteAllAt(fd.get(), "world", 6));
    EXPECT_FALSE(WriteAllAt(fd.get(), "W", 6));
    EXPECT_FALSE(fd.Close());
    EXPECT_EQ(TempFolder::Read(folder.Path("out")), "hello World");

    // Linux fails each write to /dev/full with ENOSPC, which tests a full disk without filling
    // one. Where the device cannot be opened, this part is passed over.
    const UniqueFd full = OpenFile("/dev/full", O_WRONLY);
    if (full) {
        EXPECT_EQ(WriteAll(full.get(), "x"), std::errc::no_space_on_device);
    }
    const UniqueFd readOnly = OpenFile(folder.Path("out"), O_RDONLY);
    EXPECT_EQ(WriteAllAt(readOnly.get(), "x", 0), std::errc::bad_file_descriptor);
}

TEST(ReadAtTest, ReadsWhatIsAskedOrUpToTheEnd)
{
    TempFolder folder;
    const UniqueFd fd = OpenFile(folder.Write("ten", "0123456789"), O_RDONLY);
    ASSERT_TRUE(fd);
    struct Case {
        off_t offset;
        std::size_t length;
        std::string expected;
    };
    // The end of the file is not an error: from offset 6, ten bytes are asked and four come back,
    // while offsets 10 and 20, at the end and past it, give zero bytes and still succeed.
    for (const Case& c : {Case{0, 10, "0123456789"}, Case{3, 4, "3456"}, Case{6, 10, "6789"}, Case{10, 4, ""},
                          Case{20, 4, ""}, Case{2, 0, ""}}) {
        std::string buffer(c.length, '-');
        const ErrorOr<std::size_t> got = ReadAt(fd.get(), buffer.data(), buffer.size(), c.offset);
        ASSERT_TRUE(got) << c.offset << "+" << c.length << ": " << got.error().message();
        // Just the first *got bytes count; the rest of the buffer still holds the '-' it was
        // filled with.
        EXPECT_EQ(buffer.substr(0, *got), c.expected) << c.offset << "+" << c.length;
    }
}

TEST(ReadAllTest, GoesOnAfterShortReadsUntilTheEnd)
{
    // A packet socket gives one packet a read: three short reads before the end.
    int pair[2];
    // SOCK_SEQPACKET keeps the packets apart, so one read never returns bytes of two of them. A
    // stream socket could give all five bytes at once and the loop would go untested.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const UniqueFd reader(pair[0]);
    UniqueFd writer(pair[1]);
    for (const std::string_view packet : {"ab", "cd", "e"}) ASSERT_FALSE(WriteAll(writer.get(), packet));
    std::string buffer(4, '-');
    // Two reads of two bytes fill the buffer of four, and "e" stays queued for the next call.
    ErrorOr<std::size_t> got = ReadAll(reader.get(), buffer.data(), buffer.size());
    ASSERT_TRUE(got);
    EXPECT_EQ(buffer.substr(0, *got), "abcd") << "every byte asked, across packets";
    // Closing the writer is what makes the end. Without it the next ReadAll would have one byte of
    // the four asked and would wait for more.
    ASSERT_FALSE(writer.Close());
    got = ReadAll(reader.get(), buffer.data(), buffer.size());
    ASSERT_TRUE(got);
    EXPECT_EQ(buffer.substr(0, *got), "e") << "fewer only at the end";
}

TEST(ReadAtTest, TellsWhyAReadFailed)
{
    TempFolder folder;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const UniqueFd socket(pair[0]), other(pair[1]);
    const UniqueFd folderFd = OpenFile(folder.path(), O_RDONLY | O_DIRECTORY);
    const UniqueFd writeOnly = OpenFile(folder.Write("w", "bytes"), O_WRONLY);
    struct Case {
        const char* what;
        int fd;
        std::errc reason;
    };
    // Reading at an offset fails differently for each: a folder is refused as a folder, a socket
    // has no position to read from, and the last descriptor lacks read access.
    for (const Case& c : {Case{"a folder", folderFd.get(), std::errc::is_a_directory},
                          Case{"a socket", socket.get(), std::errc::invalid_seek},
                          Case{"a file open for writing", writeOnly.get(), std::errc::bad_file_descriptor}}) {
        char buffer[4];
        const ErrorOr<std::size_t> got = ReadAt(c.fd, buffer, sizeof buffer, 0);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error(), c.reason) << c.what;
    }
    char buffer[4];
    const ErrorOr<std::size_t> fromFolder = ReadAll(folderFd.get(), buffer, sizeof buffer);
    ASSERT_FALSE(fromFolder);
    EXPECT_EQ(fromFolder.error(), std::errc::is_a_directory);
}

TEST(IdentityTest, OneFileUnderEveryNameAndDescriptor)
{
    TempFolder folder;
    const std::string file = folder.Write("file", "x");
    const std::string copy = folder.Write("copy", "x");
    ASSERT_EQ(::link(file.c_str(), folder.Path("hard").c_str()), 0);
    // The target is relative, and the system resolves it from the folder that holds the link, so
    // the test does not depend on the current folder.
    ASSERT_EQ(::symlink("file", folder.Path("soft").c_str()), 0);
    const UniqueFd fd = OpenFile(file, O_RDONLY);
    ASSERT_TRUE(fd);
    const ErrorOr<struct stat> own = StatusOf(file);
    ASSERT_TRUE(own);
    // The identity comes from the status alone, never from the bytes, which is why the copy with
    // equal contents must differ below.
    const FileIdentity identity = IdentityOf(*own);
    EXPECT_EQ(IdentityOf(*StatusOf(fd.get())), identity) << "its descriptor";
    EXPECT_EQ(IdentityOf(*StatusOf(folder.Path("hard"))), identity) << "a hard link";
    EXPECT_EQ(IdentityOf(*StatusOf(folder.Path("soft"))), identity) << "a symbolic link, followed";
    EXPECT_NE(IdentityOf(*LinkStatusOf(folder.Path("soft"))), identity) << "the link itself";
    EXPECT_NE(IdentityOf(*StatusOf(copy)), identity) << "equal bytes, another file";

    const ErrorOr<struct stat> missing = StatusOf(folder.Path("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    // Here a regular file stands where a folder is needed, which the system reports differently
    // from a name that does not exist.
    const ErrorOr<struct stat> through = LinkStatusOf(folder.Path("file/x"));
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error(), std::errc::not_a_directory);
    const ErrorOr<struct stat> closed = StatusOf(-1);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), std::errc::bad_file_descriptor);
}

// The names of the entries a listing gives from here on, sorted.
std::vector<std::string> Listed(UniqueDir& dir)
{
    std::vector<std::string> names;
    // Returning true asks for the next entry. ForEach itself returns an error, so false means that
    // the listing reached its end.
    EXPECT_FALSE(dir.ForEach([&names](const dirent& entry) {
        names.emplace_back(entry.d_name);
        return true;
    }));
    // The system gives entries in no fixed order, so they are sorted before being compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UniqueDirTest, ListsEveryEntryButTheDotsFromAPathOrADescriptor)
{
    TempFolder folder;
    folder.Write("a", "");
    folder.Write(".hidden", "");
    std::filesystem::create_directory(folder.Path("sub"));
    const std::vector<std::string> expected{".hidden", "a", "sub"};

    ErrorOr<UniqueDir> byPath = UniqueDir::Open(folder.path());
    ASSERT_TRUE(byPath) << byPath.error().message();
    EXPECT_EQ(Listed(*byPath), expected);
    // The end is a successful result holding a null pointer, which keeps it distinct from a failed
    // read.
    const ErrorOr<const dirent*> end = byPath->Next();
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, nullptr) << "the end stays the end";
    byPath->Rewind();
    EXPECT_EQ(Listed(*byPath), expected) << "listed again after a rewind";
    struct stat info {};
    EXPECT_EQ(::fstatat(byPath->fd(), "sub", &info, 0), 0) << "its descriptor serves the *at calls";

    ErrorOr<UniqueDir> byDescriptor = UniqueDir::Adopt(OpenFile(folder.path(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(byDescriptor);
    const int raw = byDescriptor->fd();
    // A listing stops where its visitor says.
    int visited = 0;
    // The visitor answers true at the first entry (1 < 2) and false at the second, so two of the
    // three are visited. Stopping early is not an error.
    EXPECT_FALSE(byDescriptor->ForEach([&visited](const dirent&) { return ++visited < 2; }));
    EXPECT_EQ(visited, 2);
    {
        // The listing moves into this scope and dies with it; byDescriptor stays alive outside, so
        // the check that follows shows that the descriptor went along with the move.
        UniqueDir moved = std::move(*byDescriptor);
    }
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1) << "the descriptor closes with the listing";
}

TEST(UniqueDirTest, TellsWhyAFolderCannotBeListed)
{
    TempFolder folder;
    const std::string file = folder.Write("file", "x");
    const ErrorOr<UniqueDir> missing = UniqueDir::Open(folder.Path("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    const ErrorOr<UniqueDir> notAFolder = UniqueDir::Open(file);
    ASSERT_FALSE(notAFolder);
    EXPECT_EQ(notAFolder.error(), std::errc::not_a_directory);

    UniqueFd fd = OpenFile(file, O_RDONLY);
    // Read before the move, since fd no longer holds the number afterwards.
    const int raw = fd.get();
    const ErrorOr<UniqueDir> adopted = UniqueDir::Adopt(std::move(fd));
    ASSERT_FALSE(adopted);
    EXPECT_EQ(adopted.error(), std::errc::not_a_directory);
    // Adopt owns the descriptor from the call on, even when it fails, so the caller must not close
    // it a second time.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1) << "the descriptor given is closed all the same";
}

TEST(UniqueDirTest, AListingThatCannotReadOnTellsWhy)
{
    TempFolder folder;
    folder.Write("a", "");
    ErrorOr<UniqueDir> dir = UniqueDir::Open(folder.path());
    ASSERT_TRUE(dir);
    // Its descriptor closed behind its back: the system cannot read the folder any more, which the
    // end of the listing must not hide.
    ASSERT_EQ(::close(dir->fd()), 0);
    const ErrorOr<const dirent*> next = dir->Next();
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error(), std::errc::bad_file_descriptor);
    // Rewinding does not make the folder readable again: ForEach has to pass on the same error
    // without calling its visitor once.
    dir->Rewind();
    bool visited = false;
    EXPECT_EQ(dir->ForEach([&visited](const dirent&) {
        visited = true;
        return true;
    }),
              std::errc::bad_file_descriptor);
    EXPECT_FALSE(visited);
}

TEST(PageBufferTest, StartsOnAPage)
{
    const PageBuffer buffer(12345);
    // 12345 is no multiple of 4096 (three pages and 57 bytes), so the size asked is kept as it is
    // while the start is aligned.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 4096, 0u);
    EXPECT_EQ(buffer.size(), 12345u);
}

// One file read after another reuses the thread's buffer; a buffer taken while it is held, on
// this thread or another, is a buffer of its own, which no other reader writes into.
TEST(ChunkBufferTest, TheThreadsBufferIsLentToOneReaderAtATime)
{
    char* first = nullptr;
    {
        const ChunkBuffer buffer;
        first = buffer.data();
        EXPECT_EQ(buffer.size(), kChunkSize);
        const ChunkBuffer nested;
        EXPECT_NE(nested.data(), first);
        // The other thread takes its buffer while the outer one is still held, so equal addresses
        // would mean that two readers share memory. The join comes before the comparison, so the
        // address is written by then.
        char* elsewhere = nullptr;
        std::thread([&elsewhere] {
            const ChunkBuffer other;
            elsewhere = other.data();
        }).join();
        EXPECT_NE(elsewhere, first);
    }
    const ChunkBuffer again;
    // Both buffers of the inner scope are released by now, and the same address shows that the
    // thread's buffer was kept for reuse.
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again.data()) % 4096, 0u);
}

TEST(ReadSmallFileTest, ReadsWithinTheCapAndRefusesTheRest)
{
    TempFolder folder;
    // The cap is inclusive: ten bytes pass with a cap of 10, and eleven are refused below. A
    // missing file is an ordinary answer, nullopt, and differs from an empty file, which gives an
    // empty string.
    EXPECT_EQ(ReadSmallFile(folder.Write("ten", "0123456789"), 10), "0123456789");
    EXPECT_EQ(ReadSmallFile(folder.Write("empty", ""), 10), "");
    EXPECT_EQ(ReadSmallFile(folder.Path("missing"), 10), std::nullopt);
    // Opening a FIFO for reading normally blocks until a writer comes. None ever does here, so a
    // reader that waited would hang the test.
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
