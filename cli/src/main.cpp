// fragmetto-cli: the splitting and joining of Fragmetto from a terminal or a script, on the same
// core as the windows: the same plan arithmetic, part names, series search, free-space guard,
// locks, complete-or-nothing outputs, copy and messages; sizes, options, streams and output as
// the coreutils read and write them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fragmetto/bytesize.h>
#include <fragmetto/checks.h>
#include <fragmetto/checksum.h>
#include <fragmetto/file.h>
#include <fragmetto/filesystemlimit.h>
#include <fragmetto/messages.h>
#include <fragmetto/par2.h>
#include <fragmetto/partcheck.h>
#include <fragmetto/partnames.h>
#include <fragmetto/plan.h>
#include <fragmetto/runs.h>
#include <fragmetto/sizes.h>
#include <fragmetto/streams.h>
#include <fragmetto/version.h>

#include "arguments.h"
#include "json.h"
#include "runobserver.h"
#include "seams.h"

namespace {

using fragmetto::ByteCount;
using fragmetto::Message;
using fragmetto::Text;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

void Say(const std::string& text)
{
    std::fputs((text + "\n").c_str(), stderr);
}

void SayError(const std::string& text)
{
    Say("fragmetto-cli: " + text);
}

// Writes `text` on standard output; a failure (a full disk behind a redirection) is an error.
int Print(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return kDone;
    SayError(fragmetto::WithFullStop(
        fragmetto::FileError(fragmetto::FileError::Operation::Write, "/dev/stdout", fragmetto::LastError()).what()));
    return kFailed;
}

bool StandardErrorIsATerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

// The progress line: on a terminal, unless quiet.
bool DrawProgress(const cli::Arguments& arguments)
{
    return arguments.verbosity != cli::Verbosity::Quiet && StandardErrorIsATerminal();
}

// The files a run made, replaced and removed, listed with --verbose.
struct Changes {
    std::vector<std::string> made;  // made or replaced, in the order they were written
    std::vector<bool> replaced;     // for each of `made`: it replaced a file
    std::vector<std::string> removed;
    std::vector<std::string> removedRecovery;  // recovery volumes of an earlier split
    std::vector<std::string> temporaries;      // temporaries of killed runs removed
};

// The notes every run must tell: the commits of killed runs put right, and whether it had locks.
std::vector<std::string> RunNotes(std::vector<std::string> notes, const std::vector<std::string>& recovered,
                                  const std::string& locksOff)
{
    notes.insert(notes.begin(), recovered.begin(), recovered.end());
    notes.push_back(locksOff);
    return notes;
}

// What a completed run tells. A script hears nothing but the notes it must see (old parts
// removed, a join left unchecked), each as a message of the program; a terminal, or --verbose,
// also the completion text with those notes and the check that matched; --verbose first lists
// each file.
void Report(fragmetto::RunKind kind, const cli::Arguments& arguments, const Changes& changes,
            const std::vector<std::string>& mustSee, const std::string& matched = {})
{
    const bool verbose = arguments.verbosity == cli::Verbosity::Verbose;
    if (verbose) {
        for (const std::string& temporary : changes.temporaries) Say(Text(Message::RemovedTemporary, {temporary}));
        for (std::size_t i = 0; i < changes.made.size(); ++i)
            Say(Text(changes.replaced[i] ? Message::CliReplaced : Message::CliMade, {changes.made[i]}));
        for (const std::string& removed : changes.removed) Say(Text(Message::RemovedOldPart, {removed}));
        for (const std::string& removed : changes.removedRecovery) Say(Text(Message::RemovedOldRecovery, {removed}));
    }
    std::vector<std::string> notes;
    for (const std::string& note : mustSee)
        if (!note.empty()) notes.push_back(note);
    if (verbose || (arguments.verbosity == cli::Verbosity::Normal && StandardErrorIsATerminal())) {
        notes.insert(notes.begin(), matched);
        Say(fragmetto::CompletionText(kind, notes));
    } else {
        for (const std::string& note : notes) SayError(note);
    }
}

// The free-space guard of the windows: the folder the outputs go to must have room for the
// bytes the run writes. When the system cannot tell, the run goes on and its first file says why.
void CheckFreeSpace(const std::string& target, ByteCount needed, fragmetto::RunKind kind)
{
    // A target through a process's descriptors is refused with that reason first.
    if (const std::optional<std::string> problem = fragmetto::TargetPathProblem(target, kind))
        throw fragmetto::Refusal(*problem);
    const std::string folder = fragmetto::FreeSpaceFolder(target, kind);
    if (const std::optional<std::string> refusal =
            fragmetto::FreeSpaceRefusal(folder, fragmetto::FreeSpace(folder), needed, kind))
        throw fragmetto::Refusal(*refusal);
}

// The folder the outputs go to ("" for the current one) must exist: a run does not create it,
// and a missing folder is named as such rather than by the first file that cannot be created.
void CheckFolderExists(const std::string& folder)
{
    struct stat info {};
    if (!folder.empty() && ::stat(folder.c_str(), &info) != 0 && errno == ENOENT)
        throw fragmetto::Refusal(Text(Message::CliFolderMissing, {folder}));
}

// The file to split, as the splitting tab accepts it: an existing regular file that is not empty.
ByteCount SourceSize(const std::string& path)
{
    switch (fragmetto::KindOf(path)) {
    case fragmetto::NameKind::RegularFile:
        break;
    case fragmetto::NameKind::Folder:
        throw fragmetto::FileError(fragmetto::FileError::Operation::Open, path,
                                   std::make_error_code(std::errc::is_a_directory));
    case fragmetto::NameKind::Other:
        throw fragmetto::NotARegularFile(path);
    case fragmetto::NameKind::Missing: {
        const fragmetto::SourceFile open(path);  // throws with the system's reason
        break;
    }
    }
    ByteCount size = 0;
    if (const std::optional<std::string> problem = fragmetto::SplitSourceProblem(path, size))
        throw fragmetto::Refusal(size == 0 && fragmetto::KindOf(path) == fragmetto::NameKind::RegularFile
                                     ? Text(Message::CliEmptySource, {path})
                                     : *problem);
    return size;
}

struct Plan {
    int count = 1;
    ByteCount partSize = 1;  // every part but the last
    ByteCount last = 0;      // the last part
};

// The bytes of -s: "fit" stands for the largest file the folder's file system holds.
ByteCount PartSizeBytes(const cli::PartSize& size, const std::string& folder)
{
    if (!size.fit) return size.bytes;
    const std::optional<fragmetto::FileSizeLimit> limit = fragmetto::LargestFileIn(folder);
    if (!limit) throw fragmetto::Refusal(Text(Message::CliFitWithoutLimit, {folder.empty() ? "./" : folder}));
    return limit->bytes;
}

// A split refused because its parts do not fit the folder's file system: the refusal, and the -s
// that would fit.
[[noreturn]] void RefuseWithTheSizeThatFits(const fragmetto::FileTooLargeForFolder& refusal)
{
    throw fragmetto::Refusal(std::string(refusal.what()) + "\n" +
                             Text(Message::CliSizeThatFits, {std::to_string(refusal.limit().bytes)}));
}

// The plan of the splitting tab for that count, or for parts of at most that size. A count above
// the file's bytes, and a size that would need more than 999 parts, are wrong usage: neither
// can be split as asked.
Plan PlanFor(const std::string& source, ByteCount fileSize, const cli::Arguments& arguments, const std::string& folder)
{
    Plan plan;
    if (arguments.count) {
        if (*arguments.count > fileSize)
            throw cli::UsageError(
                Text(Message::CliCountAboveSize, {std::to_string(*arguments.count), source, std::to_string(fileSize)}));
        plan.count = *arguments.count;
        plan.partSize = fragmetto::PartSizeForCount(fileSize, plan.count);
    } else {
        const ByteCount largest = PartSizeBytes(*arguments.size, folder);
        const fragmetto::MaximumSizePlan bySize = fragmetto::PlanForMaximumSize(fileSize, largest);
        if (bySize.count == 0)
            throw cli::UsageError(
                Text(Message::CliTooManyParts, {arguments.size->text, std::to_string(largest),
                                                std::to_string(bySize.needed), std::to_string(bySize.smallest)}));
        plan.count = bySize.count;
        plan.partSize = bySize.partSize;
    }
    const ByteCount beforeLast = static_cast<ByteCount>(plan.count - 1) * plan.partSize;
    plan.last = fileSize > beforeLast ? fileSize - beforeLast : 0;
    return plan;
}

// The folder of the parts: -d, else the source's own folder.
std::string PartsFolder(const cli::Arguments& arguments)
{
    return arguments.folder ? *arguments.folder : fragmetto::ExtractFilePath(arguments.files.front());
}

// "1536 B (1,50 KiB)": exact bytes first, then the size in units of 1024 named as such.
std::string BytesText(ByteCount bytes)
{
    std::string text = fragmetto::ExactByteText(bytes);
    if (bytes >= 1024) text += " (" + fragmetto::BinarySizeText(bytes) + ")";
    return text;
}

int PrintPlan(const cli::Arguments& arguments)
{
    const std::string& source = arguments.files.front();
    const ByteCount size = SourceSize(source);
    const std::string folder = PartsFolder(arguments);
    const Plan plan = PlanFor(source, size, arguments, folder);
    // The largest file the folder of the parts can hold, where its file system has a limit.
    const std::optional<fragmetto::FileSizeLimit> limit = fragmetto::LargestFileIn(folder);
    if (arguments.json) {
        cli::PlanDocument document{source, size, folder, plan.partSize, {}, limit};
        if (document.folder.empty()) document.folder = "./";
        for (int number = 1; number <= plan.count; ++number)
            document.parts.push_back({fragmetto::ExtractFileName(source) + fragmetto::PartSuffix(number),
                                      number < plan.count ? plan.partSize : plan.last});
        return Print(cli::PlanJson(document));
    }
    std::string text = Text(Message::PlanSourceSize, {BytesText(size)}) + "\n" +
                       Text(Message::PlanPartCount, {std::to_string(plan.count)}) + "\n" +
                       Text(Message::PlanPartSize, {BytesText(plan.partSize)}) + "\n" +
                       Text(Message::PlanLastPart, {BytesText(plan.last)}) + "\n";
    if (limit) text += Text(Message::PlanFolderLimit, {BytesText(limit->bytes), limit->fileSystem}) + "\n";
    return Print(text);
}

// Runs `run` with the progress line of `observer`, ending the line whichever way the run ends.
template <typename Run>
auto Observed(cli::CliObserver& observer, Run run)
{
    try {
        auto outcome = run();
        observer.End(true);
        return outcome;
    } catch (...) {
        observer.End(false);
        throw;
    }
}

int Split(const cli::Arguments& arguments)
{
    const std::string& source = arguments.files.front();
    const ByteCount size = SourceSize(source);
    const std::string folder = PartsFolder(arguments);
    CheckFolderExists(folder);
    const Plan plan = PlanFor(source, size, arguments, folder);
    CheckFreeSpace(folder.empty() ? "." : folder, size, fragmetto::RunKind::Split);

    fragmetto::SplitRequest request{source, folder, plan.count, plan.partSize};
    request.writeChecksum = arguments.checksum;
    request.recoveryPercent = arguments.recoveryPercent;
    request.recoveryBytes = arguments.recoveryBytes;
    // Which outputs replace a file, seen before the run replaces them: the parts as the run saw
    // them (a look at each of many parts is not repeated here), the checksum file now.
    Changes changes;
    for (int number = 1; number <= plan.count; ++number)
        changes.made.push_back(fragmetto::SplitPartName(folder, source, number));
    bool checksumReplaced = false;
    if (arguments.checksum) {
        changes.made.push_back(folder + fragmetto::ExtractFileName(source) +
                               fragmetto::ChecksumFileSuffix(fragmetto::DigestKind::Sha256));
        checksumReplaced = !fragmetto::NameIsFree(changes.made.back());
    }
    // Recovery files that exist before the run: those it writes again are replaced.
    std::set<std::string> replacedBefore;
    if (request.WritesRecovery()) {
        const std::string name = fragmetto::ExtractFileName(source);
        for (const std::string& file : fragmetto::FolderFiles(folder.empty() ? "./" : folder)) {
            const std::string found = fragmetto::ExtractFileName(file);
            if (found == name + ".par2" || found.rfind(name + ".vol", 0) == 0) replacedBefore.insert(folder + found);
        }
    }

    cli::CliObserver observer(size, DrawProgress(arguments), cli::ProgramSeams().afterChunk);
    const fragmetto::SplitOutcome outcome = Observed(observer, [&] {
        try {
            return fragmetto::SplitFile(request, observer, cli::ProgramSeams().copyOptions);
        } catch (const fragmetto::FileTooLargeForFolder& refusal) {
            RefuseWithTheSizeThatFits(refusal);
        }
    });
    changes.replaced = outcome.partsReplaced;
    if (arguments.checksum) changes.replaced.push_back(checksumReplaced);
    changes.removed = outcome.removed;
    // The recovery files, listed once they are known: their number depends on the plan.
    for (const std::string& file : outcome.recovery) {
        changes.made.push_back(file);
        changes.replaced.push_back(replacedBefore.count(file) > 0);
    }
    changes.removedRecovery = outcome.removedRecovery;
    changes.temporaries = outcome.removedTemporaries;
    // A list of each file names the removed parts already.
    const bool verbose = arguments.verbosity == cli::Verbosity::Verbose;
    Report(fragmetto::RunKind::Split, arguments, changes,
           RunNotes({verbose ? std::string() : fragmetto::RemovedPartsNote(outcome.removed)}, outcome.recovered,
                    outcome.locksOff));
    return kDone;
}

int SplitStandardInput(const cli::Arguments& arguments)
{
    fragmetto::StreamSplitRequest request;
    request.input = STDIN_FILENO;
    request.folder = arguments.folder.value_or("");
    CheckFolderExists(request.folder);
    request.name = *arguments.name;
    request.partSize = PartSizeBytes(*arguments.size, request.folder);
    request.writeChecksum = arguments.checksum;

    cli::CliObserver observer(cli::CliObserver::kUnknownSize, DrawProgress(arguments), cli::ProgramSeams().afterChunk);
    const fragmetto::StreamSplitOutcome outcome = Observed(observer, [&] {
        try {
            return fragmetto::SplitStream(request, observer, cli::ProgramSeams().copyOptions);
        } catch (const fragmetto::FileTooLargeForFolder& refusal) {
            RefuseWithTheSizeThatFits(refusal);
        }
    });
    Changes changes;
    changes.made = outcome.parts;
    if (!outcome.checksum.empty()) changes.made.push_back(outcome.checksum);
    for (const std::string& output : changes.made)
        changes.replaced.push_back(std::find(outcome.replaced.begin(), outcome.replaced.end(), output) !=
                                   outcome.replaced.end());
    changes.removed = outcome.removed;
    changes.temporaries = outcome.removedTemporaries;
    // A list of each file names the removed parts already.
    const bool verbose = arguments.verbosity == cli::Verbosity::Verbose;
    Report(fragmetto::RunKind::Split, arguments, changes,
           RunNotes({verbose ? std::string() : fragmetto::RemovedPartsNote(outcome.removed)}, outcome.recovered,
                    outcome.locksOff));
    return kDone;
}

// The files a join reads: those given, or a first part alone with the rest of its series.
std::vector<std::string> JoinInputs(const cli::Arguments& arguments)
{
    std::vector<std::string> inputs = arguments.files;
    // A first part alone stands for its whole series, as on the joining tab.
    if (inputs.size() == 1 && fragmetto::IsFirstPart(inputs.front())) {
        fragmetto::Series series = fragmetto::FindSeries(inputs.front());
        // The tab lists the series up to a gap and says so; a script cannot see that, so the join
        // is refused instead of writing a file that lacks the parts after the gap.
        // With recovery files beside the series, the join rebuilds the missing part first.
        if (series.missing && !fragmetto::par2::FindRecoverySet(inputs.front()))
            throw fragmetto::Refusal(fragmetto::MissingPartText(*series.missing));
        for (std::string& part : series.following) inputs.push_back(std::move(part));
    }
    return inputs;
}

int Join(const cli::Arguments& arguments)
{
    const std::vector<std::string> inputs = JoinInputs(arguments);
    const bool toStream = arguments.JoinsToStandardOutput();
    const std::string output = toStream           ? *arguments.output
                               : arguments.output ? *arguments.output
                                                  : fragmetto::SuggestJoinName(inputs.front()).path;

    const ByteCount total = fragmetto::TotalSize(inputs);
    Changes changes;
    if (!toStream) {
        CheckFolderExists(fragmetto::ExtractFilePath(output));
        // Creating the output would replace it: it must not be one of the files it is made of. Said
        // before the free space, which would count the input's room as well.
        if (const std::optional<std::string> same = fragmetto::OutputIsInputProblem(output, inputs))
            throw fragmetto::Refusal(*same);
        CheckFreeSpace(output, total, fragmetto::RunKind::Join);
        changes.made.push_back(output);
        changes.replaced.push_back(!fragmetto::NameIsFree(output));
    }

    cli::CliObserver observer(total, DrawProgress(arguments), cli::ProgramSeams().afterChunk);
    const fragmetto::JoinOutcome outcome = Observed(observer, [&] {
        if (toStream) {
            fragmetto::StreamJoinRequest request{inputs, STDOUT_FILENO, output, arguments.verify,
                                                 arguments.requireChecksum};
            return fragmetto::JoinToStream(request, observer, cli::ProgramSeams().copyOptions);
        }
        fragmetto::JoinRequest request{inputs, output, arguments.verify, arguments.requireChecksum};
        return fragmetto::JoinFiles(request, observer, cli::ProgramSeams().copyOptions);
    });
    changes.temporaries = outcome.removedTemporaries;
    // A checksum file that was there but could not check the join is said even when quiet, and so
    // are the parts rebuilt from recovery files: files were changed.
    Report(fragmetto::RunKind::Join, arguments, changes,
           RunNotes({fragmetto::RebuiltNote(outcome), outcome.checksumProblem}, outcome.recovered, outcome.locksOff),
           outcome.verified ? fragmetto::ChecksumMatchText(*outcome.verified) : std::string());
    return kDone;
}

// Checks every part of a series (a first part alone) or of the list against what travels with
// it, writing nothing: a line for each part on standard output ("film.avi.002: DAMAGED"), then
// the verdict. With -q only the parts that are not OK and the verdict, and nothing when all are.
int Verify(const cli::Arguments& arguments)
{
    cli::CliObserver observer(1, DrawProgress(arguments));  // the check tells its bytes
    const fragmetto::PartsCheck check =
        Observed(observer, [&] { return fragmetto::VerifyParts(arguments.files, observer); });
    // A checksum file that cannot serve, and a part that cannot be read: why, on standard error.
    for (const std::string& problem : check.problems) SayError(problem);
    const bool quiet = arguments.verbosity == cli::Verbosity::Quiet;
    std::string text;
    for (const fragmetto::PartStatus& part : check.parts) {
        if (!part.note.empty()) SayError(part.note);
        if (quiet && part.state == fragmetto::PartState::Ok) continue;
        text += part.path + ": " + fragmetto::PartStateWord(part.state) + "\n";
    }
    const bool good = check.AllGood();
    if (!quiet || !good) text += fragmetto::PartsVerdict(check) + "\n";
    if (Print(text) != kDone) return kFailed;
    return good ? kDone : kFailed;
}

// Rebuilds the damaged and missing parts of a series from its recovery files. The rebuilt parts
// are named even when quiet: files were changed.
int Repair(const cli::Arguments& arguments)
{
    const std::string& first = arguments.files.front();
    cli::CliObserver observer(1, DrawProgress(arguments));  // the repair tells its bytes
    const fragmetto::par2::RepairOutcome outcome =
        Observed(observer, [&] { return fragmetto::par2::RepairSeries(first, observer); });
    if (arguments.verbosity == cli::Verbosity::Verbose)
        for (const std::string& part : outcome.rebuilt) Say(Text(Message::CliMade, {part}));
    if (!outcome.locksOff.empty()) SayError(outcome.locksOff);
    if (!outcome.rebuilt.empty())
        Say(fragmetto::par2::RepairNote(outcome));
    else if (arguments.verbosity != cli::Verbosity::Quiet)
        Say(Text(Message::Par2JoinableAsItIs));
    return kDone;
}

// The --help text: the catalogue's, with the line on -b, split's spelling of -s, after the lines
// on -s.
std::string HelpText()
{
    std::string text = Text(Message::CliHelp);
    const std::size_t folderLine = text.find("\n  -d, --");
    const std::string line = Text(Message::CliHelpSplitSpelling);
    if (folderLine != std::string::npos)
        text.insert(folderLine + 1, line);
    else
        text += line;
    return text;
}

int Run(const cli::Arguments& arguments)
{
    switch (arguments.command) {
    case cli::Command::Help:
        return Print(HelpText());
    case cli::Command::Version:
        return Print("fragmetto-cli " FRAGMETTO_VERSION "\n");
    case cli::Command::Plan:
        return PrintPlan(arguments);
    case cli::Command::Split:
        return arguments.SplitsStandardInput() ? SplitStandardInput(arguments) : Split(arguments);
    case cli::Command::Join:
        return Join(arguments);
    case cli::Command::Verify:
        return Verify(arguments);
    case cli::Command::Repair:
        return Repair(arguments);
    }
    return kFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    fragmetto::PrepareProcessForFiles();
    // The user's language (Polish or English; Polish where the settings name neither) for every
    // message, the system's reasons included, and the user's decimal separator for the sizes
    // shown, as the window reads them at start-up. Sizes are read alike in every locale.
    std::setlocale(LC_ALL, "");
    fragmetto::UseLanguageOfEnvironment();
    const char* point = std::localeconv()->decimal_point;
    fragmetto::SetDecimalSeparator(point != nullptr ? point : ".");
    // Sizes are read with "MB" as 10^6 bytes here, so the binary values shown are named as such.
    fragmetto::SetUnitNames(fragmetto::UnitNames::Binary);

    cli::Arguments arguments;
    try {
        arguments = cli::ReadArguments(std::vector<std::string>(argv + 1, argv + argc));
        const bool runs = arguments.command == cli::Command::Split || arguments.command == cli::Command::Join ||
                          arguments.command == cli::Command::Repair;
        if (runs) cli::CatchStopSignals();
        return Run(arguments);
    } catch (const cli::UsageError& error) {
        SayError(error.what());
        Say(Text(Message::CliTryHelp));
        return kWrongUsage;
    } catch (const fragmetto::RunStopped&) {
        SayError(fragmetto::RunStoppedText(arguments.command == cli::Command::Split ? fragmetto::RunKind::Split
                                                                                    : fragmetto::RunKind::Join));
        const int signal = cli::StopSignal();
        return 128 + (signal != 0 ? signal : SIGINT);
    } catch (const fragmetto::Refusal& refusal) {
        SayError(refusal.what());
    } catch (const std::exception& error) {
        SayError(fragmetto::WithFullStop(error.what()));
    }
    return kFailed;
}
