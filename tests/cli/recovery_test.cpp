// Recovery files from the command line: a split with --recovery, the check of a damaged series,
// its repair by `repair` and by a join, the refusals, and the same files read by `par2`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clirun.h"

namespace {

namespace fs = std::filesystem;
using namespace clirun;

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of 1 000 000 bytes split into parts of 100 000 bytes with recovery data for `recovery`,
// then part 3 lost and one byte of part 5 changed on the way.
struct DamagedSeries {
    TempFolder folder;
    std::string bytes = RandomBytes(1000000);
    std::string source = folder.Write("f", bytes);

    explicit DamagedSeries(const std::string& recovery)
    {
        const Result split = Cli({"split", source, "-s", "100000", "--recovery", recovery});
        EXPECT_EQ(split.status, 0) << split.err;
        EXPECT_EQ(split.err, "");
        fs::remove(source);
        fs::remove(folder.Path("f.003"));
        std::string fifth = Contents(folder.Path("f.005"));
        fifth[1000] = static_cast<char>(fifth[1000] ^ 0x20);
        folder.Write("f.005", fifth);
    }
    // Every file of the folder with its bytes.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            files[entry.path().filename().string()] = Contents(entry.path().string());
        return files;
    }
};

TEST(RecoveryTest, ASplitWritesRecoveryFilesBesideThePlainParts)
{
    TempFolder folder;
    const std::string bytes = RandomBytes(1000000);
    const std::string source = folder.Write("f", bytes);
    const Result split = Cli({"split", source, "-s", "100000", "--recovery", "10%", "-v"});
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_NE(split.err.find("Utworzono \"" + folder.Path("f.par2") + "\"."), std::string::npos) << split.err;
    // The parts stay plain byte ranges of the file.
    std::string joined;
    for (int number = 1; number <= 10; ++number)
        joined += Contents(folder.Path("f.0" + std::string(number < 10 ? "0" : "") + std::to_string(number)));
    EXPECT_EQ(joined, bytes);
    EXPECT_TRUE(fs::exists(folder.Path("f.par2")));
    bool volumes = false;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        volumes = volumes || entry.path().filename().string().rfind("f.vol", 0) == 0;
    EXPECT_TRUE(volumes);
}

TEST(RecoveryTest, VerifyNamesTheMissingAndTheDamagedPart)
{
    DamagedSeries series("30%");
    const auto before = series.Files();
    const Result verify = Cli({"verify", "f.001"}, In(series.folder.path()));
    EXPECT_EQ(verify.status, 1) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("f.003: MISSING"), std::string::npos) << verify.out;
    EXPECT_NE(verify.out.find("f.005: DAMAGED"), std::string::npos) << verify.out;
    EXPECT_NE(verify.out.find("f.001: OK"), std::string::npos) << verify.out;
    EXPECT_EQ(series.Files(), before);
}

// Repaired by `repair`, or by a join that repairs first: the same parts come back, and the join
// gives the file and names the rebuilt parts.
TEST(RecoveryTest, RepairAndJoinRebuildTheParts)
{
    for (const bool byJoin : {false, true}) {
        SCOPED_TRACE(byJoin ? "join" : "repair");
        DamagedSeries series("30%");
        const Result run = byJoin ? Cli({"join", "f.001"}, In(series.folder.path()))
                                  : Cli({"repair", "f.001"}, In(series.folder.path()));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string rebuilt = "Odbudowano części: \"f.003\", \"f.005\".";
        EXPECT_NE(run.err.find(rebuilt), std::string::npos) << run.err;
        EXPECT_EQ(Contents(series.folder.Path("f.003")), series.bytes.substr(200000, 100000));
        EXPECT_EQ(Contents(series.folder.Path("f.005")), series.bytes.substr(400000, 100000));
        if (byJoin) {
            EXPECT_EQ(Contents(series.source), series.bytes);
        }
        EXPECT_EQ(Cli({"verify", "f.001"}, In(series.folder.path())).status, 0);
    }
}

// With too little recovery data nothing is written, and the message says how many blocks are
// missing and how many are available.
TEST(RecoveryTest, TooLittleRecoveryDataIsRefusedBeforeWriting)
{
    for (const std::string command : {"repair", "join"}) {
        SCOPED_TRACE(command);
        DamagedSeries series("5%");
        const auto before = series.Files();
        const Result run = Cli({command, "f.001"}, In(series.folder.path()));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("Nie można naprawić serii"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("brakujące bloki"), std::string::npos) << run.err;
        EXPECT_EQ(series.Files(), before);
    }
}

TEST(RecoveryTest, WrongAmountsAndRepairWithoutAFirstPartAreWrongUsage)
{
    TempFolder folder;
    const std::string source = folder.Write("f", RandomBytes(1000));
    for (const std::string amount : {"0%", "abc", "10%%", "-5", "%", "1e3%", "0"}) {
        SCOPED_TRACE(amount);
        const Result run = Cli({"split", source, "-n", "2", "--recovery", amount});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Nieprawidłowa ilość danych naprawczych"), std::string::npos) << run.err;
    }
    const Result stream = Cli({"split", "-", "-s", "100", "--name", "x", "--recovery", "10%"}, Piped("abc"));
    EXPECT_EQ(stream.status, 2);
    EXPECT_NE(stream.err.find("--recovery"), std::string::npos) << stream.err;
    const Result repair = Cli({"repair", source});
    EXPECT_EQ(repair.status, 2);
    EXPECT_NE(repair.err.find("repair"), std::string::npos) << repair.err;
    EXPECT_EQ(Cli({"split", source, "-n", "2", "--recovery", "2,5%"}).status, 0);
}

// The real par2 reads what a split writes and rebuilds the parts from it.
TEST(RecoveryTest, Par2RepairsFromOurRecoveryFiles)
{
    if (::access("/usr/bin/par2", X_OK) != 0) GTEST_SKIP() << "par2 is not installed";
    DamagedSeries series("30%");
    Launch par2 = In(series.folder.path());
    par2.program = "/usr/bin/par2";
    const Result verify = Cli({"verify", "f.par2"}, par2);
    EXPECT_NE(verify.status, 0) << verify.out;
    const Result repair = Cli({"repair", "f.par2"}, par2);
    ASSERT_EQ(repair.status, 0) << repair.out << repair.err;
    EXPECT_EQ(Contents(series.folder.Path("f.003")), series.bytes.substr(200000, 100000));
    EXPECT_EQ(Contents(series.folder.Path("f.005")), series.bytes.substr(400000, 100000));
}

}  // namespace
