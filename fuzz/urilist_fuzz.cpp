// Dropped files: LocalFilesFromUriList on a text/uri-list as a drop hands it over (the input).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fragmetto/urilist.h>

#include "fuzzsupport.h"

namespace {

// `path` as a "file:" address in one of the forms a list may use, every byte that is not
// unreserved percent-encoded. The short form "file:/path" cannot hold a path that starts with
// "//", which would read as a host.
std::string Address(std::string_view path, std::size_t form)
{
    static constexpr std::string_view kPrefixes[] = {"file://", "FILE://localhost", "file:", "File://LocalHost"};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    form %= std::size(kPrefixes);
    if (kPrefixes[form] == "file:" && path.starts_with("//")) form = 0;
    std::string address(kPrefixes[form]);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '_' || c == '~' || c == '-') {
            address += c;
        } else {
            address += '%';
            address += kDigits[byte >> 4];
            address += kDigits[byte & 0x0F];
        }
    }
    return address;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view list(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> files = fragmetto::LocalFilesFromUriList(list);

    const auto lines = static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')) + 1;
    FUZZ_CHECK(files.size() <= lines);
    for (const std::string& file : files) {
        FUZZ_CHECK(file.starts_with('/'));
        FUZZ_CHECK(file.find('\0') == std::string::npos);
    }

    // The files written back as a list (CRLF line ends, a comment, every form of address) read
    // back as the same files in the same order.
    std::string written = "# the files read\r\n";
    for (std::size_t i = 0; i < files.size(); ++i) written += Address(files[i], i) + "\r\n";
    FUZZ_CHECK(fragmetto::LocalFilesFromUriList(written) == files);
    return 0;
}
