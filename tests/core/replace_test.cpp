// A file that a run replaces: the new file takes the old name's permission bits without set-ID
// bits, its owner where the runner may give it, and a file the user may not write is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <fragmetto/runs.h>

#include "observers.h"
#include "otheruser.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

struct stat StatOf(const std::string& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// The umask of the test, and back.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }

private:
    mode_t saved_;
};

struct ModeCase {
    const char* name;
    mode_t old;       // the mode of the file the join replaces
    bool link;        // the output's name is a link to that file
    mode_t expected;  // the mode of the joined file
};

class ReplacedModeTest : public ::testing::TestWithParam<ModeCase> {};

// Whoever runs it: set-user-ID and set-group-ID bits never carry over (a user's 4755 file joined
// over by root would be a set-user-ID root program), and a link lends nothing: the new file gets
// the mode a new file gets.
TEST_P(ReplacedModeTest, TheNewFileTakesThePermissionBitsOfTheNameItself)
{
    const ModeCase& c = GetParam();
    const Umask mask(022);
    TempFolder folder;
    const std::string input = folder.Write("a", "joined");
    const std::string old = folder.Write("old", "old bytes");
    ASSERT_EQ(::chmod(old.c_str(), c.old), 0);
    std::string output = old;
    if (c.link) {
        output = folder.Path("out");
        fs::create_symlink(old, output);
    }
    Recorder recorder;
    JoinFiles({{input}, output}, recorder);
    EXPECT_EQ(TempFolder::Read(output), "joined");
    const struct stat info = StatOf(output);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, c.expected);
    if (c.link) {
        EXPECT_EQ(StatOf(old).st_mode & 07777, c.old) << "a link's target is left alone";
        EXPECT_EQ(TempFolder::Read(old), "old bytes");
    }
}

INSTANTIATE_TEST_SUITE_P(Join, ReplacedModeTest,
                         ::testing::Values(ModeCase{"SetUserId", 04755, false, 0755},
                                           ModeCase{"SetGroupId", 02750, false, 0750},
                                           ModeCase{"BothAndSticky", 07711, false, 0711},
                                           ModeCase{"PlainBitsCarryOver", 0640, false, 0640},
                                           ModeCase{"ALinkToASetUserIdFile", 04755, true, 0644},
                                           ModeCase{"ALinkToAPrivateFile", 0600, true, 0644}),
                         [](const ::testing::TestParamInfo<ModeCase>& row) { return std::string(row.param.name); });

// The case: a part name that is a link to a set-user-ID file becomes a plain part.
TEST(ReplacedFileTest, APartNameLinkedToASetUserIdFileBecomesAPlainPart)
{
    const Umask mask(022);
    TempFolder folder;
    const std::string source = folder.Write("x", "abcdef");
    const std::string program = folder.Write("program", "a program");
    ASSERT_EQ(::chmod(program.c_str(), 04755), 0);
    fs::create_symlink(program, folder.Path("x.001"));
    Recorder recorder;
    SplitFile({source, folder.path(), 2, 3}, recorder);
    EXPECT_EQ(StatOf(folder.Path("x.001")).st_mode & 07777, 0644u);
    EXPECT_EQ(TempFolder::Read(program), "a program");
    EXPECT_EQ(StatOf(program).st_mode & 07777, 04755u);
}

// A replaced file is a new file: another name of the old one (a hard link) keeps the old bytes.
TEST(ReplacedFileTest, AHardLinkToTheOldFileKeepsTheOldBytes)
{
    TempFolder folder;
    const std::string input = folder.Write("a", "joined");
    const std::string out = folder.Write("out", "old bytes");
    fs::create_hard_link(out, folder.Path("twin"));
    Recorder recorder;
    JoinFiles({{input}, out}, recorder);
    EXPECT_EQ(TempFolder::Read(out), "joined");
    EXPECT_EQ(TempFolder::Read(folder.Path("twin")), "old bytes");
}

// Root replacing another user's file: the new file stays that user's, who can still read it.
TEST(ReplacedFileTest, RootKeepsTheOwnerAndGroupOfAReplacedFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const LockPlaces places;
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0755);
    const std::string input = folder.Write("a", "joined");
    const std::string out = folder.Write("out", "the user's bytes");
    ASSERT_EQ(::chown(out.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
    Recorder recorder;
    JoinFiles({{input}, out}, recorder);
    const struct stat info = StatOf(out);
    EXPECT_EQ(info.st_uid, kOtherUser);
    EXPECT_EQ(info.st_gid, kOtherUser);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(AsUser(kOtherUser, places.path(), [&] { return TempFolder::Read(out); }), "joined");
}

// A user's file that the user may not write (mode 0444) is refused as `cat >` refuses it, with
// "Permission denied", before anything is written; root may write it, as `cat >` may.
TEST(ReplacedFileTest, AFileTheUserMayNotWriteIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    const LockPlaces places;
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0777);
    const std::string input = folder.Write("a", "joined");
    const std::string out = folder.Write("out", "read-only bytes");
    ASSERT_EQ(::chown(out.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(input.c_str(), 0644), 0);
    const auto before = Snapshot(folder.path());
    const std::string result = AsUser(kOtherUser, places.path(), [&] {
        Recorder recorder;
        try {
            JoinFiles({{input}, out}, recorder);
            return std::string("done");
        } catch (const FileError& e) {
            return std::string(e.what());
        }
    });
    EXPECT_EQ(result, "Nie można utworzyć pliku \"" + out + "\". " +
                          std::make_error_code(std::errc::permission_denied).message());
    EXPECT_EQ(Snapshot(folder.path()), before);

    Recorder recorder;
    JoinFiles({{input}, out}, recorder);
    EXPECT_EQ(TempFolder::Read(out), "joined");
}

// A part the user may write but not read (mode 0200) is replaced by a part with that mode, which
// the commit, opening it again to flush it, opens for writing.
TEST(ReplacedFileTest, AWriteOnlyPartIsReplacedWithItsMode)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user (root may read anything)";
    const LockPlaces places;
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0777);
    const std::string source = folder.Write("x", "abcdef");
    const std::string part = folder.Write("x.002", "old part");
    ASSERT_EQ(::chown(part.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(part.c_str(), 0200), 0);
    const std::string result = AsUser(kOtherUser, places.path(), [&] {
        Recorder recorder;
        SplitFile({source, folder.path(), 2, 3}, recorder);
        return std::string("done");
    });
    EXPECT_EQ(result, "done");
    EXPECT_EQ(StatOf(part).st_mode & 07777, 0200u);
    EXPECT_EQ(TempFolder::Read(part), "def");
}

}  // namespace
}  // namespace fragmetto
