#include "fragmetto/partcheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "fragmetto/checks.h"
#include "fragmetto/file.h"
#include "fragmetto/jobs.h"
#include "fragmetto/messages.h"
#include "fragmetto/par2.h"
#include "fragmetto/partnames.h"
#include "fragmetto/paths.h"

namespace fragmetto {
namespace {

// The name of the file a part belongs to: film.avi for film.avi.003; a name that is no part
// stands for itself (film.avi.sha256 may hold film.avi's own line).
std::string SeriesFileName(const std::string& path)
{
    std::string name = ExtractFileName(path);
    if (PartNumberOf(path)) name.resize(name.size() - ExtractFileExt(name).size());
    return name;
}

// The checksum files read for one check, each once; those that cannot serve noted once.
class ChecksumFiles {
public:
    explicit ChecksumFiles(std::vector<std::string>& problems) : problems_(problems) {}

    // The lines of the checksum file at `path`; none when it is not there or cannot serve.
    const std::vector<ChecksumEntry>* Entries(const std::string& path, DigestKind kind)
    {
        auto found = read_.find(path);
        if (found == read_.end()) {
            std::optional<std::vector<ChecksumEntry>> entries;
            try {
                entries = ReadChecksumEntries(path, kind);
            } catch (const ChecksumFileError& problem) {
                Note(problem.what());
            }
            found = read_.emplace(path, std::move(entries)).first;
        }
        return found->second ? &*found->second : nullptr;
    }

    void Note(const std::string& problem)
    {
        if (std::find(problems_.begin(), problems_.end(), problem) == problems_.end()) problems_.push_back(problem);
    }

private:
    std::map<std::string, std::optional<std::vector<ChecksumEntry>>> read_;
    std::vector<std::string>& problems_;
};

// Which checksum files of a series give a part its own line: every kind, or the lists alone.
enum class OwnLines { AllKinds, ListsOnly };

// Gives `entry` the sum of its own line: the first checksum file of its series (of the kinds
// `which` takes, in DigestKinds' order) with a valid line for it.
void FindOwnLine(PartCheckPlan::Entry& entry, ChecksumFiles& files, OwnLines which)
{
    const std::string& path = entry.status.path;
    const std::string folder = ExtractFilePath(path);
    const std::string self = folder + ExtractFileName(path);
    const std::string base = folder + SeriesFileName(path);
    for (const DigestKindInfo& info : DigestKinds()) {
        if (which == OwnLines::ListsOnly && !info.list) continue;
        const std::string file = base + info.suffix;
        const std::vector<ChecksumEntry>* entries = files.Entries(file, info.kind);
        if (entries == nullptr) continue;
        const auto line = std::find_if(entries->begin(), entries->end(),
                                       [&](const ChecksumEntry& e) { return !e.path.empty() && e.path == self; });
        if (line == entries->end()) continue;
        if (line->digest.empty()) {
            files.Note(
                ChecksumFileError(ChecksumFileError::Problem::Malformed, file, line->name, line->kind, line->line)
                    .what());
            continue;
        }
        entry.status.kind = line->kind;
        entry.status.checksumFile = file;
        entry.digest = line->digest;
        return;
    }
}

PartCheckPlan::Entry Present(const std::string& path)
{
    PartCheckPlan::Entry entry;
    entry.status.path = path;
    if (!FileExists(path)) entry.status.state = PartState::Missing;
    return entry;
}

// The parts of the series of `firstPart`: those the series search finds, those its checksum files
// name, and those before which it stops while later ones exist, in number order.
std::vector<std::string> SeriesParts(const std::string& firstPart, ChecksumFiles& files)
{
    const std::string base = firstPart.substr(0, firstPart.size() - ExtractFileExt(firstPart).size());
    std::map<int, std::string> parts{{1, firstPart}};
    int last = 1;
    for (std::string& part : FollowingParts(firstPart)) parts.emplace(++last, std::move(part));
    // Every part the checksum files of the series name.
    int listed = 0;
    for (const DigestKindInfo& info : DigestKinds()) {
        const std::vector<ChecksumEntry>* entries = files.Entries(base + info.suffix, info.kind);
        if (entries == nullptr) continue;
        for (const ChecksumEntry& entry : *entries) {
            const std::optional<int> number = PartNumberOf(entry.path);
            if (!number || entry.path.substr(0, entry.path.size() - ExtractFileExt(entry.path).size()) != base)
                continue;
            parts.emplace(*number, base + PartSuffix(*number));
            listed = std::max(listed, *number);
        }
    }
    // Past the end of the series search: the parts listed, and the gaps before parts that exist.
    for (int number = last + 1;; ++number) {
        if (parts.count(number) > 0) continue;
        const std::string name = base + PartSuffix(number);
        if (number > listed && !FileExists(name) && !MissingPartBeforeLater(firstPart, number)) break;
        parts.emplace(number, name);
    }
    std::vector<std::string> ordered;
    ordered.reserve(parts.size());
    for (auto& [number, path] : parts) ordered.push_back(std::move(path));
    return ordered;
}

// Reads `path` once, handing each chunk to every digest of `digests`.
void ReadInto(const std::string& path, const std::vector<Digest*>& digests, RunObserver& observer)
{
    const SourceFile source(path);
    const int fd = source.fd();
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const ChunkBuffer buffer;
    off_t offset = 0;
    while (true) {
        if (observer.StopRequested()) throw RunStopped();
        const ErrorOr<std::size_t> n = ReadAt(fd, buffer.data(), buffer.size(), offset);
        if (!n) throw FileError(FileError::Operation::Read, path, n.error());
        if (*n == 0) return;
        for (Digest* digest : digests) digest->Update(buffer.data(), *n);
        offset += static_cast<off_t>(*n);
        observer.AdvanceProgress(static_cast<std::int32_t>(*n));
        if (*n < buffer.size()) return;  // the end of the file
    }
}

}  // namespace

const char* PartStateWord(PartState state)
{
    switch (state) {
    case PartState::Ok:
        return "OK";
    case PartState::Damaged:
        return "DAMAGED";
    case PartState::Missing:
        return "MISSING";
    case PartState::Unchecked:
        return "NOT CHECKED";
    }
    return "";
}

bool PartsCheck::AllGood() const
{
    return std::all_of(parts.begin(), parts.end(), [](const PartStatus& part) { return part.state == PartState::Ok; });
}

bool PartsCheck::Joinable() const
{
    return wholeMismatch.empty() && std::none_of(parts.begin(), parts.end(), [](const PartStatus& part) {
               return part.state == PartState::Damaged || part.state == PartState::Missing;
           });
}

std::vector<std::string> PartsCheck::Damaged() const
{
    std::vector<std::string> damaged;
    for (const PartStatus& part : parts)
        if (part.state == PartState::Damaged || part.state == PartState::Missing) damaged.push_back(part.path);
    return damaged;
}

ByteCount PartCheckPlan::BytesToRead() const
{
    ByteCount bytes = 0;
    for (const Entry& entry : parts)
        if (entry.status.state != PartState::Missing && (entry.digest || whole))
            bytes = SaturatingAdd(bytes, RegularFileSize(entry.status.path).value_or(0));
    return bytes;
}

namespace {

// Reads the part of `entry` into its own digest and `whole` (either may be absent) and gives its
// status; `read` turns false when the part could not be read whole.
PartStatus CheckEntry(const PartCheckPlan::Entry& entry, Digest* whole, RunObserver& observer, bool& read)
{
    PartStatus status = entry.status;
    if (status.state == PartState::Missing) {
        read = false;
        return status;
    }
    if (!entry.digest && !whole) return status;
    std::optional<Digest> own;
    std::vector<Digest*> digests;
    if (entry.digest) digests.push_back(&own.emplace(status.kind));
    if (whole) digests.push_back(whole);
    try {
        ReadInto(status.path, digests, observer);
        if (own) {
            status.evidence = PartEvidence::PartLine;
            status.state = own->HexFinal() == *entry.digest ? PartState::Ok : PartState::Damaged;
        }
    } catch (const RunStopped&) {
        throw;
    } catch (const std::exception& error) {
        // A part that cannot be read is as good as damaged: a join could not use it.
        status.state = PartState::Damaged;
        status.note = WithFullStop(error.what());
        read = false;
    }
    return status;
}

// The parts read at once, at most, where no disk turns: hashing keeps a core busy.
constexpr std::size_t kPartReaders = 4;

// The device of the file at `path`, where it can be told.
std::optional<dev_t> DeviceOf(const std::string& path)
{
    const ErrorOr<struct stat> info = StatusOf(path);
    if (!info) return std::nullopt;
    return info->st_dev;
}

}  // namespace

PartsCheck PartCheckPlan::Run(RunObserver& observer) const
{
    PartsCheck check;
    check.problems = problems;
    std::optional<Digest> wholeDigest;
    if (whole) wholeDigest.emplace(whole->kind);

    // Parts known by their own lines alone are independent, and are read side by side: those on a
    // disk that turns one after the other, a reader for each such disk (it reads one file at a
    // time fastest), the others each on its own, a core each. The joined file's sum takes the
    // parts in order, on this thread.
    std::map<dev_t, std::vector<std::size_t>> byDevice;
    std::vector<std::size_t> here;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Entry& entry = parts[i];
        const bool reads = entry.status.state != PartState::Missing && (entry.digest || wholeDigest);
        const std::optional<dev_t> device = reads && !wholeDigest ? DeviceOf(entry.status.path) : std::nullopt;
        if (device)
            byDevice[*device].push_back(i);
        else
            here.push_back(i);
    }
    std::vector<std::vector<std::size_t>> jobs;  // the parts each reader takes, turning disks first
    std::size_t turning = 0;
    for (const auto& [device, indexes] : byDevice) {
        if (OnRotatingDisk(parts[indexes.front()].status.path)) {
            jobs.insert(jobs.begin() + static_cast<std::ptrdiff_t>(turning++), indexes);
        } else {
            for (const std::size_t i : indexes) jobs.push_back({i});
        }
    }
    std::vector<PartStatus> statuses(parts.size());
    bool wholeRead = true;  // every part was read into the whole digest
    if (jobs.size() >= 2) {
        RunJobs(
            jobs.size(), std::max(turning, CoreThreads(kPartReaders)),
            [&](std::size_t job, RunObserver& progress) {
                bool read = true;
                for (const std::size_t i : jobs[job]) statuses[i] = CheckEntry(parts[i], nullptr, progress, read);
            },
            observer);
    } else {
        for (const auto& [device, indexes] : byDevice) here.insert(here.end(), indexes.begin(), indexes.end());
        std::sort(here.begin(), here.end());
    }
    for (const std::size_t i : here)
        statuses[i] = CheckEntry(parts[i], wholeDigest ? &*wholeDigest : nullptr, observer, wholeRead);
    check.parts = std::move(statuses);

    if (wholeDigest && wholeRead) {
        if (wholeDigest->HexFinal() == whole->digest) {
            // The joined file's line vouches for every part that has no line of its own.
            for (PartStatus& part : check.parts) {
                if (part.state != PartState::Unchecked) continue;
                part.state = PartState::Ok;
                part.evidence = PartEvidence::WholeFile;
                part.kind = whole->kind;
                part.checksumFile = whole->path;
            }
        } else {
            check.wholeMismatch = Text(Message::VerifySeriesMismatch, {DigestName(whole->kind), whole->path});
        }
    }
    return check;
}

PartCheckPlan PlanPartCheck(const std::vector<std::string>& inputs)
{
    PartCheckPlan plan;
    ChecksumFiles files(plan.problems);
    const bool series = inputs.size() == 1 && IsFirstPart(inputs.front());
    const std::vector<std::string> paths = series ? SeriesParts(inputs.front(), files) : inputs;
    for (const std::string& path : paths) {
        PartCheckPlan::Entry entry = Present(path);
        FindOwnLine(entry, files, OwnLines::AllKinds);
        plan.parts.push_back(std::move(entry));
    }
    // Parts without a line of their own are known by the joined file's line only as the whole
    // series from its first part, every part there (the rule of a checked join).
    const bool ownLinesOnly = std::all_of(plan.parts.begin(), plan.parts.end(),
                                          [](const PartCheckPlan::Entry& entry) { return entry.digest.has_value(); });
    const bool allThere = std::none_of(plan.parts.begin(), plan.parts.end(), [](const PartCheckPlan::Entry& entry) {
        return entry.status.state == PartState::Missing;
    });
    if (ownLinesOnly || !allThere || paths.empty() || !IsFirstPart(paths.front())) return plan;
    std::vector<std::string> wholeSeries{paths.front()};
    for (std::string& part : FollowingParts(paths.front())) wholeSeries.push_back(std::move(part));
    if (wholeSeries != paths) return plan;
    try {
        std::optional<ExpectedChecksum> expected = FindChecksumFile(paths.front(), SuggestJoinName(paths.front()).name);
        if (expected && InfoOf(expected->kind).list) plan.whole = std::move(expected);
    } catch (const ChecksumFileError& problem) {
        // A file without the joined file's line is a list of parts: nothing to say of it here.
        if (problem.problem() != ChecksumFileError::Problem::NoEntry) files.Note(problem.what());
    }
    return plan;
}

PartCheckPlan PlanJoinInputsCheck(const std::vector<std::string>& inputs)
{
    PartCheckPlan plan;
    ChecksumFiles files(plan.problems);
    for (const std::string& input : inputs) {
        // A file listed twice is checked once.
        if (std::any_of(plan.parts.begin(), plan.parts.end(),
                        [&](const PartCheckPlan::Entry& entry) { return entry.status.path == input; }))
            continue;
        // The line first: a list without one (no checksum file) needs no look at each file.
        PartCheckPlan::Entry entry;
        entry.status.path = input;
        FindOwnLine(entry, files, OwnLines::ListsOnly);
        if (!entry.digest) continue;
        if (!FileExists(input)) entry.status.state = PartState::Missing;
        plan.parts.push_back(std::move(entry));
    }
    return plan;
}

namespace {

// The worse of two states of one part.
PartState Worse(PartState a, PartState b)
{
    const auto rank = [](PartState state) {
        switch (state) {
        case PartState::Ok:
            return 1;
        case PartState::Unchecked:
            return 0;
        case PartState::Damaged:
            return 2;
        case PartState::Missing:
            return 3;
        }
        return 0;
    };
    return rank(a) >= rank(b) ? a : b;
}

// Adds what the recovery files of the series say of each of its parts.
void AddRecoveryScan(PartsCheck& check, const par2::SetScan& scan)
{
    for (const par2::FileScan& file : scan.files) {
        const PartState state = file.state == par2::FileState::Ok        ? PartState::Ok
                                : file.state == par2::FileState::Damaged ? PartState::Damaged
                                                                         : PartState::Missing;
        auto known = std::find_if(check.parts.begin(), check.parts.end(),
                                  [&](const PartStatus& part) { return part.path == file.path; });
        if (known == check.parts.end()) {
            PartStatus added;
            added.path = file.path;
            // In the series' order: by the parts' numbers.
            const int number = PartNumberOf(file.path).value_or(0);
            known = std::find_if(check.parts.begin(), check.parts.end(),
                                 [&](const PartStatus& part) { return PartNumberOf(part.path).value_or(0) > number; });
            known = check.parts.insert(known, std::move(added));
        }
        if (known->state == PartState::Unchecked || Worse(known->state, state) != known->state) {
            known->state = Worse(known->state, state);
            known->evidence = PartEvidence::Recovery;
        }
    }
    check.recovery = PartsCheck::Recovery{scan.missingSlices, scan.recoverySlices};
}

}  // namespace

PartsCheck VerifyParts(const std::vector<std::string>& inputs, RunObserver& observer)
{
    const PartCheckPlan plan = PlanPartCheck(inputs);
    std::optional<par2::RecoverySet> set;
    if (inputs.size() == 1 && IsFirstPart(inputs.front())) set = par2::FindRecoverySet(inputs.front());
    const std::string folder = ExtractFilePath(inputs.empty() ? std::string() : inputs.front());
    ByteCount bytes = plan.BytesToRead();
    if (set)
        for (const par2::SetFile& file : set->files)
            bytes = SaturatingAdd(bytes, std::min<ByteCount>(RegularFileSize(folder + file.name).value_or(0),
                                                             static_cast<ByteCount>(file.length)));
    observer.Expect(bytes);
    PartsCheck check = plan.Run(observer);
    if (set) {
        const ChunkCallback goOn = [&observer](std::size_t read) {
            observer.AdvanceProgress(static_cast<std::int32_t>(read));
            return !observer.StopRequested();
        };
        AddRecoveryScan(check, par2::ScanSet(*set, folder, goOn));
    }
    return check;
}

std::string PartsVerdict(const PartsCheck& check)
{
    const std::string all = std::to_string(check.parts.size());
    const std::size_t damaged = check.Damaged().size();
    if (damaged > 0 && check.recovery) {
        const std::string missing = std::to_string(check.recovery->missingBlocks);
        const std::string available = std::to_string(check.recovery->recoveryBlocks);
        return Text(check.recovery->missingBlocks <= check.recovery->recoveryBlocks ? Message::Par2Repairable
                                                                                    : Message::Par2NotRepairable,
                    {missing, available});
    }
    if (damaged > 0) return Text(Message::VerifyCannotJoin, {std::to_string(damaged), all});
    if (!check.wholeMismatch.empty()) return check.wholeMismatch;
    const auto unchecked = std::count_if(check.parts.begin(), check.parts.end(),
                                         [](const PartStatus& part) { return part.state != PartState::Ok; });
    if (unchecked > 0 || check.parts.empty()) return Text(Message::VerifyUnchecked, {std::to_string(unchecked), all});
    return Text(Message::VerifyAllGood);
}

namespace {

std::string DamagedPartsText(const std::vector<std::string>& parts, const std::string& checksumFile)
{
    std::string list;
    for (const std::string& part : parts) list += (list.empty() ? "\"" : ", \"") + part + "\"";
    return Text(Message::PartsDamaged, {list, checksumFile});
}

}  // namespace

DamagedPartsError::DamagedPartsError(const std::vector<std::string>& parts, const std::string& checksumFile)
    : Refusal(DamagedPartsText(parts, checksumFile)), parts_(parts)
{
}

void RefuseDamagedInputs(const PartsCheck& check)
{
    std::vector<std::string> damaged;
    std::string checksumFile;
    for (const PartStatus& part : check.parts) {
        if (part.state != PartState::Damaged) continue;
        damaged.push_back(part.path);
        if (checksumFile.empty()) checksumFile = part.checksumFile;
    }
    if (!damaged.empty()) throw DamagedPartsError(damaged, checksumFile);
}

}  // namespace fragmetto
