/*
 * Checks a caught exception against the FileError a test expects, field by field and then by its
 * whole message, rebuilt here from the same parts.
 */
#include "fileerror.h"

#include <gtest/gtest.h>

namespace {

std::string Lead(fragmetto::FileError::Operation operation)
{
    using Operation = fragmetto::FileError::Operation;
    switch (operation) {
    case Operation::Open:
        return "Nie można otworzyć pliku";
    case Operation::Create:
        return "Nie można utworzyć pliku";
    case Operation::CreateFolder:
        return "Nie można utworzyć katalogu";
    case Operation::Read:
        return "Błąd odczytu pliku";
    case Operation::Write:
        return "Błąd zapisu pliku";
    case Operation::Remove:
        return "Nie można usunąć pliku";
    }
    return "?";
}

}  // namespace

void ExpectFileError(const std::exception& e, fragmetto::FileError::Operation operation, const std::string& path,
                     std::errc code)
{
    const auto* error = dynamic_cast<const fragmetto::FileError*>(&e);
    // A fatal assertion returns from this function, so the checks below never dereference null
    // when `e` is another type.
    ASSERT_NE(error, nullptr) << e.what();
    EXPECT_EQ(error->operation(), operation) << e.what();
    EXPECT_EQ(error->path(), path) << e.what();
    EXPECT_EQ(error->code(), code) << e.what();
    // Reading "/a" with ENOENT must give: Błąd odczytu pliku "/a". No such file or directory.
    EXPECT_EQ(std::string(e.what()), Lead(operation) + " \"" + path + "\". " + std::make_error_code(code).message());
}
