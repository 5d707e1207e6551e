// What fragmetto-cli prints and how it reads sizes, as coreutils' tools do: silent on success in
// a script, each file with --verbose, the notes a script must see always; plan --json that a JSON
// reader takes for any file name; the same bytes for a size as split -b, in every locale; and a
// join that a script can tell checked from unchecked.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fragmetto/checksum.h>
#include <fragmetto/file.h>
#include <fragmetto/partnames.h>

#include "clirun.h"
#include "json.h"

namespace {

namespace fs = std::filesystem;
using namespace clirun;
using Args = std::vector<std::string>;

// --- What a completed run prints ------------------------------------------------------------

struct ReportCase {
    const char* name;
    Args arguments;   // run in a folder holding f (3000 bytes), its parts f.001 to f.004, and s.001, s.002
    bool terminal;    // standard error on a terminal
    const char* err;  // what it shows ("\r\n" for a line's end on a terminal)
};

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, SaysWhatItShould)
{
    const ReportCase& c = GetParam();
    TempFolder folder;
    folder.Write("f", RandomBytes(3000));
    for (int number = 1; number <= 4; ++number) folder.Write("f" + fragmetto::PartSuffix(number), "old");
    folder.Write("s.001", "abc");
    folder.Write("s.002", "def");
    Launch launch = In(folder.path());
    launch.terminal = c.terminal;
    const Result result = Cli(c.arguments, launch);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReportTest,
    ::testing::Values(ReportCase{"SplitInAScript", {"split", "f", "-n", "4"}, false, ""},
                      ReportCase{"JoinInAScript", {"join", "s.001"}, false, ""},
                      ReportCase{"OldPartsRemovedInAScript",
                                 {"split", "f", "-n", "2"},
                                 false,
                                 "fragmetto-cli: Usunięto stare części od \"f.003\" do \"f.004\".\n"},
                      ReportCase{"OldPartsRemovedWhenQuiet",
                                 {"split", "f", "-n", "3", "-q"},
                                 false,
                                 "fragmetto-cli: Usunięto starą część \"f.004\".\n"},
                      ReportCase{"OnATerminal", {"join", "s.001"}, true, "\r100%\r\nZakończono łączenie plików\r\n"},
                      ReportCase{"QuietOnATerminal", {"join", "s.001", "-q"}, true, ""},
                      ReportCase{"VerboseSplit",
                                 {"split", "f", "-n", "2", "-v"},
                                 false,
                                 "Zastąpiono \"f.001\".\nZastąpiono \"f.002\".\nUsunięto starą część \"f.003\".\n"
                                 "Usunięto starą część \"f.004\".\nZakończono dzielenie plików\n"},
                      ReportCase{"VerboseJoinThatMakesItsOutput",
                                 {"join", "s.001", "--verbose"},
                                 false,
                                 "Utworzono \"s\".\nZakończono łączenie plików\n"},
                      ReportCase{"VerboseJoinThatReplacesItsOutput",
                                 {"join", "s.001", "s.002", "-o", "f", "-qv"},
                                 false,
                                 "Zastąpiono \"f\".\nZakończono łączenie plików\n"}),
    [](const ::testing::TestParamInfo<ReportCase>& row) { return std::string(row.param.name); });

// --- Checked and unchecked joins ------------------------------------------------------------

struct CheckCase {
    const char* name;
    std::function<void(TempFolder&)> checksumFile;  // beside s.001 ("abc") and s.002 ("def")
    Args options;
    int status;
    bool joined;      // s holds "abcdef" afterwards
    const char* err;  // after "fragmetto-cli: ", when not empty
};

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, AScriptCanTellACheckedJoin)
{
    const CheckCase& c = GetParam();
    TempFolder folder;
    folder.Write("s.001", "abc");
    folder.Write("s.002", "def");
    c.checksumFile(folder);
    Args arguments{"join", "s.001"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Result result = Cli(arguments, In(folder.path()));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, *c.err != '\0' ? std::string("fragmetto-cli: ") + c.err + "\n" : std::string());
    EXPECT_EQ(fs::exists(folder.Path("s")), c.joined);
    if (c.joined) {
        EXPECT_EQ(TempFolder::Read(folder.Path("s")), "abcdef");
    }
}

// The line of a sha256sum list for `name` whose file holds `bytes`.
std::string Sha256Line(TempFolder& f, const std::string& bytes, const std::string& name)
{
    const std::string file = f.Write("hashed", bytes);
    const std::string line = fragmetto::ChecksumLine(
        fragmetto::HashFile(fragmetto::SourceFile(file).fd(), file, fragmetto::DigestKind::Sha256), name);
    fs::remove(file);
    return line;
}

void NoChecksumFile(TempFolder&)
{
}
void GoodSha256(TempFolder& f)
{
    f.Write("s.sha256", Sha256Line(f, "abcdef", "s"));
}
void WrongSha256(TempFolder& f)
{
    f.Write("s.sha256", Sha256Line(f, "abcdeX", "s"));
}
void Md5OfAnotherFile(TempFolder& f)
{
    f.Write("s.md5", fragmetto::ChecksumLine(std::string(32, '0'), "another file"));
}
void SfvWithoutThePart2(TempFolder& f)
{
    f.Write("s.sfv", "s.001 352441c2\n");
}

const char* const kMd5Problem =
    "Nie sprawdzono sumy kontrolnej. Plik sum kontrolnych \"s.md5\" nie zawiera sumy pliku \"s\".";

INSTANTIATE_TEST_SUITE_P(
    Checks, CheckTest,
    ::testing::Values(
        CheckCase{"Matching", GoodSha256, {}, 0, true, ""},
        CheckCase{"MatchingAndRequired", GoodSha256, {"--require-checksum"}, 0, true, ""},
        CheckCase{"AMismatchWritesNothing",
                  WrongSha256,
                  {},
                  1,
                  false,
                  "Suma kontrolna SHA-256 pliku \"s\" nie zgadza się z plikiem \"s.sha256\"."},
        CheckCase{"AMismatchNotLookedAt", WrongSha256, {"--no-verify"}, 0, true, ""},
        CheckCase{"NoChecksumFile", NoChecksumFile, {}, 0, true, ""},
        CheckCase{"NoChecksumFileWhereOneIsRequired",
                  NoChecksumFile,
                  {"--require-checksum"},
                  1,
                  false,
                  "Połączenie nie może zostać sprawdzone, więc nie zostało wykonane. Obok \"s.001\" nie ma pliku sum "
                  "kontrolnych \"s.sha256\" (ani .sha1, .md5, .sfv)."},
        CheckCase{"AChecksumFileThatCannotServe", Md5OfAnotherFile, {}, 0, true, kMd5Problem},
        CheckCase{
            "AChecksumFileThatCannotServeWhereOneIsRequired",
            Md5OfAnotherFile,
            {"--require-checksum"},
            1,
            false,
            "Połączenie nie może zostać sprawdzone, więc nie zostało wykonane. Plik sum kontrolnych \"s.md5\" nie "
            "zawiera sumy pliku \"s\"."},
        CheckCase{
            "AnSfvThatMissesAPartWhereOneIsRequired",
            SfvWithoutThePart2,
            {"--require-checksum"},
            1,
            false,
            "Połączenie nie może zostać sprawdzone, więc nie zostało wykonane. Plik sum kontrolnych \"s.sfv\" nie "
            "wymienia pliku \"s.002\"."}),
    [](const ::testing::TestParamInfo<CheckCase>& row) { return std::string(row.param.name); });

// The README's promise: a list that is the series in another order, or that leaves out its first
// part, is joined unchecked and says why, though the checksum file lies beside the first part only.
TEST(UncheckedListTest, ASeriesInAnotherOrderIsSaidUnchecked)
{
    TempFolder folder;
    folder.Write("x.001", "abc");
    folder.Write("x.002", "def");
    folder.Write("x.003", "ghi");
    folder.Write("x.sha256", Sha256Line(folder, "abcdefghi", "x"));
    const std::string note =
        "fragmetto-cli: Nie sprawdzono sumy kontrolnej. Lista nie jest całą serią pliku "
        "\"x.001\", którą sprawdza plik sum kontrolnych \"x.sha256\".\n";
    Result result = Cli({"join", "x.002", "x.001", "x.003", "-o", "out"}, In(folder.path()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, note);
    EXPECT_EQ(TempFolder::Read(folder.Path("out")), "defabcghi");
    result = Cli({"join", "x.002", "x.003", "-o", "rest"}, In(folder.path()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, note);
    result = Cli({"join", "x.002", "x.001", "x.003", "-o", "out", "--require-checksum"}, In(folder.path()));
    EXPECT_EQ(result.status, 1);
}

// -v names every file the run removed: the old parts, and the hidden temporaries an earlier run
// left. Whatever disappeared from the folder is in the list.
TEST(VerboseTest, EveryRemovalIsListed)
{
    TempFolder folder;
    folder.Write("f", RandomBytes(3000));
    for (int number = 1; number <= 4; ++number) folder.Write("f" + fragmetto::PartSuffix(number), "old");
    folder.Write(".f.002.fragmetto-a1B2c3", "left by a run that was killed");
    const auto before = Contents(folder.path());
    const Result result = Cli({"split", "f", "-n", "2", "-v"}, In(folder.path()));
    ASSERT_EQ(result.status, 0) << result.err;
    const auto after = Contents(folder.path());
    for (const auto& [name, bytes] : before) {
        if (after.count(name) != 0) continue;
        EXPECT_NE(result.err.find("\"" + name + "\""), std::string::npos) << name << " went unlisted:\n" << result.err;
    }
    EXPECT_EQ(after.count("f.003") + after.count("f.004"), 0u);
}

// --- plan --json -----------------------------------------------------------------------------

TEST(JsonTest, StringsAreValidJsonForAnyBytes)
{
    using cli::JsonString;
    EXPECT_EQ(JsonString(""), "\"\"");
    EXPECT_EQ(JsonString("film.avi"), "\"film.avi\"");
    EXPECT_EQ(JsonString("zażółć"), "\"zażółć\"");
    EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(JsonString("a\nb\tc\r\x01\x1f\x7f"), "\"a\\nb\\tc\\r\\u0001\\u001f\x7f\"");
    EXPECT_EQ(JsonString("\xE9t\xE9"), "\"\\u00e9t\\u00e9\"");                      // Latin-1
    EXPECT_EQ(JsonString("\xC3"), "\"\\u00c3\"");                                   // a sequence cut short
    EXPECT_EQ(JsonString("\xC0\xAF"), "\"\\u00c0\\u00af\"");                        // an overlong "/"
    EXPECT_EQ(JsonString("\xED\xA0\x80"), "\"\\u00ed\\u00a0\\u0080\"");             // a surrogate
    EXPECT_EQ(JsonString("\xF4\x90\x80\x80"), "\"\\u00f4\\u0090\\u0080\\u0080\"");  // above U+10FFFF
    EXPECT_EQ(JsonString("\xF0\x9F\x8E\xAC"), "\"\xF0\x9F\x8E\xAC\"");              // U+1F3AC as it is

    EXPECT_EQ(cli::Base64(""), "");
    EXPECT_EQ(cli::Base64("f"), "Zg==");
    EXPECT_EQ(cli::Base64("fo"), "Zm8=");
    EXPECT_EQ(cli::Base64("foo"), "Zm9v");
    EXPECT_EQ(cli::Base64("\xE9t\xE9\xFF"), "6XTp/w==");
}

// Runs python3 on `input`; none when there is no python3.
std::optional<Result> Python(const Args& arguments, const std::string& input)
{
    if (!fs::exists("/usr/bin/python3")) return std::nullopt;
    Launch launch = Piped(input);
    launch.program = "/usr/bin/python3";
    return Cli(arguments, launch);
}

// Reads a plan document and prints, one a line: the source's exact bytes in hexadecimal, the
// folder's, the size, the count, the part size, then each part's name (hexadecimal) and bytes.
const char* const kReadPlan = R"(
import base64, json, sys
d = json.load(sys.stdin)
def name(o, key):
    raw = base64.b64decode(o[key + '_base64']) if key + '_base64' in o else o[key].encode()
    return raw.hex()
print(name(d, 'source'), name(d, 'folder'), d['size'], d['count'], d['part_size'])
for p in d['parts']:
    print(name(p, 'name'), p['bytes'])
)";

std::string Hex(const std::string& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += kHex[static_cast<unsigned char>(c) >> 4];
        hex += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

class PlanJsonTest : public ::testing::TestWithParam<const char*> {};

std::string PlanJsonName(const ::testing::TestParamInfo<const char*>& row)
{
    static const char* const kNames[] = {"Ascii", "Utf8", "QuotesAndControls", "Latin1", "ACutSequence"};
    return kNames[row.index];
}

TEST_P(PlanJsonTest, AJsonReaderTakesItAndGetsTheExactNames)
{
    TempFolder folder;
    const std::string name = GetParam();
    const std::string source = folder.Write(name, RandomBytes(2500));
    const Result plan = Cli({"plan", source, "-s", "1K", "--json"}, {});
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(plan.err, "");

    const std::optional<Result> tool = Python({"-m", "json.tool"}, plan.out);
    if (!tool) GTEST_SKIP() << "no python3 here to read the JSON";
    EXPECT_EQ(tool->status, 0) << tool->err << plan.out;
    const std::optional<Result> read = Python({"-c", kReadPlan}, plan.out);
    ASSERT_EQ(read->status, 0) << read->err;
    EXPECT_EQ(read->out, Hex(source) + " " + Hex(folder.path()) + " 2500 3 1024\n" + Hex(name + ".001") + " 1024\n" +
                             Hex(name + ".002") + " 1024\n" + Hex(name + ".003") + " 452\n");
}

INSTANTIATE_TEST_SUITE_P(Names, PlanJsonTest,
                         ::testing::Values("film.avi", "zażółć gęślą.bin", "a \"quoted\" \\ name\twith\ncontrols",
                                           "\xE9t\xE9 1997.zip", "\xC3 cut short"),
                         PlanJsonName);

// A name without a folder plans parts in the current folder.
TEST(PlanJsonTest, TheCurrentFolder)
{
    TempFolder folder;
    folder.Write("x", "12345");
    const Result plan = Cli({"plan", "x", "-n", "2", "--json"}, In(folder.path()));
    EXPECT_EQ(
        plan.out,
        "{\n  \"source\": \"x\",\n  \"size\": 5,\n  \"folder\": \"./\",\n  \"count\": 2,\n  \"part_size\": 3,\n"
        "  \"parts\": [\n    {\"name\": \"x.001\", \"bytes\": 3},\n    {\"name\": \"x.002\", \"bytes\": 2}\n  ]\n}\n");
}

// --- Sizes as split -b reads them ------------------------------------------------------------

struct SplitSizeCase {
    const char* name;
    std::size_t fileSize;
    const char* size;
};

class SizeAsSplitTest : public ::testing::TestWithParam<SplitSizeCase> {};

// The same spelling gives the same parts as coreutils' split -b.
TEST_P(SizeAsSplitTest, GivesTheSamePartsAsSplitB)
{
    const SplitSizeCase& c = GetParam();
    if (!fs::exists("/usr/bin/split")) GTEST_SKIP() << "no coreutils split here";
    TempFolder folder;
    const std::string source = folder.Write("f", RandomBytes(c.fileSize));
    fs::create_directory(folder.Path("ours"));
    fs::create_directory(folder.Path("theirs"));
    const Result ours = Cli({"split", source, "-s", c.size, "-d", folder.Path("ours")});
    ASSERT_EQ(ours.status, 0) << ours.err;
    Launch split = In(folder.Path("theirs"));
    split.program = "/usr/bin/split";
    const Result theirs = Cli({"-b", c.size, "-a", "3", "--numeric-suffixes=1", source, "f."}, split);
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    EXPECT_EQ(Snapshot(folder.Path("ours")), Snapshot(folder.Path("theirs")));
}

INSTANTIATE_TEST_SUITE_P(Spellings, SizeAsSplitTest,
                         ::testing::Values(SplitSizeCase{"K", 5000, "1K"}, SplitSizeCase{"LowerK", 5000, "1k"},
                                           SplitSizeCase{"KiB", 5000, "1KiB"}, SplitSizeCase{"KB", 5000, "1KB"},
                                           SplitSizeCase{"LowerKB", 5000, "1kB"}, SplitSizeCase{"M", 2600000, "1M"},
                                           SplitSizeCase{"MiB", 2600000, "1MiB"}, SplitSizeCase{"MB", 2600000, "1MB"},
                                           SplitSizeCase{"Bytes", 2600000, "700000"}),
                         [](const ::testing::TestParamInfo<SplitSizeCase>& row) {
                             return std::string(row.param.name);
                         });

// A fraction with a point or a comma means the same bytes whatever the locale; the plan shows
// them with the locale's own decimal separator.
TEST(SizeLocaleTest, AFractionReadsAlikeInEveryLocale)
{
    TempFolder folder;
    const std::string source = folder.Write("f", RandomBytes(5000));
    struct Locale {
        const char* name;
        const char* partSize;  // as the plan shows it
    };
    for (const Locale& locale : {Locale{"C", "1536 B (1.50 KiB)"}, Locale{"C.UTF-8", "1536 B (1.50 KiB)"},
                                 Locale{"pl_PL.UTF-8", "1536 B (1,50 KiB)"}}) {
        if (std::string(locale.name) == "pl_PL.UTF-8" && std::setlocale(LC_NUMERIC, locale.name) == nullptr) {
            std::cout << "no pl_PL.UTF-8 locale here: that one is not tried\n";
            continue;
        }
        std::setlocale(LC_NUMERIC, "C");
        for (const char* size : {"1.5K", "1,5K"}) {
            Launch launch;
            launch.environment = {std::string("LC_ALL=") + locale.name};
            const Result plan = Cli({"plan", source, "-s", size}, launch);
            EXPECT_EQ(plan.status, 0) << locale.name << " " << size << ": " << plan.err;
            EXPECT_NE(plan.out.find(std::string("Rozmiar części : ") + locale.partSize + "\n"), std::string::npos)
                << locale.name << " " << size << ": " << plan.out;
        }
    }
}

}  // namespace
