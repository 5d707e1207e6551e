/*
 * Checks the code that makes a program one user's default for a MIME type: quoting the program's
 * path for a desktop entry, choosing the user's folders, editing the text of mimeapps.list, and
 * writing the resulting files. The first three groups are tables that compare returned values and
 * touch no files. The rest use a fixture with a fresh root folder for each test; it points the XDG
 * variables into that root and hands the same folders to WriteAssociation, so tools started by a
 * test read what was just written. Failure tests write one association, obstruct or interrupt a
 * second, and compare the files before and after.
 */
#include "fragmetto/association.h"
#include "fragmetto/outputs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "fragmetto/file.h"
#include "fragmetto/version.h"

#include "programs.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;

// The icon written is compared with this text byte for byte, final newline included, so a small
// picture serves as well as the real one.
constexpr const char* kIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
    "<rect width=\"16\" height=\"16\" fill=\"#c33\"/></svg>\n";

// Our desktop entry's name, as it stands in the expected texts below.
#define OUR_ENTRY FRAGMETTO_APPLICATION_ID ".desktop"

// Our four files, relative to the test's root folder.
constexpr const char* kPackageFile = "data/mime/packages/" FRAGMETTO_APPLICATION_ID ".xml";
constexpr const char* kIconFile = "data/icons/hicolor/scalable/apps/" FRAGMETTO_APPLICATION_ID ".svg";
constexpr const char* kEntryFile = "data/applications/" OUR_ENTRY;
// The "data" and "config" prefixes must match the two folders that SetUp builds under the root, or
// the tests would look where WriteAssociation was not told to write.
constexpr const char* kMimeappsFile = "config/mimeapps.list";

// A file that is missing or cannot be opened gives an empty string and no error. Comparing texts
// alone therefore cannot tell a missing file from an empty one; tests that care also check which
// files exist.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders, so a caller can name a path several levels deep. The function
// returns void because ASSERT_TRUE needs that; a failed assertion leaves only this function, and
// the calling test carries on, already marked as failed.
void WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

// Strips blanks at the end only, enough to drop the newline that command-line tools put after an
// answer. The cast matters for non-ASCII bytes: where char is signed they are negative, and
// std::isspace is undefined for such values.
std::string Trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// The first of `tools` that is not on PATH.
std::optional<std::string> MissingTool(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools) {
        // Stops at the first missing tool, so a skip message names one even when several are
        // absent.
        if (!HasProgram(tool)) return std::string(tool);
    }
    return std::nullopt;
}

// Sets and removes environment variables, and puts back what was there before on destruction.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    // A copy would put the same variables back a second time, at whatever moment it happened to be
    // destroyed.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        // Objects may be nested, as in the test that sets a locale inside the fixture's
        // environment: the inner one is destroyed first and returns the values the outer one had
        // set.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            // No value means the variable did not exist. It has to be removed then, since a
            // variable set to an empty string is a different state for the programs that read it.
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

    void Set(const std::string& name, const std::string& value)
    {
        // Must come before setenv, or the new value would be saved as the old one.
        Remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Remember(name);
        ::unsetenv(name.c_str());
    }

private:
    void Remember(const std::string& name)
    {
        // Only the first change of a name is remembered. After Unset and then Set of
        // XDG_DATA_DIRS, the entry still holds the value from before the Unset, which is the one
        // to restore.
        for (const auto& entry : saved_) {
            if (entry.first == name) return;
        }
        const char* value = std::getenv(name.c_str());
        // The value is copied into a string at once, because the pointer from getenv may stop
        // being valid when the environment is changed.
        saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }

    // Each touched name once, with its value before the first change, or nullopt if it was not
    // set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// ---------------------------------------------------------------------------------------------
// Quoting a path for the Exec key.

struct ExecCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string argument;
    std::string written;  // as it stands in the desktop file
};

class AssociationExecArgumentTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(AssociationExecArgumentTest, QuotesAndEscapesForTheDesktopFile)
{
    EXPECT_EQ(DesktopExecArgument(GetParam().argument), GetParam().written);
}

// Two layers of escaping meet here. Quoting an argument puts a backslash before a double quote,
// dollar, backtick or backslash; storing it as a desktop file string then doubles each backslash.
// So $USER is written with two backslashes before it, and the single backslash in back\slash
// becomes two and then four. Tab, newline and carriage return need only the second layer and are
// written as \t, \n and \r with one backslash. A percent sign is doubled, since %f would otherwise
// be a field code.
INSTANTIATE_TEST_SUITE_P(
    Association, AssociationExecArgumentTest,
    ::testing::Values(ExecCase{"plain", "/usr/bin/fragmetto", R"("/usr/bin/fragmetto")"},
                      ExecCase{"blanks", "/opt/My Apps/fragmetto", R"("/opt/My Apps/fragmetto")"},
                      ExecCase{"single_quote", "/home/it's/fragmetto", R"("/home/it's/fragmetto")"},
                      ExecCase{"double_quotes", R"(/home/say "hi"/fragmetto)", R"("/home/say \\"hi\\"/fragmetto")"},
                      ExecCase{"dollar", "/home/$USER/fragmetto", R"("/home/\\$USER/fragmetto")"},
                      ExecCase{"backslash", R"(/home/back\slash/fragmetto)", R"("/home/back\\\\slash/fragmetto")"},
                      ExecCase{"backtick", "/home/`id`/fragmetto", R"("/home/\\`id\\`/fragmetto")"},
                      ExecCase{"percent", "/home/100%f/fragmetto", R"("/home/100%%f/fragmetto")"},
                      ExecCase{"tab_and_newline", "/home/a\tb\nc\rd/fragmetto", R"("/home/a\tb\nc\rd/fragmetto")"},
                      ExecCase{"shell_operators", "/home/a;b|c&d<e>f~g*h?i#j/fragmetto",
                               R"("/home/a;b|c&d<e>f~g*h?i#j/fragmetto")"},
                      ExecCase{"utf8", "/home/zażółć gęślą/fragmetto", R"("/home/zażółć gęślą/fragmetto")"}),
    [](const ::testing::TestParamInfo<ExecCase>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------
// Where the association goes.

struct FoldersCase {
    const char* name;
    // nullopt and an empty string are separate cases: the first removes the variable, the second
    // sets it to nothing.
    std::optional<std::string> dataHome;    // $XDG_DATA_HOME, none for unset
    std::optional<std::string> configHome;  // $XDG_CONFIG_HOME
    std::string expectedData;
    std::string expectedConfig;
};

class AssociationFoldersTest : public ::testing::TestWithParam<FoldersCase> {};

TEST_P(AssociationFoldersTest, FollowsXdgVariablesOrTheHomeFolder)
{
    const FoldersCase& c = GetParam();
    ScopedEnvironment environment;
    // A fixed home makes the fallback paths predictable. The folder need not exist, as only the
    // returned strings are compared.
    environment.Set("HOME", "/home/ala");
    if (c.dataHome)
        environment.Set("XDG_DATA_HOME", *c.dataHome);
    else
        environment.Unset("XDG_DATA_HOME");
    if (c.configHome)
        environment.Set("XDG_CONFIG_HOME", *c.configHome);
    else
        environment.Unset("XDG_CONFIG_HOME");

    const AssociationFolders folders = UserAssociationFolders();
    EXPECT_EQ(folders.dataHome, c.expectedData);
    EXPECT_EQ(folders.configHome, c.expectedConfig);
}

TEST(AssociationDataDirsTest, SystemDataFoldersFollowXdgDataDirs)
{
    ScopedEnvironment environment;
    environment.Unset("XDG_DATA_DIRS");
    EXPECT_EQ(UserAssociationFolders().systemData, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
    // The environment is read anew on each call, so the second call sees this value. Of its four
    // items two remain: "/opt/a/share/" loses its final slash, the empty item between the colons
    // and the relative one are dropped, and the order is kept.
    environment.Set("XDG_DATA_DIRS", "/opt/a/share/::relative:/usr/share");
    EXPECT_EQ(UserAssociationFolders().systemData, (std::vector<std::string>{"/opt/a/share", "/usr/share"}));
}

// An empty or relative value counts as unset and gives the folder under HOME. The two variables
// are judged separately: in "only_data_set" the data folder follows its variable while the
// configuration folder falls back.
INSTANTIATE_TEST_SUITE_P(
    Association, AssociationFoldersTest,
    ::testing::Values(FoldersCase{"set", "/srv/data", "/srv/conf", "/srv/data", "/srv/conf"},
                      FoldersCase{"unset", std::nullopt, std::nullopt, "/home/ala/.local/share", "/home/ala/.config"},
                      FoldersCase{"empty", "", "", "/home/ala/.local/share", "/home/ala/.config"},
                      FoldersCase{"relative", "data", "conf/x", "/home/ala/.local/share", "/home/ala/.config"},
                      FoldersCase{"only_data_set", "/srv/data", std::nullopt, "/srv/data", "/home/ala/.config"}),
    [](const ::testing::TestParamInfo<FoldersCase>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------
// Our line in mimeapps.list.

struct MimeappsCase {
    const char* name;
    // The whole text of the file; an empty text stands for a file that does not exist yet.
    std::string before;
    std::string after;
};

class AssociationMimeappsTest : public ::testing::TestWithParam<MimeappsCase> {};

TEST_P(AssociationMimeappsTest, SetsOnlyOurDefault)
{
    // The function works from text to text, so these rows pin down the editing rules without a
    // file; the tests on the fixture cover reading and writing.
    const std::string once = WithDefaultApplication(GetParam().before, kPartMimeType, kDesktopEntryName);
    EXPECT_EQ(once, GetParam().after);
    // The result is fed back in: the line just added has to be found and replaced by itself, not
    // added again.
    EXPECT_EQ(WithDefaultApplication(once, kPartMimeType, kDesktopEntryName), once)
        << "a second time must change nothing";
}

// An existing key in a [Default Applications] group is replaced where it stands, even in a later
// group of the same name. Otherwise the line goes after the group's last entry, ahead of the blank
// line that separates the next group. With no such group, one is appended, with one blank line
// before it unless the text is empty or already ends in one. Only the whole key counts: a
// commented line, a longer key such as application/x-fragmetto-extra and the same key in other
// groups stay. A replaced line keeps its CRLF ending.
INSTANTIATE_TEST_SUITE_P(
    Association, AssociationMimeappsTest,
    ::testing::Values(
        MimeappsCase{"missing_file", "", "[Default Applications]\napplication/x-fragmetto=" OUR_ENTRY "\n"},
        MimeappsCase{
            "added_after_the_groups_last_entry",
            "[Default Applications]\ntext/plain=org.gnome.TextEditor.desktop\n\n[Added "
            "Associations]\ntext/plain=vim.desktop;\n",
            "[Default Applications]\ntext/plain=org.gnome.TextEditor.desktop\napplication/x-fragmetto=" OUR_ENTRY "\n\n"
            "[Added Associations]\ntext/plain=vim.desktop;\n"},
        MimeappsCase{"replaced_in_place",
                     "# mine\n[Default Applications]\napplication/x-fragmetto=old.desktop\ntext/plain=gedit.desktop\n",
                     "# mine\n[Default Applications]\napplication/x-fragmetto=" OUR_ENTRY
                     "\ntext/plain=gedit.desktop\n"},
        MimeappsCase{"replaced_with_blanks_around_equals",
                     "[Default Applications]\n  application/x-fragmetto = old.desktop\n",
                     "[Default Applications]\napplication/x-fragmetto=" OUR_ENTRY "\n"},
        MimeappsCase{"other_groups_with_our_key_untouched",
                     "[Added Associations]\napplication/x-fragmetto=old.desktop;\n[Removed "
                     "Associations]\napplication/x-fragmetto=" OUR_ENTRY ";\n",
                     "[Added Associations]\napplication/x-fragmetto=old.desktop;\n[Removed "
                     "Associations]\napplication/x-fragmetto=" OUR_ENTRY ";\n"
                     "\n[Default Applications]\napplication/x-fragmetto=" OUR_ENTRY "\n"},
        MimeappsCase{
            "similar_keys_and_comments_kept",
            "[Default Applications]\n#application/x-fragmetto=old.desktop\napplication/x-fragmetto-extra=x.desktop\n",
            "[Default Applications]\n#application/x-fragmetto=old.desktop\napplication/x-fragmetto-extra=x.desktop\n"
            "application/x-fragmetto=" OUR_ENTRY "\n"},
        MimeappsCase{"key_in_a_repeated_group",
                     "[Default Applications]\ntext/plain=a.desktop\n[Added Associations]\n[Default "
                     "Applications]\napplication/x-fragmetto=old.desktop\n",
                     "[Default Applications]\ntext/plain=a.desktop\n[Added Associations]\n[Default Applications]\n"
                     "application/x-fragmetto=" OUR_ENTRY "\n"},
        MimeappsCase{"group_last_without_final_newline", "[Default Applications]\ntext/plain=a.desktop",
                     "[Default Applications]\ntext/plain=a.desktop\napplication/x-fragmetto=" OUR_ENTRY "\n"},
        MimeappsCase{"no_group_without_final_newline", "# nothing yet",
                     "# nothing yet\n\n[Default Applications]\napplication/x-fragmetto=" OUR_ENTRY "\n"},
        MimeappsCase{
            "no_group_after_a_blank_line", "[Added Associations]\nx/y=z.desktop;\n\n",
            "[Added Associations]\nx/y=z.desktop;\n\n[Default Applications]\napplication/x-fragmetto=" OUR_ENTRY "\n"},
        MimeappsCase{"crlf_lines",
                     "[Default Applications]\r\napplication/x-fragmetto=old.desktop\r\ntext/plain=a.desktop\r\n",
                     "[Default Applications]\r\napplication/x-fragmetto=" OUR_ENTRY "\r\ntext/plain=a.desktop\r\n"}),
    [](const ::testing::TestParamInfo<MimeappsCase>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------
// Writing the association into a temporary data and configuration folder.

class AssociationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and
        // afterwards the string holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "fragmetto-association-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // None of these folders is created here, so WriteAssociation has to make the ones it
        // needs. The third member lists the system data folders; it names one that stays absent
        // unless a test creates it.
        folders_ = {(root_ / "data").string(), (root_ / "config").string(), {(root_ / "system/share").string()}};
        // The freedesktop tools run by the tests look here, and in no desktop's own settings.
        environment_.Set("XDG_DATA_HOME", folders_.dataHome);
        environment_.Set("XDG_CONFIG_HOME", folders_.configHome);
        // xdg-mime chooses its method by the desktop it detects from variables such as these. Left
        // in place, they would make the results depend on the session the tests are started from.
        for (const char* variable : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                                     "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                                     "MATE_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment_.Unset(variable);
        }
    }
    void TearDown() override
    {
        // Taking an error code keeps a failed clean-up from throwing and turning a passed test
        // into a failed one.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path At(const std::string& relative) const { return root_ / relative; }

    // Keyed by relative path, with an empty text for a file that is missing, so two calls can be
    // compared as whole states of the association.
    std::map<std::string, std::string> OurFiles() const
    {
        std::map<std::string, std::string> files;
        for (const char* file : {kPackageFile, kIconFile, kEntryFile, kMimeappsFile}) files[file] = ReadFile(At(file));
        return files;
    }

    // Every file (not folder) under the root, relative to it.
    std::set<std::string> AllFiles() const
    {
        std::set<std::string> files;
        std::error_code unreadable;  // a loop of links is no folder
        // By default this iterator does not enter folders reached through symbolic links, so the
        // walk stays inside the root.
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            // Unlike the walk itself, is_directory follows links. On a link that points to itself
            // it reports an error through the code and returns false, so the link is listed as a
            // file and nothing is thrown. lexically_relative works on the text of the path and
            // resolves no links.
            if (!entry.is_directory(unreadable)) files.insert(entry.path().lexically_relative(root_).string());
        }
        return files;
    }

    fs::path root_;
    AssociationFolders folders_;
    // Restored when the fixture is destroyed, which is after TearDown, so the variables hold for
    // the whole test.
    ScopedEnvironment environment_;
};

TEST_F(AssociationTest, PartsAreRecognisedAsTheType)
{
    // update-mime-database builds the database that the query reads, and xdg-mime can call on
    // mimetype when it detects no desktop.
    if (const auto missing = MissingTool({"update-mime-database", "xdg-mime", "mimetype"}))
        GTEST_SKIP() << *missing << " is not installed";
    WriteAssociation("/usr/bin/fragmetto", kIcon, folders_);
    // The content is ordinary text, so the expected type has to come from the written package and
    // not from what is inside the file.
    WriteFile(At("film.avi.001"), "first part of a film");

    const ProgramRun query = RunProgram({"xdg-mime", "query", "filetype", At("film.avi.001").string()});
    EXPECT_EQ(query.status, 0) << query.output;
    EXPECT_EQ(Trimmed(query.output), kPartMimeType);
    // The database made from our package carries the type's Polish name as its untranslated one.
    EXPECT_NE(ReadFile(At("data/mime/application/x-fragmetto.xml")).find("<comment>Pliki do połączenia</comment>"),
              std::string::npos);
}

// A desktop shows the entry's comment and the type's description in its user's language: the
// program's own Polish by default (the C locale included), English on an English desktop, as the
// installed files have them.
TEST_F(AssociationTest, EntryAndTypeAreDescribedInPolishAndInEnglish)
{
    WriteAssociation("/usr/bin/fragmetto", kIcon, folders_);
    const std::string entry = ReadFile(At(kEntryFile));
    // The line breaks on both sides make the search match a complete line, not the end of a longer
    // key or the start of a longer text.
    EXPECT_NE(entry.find("\nComment=Dzielenie plików na numerowane części i łączenie ich z powrotem\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nComment[en]=Cut a file into numbered parts and join the parts back\n"), std::string::npos)
        << entry;
    const std::string package = ReadFile(At(kPackageFile));
    EXPECT_NE(package.find("<comment>Pliki do połączenia</comment>"), std::string::npos) << package;
    EXPECT_NE(package.find("<comment xml:lang=\"en\">Files to join</comment>"), std::string::npos) << package;
}

// As a GLib desktop reads them once written: under LANG=C the type is "Pliki do połączenia" and the
// entry's comment is Polish; under an English locale both are English.
TEST_F(AssociationTest, DesktopsReadTheDesignedPolishUnderTheCLocale)
{
    if (const auto missing = MissingTool({"update-mime-database"})) GTEST_SKIP() << *missing << " is not installed";
    // Debian's own python3, which has GLib's bindings.
    const std::string python = "/usr/bin/python3";
    // The import is tried in a process of its own first, so missing bindings skip the test, while
    // an error in the real script below still fails it.
    if (!Succeeds({python, "-c", "import gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio"}))
        GTEST_SKIP() << "Debian's python3 cannot load GLib's Gio (Debian package python3-gi)";
    // GLib shows an entry only when the program its TryExec names is there.
    const fs::path program = At("bin/fragmetto");
    // This program is never started here; it only has to exist and be executable.
    WriteFile(program, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    WriteAssociation(program.string(), kIcon, folders_);
    // Prints the type's description and then the entry's comment, one to a line, which is why each
    // expected text has two lines. After -c, sys.argv[1] is the first argument behind the script:
    // the type, followed by the entry's path.
    const std::string read =
        "import sys, gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio; "
        "print(Gio.content_type_get_description(sys.argv[1])); "
        "print(Gio.DesktopAppInfo.new_from_filename(sys.argv[2]).get_description())";
    struct Case {
        const char* locale;
        const char* expected;
    };
    for (const Case& row :
         {Case{"C", "Pliki do połączenia\nDzielenie plików na numerowane części i łączenie ich z powrotem\n"},
          Case{"en_US.UTF-8", "Files to join\nCut a file into numbered parts and join the parts back\n"}}) {
        // Declared inside the loop, so each row starts from the fixture's environment and nothing
        // carries over from one locale to the next. The child process inherits what is set here.
        ScopedEnvironment locale;
        // In a locale other than C, LANGUAGE takes precedence over LC_ALL when a translation is
        // chosen, so a value from the user's session could change the English row.
        locale.Unset("LANGUAGE");
        locale.Unset("LC_MESSAGES");
        locale.Set("LC_ALL", row.locale);
        locale.Set("LANG", row.locale);
        // (no system data folder: only the type and the entry written here)
        locale.Set("XDG_DATA_DIRS", At("system/share").string());
        const ProgramRun run = RunProgram({python, "-c", read, std::string(kPartMimeType), At(kEntryFile).string()});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, row.expected) << "LANG=" << row.locale;
    }
}

// The written type and entry are the installed ones (data/), the entry with this program's path in
// its Exec and TryExec lines and every other line as installed.
TEST_F(AssociationTest, WritesTheInstalledFilesWithTheProgramsPath)
{
    // The blank in the path shows the difference between the two keys: Exec holds a command line
    // and needs the path in quotes, while TryExec holds a bare path and must have none.
    const std::string program = "/opt/my programs/fragmetto";
    WriteAssociation(program, kIcon, folders_);
    EXPECT_EQ(ReadFile(At(kPackageFile)), ReadFile(FRAGMETTO_INSTALLED_MIME_PACKAGE));

    // std::getline gives the same lines whether or not the text ends in a newline, so the final
    // newline is checked on its own at the end of the test.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> all;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    };
    const std::vector<std::string> installed = lines(ReadFile(FRAGMETTO_INSTALLED_DESKTOP_ENTRY));
    const std::vector<std::string> written = lines(ReadFile(At(kEntryFile)));
    // Has to stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(written.size(), installed.size()) << ReadFile(At(kEntryFile));
    for (std::size_t i = 0; i < installed.size(); ++i) {
        if (installed[i] == "Exec=fragmetto %f") {
            EXPECT_EQ(written[i], "Exec=\"/opt/my programs/fragmetto\" %f");
        } else if (installed[i] == "TryExec=fragmetto") {
            EXPECT_EQ(written[i], "TryExec=/opt/my programs/fragmetto");
        } else {
            EXPECT_EQ(written[i], installed[i]);
        }
    }
    // Guards the loop above. If the installed entry spelled these lines differently, its last
    // branch would compare them as ordinary lines and the path would go unchecked; the counts
    // prove that each special branch ran exactly once.
    EXPECT_EQ(std::count(installed.begin(), installed.end(), "Exec=fragmetto %f"), 1);
    EXPECT_EQ(std::count(installed.begin(), installed.end(), "TryExec=fragmetto"), 1);
    EXPECT_EQ(ReadFile(At(kEntryFile)).back(), '\n');
}

TEST_F(AssociationTest, EntryIsTheTypesDefaultApplication)
{
    if (const auto missing = MissingTool({"update-desktop-database", "xdg-mime"}))
        GTEST_SKIP() << *missing << " is not installed";
    WriteAssociation("/usr/bin/fragmetto", kIcon, folders_);

    const ProgramRun query = RunProgram({"xdg-mime", "query", "default", std::string(kPartMimeType)});
    EXPECT_EQ(query.status, 0) << query.output;
    EXPECT_EQ(Trimmed(query.output), kDesktopEntryName);
    // The entry declares that it opens the type.
    const std::string cache = ReadFile(At("data/applications/mimeinfo.cache"));
    // The cache is update-desktop-database's index of the types that entries declare, so this
    // checks the entry itself, apart from the default in mimeapps.list. The semicolon ends an item
    // in its list.
    EXPECT_NE(cache.find("application/x-fragmetto=" OUR_ENTRY ";"), std::string::npos) << cache;
}

TEST_F(AssociationTest, KeepsTheUsersOtherLinesAndRepeatsExactly)
{
    // The text holds several things an edit could damage: our key in another group, an indented
    // comment between entries, a blank line after the group to be edited, and a further group
    // behind it.
    const std::string users =
        "# my associations\n"
        "[Added Associations]\n"
        "text/plain=org.gnome.TextEditor.desktop;\n"
        "application/x-fragmetto=other.desktop;\n"
        "\n"
        "[Default Applications]\n"
        "text/plain=org.gnome.TextEditor.desktop\n"
        "  # indented comment\n"
        "image/png=org.gnome.Loupe.desktop\n"
        "\n"
        "[Removed Associations]\n"
        "video/mp4=totem.desktop;\n";
    WriteFile(At(kMimeappsFile), users);
    // A mode narrower than a new file usually gets, so a replacement made with default permissions
    // would show up in the check below.
    ASSERT_EQ(::chmod(At(kMimeappsFile).c_str(), 0600), 0);

    WriteAssociation("/usr/bin/fragmetto", kIcon, folders_);
    const auto once = OurFiles();
    // Repeated with the same arguments on the files the first call left, which must come out
    // identical.
    WriteAssociation("/usr/bin/fragmetto", kIcon, folders_);
    const auto twice = OurFiles();

    std::string expected = users;
    const std::string after = "image/png=org.gnome.Loupe.desktop\n";
    // The one expected change is our line straight after the group's last entry and before the
    // blank line. The text searched for has to remain part of the user's lines above, because the
    // result of find is used unchecked.
    expected.insert(expected.find(after) + after.size(), "application/x-fragmetto=" OUR_ENTRY "\n");
    EXPECT_EQ(once.at(kMimeappsFile), expected);
    EXPECT_EQ(once.at(kIconFile), kIcon);
    EXPECT_EQ(twice, once);

    struct stat info {};
    ASSERT_EQ(::stat(At(kMimeappsFile).c_str(), &info), 0);
    // The mask removes the file type from st_mode and keeps the permission bits together with the
    // set-ID and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "the user's permissions are kept";
    std::set<std::string> configFiles;
    // Lists the whole folder, so a leftover would be found under whatever name it had.
    for (const auto& entry : fs::directory_iterator(At("config"))) configFiles.insert(entry.path().filename().string());
    EXPECT_EQ(configFiles, std::set<std::string>{"mimeapps.list"}) << "no temporary file is left behind";
}

struct LinkCase {
    const char* name;
    // A relative link is resolved from the folder that holds it, here "config", not from the root
    // or the working folder.
    std::string linkText;                   // where config/mimeapps.list points
    std::optional<std::string> targetText;  // the target's text before, none for a missing target
    std::string expectedTarget;             // the target's text after
};

// The parameter comes through WithParamInterface because TestWithParam is itself derived from Test
// and would bring in a second copy of that base beside the fixture's.
class AssociationLinkTest : public AssociationTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(AssociationLinkTest, WritesThroughALinkedMimeapps)
{
    const LinkCase& c = GetParam();
    fs::create_directories(At("config"));
    // A link may be made before its target exists. In the row without a target text it still
    // dangles when WriteAssociation runs.
    fs::create_symlink(c.linkText, At(kMimeappsFile));
    const fs::path target = At("config") / c.linkText;
    // The target's folder exists in both rows; a link into a missing folder is among the failure
    // cases further down.
    fs::create_directories(target.parent_path());
    if (c.targetText) WriteFile(target, *c.targetText);

    WriteAssociation("/usr/bin/fragmetto", kIcon, folders_);

    // Renaming a new file onto the link's own path would replace the link with a regular file and
    // leave the target stale. The link must survive with its text unchanged, and the new content
    // must be in the target.
    ASSERT_TRUE(fs::is_symlink(At(kMimeappsFile)));
    EXPECT_EQ(fs::read_symlink(At(kMimeappsFile)).string(), c.linkText);
    EXPECT_EQ(ReadFile(target), c.expectedTarget);
}

INSTANTIATE_TEST_SUITE_P(
    Association, AssociationLinkTest,
    ::testing::Values(LinkCase{"existing_target", "../dotfiles/mimeapps.list",
                               "[Default Applications]\ntext/plain=a.desktop\n",
                               "[Default Applications]\ntext/plain=a.desktop\napplication/x-fragmetto=" OUR_ENTRY "\n"},
                      LinkCase{"missing_target_in_an_existing_folder", "../dotfiles/mimeapps.list", std::nullopt,
                               "[Default Applications]\napplication/x-fragmetto=" OUR_ENTRY "\n"}),
    [](const ::testing::TestParamInfo<LinkCase>& row) { return std::string(row.param.name); });

// The desktop entry is opened by GLib's own launcher, which must start the program at exactly its
// path and give it the part.
struct LaunchCase {
    const char* name;
    std::string program;  // relative to the test's root
};

class AssociationLaunchTest : public AssociationTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(AssociationLaunchTest, DesktopEntryStartsTheProgramWithThePart)
{
    if (const auto missing = MissingTool({"gio", "desktop-file-validate"}))
        GTEST_SKIP() << *missing << " is not installed";
    // Being installed is not enough, as a gio without this command would fail for reasons
    // unrelated to the entry.
    if (RunProgram({"gio", "help", "launch"}).status != 0) GTEST_SKIP() << "this gio has no \"launch\" command";

    const fs::path program = At(GetParam().program);
    // The script writes a temporary file beside this one and renames it, so the test never reads
    // half a record. The NUL after each argument keeps them apart even when a path contains a
    // newline, as one row does. The record's path stands in single quotes in the script, so the
    // temporary folder's path must not contain one.
    const fs::path record = At("record");
    // Each argument, "$0" first, ended by a NUL; the record appears whole or not at all.
    const std::string script = "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + record.string() + ".tmp' && mv '" +
                               record.string() + ".tmp' '" + record.string() + "'\n";
    WriteFile(program, script);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    // GLib checks that the program exists before it turns "%%" into "%", so it looks for the path
    // with every "%" doubled. A decoy stands there; should it be the one started, the record names it.
    if (std::string decoy = program.string(); decoy.find('%') != std::string::npos) {
        // Each step inserts a second "%" and resumes two characters on, past the pair, so that an
        // inserted sign is not doubled again. In "100% sure" the sign at 3 becomes a pair at 3 and
        // 4 and the search goes on from 5; an existing "%%" ends up as four signs.
        for (auto at = decoy.find('%'); at != std::string::npos; at = decoy.find('%', at + 2)) decoy.insert(at, 1, '%');
        WriteFile(decoy, script);
        ASSERT_EQ(::chmod(decoy.c_str(), 0755), 0);
    }
    const fs::path part = At("film.avi.001");
    WriteFile(part, "first part of a film");

    WriteAssociation(program.string(), kIcon, folders_);

    const ProgramRun validation = RunProgram({"desktop-file-validate", At(kEntryFile).string()});
    EXPECT_EQ(validation.status, 0) << validation.output;
    std::string lowered = validation.output;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    // Warnings are allowed, since the validator can print them and still exit with zero. Lowering
    // the case first finds the word however it is capitalised.
    EXPECT_EQ(lowered.find("error"), std::string::npos) << validation.output;

    const ProgramRun launch = RunProgram({"gio", "launch", At(kEntryFile).string(), part.string()});
    ASSERT_EQ(launch.status, 0) << launch.output;
    // The launcher does not wait for the program; give it ample time to finish.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The file's existence is a sufficient signal, because the rename makes it appear with its
    // full content.
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(record)) << "the program did not run";

    std::vector<std::string> arguments;
    std::stringstream recorded(ReadFile(record));
    // Every argument, the last included, ends in a NUL, so the loop stops without adding an empty
    // item.
    for (std::string argument; std::getline(recorded, argument, '\0');) arguments.push_back(argument);
    // The first item is the path the script was started by, which must be the real program and not
    // the decoy. There must be exactly one more, which shows that a path with blanks was not
    // split.
    EXPECT_EQ(arguments, (std::vector<std::string>{program.string(), part.string()}));
}

// Each slash in a row makes a real folder level, so the special characters are tried in folder
// names as well as in file names. The raw string in "shell_characters" keeps its backslashes
// exactly as they are seen.
INSTANTIATE_TEST_SUITE_P(
    Association, AssociationLaunchTest,
    ::testing::Values(LaunchCase{"plain", "bin/fragmetto"},
                      LaunchCase{"blanks_and_quotes", "my programs/it's \"the\" one/fragmetto run"},
                      LaunchCase{"shell_characters",
                                 R"($HOME `id` $(id)/back\slash \\ \"/a;b|c&d<e>f~g*h?i#j/fragmetto)"},
                      LaunchCase{"field_codes", "100% sure/%f %u %%/fragmetto %F"},
                      LaunchCase{"tab_and_newline", "tab\there/new\nline/fragmetto"},
                      LaunchCase{"utf8", "zażółć gęślą jaźń/fragmetto"}),
    [](const ::testing::TestParamInfo<LaunchCase>& row) { return std::string(row.param.name); });

// An installed program: its desktop entry is in a system data folder and it runs from the "bin"
// folder beside it. Only the default in mimeapps.list is written; a user copy of the entry, which
// would hide the installed one, goes. The same program run from a build folder writes user files.
TEST_F(AssociationTest, AnInstalledProgramOnlyBecomesTheDefault)
{
    // "bin" stands beside "share", the system data folder set up by the fixture; that pairing
    // marks a program as installed. The programs here are not made executable, so their presence
    // is what counts.
    WriteFile(At("system/bin/fragmetto"), "#!/bin/sh\n");
    WriteFile(At("system/share/applications/" + std::string(kDesktopEntryName)), "[Desktop Entry]\n");
    WriteFile(At("build/fragmetto"), "#!/bin/sh\n");
    EXPECT_EQ(InstalledDataFolder(At("system/bin/fragmetto").string(), folders_.systemData),
              At("system/share").string());
    EXPECT_EQ(InstalledDataFolder(At("build/fragmetto").string(), folders_.systemData), std::nullopt);
    // The entry is there, but the program file is not, so the folder beside it does not count.
    EXPECT_EQ(InstalledDataFolder(At("system/bin/missing").string(), folders_.systemData), std::nullopt);

    // First from the build folder: the user files, as before.
    WriteAssociation(At("build/fragmetto").string(), kIcon, folders_);
    EXPECT_TRUE(fs::exists(At(kEntryFile)));
    // Then installed: the user entry that pointed at the build goes, nothing else is added.
    WriteAssociation(At("system/bin/fragmetto").string(), kIcon, folders_);
    // The type's package and the icon stay from the first call, while kEntryFile is absent on
    // purpose: the second call has to remove it. The last three paths are files this test made
    // itself.
    std::set<std::string> expected{kPackageFile,      kIconFile,
                                   kMimeappsFile,     "system/bin/fragmetto",
                                   "build/fragmetto", "system/share/applications/" + std::string(kDesktopEntryName)};
    std::set<std::string> files = AllFiles();
    // Takes out the generated MIME database and keeps our package. Which generated files exist
    // depends on the installed tools, so they cannot be part of the expected set. erase returns
    // the next position, which keeps the iterator usable.
    for (auto it = files.begin(); it != files.end();)
        it = it->find("mime/") != std::string::npos && *it != kPackageFile ? files.erase(it) : std::next(it);
    // Does nothing when the cache was not made, for instance without update-desktop-database.
    files.erase("data/applications/mimeinfo.cache");
    EXPECT_EQ(files, expected);
    EXPECT_EQ(ReadFile(At(kMimeappsFile)),
              "[Default Applications]\n" + std::string(kPartMimeType) + "=" + std::string(kDesktopEntryName) + "\n");
}

// Whatever stops the writing, the error names the file, and the association is all or nothing:
// every file is as it was before, and no temporary file is left.
struct FailureCase {
    const char* name;
    // Runs after the earlier association has been written, so it can replace one of those files or
    // folders with an obstacle.
    std::function<void(const fs::path& root)> arrange;
    // The test joins this to the root with At(), and joining an absolute path gives that path
    // alone. Rows such as "/dev/zero" therefore name a place outside the root and still work.
    std::string named;  // the path the error names, relative to the root
    // Rows that leave this out get a valid path, so their obstacle is the only reason to fail. The
    // last row overrides it with bytes that never occur in UTF-8.
    std::string program = "/usr/bin/fragmetto";
};

class AssociationFailureTest : public AssociationTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AssociationFailureTest, LeavesThePreviousAssociationAsItWas)
{
    const FailureCase& c = GetParam();
    // An association written earlier, by the program at another place.
    WriteAssociation("/opt/old/fragmetto", kIcon, folders_);
    fs::remove(At("data/mime/packages/fragmetto.xml"));  // one of our files missing as well
    c.arrange(root_);
    // Takes in every file under the root, not just our four, so leftovers and changed generated
    // files also count as a difference. Only regular files are read: opening a FIFO without a
    // writer would block, and reading a link to /dev/zero would never end. Those get a fixed
    // marker, so their presence is still compared.
    const auto contents = [this] {
        std::map<std::string, std::string> files;
        std::error_code unreadable;
        for (const std::string& file : AllFiles())
            files[file] = fs::is_regular_file(At(file), unreadable) ? ReadFile(At(file)) : "<other>";
        return files;
    };
    // Taken after the obstacle is in place, so whatever arrange removed or added belongs to the
    // state that must be kept.
    const auto before = contents();

    try {
        WriteAssociation(c.program, kIcon, folders_);
        // FAIL returns from the test, so the comparison at the end runs only after an exception
        // was caught.
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find(At(c.named).string()), std::string::npos) << error.what();
    }

    EXPECT_EQ(contents(), before);
}

// Puts either an empty folder where a file belongs or a regular file where a folder belongs.
// Whatever the earlier association had at this path is deleted first, with everything below it.
void Blocker(const fs::path& path, bool folder)
{
    fs::remove_all(path);
    fs::create_directories(folder ? path : path.parent_path());
    if (!folder) WriteFile(path, "in the way");
}

INSTANTIATE_TEST_SUITE_P(
    Association, AssociationFailureTest,
    ::testing::Values(
        FailureCase{"mime_folder_is_a_file", [](const fs::path& r) { Blocker(r / "data/mime", false); }, "data/mime"},
        FailureCase{"icon_folder_is_a_file", [](const fs::path& r) { Blocker(r / "data/icons/hicolor", false); },
                    "data/icons/hicolor"},
        FailureCase{"entry_is_a_folder", [](const fs::path& r) { Blocker(r / kEntryFile, true); }, kEntryFile},
        FailureCase{"config_folder_is_a_file", [](const fs::path& r) { Blocker(r / "config", false); }, "config"},
        FailureCase{"mimeapps_is_a_folder", [](const fs::path& r) { Blocker(r / kMimeappsFile, true); }, kMimeappsFile},
        FailureCase{"mimeapps_is_a_fifo",
                    [](const fs::path& r) {
                        // The name has to be free, because mkfifo fails on an existing one and the
                        // regular file would remain.
                        fs::remove(r / kMimeappsFile);
                        ::mkfifo((r / kMimeappsFile).c_str(), 0600);
                    },
                    kMimeappsFile},
        FailureCase{"mimeapps_leads_to_a_device",
                    [](const fs::path& r) {
                        fs::remove(r / kMimeappsFile);
                        // The device supplies bytes without end, so a reader that waited for the
                        // end of the file would never return.
                        fs::create_symlink("/dev/zero", r / kMimeappsFile);
                    },
                    "/dev/zero"},
        FailureCase{"mimeapps_is_a_loop_of_links",
                    [](const fs::path& r) {
                        fs::remove(r / kMimeappsFile);
                        // The link's text is its own name, so following it leads back to itself
                        // and the system gives up with an error.
                        fs::create_symlink("mimeapps.list", r / kMimeappsFile);
                    },
                    kMimeappsFile},
        FailureCase{"mimeapps_is_too_large",
                    [](const fs::path& r) { WriteFile(r / kMimeappsFile, std::string(2 << 20, '#')); }, kMimeappsFile},
        FailureCase{"mimeapps_leads_into_a_missing_folder",
                    [](const fs::path& r) {
                        fs::remove(r / kMimeappsFile);
                        // Here even the folder "new" is missing, unlike in the link tests where
                        // the target's folder exists. The expected path keeps its "..", since the
                        // error names the link's text joined to its folder without tidying it.
                        fs::create_symlink("../dotfiles/new/mimeapps.list", r / kMimeappsFile);
                    },
                    "config/../dotfiles/new/mimeapps.list"},
        FailureCase{"program_path_is_not_utf8", [](const fs::path&) {}, "/opt/\xff\xfe/fragmetto",
                    "/opt/\xff\xfe/fragmetto"}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// The association is put in place as a run puts its outputs: whichever step of that fails, every
// file of the earlier association is as it was.
TEST_F(AssociationTest, AFailureAtAnyStepOfPuttingItInPlaceChangesNothing)
{
    WriteAssociation("/opt/old/fragmetto", kIcon, folders_);
    const auto before = OurFiles();
    for (const bool exchange : {true, false}) {
        // Has no upper limit: the step to fail moves on by one each round until it lies beyond the
        // last one, the write succeeds, and the loop ends with break.
        for (int step = 1;; ++step) {
            // Makes the given step fail with EIO. The third value is true in the second pass,
            // where files are moved aside instead of being exchanged, so both ways of replacing a
            // file are tried at each step.
            SetCommitSeamForTesting({step, EIO, !exchange});
            try {
                WriteAssociation("/usr/bin/fragmetto", kIcon, folders_);
            } catch (const FileError& error) {
                // The seam outlives the call, so it is cleared on both paths; otherwise it could
                // make the later writes fail as well.
                SetCommitSeamForTesting({});
                EXPECT_EQ(error.code(), std::errc::io_error) << "step " << step;
                EXPECT_EQ(OurFiles(), before) << "step " << step << (exchange ? "" : ", moving aside");
                continue;
            }
            SetCommitSeamForTesting({});
            // With at least one step for each file, steps 1 to 4 must all have failed, and the
            // first success can come at 5 at the earliest.
            EXPECT_GT(step, 4) << "each of the four files is a step";
            // Puts the earlier association back, so that "before" is still the right starting
            // state when the second pass begins.
            WriteAssociation("/opt/old/fragmetto", kIcon, folders_);
            EXPECT_EQ(OurFiles(), before);
            break;
        }
    }
}

// A ~/.config that cannot be written: nothing of the association is changed.
TEST_F(AssociationTest, AReadOnlyConfigFolderChangesNothing)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    WriteAssociation("/opt/old/fragmetto", kIcon, folders_);
    const auto before = OurFiles();
    // Leaves the folder readable and searchable but not writable, so its files can be read while
    // no name in it can be added, replaced or removed.
    ASSERT_EQ(::chmod(At("config").c_str(), 0555), 0);
    // EXPECT and not ASSERT, so that control always reaches the chmod below. Without write
    // permission restored, TearDown could not delete the folder's content.
    EXPECT_THROW(WriteAssociation("/usr/bin/fragmetto", kIcon, folders_), FileError);
    ::chmod(At("config").c_str(), 0755);
    EXPECT_EQ(OurFiles(), before);
}

}  // namespace
}  // namespace fragmetto
