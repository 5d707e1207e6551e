/*
 * Checks the texts shown around a split or a join and the tests made on its paths, sizes and
 * parts. Several of the checks return an optional text: no value means the run may go on, and a
 * value is the message to show. RunKind decides the wording, and also whether a target is taken as
 * a folder for a split or as a file for a join. The inputs are real files, folders, links and a
 * FIFO in a temporary folder, so the answers come from the file system.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fragmetto/bytesize.h>
#include <fragmetto/checks.h>
#include <fragmetto/messages.h>

#include "tempfolder.h"

namespace fragmetto {
namespace {

TEST(RunTextsTest, DoneStoppedAndTheQuestionByKind)
{
    EXPECT_EQ(RunDoneText(RunKind::Split), "Zakończono dzielenie plików");
    EXPECT_EQ(RunDoneText(RunKind::Join), "Zakończono łączenie plików");
    EXPECT_EQ(RunStoppedText(RunKind::Split), "Przerwano dzielenie plików");
    EXPECT_EQ(RunStoppedText(RunKind::Join), "Przerwano łączenie plików");
    EXPECT_EQ(StopQuestion(RunKind::Split), "Przerwać dzielenie plików?");
    EXPECT_EQ(StopQuestion(RunKind::Join), "Przerwać łączenie plików?");
    EXPECT_EQ(CompletionText(RunKind::Split, {}), "Zakończono dzielenie plików");
    // Notes go one to a line and an empty note adds no blank line, so a caller can pass the result
    // of RemovedPartsNote without looking at it first.
    EXPECT_EQ(CompletionText(RunKind::Join, {"", "Suma kontrolna SHA-256 zgodna."}),
              "Zakończono łączenie plików\nSuma kontrolna SHA-256 zgodna.");
    EXPECT_EQ(RemovedPartsNote({}), "");
    EXPECT_EQ(RemovedPartsNote({"/d/x.004"}), "Usunięto starą część \"/d/x.004\".");
    // With three parts only the first and the last are named, as a range, so the order of the list
    // matters.
    EXPECT_EQ(RemovedPartsNote({"/d/x.004", "/d/x.005", "/d/x.006"}),
              "Usunięto stare części od \"/d/x.004\" do \"/d/x.006\".");
}

TEST(FreeSpaceCheckTest, EqualIsEnoughAndUnknownGoesOn)
{
    // FreeSpaceWarning takes no separator and formats with the current setting, so the setting is
    // fixed here to make "1,50 KB" predictable.
    SetDecimalSeparator(",");
    // A split's target is a folder and is used as it is. A join's target is a file, so its name is
    // cut off, and a bare name leaves the current folder.
    EXPECT_EQ(FreeSpaceFolder("/kopie/", RunKind::Split), "/kopie/");
    EXPECT_EQ(FreeSpaceFolder("/kopie/film.avi", RunKind::Join), "/kopie/");
    EXPECT_EQ(FreeSpaceFolder("film.avi", RunKind::Join), ".");

    EXPECT_EQ(FreeSpaceWarning(100, 100, RunKind::Split), std::nullopt);
    // Unknown free space gives no warning: not knowing must not hold up a run that may well fit.
    EXPECT_EQ(FreeSpaceWarning(std::nullopt, 100, RunKind::Join), std::nullopt);
    EXPECT_EQ(FreeSpaceWarning(99, 1536, RunKind::Split),
              "Na wybranym dysku jest 99,00 B wolnego dla użytkownika miejsca.\n"
              "Do podzielenia plików potrzebne jest 1,50 KB");
    EXPECT_EQ(
        FreeSpaceWarning(0, 1, RunKind::Join),
        "Na wybranym dysku jest 0,00 B wolnego dla użytkownika miejsca.\nDla połączonych plików potrzebne jest 1,00 B");
    SetDecimalSeparator(".");
}

// `join ... -o /proc/self/fd/1` used to be refused with "0.00 B wolnego", the free space of /proc:
// a target through a process's descriptors is refused with that reason before the free space is
// asked.
TEST(TargetPathCheckTest, ADescriptorPathIsRefusedWithItsReason)
{
    TempFolder folder;
    struct Case {
        std::string target;
        RunKind kind;
        bool refused;
    };
    // The rows cover both kinds, because a descriptor path can be given as the folder of a split
    // as well as the file of a join. An empty target passes, since it leads to no descriptor.
    for (const Case& c : {Case{"/proc/self/fd/1", RunKind::Join, true}, Case{"/dev/stdout", RunKind::Join, true},
                          Case{"/proc/self/fd/", RunKind::Split, true}, Case{folder.Path("out"), RunKind::Join, false},
                          Case{"out", RunKind::Join, false}, Case{folder.path(), RunKind::Split, false},
                          Case{"", RunKind::Split, false}}) {
        const std::optional<std::string> problem = TargetPathProblem(c.target, c.kind);
        if (c.refused)
            EXPECT_EQ(problem, Text(Message::DescriptorPath, {c.target})) << c.target;
        else
            EXPECT_EQ(problem, std::nullopt) << c.target;
    }
}

TEST(SplitSourceCheckTest, SpecialAndEmptyFilesAreRefused)
{
    TempFolder folder;
    const std::string file = folder.Write("five", "12345");
    const std::string empty = folder.Write("empty", "");
    ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.Path("sub"));

    // Starts at a value no file has, so the 5 below can come only from the call.
    ByteCount size = -1;
    EXPECT_EQ(SplitSourceProblem(file, size), std::nullopt);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(SplitSourceProblem(folder.Path("fifo"), size),
              "Plik \"" + folder.Path("fifo") + "\" nie jest zwykłym plikiem.");
    // A refusal clears the size, so the 5 left by the previous call cannot be mistaken for the
    // size of the FIFO.
    EXPECT_EQ(size, 0);
    // An empty file, a missing one and a folder share one message, as none of them gives any bytes
    // to split.
    for (const std::string& unusable : {empty, folder.Path("missing"), folder.Path("sub")})
        EXPECT_EQ(SplitSourceProblem(unusable, size), "Błąd otwarcia pliku\nPlik jest pusty") << unusable;
}

TEST(TotalSizeTest, SumsAndHoldsAtTheLargestCount)
{
    TempFolder folder;
    const std::string a = folder.Write("a", "123");
    const std::string b = folder.Write("b", "45");
    EXPECT_EQ(TotalSize({}), 0);
    // 3 + 2 + 3 + 0: a file listed twice counts twice, and a missing one adds nothing instead of
    // failing the sum.
    EXPECT_EQ(TotalSize({a, b, a, folder.Path("missing")}), 8);
    constexpr ByteCount kMax = std::numeric_limits<ByteCount>::max();
    EXPECT_EQ(SaturatingAdd(kMax - 1, 1), kMax);
    // Signed overflow is undefined in C++, so the sum is held at the maximum: adding 1 to kMax - 1
    // just reaches it, and adding 2 would pass it.
    EXPECT_EQ(SaturatingAdd(kMax - 1, 2), kMax);
    EXPECT_EQ(SaturatingAdd(kMax, kMax), kMax);
    EXPECT_EQ(SaturatingAdd(2, 3), 5);
}

TEST(FindSeriesTest, FollowersUpToTheGapAndTheMissingPart)
{
    TempFolder folder;
    for (const char* name : {"x.001", "x.002", "x.003", "x.005"}) folder.Write(name, "p");
    folder.Write("y.001", "p");
    folder.Write("y.002", "p");

    const Series gap = FindSeries(folder.Path("x.001"));
    // x.005 is on disk but stays out of the list, because joining it straight after x.003 would
    // lose the bytes of x.004.
    EXPECT_EQ(gap.following, (std::vector<std::string>{folder.Path("x.002"), folder.Path("x.003")}));
    EXPECT_EQ(gap.missing, folder.Path("x.004"));
    EXPECT_EQ(MissingPartText(*gap.missing),
              "Brakuje części \"" + folder.Path("x.004") + "\". Lista kończy się na poprzedniej części.");

    const Series whole = FindSeries(folder.Path("y.001"));
    EXPECT_EQ(whole.following, std::vector<std::string>{folder.Path("y.002")});
    // y.003 does not exist either, yet nothing is reported: an absent part is a gap when a later
    // part lies behind it, as x.005 does above.
    EXPECT_EQ(whole.missing, std::nullopt);
}

TEST(OutputIsInputTest, NamesTheInputTheOutputWouldReplace)
{
    TempFolder folder;
    const std::string a = folder.Write("a", "1");
    const std::string b = folder.Write("b", "2");
    std::filesystem::create_symlink(b, folder.Path("link"));
    EXPECT_EQ(OutputIsInputProblem(folder.Path("new"), {a, b}), std::nullopt);
    // The link has a path of its own but leads to b, so comparing path strings would miss it. The
    // message gives both names so that the user can see which input is meant.
    EXPECT_EQ(OutputIsInputProblem(folder.Path("link"), {a, b}), "Plik wyjściowy \"" + folder.Path("link") +
                                                                     "\" jest jednym z plików do połączenia (\"" + b +
                                                                     "\").\nWybierz inną nazwę pliku wyjściowego.");
}

}  // namespace
}  // namespace fragmetto
