// A temporary folder removed with everything in it at the end of a test, and snapshots of what a
// folder holds.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

class TempFolder {
public:
    // Made under the system's temporary folder ($TMPDIR, else /tmp).
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, ending with "/".
    const std::string& path() const { return path_; }
    std::string Path(std::string_view name) const { return path_ + std::string(name); }

    // Creates (or replaces) a file with `bytes` and gives its path.
    std::string Write(std::string_view name, std::string_view bytes) const;

    // Creates (or replaces) the file `path` with `bytes`.
    static void WriteAt(const std::string& path, std::string_view bytes);

    static std::string Read(const std::string& file);

private:
    std::string path_;
};

// Every entry under `folder` by its path relative to it, hidden ones included: a file as its
// permission bits, owner and bytes ("644 1000:1000 bytes"), a link as "-> target", a folder as
// "<folder>", anything else as "<other>". What a run that fails or stops must leave as it found it.
std::map<std::string, std::string> Snapshot(const std::string& folder);

// The same entries with a file as its bytes alone: what a folder holds, to compare with a list.
std::map<std::string, std::string> Contents(const std::string& folder);

// The hidden entries under `folder` (names that start with "."), by their paths relative to it.
std::vector<std::string> HiddenNames(const std::string& folder);
