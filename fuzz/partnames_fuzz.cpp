// Part names and the series search: PartSuffix, IsFirstPart, ExtractFileExt and its siblings,
// SplitPartName, SuggestJoinName, and FollowingParts with MissingPartBeforeLater on a scratch
// folder whose names come from the input.
//
// Input: lines. The first is a list entry (any bytes) for the name rules; its file name is also
// the first part of the series searched. Every further line names a file to make beside it, or a
// folder when it starts with "/" (the rest of the line is then the folder's name).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <fragmetto/partnames.h>
#include <fragmetto/paths.h>

#include "fuzzsupport.h"

namespace {

constexpr std::size_t kMaxNames = 24;

// A name a folder can hold.
bool IsFileName(std::string_view name)
{
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string Padded(unsigned number)
{
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

void CheckSuffix(int number)
{
    const std::string suffix = fragmetto::PartSuffix(number);
    FUZZ_CHECK(suffix == "." + Padded(static_cast<unsigned>(number)));
}

void CheckNameRules(std::string_view entry)
{
    const std::string name = fragmetto::ExtractFileName(entry);
    const std::string folder = fragmetto::ExtractFilePath(entry);
    const std::string ext = fragmetto::ExtractFileExt(entry);
    FUZZ_CHECK(folder + name == entry);
    FUZZ_CHECK(name.find('/') == std::string::npos);
    FUZZ_CHECK(folder.empty() || folder.back() == '/');
    if (ext.empty()) {
        FUZZ_CHECK(name.find('.') == std::string::npos);
    } else {
        FUZZ_CHECK(ext.front() == '.' && ext.find_first_of("./", 1) == std::string::npos && name.ends_with(ext));
    }
    FUZZ_CHECK(fragmetto::ExtractFileExt(name) == ext);
    FUZZ_CHECK(fragmetto::IsFirstPart(entry) == (fragmetto::AsciiLowerCase(ext) == ".001"));

    const fragmetto::JoinName join = fragmetto::SuggestJoinName(entry);
    FUZZ_CHECK(join.path == folder + join.name);
    const std::string stem = name.substr(0, name.size() - ext.size());
    FUZZ_CHECK(join.name == (ext == ".001" ? stem : stem + "_all" + ext));

    // A split's first part suggests the split file's own name back.
    const std::string firstPart = fragmetto::SplitPartName("/kopie/", entry, 1);
    FUZZ_CHECK(firstPart == "/kopie/" + name + ".001");
    FUZZ_CHECK(fragmetto::IsFirstPart(firstPart));
    FUZZ_CHECK(fragmetto::SuggestJoinName(firstPart).name == name);
    FUZZ_CHECK(fragmetto::SuggestJoinName(firstPart).path == "/kopie/" + name);
}

// The number of a name the split writes for the series `baseName`: baseName, ".", the number
// with at least three digits and no other leading zero (at most nine digits).
std::optional<int> PartNumber(std::string_view name, std::string_view baseName)
{
    if (!name.starts_with(baseName) || name.size() <= baseName.size() + 1 || name[baseName.size()] != '.')
        return std::nullopt;
    const std::string_view digits = name.substr(baseName.size() + 1);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const int number = std::stoi(std::string(digits));
    if (number < 1 || Padded(static_cast<unsigned>(number)) != digits) return std::nullopt;
    return number;
}

void CheckSeriesSearch(const std::string& partName, const std::vector<std::string_view>& lines)
{
    const std::string& folder = fuzzsupport::ScratchFolder();
    fuzzsupport::EmptyFolder(folder);
    std::set<std::string> files{partName};
    std::set<std::string> folders;
    if (!fuzzsupport::WriteFile(folder + partName, {})) return;
    for (std::string_view line : lines) {
        const bool isFolder = line.starts_with('/');
        if (isFolder) line.remove_prefix(1);
        const std::string name(line);
        if (!IsFileName(name) || files.count(name) != 0 || folders.count(name) != 0) continue;
        if (isFolder ? ::mkdir((folder + name).c_str(), 0755) != 0 : !fuzzsupport::WriteFile(folder + name, {}))
            continue;
        (isFolder ? folders : files).insert(name);
    }

    const std::string firstPart = folder + partName;
    const std::string base = firstPart.substr(0, firstPart.size() - fragmetto::ExtractFileExt(firstPart).size());
    const std::string baseName = fragmetto::ExtractFileName(base);

    const std::vector<std::string> following = fragmetto::FollowingParts(firstPart);
    int number = 2;
    for (const std::string& part : following) {
        CheckSuffix(number);
        FUZZ_CHECK(part == base + fragmetto::PartSuffix(number));
        FUZZ_CHECK(files.count(baseName + fragmetto::PartSuffix(number)) == 1);
        ++number;
    }
    FUZZ_CHECK(files.count(baseName + fragmetto::PartSuffix(number)) == 0);

    const bool later = std::any_of(files.begin(), files.end(), [&](const std::string& name) {
        const std::optional<int> found = PartNumber(name, baseName);
        return found && *found > number;
    });
    const std::optional<std::string> missing = fragmetto::MissingPartBeforeLater(firstPart, number);
    FUZZ_CHECK(missing.has_value() == later);
    if (missing) FUZZ_CHECK(*missing == base + fragmetto::PartSuffix(number));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (size >= 4) {
        std::uint32_t raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        if (const int number = static_cast<int>(raw & 0x7FFFFFFFu); number >= 1) CheckSuffix(number);
    }

    std::vector<std::string_view> lines;
    while (!input.empty() && lines.size() <= kMaxNames) {
        const std::size_t feed = input.find('\n');
        lines.push_back(input.substr(0, feed));
        input.remove_prefix(feed == std::string_view::npos ? input.size() : feed + 1);
    }
    if (lines.empty()) return 0;
    CheckNameRules(lines.front());

    const std::string partName = fragmetto::ExtractFileName(lines.front());
    if (IsFileName(partName)) CheckSeriesSearch(partName, {lines.begin() + 1, lines.end()});
    return 0;
}
