// fragmetto-cli: the splitting and joining of Fragmetto from a terminal or a script, on the same
// core as the windows: the same plan arithmetic, part names, series search, free-space guard,
// locks, complete-or-nothing outputs, copy and messages; sizes, options, streams and output as
// the coreutils read and write them.
#include <unistd.h>

#include <algorithm>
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
#include <fragmetto/prepare.h>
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

// The report of a split (of a file or of standard input): its files, and the note on the parts
// of an earlier series it removed unless the list of each file names them already.
void ReportSplit(const cli::Arguments& arguments, const Changes& changes, const std::vector<std::string>& recovered,
                 const std::string& locksOff)
{
    const bool verbose = arguments.verbosity == cli::Verbosity::Verbose;
    Report(fragmetto::RunKind::Split, arguments, changes,
           RunNotes({verbose ? std::string() : fragmetto::RemovedPartsNote(changes.removed)}, recovered, locksOff));
}

// A refusal of the core: wrong usage (status 2) or a refusal of the files (status 1), said as is.
[[noreturn]] void Refuse(const fragmetto::RunRefusal& refusal)
{
    if (refusal.WrongUsage()) throw cli::UsageError(refusal.message);
    throw fragmetto::Refusal(refusal.message);
}

// The folder the outputs go to ("" for the current one) must exist.
void CheckFolderExists(const std::string& folder)
{
    if (const std::optional<fragmetto::RunRefusal> refusal = fragmetto::CheckOutputFolder(folder)) Refuse(*refusal);
}

// The bytes of -s: "fit" stands for the largest file the folder's file system holds.
ByteCount PartSizeBytes(const cli::PartSize& size, const std::string& folder)
{
    if (!size.fit) return size.bytes;
    ByteCount bytes = 0;
    if (const std::optional<fragmetto::RunRefusal> refusal = fragmetto::LargestPartIn(folder, bytes)) Refuse(*refusal);
    return bytes;
}

// A split refused because its parts do not fit the folder's file system: the refusal, and the -s
// that would fit.
[[noreturn]] void RefuseWithTheSizeThatFits(const fragmetto::FileTooLargeForFolder& refusal)
{
    throw fragmetto::Refusal(std::string(refusal.what()) + "\n" +
                             Text(Message::CliSizeThatFits, {std::to_string(refusal.limit().bytes)}));
}

// The folder of the parts: -d, else the source's own folder.
std::string PartsFolder(const cli::Arguments& arguments)
{
    return arguments.folder ? *arguments.folder : fragmetto::ExtractFilePath(arguments.files.front());
}

// The split asked for on the command line (plan and split alike), decided by the core: the
// prepared run, or its refusal thrown.
fragmetto::PreparedSplit PreparedSplitOf(const cli::Arguments& arguments)
{
    fragmetto::SplitAsk ask;
    ask.source = arguments.files.front();
    ask.folder = PartsFolder(arguments);
    if (arguments.count) {
        ask.plan.by = fragmetto::PlanRequest::By::Count;
        ask.plan.count = *arguments.count;
    } else {
        ask.plan.by =
            arguments.size->fit ? fragmetto::PlanRequest::By::LargestThatFits : fragmetto::PlanRequest::By::MaximumSize;
        ask.plan.size = arguments.size->bytes;
        ask.plan.sizeText = arguments.size->text;
    }
    ask.writeChecksum = arguments.checksum;
    ask.recoveryPercent = arguments.recoveryPercent;
    ask.recoveryBytes = arguments.recoveryBytes;
    ask.speaker = fragmetto::Speaker::CommandLine;
    fragmetto::Preparation<fragmetto::PreparedSplit> prepared = fragmetto::PrepareSplit(ask);
    if (prepared.refusal) Refuse(*prepared.refusal);
    return std::move(*prepared.run);
}

// "1536 B (1,50 KiB)": exact bytes first, then the size in units of 1024 named as such.
std::string BytesText(ByteCount bytes)
{
    std::string text = fragmetto::ExactByteText(bytes);
    if (bytes >= 1024) text += " (" + fragmetto::BinarySizeText(bytes) + ")";
    return text;
}

// The plan of a split, nothing written: refused as the split would be.
int PrintPlan(const cli::Arguments& arguments)
{
    const fragmetto::PreparedSplit run = PreparedSplitOf(arguments);
    const std::string& source = run.request.source;
    const fragmetto::SplitRequest& plan = run.request;
    // The largest file the folder of the parts can hold, where its file system has a limit.
    const std::optional<fragmetto::FileSizeLimit>& limit = run.limit;
    if (arguments.json) {
        cli::PlanDocument document{source, run.sourceSize, plan.folder, plan.partSize, {}, limit};
        if (document.folder.empty()) document.folder = "./";
        for (int number = 1; number <= plan.count; ++number)
            document.parts.push_back({fragmetto::ExtractFileName(source) + fragmetto::PartSuffix(number),
                                      number < plan.count ? plan.partSize : run.lastPart});
        return Print(cli::PlanJson(document));
    }
    std::string text = Text(Message::PlanSourceSize, {BytesText(run.sourceSize)}) + "\n" +
                       Text(Message::PlanPartCount, {std::to_string(plan.count)}) + "\n" +
                       Text(Message::PlanPartSize, {BytesText(plan.partSize)}) + "\n" +
                       Text(Message::PlanLastPart, {BytesText(run.lastPart)}) + "\n";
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
        // Files changed before the run failed: said first, also when quiet.
        for (const std::string& line : observer.putRight()) SayError(line);
        throw;
    }
}

int Split(const cli::Arguments& arguments)
{
    const fragmetto::PreparedSplit run = PreparedSplitOf(arguments);
    const fragmetto::SplitRequest& request = run.request;
    Changes changes;
    // Recovery files that exist before the run: those it writes again are replaced.
    const std::set<std::string> replacedBefore(run.recoveryBefore.begin(), run.recoveryBefore.end());

    cli::CliObserver observer(run.sourceSize, DrawProgress(arguments), cli::ProgramSeams().afterChunk);
    const fragmetto::SplitOutcome outcome = Observed(observer, [&] {
        try {
            return fragmetto::SplitFile(request, observer, cli::ProgramSeams().copyOptions);
        } catch (const fragmetto::FileTooLargeForFolder& refusal) {
            RefuseWithTheSizeThatFits(refusal);
        }
    });
    // Which outputs replaced a file, as the run saw them before it replaced them.
    changes.made = outcome.parts;
    changes.replaced = outcome.partsReplaced;
    if (!outcome.checksum.empty()) {
        changes.made.push_back(outcome.checksum);
        changes.replaced.push_back(outcome.checksumReplaced);
    }
    changes.removed = outcome.removed;
    // The recovery files, listed once they are known: their number depends on the plan.
    for (const std::string& file : outcome.recovery) {
        changes.made.push_back(file);
        changes.replaced.push_back(replacedBefore.count(file) > 0);
    }
    changes.removedRecovery = outcome.removedRecovery;
    changes.temporaries = outcome.removedTemporaries;
    ReportSplit(arguments, changes, outcome.recovered, outcome.locksOff);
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
    ReportSplit(arguments, changes, outcome.recovered, outcome.locksOff);
    return kDone;
}

int Join(const cli::Arguments& arguments)
{
    fragmetto::JoinAsk ask;
    ask.inputs = arguments.files;
    // A first part alone stands for its whole series, as on the joining tab; the tab lists the
    // series up to a gap and says so, a script cannot see that: such a join is refused.
    ask.wholeSeries = true;
    ask.output = arguments.output.value_or(std::string());
    ask.toStandardOutput = arguments.JoinsToStandardOutput();
    ask.verify = arguments.verify;
    ask.requireChecksum = arguments.requireChecksum;
    ask.speaker = fragmetto::Speaker::CommandLine;
    const fragmetto::Preparation<fragmetto::PreparedJoin> prepared = fragmetto::PrepareJoin(ask);
    if (prepared.refusal) Refuse(*prepared.refusal);
    const fragmetto::PreparedJoin& run = *prepared.run;
    const bool toStream = run.toStandardOutput;
    Changes changes;
    if (!toStream) {
        changes.made.push_back(run.request.output);
        changes.replaced.push_back(run.replaces);
    }

    cli::CliObserver observer(run.totalSize, DrawProgress(arguments), cli::ProgramSeams().afterChunk);
    const fragmetto::JoinOutcome outcome = Observed(observer, [&] {
        if (toStream) {
            fragmetto::StreamJoinRequest request{run.request.inputs, STDOUT_FILENO, run.request.output,
                                                 run.request.verify, run.request.requireChecksum};
            return fragmetto::JoinToStream(request, observer, cli::ProgramSeams().copyOptions);
        }
        return fragmetto::JoinFiles(run.request, observer, cli::ProgramSeams().copyOptions);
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
    // The user's language (Polish, or a language of an installed catalogue; Polish where the
    // settings name none) for every message, the system's reasons included, and the user's
    // decimal separator for the sizes shown, as the window reads them at start-up. Sizes are read
    // alike in every locale.
    std::setlocale(LC_ALL, "");
    if (const std::string& folder = cli::ProgramSeams().catalogueFolder; !folder.empty())
        fragmetto::UseCatalogues(fragmetto::CataloguesIn(folder));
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
