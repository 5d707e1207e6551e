// Where runs meet to lock: a folder found from the user's id alone, the user's own, never one
// another user prepared; and a run that finds none goes on and says so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fragmetto/locks.h>
#include <fragmetto/messages.h>
#include <fragmetto/runs.h>

#include "observers.h"
#include "otherrun.h"
#include "otheruser.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

// The places of the lock folders for the length of a test.
class PlacesGuard {
public:
    // The places are set by a static call, so runs that are given no places of their own look
    // there too. The guard therefore has to stand before the first run of a test.
    explicit PlacesGuard(const RunLocks::Places& places) { RunLocks::SetPlacesForTesting(places); }
    // Runs also when an ASSERT leaves the test early, so the places do not outlast the test that
    // set them.
    ~PlacesGuard() { RunLocks::SetPlacesForTesting({}); }
};

void MakeFolder(const std::string& path, mode_t mode, uid_t owner)
{
    // The mode is set in a second step because the umask cuts the mode a folder is created with,
    // but not that of chmod. Giving the folder to another user takes root.
    fs::create_directory(path);
    ::chmod(path.c_str(), mode);
    ::lchown(path.c_str(), owner, owner);
}

// A row expects either a folder or a failure: with `chosen` filled, `tried` and `problem` are not
// looked at; with `chosen` empty, both are compared.
struct FolderCase {
    const char* name;
    bool needsRoot;  // folders of another user are arranged with chown
    // Arranges RUN/ and TMP/ for the user `me`; `other` is another user.
    std::function<void(const std::string& run, const std::string& tmp, uid_t me, uid_t other)> arrange;
    const char* chosen;  // in the places' folder, UID for the user's id; "" for none
    const char* tried;   // when none: the place named
    std::errc problem;   // and why it cannot serve
};

class LockFolderTest : public ::testing::TestWithParam<FolderCase> {};

// `text` with UID replaced by `id`, in `folder`; empty stays empty.
std::string In(const std::string& folder, const std::string& text, uid_t id)
{
    // Without this, a row that expects no folder would be compared with the path of the places'
    // folder instead of with "".
    if (text.empty()) return text;
    std::string path = folder + text;
    // For the id 1000, "tmp/fragmetto-UID" ends in "tmp/fragmetto-1000". The text is appended
    // without a separator, so `folder` has to end in a slash.
    for (std::size_t at; (at = path.find("UID")) != std::string::npos;) path.replace(at, 3, std::to_string(id));
    return path;
}

TEST_P(LockFolderTest, IsTheFirstFolderOfTheUsersOwn)
{
    const FolderCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root, to make folders of another user";
    TempFolder places;
    const uid_t me = ::geteuid();
    // The two ids must differ, or the folders of "another user" would be the user's own and the
    // rows would test nothing.
    const uid_t other = me == kOtherUser ? kOtherUser - 1 : kOtherUser;
    fs::create_directory(places.Path("run"));
    fs::create_directory(places.Path("tmp"));
    c.arrange(places.Path("run/"), places.Path("tmp/"), me, other);
    // The places go in as arguments, so no PlacesGuard is needed here. The call also makes the
    // folder it chooses where there is none yet, which is why the rows arrange everything before
    // it.
    const RunLocks::FolderChoice choice = RunLocks::FindLockFolder(me, {places.Path("run/"), places.Path("tmp/")});

    EXPECT_EQ(choice.folder, In(places.path(), c.chosen, me));
    if (!choice.folder.empty()) {
        struct stat info {};
        // lstat does not follow links, so a link to a good folder fails the check for a folder
        // below.
        ASSERT_EQ(::lstat(choice.folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask takes in the setuid, setgid and sticky bits as well: the mode must be 0700
        // exactly, not just closed to others.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, me);
    } else {
        // The place named is the first shared name, even when the numbered ones after it were
        // taken too.
        EXPECT_EQ(choice.tried, In(places.path(), c.tried, me));
        EXPECT_EQ(choice.problem, c.problem) << choice.problem.message();
    }
}

const auto kNothing = [](const std::string&, const std::string&, uid_t, uid_t) {};

// The rows follow the order of the search: the folder "fragmetto" in the user's runtime folder,
// then the shared name in tmp/, then that name with .1, .2 and so on. Most rows spoil one step and
// expect the next one that can serve.
INSTANTIATE_TEST_SUITE_P(
    Choice, LockFolderTest,
    ::testing::Values(FolderCase{"TheRuntimeFolderOfTheUser",
                                 false,
                                 [](const std::string& run, const std::string&, uid_t me, uid_t) {
                                     // Only the user's runtime folder is arranged; the "fragmetto"
                                     // inside it is made by the search.
                                     MakeFolder(run + std::to_string(me), 0700, me);
                                 },
                                 "run/UID/fragmetto",
                                 "",
                                 {}},
                      FolderCase{"NoRuntimeFolder", false, kNothing, "tmp/fragmetto-UID", "", {}},
                      FolderCase{"ARuntimeFolderOthersMayEnter",
                                 false,
                                 [](const std::string& run, const std::string&, uid_t me, uid_t) {
                                     // The owner is right and only the mode differs from the first
                                     // row, so 0755 alone must be enough to pass the folder over.
                                     MakeFolder(run + std::to_string(me), 0755, me);
                                 },
                                 "tmp/fragmetto-UID",
                                 "",
                                 {}},
                      FolderCase{"ARuntimeFolderThatIsALink",
                                 false,
                                 [](const std::string& run, const std::string& tmp, uid_t me, uid_t) {
                                     // The target is the user's own with mode 0700, so nothing but
                                     // the link itself can be the reason to pass it over.
                                     MakeFolder(tmp + "mine", 0700, me);
                                     fs::create_directory_symlink(tmp + "mine", run + std::to_string(me));
                                 },
                                 "tmp/fragmetto-UID",
                                 "",
                                 {}},
                      FolderCase{"ARuntimeFolderOfAnotherUser",
                                 true,
                                 [](const std::string& run, const std::string&, uid_t me, uid_t other) {
                                     // The mode is right here, so the owner alone decides.
                                     MakeFolder(run + std::to_string(me), 0700, other);
                                 },
                                 "tmp/fragmetto-UID",
                                 "",
                                 {}},
                      // Root started with the user's runtime folder (su without -) made its own there once.
                      FolderCase{"ALockFolderOfAnotherUserInTheRuntimeFolder",
                                 true,
                                 [](const std::string& run, const std::string&, uid_t me, uid_t other) {
                                     // The runtime folder itself would serve, but the name inside
                                     // it is taken by another user. The search then goes on to
                                     // tmp/ and not to a numbered name beside it.
                                     MakeFolder(run + std::to_string(me), 0700, me);
                                     MakeFolder(run + std::to_string(me) + "/fragmetto", 0700, other);
                                 },
                                 "tmp/fragmetto-UID",
                                 "",
                                 {}},
                      FolderCase{"TheSharedNameTakenByAnotherUser",
                                 true,
                                 [](const std::string&, const std::string& tmp, uid_t me, uid_t other) {
                                     MakeFolder(tmp + "fragmetto-" + std::to_string(me), 0700, other);
                                 },
                                 "tmp/fragmetto-UID.1",
                                 "",
                                 {}},
                      FolderCase{"TheSharedNamesTakenByALinkAFileAndAnOpenFolder",
                                 false,
                                 [](const std::string&, const std::string& tmp, uid_t me, uid_t) {
                                     // Three names are unusable for three different reasons: a
                                     // link to a folder that would serve, a plain file, and a
                                     // folder of the user's own with mode 0755. The first free
                                     // name is then .3.
                                     const std::string base = tmp + "fragmetto-" + std::to_string(me);
                                     MakeFolder(tmp + "mine", 0700, me);
                                     fs::create_directory_symlink(tmp + "mine", base);
                                     TempFolder::WriteAt(base + ".1", "a file");
                                     MakeFolder(base + ".2", 0755, me);
                                 },
                                 "tmp/fragmetto-UID.3",
                                 "",
                                 {}},
                      FolderCase{"AFolderMadeEarlierIsUsedAgain",
                                 false,
                                 [](const std::string&, const std::string& tmp, uid_t me, uid_t) {
                                     TempFolder::WriteAt(tmp + "fragmetto-" + std::to_string(me), "taken");
                                     // A numbered folder that already fits is taken as it is;
                                     // going on to .2 would part this run from those that lock in
                                     // .1.
                                     MakeFolder(tmp + "fragmetto-" + std::to_string(me) + ".1", 0700, me);
                                 },
                                 "tmp/fragmetto-UID.1",
                                 "",
                                 {}},
                      FolderCase{"EveryNameTaken", false,
                                 [](const std::string&, const std::string& tmp, uid_t me, uid_t) {
                                     const std::string base = tmp + "fragmetto-" + std::to_string(me);
                                     TempFolder::WriteAt(base, "taken");
                                     // The plain name and .1 to .15 make sixteen names, all taken
                                     // by files. The search has to give up there with file_exists
                                     // rather than try .16.
                                     for (int n = 1; n <= 15; ++n)
                                         TempFolder::WriteAt(base + "." + std::to_string(n), "taken");
                                 },
                                 "", "tmp/fragmetto-UID", std::errc::file_exists}),
    [](const ::testing::TestParamInfo<FolderCase>& row) { return std::string(row.param.name); });

// A shared folder where nothing can be made (not writable, as a read-only one): no folder, and
// the reason. Root may write anywhere, so the user asked for is another one.
TEST(LockFolderRulesTest, NoneWhereNothingCanBeMade)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    TempFolder places;
    ::chmod(places.path().c_str(), 0755);
    // Holds no folder for the user asked for, so the search has to go on to tmp/.
    MakeFolder(places.Path("run"), 0755, 0);
    // Mode 0555 lets the other user enter and read but make nothing, and the folder belongs to
    // root, so that user cannot change the mode either.
    MakeFolder(places.Path("tmp"), 0555, 0);
    // The body gives back one string, so the three fields of the choice are joined with "|".
    const std::string result = AsUser(kOtherUser, places.path(), [&] {
        const RunLocks::FolderChoice choice =
            RunLocks::FindLockFolder(kOtherUser, {places.Path("run/"), places.Path("tmp/")});
        return choice.folder + "|" + choice.tried + "|" + std::to_string(choice.problem.value());
    });
    // The first field is empty, as no folder was found. The reason is the refused permission, not
    // a taken name.
    EXPECT_EQ(result, "|" + places.Path("tmp/fragmetto-") + std::to_string(kOtherUser) + "|" + std::to_string(EACCES));
}

// The environment plays no part: a desktop session, a cron job and `su` without "-" find the
// same folder, and $XDG_RUNTIME_DIR is left alone.
TEST(LockFolderRulesTest, TheEnvironmentPlaysNoPart)
{
    TempFolder runtime;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the pointer from getenv may no longer hold once the variable is
    // changed below.
    const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string without = RunLocks::LockFolder();
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const std::string with = RunLocks::LockFolder();
    if (restore)
        ::setenv("XDG_RUNTIME_DIR", restore->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    // Two empty answers would also be equal, so the comparison below needs this check to mean
    // anything.
    EXPECT_FALSE(without.empty());
    EXPECT_EQ(with, without);
    // Nothing may have been made in the folder the variable named, not even in passing.
    EXPECT_TRUE(fs::is_empty(runtime.path()));
}

TEST(LockFolderRunsTest, RunsWithDifferentEnvironmentsExcludeEachOther)
{
    TempFolder places, runtime, folder;
    const PlacesGuard guard({places.Path("run/"), places.Path("tmp/")});
    fs::create_directory(places.Path("run"));
    fs::create_directory(places.Path("tmp"));
    const std::string a = folder.Write("a", "bytes");
    // Another run holds the output with its own environment.
    const OtherRun other([&](RunLocks& locks) { locks.HoldForWriting(folder.Path("out")); },
                         [&] { ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); });
    // The lock must be held before the join starts, or there would be nothing to refuse it.
    ASSERT_TRUE(other.held());
    Recorder recorder;
    try {
        JoinFiles({{a}, folder.Path("out")}, recorder);
        ADD_FAILURE() << "the run went ahead";
    } catch (const Refusal& e) {
        EXPECT_EQ(std::string(e.what()), Text(Message::FileInUse, {folder.Path("out")}));
    }
    // The other run only locks the name and writes nothing, so a file here could only come from
    // the join that should have been refused.
    EXPECT_FALSE(fs::exists(folder.Path("out")));
}

// The lock folders change between the starts of two overlapping runs: the runtime folder appears
// (a login) or goes (a logout), a shared name that was taken is let go. The second run still meets
// the first one's locks, where it used to lock elsewhere and go ahead.
TEST(LockFolderRunsTest, FoldersThatAppearOrGoBetweenTwoRunsDoNotSeparateThem)
{
    struct Case {
        const char* name;
        // `before` arranges the folders the first run finds; `between` changes them while that run
        // holds its locks and the second has not started.
        std::function<void(const std::string&run, const std::string&tmp, const std::string&id)> before, between;
    };
    const uid_t me = ::geteuid();
    const auto nothing = [](const std::string&, const std::string&, const std::string&) {};
    const auto makeRuntime = [me](const std::string& run, const std::string&, const std::string& id) {
        MakeFolder(run + id, 0700, me);
    };
    for (const Case& c : {
             // The first run knows only the shared folder. The second finds the new runtime folder
             // too, and must still lock in the shared one to meet the first.
             Case{"the runtime folder appears", nothing, makeRuntime},
             Case{"the runtime folder goes", makeRuntime,
                  [](const std::string&run, const std::string&, const std::string&id) { fs::remove_all(run + id); }},
             Case{"a taken shared name is let go",
                  [](const std::string&, const std::string&tmp, const std::string&id) {
                      // A file on the plain name sends the first run to .1.
                      TempFolder::WriteAt(tmp + "fragmetto-" + id, "taken");
                  },
                  [](const std::string&, const std::string&tmp, const std::string&id) {
                      // The plain name is free again, but the first run's locks are in .1. A
                      // second run that looked no further than the first free name would miss
                      // them.
                      fs::remove(tmp + "fragmetto-" + id);
                  }},
             Case{"a runtime folder goes and the shared one is let go",
                  [&](const std::string&run, const std::string&tmp, const std::string&id) {
                      // The first run starts with a runtime folder and, as the plain shared name
                      // is taken, with .1 in tmp/.
                      makeRuntime(run, tmp, id);
                      TempFolder::WriteAt(tmp + "fragmetto-" + id, "taken");
                  },
                  [](const std::string&run, const std::string&tmp, const std::string&id) {
                      // With the runtime folder gone and the plain name free, .1 is the one place
                      // left where the two runs can meet.
                      fs::remove_all(run + id);
                      fs::remove(tmp + "fragmetto-" + id);
                  }},
         }) {
        // Each case gets fresh folders, as the names left behind by one would change the search in
        // the next.
        TempFolder places, folder;
        const PlacesGuard guard({places.Path("run/"), places.Path("tmp/")});
        fs::create_directory(places.Path("run"));
        fs::create_directory(places.Path("tmp"));
        const std::string id = std::to_string(me);
        c.before(places.Path("run/"), places.Path("tmp/"), id);
        const std::string a = folder.Write("a", "bytes");
        const OtherRun other([&](RunLocks& locks) { locks.HoldForWriting(folder.Path("out")); });
        ASSERT_TRUE(other.held()) << c.name;
        // `other` lives until the end of the loop body, so its locks are still held during the
        // change and the join.
        c.between(places.Path("run/"), places.Path("tmp/"), id);
        Recorder recorder;
        try {
            JoinFiles({{a}, folder.Path("out")}, recorder);
            ADD_FAILURE() << c.name << ": the run went ahead";
        } catch (const Refusal& e) {
            EXPECT_EQ(std::string(e.what()), Text(Message::FileInUse, {folder.Path("out")})) << c.name;
        }
        EXPECT_FALSE(fs::exists(folder.Path("out"))) << c.name;
    }
}

// A run holds its lock folders with a shared flock, which cleaners of temporary folders
// (systemd-tmpfiles) take as a sign to pass over them.
TEST(LockFolderRunsTest, ARunHoldsItsLockFoldersAgainstCleaners)
{
    TempFolder places, folder;
    const PlacesGuard guard({places.Path("run/"), places.Path("tmp/")});
    fs::create_directory(places.Path("run"));
    fs::create_directory(places.Path("tmp"));
    // Without a runtime folder of the user's there would be only the shared lock folder to check.
    MakeFolder(places.Path("run/") + std::to_string(::geteuid()), 0700, ::geteuid());
    const OtherRun other([&](RunLocks& locks) { locks.HoldForWriting(folder.Path("out")); });
    ASSERT_TRUE(other.held());
    const RunLocks::FolderSet set = RunLocks::FindLockFolders(::geteuid(), {places.Path("run/"), places.Path("tmp/")});
    ASSERT_EQ(set.folders.size(), 2u) << "the runtime one and the shared one";
    for (const std::string& lockFolder : set.folders) {
        // A flock belongs to the open file, not to the user or the path, so a descriptor opened
        // here competes with the one the other run holds.
        const int fd = ::open(lockFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << lockFolder;
        // An exclusive lock cannot stand beside a shared one, while asking for a shared one would
        // succeed and prove nothing. LOCK_NB makes the call fail at once instead of waiting for
        // the other run.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << lockFolder << " is not held";
        ::close(fd);
    }
}

// A cleaner that takes no notice removes the lock folder while a run works: a later run would lock
// in a new one, so the run cannot know that it was alone, and says so.
TEST(LockFolderRunsTest, ARunWhoseLockFolderWasRemovedSaysSo)
{
    TempFolder places, folder;
    const PlacesGuard guard({places.Path("run/"), places.Path("tmp/")});
    fs::create_directory(places.Path("run"));
    fs::create_directory(places.Path("tmp"));
    // run/ holds no folder for the user, so this shared one is the only lock folder of the run.
    const std::string lockFolder = places.Path("tmp/fragmetto-") + std::to_string(::geteuid());
    const std::string source = folder.Write("x", "abcdef");
    Recorder recorder;
    recorder.onChunk = [&] {
        // Waits for the first bytes, when the run already has its locks. Later calls find nothing
        // to remove, which remove_all does not count as an error.
        if (recorder.total > 0) fs::remove_all(lockFolder);
    };
    const SplitOutcome outcome = SplitFile({source, folder.path(), 2, 3}, recorder, CopyOptions{true, 1});
    EXPECT_EQ(outcome.locksOff, Text(Message::LocksMoved, {lockFolder}));
    // The loss is only told: the split still completes, with "abc" in part 1 and "def" in part 2.
    EXPECT_EQ(TempFolder::Read(folder.Path("x.002")), "def");
    // With the folder in place, nothing is said.
    recorder.onChunk = nullptr;
    // The callback had to be cleared first, or it would remove the lock folder of this run too.
    EXPECT_EQ(SplitFile({source, folder.path(), 2, 3}, recorder).locksOff, "");
}

// No folder can serve: the runs go ahead without locks, and say so.
TEST(LockFolderRunsTest, RunsWithoutALockFolderSaySo)
{
    TempFolder places, folder;
    const PlacesGuard guard({places.Path("run/"), places.Path("tmp/")});
    fs::create_directory(places.Path("run"));
    fs::create_directory(places.Path("tmp"));
    const std::string source = folder.Write("x", "abcdef");
    Recorder recorder;
    EXPECT_EQ(SplitFile({source, folder.path(), 2, 3}, recorder).locksOff, "") << "a folder can be made";
    EXPECT_EQ(JoinFiles({{folder.Path("x.001"), folder.Path("x.002")}, folder.Path("y")}, recorder).locksOff, "");

    const std::string base = places.Path("tmp/fragmetto-") + std::to_string(::geteuid());
    // The runs above left their lock folder under this name, and it has to go before a file can
    // take its place.
    fs::remove_all(base);
    TempFolder::WriteAt(base, "taken");
    // With the plain name this fills all sixteen names, as in the row EveryNameTaken, so the
    // search ends without a folder.
    for (int n = 1; n <= 15; ++n) TempFolder::WriteAt(base + "." + std::to_string(n), "taken");
    // The message names the first shared name and the reason, the same two things a failed
    // FolderChoice carries.
    const std::string said = Text(Message::LocksOff, {base, std::make_error_code(std::errc::file_exists).message()});
    // Three parts of two bytes this time: "ab", "cd" and "ef". The new sizes show below that this
    // run wrote its parts and that they are not left from the earlier split.
    EXPECT_EQ(SplitFile({source, folder.path(), 3, 2}, recorder).locksOff, said);
    EXPECT_EQ(TempFolder::Read(folder.Path("x.003")), "ef");
    // Part 2 is left out on purpose: y already holds "abcdef" from the first join, so "abef"
    // proves that this one replaced it.
    EXPECT_EQ(JoinFiles({{folder.Path("x.001"), folder.Path("x.003")}, folder.Path("y")}, recorder).locksOff, said);
    EXPECT_EQ(TempFolder::Read(folder.Path("y")), "abef");
}

// A full folder: the lock folder is made, but no lock file fits in it.
TEST(LockFolderRunsTest, ARunWhoseLockFolderIsFullSaysSo)
{
    TempFolder places, folder;
    fs::create_directory(places.Path("run"));
    fs::create_directory(places.Path("tmp"));
    // Room for the folder itself and one more entry: the lock folder.
    if (::mount("fragmetto-test", places.Path("tmp").c_str(), "tmpfs", 0, "size=64k,nr_inodes=2") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    {
        // The inner block ends the guard and all the run's objects before the unmount, which fails
        // while something in the file system is still open.
        const PlacesGuard guard({places.Path("run/"), places.Path("tmp/")});
        const std::string source = folder.Write("x", "abcdef");
        Recorder recorder;
        const SplitOutcome outcome = SplitFile({source, folder.path(), 2, 3}, recorder);
        const std::string lockFolder = places.Path("tmp/fragmetto-") + std::to_string(::geteuid());
        // The root of the mount and the lock folder use up both inodes, so a lock file finds no
        // room. The folder named is the one that was made, and the reason is the full file system,
        // not a taken name.
        EXPECT_EQ(outcome.locksOff,
                  Text(Message::LocksOff, {lockFolder, std::make_error_code(std::errc::no_space_on_device).message()}));
        // The parts go to another folder, outside the small mount, so the split itself has room
        // and completes.
        EXPECT_EQ(TempFolder::Read(folder.Path("x.002")), "def");
    }
    ::umount(places.Path("tmp").c_str());
}

}  // namespace
}  // namespace fragmetto
