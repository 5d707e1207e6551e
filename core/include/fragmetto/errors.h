// What the program throws, in three kinds, so that a caller catches by kind:
// - FileError: the system refused an operation on a file (a std::system_error whose text names
//   the file and the system's reason);
// - Refusal: the program will not do what was asked (a whole sentence that names what it
//   refuses; nothing has been changed); its kinds derive from it;
// - RunStopped: a run was asked to stop and has removed what it had written.
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace fragmetto {

// A failure of a file operation, with a text such as
// `Nie można otworzyć pliku "/dane/film.avi". No such file or directory`.
class FileError : public std::system_error {
public:
    enum class Operation { Open, Create, CreateFolder, Read, Write, Remove };
    FileError(Operation operation, const std::string& path, std::error_code code);

    const char* what() const noexcept override { return text_.c_str(); }
    Operation operation() const noexcept { return operation_; }
    const std::string& path() const noexcept { return path_; }

private:
    Operation operation_;
    std::string path_;
    std::string text_;
};

// A file or a request the program will not use as asked, with a whole sentence naming it; shown
// with the caption "Błąd". Nothing has been changed when it is thrown.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `Plik "/dev/zero" nie jest zwykłym plikiem.`
Refusal NotARegularFile(const std::string& path);
// `Plik "/dane/film.avi" jest właśnie używany przez inne okno lub polecenie programu Fragmetto.`
Refusal FileInUse(const std::string& path);

// A run refused because an output would overwrite one of its inputs.
class SameFileError : public Refusal {
public:
    using Refusal::Refusal;
};

// Thrown when a run is asked to stop; the run has removed what it had written.
class RunStopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped"; }
};

}  // namespace fragmetto
