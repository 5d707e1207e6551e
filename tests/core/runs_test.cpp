#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fragmetto/partnames.h>
#include <fragmetto/runs.h>

#include "casenames.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

// Records what a run reports: the bytes of every block, the steps and the pumps.
class Recorder : public RunObserver {
public:
    std::vector<std::int32_t> blocks;
    int steps = 0;
    int pumps = 0;
    void AdvanceProgress(std::int32_t bytes) override { blocks.push_back(bytes); }
    void StepIt() override { ++steps; }
    void Pump() override { ++pumps; }
};

std::string RandomBytes(std::size_t size, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

struct SplitCase {
    const char* what;
    std::size_t fileSize;
    int count;
    ByteCount partSize;
    std::vector<std::size_t> partSizes;
    std::vector<std::int32_t> blocks;  // empty: not checked
};

class WritePartsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(WritePartsTest, PartsAreTheSourceRangesInOrder)
{
    const SplitCase c = GetParam();
    TempFolder source, output;
    const std::string bytes = RandomBytes(c.fileSize);
    const std::string path = source.Write("film.avi", bytes);
    Recorder recorder;
    {
        InputFile input(path);
        WriteParts(input, output.path(), path, c.count, c.partSize, recorder);
    }
    std::size_t offset = 0;
    for (int number = 1; number <= c.count; ++number) {
        const std::string part = TempFolder::Read(output.Path("film.avi" + PartSuffix(number)));
        const std::size_t expected = c.partSizes[static_cast<std::size_t>(number - 1)];
        ASSERT_EQ(part.size(), expected) << c.what << ", part " << number;
        EXPECT_EQ(part, bytes.substr(offset, expected)) << c.what << ", part " << number;
        offset += expected;
    }
    EXPECT_EQ(offset, bytes.size()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(output.Path("film.avi" + PartSuffix(c.count + 1)))) << c.what;
    if (!c.blocks.empty()) {
        EXPECT_EQ(recorder.blocks, c.blocks) << c.what;
    }
    EXPECT_EQ(recorder.pumps, c.count - 1) << c.what;
    EXPECT_EQ(TempFolder::Read(path), bytes) << c.what;  // the source is untouched
}

INSTANTIATE_TEST_SUITE_P(
    PlanShapes, WritePartsTest,
    ::testing::Values(
        SplitCase{"one part", 5000, 1, 5000, {5000}, {5000, 0}},
        SplitCase{"100 bytes in 11 parts", 100, 11, 10, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0}, {}},
        SplitCase{"10 bytes in 9 parts", 10, 9, 2, {2, 2, 2, 2, 2, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 0, 0, 0, 0}},
        SplitCase{"50000 bytes in 2 parts", 50000, 2, 25000, {25000, 25000}, {16384, 8616, 16384, 8616}},
        SplitCase{"32768 bytes in 2 parts", 32768, 2, 16384, {16384, 16384}, {16384, 16384, 0}},
        SplitCase{"parts of 1000 bytes", 2500, 3, 1000, {1000, 1000, 500}, {1000, 1000, 500}},
        SplitCase{"a last part longer than the part size", 100, 2, 30, {30, 70}, {30, 30, 30, 10}},
        SplitCase{"an odd part size", 7, 4, 2, {2, 2, 2, 1}, {2, 2, 2, 1}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return CaseName(info.param.what); });

TEST(WritePartsTest2, NineHundredNinetyNineParts)
{
    TempFolder source, output;
    const std::string bytes = RandomBytes(998 * 4 + 3);
    const std::string path = source.Write("x", bytes);
    Recorder recorder;
    InputFile input(path);
    WriteParts(input, output.path(), path, 999, 4, recorder);
    EXPECT_EQ(TempFolder::Read(output.Path("x.999")), bytes.substr(998 * 4));
    EXPECT_EQ(TempFolder::Read(output.Path("x.001")), bytes.substr(0, 4));
}

TEST(WritePartsTest2, ReplacesExistingPartsAndLeavesHigherOnes)
{
    TempFolder source, output;
    const std::string path = source.Write("x", "abcdef");
    output.Write("x.001", "old old old");
    output.Write("x.003", "leftover");
    Recorder recorder;
    InputFile input(path);
    WriteParts(input, output.path(), path, 2, 3, recorder);
    EXPECT_EQ(TempFolder::Read(output.Path("x.001")), "abc");
    EXPECT_EQ(TempFolder::Read(output.Path("x.002")), "def");
    EXPECT_EQ(TempFolder::Read(output.Path("x.003")), "leftover");
}

TEST(WritePartsTest2, APartThatIsTheSourceIsRefusedBeforeAnythingIsWritten)
{
    TempFolder folder;
    const std::string path = folder.Write("x", "abcdef");
    for (const char* link : {"symbolic", "hard"}) {
        std::filesystem::remove(folder.Path("x.002"));
        if (std::string(link) == "symbolic")
            std::filesystem::create_symlink(path, folder.Path("x.002"));
        else
            std::filesystem::create_hard_link(path, folder.Path("x.002"));
        Recorder recorder;
        InputFile input(path);
        try {
            WriteParts(input, folder.path(), path, 2, 3, recorder);
            FAIL() << link << " link: the source was overwritten";
        } catch (const SameFileError& e) {
            EXPECT_NE(std::string(e.what()).find(folder.Path("x.002")), std::string::npos);
        }
        EXPECT_EQ(TempFolder::Read(path), "abcdef") << link;
        EXPECT_FALSE(std::filesystem::exists(folder.Path("x.001"))) << link;
    }
}

TEST(WritePartsTest2, APartThatCannotBeCreatedStopsTheRun)
{
    TempFolder folder;
    const std::string path = folder.Write("x", "abcdef");
    std::filesystem::create_directory(folder.Path("x.002"));  // a folder holds the name of part 2
    Recorder recorder;
    InputFile input(path);
    try {
        WriteParts(input, folder.path(), path, 3, 2, recorder);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.operation(), FileError::Operation::Create);
        EXPECT_EQ(e.path(), folder.Path("x.002"));
    }
    EXPECT_EQ(TempFolder::Read(folder.Path("x.001")), "ab");
}

class JoinFilesTest : public ::testing::Test {
protected:
    TempFolder folder_;
    Recorder recorder_;

    std::string Join(const std::vector<std::string>& inputs)
    {
        const std::string out = folder_.Path("joined");
        OutputFile output(out);
        JoinFiles(inputs, output, recorder_);
        output.Close();
        return TempFolder::Read(out);
    }
};

TEST_F(JoinFilesTest, ConcatenatesInListOrder)
{
    const std::string a = folder_.Write("a", "abc"), e = folder_.Write("e", ""), b = folder_.Write("b", "12345");
    EXPECT_EQ(Join({a, e, b}), "abc12345");
    EXPECT_EQ(recorder_.blocks, (std::vector<std::int32_t>{3, 0, 0, 5, 0}));
    EXPECT_EQ(recorder_.steps, 3);
    EXPECT_EQ(recorder_.pumps, 3);
}

TEST_F(JoinFilesTest, ListedTwiceIsCopiedTwice)
{
    const std::string a = folder_.Write("a", "xy");
    EXPECT_EQ(Join({a, a}), "xyxy");
}

TEST_F(JoinFilesTest, BlocksOf4096)
{
    const std::string bytes = RandomBytes(4096 * 2 + 1);
    const std::string exact = folder_.Write("exact", bytes.substr(0, 4096)), longer = folder_.Write("longer", bytes);
    EXPECT_EQ(Join({exact, longer}), bytes.substr(0, 4096) + bytes);
    EXPECT_EQ(recorder_.blocks, (std::vector<std::int32_t>{4096, 0, 4096, 4096, 1, 0}));
}

TEST_F(JoinFilesTest, AMissingInputStopsWithTheEarlierInputsKept)
{
    const std::string a = folder_.Write("a", "abc"), c = folder_.Write("c", "zzz");
    const std::string missing = folder_.Path("b");
    const std::string out = folder_.Path("joined");
    {
        OutputFile output(out);
        try {
            JoinFiles({a, missing, c}, output, recorder_);
            FAIL() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.operation(), FileError::Operation::Open);
            EXPECT_EQ(e.path(), missing);
        }
    }
    EXPECT_EQ(TempFolder::Read(out), "abc");
}

TEST(InputSameAsOutputTest, FindsTheInputThroughAnyPath)
{
    TempFolder folder;
    const std::string a = folder.Write("a", "a"), b = folder.Write("b", "b");
    std::filesystem::create_directory(folder.Path("sub"));
    std::filesystem::create_symlink(b, folder.Path("link"));
    std::filesystem::create_hard_link(b, folder.Path("hard"));
    const std::vector<std::string> inputs{a, b};
    EXPECT_EQ(InputSameAsOutput(b, inputs), b);
    EXPECT_EQ(InputSameAsOutput(folder.Path("sub/../b"), inputs), b);
    EXPECT_EQ(InputSameAsOutput(folder.Path("link"), inputs), b);
    EXPECT_EQ(InputSameAsOutput(folder.Path("hard"), inputs), b);
    EXPECT_EQ(InputSameAsOutput(folder.Path("new"), inputs), std::nullopt);
    EXPECT_EQ(InputSameAsOutput(folder.Write("other", "o"), inputs), std::nullopt);
}

}  // namespace
}  // namespace fragmetto
