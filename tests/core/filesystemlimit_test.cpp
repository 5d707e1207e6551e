// The largest file a folder can hold, the runs that refuse a plan it cannot hold before their
// first byte, and the sizes the window and the command line offer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fragmetto/filesystemlimit.h>
#include <fragmetto/runs.h>

#include "fat32test.h"
#include "observers.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

constexpr ByteCount kKiB = 1024;
constexpr ByteCount kMiB = kKiB * 1024;
constexpr ByteCount kGiB = kMiB * 1024;
constexpr ByteCount kTiB = kGiB * 1024;
constexpr ByteCount kFat32Limit = 4 * kGiB - 1;
constexpr ByteCount kFusefatLimit = 2 * kGiB;

constexpr std::uint32_t kMsdosMagic = 0x4d44;
constexpr std::uint32_t kExtMagic = 0xef53;
constexpr std::uint32_t kFuseMagic = 0x65735546;
constexpr std::uint32_t kTmpfsMagic = 0x01021994;
constexpr std::uint32_t kExfatMagic = 0x2011bab0;
constexpr std::uint32_t kNtfsMagic = 0x5346544e;

// --- The limit from what the system says -----------------------------------------------------

struct LimitCase {
    const char* name;
    FileSystemFacts facts;
    std::optional<FileSizeLimit> expected;
};

std::optional<FileSizeLimit> Limit(ByteCount bytes, const char* fileSystem)
{
    return FileSizeLimit{bytes, fileSystem};
}

class FileSizeLimitOfTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimitOfTest, GivesTheLimitOrNone)
{
    EXPECT_EQ(FileSizeLimitOf(GetParam().facts), GetParam().expected);
}

// The block-mapped limits of ext2/ext3 are the kernel's (12 direct blocks and three levels of
// indirect ones, capped by the 32-bit count of 512-byte sectors): a little above 16 GiB with
// 1 KiB blocks and 256 GiB with 2 KiB, a little below 2 TiB with 4 KiB. ext4's extents reach
// 2^32 - 1 blocks.
INSTANTIATE_TEST_SUITE_P(
    Types, FileSizeLimitOfTest,
    ::testing::Values(
        // FAT, whichever way it is mounted; glibc's FILESIZEBITS 32 says nothing more.
        LimitCase{"KernelVfat", {kMsdosMagic, "vfat", 4096, 32, 8 * kGiB}, Limit(kFat32Limit, "FAT32")},
        LimitCase{"KernelMsdos", {kMsdosMagic, "msdos", 4096, 32, 8 * kGiB}, Limit(kFat32Limit, "FAT32")},
        // fusefat itself fails a write that starts at 2 GiB or later.
        LimitCase{"Fusefat", {kFuseMagic, "fuse.fusefat", 1024, 32, 8 * kGiB}, Limit(kFusefatLimit, "FAT32 (fusefat)")},
        LimitCase{"FusefatOnABlockDevice",
                  {kFuseMagic, "fuseblk.fusefat", 1024, 32, 8 * kGiB},
                  Limit(kFusefatLimit, "FAT32 (fusefat)")},
        LimitCase{"FusefatVolumeOf2GiB", {kFuseMagic, "fuse.fusefat", 1024, 32, 2 * kGiB}, std::nullopt},
        LimitCase{"FatWithoutTheMountTable", {kMsdosMagic, "", 4096, 32, 8 * kGiB}, Limit(kFat32Limit, "FAT32")},
        LimitCase{"FatVolumeOneByteLarger", {kMsdosMagic, "vfat", 512, 32, 4 * kGiB}, Limit(kFat32Limit, "FAT32")},
        LimitCase{"FatVolumeNoLargerThanTheLimit", {kMsdosMagic, "vfat", 512, 32, kFat32Limit}, std::nullopt},
        LimitCase{"FatVolumeOfUnknownSize", {kMsdosMagic, "vfat", 512, 32, 0}, Limit(kFat32Limit, "FAT32")},
        // Look-alikes that hold large files.
        LimitCase{"KernelExfat", {kExfatMagic, "exfat", 131072, 32, 64 * kGiB}, std::nullopt},
        LimitCase{"FuseExfat", {kFuseMagic, "fuseblk.exfat", 4096, 32, 64 * kGiB}, std::nullopt},
        LimitCase{"Ntfs3g", {kFuseMagic, "fuseblk", 4096, 32, 64 * kGiB}, std::nullopt},
        LimitCase{"KernelNtfs", {kNtfsMagic, "ntfs3", 4096, 64, 64 * kGiB}, std::nullopt},
        LimitCase{"Sshfs", {kFuseMagic, "fuse.sshfs", 4096, 32, 64 * kGiB}, std::nullopt},
        LimitCase{"Tmpfs", {kTmpfsMagic, "tmpfs", 4096, 32, 12 * kGiB}, std::nullopt},
        LimitCase{"Xfs", {0x58465342, "xfs", 4096, 64, 64 * kTiB}, std::nullopt},
        // ext by block size, on volumes larger than the limit.
        LimitCase{"Ext2With1KiBBlocks", {kExtMagic, "ext2", 1024, 64, kTiB}, Limit(17247252480, "ext2")},
        LimitCase{"Ext3With2KiBBlocks", {kExtMagic, "ext3", 2048, 64, kTiB}, Limit(275415851008, "ext3")},
        LimitCase{"Ext3With4KiBBlocks", {kExtMagic, "ext3", 4096, 64, 8 * kTiB}, Limit(2196873666560, "ext3")},
        LimitCase{"Ext3With64KiBBlocks", {kExtMagic, "ext3", 65536, 64, 8 * kTiB}, Limit(2198888906752, "ext3")},
        LimitCase{"Ext4With4KiBBlocks", {kExtMagic, "ext4", 4096, 64, 32 * kTiB}, Limit(16 * kTiB - 4096, "ext4")},
        LimitCase{"Ext4With1KiBBlocks", {kExtMagic, "ext4", 1024, 64, 32 * kTiB}, Limit(4 * kTiB - 1024, "ext4")},
        LimitCase{"ExtWithoutTheMountTableTakesExt4sLimit",
                  {kExtMagic, "", 4096, 64, 32 * kTiB},
                  Limit(16 * kTiB - 4096, "ext4")},
        LimitCase{"Ext4OnAnOrdinaryDisk", {kExtMagic, "ext4", 4096, 64, 256 * kGiB}, std::nullopt},
        LimitCase{"Ext3OnAVolumeSmallerThanItsLimit", {kExtMagic, "ext3", 1024, 64, 512 * kMiB}, std::nullopt},
        LimitCase{"ExtWithAnOddBlockSize", {kExtMagic, "ext3", 3072, 64, kTiB}, std::nullopt},
        LimitCase{"ExtWithoutABlockSize", {kExtMagic, "ext3", 0, 64, kTiB}, std::nullopt},
        // FILESIZEBITS between 32 and 64 is a limit of its own; the smaller limit wins.
        LimitCase{"FileSizeBits40", {kFuseMagic, "fuse.somefs", 4096, 40, kTiB * 4}, Limit(kTiB - 1, "somefs")},
        LimitCase{
            "FileSizeBits40WithoutTheMountTable", {0x1234abcd, "", 4096, 40, kTiB * 4}, Limit(kTiB - 1, "0x1234abcd")},
        LimitCase{"FileSizeBitsBelowExtsLimit", {kExtMagic, "ext4", 4096, 40, 32 * kTiB}, Limit(kTiB - 1, "ext4")},
        LimitCase{"FileSizeBits33", {0x1234abcd, "somefs", 4096, 33, kTiB}, Limit(8 * kGiB - 1, "somefs")},
        LimitCase{"FileSizeBits62", {0x1234abcd, "somefs", 4096, 62, 0}, Limit((ByteCount{1} << 62) - 1, "somefs")},
        LimitCase{"FileSizeBits63SaysNothing", {0x1234abcd, "somefs", 4096, 63, 0}, std::nullopt},
        LimitCase{"FileSizeBits32SaysNothing", {0x1234abcd, "somefs", 4096, 32, kTiB}, std::nullopt},
        LimitCase{"FileSizeBits64SaysNothing", {0x1234abcd, "somefs", 4096, 64, kTiB}, std::nullopt},
        LimitCase{"NoFileSizeBits", {0x1234abcd, "somefs", 4096, -1, kTiB}, std::nullopt},
        LimitCase{"NothingKnown", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<LimitCase>& row) { return row.param.name; });

// --- The mount that holds a folder -----------------------------------------------------------

// A mount table as /proc/self/mountinfo gives it.
constexpr std::string_view kMountTable =
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "30 27 0:27 / /dev/shm rw,relatime - tmpfs tmpfs rw,size=24683496k\n"
    "45 27 0:40 / /media/usb rw,nosuid,nodev,relatime - fuse.fusefat fusefat rw,user_id=0,group_id=0\n"
    "46 27 0:41 / /media/my\\040stick rw - vfat /dev/sdb1 rw,fmask=0022\n"
    "47 27 0:42 / /mnt/old rw - fuse fusefat rw\n"
    "48 27 8:33 / /mnt/ntfs rw shared:7 - fuseblk /dev/sdc1 rw,user_id=0\n"
    "49 27 0:43 / /srv rw shared:5 master:2 - xfs /dev/sdd rw\n"
    "50 49 8:65 / /srv rw - ext3 /dev/sde rw\n"
    "51 27 0:45 / /data rw - btrfs /dev/sdf rw\n"
    "52 27 254:0 /home /bind rw - ext4 /dev/vda rw\n"
    "truncated line\n";

struct MountCase {
    const char* name;
    const char* path;
    unsigned major;
    unsigned minor;
    const char* expected;
};

class MountTypeInTest : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountTypeInTest, FindsTheMountThatHoldsThePath)
{
    const MountCase& c = GetParam();
    EXPECT_EQ(MountTypeIn(kMountTable, c.major, c.minor, c.path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, MountTypeInTest,
                         ::testing::Values(MountCase{"Root", "/tmp", 254, 0, "ext4"},
                                           MountCase{"Tmpfs", "/dev/shm", 0, 27, "tmpfs"},
                                           MountCase{"FuseSubtype", "/media/usb/films", 0, 40, "fuse.fusefat"},
                                           MountCase{"MountPointIsAWholeName", "/media/usbstick", 254, 0, "ext4"},
                                           MountCase{"EscapedBlank", "/media/my stick/a", 0, 41, "vfat"},
                                           MountCase{"FuseSubtypeFromTheSource", "/mnt/old", 0, 42, "fuse.fusefat"},
                                           MountCase{"FuseblkFromADevice", "/mnt/ntfs/a", 8, 33, "fuseblk"},
                                           MountCase{"LaterMountOnTheSamePointIsOnTop", "/srv/www", 8, 65, "ext3"},
                                           MountCase{"DeviceBeforePath", "/srv/www", 0, 43, "xfs"},
                                           MountCase{"BindMount", "/bind/user", 254, 0, "ext4"},
                                           MountCase{"DeviceNotInTheTable", "/data/subvolume", 0, 99, "btrfs"},
                                           MountCase{"NoPath", "", 254, 0, ""}),
                         [](const ::testing::TestParamInfo<MountCase>& row) { return row.param.name; });

TEST(MountTypeInTest, EmptyTableNamesNothing)
{
    EXPECT_EQ(MountTypeIn("", 254, 0, "/tmp"), "");
}

TEST(ReadMountTableTest, ReadsTheWholeTableOrTellsWhy)
{
    const ErrorOr<std::string> own = ReadMountTable();
    ASSERT_TRUE(own) << own.error().message();
    EXPECT_NE(own->find(" / / "), std::string::npos) << "the root mount, read although /proc tells a size of 0";

    const TempFolder folder;
    // Longer than one read of the file, so that its end is found only by reading on.
    std::string table;
    for (int i = 0; i < 2000; ++i) table += std::string(kMountTable);
    EXPECT_EQ(*ReadMountTable(folder.Write("table", table)), table);
    struct Case {
        std::string path;
        std::errc reason;
    };
    for (const Case& c :
         {Case{folder.Path("missing"), std::errc::no_such_file_or_directory},
          Case{folder.path(), std::errc::is_a_directory}, Case{folder.Path("table/x"), std::errc::not_a_directory}}) {
        const ErrorOr<std::string> failed = ReadMountTable(c.path);
        ASSERT_FALSE(failed) << c.path;
        EXPECT_EQ(failed.error(), c.reason) << c.path;
    }
}

// --- The largest file of this machine's folders ----------------------------------------------

std::uint32_t StatfsType(const std::string& folder)
{
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0 ? static_cast<std::uint32_t>(info.f_type) : 0;
}

TEST(LargestFileInTest, TmpfsHasNoLimit)
{
    if (StatfsType("/dev/shm") != kTmpfsMagic) GTEST_SKIP() << "/dev/shm is no tmpfs here";
    EXPECT_EQ(LargestFileIn("/dev/shm/"), std::nullopt);
}

TEST(LargestFileInTest, Ext4OfAnOrdinarySizeHasNoLimit)
{
    const TempFolder folder;
    if (StatfsType(folder.path()) != kExtMagic) GTEST_SKIP() << "the temporary folder is not on ext2/3/4 here";
    struct statfs info {};
    ASSERT_EQ(::statfs(folder.path().c_str(), &info), 0);
    if (static_cast<ByteCount>(info.f_blocks) * static_cast<ByteCount>(info.f_frsize) > 2 * kTiB)
        GTEST_SKIP() << "the temporary folder's volume is larger than 2 TiB";
    EXPECT_EQ(LargestFileIn(folder.path()), std::nullopt);
}

TEST(LargestFileInTest, NoFolderNoLimit)
{
    const TempFolder folder;
    const std::string file = folder.Write("file", "x");
    EXPECT_EQ(LargestFileIn(folder.Path("missing/")), std::nullopt);
    EXPECT_EQ(LargestFileIn(file), std::nullopt);
}

// --- The text and the plan -------------------------------------------------------------------

TEST(FileTooLargeTextTest, NamesTheSizeTheFolderAndTheLimit)
{
    const std::string saved = DecimalSeparator();
    SetDecimalSeparator(",");
    const FileSizeLimit fat{kFat32Limit, "FAT32"};
    EXPECT_EQ(FileTooLargeText(OversizedFile::Part, 5 * kGiB, fat, "/media/usb/"),
              "Część o rozmiarze 5,00 GB (5368709120 B) nie zmieści się w katalogu \"/media/usb/\": "
              "system plików FAT32 przyjmuje pliki do 4,00 GB (4294967295 B).");
    EXPECT_EQ(FileTooLargeText(OversizedFile::JoinedFile, 6 * kGiB, fat, "/media/usb/filmy/"),
              "Plik o rozmiarze 6,00 GB (6442450944 B) nie zmieści się w katalogu \"/media/usb/filmy/\": "
              "system plików FAT32 przyjmuje pliki do 4,00 GB (4294967295 B).");
    const FileTooLargeForFolder refusal(OversizedFile::Part, 5 * kGiB, fat, "/media/usb/");
    EXPECT_STREQ(refusal.what(), FileTooLargeText(OversizedFile::Part, 5 * kGiB, fat, "/media/usb/").c_str());
    EXPECT_EQ(refusal.kind(), OversizedFile::Part);
    EXPECT_EQ(refusal.size(), 5 * kGiB);
    EXPECT_EQ(refusal.limit(), fat);
    EXPECT_EQ(refusal.folder(), "/media/usb/");
    SetDecimalSeparator(saved);
}

TEST(LargestSplitPartTest, TakesTheLargerOfAFullPartAndTheLast)
{
    struct Case {
        ByteCount source;
        int count;
        ByteCount partSize;
        ByteCount largest;
    };
    constexpr ByteCount kMax = std::numeric_limits<ByteCount>::max();
    const Case cases[] = {
        {5 * kGiB, 1, 5 * kGiB, 5 * kGiB},        // one part: the whole file
        {5 * kGiB, 2, 4 * kGiB, 4 * kGiB},        // "-s 4GB": one byte too big for FAT32
        {5 * kGiB, 2, 4095 * kMiB, 4095 * kMiB},  // parts that fit FAT32, a short last one
        {1000, 3, 100, 800},                      // the last part takes the rest
        {1000, 3, 400, 400},                      // the last part is the shortest
        {1000, 5, 300, 300},                      // the source ends before the last part
        {1000, 3, 5000, 1000},                    // a part size beyond the source
        {10, 999, kMax, 10},                      // no overflow
        {kMax, 999, 1, kMax - 998},               // no overflow
        {0, 5, 10, 0},                            // an empty source
    };
    for (const Case& c : cases)
        EXPECT_EQ(LargestSplitPart(c.source, c.count, c.partSize), c.largest)
            << c.source << " B in " << c.count << " parts of " << c.partSize << " B";
}

TEST(LargestWholeSizeTest, WholeMegabytesKilobytesOrBytes)
{
    struct Case {
        ByteCount limit;
        WholeSize offered;
    };
    const Case cases[] = {
        {kFat32Limit, {4095, 2}},           // FAT32: 4293918720 B
        {kFusefatLimit, {2048, 2}},         // fusefat: a limit of whole megabytes is offered whole
        {16 * kTiB - 4096, {16777215, 2}},  // ext4: still megabytes
        {17247252480, {16448, 2}},          // ext2 with 1 KiB blocks
        {kMiB, {1, 2}},
        {kMiB - 1, {1023, 1}},
        {kKiB, {1, 1}},
        {kKiB - 1, {1023, 0}},
        {1, {1, 0}},
        {0, {0, 0}},
        {-1, {0, 0}},
    };
    for (const Case& c : cases) {
        const WholeSize offered = LargestWholeSize(c.limit);
        EXPECT_EQ(offered, c.offered) << c.limit;
        EXPECT_LE(offered.value * UnitFactor(offered.unit), std::max<ByteCount>(c.limit, 0)) << c.limit;
    }
}

TEST(MediaSizeTest, KnowsTheCommonMedia)
{
    struct Case {
        const char* name;
        std::optional<ByteCount> bytes;
    };
    const Case cases[] = {
        {"fat32", kFat32Limit}, {"FAT32", kFat32Limit}, {"cd", 734003200},       {"dvd", 4700000000},
        {"dvd-dl", 8500000000}, {"DVD-DL", 8500000000}, {"bd", 25000000000},     {"fit", std::nullopt},
        {"", std::nullopt},     {"dvd ", std::nullopt}, {"dvddl", std::nullopt}, {"4GB", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MediaSize(c.name), c.bytes) << '"' << c.name << '"';

    std::vector<std::string_view> names;
    for (const Medium& medium : KnownMedia()) {
        names.push_back(medium.name);
        EXPECT_EQ(MediaSize(medium.name), medium.bytes) << medium.name;
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"fat32", "cd", "dvd", "dvd-dl", "bd"}));
}

// --- Runs onto a real FAT32 ------------------------------------------------------------------

// A file of `size` bytes that takes no room: nothing of it is ever written.
std::string SparseFile(const std::string& path, ByteCount size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
    ::close(fd);
    return path;
}

class Fat32RunTest : public Fat32Test {
protected:
    // FAT32's own limit; fusefat's where it serves the volume.
    static FileSizeLimit VolumeLimit()
    {
        return throughFusefat() ? FileSizeLimit{kFusefatLimit, "FAT32 (fusefat)"} : FileSizeLimit{kFat32Limit, "FAT32"};
    }
};

TEST_F(Fat32RunTest, LargestFileInTheVolumeIsFat32s)
{
    ASSERT_EQ(::mkdir((folder() + "filmy").c_str(), 0700), 0);
    const WholeSize offered = throughFusefat() ? WholeSize{2048, 2} : WholeSize{4095, 2};
    for (const std::string& path : {folder(), folder() + "filmy/", folder() + "filmy"}) {
        EXPECT_EQ(LargestFileIn(path), VolumeLimit()) << path;
        EXPECT_EQ(LargestWholeSize(VolumeLimit().bytes), offered) << path;
    }
}

TEST_F(Fat32RunTest, SplitWithAPartTooLargeIsRefusedBeforeAnyByte)
{
    struct Case {
        const char* what;
        int count;
        ByteCount partSize;
        ByteCount largest;
    };
    std::vector<Case> cases{
        {"one part holding the whole file", 1, 5 * kGiB, 5 * kGiB},
        {"parts of 4 GB, one byte too large", 2, 4 * kGiB, 4 * kGiB},
        {"a last part too large", 2, kGiB, 4 * kGiB},
    };
    // Parts that FAT32 takes, but fusefat fails half-way through the first one.
    if (throughFusefat()) cases.push_back({"parts of 4095 MB on fusefat", 2, 4095 * kMiB, 4095 * kMiB});
    const TempFolder sources;
    const std::string source = SparseFile(sources.Path("film.bin"), 5 * kGiB);
    TempFolder::WriteAt(folder() + "film.bin.001", "a part of an earlier series");
    TempFolder::WriteAt(folder() + "notatki.txt", "something else");
    const auto before = Snapshot(folder());
    for (const Case& c : cases) {
        Recorder recorder;
        try {
            SplitFile({source, folder(), c.count, c.partSize}, recorder);
            ADD_FAILURE() << c.what << ": the split was not refused";
        } catch (const FileTooLargeForFolder& refusal) {
            EXPECT_EQ(refusal.kind(), OversizedFile::Part) << c.what;
            EXPECT_EQ(refusal.size(), c.largest) << c.what;
            EXPECT_EQ(refusal.limit(), VolumeLimit()) << c.what;
            EXPECT_EQ(refusal.folder(), folder()) << c.what;
            EXPECT_EQ(refusal.what(), FileTooLargeText(OversizedFile::Part, c.largest, refusal.limit(), folder()))
                << c.what;
        }
        EXPECT_EQ(recorder.total, 0) << c.what << ": nothing is copied";
        EXPECT_EQ(Snapshot(folder()), before) << c.what;
    }
}

TEST_F(Fat32RunTest, JoinTooLargeIsRefusedBeforeAnyByte)
{
    const TempFolder sources;
    const std::vector<std::string> inputs{SparseFile(sources.Path("film.bin.001"), 3 * kGiB),
                                          SparseFile(sources.Path("film.bin.002"), 3 * kGiB)};
    TempFolder::WriteAt(folder() + "film.bin", "an earlier join");
    const auto before = Snapshot(folder());
    for (const std::string& output : {folder() + "film.bin", folder() + "nowy.bin"}) {
        Recorder recorder;
        try {
            JoinFiles({inputs, output}, recorder);
            ADD_FAILURE() << output << ": the join was not refused";
        } catch (const FileTooLargeForFolder& refusal) {
            EXPECT_EQ(refusal.kind(), OversizedFile::JoinedFile);
            EXPECT_EQ(refusal.size(), 6 * kGiB);
            EXPECT_EQ(refusal.limit(), VolumeLimit());
            EXPECT_EQ(refusal.folder(), folder());
        }
        EXPECT_EQ(recorder.total, 0) << output << ": nothing is copied";
        EXPECT_EQ(Snapshot(folder()), before) << output;
    }
}

TEST_F(Fat32RunTest, PartsThatFitAreWrittenAndJoinBack)
{
    const TempFolder sources;
    const std::string bytes = RandomBytes(300000);
    const std::string source = sources.Write("film.bin", bytes);
    Recorder splitting;
    const SplitOutcome split = SplitFile({source, folder(), 3, 128 * kKiB}, splitting);
    ASSERT_EQ(split.parts.size(), 3u);
    EXPECT_EQ(TempFolder::Read(split.parts[0]), bytes.substr(0, 131072));
    EXPECT_EQ(TempFolder::Read(split.parts[1]), bytes.substr(131072, 131072));
    EXPECT_EQ(TempFolder::Read(split.parts[2]), bytes.substr(262144));

    Recorder joining;
    const std::string joined = folder() + "film-joined.bin";
    JoinFiles({split.parts, joined}, joining);
    EXPECT_EQ(TempFolder::Read(joined), bytes);
    EXPECT_EQ(joining.total, 300000);
}

}  // namespace
}  // namespace fragmetto
