// Two runs at once: a run on files another run holds is refused, naming the file, and changes
// nothing; reading the same source at the same time is allowed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <fragmetto/file.h>
#include <fragmetto/locks.h>
#include <fragmetto/partnames.h>
#include <fragmetto/runs.h>

#include "observers.h"
#include "otherrun.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

TEST(RunLocksTest, RunsOnTheSameFilesRefuseEachOther)
{
    TempFolder folder;
    const std::string film = folder.Write("film.bin", RandomBytes(10000));
    for (int number = 1; number <= 3; ++number) folder.Write("film.bin" + PartSuffix(number), "old");
    Recorder recorder;

    {  // Another window splits film.bin: a join into film.bin is refused, the parts are left alone.
        OtherRun split([&](RunLocks& locks) {
            locks.HoldForReading(*IdentityOf(film), film);
            locks.HoldForWriting(folder.Path("film.bin.001"));
        });
        ASSERT_TRUE(split.held());
        const auto before = Snapshot(folder.path());
        ExpectInUse([&] { JoinFiles({{folder.Path("film.bin.002")}, film}, recorder); }, film);
        ExpectInUse([&] { SplitFile({film, folder.path(), 2, 5000}, recorder); }, folder.Path("film.bin.001"));
        ExpectInUse(
            [&] {
                JoinFiles({{folder.Path("film.bin.001")}, folder.Path("new.bin")}, recorder);
            },
            folder.Path("film.bin.001"));
        EXPECT_EQ(Snapshot(folder.path()), before);
        // Reading the same source at the same time is allowed.
        JoinFiles({{film}, folder.Path("copy.bin")}, recorder);
        EXPECT_EQ(TempFolder::Read(folder.Path("copy.bin")), TempFolder::Read(film));
    }
    {  // A split holds its parts' names with one lock; the one another run holds is named.
        OtherRun join([&](RunLocks& locks) { locks.HoldForWriting(folder.Path("film.bin.005")); });
        ASSERT_TRUE(join.held());
        ExpectInUse([&] { SplitFile({film, folder.path(), 7, 2000}, recorder); }, folder.Path("film.bin.005"));
        SplitFile({film, folder.path(), 4, 2500}, recorder);  // parts 1 to 4 are free
        EXPECT_FALSE(fs::exists(folder.Path("film.bin.005")));
    }
    {  // A name that does not exist yet is held too.
        OtherRun join([&](RunLocks& locks) { locks.HoldForWriting(folder.Path("out.bin")); });
        ASSERT_TRUE(join.held());
        ExpectInUse([&] { JoinFiles({{film}, folder.Path("out.bin")}, recorder); }, folder.Path("out.bin"));
        EXPECT_FALSE(fs::exists(folder.Path("out.bin")));
    }
    // Once the other run has ended, everything goes ahead.
    SplitFile({film, folder.path(), 2, 5000}, recorder);
    JoinFiles({{folder.Path("film.bin.001"), folder.Path("film.bin.002")}, folder.Path("out.bin")}, recorder);
    EXPECT_EQ(TempFolder::Read(folder.Path("out.bin")), TempFolder::Read(film));
}

}  // namespace
}  // namespace fragmetto
