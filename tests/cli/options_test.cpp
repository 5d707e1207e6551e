// The command line read as getopt_long reads it: unique prefixes, "--opt=value", bundled short
// options, "--", options anywhere; --help and --version whatever else is given; every wrong
// usage named in one sentence.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arguments.h"

namespace {

using cli::Arguments;
using cli::Command;
using cli::Verbosity;
using Args = std::vector<std::string>;

// One row of the reading table: words that must be accepted, and what they must be read as. The
// parameterized test passes the words to cli::ReadArguments and hands the result to the row's own
// check, so a new spelling needs only a new row. Rows that must be refused live in the second
// table, which compares the text of the UsageError.
struct ReadCase {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it must be unique in the table and hold only letters, digits and underscores, as GoogleTest
    // demands.
    const char* name;
    // The words after the program's name; the program's name itself is not among them.
    Args arguments;
    // Returns void because the ASSERT_ macros leave the function they stand in with a plain
    // return.
    std::function<void(const Arguments&)> check;
};

class ReadArgumentsTest : public ::testing::TestWithParam<ReadCase> {};

// Runs once for each row. Reading and checking are kept apart: a UsageError ends the test with its
// message, and the row's check sees only arguments that were read to the end.
TEST_P(ReadArgumentsTest, ReadsWhatGetoptLongReads)
{
    const ReadCase& c = GetParam();
    // Declared outside the try block so that the check can run after it; an exception thrown by a
    // check is then not reported as wrong usage.
    Arguments arguments;
    try {
        arguments = cli::ReadArguments(c.arguments);
    } catch (const cli::UsageError& error) {
        // FAIL returns from the test, so the check never runs on the default-made Arguments.
        FAIL() << "wrong usage: " << error.what();
    }
    // An ASSERT_ that fails inside the check leaves only the lambda. This call must stay the last
    // step, or later lines would still run after a fatal failure.
    c.check(arguments);
}

// Each row stands alone, so their order doesn't matter. An expected list of several words is put
// in parentheses, as in (Args{"a", "b"}), because the preprocessor would otherwise split the
// macro's arguments at the comma inside the braces.
INSTANTIATE_TEST_SUITE_P(
    Options, ReadArgumentsTest,
    ::testing::Values(ReadCase{"UniquePrefixWithValue",
                               {"--coun=3", "plan", "f"},
                               [](const Arguments& a) {
                                   // "--coun" fits --count alone, while "--c" would fit --checksum
                                   // too and is refused in the second table. The option stands
                                   // before the command, and "plan" is still found as the command.
                                   EXPECT_EQ(a.command, Command::Plan);
                                   EXPECT_EQ(a.count, 3);
                                   EXPECT_EQ(a.files, Args{"f"});
                               }},
                      ReadCase{"LongOptionWithItsValueNext",
                               {"split", "f", "--size", "1,5K"},
                               [](const Arguments& a) {
                                   // Stops the check here when no size was read, since the next
                                   // lines dereference it.
                                   ASSERT_TRUE(a.size);
                                   // The comma is a decimal separator and K is 1024: 1.5 * 1024 =
                                   // 1536. The text keeps the spelling as typed, comma included.
                                   EXPECT_EQ(a.size->bytes, 1536);
                                   EXPECT_EQ(a.size->text, "1,5K");
                               }},
                      // -b is split's spelling of -s: the same size, also bundled and attached.
                      ReadCase{"SplitSpellingOfSize",
                               {"split", "f", "-b", "100M"},
                               [](const Arguments& a) {
                                   ASSERT_TRUE(a.size);
                                   // M is 1024 * 1024, so 100M is 100 * 1048576 = 104857600 bytes.
                                   EXPECT_EQ(a.size->bytes, 104857600);
                                   EXPECT_EQ(a.size->text, "100M");
                               }},
                      ReadCase{"SplitSpellingOfSizeBundled",
                               {"plan", "f", "-qb1KB"},
                               [](const Arguments& a) {
                                   // In "-qb1KB" q takes no value, so reading goes on to b, which
                                   // takes the whole rest, "1KB", as its value.
                                   EXPECT_EQ(a.verbosity, Verbosity::Quiet);
                                   ASSERT_TRUE(a.size);
                                   // KB counts in thousands, unlike K: 1KB is 1000 bytes, 1K is
                                   // 1024.
                                   EXPECT_EQ(a.size->bytes, 1000);
                               }},
                      ReadCase{"BundledWithAValueAttached",
                               {"split", "f", "-qn3"},
                               [](const Arguments& a) {
                                   EXPECT_EQ(a.verbosity, Verbosity::Quiet);
                                   EXPECT_EQ(a.count, 3);
                               }},
                      ReadCase{"TheLastOfQuietAndVerboseCounts",
                               {"split", "f", "-n", "2", "-qv"},
                               [](const Arguments& a) { EXPECT_EQ(a.verbosity, Verbosity::Verbose); }},
                      ReadCase{"QuietAfterVerbose",
                               {"split", "--verbose", "f", "-n", "2", "--qui"},
                               [](const Arguments& a) { EXPECT_EQ(a.verbosity, Verbosity::Quiet); }},
                      ReadCase{"OptionsBeforeTheCommandAndAmongTheFiles",
                               {"-o", "out", "join", "a", "-q", "b"},
                               [](const Arguments& a) {
                                   // "out" is the value of -o and so isn't taken for the command;
                                   // the first word that is neither an option nor a value is
                                   // "join".
                                   EXPECT_EQ(a.command, Command::Join);
                                   // The -q between the two files is taken out, and the files keep
                                   // their order.
                                   EXPECT_EQ(a.files, (Args{"a", "b"}));
                                   EXPECT_EQ(a.output, "out");
                               }},
                      ReadCase{"DoubleDashEndsTheOptions",
                               {"join", "a", "-o", "out", "--", "-o", "-q"},
                               [](const Arguments& a) {
                                   // The first -o is an option with the value "out"; after "--"
                                   // the words "-o" and "-q" are file names, and the "--" itself
                                   // is dropped.
                                   EXPECT_EQ(a.files, (Args{"a", "-o", "-q"}));
                               }},
                      ReadCase{"FolderEndsWithASlash",
                               {"split", "f", "-n", "2", "--folder=/kopie"},
                               [](const Arguments& a) { EXPECT_EQ(a.folder, "/kopie/"); }},
                      ReadCase{"NotUtf8StaysBytes",
                               {"split", "f\xE9\xFF", "-n", "2", "-d", "k\xB3"},
                               [](const Arguments& a) {
                                   // E9 followed by FF is not valid UTF-8. The bytes must come
                                   // through unchanged, neither refused nor replaced, or such a
                                   // file could not be opened by its name.
                                   EXPECT_EQ(a.files, Args{"f\xE9\xFF"});
                                   // The slash is added after the raw byte B3 just as after plain
                                   // text.
                                   EXPECT_EQ(a.folder, "k\xB3/");
                               }},
                      ReadCase{"StandardInput",
                               {"split", "-", "-s", "700M", "--name=backup.tar", "--checksum"},
                               [](const Arguments& a) {
                                   EXPECT_TRUE(a.SplitsStandardInput());
                                   EXPECT_EQ(a.name, "backup.tar");
                                   // 700 * 1048576 = 734003200.
                                   EXPECT_EQ(a.size->bytes, 734003200);
                                   EXPECT_TRUE(a.checksum);
                               }},
                      ReadCase{"StandardOutput",
                               {"join", "x.001", "-o", "-"},
                               [](const Arguments& a) { EXPECT_TRUE(a.JoinsToStandardOutput()); }},
                      ReadCase{"DevStdout",
                               {"join", "x.001", "--output=/dev/stdout"},
                               [](const Arguments& a) { EXPECT_TRUE(a.JoinsToStandardOutput()); }},
                      ReadCase{"AFileNamedDash",
                               {"join", "x.001", "-o", "./-"},
                               [](const Arguments& a) { EXPECT_FALSE(a.JoinsToStandardOutput()); }},
                      ReadCase{"NoVerify",
                               {"join", "x.001", "--no-v"},
                               [](const Arguments& a) {
                                   // "--no-v" is long enough to be unique: "--n" alone would fit
                                   // --name as well. Switching the check off leaves
                                   // requireChecksum at false.
                                   EXPECT_FALSE(a.verify);
                                   EXPECT_FALSE(a.requireChecksum);
                               }},
                      ReadCase{"RequireChecksum",
                               {"join", "x.001", "--req"},
                               [](const Arguments& a) {
                                   // Requiring a checksum leaves verify on; the two are separate
                                   // fields, and the second table refuses the options that would
                                   // set them against each other.
                                   EXPECT_TRUE(a.verify);
                                   EXPECT_TRUE(a.requireChecksum);
                               }},
                      ReadCase{"Json",
                               {"plan", "f", "-s", "1M", "--json", "-d", "/k"},
                               [](const Arguments& a) { EXPECT_TRUE(a.json); }},
                      ReadCase{"HelpWinsOverAWrongUsage",
                               {"-x", "split", "--help"},
                               [](const Arguments& a) { EXPECT_EQ(a.command, Command::Help); }},
                      ReadCase{"VersionByAPrefix",
                               {"nonsense", "--vers"},
                               [](const Arguments& a) { EXPECT_EQ(a.command, Command::Version); }},
                      ReadCase{"HelpAfterDoubleDashIsAFile",
                               {"join", "a", "-o", "b", "--", "--help"},
                               [](const Arguments& a) {
                                   // The search for --help stops at "--", so this stays a join
                                   // with a file of that name, although --help elsewhere wins even
                                   // over an unknown option.
                                   EXPECT_EQ(a.files, (Args{"a", "--help"}));
                               }}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

// One row of the refusal table: words that must be refused and the complete sentence expected for
// them.
struct WrongCase {
    const char* name;
    Args arguments;
    // The whole text of what(), compared byte for byte, so a changed wording in the reader needs
    // the same change here. It has no program name in front.
    const char* message;
};

// A fixture of its own, because a parameterized fixture has one parameter type. It also keeps the
// test names apart, as both tables use the prefix "Options".
class WrongUsageTest : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongUsageTest, NamesWhatIsWrong)
{
    const WrongCase& c = GetParam();
    try {
        // The result is dropped: only the exception counts.
        cli::ReadArguments(c.arguments);
        // Reached only when nothing was thrown. An exception of another type isn't caught below,
        // and GoogleTest reports it as a failure.
        FAIL() << "read without a complaint";
    } catch (const cli::UsageError& error) {
        // Compares the characters; EXPECT_EQ on two const char* would compare the pointers.
        EXPECT_STREQ(error.what(), c.message);
    }
}

// An ambiguous or unknown long option is quoted as typed, "--n=x" with its value, while one that
// was recognized is named in full: "--chec=yes" is told as "--checksum". In a bundle only the
// wrong letter is named, so "-qx" gives "-x". Where several things are wrong, the first is told:
// with "-n 0 -s x" the sentence is about the count.
INSTANTIATE_TEST_SUITE_P(
    Options, WrongUsageTest,
    ::testing::Values(
        WrongCase{
            "AmbiguousPrefix", {"split", "f", "--c", "3"}, "Opcja \"--c\" jest niejednoznaczna: --count, --checksum."},
        WrongCase{"AmbiguousPrefixWithAValue",
                  {"split", "-", "--n=x"},
                  "Opcja \"--n=x\" jest niejednoznaczna: --name, --no-verify."},
        WrongCase{"UnknownLongOption", {"split", "f", "--parts=2"}, "Nieznana opcja \"--parts=2\"."},
        WrongCase{"UnknownShortOption", {"split", "f", "-n", "2", "-x"}, "Nieznana opcja \"-x\"."},
        WrongCase{"UnknownInABundle", {"split", "f", "-qx"}, "Nieznana opcja \"-x\"."},
        WrongCase{
            "AFlagGivenAValue", {"split", "f", "-n", "2", "--quiet=1"}, "Opcja \"--quiet\" nie przyjmuje wartości."},
        WrongCase{"AFlagByPrefixGivenAValue",
                  {"split", "f", "-n", "2", "--chec=yes"},
                  "Opcja \"--checksum\" nie przyjmuje wartości."},
        WrongCase{"LongValueMissing", {"split", "f", "--count"}, "Opcja \"--count\" wymaga wartości."},
        WrongCase{"ShortValueMissing", {"split", "f", "-s"}, "Opcja \"-s\" wymaga wartości."},
        WrongCase{"ShortValueMissingInABundle", {"split", "f", "-qs"}, "Opcja \"-s\" wymaga wartości."},
        WrongCase{
            "ShortOptionOfAnotherCommand", {"join", "a", "-d", "x"}, "Opcja \"-d\" nie dotyczy polecenia \"join\"."},
        WrongCase{"LongOptionOfAnotherCommandByPrefix",
                  {"join", "a", "--fold=x"},
                  "Opcja \"--folder\" nie dotyczy polecenia \"join\"."},
        WrongCase{"NameOnAJoin", {"join", "a", "--name", "x"}, "Opcja \"--name\" nie dotyczy polecenia \"join\"."},
        WrongCase{"NameOfAFileSplit",
                  {"split", "f", "-n", "2", "--name", "x"},
                  "Opcja \"--name\" dotyczy tylko dzielenia standardowego wejścia (split -)."},
        WrongCase{"StandardInputWithoutAName",
                  {"split", "-", "-s", "1M"},
                  "Przy dzieleniu standardowego wejścia (-) podaj nazwę części (--name)."},
        WrongCase{
            "StandardInputByCount",
            {"split", "-", "-n", "3", "--name", "x"},
            "Standardowe wejście (-) dzieli się według rozmiaru części (-s): jego rozmiar nie jest znany z góry."},
        WrongCase{"PlanOfStandardInput",
                  {"plan", "-", "-s", "1M"},
                  "Plan wymaga pliku: rozmiar standardowego wejścia (-) nie jest znany z góry."},
        WrongCase{"NameWithAFolder",
                  {"split", "-", "-s", "1M", "--name", "a/b"},
                  "Nazwa części \"a/b\" (--name) musi być nazwą pliku, bez \"/\"."},
        WrongCase{"NameEmpty",
                  {"split", "-", "-s", "1M", "--name="},
                  "Nazwa części \"\" (--name) musi być nazwą pliku, bez \"/\"."},
        WrongCase{"NameDotDot",
                  {"split", "-", "-s", "1M", "--name", ".."},
                  "Nazwa części \"..\" (--name) musi być nazwą pliku, bez \"/\"."},
        WrongCase{"VerifyBothWays",
                  {"join", "a", "--no-verify", "--require-checksum"},
                  "Opcje \"--no-verify\" i \"--require-checksum\" wykluczają się."},
        WrongCase{"EmptyFolder", {"split", "f", "-n", "2", "-d", ""}, "Katalog wyjściowy (-d) nie może być pusty."},
        WrongCase{"EmptyOutput", {"join", "a", "--output="}, "Plik wyjściowy (-o) nie może być pusty."},
        WrongCase{"EmptyOutputGivenApart", {"join", "a", "-o", ""}, "Plik wyjściowy (-o) nie może być pusty."},
        WrongCase{"TheFirstProblemIsTold",
                  {"split", "f", "-n", "0", "-s", "x"},
                  "Ilość części \"0\" nie jest liczbą całkowitą od 1 do 999."},
        WrongCase{"NoCommand", {"-q"}, "Brak polecenia (split, join albo plan)."},
        WrongCase{"UnknownCommand", {"cut", "f"}, "Nieznane polecenie \"cut\" (split, join albo plan)."}),
    [](const ::testing::TestParamInfo<WrongCase>& row) { return std::string(row.param.name); });

}  // namespace
