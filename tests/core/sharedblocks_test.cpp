// Splitting and joining where the file system can share blocks (XFS with reflink, on a loop
// device): the parts and the joined file take the source's blocks instead of copies of them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <fragmetto/file.h>
#include <fragmetto/partnames.h>
#include <fragmetto/prepare.h>
#include <fragmetto/runs.h>

#include "observers.h"
#include "programs.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

constexpr std::int64_t kMiB = 1 << 20;

// Free bytes of the file system that holds `path`, once everything pending has been settled.
std::int64_t FreeBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    struct statvfs info {};
    ::statvfs(path.c_str(), &info);
    return static_cast<std::int64_t>(info.f_bfree) * static_cast<std::int64_t>(info.f_frsize);
}

// How the file's bytes are held: the bytes in extents the file system marks as shared with
// another file, and the bytes mapped at all.
struct Sharing {
    std::int64_t shared = 0;
    std::int64_t mapped = 0;
};

Sharing SharingOf(const std::string& path)
{
    Sharing sharing;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return sharing;
    constexpr unsigned kExtents = 64;
    std::vector<char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    for (std::uint64_t start = 0;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) break;
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            sharing.mapped += static_cast<std::int64_t>(extent.fe_length);
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED) sharing.shared += static_cast<std::int64_t>(extent.fe_length);
            start = extent.fe_logical + extent.fe_length;
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
        }
        if (last) break;
    }
    ::close(fd);
    return sharing;
}

// A small XFS file system with reflink, on a loop device mounted in a temporary folder.
class SharedBlocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting an XFS image on a loop device needs root";
        if (!HasProgram("mkfs.xfs")) GTEST_SKIP() << "no mkfs.xfs here (Debian package xfsprogs)";
        const std::string image = folder_.Path("xfs.img");
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 300 * kMiB), 0);  // sparse: takes only what XFS writes
        ::close(fd);
        if (!Succeeds({"mkfs.xfs", "-q", "-m", "reflink=1", image})) GTEST_SKIP() << "mkfs.xfs -m reflink=1 failed";
        mountPoint_ = folder_.Path("xfs/");
        ASSERT_EQ(::mkdir(mountPoint_.c_str(), 0700), 0);
        if (!Succeeds({"mount", "-o", "loop", image, mountPoint_}))
            GTEST_SKIP() << "cannot mount the XFS image (loop devices?)";
        mounted_ = true;
    }

    void TearDown() override
    {
        // The loop device is released with the last unmount (mount sets it to clear itself).
        if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }

    TempFolder folder_;
    std::string mountPoint_;
    bool mounted_ = false;
};

TEST_F(SharedBlocksTest, SplitAndJoinShareTheSourcesBlocks)
{
    const std::string bytes = RandomBytes(64 * kMiB, 5);
    const std::string source = mountPoint_ + "film.bin";
    TempFolder::WriteAt(source, bytes);
    Silent observer;

    // Parts of 16 MiB are aligned to the file system's blocks, as every split by a size in KB,
    // MB or GB is.
    std::int64_t before = FreeBytes(mountPoint_);
    const SplitOutcome split = SplitFile({source, mountPoint_, 4, 16 * kMiB}, observer);
    const std::int64_t splitTook = before - FreeBytes(mountPoint_);
    ASSERT_EQ(split.parts.size(), 4u);
    EXPECT_LT(splitTook, 4 * kMiB) << "the split took new space instead of sharing the source's blocks";
    for (std::size_t i = 0; i < split.parts.size(); ++i) {
        EXPECT_EQ(TempFolder::Read(split.parts[i]), bytes.substr(i * 16 * kMiB, 16 * kMiB)) << split.parts[i];
        const Sharing sharing = SharingOf(split.parts[i]);
        EXPECT_EQ(sharing.mapped, 16 * kMiB) << split.parts[i];
        EXPECT_EQ(sharing.shared, sharing.mapped) << split.parts[i] << " holds blocks of its own";
    }

    const std::string joined = mountPoint_ + "joined.bin";
    before = FreeBytes(mountPoint_);
    JoinFiles({split.parts, joined}, observer);
    const std::int64_t joinTook = before - FreeBytes(mountPoint_);
    EXPECT_LT(joinTook, 4 * kMiB) << "the join took new space instead of sharing the parts' blocks";
    EXPECT_TRUE(TempFolder::Read(joined) == bytes) << "the joined file differs from the source";
    const Sharing sharing = SharingOf(joined);
    EXPECT_EQ(sharing.mapped, 64 * kMiB);
    EXPECT_EQ(sharing.shared, sharing.mapped) << "the joined file holds blocks of its own";
}

// The free-space guard counts what the kernel will really write: a split of 150 MiB into parts
// aligned to the blocks, in a folder with far less free space, is prepared and runs; parts that
// are not aligned would be copied, and are refused for the space they would take. The join of
// the aligned parts back needs no new space either.
TEST_F(SharedBlocksTest, TheFreeSpaceGuardCountsOnlyWhatIsWrittenAnew)
{
    const std::string source = mountPoint_ + "film.bin";
    {
        std::string bytes(150 * kMiB, '\0');
        for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(i / 4096);
        TempFolder::WriteAt(source, bytes);
    }
    ASSERT_EQ(FileSizeOf(source), 150 * kMiB) << "the volume is too small for the source";
    const std::optional<ByteCount> free = FreeSpace(mountPoint_);
    ASSERT_TRUE(free.has_value());
    ASSERT_LT(*free, 150 * kMiB) << "the volume has room for a copy: the test shows nothing";

    SplitAsk ask;
    ask.source = source;
    ask.folder = mountPoint_;
    ask.plan = {PlanRequest::By::MaximumSize, 0, 30 * kMiB + 1, "31457281"};
    const Preparation<PreparedSplit> copied = PrepareSplit(ask);
    ASSERT_TRUE(copied.refusal.has_value());
    EXPECT_EQ(copied.refusal->kind, RefusalKind::NotEnoughSpace);
    EXPECT_EQ(copied.refusal->space->needed, 150 * kMiB);

    ask.plan = {PlanRequest::By::MaximumSize, 0, 30 * kMiB, "30M"};
    const Preparation<PreparedSplit> shared = PrepareSplit(ask);
    ASSERT_FALSE(shared.refusal.has_value()) << shared.refusal->message;
    EXPECT_EQ(shared.run->space.needed, 0);
    EXPECT_EQ(shared.run->space.free, free);
    Silent observer;
    const SplitOutcome split = SplitFile(shared.run->request, observer);
    ASSERT_EQ(split.parts.size(), 5u);

    JoinAsk join;
    join.inputs = {split.parts.front()};
    join.wholeSeries = true;
    join.output = mountPoint_ + "joined.bin";
    const Preparation<PreparedJoin> joined = PrepareJoin(join);
    ASSERT_FALSE(joined.refusal.has_value()) << joined.refusal->message;
    EXPECT_EQ(joined.run->space.needed, 0);
    EXPECT_EQ(joined.run->totalSize, 150 * kMiB);
    JoinFiles(joined.run->request, observer);
    EXPECT_EQ(FileSizeOf(join.output), 150 * kMiB);
}

}  // namespace
}  // namespace fragmetto
