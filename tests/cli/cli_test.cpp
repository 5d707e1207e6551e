// fragmetto-cli run as a script runs it: its outputs against the core's split with the plan the
// splitting tab computes, its failures and wrong usages with their status, message and untouched
// files, interruptions, the checksum file, the plan it prints and its progress line. (Sizes,
// options, streams and what a run prints have their own files: sizes_test, options_test,
// streams_test, output_test.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fragmetto/bytesize.h>
#include <fragmetto/checksum.h>
#include <fragmetto/file.h>
#include <fragmetto/outputs.h>
#include <fragmetto/partnames.h>
#include <fragmetto/plan.h>
#include <fragmetto/runs.h>
#include <fragmetto/sizes.h>
#include <fragmetto/version.h>

#include "clirun.h"
#include "observers.h"
#include "otherrun.h"

namespace {

namespace fs = std::filesystem;
using namespace fragmetto;
using namespace clirun;

// --- Plans: the parts are those the window writes, and they join back ------------------------------

struct PlanCase {
    const char* name;
    std::size_t fileSize;
    std::vector<std::string> plan;  // the command line's plan: "-n", "3" or "-s", "1.5KB"
    // The same plan entered on the splitting tab: a count, or a size number and its unit.
    std::optional<int> tabCount;
    double tabSize;
    int tabUnit;
    int parts;  // the number of parts expected
};

// The plan of the splitting tab, with the arithmetic its PlanByCount and PlanBySize use.
SplitRequest TabPlan(const PlanCase& c, const std::string& source, const std::string& folder)
{
    const auto size = static_cast<ByteCount>(c.fileSize);
    if (c.tabCount) return {source, folder, *c.tabCount, PartSizeForCount(size, *c.tabCount)};
    const SizePlan plan = PlanForSize(size, c.tabSize, c.tabUnit);
    if (plan.tooManyParts) return {source, folder, kMaxParts, PartSizeForCount(size, kMaxParts)};
    return {source, folder, plan.count, plan.partSize};
}

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, PartsAreTheWindowsAndJoinBackIntoTheFile)
{
    const PlanCase& c = GetParam();
    std::optional<TempFolder> held;
    if (c.parts > 100)
        MakeInMemory(held);
    else
        held.emplace();
    const TempFolder& folder = *held;
    const std::string bytes = RandomBytes(c.fileSize);
    const std::string source = folder.Write("film.avi", bytes);
    fs::create_directory(folder.Path("cli"));
    fs::create_directory(folder.Path("tab"));

    std::vector<std::string> arguments{"split", source, "-d", folder.Path("cli"), "-q"};
    arguments.insert(arguments.end(), c.plan.begin(), c.plan.end());
    const Result split = Cli(arguments);
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.err, "") << "quiet: no completion text";

    Silent observer;
    SplitFile(TabPlan(c, source, folder.Path("tab/")), observer);
    const auto parts = Snapshot(folder.Path("cli"));
    EXPECT_EQ(parts.size(), static_cast<std::size_t>(c.parts));
    EXPECT_TRUE(parts == Snapshot(folder.Path("tab"))) << "the parts differ from the window's";

    const Result join = Cli({"join", folder.Path("cli/film.avi.001"), "-q"});
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_TRUE(TempFolder::Read(folder.Path("cli/film.avi")) == bytes) << "the joined file differs";
}

INSTANTIATE_TEST_SUITE_P(
    Split, PlanTest,
    ::testing::Values(PlanCase{"OnePart", 5000, {"-n", "1"}, 1, 0, 0, 1},
                      PlanCase{"ThreePartsOfTenBytes", 10, {"-n", "3"}, 3, 0, 0, 3},
                      PlanCase{"SixPartsOfTenBytesTheLastEmpty", 10, {"-n", "6"}, 6, 0, 0, 6},
                      PlanCase{"ManyChunksPerPart", 9 << 20, {"--count", "2"}, 2, 0, 0, 2},
                      // The command line's units: K is the tab's KB (1024 B), KB is 1000 B.
                      PlanCase{"KibibyteParts", 10000, {"-s", "1K"}, std::nullopt, 1, 1, 10},
                      PlanCase{"KilobyteParts", 10000, {"-s", "1KB"}, std::nullopt, 1000, 0, 10},
                      PlanCase{"LowerCaseLetterAndADecimal", 10000, {"--size=1.5k"}, std::nullopt, 1.5, 1, 7},
                      PlanCase{"BareNumberIsBytes", 300000, {"-s", "100000"}, std::nullopt, 100000, 0, 3},
                      PlanCase{"TruncatedToWholeBytes", 10000, {"-s", "0.001M"}, std::nullopt, 0.001, 2, 10},
                      PlanCase{"LargerThanTheFileIsOnePart", 1000, {"-s", "5KB"}, std::nullopt, 5, 1, 1},
                      PlanCase{"Exactly999PartsOfTheSizeAsked", 999000, {"-s", "1000B"}, std::nullopt, 1000, 0, 999}),
    [](const ::testing::TestParamInfo<PlanCase>& row) { return std::string(row.param.name); });

// A first part alone stands for its series; files given with -o are joined as given, in order.
TEST(JoinTest, TheFirstPartFindsItsSeriesAndFilesAreJoinedInTheOrderGiven)
{
    TempFolder folder;
    for (int number = 1; number <= 12; ++number)
        folder.Write("x.bin" + PartSuffix(number), "<" + std::to_string(number) + ">");
    const Result series = Cli({"join", folder.Path("x.bin.001")});
    ASSERT_EQ(series.status, 0) << series.err;
    EXPECT_EQ(series.err, "") << "silent on success in a script";
    EXPECT_EQ(TempFolder::Read(folder.Path("x.bin")), "<1><2><3><4><5><6><7><8><9><10><11><12>");

    // Relative names, from the series' own folder; options among the files, and after "--" a
    // name that looks like one.
    folder.Write("-o", "<-o>");
    const Result given = Cli({"join", "x.bin.003", "-o", "out", "--", "-o", "x.bin.001"}, In(folder.path()));
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(TempFolder::Read(folder.Path("out")), "<3><-o><1>");

    // One file that is no first part: joined alone, under the name the joining tab suggests.
    const Result single = Cli({"join", folder.Path("x.bin.002"), "-q"});
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(TempFolder::Read(folder.Path("x.bin_all.002")), "<2>");
}

// --- Failures and wrong usage: status, message, and nothing changed ---------------------------------

struct FailureCase {
    const char* name;
    // Arranges the folder (which holds film.avi, its old part film.avi.001 and out) and gives the arguments.
    std::function<std::vector<std::string>(TempFolder&)> arrange;
    int status;
    // The whole first message line(s) expected on standard error, after "fragmetto-cli: ".
    std::function<std::string(TempFolder&)> message;
};

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, SaysWhyAndChangesNothing)
{
    const FailureCase& c = GetParam();
    TempFolder folder;
    folder.Write("film.avi", RandomBytes(3000));
    folder.Write("film.avi.001", "old part");
    folder.Write("out", "old output");
    const std::vector<std::string> arguments = c.arrange(folder);
    const auto before = Snapshot(folder.path());

    const Result result = Cli(arguments, In(folder.path()));
    EXPECT_EQ(result.status, c.status);
    const std::string expected = "fragmetto-cli: " + c.message(folder) + "\n";
    EXPECT_EQ(result.err.substr(0, expected.size()), expected) << result.err;
    // A wrong usage is one line, and one line pointing to --help.
    EXPECT_EQ(result.err, c.status == 2 ? expected + kTryHelp : expected);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Snapshot(folder.path()), before);
}

using Args = std::vector<std::string>;
std::string NotASize(const std::string& size)
{
    return "Rozmiar części \"" + size +
           "\" nie jest liczbą z jednostką K, M, G, T, KiB, MiB, GiB, TiB, kB, KB, MB, GB, TB albo B (lub bez "
           "jednostki).";
}
auto Text(std::string text)
{
    return [text](TempFolder&) { return text; };
}
auto Fixed(Args arguments)
{
    return [arguments](TempFolder&) { return arguments; };
}

// The checksum file of a series whose joined file is not what it says.
Args SeriesWithAWrongChecksum(TempFolder& f)
{
    f.Write("s.001", "abc");
    f.Write("s.002", "def");
    f.Write("s.sha256",
            ChecksumLine(HashFile(SourceFile(f.Write("other", "abcdeX")).fd(), "other", DigestKind::Sha256), "s"));
    return {"join", "s.001"};
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTest,
    ::testing::Values(
        FailureCase{"MissingFile", Fixed({"split", "nope", "-n", "2"}), 1,
                    Text("Nie można otworzyć pliku \"nope\". No such file or directory.")},
        // The command line names the file on one line (the window's box keeps its two lines).
        FailureCase{"EmptyFile", [](TempFolder& f) { f.Write("empty", ""); return Args{"split", "empty", "-n", "2"}; }, 1,
                    Text("Plik \"empty\" jest pusty: nie ma czego dzielić.")},
        FailureCase{"EmptyFilePlanned", [](TempFolder& f) { f.Write("empty", ""); return Args{"plan", "empty", "-n", "2"}; }, 1,
                    Text("Plik \"empty\" jest pusty: nie ma czego dzielić.")},
        FailureCase{"AFifoToSplit", [](TempFolder& f) { ::mkfifo(f.Path("fifo").c_str(), 0600); return Args{"split", "fifo", "-n", "2"}; },
                    1, Text("Plik \"fifo\" nie jest zwykłym plikiem.")},
        FailureCase{"AFolderToSplit", [](TempFolder& f) { fs::create_directory(f.Path("dir")); return Args{"split", "dir", "-n", "2"}; },
                    1, Text("Nie można otworzyć pliku \"dir\". Is a directory.")},
        // A folder that is not there is named as such, not by the first file that cannot be made.
        FailureCase{"SplitIntoAMissingFolder", Fixed({"split", "film.avi", "-n", "2", "-d", "nowhere"}), 1,
                    Text("Katalog \"nowhere/\" nie istnieje: utwórz go albo wybierz inny.")},
        FailureCase{"SplitIntoAMissingFolderBySize", Fixed({"split", "film.avi", "-s", "fit", "-d", "no/where/"}), 1,
                    Text("Katalog \"no/where/\" nie istnieje: utwórz go albo wybierz inny.")},
        FailureCase{"SplitStandardInputIntoAMissingFolder", Fixed({"split", "-", "-s", "1K", "--name", "x", "-d", "nowhere"}), 1,
                    Text("Katalog \"nowhere/\" nie istnieje: utwórz go albo wybierz inny.")},
        FailureCase{"JoinIntoAMissingFolder", Fixed({"join", "film.avi", "out", "-o", "nowhere/joined"}), 1,
                    Text("Katalog \"nowhere/\" nie istnieje: utwórz go albo wybierz inny.")},
        FailureCase{"AFolderAsJoinOutput",
                    [](TempFolder& f) { fs::create_directory(f.Path("dir")); return Args{"join", "film.avi.001", "-o", "dir"}; }, 1,
                    Text("Nie można utworzyć pliku \"dir\". Is a directory.")},
        FailureCase{"OutputIsAnInput", Fixed({"join", "film.avi", "out", "-o", "out"}), 1,
                    Text("Plik wyjściowy \"out\" jest jednym z plików do połączenia (\"out\").\nWybierz inną nazwę pliku wyjściowego.")},
        FailureCase{"OutputIsAnInputThroughALink",
                    [](TempFolder& f) { fs::create_symlink("out", f.Path("link")); return Args{"join", "film.avi", "out", "-o", "link"}; }, 1,
                    Text("Plik wyjściowy \"link\" jest jednym z plików do połączenia (\"out\").\nWybierz inną nazwę pliku wyjściowego.")},
        // Refused for what it is, not for the free space of /proc.
        FailureCase{"AnOutputThroughADescriptor", Fixed({"join", "film.avi", "-o", "/proc/self/fd/1"}), 1,
                    Text("Ścieżka \"/proc/self/fd/1\" prowadzi do deskryptora pliku procesu (jak /dev/stdin lub "
                         "/dev/stdout), a nie do pliku w katalogu. Nic nie zostało zapisane.")},
        FailureCase{"AFifoToJoin", [](TempFolder& f) { ::mkfifo(f.Path("fifo").c_str(), 0600); return Args{"join", "film.avi", "fifo", "-o", "new"}; },
                    1, Text("Plik \"fifo\" nie jest zwykłym plikiem.")},
        FailureCase{"AGapInTheSeries",
                    [](TempFolder& f) {
                        for (const char* part : {"x.001", "x.002", "x.004"}) f.Write(part, part);
                        return Args{"join", "x.001"};
                    },
                    1, Text("Brakuje części \"x.003\". Lista kończy się na poprzedniej części.")},
        FailureCase{"AChecksumMismatchLeavesNoOutput", SeriesWithAWrongChecksum, 1,
                    Text(ChecksumMismatchText(DigestKind::Sha256, "s", "s.sha256"))},
        // Wrong usage.
        FailureCase{"NoCommand", Fixed({}), 2, Text("Brak polecenia (split, join albo plan).")},
        FailureCase{"UnknownCommand", Fixed({"cut", "film.avi"}), 2, Text("Nieznane polecenie \"cut\" (split, join albo plan).")},
        FailureCase{"UnknownOption", Fixed({"split", "film.avi", "-n", "2", "-x"}), 2, Text("Nieznana opcja \"-x\".")},
        FailureCase{"UnknownLongOption", Fixed({"split", "film.avi", "--parts=2"}), 2, Text("Nieznana opcja \"--parts=2\".")},
        FailureCase{"CountZero", Fixed({"split", "film.avi", "-n", "0"}), 2,
                    Text("Ilość części \"0\" nie jest liczbą całkowitą od 1 do 999.")},
        FailureCase{"CountAbove999", Fixed({"split", "film.avi", "-n1000"}), 2,
                    Text("Ilość części \"1000\" nie jest liczbą całkowitą od 1 do 999.")},
        FailureCase{"CountNotANumber", Fixed({"plan", "film.avi", "-n", "trzy"}), 2,
                    Text("Ilość części \"trzy\" nie jest liczbą całkowitą od 1 do 999.")},
        FailureCase{"SizeNotANumber", Fixed({"split", "film.avi", "-s", "duży"}), 2, Text(NotASize("duży"))},
        FailureCase{"SizeWithAnUnknownUnit", Fixed({"split", "film.avi", "-s", "1PB"}), 2, Text(NotASize("1PB"))},
        FailureCase{"SizeGrouped", Fixed({"split", "film.avi", "-s", "1 000"}), 2, Text(NotASize("1 000"))},
        FailureCase{"SizeZero", Fixed({"split", "film.avi", "-s", "0MB"}), 2, Text("Rozmiar części \"0MB\" musi być większy od zera.")},
        FailureCase{"SizeNegative", Fixed({"split", "film.avi", "-s", "-3"}), 2, Text("Rozmiar części \"-3\" musi być większy od zera.")},
        FailureCase{"SizeBelowOneByte", Fixed({"split", "film.avi", "-s", "0.5"}), 2, Text("Rozmiar części \"0.5\" jest mniejszy niż 1 B.")},
        // A size is a maximum: one that needs more than 999 parts names the smallest that fits.
        FailureCase{"SizeNeedsMoreThan999Parts", Fixed({"split", "film.avi", "-s", "1B"}), 2,
                    Text("Rozmiar części \"1B\" (1 B) dałby 3000 części, a może ich być najwyżej 999: najmniejszy rozmiar "
                         "na 999 części to 4 B (-s 4).")},
        FailureCase{"SizeNeedsMoreThan999PartsPlanned", Fixed({"plan", "film.avi", "-s", "3"}), 2,
                    Text("Rozmiar części \"3\" (3 B) dałby 1000 części, a może ich być najwyżej 999: najmniejszy rozmiar "
                         "na 999 części to 4 B (-s 4).")},
        FailureCase{"MorePartsThanBytes", [](TempFolder& f) { f.Write("small", "0123456789"); return Args{"split", "small", "-n", "11"}; },
                    2, Text("Ilość części 11 jest większa niż rozmiar pliku \"small\" (10 B): każda część musi mieć co najmniej 1 B.")},
        FailureCase{"CountAndSize", Fixed({"split", "film.avi", "-n", "2", "-s", "1KB"}), 2,
                    Text("Podaj ilość części (-n) albo ich rozmiar (-s), nie oba.")},
        FailureCase{"CountAndSizeAsSplitSpellsIt", Fixed({"split", "film.avi", "-n", "2", "-b", "1KB"}), 2,
                    Text("Podaj ilość części (-n) albo ich rozmiar (-s), nie oba.")},
        FailureCase{"SplitSpellingOfSizeOnAJoin", Fixed({"join", "film.avi.001", "-b", "1K"}), 2,
                    Text("Opcja \"-b\" nie dotyczy polecenia \"join\".")},
        FailureCase{"NeitherCountNorSize", Fixed({"split", "film.avi"}), 2, Text("Podaj ilość części (-n) albo ich rozmiar (-s).")},
        FailureCase{"NoFileToSplit", Fixed({"split", "-n", "2"}), 2, Text("Brak pliku do podzielenia.")},
        FailureCase{"TwoFilesToSplit", Fixed({"split", "film.avi", "out", "-n", "2"}), 2, Text("Podaj jeden plik do podzielenia.")},
        FailureCase{"AValueMissing", Fixed({"split", "film.avi", "-n"}), 2, Text("Opcja \"-n\" wymaga wartości.")},
        FailureCase{"SeveralFilesWithoutOutput", Fixed({"join", "film.avi", "out"}), 2,
                    Text("Przy kilku plikach do połączenia podaj plik wyjściowy (-o).")},
        FailureCase{"NoFileToJoin", Fixed({"join", "-o", "x"}), 2, Text("Brak plików do połączenia.")},
        FailureCase{"OutputOnASplit", Fixed({"split", "film.avi", "-n", "2", "-o", "x"}), 2,
                    Text("Opcja \"-o\" nie dotyczy polecenia \"split\".")},
        FailureCase{"ChecksumOnAJoin", Fixed({"join", "film.avi.001", "--checksum"}), 2,
                    Text("Opcja \"--checksum\" nie dotyczy polecenia \"join\".")},
        FailureCase{"JsonOnASplit", Fixed({"split", "film.avi", "-n", "2", "--json"}), 2,
                    Text("Opcja \"--json\" nie dotyczy polecenia \"split\".")}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// The free-space guard: a small tmpfs, where the machine lets the test mount one.
TEST(FreeSpaceTest, TooLittleRoomIsSaidAndNothingIsWritten)
{
    TempFolder mountPoint, folder;
    if (::mount("fragmetto-cli-test", mountPoint.path().c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const std::string source = folder.Write("big", RandomBytes(400000));
    TempFolder::WriteAt(mountPoint.Path("big.001"), "an old part");
    const auto before = Snapshot(mountPoint.path());
    const std::string free = BinarySizeText(*FreeSpace(mountPoint.path()), ".");
    const std::string target = mountPoint.path();  // ends with "/"

    // One line naming the folder, in the command line's units, saying what to do.
    const Result split = Cli({"split", source, "-n", "2", "-d", mountPoint.path()});
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(split.err, "fragmetto-cli: W katalogu \"" + target + "\" jest " + free +
                             " wolnego dla użytkownika miejsca, a do podzielenia pliku potrzeba 390.63 KiB: zwolnij "
                             "miejsce albo wybierz inny katalog (-d).\n");
    const Result join = Cli({"join", source, "-o", mountPoint.Path("joined")});
    EXPECT_EQ(join.status, 1);
    EXPECT_EQ(join.err, "fragmetto-cli: W katalogu \"" + target + "\" jest " + free +
                            " wolnego dla użytkownika miejsca, a połączony plik potrzebuje 390.63 KiB: zwolnij miejsce "
                            "albo wybierz inny plik wyjściowy (-o).\n");
    EXPECT_EQ(Snapshot(mountPoint.path()), before);
    ::umount(mountPoint.path().c_str());
}

// `plan` is refused as `split` would be, with the same words and status, and neither writes:
// both ask the core for the same prepared run.
TEST(PlanAgreesWithSplitTest, OnEveryRefusal)
{
    TempFolder folder;
    const std::string small = folder.Write("film.avi", "0123456789");
    const std::string large = folder.Write("large.bin", std::string(3000, 'x'));
    struct Case {
        const char* name;
        const std::string& source;
        Args options;
        int status;
    };
    for (const Case& c :
         {Case{"a folder through descriptors", small, {"-n", "2", "-d", "/proc/self/fd/"}, 1},
          Case{"a missing folder", small, {"-n", "2", "-d", folder.Path("gone/")}, 1},
          Case{"fit where no limit is", small, {"-s", "fit"}, 1}, Case{"more parts than bytes", small, {"-n", "11"}, 2},
          Case{"more than 999 parts", large, {"-s", "1B"}, 2}}) {
        Args plan{"plan", c.source}, split{"split", c.source};
        plan.insert(plan.end(), c.options.begin(), c.options.end());
        split.insert(split.end(), c.options.begin(), c.options.end());
        const auto before = Snapshot(folder.path());
        const Result planned = Cli(plan);
        const Result refused = Cli(split);
        EXPECT_EQ(planned.status, c.status) << c.name << ": " << planned.err;
        EXPECT_EQ(refused.status, c.status) << c.name << ": " << refused.err;
        EXPECT_NE(planned.err, "") << c.name;
        EXPECT_EQ(planned.err, refused.err) << c.name;
        EXPECT_EQ(planned.out, "") << c.name;
        EXPECT_EQ(Snapshot(folder.path()), before) << c.name;
    }
}

// The free-space guard refuses a plan as it refuses the split (a small tmpfs, where the machine
// lets the test mount one).
TEST(PlanAgreesWithSplitTest, OnTooLittleRoom)
{
    TempFolder mountPoint, folder;
    if (::mount("fragmetto-cli-test", mountPoint.path().c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const std::string source = folder.Write("big", RandomBytes(400000));
    const Result plan = Cli({"plan", source, "-n", "2", "-d", mountPoint.path()});
    const Result split = Cli({"split", source, "-n", "2", "-d", mountPoint.path()});
    ::umount(mountPoint.path().c_str());
    EXPECT_EQ(plan.status, 1);
    EXPECT_EQ(split.status, 1);
    EXPECT_NE(plan.err.find("a do podzielenia pliku potrzeba 390.63 KiB"), std::string::npos) << plan.err;
    EXPECT_EQ(plan.err, split.err);
    EXPECT_EQ(plan.out, "");
}

// --- Interrupted runs -----------------------------------------------------------------------------

struct InterruptCase {
    const char* name;
    Args arguments;
    int signal;
    int status;
    const char* message;
};

class InterruptTest : public ::testing::TestWithParam<InterruptCase> {};

// A signal in the middle of a run stops it: every earlier file keeps its bytes, nothing new is left.
TEST_P(InterruptTest, LeavesEverythingAsItWas)
{
    const InterruptCase& c = GetParam();
    TempFolder folder;
    folder.Write("big", RandomBytes(2 << 20));
    folder.Write("big.001", "old part 1");
    folder.Write("big.004", "old part 4");
    folder.Write("big.sha256", "old sum");
    for (int number = 1; number <= 3; ++number)
        folder.Write("j" + PartSuffix(number), RandomBytes(700000, static_cast<unsigned>(number)));
    folder.Write("j", "an earlier join");
    const auto before = Snapshot(folder.path());

    Launch launch = Slowly(40);
    launch.folder = folder.path();
    Process run(c.arguments, launch);
    ASSERT_TRUE(WaitForTemporaryOutput(folder.path())) << "the run wrote nothing";
    run.Signal(c.signal);
    const Result result = run.Finish();

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, std::string("fragmetto-cli: ") + c.message + "\n");
    EXPECT_EQ(Snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptTest,
    ::testing::Values(
        InterruptCase{
            "SplitByCtrlC", {"split", "big", "-n", "3", "--checksum"}, SIGINT, 130, "Przerwano dzielenie plików"},
        InterruptCase{"JoinByCtrlC", {"join", "j.001"}, SIGINT, 130, "Przerwano łączenie plików"},
        InterruptCase{
            "SplitByTerm", {"split", "big", "-s", "512KB", "-q"}, SIGTERM, 143, "Przerwano dzielenie plików"}),
    [](const ::testing::TestParamInfo<InterruptCase>& row) { return std::string(row.param.name); });

// --- What a completed run says -----------------------------------------------------------------------

// The checksum file of --checksum is what sha256sum -c reads, and the join checks itself against it.
TEST(ChecksumTest, Sha256sumAcceptsWhatASplitWrites)
{
    TempFolder folder;
    const std::string bytes = RandomBytes(300000);
    const std::string source = folder.Write("film.avi", bytes);
    fs::create_directory(folder.Path("parts"));
    const Result split = Cli({"split", source, "-n", "4", "-d", folder.Path("parts"), "--checksum"});
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.err, "");

    const Result join = Cli({"join", "film.avi.001", "--verbose"}, In(folder.Path("parts")));
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_EQ(join.err, "Utworzono \"film.avi\".\nZakończono łączenie plików\nSuma kontrolna SHA-256 zgodna.\n");

    Launch sha256sum = In(folder.Path("parts"));
    sha256sum.program = "/usr/bin/sha256sum";
    const Result check = Cli({"-c", "film.avi.sha256"}, sha256sum);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "film.avi: OK\nfilm.avi.001: OK\nfilm.avi.002: OK\nfilm.avi.003: OK\nfilm.avi.004: OK\n");
}

// Off a terminal a completed run says nothing but the notes a script must see: the old parts it
// removed, also when quiet.
TEST(MessagesTest, SilentOffATerminalButForTheNotesAScriptMustSee)
{
    TempFolder folder;
    const std::string source = folder.Write("x", RandomBytes(5000));
    for (int number = 1; number <= 5; ++number) folder.Write("x" + PartSuffix(number), "old");
    Result result = Cli({"split", source, "-n", "3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "fragmetto-cli: Usunięto stare części od \"" + folder.Path("x.004") + "\" do \"" +
                              folder.Path("x.005") + "\".\n");
    result = Cli({"split", source, "-n", "2", "-q"});
    EXPECT_EQ(result.err, "fragmetto-cli: Usunięto starą część \"" + folder.Path("x.003") + "\".\n");
    result = Cli({"-q", "split", source, "-n", "4"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    result = Cli({"join", "-q", folder.Path("x.001"), "-o", folder.Path("y")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(TempFolder::Read(folder.Path("y")), TempFolder::Read(source));
}

// A checksum file that cannot check the join: the join goes ahead unchecked, and says so even when
// quiet, since a script that counted on the check must learn that it did not happen.
TEST(MessagesTest, AChecksumFileThatCannotServeIsSaidEvenWhenQuiet)
{
    TempFolder folder;
    folder.Write("s.001", "abc");
    folder.Write("s.002", "def");
    folder.Write("s.md5", ChecksumLine(std::string(32, '0'), "another file"));
    const std::string problem =
        "Nie sprawdzono sumy kontrolnej. Plik sum kontrolnych \"s.md5\" nie zawiera sumy pliku \"s\".";
    Result result = Cli({"join", "s.001", "-v"}, In(folder.path()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "Utworzono \"s\".\nZakończono łączenie plików\n" + problem + "\n");
    EXPECT_EQ(TempFolder::Read(folder.Path("s")), "abcdef");
    result = Cli({"join", "s.001", "-q", "-o", "t"}, In(folder.path()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "fragmetto-cli: " + problem + "\n");
    EXPECT_EQ(TempFolder::Read(folder.Path("t")), "abcdef");
}

// A split killed (SIGKILL) in a child process at `point` of its commit (outputs.h's seam), or at
// `bytes` copied when `point` is 0.
void KillASplit(const std::string& source, const std::string& folder, int point, std::int64_t bytes = 0)
{
    const pid_t child = ::fork();
    if (child == 0) {
        CommitSeam seam;
        seam.stopAfter = point;
        seam.kill = true;
        SetCommitSeamForTesting(seam);
        Recorder recorder;
        recorder.onChunk = [&] {
            if (point == 0 && recorder.total > bytes) ::raise(SIGKILL);
        };
        try {
            SplitFile({source, folder, 3, 2000}, recorder, CopyOptions{true, 1000});
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// What a killed run left is put right by the next command first: a commit cut short is finished
// and said even when quiet (a script must know that the files changed), and --verbose lists the
// temporaries removed.
TEST(MessagesTest, WhatAKilledRunLeftIsPutRightAndSaid)
{
    TempFolder folder;
    const std::string bytes = RandomBytes(5000);
    const std::string source = folder.Write("x", bytes);
    for (int number = 1; number <= 3; ++number) folder.Write("x" + PartSuffix(number), "old");
    // Killed once parts 1 and 2 are in place (the points: the journal's commit, then each step).
    KillASplit(source, folder.path(), 3);
    Result result = Cli({"join", "x.001", "-o", "y", "-q"}, In(folder.path()));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "fragmetto-cli: Dokończono przerwane wcześniej zapisywanie plików: \"x.001\", \"x.002\", \"x.003\".\n");
    EXPECT_EQ(TempFolder::Read(folder.Path("y")), bytes);
    EXPECT_TRUE(HiddenNames(folder.path()).empty());

    // Refused once it has put things right (its output is held by another run): said first all
    // the same, the files have changed.
    KillASplit(source, folder.path(), 3);
    {
        OtherRun other([&](RunLocks& locks) { locks.HoldForWriting(folder.Path("z")); });
        ASSERT_TRUE(other.held());
        result = Cli({"join", "x.001", "-o", "z", "-q"}, In(folder.path()));
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "fragmetto-cli: Dokończono przerwane wcześniej zapisywanie plików: \"x.001\", \"x.002\", \"x.003\".\n"
              "fragmetto-cli: Plik \"z\" jest właśnie używany przez inne okno lub polecenie programu Fragmetto.\n");
    EXPECT_EQ(TempFolder::Read(folder.Path("x.001")) + TempFolder::Read(folder.Path("x.002")) +
                  TempFolder::Read(folder.Path("x.003")),
              bytes);

    // Killed while it copies: its temporaries (as many as it had begun: parts are written side
    // by side) are removed, and listed.
    KillASplit(source, folder.path(), 0, 2500);
    std::vector<std::string> left;
    std::string listed;
    for (const std::string& name : HiddenNames(folder.path())) {
        if (name.find("journal") != std::string::npos) continue;
        left.push_back(name);
        listed += "Usunięto plik tymczasowy przerwanego uruchomienia \"" + name + "\".\n";
    }
    ASSERT_FALSE(left.empty());
    result = Cli({"split", "x", "-n", "3", "-v"}, In(folder.path()));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.substr(0, result.err.find("Zastąpiono")), listed);
    EXPECT_TRUE(HiddenNames(folder.path()).empty());
}

// On a terminal, one line redrawn with the percentage, the speed and the time left, then ended.
TEST(MessagesTest, ProgressLineOnATerminal)
{
    TempFolder folder;
    const std::string source = folder.Write("x", RandomBytes(2 << 20));
    Launch launch = Slowly(45);
    launch.terminal = true;
    const Result result = Cli({"split", source, "-n", "2"}, launch);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& shown = result.err;
    EXPECT_EQ(shown.find('\r'), 0u) << shown;
    EXPECT_NE(shown.find("%  ·  "), std::string::npos) << shown;
    EXPECT_NE(shown.find("/s  ·  zostało "), std::string::npos) << "no speed and time left: " << shown;
    // The speed is a binary value, named as one.
    for (const char* decimal : {"KB/s", "MB/s", "GB/s"}) EXPECT_EQ(shown.find(decimal), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r100%"), std::string::npos) << shown;
    // The line is ended before the completion text (a terminal shows a line feed as CR LF).
    EXPECT_NE(shown.find("\r\nZakończono dzielenie plików\r\n"), std::string::npos) << shown;
}

TEST(MessagesTest, HelpAndVersion)
{
    const Result version = Cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "fragmetto-cli " FRAGMETTO_VERSION "\n");
    for (const Args& arguments : {Args{"--help"}, Args{"split", "-h"}, Args{"nonsense", "--help"}}) {
        const Result help = Cli(arguments);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Użycie: fragmetto-cli split PLIK", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("130"), std::string::npos) << "the exit codes";
        EXPECT_EQ(help.err, "");
    }
}

// --- plan -------------------------------------------------------------------------------------------

struct PrintedPlanCase {
    const char* name;
    ByteCount fileSize;
    Args plan;
    const char* out;
    const char* err;
};

class PrintedPlanTest : public ::testing::TestWithParam<PrintedPlanCase> {};

TEST_P(PrintedPlanTest, PrintsTheNumbersAndWritesNothing)
{
    const PrintedPlanCase& c = GetParam();
    TempFolder folder;
    const std::string source = folder.Write("film.avi", "");
    fs::resize_file(source, static_cast<std::uintmax_t>(c.fileSize));  // sparse: only its size is read
    Args arguments{"plan", source};
    arguments.insert(arguments.end(), c.plan.begin(), c.plan.end());
    const Result result = Cli(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "a file was written";
    EXPECT_EQ(fs::file_size(source), static_cast<std::uintmax_t>(c.fileSize));
}

INSTANTIATE_TEST_SUITE_P(
    Plan, PrintedPlanTest,
    ::testing::Values(
        PrintedPlanCase{"ByCount",
                        10,
                        {"-n", "3"},
                        "Rozmiar : 10 B\nIlość plików : 3\nRozmiar części : 4 B\nOstatnia część : 2 B\n",
                        ""},
        PrintedPlanCase{"ByCountTheLastPartEmpty",
                        10,
                        {"-n", "6"},
                        "Rozmiar : 10 B\nIlość plików : 6\nRozmiar części : 2 B\nOstatnia część : 0 B\n",
                        ""},
        PrintedPlanCase{
            "ALargeFileByCount",
            3000000000,
            {"-n", "3"},
            "Rozmiar : 3000000000 B (2.79 GiB)\nIlość plików : 3\nRozmiar części : 1000000000 B (953.67 MiB)\n"
            "Ostatnia część : 1000000000 B (953.67 MiB)\n",
            ""},
        PrintedPlanCase{"BySizeInPowersOf1024",
                        10000,
                        {"-s", "1K"},
                        "Rozmiar : 10000 B (9.77 KiB)\n"
                        "Ilość plików : 10\n"
                        "Rozmiar części : 1024 B (1.00 KiB)\n"
                        "Ostatnia część : 784 B\n",
                        ""},
        PrintedPlanCase{
            "BySizeInPowersOf1000",
            10000,
            {"-s", "1KB"},
            "Rozmiar : 10000 B (9.77 KiB)\nIlość plików : 10\nRozmiar części : 1000 B\nOstatnia część : 1000 B\n",
            ""},
        PrintedPlanCase{
            "ADvdOf4Point7GB",
            10000000000,
            {"-s", "4.7GB"},
            "Rozmiar : 10000000000 B (9.31 GiB)\nIlość plików : 3\nRozmiar części : 4700000000 B (4.38 GiB)\n"
            "Ostatnia część : 600000000 B (572.20 MiB)\n",
            ""},
        PrintedPlanCase{"TheSmallestSizeThatFitsIn999Parts",
                        5000,
                        {"-s", "6"},
                        "Rozmiar : 5000 B (4.88 KiB)\nIlość plików : 834\nRozmiar części : 6 B\nOstatnia część : 2 B\n",
                        ""}),
    [](const ::testing::TestParamInfo<PrintedPlanCase>& row) { return std::string(row.param.name); });

}  // namespace
