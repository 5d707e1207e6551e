#include <gtest/gtest.h>

#include <locale.h>
#include <string.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fragmetto/messages.h>

namespace fragmetto {
namespace {

std::set<char> Placeholders(std::string_view text)
{
    std::set<char> found;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') found.insert(text[i + 1]);
    return found;
}

// Every message has both texts, and both use the same placeholders: a translation that dropped
// one would lose a file's name.
TEST(MessageCatalogueTest, EveryMessageHasBothLanguagesWithTheSamePlaceholders)
{
    for (int i = 0; i < static_cast<int>(Message::Count_); ++i) {
        const auto message = static_cast<Message>(i);
        const std::string_view polish = CatalogText(message, Language::Polish);
        const std::string_view english = CatalogText(message, Language::English);
        EXPECT_FALSE(polish.empty()) << "message " << i;
        EXPECT_FALSE(english.empty()) << "message " << i << ": " << polish;
        EXPECT_NE(polish, english) << "message " << i << " is not translated";
        EXPECT_EQ(Placeholders(polish), Placeholders(english)) << polish << " | " << english;
    }
}

// An English text is English: none of the Polish letters (a text copied over untranslated, or half
// translated, has some), and it ends as the Polish one does: a sentence with its full stop, a
// question with its mark, the help with its line feed, so that boxes and WithFullStop treat both
// alike.
TEST(MessageCatalogueTest, EveryEnglishTextIsEnglishAndEndsAsThePolishOneDoes)
{
    const std::string_view polishLetters[] = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż",
                                              "Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż"};
    const auto ending = [](std::string_view text) {
        const char last = text.empty() ? '\0' : text.back();
        return last == '.' || last == '?' || last == '\n' || last == ':' ? last : 'a';
    };
    for (int i = 0; i < static_cast<int>(Message::Count_); ++i) {
        const auto message = static_cast<Message>(i);
        const std::string_view polish = CatalogText(message, Language::Polish);
        const std::string_view english = CatalogText(message, Language::English);
        for (const std::string_view letter : polishLetters)
            EXPECT_EQ(english.find(letter), std::string_view::npos)
                << "message " << i << " has \"" << letter << "\": " << english;
        EXPECT_EQ(ending(english), ending(polish)) << polish << " | " << english;
    }
}

// English puts no space before a colon (the Polish texts do, as designed, and keep it).
TEST(MessageCatalogueTest, NoEnglishTextHasASpaceBeforeAColon)
{
    for (int i = 0; i < static_cast<int>(Message::Count_); ++i) {
        const std::string_view english = CatalogText(static_cast<Message>(i), Language::English);
        EXPECT_EQ(english.find(" :"), std::string_view::npos) << "message " << i << ": " << english;
    }
}

TEST(MessageCatalogueTest, TextReplacesPlaceholdersOnceAndInTheCurrentLanguage)
{
    EXPECT_EQ(Text(Message::SplitDone), "Zakończono dzielenie plików");
    EXPECT_EQ(Text(Message::MissingPart, {"/d/x.003"}),
              "Brakuje części \"/d/x.003\". Lista kończy się na poprzedniej części.");
    // An argument's own "%2" stays as it is: a name may hold one.
    EXPECT_EQ(Text(Message::RemovedOldParts, {"/d/%2.004", "/d/%1.006"}),
              "Usunięto stare części od \"/d/%2.004\" do \"/d/%1.006\".");
    // A placeholder without its argument is left to be seen rather than dropped.
    EXPECT_EQ(
        Text(Message::OutputIsInput, {"/d/a"}),
        "Plik wyjściowy \"/d/a\" jest jednym z plików do połączenia (\"%2\").\nWybierz inną nazwę pliku wyjściowego.");

    SetLanguage(Language::English);
    EXPECT_EQ(Text(Message::MissingPart, {"/d/x.003"}),
              "The part \"/d/x.003\" is missing. The list ends with the part before it.");
    SetLanguage(Language::Polish);
    EXPECT_EQ(Text(Message::JoinDone), "Zakończono łączenie plików");
}

// A catalogue in gettext's .mo format, laid out as msgfmt lays it out, in either byte order.
std::string MoFile(const std::vector<std::pair<std::string, std::string>>& entries, bool bigEndian = false)
{
    const auto number = [bigEndian](std::string& to, std::size_t value) {
        for (int i = 0; i < 4; ++i) {
            const int shift = 8 * (bigEndian ? 3 - i : i);
            to += static_cast<char>((value >> shift) & 0xffU);
        }
    };
    const std::size_t count = entries.size();
    std::string file;
    number(file, 0x950412de);
    number(file, 0);                // revision
    number(file, count);            // texts
    number(file, 28);               // the originals' table
    number(file, 28 + 8 * count);   // the translations' table
    number(file, 0);                // no hash table
    number(file, 28 + 16 * count);  // (its offset)
    std::string texts;
    std::string originals;
    std::string translations;
    const std::size_t start = 28 + 16 * count;
    for (const auto& [original, translation] : entries) {
        number(originals, original.size());
        number(originals, start + texts.size());
        texts += original + '\0';
    }
    for (const auto& [original, translation] : entries) {
        number(translations, translation.size());
        number(translations, start + texts.size());
        texts += translation + '\0';
    }
    return file + originals + translations + texts;
}

// The catalogues found by a test's own finder for a test, and the program's again after it.
class CatalogueTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        UseCatalogues(ProgramCatalogues());
        SetLanguage(Language::Polish);
    }
    // English from `bytes`.
    static void UseEnglish(std::string bytes)
    {
        UseCatalogues([bytes = std::move(bytes)](const std::string& language) -> std::optional<std::string> {
            if (language == "en") return bytes;
            return std::nullopt;
        });
        SetLanguage(Language::English);
    }
};

// A catalogue is read as msgfmt writes it, in either byte order; what it does not translate, and a
// translation that drops or adds a placeholder (a file's name would be lost), stay Polish; a file
// that is no catalogue, or a catalogue in another character set than UTF-8, leaves every message
// Polish.
TEST_F(CatalogueTest, TranslationsAreReadWhereTheyAreSoundAndPolishStaysElsewhere)
{
    const std::string polishDone(CatalogText(Message::SplitDone, Language::Polish));
    const std::string polishMissing(CatalogText(Message::MissingPart, Language::Polish));
    const std::string polishRemoved(CatalogText(Message::RemovedOldPart, Language::Polish));
    const std::string header = "Content-Type: text/plain; charset=UTF-8\n";
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"", header},
        {polishDone, "Done splitting"},
        {polishMissing, "Part \"%1\" missing."},
        {polishRemoved, "Removed an old part."},  // its placeholder dropped
    };
    const std::string good = MoFile(entries);
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
    };
    std::vector<std::pair<std::string, std::string>> latin2 = entries;
    latin2[0].second = "Content-Type: text/plain; charset=ISO-8859-2\n";
    std::string outside = good;
    outside[28 + 7] = '\x7f';  // the first original's offset far beyond the end
    const Case cases[] = {
        {"little-endian", good, true},
        {"big-endian", MoFile(entries, true), true},
        {"cut short", good.substr(0, good.size() - 10), false},
        {"an offset outside the file", outside, false},
        {"no catalogue", "Splitting finished", false},
        {"empty", "", false},
        {"another character set", MoFile(latin2), false},
    };
    for (const Case& c : cases) {
        UseEnglish(c.bytes);
        EXPECT_EQ(CurrentLanguage(), c.read ? Language::English : Language::Polish) << c.name;
        EXPECT_EQ(CatalogText(Message::SplitDone, Language::English), c.read ? "Done splitting" : polishDone) << c.name;
        EXPECT_EQ(
            Text(Message::MissingPart, {"x.003"}),
            c.read ? "Part \"x.003\" missing." : "Brakuje części \"x.003\". Lista kończy się na poprzedniej części.")
            << c.name;
        EXPECT_EQ(CatalogText(Message::RemovedOldPart, Language::English), polishRemoved) << c.name;
        EXPECT_EQ(CatalogText(Message::JoinDone, Language::English), CatalogText(Message::JoinDone, Language::Polish))
            << c.name;
    }
}

TEST(WithFullStopTest, AddsAStopAfterAnythingAboveTheStopItself)
{
    EXPECT_EQ(WithFullStop(""), "");
    EXPECT_EQ(WithFullStop("No such file or directory"), "No such file or directory.");
    EXPECT_EQ(WithFullStop("Koniec."), "Koniec.");
    EXPECT_EQ(WithFullStop("(-:"), "(-:.");  // ":" is above "."
    EXPECT_EQ(WithFullStop("a-"), "a-");     // "-" is below it
    EXPECT_EQ(WithFullStop("zgodność"), "zgodność.");
}

}  // namespace
}  // namespace fragmetto

namespace fragmetto {
namespace {

// The language the settings ask for, read as gettext reads them.
TEST(LanguageAskedForTest, TheFirstPolishOrEnglishOfTheUsersList)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::optional<Language> asked;
    };
    const Case cases[] = {
        {"nothing set", {}, std::nullopt},
        {"the C locale", {{"LANG", "C"}}, std::nullopt},
        {"the C locale in UTF-8", {{"LC_ALL", "C.UTF-8"}}, std::nullopt},
        {"POSIX", {{"LANG", "POSIX"}}, std::nullopt},
        {"Polish", {{"LANG", "pl_PL.UTF-8"}}, Language::Polish},
        {"English", {{"LANG", "en_US.UTF-8"}}, Language::English},
        {"British English", {{"LANG", "en_GB"}}, Language::English},
        {"neither", {{"LANG", "de_DE.UTF-8"}}, std::nullopt},
        {"LC_ALL before LANG", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "pl_PL.UTF-8"}}, Language::English},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "pl_PL.UTF-8"}, {"LANG", "en_US.UTF-8"}}, Language::Polish},
        {"an empty LC_ALL counts as unset", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, Language::English},
        {"LANGUAGE first", {{"LANGUAGE", "en"}, {"LANG", "pl_PL.UTF-8"}}, Language::English},
        {"LANGUAGE's first known entry", {{"LANGUAGE", "de:fr:pl:en"}, {"LANG", "de_DE.UTF-8"}}, Language::Polish},
        {"LANGUAGE naming neither", {{"LANGUAGE", "de:fr"}, {"LANG", "en_US.UTF-8"}}, Language::English},
        {"LANGUAGE is ignored in the C locale", {{"LANGUAGE", "en"}, {"LANG", "C"}}, std::nullopt},
        {"LANGUAGE is ignored without a locale", {{"LANGUAGE", "en"}}, std::nullopt},
        {"a modifier", {{"LANG", "pl_PL@euro"}}, Language::Polish},
        {"a code that only starts alike", {{"LANG", "plt_XX"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto get = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(LanguageAskedFor(get), c.asked) << c.name;
    }
}

// The variables of the user's language, set for a test and put back after it, with the program's
// language as it was at start-up.
class LanguageEnvironmentTest : public ::testing::Test {
protected:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

    void SetUp() override
    {
        for (const char* name : kNames) {
            if (const char* value = std::getenv(name)) saved_[name] = value;
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const char* name : kNames) ::unsetenv(name);
        UseCatalogues(ProgramCatalogues());
        UseLanguageOfEnvironment();  // Polish, the reasons left to the C library
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    static void Use(const std::map<std::string, std::string>& variables)
    {
        for (const char* name : kNames) ::unsetenv(name);
        for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
        UseLanguageOfEnvironment();
    }

private:
    std::map<std::string, std::string> saved_;
};

// The system's reason comes in the language the messages are in: English as the C library's own
// text even where LANGUAGE names Polish after English (the C library's translation would follow
// the first of its list it has, Polish); Polish as its translation; and where nothing asked for a
// language, as the C library gives it, byte for byte as before.
TEST_F(LanguageEnvironmentTest, SystemReasonsComeInTheLanguageOfTheMessages)
{
    const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
    const std::string english = "No such file or directory";
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        Language language;
        std::string reason;  // empty: as the C library gives it
    };
    const Case cases[] = {
        {"nothing asked", {}, Language::Polish, {}},
        {"the C locale", {{"LANG", "C"}, {"LANGUAGE", "en"}}, Language::Polish, {}},
        {"neither language", {{"LANG", "de_DE.UTF-8"}}, Language::Polish, {}},
        {"English", {{"LANG", "en_US.UTF-8"}}, Language::English, english},
        {"English before Polish in LANGUAGE",
         {{"LANGUAGE", "en:pl"}, {"LANG", "en_US.UTF-8"}},
         Language::English,
         english},
        {"English over a Polish locale",
         {{"LANGUAGE", "en_GB:en"}, {"LC_ALL", "pl_PL.UTF-8"}},
         Language::English,
         english},
    };
    for (const Case& c : cases) {
        Use(c.variables);
        EXPECT_EQ(CurrentLanguage(), c.language) << c.name;
        EXPECT_EQ(SystemReason(missing), c.reason.empty() ? missing.message() : c.reason) << c.name;
        // The whole message as shown: the C library's text ends without a full stop.
        const std::string lead =
            c.language == Language::English ? "Cannot open the file \"/d/x\". " : "Nie można otworzyć pliku \"/d/x\". ";
        EXPECT_EQ(WithFullStop(Text(Message::CannotOpen, {"/d/x", SystemReason(missing)})),
                  lead + SystemReason(missing) + ".")
            << c.name;
    }
    // A reason that is no errno value is its category's own.
    Use({{"LANG", "en_US.UTF-8"}});
    const std::error_code other = std::make_error_code(std::future_errc::broken_promise);
    EXPECT_EQ(SystemReason(other), other.message());
    // An errno value the C library has no text for is named by its number, as strerror names it.
    EXPECT_EQ(SystemReason(std::error_code(100000, std::generic_category())), "Unknown error 100000");

    // Polish, where the C library has the Polish translation of its texts.
    const locale_t polish = ::newlocale(LC_MESSAGES_MASK, "pl_PL.UTF-8", static_cast<locale_t>(nullptr));
    const bool translated = polish != static_cast<locale_t>(nullptr) && english != ::strerror_l(ENOENT, polish);
    if (polish != static_cast<locale_t>(nullptr)) ::freelocale(polish);
    if (!translated)
        GTEST_SKIP() << "no pl_PL.UTF-8 locale with the C library's Polish texts here: Polish reasons not tried";
    Use({{"LANG", "pl_PL.UTF-8"}});
    EXPECT_EQ(CurrentLanguage(), Language::Polish);
    EXPECT_EQ(SystemReason(missing), "Nie ma takiego pliku ani katalogu");
    Use({{"LANGUAGE", "pl:en"}, {"LANG", "en_US.UTF-8"}});
    EXPECT_EQ(SystemReason(missing), "Nie ma takiego pliku ani katalogu");
}

// Any language with a catalogue is spoken: the first entry of the settings that is Polish or has
// a catalogue decides, its catalogue looked for by gettext's names for it; the C locale still
// ignores LANGUAGE, and a language without a catalogue leaves the choice to the next entry.
TEST_F(LanguageEnvironmentTest, AnyLanguageWithACatalogueIsSpoken)
{
    const std::string polish(CatalogText(Message::SplitDone, Language::Polish));
    const std::string german =
        MoFile({{"", "Content-Type: text/plain; charset=UTF-8\n"}, {polish, "Aufteilen beendet"}});
    const auto looked = std::make_shared<std::vector<std::string>>();
    const auto useGerman = [&german, looked] {
        looked->clear();
        UseCatalogues([german, looked](const std::string& language) -> std::optional<std::string> {
            looked->push_back(language);
            if (language == "de") return german;
            return ProgramCatalogues()(language);  // English from the build
        });
    };
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::string language;
        Language kind;
        std::string done;
    };
    const Case cases[] = {
        {"a German locale", {{"LANG", "de_AT.UTF-8"}}, "de", Language::Other, "Aufteilen beendet"},
        {"German first in LANGUAGE",
         {{"LANGUAGE", "fr:de:en"}, {"LANG", "en_US.UTF-8"}},
         "de",
         Language::Other,
         "Aufteilen beendet"},
        {"English first",
         {{"LANGUAGE", "en:de"}, {"LANG", "de_DE.UTF-8"}},
         "en",
         Language::English,
         "Splitting finished"},
        {"Polish first", {{"LANGUAGE", "pl:de"}, {"LANG", "de_DE.UTF-8"}}, "pl", Language::Polish, polish},
        {"the C locale", {{"LANGUAGE", "de"}, {"LANG", "C"}}, "pl", Language::Polish, polish},
        {"no catalogue", {{"LANG", "fr_FR.UTF-8"}}, "pl", Language::Polish, polish},
    };
    for (const Case& c : cases) {
        useGerman();
        Use(c.variables);
        EXPECT_EQ(CurrentLanguageName(), c.language) << c.name;
        EXPECT_EQ(CurrentLanguage(), c.kind) << c.name;
        EXPECT_EQ(Text(Message::SplitDone), c.done) << c.name;
    }
    // The names a catalogue is looked for by, as gettext looks: the most particular first.
    useGerman();
    Use({{"LANG", "de_AT.UTF-8@euro"}});
    EXPECT_EQ(*looked, (std::vector<std::string>{"de_AT.UTF-8@euro", "de_AT@euro", "de_AT", "de@euro", "de"}));
}

}  // namespace
}  // namespace fragmetto
