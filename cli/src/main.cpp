// fragmetto-cli: the splitting and joining of Fragmetto from a terminal or a script, on the same
// core as the windows: the same plan arithmetic, part names, series search, free-space guard,
// locks, complete-or-nothing outputs, copy and messages.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fragmetto/bytesize.h>
#include <fragmetto/checks.h>
#include <fragmetto/checksum.h>
#include <fragmetto/file.h>
#include <fragmetto/messages.h>
#include <fragmetto/partnames.h>
#include <fragmetto/plan.h>
#include <fragmetto/runs.h>
#include <fragmetto/version.h>

#include "arguments.h"
#include "runobserver.h"

namespace {

using fragmetto::ByteCount;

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

// The free-space guard of the windows: the folder the outputs go to must have room for the
// bytes the run writes. When the system cannot tell, the run goes on and its first file says why.
void CheckFreeSpace(const std::string& target, ByteCount needed, fragmetto::RunKind kind)
{
    const std::string folder = fragmetto::FreeSpaceFolder(target, kind);
    if (const std::optional<std::string> warning = fragmetto::FreeSpaceWarning(fragmetto::FreeSpace(folder), needed, kind))
        throw fragmetto::Refusal(*warning);
}

// The file to split, as the splitting tab accepts it: an existing regular file that is not empty.
ByteCount SourceSize(const std::string& path)
{
    switch (fragmetto::KindOf(path)) {
    case fragmetto::NameKind::RegularFile: break;
    case fragmetto::NameKind::Folder:
        throw fragmetto::FileError(fragmetto::FileError::Operation::Open, path, std::make_error_code(std::errc::is_a_directory));
    case fragmetto::NameKind::Other: throw fragmetto::NotARegularFile(path);
    case fragmetto::NameKind::Missing: {
        const fragmetto::SourceFile open(path);  // throws with the system's reason
        break;
    }
    }
    ByteCount size = 0;
    if (const std::optional<std::string> problem = fragmetto::SplitSourceProblem(path, size)) throw fragmetto::Refusal(*problem);
    return size;
}

struct Plan {
    int count = 1;
    ByteCount partSize = 1;
    bool tooManyParts = false;  // the size asked for needed more than 999 parts
};

// The plan of the splitting tab for that count, or for that size and unit.
Plan PlanFor(ByteCount fileSize, const cli::Arguments& arguments)
{
    if (arguments.count) return {*arguments.count, fragmetto::PartSizeForCount(fileSize, *arguments.count), false};
    const fragmetto::SizePlan plan = fragmetto::PlanForSize(fileSize, arguments.size->value, arguments.size->unit);
    if (plan.tooManyParts) return {fragmetto::kMaxParts, fragmetto::PartSizeForCount(fileSize, fragmetto::kMaxParts), true};
    return {plan.count, plan.partSize, false};
}

// The plan by size fell back to 999 parts: said unless quiet, since no field shows it here.
void SayTooManyParts(const cli::Arguments& arguments, const Plan& plan)
{
    if (plan.tooManyParts && !arguments.quiet)
        Say(fragmetto::Text(fragmetto::Message::PlanFallsBackTo999,
                            {arguments.size->text, fragmetto::ExactByteText(plan.partSize)}));
}

// "1,50 KB (1536 B)", as the splitting tab shows the size of its file.
std::string SizeWithBytes(ByteCount bytes)
{
    return fragmetto::FormatSize(bytes) + " (" + fragmetto::ExactByteText(bytes) + ")";
}

int PrintPlan(const cli::Arguments& arguments)
{
    const ByteCount size = SourceSize(arguments.files.front());
    const Plan plan = PlanFor(size, arguments);
    SayTooManyParts(arguments, plan);
    const ByteCount beforeLast = static_cast<ByteCount>(plan.count - 1) * plan.partSize;
    const ByteCount last = size > beforeLast ? size - beforeLast : 0;
    using fragmetto::Message;
    using fragmetto::Text;
    return Print(Text(Message::PlanSourceSize, {SizeWithBytes(size)}) + "\n" +
                 Text(Message::PlanPartCount, {std::to_string(plan.count)}) + "\n" +
                 Text(Message::PlanPartSize, {SizeWithBytes(plan.partSize)}) + "\n" +
                 Text(Message::PlanLastPart, {SizeWithBytes(last)}) + "\n");
}

// Test seam, for the tests that interrupt a run half-way: chunks of this many bytes between two
// looks at a stop request, instead of a few MiB. Not for users.
fragmetto::CopyOptions CopyOptionsFromEnvironment()
{
    fragmetto::CopyOptions options;
    if (const char* chunk = std::getenv("FRAGMETTO_TEST_CHUNK_BYTES"); chunk && std::atol(chunk) > 0)
        options.chunk = static_cast<std::size_t>(std::atol(chunk));
    return options;
}

bool DrawProgress(const cli::Arguments& arguments)
{
    return !arguments.quiet && ::isatty(STDERR_FILENO) == 1;
}

int Split(const cli::Arguments& arguments)
{
    const std::string& source = arguments.files.front();
    const ByteCount size = SourceSize(source);
    const Plan plan = PlanFor(size, arguments);
    SayTooManyParts(arguments, plan);
    // The parts go to the source's own folder unless another is given.
    const std::string folder = arguments.folder ? *arguments.folder : fragmetto::ExtractFilePath(source);
    CheckFreeSpace(folder.empty() ? "." : folder, size, fragmetto::RunKind::Split);

    fragmetto::SplitRequest request{source, folder, plan.count, plan.partSize};
    request.writeChecksum = arguments.checksum;
    cli::CliObserver observer(size, DrawProgress(arguments));
    fragmetto::SplitOutcome outcome;
    try {
        outcome = fragmetto::SplitFile(request, observer, CopyOptionsFromEnvironment());
    } catch (...) {
        observer.End(false);
        throw;
    }
    observer.End(true);
    if (!arguments.quiet)
        Say(fragmetto::CompletionText(fragmetto::RunKind::Split, {fragmetto::RemovedPartsNote(outcome.removed)}));
    return kDone;
}

int Join(const cli::Arguments& arguments)
{
    std::vector<std::string> inputs = arguments.files;
    // A first part alone stands for its whole series, as on the joining tab.
    if (inputs.size() == 1 && fragmetto::IsFirstPart(inputs.front())) {
        fragmetto::Series series = fragmetto::FindSeries(inputs.front());
        // The tab lists the series up to a gap and says so; a script cannot see that, so the join
        // is refused instead of writing a file that lacks the parts after the gap.
        if (series.missing) throw fragmetto::Refusal(fragmetto::MissingPartText(*series.missing));
        for (std::string& part : series.following) inputs.push_back(std::move(part));
    }
    const std::string output = arguments.output ? *arguments.output : fragmetto::SuggestJoinName(inputs.front()).path;

    const ByteCount total = fragmetto::TotalSize(inputs);
    CheckFreeSpace(output, total, fragmetto::RunKind::Join);
    // Creating the output would replace it: it must not be one of the files it is made of.
    if (const std::optional<std::string> same = fragmetto::OutputIsInputProblem(output, inputs))
        throw fragmetto::Refusal(*same);

    cli::CliObserver observer(total, DrawProgress(arguments));
    fragmetto::JoinOutcome outcome;
    try {
        outcome = fragmetto::JoinFiles({inputs, output}, observer, CopyOptionsFromEnvironment());
    } catch (...) {
        observer.End(false);
        throw;
    }
    observer.End(true);
    // A checksum file that was there but could not check the join is said even when quiet.
    const std::string note = fragmetto::JoinNote(outcome);
    if (!arguments.quiet)
        Say(fragmetto::CompletionText(fragmetto::RunKind::Join, {note}));
    else if (!outcome.checksumProblem.empty())
        SayError(note);
    return kDone;
}

int Run(const cli::Arguments& arguments)
{
    switch (arguments.command) {
    case cli::Command::Help: return Print(cli::kHelp);
    case cli::Command::Version: return Print("fragmetto-cli " FRAGMETTO_VERSION "\n");
    case cli::Command::Plan: return PrintPlan(arguments);
    case cli::Command::Split: return Split(arguments);
    case cli::Command::Join: return Join(arguments);
    }
    return kFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    fragmetto::PrepareProcessForFiles();
    // Messages of the system in the user's language, and the user's decimal separator for the
    // sizes read and shown, as the window reads it at start-up.
    std::setlocale(LC_ALL, "");
    const char* point = std::localeconv()->decimal_point;
    fragmetto::SetDecimalSeparator(point != nullptr ? point : ".");

    cli::Arguments arguments;
    try {
        arguments = cli::ReadArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const cli::UsageError& error) {
        SayError(error.what());
        std::fputs(cli::kUsage, stderr);
        return kWrongUsage;
    }

    const bool runs = arguments.command == cli::Command::Split || arguments.command == cli::Command::Join;
    if (runs) cli::CatchStopSignals();
    try {
        return Run(arguments);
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
