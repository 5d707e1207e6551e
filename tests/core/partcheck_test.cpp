// The parts of a series checked one by one: the lines a split writes for each part, what
// VerifyParts makes of damage, the check a join makes of its inputs before writing, and the
// checksum and recovery files that go with a series.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fragmetto/checksum.h>
#include <fragmetto/companions.h>
#include <fragmetto/partcheck.h>
#include <fragmetto/runs.h>

#include "observers.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

// Hashes the bytes in a single Update, giving the reference value that the tests compare with
// digests built up chunk by chunk or read from checksum files. Taking a view lets a slice of a
// longer string be hashed without a copy.
std::string Hex(DigestKind kind, std::string_view bytes)
{
    Digest digest(kind);
    digest.Update(bytes.data(), bytes.size());
    return digest.HexFinal();
}

// --- The digests of ranges, in one read ------------------------------------------------------

struct RangesCase {
    // Becomes the suffix of the generated test's name, so it must be unique among the rows and
    // hold nothing but letters, digits and underscores, or gtest rejects it.
    const char* name;
    std::size_t size;                   // of the file
    // The lengths lie end to end from byte 0 and need not add up to the file's size: they may run
    // past its end or stop short of it.
    std::vector<std::int64_t> lengths;  // of the ranges
};

class HashRangesTest : public ::testing::TestWithParam<RangesCase> {};

// Each range's digest is the digest of its bytes, wherever the read's chunks cut them.
TEST_P(HashRangesTest, EachRangeAsIfHashedAlone)
{
    const RangesCase& c = GetParam();
    TempFolder folder;
    const std::string bytes = RandomBytes(c.size);
    const std::string path = folder.Write("f", bytes);
    // Sums the counts handed to the callback. If the ranges were read in a second pass and
    // reported too, this would come out larger than the file.
    std::int64_t reported = 0;
    const RangeDigests digests =
        HashFileAndRanges(SourceFile(path).fd(), path, DigestKind::Sha256, c.lengths, [&](std::size_t n) {
            reported += static_cast<std::int64_t>(n);
            return true;
        });
    EXPECT_EQ(digests.whole, Hex(DigestKind::Sha256, bytes));
    EXPECT_EQ(reported, static_cast<std::int64_t>(c.size)) << "one read of the file";
    // An ASSERT, not an EXPECT, because the loop below indexes digests.ranges by the positions of
    // c.lengths.
    ASSERT_EQ(digests.ranges.size(), c.lengths.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
        // The guard is needed because substr throws when the offset is beyond the end; a range
        // that merely runs over the end is cut short by substr. With 10 bytes and lengths 6, 8 and
        // 3, the ranges are bytes 0 to 5, then the 4 bytes left, then an empty one, since its
        // offset would be 14.
        const std::string range =
            offset < bytes.size() ? bytes.substr(offset, static_cast<std::size_t>(c.lengths[i])) : "";
        EXPECT_EQ(digests.ranges[i], Hex(DigestKind::Sha256, range)) << "range " << i;
        // Advances by the length asked for, not by the bytes found, so that a range after one that
        // ran over the end starts past the end too.
        offset += static_cast<std::size_t>(c.lengths[i]);
    }
}

// Signed, to match the lengths in RangesCase; without the cast the braces of the rows below would
// narrow an unsigned value.
constexpr auto kChunk = static_cast<std::int64_t>(kHashChunkSize);

// In PartsAcrossChunks the first range ends one byte before the first chunk boundary, the second
// covers both boundaries and ends one byte after the second, and the third takes the last 4 bytes:
// (k - 1) + (k + 2) + 4 = 2k + 5. In TheFileLongerThanTheRanges 6 bytes belong to no range, yet
// the whole digest must still cover them.
INSTANTIATE_TEST_SUITE_P(
    Checksum, HashRangesTest,
    ::testing::Values(RangesCase{"ThreeSmallParts", 1000, {400, 400, 200}},
                      RangesCase{
                          "PartsAcrossChunks", static_cast<std::size_t>(2 * kChunk + 5), {kChunk - 1, kChunk + 2, 4}},
                      RangesCase{"APartOnAChunkBoundary", static_cast<std::size_t>(2 * kChunk), {kChunk, kChunk}},
                      RangesCase{"AnEmptyRange", 10, {5, 0, 5}}, RangesCase{"RangesPastTheEnd", 10, {6, 8, 3}},
                      RangesCase{"TheFileLongerThanTheRanges", 10, {4}}),
    [](const ::testing::TestParamInfo<RangesCase>& row) { return std::string(row.param.name); });

// --- A split's checksum file -----------------------------------------------------------------

// The lines of the parts come after the joined file's line, which a join still finds; a file
// with only the joined file's line (an earlier version's) still checks a join.
TEST(SeriesChecksumTest, PartLinesFollowTheJoinedFilesLine)
{
    TempFolder folder;
    // The parts "a" and "bc" make up "abc", so the three digests describe one consistent series.
    const std::string text = SeriesChecksumText(Hex(DigestKind::Sha256, "abc"), "film.avi",
                                                {Hex(DigestKind::Sha256, "a"), Hex(DigestKind::Sha256, "bc")});
    folder.Write("film.avi.sha256", text);
    // Neither film.avi nor film.avi.002 is written, so the entries checked below must come from
    // the lines of the checksum file and not from what exists in the folder.
    folder.Write("film.avi.001", "a");

    const std::optional<std::vector<ChecksumEntry>> entries =
        ReadChecksumEntries(folder.Path("film.avi.sha256"), DigestKind::Sha256);
    // Both checks must stop the test on failure, since the lines below dereference the optional
    // and index up to entry 2.
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    // The line holds a bare name; the entry's path is that name placed in the folder of the
    // checksum file.
    EXPECT_EQ((*entries)[0].path, folder.Path("film.avi"));
    EXPECT_EQ((*entries)[1].path, folder.Path("film.avi.001"));
    EXPECT_EQ((*entries)[1].digest, Hex(DigestKind::Sha256, "a"));
    EXPECT_EQ((*entries)[2].name, "film.avi.002");
    EXPECT_EQ((*entries)[2].line, 3);

    // The lookup starts from the first part's path but asks for the joined name. It must return
    // the digest of "abc", not that of "a", although the file has a line for the part as well.
    const auto found = FindChecksumFile(folder.Path("film.avi.001"), "film.avi");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->digest, Hex(DigestKind::Sha256, "abc"));
}

// --- Verifying parts -------------------------------------------------------------------------

constexpr std::size_t kPart = 1000;  // the parts of the series below: 3 of 1000 bytes, the last 500

// A series film.avi.001 ... .003 split with its checksum file.
class SplitSeries {
public:
    SplitSeries() : bytes(RandomBytes(2500))
    {
        // The source goes into a subfolder so that the name film.avi stays free beside the parts:
        // the join tests write there, and the TheJoinedFile row copies to it, which would throw if
        // the file existed.
        fs::create_directory(folder.Path("src"));
        const std::string source = folder.Write("src/film.avi", bytes);
        Recorder recorder;
        SplitRequest request{source, folder.path(), 3, kPart};
        request.writeChecksum = true;
        SplitFile(request, recorder);
    }
    std::string Path(const std::string& name) const { return folder.Path(name); }
    // Changes one bit on disk, so the part's digest changes while its size stays the same. The
    // position must lie within the part: below 1000 for the first two, below 500 for the third.
    // The bytes member keeps the undamaged content, so later comparisons still have the original.
    void Flip(const std::string& name, std::size_t at) const
    {
        std::string part = TempFolder::Read(Path(name));
        part[at] = static_cast<char>(part[at] ^ 0x40);
        TempFolder::WriteAt(Path(name), part);
    }
    void Truncate(const std::string& name, std::size_t size) const { fs::resize_file(Path(name), size); }
    // The checksum file of an earlier version: the joined file's line alone.
    void WholeLineOnly() const
    {
        // Replaces the file the split wrote. The digest is taken from the bytes in memory, so it
        // is that of the undamaged file whether a part is flipped before or after this call.
        folder.Write("film.avi.sha256", ChecksumLine(Hex(DigestKind::Sha256, bytes), "film.avi"));
    }
    void Sfv() const
    {
        // Removed so that the .sfv written below is the one checksum file beside the parts.
        fs::remove(Path("film.avi.sha256"));
        std::string sfv = "; made by hand\n";
        // The slices start at 0, 1000 and 2000; substr cuts the last to the 500 bytes left. The
        // sums come from memory, not from the part files, so a flipped part disagrees with its
        // line. No line is written for the joined file.
        for (int i = 0; i < 3; ++i)
            sfv += "film.avi.00" + std::to_string(i + 1) + " " +
                   Hex(DigestKind::Crc32, std::string_view(bytes).substr(static_cast<std::size_t>(i) * kPart, kPart)) +
                   "\n";
        folder.Write("film.avi.sfv", sfv);
    }

    TempFolder folder;
    std::string bytes;
};

struct VerifyCase {
    const char* name;
    // May be left empty for an untouched series; the test checks for that before calling, since
    // calling an empty std::function throws.
    std::function<void(const SplitSeries&)> damage;
    std::vector<std::string> inputs;  // empty: film.avi.001 alone
    // The parts reported, each as "NAME WORD", in order.
    std::vector<std::string> expected;
    // What Joinable must return. Parts that are merely NOT CHECKED do not prevent a join, as
    // NoChecksumFile shows, while a MISSING or DAMAGED part does.
    bool joinable;
    // True where the parts taken together disagree with the joined file's line although no single
    // part can be blamed. The series is then not joinable, even though its parts read NOT CHECKED.
    bool wholeMismatch = false;
};

class VerifyPartsTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyPartsTest, TellsEachPartsState)
{
    const VerifyCase& c = GetParam();
    SplitSeries series;
    if (c.damage) c.damage(series);
    std::vector<std::string> inputs;
    // Paths are built without looking at the disk, so a row can list a name that does not exist
    // and expect MISSING for it.
    for (const std::string& name : c.inputs) inputs.push_back(series.Path(name));
    if (inputs.empty()) inputs.push_back(series.Path("film.avi.001"));
    // Taken after the damage is done, so that a difference at the end can come from the check
    // alone.
    const auto before = Snapshot(series.folder.path());

    Recorder recorder;
    const PartsCheck check = VerifyParts(inputs, recorder);
    std::vector<std::string> got;
    // The folder's path ends in a slash, so cutting off its length leaves a bare name such as
    // "film.avi.001". The comparison below is by position, which pins the order of the report as
    // well as the states.
    for (const PartStatus& part : check.parts)
        got.push_back(part.path.substr(series.folder.path().size()) + " " + PartStateWord(part.state));
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(check.Joinable(), c.joinable) << PartsVerdict(check);
    // AllGood is stricter than Joinable: in NoChecksumFile the series can be joined, but since no
    // part reads OK, AllGood must be false.
    EXPECT_EQ(check.AllGood(), c.joinable && std::all_of(c.expected.begin(), c.expected.end(),
                                                         [](const std::string& s) { return s.ends_with(" OK"); }));
    // The mismatch is a text, empty when there is none, so it also serves as the failure message.
    EXPECT_EQ(check.wholeMismatch.empty(), !c.wholeMismatch) << check.wholeMismatch;
    EXPECT_EQ(Snapshot(series.folder.path()), before) << "a check writes nothing";
}

// The sole input in most rows is film.avi.001, so the other parts in the expected list must be
// found by the check itself. In AList the report follows the order of the list, and film.avi.002,
// which is not listed, does not appear.
INSTANTIATE_TEST_SUITE_P(
    PartCheck, VerifyPartsTest,
    ::testing::Values(
        VerifyCase{"AllGood", {}, {}, {"film.avi.001 OK", "film.avi.002 OK", "film.avi.003 OK"}, true},
        VerifyCase{"AByteFlipped",
                   [](const SplitSeries& s) { s.Flip("film.avi.002", 999); },
                   {},
                   {"film.avi.001 OK", "film.avi.002 DAMAGED", "film.avi.003 OK"},
                   false},
        VerifyCase{"ATruncatedPart",
                   [](const SplitSeries& s) { s.Truncate("film.avi.001", 999); },
                   {},
                   {"film.avi.001 DAMAGED", "film.avi.002 OK", "film.avi.003 OK"},
                   false},
        // The series search stops at .002; the checksum file knows that .003 belongs to it.
        VerifyCase{"TheLastPartMissing",
                   [](const SplitSeries& s) { fs::remove(s.Path("film.avi.003")); },
                   {},
                   {"film.avi.001 OK", "film.avi.002 OK", "film.avi.003 MISSING"},
                   false},
        VerifyCase{"APartMissingBeforeAnother",
                   [](const SplitSeries& s) { fs::remove(s.Path("film.avi.002")); },
                   {},
                   {"film.avi.001 OK", "film.avi.002 MISSING", "film.avi.003 OK"},
                   false},
        VerifyCase{"TwoPartsGoneOneDamaged",
                   [](const SplitSeries& s) {
                       // Nothing but the first part is left, so the two missing names can be known
                       // from the lines of the checksum file alone.
                       fs::remove(s.Path("film.avi.002"));
                       fs::remove(s.Path("film.avi.003"));
                       s.Flip("film.avi.001", 0);
                   },
                   {},
                   {"film.avi.001 DAMAGED", "film.avi.002 MISSING", "film.avi.003 MISSING"},
                   false},
        // Without a checksum file, a gap before a later part is still seen.
        VerifyCase{"AGapWithoutAChecksumFile",
                   [](const SplitSeries& s) {
                       // With the checksum file gone, the names in the folder are the remaining
                       // evidence: .003 is there, so .002 must be missing. Had .003 been removed
                       // instead, nothing would point to it.
                       fs::remove(s.Path("film.avi.sha256"));
                       fs::remove(s.Path("film.avi.002"));
                   },
                   {},
                   {"film.avi.001 NOT CHECKED", "film.avi.002 MISSING", "film.avi.003 NOT CHECKED"},
                   false},
        VerifyCase{"NoChecksumFile",
                   [](const SplitSeries& s) { fs::remove(s.Path("film.avi.sha256")); },
                   {},
                   {"film.avi.001 NOT CHECKED", "film.avi.002 NOT CHECKED", "film.avi.003 NOT CHECKED"},
                   true},
        // A checksum file with the joined file's line only: the whole series vouches for its parts.
        VerifyCase{"TheJoinedFilesLineOnly",
                   [](const SplitSeries& s) { s.WholeLineOnly(); },
                   {},
                   {"film.avi.001 OK", "film.avi.002 OK", "film.avi.003 OK"},
                   true},
        VerifyCase{"TheJoinedFilesLineOnlyAndAByteFlipped",
                   [](const SplitSeries& s) {
                       // One digest covers all 2500 bytes, so the flipped byte shows that the
                       // series is wrong but not which part is. Hence three parts NOT CHECKED and
                       // a whole mismatch, not one part DAMAGED.
                       s.WholeLineOnly();
                       s.Flip("film.avi.003", 10);
                   },
                   {},
                   {"film.avi.001 NOT CHECKED", "film.avi.002 NOT CHECKED", "film.avi.003 NOT CHECKED"},
                   false,
                   true},
        VerifyCase{"AnSfv",
                   [](const SplitSeries& s) {
                       s.Sfv();
                       s.Flip("film.avi.003", 0);
                   },
                   {},
                   {"film.avi.001 OK", "film.avi.002 OK", "film.avi.003 DAMAGED"},
                   false},
        // A list is checked as it is: each part against its own line, a name not there missing.
        VerifyCase{"AList",
                   [](const SplitSeries& s) { s.Flip("film.avi.003", 0); },
                   {"film.avi.003", "film.avi.001", "film.avi.009", "src/film.avi"},
                   {"film.avi.003 DAMAGED", "film.avi.001 OK", "film.avi.009 MISSING", "src/film.avi NOT CHECKED"},
                   false},
        // The joined file itself is known by its own line.
        VerifyCase{"TheJoinedFile",
                   [](const SplitSeries& s) { fs::copy_file(s.Path("src/film.avi"), s.Path("film.avi")); },
                   {"film.avi"},
                   {"film.avi OK"},
                   true}),
    [](const ::testing::TestParamInfo<VerifyCase>& row) { return std::string(row.param.name); });

// The bytes announced are the bytes read: each part once.
TEST(VerifyPartsProgressTest, ReadsEachPartOnce)
{
    SplitSeries series;
    Recorder recorder;
    // One path is given, yet the plan already counts 1000 + 1000 + 500 bytes, so the rest of the
    // series is found while planning, before Run.
    const PartCheckPlan plan = PlanPartCheck({series.Path("film.avi.001")});
    EXPECT_EQ(plan.BytesToRead(), 2500);
    plan.Run(recorder);
    EXPECT_EQ(recorder.total, 2500);
    // Set after the first run so that it could finish. The same plan is then run again and must
    // end in RunStopped.
    recorder.stopAfter = 1;
    EXPECT_THROW(plan.Run(recorder), RunStopped);
}

// Parts known by their own lines on two devices are read side by side, one reader a device: each
// still gets its own state, in the order given, every byte is reported once, and a stop stops.
TEST(VerifyPartsProgressTest, PartsOnTwoDevicesAreReadSideBySide)
{
    SplitSeries series;
    // The word struct is required here, because the function stat hides the type of the same name.
    struct stat here {
    }, shm{};
    // Two folders on one device would not exercise reading side by side, so the test is skipped
    // when /dev/shm is absent or shares the temporary folder's device.
    if (::stat(series.folder.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm beside the temporary folder";
    // A writable array, because mkdtemp replaces the X characters in place with the name it made.
    char made[] = "/dev/shm/fragmetto-test-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string other = std::string(made) + "/";
    // Deletes the folder in /dev/shm when the test ends, also after a failed assertion or an
    // exception; the series' own temporary folder does not cover it.
    struct Removed {
        std::string path;
        ~Removed() { fs::remove_all(path); }
    } removed{other};
    // The checksum file is copied too, so that the parts in the second folder have lines of their
    // own beside them.
    for (const char* name : {"film.avi.001", "film.avi.002", "film.avi.003", "film.avi.sha256"})
        fs::copy_file(series.Path(name), other + name);
    // Damages the copy alone. Flip would not do, as it looks for the name in the folder of the
    // series.
    std::string damaged = TempFolder::Read(other + "film.avi.002");
    damaged[10] = static_cast<char>(damaged[10] ^ 1);
    TempFolder::WriteAt(other + "film.avi.002", damaged);

    // The list switches between the devices, so results gathered device by device must be put back
    // in the order given for the comparison below to hold.
    const PartCheckPlan plan =
        PlanPartCheck({series.Path("film.avi.001"), other + "film.avi.002", series.Path("film.avi.003"),
                       other + "film.avi.001", other + "film.avi.003"});
    Recorder recorder;
    const PartsCheck check = plan.Run(recorder);
    std::vector<std::string> got;
    for (const PartStatus& part : check.parts) got.push_back(part.path + " " + PartStateWord(part.state));
    EXPECT_EQ(got, (std::vector<std::string>{series.Path("film.avi.001") + " OK", other + "film.avi.002 DAMAGED",
                                             series.Path("film.avi.003") + " OK", other + "film.avi.001 OK",
                                             other + "film.avi.003 OK"}));
    // The sizes in the order of the list, 4000 bytes in all. Progress from both readers has to add
    // up to this, with nothing lost or counted twice.
    EXPECT_EQ(recorder.total, 1000 + 1000 + 500 + 1000 + 500);
    recorder.stopAfter = 1;
    EXPECT_THROW(plan.Run(recorder), RunStopped);
}

// --- A join checks its inputs before it writes ----------------------------------------------

TEST(JoinInputsCheckTest, ADamagedPartIsNamedAndNothingIsWritten)
{
    SplitSeries series;
    // Two parts are damaged, so that a check which gave up at the first one would fail the
    // comparison of parts and text below.
    series.Flip("film.avi.002", 5);
    series.Flip("film.avi.003", 5);
    const std::vector<std::string> inputs{series.Path("film.avi.001"), series.Path("film.avi.002"),
                                          series.Path("film.avi.003")};
    const auto before = Snapshot(series.folder.path());
    Recorder recorder;
    // Caught by hand, not with EXPECT_THROW, because both the list of parts and the text of the
    // exception are examined.
    try {
        JoinFiles({inputs, series.Path("film.avi")}, recorder);
        FAIL() << "joined damaged parts";
    } catch (const DamagedPartsError& refusal) {
        // Leaves out inputs[0], the undamaged part; the damaged ones are named by full path in the
        // order of the inputs.
        EXPECT_EQ(refusal.parts(), std::vector<std::string>(inputs.begin() + 1, inputs.end()));
        // Pins the whole message, quotes and punctuation included, so a change to its wording has
        // to be made here as well.
        EXPECT_STREQ(refusal.what(),
                     ("Części niezgodne z ich sumami kontrolnymi w pliku \"" + series.Path("film.avi.sha256") +
                      "\": \"" + inputs[1] + "\", \"" + inputs[2] + "\". Połączenie nie zostało wykonane.")
                         .c_str());
    }
    EXPECT_EQ(Snapshot(series.folder.path()), before);
    EXPECT_EQ(recorder.steps, 0) << "no input was copied";

    // Asked not to check, the join goes ahead.
    JoinRequest unchecked{inputs, series.Path("film.avi"), false};
    // The parts are still damaged at this point, so the test asks just for the output to exist and
    // not for its content to match.
    JoinFiles(unchecked, recorder);
    EXPECT_TRUE(fs::exists(series.Path("film.avi")));
}

// Good parts pass the check, counted in the progress: the inputs, the copy and the read-back.
TEST(JoinInputsCheckTest, GoodPartsAreJoinedAndCounted)
{
    SplitSeries series;
    Recorder recorder;
    const JoinOutcome outcome =
        JoinFiles({{series.Path("film.avi.001"), series.Path("film.avi.002"), series.Path("film.avi.003")},
                   series.Path("film.avi")},
                  recorder);
    // The kind comes from the film.avi.sha256 that the split wrote; the request itself names no
    // digest.
    EXPECT_EQ(outcome.verified, DigestKind::Sha256);
    EXPECT_EQ(TempFolder::Read(series.Path("film.avi")), series.bytes);
    EXPECT_EQ(recorder.total, 3 * 2500);
}

// --- Companions ------------------------------------------------------------------------------

struct CompanionCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    // Names relative to the folder, compared in order. Capitals come before small letters, which
    // is why "X.vol1+2.PAR2" stands first in its row.
    std::vector<std::string> kept;                           // what a dropped folder lists
};

class CompanionsTest : public ::testing::TestWithParam<CompanionCase> {};

TEST_P(CompanionsTest, ADroppedFolderListsTheParts)
{
    const CompanionCase& c = GetParam();
    TempFolder folder;
    for (const auto& [name, bytes] : c.files) folder.Write(name, bytes);
    std::vector<std::string> kept;
    for (const std::string& path : WithoutCompanions(FolderFiles(folder.path())))
        kept.push_back(path.substr(folder.path().size()));
    EXPECT_EQ(kept, c.kept);
}

// Has the length of a SHA-256 digest in hex, so the lines built from it are well formed; it need
// not match the content of a file.
const std::string kSum = std::string(64, 'a');

// In ByName, x.sha256 goes by its name although its content is no checksum, and x.SFV goes
// whatever the case of its extension, but X.vol1+2.PAR2 stays because X is not x. In ByContent,
// sums.md5 names a part and whole.sha1 the joined file, so both go; other.sha256 names a stranger
// and broken.sfv has no valid sum, so both stay.
INSTANTIATE_TEST_SUITE_P(
    PartCheck, CompanionsTest,
    ::testing::Values(CompanionCase{"ByName",
                                    {{"x.001", "1"},
                                     {"x.002", "2"},
                                     {"x.003", "3"},
                                     {"x.sha256", "not even a checksum"},
                                     {"x.par2", "PAR2"},
                                     {"x.vol0+1.par2", "PAR2"},
                                     {"X.vol1+2.PAR2", "PAR2"},
                                     {"x.SFV", ""},
                                     {"y.par2", "PAR2"},
                                     {"y.txt", "text"}},
                                    {"X.vol1+2.PAR2", "x.001", "x.002", "x.003", "y.par2", "y.txt"}},
                      CompanionCase{"ByContent",
                                    {{"film.avi.001", "1"},
                                     {"film.avi.002", "2"},
                                     {"sums.md5", std::string(32, 'b') + "  film.avi.002\n"},
                                     {"whole.sha1", std::string(40, 'c') + "  film.avi\n"},
                                     {"other.sha256", kSum + "  other.bin\n"},
                                     {"broken.sfv", "film.avi.001 nocrc\n"}},
                                    {"broken.sfv", "film.avi.001", "film.avi.002", "other.sha256"}},
                      // Without parts in the list, nothing goes with a series.
                      CompanionCase{"NoSeries",
                                    {{"x.sha256", kSum + "  x\n"}, {"x.par2", "PAR2"}, {"x", "x"}},
                                    {"x", "x.par2", "x.sha256"}}),
    [](const ::testing::TestParamInfo<CompanionCase>& row) { return std::string(row.param.name); });

// A join given a companion refuses before writing, naming it.
TEST(CompanionInputTest, AJoinRefusesACompanion)
{
    TempFolder folder;
    // The first two inputs form a proper series x, so the recovery file is the one reason to
    // refuse.
    const std::vector<std::string> inputs{folder.Write("x.001", "1"), folder.Write("x.002", "2"),
                                          folder.Write("x.vol0+1.par2", "PAR2")};
    Recorder recorder;
    try {
        JoinFiles({inputs, folder.Path("out")}, recorder);
        FAIL() << "joined a recovery file";
    } catch (const Refusal& refusal) {
        // The message names the companion by its full path and the series by the folder and the
        // stem x, without a part number.
        EXPECT_STREQ(refusal.what(),
                     ("Plik \"" + inputs[2] +
                      "\" nie jest częścią, lecz plikiem sum kontrolnych albo plikiem naprawczym serii \"" +
                      folder.Path("x") + "\". Usuń go z listy plików do połączenia.")
                         .c_str());
    }
    EXPECT_FALSE(fs::exists(folder.Path("out")));
}

}  // namespace
}  // namespace fragmetto
