// The list of files of a drag and drop (the MIME type text/uri-list), read as the file system's
// bytes: each "file:" address's percent-encoded bytes are decoded to bytes, never through a text,
// so that a name that is not UTF-8 reaches its own file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fragmetto {

// The local files of a text/uri-list, in its order: lines "file:///path", "file://localhost/path"
// or "file:/path" (the scheme in any letter case), blanks around a line and CRLF line ends
// allowed; comment lines ("#"), other schemes, other hosts, addresses with a query or a fragment,
// and paths that are not absolute or hold a NUL byte are passed over.
std::vector<std::string> LocalFilesFromUriList(std::string_view list);

}  // namespace fragmetto
