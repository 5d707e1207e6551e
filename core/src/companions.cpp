/*
 * Finds the checksum and PAR2 files in a list that also holds the parts they belong to.
 * CompanionsAmong first collects the part names and their joined files, then matches every other
 * path by its name and, failing that, by the entries read from it as a checksum file. The other
 * two functions work from its result: one drops those paths from the list, the other throws if
 * there are any.
 */
#include "fragmetto/companions.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>

#include "fragmetto/checksum.h"
#include "fragmetto/errors.h"
#include "fragmetto/messages.h"
#include "fragmetto/partnames.h"
#include "fragmetto/paths.h"

namespace fragmetto {
namespace {

// The kind of checksum file `path` is by its suffix, in any letter case; none for another file.
std::optional<DigestKind> ChecksumKindOf(const std::string& path)
{
    const std::string ext = AsciiLowerCase(ExtractFileExt(path));
    for (const DigestKindInfo& info : DigestKinds())
        if (ext == info.suffix) return info.kind;
    return std::nullopt;
}

// Whether `path` is named after the series whose joined file is `series`.
bool NamedAfter(const std::string& path, const std::string& series)
{
    // The series must match in exact case and something must follow it; only the rest ignores
    // case. For "a.bin", the path "a.bin.vol0+1.PAR2" leaves ".vol0+1.par2" and matches.
    if (path.size() <= series.size() || path.compare(0, series.size(), series) != 0) return false;
    const std::string rest = AsciiLowerCase(std::string_view(path).substr(series.size()));
    if (rest == ".par2") return true;
    if (rest.starts_with(".vol") && rest.ends_with(".par2")) return true;
    const std::span<const DigestKindInfo> kinds = DigestKinds();
    return std::any_of(kinds.begin(), kinds.end(), [&](const DigestKindInfo& info) { return rest == info.suffix; });
}

}  // namespace

std::vector<Companion> CompanionsAmong(const std::vector<std::string>& paths)
{
    std::set<std::string> parts;   // the part names of the list
    std::set<std::string> series;  // their joined files
    for (const std::string& path : paths) {
        if (!PartNumberOf(path)) continue;
        parts.insert(path);
        // Only the last extension goes: "film.mkv.001" gives "film.mkv".
        series.insert(path.substr(0, path.size() - ExtractFileExt(path).size()));
    }
    std::vector<Companion> companions;
    // Without a part in the list nothing can be a companion, so no checksum file is opened.
    if (series.empty()) return companions;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (parts.count(path) > 0) continue;
        const auto named =
            std::find_if(series.begin(), series.end(), [&](const std::string& name) { return NamedAfter(path, name); });
        if (named != series.end()) {
            companions.push_back({i, *named});
            continue;
        }
        const std::optional<DigestKind> kind = ChecksumKindOf(path);
        if (!kind) continue;
        std::optional<std::vector<ChecksumEntry>> entries;
        try {
            entries = ReadChecksumEntries(path, *kind);
        } catch (const ChecksumFileError&) {
            // A checksum file that raises this error is left as an ordinary path; other exceptions
            // reach the caller.
            continue;
        }
        if (!entries) continue;
        for (const ChecksumEntry& entry : *entries) {
            if (entry.path.empty()) continue;
            // The first entry that names a joined file or a part decides, and the break keeps each
            // path to one companion.
            if (series.count(entry.path) > 0) {
                companions.push_back({i, entry.path});
                break;
            }
            if (parts.count(entry.path) > 0) {
                companions.push_back({i, entry.path.substr(0, entry.path.size() - ExtractFileExt(entry.path).size())});
                break;
            }
        }
    }
    return companions;
}

std::vector<std::string> WithoutCompanions(const std::vector<std::string>& paths)
{
    const std::vector<Companion> companions = CompanionsAmong(paths);
    std::vector<std::string> kept;
    // Matching by index keeps the order and any repeated paths.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (std::none_of(companions.begin(), companions.end(), [i](const Companion& c) { return c.index == i; }))
            kept.push_back(paths[i]);
    return kept;
}

void RefuseCompanionInputs(const std::vector<std::string>& inputs)
{
    const std::vector<Companion> companions = CompanionsAmong(inputs);
    if (companions.empty()) return;
    // Companions come in list order, so the earliest one is named.
    throw Refusal(Text(Message::CompanionInput, {inputs[companions.front().index], companions.front().series}));
}

}  // namespace fragmetto
