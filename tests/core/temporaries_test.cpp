// The hidden temporaries of runs: named so that each belongs to one final name, never listed, and
// those a killed run left are removed by the next run that holds their names.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fragmetto/file.h>
#include <fragmetto/fnv.h>
#include <fragmetto/partnames.h>
#include <fragmetto/runs.h>
#include <fragmetto/temporaries.h>

#include "observers.h"
#include "otheruser.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

TEST(Fnv1aTest, PublishedValuesAndPiecesInTurn)
{
    EXPECT_EQ(Fnv1a(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(Fnv1a("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(Fnv1a("foobar"), 0x85944171f73967e8ULL);
    EXPECT_EQ(Fnv1a("bar", Fnv1a("foo")), Fnv1a("foobar"));
    // A byte above 0x7f is mixed in as itself, never sign-extended.
    EXPECT_EQ(Fnv1a("\xff"), 0xaf64724c8602eb6eULL);
    EXPECT_EQ(Fnv1a(std::string_view("\0\xff", 2)), 0x0831c907b4ea2b60ULL) << "a zero byte counts";
}

TEST(TemporaryNameTest, TellsTemporariesFromOtherNames)
{
    struct Case {
        const char* name;
        bool temporary;
    };
    for (const Case& c :
         {Case{".film.avi.001.fragmetto-k3Zq9a", true}, Case{".x~0123456789abcdef.fragmetto-AAAAAA", true},
          Case{"film.avi.001", false}, Case{".hidden", false}, Case{"x.001.fragmetto-k3Zq9a", false},
          Case{".x.fragmetto-k3Zq9", false}, Case{".x.fragmetto-k3Zq9!", false}, Case{".x.fragmetto_k3Zq9a", false},
          Case{"..fragmetto-k3Zq9a", false}, Case{".x.001.fragmetto-journal", false}})
        EXPECT_EQ(IsTemporaryName(c.name), c.temporary) << c.name;
    // A journal is told apart from temporaries, and fits where the longest temporary fits.
    EXPECT_TRUE(IsJournalName(".x.001.fragmetto-journal"));
    EXPECT_FALSE(IsJournalName(".x.001.fragmetto-journa"));
    EXPECT_FALSE(IsJournalName("x.001.fragmetto-journal"));
    for (const std::size_t size : {10u, 237u, 238u, 255u}) {
        const std::string journal = ExtractFileName(JournalPath("/d/" + std::string(size, 'j'), 255));
        EXPECT_LE(journal.size(), 255u) << size;
        EXPECT_TRUE(IsJournalName(journal)) << size;
        EXPECT_FALSE(IsTemporaryName(journal)) << size;
    }
}

TEST(TemporaryNameTest, ATemporaryFitsAndBelongsToOneFinalNameOnly)
{
    const std::string path = TemporaryPath("/d/film.avi.001", 255, 12345);
    EXPECT_EQ(path.rfind("/d/.film.avi.001.fragmetto-", 0), 0u) << path;
    EXPECT_EQ(path.size(), std::string("/d/.film.avi.001.fragmetto-").size() + kTemporaryRandomLength);
    EXPECT_TRUE(IsTemporaryName(ExtractFileName(path)));
    EXPECT_NE(TemporaryPath("/d/film.avi.001", 255, 12346), path);

    // Names too long for the whole form: cut, and still told apart by a hash of the whole name.
    for (const std::size_t size : {237u, 238u, 250u, 255u}) {
        const std::string a(size, 'a');
        std::string b = a;
        b.back() = 'b';
        const std::string ta = ExtractFileName(TemporaryPath("/d/" + a, 255, 1));
        const std::string tb = ExtractFileName(TemporaryPath("/d/" + b, 255, 1));
        EXPECT_LE(ta.size(), 255u) << size;
        EXPECT_TRUE(IsTemporaryName(ta)) << size;
        EXPECT_NE(ta, tb) << size;
        EXPECT_EQ(ta.rfind(TemporaryPrefix(a, 255), 0), 0u) << size;
        EXPECT_EQ(ta.size(), TemporaryPrefix(a, 255).size() + kTemporaryRandomLength) << size;
    }
    EXPECT_EQ(TemporaryPrefix(std::string(237, 'a'), 255), "." + std::string(237, 'a') + ".fragmetto-");
    // A cut never splits a UTF-8 character ("ż" is two bytes).
    std::string polish;
    while (polish.size() < 250) polish += "ż";
    const std::string prefix = TemporaryPrefix(polish, 255);
    const std::size_t kept = prefix.find('~') - 1;
    EXPECT_EQ(kept % 2, 0u) << prefix;
}

// A folder dropped on the joining tab lists its files, hidden ones too, but not the temporaries
// of runs, which would have been suggested as the joined file's name.
TEST(TemporaryNameTest, FolderListingsLeaveTemporariesOut)
{
    TempFolder folder;
    folder.Write("x.001", "1");
    folder.Write(".hidden", "h");
    folder.Write(".x.001.fragmetto-k3Zq9a", "left by a killed run");
    folder.Write(".x.002~0123456789abcdef.fragmetto-AAAAAA", "left by a killed run");
    folder.Write(".x.001.fragmetto-journal", "a run's journal");
    EXPECT_EQ(FolderFiles(folder.path()), (std::vector<std::string>{folder.Path(".hidden"), folder.Path("x.001")}));
}

// A run killed half-way (SIGKILL, power loss) leaves its temporaries; the next run that holds
// their names removes them, but only those its journal recorded: a file that merely has a
// temporary's name (of these names or others, this user's or another's) is left alone.
TEST(TemporaryNameTest, TheNextRunRemovesWhatAKilledRunLeft)
{
    TempFolder folder;
    const std::string bytes = RandomBytes(30000);
    const std::string source = folder.Write("x", bytes);
    const pid_t child = ::fork();
    if (child == 0) {
        Recorder recorder;
        recorder.onChunk = [&recorder] {
            if (recorder.total > 15000) ::raise(SIGKILL);
        };
        SplitRequest request{source, folder.path(), 3, 10000};
        request.writeChecksum = true;
        SplitFile(request, recorder, CopyOptions{true, 1000});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Parts are written side by side: how many were begun before the kill depends on the threads.
    ASSERT_GE(HiddenNames(folder.path()).size(), 2u) << "the temporaries of the parts begun, and the journal";

    folder.Write(".y.001.fragmetto-AAAAAA", "another name's");
    folder.Write(".x.fragmetto-AAAAAA", "the source's own name");
    std::vector<std::string> kept{".x.fragmetto-AAAAAA", ".y.001.fragmetto-AAAAAA"};
    if (::geteuid() == 0) {
        const std::string others = folder.Write(".x.003.fragmetto-AAAAAA", "another user's");
        ASSERT_EQ(::chown(others.c_str(), kOtherUser, kOtherUser), 0);
        kept.insert(kept.begin(), ".x.003.fragmetto-AAAAAA");
    }
    folder.Write(".x.sha256.fragmetto-BBBBBB", "the user's own file");
    kept.insert(kept.end() - 1, ".x.sha256.fragmetto-BBBBBB");
    const std::vector<std::string> left = HiddenNames(folder.path());
    std::vector<std::string> removed;
    for (const std::string& name : left)
        if (name.rfind(".x.00", 0) == 0 && name != ".x.003.fragmetto-AAAAAA" && !IsJournalName(name))
            removed.push_back(folder.Path(name));
    ASSERT_FALSE(removed.empty()) << "the killed run's temporaries";

    Recorder recorder;
    SplitRequest request{source, folder.path(), 3, 10000};
    request.writeChecksum = true;
    const SplitOutcome outcome = SplitFile(request, recorder);
    EXPECT_EQ(HiddenNames(folder.path()), kept);
    EXPECT_EQ(outcome.removedTemporaries, removed);
    EXPECT_TRUE(outcome.recovered.empty()) << "nothing of the series had changed";
    EXPECT_EQ(TempFolder::Read(folder.Path(".x.sha256.fragmetto-BBBBBB")), "the user's own file");
    EXPECT_EQ(TempFolder::Read(folder.Path("x.003")), bytes.substr(20000));
}

// A run killed while it made a temporary has noted it as about to be made, and no more: the next
// run removes the file of that name, but not one whose name the run gave up (another file had it).
TEST(TemporaryNameTest, ATemporaryNotedAsAboutToBeMadeIsRemovedToo)
{
    TempFolder folder;
    const std::string source = folder.Write("x", "abcdef");
    const std::string pending = ".x.001.fragmetto-AAAAAA", givenUp = ".x.002.fragmetto-BBBBBB";
    const std::string made = ".x.003.fragmetto-CCCCCC";
    folder.Write(pending, "begun by a killed run");
    folder.Write(givenUp, "a file that had the name first");
    const std::string madePath = folder.Write(made, "made by a killed run");
    struct stat info {};
    ASSERT_EQ(::stat(madePath.c_str(), &info), 0);
    using namespace std::string_literals;
    const std::string records = "P\0"s + pending + "\0P\0"s + givenUp + "\0X\0"s + givenUp + "\0P\0"s + made +
                                "\0T\0"s + made + "\0"s + std::to_string(info.st_ino) + "\0"s;
    folder.Write(".x.001.fragmetto-journal", records);

    Recorder recorder;
    const SplitOutcome outcome = SplitFile({source, folder.path(), 3, 2}, recorder);
    EXPECT_EQ(outcome.removedTemporaries, (std::vector<std::string>{folder.Path(pending), folder.Path(made)}));
    EXPECT_EQ(HiddenNames(folder.path()), std::vector<std::string>{givenUp});
    EXPECT_EQ(TempFolder::Read(folder.Path("x.002")), "cd");
}

}  // namespace
}  // namespace fragmetto
