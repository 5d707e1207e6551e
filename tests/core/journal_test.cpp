// A run killed at any point of its commit, or whose undo failed: the next run of the same names
// finishes or undoes that commit before anything else and says so in one line; no file of the
// user is lost, and nothing hidden stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fragmetto/checksum.h>
#include <fragmetto/messages.h>
#include <fragmetto/outputs.h>
#include <fragmetto/partnames.h>
#include <fragmetto/runs.h>
#include <fragmetto/temporaries.h>

#include "observers.h"
#include "otherrun.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

class SeamGuard {
public:
    explicit SeamGuard(const CommitSeam& seam) { SetCommitSeamForTesting(seam); }
    ~SeamGuard() { SetCommitSeamForTesting({}); }
};

const std::string kSource = RandomBytes(3000, 7);

struct Scenario {
    const char* name;
    std::function<void(const TempFolder&)> arrange;  // the files before the run
    std::function<void(const TempFolder&)> run;      // the run that is cut short
    std::vector<std::string> probe;                  // a later join that only reads some of its names
    bool severalOutputs;                             // a rename can leave a new file not yet in place
};

const Scenario kScenarios[] = {
    // Parts 1 and 3 replace a file and a link, part 2 takes a free name, the checksum file
    // replaces an old one, parts 4 and 5 of the earlier series are removed.
    {"SplitOverAnEarlierSeries",
     [](const TempFolder& f) {
         f.Write("src", kSource);
         f.Write("src.001", "old 1");
         fs::create_symlink("elsewhere", f.Path("src.003"));
         f.Write("src.sha256", "old sum");
         f.Write("src.004", "old 4");
         f.Write("src.005", "old 5");
     },
     [](const TempFolder& f) {
         Silent silent;
         SplitRequest request{f.Path("src"), f.path(), 3, 1000};
         request.writeChecksum = true;
         SplitFile(request, silent);
     },
     {"src.001"},
     true},
    {"JoinOverAnExistingOutput",
     [](const TempFolder& f) {
         f.Write("a", "first ");
         f.Write("b", "second");
         f.Write("out", "the old output");
     },
     [](const TempFolder& f) {
         Silent silent;
         JoinFiles({{f.Path("a"), f.Path("b")}, f.Path("out")}, silent);
     },
     {"out"},
     false},
};

// What the folder holds when the run completes.
std::map<std::string, std::string> Completed(const Scenario& scenario)
{
    TempFolder folder;
    scenario.arrange(folder);
    scenario.run(folder);
    return Contents(folder.path());
}

// The hidden files that hold one of the new files not yet in place, as a cleaner might remove.
void RemoveUnplacedNewFiles(const TempFolder& folder, const std::map<std::string, std::string>& after,
                            const std::map<std::string, std::string>& before)
{
    for (const std::string& hidden : HiddenNames(folder.path())) {
        if (!IsTemporaryName(hidden)) continue;
        const std::string bytes = TempFolder::Read(folder.Path(hidden));
        for (const auto& [name, newBytes] : after)
            if (newBytes == bytes && (before.count(name) == 0 || before.at(name) != bytes))
                fs::remove(folder.Path(hidden));
    }
}

// The later run (a join of the probe into a new file) puts the folder right: it holds exactly what
// it held before the cut run, or exactly what that run would have made, nothing hidden, and the
// line said matches.
void ExpectPutRight(const Scenario& scenario, const TempFolder& folder,
                    const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                    const std::string& where, int& finished, int& undone)
{
    std::vector<std::string> inputs;
    for (const std::string& name : scenario.probe) inputs.push_back(folder.Path(name));
    Silent silent;
    JoinOutcome outcome;
    try {
        outcome = JoinFiles({inputs, folder.Path("probe")}, silent);
    } catch (const std::exception& e) {
        ADD_FAILURE() << where << ": the later run failed: " << e.what();
        return;
    }
    fs::remove(folder.Path("probe"));
    const std::map<std::string, std::string> now = Contents(folder.path());
    EXPECT_TRUE(now == before || now == after) << where;
    EXPECT_TRUE(HiddenNames(folder.path()).empty()) << where << ": " << ::testing::PrintToString(now);
    ASSERT_LE(outcome.recovered.size(), 1u) << where;
    if (outcome.recovered.empty()) return;
    const std::string& line = outcome.recovered.front();
    const std::string finishedText = Text(Message::CommitFinished, {""}),
                      undoneText = Text(Message::CommitUndone, {""});
    if (line.rfind(finishedText.substr(0, finishedText.size() - 1), 0) == 0) {
        ++finished;
        EXPECT_EQ(now, after) << where << ": " << line;
    } else {
        ++undone;
        EXPECT_EQ(line.rfind(undoneText.substr(0, undoneText.size() - 1), 0), 0u) << where << ": " << line;
        EXPECT_EQ(now, before) << where << ": " << line;
    }
}

struct Way {
    const char* name;
    bool noExchange;
    bool loseNewFile;  // a cleaner removes the new files not yet in place: the commit is undone
};

class InterruptedCommitTest : public ::testing::TestWithParam<std::tuple<Scenario, Way>> {};

// The commit stops dead after each of its points in turn, as a killed process would.
TEST_P(InterruptedCommitTest, TheNextRunFinishesOrUndoesIt)
{
    const auto& [scenario, way] = GetParam();
    const std::map<std::string, std::string> after = Completed(scenario);
    int finished = 0, undone = 0, stops = 0;
    for (int point = 1; point < 60; ++point) {
        TempFolder folder;
        scenario.arrange(folder);
        const std::map<std::string, std::string> before = Contents(folder.path());
        bool stopped = false;
        {
            CommitSeam seam;
            seam.noExchange = way.noExchange;
            seam.stopAfter = point;
            const SeamGuard guard(seam);
            try {
                scenario.run(folder);
            } catch (const CommitStoppedDead&) {
                stopped = true;
            }
        }
        if (!stopped) {
            EXPECT_EQ(Contents(folder.path()), after);
            break;
        }
        ++stops;
        if (way.loseNewFile) RemoveUnplacedNewFiles(folder, after, before);
        ExpectPutRight(scenario, folder, before, after, "point " + std::to_string(point), finished, undone);
    }
    EXPECT_GT(stops, 2);
    // One exchange puts a lone output in place at once: there is nothing to undo then.
    if (way.loseNewFile && (way.noExchange || scenario.severalOutputs))
        EXPECT_GT(undone, 0);
    else
        EXPECT_GT(finished, 0);
}

INSTANTIATE_TEST_SUITE_P(Journal, InterruptedCommitTest,
                         ::testing::Combine(::testing::ValuesIn(kScenarios),
                                            ::testing::Values(Way{"Exchanging", false, false},
                                                              Way{"MovingAside", true, false},
                                                              Way{"ExchangingANewFileLost", false, true},
                                                              Way{"MovingAsideANewFileLost", true, true})),
                         [](const ::testing::TestParamInfo<std::tuple<Scenario, Way>>& row) {
                             return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
                         });

// A run that puts right what a killed run left and is then refused (its output held by another
// run) has changed files all the same: it tells its observer so at once.
TEST(KilledCommitTest, ARunRefusedAfterPuttingRightSaysWhatItPutRight)
{
    TempFolder folder;
    const std::string bytes = RandomBytes(3000);
    const std::string source = folder.Write("x", bytes);
    std::vector<std::string> parts;
    for (int number = 1; number <= 3; ++number) parts.push_back(folder.Write("x" + PartSuffix(number), "old"));
    {  // Stopped dead with parts 1 and 2 in place (the points: the journal's commit, then each step).
        CommitSeam seam;
        seam.stopAfter = 3;
        const SeamGuard guard(seam);
        Silent silent;
        EXPECT_THROW(SplitFile({source, folder.path(), 3, 1000}, silent), CommitStoppedDead);
    }
    OtherRun other([&](RunLocks& locks) { locks.HoldForWriting(folder.Path("y")); });
    ASSERT_TRUE(other.held());
    Recorder recorder;
    ExpectInUse([&] { JoinFiles({parts, folder.Path("y")}, recorder); }, folder.Path("y"));
    EXPECT_EQ(recorder.putRight,
              std::vector<std::string>{
                  Text(Message::CommitFinished, {"\"" + parts[0] + "\", \"" + parts[1] + "\", \"" + parts[2] + "\""})});
    EXPECT_EQ(TempFolder::Read(parts[0]) + TempFolder::Read(parts[1]) + TempFolder::Read(parts[2]), bytes);
}

// A real process killed (SIGKILL) at each point of its commit: the next run puts it right.
TEST(KilledCommitTest, AProcessKilledAtEveryPointLosesNothing)
{
    const Scenario& scenario = kScenarios[0];
    const std::map<std::string, std::string> after = Completed(scenario);
    for (const bool noExchange : {false, true}) {
        int finished = 0, undone = 0, kills = 0;
        for (int point = 1; point < 60; ++point) {
            TempFolder folder;
            scenario.arrange(folder);
            const std::map<std::string, std::string> before = Contents(folder.path());
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                CommitSeam seam;
                seam.noExchange = noExchange;
                seam.stopAfter = point;
                seam.kill = true;
                SetCommitSeamForTesting(seam);
                try {
                    scenario.run(folder);
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_EQ(Contents(folder.path()), after);
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            ++kills;
            ExpectPutRight(
                scenario, folder, before, after,
                std::string(noExchange ? "moving aside" : "exchanging") + ", killed at point " + std::to_string(point),
                finished, undone);
        }
        EXPECT_GT(kills, 5);
        EXPECT_GT(finished, 0);
    }
}

// The undo of a failed commit fails too (a network file system gone): the error says that the
// files are mixed, which are new and where each old file is kept; the kept files stay until the
// next run of the series, which undoes the commit and says so.
TEST(FailedUndoTest, TheErrorTellsTheTruthAndTheNextRunPutsItRight)
{
    const Scenario& scenario = kScenarios[0];
    for (const bool noExchange : {false, true}) {
        const std::string way = noExchange ? "moving aside" : "exchanging";
        TempFolder folder;
        scenario.arrange(folder);
        const std::map<std::string, std::string> before = Contents(folder.path());
        std::string said;
        {
            CommitSeam seam;
            seam.noExchange = noExchange;
            // Exchanging, part 1 and part 2 (whose name is free) take a step each; moving aside,
            // two each: part 3 fails.
            seam.failStep = noExchange ? 5 : 3;
            seam.error = ENOTCONN;
            seam.undoFails = true;
            const SeamGuard guard(seam);
            try {
                scenario.run(folder);
                ADD_FAILURE() << way << ": the run went ahead";
            } catch (const CommitNotUndone& e) {
                said = e.what();
            }
        }
        const std::string failure = FileError(FileError::Operation::Create, folder.Path("src.003"),
                                              std::make_error_code(std::errc::not_connected))
                                        .what();
        EXPECT_EQ(said.rfind(Text(Message::UndoFailed, {WithFullStop(failure)}) + "\n" +
                                 Text(Message::MixedNewFiles,
                                      {"\"" + folder.Path("src.001") + "\", \"" + folder.Path("src.002") + "\""}) +
                                 "\n",
                             0),
                  0u)
            << way << ": " << said;
        // The old part 1 is named with the hidden name that holds it; part 2's name was free.
        const std::string keptLine = said.substr(said.rfind('\n') + 1);
        const std::string kept = Text(Message::KeptAs, {folder.Path("src.001"), "@"});
        const std::size_t at = keptLine.find(kept.substr(0, kept.find('@')));
        ASSERT_NE(at, std::string::npos) << way << ": " << said;
        const std::size_t start = at + kept.find('@');
        const std::string hidden = keptLine.substr(start, keptLine.find('"', start) - start);
        EXPECT_EQ(TempFolder::Read(hidden), "old 1") << way << ": " << said;
        EXPECT_EQ(TempFolder::Read(folder.Path("src.001")), kSource.substr(0, 1000)) << way;

        // A later run of the series: the commit is undone, the kept file is back.
        int finished = 0, undone = 0;
        ExpectPutRight(scenario, folder, before, Completed(scenario), way, finished, undone);
        EXPECT_EQ(undone, 1) << way;
    }
}

// The folder made immutable (chattr +i) while it is set, where the file system has the flag.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const std::string& path) : path_(path) { set_ = Set(FS_IMMUTABLE_FL); }
    ~ImmutableFolder()
    {
        if (set_) Set(0);
    }
    bool set() const { return set_; }

private:
    bool Set(int flags)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    std::string path_;
    bool set_ = false;
};

// The next run cannot put it right either (the folder cannot be changed meanwhile): it is refused,
// says that an earlier run left the files mixed, which are new and where each old one is kept,
// and changes nothing; a run after it puts it right.
TEST(FailedUndoTest, ARunThatCannotPutItRightSaysWhatAnEarlierRunLeft)
{
    const Scenario& scenario = kScenarios[0];
    TempFolder folder, elsewhere;
    scenario.arrange(folder);
    const std::map<std::string, std::string> before = Contents(folder.path());
    {
        CommitSeam seam;
        seam.failStep = 3;  // parts 1 and 2 are in place: part 3 fails
        seam.error = ENOTCONN;
        seam.undoFails = true;
        const SeamGuard guard(seam);
        EXPECT_THROW(scenario.run(folder), CommitNotUndone);
    }
    const auto left = Snapshot(folder.path());
    {
        const ImmutableFolder immutable(folder.path());
        if (!immutable.set()) GTEST_SKIP() << "cannot set file flags here (needs root and a file system that has them)";
        Silent silent;
        try {
            JoinFiles({{folder.Path("src.001")}, elsewhere.Path("probe")}, silent);
            ADD_FAILURE() << "the run went ahead";
        } catch (const Refusal& e) {
            const std::string said = e.what();
            const std::string failure = FileError(FileError::Operation::Create, folder.Path("src.001"),
                                                  std::make_error_code(std::errc::operation_not_permitted))
                                            .what();
            EXPECT_EQ(said.rfind(Text(Message::EarlierRunMixed, {failure}) + "\n" +
                                     Text(Message::MixedNewFiles,
                                          {"\"" + folder.Path("src.001") + "\", \"" + folder.Path("src.002") + "\""}) +
                                     "\n",
                                 0),
                      0u)
                << said;
            const std::string kept =
                Text(Message::KeptAs, {folder.Path("src.001"), folder.Path(".src.001.fragmetto-")});
            EXPECT_NE(said.find(kept.substr(0, kept.size() - 1)), std::string::npos) << said;
        }
        EXPECT_EQ(Snapshot(folder.path()), left);
    }
    int finished = 0, undone = 0;
    ExpectPutRight(scenario, folder, before, Completed(scenario), "afterwards", finished, undone);
    EXPECT_EQ(undone, 1);
}

// A killed run's journal that a live run holds is left alone: the later run is refused as by the
// locks, and nothing changes.
TEST(JournalTest, ALiveRunsJournalIsNotTouched)
{
    TempFolder folder;
    const std::string source = folder.Write("x", RandomBytes(30000));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        Recorder recorder;
        recorder.onChunk = [&] {
            if (recorder.total > 15000) {
                (void)!::write(ready[1], "x", 1);
                ::pause();
            }
        };
        try {
            SplitFile({source, folder.path(), 3, 10000}, recorder, CopyOptions{true, 1000});
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const auto before = Snapshot(folder.path());
    EXPECT_TRUE(fs::exists(JournalPath(folder.Path("x.001"), 255)));
    Silent silent;
    try {
        // The journal is met before anything else of the join.
        JoinFiles({{folder.Path("x.001")}, folder.Path("y")}, silent);
        ADD_FAILURE() << "the run went ahead";
    } catch (const Refusal& e) {
        EXPECT_EQ(std::string(e.what()), Text(Message::FileInUse, {folder.Path("x.001")}));
    } catch (const FileError& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(Snapshot(folder.path()), before);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace fragmetto
