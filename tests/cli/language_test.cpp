// fragmetto-cli speaks the language of the user's settings: English where they ask for it, Polish
// where they ask for Polish or for neither (the C locale), the system's reason inside a message
// in the same language; byte for byte, as a user's terminal shows it.
#include <gtest/gtest.h>

#include <locale.h>
#include <string.h>

#include <cerrno>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fragmetto/messages.h>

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

// A language is a file: a catalogue of a language the program has never heard of, written as a
// translator writes it (its message ids the Polish texts) and compiled by msgfmt, is all it takes
// for fragmetto-cli to speak that language. What it does not translate stays Polish, and so does a
// translation that drops a placeholder: the file's name would be lost.
std::string PoString(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

TEST(NewLanguageTest, ACatalogueIsAllALanguageTakes)
{
    const std::filesystem::path msgfmt = "/usr/bin/msgfmt";
    if (!std::filesystem::exists(msgfmt)) GTEST_SKIP() << "msgfmt (the package gettext) is not installed here";
    using fragmetto::Message;
    const auto polish = [](Message message) { return fragmetto::CatalogText(message, fragmetto::Language::Polish); };
    TempFolder folder;
    const std::string po = folder.Write("de.po",
                                        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                        "msgid " +
                                            PoString(polish(Message::CliUnknownCommand)) +
                                            "\nmsgstr \"Unbekannter Befehl \\\"%1\\\" (split, join oder plan).\"\n\n"
                                            "msgid " +
                                            PoString(polish(Message::CliTryHelp)) +
                                            "\nmsgstr \"Mehr dazu: 'fragmetto-cli --help'.\"\n\n"
                                            "msgid " +
                                            PoString(polish(Message::CliBadCount)) +
                                            "\nmsgstr \"Die Anzahl der Teile ist keine ganze Zahl von 1 bis 999.\"\n");
    const std::string locale = folder.Path("locale");
    std::filesystem::create_directories(locale + "/de/LC_MESSAGES");
    Launch compile;
    compile.program = msgfmt.string();
    const Result compiled = Cli({"-o", locale + "/de/LC_MESSAGES/fragmetto.mo", po}, compile);
    ASSERT_EQ(compiled.status, 0) << compiled.err;

    struct Case {
        const char* name;
        std::vector<std::string> environment;
        bool german;
    };
    const Case cases[] = {
        {"a German locale", {"LC_ALL=", "LANG=de_DE.UTF-8"}, true},
        {"German first in LANGUAGE", {"LC_ALL=", "LANGUAGE=de_AT:en", "LANG=en_US.UTF-8"}, true},
        {"LANGUAGE under the C locale", {"LC_ALL=", "LANGUAGE=de", "LANG=C"}, false},
        {"Polish before German", {"LC_ALL=", "LANGUAGE=pl:de", "LANG=de_DE.UTF-8"}, false},
    };
    for (const Case& c : cases) {
        Launch launch = In(folder.path());
        launch.program = FRAGMETTO_CLI_SLOW;
        launch.environment = c.environment;
        launch.environment.push_back("FRAGMETTO_TEST_LOCALEDIR=" + locale);
        const Result usage = Cli({"cut"}, launch);
        EXPECT_EQ(usage.status, 2) << c.name;
        EXPECT_EQ(usage.err, c.german ? "fragmetto-cli: Unbekannter Befehl \"cut\" (split, join oder plan).\n"
                                        "Mehr dazu: 'fragmetto-cli --help'.\n"
                                      : kPolishUsage)
            << c.name;
        // Untranslated: the help stays Polish. A translation that lost its placeholder is not used.
        const Result help = Cli({"--help"}, launch);
        EXPECT_EQ(help.out.substr(0, help.out.find('\n')), kPolishHelp) << c.name;
        const Result count = Cli({"split", "film.avi", "-n", "many"}, launch);
        EXPECT_EQ(count.status, 2) << c.name;
        EXPECT_EQ(count.err.substr(0, count.err.find('\n')),
                  "fragmetto-cli: Ilość części \"many\" nie jest liczbą całkowitą od 1 do 999.")
            << c.name;
    }
}

}  // namespace
