// The command line of fragmetto-cli, read into what to do. Reading it touches no file.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fragmetto/bytesize.h>

namespace cli {

// A command line that cannot be followed, with a Polish sentence saying why; the program ends
// with status 2 and a short usage hint.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Help, Version, Split, Join, Plan };

// A part size as given with -s: a number and the index of its unit (0..3 for B, KB, MB, GB).
struct PartSizeEntry {
    std::string text;  // as given, for messages
    double value = 0;
    int unit = 0;
};

struct Arguments {
    Command command = Command::Help;
    std::vector<std::string> files;        // the files named, in order
    std::optional<int> count;              // -n: 1 to 999
    std::optional<PartSizeEntry> size;     // -s
    std::optional<std::string> folder;     // -d, ending with "/"
    std::optional<std::string> output;     // -o
    bool checksum = false;                 // --checksum
    bool quiet = false;                    // -q
};

// Reads the arguments that follow the program's name. Throws UsageError.
Arguments ReadArguments(const std::vector<std::string>& arguments);

// Reads a part size: a number (with `separator`, the locale's decimal separator, or a point)
// followed by an optional unit B, KB, MB or GB in any letter case (none is B), blanks allowed
// between them. A number that is not one, is 0 or less, or is worth less than one byte is a
// UsageError: the splitting tab would quietly plan one part of the whole file instead.
PartSizeEntry ReadPartSize(std::string_view text, std::string_view separator);

// The short usage lines printed after a UsageError, and the whole --help text.
extern const char* const kUsage;
extern const char* const kHelp;

}  // namespace cli
