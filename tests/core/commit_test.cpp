// A run's commit changes every name or none: what it will need is checked before the first byte
// is written, and each step of the commit is undone when a later one fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fragmetto/checksum.h>
#include <fragmetto/outputs.h>
#include <fragmetto/partnames.h>
#include <fragmetto/runs.h>

#include "observers.h"
#include "otheruser.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

// The seam is off again at the end of every test.
class SeamGuard {
public:
    explicit SeamGuard(const CommitSeam& seam) { SetCommitSeamForTesting(seam); }
    ~SeamGuard() { SetCommitSeamForTesting({}); }
};

// --- Every step of a commit ------------------------------------------------------------------

struct CommitScenario {
    const char* name;
    // Arranges the folder and gives the run, which throws when the commit fails.
    std::function<std::function<void()>(TempFolder&)> arrange;
    std::map<std::string, std::string> after;  // the files the run leaves, by name: their bytes
    int exchangeSteps;                         // the steps of its commit where names can be exchanged
    int asideSteps;                            // and where the old files are moved aside first
};

struct CommitWay {
    const char* name;
    bool noExchange;
};

class CommitStepTest : public ::testing::TestWithParam<std::tuple<CommitScenario, CommitWay>> {};

// Step k of the commit fails, for every k: every earlier file keeps its name and bytes, and
// nothing new is left, hidden or not; past the last step, the run completes.
TEST_P(CommitStepTest, AFailureAtAnyStepChangesNothing)
{
    const auto& [scenario, way] = GetParam();
    int failures = 0;
    for (int step = 1; step < 40; ++step) {
        TempFolder folder;
        const std::function<void()> run = scenario.arrange(folder);
        const auto before = Snapshot(folder.path());
        SeamGuard seam({step, EIO, way.noExchange});
        try {
            run();
        } catch (const FileError& e) {
            ++failures;
            EXPECT_EQ(e.code(), std::errc::io_error) << "step " << step << ": " << e.what();
            EXPECT_EQ(Snapshot(folder.path()), before) << "step " << step << ": " << e.what();
            continue;
        }
        for (const auto& [name, bytes] : scenario.after) EXPECT_EQ(TempFolder::Read(folder.Path(name)), bytes) << name;
        for (const auto& [name, what] : Snapshot(folder.path()))
            EXPECT_TRUE(scenario.after.count(name) != 0 || before.count(name) != 0) << "left behind: " << name;
        EXPECT_TRUE(HiddenNames(folder.path()).empty());
        break;
    }
    EXPECT_EQ(failures, way.noExchange ? scenario.asideSteps : scenario.exchangeSteps);
}

const std::string kSource = RandomBytes(3000);

std::string Sha256Line(const std::string& bytes, const std::string& name)
{
    Digest digest(DigestKind::Sha256);
    digest.Update(bytes.data(), bytes.size());
    return ChecksumLine(digest.HexFinal(), name);
}

INSTANTIATE_TEST_SUITE_P(Commit, CommitStepTest,
                         ::testing::Combine(::testing::Values(
                                                // Parts 1 and 3 replace a file and a link, part 2 takes a free name,
                                                // the checksum file replaces an old one, and parts 4 and 5 of the
                                                // earlier series are removed.
                                                CommitScenario{"SplitOverAnEarlierSeries",
                                                               [](TempFolder& f) -> std::function<void()> {
                                                                   const std::string source = f.Write("src", kSource);
                                                                   f.Write("src.001", "old 1");
                                                                   fs::create_symlink("elsewhere", f.Path("src.003"));
                                                                   f.Write("src.sha256", "old sum");
                                                                   f.Write("src.004", "old 4");
                                                                   f.Write("src.005", "old 5");
                                                                   return [source, folder = f.path()] {
                                                                       Recorder recorder;
                                                                       SplitRequest request{source, folder, 3, 1000};
                                                                       request.writeChecksum = true;
                                                                       SplitFile(request, recorder);
                                                                   };
                                                               },
                                                               {{"src.001", kSource.substr(0, 1000)},
                                                                {"src.002", kSource.substr(1000, 1000)},
                                                                {"src.003", kSource.substr(2000)},
                                                                {"src.sha256",
                                                                 Sha256Line(kSource, "src") +
                                                                     Sha256Line(kSource.substr(0, 1000), "src.001") +
                                                                     Sha256Line(kSource.substr(1000, 1000), "src.002") +
                                                                     Sha256Line(kSource.substr(2000), "src.003")}},
                                                               1 + 1 + 1 + 1 + 2,
                                                               2 + 2 + 2 + 2 + 2},
                                                CommitScenario{"JoinOverAnExistingOutput",
                                                               [](TempFolder& f) -> std::function<void()> {
                                                                   const std::string a = f.Write("a", "first "),
                                                                                     b = f.Write("b", "second");
                                                                   const std::string out =
                                                                       f.Write("out", "the old output");
                                                                   return [a, b, out] {
                                                                       Recorder recorder;
                                                                       JoinFiles({{a, b}, out}, recorder);
                                                                   };
                                                               },
                                                               {{"out", "first second"}},
                                                               1,
                                                               2},
                                                CommitScenario{"JoinIntoANewName",
                                                               [](TempFolder& f) -> std::function<void()> {
                                                                   const std::string a = f.Write("a", "first "),
                                                                                     b = f.Write("b", "second");
                                                                   return [a, b, out = f.Path("out")] {
                                                                       Recorder recorder;
                                                                       JoinFiles({{a, b}, out}, recorder);
                                                                   };
                                                               },
                                                               {{"out", "first second"}},
                                                               1,
                                                               2}),
                                            ::testing::Values(CommitWay{"Exchanging", false},
                                                              CommitWay{"MovingAside", true})),
                         [](const ::testing::TestParamInfo<std::tuple<CommitScenario, CommitWay>>& row) {
                             return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
                         });

// --- What is checked before anything is written --------------------------------------------------

void ExpectRefused(const std::function<void()>& run, FileError::Operation operation, const std::string& path,
                   std::errc code)
{
    try {
        run();
        ADD_FAILURE() << "the run went ahead";
    } catch (const FileError& e) {
        EXPECT_EQ(e.operation(), operation) << e.what();
        EXPECT_EQ(e.path(), path) << e.what();
        EXPECT_EQ(e.code(), code) << e.what();
    }
}

// A source name of 250 bytes: its parts' names fit, their temporaries are cut (and still belong
// to them alone), but "NAME.sha256" is longer than a name may be: refused before any part is
// copied, where the parts used to be replaced before the checksum file failed.
TEST(CommitCheckTest, ANameTooLongIsRefusedBeforeAnyPartIsWritten)
{
    TempFolder folder;
    const std::string name(250, 'n');
    const std::string source = folder.Write(name, kSource);
    Recorder recorder;
    SplitFile({source, folder.path(), 3, 1000}, recorder);
    EXPECT_EQ(TempFolder::Read(folder.Path(name + ".003")), kSource.substr(2000));
    EXPECT_TRUE(HiddenNames(folder.path()).empty());

    TempFolder::WriteAt(source, RandomBytes(3000, 2));
    const auto before = Snapshot(folder.path());
    SplitRequest request{source, folder.path(), 3, 1000};
    request.writeChecksum = true;
    recorder.total = 0;
    ExpectRefused([&] { SplitFile(request, recorder); }, FileError::Operation::Create, folder.Path(name + ".sha256"),
                  std::errc::filename_too_long);
    EXPECT_EQ(recorder.total, 0) << "bytes were copied before the refusal";
    EXPECT_EQ(Snapshot(folder.path()), before);
}

// In a sticky folder (/tmp) a user may not replace or remove another user's file: the split is
// refused naming it, before anything is written, where it used to replace the parts before it.
TEST(CommitCheckTest, AnotherUsersFileInAStickyFolderIsRefusedBeforeAnythingIsWritten)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    const LockPlaces places;
    TempFolder folder;
    ::chmod(folder.path().c_str(), 01777);
    const std::string source = folder.Write("x", kSource);
    for (int number = 1; number <= 4; ++number) folder.Write("x" + PartSuffix(number), "old " + std::to_string(number));
    for (const char* name : {"x", "x.001", "x.002"})
        ASSERT_EQ(::chown(folder.Path(name).c_str(), kOtherUser, kOtherUser), 0);
    // x.003 and x.004 stay root's.
    const auto split = [&](int count) {
        return AsUser(kOtherUser, places.path(), [&] {
            Recorder recorder;
            try {
                SplitFile({source, folder.path(), count, 1000}, recorder);
                return std::string("done");
            } catch (const FileError& e) {
                return e.path() + " " + std::to_string(e.code().value()) + " " + std::to_string(recorder.total);
            }
        });
    };
    auto before = Snapshot(folder.path());
    EXPECT_EQ(split(3), folder.Path("x.003") + " " + std::to_string(EPERM) + " 0");
    EXPECT_EQ(Snapshot(folder.path()), before);
    ASSERT_EQ(::chown(folder.Path("x.003").c_str(), kOtherUser, kOtherUser), 0);
    before = Snapshot(folder.path());
    EXPECT_EQ(split(3), folder.Path("x.004") + " " + std::to_string(EPERM) + " 0") << "the old part to remove";
    EXPECT_EQ(Snapshot(folder.path()), before);
    ASSERT_EQ(::chown(folder.Path("x.004").c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(split(3), "done");
    EXPECT_FALSE(fs::exists(folder.Path("x.004")));
}

// Immutable or append-only files and folders (chattr +i, +a) cannot be replaced, not even by
// root, where the file system reports those flags.
class FileFlags {
public:
    FileFlags(const std::string& path, int flags) : path_(path) { set_ = Set(flags); }
    ~FileFlags()
    {
        if (set_) Set(0);
    }
    bool set() const { return set_; }

private:
    bool Set(int flags)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const bool done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    std::string path_;
    bool set_ = false;
};

bool CanSetFlags()
{
    TempFolder folder;
    return FileFlags(folder.Write("probe", ""), FS_IMMUTABLE_FL).set();
}

TEST(CommitCheckTest, ImmutableAndAppendOnlyNamesAreRefusedBeforeAnythingIsWritten)
{
    if (!CanSetFlags()) GTEST_SKIP() << "cannot set file flags here (needs root and a file system that has them)";
    struct Case {
        const char* what;
        const char* flagged;  // "" for the folder
        int flags;
        FileError::Operation operation;
        const char* named;
    };
    for (const Case& c :
         {Case{"an immutable part", "x.002", FS_IMMUTABLE_FL, FileError::Operation::Create, "x.002"},
          Case{"an append-only part", "x.002", FS_APPEND_FL, FileError::Operation::Create, "x.002"},
          Case{"an immutable old part to remove", "x.004", FS_IMMUTABLE_FL, FileError::Operation::Remove, "x.004"},
          Case{"an append-only folder", "", FS_APPEND_FL, FileError::Operation::Create, "x.001"}}) {
        TempFolder folder;
        const std::string source = folder.Write("x", kSource);
        for (int number = 1; number <= 4; ++number)
            folder.Write("x" + PartSuffix(number), "old " + std::to_string(number));
        const auto before = Snapshot(folder.path());
        const FileFlags flags(folder.Path(c.flagged), c.flags);
        ASSERT_TRUE(flags.set()) << c.what;
        Recorder recorder;
        ExpectRefused(
            [&] {
                SplitFile({source, folder.path(), 3, 1000}, recorder);
            },
            c.operation, folder.Path(c.named), std::errc::operation_not_permitted);
        EXPECT_EQ(recorder.total, 0) << c.what;
        EXPECT_EQ(Snapshot(folder.path()), before) << c.what;
    }
}

// What cannot be known in advance: a part made immutable while the parts are written. The commit
// puts the parts before it in place, meets the refusal, and takes them back.
TEST(CommitCheckTest, AFailureTheChecksCouldNotForeseeIsUndone)
{
    if (!CanSetFlags()) GTEST_SKIP() << "cannot set file flags here (needs root and a file system that has them)";
    for (const bool noExchange : {false, true}) {
        TempFolder folder;
        const std::string source = folder.Write("x", kSource);
        for (int number = 1; number <= 4; ++number)
            folder.Write("x" + PartSuffix(number), "old " + std::to_string(number));
        const auto before = Snapshot(folder.path());
        std::unique_ptr<FileFlags> flags;
        Recorder recorder;
        recorder.onChunk = [&] {
            // Once the first bytes are copied: the checks have passed.
            if (!flags && recorder.total > 0)
                flags = std::make_unique<FileFlags>(folder.Path("x.003"), FS_IMMUTABLE_FL);
        };
        const SeamGuard seam({0, 0, noExchange});
        try {
            SplitFile({source, folder.path(), 3, 1000}, recorder);
            ADD_FAILURE() << "the run went ahead";
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), folder.Path("x.003")) << e.what();
            EXPECT_EQ(e.code(), std::errc::operation_not_permitted) << e.what();
        }
        EXPECT_EQ(Snapshot(folder.path()), before) << (noExchange ? "moving aside" : "exchanging");
    }
}

// A folder the user may not write: refused naming the first output, before anything is copied.
TEST(CommitCheckTest, AFolderTheUserMayNotWriteIsRefusedBeforeAnythingIsWritten)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    const LockPlaces places;
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0755);
    const std::string source = folder.Write("x", kSource);
    const auto before = Snapshot(folder.path());
    const std::string result = AsUser(kOtherUser, places.path(), [&] {
        Recorder recorder;
        try {
            SplitFile({source, folder.path(), 3, 1000}, recorder);
            return std::string("done");
        } catch (const FileError& e) {
            return e.path() + " " + std::to_string(e.code().value()) + " " + std::to_string(recorder.total);
        }
    });
    EXPECT_EQ(result, folder.Path("x.001") + " " + std::to_string(EACCES) + " 0");
    EXPECT_EQ(Snapshot(folder.path()), before);
}

}  // namespace
}  // namespace fragmetto
