// What every fuzz target shares: a check that stops the run with the broken invariant named, and
// a scratch folder for the targets that read files.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Stops the run (libFuzzer then saves the input) when `condition` is false.
#define FUZZ_CHECK(condition)                                                \
    do {                                                                     \
        if (!(condition)) fuzzsupport::Fail(#condition, __FILE__, __LINE__); \
    } while (false)

namespace fuzzsupport {

[[noreturn]] inline void Fail(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

// The bytes of `text` as a C string literal would show them, for messages.
inline std::string Shown(std::string_view text)
{
    std::string shown = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            shown += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    return shown + '"';
}

// Removes everything inside `folder` (ending with "/"), folders included; the folder stays.
inline void EmptyFolder(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + std::string(name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            EmptyFolder(path + "/");
            ::rmdir(path.c_str());
        } else {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

// One folder per process in $TMPDIR (else in memory in /dev/shm, else in /tmp), removed when the
// process ends normally. The path ends with "/"; it outlives every static (it is never freed), so
// that the removal at exit can still read it.
inline const std::string& ScratchFolder()
{
    static const std::string* const folder = [] {
        const char* base = std::getenv("TMPDIR");
        if (base == nullptr || base[0] == '\0') base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/fragmetto-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return new std::string(pattern + "/");
    }();
    static const bool removedAtExit = std::atexit([] {
                                          EmptyFolder(ScratchFolder());
                                          ::rmdir(ScratchFolder().c_str());
                                      }) == 0;
    (void)removedAtExit;
    return *folder;
}

// Creates (or replaces) the file `path` holding `bytes`; false when it cannot.
inline bool WriteFile(const std::string& path, std::string_view bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace fuzzsupport
