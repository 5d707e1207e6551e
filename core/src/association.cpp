#include "fragmetto/association.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "desktopfiles.h"
#include "fragmetto/file.h"
#include "fragmetto/messages.h"
#include "fragmetto/outputs.h"
#include "fragmetto/paths.h"
#include "fragmetto/system.h"

extern char** environ;

namespace fragmetto {
namespace {

constexpr std::string_view kMimePackageName = FRAGMETTO_APPLICATION_ID ".xml";
constexpr std::string_view kDefaultApplicationsGroup = "Default Applications";
// The lines of the installed entry that name the program; the association fills in its path.
constexpr std::string_view kExecKey = "Exec=";
constexpr std::string_view kTryExecKey = "TryExec=";
static_assert(kInstalledDesktopEntry.find("\nExec=") != std::string_view::npos, "the installed entry has an Exec line");

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else
            return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no UTF-8.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

// $variable when it holds an absolute path, else `fallback` under the home folder.
std::string XdgFolder(const char* variable, std::string_view fallback)
{
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return WithoutTrailingSlashes(value);
    return JoinPath(HomeFolder(), fallback);
}

// Like "mkdir -p": every missing folder of `folder` is made with mode 0755 (less the umask).
void MakeFolders(const std::string& folder)
{
    std::string::size_type from = 1;
    while (true) {
        const auto slash = folder.find('/', from);
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && part.back() != '/') {
            if (const ErrorOr<struct stat> info = StatusOf(part)) {
                if (!S_ISDIR(info->st_mode))
                    throw FileError(FileError::Operation::CreateFolder, part,
                                    std::make_error_code(std::errc::not_a_directory));
            } else if (info.error() != std::errc::no_such_file_or_directory) {
                throw FileError(FileError::Operation::CreateFolder, part, info.error());
            } else if (::mkdir(part.c_str(), 0755) != 0) {
                const std::error_code failure = LastError();
                // Someone else may have made it in the meantime.
                const auto madeMeanwhile = [&part] {
                    const ErrorOr<struct stat> now = StatusOf(part);
                    return now && S_ISDIR(now->st_mode);
                };
                if (!(failure == std::errc::file_exists && madeMeanwhile()))
                    throw FileError(FileError::Operation::CreateFolder, part, failure);
            }
        }
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
}

// The file that `path` finally names once its symbolic links are followed; the path itself when
// it is no link. The last target need not exist.
std::string FollowLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const ErrorOr<struct stat> info = LinkStatusOf(current);
        if (!info || !S_ISLNK(info->st_mode)) return current;
        std::string target(static_cast<std::size_t>(info->st_size) + 64, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) throw FileError(FileError::Operation::Open, current, LastError());
        if (static_cast<std::size_t>(length) >= target.size()) continue;  // grew meanwhile: read it again
        target.resize(static_cast<std::size_t>(length));
        current = !target.empty() && target.front() == '/' ? target : JoinPath(FolderForCalls(current), target);
    }
    throw FileError(FileError::Operation::Open, path, std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

// A mimeapps.list larger than this is no list of associations: it is not read.
constexpr std::size_t kMaxListSize = std::size_t{1} << 20;

// The whole text of a regular file of sane size; empty when there is no such file. Opening
// never blocks, and a FIFO or a device is refused before anything is read from it.
std::string ReadIfExists(const std::string& path)
{
    return ReadSmallFile(path, kMaxListSize).value_or(std::string());
}

// One file of the association: where it goes (links followed) and what it will hold.
struct PlannedFile {
    std::string target;
    std::string content;
};

// Plans the file that `path` names, through its links. `ownFolder` is the program's own folder
// for it, made when missing; a link that leads elsewhere is followed only into a folder that
// exists. What stands at the target must be a regular file or nothing.
PlannedFile Plan(const std::string& path, const std::string& ownFolder, std::string content)
{
    MakeFolders(ownFolder);
    PlannedFile file{FollowLinks(path), std::move(content)};
    const ErrorOr<struct stat> folder = StatusOf(FolderForCalls(file.target));
    if (!folder) throw FileError(FileError::Operation::Create, file.target, folder.error());
    if (!S_ISDIR(folder->st_mode))
        throw FileError(FileError::Operation::Create, file.target, std::make_error_code(std::errc::not_a_directory));
    if (const ErrorOr<struct stat> info = StatusOf(file.target)) {
        if (S_ISDIR(info->st_mode))
            throw FileError(FileError::Operation::Create, file.target, std::make_error_code(std::errc::is_a_directory));
        if (!S_ISREG(info->st_mode)) throw NotARegularFile(file.target);
    }
    return file;
}

// Replaces every planned file, all or nothing, as a run puts its outputs in place (outputs.h):
// each is written in full under a temporary name first; only when all of them are written are
// they put in place, and then `removals` removed; a step that fails undoes the earlier ones.
void ReplaceAll(const std::vector<PlannedFile>& files, const std::vector<std::string>& removals = {})
{
    RunLocks locks;
    OutputSet outputs(locks);
    for (const PlannedFile& file : files) {
        const std::size_t index = outputs.Reserve(file.target);
        if (const std::error_code failure = WriteAll(outputs.Create(index), file.content))
            throw FileError(FileError::Operation::Write, file.target, failure);
        outputs.Close(index);
    }
    for (const std::string& path : removals)
        if (KindOf(path) != NameKind::Missing) outputs.ReserveRemoval(path);
    outputs.Commit();
}

// Runs a program found on PATH with no shell, its output discarded, and waits for it. A missing
// program or a failing one changes nothing.
void RunQuietly(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return;
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, argv.front(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return;
    int status = 0;
    RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); });
}

// A desktop entry's string value: backslashes and the control characters it cannot hold escaped.
std::string DesktopStringValue(std::string_view text)
{
    std::string value;
    for (const char c : text) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
            break;
        }
    }
    return value;
}

// The installed desktop entry for the program at `programPath`: its Exec line starts that program
// with the line's own arguments, its TryExec line names it; every other line is the installed one.
std::string DesktopEntry(const std::string& programPath)
{
    std::string entry;
    std::string_view rest = kInstalledDesktopEntry;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline == std::string_view::npos ? rest.size() : newline + 1);
        rest.remove_prefix(line.size());
        if (line.starts_with(kExecKey)) {
            // "Exec=fragmetto %f": the program's word becomes its quoted path, the arguments stay.
            const std::string_view command = line.substr(kExecKey.size());
            const auto arguments = command.find_first_of(" \n");
            entry += std::string(kExecKey) + DesktopExecArgument(programPath) +
                     std::string(command.substr(arguments == std::string_view::npos ? command.size() : arguments));
        } else if (line.starts_with(kTryExecKey)) {
            entry += std::string(kTryExecKey) + DesktopStringValue(programPath) + "\n";
        } else {
            entry += line;
        }
    }
    return entry;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The name of the group a "[name]" line opens.
std::optional<std::string_view> GroupName(std::string_view line)
{
    line = Trimmed(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(1, close - 1);
}

// The key of a "key=value" line; none for blank lines, comments and group lines.
std::optional<std::string_view> KeyName(std::string_view line)
{
    line = Trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == '[') return std::nullopt;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Trimmed(line.substr(0, equals));
}

}  // namespace

AssociationFolders UserAssociationFolders()
{
    AssociationFolders folders{XdgFolder("XDG_DATA_HOME", ".local/share"), XdgFolder("XDG_CONFIG_HOME", ".config"), {}};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list =
        dirs != nullptr && dirs[0] != '\0' ? std::string_view(dirs) : "/usr/local/share/:/usr/share/";
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        if (!folder.empty() && folder.front() == '/')
            folders.systemData.push_back(WithoutTrailingSlashes(std::string(folder)));
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return folders;
}

std::optional<std::string> InstalledDataFolder(const std::string& programPath,
                                               const std::vector<std::string>& systemData)
{
    const std::optional<FileIdentity> program = IdentityOf(programPath);
    if (!program) return std::nullopt;
    for (const std::string& folder : systemData) {
        if (KindOf(JoinPath(JoinPath(folder, "applications"), kDesktopEntryName)) != NameKind::RegularFile) continue;
        if (IdentityOf(JoinPath(JoinPath(FolderForCalls(folder), "bin"), ExtractFileName(programPath))) == program)
            return folder;
    }
    return std::nullopt;
}

std::string DesktopExecArgument(std::string_view argument)
{
    // The Exec key's own quoting first: inside double quotes these four take a backslash, and
    // "%" is doubled so that it is no field code.
    std::string quoted = "\"";
    for (const char c : argument) {
        switch (c) {
        case '"':
        case '`':
        case '$':
        case '\\':
            quoted += '\\';
            quoted += c;
            break;
        case '%':
            quoted += "%%";
            break;
        default:
            quoted += c;
            break;
        }
    }
    quoted += '"';

    // Then the escapes of every string value of a desktop entry.
    return DesktopStringValue(quoted);
}

std::string WithDefaultApplication(std::string_view mimeappsList, std::string_view mimeType,
                                   std::string_view desktopEntry)
{
    std::vector<std::string> lines;
    bool endsWithNewline = false;
    if (!mimeappsList.empty()) {
        std::string_view rest = mimeappsList;
        while (true) {
            const auto newline = rest.find('\n');
            lines.emplace_back(rest.substr(0, newline));
            if (newline == std::string_view::npos) break;
            rest.remove_prefix(newline + 1);
        }
        endsWithNewline = mimeappsList.back() == '\n';
        if (endsWithNewline) lines.pop_back();
    }

    const std::string entry = std::string(mimeType) + "=" + std::string(desktopEntry);
    bool inDefaults = false;
    int defaultGroupsSeen = 0;
    bool replaced = false;
    std::optional<std::size_t> lastOfFirstGroup;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (const auto group = GroupName(line)) {
            inDefaults = *group == kDefaultApplicationsGroup;
            if (inDefaults && ++defaultGroupsSeen == 1) lastOfFirstGroup = i;
            continue;
        }
        if (!inDefaults) continue;
        const auto key = KeyName(line);
        if (key && *key == mimeType) {
            const bool crlf = !line.empty() && line.back() == '\r';
            line = entry;
            if (crlf) line += '\r';
            replaced = true;
        }
        if (defaultGroupsSeen == 1 && key) lastOfFirstGroup = i;
    }

    if (!replaced) {
        if (lastOfFirstGroup) {
            const std::size_t at = *lastOfFirstGroup + 1;
            const bool crlf = !lines[*lastOfFirstGroup].empty() && lines[*lastOfFirstGroup].back() == '\r';
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), crlf ? entry + '\r' : entry);
            if (at + 1 == lines.size()) endsWithNewline = true;
        } else {
            if (!lines.empty() && !Trimmed(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + std::string(kDefaultApplicationsGroup) + "]");
            lines.push_back(entry);
            endsWithNewline = true;
        }
    }

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    if (endsWithNewline) text += '\n';
    return text;
}

void WriteAssociation(const std::string& programPath, const std::string& iconSvg, const AssociationFolders& folders)
{
    if (!IsValidUtf8(programPath)) throw Refusal(Text(Message::ProgramPathNotUtf8, {programPath}));
    const std::string mimeFolder = JoinPath(folders.dataHome, "mime");
    const std::string packages = JoinPath(mimeFolder, "packages");
    const std::string icons = JoinPath(folders.dataHome, "icons/hicolor/scalable/apps");
    const std::string applications = JoinPath(folders.dataHome, "applications");
    const std::string mimeapps = JoinPath(folders.configHome, "mimeapps.list");

    if (InstalledDataFolder(programPath, folders.systemData)) {
        // Installed: the system has the type, the icon and the entry; only the default is the user's.
        PlannedFile list = Plan(mimeapps, folders.configHome, {});
        list.content = WithDefaultApplication(ReadIfExists(list.target), kPartMimeType, kDesktopEntryName);
        const std::string userEntry = JoinPath(applications, kDesktopEntryName);
        const bool hiding = KindOf(userEntry) == NameKind::RegularFile;
        ReplaceAll({list}, hiding ? std::vector<std::string>{userEntry} : std::vector<std::string>{});
        if (hiding) RunQuietly({"update-desktop-database", applications});
        return;
    }

    // Everything is checked and read before anything is written.
    std::vector<PlannedFile> files;
    files.push_back(Plan(JoinPath(packages, kMimePackageName), packages, std::string(kInstalledMimePackage)));
    files.push_back(Plan(JoinPath(icons, std::string(kIconName) + ".svg"), icons, iconSvg));
    files.push_back(Plan(JoinPath(applications, kDesktopEntryName), applications, DesktopEntry(programPath)));
    PlannedFile list = Plan(mimeapps, folders.configHome, {});
    list.content = WithDefaultApplication(ReadIfExists(list.target), kPartMimeType, kDesktopEntryName);
    files.push_back(std::move(list));
    ReplaceAll(files);

    RunQuietly({"update-mime-database", mimeFolder});
    RunQuietly({"update-desktop-database", applications});
}

}  // namespace fragmetto
