// Names as the file system compares them, and runs that never replace nor remove one of their own
// inputs: on FAT "x.003" and "X.003" are one file whatever inode numbers stat gives them, and a
// file given as standard input is an input like any other.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fragmetto/checks.h>
#include <fragmetto/checksum.h>
#include <fragmetto/locks.h>
#include <fragmetto/messages.h>
#include <fragmetto/names.h>
#include <fragmetto/runs.h>
#include <fragmetto/streams.h>

#include "fat32test.h"
#include "observers.h"
#include "otherrun.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

TEST(FoldedNameTest, LowersTheCapitalsThatFileSystemsFold)
{
    struct Case {
        const char* name;
        const char* folded;
    };
    for (const Case& c :
         {Case{"X.003", "x.003"}, Case{"Film.AVI.001", "film.avi.001"}, Case{"ZAŻÓŁĆ GĘŚLĄ JAŹŃ", "zażółć gęślą jaźń"},
          Case{"ÀÉÎÕÜ Ÿ Þ", "àéîõü ÿ þ"}, Case{"ΑΒΓ Ά Ώ ΟΔΟΣ οδος", "αβγ ά ώ οδοσ οδοσ"},
          Case{"ПРИВЕТ Ёж", "привет ёж"}, Case{"× 123 _-.", "× 123 _-."},  // × is no letter
          Case{"日本.TXT", "日本.txt"},                                    // three-byte characters kept
          Case{"\xff\xc3"
               "A",
               "\xff\xc3"
               "a"}})  // bytes that are no UTF-8 are kept
        EXPECT_EQ(FoldedName(c.name), c.folded) << c.name;
}

// Where case counts, "X.003" is a file of its own; a link or a hard link is the same file.
TEST(SameFileTest, OneFileByItsIdentityWhereTheFolderDoesNotFold)
{
    TempFolder folder;
    const std::string file = folder.Write("x.003", "a");
    const std::string other = folder.Write("X.003", "b");
    fs::create_hard_link(file, folder.Path("twin"));
    fs::create_symlink(file, folder.Path("link"));
    fs::create_directory(folder.Path("sub"));
    EXPECT_FALSE(FolderFoldsCase(folder.path()));
    struct Case {
        std::string a, b;
        bool same;
    };
    for (const Case& c :
         {Case{file, file, true}, Case{file, folder.Path("twin"), true}, Case{file, folder.Path("link"), true},
          Case{file, folder.Path("sub/../x.003"), true}, Case{file, other, false},
          Case{file, folder.Path("missing"), false}, Case{folder.Path("missing"), folder.Path("MISSING"), false}})
        EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
}

// A file given as standard input, and the path it was opened by; a pipe has none.
TEST(SameFileTest, ADescriptorTellsThePathItWasOpenedBy)
{
    TempFolder folder;
    const std::string file = folder.Write("x.002", "bytes");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::optional<std::string> path = PathOfDescriptor(fd);
    ASSERT_TRUE(path);
    EXPECT_TRUE(SameFile(*path, file));
    ::close(fd);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    EXPECT_FALSE(PathOfDescriptor(pipe[0]));
    ::close(pipe[0]);
    ::close(pipe[1]);
}

std::string Hex(DigestKind kind, const std::string& bytes)
{
    Digest digest(kind);
    digest.Update(bytes.data(), bytes.size());
    return digest.HexFinal();
}

void ExpectSameFileError(const std::function<void()>& run, const std::string& text)
{
    try {
        run();
        ADD_FAILURE() << "the run went ahead";
    } catch (const SameFileError& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// Splits from a file given as standard input (`split - --name x < x.002`): its own input is
// neither replaced as a part nor removed as a part of the earlier, longer series. The same for a
// file split whose source has a second name that is an old part.
struct OwnInputCase {
    const char* name;
    const char* input;    // the file read as standard input, beside x.001 to x.003
    ByteCount partSize;   // x.002 holds 10 000 B
    const char* refused;  // the part named in the refusal
};

class OwnInputTest : public ::testing::TestWithParam<OwnInputCase> {};

TEST_P(OwnInputTest, IsNeverReplacedNorRemoved)
{
    const OwnInputCase& c = GetParam();
    TempFolder folder;
    for (const char* part : {"x.001", "x.002", "x.003"}) folder.Write(part, RandomBytes(10000));
    fs::create_hard_link(folder.Path("x.003"), folder.Path("twin"));
    const auto before = Snapshot(folder.path());
    const int input = ::open(folder.Path(c.input).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    Recorder recorder;
    StreamSplitRequest request;
    request.input = input;
    request.folder = folder.path();
    request.name = "x";
    request.partSize = c.partSize;
    ExpectSameFileError([&] { SplitStream(request, recorder); },
                        Text(Message::PartIsSource, {folder.Path(c.refused), "-"}));
    ::close(input);
    EXPECT_EQ(Snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(StandardInput, OwnInputTest,
                         ::testing::Values(OwnInputCase{"RemovedAsAnOldPart", "x.002", 10000, "x.002"},
                                           OwnInputCase{"ReplacedAsAPart", "x.002", 4000, "x.002"},
                                           OwnInputCase{"RemovedUnderAnotherName", "twin", 10000, "x.003"}),
                         [](const ::testing::TestParamInfo<OwnInputCase>& row) { return std::string(row.param.name); });

TEST(OwnInputTest, ASourceIsNotRemovedUnderItsOtherName)
{
    TempFolder folder;
    const std::string source = folder.Write("a", RandomBytes(3000));
    fs::create_hard_link(source, folder.Path("a.004"));
    const auto before = Snapshot(folder.path());
    Recorder recorder;
    ExpectSameFileError(
        [&] {
            SplitFile({source, folder.path(), 3, 1000}, recorder);
        },
        Text(Message::PartIsSource, {folder.Path("a.004"), source}));
    EXPECT_EQ(Snapshot(folder.path()), before);
}

// On a real FAT32 volume (fusefat gives every spelling an inode number of its own): x.001 to
// x.003 of 10 000 B each.
class FoldingFolderTest : public Fat32Test {
protected:
    void SetUp() override
    {
        Fat32Test::SetUp();
        if (IsSkipped()) return;
        for (unsigned i = 1; i <= 3; ++i) {
            bytes_.push_back(RandomBytes(10000, i));
            parts_.push_back(folder() + "x.00" + std::to_string(i));
            TempFolder::WriteAt(parts_.back(), bytes_.back());
        }
    }
    std::string Joined() const { return bytes_[0] + bytes_[1] + bytes_[2]; }

    std::vector<std::string> bytes_;
    std::vector<std::string> parts_;  // x.001 to x.003
};

TEST_F(FoldingFolderTest, TwoSpellingsOfANameAreOneFile)
{
    EXPECT_TRUE(FolderFoldsCase(folder()));
    EXPECT_TRUE(SameFile(parts_[2], folder() + "X.003"));
    EXPECT_TRUE(SameFile(folder() + "X.003", parts_[2]));
    EXPECT_FALSE(SameFile(parts_[1], folder() + "X.003"));
    EXPECT_FALSE(SameFile(parts_[2], folder() + "X.004")) << "a name that does not exist";
}

// `join x.001 x.002 x.003 -o X.003` used to replace its input x.003: a later join of the series
// then gave 50 000 B for 30 000.
TEST_F(FoldingFolderTest, AnOutputSpeltLikeAnInputIsRefused)
{
    const std::string output = folder() + "X.003";
    const std::string refusal = Text(Message::OutputIsInput, {output, parts_[2]});
    EXPECT_EQ(OutputIsInputProblem(output, parts_), refusal);
    const auto before = Snapshot(folder());
    Recorder recorder;
    ExpectSameFileError([&] { JoinFiles({parts_, output}, recorder); }, refusal);
    EXPECT_EQ(Snapshot(folder()), before);
}

// `split - --name X < x.002`: part X.002 (or the old part X.002 to be removed) is the input.
TEST_F(FoldingFolderTest, AStandardInputSpeltLikeAPartIsNeitherReplacedNorRemoved)
{
    const auto before = Snapshot(folder());
    for (const ByteCount partSize : {ByteCount{4000}, ByteCount{10000}}) {
        const int input = ::open(parts_[1].c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(input, 0);
        StreamSplitRequest request;
        request.input = input;
        request.folder = folder();
        request.name = "X";
        request.partSize = partSize;
        Recorder recorder;
        ExpectSameFileError([&] { SplitStream(request, recorder); },
                            Text(Message::PartIsSource, {folder() + "X.002", "-"}));
        ::close(input);
        EXPECT_EQ(Snapshot(folder()), before) << "parts of " << partSize << " B";
    }
}

// Runs on two spellings of one name are runs on one file: whichever of them holds it first, the
// other is refused, whether it writes the name or reads the file.
TEST_F(FoldingFolderTest, RunsOnTwoSpellingsOfOneNameExcludeEachOther)
{
    const std::string source = folder() + "x";
    TempFolder::WriteAt(source, "abcdef");
    const std::string otherSpelling = folder() + "X.002";
    struct Case {
        const char* name;
        std::function<void(RunLocks&)> other;  // what another run holds, by the other spelling
        std::string held;                      // the first of the split's parts that it holds
    };
    const auto identity = [](const std::string& path) { return IdentityOf(path).value_or(FileIdentity{}); };
    for (const Case& c :
         {Case{"writes the name", [&](RunLocks& locks) { locks.HoldForWriting(otherSpelling); }, parts_[1]},
          Case{"writes the series", [&](RunLocks& locks) { locks.HoldPartsForWriting(folder(), "X", 1, 3); },
               parts_[0]},
          Case{"reads the file", [&](RunLocks& locks) { locks.HoldForReading(identity(otherSpelling), otherSpelling); },
               parts_[1]}}) {
        SCOPED_TRACE(c.name);
        OtherRun other(c.other);
        ASSERT_TRUE(other.held());
        const auto before = Snapshot(folder());
        Recorder recorder;
        ExpectInUse([&] { SplitFile({source, folder(), 3, 2}, recorder); }, c.held);
        EXPECT_EQ(Snapshot(folder()), before);
    }
    {  // This spelling read by another run: a split that writes the other spelling is refused.
        OtherRun reader([&](RunLocks& locks) { locks.HoldForReading(identity(parts_[1]), parts_[1]); });
        ASSERT_TRUE(reader.held());
        Recorder recorder;
        ExpectInUse([&] { SplitFile({source, folder(), 3, 2}, recorder); }, parts_[1]);
        ExpectInUse([&] { SplitFile({folder() + "X", folder(), 3, 2}, recorder); }, otherSpelling);
    }
    Recorder recorder;
    SplitFile({source, folder(), 3, 2}, recorder);
    EXPECT_EQ(TempFolder::Read(otherSpelling), "cd");
}

// The series search: y.002 follows Y.001, and y.004 beyond a gap is a later part; a list that
// spells a part otherwise is still the whole series its checksum file checks. (Names of their own:
// the kernel may keep another spelling of a file removed by an earlier test for a while.)
TEST_F(FoldingFolderTest, TheSeriesIsFoundWhateverTheSpelling)
{
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < 3; ++i) {
        parts.push_back(folder() + "y.00" + std::to_string(i + 1));
        TempFolder::WriteAt(parts.back(), bytes_[i]);
    }
    TempFolder::WriteAt(folder() + "y.sha256", ChecksumLine(Hex(DigestKind::Sha256, Joined()), "y"));
    const std::vector<std::string> list{parts[0], folder() + "Y.002", parts[2]};
    Recorder recorder;
    const JoinOutcome outcome = JoinFiles({list, folder() + "joined"}, recorder);
    EXPECT_EQ(outcome.verified, DigestKind::Sha256) << JoinNote(outcome);
    EXPECT_EQ(TempFolder::Read(folder() + "joined"), Joined());

    fs::remove(parts[2]);
    TempFolder::WriteAt(folder() + "y.004", "later");
    const Series series = FindSeries(folder() + "Y.001");
    EXPECT_EQ(series.following, std::vector<std::string>{folder() + "Y.002"});
    EXPECT_EQ(series.missing, folder() + "Y.003");
}

}  // namespace
}  // namespace fragmetto
