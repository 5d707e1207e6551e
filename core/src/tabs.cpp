/*
 * Holds the rules by which the splitting and joining tabs change their state. When splitting, the
 * count, the part size and the unit describe one plan: whichever entry is read, both are written
 * back so that they agree. When joining, files and selected match index by index, and the
 * functions that add or remove files count the total again. SplitAskOf and JoinAskOf copy the
 * finished state into the requests that start the work.
 */
#include "fragmetto/tabs.h"

#include <algorithm>
#include <utility>

#include "fragmetto/checks.h"
#include "fragmetto/companions.h"
#include "fragmetto/file.h"
#include "fragmetto/joinlist.h"
#include "fragmetto/messages.h"
#include "fragmetto/partnames.h"
#include "fragmetto/paths.h"
#include "fragmetto/plan.h"

namespace fragmetto {

// --- The splitting tab ----------------------------------------------------------------------

std::optional<std::string> ChooseSplitSource(SplitTab& tab, const std::string& path)
{
    // Checked before anything is assigned, so a refused file leaves the tab as it was.
    ByteCount size = 0;
    if (std::optional<std::string> problem = SplitSourceProblem(path, size)) return problem;
    tab.source = path;
    tab.sourceSize = size;
    tab.folder = ExtractFilePath(path);
    // The count's field opens whatever the mode; the size's keeps its state.
    tab.countOpen = true;
    tab.countEntry = "1";
    PlanSplitByCount(tab);
    return std::nullopt;
}

void ChooseSplitFolder(SplitTab& tab, std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    tab.folder = std::move(folder);
}

void ChooseSplitMode(SplitTab& tab, bool bySize)
{
    tab.bySize = bySize;
    tab.countOpen = !bySize;
    tab.sizeOpen = bySize;
}

// An entry that cannot be read as a count falls back to the last planned one, which is then
// written back into the field. The unit is chosen anew from the resulting part size.
void PlanSplitByCount(SplitTab& tab)
{
    const int count = ReadPartCount(tab.countEntry).value_or(tab.count);
    tab.count = count;
    tab.countEntry = std::to_string(count);
    tab.partSize = PartSizeForCount(tab.sourceSize, count);
    tab.unit = UnitFor(tab.partSize);
    tab.plannedSize = PlanNumber(tab.partSize, tab.unit);
    // plannedSize remembers the text as the plan wrote it; PlanPendingEntry compares the two to
    // see whether the user has typed since.
    tab.sizeEntry = tab.plannedSize;
}

// Returns false, with the plan untouched, when the size field is empty.
bool PlanSplitBySize(SplitTab& tab)
{
    if (tab.sizeEntry.empty()) return false;
    const SizePlan plan = PlanForSize(tab.sourceSize, ReadPlanNumber(tab.sizeEntry), tab.unit);
    tab.unit = plan.unit;
    if (plan.tooManyParts) {
        // Too small a size is replaced by the plan for the largest count allowed, which also
        // overwrites the size typed and its unit.
        tab.countEntry = std::to_string(kMaxParts);
        PlanSplitByCount(tab);
        return true;
    }
    tab.partSize = plan.partSize;
    tab.count = plan.count;
    tab.countEntry = std::to_string(plan.count);
    tab.plannedSize = PlanNumber(plan.partSize, plan.unit);
    tab.sizeEntry = tab.plannedSize;
    return true;
}

void ChooseSplitUnit(SplitTab& tab, int unit)
{
    // The number in the size field stays and is read again in the new unit, so the part size
    // changes and not just its display.
    tab.unit = unit;
    PlanSplitBySize(tab);
}

// Takes over an entry typed but not yet planned. Text equal to the last plan's is left alone, so
// that the exact part size is not worked out again from its displayed form.
void PlanPendingEntry(SplitTab& tab)
{
    if (tab.countOpen && tab.countEntry != std::to_string(tab.count))
        PlanSplitByCount(tab);
    else if (tab.sizeOpen && tab.sizeEntry != tab.plannedSize)
        PlanSplitBySize(tab);
}

// Changes nothing in the tab. None is returned when the limit holds no whole size, or when parts
// of that size would be too many, so PlanFittingParts does not end in the plan by count.
std::optional<WholeSize> FittingPartSize(const SplitTab& tab, ByteCount limit)
{
    const WholeSize fit = LargestWholeSize(limit);
    if (fit.value <= 0 || PlanForSize(tab.sourceSize, static_cast<double>(fit.value), fit.unit).tooManyParts)
        return std::nullopt;
    return fit;
}

std::string FittingPartsQuestion(const std::string& refused, const WholeSize& fit)
{
    return Text(Message::SplitIntoFittingParts, {refused, std::to_string(fit.value) + ' ' + UnitName(fit.unit)});
}

void PlanFittingParts(SplitTab& tab, const WholeSize& fit)
{
    ChooseSplitMode(tab, true);
    // Entry and unit are both set before planning, because PlanSplitBySize reads the one in terms
    // of the other.
    tab.sizeEntry = std::to_string(fit.value);
    tab.unit = fit.unit;
    PlanSplitBySize(tab);
}

SplitAsk SplitAskOf(const SplitTab& tab)
{
    // The plan shown, of the file as it was chosen: PrepareSplit decides whether it may run.
    SplitAsk ask;
    ask.source = tab.source;
    ask.sourceSize = tab.sourceSize;
    ask.folder = tab.folder;
    ask.plan.by = PlanRequest::By::Exact;
    ask.plan.count = tab.count;
    ask.plan.size = tab.partSize;
    ask.speaker = Speaker::Window;
    return ask;
}

// --- The joining tab ------------------------------------------------------------------------

namespace {

void Append(JoinTab& tab, const std::vector<std::string>& paths)
{
    tab.files.insert(tab.files.end(), paths.begin(), paths.end());
    // New files start unselected, and the flags of those already listed stay.
    tab.selected.resize(tab.files.size(), false);
}

// The parts after the first file, up to the series' first gap; the part missing there, if any.
std::optional<std::string> AppendFollowingParts(JoinTab& tab)
{
    const Series series = FindSeries(tab.files.front());
    Append(tab, series.following);
    return series.missing;
}

void SuggestOutput(JoinTab& tab)
{
    tab.output = SuggestJoinName(tab.files.front()).path;
}

void ClearOutput(JoinTab& tab)
{
    tab.output.clear();
}

bool IsNumberedFirst(const std::string& path)
{
    return AsciiLowerCase(ExtractFileExt(path)) == ".001";
}

}  // namespace

// Just the first choice into an empty list looks for following parts and suggests an output; later
// ones keep the output as it stands. The result names the part missing at the series' gap, if any.
std::optional<std::string> AddChosenFiles(JoinTab& tab, const std::vector<std::string>& paths)
{
    if (paths.empty()) return std::nullopt;
    const bool wasEmpty = tab.files.empty();
    Append(tab, paths);
    std::optional<std::string> missing;
    if (wasEmpty) {
        if (tab.files.size() == 1 && IsFirstPart(tab.files.front())) missing = AppendFollowingParts(tab);
        SuggestOutput(tab);
    }
    CountJoinTotal(tab);
    return missing;
}

std::optional<std::string> AddDroppedFiles(JoinTab& tab, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (CountsAsFolder(name)) {
            const std::string folder = !name.empty() && name.back() == '/' ? name : name + '/';
            // The checksum and recovery files of a series in the folder are not parts of it.
            Append(tab, WithoutCompanions(FolderFiles(folder)));
        } else {
            Append(tab, {name});
        }
    }
    std::optional<std::string> missing;
    // The list as a whole is counted, not the names dropped: a folder holding nothing but
    // "film.avi.001" also brings in what follows. A first part numbered in another way is left
    // alone here.
    if (tab.files.size() == 1 && IsNumberedFirst(tab.files.front())) missing = AppendFollowingParts(tab);
    // Unlike AddChosenFiles, a drop replaces the output even when the list already had files.
    if (!tab.files.empty()) SuggestOutput(tab);
    CountJoinTotal(tab);
    return missing;
}

// The series is looked up from the front of the list, which is firstPart only if the list was
// empty before.
std::optional<std::string> OpenSeries(JoinTab& tab, const std::string& firstPart)
{
    Append(tab, {firstPart});
    std::optional<std::string> missing = AppendFollowingParts(tab);
    SuggestOutput(tab);
    CountJoinTotal(tab);
    return missing;
}

void CountJoinTotal(JoinTab& tab)
{
    tab.totalSize = TotalSize(tab.files);
}

bool RemoveSelectedFiles(JoinTab& tab)
{
    const bool removed = RemoveSelected(tab.files, tab.selected);
    // While files remain, the output keeps its name, even if the first file was removed.
    if (tab.files.empty()) ClearOutput(tab);
    CountJoinTotal(tab);
    return removed;
}

bool MoveSelectedFilesUp(JoinTab& tab)
{
    return MoveSelectionUp(tab.files, tab.selected);
}

bool MoveSelectedFilesDown(JoinTab& tab)
{
    return MoveSelectionDown(tab.files, tab.selected);
}

bool SortFiles(JoinTab& tab, const std::function<bool(const std::string&, const std::string&)>& less)
{
    if (tab.files.empty()) return false;
    std::stable_sort(tab.files.begin(), tab.files.end(), less);
    // The flags go by index and would mark other files after sorting, so the selection is dropped.
    // The total does not depend on the order and is not counted again.
    tab.selected.assign(tab.files.size(), false);
    SuggestOutput(tab);
    return true;
}

bool ClearFiles(JoinTab& tab)
{
    if (tab.files.empty()) return false;
    tab.files.clear();
    tab.selected.clear();
    ClearOutput(tab);
    CountJoinTotal(tab);
    return true;
}

void ChooseJoinOutput(JoinTab& tab, std::string path)
{
    tab.output = std::move(path);
}

JoinAsk JoinAskOf(const JoinTab& tab)
{
    JoinAsk ask;
    ask.inputs = tab.files;
    ask.output = tab.output;
    ask.totalSize = tab.totalSize;
    ask.speaker = Speaker::Window;
    return ask;
}

}  // namespace fragmetto
