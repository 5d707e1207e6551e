#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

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

TEST(MessageCatalogueTest, TextReplacesPlaceholdersOnceAndInTheCurrentLanguage)
{
    EXPECT_EQ(Text(Message::SplitDone), "Zakończono dzielenie plików");
    EXPECT_EQ(Text(Message::MissingPart, {"/d/x.003"}),
              "Brakuje części \"/d/x.003\". Lista kończy się na poprzedniej części.");
    // An argument's own "%2" stays as it is: a name may hold one.
    EXPECT_EQ(Text(Message::RemovedOldParts, {"/d/%2.004", "/d/%1.006"}),
              "Usunięto stare części od \"/d/%2.004\" do \"/d/%1.006\".");
    // A placeholder without its argument is left to be seen rather than dropped.
    EXPECT_EQ(Text(Message::OutputIsInput, {"/d/a"}),
              "Plik wyjściowy \"/d/a\" jest jednym z plików do połączenia (\"%2\").\nWybierz inną nazwę pliku wyjściowego.");

    SetLanguage(Language::English);
    EXPECT_EQ(Text(Message::MissingPart, {"/d/x.003"}), "The part \"/d/x.003\" is missing. The list ends with the part before it.");
    SetLanguage(Language::Polish);
    EXPECT_EQ(Text(Message::JoinDone), "Zakończono łączenie plików");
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

}  // namespace
}  // namespace fragmetto
