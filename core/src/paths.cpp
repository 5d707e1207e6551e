/*
 * Takes paths apart and joins them as plain text, without asking the file system. Only "/"
 * separates folders.
 */
#include "fragmetto/paths.h"

namespace fragmetto {

std::string ExtractFileName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view path)
{
    const auto slash = path.rfind('/');
    // The slash stays on, so folder and file name can be concatenated directly; a bare name gives
    // an empty folder.
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

std::string ExtractFileExt(std::string_view path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return std::string();
    const auto slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
    if (slash != std::string_view::npos && slash > dot) return std::string();
    return std::string(path.substr(dot));
}

std::string FolderForCalls(std::string_view path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // Cutting before the slash would leave nothing of the root folder for "/x".
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string AsciiLowerCase(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

}  // namespace fragmetto
