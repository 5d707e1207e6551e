// The check of a file error: its kind, the file it names, the system's reason, and its text.
#pragma once

#include <exception>
#include <string>
#include <system_error>

#include <fragmetto/file.h>

// Expects `e` to be a FileError of `operation` on `path` for `code`, whose text names all three
// as the program shows them (`Nie można otworzyć pliku "/dane/film.avi". No such file or directory`).
void ExpectFileError(const std::exception& e, fragmetto::FileError::Operation operation, const std::string& path,
                     std::errc code);
