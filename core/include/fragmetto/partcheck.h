// The parts of a series checked one by one against what travels with them, without writing
// anything: which parts are good, damaged or missing. `fragmetto-cli verify` prints it; a join
// asks it which of its inputs are damaged before it writes a byte.
//
// What knows a part, in this order:
//   - its own line in the checksum file of its series (NAME.sha256, .sha1, .md5 in the
//     `sha256sum` format, as a split with a checksum writes them, or NAME.sfv), NAME being the
//     part's name without its number (film.avi for film.avi.003) and the checksum file lying
//     beside the part; the first of those files that has a line for the part serves;
//   - without a line of its own, the joined file's line (NAME in NAME.sha256, .sha1, .md5), when
//     what is checked is the whole series from its first part: the parts are read in order and
//     their bytes together must match it; that says all are good, or that one is damaged without
//     saying which.
//   - the recovery files of the series (PAR 2.0, par2.h), when a first part stands for its
//     series: each part's slices checked against their sums, which also tells whether the damaged
//     and missing parts can be rebuilt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fragmetto/bytesize.h"
#include "fragmetto/checksum.h"
#include "fragmetto/errors.h"
#include "fragmetto/runs.h"

namespace fragmetto {

enum class PartState {
    Ok,         // its bytes match what knows them
    Damaged,    // they differ (a flipped byte, a truncated part), or the part cannot be read
    Missing,    // a checksum file of the series, or a later part, says it exists, and it does not
    Unchecked,  // nothing knows its bytes
};

// The word of a state in `verify`'s output, the same in every language, as `sha256sum -c` prints
// its own: "OK", "DAMAGED", "MISSING", "NOT CHECKED".
const char* PartStateWord(PartState state);

// What a part's state rests on.
enum class PartEvidence {
    None,       // nothing (Unchecked), or the part is missing
    PartLine,   // its own line in a checksum file (or an SFV)
    WholeFile,  // the joined file's line, matched by the whole series read in order
    Recovery,   // the slice sums of the series' recovery files
};

struct PartStatus {
    std::string path;  // the part: as given, or the first part's folder + its name
    PartState state = PartState::Unchecked;
    PartEvidence evidence = PartEvidence::None;
    DigestKind kind = DigestKind::Sha256;  // the kind of the sum it was checked against
    std::string checksumFile;              // the file that holds that sum; empty when none
    std::string note;                      // why it cannot be read, when it cannot
};

// What a check of parts found.
struct PartsCheck {
    std::vector<PartStatus> parts;  // in series (or list) order
    // When the whole series was checked against the joined file's line and did not match, the
    // sentence that says so (no part line tells which part differs). Else empty.
    std::string wholeMismatch;
    // Checksum files that are there but could not serve (ChecksumFileError texts), each once.
    std::vector<std::string> problems;
    // When recovery files describe the series: the blocks of its parts that are missing or
    // damaged, and the recovery blocks at hand to rebuild them.
    struct Recovery {
        std::uint64_t missingBlocks = 0;
        std::uint64_t recoveryBlocks = 0;
    };
    std::optional<Recovery> recovery;

    // Every part is Ok.
    bool AllGood() const;
    // Nothing is missing or damaged and the whole series, where checked, matched: a join of the
    // parts as they are gives the file (some parts may be Unchecked).
    bool Joinable() const;
    // The parts that are Damaged or Missing, in order: what a repair has to rebuild.
    std::vector<std::string> Damaged() const;
};

// How the parts are to be checked, decided from names and checksum files alone, before a part is
// read.
struct PartCheckPlan {
    struct Entry {
        PartStatus status;                  // Missing, or Unchecked until read
        std::optional<std::string> digest;  // the sum its own line gives (of status.kind)
    };
    std::vector<Entry> parts;
    std::vector<std::string> problems;
    // The joined file's line, when the parts are checked against it as a whole series.
    std::optional<ExpectedChecksum> whole;

    // The bytes Run will read: the sizes of the parts it reads.
    ByteCount BytesToRead() const;
    // Reads each part that something knows once, in order, in chunks (a point to stop at each,
    // progress reported to the observer), and gives each its state.
    PartsCheck Run(RunObserver& observer) const;
};

// The plan of `fragmetto-cli verify`: a first part alone stands for its whole series, found as a
// join finds it from its first part, together with every part of it that its checksum files name
// (those that are not there are Missing, and so is a part of the series before which the series
// search stopped while later parts exist); any other list is checked as it is, a name that does
// not exist being Missing. Each part is known by its own line, else (the whole series) by the
// joined file's line.
PartCheckPlan PlanPartCheck(const std::vector<std::string>& inputs);

// The plan of the check a join makes of its inputs before it writes anything: each input that has
// its own line in a `sha256sum`-style checksum file of its series (.sha256, .sha1, .md5) is
// checked against it; the others are left to the check of the join itself.
PartCheckPlan PlanJoinInputsCheck(const std::vector<std::string>& inputs);

// PlanPartCheck(inputs), its bytes announced to the observer (Expect), then run; a first part
// alone with recovery files beside its series is also checked against them, which adds the parts
// they name and says whether the series can be repaired.
PartsCheck VerifyParts(const std::vector<std::string>& inputs, RunObserver& observer);

// The one-line verdict of a check: every part good (the series can be joined), parts damaged or
// missing (it can be repaired from its recovery files, or it cannot, or there are none), the
// whole series not matching, or parts unchecked.
std::string PartsVerdict(const PartsCheck& check);

// A join refused before writing because inputs differ from their own checksum lines: its text
// names them and the checksum file. `parts()` are those inputs, for a repair to rebuild.
class DamagedPartsError : public Refusal {
public:
    DamagedPartsError(const std::vector<std::string>& parts, const std::string& checksumFile);
    const std::vector<std::string>& parts() const noexcept { return parts_; }

private:
    std::vector<std::string> parts_;
};

// Throws DamagedPartsError when the check of a join's inputs (PlanJoinInputsCheck, run) found any
// damaged.
void RefuseDamagedInputs(const PartsCheck& check);

}  // namespace fragmetto
