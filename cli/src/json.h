// The plan of a split as JSON, for scripts: the same document in every locale, numbers as plain
// digits, and valid JSON whatever bytes the file names hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include <fragmetto/bytesize.h>
#include <fragmetto/filesystemlimit.h>

namespace cli {

struct PlannedPart {
    std::string name;  // the part's file name, without its folder
    fragmetto::ByteCount bytes = 0;
};

struct PlanDocument {
    std::string source;  // the file to split, as given
    fragmetto::ByteCount size = 0;
    std::string folder;  // the folder of the parts, ending with "/"
    fragmetto::ByteCount partSize = 0;
    std::vector<PlannedPart> parts;
    // The largest file the folder's file system holds, and its name, when it has a limit.
    std::optional<fragmetto::FileSizeLimit> folderLimit;
};

// A name as a JSON string, quotes included. UTF-8 is kept as it is; `"`, `\` and the control
// characters are escaped; a byte that is not part of valid UTF-8 becomes the character of the
// same number (\u00XX, its Latin-1 reading), so that the string is valid JSON, though it no
// longer tells such a byte from that character.
std::string JsonString(std::string_view bytes);

// Whether `bytes` are valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view bytes);

// The bytes in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

// The document:
//   {"source": ..., "size": N, "folder": ..., "count": N, "part_size": N,
//    "parts": [{"name": ..., "bytes": N}, ...]}
// and, when the folder's file system holds files up to a size, "folder_limit": N and
// "file_system": its name.
// A name that is not valid UTF-8 ("source", "folder", a part's "name") is followed by the same
// key with "_base64" appended, holding its exact bytes.
std::string PlanJson(const PlanDocument& plan);

}  // namespace cli
