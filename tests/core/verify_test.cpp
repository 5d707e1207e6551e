// A join is called checked only when its checksum file describes exactly the list joined, and only
// once every byte of its output has been read back; a mismatch is put to the caller.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fragmetto/checksum.h>
#include <fragmetto/runs.h>

#include "randombytes.h"
#include "tempfolder.h"

namespace fs = std::filesystem;

namespace fragmetto {
namespace {

// Digests bytes held in memory, apart from JoinFiles, so the tests can write checksum files whose
// values do not depend on the code under test.
std::string Hex(DigestKind kind, const std::string& bytes)
{
    Digest digest(kind);
    digest.Update(bytes.data(), bytes.size());
    return digest.HexFinal();
}

// Records what a run reports and answers a mismatch as told.
class Watcher : public RunObserver {
public:
    // The answer to a mismatch; false, the default, drops the join.
    bool keep = false;
    std::int64_t reported = 0;
    // Each announced amount is kept as its own entry, so a test sees how often Expect was called
    // as well as with what.
    std::vector<std::int64_t> expected;
    int checking = 0;
    std::vector<std::string> mismatches;

    void AdvanceProgress(std::int32_t bytes) override { reported += bytes; }
    void StepIt() override {}
    bool StopRequested() override { return false; }
    void Expect(ByteCount bytes) override { expected.push_back(bytes); }
    void Checking() override { ++checking; }
    bool KeepDespiteMismatch(const ChecksumMismatch& mismatch) override
    {
        // The text is stored before answering, so a mismatch is on record whichever way it was
        // decided.
        mismatches.emplace_back(mismatch.what());
        return keep;
    }
};

// Three parts of a series, "film.avi.001" to ".003", and what their checksum files say of them.
class SeriesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The parts are 30000, 31000 and 32000 bytes long, 93000 in all, each made with its own
        // second argument (5, 6, 7).
        for (unsigned i = 0; i < 3; ++i) {
            const std::string bytes = RandomBytes(30000 + 1000 * std::size_t{i}, 5 + i);
            bytes_.push_back(bytes);
            parts_.push_back(folder_.Write("film.avi.00" + std::to_string(i + 1), bytes));
        }
    }
    // The bytes a join of these parts must give. Indices count from 0 and may repeat: {0, 0, 1, 2}
    // gives 123000 bytes. Each must already be in bytes_, as nothing checks the range.
    std::string Joined(const std::vector<int>& order) const
    {
        std::string joined;
        for (const int i : order) joined += bytes_[static_cast<std::size_t>(i)];
        return joined;
    }
    // Takes the same indices as Joined, so one order gives both the input of a join and its
    // expected output.
    std::vector<std::string> List(const std::vector<int>& order) const
    {
        std::vector<std::string> list;
        for (const int i : order) list.push_back(parts_[static_cast<std::size_t>(i)]);
        return list;
    }
    void WriteSfv(const std::vector<int>& order)
    {
        std::string text = "; made by hand\n";
        // Indices count from 0 but file names from 1: index 2 is written as "film.avi.003" with
        // the CRC-32 of bytes_[2].
        for (const int i : order)
            text += "film.avi.00" + std::to_string(i + 1) + " " +
                    Hex(DigestKind::Crc32, bytes_[static_cast<std::size_t>(i)]) + "\n";
        folder_.Write("film.avi.sfv", text);
    }

    TempFolder folder_;
    // Runs parallel to parts_: the same index means the same part in both, so whoever adds to one
    // must add to the other.
    std::vector<std::string> bytes_;
    std::vector<std::string> parts_;
};

// One row is one test. Its name becomes the end of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct ListCase {
    const char* name;
    const char* checksum;   // "sfv" (listing parts 1 to 3) or "sha256" (of the whole series)
    std::vector<int> list;  // the parts joined, by index; 3 is a fourth part made for the case
    const char* note;       // the note's start: "" for a checked join
    int named;              // the part the note names, by index; -1 for none
};

// SeriesFixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class JoinListCheckTest : public SeriesFixture, public ::testing::WithParamInterface<ListCase> {};

TEST_P(JoinListCheckTest, OnlyTheListTheChecksumFileDescribesIsChecked)
{
    const ListCase& c = GetParam();
    if (std::string(c.checksum) == "sfv") {
        WriteSfv({0, 1, 2});
    } else {
        folder_.Write("film.avi.sha256", ChecksumLine(Hex(DigestKind::Sha256, Joined({0, 1, 2})), "film.avi"));
    }
    // Must come before List and Joined, which index the vectors with 3. The checksum file is
    // already written by now and does not know this part.
    if (std::find(c.list.begin(), c.list.end(), 3) != c.list.end()) {
        bytes_.push_back("a fourth part");
        parts_.push_back(folder_.Write("film.avi.004", bytes_.back()));
    }
    Watcher watcher;
    // The output's name has nothing in common with "film.avi", so the checksum file has to be
    // found from the listed parts.
    const std::string output = folder_.Path("out");
    const JoinOutcome outcome = JoinFiles({List(c.list), output}, watcher);
    EXPECT_EQ(TempFolder::Read(output), Joined(c.list)) << "an unchecked join is still made";
    if (std::string(c.note).empty()) {
        EXPECT_TRUE(outcome.verified);
        EXPECT_EQ(JoinNote(outcome), ChecksumMatchText(*outcome.verified));
        EXPECT_EQ(watcher.checking, 1);
        return;
    }
    EXPECT_FALSE(outcome.verified) << "called \"" << JoinNote(outcome) << "\"";
    EXPECT_EQ(watcher.checking, 0);
    EXPECT_TRUE(JoinNote(outcome).starts_with(std::string("Nie sprawdzono sumy kontrolnej. ") + c.note))
        << JoinNote(outcome);
    // For an order the .sfv does not describe, the named part is the first one out of place: {0,
    // 2, 1} departs from {0, 1, 2} at its second entry, so index 2 is named, and {0, 0, 1, 2}
    // names index 0.
    if (c.named >= 0) {
        EXPECT_NE(JoinNote(outcome).find("\"" + parts_[static_cast<std::size_t>(c.named)] + "\""), std::string::npos)
            << JoinNote(outcome);
    }
}

// A .sha256 here holds one digest of the whole series and no part names, so its failing rows all
// expect the first part to be named, even {1, 2}, which does not contain it.
INSTANTIATE_TEST_SUITE_P(
    Join, JoinListCheckTest,
    ::testing::Values(ListCase{"SfvTheListItNames", "sfv", {0, 1, 2}, "", -1},
                      ListCase{"SfvAPartMissing", "sfv", {0, 1}, "Na liście brakuje pliku", 2},
                      ListCase{"SfvAnotherOrder", "sfv", {0, 2, 1}, "Plik ", 2},
                      ListCase{"SfvAPartTwice", "sfv", {0, 0, 1, 2}, "Plik ", 0},
                      ListCase{"SfvAPartItDoesNotName", "sfv", {0, 1, 2, 3}, "Plik sum kontrolnych ", 3},
                      ListCase{"Sha256TheWholeSeries", "sha256", {0, 1, 2}, "", -1},
                      ListCase{"Sha256TwoOfThreeParts", "sha256", {0, 1}, "Lista nie jest całą serią", 0},
                      ListCase{"Sha256AnotherOrder", "sha256", {0, 2, 1}, "Lista nie jest całą serią", 0},
                      ListCase{"Sha256APartTwice", "sha256", {0, 1, 2, 2}, "Lista nie jest całą serią", 0},
                      // A list that starts with a later part meets the checksum file of its series.
                      ListCase{"SfvStartingWithALaterPart", "sfv", {1, 0, 2}, "Plik ", 1},
                      ListCase{"Sha256StartingWithALaterPart", "sha256", {1, 0, 2}, "Lista nie jest całą serią", 0},
                      ListCase{"Sha256WithoutTheFirstPart", "sha256", {1, 2}, "Lista nie jest całą serią", 0}),
    [](const ::testing::TestParamInfo<ListCase>& row) { return std::string(row.param.name); });

// A stale checksum file (of an earlier version of the file) does not lock the user out: the
// caller is asked, and chooses.
TEST_F(SeriesFixture, AMismatchIsPutToTheCallerWhoKeepsOrDrops)
{
    // A well-formed line with the digest of other bytes, so the check does run and then fails.
    folder_.Write("film.avi.sha256", ChecksumLine(Hex(DigestKind::Sha256, "an earlier film"), "film.avi"));
    const std::string output = folder_.Write("film.avi", "the film before");
    // Taken once the old output and the checksum file exist, so the comparison after the dropped
    // join also covers the old "film.avi".
    const auto before = Snapshot(folder_.path());
    const std::string mismatch = ChecksumMismatchText(DigestKind::Sha256, output, folder_.Path("film.avi.sha256"));

    Watcher drop;
    try {
        JoinFiles({parts_, output}, drop);
        // Reached only if JoinFiles returns, which would mean that the refused result was
        // accepted.
        ADD_FAILURE() << "a mismatch was put in place";
    } catch (const ChecksumMismatch& e) {
        EXPECT_EQ(std::string(e.what()), mismatch);
    }
    EXPECT_EQ(drop.mismatches, std::vector<std::string>{mismatch});
    EXPECT_EQ(Snapshot(folder_.path()), before) << "nothing changed";

    // A fresh observer on the same folder: this second join relies on the dropped one having left
    // the parts and the checksum file as they were.
    Watcher keep;
    keep.keep = true;
    const JoinOutcome outcome = JoinFiles({parts_, output}, keep);
    // A kept mismatch still does not count as verified; the outcome carries the mismatch text
    // instead.
    EXPECT_FALSE(outcome.verified);
    EXPECT_EQ(outcome.mismatch, mismatch);
    EXPECT_EQ(JoinNote(outcome), mismatch) << "the completion says that the check failed";
    EXPECT_EQ(TempFolder::Read(output), Joined({0, 1, 2}));
}

// The bar counts what a check reads back, so that 100% means done.
TEST_F(SeriesFixture, ACheckedJoinReportsItsCopyAndItsCheck)
{
    const auto total = static_cast<std::int64_t>(Joined({0, 1, 2}).size());
    Watcher unchecked;
    JoinFiles({parts_, folder_.Path("out1")}, unchecked);
    // The folder has no checksum file yet, so only the copy is reported: 93000 bytes, with no call
    // to Expect.
    EXPECT_TRUE(unchecked.expected.empty());
    EXPECT_EQ(unchecked.reported, total);

    for (const bool sfv : {false, true}) {
        if (sfv) {
            // The .sha256 of the first round has to go, so that the second round can only be
            // checked against the .sfv.
            fs::remove(folder_.Path("film.avi.sha256"));
            WriteSfv({0, 1, 2});
        } else {
            folder_.Write("film.avi.sha256", ChecksumLine(Hex(DigestKind::Sha256, Joined({0, 1, 2})), "film.avi"));
        }
        Watcher checked;
        const JoinOutcome outcome =
            JoinFiles({parts_, folder_.Path(sfv ? "out3" : "out2")}, checked, CopyOptions{true, 7000});
        EXPECT_TRUE(outcome.verified);
        // Announced once, for copy and check together: 93000 bytes written and 93000 read back
        // make 186000.
        EXPECT_EQ(checked.expected, std::vector<std::int64_t>{2 * total});
        EXPECT_EQ(checked.reported, 2 * total) << "every byte of the output was read back";
        EXPECT_EQ(checked.checking, 1);
    }
}

TEST_F(SeriesFixture, AJoinThatMustBeCheckedIsRefusedWhenItCannotBe)
{
    // Turns each ending into text: "checked", "unchecked" or the refusal's message, copied into a
    // std::string so that it outlives the exception. All attempts share the output "out", so the
    // one that succeeds must come last; its file would fail the existence check of a later
    // refusal.
    const auto attempt = [this](const std::vector<std::string>& list) -> std::string {
        Watcher watcher;
        JoinRequest request{list, folder_.Path("out")};
        request.requireChecksum = true;
        try {
            const JoinOutcome outcome = JoinFiles(request, watcher);
            return outcome.verified ? "checked" : "unchecked";
        } catch (const Refusal& refusal) {
            EXPECT_FALSE(fs::exists(folder_.Path("out"))) << "refused before anything is written";
            return refusal.what();
        }
    };
    EXPECT_EQ(attempt(parts_), "Połączenie nie może zostać sprawdzone, więc nie zostało wykonane. Obok \"" + parts_[0] +
                                   "\" nie ma pliku sum kontrolnych \"" + folder_.Path("film.avi.sha256") +
                                   "\" (ani .sha1, .md5, .sfv).");
    // From here a checksum file exists, so the next refusal is due to the list alone: two of three
    // parts are turned away, and the full list then passes against the same file.
    folder_.Write("film.avi.sha256", ChecksumLine(Hex(DigestKind::Sha256, Joined({0, 1, 2})), "film.avi"));
    EXPECT_TRUE(attempt({parts_[0], parts_[1]})
                    .starts_with(
                        "Połączenie nie może zostać sprawdzone, więc nie zostało wykonane. Lista nie jest całą serią"));
    EXPECT_EQ(attempt(parts_), "checked");
}

}  // namespace
}  // namespace fragmetto
