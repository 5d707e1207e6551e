// Parts checked one by one: `fragmetto-cli verify` (its lines, verdict and exit status, writing
// nothing), the part lines of --checksum as sha256sum reads them, and the joins refused before
// writing: a damaged part, a checksum or recovery file given as a part.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "clirun.h"
#include "observers.h"

namespace {

namespace fs = std::filesystem;
using namespace clirun;

// film.avi split by fragmetto-cli into 3 parts of 100000 bytes with --checksum, in a folder of
// its own.
struct Split {
    Split() : bytes(RandomBytes(300000))
    {
        folder.Write("film.avi", bytes);
        const Result split = Cli({"split", "film.avi", "-n", "3", "--checksum"}, In(folder.path()));
        EXPECT_EQ(split.status, 0) << split.err;
        fs::remove(folder.Path("film.avi"));
    }
    void Flip(const std::string& name, std::size_t at) const
    {
        std::string part = TempFolder::Read(folder.Path(name));
        part[at] = static_cast<char>(part[at] ^ 1);
        TempFolder::WriteAt(folder.Path(name), part);
    }
    Result Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) const
    {
        Launch launch = In(folder.path());
        launch.environment = environment;
        return Cli(arguments, launch);
    }

    TempFolder folder;
    std::string bytes;
};

// The part lines are what `sha256sum -c --ignore-missing` reads: it checks the parts there are,
// and names the damaged one, while the joined file is not there.
TEST(PartLinesTest, Sha256sumChecksThePartsThereAre)
{
    const Split split;
    Launch sha256sum = In(split.folder.path());
    sha256sum.program = "/usr/bin/sha256sum";
    Result check = Cli({"-c", "--ignore-missing", "film.avi.sha256"}, sha256sum);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "film.avi.001: OK\nfilm.avi.002: OK\nfilm.avi.003: OK\n");

    split.Flip("film.avi.002", 99999);
    fs::remove(split.folder.Path("film.avi.003"));
    check = Cli({"-c", "--ignore-missing", "film.avi.sha256"}, sha256sum);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "film.avi.001: OK\nfilm.avi.002: FAILED\n");
}

struct VerifyCase {
    const char* name;
    std::function<void(const Split&)> damage;
    std::vector<std::string> arguments;  // after "verify"
    int status;
    const char* out;
    const char* err = "";
};

class VerifyCommandTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyCommandTest, PrintsEachPartAndTheVerdict)
{
    const VerifyCase& c = GetParam();
    const Split split;
    if (c.damage) c.damage(split);
    std::vector<std::string> arguments{"verify"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto before = Snapshot(split.folder.path());
    const Result result = split.Run(arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(Snapshot(split.folder.path()), before) << "verify writes nothing";
}

const auto kFlip2 = [](const Split& s) { s.Flip("film.avi.002", 0); };

INSTANTIATE_TEST_SUITE_P(
    Verify, VerifyCommandTest,
    ::testing::Values(
        VerifyCase{"AllGood",
                   {},
                   {"film.avi.001"},
                   0,
                   "film.avi.001: OK\nfilm.avi.002: OK\nfilm.avi.003: OK\n"
                   "Wszystkie części są zgodne: serię można połączyć.\n"},
        VerifyCase{"QuietWhenAllGood", {}, {"-q", "film.avi.001"}, 0, ""},
        VerifyCase{"DamagedAndMissing",
                   [](const Split& s) {
                       s.Flip("film.avi.002", 0);
                       fs::remove(s.folder.Path("film.avi.003"));
                   },
                   {"film.avi.001"},
                   1,
                   "film.avi.001: OK\nfilm.avi.002: DAMAGED\nfilm.avi.003: MISSING\n"
                   "Serii nie można połączyć w obecnym stanie: uszkodzone lub brakujące części: 2 z 3.\n"},
        VerifyCase{"QuietNamesOnlyTheBadParts",
                   kFlip2,
                   {"film.avi.001", "--quiet"},
                   1,
                   "film.avi.002: DAMAGED\n"
                   "Serii nie można połączyć w obecnym stanie: uszkodzone lub brakujące części: 1 z 3.\n"},
        VerifyCase{"ATruncatedPart",
                   [](const Split& s) { fs::resize_file(s.folder.Path("film.avi.003"), 5); },
                   {"film.avi.001"},
                   1,
                   "film.avi.001: OK\nfilm.avi.002: OK\nfilm.avi.003: DAMAGED\n"
                   "Serii nie można połączyć w obecnym stanie: uszkodzone lub brakujące części: 1 z 3.\n"},
        VerifyCase{"AListAsItIs",
                   {},
                   {"film.avi.003", "film.avi.002", "film.avi.004"},
                   1,
                   "film.avi.003: OK\nfilm.avi.002: OK\nfilm.avi.004: MISSING\n"
                   "Serii nie można połączyć w obecnym stanie: uszkodzone lub brakujące części: 1 z 3.\n"},
        VerifyCase{"NothingToCheckAgainst",
                   [](const Split& s) { fs::remove(s.folder.Path("film.avi.sha256")); },
                   {"film.avi.001"},
                   1,
                   "film.avi.001: NOT CHECKED\nfilm.avi.002: NOT CHECKED\nfilm.avi.003: NOT CHECKED\n"
                   "Nie wszystkie części można sprawdzić: 3 z 3 nie ma sumy kontrolnej.\n"},
        VerifyCase{"AnUnreadableChecksumFile",
                   [](const Split& s) {
                       fs::remove(s.folder.Path("film.avi.sha256"));
                       fs::create_directory(s.folder.Path("film.avi.sha256"));
                   },
                   {"film.avi.002"},
                   1,
                   "film.avi.002: NOT CHECKED\nNie wszystkie części można sprawdzić: 1 z 1 nie ma sumy kontrolnej.\n",
                   "fragmetto-cli: Plik sum kontrolnych \"film.avi.sha256\" nie jest zwykłym plikiem.\n"},
        VerifyCase{"NoFiles",
                   {},
                   {},
                   2,
                   "",
                   "fragmetto-cli: Brak plików do sprawdzenia.\nWięcej informacji: 'fragmetto-cli --help'.\n"},
        VerifyCase{"AnOptionOfAnotherCommand",
                   {},
                   {"film.avi.001", "-o", "x"},
                   2,
                   "",
                   "fragmetto-cli: Opcja \"-o\" nie dotyczy polecenia \"verify\".\n"
                   "Więcej informacji: 'fragmetto-cli --help'.\n"}),
    [](const ::testing::TestParamInfo<VerifyCase>& row) { return std::string(row.param.name); });

// The words of the states are the same in English; the verdict is in the user's language.
TEST(VerifyCommandLanguageTest, TheSameWordsInEnglish)
{
    const Split split;
    split.Flip("film.avi.001", 7);
    const Result result = split.Run({"verify", "film.avi.001"}, {"LC_ALL=", "LANG=en_US.UTF-8"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "film.avi.001: DAMAGED\nfilm.avi.002: OK\nfilm.avi.003: OK\n"
              "The series cannot be joined as it is: 1 of 3 parts are damaged or missing.\n");
}

// A join checks each part against its line before writing, and names the damaged one.
TEST(JoinRefusalTest, ADamagedPartIsNamedBeforeWriting)
{
    const Split split;
    split.Flip("film.avi.003", 100);
    const auto before = Snapshot(split.folder.path());
    const Result join = split.Run({"join", "film.avi.001"});
    EXPECT_EQ(join.status, 1);
    EXPECT_EQ(join.err,
              "fragmetto-cli: Części niezgodne z ich sumami kontrolnymi w pliku \"film.avi.sha256\": "
              "\"film.avi.003\". Połączenie nie zostało wykonane.\n");
    EXPECT_EQ(Snapshot(split.folder.path()), before);
}

// A join into standard output checks the parts too before its first byte goes out.
TEST(JoinRefusalTest, NothingGoesOutWhenAPartIsDamaged)
{
    const Split split;
    split.Flip("film.avi.002", 0);
    const Result join = split.Run({"join", "film.avi.001", "-o", "-"});
    EXPECT_EQ(join.status, 1);
    EXPECT_EQ(join.out, "");
    EXPECT_EQ(join.err,
              "fragmetto-cli: Części niezgodne z ich sumami kontrolnymi w pliku \"film.avi.sha256\": "
              "\"film.avi.002\". Połączenie nie zostało wykonane.\n");
}

// A split of standard input writes the part lines as a split of a file does, cut where its parts
// are.
TEST(PartLinesTest, AStreamSplitWritesThemToo)
{
    TempFolder folder;
    Launch launch = In(folder.path());
    launch.input = Input::Bytes;
    launch.bytes = RandomBytes(2500);
    const Result split = Cli({"split", "-", "-s", "1000", "--name", "s.bin", "--checksum"}, launch);
    ASSERT_EQ(split.status, 0) << split.err;
    const Result verify = Cli({"verify", "s.bin.001"}, In(folder.path()));
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.out,
              "s.bin.001: OK\ns.bin.002: OK\ns.bin.003: OK\nWszystkie części są zgodne: serię można połączyć.\n");
}

// A checksum or recovery file of the series given as a file to join is refused, and nothing is
// written.
TEST(JoinRefusalTest, ACompanionIsNotJoined)
{
    const Split split;
    split.folder.Write("film.avi.vol0+1.par2", "PAR2\0PKT");
    for (const char* companion : {"film.avi.sha256", "film.avi.vol0+1.par2"}) {
        const auto before = Snapshot(split.folder.path());
        const Result join =
            split.Run({"join", "film.avi.001", "film.avi.002", "film.avi.003", companion, "-o", "joined"});
        EXPECT_EQ(join.status, 1) << companion;
        EXPECT_EQ(join.err, std::string("fragmetto-cli: Plik \"") + companion +
                                "\" nie jest częścią, lecz plikiem sum kontrolnych albo plikiem naprawczym serii "
                                "\"film.avi\". Usuń go z listy plików do połączenia.\n");
        EXPECT_EQ(Snapshot(split.folder.path()), before);
    }
}

}  // namespace
