// The command line of fragmetto-cli, read into what to do. Reading it touches no file.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fragmetto/bytesize.h>

namespace cli {

// A command line that cannot be followed, with a sentence saying why (from the catalogue); the
// program ends with status 2 and a line pointing to --help.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Help, Version, Split, Join, Plan, Verify, Repair };

// How much a run tells besides its errors: -q, -v; the last one given counts.
enum class Verbosity { Quiet, Normal, Verbose };

// A part size as given with -s, and the bytes it stands for.
struct PartSize {
    std::string text;                // as given, for messages
    fragmetto::ByteCount bytes = 0;  // 0 for "fit", known only once the folder is
    bool fit = false;                // "fit": the largest file the folder of the parts can hold
};

struct Arguments {
    Command command = Command::Help;
    std::vector<std::string> files;          // the files named, in order ("-": standard input)
    std::optional<int> count;                // -n: 1 to 999
    std::optional<PartSize> size;            // -s
    std::optional<std::string> folder;       // -d, ending with "/"
    std::optional<std::string> output;       // -o ("-": standard output)
    std::optional<std::string> name;         // --name: the parts of standard input
    bool checksum = false;                   // --checksum
    double recoveryPercent = 0;              // --recovery N%
    fragmetto::ByteCount recoveryBytes = 0;  // --recovery SIZE
    bool verify = true;                      // not --no-verify
    bool requireChecksum = false;            // --require-checksum
    bool json = false;                       // --json
    Verbosity verbosity = Verbosity::Normal;

    // split - : the file to split is standard input.
    bool SplitsStandardInput() const;
    // join ... -o - (or -o /dev/stdout): the join is written to standard output.
    bool JoinsToStandardOutput() const;
};

// Reads the arguments that follow the program's name, as getopt_long reads them: options before,
// between and after the other arguments, long options by any unique prefix, "--opt=value" and
// "--opt value", short options bundled ("-qn3"), "--" ending the options. --help and --version
// answer whatever else the line holds. Throws UsageError.
Arguments ReadArguments(const std::vector<std::string>& list);

// Reads a part size: a size as fragmetto/sizes.h reads it, a medium's name (fat32, cd, dvd,
// dvd-dl, bd) or "fit"; a text that is none is a UsageError naming it.
PartSize ReadPartSize(std::string_view text);

}  // namespace cli
