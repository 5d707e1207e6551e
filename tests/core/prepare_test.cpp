/*
 * Exercises the step between an ask and a run. PrepareSplit and PrepareJoin examine the sources,
 * the target folder, the plan and the free space, and give back either a run or a typed refusal
 * with its message. Two parameterized suites feed in asks that must be refused and check kind,
 * text and whether the free space was asked, which shows how far the checks got. Other tests hand
 * the prepared request on to SplitFile or JoinFiles, count the bytes a file system must write
 * anew, or use ramfs and FAT32 volumes. FakeFreeSpace answers for the disk where a shortage has to
 * be exact to the byte.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fragmetto/bytesize.h>
#include <fragmetto/errors.h>
#include <fragmetto/file.h>
#include <fragmetto/messages.h>
#include <fragmetto/prepare.h>
#include <fragmetto/runs.h>

#include "fat32test.h"
#include "observers.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

// A free-space query that answers `free` for every folder and notes the folders asked.
struct FakeFreeSpace {
    // Empty means that the free space cannot be known, which is not the same as zero bytes free.
    std::optional<ByteCount> free;
    std::vector<std::string> asked;
    // The query holds a pointer to this object, so the object must stay in place and outlive the
    // use of the ask that carries the query.
    FreeSpaceQuery Query()
    {
        return [this](const std::string& folder) {
            asked.push_back(folder);
            return free;
        };
    }
};

// The expected text is built from FileError itself, so the rows check the path and the reason and
// do not repeat the wording.
std::string OpenFailure(const std::string& path, std::errc reason)
{
    return WithFullStop(FileError(FileError::Operation::Open, path, std::make_error_code(reason)).what());
}

// --- Refusals of a split ----------------------------------------------------------------------

struct SplitRefusalCase {
    // Becomes part of the test's name through the generator at the end of the instantiation.
    // GoogleTest takes only letters, digits and underscores there, and each name must be unique in
    // its suite.
    const char* name;
    // The ask for a folder holding "film.avi" (10 bytes) and the folder "out/".
    std::function<SplitAsk(const TempFolder&)> ask;
    std::optional<ByteCount> free;  // what the free-space query answers
    RefusalKind kind;
    // A function and not a string, because the paths in the message are known only once the test
    // has made its temporary folder.
    std::function<std::string(const TempFolder&)> message;
    // False shows that the refusal came before the free-space check, true that the check was
    // reached.
    bool freeSpaceAsked;
};

class SplitRefusalTest : public ::testing::TestWithParam<SplitRefusalCase> {};

// The common ask of the rows; a row then changes just the field it is about. The query is left out
// because the test body sets it after the row's function has run.
SplitAsk Split(const TempFolder& folder, PlanRequest plan, Speaker speaker = Speaker::CommandLine)
{
    SplitAsk ask;
    ask.source = folder.Path("film.avi");
    ask.folder = folder.Path("out/");
    ask.plan = std::move(plan);
    ask.speaker = speaker;
    return ask;
}

PlanRequest Count(int count)
{
    // A plan by count leaves the size zero and the typed text empty. A plan by size fills those
    // two and leaves the count zero, as {MaximumSize, 0, 1, "1B"} does.
    return {PlanRequest::By::Count, count, 0, {}};
}

// Each refusal by its kind and its whole message, in the order a user hears of them: only what
// comes before the free space is decided without asking it.
TEST_P(SplitRefusalTest, IsTypedAndSaysWhy)
{
    const SplitRefusalCase& c = GetParam();
    TempFolder folder;
    folder.Write("film.avi", "0123456789");
    // The target folder must exist, or rows about the plan and the space would end in
    // FolderMissing.
    ASSERT_EQ(::mkdir(folder.Path("out").c_str(), 0700), 0);
    FakeFreeSpace space{c.free, {}};
    // The row may still change the disk here, for example make a FIFO or enlarge film.avi. It
    // therefore runs after the common files are written and before the preparation looks at them.
    SplitAsk ask = c.ask(folder);
    ask.freeSpace = space.Query();

    const Preparation<PreparedSplit> prepared = PrepareSplit(ask);
    ASSERT_TRUE(prepared.refusal.has_value());
    // A refusal and a run exclude each other.
    EXPECT_FALSE(prepared.run.has_value());
    EXPECT_EQ(prepared.refusal->kind, c.kind);
    EXPECT_EQ(prepared.refusal->message, c.message(folder));
    // Wrong usage is exactly the two kinds where the plan does not suit the size of the file.
    // Refusals that come from the state of the disk are not counted as such.
    EXPECT_EQ(prepared.refusal->WrongUsage(),
              c.kind == RefusalKind::CountAboveSize || c.kind == RefusalKind::TooManyParts);
    EXPECT_EQ(!space.asked.empty(), c.freeSpaceAsked);
    if (c.kind == RefusalKind::NotEnoughSpace) {
        // A shortage also carries its numbers apart from the text. The need is the whole source,
        // 10 bytes, however many parts it is cut into.
        ASSERT_TRUE(prepared.refusal->space.has_value());
        EXPECT_EQ(prepared.refusal->space->free, c.free);
        EXPECT_EQ(prepared.refusal->space->needed, 10);
    }
}

// The free space is far above the size of the source in all rows but the last two, so a row about
// something else cannot end in a shortage.
INSTANTIATE_TEST_SUITE_P(
    Split, SplitRefusalTest,
    ::testing::Values(
        SplitRefusalCase{"MissingSource",
                         [](const TempFolder& f) {
                             SplitAsk ask = Split(f, Count(2));
                             ask.source = f.Path("missing.avi");
                             return ask;
                         },
                         ByteCount{1000}, RefusalKind::Source,
                         [](const TempFolder& f) {
                             return OpenFailure(f.Path("missing.avi"), std::errc::no_such_file_or_directory);
                         },
                         false},
        SplitRefusalCase{"AFolderAsSource",
                         [](const TempFolder& f) {
                             SplitAsk ask = Split(f, Count(2));
                             // Linux opens a folder for reading without an error. The refusal
                             // reads like a failed open, but a plain open alone would not produce
                             // it.
                             ask.source = f.Path("out");
                             return ask;
                         },
                         ByteCount{1000}, RefusalKind::Source,
                         [](const TempFolder& f) { return OpenFailure(f.Path("out"), std::errc::is_a_directory); },
                         false},
        SplitRefusalCase{"AFifoAsSource",
                         [](const TempFolder& f) {
                             ::mkfifo(f.Path("fifo").c_str(), 0600);
                             // A plain open of a FIFO for reading waits until a writer comes, and
                             // none does here. The preparation has to recognize the FIFO without
                             // such an open, or the test would hang.
                             SplitAsk ask = Split(f, Count(2));
                             ask.source = f.Path("fifo");
                             return ask;
                         },
                         ByteCount{1000}, RefusalKind::Source,
                         [](const TempFolder& f) { return Text(Message::NotARegularFile, {f.Path("fifo")}); }, false},
        SplitRefusalCase{"AnEmptySourceOnTheCommandLine",
                         [](const TempFolder& f) {
                             SplitAsk ask = Split(f, Count(2));
                             ask.source = f.Write("empty", "");
                             return ask;
                         },
                         ByteCount{1000}, RefusalKind::Source,
                         [](const TempFolder& f) { return Text(Message::CliEmptySource, {f.Path("empty")}); }, false},
        SplitRefusalCase{"AnEmptySourceInTheWindow",
                         [](const TempFolder& f) {
                             // The ask is the same as in the row above but for the speaker. The
                             // window's text does not name the file, while the command line's
                             // does.
                             SplitAsk ask = Split(f, Count(2), Speaker::Window);
                             ask.source = f.Write("empty", "");
                             return ask;
                         },
                         ByteCount{1000}, RefusalKind::Source,
                         [](const TempFolder&) { return std::string("Błąd otwarcia pliku\nPlik jest pusty"); }, false},
        // The folder is named before the plan is looked at.
        SplitRefusalCase{"AMissingFolderBeforeAWrongCount",
                         [](const TempFolder& f) {
                             // Eleven parts of ten bytes would be refused as well, so the row
                             // shows which of two faults is reported.
                             SplitAsk ask = Split(f, Count(11));
                             ask.folder = f.Path("gone/");
                             return ask;
                         },
                         ByteCount{1000}, RefusalKind::FolderMissing,
                         [](const TempFolder& f) { return Text(Message::CliFolderMissing, {f.Path("gone/")}); }, false},
        SplitRefusalCase{"MorePartsThanBytes", [](const TempFolder& f) { return Split(f, Count(11)); }, ByteCount{1000},
                         RefusalKind::CountAboveSize,
                         [](const TempFolder& f) {
                             return Text(Message::CliCountAboveSize, {"11", f.Path("film.avi"), "10"});
                         },
                         false},
        SplitRefusalCase{"ASizeThatNeedsMoreThan999Parts",
                         [](const TempFolder& f) {
                             // The file grows from 10 to 3000 bytes, so that parts of one byte
                             // would need 3000 parts.
                             TempFolder::WriteAt(f.Path("film.avi"), std::string(3000, 'x'));
                             return Split(f, {PlanRequest::By::MaximumSize, 0, 1, "1B"});
                         },
                         ByteCount{100000}, RefusalKind::TooManyParts,
                         [](const TempFolder&) {
                             // The last number is the smallest part size that works: 3000 / 999 is
                             // a little over 3, rounded up to 4, which gives 750 parts.
                             return Text(Message::CliTooManyParts, {"1B", "1", "3000", "4"});
                         },
                         false},
        // The file systems of test folders hold files as large as the volume (tmpfs, ext4).
        SplitRefusalCase{"TheLargestThatFitsWhereNoLimitIs",
                         [](const TempFolder& f) {
                             // This plan takes its part size from the largest file the target can
                             // hold. Without such a limit there is no size to take, and the ask is
                             // refused instead of being turned into one part.
                             return Split(f, {PlanRequest::By::LargestThatFits, 0, 0, "fit"});
                         },
                         ByteCount{1000}, RefusalKind::FitWithoutLimit,
                         [](const TempFolder& f) { return Text(Message::CliFitWithoutLimit, {f.Path("out/")}); },
                         false},
        SplitRefusalCase{"AFolderThroughDescriptors",
                         [](const TempFolder& f) {
                             SplitAsk ask = Split(f, Count(2));
                             // The names in this folder are the process's own open descriptors, so
                             // it is no place to create part files in.
                             ask.folder = "/proc/self/fd/";
                             return ask;
                         },
                         ByteCount{1000}, RefusalKind::DescriptorPath,
                         [](const TempFolder&) { return Text(Message::DescriptorPath, {"/proc/self/fd/"}); }, false},
        SplitRefusalCase{
            "OneByteShortOnTheCommandLine", [](const TempFolder& f) { return Split(f, Count(2)); }, ByteCount{9},
            RefusalKind::NotEnoughSpace,
            [](const TempFolder& f) {
                // Nine bytes free against ten needed is the smallest possible shortage, so a
                // comparison that is off by one would let this row through.
                return Text(Message::CliFreeSpaceForSplit, {f.Path("out/"), FormatSize(9), FormatSize(10)});
            },
            true},
        SplitRefusalCase{"OneByteShortInTheWindow",
                         [](const TempFolder& f) { return Split(f, Count(2), Speaker::Window); }, ByteCount{9},
                         RefusalKind::NotEnoughSpace,
                         [](const TempFolder&) {
                             // The window's text leaves out the folder that the command line
                             // names.
                             return Text(Message::FreeSpaceForSplit, {FormatSize(9), FormatSize(10)});
                         },
                         true}),
    [](const ::testing::TestParamInfo<SplitRefusalCase>& row) { return std::string(row.param.name); });

// --- Refusals of a join -----------------------------------------------------------------------

struct JoinRefusalCase {
    const char* name;
    // The ask for a folder holding x.001, x.002 (5 bytes each) and x.004.
    std::function<JoinAsk(const TempFolder&)> ask;
    std::optional<ByteCount> free;
    RefusalKind kind;
    std::function<std::string(const TempFolder&)> message;
    bool freeSpaceAsked;
};

class JoinRefusalTest : public ::testing::TestWithParam<JoinRefusalCase> {};

JoinAsk Join(const TempFolder& folder, std::vector<std::string> names, std::string output)
{
    JoinAsk ask;
    for (const std::string& name : names) ask.inputs.push_back(folder.Path(name));
    // An empty output must stay empty, because it asks PrepareJoin to derive the name. With the
    // folder put before it, it would become the path of the folder.
    ask.output = output.empty() ? output : folder.Path(output);
    return ask;
}

TEST_P(JoinRefusalTest, IsTypedAndSaysWhy)
{
    const JoinRefusalCase& c = GetParam();
    TempFolder folder;
    folder.Write("x.001", "11111");
    folder.Write("x.002", "22222");
    // Part 4 lies behind a gap. Only an ask for the whole series meets it; rows that name x.001
    // and x.002 themselves are not held up by the missing x.003.
    folder.Write("x.004", "44444");
    FakeFreeSpace space{c.free, {}};
    JoinAsk ask = c.ask(folder);
    ask.freeSpace = space.Query();

    const Preparation<PreparedJoin> prepared = PrepareJoin(ask);
    ASSERT_TRUE(prepared.refusal.has_value());
    EXPECT_FALSE(prepared.run.has_value());
    EXPECT_EQ(prepared.refusal->kind, c.kind);
    EXPECT_EQ(prepared.refusal->message, c.message(folder));
    // No refusal in this table counts as wrong usage.
    EXPECT_FALSE(prepared.refusal->WrongUsage());
    EXPECT_EQ(!space.asked.empty(), c.freeSpaceAsked);
}

INSTANTIATE_TEST_SUITE_P(
    Join, JoinRefusalTest,
    ::testing::Values(
        JoinRefusalCase{"ASeriesWithAGap",
                        [](const TempFolder& f) {
                            JoinAsk ask = Join(f, {"x.001"}, "");
                            // The search goes from x.001 to x.002, stops at the gap and then finds
                            // x.004. Joining just the first two would give a file that looks
                            // complete and lacks its end.
                            ask.wholeSeries = true;
                            return ask;
                        },
                        ByteCount{1000}, RefusalKind::MissingPart,
                        [](const TempFolder& f) { return Text(Message::MissingPart, {f.Path("x.003")}); }, false},
        JoinRefusalCase{"AMissingFolder",
                        [](const TempFolder& f) {
                            // The folder that is checked comes from the output path: "gone/x" is
                            // refused for "gone/", with the closing slash in the message.
                            return Join(f, {"x.001", "x.002"}, "gone/x");
                        },
                        ByteCount{1000}, RefusalKind::FolderMissing,
                        [](const TempFolder& f) { return Text(Message::CliFolderMissing, {f.Path("gone/")}); }, false},
        // Said before the free space, which would count the input's room as well.
        JoinRefusalCase{"AnOutputThatIsAnInput",
                        [](const TempFolder& f) {
                            // With zero bytes free, a check in the other order would answer
                            // NotEnoughSpace and the clash would go unnamed.
                            return Join(f, {"x.001", "x.002"}, "x.002");
                        },
                        ByteCount{0}, RefusalKind::OutputIsInput,
                        [](const TempFolder& f) {
                            // The message takes two paths, which are the same here because the
                            // output was given by the very path of the input.
                            return Text(Message::OutputIsInput, {f.Path("x.002"), f.Path("x.002")});
                        },
                        false},
        JoinRefusalCase{"AnOutputThroughDescriptors",
                        [](const TempFolder& f) {
                            JoinAsk ask = Join(f, {"x.001", "x.002"}, "");
                            // Set directly, because Join would put the path below the temporary
                            // folder. Descriptor 1 is standard output, but a join into it is asked
                            // for with toStandardOutput and not through this path.
                            ask.output = "/proc/self/fd/1";
                            return ask;
                        },
                        ByteCount{1000}, RefusalKind::DescriptorPath,
                        [](const TempFolder&) { return Text(Message::DescriptorPath, {"/proc/self/fd/1"}); }, false},
        JoinRefusalCase{"OneByteShortOnTheCommandLine",
                        [](const TempFolder& f) {
                            return Join(f, {"x.001", "x.002"}, "x");
                        },
                        ByteCount{9}, RefusalKind::NotEnoughSpace,
                        [](const TempFolder& f) {
                            // The need is the sum of the inputs, 5 + 5 bytes, and the folder named
                            // is the one the output would lie in.
                            return Text(Message::CliFreeSpaceForJoin, {f.path(), FormatSize(9), FormatSize(10)});
                        },
                        true},
        JoinRefusalCase{"OneByteShortInTheWindow",
                        [](const TempFolder& f) {
                            JoinAsk ask = Join(f, {"x.001", "x.002"}, "x");
                            ask.speaker = Speaker::Window;
                            return ask;
                        },
                        ByteCount{9}, RefusalKind::NotEnoughSpace,
                        [](const TempFolder&) {
                            return Text(Message::FreeSpaceForJoin, {FormatSize(9), FormatSize(10)});
                        },
                        true}),
    [](const ::testing::TestParamInfo<JoinRefusalCase>& row) { return std::string(row.param.name); });

// --- Prepared runs ----------------------------------------------------------------------------

// A split that may run: its plan, what it writes, replaces and removes, and the space it needs;
// a folder whose free space cannot be known does not stop it.
TEST(PrepareSplitTest, SaysEverythingTheRunWillDo)
{
    TempFolder folder;
    const std::string source = folder.Write("film.avi", "0123456789");
    // Part 1 is in the way and gets replaced. Parts 4 and 5 lie beyond the new count of three and
    // have to go: a later join follows the numbers up to the first gap and would append their old
    // bytes to the new series.
    folder.Write("film.avi.001", "old");
    folder.Write("film.avi.004", "old");
    folder.Write("film.avi.005", "old");
    FakeFreeSpace space{std::nullopt, {}};
    SplitAsk ask;
    ask.source = source;
    ask.folder = folder.path();
    ask.plan = {PlanRequest::By::MaximumSize, 0, 4, "4"};
    ask.writeChecksum = true;
    ask.freeSpace = space.Query();

    const Preparation<PreparedSplit> prepared = PrepareSplit(ask);
    ASSERT_FALSE(prepared.refusal.has_value()) << prepared.refusal->message;
    const PreparedSplit& run = *prepared.run;
    // Ten bytes at no more than 4 a part make parts of 4, 4 and 2 bytes.
    EXPECT_EQ(run.request.count, 3);
    EXPECT_EQ(run.request.partSize, 4);
    EXPECT_TRUE(run.request.writeChecksum);
    EXPECT_EQ(run.sourceSize, 10);
    EXPECT_EQ(run.lastPart, 2);
    // The checksum file comes after the parts. The comparison with the outcome further down relies
    // on this when it leaves out the last entry.
    EXPECT_EQ(run.outputs,
              (std::vector<std::string>{source + ".001", source + ".002", source + ".003", source + ".sha256"}));
    EXPECT_EQ(run.removes, (std::vector<std::string>{source + ".004", source + ".005"}));
    // The folder is asked exactly once, though four files will be written into it.
    EXPECT_EQ(space.asked, std::vector<std::string>{folder.path()});
    EXPECT_EQ(run.space.folder, folder.path());
    EXPECT_EQ(run.space.needed, 10);
    // The unknown stays empty in the result; a zero would read as a full disk.
    EXPECT_EQ(run.space.free, std::nullopt);

    // Which outputs replace a file, the run itself tells: it looks when it holds their names.
    folder.Write("film.avi.sha256", "old");
    Silent observer;
    const SplitOutcome outcome = SplitFile(run.request, observer);
    EXPECT_EQ(outcome.parts, (std::vector<std::string>(run.outputs.begin(), run.outputs.end() - 1)));
    // Only film.avi.001 was in the folder before. The flags run parallel to the parts, in the same
    // order.
    EXPECT_EQ(outcome.partsReplaced, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(outcome.checksumReplaced);
    EXPECT_EQ(outcome.removed, run.removes);
}

// The splitting tab's plan is taken as it is, and the size it read when the file was chosen:
// the source is not examined again (the run does, when it opens it).
TEST(PrepareSplitTest, TheTabsPlanAndSizeAreKept)
{
    TempFolder folder;
    SplitAsk ask;
    // This file is never created. If the preparation looked at the source, the ask would be
    // refused.
    ask.source = folder.Path("gone.avi");
    ask.sourceSize = 1024;
    ask.folder = folder.path();
    // An exact plan brings both count and size, 2 parts of 512 bytes, and neither is worked out
    // again.
    ask.plan = {PlanRequest::By::Exact, 2, 512, {}};
    ask.speaker = Speaker::Window;
    // The free space equals the need to the byte, and that is enough.
    FakeFreeSpace space{ByteCount{1024}, {}};
    ask.freeSpace = space.Query();
    const Preparation<PreparedSplit> prepared = PrepareSplit(ask);
    ASSERT_FALSE(prepared.refusal.has_value()) << prepared.refusal->message;
    EXPECT_EQ(prepared.run->request.count, 2);
    EXPECT_EQ(prepared.run->request.partSize, 512);
    // The size divides evenly, so the last part is a full one; a plain remainder of 1024 by 512
    // would give 0.
    EXPECT_EQ(prepared.run->lastPart, 512);
}

// A first part alone stands for its series; the output is named after it.
TEST(PrepareJoinTest, ASeriesFromItsFirstPart)
{
    TempFolder folder;
    folder.Write("x.001", "11111");
    folder.Write("x.002", "222");
    // This name is what remains of x.001 without its suffix, so the derived output meets an
    // existing file. That is reported through `replaces` and is no refusal.
    folder.Write("x", "an earlier join");
    JoinAsk ask;
    ask.inputs = {folder.Path("x.001")};
    ask.wholeSeries = true;
    // Exactly the 5 + 3 bytes of the two parts. The room held by the earlier x is not counted as
    // free.
    FakeFreeSpace space{ByteCount{8}, {}};
    ask.freeSpace = space.Query();
    const Preparation<PreparedJoin> prepared = PrepareJoin(ask);
    ASSERT_FALSE(prepared.refusal.has_value()) << prepared.refusal->message;
    const PreparedJoin& run = *prepared.run;
    EXPECT_EQ(run.request.inputs, (std::vector<std::string>{folder.Path("x.001"), folder.Path("x.002")}));
    EXPECT_EQ(run.request.output, folder.Path("x"));
    EXPECT_EQ(run.totalSize, 8);
    EXPECT_TRUE(run.replaces);
    EXPECT_EQ(space.asked, std::vector<std::string>{folder.path()});
    // The run is handed what the search saw of each part.
    ASSERT_EQ(run.request.looks.size(), 2u);
    // The looks run parallel to the inputs, so index 1 belongs to x.002. They carry the identity
    // and the size of the file found.
    EXPECT_EQ(run.request.looks[1].identity, IdentityOf(folder.Path("x.002")));
    EXPECT_EQ(run.request.looks[1].size, 3);
}

// The run of a prepared join reads the inputs as they are when it opens them: one replaced since
// the preparation looked at it is joined as it is now, and one that is gone or has become a FIFO
// is refused by name, without waiting, before anything is put in place.
TEST(PrepareJoinTest, TheRunReadsTheInputsAsTheyAreWhenItOpensThem)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& part)> change;  // of x.002, after the preparation
        // Also decides which outcome is right: if the run throws, this must be empty.
        std::string joined;                                   // empty: refused
        std::string refusal;
    };
    // The rename puts another file under the same name, so its identity differs from the one in
    // the looks. The content has three bytes like the old "222", so the size alone would not show
    // the change.
    const auto replace = [](const std::string& part) {
        TempFolder::WriteAt(part + ".new", "NEW");
        std::filesystem::rename(part + ".new", part);
    };
    const auto remove = [](const std::string& part) { std::filesystem::remove(part); };
    const auto fifo = [](const std::string& part) {
        std::filesystem::remove(part);
        // ASSERT_EQ leaves only this lambda and not the test, and it can be used here because the
        // lambda returns nothing.
        ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0);
    };
    // The last field is a piece of the error text to look for. The name with its closing quote is
    // the end of the quoted path, so the message must name the part itself.
    for (const Case& c : {Case{"replaced", replace, "11111NEW", {}}, Case{"removed", remove, {}, "x.002\""},
                          Case{"a FIFO", fifo, {}, "nie jest zwykłym plikiem"}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.Write("x.001", "11111");
        folder.Write("x.002", "222");
        JoinAsk ask;
        ask.inputs = {folder.Path("x.001")};
        ask.wholeSeries = true;
        const Preparation<PreparedJoin> prepared = PrepareJoin(ask);
        ASSERT_TRUE(prepared.run.has_value());
        ASSERT_EQ(prepared.run->request.looks.size(), 2u);
        // The change falls between the preparation and the run, so the looks describe a file that
        // is no longer there in that form.
        c.change(folder.Path("x.002"));
        Recorder recorder;
        try {
            JoinFiles(prepared.run->request, recorder);
            EXPECT_EQ(TempFolder::Read(folder.Path("x")), c.joined);
        } catch (const std::exception& e) {
            EXPECT_TRUE(c.joined.empty()) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            // The first part is readable in both refused cases, yet no output may appear, not even
            // one holding just that part.
            EXPECT_FALSE(std::filesystem::exists(folder.Path("x")));
            // A failed run must also clear away the hidden file it may have begun to write.
            EXPECT_TRUE(HiddenNames(folder.path()).empty()) << "a temporary left";
        }
    }
}

// A join into standard output has no output folder to check: no free space is asked.
TEST(PrepareJoinTest, IntoStandardOutputAsksNoFreeSpace)
{
    TempFolder folder;
    folder.Write("x.001", "11111");
    JoinAsk ask;
    ask.inputs = {folder.Path("x.001")};
    // The dash is passed on as it stands and is not turned into a path. The flag below marks the
    // join as one into standard output.
    ask.output = "-";
    ask.toStandardOutput = true;
    // Zero bytes free would refuse any join into a folder, so this ask passes only because the
    // question is not put.
    FakeFreeSpace space{ByteCount{0}, {}};
    ask.freeSpace = space.Query();
    const Preparation<PreparedJoin> prepared = PrepareJoin(ask);
    ASSERT_FALSE(prepared.refusal.has_value()) << prepared.refusal->message;
    EXPECT_EQ(prepared.run->request.output, "-");
    EXPECT_TRUE(space.asked.empty());
}

// --- The space a run writes anew ---------------------------------------------------------------

constexpr std::uint32_t kXfs = 0x58465342;
// These are the file system types that statfs reports on Linux. This one has its highest bit set
// and does not fit a signed 32-bit integer, so the constants are unsigned.
constexpr std::uint32_t kBtrfs = 0x9123683E;
// ext4 cannot share blocks between files, so its row expects a full copy although the parts are
// aligned.
constexpr std::uint32_t kExt4 = 0xEF53;

struct NewBytesCase {
    const char* name;
    // The fields are, in order: whether both ends lie on the same file system, its type, and its
    // block size, where 0 means unknown.
    SharingFacts facts;
    int count;
    ByteCount partSize;  // the split's; the join's inputs are its parts
    // Bytes that take up new room. Zero means that the new files can share all their blocks with
    // the old ones.
    ByteCount splitNeeds;
    ByteCount joinNeeds;
};

class NewBytesTest : public ::testing::TestWithParam<NewBytesCase> {};

// A source of 10 MiB + 100 B split into `count` parts, and those parts joined back.
TEST_P(NewBytesTest, NoneForWhatTheKernelShares)
{
    const NewBytesCase& c = GetParam();
    // The extra 100 bytes keep the size from being a multiple of the block size, so the end of the
    // file always falls inside a block.
    constexpr ByteCount kSize = (10 << 20) + 100;
    EXPECT_EQ(NewBytesOfSplit(kSize, c.count, c.partSize, c.facts), c.splitNeeds);
    std::vector<ByteCount> parts;
    // The last part takes all that is left. With 4 MiB parts the list is 4194304, 4194304 and
    // 2097252 bytes.
    for (ByteCount left = kSize; left > 0; left -= std::min(left, c.partSize))
        parts.push_back(static_cast<int>(parts.size()) + 1 < c.count ? std::min(left, c.partSize) : left);
    EXPECT_EQ(NewBytesOfJoin(parts, kSize, c.facts), c.joinNeeds);
}

// Blocks can be shared only from a block boundary on, while the end of a file may fall inside a
// block. Parts of 4 MiB are 1024 blocks of 4096 bytes, so each one starts on a boundary. One byte
// more moves the second part off it, and then the whole size is counted, not just the parts that
// are out of line. A single part starts at 0 and may have any size. With an unknown block size
// nothing is taken as shared.
INSTANTIATE_TEST_SUITE_P(
    Facts, NewBytesTest,
    ::testing::Values(
        NewBytesCase{"XfsAligned", {true, kXfs, 4096}, 3, 4 << 20, 0, 0},
        NewBytesCase{"BtrfsAligned", {true, kBtrfs, 4096}, 3, 4 << 20, 0, 0},
        NewBytesCase{"XfsOnePartOfAnySize", {true, kXfs, 4096}, 1, (10 << 20) + 100, 0, 0},
        NewBytesCase{"XfsNotAligned", {true, kXfs, 4096}, 3, (4 << 20) + 1, (10 << 20) + 100, (10 << 20) + 100},
        NewBytesCase{"XfsAnotherFileSystem", {false, kXfs, 4096}, 3, 4 << 20, (10 << 20) + 100, (10 << 20) + 100},
        NewBytesCase{"Ext4Copies", {true, kExt4, 4096}, 3, 4 << 20, (10 << 20) + 100, (10 << 20) + 100},
        NewBytesCase{"BlockSizeUnknown", {true, kXfs, 0}, 3, 4 << 20, (10 << 20) + 100, (10 << 20) + 100}),
    [](const ::testing::TestParamInfo<NewBytesCase>& row) { return std::string(row.param.name); });

// A file system without a size (ramfs) reports no free block: that says nothing, and a run is
// not refused there (as cp is not).
TEST(RamfsTest, NoFreeBlockIsNoRefusal)
{
    TempFolder mountPoint, folder;
    if (::mount("fragmetto-test", mountPoint.path().c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a ramfs here (needs root)";
    const std::string source = folder.Write("film.avi", "0123456789");
    // Asked while the ramfs is mounted; afterwards the same path would answer for the file system
    // underneath.
    const std::optional<ByteCount> free = FreeSpace(mountPoint.path());
    SplitAsk ask;
    ask.source = source;
    ask.folder = mountPoint.path();
    ask.plan = Count(2);
    // The ask's query is left as SplitAsk sets it up, and FakeFreeSpace plays no part here.
    const Preparation<PreparedSplit> prepared = PrepareSplit(ask);
    ::umount(mountPoint.path().c_str());
    // The results are looked at only after the unmount. A folder cannot be removed while something
    // is mounted on it, so the volume has to be gone before the temporary folder is.
    EXPECT_EQ(free, std::nullopt);
    EXPECT_FALSE(prepared.refusal.has_value()) << prepared.refusal->message;
}

// On a FAT32 volume a part larger than the file system holds is refused before anything is
// written, with the limit for the window's offer; the command line adds the -s that fits.
class PrepareOnFat32Test : public Fat32Test {};

TEST_F(PrepareOnFat32Test, APartTooLargeIsRefusedWithTheLimit)
{
    TempFolder source;
    const std::string film = source.Write("film.bin", "");
    // FAT32 holds files of up to 4 GiB less one byte, so 5 GiB is too much for one of them. Being
    // sparse, the file takes up hardly any room in the source folder, which is not on the FAT32
    // volume.
    std::filesystem::resize_file(film, std::uintmax_t{5} << 30);  // sparse
    for (const Speaker speaker : {Speaker::Window, Speaker::CommandLine}) {
        SplitAsk ask;
        ask.source = film;
        ask.folder = folder();
        // One part means that the part is as large as the whole file.
        ask.plan = {PlanRequest::By::Count, 1, 0, {}};
        ask.speaker = speaker;
        // One TiB free rules out a shortage as the reason, whatever the real size of the small
        // test volume.
        ask.freeSpace = [](const std::string&) { return std::optional<ByteCount>(ByteCount{1} << 40); };
        const Preparation<PreparedSplit> prepared = PrepareSplit(ask);
        ASSERT_TRUE(prepared.refusal.has_value());
        EXPECT_EQ(prepared.refusal->kind, RefusalKind::TooLargeForFolder);
        EXPECT_EQ(prepared.refusal->oversized, OversizedFile::Part);
        ASSERT_TRUE(prepared.refusal->limit.has_value());
        // The limit is read from the refusal and not written out as a number, so the test follows
        // what was found for the volume.
        const ByteCount limit = prepared.refusal->limit->bytes;
        std::string expected =
            FileTooLargeText(OversizedFile::Part, ByteCount{5} << 30, *prepared.refusal->limit, folder());
        // The command line gets one more line with the limit in plain bytes, a figure that can be
        // typed in again without rounding.
        if (speaker == Speaker::CommandLine) expected += "\n" + Text(Message::CliSizeThatFits, {std::to_string(limit)});
        EXPECT_EQ(prepared.refusal->message, expected);
    }
}

// A joined file larger than the FAT32 volume holds is refused before the run starts, for the
// window and the command line alike, in the words the run itself would use.
TEST_F(PrepareOnFat32Test, AJoinTooLargeIsRefusedWithTheLimit)
{
    struct Case {
        ByteCount each;  // the size of each of the two inputs
        bool refused;
    };
    // Each input of 3 GiB would fit on the volume, but their sum of 6 GiB does not, so it is the
    // sum that has to be checked. Two inputs of 1 MiB pass and show that the limit alone refuses
    // nothing.
    for (const Case c : {Case{ByteCount{3} << 30, true}, Case{ByteCount{1} << 20, false}}) {
        TempFolder sources;
        const std::vector<std::string> inputs{sources.Write("film.bin.001", ""), sources.Write("film.bin.002", "")};
        for (const std::string& input : inputs)
            std::filesystem::resize_file(input, static_cast<std::uintmax_t>(c.each));  // sparse
        // Taken before the preparations and compared after each one: looking for the limit must
        // leave nothing behind on the volume, whether the join is refused or not.
        const auto before = Snapshot(folder());
        for (const Speaker speaker : {Speaker::Window, Speaker::CommandLine}) {
            JoinAsk ask;
            ask.inputs = inputs;
            // Relies on folder() ending in a slash.
            ask.output = folder() + "razem.bin";
            ask.speaker = speaker;
            ask.freeSpace = [](const std::string&) { return std::optional<ByteCount>(ByteCount{1} << 40); };
            const Preparation<PreparedJoin> prepared = PrepareJoin(ask);
            EXPECT_EQ(Snapshot(folder()), before);
            if (!c.refused) {
                EXPECT_FALSE(prepared.refusal.has_value()) << prepared.refusal->message;
                ASSERT_TRUE(prepared.run.has_value());
                // The limit is handed on with a join that fits as well, not only with a refusal.
                EXPECT_TRUE(prepared.run->limit.has_value());
                continue;
            }
            ASSERT_TRUE(prepared.refusal.has_value());
            EXPECT_EQ(prepared.refusal->kind, RefusalKind::TooLargeForFolder);
            EXPECT_EQ(prepared.refusal->oversized, OversizedFile::JoinedFile);
            ASSERT_TRUE(prepared.refusal->limit.has_value());
            // The size in the text is that of the joined file, both inputs together. Unlike a
            // split, a join gets no extra line on the command line, since there is no part size to
            // choose.
            EXPECT_EQ(prepared.refusal->message,
                      FileTooLargeText(OversizedFile::JoinedFile, 2 * c.each, *prepared.refusal->limit, folder()));
        }
    }
}

}  // namespace
}  // namespace fragmetto
