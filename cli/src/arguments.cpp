/*
 * Turns the list of command-line words into a filled `Arguments`, or throws a `UsageError` whose
 * text comes from the message catalogue. `ReadArguments` drives it: getopt_long hands over one
 * option at a time, `Take` checks and stores its value, and the rules that need the whole line are
 * applied after the loop, first `Applies` for each option, then `CheckCommand` for the files and
 * the combinations. The first problem met is held back until the loop ends, because a later --help
 * or --version must still win. getopt_long keeps its position in global variables, so two readings
 * must not run at the same time.
 */
#include "arguments.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include <fragmetto/filesystemlimit.h>
#include <fragmetto/messages.h>
#include <fragmetto/partnames.h>
#include <fragmetto/plan.h>
#include <fragmetto/sizes.h>

namespace cli {
namespace {

using fragmetto::Message;
using fragmetto::Text;

// The options known only by their long names get numbers above every letter.
enum LongOnly : int { kName = 256, kChecksum, kRecovery, kNoVerify, kRequireChecksum, kJson };

// The entry of nulls at the end is how getopt_long finds the end of the table, so it must stay
// last. Loops over the table here have to skip it, as its name is a null pointer.
constexpr std::array<option, 15> kLongOptions{{
    {"count", required_argument, nullptr, 'n'},
    {"size", required_argument, nullptr, 's'},
    {"folder", required_argument, nullptr, 'd'},
    {"output", required_argument, nullptr, 'o'},
    {"name", required_argument, nullptr, kName},
    {"checksum", no_argument, nullptr, kChecksum},
    {"recovery", required_argument, nullptr, kRecovery},
    {"no-verify", no_argument, nullptr, kNoVerify},
    {"require-checksum", no_argument, nullptr, kRequireChecksum},
    {"json", no_argument, nullptr, kJson},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};
// ":" first: a value missing is told apart from an unknown option. "-b" is split's own spelling
// of -s (split -b 100M), taken as -s.
constexpr const char* kShortOptions = ":n:s:b:d:o:qvhV";

// Finds the table entry by its value. "b" has a letter but no long name, so it gives null, as does
// 0, because the closing entry is passed over.
const option* OptionOf(int value)
{
    for (const option& known : kLongOptions)
        if (known.name != nullptr && known.val == value) return &known;
    return nullptr;
}

// The long form of an option: "--count".
std::string LongName(int value)
{
    const option* known = OptionOf(value);
    return known != nullptr ? std::string("--") + known->name : std::string();
}

// An option as the user wrote it, for messages: "-n" when given by its letter, else "--count".
std::string Shown(int value, bool byLetter)
{
    // With `byLetter` set, `value` must be a real letter: the numbers from 256 up do not fit a
    // char and would print as something else.
    return byLetter ? std::string("-") + static_cast<char>(value) : LongName(value);
}

// A long option that getopt_long did not take: ambiguous (several names begin with it) or unknown.
UsageError LongOptionProblem(const std::string& given)
{
    // Cuts the leading "--" and anything from "=" on, so "--ver=1" gives "ver". `given` must hold
    // at least two characters, or substr throws.
    const std::string prefix =
        given.substr(2, given.find('=') == std::string::npos ? std::string::npos : given.find('=') - 2);
    std::string candidates;
    int matches = 0;
    // Rebuilds the list of names the prefix could mean: "ver" matches verbose and version, giving
    // "--verbose, --version" and two matches, which is reported as ambiguous.
    for (const option& known : kLongOptions) {
        if (known.name == nullptr || std::string_view(known.name).rfind(prefix, 0) != 0) continue;
        candidates += (matches++ > 0 ? ", --" : "--") + std::string(known.name);
    }
    if (matches > 1) return UsageError(Text(Message::CliAmbiguousOption, {given, candidates}));
    return UsageError(Text(Message::CliUnknownOption, {given}));
}

// Takes the exact lower-case word only, with no prefixes. Help and Version have no word here: they
// are reached through their options, or, for Help, as the default of `Arguments`.
std::optional<Command> CommandNamed(std::string_view name)
{
    if (name == "split") return Command::Split;
    if (name == "join") return Command::Join;
    if (name == "plan") return Command::Plan;
    if (name == "verify") return Command::Verify;
    if (name == "repair") return Command::Repair;
    return std::nullopt;
}

const char* CommandName(Command command)
{
    switch (command) {
    case Command::Split:
        return "split";
    case Command::Join:
        return "join";
    case Command::Plan:
        return "plan";
    case Command::Verify:
        return "verify";
    case Command::Repair:
        return "repair";
    default:
        return "";
    }
}

// Whether `command` takes the option `value`.
bool Applies(int value, Command command)
{
    // A new option has to be added here too, or the default refuses it for every command. "h" and
    // "V" need no case, since `ReadArguments` never records them in its list of given options.
    switch (value) {
    case 'q':
    case 'v':
        return true;
    case 'n':
    case 's':
    case 'b':
    case 'd':
        return command == Command::Split || command == Command::Plan;
    case kName:
    case kChecksum:
    case kRecovery:
        return command == Command::Split;
    case 'o':
    case kNoVerify:
    case kRequireChecksum:
        return command == Command::Join;
    case kJson:
        return command == Command::Plan;
    default:
        return false;
    }
}

// --recovery: a percentage of the file ("10%", "2.5%", "2,5%") or a size as -s reads it ("50M").
void ReadRecovery(Arguments& arguments, const std::string& given)
{
    // A trailing "%" alone decides which form is read. "2,5%" loses its sign, becomes "2.5" and is
    // stored as 2.5 percent.
    if (!given.empty() && given.back() == '%') {
        std::string number = given.substr(0, given.size() - 1);
        std::replace(number.begin(), number.end(), ',', '.');
        double percent = 0;
        // from_chars reads the same in every locale.
        const auto [end, problem] =
            std::from_chars(number.data(), number.data() + number.size(), percent, std::chars_format::fixed);
        // from_chars also accepts a minus sign and words such as "inf", which this test shuts out.
        // It lets "1.2.3" through, but there from_chars stops at the second dot, so the comparison
        // of `end` refuses it. Zero is refused and 1000 is still accepted.
        const bool digitsOnly = number.find_first_not_of("0123456789.") == std::string::npos;
        if (number.empty() || !digitsOnly || problem != std::errc() || end != number.data() + number.size() ||
            !(percent > 0) || percent > 1000)
            throw UsageError(Text(Message::CliBadRecovery, {given}));
        // Each form clears the other, so when --recovery is given twice the last one counts and
        // the two fields are never both set.
        arguments.recoveryPercent = percent;
        arguments.recoveryBytes = 0;
        return;
    }
    const fragmetto::SizeReading reading = fragmetto::ReadSize(given);
    if (reading.problem != fragmetto::SizeProblem::None) throw UsageError(Text(Message::CliBadRecovery, {given}));
    arguments.recoveryBytes = reading.bytes;
    arguments.recoveryPercent = 0;
}

// One option with its value (none for a flag).
void Take(Arguments& arguments, int value, const char* text)
{
    // A flag comes with a null `optarg`, and a std::string must not be built from null.
    const std::string given = text != nullptr ? text : "";
    switch (value) {
    case 'n': {
        const std::optional<int> count = fragmetto::ReadPartCount(given);
        if (!count) throw UsageError(Text(Message::CliBadCount, {given}));
        arguments.count = *count;
        return;
    }
    case 's':
    case 'b':
        arguments.size = ReadPartSize(given);
        return;
    case 'd':
        // The test for empty must come first, since back() on an empty string is undefined. After
        // it "out" becomes "out/", while "out/" stays as it is.
        if (given.empty()) throw UsageError(Text(Message::CliEmptyFolder));
        arguments.folder = given.back() == '/' ? given : given + '/';
        return;
    case 'o':
        if (given.empty()) throw UsageError(Text(Message::CliEmptyOutput));
        arguments.output = given;
        return;
    case kName:
        // The name must be a plain file name: a "/" would lead into another folder, and "." and
        // ".." are folders themselves.
        if (given.empty() || given == "." || given == ".." || given.find('/') != std::string::npos)
            throw UsageError(Text(Message::CliBadName, {given}));
        arguments.name = given;
        return;
    case kChecksum:
        arguments.checksum = true;
        return;
    case kRecovery:
        ReadRecovery(arguments, given);
        return;
    case kNoVerify:
        arguments.verify = false;
        return;
    case kRequireChecksum:
        arguments.requireChecksum = true;
        return;
    case kJson:
        arguments.json = true;
        return;
    case 'q':
        arguments.verbosity = Verbosity::Quiet;
        return;
    case 'v':
        arguments.verbosity = Verbosity::Verbose;
        return;
    default:
        return;
    }
}

// What the files and options given make of each command.
void CheckCommand(const Arguments& arguments)
{
    // Runs once all options and files are stored, so the order in which they were typed does not
    // matter. `count`, `size`, `name` and `output` are optionals: the tests ask whether they were
    // given, not what they hold.
    switch (arguments.command) {
    case Command::Split:
    case Command::Plan:
        if (arguments.files.empty()) throw UsageError(Text(Message::CliNoFileToSplit));
        if (arguments.files.size() > 1) throw UsageError(Text(Message::CliOneFileToSplit));
        // Standard input has rules of its own and returns before those for a named file. Its
        // length is not known beforehand, so a number of parts cannot be turned into a part size:
        // -s is required and -n refused. It has no file name either, hence the required --name.
        if (arguments.files.front() == "-") {
            if (arguments.command == Command::Plan) throw UsageError(Text(Message::CliPlanNeedsFile));
            if (arguments.recoveryPercent > 0 || arguments.recoveryBytes > 0)
                throw UsageError(Text(Message::CliRecoveryNeedsFile));
            if (arguments.count || !arguments.size) throw UsageError(Text(Message::CliStreamNeedsSize));
            if (!arguments.name) throw UsageError(Text(Message::CliStreamNeedsName));
            return;
        }
        if (arguments.name) throw UsageError(Text(Message::CliOptionOnlyForStream, {LongName(kName)}));
        // Together these two tests leave exactly one of -n and -s for a named file.
        if (arguments.count && arguments.size) throw UsageError(Text(Message::CliCountAndSize));
        if (!arguments.count && !arguments.size) throw UsageError(Text(Message::CliCountOrSize));
        return;
    case Command::Verify:
        if (arguments.files.empty()) throw UsageError(Text(Message::CliNoFilesToVerify));
        return;
    case Command::Repair:
        // front() is reached only when there is exactly one file, because || stops at the first
        // true side.
        if (arguments.files.size() != 1 || !fragmetto::IsFirstPart(arguments.files.front()))
            throw UsageError(Text(Message::CliRepairNeedsFirstPart));
        return;
    case Command::Join:
        if (arguments.files.empty()) throw UsageError(Text(Message::CliNoFilesToJoin));
        if (arguments.files.size() > 1 && !arguments.output) throw UsageError(Text(Message::CliJoinNeedsOutput));
        if (!arguments.verify && arguments.requireChecksum) throw UsageError(Text(Message::CliVerifyConflict));
        return;
    default:
        return;
    }
}

}  // namespace

bool Arguments::SplitsStandardInput() const
{
    return command == Command::Split && files.size() == 1 && files.front() == "-";
}

bool Arguments::JoinsToStandardOutput() const
{
    return command == Command::Join && output && (*output == "-" || *output == "/dev/stdout");
}

PartSize ReadPartSize(std::string_view text)
{
    // The words are tried before the sizes. "FIT" is accepted as well, and the text is kept as
    // typed for messages, with 0 bytes.
    if (fragmetto::AsciiLowerCase(text) == "fit") return {std::string(text), 0, true};
    if (const std::optional<fragmetto::ByteCount> medium = fragmetto::MediaSize(text))
        return {std::string(text), *medium};
    const fragmetto::SizeReading reading = fragmetto::ReadSize(text);
    switch (reading.problem) {
    case fragmetto::SizeProblem::None:
        return {std::string(text), reading.bytes};
    case fragmetto::SizeProblem::NotASize:
        throw UsageError(Text(Message::CliSizeNotASize, {text}));
    case fragmetto::SizeProblem::NotPositive:
        throw UsageError(Text(Message::CliSizeNotPositive, {text}));
    case fragmetto::SizeProblem::BelowOneByte:
        throw UsageError(Text(Message::CliSizeBelowOneByte, {text}));
    case fragmetto::SizeProblem::TooLarge:
        throw UsageError(Text(Message::CliSizeTooLarge, {text}));
    }
    // The switch has no default, so compilers can warn when a `SizeProblem` is added without a
    // case. This line keeps such a value from running off the end of the function.
    throw UsageError(Text(Message::CliSizeNotASize, {text}));
}

Arguments ReadArguments(const std::vector<std::string>& list)
{
    // getopt_long reorders the pointers, never the texts: the arguments stay the bytes given.
    std::vector<std::string> texts{"fragmetto-cli"};
    // getopt_long starts at index 1, so the first text only fills the place of the program's name.
    // `argv` points into `texts`, which must not change or grow from here on.
    texts.insert(texts.end(), list.begin(), list.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(texts.size());

    Arguments arguments;
    std::vector<std::pair<int, std::string>> given;  // each option, as shown in messages
    std::optional<UsageError> problem;               // the first one; --help and --version win over it
    bool help = false, version = false;
    ::optind = 0;  // starts getopt_long afresh
    ::opterr = 0;  // its own messages are not ours
    for (;;) {
        // getopt_long sets `index` only for a long option, so -1 afterwards means the option was
        // given by its letter.
        int index = -1;
        const int value = ::getopt_long(argc, argv.data(), kShortOptions, kLongOptions.data(), &index);
        if (value == -1) break;
        // The argument getopt_long has just finished with. It is needed for long options it did
        // not recognise, where `optopt` is 0 and the text is the only trace of what was typed.
        const std::string current =
            ::optind >= 1 && ::optind <= argc ? argv[static_cast<std::size_t>(::optind - 1)] : "";
        const bool byLongName = current.rfind("--", 0) == 0;
        if (value == '?' || value == ':') {
            if (problem) continue;
            if (value == ':')
                problem = UsageError(Text(Message::CliOptionNeedsValue, {Shown(::optopt, !byLongName)}));
            else if (OptionOf(::optopt) != nullptr)  // a long flag given a value: "--quiet=1"
                problem = UsageError(Text(Message::CliOptionTakesNoValue, {LongName(::optopt)}));
            else if (::optopt != 0)
                problem = UsageError(Text(Message::CliUnknownOption, {std::string("-") + static_cast<char>(::optopt)}));
            else
                problem = LongOptionProblem(current);
            continue;
        }
        if (value == 'h') help = true;
        if (value == 'V') version = true;
        // Once the outcome is settled, values are no longer read, but the loop goes on so that a
        // --help further along is still found.
        if (help || version || problem) continue;
        given.emplace_back(value, Shown(value, index < 0));
        try {
            Take(arguments, value, ::optarg);
        } catch (const UsageError& error) {
            problem = error;
        }
    }
    // Help is also the default command, so nothing needs setting. It is tested before version and
    // wins when both are given.
    if (help) return arguments;
    if (version) {
        arguments.command = Command::Version;
        return arguments;
    }
    if (problem) throw *problem;

    // By now getopt_long has moved the other arguments behind the options, and `optind` is the
    // first of them: the command word. The rest are files.
    if (::optind >= argc) throw UsageError(Text(Message::CliNoCommand));
    const std::string word = argv[static_cast<std::size_t>(::optind)];
    const std::optional<Command> command = CommandNamed(word);
    if (!command) throw UsageError(Text(Message::CliUnknownCommand, {word}));
    arguments.command = *command;
    for (int i = ::optind + 1; i < argc; ++i) arguments.files.emplace_back(argv[static_cast<std::size_t>(i)]);
    // This has to wait until the command is known, since options may stand before it, as in "-n 3
    // join a". The first option that does not fit is named as the user wrote it, here "-n", before
    // the files are looked at.
    for (const auto& [value, shown] : given)
        if (!Applies(value, *command))
            throw UsageError(Text(Message::CliOptionNotForCommand, {shown, CommandName(*command)}));
    CheckCommand(arguments);
    return arguments;
}

}  // namespace cli
