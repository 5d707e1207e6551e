// Checksum files beside a series: FindChecksumFile on a scratch folder, so that the whole way from
// the file's bytes through its line readers is taken.
//
// Input: one byte choosing which of the four checksum files exist (bit 0 ".sha256", bit 1
// ".sha1", bit 2 ".md5", bit 3 ".sfv"; "1", "2", "4", "8" choose one), the first part's file name
// up to a line feed, then the text of the first of those files that the search reads. With bit 6
// of the first byte set ("A", "B", "D"), that file holds instead the line that ChecksumLine writes
// for the joined file, which must read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fragmetto/checksum.h>
#include <fragmetto/partnames.h>
#include <fragmetto/paths.h>

#include "fuzzsupport.h"

namespace {

using fragmetto::DigestKind;

constexpr DigestKind kKinds[] = {DigestKind::Sha256, DigestKind::Sha1, DigestKind::Md5, DigestKind::Crc32};

bool IsLowerHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A name a folder can hold.
bool IsFileName(std::string_view name)
{
    return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// True when `name` is relative and stays in its folder: no leading "/" or "./", no ".." part.
bool StaysInFolder(std::string_view name)
{
    if (name.empty() || name.starts_with('/') || name.starts_with("./")) return false;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

int LineCount(std::string_view text)
{
    if (text.empty()) return 0;
    const auto feeds = std::count(text.begin(), text.end(), '\n');
    return static_cast<int>(feeds) + (text.back() == '\n' ? 0 : 1);
}

void CheckFound(const fragmetto::ExpectedChecksum& found, DigestKind fileKind, const std::string& folder,
                const std::string& partName, std::string_view text)
{
    if (fileKind == DigestKind::Crc32) {
        FUZZ_CHECK(found.kind == DigestKind::Crc32);
        FUZZ_CHECK(found.digest.empty());
        FUZZ_CHECK(!found.parts.empty());
        FUZZ_CHECK(static_cast<int>(found.parts.size()) <= LineCount(text));
        bool firstListed = false;
        for (const auto& part : found.parts) {
            FUZZ_CHECK(part.crc.size() == fragmetto::DigestHexLength(DigestKind::Crc32) && IsLowerHex(part.crc));
            if (part.path.empty()) continue;
            FUZZ_CHECK(StaysInFolder(part.name));
            FUZZ_CHECK(part.path == folder + part.name);
            firstListed = firstListed || part.name == partName;
        }
        FUZZ_CHECK(firstListed);
        return;
    }
    FUZZ_CHECK(found.kind != DigestKind::Crc32);
    FUZZ_CHECK(found.parts.empty());
    FUZZ_CHECK(found.digest.size() == fragmetto::DigestHexLength(found.kind) && IsLowerHex(found.digest));
    // The digest is the file's own, upper-case digits lowered.
    FUZZ_CHECK(fragmetto::AsciiLowerCase(text).find(found.digest) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const unsigned mask = static_cast<unsigned char>(input.front()) & 0x0Fu;
    const bool writtenLine = (static_cast<unsigned char>(input.front()) & 0x40u) != 0;
    input.remove_prefix(1);
    const std::size_t feed = input.find('\n');
    std::string partName(input.substr(0, feed));
    std::string_view text = feed == std::string_view::npos ? std::string_view() : input.substr(feed + 1);
    if (partName.empty()) partName = "film.avi.001";
    if (!IsFileName(partName)) return 0;

    const std::string& folder = fuzzsupport::ScratchFolder();
    fuzzsupport::EmptyFolder(folder);
    const std::string firstPart = folder + partName;
    const std::string joinName = fragmetto::SuggestJoinName(firstPart).name;
    FUZZ_CHECK(joinName.find('/') == std::string::npos);
    // A join named "", "." or ".." is a folder: no line can name it.
    if (writtenLine && (joinName.empty() || joinName == "." || joinName == "..")) return 0;

    // Every line as a name: relative to the folder and within it, or none.
    for (std::string_view rest = text; !rest.empty();) {
        const std::string_view name = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), name.size() + 1));
        if (const auto inFolder = fragmetto::NameInChecksumFolder(name))
            FUZZ_CHECK(StaysInFolder(*inFolder) && name.ends_with(*inFolder));
    }

    // The files that exist: the first in the search's order holds the text, the others are empty.
    std::string expectedPath;
    DigestKind fileKind = DigestKind::Sha256;
    std::string line;
    for (unsigned bit = 0; bit < 4; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        if (expectedPath.empty() && writtenLine) {
            if (kKinds[bit] == DigestKind::Crc32) return 0;  // an SFV is never written
            line = fragmetto::ChecksumLine(std::string(fragmetto::DigestHexLength(kKinds[bit]), 'c'), joinName);
            text = line;
        }
        const std::string path = folder + joinName + fragmetto::ChecksumFileSuffix(kKinds[bit]);
        if (!fuzzsupport::WriteFile(path, expectedPath.empty() ? text : std::string_view())) return 0;
        if (expectedPath.empty()) {
            expectedPath = path;
            fileKind = kKinds[bit];
        }
    }
    if (fragmetto::ExtractFileName(expectedPath) == partName) return 0;  // the part is the checksum file

    try {
        const auto found = fragmetto::FindChecksumFile(firstPart, joinName);
        FUZZ_CHECK(found.has_value() == !expectedPath.empty());
        if (!found) return 0;
        FUZZ_CHECK(found->path == expectedPath);
        CheckFound(*found, fileKind, folder, partName, text);
        if (writtenLine) FUZZ_CHECK(found->kind == fileKind && found->digest == std::string(found->digest.size(), 'c'));
    } catch (const fragmetto::ChecksumFileError& error) {
        FUZZ_CHECK(!writtenLine);
        using Problem = fragmetto::ChecksumFileError::Problem;
        FUZZ_CHECK(!expectedPath.empty());
        FUZZ_CHECK(error.path() == expectedPath);
        FUZZ_CHECK(error.problem() == Problem::NoEntry || error.problem() == Problem::Malformed);
        FUZZ_CHECK(std::string_view(error.what()).find(expectedPath) != std::string_view::npos);
        if (error.problem() == Problem::Malformed) {
            FUZZ_CHECK(error.line() >= 1 && error.line() <= LineCount(text));
        } else {
            FUZZ_CHECK(error.name() == (fileKind == DigestKind::Crc32 ? partName : joinName));
        }
    }
    return 0;
}
