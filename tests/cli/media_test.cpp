// Part sizes by the medium they are meant for, and parts that fit where they go: a plan that the
// output folder's file system cannot hold is refused before the first byte, with the -s that fits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fragmetto/bytesize.h>

#include "clirun.h"
#include "fat32test.h"
#include "tempfolder.h"

namespace {

using namespace clirun;
using Args = std::vector<std::string>;
using fragmetto::ByteCount;

constexpr ByteCount kGiB = ByteCount{1} << 30;

// A sparse file of `size` bytes: no space is taken, since nothing here reads its bytes.
std::string Sparse(const TempFolder& folder, const std::string& name, ByteCount size)
{
    const std::string path = folder.Path(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
}

// The "part_size" of plan --json.
ByteCount PlannedPartSize(const Result& plan)
{
    const std::size_t at = plan.out.find("\"part_size\": ");
    if (at == std::string::npos) return -1;
    return std::stoll(plan.out.substr(at + 13));
}

TEST(MediaSizeTest, NamesOfMediaStandForTheirBytes)
{
    TempFolder folder;
    // A plan is refused, as the split would be, where the folder has no room for the parts.
    struct statvfs room {};
    if (::statvfs(folder.path().c_str(), &room) != 0 ||
        static_cast<ByteCount>(room.f_bavail) * static_cast<ByteCount>(room.f_frsize) < 30 * kGiB)
        GTEST_SKIP() << "the temporary folder has less than 30 GiB free for the planned parts";
    const std::string film = Sparse(folder, "film.mkv", 30 * kGiB);
    struct Case {
        const char* size;
        ByteCount bytes;
    };
    for (const Case& c : {Case{"fat32", 4 * kGiB - 1}, Case{"FAT32", 4 * kGiB - 1}, Case{"cd", 700 << 20},
                          Case{"dvd", 4700000000}, Case{"DVD-DL", 8500000000}, Case{"bd", 25000000000}}) {
        const Result plan = Cli({"plan", film, "-s", c.size, "--json"});
        ASSERT_EQ(plan.status, 0) << c.size << ": " << plan.err;
        EXPECT_EQ(PlannedPartSize(plan), c.bytes) << c.size;
    }
    const Result unknown = Cli({"plan", film, "-s", "floppy"});
    EXPECT_EQ(unknown.status, 2) << "a name that is no medium is no size";
}

TEST(MediaSizeTest, FitNeedsAFolderWithALimit)
{
    TempFolder folder;
    const std::string film = folder.Write("film.bin", "some bytes");
    const Result plan = Cli({"plan", film, "-s", "fit"});
    EXPECT_EQ(plan.status, 1);
    EXPECT_EQ(plan.err, "fragmetto-cli: Rozmiar \"fit\" nie ma znaczenia dla katalogu \"" + folder.path() +
                            "\": jego system plików nie ogranicza rozmiaru plików.\n");
}

class FitTest : public Fat32Test {
protected:
    ByteCount Limit() const { return throughFusefat() ? 2 * kGiB : 4 * kGiB - 1; }
};

// On a FAT32 stick: the plan names the folder's limit, "fit" plans parts of it, and a split into
// parts that do not fit is refused at once, nothing written, with the -s that fits.
TEST_F(FitTest, PartsFitTheFolderOrAreRefusedBeforeTheFirstByte)
{
    TempFolder source;
    const std::string film = Sparse(source, "film.bin", 5 * kGiB);

    const Result plan = Cli({"plan", film, "-s", "fit", "-d", folder(), "--json"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(PlannedPartSize(plan), Limit());
    EXPECT_NE(plan.out.find("\"folder_limit\": " + std::to_string(Limit())), std::string::npos) << plan.out;
    const Result shown = Cli({"plan", film, "-n", "3", "-d", folder()});
    EXPECT_NE(shown.out.find("Największy plik w katalogu : " + std::to_string(Limit()) + " B"), std::string::npos)
        << shown.out;

    const auto before = Snapshot(folder());
    for (const Args& asked : {Args{"-n", "1"}, Args{"-s", "4GB"}}) {
        Args arguments{"split", film, "-d", folder()};
        arguments.insert(arguments.end(), asked.begin(), asked.end());
        const Result split = Cli(arguments);
        EXPECT_EQ(split.status, 1) << asked[1];
        EXPECT_NE(split.err.find("nie zmieści się w katalogu \"" + folder() + "\""), std::string::npos) << split.err;
        EXPECT_NE(split.err.find("Zmieszczą się części po najwyżej " + std::to_string(Limit()) + " B: -s " +
                                 std::to_string(Limit()) + " albo -s fit."),
                  std::string::npos)
            << split.err;
        EXPECT_EQ(Snapshot(folder()), before) << "nothing is written";
    }
}

// A plan for DVDs on a FAT32 stick is refused as the split would refuse it: a DVD's 4.7 GB is
// more than the stick's file system holds.
TEST_F(FitTest, APlanForDvdsIsRefusedAsTheSplitIs)
{
    TempFolder source;
    const std::string film = Sparse(source, "film.bin", 5 * kGiB);
    const Result plan = Cli({"plan", film, "-s", "dvd", "-d", folder()});
    const Result split = Cli({"split", film, "-s", "dvd", "-d", folder()});
    EXPECT_EQ(plan.status, 1);
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(plan.out, "");
    EXPECT_EQ(plan.err, split.err);
    EXPECT_NE(plan.err.find("Część o rozmiarze"), std::string::npos) << plan.err;
    EXPECT_NE(plan.err.find("-s " + std::to_string(Limit()) + " albo -s fit."), std::string::npos) << plan.err;
}

// On a FAT32 stick every spelling of a name is the same file: `join x.001 x.002 x.003 -o X.003`
// used to replace its input x.003 (fusefat gives each spelling an inode number of its own). It is
// refused for what it is, before the free space (which fusefat reports as none).
TEST_F(FitTest, AnOutputSpeltLikeAnInputIsRefused)
{
    for (const char* part : {"x.001", "x.002", "x.003"}) TempFolder::WriteAt(folder() + part, RandomBytes(10000));
    const auto before = Snapshot(folder());
    const Result result = Cli({"join", "x.001", "x.002", "x.003", "-o", "X.003"}, In(folder()));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "fragmetto-cli: Plik wyjściowy \"X.003\" jest jednym z plików do połączenia (\"x.003\").\n"
              "Wybierz inną nazwę pliku wyjściowego.\n");
    EXPECT_EQ(Snapshot(folder()), before);
}

}  // namespace
