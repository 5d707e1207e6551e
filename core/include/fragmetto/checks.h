// The checks a run passes before it starts, and the texts around a run, as plain functions: the
// window and the command line call the same ones and only display what they give.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fragmetto/bytesize.h"

namespace fragmetto {

enum class RunKind { Split, Join };

// "Zakończono dzielenie plików", "Przerwano łączenie plików", "Przerwać dzielenie plików?".
std::string RunDoneText(RunKind kind);
std::string RunStoppedText(RunKind kind);
std::string StopQuestion(RunKind kind);

// The completion text of a run with the lines it adds (old parts removed, a checksum's verdict),
// each on a line of its own; empty lines are left out.
std::string CompletionText(RunKind kind, const std::vector<std::string>& notes);

// The first check of a run's target, before the free space: a join's output (`target`), or a
// split's output folder (`target`), reached through a process's descriptors (/proc/self/fd/1,
// /dev/stdout) is refused with its reason ("Ścieżka ... prowadzi do deskryptora pliku procesu
// ..."), as the run itself refuses it; the free space of /proc would say nothing true. None for
// any other target.
std::optional<std::string> TargetPathProblem(const std::string& target, RunKind kind);

// The free-space guard. The folder whose free space counts: the output folder of a split
// (`target`), the folder of the output file of a join (`target`); "." for a name without a folder.
std::string FreeSpaceFolder(const std::string& target, RunKind kind);
// The warning when `free` is short of `needed` ("Na wybranym dysku jest ..."); none when there is
// enough, or when the system cannot tell (the run then goes on, and its first file says why it
// cannot be written, if it cannot).
std::optional<std::string> FreeSpaceWarning(std::optional<ByteCount> free, ByteCount needed, RunKind kind);
// The command line's refusal for the same: one line that names `folder` and says what to do.
std::optional<std::string> FreeSpaceRefusal(const std::string& folder, std::optional<ByteCount> free, ByteCount needed,
                                            RunKind kind);

// Why the file at `path` cannot be split, as the splitting tab refuses it: a FIFO, a device or a
// socket ("Plik ... nie jest zwykłym plikiem."), or a size of 0, which also stands for a file that
// is missing or cannot be examined ("Błąd otwarcia pliku\nPlik jest pusty"). None, and its size in
// `size`, for a file that can be split.
std::optional<std::string> SplitSourceProblem(const std::string& path, ByteCount& size);

// The sum of the sizes of the files at `paths` (0 for a file that cannot be used),
// held at the largest byte count rather than wrapping.
ByteCount TotalSize(const std::vector<std::string>& paths);
// The same of what looks at files saw.
ByteCount TotalSizeSeen(const std::vector<FileLook>& looks);
ByteCount SaturatingAdd(ByteCount a, ByteCount b);

// A look at each of `paths`, in order; a name that cannot be examined is no regular file.
std::vector<FileLook> LookAt(const std::vector<std::string>& paths);

// A series found from its first part: the parts that follow it, up to the first gap, and the
// part that is missing when a later part exists beyond the gap.
struct Series {
    std::vector<std::string> following;
    std::optional<std::string> missing;
    std::vector<FileLook> followingLooks;  // what the search saw of each following part
    ByteCount followingSize = 0;           // of the following parts, as TotalSize counts them
};
Series FindSeries(const std::string& firstPart);
// "Brakuje części "x.003". Lista kończy się na poprzedniej części."
std::string MissingPartText(const std::string& missing);

// The refusal of a join whose output is one of its inputs (also through a link): its text, or none.
// With `looks`, as InputSameAsOutput takes them.
std::optional<std::string> OutputIsInputProblem(const std::string& output, const std::vector<std::string>& inputs,
                                                const std::vector<FileLook>* looks = nullptr);

// "Usunięto starą część "x.004"." or "Usunięto stare części od "x.004" do "x.006"."; empty when
// nothing was removed.
std::string RemovedPartsNote(const std::vector<std::string>& removed);

}  // namespace fragmetto
