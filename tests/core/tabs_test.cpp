// The window's tabs as values: the splitting tab's plan driven by what is typed and chosen, the
// joining tab's list driven by its commands, without a window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fragmetto/bytesize.h>
#include <fragmetto/tabs.h>

#include "tempfolder.h"

namespace fragmetto {
namespace {

// The shift is done in ByteCount and not in int, so products such as 5 * 1024 * kMiB are computed
// in that type too.
constexpr ByteCount kMiB = ByteCount{1} << 20;

// --- The splitting tab ----------------------------------------------------------------------

// One event of the splitting tab, as the window passes it on.
struct Step {
    // The two Type kinds only change the text of a field, as keystrokes do. The others call the
    // function that the window's event would call, so a row can leave text typed but not yet
    // planned.
    enum Kind {
        TypeCount,  // text typed into the count's field, not planned
        TypeSize,   // text typed into the size's field, not planned
        Count,      // Enter in the count's field, leaving it, or an arrow
        Size,       // Enter in the size's field, or leaving it
        Unit,       // the unit `unit` chosen
        ByCount,    // the count mode chosen
        BySize,     // the size mode chosen
        Pending,    // the split button: what is typed is planned first
    };
    Kind kind;
    // Read for TypeCount and TypeSize alone, and `unit` for Unit alone. The defaults let the other
    // steps be written as just their kind.
    const char* text = "";
    int unit = 0;
};

// What the tab shows of its plan.
struct Shown {
    int count;
    ByteCount partSize;
    int unit;
    // The entries are the texts in the fields and may differ from the plan: one row ends with four
    // parts planned and "2" still standing in the count's field.
    const char* countEntry;
    const char* sizeEntry;
};

// One row of the table: the steps run in order on a fresh tab for a file of `fileSize` bytes, and
// just the state after the last step is compared.
struct SplitCase {
    const char* name;
    ByteCount fileSize;
    std::vector<Step> steps;
    Shown after;
};

// The decimal separator is a setting shared by the whole program. The fixture fixes it to a comma,
// which the expected texts such as "1,50" rely on, and puts the earlier one back so that other
// tests are not affected.
class SplitTabTest : public ::testing::TestWithParam<SplitCase> {
protected:
    void SetUp() override
    {
        separator_ = DecimalSeparator();
        SetDecimalSeparator(",");
    }
    void TearDown() override { SetDecimalSeparator(separator_); }

    // A tab whose file was chosen (one part planned), as ChooseSplitSource leaves it.
    static SplitTab Chosen(ByteCount size)
    {
        // The tab is filled by hand and the file need not exist: planning works from sourceSize,
        // not from the disk.
        SplitTab tab;
        tab.source = "/srv/film.avi";
        tab.sourceSize = size;
        tab.folder = "/srv/";
        tab.countOpen = true;
        PlanSplitByCount(tab);
        return tab;
    }

private:
    std::string separator_;
};

TEST_P(SplitTabTest, PlansWhatIsTypedAndChosen)
{
    SplitTab tab = Chosen(GetParam().fileSize);
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
        // The plan stays as it was until a later step plans this text.
        case Step::TypeCount:
            tab.countEntry = step.text;
            break;
        case Step::TypeSize:
            tab.sizeEntry = step.text;
            break;
        case Step::Count:
            PlanSplitByCount(tab);
            break;
        case Step::Size:
            PlanSplitBySize(tab);
            break;
        case Step::Unit:
            ChooseSplitUnit(tab, step.unit);
            break;
        // Both kinds go through one call, and the comparison gives its flag: true for the size
        // mode, false for the count mode.
        case Step::ByCount:
        case Step::BySize:
            ChooseSplitMode(tab, step.kind == Step::BySize);
            break;
        case Step::Pending:
            PlanPendingEntry(tab);
            break;
        }
    }
    // Texts and numbers are both compared, because a plan may be right while the fields show
    // something else, or the other way round.
    const Shown& after = GetParam().after;
    EXPECT_EQ(tab.count, after.count);
    EXPECT_EQ(tab.partSize, after.partSize);
    EXPECT_EQ(tab.unit, after.unit);
    EXPECT_EQ(tab.countEntry, after.countEntry);
    EXPECT_EQ(tab.sizeEntry, after.sizeEntry);
    // The split asked for is the plan shown, of the file as it was chosen.
    const SplitAsk ask = SplitAskOf(tab);
    // The request carries the count and the size together as an exact plan, so what is run is what
    // the tab showed and not a new calculation from the rounded text.
    EXPECT_EQ(ask.plan.by, PlanRequest::By::Exact);
    EXPECT_EQ(ask.plan.count, after.count);
    EXPECT_EQ(ask.plan.size, after.partSize);
    EXPECT_EQ(ask.sourceSize, GetParam().fileSize);
    EXPECT_EQ(ask.speaker, Speaker::Window);
}

// The values 0 to 3 are the unit numbers that the tab uses, so the order matters. Each unit is
// 1024 times the one before: "1,50" in MB is 1572864 bytes.
enum { B, KB, MB, GB };

// Sizes round up by count: 10 bytes in 3 parts gives 4, 4 and 2. A shown size is rounded, so
// planning it again can change the plan: 3000002 bytes in 2 parts is 1500001 each, shown as "1,43"
// MB, but 1,43 MB read back is 1499463 bytes, and two of those fall short, so 3 parts result. That
// is why Pending must leave text alone that nobody changed: the same start then stays at 2 parts.
// The lambda turns the row names into test names, which GoogleTest limits to letters, digits and
// underscores and wants unique.
INSTANTIATE_TEST_SUITE_P(
    Events, SplitTabTest,
    ::testing::Values(
        SplitCase{"ChosenIsOnePart", 1536, {}, {1, 1536, KB, "1", "1,50"}},
        SplitCase{"CountRoundsTheSizeUp", 10, {{Step::TypeCount, "3"}, {Step::Count}}, {3, 4, B, "3", "4"}},
        SplitCase{"ANonNumberKeepsTheCountInForce",
                  1000000,
                  {{Step::TypeCount, "3"}, {Step::Count}, {Step::TypeCount, "abc"}, {Step::Count}},
                  {3, 333334, KB, "3", "325,52"}},
        SplitCase{"ACountAbove999KeepsTheCountInForce",
                  1000000,
                  {{Step::TypeCount, "1000"}, {Step::Count}},
                  {1, 1000000, KB, "1", "976,56"}},
        SplitCase{"SizeInKB",
                  10000,
                  {{Step::BySize}, {Step::TypeSize, ""}, {Step::Unit, "", KB}, {Step::TypeSize, "1"}, {Step::Size}},
                  {10, 1024, KB, "10", "1,00"}},
        SplitCase{"AnEmptySizePlansNothingButTheUnitIsChosen",
                  10000,
                  {{Step::BySize}, {Step::TypeSize, ""}, {Step::Unit, "", MB}, {Step::Size}},
                  {1, 10000, MB, "1", ""}},
        SplitCase{"ChangingTheUnitPlansTheNumberAgain",
                  5000000,
                  {{Step::BySize},
                   {Step::TypeSize, ""},
                   {Step::Unit, "", KB},
                   {Step::TypeSize, "1,50"},
                   {Step::Unit, "", MB}},
                  {4, 1572864, MB, "4", "1,50"}},
        SplitCase{"MoreThan999PartsPlans999ByCount",
                  5000,
                  {{Step::BySize}, {Step::TypeSize, ""}, {Step::Unit, "", B}, {Step::TypeSize, "1"}, {Step::Size}},
                  {999, 6, B, "999", "6"}},
        SplitCase{"NoNumberIsTheWholeFileInB",
                  10000,
                  {{Step::BySize}, {Step::TypeSize, "5k"}, {Step::Size}},
                  {1, 10000, B, "1", "10000"}},
        SplitCase{"AShownSizeReadBackPlansAgain",
                  3000002,
                  {{Step::TypeCount, "2"}, {Step::Count}, {Step::BySize}, {Step::Size}},
                  {3, 1499463, MB, "3", "1,43"}},
        SplitCase{"ACountTypedButNotPlannedIsPlannedBeforeTheRun",
                  1000,
                  {{Step::TypeCount, "4"}, {Step::Pending}},
                  {4, 250, B, "4", "250"}},
        SplitCase{"ASizeTypedButNotPlannedIsPlannedBeforeTheRun",
                  10000,
                  {{Step::BySize}, {Step::TypeSize, "1"}, {Step::Unit, "", KB}, {Step::TypeSize, "2"}, {Step::Pending}},
                  {5, 2048, KB, "5", "2,00"}},
        SplitCase{"NothingTypedPlansNothingBeforeTheRun",
                  3000002,
                  {{Step::TypeCount, "2"}, {Step::Count}, {Step::BySize}, {Step::Pending}},
                  {2, 1500001, MB, "2", "1,43"}},
        // The count's field is closed in the size mode: what it holds is not the plan.
        SplitCase{"ACountLeftInTheClosedFieldIsNotThePlan",
                  1000,
                  {{Step::TypeCount, "4"}, {Step::Count}, {Step::TypeCount, "2"}, {Step::BySize}, {Step::Pending}},
                  {4, 250, B, "2", "250"}},
        SplitCase{"TheCountModeAgainPlansTheTypedCountBeforeTheRun",
                  1000,
                  {{Step::TypeCount, "4"},
                   {Step::Count},
                   {Step::BySize},
                   {Step::TypeCount, "2"},
                   {Step::ByCount},
                   {Step::Pending}},
                  {2, 500, B, "2", "500"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SplitSourceTest, TakesARegularFileThatIsNotEmptyAndRefusesAnythingElse)
{
    const TempFolder folder;
    const std::string file = folder.Write("film.avi", std::string(3000, 'x'));
    const std::string empty = folder.Write("empty.txt", "");
    SplitTab tab;
    // The size mode is set before any file is chosen, so that the checks below can tell whether
    // choosing a file keeps it.
    ChooseSplitMode(tab, true);
    // No text returned means that the file was taken; otherwise the text says why it was not.
    ASSERT_EQ(ChooseSplitSource(tab, file), std::nullopt);
    EXPECT_EQ(tab.source, file);
    EXPECT_EQ(tab.sourceSize, 3000);
    // The parts go next to the source unless another folder is chosen, and the path ends with a
    // slash.
    EXPECT_EQ(tab.folder, folder.path());
    EXPECT_EQ(tab.count, 1);
    EXPECT_EQ(tab.partSize, 3000);
    // Chosen in the size mode: the mode stays, and the count's field opens too.
    EXPECT_TRUE(tab.bySize);
    EXPECT_TRUE(tab.countOpen);
    EXPECT_TRUE(tab.sizeOpen);

    // The folder and the count are moved away from what choosing a file sets, so a refusal that
    // reset them would show in the comparison with `before`.
    ChooseSplitFolder(tab, "/srv/kopie");
    tab.countEntry = "3";
    PlanSplitByCount(tab);
    const SplitTab before = tab;
    // A refused file must leave the whole tab as it was, the earlier source and its plan included.
    // The first of these exists but has no bytes to split, the second does not exist.
    for (const std::string& refused : {empty, folder.Path("missing.txt")}) {
        const std::optional<std::string> problem = ChooseSplitSource(tab, refused);
        ASSERT_TRUE(problem.has_value()) << refused;
        EXPECT_FALSE(problem->empty());
        EXPECT_EQ(tab, before) << refused;
    }
}

TEST(SplitFolderTest, EndsWithOneSlash)
{
    // A slash is added just where none stands at the end, so "/" stays "/". An empty choice
    // becomes the root.
    for (const auto& [chosen, folder] :
         {std::pair{"/srv/kopie", "/srv/kopie/"}, std::pair{"/srv/kopie/", "/srv/kopie/"}, std::pair{"/", "/"},
          std::pair{"", "/"}}) {
        SplitTab tab;
        ChooseSplitFolder(tab, chosen);
        EXPECT_EQ(tab.folder, folder) << chosen;
    }
}

TEST(FittingPartsTest, OffersTheLargestWholeSizeAndPlansItAsIfTyped)
{
    // This test has no fixture to do it, so it saves and restores the separator itself.
    const std::string separator = DecimalSeparator();
    SetDecimalSeparator(",");
    struct Case {
        ByteCount fileSize;
        ByteCount limit;
        // Empty when no whole size both stays within the limit and holds the file in at most 999
        // parts.
        std::optional<WholeSize> fit;
        int count;
        const char* sizeEntry;
    };
    // The first limit is one byte short of 4096 MB, so 4095 MB is the largest whole size, and 5120
    // MB need two such parts. The limit itself is allowed: 2048 MB fits exactly and gives three
    // parts. With a limit of 10 bytes not even 1 KB fits, so the unit falls to B and 3000 bytes
    // make 300 parts. The last file is one byte larger than 999 parts of 4095 MB.
    for (const Case& c : {Case{5 * 1024 * kMiB, 4294967295, WholeSize{4095, MB}, 2, "4095,00"},
                          Case{5 * 1024 * kMiB, 2048 * kMiB, WholeSize{2048, MB}, 3, "2048,00"},
                          Case{3000, 10, WholeSize{10, B}, 300, "10"},
                          // 999 parts of the largest size that fits would not hold the file.
                          Case{999 * 4095 * kMiB + 1, 4294967295, std::nullopt, 0, ""}}) {
        SplitTab tab;
        tab.source = "/srv/obraz.iso";
        tab.sourceSize = c.fileSize;
        tab.countOpen = true;
        PlanSplitByCount(tab);
        const std::optional<WholeSize> fit = FittingPartSize(tab, c.limit);
        EXPECT_EQ(fit, c.fit) << c.limit;
        // Without a fit there is nothing to plan, and the count and text of that row are fillers
        // that nothing reads.
        if (!fit) continue;
        // Planning the fit switches the tab to the size mode by itself: the count's field closes
        // and the size's field stays open.
        PlanFittingParts(tab, *fit);
        EXPECT_TRUE(tab.bySize);
        EXPECT_FALSE(tab.countOpen);
        EXPECT_TRUE(tab.sizeOpen);
        EXPECT_EQ(tab.count, c.count);
        EXPECT_EQ(tab.partSize, fit->value * UnitFactor(fit->unit));
        EXPECT_EQ(tab.unit, fit->unit);
        EXPECT_EQ(tab.sizeEntry, c.sizeEntry);
        // The text is also recorded as the one planned, so it does not stand there as an entry
        // still waiting to be planned.
        EXPECT_EQ(tab.plannedSize, c.sizeEntry);
    }
    // Reached for every row because the loop uses EXPECT alone. A failing ASSERT would return from
    // the test before this line and leave the comma in force for the tests that follow.
    SetDecimalSeparator(separator);
}

// --- The joining tab ------------------------------------------------------------------------

// A folder of files named by letters and parts, and the list written as names joined by
// blanks, selected ones in brackets: "[x.001] x.002".
class JoinTabTest : public ::testing::Test {
protected:
    // With the default size each file adds 10 to a list's total, which makes the expected totals
    // easy to read: three files are 30.
    std::string Make(const std::string& name, std::size_t size = 10) const
    {
        return folder_.Write(name, std::string(size, 'x'));
    }
    // Keeps the order of the names, since the order of the list is part of what is tested.
    std::vector<std::string> Paths(const std::vector<std::string>& names) const
    {
        std::vector<std::string> paths;
        for (const std::string& name : names) paths.push_back(folder_.Path(name));
        return paths;
    }
    std::string Written(const JoinTab& tab) const
    {
        std::string text;
        for (std::size_t i = 0; i < tab.files.size(); ++i) {
            // The folder's path ends with a slash, so cutting it off leaves the bare name. A file
            // from elsewhere keeps its full path and stands out in the failure message.
            std::string name = tab.files[i].substr(0, folder_.path().size()) == folder_.path()
                                   ? tab.files[i].substr(folder_.path().size())
                                   : tab.files[i];
            // at() throws when the selection is shorter than the list, so each use of this helper
            // also checks that no file lacks its mark.
            if (tab.selected.at(i)) name = '[' + name + ']';
            text += (text.empty() ? "" : " ") + name;
        }
        return text;
    }
    std::string Output(const JoinTab& tab) const
    {
        // The empty case is handled first because substr throws when it starts beyond the end. Any
        // other output is taken to lie in the test's folder.
        return tab.output.empty() ? std::string() : tab.output.substr(folder_.path().size());
    }

    TempFolder folder_;
};

TEST_F(JoinTabTest, ChosenFiles)
{
    struct Case {
        const char* what;
        std::vector<std::string> before;  // added first, one by one
        std::vector<std::string> chosen;
        const char* list;
        const char* output;
        std::optional<std::string> missing;
    };
    // Sizes that differ make the total depend on which parts were added: the whole series is 4096
    // + 4096 + 100 = 8292 bytes.
    Make("x.001", 4096);
    Make("x.002", 4096);
    Make("x.003", 100);
    Make("y.001");
    Make("y.002");
    Make("y.004");
    Make("a.bin");
    Make("b.bin");
    // The output follows from the first file: a first part such as x.001 loses its number and
    // gives "x", while another name gets "_all" before its extension. Part y.003 does not exist,
    // so the series ends at y.002 although y.004 is there.
    const Case cases[] = {
        {"a first part alone brings its series", {}, {"x.001"}, "x.001 x.002 x.003", "x", std::nullopt},
        {"up to a gap, and names the missing part", {}, {"y.001"}, "y.001 y.002", "y", "y.003"},
        {"a first part among others brings nothing", {}, {"x.001", "a.bin"}, "x.001 a.bin", "x", std::nullopt},
        {"the output from the first file", {}, {"b.bin", "a.bin"}, "b.bin a.bin", "b_all.bin", std::nullopt},
        {"added to a list, the output stays", {"a.bin"}, {"x.001"}, "a.bin x.001", "a_all.bin", std::nullopt},
        {"nothing chosen changes nothing", {"a.bin"}, {}, "a.bin", "a_all.bin", std::nullopt},
    };
    for (const Case& c : cases) {
        JoinTab tab;
        // Each file is added by a call of its own, so the output is already suggested from the
        // first one when the files under test arrive.
        for (const std::string& name : c.before) AddChosenFiles(tab, Paths({name}));
        const std::optional<std::string> missing = AddChosenFiles(tab, Paths(c.chosen));
        EXPECT_EQ(Written(tab), c.list) << c.what;
        EXPECT_EQ(Output(tab), c.output) << c.what;
        // The missing part is reported as a full path and not as a bare name.
        EXPECT_EQ(missing, c.missing ? std::optional(folder_.Path(*c.missing)) : std::nullopt) << c.what;
        // Summed anew from the disk, so a total that the tab failed to update while adding would
        // show.
        ByteCount total = 0;
        for (const std::string& file : tab.files) total += FileSizeOf(file);
        EXPECT_EQ(tab.totalSize, total) << c.what;
    }
}

TEST_F(JoinTabTest, DroppedFilesAndFolders)
{
    Make("x.001");
    Make("x.002");
    Make("x.sha256");
    Make("a.bin");
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::vector<std::string> dropped;  // "" for the folder itself
        const char* list;
        const char* output;
    };
    // In the last row x.002 is no first part, so its number counts as a plain extension and the
    // output becomes "x_all.002", not "x".
    const Case cases[] = {
        {"a .001 file alone brings its series", {}, {"x.001"}, "x.001 x.002", "x"},
        {"a folder gives its files without the series' checksum file", {}, {""}, "a.bin x.001 x.002", "a_all.bin"},
        // A drop suggests the output again, from the first file.
        {"dropped on a list", {"x.002"}, {"a.bin"}, "x.002 a.bin", "x_all.002"},
    };
    for (const Case& c : cases) {
        JoinTab tab;
        for (const std::string& name : c.before) AddChosenFiles(tab, Paths({name}));
        // Set by hand first, so that each row shows a drop replacing even an output the user
        // chose. Adding through AddChosenFiles leaves the output of a filled list alone.
        ChooseJoinOutput(tab, folder_.Path("chosen.bin"));
        std::vector<std::string> dropped;
        // An empty name stands for the folder, passed without its final slash.
        for (const std::string& name : c.dropped)
            dropped.push_back(name.empty() ? folder_.path().substr(0, folder_.path().size() - 1) : folder_.Path(name));
        EXPECT_EQ(AddDroppedFiles(tab, dropped), std::nullopt) << c.what;
        EXPECT_EQ(Written(tab), c.list) << c.what;
        EXPECT_EQ(Output(tab), c.output) << c.what;
    }
}

TEST_F(JoinTabTest, TheProgramStartedWithAFirstPart)
{
    Make("x.001");
    Make("x.002");
    Make("x.004");
    JoinTab tab;
    // The series stops before the gap: x.003 is returned as missing, and x.004 is left out of both
    // the list and the total.
    EXPECT_EQ(OpenSeries(tab, folder_.Path("x.001")), folder_.Path("x.003"));
    EXPECT_EQ(Written(tab), "x.001 x.002");
    EXPECT_EQ(Output(tab), "x");
    EXPECT_EQ(tab.totalSize, 20);
}

TEST_F(JoinTabTest, TheListsCommands)
{
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) Make(name);
    enum Command { Remove, Up, Down, Sort, Clear };
    struct Case {
        const char* what;
        // One mark for each file, in the order of the list, as tab.selected holds them.
        std::vector<bool> selected;  // of "c.bin a.bin b.bin"
        Command command;
        bool changed;
        const char* list;
        const char* output;
        ByteCount total;
    };
    // Commands that find nothing to do return false and leave the list alone: removing with no
    // selection, or moving up what is already first. Moving keeps the marks on the files that
    // moved. Removing and moving keep the output even when the first file changes, as "down" shows
    // with c_all.bin above a list led by a.bin; it goes only when the list becomes empty.
    const Case cases[] = {
        {"remove the selected", {false, true, false}, Remove, true, "c.bin b.bin", "c_all.bin", 20},
        {"remove every file: no output", {true, true, true}, Remove, true, "", "", 0},
        {"remove nothing selected", {false, false, false}, Remove, false, "c.bin a.bin b.bin", "c_all.bin", 30},
        {"up", {false, false, true}, Up, true, "c.bin [b.bin] a.bin", "c_all.bin", 30},
        {"up from the top", {true, false, false}, Up, false, "[c.bin] a.bin b.bin", "c_all.bin", 30},
        {"down", {true, false, false}, Down, true, "a.bin [c.bin] b.bin", "c_all.bin", 30},
        // Sorting suggests the output from the new first file and leaves nothing selected.
        {"sort", {false, true, false}, Sort, true, "a.bin b.bin c.bin", "a_all.bin", 30},
        {"clear", {false, true, false}, Clear, true, "", "", 0},
    };
    for (const Case& c : cases) {
        JoinTab tab;
        // Added out of order, so that sorting has something to change and the first file, which
        // names the output, becomes another one.
        AddChosenFiles(tab, Paths({"c.bin", "a.bin", "b.bin"}));
        // Replaces the marks directly, as clicks in the list would, and must have one for each of
        // the three files.
        tab.selected = c.selected;
        bool changed = false;
        switch (c.command) {
        case Remove:
            changed = RemoveSelectedFiles(tab);
            break;
        case Up:
            changed = MoveSelectedFilesUp(tab);
            break;
        case Down:
            changed = MoveSelectedFilesDown(tab);
            break;
        case Sort:
            // The order is the caller's to give; here it is a plain comparison of the paths.
            changed = SortFiles(tab, [](const std::string& a, const std::string& b) { return a < b; });
            break;
        case Clear:
            changed = ClearFiles(tab);
            break;
        }
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(Written(tab), c.list) << c.what;
        EXPECT_EQ(Output(tab), c.output) << c.what;
        EXPECT_EQ(tab.totalSize, c.total) << c.what;
    }
    // An empty list has nothing to clear or sort, so both commands report no change.
    JoinTab empty;
    EXPECT_FALSE(ClearFiles(empty));
    EXPECT_FALSE(SortFiles(empty, [](const std::string& a, const std::string& b) { return a < b; }));
}

TEST_F(JoinTabTest, TheJoinAskedForIsTheListShown)
{
    Make("a.bin", 3);
    Make("b.bin", 4);
    JoinTab tab;
    AddChosenFiles(tab, Paths({"a.bin", "b.bin"}));
    ChooseJoinOutput(tab, folder_.Path("razem.bin"));
    // The total goes along with the request: 3 + 4 = 7 bytes, as the tab had added them up.
    const JoinAsk ask = JoinAskOf(tab);
    EXPECT_EQ(ask.inputs, Paths({"a.bin", "b.bin"}));
    EXPECT_EQ(ask.output, folder_.Path("razem.bin"));
    EXPECT_EQ(ask.totalSize, 7);
    EXPECT_EQ(ask.speaker, Speaker::Window);
    // Any series was already brought in when its first part was added, so the join takes the files
    // exactly as listed and looks for no others.
    EXPECT_FALSE(ask.wholeSeries);
}

}  // namespace
}  // namespace fragmetto
