// The command line of fragmetto-cli: the input split at NUL bytes is the list of arguments that
// follow the program's name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fragmetto/partnames.h>
#include <fragmetto/plan.h>

#include "arguments.h"
#include "fuzzsupport.h"

namespace {

// Once 64 arguments are collected, the rest of the input is ignored.
constexpr std::size_t kMaxArguments = 64;

// Sees just the command lines that were accepted: a UsageError skips these checks. The first
// broken rule aborts the run.
void CheckArguments(const cli::Arguments& read, const std::vector<std::string>& arguments)
{
    using cli::Command;
    // The arguments stay the bytes given, whatever getopt_long did to their order.
    for (const std::string& file : read.files)
        FUZZ_CHECK(std::find(arguments.begin(), arguments.end(), file) != arguments.end());
    if (read.count) FUZZ_CHECK(*read.count >= 1 && *read.count <= fragmetto::kMaxParts);
    // A size marked `fit` carries no byte count, so its bytes must be 0; otherwise they are at
    // least 1.
    if (read.size) FUZZ_CHECK(read.size->fit ? read.size->bytes == 0 : read.size->bytes >= 1);
    if (read.folder) FUZZ_CHECK(!read.folder->empty() && read.folder->ends_with('/'));
    if (read.output) FUZZ_CHECK(!read.output->empty());
    if (read.name)
        FUZZ_CHECK(!read.name->empty() && *read.name != "." && *read.name != ".." &&
                   read.name->find('/') == std::string::npos);
    switch (read.command) {
    case Command::Split:
    case Command::Plan:
        // Checked before front() is read below, which an empty list would make undefined.
        FUZZ_CHECK(read.files.size() == 1);
        if (read.files.front() == "-") {
            FUZZ_CHECK(read.command == Command::Split && read.size && !read.count && read.name);
        } else {
            // The two differ just when exactly one is set, so giving both a count and a size
            // fails, and so does giving neither.
            FUZZ_CHECK(read.count.has_value() != read.size.has_value());
            FUZZ_CHECK(!read.name);
        }
        break;
    case Command::Join:
        FUZZ_CHECK(!read.files.empty());
        // A single file may go without an output; two or more need one.
        FUZZ_CHECK(read.files.size() == 1 || read.output.has_value());
        FUZZ_CHECK(read.verify || !read.requireChecksum);
        break;
    case Command::Verify:
        FUZZ_CHECK(!read.files.empty());
        break;
    case Command::Repair:
        FUZZ_CHECK(read.files.size() == 1 && fragmetto::IsFirstPart(read.files.front()));
        break;
    case Command::Help:
    case Command::Version:
        break;
    }
    // An amount of recovery data is a percentage or a size, never both.
    FUZZ_CHECK(read.recoveryPercent == 0 || read.recoveryBytes == 0);
    FUZZ_CHECK(read.recoveryPercent >= 0 && read.recoveryPercent <= 1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    while (!input.empty() && arguments.size() < kMaxArguments) {
        // Empty arguments are kept, but a final NUL adds none: "a\0\0b" gives "a", "" and "b",
        // while "a\0" gives "a" alone. Without a NUL the whole rest is one argument.
        const std::size_t nul = input.find('\0');
        arguments.emplace_back(input.substr(0, nul));
        input.remove_prefix(nul == std::string_view::npos ? input.size() : nul + 1);
    }
    try {
        CheckArguments(cli::ReadArguments(arguments), arguments);
    } catch (const cli::UsageError& error) {
        // Refusing the arguments is a valid result, provided the message has text. Exceptions of
        // unrelated types aren't caught here and end the run.
        FUZZ_CHECK(*error.what() != '\0');
    }
    return 0;
}
