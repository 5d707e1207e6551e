/*
 * Picks the local files out of a URI list, the text form in which files are commonly dragged and
 * pasted between programs. LocalFilesFromUriList cuts the text into lines, LocalFile checks that a
 * line is a "file:" address on this machine, and PercentDecoded turns its path into bytes. A line
 * that fails is left out without an error, and the others keep their order.
 */
#include "fragmetto/urilist.h"

#include <optional>

#include "fragmetto/paths.h"

namespace fragmetto {
namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes a percent-encoded text stands for; none for a "%" that is not followed by two
// hexadecimal digits, or for a NUL, encoded or not, which no path can hold.
std::optional<std::string> PercentDecoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            if (text[i] == '\0') return std::nullopt;
            bytes += text[i];
            continue;
        }
        // Both digits must lie within the text: in "%4" the index i + 2 is 2, equal to the size,
        // so it is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        // "%4A" gives 4 * 16 + 10 = 74, the letter J. Bytes above 127 pass unchanged, so UTF-8
        // names come through.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

std::string_view Trimmed(std::string_view line)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line;
}

std::optional<std::string> LocalFile(std::string_view address)
{
    if (address.size() < 5 || AsciiLowerCase(address.substr(0, 5)) != "file:") return std::nullopt;
    address.remove_prefix(5);
    // Looked for before decoding, so a name with an encoded "%3F" or "%23" is still accepted.
    if (address.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    if (address.starts_with("//")) {
        address.remove_prefix(2);
        // The host reaches up to the first slash, which stays as the start of the path: "///a%20b"
        // has an empty host and gives "/a b", while "//server/a" is refused.
        const std::size_t slash = address.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string host = AsciiLowerCase(address.substr(0, slash));
        if (!host.empty() && host != "localhost") return std::nullopt;
        address.remove_prefix(slash);
    }
    if (!address.starts_with('/')) return std::nullopt;
    return PercentDecoded(address);
}

}  // namespace

std::vector<std::string> LocalFilesFromUriList(std::string_view list)
{
    std::vector<std::string> files;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        const std::string_view line = Trimmed(list.substr(0, end));
        // A last line without a line feed takes all that is left, which ends the loop.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (std::optional<std::string> file = LocalFile(line)) files.push_back(std::move(*file));
    }
    return files;
}

}  // namespace fragmetto
