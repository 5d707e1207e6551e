// The working state of the window's two tabs as plain values: the splitting tab's file, plan and
// folder, the joining tab's list and output. The window keeps one value per tab; each of its
// events changes the value through a function here, and the window then shows the value. What
// the user types into the plan's fields is part of the value (the fields' texts), so that a count
// or a size typed but not yet planned is known without reading a widget.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fragmetto/bytesize.h"
#include "fragmetto/filesystemlimit.h"
#include "fragmetto/prepare.h"

namespace fragmetto {

// --- The splitting tab ----------------------------------------------------------------------

struct SplitTab {
    std::string source;        // the file to split, its path; empty until one is chosen
    ByteCount sourceSize = 0;  // its size, read when it was chosen
    std::string folder;        // the folder of the parts, ending with "/"

    bool bySize = false;     // the plan is entered as the size of a part, else as the count
    bool countOpen = false;  // the count's field and arrows take input
    bool sizeOpen = false;   // the size's field and unit take input

    std::string countEntry = "1";  // the count's field as it reads (typed, or the count planned)
    std::string sizeEntry = "0";   // the size's field as it reads
    int unit = 0;                  // the unit of the size (bytesize.h: 0 "B" .. 3 "GB")

    // The plan in force.
    int count = 1;
    ByteCount partSize = 0;   // every part's size but the last one's
    std::string plannedSize;  // the size the last plan wrote into the size's field

    friend bool operator==(const SplitTab&, const SplitTab&) = default;
};

// Takes `path` as the file to split when it is an existing regular file that is not empty: its
// folder becomes the folder of the parts, the count's field opens, and one part is planned.
// Otherwise the refusal's text, and the tab as it was.
std::optional<std::string> ChooseSplitSource(SplitTab& tab, const std::string& path);

// The folder of the parts ("/" added where it lacks one).
void ChooseSplitFolder(SplitTab& tab, std::string folder);

// The plan entered by count (false) or by size (true): the fields of that mode alone take input.
void ChooseSplitMode(SplitTab& tab, bool bySize);

// Plans by the count's field: a whole number from 1 to 999 there, else the count in force.
void PlanSplitByCount(SplitTab& tab);

// Plans by the size's field in the tab's unit (PlanForSize); more than 999 parts plans 999 by
// count. An empty field plans nothing (false).
bool PlanSplitBySize(SplitTab& tab);

// The user chose `unit`: the size's field is planned again in it.
void ChooseSplitUnit(SplitTab& tab, int unit);

// A count or a size typed but not yet planned (no Enter, the field not left) is planned, so that a
// run is the plan shown: the count's field where it is open, else the size's.
void PlanPendingEntry(SplitTab& tab);

// The largest whole size of a part (4095 MB for FAT32) that parts of the tab's file may have in a
// folder whose file system holds files of `limit` bytes; none where even 999 such parts would not
// hold the file.
std::optional<WholeSize> FittingPartSize(const SplitTab& tab, ByteCount limit);

// The offer of parts of `fit` after the refusal `refused` ("… Podzielić plik na części po 4095 MB?").
std::string FittingPartsQuestion(const std::string& refused, const WholeSize& fit);

// Accepts parts of `fit`: the size mode, that size entered in its unit and planned, as if typed.
void PlanFittingParts(SplitTab& tab, const WholeSize& fit);

// The split of the plan in force, as the window asks PrepareSplit for it.
SplitAsk SplitAskOf(const SplitTab& tab);

// --- The joining tab ------------------------------------------------------------------------

struct JoinTab {
    std::vector<std::string> files;  // the paths to join, in join order
    std::vector<bool> selected;      // one flag per file: the list's selection
    std::string output;              // the joined file's path; empty while the list is
    ByteCount totalSize = 0;         // the files' summed size, as last counted

    friend bool operator==(const JoinTab&, const JoinTab&) = default;
};

// Each returns the part found missing after the first part of a series, where the series was
// brought in and has a gap before a later part; the window says so.

// Files chosen in the dialog: appended; to a list that was empty, a first part alone brings its
// series, and the output is suggested from the first file.
std::optional<std::string> AddChosenFiles(JoinTab& tab, const std::vector<std::string>& paths);

// A drop on the joining tab, in its order: a file is appended, a folder gives its files without
// the checksum and recovery files of a series. A ".001" file alone on the list then brings its
// series, and the output is suggested from the first file.
std::optional<std::string> AddDroppedFiles(JoinTab& tab, const std::vector<std::string>& names);

// The program started with the first part of a series: that part and the series after it.
std::optional<std::string> OpenSeries(JoinTab& tab, const std::string& firstPart);

// The files' sizes counted again (a drop on the splitting tab counts them too).
void CountJoinTotal(JoinTab& tab);

// The list's commands over the selection (joinlist.h); each false where nothing changed. Removing
// the last file clears the output.
bool RemoveSelectedFiles(JoinTab& tab);
bool MoveSelectedFilesUp(JoinTab& tab);
bool MoveSelectedFilesDown(JoinTab& tab);
// Sorts the list by `less` (stable, nothing selected afterwards) and suggests the output from the
// new first file; false for an empty list.
bool SortFiles(JoinTab& tab, const std::function<bool(const std::string&, const std::string&)>& less);
// Empties the list and clears the output; false for an empty list.
bool ClearFiles(JoinTab& tab);

// The joined file's path chosen in the dialog.
void ChooseJoinOutput(JoinTab& tab, std::string path);

// The join of the list, as the window asks PrepareJoin for it.
JoinAsk JoinAskOf(const JoinTab& tab);

}  // namespace fragmetto
