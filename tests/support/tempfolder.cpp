/*
 * Gives a test a folder that lasts as long as its object, and turns folder trees into maps that
 * can be compared whole. Both kinds of snapshot come from one walk and differ only in whether a
 * file's mode and owner stand before its bytes. The hidden names are picked from the kind without
 * modes.
 */
#include "tempfolder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real path
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "fragmetto-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    // Path() joins by plain appending, so the slash has to be here.
    path_ = pattern + '/';
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // A test may have taken rights from the folder, and without them its owner could not list or
    // remove the entries. The error code keeps these calls from throwing file system errors out of
    // a destructor.
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const
{
    const std::string file = Path(name);
    WriteAt(file, bytes);
    return file;
}

void TempFolder::WriteAt(const std::string& path, std::string_view bytes)
{
    // The unnamed stream is closed at the end of this statement, so a later reader finds the bytes
    // written.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::Read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// The permission bits as `ls -l` counts them: "644", "4755".
std::string Permissions(const struct stat& info)
{
    // The mask leaves at most four octal digits: 0100644 becomes "644".
    char text[8];
    std::snprintf(text, sizeof text, "%o", info.st_mode & 07777u);
    return text;
}

std::map<std::string, std::string> Entries(const std::string& folder, bool withModes)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        struct stat info {};
        // lstat describes a link itself, not its target; an entry removed since the walk found it
        // fails here.
        if (::lstat(entry.path().c_str(), &info) != 0) {
            entries[name] = "<gone>";
        } else if (S_ISLNK(info.st_mode)) {
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (S_ISREG(info.st_mode)) {
            const std::string bytes = TempFolder::Read(entry.path().string());
            entries[name] = withModes ? Permissions(info) + " " + std::to_string(info.st_uid) + ":" +
                                            std::to_string(info.st_gid) + " " + bytes
                                      : bytes;
        } else if (S_ISDIR(info.st_mode)) {
            entries[name] = "<folder>";
        } else {
            entries[name] = "<other>";
        }
    }
    return entries;
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    return Entries(folder, true);
}

std::map<std::string, std::string> Contents(const std::string& folder)
{
    return Entries(folder, false);
}

std::vector<std::string> HiddenNames(const std::string& folder)
{
    std::vector<std::string> hidden;
    // Just the last part counts: "a/.b" is hidden, ".a/b" is not.
    for (const auto& [name, what] : Contents(folder))
        if (fs::path(name).filename().string().front() == '.') hidden.push_back(name);
    return hidden;
}
