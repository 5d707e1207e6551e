// Descriptors: a path through a process's descriptors (/dev/stdout) is never replaced nor written
// beside, and a run holds a handful of descriptors whatever its number of parts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <fragmetto/file.h>
#include <fragmetto/messages.h>
#include <fragmetto/partnames.h>
#include <fragmetto/runs.h>
#include <fragmetto/streams.h>

#include "observers.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

// A file of the test folder held open, as a shell holds the file `> out.bin` names.
class OpenFile {
public:
    explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~OpenFile() { ::close(fd_); }
    std::string Link() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

TEST(DescriptorPathTest, TellsPathsThroughAProcesssDescriptors)
{
    TempFolder folder;
    const std::string file = folder.Write("file", "bytes");
    const OpenFile open(file);
    fs::create_symlink(open.Link(), folder.Path("stdout"));            // as /dev/stdout
    fs::create_directory_symlink("/proc/self/fd", folder.Path("fd"));  // as /dev/fd
    fs::create_symlink(folder.Path("stdout"), folder.Path("chain"));
    fs::create_symlink(file, folder.Path("plain-link"));
    struct Case {
        std::string path;
        bool through;
    };
    for (const Case& c :
         {Case{open.Link(), true}, Case{folder.Path("stdout"), true}, Case{folder.Path("chain"), true},
          Case{folder.Path("fd/1"), true}, Case{"/proc/self/fd/", true}, Case{"/proc/thread-self/fd/0", true},
          Case{"/proc/" + std::to_string(::getpid()) + "/fd/0", true}, Case{file, false},
          Case{folder.Path("plain-link"), false}, Case{folder.Path("missing/x"), false},
          Case{"/proc/self/status", false}, Case{"relative-name", false}})
        EXPECT_EQ(PassesThroughDescriptorLinks(c.path), c.through) << c.path;
}

void ExpectDescriptorRefusal(const std::function<void()>& run, const std::string& path)
{
    try {
        run();
        ADD_FAILURE() << "the run went ahead";
    } catch (const Refusal& e) {
        EXPECT_EQ(std::string(e.what()), Text(Message::DescriptorPath, {path}));
    }
}

// `join x.001 -o /dev/stdout > out.bin` used to rename a regular file over the link /dev/stdout.
// The same happens here with a link of the test folder, never with /dev itself.
TEST(DescriptorPathTest, RunsRefuseThemBeforeWritingAnything)
{
    TempFolder folder, parts;
    const std::string source = folder.Write("x", RandomBytes(3000));
    const std::string shellOutput = folder.Write("out.bin", "");
    const OpenFile open(shellOutput);
    fs::create_symlink(open.Link(), folder.Path("stdout"));
    fs::create_symlink(open.Link(), folder.Path("stdin"));
    const auto before = Snapshot(folder.path());
    Recorder recorder;
    ExpectDescriptorRefusal([&] { JoinFiles({{source}, folder.Path("stdout")}, recorder); }, folder.Path("stdout"));
    ExpectDescriptorRefusal([&] { JoinFiles({{source}, open.Link()}, recorder); }, open.Link());
    // `split /dev/stdin -n 2 < f` would write /dev/stdin.001 into /dev.
    ExpectDescriptorRefusal(
        [&] {
            SplitFile({folder.Path("stdin"), folder.path(), 2, 1500}, recorder);
        },
        folder.Path("stdin"));
    // A folder reached through a descriptor.
    const int folderFd = ::open(parts.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string through = "/proc/self/fd/" + std::to_string(folderFd) + "/";
    ExpectDescriptorRefusal([&] { SplitFile({source, through, 2, 1500}, recorder); }, through + "x.001");
    ::close(folderFd);
    EXPECT_EQ(recorder.total, 0);
    EXPECT_EQ(Snapshot(folder.path()), before);
    EXPECT_TRUE(fs::is_empty(parts.path()));
}

// A folder in memory where there is one (/dev/shm): 999 parts flushed one by one to a disk take
// seconds, and the descriptors are the same.
class MemoryFolder {
public:
    MemoryFolder()
    {
        std::string pattern =
            (fs::is_directory("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string()) +
            "/fragmetto-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
    }
    ~MemoryFolder()
    {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        TempFolder::WriteAt(Path(name), bytes);
        return Path(name);
    }

private:
    std::string path_;
};

// The descriptors a run may hold beyond those open when it starts, whatever its number of parts.
constexpr int kHandful = 16;

// A split of 999 parts and their join with a handful of descriptors beyond those open, where each
// part's descriptor used to stay open until the commit. In a child process, whose limit ends
// with it.
TEST(RunDescriptorsTest, ARunHoldsAHandfulWhateverItsNumberOfParts)
{
    const MemoryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string bytes = RandomBytes(999 * 3 + 5);
    const std::string source = folder.Write("x", bytes);
    const pid_t child = ::fork();
    if (child == 0) {
        // Few descriptors beyond those open now, and none open above the limit: the run's own
        // (the source, the journal, the lock files) and those of the outputs written or flushed
        // at once (kFlushers at most), with room for the sanitizers' own checks, which take
        // descriptors of their own.
        int open = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) (void)entry, ++open;
        const rlimit limit{static_cast<rlim_t>(open + kHandful), static_cast<rlim_t>(open + kHandful)};
        int status = 1;
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) {
            try {
                Recorder recorder;
                SplitRequest request{source, folder.path(), 999, 3};
                request.writeChecksum = true;
                SplitFile(request, recorder);
                std::vector<std::string> parts{folder.Path("x.001")};
                for (std::string& part : FollowingParts(parts.front())) parts.push_back(std::move(part));
                status = JoinFiles({parts, folder.Path("joined")}, recorder).verified ? 0 : 2;
            } catch (...) {
                status = 3;
            }
        }
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no limit, 2: the join was not checked, 3: a run failed";
    EXPECT_EQ(TempFolder::Read(folder.Path("x.999")), bytes.substr(998 * 3));
    EXPECT_EQ(TempFolder::Read(folder.Path("joined")), bytes);
}

// A split of standard input into 999 parts with the same handful of descriptors: it used to keep
// each part open until the commit and failed at part 989 under the usual limit of 1024 with 30
// descriptors inherited.
TEST(RunDescriptorsTest, AStreamSplitClosesEachPart)
{
    const MemoryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string bytes = RandomBytes(999 * 3);
    const std::string source = folder.Write("input", bytes);
    const pid_t child = ::fork();
    if (child == 0) {
        const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        int open = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) (void)entry, ++open;
        const rlimit limit{static_cast<rlim_t>(open + kHandful), static_cast<rlim_t>(open + kHandful)};
        int status = 1;
        if (input >= 0 && ::setrlimit(RLIMIT_NOFILE, &limit) == 0) {
            try {
                Recorder recorder;
                StreamSplitRequest request;
                request.input = input;
                request.folder = folder.path();
                request.name = "x";
                request.partSize = 3;
                request.writeChecksum = true;
                status = SplitStream(request, recorder).parts.size() == 999 ? 0 : 2;
            } catch (...) {
                status = 3;
            }
        }
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no limit, 2: not 999 parts, 3: the split failed";
    EXPECT_EQ(TempFolder::Read(folder.Path("x.001")), bytes.substr(0, 3));
    EXPECT_EQ(TempFolder::Read(folder.Path("x.999")), bytes.substr(998 * 3));
}

}  // namespace
}  // namespace fragmetto
