// The split and the join runs of the core: the parts and the joined file they write, what they
// leave of earlier files, failures and stops that change nothing, and the checksum files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fragmetto/checksum.h>
#include <fragmetto/copy.h>
#include <fragmetto/partnames.h>
#include <fragmetto/runs.h>

#include "fileerror.h"
#include "filesizelimit.h"
#include "observers.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

// --- Splitting -------------------------------------------------------------------------------

struct SplitCase {
    // One row of the split table: a source of `fileSize` bytes cut into `count` parts, `partSize`
    // being the length of each part but the last.
    const char* name;
    std::size_t fileSize;
    int count;
    ByteCount partSize;
    // The length of each part written, in order, which must add up to `fileSize`. The last part
    // takes what is left, be it more or less than `partSize`: 100 bytes in 2 parts of 30 give {30,
    // 70}.
    std::vector<std::size_t> partSizes;
};

// A way to move the bytes: whether the kernel may copy them, then the largest number of bytes to
// move at once. Empty braces keep the defaults of CopyOptions.
struct CopyWay {
    const char* name;
    CopyOptions options;
};

// Takes a row and a way to copy, so the 7 rows below run with each of the 4 ways, 28 tests in all.
class SplitFileTest : public ::testing::TestWithParam<std::tuple<SplitCase, CopyWay>> {};

TEST_P(SplitFileTest, PartsAreTheSourceRangesInOrder)
{
    const auto& [c, way] = GetParam();
    // Source and parts lie in separate folders, so that the listing of `output` further down can
    // be counted against the parts alone.
    TempFolder source, output;
    const std::string bytes = RandomBytes(c.fileSize);
    const std::string path = source.Write("film.avi", bytes);
    Recorder recorder;
    const SplitOutcome outcome = SplitFile({path, output.path(), c.count, c.partSize}, recorder, way.options);

    // An assertion rather than an expectation, because the loop indexes `outcome.parts` by part
    // number and would run past its end if parts were missing.
    ASSERT_EQ(outcome.parts.size(), static_cast<std::size_t>(c.count));
    // Where the next part begins in the source. With {30, 70} part 1 is compared with bytes 0 to
    // 29 and part 2 with bytes 30 to 99, and the offset ends at 100.
    std::size_t offset = 0;
    for (int number = 1; number <= c.count; ++number) {
        const std::string part = TempFolder::Read(output.Path("film.avi" + PartSuffix(number)));
        const std::size_t expected = c.partSizes[static_cast<std::size_t>(number - 1)];
        ASSERT_EQ(part.size(), expected) << "part " << number;
        // An empty part at the end of the series compares well too: substr with an offset equal to
        // the size gives an empty string, and throws only beyond it.
        EXPECT_EQ(part, bytes.substr(offset, expected)) << "part " << number;
        EXPECT_EQ(outcome.parts[static_cast<std::size_t>(number - 1)], output.Path("film.avi" + PartSuffix(number)));
        offset += expected;
    }
    // Checks the row as well as the split: had its part lengths not added up to the file size,
    // some bytes of the source would have gone uncompared.
    EXPECT_EQ(offset, bytes.size());
    EXPECT_EQ(Snapshot(output.path()).size(), static_cast<std::size_t>(c.count)) << "parts only, no temporary file";
    EXPECT_EQ(recorder.total, static_cast<std::int64_t>(bytes.size())) << "the bar reaches its end";
    // The chunk is an upper bound, not the exact size of a block, since the end of a part can cut
    // a block short.
    for (const std::int32_t block : recorder.blocks) EXPECT_LE(block, static_cast<std::int32_t>(way.options.chunk));
    EXPECT_EQ(TempFolder::Read(path), bytes) << "the source is untouched";
}

// The rows cover a last part that is full, short, empty or longer than the rest. In 100 bytes by
// 11 parts of 10, ten parts use up the source and the eleventh is still written, empty. In 10
// bytes by 9 parts of 2, the last four are empty. In 40000 bytes by 3 parts of 2, the last holds
// 40000 - 4 = 39996.
INSTANTIATE_TEST_SUITE_P(
    PlanShapes, SplitFileTest,
    ::testing::Combine(
        ::testing::Values(SplitCase{"OnePart", 5000, 1, 5000, {5000}},
                          SplitCase{
                              "HundredBytesInElevenParts", 100, 11, 10, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0}},
                          SplitCase{"SourceRunsOutAfterPartFive", 10, 9, 2, {2, 2, 2, 2, 2, 0, 0, 0, 0}},
                          SplitCase{"TwoPartsOfManyChunks", 50000, 2, 25000, {25000, 25000}},
                          SplitCase{"LastPartLongerThanThePartSize", 100, 2, 30, {30, 70}},
                          SplitCase{"OddPartSize", 7, 4, 2, {2, 2, 2, 1}},
                          SplitCase{"TwoBytePartsThenALongLastPart", 40000, 3, 2, {2, 2, 39996}}),
        ::testing::Values(CopyWay{"Kernel", {}}, CopyWay{"ReadWrite", {false, std::size_t{4} << 20}},
                          CopyWay{"KernelInChunksOf1000", {true, 1000}}, CopyWay{"ReadWriteInChunksOf3", {false, 3}})),
    [](const ::testing::TestParamInfo<std::tuple<SplitCase, CopyWay>>& row) {
        // Gives names such as OnePart_Kernel. GoogleTest accepts letters, digits and underscores
        // here and needs each name to be unique, so new rows have to keep to that.
        return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
    });

TEST(SplitSeriesTest, NineHundredNinetyNineParts)
{
    TempFolder source, output;
    // 998 full parts of 4 bytes and a last one of 3, 3995 bytes in all. 999 is the highest number
    // that three digits can hold.
    const std::string bytes = RandomBytes(998 * 4 + 3);
    const std::string path = source.Write("x", bytes);
    Recorder recorder;
    SplitFile({path, output.path(), 999, 4}, recorder);
    // The last part starts at byte 998 * 4 = 3992 and holds the 3 bytes up to the end.
    EXPECT_EQ(TempFolder::Read(output.Path("x.999")), bytes.substr(998 * 4));
    EXPECT_EQ(TempFolder::Read(output.Path("x.001")), bytes.substr(0, 4));
    EXPECT_EQ(Snapshot(output.path()).size(), 999u);
}

// A split leaves a series that joins back into its source: the parts of an earlier, longer series
// that the series search would still pick up are removed; everything else stays.
TEST(SplitSeriesTest, RemovesTheRestOfAnEarlierLongerSeries)
{
    // Source, old parts and new parts share one folder here, so the source itself shows up in the
    // contents compared below.
    TempFolder folder;
    const std::string path = folder.Write("film.bin", "abcdef");
    // The new series has three parts. Old parts 4 and 5 would follow on from it without a gap, and
    // a later join would append their bytes.
    for (int number = 1; number <= 5; ++number)
        folder.Write("film.bin" + PartSuffix(number), "old part " + std::to_string(number));
    // There is no part 6, so the search for the series ends before this one and it must stay.
    folder.Write("film.bin.007", "after a gap");
    folder.Write("film.bin.0004", "not a part name");
    folder.Write("other.bin.004", "another series");
    Recorder recorder;
    const SplitOutcome outcome = SplitFile({path, folder.path(), 3, 2}, recorder);

    // The removed files are given as full paths in ascending order. Parts 1 to 3 are missing from
    // the list because they were replaced, not removed.
    EXPECT_EQ(outcome.removed, (std::vector<std::string>{folder.Path("film.bin.004"), folder.Path("film.bin.005")}));
    const std::map<std::string, std::string> expected{{"film.bin", "abcdef"},
                                                      {"film.bin.001", "ab"},
                                                      {"film.bin.002", "cd"},
                                                      {"film.bin.003", "ef"},
                                                      {"film.bin.007", "after a gap"},
                                                      {"film.bin.0004", "not a part name"},
                                                      {"other.bin.004", "another series"}};
    // Comparing the whole folder, names and bytes, also catches a file that should not be there,
    // such as a leftover temporary.
    EXPECT_EQ(Contents(folder.path()), expected);
    // The search starts after the part it is given, so the first part is not in its result.
    EXPECT_EQ(FollowingParts(folder.Path("film.bin.001")),
              (std::vector<std::string>{folder.Path("film.bin.002"), folder.Path("film.bin.003")}));
}

// Many parts: which names are taken is read from one listing of the folder instead of a look at
// each name. Every name that something has is still replaced as such, a dangling link too.
TEST(SplitSeriesTest, ManyPartsTellEachNameThatSomethingHad)
{
    TempFolder folder;
    // 40 parts of 3 bytes each, so part n begins at byte (n - 1) * 3.
    const std::string bytes = RandomBytes(40 * 3);
    const std::string path = folder.Write("x", bytes);
    folder.Write("x.003", "old part");
    folder.Write("x.040", "old part");
    folder.Write("x.041", "old part");
    // The target does not exist. A look at the name that follows links would call it free, though
    // the link is there and gets replaced.
    fs::create_symlink(folder.Path("nowhere"), folder.Path("x.007"));
    Recorder recorder;
    const SplitOutcome outcome = SplitFile({path, folder.path(), 40, 3}, recorder);

    // Indexed from zero, while part names count from one: parts 3, 7 and 40 are entries 2, 6 and
    // 39. x.041 has no entry, as it lies beyond the new series and is removed.
    std::vector<bool> replaced(40, false);
    replaced[2] = replaced[6] = replaced[39] = true;
    EXPECT_EQ(outcome.partsReplaced, replaced);
    EXPECT_EQ(outcome.removed, std::vector<std::string>{folder.Path("x.041")});
    // A part whose name was free, one that replaced a file, one that replaced the dangling link,
    // and the last one, which also replaced a file.
    for (int number : {1, 3, 7, 40})
        EXPECT_EQ(TempFolder::Read(folder.Path("x" + PartSuffix(number))),
                  bytes.substr(static_cast<std::size_t>(number - 1) * 3, 3));
    EXPECT_FALSE(fs::is_symlink(folder.Path("x.007")));
    // The source and 40 parts. The count also shows that x.041 is gone and that nothing was
    // created under the name the dangling link pointed to.
    EXPECT_EQ(Snapshot(folder.path()).size(), 41u);
}

// A part name held by a link is replaced by the part itself; the file the link led to, or the
// other names of a hard link, keep their bytes.
TEST(SplitLinksTest, PartNamesHeldByLinksAreReplacedNotWrittenThrough)
{
    TempFolder folder, elsewhere;
    const std::string path = folder.Write("x", "abcdef");
    const std::string unrelated = elsewhere.Write("unrelated", "precious");
    const std::string hardTwin = elsewhere.Write("twin", "also precious");
    fs::create_symlink(unrelated, folder.Path("x.001"));
    // Both names share one file, so a part written into it in place would change the bytes seen
    // under the other name.
    fs::create_hard_link(hardTwin, folder.Path("x.002"));
    fs::create_symlink(elsewhere.Path("nowhere"), folder.Path("x.003"));  // dangling
    Recorder recorder;
    SplitFile({path, folder.path(), 3, 2}, recorder);

    // Needed besides the reads below: a part written through a link would read back with the right
    // bytes as well.
    for (const char* part : {"x.001", "x.002", "x.003"}) EXPECT_FALSE(fs::is_symlink(folder.Path(part))) << part;
    EXPECT_EQ(TempFolder::Read(folder.Path("x.001")), "ab");
    EXPECT_EQ(TempFolder::Read(folder.Path("x.002")), "cd");
    EXPECT_EQ(TempFolder::Read(folder.Path("x.003")), "ef");
    EXPECT_EQ(TempFolder::Read(unrelated), "precious");
    EXPECT_EQ(TempFolder::Read(hardTwin), "also precious");
    // Opening a dangling link for writing with creation allowed makes its target, which would have
    // left a file here.
    EXPECT_FALSE(fs::exists(elsewhere.Path("nowhere")));
}

TEST(SplitLinksTest, APartThatIsTheSourceIsRefusedBeforeAnythingIsWritten)
{
    TempFolder folder;
    const std::string path = folder.Write("x", "abcdef");
    for (const char* link : {"symbolic", "hard"}) {
        // Clears the link of the first round, as creating a link over an existing name throws. In
        // the first round there is nothing to remove, which is no error.
        fs::remove(folder.Path("x.002"));
        if (std::string(link) == "symbolic")
            fs::create_symlink(path, folder.Path("x.002"));
        else
            fs::create_hard_link(path, folder.Path("x.002"));
        // Taken with the link in place and no x.001. The link holds the second part's name, so a
        // refusal that came only after part 1 was written would show up as a difference.
        const auto before = Snapshot(folder.path());
        Recorder recorder;
        try {
            SplitFile({path, folder.path(), 2, 3}, recorder);
            FAIL() << link << " link: the source was overwritten";
        } catch (const SameFileError& e) {
            // The message has to name the part that is the source, so that the user can tell which
            // name is in the way.
            EXPECT_NE(std::string(e.what()).find(folder.Path("x.002")), std::string::npos);
        }
        EXPECT_EQ(Snapshot(folder.path()), before) << link;
    }
}

// Every way a split can fail leaves the folder exactly as it was: no part replaced, no old part
// removed, no temporary file left.
struct SplitFailure {
    // One way to fail. `arrange` spoils the folder once the source and the old parts are in it,
    // and `check` looks at the exception that came out.
    const char* name;
    std::function<void(TempFolder&)> arrange;
    // Gets the exception by its base class, so a row that cares about the type has to cast it.
    std::function<void(const std::exception&, TempFolder&)> check;
};

// The rows share one folder layout and one split request, and differ in what they break before the
// split and in the error they expect.
class SplitFailureTest : public ::testing::TestWithParam<SplitFailure> {};

TEST_P(SplitFailureTest, LeavesEverythingAsItWas)
{
    const SplitFailure& c = GetParam();
    TempFolder folder;
    // Three parts of 100000 bytes. A split that succeeded would replace src.001 and src.003 and
    // remove src.004 and src.005, so any of these steps done too early would show. src.002 is left
    // free for the rows to occupy.
    folder.Write("src", RandomBytes(300000));
    folder.Write("src.001", "old 1");
    folder.Write("src.003", "old 3");
    folder.Write("src.004", "old 4");
    folder.Write("src.005", "old 5");
    c.arrange(folder);
    // Comes after `arrange`, so what the row did to the folder counts as the state to keep.
    const auto before = Snapshot(folder.path());
    Recorder recorder;
    try {
        // With chunks of 65536 bytes each part takes two, 65536 and then 34464.
        SplitFile({folder.Path("src"), folder.path(), 3, 100000}, recorder, CopyOptions{true, 65536});
        // By default FAIL records the failure and returns without throwing, so the handler below
        // sees just what came out of SplitFile.
        FAIL() << "no error";
    } catch (const std::exception& e) {
        c.check(e, folder);
    }
    EXPECT_EQ(Snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Split, SplitFailureTest,
    ::testing::Values(
        SplitFailure{"AFolderHoldsThePartName", [](TempFolder& f) { fs::create_directory(f.Path("src.002")); },
                     [](const std::exception& e, TempFolder& f) {
                         // The error names the occupied part, not a temporary file.
                         ExpectFileError(e, FileError::Operation::Create, f.Path("src.002"), std::errc::is_a_directory);
                     }},
        SplitFailure{"AFifoHoldsThePartName", [](TempFolder& f) { ::mkfifo(f.Path("src.002").c_str(), 0600); },
                     [](const std::exception& e, TempFolder& f) {
                         // The message is Polish for a file that is not a regular file. Opening a
                         // fifo to write blocks until a reader comes, so without this refusal the
                         // split could hang.
                         EXPECT_EQ(std::string(e.what()),
                                   "Plik \"" + f.Path("src.002") + "\" nie jest zwykłym plikiem.");
                     }},
        SplitFailure{"TheSourceIsAFifo",
                     [](TempFolder& f) {
                         // Opening a fifo to read blocks while nobody has it open for writing, so
                         // this row would hang rather than fail if the source were opened without
                         // regard to its type.
                         fs::remove(f.Path("src"));
                         ::mkfifo(f.Path("src").c_str(), 0600);
                     },
                     [](const std::exception& e, TempFolder&) {
                         // The type of the exception is enough here; the wording is checked in the
                         // row that follows.
                         EXPECT_NE(dynamic_cast<const Refusal*>(&e), nullptr) << e.what();
                     }},
        SplitFailure{"TheSourceIsALinkToADevice",
                     [](TempFolder& f) {
                         fs::remove(f.Path("src"));
                         // /dev/zero has no end, so copying up to the end of the file would not
                         // finish. It is the target that gets judged, not the link.
                         fs::create_symlink("/dev/zero", f.Path("src"));
                     },
                     [](const std::exception& e, TempFolder& f) {
                         // The message names the link, the path the caller gave, and not the
                         // device behind it.
                         EXPECT_EQ(std::string(e.what()), "Plik \"" + f.Path("src") + "\" nie jest zwykłym plikiem.");
                     }},
        SplitFailure{"TheSourceIsMissing", [](TempFolder& f) { fs::remove(f.Path("src")); },
                     [](const std::exception& e, TempFolder& f) {
                         // The missing source is reported as a failure to open, with the path as
                         // requested.
                         ExpectFileError(e, FileError::Operation::Open, f.Path("src"),
                                         std::errc::no_such_file_or_directory);
                     }}),
    [](const ::testing::TestParamInfo<SplitFailure>& row) { return std::string(row.param.name); });

// A write that fails part-way (here at a file-size limit) names the part being written, whether
// the kernel copies or the program reads and writes, and leaves the folder as it was.
TEST(SplitCutShortTest, AWriteFailurePartWayChangesNothing)
{
    for (const bool kernel : {true, false}) {
        TempFolder folder;
        const std::string path = folder.Write("src", RandomBytes(300000));
        folder.Write("src.002", "old 2");
        const auto before = Snapshot(folder.path());
        Recorder recorder;
        {
            // The limit falls inside the first part: 65536 bytes fit, and the second chunk would
            // reach 131072. It is set after the source is written and has a block of its own,
            // because the next round writes a source of 300000 bytes again.
            const FileSizeLimit limit(120000);
            try {
                SplitFile({path, folder.path(), 2, 150000}, recorder, CopyOptions{kernel, 65536});
                ADD_FAILURE() << "no error";
            } catch (const FileError& e) {
                // The path is the final name of the part, whatever file the bytes were going to
                // when the limit was hit.
                ExpectFileError(e, FileError::Operation::Write, folder.Path("src.001"), std::errc::file_too_large);
            }
        }
        EXPECT_EQ(Snapshot(folder.path()), before) << (kernel ? "kernel" : "read/write");
    }
}

// A full disk: a small tmpfs where the machine lets the test mount one.
TEST(SplitCutShortTest, AFullDiskChangesNothing)
{
    TempFolder mountPoint;
    // The file system holds 262144 bytes. The first part of 200000 fits and the second does not,
    // so a finished part has to be taken back too.
    if (::mount("fragmetto-test", mountPoint.path().c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    {
        // The source lies outside the small file system, as its 400000 bytes would not fit there.
        // The inner block ends its life before the unmount.
        TempFolder source;
        const std::string path = source.Write("big", RandomBytes(400000));
        // Written after the mount. A file put there earlier would be hidden beneath the mounted
        // file system.
        TempFolder::WriteAt(mountPoint.Path("big.001"), "an old part");
        const auto before = Snapshot(mountPoint.path());
        Recorder recorder;
        try {
            SplitFile({path, mountPoint.path(), 2, 200000}, recorder);
            // Records the failure and goes on. FAIL would return from the test and skip the
            // unmount at the end.
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.operation(), FileError::Operation::Write) << e.what();
            EXPECT_EQ(e.code(), std::errc::no_space_on_device) << e.what();
        }
        EXPECT_EQ(Snapshot(mountPoint.path()), before);
    }
    ::umount(mountPoint.path().c_str());
}

TEST(SplitCutShortTest, AStopBetweenChunksChangesNothing)
{
    // Each part of 25000 bytes takes three chunks, 10000, 10000 and 5000. Counting the parts in
    // turn, 0 stops before any byte is copied, 1 inside the first part, and 5 inside the second,
    // with the first already complete.
    for (const int stopAfter : {0, 1, 5}) {
        TempFolder folder;
        const std::string path = folder.Write("src", RandomBytes(100000));
        folder.Write("src.001", "old 1");
        folder.Write("src.009", "old 9");
        const auto before = Snapshot(folder.path());
        Recorder recorder;
        recorder.stopAfter = stopAfter;
        EXPECT_THROW(SplitFile({path, folder.path(), 4, 25000}, recorder, CopyOptions{true, 10000}), RunStopped);
        EXPECT_EQ(Snapshot(folder.path()), before) << "stopped after " << stopAfter << " chunks";
        // The stop is honoured before the next chunk, so no more blocks are reported than were
        // allowed.
        EXPECT_EQ(static_cast<int>(recorder.blocks.size()), stopAfter);
    }
}

// --- Joining ---------------------------------------------------------------------------------

class JoinFilesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so files and counts do not carry over from
    // one test to another. Within a test they do.
    TempFolder folder_;
    Recorder recorder_;

    // Joins the inputs and gives back the bytes of the output. The output has the same name on
    // each call, so a second call in a test replaces the result of the first.
    std::string Join(const std::vector<std::string>& inputs, const CopyOptions& options = {})
    {
        const std::string out = folder_.Path("joined");
        JoinFiles({inputs, out}, recorder_, options);
        return TempFolder::Read(out);
    }
};

TEST_F(JoinFilesTest, ConcatenatesInListOrder)
{
    const std::string a = folder_.Write("a", "abc"), e = folder_.Write("e", ""), b = folder_.Write("b", "12345");
    for (const bool kernel : {true, false}) {
        // The recorder adds up over runs. Without a new one the second round would see ten blocks
        // and six steps.
        recorder_ = Recorder();
        EXPECT_EQ(Join({a, e, b}, CopyOptions{kernel, 2}), "abc12345");
        // With chunks of 2 bytes, "abc" gives 2 and 1, the empty file gives no block, and "12345"
        // gives 2, 2 and 1. A block does not reach across two inputs.
        EXPECT_EQ(recorder_.blocks, (std::vector<std::int32_t>{2, 1, 2, 2, 1}));
        // The empty file counts as a step, although it reports no bytes.
        EXPECT_EQ(recorder_.steps, 3) << "one step per file";
    }
    // A repeated input is allowed. What a join refuses is an output that is also one of its
    // inputs.
    EXPECT_EQ(Join({a, a}), "abcabc") << "a file listed twice is copied twice";
    EXPECT_EQ(Join({e, e}), "") << "empty inputs give an empty output";
}

// Across file systems the kernel refuses and the program reads and writes; the bytes are the same.
TEST_F(JoinFilesTest, JoinsAcrossFileSystems)
{
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    // Three chunks of 1 << 20 bytes, so the change from kernel copy to reading and writing comes
    // with more than one chunk to move.
    const std::string bytes = RandomBytes(3 << 20);
    // The process id keeps test runs that go on side by side from using the same file.
    const std::string shm = "/dev/shm/fragmetto-test-" + std::to_string(::getpid());
    TempFolder::WriteAt(shm, bytes);
    const std::string local = folder_.Write("local", "tail");
    EXPECT_EQ(Join({shm, local}, CopyOptions{true, 1 << 20}), bytes + "tail");
    // This file lies outside the temporary folder, so the test has to remove it itself.
    fs::remove(shm);
}

// Whatever stops a join, an existing output keeps its bytes and nothing new is left.
struct JoinFailure {
    // One way for a join to fail. `arrange` may change the folder, the list of inputs, the output
    // path and the recorder before the join starts.
    const char* name;
    std::function<void(TempFolder&, std::vector<std::string>&, std::string&, Recorder&)> arrange;
    std::function<void(const std::exception&, TempFolder&)> check;
};

// The rows start from three inputs of 5000 bytes and an existing output, and a row changes just
// what it needs for its own failure.
class JoinFailureTest : public ::testing::TestWithParam<JoinFailure> {};

TEST_P(JoinFailureTest, LeavesTheOutputAsItWas)
{
    const JoinFailure& c = GetParam();
    TempFolder folder;
    // The second argument differs, so that the three inputs do not hold the same bytes. In chunks
    // of 1000 they make 15 blocks.
    std::vector<std::string> inputs{folder.Write("a", RandomBytes(5000, 1)), folder.Write("b", RandomBytes(5000, 2)),
                                    folder.Write("c", RandomBytes(5000, 3))};
    std::string output = folder.Write("film.bin", "the original film");
    Recorder recorder;
    c.arrange(folder, inputs, output, recorder);
    // As with the splits, the snapshot follows `arrange`, so a removed input or an added fifo is
    // part of the state to keep.
    const auto before = Snapshot(folder.path());
    try {
        JoinFiles({inputs, output}, recorder, CopyOptions{true, 1000});
        FAIL() << "no error";
    } catch (const std::exception& e) {
        c.check(e, folder);
    }
    EXPECT_EQ(Snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Join, JoinFailureTest,
    ::testing::Values(
        JoinFailure{"TheSecondInputIsGone", [](TempFolder& f, auto&, auto&, auto&) { fs::remove(f.Path("b")); },
                    [](const std::exception& e, TempFolder& f) {
                        // The first input is in order, so the join has to fail on the second
                        // without having touched the output.
                        ExpectFileError(e, FileError::Operation::Open, f.Path("b"),
                                        std::errc::no_such_file_or_directory);
                    }},
        JoinFailure{"AnInputIsAFifo",
                    [](TempFolder& f, auto& inputs, auto&, auto&) {
                        ::mkfifo(f.Path("fifo").c_str(), 0600);
                        // Goes in second place, between two regular files.
                        inputs.insert(inputs.begin() + 1, f.Path("fifo"));
                    },
                    [](const std::exception& e, TempFolder& f) {
                        // The fifo has no writer, so reading it like a file would block. The
                        // refusal has to come from looking at its type.
                        EXPECT_EQ(std::string(e.what()), "Plik \"" + f.Path("fifo") + "\" nie jest zwykłym plikiem.");
                    }},
        JoinFailure{"AnInputIsAFolder",
                    [](TempFolder& f, auto& inputs, auto&, auto&) {
                        fs::create_directory(f.Path("sub"));
                        inputs.push_back(f.Path("sub"));
                    },
                    [](const std::exception& e, TempFolder& f) {
                        // Linux lets a program open a folder for reading and fails on the first
                        // read. The error must still be reported as a failure to open, with the
                        // folder's path.
                        ExpectFileError(e, FileError::Operation::Open, f.Path("sub"), std::errc::is_a_directory);
                    }},
        JoinFailure{"TheOutputIsAFifo",
                    [](TempFolder& f, auto&, auto& output, auto&) {
                        // The output is now a new name, and film.bin stays in the folder as a
                        // bystander.
                        output = f.Path("out-fifo");
                        ::mkfifo(output.c_str(), 0600);
                    },
                    [](const std::exception& e, TempFolder& f) {
                        EXPECT_EQ(std::string(e.what()),
                                  "Plik \"" + f.Path("out-fifo") + "\" nie jest zwykłym plikiem.");
                    }},
        JoinFailure{"TheOutputIsALinkToADevice",
                    [](TempFolder& f, auto&, auto& output, auto&) {
                        output = f.Path("out-link");
                        // /dev/zero accepts whatever is written to it, so no write error would
                        // reveal that the joined bytes were lost. A link to a regular file is
                        // replaced instead, as a test further down shows.
                        fs::create_symlink("/dev/zero", output);
                    },
                    [](const std::exception& e, TempFolder&) {
                        EXPECT_NE(dynamic_cast<const Refusal*>(&e), nullptr) << e.what();
                    }},
        JoinFailure{"TheOutputIsAnInput",
                    [](TempFolder&, auto& inputs, auto& output, auto&) { inputs.push_back(output); },
                    [](const std::exception& e, TempFolder&) {
                        // The existing output is also the last input. Replacing it would destroy
                        // bytes that the join was asked to read.
                        EXPECT_NE(dynamic_cast<const SameFileError*>(&e), nullptr) << e.what();
                    }},
        JoinFailure{"StoppedHalfWay", [](TempFolder&, auto&, auto&, Recorder& r) { r.stopAfter = 7; },
                    [](const std::exception& e, TempFolder&) {
                        // 7 of the 15 blocks are done when the stop comes: the five of the first
                        // input and two of the second.
                        EXPECT_NE(dynamic_cast<const RunStopped*>(&e), nullptr) << e.what();
                    }}),
    [](const ::testing::TestParamInfo<JoinFailure>& row) { return std::string(row.param.name); });

TEST(JoinOutputTest, AWriteFailureKeepsTheExistingOutput)
{
    TempFolder folder;
    // 160000 bytes against a limit of 100000, so the write fails 20000 bytes into the second
    // input, with the first one already copied.
    const std::vector<std::string> inputs{folder.Write("a", RandomBytes(80000, 1)),
                                          folder.Write("b", RandomBytes(80000, 2))};
    const std::string output = folder.Write("film.bin", "the original film");
    const auto before = Snapshot(folder.path());
    Recorder recorder;
    {
        // The block keeps the limit to the join alone, so the comparison of the folder runs
        // without it.
        const FileSizeLimit limit(100000);
        try {
            JoinFiles({inputs, output}, recorder);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.operation(), FileError::Operation::Write) << e.what();
            // The error names the output the caller asked for, neither an input nor a temporary
            // file.
            EXPECT_EQ(e.path(), output) << e.what();
        }
    }
    EXPECT_EQ(Snapshot(folder.path()), before);
}

TEST(JoinOutputTest, AnOutputHeldByALinkIsReplacedNotWrittenThrough)
{
    TempFolder folder, elsewhere;
    const std::string unrelated = elsewhere.Write("unrelated", "precious");
    const std::string a = folder.Write("a", "joined bytes");
    // The output name is a link to a file in another folder. The join has to put a regular file in
    // the place of the link and leave the target's bytes alone.
    fs::create_symlink(unrelated, folder.Path("out"));
    ::chmod(unrelated.c_str(), 0640);
    Recorder recorder;
    JoinFiles({{a}, folder.Path("out")}, recorder);
    // Reading through a link would give the joined bytes too, so the type of the name is checked
    // separately.
    EXPECT_FALSE(fs::is_symlink(folder.Path("out")));
    EXPECT_EQ(TempFolder::Read(folder.Path("out")), "joined bytes");
    EXPECT_EQ(TempFolder::Read(unrelated), "precious");
}

TEST(JoinOutputTest, AReplacedOutputKeepsItsPermissions)
{
    TempFolder folder;
    const std::string a = folder.Write("a", "new");
    const std::string out = folder.Write("out", "old");
    // A file that takes the place of another starts with a mode of its own, so the old mode has to
    // be carried over. Asserted, as the check below means nothing if this fails.
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    Recorder recorder;
    JoinFiles({{a}, out}, recorder);
    // The word struct is needed, because a function of the same name hides the type.
    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    // st_mode also holds the file type. The mask keeps the permission bits with the set-user,
    // set-group and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(TempFolder::Read(out), "new");
}

// --- Joins checked against checksum files --------------------------------------------------------

std::string Hex(DigestKind kind, const std::string& bytes)
{
    // The expected sums come from the library's own Digest. These tests therefore check how sums
    // are found and compared, not whether the algorithms are correct.
    Digest digest(kind);
    digest.Update(bytes.data(), bytes.size());
    return digest.HexFinal();
}

// One kind of checksum file and what a join makes of it, both when its sums are right and when one
// is spoiled.
struct VerifyCase {
    const char* name;
    const char* file;  // the checksum file beside the first part
    // Its text for the joined bytes and the two parts; `right` false spoils one sum.
    std::function<std::string(const std::string& joined, const std::string& p1, const std::string& p2, bool right)>
        text;
    // Compared directly with the `verified` field of the outcome, which is empty too when no check
    // took place.
    std::optional<DigestKind> kind;  // the kind matched; none: no check
    const char* differs;             // the file a mismatch names: "out" or a part's name
};

// Each row runs two joins in a folder of their own, one with right sums and one with a spoiled
// sum.
class VerifiedJoinTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifiedJoinTest, AMatchIsSaidAndAMismatchPutsNothingInPlace)
{
    const VerifyCase& c = GetParam();
    for (const bool right : {true, false}) {
        TempFolder folder;
        const std::string p1 = RandomBytes(70000, 1), p2 = RandomBytes(50000, 2);
        // The checksum file is looked for by the name of the first part: film.avi.001 leads to
        // film.avi with an added extension. The output's name, "out", plays no role in this.
        const std::vector<std::string> inputs{folder.Write("film.avi.001", p1), folder.Write("film.avi.002", p2)};
        folder.Write(c.file, c.text(p1 + p2, p1, p2, right));
        // An earlier output makes it visible whether a failed check left the old bytes in place.
        const std::string output = folder.Write("out", "an earlier output");
        const auto before = Snapshot(folder.path());
        Recorder recorder;
        try {
            const JoinOutcome outcome = JoinFiles({inputs, output}, recorder, CopyOptions{true, 20000});
            // Without a checksum file both rounds end here, as there is nothing to mismatch. With
            // one, only the round with right sums may.
            ASSERT_TRUE(right || !c.kind) << c.name << ": a mismatch went unnoticed";
            EXPECT_EQ(outcome.verified, c.kind);
            EXPECT_EQ(TempFolder::Read(output), p1 + p2);
            if (c.kind) {
                EXPECT_EQ(JoinNote(outcome), ChecksumMatchText(*c.kind));
            }
        } catch (const ChecksumMismatch& e) {
            // A mismatch reported for right sums is itself a failure.
            ASSERT_FALSE(right) << e.what();
            // The row says "out" for the joined file. Any other name is that of a part in the
            // folder.
            const std::string differs = std::string(c.differs) == "out" ? output : folder.Path(c.differs);
            EXPECT_EQ(std::string(e.what()), ChecksumMismatchText(*c.kind, differs, folder.Path(c.file)));
            EXPECT_EQ(Snapshot(folder.path()), before) << "the output is not put in place";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Join, VerifiedJoinTest,
    ::testing::Values(VerifyCase{"Sha256", "film.avi.sha256",
                                 [](auto& joined, auto&, auto&, bool right) {
                                     // The spoiled sum is that of other bytes and still well
                                     // formed, so the join has to fail on comparing and not on
                                     // reading the line.
                                     return ChecksumLine(
                                         right ? Hex(DigestKind::Sha256, joined) : Hex(DigestKind::Sha256, "x"),
                                         "film.avi");
                                 },
                                 DigestKind::Sha256, "out"},
                      VerifyCase{"Sha1Tagged", "film.avi.sha1",
                                 [](auto& joined, auto&, auto&, bool right) {
                                     // The tagged form, with the algorithm and the file name
                                     // before the sum.
                                     return "SHA1 (film.avi) = " +
                                            Hex(DigestKind::Sha1, right ? joined : joined + "!") + "\n";
                                 },
                                 DigestKind::Sha1, "out"},
                      VerifyCase{"Md5AmongOtherLines", "film.avi.md5",
                                 [](auto& joined, auto&, auto&, bool right) {
                                     // The line for another file comes first, so the join has to
                                     // choose by name instead of taking the first sum. The star
                                     // before the name marks binary mode in this format.
                                     return Hex(DigestKind::Md5, "other") + "  other.avi\n" +
                                            Hex(DigestKind::Md5, right ? joined : std::string()) + " *film.avi\n";
                                 },
                                 DigestKind::Md5, "out"},
                      VerifyCase{"Sfv", "film.avi.sfv",
                                 [](auto&, auto& p1, auto& p2, bool right) {
                                     // An SFV begins its comments with a semicolon and lists a
                                     // CRC-32 for each part, not for the joined file. The spoiled
                                     // one gives part 2 the sum of part 1, so the mismatch must
                                     // name part 2.
                                     return "; made by hand\nfilm.avi.001 " + Hex(DigestKind::Crc32, p1) +
                                            "\nfilm.avi.002 " + Hex(DigestKind::Crc32, right ? p2 : p1) + "\n";
                                 },
                                 DigestKind::Crc32, "film.avi.002"},
                      VerifyCase{"NoChecksumFile", "unrelated.txt",
                                 [](auto&, auto&, auto&, bool) { return std::string("x"); }, std::nullopt, ""}),
    [](const ::testing::TestParamInfo<VerifyCase>& row) { return std::string(row.param.name); });

// A checksum file that cannot serve is said, and the join goes ahead unchecked.
TEST(UncheckedJoinTest, AChecksumFileThatCannotServeIsSaid)
{
    TempFolder folder;
    const std::vector<std::string> inputs{folder.Write("film.avi.001", "ab"), folder.Write("film.avi.002", "cd")};
    Recorder recorder;

    // The sum is right for the joined bytes but stands under another name. A sum counts for the
    // file it names, so the join goes unchecked.
    folder.Write("film.avi.sha256", ChecksumLine(Hex(DigestKind::Sha256, "abcd"), "other.avi"));
    JoinOutcome outcome = JoinFiles({inputs, folder.Path("out")}, recorder);
    EXPECT_FALSE(outcome.verified);
    // The Polish note says that no checksum was checked, because the file holds no sum for
    // film.avi.
    EXPECT_EQ(JoinNote(outcome), "Nie sprawdzono sumy kontrolnej. Plik sum kontrolnych \"" +
                                     folder.Path("film.avi.sha256") + "\" nie zawiera sumy pliku \"film.avi\".");
    EXPECT_EQ(TempFolder::Read(folder.Path("out")), "abcd");

    // An SFV that does not list every part cannot check the join.
    std::filesystem::remove(folder.Path("film.avi.sha256"));
    // Only the first part is listed. The earlier SHA-256 file had to go first, or it would still
    // be there to be found.
    folder.Write("film.avi.sfv", "film.avi.001 " + Hex(DigestKind::Crc32, "ab") + "\n");
    outcome = JoinFiles({inputs, folder.Path("out2")}, recorder);
    EXPECT_FALSE(outcome.verified);
    // The note has to name the part that has no sum.
    EXPECT_NE(JoinNote(outcome).find("film.avi.002"), std::string::npos) << JoinNote(outcome);

    // Not asked to check: nothing is looked for.
    outcome = JoinFiles({inputs, folder.Path("out3"), false}, recorder);
    // The incomplete SFV still lies beside the parts, so an empty note shows that it was not
    // consulted.
    EXPECT_EQ(JoinNote(outcome), "");
}

// --- The checksum file of a split ----------------------------------------------------------------

struct SplitChecksumCase {
    // One combination of source name and target folder, with the checksum file name that has to
    // come out of it.
    const char* name;
    const char* source;    // the source's file name
    bool otherFolder;      // the parts go to another folder than the source's
    const char* checksum;  // the checksum file expected beside the parts
};

class SplitChecksumTest : public ::testing::TestWithParam<SplitChecksumCase> {};

// The checksum file names the file the parts join into, lies beside the parts, and a join of the
// series checks itself against it.
TEST_P(SplitChecksumTest, NamesTheJoinedFileBesideTheParts)
{
    const SplitChecksumCase& c = GetParam();
    TempFolder home, elsewhere;
    // A reference to one of the two folders, so the checks below read the same whether or not the
    // parts lie beside the source.
    const TempFolder& parts = c.otherFolder ? elsewhere : home;
    const std::string bytes = RandomBytes(300000);
    const std::string path = home.Write(c.source, bytes);
    Recorder recorder;
    SplitRequest request{path, parts.path(), 3, 100000};
    // Set apart from the braces, as it is off unless asked for: the splits further up leave no
    // checksum file among their parts.
    request.writeChecksum = true;
    // 65536 does not divide 100000, so each part ends in a shorter chunk, and its sum has to stop
    // exactly at the part's end.
    const SplitOutcome outcome = SplitFile(request, recorder, CopyOptions{true, 65536});

    EXPECT_EQ(outcome.checksum, parts.Path(c.checksum));
    // The joined file's line, then a line for each part, each with the sum of that part's bytes.
    EXPECT_EQ(TempFolder::Read(parts.Path(c.checksum)),
              ChecksumLine(Hex(DigestKind::Sha256, bytes), c.source) +
                  ChecksumLine(Hex(DigestKind::Sha256, bytes.substr(0, 100000)), std::string(c.source) + ".001") +
                  ChecksumLine(Hex(DigestKind::Sha256, bytes.substr(100000, 100000)), std::string(c.source) + ".002") +
                  ChecksumLine(Hex(DigestKind::Sha256, bytes.substr(200000)), std::string(c.source) + ".003"));
    // Three parts and the checksum file make 4. Beside the source there is the source as well,
    // which makes 5.
    EXPECT_EQ(Snapshot(parts.path()).size(), c.otherFolder ? 4u : 5u)
        << "the parts and the checksum file, no temporary";

    // The search leaves out the part it starts from, so the first one is put in by hand.
    std::vector<std::string> inputs{outcome.parts.front()};
    for (const std::string& part : FollowingParts(outcome.parts.front())) inputs.push_back(part);
    // Not the source's name, which shows that the check goes by the name of the parts.
    const std::string joined = parts.Path("joined");
    const JoinOutcome join = JoinFiles({inputs, joined}, recorder);
    EXPECT_EQ(join.verified, DigestKind::Sha256) << JoinNote(join);
    EXPECT_EQ(TempFolder::Read(joined), bytes);
}

// An added extension does not replace the old one: film.avi gives film.avi.sha256. A backslash is
// an ordinary character in a Linux file name, and the join has to find its line again under that
// name.
INSTANTIATE_TEST_SUITE_P(
    Split, SplitChecksumTest,
    ::testing::Values(SplitChecksumCase{"BesideTheSource", "film.avi", false, "film.avi.sha256"},
                      SplitChecksumCase{"InAnotherFolder", "film.avi", true, "film.avi.sha256"},
                      SplitChecksumCase{"NoExtension", "film", false, "film.sha256"},
                      SplitChecksumCase{"ANameWithABackslash", "a\\b.bin", true, "a\\b.bin.sha256"}),
    [](const ::testing::TestParamInfo<SplitChecksumCase>& row) { return std::string(row.param.name); });

// Asks to stop at its `stopAt`-th question, and notes whether all `size` bytes of the source had
// been copied by then.
class StopAtQuestion : public RunObserver {
public:
    StopAtQuestion(int stopAt, std::size_t size) : stopAt_(stopAt), size_(static_cast<std::int64_t>(size)) {}
    // Valid once the run has stopped. It tells a stop during the copy from a stop in the work that
    // follows it.
    bool stoppedAfterCopying = false;
    void AdvanceProgress(std::int32_t bytes) override { copied_ += bytes; }
    void StepIt() override {}
    bool StopRequested() override
    {
        // Counts from one, so a `stopAt` of 1 stops at the very first question. Once reached,
        // later questions are answered with a stop too.
        if (++asked_ < stopAt_) return false;
        // Hashing the source counts in the progress too: past the size, the copy is done.
        stoppedAfterCopying = copied_ >= size_;
        return true;
    }

private:
    int stopAt_;
    std::int64_t size_;
    std::int64_t copied_ = 0;
    int asked_ = 0;
};

// Stops a split of a source of `size` bytes at every point it can be stopped, one after the
// other, until one run completes. Each stopped run must leave the folder as it was: no part, no
// checksum file, no old part removed. Gives the number of stops that came once every byte had
// been copied.
int StopPointsAfterCopying(std::size_t size, bool writeChecksum)
{
    // One folder serves all the runs. That works because a stopped run has to leave it unchanged,
    // so the next one starts from the same state.
    TempFolder folder;
    const std::string bytes = RandomBytes(size);
    const std::string path = folder.Write("src", bytes);
    // A run that completes replaces src.001 and removes src.004, and replaces src.sha256 when a
    // checksum file is asked for. Any of these done before the last point to stop at would show in
    // the snapshot.
    folder.Write("src.001", "old 1");
    folder.Write("src.sha256", "old sum");
    folder.Write("src.004", "old 4");
    const auto before = Snapshot(folder.path());
    int stopsAfterCopying = 0;
    // The upper bound keeps the test from looping for ever if no run completes. It has to stay
    // above the number of questions a whole run asks.
    for (int stopAt = 1; stopAt < 100; ++stopAt) {
        // A new observer for each run, since it counts questions and copied bytes from zero.
        StopAtQuestion observer(stopAt, bytes.size());
        // Two parts of 4 << 20 bytes and the rest in the third. `size` has to be at least 8 << 20,
        // or the substr calls for the expected sums would throw.
        SplitRequest request{path, folder.path(), 3, 4 << 20};
        request.writeChecksum = writeChecksum;
        try {
            // Chunks of 1 << 20 bytes give each full part four of them, so stops also fall inside
            // a part.
            SplitFile(request, observer, CopyOptions{true, 1 << 20});
        } catch (const RunStopped&) {
            EXPECT_EQ(Snapshot(folder.path()), before) << "stopped at question " << stopAt;
            if (observer.stoppedAfterCopying) ++stopsAfterCopying;
            continue;
        }
        // Shows that the completed run did clear away the old part, so its survival in the stopped
        // runs means something.
        EXPECT_FALSE(fs::exists(folder.Path("src.004")));
        if (writeChecksum) {
            EXPECT_EQ(TempFolder::Read(folder.Path("src.sha256")),
                      SeriesChecksumText(Hex(DigestKind::Sha256, bytes), "src",
                                         {Hex(DigestKind::Sha256, bytes.substr(0, 4 << 20)),
                                          Hex(DigestKind::Sha256, bytes.substr(4 << 20, 4 << 20)),
                                          Hex(DigestKind::Sha256, bytes.substr(8 << 20))}));
        }
        // The first run that is not stopped ends the search, as a higher `stopAt` would not be
        // reached either.
        return stopsAfterCopying;
    }
    ADD_FAILURE() << "the run never completed";
    return 0;
}

// A split with its checksum file can be stopped at any point, the hashing of the source included,
// and changes nothing then: the source is hashed in chunks, and each of them is a point to stop at.
TEST(SplitChecksumStopTest, AStopAtAnyPointChangesNothing)
{
    const std::size_t size = kHashChunkSize * 2 + 12345;  // three chunks to hash
    // The run without a checksum file is the baseline: it counts the points to stop at that exist
    // after the copy in any case.
    const int withoutChecksum = StopPointsAfterCopying(size, false);
    const int withChecksum = StopPointsAfterCopying(size, true);
    // Both runs copy the same bytes, so the difference comes from the checksum file. Three chunks
    // to hash must add at least three points to stop at, and more are allowed.
    EXPECT_GE(withChecksum, withoutChecksum + 3) << "the hashing of the source cannot be stopped";
}

}  // namespace
}  // namespace fragmetto
