// The command line of fragmetto-cli: the input split at NUL bytes is the list of arguments that
// follow the program's name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fragmetto/bytesize.h>
#include <fragmetto/plan.h>

#include "arguments.h"
#include "fuzzsupport.h"

namespace cli {

// The reader of the whole command line, argv[0] being the program's name: what to do, or a
// UsageError. It touches no file, prints nothing and never ends the program, and it leaves
// getopt_long ready for the next call (optind = 0), so that it can read one line after another.
Arguments ReadArguments(int argc, char* argv[]);

}  // namespace cli

namespace {

constexpr std::size_t kMaxArguments = 64;

void CheckArguments(const cli::Arguments& read, const std::vector<std::string>& arguments)
{
    using cli::Command;
    for (const std::string& file : read.files)
        FUZZ_CHECK(std::find(arguments.begin() + 1, arguments.end(), file) != arguments.end());
    if (read.count) FUZZ_CHECK(*read.count >= 1 && *read.count <= fragmetto::kMaxParts);
    if (read.size) {
        FUZZ_CHECK(read.size->unit >= 0 && read.size->unit < fragmetto::kUnitCount);
        FUZZ_CHECK(read.size->value > 0);
        FUZZ_CHECK(read.size->value * static_cast<double>(fragmetto::UnitFactor(read.size->unit)) >= 1);
    }
    if (read.folder) FUZZ_CHECK(read.folder->ends_with('/'));
    switch (read.command) {
    case Command::Split:
    case Command::Plan:
        FUZZ_CHECK(read.files.size() == 1);
        FUZZ_CHECK(read.count.has_value() != read.size.has_value());
        break;
    case Command::Join:
        FUZZ_CHECK(!read.files.empty());
        FUZZ_CHECK(read.files.size() == 1 || read.output.has_value());
        break;
    case Command::Help:
    case Command::Version: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments{"fragmetto-cli"};
    while (!input.empty() && arguments.size() <= kMaxArguments) {
        const std::size_t nul = input.find('\0');
        arguments.emplace_back(input.substr(0, nul));
        input.remove_prefix(nul == std::string_view::npos ? input.size() : nul + 1);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const std::vector<std::string> given = arguments;  // the reader may permute argv
    try {
        CheckArguments(cli::ReadArguments(static_cast<int>(given.size()), argv.data()), given);
    } catch (const cli::UsageError& error) {
        FUZZ_CHECK(*error.what() != '\0');
    }
    return 0;
}
