// fragmetto-cli speaks the language of the user's settings: English where they ask for it, Polish
// where they ask for Polish or for neither (the C locale), the system's reason inside a message
// in the same language; byte for byte, as a user's terminal shows it.
#include <gtest/gtest.h>

#include <locale.h>
#include <string.h>

#include <cerrno>

#include <string>
#include <vector>

#include "clirun.h"

namespace {

using namespace clirun;

struct LanguageCase {
    const char* name;
    std::vector<std::string> environment;  // replaces the tests' LC_ALL=C.UTF-8
    const char* locale;                    // the locale the case needs installed; none for C
    bool polishReasons = false;            // it needs the C library's Polish texts too
    std::string missingFile;               // the error of a file that does not exist
    std::string helpFirstLine;
    std::string wrongUsage;  // the two lines of an unknown command
};

bool LocaleInstalled(const char* name)
{
    const locale_t locale = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;
    ::freelocale(locale);
    return true;
}

// The C library's texts have their Polish translation here (Debian's libc-l10n).
bool PolishReasonsInstalled()
{
    const locale_t polish = ::newlocale(LC_MESSAGES_MASK, "pl_PL.UTF-8", static_cast<locale_t>(nullptr));
    if (polish == static_cast<locale_t>(nullptr)) return false;
    const bool translated = std::string(::strerror_l(ENOENT, polish)) != ::strerrordesc_np(ENOENT);
    ::freelocale(polish);
    return translated;
}

class LanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageTest, MessagesHelpAndReasonsInTheLanguageAskedFor)
{
    const LanguageCase& c = GetParam();
    if (c.locale != nullptr && !LocaleInstalled(c.locale))
        GTEST_SKIP() << "the locale " << c.locale << " is not installed here (locale -a): this language is not tried";
    if (c.polishReasons && !PolishReasonsInstalled())
        GTEST_SKIP() << "the C library has no Polish texts here (libc-l10n): Polish reasons are not tried";
    TempFolder folder;
    Launch launch = In(folder.path());
    launch.environment = c.environment;

    const Result missing = Cli({"split", "nope", "-n", "2"}, launch);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "fragmetto-cli: " + c.missingFile + "\n");
    EXPECT_EQ(missing.out, "");

    const Result help = Cli({"--help"}, launch);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.substr(0, help.out.find('\n')), c.helpFirstLine);

    const Result usage = Cli({"cut"}, launch);
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, c.wrongUsage);
}

const std::string kPolishHelp = "Użycie: fragmetto-cli split PLIK (-n ILOŚĆ | -s ROZMIAR) [-d KATALOG] [OPCJE]";
const std::string kPolishUsage = "fragmetto-cli: Nieznane polecenie \"cut\" (split, join albo plan).\n" + kTryHelp;
const std::string kEnglishHelp = "Usage: fragmetto-cli split FILE (-n COUNT | -s SIZE) [-d FOLDER] [OPTIONS]";
const std::string kEnglishUsage =
    "fragmetto-cli: Unknown command \"cut\" (split, join or plan).\nTry 'fragmetto-cli --help' for more information.\n";
const std::string kEnglishMissing = "Cannot open the file \"nope\". No such file or directory.";

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest,
                         ::testing::Values(
                             // Nothing asked for a language: Polish, the system's reason as the C library gives it.
                             LanguageCase{"C",
                                          {"LC_ALL=", "LANG=C"},
                                          nullptr,
                                          false,
                                          "Nie można otworzyć pliku \"nope\". No such file or directory.",
                                          kPolishHelp,
                                          kPolishUsage},
                             LanguageCase{"English",
                                          {"LC_ALL=", "LANG=en_US.UTF-8"},
                                          "en_US.UTF-8",
                                          false,
                                          kEnglishMissing,
                                          kEnglishHelp,
                                          kEnglishUsage},
                             // The C library alone would give its Polish text here, the second language of the list.
                             LanguageCase{"EnglishBeforePolish",
                                          {"LC_ALL=", "LANGUAGE=en:pl", "LANG=en_US.UTF-8"},
                                          "en_US.UTF-8",
                                          false,
                                          kEnglishMissing,
                                          kEnglishHelp,
                                          kEnglishUsage},
                             LanguageCase{"Polish",
                                          {"LC_ALL=", "LANG=pl_PL.UTF-8"},
                                          "pl_PL.UTF-8",
                                          true,
                                          "Nie można otworzyć pliku \"nope\". Nie ma takiego pliku ani katalogu.",
                                          kPolishHelp,
                                          kPolishUsage}),
                         [](const ::testing::TestParamInfo<LanguageCase>& row) { return std::string(row.param.name); });

// The command line's own refusals in English: one line naming the file or the folder, with what
// to do; the plan's sizes in binary units named as such.
TEST(EnglishTest, RefusalsNameTheirFileOrFolderOnOneLine)
{
    if (!LocaleInstalled("en_US.UTF-8")) GTEST_SKIP() << "the locale en_US.UTF-8 is not installed here (locale -a)";
    TempFolder folder;
    folder.Write("empty", "");
    folder.Write("film.avi", std::string(1536, 'x'));
    Launch launch = In(folder.path());
    launch.environment = {"LC_ALL=", "LANG=en_US.UTF-8"};

    const Result empty = Cli({"split", "empty", "-n", "2"}, launch);
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "fragmetto-cli: The file \"empty\" is empty: there is nothing to split.\n");
    const Result missing = Cli({"split", "film.avi", "-b", "1K", "-d", "missing/"}, launch);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "fragmetto-cli: The folder \"missing/\" does not exist: create it or choose another one.\n");
    const Result plan = Cli({"plan", "film.avi", "-n", "1"}, launch);
    EXPECT_EQ(plan.status, 0) << plan.err;
    // (A line on the folder's largest file may follow, by its file system.)
    const std::string lines =
        "Size: 1536 B (1.50 KiB)\nNumber of parts: 1\nPart size: 1536 B (1.50 KiB)\nLast part: "
        "1536 B (1.50 KiB)\n";
    EXPECT_EQ(plan.out.substr(0, lines.size()), lines);
}

}  // namespace
