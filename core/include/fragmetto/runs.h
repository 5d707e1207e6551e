// The runs: a split of one file into numbered parts and a join of a list of files into one. A
// run completes or changes nothing (outputs.h), holds what it reads and writes against other
// runs (locks.h), copies inside the kernel where it can (copy.h) and can be stopped between two
// chunks. It owns no window: it reports progress and asks whether to stop through RunObserver,
// from whatever thread it runs on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fragmetto/bytesize.h"
#include "fragmetto/checksum.h"
#include "fragmetto/copy.h"
#include "fragmetto/file.h"

namespace fragmetto {

// What a run is doing besides copying, for a progress display.
enum class RunPhase {
    Copying,
    CheckingChecksum,  // reading back what it wrote, or its source, for a checksum
    CheckingParts,     // a repair checking the parts against their recovery files
    Rebuilding,        // a repair rebuilding damaged or missing parts
};

// The words a progress display adds for `phase`: "sprawdzanie sumy kontrolnej", "sprawdzanie
// części", "odbudowywanie części"; empty while copying.
std::string PhaseText(RunPhase phase);

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // After every chunk copied, with its bytes.
    virtual void AdvanceProgress(std::int32_t bytes) = 0;
    // One step of the bar after each joined file.
    virtual void StepIt() = 0;
    // Asked before every chunk; true ends the run with RunStopped, leaving nothing behind.
    virtual bool StopRequested() = 0;
    // The bytes the run will report in all, when it reads more than it copies: a join that reads
    // its output back to check it, a split that reads its source again for its checksum. Called
    // once, before the first chunk.
    virtual void Expect(ByteCount /*bytes*/) {}
    // The copy is done; what follows reads back to check, or to compute a checksum.
    virtual void Checking() {}
    // A repair reads the parts to check them against their recovery files (after Expect); an
    // observer that does not tell this from other checks hears Checking.
    virtual void CheckingParts() { Checking(); }
    // A repair has checked the parts; what follows rebuilds the damaged ones, reporting `bytes`
    // more (the good slices and recovery slices it reads).
    virtual void Rebuilding(ByteCount /*bytes*/) {}
    // A checked join whose bytes differ from its checksum file: true puts the output in place
    // anyway (the outcome says that the check failed), false ends the run with the mismatch and
    // nothing changed. Asked on the run's thread, which waits for the answer.
    virtual bool KeepDespiteMismatch(const ChecksumMismatch& /*mismatch*/) { return false; }
    // Before anything of its own, the run finished or undid the commits that killed runs left on
    // its names (journal.h): the lines that say so, told at once. Those files have changed
    // whatever becomes of the run; a completed run's outcome has the lines too (`recovered`).
    virtual void PutRight(const std::vector<std::string>& /*said*/) {}
};

struct SplitRequest {
    std::string source;      // the file to split
    std::string folder;      // the output folder, ending with "/"
    int count = 1;           // the number of parts, 1 to 999
    ByteCount partSize = 1;  // the size of every part but the last, at least 1
    // Also write NAME.sha256 beside the parts (NAME: the source's file name): the source's SHA-256
    // in sha256sum's format, naming the file the parts join back into, then a line for each part
    // (SeriesChecksumText), so that `sha256sum -c --ignore-missing` run in the parts' folder
    // checks the parts and the joined file, a join of the series checks itself, and a damaged
    // part is named before a join writes anything.
    bool writeChecksum = false;
    // Also write recovery files in the PAR 2.0 format beside the parts (par2.h): NAME.par2 and
    // NAME.volAAA+BBB.par2, whose recovery slices rebuild damaged or missing parts adding up to
    // `recoveryPercent` % of the source, or to `recoveryBytes` bytes; none when both are 0.
    double recoveryPercent = 0;
    ByteCount recoveryBytes = 0;
    bool WritesRecovery() const { return recoveryPercent > 0 || recoveryBytes > 0; }
};

struct SplitOutcome {
    std::vector<std::string> parts;     // the parts written, in order
    std::vector<bool> partsReplaced;    // for each part, whether a file had its name before the run
    std::vector<std::string> removed;   // parts of an earlier, longer series that were removed
    std::string checksum;               // the checksum file written; empty when none was asked for
    bool checksumReplaced = false;      // a file had the checksum file's name before the run
    std::vector<std::string> recovery;  // the recovery files written; none when none were asked for
    // Recovery volumes of an earlier split of the same name that were removed: they described
    // the parts that the new ones replace.
    std::vector<std::string> removedRecovery;
    // When no lock folder could be used, the run went ahead without locks: the sentence that says
    // so ("Działano bez blokad: ..."), for the completion box and standard error. Else empty.
    std::string locksOff;
    // What earlier runs killed on the same names left, put right before this run began
    // (journal.h): a line for each commit finished or undone, for the completion box and
    // standard error, and the temporaries removed (listed by fragmetto-cli --verbose).
    std::vector<std::string> recovered;
    std::vector<std::string> removedTemporaries;
};

// Every run first puts right what earlier runs of the user that were killed left on its names
// (journal.h): a commit finished or undone, temporaries removed; the outcome says so.
//
// Writes parts 1 to `count` of the source into the folder, named after the source: parts 1 to
// count - 1 get `partSize` bytes each (fewer once the source is exhausted), the last part
// everything that is left, however much that is. When they are in place, the parts of an earlier
// series that follow part `count` (those a series search from part 1 would find) are removed, so
// that the series joins back into the source. A part name that is the source itself (also
// through a link), to be replaced or removed, is refused with SameFileError before anything is
// written, and so is a source
// reached through a process's descriptors (/dev/stdin), beside which nothing is written (Refusal).
//
// With `writeChecksum`, the source is read once more after the parts are copied, to hash it and
// the range of each part in the same read; the checksum file is one more output of the run, put
// in place with the parts or not at all.
SplitOutcome SplitFile(const SplitRequest& request, RunObserver& observer, const CopyOptions& options = {});

struct JoinRequest {
    std::vector<std::string> inputs;  // in join order; a file listed twice is copied twice
    std::string output;
    // Check the join against the checksum file of its series, when one sits beside the first input.
    bool verify = true;
    // Refuse the join, before anything is written, when no checksum file can check it.
    bool requireChecksum = false;
    // What PrepareJoin's look at each input saw, in order, when each was a regular file: the run
    // holds these files and checks each again as it opens it. Empty: the run looks itself.
    std::vector<FileLook> looks{};
};

struct JoinOutcome {
    // The kind of checksum that was found and matched; none when there was no checksum file.
    std::optional<DigestKind> verified;
    // A checksum file that was there but could not check the join (unreadable, naming another
    // file, a list that is not the whole series...): why, "Nie sprawdzono sumy kontrolnej. ...".
    // The join went ahead unchecked.
    std::string checksumProblem;
    // A mismatch that the observer chose to keep: its text. The output is in place.
    std::string mismatch;
    // As SplitOutcome::locksOff, recovered and removedTemporaries.
    std::string locksOff;
    std::vector<std::string> recovered;
    std::vector<std::string> removedTemporaries;
    // The parts rebuilt from the series' recovery files before the join; none when none was.
    std::vector<std::string> rebuilt;
};

// Writes the concatenation of the inputs, each up to its end, into the output. Every input must
// be an existing regular file; an output that is one of the inputs is refused with SameFileError,
// an output reached through a process's descriptors (/dev/stdout) with a Refusal.
//
// With `verify`, the checksum file of the series is looked for beside the first input, named after
// the file the join would suggest (film.avi.001 gives film.avi.sha256, .sha1, .md5, .sfv), and
// for a list that starts with a later part (film.avi.002), beside that part as the checksum file
// of its series, which then says why it does not check the list. It
// checks the join only when the list is what it describes: for an SFV exactly the files it names,
// in its order, each once; for a digest of the joined file, the whole series found from the first
// part, in order. Any other list joins unchecked and the outcome says why. A join that is checked
// reads its whole output back before putting it in place: its digest, or for an SFV the CRC32 of
// each input's range of it. A difference is put to the observer (KeepDespiteMismatch): by default
// it throws ChecksumMismatch naming the file that differs, and nothing is put in place.
//
// A join of a whole series from its first part (the list that the series search gives, up to a
// missing part) with recovery files beside it (par2.h) first checks every part against them; damaged
// and missing parts are rebuilt and put in place as one run (a series that cannot be repaired is
// refused before anything is written), then the whole series is joined. The observer hears the
// check and the rebuilding (Checking, Rebuilding); the outcome names the rebuilt parts.
JoinOutcome JoinFiles(const JoinRequest& request, RunObserver& observer, const CopyOptions& options = {});

// The line a completed join adds for the parts it rebuilt first: "Odbudowano ...", or nothing.
std::string RebuiltNote(const JoinOutcome& outcome);

// How a join of `inputs` is checked, decided before its first byte (JoinFiles' rules): the
// checksum file that checks it, or why a checksum file that is there cannot (a sentence; empty
// when there is no checksum file at all, or when `verify` is false).
struct JoinCheck {
    std::optional<ExpectedChecksum> expected;
    std::string reason;
    // "Nie sprawdzono sumy kontrolnej. <reason>", or empty when there is no reason.
    std::string Unchecked() const;
    // Throws the Refusal of a join that must be checked and cannot be, naming why.
    void RefuseUnlessChecked(const std::vector<std::string>& inputs) const;
};
JoinCheck PlanJoinCheck(const std::vector<std::string>& inputs, bool verify);

// The line a completed join adds to its completion text: "Suma kontrolna SHA-256 zgodna.", the
// checksum file's problem (the join went unchecked), or nothing.
std::string JoinNote(const JoinOutcome& outcome);

// The first input that is the same file as `outputPath` (also through another path, a symbolic
// link or a hard link, or another spelling in a folder that folds case: SameFile); none when the
// output does not exist or is none of them. With `looks` (one for each input, LookAt), the
// inputs are taken to be the files those looks saw.
std::optional<std::string> InputSameAsOutput(const std::string& outputPath, const std::vector<std::string>& inputs,
                                             const std::vector<FileLook>* looks = nullptr);

}  // namespace fragmetto
