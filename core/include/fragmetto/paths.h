// The parts of a path. Paths are POSIX and are the file system's bytes: "/" is the only
// separator, there are no drives, and no text is decoded.
#pragma once

#include <string>
#include <string_view>

namespace fragmetto {

// What follows the last "/": "film.avi" for "/dane/film.avi".
std::string ExtractFileName(std::string_view path);

// Up to and including the last "/": "/dane/" for "/dane/film.avi"; empty when there is none.
std::string ExtractFilePath(std::string_view path);

// From the last "." that comes after the last "/", dot included: ".avi" for "/dane/film.avi";
// empty when there is none.
std::string ExtractFileExt(std::string_view path);

// The folder that holds `path`, as system calls take it: up to the last "/" without it, "/" for
// "/x", "." for a name without a folder.
std::string FolderForCalls(std::string_view path);

// `name` in `folder`: one "/" between them, whether or not `folder` ends with one.
std::string JoinPath(std::string_view folder, std::string_view name);

// ASCII letters lowered; other bytes unchanged.
std::string AsciiLowerCase(std::string_view text);

}  // namespace fragmetto
