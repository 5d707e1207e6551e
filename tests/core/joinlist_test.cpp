/*
 * Checks how the rows of a join list move and go together with their selection. Each list is
 * written as one short string, which Read splits into entries and flags and Write joins again, so
 * a single comparison covers both order and selection. The two vectors run in parallel: flag i
 * belongs to entry i, and a function that changed only one of them would give a wrong string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fragmetto/joinlist.h>

namespace fragmetto {
namespace {

// A list of one-letter entries and its selection, written "aBcD": capitals are selected.
struct Rows {
    std::vector<std::string> entries;
    std::vector<bool> selected;
};

Rows Read(const std::string& rows)
{
    Rows read;
    for (const char c : rows) {
        const bool upper = c >= 'A' && c <= 'Z';
        // 'B' becomes the entry "b" with its flag set; 'b' gives the same entry with the flag
        // clear.
        read.entries.emplace_back(1, static_cast<char>(upper ? c - 'A' + 'a' : c));
        read.selected.push_back(upper);
    }
    return read;
}

std::string Write(const Rows& rows)
{
    std::string text;
    for (std::size_t i = 0; i < rows.entries.size(); ++i)
        text += rows.selected[i] ? static_cast<char>(rows.entries[i][0] - 'a' + 'A') : rows.entries[i][0];
    return text;
}

struct MoveCase {
    const char* name;
    const char* before;
    const char* up;    // after MoveSelectionUp
    const char* down;  // after MoveSelectionDown
};

class MoveSelectionTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveSelectionTest, MovesEachSelectedRowOnePlace)
{
    // The move changes the vectors in place, so each direction starts from a fresh Read.
    Rows up = Read(GetParam().before);
    MoveSelectionUp(up.entries, up.selected);
    EXPECT_EQ(Write(up), GetParam().up);
    Rows down = Read(GetParam().before);
    MoveSelectionDown(down.entries, down.selected);
    EXPECT_EQ(Write(down), GetParam().down);
}

// A selected row at the edge holds back the whole selection: going up, "AbCd" stays as it is,
// although C has room above it.
INSTANTIATE_TEST_SUITE_P(Rows, MoveSelectionTest,
                         ::testing::Values(MoveCase{"Nothing", "abcd", "abcd", "abcd"}, MoveCase{"Empty", "", "", ""},
                                           MoveCase{"OneRow", "A", "A", "A"},
                                           MoveCase{"First", "Abcd", "Abcd", "bAcd"},  // the first cannot go up
                                           MoveCase{"Last", "abcD", "abDc", "abcD"},   // the last cannot go down
                                           MoveCase{"FirstAndAnother", "AbCd", "AbCd", "bAdC"},
                                           MoveCase{"Block", "aBCd", "BCad", "adBC"},
                                           MoveCase{"Alternating", "aBcD", "BaDc", "aBcD"},
                                           MoveCase{"AlternatingFromTheFirst", "AbCd", "AbCd", "bAdC"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RemoveSelectedTest, KeepsTheOthersInOrderAndUnselected)
{
    struct Case {
        const char* before;
        const char* after;
        bool removed;
    };
    for (const Case& c : {Case{"abcd", "abcd", false}, Case{"Abcd", "bcd", true}, Case{"aBcD", "ac", true},
                          Case{"ABCD", "", true}, Case{"", "", false}}) {
        Rows rows = Read(c.before);
        EXPECT_EQ(RemoveSelected(rows.entries, rows.selected), c.removed) << c.before;
        // The flags must shrink with the entries: "aBcD" has the flags 0, 1, 0, 1, and if these
        // stayed behind, the result would read "aC" instead of "ac".
        EXPECT_EQ(Write(rows), c.after) << c.before;
    }
}

}  // namespace
}  // namespace fragmetto
