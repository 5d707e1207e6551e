/*
 * Pins down how part names are built, taken apart and looked for on disk. The first tests are pure
 * string checks of suffix, folder, name, extension and the output name suggested for a join. The
 * fixture tests create small real files in a temporary folder and compare the paths that
 * FollowingParts and MissingPartBeforeLater give with expected ones. Many of those files and
 * expectations come from PartSuffix itself, so it is the literal strings of the suffix test that
 * hold the format in place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fragmetto/partnames.h>

#include "tempfolder.h"

namespace fragmetto {
namespace {

TEST(PartSuffixTest, AtLeastThreeDigits)
{
    // The number is padded with zeros to three digits and simply grows beyond them: 9 gives
    // ".009", 1000 gives ".1000".
    EXPECT_EQ(PartSuffix(1), ".001");
    EXPECT_EQ(PartSuffix(9), ".009");
    EXPECT_EQ(PartSuffix(10), ".010");
    EXPECT_EQ(PartSuffix(99), ".099");
    EXPECT_EQ(PartSuffix(100), ".100");
    EXPECT_EQ(PartSuffix(999), ".999");
    EXPECT_EQ(PartSuffix(1000), ".1000");
    EXPECT_EQ(PartSuffix(123456), ".123456");
}

TEST(PathPartsTest, NameFolderAndExtension)
{
    EXPECT_EQ(ExtractFileName("/dane/film.avi"), "film.avi");
    EXPECT_EQ(ExtractFileName("film.avi"), "film.avi");
    // A path that ends in a slash has an empty file name. The folder keeps its closing slash, so
    // folder and name put together give the path again.
    EXPECT_EQ(ExtractFileName("/dane/"), "");
    EXPECT_EQ(ExtractFilePath("/dane/film.avi"), "/dane/");
    EXPECT_EQ(ExtractFilePath("/film.avi"), "/");
    EXPECT_EQ(ExtractFilePath("film.avi"), "");
    EXPECT_EQ(ExtractFileExt("/dane/film.avi"), ".avi");
    EXPECT_EQ(ExtractFileExt("/arch.tar.gz.001"), ".001");
    EXPECT_EQ(ExtractFileExt("/a.b/x"), "");  // the point lies in a folder name
    // A leading point counts like any other, so the whole name of a hidden file is its extension.
    // std::filesystem::path::extension would return nothing here and cannot simply take over.
    EXPECT_EQ(ExtractFileExt("/dane/.bashrc"), ".bashrc");
    EXPECT_EQ(ExtractFileExt("README"), "");
    EXPECT_EQ(ExtractFileExt("x."), ".");
}

TEST(SplitPartNameTest, FolderNameAndSuffix)
{
    // Only the source's own folder is dropped; its extension stays and the suffix goes after it.
    // The target folder must bring its closing slash.
    EXPECT_EQ(SplitPartName("/kopie/", "/dane/film.avi", 3), "/kopie/film.avi.003");
    EXPECT_EQ(SplitPartName("/kopie/", "/dane/film", 1), "/kopie/film.001");
    EXPECT_EQ(SplitPartName("/", "/dane/film.avi", 999), "/film.avi.999");
}

TEST(IsFirstPartTest, OnlyTheExtensionDotZeroZeroOne)
{
    EXPECT_TRUE(IsFirstPart("x.001"));
    EXPECT_TRUE(IsFirstPart("/dane/film.avi.001"));
    // This name ends in "001" too, but its extension is ".0001", so comparing only the last digits
    // would not do.
    EXPECT_FALSE(IsFirstPart("x.0001"));
    EXPECT_FALSE(IsFirstPart("x.001.bak"));
    EXPECT_FALSE(IsFirstPart("/x.001/plik"));
    EXPECT_FALSE(IsFirstPart("x.002"));
    EXPECT_FALSE(IsFirstPart("x001"));
}

TEST(SuggestJoinNameTest, OnlyDotZeroZeroOneIsDropped)
{
    struct Case {
        const char* entry;
        const char* name;
        const char* path;
    };
    // Every name without the exact extension ".001" gets "_all" before its last extension, so the
    // suggestion differs from the entry: film.avi.002 becomes film.avi_all.002.
    const Case cases[] = {
        {"/dane/film.avi.001", "film.avi", "/dane/film.avi"},
        {"/dane/raport.txt", "raport_all.txt", "/dane/raport_all.txt"},
        {"/dane/film.avi.002", "film.avi_all.002", "/dane/film.avi_all.002"},
        {"/dane/README", "README_all", "/dane/README_all"},
        {"/dane/x.0001", "x_all.0001", "/dane/x_all.0001"},
        {"/dane/X.001", "X", "/dane/X"},
        {"/a.b/plik", "plik_all", "/a.b/plik_all"},
    };
    for (const Case& c : cases) {
        const JoinName name = SuggestJoinName(c.entry);
        EXPECT_EQ(name.name, c.name) << c.entry;
        EXPECT_EQ(name.path, c.path) << c.entry;
    }
}

class FollowingPartsTest : public ::testing::Test {
protected:
    TempFolder folder_;

    void Make(const std::vector<int>& numbers, const std::string& base = "x")
    {
        for (int n : numbers) folder_.Write(base + PartSuffix(n), "p");
    }
    std::vector<std::string> Names(const std::vector<int>& numbers, const std::string& base = "x")
    {
        std::vector<std::string> names;
        // The order of the numbers matters, because the vectors are compared element by element.
        for (int n : numbers) names.push_back(folder_.Path(base + PartSuffix(n)));
        return names;
    }
};

TEST_F(FollowingPartsTest, StopsAtTheFirstGap)
{
    Make({1, 2, 3, 5});
    // The first part is not in its own result, and part 5 is not reached because part 4 is
    // missing.
    EXPECT_EQ(FollowingParts(folder_.Path("x.001")), Names({2, 3}));
}

// A series that stops at a gap while a later part exists is named by its first missing part.
TEST_F(FollowingPartsTest, AGapBeforeALaterPartIsNamed)
{
    Make({1, 2, 4});
    // The second argument is the number at which the series stopped. Part 3 is absent and part 4
    // exists, so x.003 is named; from 5 on there is nothing later to miss it.
    EXPECT_EQ(MissingPartBeforeLater(folder_.Path("x.001"), 3), folder_.Path("x.003"));
    EXPECT_EQ(MissingPartBeforeLater(folder_.Path("x.001"), 5), std::nullopt) << "nothing after part 5";

    TempFolder other;
    // Writes the names, asks, and removes them again, so that one call does not see the files of
    // another. What is made outside the lambda, such as the folder s.005, stays.
    const auto gap = [&other](const std::vector<std::string>& names, int missing) {
        for (const std::string& name : names) other.Write(name, "p");
        const auto found = MissingPartBeforeLater(other.Path("s.001"), missing);
        for (const std::string& name : names) std::filesystem::remove(other.Path(name));
        return found;
    };
    EXPECT_EQ(gap({"s.001", "s.1000"}, 2), other.Path("s.002")) << "four digits are a part name";
    EXPECT_EQ(gap({"s.001", "s.0004"}, 2), std::nullopt) << "a fourth leading zero is not";
    EXPECT_EQ(gap({"s.001", "s.004.bak", "t.004", "s.00x"}, 2), std::nullopt) << "other names";
    std::filesystem::create_directory(other.Path("s.005"));
    EXPECT_EQ(gap({"s.001"}, 2), std::nullopt) << "a folder is no part";
    // Names that are no UTF-8 are matched by their bytes.
    EXPECT_EQ(gap({"s\xff.001", "s\xff.003"}, 2), std::nullopt) << "another series";
    // The byte 0xFF never occurs in valid UTF-8. A search for "s" must not take it for a part of
    // its own, and here it must come back unchanged in the name of the missing part.
    other.Write("s\xff.001", "p");
    other.Write("s\xff.003", "p");
    EXPECT_EQ(MissingPartBeforeLater(other.Path("s\xff.001"), 2), other.Path("s\xff.002"));
}

TEST_F(FollowingPartsTest, NothingFollowsALonePart)
{
    Make({1});
    EXPECT_TRUE(FollowingParts(folder_.Path("x.001")).empty());
}

TEST_F(FollowingPartsTest, AFolderOfThatNameEndsTheSeries)
{
    Make({1, 3});
    // Part 3 is a real file, so the walk has to stop at the folder and not step over it.
    std::filesystem::create_directory(folder_.Path("x.002"));
    EXPECT_TRUE(FollowingParts(folder_.Path("x.001")).empty());
}

TEST_F(FollowingPartsTest, NoUpperLimit)
{
    std::vector<int> all;
    // The walk must cross from three digits to four. parts[i] is part i + 2, so parts[997] is
    // x.999 and the last one is x.1000.
    for (int n = 1; n <= 1000; ++n) all.push_back(n);
    Make(all);
    const std::vector<std::string> parts = FollowingParts(folder_.Path("x.001"));
    ASSERT_EQ(parts.size(), 999u);
    EXPECT_EQ(parts.front(), folder_.Path("x.002"));
    EXPECT_EQ(parts[997], folder_.Path("x.999"));
    EXPECT_EQ(parts.back(), folder_.Path("x.1000"));
}

TEST_F(FollowingPartsTest, BaseIsThePathWithoutItsLastExtension)
{
    Make({1, 2}, "arch.tar.gz");
    EXPECT_EQ(FollowingParts(folder_.Path("arch.tar.gz.001")), Names({2}, "arch.tar.gz"));
    // Upper case extension: the base is still the path without its last four characters.
    folder_.Write("Y.001", "p");
    folder_.Write("Y.002", "p");
    EXPECT_EQ(FollowingParts(folder_.Path("Y.001")), std::vector<std::string>{folder_.Path("Y.002")});
}

}  // namespace
}  // namespace fragmetto
