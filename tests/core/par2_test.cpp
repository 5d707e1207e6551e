// Recovery files in the PAR 2.0 format: their names and sizes, the check of a series against
// them and its repair, under a table of damage, and both ways with the `par2` program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>

#include <fragmetto/errors.h>
#include <fragmetto/file.h>
#include <fragmetto/messages.h>
#include <fragmetto/par2.h>
#include <fragmetto/runs.h>
#include <fragmetto/system.h>

#include "observers.h"
#include "programs.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fs = std::filesystem;

namespace fragmetto::par2 {
namespace {

// Keeps the order of the plan, so the tests that use it check the sequence of the files as well as
// their names.
std::vector<std::string> Names(const std::vector<RecoveryFile>& files)
{
    std::vector<std::string> names;
    for (const RecoveryFile& file : files) names.push_back(file.name);
    return names;
}

// The volumes double in size, the last one holding what is left; the numbers are as wide as
// `par2 create` makes them.
TEST(Par2NamesTest, VolumesDoubleAndTheirNumbersAreZeroPadded)
{
    struct Case {
        std::uint32_t count;
        std::vector<std::string> names;
    };
    // With 0 recovery slices the description file is still planned. The first number is padded to
    // the width of the total: 10 slices give "vol00" although the last volume starts at 7. The
    // second is padded to the width of the largest volume: 10 slices split as 1, 2, 4 and 3 keep
    // one digit, while 100 end with 37 and need two.
    const Case cases[] = {
        {0, {"x.par2"}},
        {1, {"x.par2", "x.vol0+1.par2"}},
        {2, {"x.par2", "x.vol0+1.par2", "x.vol1+1.par2"}},
        {9, {"x.par2", "x.vol0+1.par2", "x.vol1+2.par2", "x.vol3+4.par2", "x.vol7+2.par2"}},
        {10, {"x.par2", "x.vol00+1.par2", "x.vol01+2.par2", "x.vol03+4.par2", "x.vol07+3.par2"}},
        {16, {"x.par2", "x.vol00+1.par2", "x.vol01+2.par2", "x.vol03+4.par2", "x.vol07+8.par2", "x.vol15+1.par2"}},
        {100,
         {"x.par2", "x.vol000+01.par2", "x.vol001+02.par2", "x.vol003+04.par2", "x.vol007+08.par2", "x.vol015+16.par2",
          "x.vol031+32.par2", "x.vol063+37.par2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(PlanRecoveryFiles("x", c.count)), c.names) << c.count;
    // Nine volumes of 1 to 256 slices hold 511, so the last one starts at 511 and takes the other
    // 489. "0511" has four digits because the total, 1000, has four.
    const std::vector<RecoveryFile> files = PlanRecoveryFiles("film.avi", 1000);
    EXPECT_EQ(files.back().name, "film.avi.vol0511+489.par2");
    EXPECT_EQ(files.back().first, 511u);
    EXPECT_EQ(files.back().count, 489u);
}

TEST(Par2SizesTest, SliceSizeSuitsTheParts)
{
    struct Case {
        const char* name;
        std::vector<ByteCount> parts;
        bool divides;  // the slice size divides every part but the last
    };
    // The two kinds of parts that cannot be divided differ. No multiple of 4 divides an odd size.
    // For 4 times a prime the only multiples of 4 that do are 4 itself, which makes millions of
    // slices, and the whole part, which makes one slice a part. The 4 GiB size is shifted as a
    // ByteCount because it does not fit in an int.
    const Case cases[] = {
        {"10 MB parts", {10000000, 10000000, 10000000, 10000000, 1234567}, true},
        {"10 MiB parts", {10485760, 10485760, 10485760, 7}, true},
        {"parts of 4 times a prime", {4 * 1000003, 4 * 1000003, 4 * 1000003, 100}, false},
        {"odd part size", {1000001, 1000001, 1000001, 5}, false},
        {"one part", {123456789}, false},
        {"tiny", {3}, false},
        {"many large parts", std::vector<ByteCount>(999, ByteCount{4} << 30), true},
    };
    for (const Case& c : cases) {
        ByteCount total = 0;
        for (const ByteCount part : c.parts) total += part;
        const ByteCount slice = ChooseSliceSize(total, c.parts);
        const std::uint64_t count = SliceCount(c.parts, slice);
        // PAR 2.0 requires a slice size that is a multiple of 4. This holds for the 3-byte part
        // too, whose single slice is then larger than the part itself.
        EXPECT_EQ(slice % 4, 0) << c.name;
        EXPECT_GT(slice, 0) << c.name;
        EXPECT_LE(count, kMaxInputSlices) << c.name;
        if (c.divides) {
            EXPECT_EQ(c.parts.front() % slice, 0) << c.name << ": " << slice;
        }
        // Enough slices that a recovery share means something, where the bytes allow it.
        if (total >= 4 * 1000) {
            EXPECT_GE(count, kTargetSlices / 2) << c.name << ": " << slice;
        }
        // Slices do not run across parts, so each part may end in a partly filled one. The part
        // count is added to the limit for that reason: the 999 large parts could otherwise exceed
        // it through rounding alone.
        EXPECT_LE(count, 2 * kTargetSlices + c.parts.size()) << c.name << ": " << slice;
    }
}

TEST(Par2SizesTest, RecoverySlicesFromAShareOrABytesCount)
{
    struct Case {
        RecoveryAmount amount;
        ByteCount slice;
        std::uint64_t total;
        std::uint32_t expected;
    };
    // Fractions never lose a slice: 10% of 15 is 1.5 and gives 2, 0.5% of 100 gives 1, and 1000 B
    // in slices of 300 B give 4. An amount of zero gives none. 400% of 32768 would be 131072 and
    // is held to 32768.
    const Case cases[] = {
        {{10, 0}, 4000, 2000, 200}, {{10, 0}, 4000, 15, 2},      {{0.5, 0}, 4000, 100, 1},
        {{0, 1000}, 300, 100, 4},   {{0, 1200}, 300, 100, 4},    {{0, 1}, 300, 100, 1},
        {{0, 0}, 300, 100, 0},      {{100, 0}, 4, 32768, 32768}, {{400, 0}, 4, 32768, 32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecoverySliceCount(c.amount, c.slice, c.total), c.expected)
            << c.amount.percent << "% " << c.amount.bytes << " B";
}

// Flips a bit of the byte at `offset` of the file `name` in `folder`.
void Flip(const TempFolder& folder, const std::string& name, std::size_t offset)
{
    // The file is read and written back whole with its length unchanged, so a check can notice the
    // damage only by content. `offset` must lie inside the file. Flipping the same offset twice
    // restores the byte, so a row of damage must use different offsets.
    std::string bytes = TempFolder::Read(folder.Path(name));
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x20);
    TempFolder::WriteAt(folder.Path(name), bytes);
}

// Records the phases of a repair and the bytes it reports in each.
class PhaseRecorder : public Silent {
public:
    std::vector<std::string> phases;
    // Summed over all phases, as `reported` is, so that the two are equal at the end of a run only
    // if every announced byte was also reported.
    std::int64_t expected = 0;
    std::int64_t reported = 0;
    // A negative value never stops the run. 0 asks for the stop before the first chunk is
    // reported.
    int stopAfter = -1;  // chunks
    int chunks = 0;
    void AdvanceProgress(std::int32_t bytes) override
    {
        reported += bytes;
        ++chunks;
    }
    // The count runs on through the phases and is not reset between checking and rebuilding. Once
    // reached, the answer stays true however often it is asked.
    bool StopRequested() override { return stopAfter >= 0 && chunks >= stopAfter; }
    void Expect(ByteCount bytes) override
    {
        phases.push_back("expect");
        expected += bytes;
    }
    void Checking() override { phases.push_back("checking"); }
    void Rebuilding(ByteCount bytes) override
    {
        phases.push_back("rebuilding");
        expected += bytes;
    }
};

// A series x.001 ... x.006: five parts of 40000 bytes and one of 17000, in slices of 4000 bytes
// (10 per part, 5 in the last, 55 in all), with 25 recovery slices: any two parts can be rebuilt,
// not three.
constexpr ByteCount kSlice = 4000;
constexpr std::uint32_t kRecovery = 25;

// Every test starts with the six intact parts in a folder of its own and no recovery files. A test
// calls CreateOurs() first and damages the folder afterwards, since the recovery files must
// describe the original bytes; `original_` keeps those bytes for comparison after a repair.
class Par2SeriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 1; i <= 6; ++i) {
            const std::string name = "x.00" + std::to_string(i);
            // The last part is 4 full slices and 1000 bytes of a fifth, so the tests also cover a
            // slice that is only partly filled.
            const std::string bytes = RandomBytes(i < 6 ? 40000 : 17000, static_cast<unsigned>(40 + i));
            original_[name] = bytes;
            parts_.push_back(folder_.Write(name, bytes));
        }
    }

    // Needs all the parts in place, as it reads them to compute the recovery data. Returns the
    // paths of the files written, the description file first.
    std::vector<std::string> CreateOurs(std::uint32_t recovery = kRecovery)
    {
        Silent silent;
        return CreateRecoveryFiles(parts_, folder_.path(), "x", kSlice, recovery, silent);
    }

    // What the folder holds, the parts only.
    std::map<std::string, std::string> Parts() const
    {
        std::map<std::string, std::string> parts;
        // The prefix leaves out "x.par2" and the "x.vol" files but takes in anything else
        // beginning like a part, so comparing the result with `original_` also catches a part that
        // is missing or one too many.
        for (const auto& [name, bytes] : Contents(folder_.path()))
            if (name.starts_with("x.00")) parts[name] = bytes;
        return parts;
    }

    TempFolder folder_;
    std::vector<std::string> parts_;
    // Keyed by name, and the names sort in the order of the parts, so walking the map gives the
    // parts in the order of the series. The tests that join the bytes or rebuild the list of paths
    // depend on it.
    std::map<std::string, std::string> original_;
};

TEST_F(Par2SeriesTest, RecoveryFilesAreNamedAndSizedAsPlanned)
{
    const std::vector<std::string> written = CreateOurs();
    std::vector<std::string> expected;
    for (const std::string& name : Names(PlanRecoveryFiles("x", kRecovery))) expected.push_back(folder_.Path(name));
    EXPECT_EQ(written, expected);
    // The description alone, then 1, 2, 4, 8 and 10 recovery slices with a copy of it.
    const auto index = static_cast<std::uintmax_t>(fs::file_size(written[0]));
    // Each recovery slice adds 68 + 4000 = 4068 bytes to a volume. The last volume holds 25 - (1 +
    // 2 + 4 + 8) = 10 of them, hence 40680 bytes beyond the description.
    EXPECT_EQ(fs::file_size(written[1]), index + 1 * (68 + kSlice));
    EXPECT_EQ(fs::file_size(written.back()), index + 10 * (68 + kSlice));
    EXPECT_TRUE(HiddenNames(folder_.path()).empty());

    const std::optional<RecoverySet> set = FindRecoverySet(parts_[0]);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->sliceSize, static_cast<std::uint64_t>(kSlice));
    EXPECT_EQ(set->TotalSlices(), 55u);
    EXPECT_EQ(set->recovery.size(), kRecovery);
    ASSERT_EQ(set->files.size(), 6u);
    for (const SetFile& file : set->files) {
        // `at` throws for a name that is no part of this series, so a wrong name in the set fails
        // the test here.
        EXPECT_EQ(file.length, original_.at(file.name).size());
        EXPECT_EQ(file.slices.size(), file.sliceCount);
    }
}

// One row of damage: what is done to the folder after the recovery files are written, what the
// check then says of each part, and whether the repair gives the original parts back.
struct Damage {
    // Also the last piece of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::function<void(const TempFolder&)> apply;
    std::map<std::string, FileState> states;  // parts not listed are OK
    // Slices of the parts that are lost, not parts: one flipped byte counts 1, a whole missing
    // part 10, or 5 for the last one.
    std::uint64_t missingSlices;
    // Recovery slices still usable after the damage. The repair needs at least as many of them as
    // there are missing slices.
    std::uint64_t recoverySlices;
    bool repairs;  // else the repair is refused and changes nothing
};

// `fs::remove` does not complain about a file that is not there, so a misspelt name would show
// only later, as a part found OK that the row lists as missing.
void Remove(const TempFolder& folder, const char* name)
{
    fs::remove(folder.Path(name));
}

// Par2SeriesTest already brings in `::testing::Test`, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class Par2DamageTest : public Par2SeriesTest, public ::testing::WithParamInterface<Damage> {};

// The scan is checked first, then the repair is run on the same damage, so that a failure tells
// whether the damage was misjudged or badly repaired. A refused repair must leave the folder
// exactly as the damage left it.
TEST_P(Par2DamageTest, CheckFindsTheDamageAndRepairRebuildsWhatItCan)
{
    const Damage& damage = GetParam();
    CreateOurs();
    damage.apply(folder_);

    // The path only says which series is meant: in the row "beyond_the_recovery" x.001 itself is
    // gone, and the set must still be found through it.
    const std::optional<RecoverySet> set = FindRecoverySet(parts_[0]);
    if (!set) {
        // Without a set of this series, the check has nothing to say, and the repair refuses.
        EXPECT_FALSE(damage.repairs);
        const auto before = Snapshot(folder_.path());
        Silent silent;
        try {
            RepairSeries(parts_[0], silent);
            // Without this line a repair that returned normally would let the test pass, as the
            // message is compared only in the catch block.
            ADD_FAILURE() << "repaired without recovery files";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.what(), Text(Message::Par2NoRecoveryFiles, {parts_[0]}));
        }
        EXPECT_EQ(Snapshot(folder_.path()), before);
        return;
    }
    const SetScan scan = ScanSet(*set, folder_.path());
    ASSERT_EQ(scan.files.size(), 6u);
    for (std::size_t i = 0; i < scan.files.size(); ++i) {
        const std::string name = set->files[i].name;
        const auto listed = damage.states.find(name);
        // The scan lists the files in the order of the set, so one index serves both. A part that
        // the row does not mention must come out as OK, which catches damage reported where there
        // is none.
        EXPECT_EQ(scan.files[i].state, listed == damage.states.end() ? FileState::Ok : listed->second) << name;
        EXPECT_EQ(scan.files[i].path, folder_.Path(name));
    }
    EXPECT_EQ(scan.missingSlices, damage.missingSlices);
    EXPECT_EQ(scan.recoverySlices, damage.recoverySlices);
    // Not the same as having no missing slices: a part with extra bytes at its end has all its
    // slices, yet it is damaged and has to be rewritten.
    EXPECT_EQ(scan.AllOk(), damage.states.empty());
    EXPECT_EQ(scan.Repairable(), damage.repairs);

    const auto before = Snapshot(folder_.path());
    PhaseRecorder recorder;
    if (damage.repairs) {
        const RepairOutcome outcome = RepairSeries(parts_[0], recorder);
        EXPECT_EQ(Parts(), original_);
        std::vector<std::string> rebuilt;
        // The states are sorted by name, so this also expects the repair to report the rebuilt
        // parts in the order of the series.
        for (const auto& [name, state] : damage.states) rebuilt.push_back(folder_.Path(name));
        EXPECT_EQ(outcome.rebuilt, rebuilt);
        EXPECT_TRUE(HiddenNames(folder_.path()).empty());
        // An intact series is checked and left alone: the repair succeeds with nothing rebuilt and
        // must not announce a rebuilding phase.
        const std::vector<std::string> phases = rebuilt.empty()
                                                    ? std::vector<std::string>{"expect", "checking"}
                                                    : std::vector<std::string>{"expect", "checking", "rebuilding"};
        EXPECT_EQ(recorder.phases, phases);
        EXPECT_EQ(recorder.reported, recorder.expected);
    } else {
        try {
            RepairSeries(parts_[0], recorder);
            ADD_FAILURE() << "repaired what cannot be repaired";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.what(), Text(Message::Par2CannotRepair, {parts_[0], std::to_string(damage.missingSlices),
                                                                       std::to_string(damage.recoverySlices)}));
        }
        EXPECT_EQ(Snapshot(folder_.path()), before);
    }
}

// The missing slices follow from slices of 4000 bytes. Byte 12345 lies in the fourth slice, so
// flipping it costs 1. A part cut to 25000 bytes keeps 6 whole slices (24000 bytes) and loses 4.
// An emptied part loses all 10 but counts as damaged, not missing, because the file exists. The
// last part grown from 17000 to 17003 bytes keeps all 5, so it is damaged with 0 missing.
const Damage kDamage[] = {
    {"nothing", [](const TempFolder&) {}, {}, 0, kRecovery, true},
    {"one_part_missing",
     [](const TempFolder& f) { Remove(f, "x.003"); },
     {{"x.003", FileState::Missing}},
     10,
     kRecovery,
     true},
    {"last_part_missing",
     [](const TempFolder& f) { Remove(f, "x.006"); },
     {{"x.006", FileState::Missing}},
     5,
     kRecovery,
     true},
    {"one_byte_flipped",
     [](const TempFolder& f) { Flip(f, "x.005", 12345); },
     {{"x.005", FileState::Damaged}},
     1,
     kRecovery,
     true},
    {"part_truncated",
     [](const TempFolder& f) { fs::resize_file(f.Path("x.002"), 25000); },
     {{"x.002", FileState::Damaged}},
     4,
     kRecovery,
     true},
    {"part_emptied",
     [](const TempFolder& f) { fs::resize_file(f.Path("x.004"), 0); },
     {{"x.004", FileState::Damaged}},
     10,
     kRecovery,
     true},
    {"part_too_long",
     [](const TempFolder& f) { fs::resize_file(f.Path("x.006"), 17003); },
     {{"x.006", FileState::Damaged}},
     0,
     kRecovery,
     true},
    {"two_parts_gone",
     [](const TempFolder& f) {
         // 2 parts of 10 slices need 20 of the 25 recovery slices.
         Remove(f, "x.002");
         Remove(f, "x.004");
     },
     {{"x.002", FileState::Missing}, {"x.004", FileState::Missing}},
     20,
     kRecovery,
     true},
    {"missing_and_flipped",
     [](const TempFolder& f) {
         // The missing part costs 10 slices, and the two flips, at the first byte of one part and
         // the last byte of another, cost 1 each: 12 in all.
         Remove(f, "x.003");
         Flip(f, "x.005", 0);
         Flip(f, "x.001", 39999);
     },
     {{"x.001", FileState::Damaged}, {"x.003", FileState::Missing}, {"x.005", FileState::Damaged}},
     12,
     kRecovery,
     true},
    {"beyond_the_recovery",
     [](const TempFolder& f) {
         // 3 parts of 10 slices need 30, five more than there are.
         Remove(f, "x.001");
         Remove(f, "x.002");
         Remove(f, "x.003");
     },
     {{"x.001", FileState::Missing}, {"x.002", FileState::Missing}, {"x.003", FileState::Missing}},
     30,
     kRecovery,
     false},
    {"damaged_recovery_file",
     [](const TempFolder& f) {
         Remove(f, "x.003");
         // This volume holds recovery slices 7 to 14. Only the one that was hit may be dropped, so
         // 24 of the 25 remain and the 10 missing slices can still be rebuilt.
         Flip(f, "x.vol07+08.par2", 68 + 100);   // the first recovery slice of the file
         // Offset 4068 is the first byte after the only recovery slice of this volume, so that
         // slice itself stays usable and is still counted.
         Flip(f, "x.vol00+01.par2", 68 + 4000);  // its description: copies are elsewhere
         Flip(f, "x.par2", 20);                  // the header of the first packet
     },
     {{"x.003", FileState::Missing}},
     10,
     kRecovery - 1,
     true},
    {"only_damaged_recovery_left",
     [](const TempFolder& f) {
         Remove(f, "x.002");
         Remove(f, "x.004");
         // The recovery slices of this volume follow one another every 4068 bytes. The six flips
         // hit the first and the third to the seventh, each inside its data. That leaves 25 - 6 =
         // 19 for 20 missing slices, so the repair must be refused for the want of a single one.
         Flip(f, "x.vol15+10.par2", 68 + 1);
         Flip(f, "x.vol15+10.par2", 2 * (68 + 4000) + 68 + 1);
         Flip(f, "x.vol15+10.par2", 3 * (68 + 4000) + 68 + 1);
         Flip(f, "x.vol15+10.par2", 4 * (68 + 4000) + 68 + 1);
         Flip(f, "x.vol15+10.par2", 5 * (68 + 4000) + 68 + 1);
         Flip(f, "x.vol15+10.par2", 6 * (68 + 4000) + 68 + 1);
     },
     {{"x.002", FileState::Missing}, {"x.004", FileState::Missing}},
     20,
     kRecovery - 6,
     false},
    {"recovery_files_of_another_series",
     [](const TempFolder& f) {
         const std::string other = f.Write("y.001", RandomBytes(30000, 99));
         Silent silent;
         CreateRecoveryFiles({other}, f.path(), "y", 1000, 5, silent);
         // Named like this series' files, but of the other one.
         fs::rename(f.Path("y.vol0+1.par2"), f.Path("x.vol99+1.par2"));
         Remove(f, "y.001");
         Remove(f, "x.003");
     },
     {{"x.003", FileState::Missing}},
     10,
     kRecovery,
     true},
    {"only_recovery_files_of_another_series",
     [](const TempFolder& f) {
         const std::string other = f.Write("y.001", RandomBytes(30000, 99));
         Silent silent;
         CreateRecoveryFiles({other}, f.path(), "y", 1000, 5, silent);
         // Takes away the recovery files of this series and leaves its parts and the files of "y".
         // No set describes x.001 any more, so the test ends in its branch without a set and never
         // reads the empty states and zero counts of this row.
         for (const auto& entry : fs::directory_iterator(f.path()))
             if (entry.path().filename().string().starts_with("x.") && entry.path().extension() == ".par2")
                 fs::remove(entry.path());
         Remove(f, "x.003");
     },
     {},
     0,
     0,
     false},
};

// The generator of names returns the row's own name, so a failing row can be picked out by it on
// the command line.
INSTANTIATE_TEST_SUITE_P(Patterns, Par2DamageTest, ::testing::ValuesIn(kDamage),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Par2SeriesTest, ALinesOfTheCheckNameEachPartAndTheVerdict)
{
    CreateOurs();
    fs::remove(folder_.Path("x.003"));
    Flip(folder_, "x.005", 7);
    PhaseRecorder recorder;
    const std::optional<SetScan> scan = CheckSeries(parts_[0], recorder);
    ASSERT_TRUE(scan);
    // A check alone ends after these two phases, even when it finds damage that could be repaired.
    EXPECT_EQ(recorder.phases, (std::vector<std::string>{"expect", "checking"}));
    EXPECT_EQ(recorder.reported, recorder.expected);
    const std::optional<RecoverySet> set = FindRecoverySet(parts_[0]);
    ASSERT_TRUE(set);
    // ScanLines has no language parameter and follows the one set for the program, so these lines
    // are made before the switch to English. Polish is set again right after the English lines, so
    // that later tests find the language they expect.
    const std::vector<std::string> lines = ScanLines(*scan);
    SetLanguage(Language::English);
    const std::vector<std::string> english = ScanLines(ScanSet(*set, folder_.path()));
    SetLanguage(Language::Polish);
    // One line for each part in the order of the series, then the verdict. The 11 missing blocks
    // are the 10 of x.003 and the 1 flipped in x.005.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Część \"" + folder_.Path("x.001") + "\": OK",
                         "Część \"" + folder_.Path("x.002") + "\": OK",
                         "Część \"" + folder_.Path("x.003") + "\": MISSING",
                         "Część \"" + folder_.Path("x.004") + "\": OK",
                         "Część \"" + folder_.Path("x.005") + "\": DAMAGED (uszkodzone bloki: 1 z 10)",
                         "Część \"" + folder_.Path("x.006") + "\": OK",
                         "Serię można naprawić (brakujące bloki: 11, dostępne bloki naprawcze: 25).",
                     }));
    EXPECT_EQ(english[4], "Part \"" + folder_.Path("x.005") + "\": DAMAGED (1 of 10 blocks damaged)");
    EXPECT_EQ(english.back(), "The series can be repaired: 11 blocks missing, 25 available.");
}

TEST_F(Par2SeriesTest, AStoppedRepairChangesNothing)
{
    CreateOurs();
    fs::remove(folder_.Path("x.003"));
    const auto before = Snapshot(folder_.path());
    // Each stopped repair must leave the damage as it was, which is also what lets the next round
    // start from the same folder: 0 stops before any chunk is reported, the others after some work
    // is done.
    for (int stopAfter : {0, 1, 12}) {
        PhaseRecorder recorder;
        recorder.stopAfter = stopAfter;
        EXPECT_THROW(RepairSeries(parts_[0], recorder), RunStopped) << stopAfter;
        EXPECT_EQ(Snapshot(folder_.path()), before) << stopAfter;
    }
}

TEST_F(Par2SeriesTest, ACreateReportsEveryByteAndAStoppedOneWritesNothing)
{
    PhaseRecorder recorder;
    CreateRecoveryFiles(parts_, folder_.path(), "x", kSlice, kRecovery, recorder);
    // 5 * 40000 + 17000 bytes, counted once: 25 slices of 4000 bytes are computed in a single pass
    // over the parts.
    EXPECT_EQ(recorder.reported, 217000);
    EXPECT_EQ(recorder.expected, 217000);

    // A second folder, since the first already holds the recovery files of the finished run, and a
    // stopped run must be seen to add none.
    TempFolder other;
    std::vector<std::string> parts;
    for (const auto& [name, bytes] : original_) parts.push_back(other.Write(name, bytes));
    const auto before = Snapshot(other.path());
    for (int stopAfter : {0, 3}) {
        PhaseRecorder stopping;
        stopping.stopAfter = stopAfter;
        EXPECT_THROW(CreateRecoveryFiles(parts, other.path(), "x", kSlice, kRecovery, stopping), RunStopped);
        EXPECT_EQ(Snapshot(other.path()), before) << stopAfter;
    }
}

TEST_F(Par2SeriesTest, RecoveryDataOfARangeOfASourceIsThatOfThePart)
{
    // The split's way: the parts' ranges read from the source itself.
    std::string whole;
    for (const auto& [name, bytes] : original_) whole += bytes;
    const std::string source = folder_.Write("x", whole);
    // The ranges below are read through this file's descriptor, so it has to stay open while the
    // recovery data is computed.
    const SourceFile file(source);
    std::vector<CreateInput> inputs;
    ByteCount offset = 0;
    for (const auto& [name, bytes] : original_) {
        // Each range carries the name of its part, not of the source, because the names are
        // written into the recovery files and the result must equal theirs byte for byte. The
        // offsets run 0, 40000 and so on up to 200000 for the last part.
        inputs.push_back({name, file.fd(), source, offset, static_cast<ByteCount>(bytes.size())});
        offset += static_cast<ByteCount>(bytes.size());
    }
    const RecoveryData fromSource("x", inputs, kSlice, 3);
    CreateOurs(3);
    for (std::size_t i = 0; i < fromSource.files().size(); ++i) {
        // Names of their own keep these copies beside the files CreateOurs() wrote, so that both
        // can be read and compared.
        const std::string path = folder_.Path("copy" + std::to_string(i));
        const UniqueFd fd = OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
        fromSource.Write(i, fd.get(), path);
        EXPECT_EQ(TempFolder::Read(path), TempFolder::Read(folder_.Path(fromSource.files()[i].name)));
        EXPECT_EQ(static_cast<ByteCount>(fs::file_size(path)), fromSource.FileSize(i));
    }
}

// Recovery data larger than the memory it may take is computed in groups, a pass each: the same
// files, and every pass reported.
TEST_F(Par2SeriesTest, RecoveryBeyondItsMemoryTakesMorePassesAndGivesTheSameFiles)
{
    CreateOurs();
    const std::map<std::string, std::string> onePass = Contents(folder_.path());
    // 12001 bytes have room for three slices of 4000, and the odd byte must not count as a fourth.
    // 25 slices in groups of three take 8 full passes and one more for the last slice: 9.
    SetRecoveryMemoryForTesting(3 * kSlice + 1);
    EXPECT_EQ(RecoveryPasses(kSlice, kRecovery), 9u);
    PhaseRecorder recorder;
    CreateRecoveryFiles(parts_, folder_.path(), "x", kSlice, kRecovery, recorder);
    // The limit outlasts this test, so it is put back before the checks; otherwise the tests that
    // expect one pass would see several.
    SetRecoveryMemoryForTesting(0);
    EXPECT_EQ(Contents(folder_.path()), onePass);
    // Every pass reads all the parts again, so progress counts the 217000 bytes nine times, and
    // the amount announced must do the same.
    EXPECT_EQ(recorder.reported, 9 * 217000);
    EXPECT_EQ(recorder.expected, 9 * 217000);
}

// Garbage, cut and crafted .par2 files beside a series: none stops the search, and a set that
// names a file outside the folder is not used.
TEST_F(Par2SeriesTest, ForeignAndCraftedFilesAreSkipped)
{
    CreateOurs();
    std::string garbage = RandomBytes(50000, 3);
    // Packet magics with lengths that lead nowhere, past the end, or below a header.
    for (const std::size_t at : {100u, 4000u, 20000u}) garbage.replace(at, 8, std::string("PAR2\0PKT", 8));
    // The length follows the 8 bytes of the magic, lowest byte first. This one is the largest
    // signed 64-bit value, so a reader that added it to an offset before checking it would
    // overflow.
    garbage.replace(4008, 8, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8));
    // A length of 8 does not even cover the magic and the length field themselves.
    garbage.replace(20008, 8, std::string("\x08\0\0\0\0\0\0\0", 8));
    folder_.Write("garbage.par2", garbage);
    const std::string volume = TempFolder::Read(folder_.Path("x.vol03+04.par2"));
    // The extra 3 bytes put the cut inside a packet. The whole packets before it repeat slices
    // that the uncut volume holds as well.
    folder_.Write("cut.par2", volume.substr(0, volume.size() / 2 + 3));
    folder_.Write("empty.par2", "");

    std::optional<RecoverySet> set = FindRecoverySet(parts_[0]);
    ASSERT_TRUE(set);
    // Still 25: the recovery slices repeated in the cut copy are counted once.
    EXPECT_EQ(set->recovery.size(), kRecovery);

    // A set whose second file is "../x.002": a repair would write outside the folder.
    TempFolder crafted;
    const std::string first = crafted.Write("x.001", original_.at("x.001"));
    const SourceFile one(first);
    const SourceFile two(parts_[1]);
    // The content is genuine and the packets are intact, so only the name "../x.002" can be the
    // reason to turn the set down.
    const RecoveryData data("x", {{"x.001", one.fd(), first, 0, 40000}, {"../x.002", two.fd(), parts_[1], 0, 40000}},
                            kSlice, 1);
    for (std::size_t i = 0; i < data.files().size(); ++i) {
        const std::string path = crafted.Path(data.files()[i].name);
        const UniqueFd fd = OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
        data.Write(i, fd.get(), path);
    }
    EXPECT_FALSE(FindRecoverySet(first));
    Silent silent;
    EXPECT_THROW(RepairSeries(first, silent), Refusal);
}

// ---- With the `par2` program

bool HasPar2()
{
    return HasProgram("par2");
}

// Each recovery packet's MD5 holds whatever the slice's size: slices that fit in the packet's
// first block with its head, that end exactly there, that end mid-block, and more packets than
// are hashed side by side at once.
TEST(Par2PacketTest, EveryRecoveryPacketMatchesItsHash)
{
    // The hash of a recovery packet covers 36 bytes before the slice. With 28 bytes that makes 64,
    // exactly one MD5 block, and with 92 it makes 128, exactly two. Slices of 4 and 8 stay inside
    // the first block, while 36 and 1000 end in the middle of a later one.
    for (const ByteCount slice : {4, 8, 28, 36, 92, 1000}) {
        SCOPED_TRACE(slice);
        TempFolder folder;
        const std::vector<std::string> parts{folder.Write("s.001", RandomBytes(200, 7)),
                                             folder.Write("s.002", RandomBytes(150, 8))};
        Silent silent;
        constexpr std::uint32_t kMany = 40;
        CreateRecoveryFiles(parts, folder.path(), "s", slice, kMany, silent);
        const std::optional<RecoverySet> set = FindRecoverySet(parts[0]);
        ASSERT_TRUE(set);
        // A packet whose hash does not match is left out of the set, so the full count shows that
        // all 40 hashes hold.
        EXPECT_EQ(set->recovery.size(), kMany);
        // The program gives a second opinion where it is installed; the count above is checked
        // either way.
        if (HasPar2()) {
            const ProgramRun verify = RunProgram({"par2", "verify", "s.par2"}, folder.path());
            EXPECT_EQ(verify.status, 0) << verify.output;
        }
    }
}

TEST_F(Par2SeriesTest, Par2VerifiesAndRepairsFromOurFiles)
{
    if (!HasPar2()) GTEST_SKIP() << "par2 is not installed";
    CreateOurs();
    const ProgramRun intact = RunProgram({"par2", "verify", "x.par2"}, folder_.path());
    EXPECT_EQ(intact.status, 0) << intact.output;

    fs::remove(folder_.Path("x.003"));
    // Together with the missing part this makes 11 lost slices, well within the 25, so `par2` must
    // first report the damage and then be able to undo it.
    Flip(folder_, "x.005", 12345);
    const ProgramRun damaged = RunProgram({"par2", "verify", "x.par2"}, folder_.path());
    EXPECT_NE(damaged.status, 0) << damaged.output;
    const ProgramRun repair = RunProgram({"par2", "repair", "x.par2"}, folder_.path());
    ASSERT_EQ(repair.status, 0) << repair.output;
    for (const auto& [name, bytes] : original_) EXPECT_EQ(TempFolder::Read(folder_.Path(name)), bytes) << name;
}

TEST_F(Par2SeriesTest, WeRepairFromFilesPar2Made)
{
    if (!HasPar2()) GTEST_SKIP() << "par2 is not installed";
    // The options ask for the same slice size and number of recovery slices as kSlice and
    // kRecovery, so the counts below can be stated exactly.
    const ProgramRun create = RunProgram(
        {"par2", "create", "-q", "-s4000", "-c25", "x.par2", "x.001", "x.002", "x.003", "x.004", "x.005", "x.006"},
        folder_.path());
    ASSERT_EQ(create.status, 0) << create.output;
    fs::remove(folder_.Path("x.002"));
    fs::remove(folder_.Path("x.004"));
    // The last byte of the series, in the slice that holds only 1000 bytes. It tests that both
    // programs treat a partly filled slice alike, and brings the missing slices to 10 + 10 + 1 =
    // 21.
    Flip(folder_, "x.006", 16999);

    const std::optional<RecoverySet> set = FindRecoverySet(parts_[0]);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->recovery.size(), 25u);
    const SetScan scan = ScanSet(*set, folder_.path());
    EXPECT_EQ(scan.missingSlices, 21u);
    Silent silent;
    const RepairOutcome outcome = RepairSeries(parts_[0], silent);
    EXPECT_EQ(outcome.rebuilt,
              (std::vector<std::string>{folder_.Path("x.002"), folder_.Path("x.004"), folder_.Path("x.006")}));
    EXPECT_EQ(Parts(), original_);
}

// Files found by content: named after nothing in the series, made with par2's own block size.
TEST_F(Par2SeriesTest, WeFindAndUseFilesPar2MadeUnderAnotherName)
{
    if (!HasPar2()) GTEST_SKIP() << "par2 is not installed";
    const ProgramRun create = RunProgram(
        {"par2", "create", "-q", "-r40", "backup.par2", "x.001", "x.002", "x.003", "x.004", "x.005", "x.006"},
        folder_.path());
    ASSERT_EQ(create.status, 0) << create.output;
    fs::remove(folder_.Path("x.005"));
    const std::optional<RecoverySet> set = FindRecoverySet(parts_[0]);
    ASSERT_TRUE(set);
    // Only the verdict is checked, as the block size is par2's choice and the counts depend on it.
    // The lost part is 40000 of 217000 bytes, about 18%, so recovery data of 40% covers it.
    EXPECT_TRUE(ScanSet(*set, folder_.path()).Repairable());
    Silent silent;
    EXPECT_EQ(RepairSeries(parts_[0], silent).rebuilt, std::vector<std::string>{folder_.Path("x.005")});
    EXPECT_EQ(Parts(), original_);
}

// A split computes its recovery data while it copies the parts, from the ranges it planned. A
// source that grows meanwhile gives its last part more than planned: the recovery files then
// describe the parts as they were written, and rebuild any of them.
TEST(Par2SplitTest, RecoveryFilesDescribeThePartsAsWrittenWhenTheSourceGrows)
{
    TempFolder folder;
    fs::create_directory(folder.Path("src"));
    const std::string first = RandomBytes(300000, 5);
    const std::string added = RandomBytes(20000, 6);
    const std::string source = folder.Write("src/film.avi", first);
    // The round without growth is the control: the same steps must hold when the parts are just as
    // planned.
    for (const bool grows : {false, true}) {
        // Clears the parts and recovery files of the round before. The source survives because it
        // lies in a subfolder, which is not a regular file.
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.is_regular_file()) fs::remove(entry.path());
        folder.Write("src/film.avi", first);
        Recorder recorder;
        bool appended = false;
        recorder.onChunk = [&] {
            if (!grows || appended || recorder.blocks.empty()) return;
            // The stream is a temporary, closed at the end of the statement, so the added bytes
            // are in the file before the copy goes on.
            std::ofstream(source, std::ios::binary | std::ios::app) << added;
            appended = true;
        };
        SplitRequest request{source, folder.path(), 3, 100000};
        // Enough to rebuild the last part even after growth, when it is 120000 of 320000 bytes, or
        // 37.5%.
        request.recoveryPercent = 60;
        // Chunks of 10000 bytes: the source grows while the first part is copied.
        const SplitOutcome outcome = SplitFile(request, recorder, CopyOptions{true, 10000});
        ASSERT_FALSE(outcome.recovery.empty());
        const std::string whole = grows ? first + added : first;
        // The first two parts take 200000 bytes as planned, so the last one has 100000 bytes, or
        // 120000 when the source grew.
        EXPECT_EQ(fs::file_size(outcome.parts.back()), whole.size() - 200000) << grows;
        // The last part lost and rebuilt from the recovery files: the bytes it was written with.
        const std::string last = TempFolder::Read(outcome.parts.back());
        fs::remove(outcome.parts.back());
        Silent silent;
        const RepairOutcome repaired = RepairSeries(outcome.parts.front(), silent);
        EXPECT_EQ(repaired.rebuilt, std::vector<std::string>{outcome.parts.back()}) << grows;
        EXPECT_EQ(TempFolder::Read(outcome.parts.back()), last) << grows;
    }
}

// A split stopped while its recovery data is computed stops that too, and writes nothing.
TEST(Par2SplitTest, AStopDuringTheRecoveryDataWritesNothing)
{
    TempFolder folder;
    fs::create_directory(folder.Path("src"));
    const std::string source = folder.Write("src/film.avi", RandomBytes(300000, 7));
    // The source makes 30 chunks of 10000 bytes, so 31 is beyond what copying alone takes.
    for (const int stopAfter : {1, 5, 31}) {
        Recorder recorder;
        recorder.stopAfter = stopAfter;
        SplitRequest request{source, folder.path(), 3, 100000};
        request.recoveryPercent = 10;
        EXPECT_THROW(SplitFile(request, recorder, CopyOptions{true, 10000}), RunStopped) << stopAfter;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
        // Comparing with an empty list, rather than asking whether it is empty, prints the names
        // of the files left behind. The subfolder with the source is not a regular file and does
        // not count.
        EXPECT_EQ(left, std::vector<std::string>{}) << stopAfter;
    }
}

}  // namespace
}  // namespace fragmetto::par2
