// A file that a run replaces: the new file takes the old name's permission bits without set-ID
// bits, its owner where the runner may give it, and a file the user may not write is refused.
// A new file keeps the privacy of what it came from: parts the source's bits, a join's output
// those of its first input, under the umask, as `cp` gives them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <fragmetto/runs.h>
#include <fragmetto/streams.h>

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

// --- New files -----------------------------------------------------------------------------

struct NewModeCase {
    const char* name;
    mode_t source;  // the mode of the file split
    mode_t umask;
    mode_t expected;  // the mode of its parts, its checksum file, and the join of the parts
};

class NewFileModeTest : public ::testing::TestWithParam<NewModeCase> {};

// A private file (a key, a backup) used to give parts and a joined file that everyone could read.
TEST_P(NewFileModeTest, PartsAndTheirJoinKeepThePrivacyOfTheSource)
{
    const NewModeCase& c = GetParam();
    const Umask mask(c.umask);
    TempFolder folder, streamed;
    const std::string source = folder.Write("x", "abcdefgh");
    ASSERT_EQ(::chmod(source.c_str(), c.source), 0);
    Recorder recorder;
    SplitRequest request{source, folder.path(), 3, 3};
    request.writeChecksum = true;
    const SplitOutcome split = SplitFile(request, recorder);
    std::vector<std::string> made = split.parts;
    made.push_back(split.checksum);
    JoinFiles({split.parts, folder.Path("joined")}, recorder);
    made.push_back(folder.Path("joined"));
    // Standard input that is a file (`< x`) lends its mode as a source does.
    const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    StreamSplitRequest fromInput;
    fromInput.input = input;
    fromInput.folder = streamed.path();
    fromInput.name = "x";
    fromInput.partSize = 3;
    fromInput.writeChecksum = true;
    const StreamSplitOutcome stream = SplitStream(fromInput, recorder);
    ::close(input);
    made.insert(made.end(), stream.parts.begin(), stream.parts.end());
    made.push_back(stream.checksum);
    ASSERT_EQ(made.size(), 9u);
    for (const std::string& file : made) EXPECT_EQ(StatOf(file).st_mode & 07777, c.expected) << file;
    EXPECT_EQ(TempFolder::Read(folder.Path("joined")), "abcdefgh");
}

INSTANTIATE_TEST_SUITE_P(New, NewFileModeTest,
                         ::testing::Values(NewModeCase{"Private", 0600, 022, 0600},
                                           NewModeCase{"GroupReadable", 0640, 022, 0640},
                                           NewModeCase{"SetUserIdNeverCarriesOver", 04755, 022, 0755},
                                           NewModeCase{"SetGroupIdAndSticky", 03750, 022, 0750},
                                           NewModeCase{"TheUmaskTakesItsBits", 0604, 027, 0600},
                                           NewModeCase{"ReadOnly", 0444, 022, 0444}),
                         [](const ::testing::TestParamInfo<NewModeCase>& row) { return std::string(row.param.name); });

// A pipe has no file's mode to lend: parts get what the umask leaves of 0666.
TEST(NewFileModeTest, PartsOfAPipeGetTheUmasksMode)
{
    const Umask mask(027);
    TempFolder folder;
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::write(pipe[1], "abcdef", 6), 6);
    ::close(pipe[1]);
    StreamSplitRequest request;
    request.input = pipe[0];
    request.folder = folder.path();
    request.name = "x";
    request.partSize = 4;
    Recorder recorder;
    const StreamSplitOutcome outcome = SplitStream(request, recorder);
    ::close(pipe[0]);
    ASSERT_EQ(outcome.parts.size(), 2u);
    for (const std::string& part : outcome.parts) EXPECT_EQ(StatOf(part).st_mode & 07777, 0640u) << part;
}

// A file that a run replaces keeps its own mode, whatever the source's; the new part beside it
// takes the source's.
TEST(NewFileModeTest, AReplacedPartKeepsItsOwnMode)
{
    const Umask mask(022);
    TempFolder folder;
    const std::string source = folder.Write("x", "abcdef");
    ASSERT_EQ(::chmod(source.c_str(), 0600), 0);
    const std::string old = folder.Write("x.001", "old part");
    ASSERT_EQ(::chmod(old.c_str(), 0664), 0);
    Recorder recorder;
    SplitFile({source, folder.path(), 2, 3}, recorder);
    EXPECT_EQ(StatOf(old).st_mode & 07777, 0664u);
    EXPECT_EQ(StatOf(folder.Path("x.002")).st_mode & 07777, 0600u);
    EXPECT_EQ(TempFolder::Read(old), "abc");
}

// A source whose owner may neither read nor write it, read through its group (root plays that
// user): the parts keep that mode, and the commit still opens each again to flush it.
TEST(NewFileModeTest, PartsTheirOwnerMayNotReadAreStillFlushed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    const LockPlaces places;
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0777);
    const std::string source = folder.Write("x", "abcdef");
    ASSERT_EQ(::chown(source.c_str(), 0, kOtherUser), 0);
    ASSERT_EQ(::chmod(source.c_str(), 0040), 0);
    const std::string result = AsUser(kOtherUser, places.path(), [&] {
        const Umask mask(022);
        Recorder recorder;
        try {
            SplitFile({source, folder.path(), 2, 3}, recorder);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("done");
    });
    EXPECT_EQ(result, "done");
    EXPECT_EQ(StatOf(folder.Path("x.002")).st_mode & 07777, 0040u);
    EXPECT_EQ(TempFolder::Read(folder.Path("x.002")), "def");
}

}  // namespace
}  // namespace fragmetto
