// Streams: "split -" reads standard input into parts that appear together at the end or not at
// all; "join ... -o -" (or -o /dev/stdout) writes standard output as it goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fragmetto/checksum.h>
#include <fragmetto/file.h>
#include <fragmetto/partnames.h>

#include "clirun.h"

namespace {

namespace fs = std::filesystem;
using namespace clirun;
using Args = std::vector<std::string>;

// --- Splitting standard input ------------------------------------------------------------------

struct StreamSplitCase {
    const char* name;
    std::size_t inputSize;
    Args options;                    // the size and any other option
    std::vector<std::size_t> parts;  // the sizes of the parts expected, in order
};

class StreamSplitTest : public ::testing::TestWithParam<StreamSplitCase> {};

TEST_P(StreamSplitTest, PartsOfTheSizeAskedTheLastTheRest)
{
    const StreamSplitCase& c = GetParam();
    std::optional<TempFolder> held;
    MakeInMemory(held);
    const TempFolder& folder = *held;
    const std::string bytes = RandomBytes(c.inputSize);
    Args arguments{"split", "-", "--name", "backup.tar"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const Result result = Cli(arguments, Piped(bytes, folder.path()));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    std::string joined;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        const std::string part = folder.Path("backup.tar" + fragmetto::PartSuffix(static_cast<int>(i) + 1));
        const std::string content = TempFolder::Read(part);
        EXPECT_EQ(content.size(), c.parts[i]) << part;
        joined += content;
    }
    EXPECT_TRUE(joined == bytes) << "the parts do not join back into the input";
    EXPECT_EQ(Snapshot(folder.path()).size(), c.parts.size()) << "a part more, or a temporary left";
}

std::vector<std::size_t> Repeated(std::size_t size, std::size_t times, std::optional<std::size_t> last = std::nullopt)
{
    std::vector<std::size_t> sizes(times, size);
    if (last) sizes.push_back(*last);
    return sizes;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StreamSplitTest,
    ::testing::Values(StreamSplitCase{"TheLastPartTheRest", 2500, {"-s", "1K"}, {1024, 1024, 452}},
                      StreamSplitCase{"NoEmptyPartAfterAPartsEnd", 2048, {"-s", "1K"}, {1024, 1024}},
                      StreamSplitCase{"LessThanAPart", 10, {"-s", "1M"}, {10}},
                      StreamSplitCase{"PowersOf1000", 2500, {"--size=1KB"}, {1000, 1000, 500}},
                      StreamSplitCase{
                          "PartsAcrossManyReads", 1000000, {"-s", "300000"}, {300000, 300000, 300000, 100000}},
                      StreamSplitCase{"ReadsAcrossManyParts", 200000, {"-s", "300"}, Repeated(300, 666, 200)},
                      StreamSplitCase{"Exactly999Parts", 999 * 3, {"-s", "3"}, Repeated(3, 999)}),
    [](const ::testing::TestParamInfo<StreamSplitCase>& row) { return std::string(row.param.name); });

// A stream that needs more than 999 parts is told when the 1000th part would begin, and leaves
// nothing; so does an empty stream.
struct StreamRefusalCase {
    const char* name;
    std::size_t inputSize;
    Args options;
    const char* message;
};

class StreamRefusalTest : public ::testing::TestWithParam<StreamRefusalCase> {};

TEST_P(StreamRefusalTest, LeavesNothing)
{
    const StreamRefusalCase& c = GetParam();
    std::optional<TempFolder> held;
    MakeInMemory(held);
    const TempFolder& folder = *held;
    folder.Write("backup.tar.001", "an old part");
    const auto before = Snapshot(folder.path());
    Args arguments{"split", "-", "--name", "backup.tar", "--checksum"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const Result result = Cli(arguments, Piped(RandomBytes(c.inputSize), folder.path()));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string("fragmetto-cli: ") + c.message + "\n");
    EXPECT_EQ(Snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, StreamRefusalTest,
    ::testing::Values(
        StreamRefusalCase{
            "OneByteMoreThan999Parts",
            999 * 3 + 1,
            {"-s", "3"},
            "Dane ze standardowego wejścia nie mieszczą się w 999 częściach po 3 B: nic nie zostało zapisane."},
        StreamRefusalCase{
            "FarMoreThan999Parts",
            200000,
            {"-s", "7"},
            "Dane ze standardowego wejścia nie mieszczą się w 999 częściach po 7 B: nic nie zostało zapisane."},
        StreamRefusalCase{
            "Empty", 0, {"-s", "1M"}, "Standardowe wejście nie dało żadnych danych: nic nie zostało zapisane."}),
    [](const ::testing::TestParamInfo<StreamRefusalCase>& row) { return std::string(row.param.name); });

// With --checksum the stream's SHA-256 comes with the parts, and a join checks itself against it;
// the old parts of a longer series go, and --verbose names every file.
TEST(StreamSplitTest, ChecksumOldPartsAndTheListOfFiles)
{
    TempFolder folder, elsewhere;
    for (int number = 1; number <= 4; ++number) folder.Write("b" + fragmetto::PartSuffix(number), "old");
    const std::string bytes = RandomBytes(5000);
    const Result split = Cli({"split", "-", "-s", "3K", "--name=b", "--checksum", "-v", "-d", folder.path()},
                             Piped(bytes, elsewhere.path()));
    ASSERT_EQ(split.status, 0) << split.err;
    const auto named = [&](const char* text, const char* name) {
        return std::string(text) + " \"" + folder.Path(name) + "\".\n";
    };
    EXPECT_EQ(split.err, named("Zastąpiono", "b.001") + named("Zastąpiono", "b.002") + named("Utworzono", "b.sha256") +
                             named("Usunięto starą część", "b.003") + named("Usunięto starą część", "b.004") +
                             "Zakończono dzielenie plików\n");
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "the parts go to -d";
    EXPECT_FALSE(fs::exists(folder.Path("b.003")));

    const Result join = Cli({"join", "b.001", "-o", "-", "--require-checksum", "-v"}, In(folder.path()));
    EXPECT_EQ(join.status, 0) << join.err;
    EXPECT_TRUE(join.out == bytes);
    EXPECT_EQ(join.err, "Zakończono łączenie plików\nSuma kontrolna SHA-256 zgodna.\n");
}

// Standard input redirected from a part that the split would replace: refused before a byte is
// written, as a part that is the file split is.
TEST(StreamSplitTest, AnInputThatIsOneOfThePartsIsRefused)
{
    TempFolder folder;
    folder.Write("x.001", RandomBytes(3000));
    const auto before = Snapshot(folder.path());
    Launch launch = In(folder.path());
    launch.input = Input::File;
    launch.inputFile = folder.Path("x.001");
    const Result result = Cli({"split", "-", "-s", "1K", "--name", "x"}, launch);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.err,
        "fragmetto-cli: Część \"x.001\" jest tym samym plikiem co dzielony plik \"-\". Nic nie zostało zapisane.\n");
    EXPECT_EQ(Snapshot(folder.path()), before);
}

// `split - --name x < x.002` used to remove its own input as a part of the earlier, longer
// series; neither an old part to remove nor a part to replace may be the input.
TEST(StreamSplitTest, AnInputIsNeverRemovedAsAnOldPart)
{
    struct Case {
        const char* size;
        const char* input;
    };
    for (const Case& c : {Case{"1000", "x.002"}, Case{"1000", "x.003"}, Case{"300", "x.002"}}) {
        TempFolder folder;
        for (const char* part : {"x.001", "x.002", "x.003"}) folder.Write(part, RandomBytes(1000));
        const auto before = Snapshot(folder.path());
        Launch launch = In(folder.path());
        launch.input = Input::File;
        launch.inputFile = folder.Path(c.input);
        const Result result = Cli({"split", "-", "-s", c.size, "--name", "x"}, launch);
        EXPECT_EQ(result.status, 1) << c.input << " in parts of " << c.size;
        EXPECT_EQ(result.err, std::string("fragmetto-cli: Część \"") + c.input +
                                  "\" jest tym samym plikiem co dzielony plik \"-\". Nic nie zostało zapisane.\n");
        EXPECT_EQ(Snapshot(folder.path()), before) << c.input << " in parts of " << c.size;
    }
}

// A stream that has stopped sending without ending: Ctrl-C stops the split that waits for it, and
// nothing is left.
TEST(StreamSplitTest, StoppedWhileWaitingForInput)
{
    TempFolder folder;
    folder.Write("w.001", "an old part");
    const auto before = Snapshot(folder.path());
    Launch launch = Piped("the first bytes", folder.path());
    launch.holdInput = true;
    Process run({"split", "-", "-s", "1K", "--name", "w"}, launch);
    ASSERT_TRUE(WaitForTemporaryOutput(folder.path())) << "the run wrote nothing";
    run.Signal(SIGINT);
    const Result result = run.Finish();
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.err, "fragmetto-cli: Przerwano dzielenie plików\n");
    EXPECT_EQ(Snapshot(folder.path()), before);
}

// On a terminal the line of a stream counts the bytes read and their speed: there is no end to
// measure a percentage against.
TEST(StreamSplitTest, ProgressOnATerminalCountsTheBytesRead)
{
    TempFolder folder;
    Launch launch = Slowly(45);
    launch.folder = folder.path();
    launch.input = Input::Bytes;
    launch.bytes = RandomBytes(2 << 20);
    launch.terminal = true;
    const Result result = Cli({"split", "-", "-s", "1M", "--name", "p"}, launch);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& shown = result.err;
    EXPECT_EQ(shown.find('\r'), 0u) << shown;
    EXPECT_NE(shown.find("\rwczytano "), std::string::npos) << "no speed: " << shown;
    EXPECT_NE(shown.find("/s"), std::string::npos) << shown;
    // Binary values named as such: the whole input, then the speed.
    EXPECT_NE(shown.find("\rwczytano 2.00 MiB  ·  "), std::string::npos) << shown;
    for (const char* decimal : {"KB/s", "MB/s", "GB/s"}) EXPECT_EQ(shown.find(decimal), std::string::npos) << shown;
    EXPECT_EQ(shown.find('%'), std::string::npos) << "a percentage of an unknown size: " << shown;
    EXPECT_NE(shown.find("\r\nZakończono dzielenie plików\r\n"), std::string::npos) << shown;
}

// --- Joining into standard output ---------------------------------------------------------------

// A series x.001 to x.003 and, when asked, its checksum file.
struct Series {
    TempFolder folder;
    std::string bytes = RandomBytes(250000, 11);
    Series()
    {
        for (int number = 1; number <= 3; ++number)
            folder.Write("x" + fragmetto::PartSuffix(number),
                         bytes.substr(static_cast<std::size_t>(number - 1) * 100000, 100000));
    }
    void Checksum(const std::string& of)
    {
        const std::string file = folder.Write("other", of);
        folder.Write("x.sha256", fragmetto::ChecksumLine(fragmetto::HashFile(fragmetto::SourceFile(file).fd(), file,
                                                                             fragmetto::DigestKind::Sha256),
                                                         "x"));
        fs::remove(file);
    }
};

struct StreamJoinCase {
    const char* name;
    Args options;            // after "join x.001"
    const char* checksumOf;  // the bytes x.sha256 is the sum of: "" none, "*" the series'
    bool toFile;             // standard output redirected into a file rather than a pipe
    int status;
    std::size_t written;  // the bytes of the series written, from its start
    const char* err;
};

class StreamJoinTest : public ::testing::TestWithParam<StreamJoinCase> {};

TEST_P(StreamJoinTest, WritesAsItGoes)
{
    const StreamJoinCase& c = GetParam();
    Series series;
    if (std::string(c.checksumOf) == "*")
        series.Checksum(series.bytes);
    else if (*c.checksumOf != '\0')
        series.Checksum(c.checksumOf);
    TempFolder elsewhere;
    Launch launch = In(series.folder.path());
    if (c.toFile) launch.outputFile = elsewhere.Path("out");
    const auto before = Snapshot(series.folder.path());
    Args arguments{"join", "x.001"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const Result result = Cli(arguments, launch);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    const std::string out = c.toFile ? TempFolder::Read(elsewhere.Path("out")) : result.out;
    EXPECT_TRUE(out == series.bytes.substr(0, c.written)) << out.size() << " bytes written";
    EXPECT_EQ(Snapshot(series.folder.path()), before) << "a stream join writes no file";
}

INSTANTIATE_TEST_SUITE_P(
    Joins, StreamJoinTest,
    ::testing::Values(
        StreamJoinCase{"ToAPipe", {"-o", "-"}, "", false, 0, 250000, ""},
        StreamJoinCase{"DevStdoutIntoAFile", {"-o", "/dev/stdout"}, "", true, 0, 250000, ""},
        StreamJoinCase{"Checked",
                       {"-o", "-", "-v"},
                       "*",
                       false,
                       0,
                       250000,
                       "Zakończono łączenie plików\nSuma kontrolna SHA-256 zgodna.\n"},
        // A stream cannot take back what it wrote: the difference is an error after the bytes.
        StreamJoinCase{"ADifferenceIsAnErrorAfterTheBytes",
                       {"-o", "-"},
                       "not the series",
                       false,
                       1,
                       250000,
                       "fragmetto-cli: Suma kontrolna SHA-256 pliku \"-\" nie zgadza się z plikiem \"x.sha256\".\n"},
        StreamJoinCase{"NotCheckedWhenAskedNotTo", {"-o", "-", "--no-verify"}, "not the series", false, 0, 250000, ""},
        StreamJoinCase{
            "RequiredChecksumMissing",
            {"-o", "-", "--require-checksum"},
            "",
            false,
            1,
            0,
            "fragmetto-cli: Połączenie nie może zostać sprawdzone, więc nie zostało wykonane. Obok \"x.001\" nie ma "
            "pliku sum kontrolnych \"x.sha256\" (ani .sha1, .md5, .sfv).\n"}),
    [](const ::testing::TestParamInfo<StreamJoinCase>& row) { return std::string(row.param.name); });

// An SFV checks each part as it passes: the join ends with the part that differs, the parts after
// it unwritten.
TEST(StreamJoinTest, AnSfvStopsAtThePartThatDiffers)
{
    Series series;
    std::string sfv;
    for (int number = 1; number <= 3; ++number) {
        const std::string part = series.folder.Path("x" + fragmetto::PartSuffix(number));
        const std::string crc =
            fragmetto::HashFile(fragmetto::SourceFile(part).fd(), part, fragmetto::DigestKind::Crc32);
        sfv += "x" + fragmetto::PartSuffix(number) + " " + (number == 2 ? std::string("00000000") : crc) + "\n";
    }
    series.folder.Write("x.sfv", sfv);
    const Result result = Cli({"join", "x.001", "-o", "-"}, In(series.folder.path()));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "fragmetto-cli: Suma kontrolna CRC32 pliku \"x.002\" nie zgadza się z plikiem \"x.sfv\".\n");
    EXPECT_TRUE(result.out == series.bytes.substr(0, 200000)) << result.out.size();
}

// Standard output redirected into one of the files joined (cat's "input file is output file").
TEST(StreamJoinTest, AnOutputThatIsAnInputIsRefused)
{
    Series series;
    Launch launch = In(series.folder.path());
    launch.outputFile = series.folder.Path("x.003");  // emptied, as the shell empties it
    const Result result = Cli({"join", "x.001", "-o", "-"}, launch);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "fragmetto-cli: Plik wyjściowy \"-\" jest jednym z plików do połączenia (\"x.003\").\n"
              "Wybierz inną nazwę pliku wyjściowego.\n");
    EXPECT_EQ(TempFolder::Read(series.folder.Path("x.003")), "");
}

}  // namespace
