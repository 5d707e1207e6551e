/*
 * Checks the way from a checksum file to a verdict on a join. Digest and HashFile produce
 * hexadecimal digests, FindChecksumFile picks and parses the list or SFV beside the first part,
 * and JoinChecksum compares the expected sums with the bytes, either as they pass or read back
 * from the joined file. The parsing and verdict rules sit mostly in tables of named cases, where a
 * marker in the row tells which outcome is expected. The last tests go the opposite way: they
 * write a line and have both the parser and sha256sum read it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fragmetto/checksum.h>
#include <fragmetto/file.h>

#include "fileerror.h"
#include "programs.h"
#include "randombytes.h"
#include "tempfolder.h"

namespace fragmetto {
namespace {

namespace fs = std::filesystem;
using Problem = ChecksumFileError::Problem;

// The digests of "abc" (the standard test vectors).
const std::string kSha256Abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kSha1Abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";
const std::string kCrc32Abc = "352441c2";

// Gives a digest in upper case, to show that the parser folds case: the digest it finds is
// expected in lower case.
std::string Upper(std::string text)
{
    // The parameter is unsigned because toupper is undefined for negative values, which a plain
    // char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A descriptor closed at the end of a test.
struct Descriptor {
    // Holds -1 when the open fails, so tests assert on fd where that matters. O_CLOEXEC keeps the
    // descriptor out of the programs that a test starts.
    explicit Descriptor(const std::string& path, int flags = O_RDONLY) : fd(::open(path.c_str(), flags | O_CLOEXEC)) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

// ---------------------------------------------------------------------------------------------
// Digests.

TEST(DigestTest, KnownVectorsNamesAndLengths)
{
    struct Vector {
        DigestKind kind;
        const char* name;
        // Counted in hexadecimal digits, two for each byte: the 32 bytes of SHA-256 give 64.
        std::size_t length;
        std::string empty;
        std::string abc;
    };
    const Vector vectors[] = {
        {DigestKind::Sha256, "SHA-256", 64, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         kSha256Abc},
        {DigestKind::Sha1, "SHA-1", 40, "da39a3ee5e6b4b0d3255bfef95601890afd80709", kSha1Abc},
        {DigestKind::Md5, "MD5", 32, "d41d8cd98f00b204e9800998ecf8427e", kMd5Abc},
        {DigestKind::Crc32, "CRC32", 8, "00000000", kCrc32Abc},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        EXPECT_STREQ(DigestName(v.kind), v.name);
        EXPECT_EQ(DigestHexLength(v.kind), v.length);
        Digest digest(v.kind);
        // Finishing without any Update is legal and gives the digest of no bytes, which is what an
        // empty file needs.
        EXPECT_EQ(digest.HexFinal(), v.empty);
        digest.Update("abc", 3);
        EXPECT_EQ(digest.HexFinal(), v.abc);
        EXPECT_EQ(digest.HexFinal(), v.empty) << "a final digest starts again from no bytes";
        // Fed as "a", "" and "bc", the bytes give the digest of "abc" again: neither the cuts nor
        // an empty Update may change the result, since joined bytes arrive in pieces of any size.
        digest.Update("a", 1);
        digest.Update("", 0);
        digest.Update("bc", 2);
        EXPECT_EQ(digest.HexFinal(), v.abc);
    }
}

TEST(DigestKindsTest, EachKindHasItsOwnRowInTheOrderOfTheSearch)
{
    // The order is a rule that the search relies on: FindChecksumFile prefers SHA-256, then SHA-1,
    // then MD5, then the SFV, so moving a row would change which file serves when several are
    // present.
    const std::vector<DigestKind> order{DigestKind::Sha256, DigestKind::Sha1, DigestKind::Md5, DigestKind::Crc32};
    std::vector<DigestKind> rows;
    for (const DigestKindInfo& info : DigestKinds()) rows.push_back(info.kind);
    EXPECT_EQ(rows, order);
    // Looks each kind up and checks the row that comes back, so a lookup that no longer fits the
    // table shows here.
    for (const DigestKind kind : order) EXPECT_EQ(InfoOf(kind).kind, kind) << DigestName(kind);
    // Only the lists have a tag and an OpenSSL hash; the SFV's CRC32 has neither.
    for (const DigestKindInfo& info : DigestKinds()) {
        EXPECT_EQ(info.tag != nullptr, info.list) << info.name;
        EXPECT_EQ(info.openssl != nullptr, info.list) << info.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Hashing an open file.

class HashFileTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(HashFileTest, ChunksGiveTheOneShotDigestFromOffsetZero)
{
    // Two full chunks and a short third, so that both the repeated full reads and the partial one
    // at the end are exercised.
    const std::string bytes = RandomBytes(2 * kHashChunkSize + 12345, 13);
    const std::string path = folder.Write("film.avi", bytes);
    Descriptor file(path);
    ASSERT_GE(file.fd, 0);
    // A read from the current position would miss the first 1000 bytes and give another digest.
    ASSERT_EQ(::lseek(file.fd, 1000, SEEK_SET), 1000);  // the descriptor's position plays no part

    for (const DigestKind kind : {DigestKind::Sha256, DigestKind::Sha1, DigestKind::Md5, DigestKind::Crc32}) {
        SCOPED_TRACE(DigestName(kind));
        Digest oneShot(kind);
        oneShot.Update(bytes.data(), bytes.size());
        std::vector<std::size_t> chunks;
        // The callback receives the number of bytes in each chunk and returns true to go on. The
        // sizes are kept so that the cuts can be checked as well as the digest.
        EXPECT_EQ(HashFile(file.fd, path, kind,
                           [&](std::size_t n) {
                               chunks.push_back(n);
                               return true;
                           }),
                  oneShot.HexFinal());
        EXPECT_EQ(chunks, (std::vector<std::size_t>{kHashChunkSize, kHashChunkSize, 12345}));
        // Moving by 0 from the current position changes nothing and returns where the descriptor
        // stands, so this shows that hashing left it at 1000 for whoever shares it.
        EXPECT_EQ(::lseek(file.fd, 0, SEEK_CUR), 1000);
    }

    Descriptor empty(folder.Write("empty", ""));
    int calls = 0;
    // The comma operator counts the call and still returns true. An empty file has no chunk, so
    // the callback must stay silent while the digest is produced all the same.
    EXPECT_EQ(HashFile(empty.fd, "empty", DigestKind::Md5, [&](std::size_t) { return ++calls, true; }),
              "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(calls, 0);
}

TEST_F(HashFileTest, ACallbackThatReturnsFalseStopsTheRun)
{
    // One byte more than a chunk, so a second call would follow if the first false were ignored.
    const std::string path = folder.Write("big", std::string(kHashChunkSize + 1, 'x'));
    Descriptor file(path);
    int calls = 0;
    EXPECT_THROW(HashFile(file.fd, path, DigestKind::Sha256, [&](std::size_t) { return ++calls, false; }), RunStopped);
    EXPECT_EQ(calls, 1);
}

TEST_F(HashFileTest, AReadErrorNamesTheFileAndTheReason)
{
    // Linux opens a folder for reading but refuses to read bytes from it, so the failure comes
    // from the read and not from the open.
    Descriptor aFolder(folder.path(), O_RDONLY | O_DIRECTORY);
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::close(pipeEnds[1]);  // a read would find the end at once: only pread's refusal fails
    // The temporary Descriptor is destroyed at the end of this statement and closes the file; what
    // stays is a number with no open file behind it.
    const int closed = Descriptor(folder.Write("closed", "abc")).fd;  // opened last: its number stays free

    const struct {
        const char* what;
        int fd;
        std::errc reason;
    } cases[] = {
        {"a folder", aFolder.fd, std::errc::is_a_directory},
        {"a closed descriptor", closed, std::errc::bad_file_descriptor},
        {"a pipe", pipeEnds[0], std::errc::invalid_seek},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The path belongs to none of these descriptors: the error must carry the name the
            // caller passed, while the reason comes from reading the descriptor.
            HashFile(c.fd, "/d/film.avi", DigestKind::Sha256);
            FAIL() << "a failed read was taken for data or the end of the file";
        } catch (const FileError& e) {
            ExpectFileError(e, FileError::Operation::Read, "/d/film.avi", c.reason);
        }
    }
    ::close(pipeEnds[0]);
}

// ---------------------------------------------------------------------------------------------
// Reading sha256sum-style lists.

struct ListCase {
    const char* name;
    const char* suffix;  // of the checksum file beside "/folder/<joinName>.001"
    std::string text;
    // Name of the joined file. The names of the first part and of the list are built from it, and
    // it is the entry looked for in the text.
    std::string joinName;
    // Accepted: the kind and digest found. Rejected: the problem and its line.
    std::optional<DigestKind> kind;
    std::string digest;
    // Read only when kind is empty, as is the line below.
    Problem problem = Problem::NoEntry;
    int line = 0;
};

// Fills the members in their declared order up to digest and leaves problem and line at their
// defaults, which an accepted row does not use. Reordering the members of ListCase would break
// this list.
ListCase Accepted(const char* name, const char* suffix, std::string text, DigestKind kind, std::string digest,
                  std::string joinName = "film.avi")
{
    return {name, suffix, std::move(text), std::move(joinName), kind, std::move(digest)};
}

// The empty kind marks the row as rejected. A line of 0 stands for a problem that belongs to no
// single line, as when no entry is found.
ListCase Rejected(const char* name, const char* suffix, std::string text, Problem problem, int line = 0,
                  std::string joinName = "film.avi")
{
    return {name, suffix, std::move(text), std::move(joinName), std::nullopt, {}, problem, line};
}

class ChecksumListTest : public ::testing::TestWithParam<ListCase> {};

// One body serves both outcomes, chosen by whether the row has a kind. FindChecksumFile gets the
// path of the first part and the name of the joined file and must find the list from these two, so
// both files are written to the same folder first.
TEST_P(ChecksumListTest, FindsTheLineOfTheJoinedFile)
{
    const ListCase& c = GetParam();
    TempFolder folder;
    const std::string firstPart = folder.Write(c.joinName + ".001", "abc");
    const std::string list = folder.Write(c.joinName + c.suffix, c.text);
    if (c.kind) {
        const auto found = FindChecksumFile(firstPart, c.joinName);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->kind, *c.kind);
        EXPECT_EQ(found->path, list);
        EXPECT_EQ(found->digest, c.digest);
        // A list holds one digest for the whole joined file; sums of single parts come from an
        // SFV.
        EXPECT_TRUE(found->parts.empty());
        return;
    }
    try {
        FindChecksumFile(firstPart, c.joinName);
        FAIL() << "accepted";
    } catch (const ChecksumFileError& e) {
        EXPECT_EQ(e.problem(), c.problem);
        EXPECT_EQ(e.path(), list);
        EXPECT_EQ(e.name(), c.joinName);
        EXPECT_EQ(e.line(), c.line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Checksum, ChecksumListTest,
    ::testing::Values(
        Accepted("text_mode", ".sha256", kSha256Abc + "  film.avi\n", DigestKind::Sha256, kSha256Abc),
        Accepted("binary_mode", ".sha256", kSha256Abc + " *film.avi\n", DigestKind::Sha256, kSha256Abc),
        Accepted("one_blank", ".sha256", kSha256Abc + " film.avi\n", DigestKind::Sha256, kSha256Abc),
        Accepted("upper_case_digits", ".sha256", Upper(kSha256Abc) + "  film.avi\n", DigestKind::Sha256, kSha256Abc),
        Accepted("crlf_and_no_last_line_end", ".sha256", "# x\r\n" + kSha256Abc + "  film.avi", DigestKind::Sha256,
                 kSha256Abc),
        Accepted("byte_order_mark_and_leading_blanks", ".sha256", "\xEF\xBB\xBF \t" + kSha256Abc + "  film.avi\n",
                 DigestKind::Sha256, kSha256Abc),
        Accepted("among_comments_blanks_and_other_files", ".sha256",
                 "# sumy\n\n \t\n" + kSha1Abc + kSha1Abc.substr(0, 24) + "  inny.avi\n" + kSha256Abc + "  film.avi\n",
                 DigestKind::Sha256, kSha256Abc),
        Accepted("the_first_of_two_lines", ".sha256",
                 kSha256Abc + "  film.avi\n" + std::string(64, '0') + "  film.avi\n", DigestKind::Sha256, kSha256Abc),
        Accepted("in_this_folder_with_a_dot", ".sha256", kSha256Abc + "  ./film.avi\n", DigestKind::Sha256, kSha256Abc),
        // A line names a file by its path from the checksum file's folder, as `sha256sum -c` run
        // there reads it: a file of the same name elsewhere is another file.
        Accepted("a_line_for_another_folder_first", ".sha256",
                 std::string(64, '0') + " */elsewhere/film.avi\n" + std::string(64, '1') + "  ../../../etc/film.avi\n" +
                     kSha256Abc + "  film.avi\n",
                 DigestKind::Sha256, kSha256Abc),
        Accepted("name_with_blanks", ".sha256", kSha256Abc + "  mój film (2).avi\n", DigestKind::Sha256, kSha256Abc,
                 "mój film (2).avi"),
        Accepted("escaped_backslash", ".sha256", "\\" + kSha256Abc + "  a\\\\b.avi\n", DigestKind::Sha256, kSha256Abc,
                 "a\\b.avi"),
        Accepted("escaped_line_feed_and_carriage_return", ".sha256", "\\" + kSha256Abc + "  a\\nb\\r.avi\n",
                 DigestKind::Sha256, kSha256Abc, "a\nb\r.avi"),
        Accepted("sha1_list", ".sha1", kSha1Abc + "  film.avi\n", DigestKind::Sha1, kSha1Abc),
        Accepted("md5_list", ".md5", kMd5Abc + " *film.avi\n", DigestKind::Md5, kMd5Abc),
        Accepted("tagged_sha256", ".sha256", "SHA256 (film.avi) = " + kSha256Abc + "\n", DigestKind::Sha256,
                 kSha256Abc),
        Accepted("tagged_sha1", ".sha1", "SHA1 (film.avi) = " + kSha1Abc + "\n", DigestKind::Sha1, kSha1Abc),
        Accepted("tagged_md5", ".md5", "MD5 (film.avi) = " + kMd5Abc + "\n", DigestKind::Md5, kMd5Abc),
        Accepted("tagged_without_blanks", ".sha256", "SHA256(film.avi)=" + kSha256Abc, DigestKind::Sha256, kSha256Abc),
        Accepted("tagged_name_with_parentheses", ".sha256", "SHA256 (film (1).avi) = " + kSha256Abc, DigestKind::Sha256,
                 kSha256Abc, "film (1).avi"),
        Accepted("tagged_escaped", ".sha256", "\\SHA256 (a\\\\b.avi) = " + kSha256Abc, DigestKind::Sha256, kSha256Abc,
                 "a\\b.avi"),
        Accepted("the_tag_names_the_kind", ".sha256", "MD5 (film.avi) = " + kMd5Abc, DigestKind::Md5, kMd5Abc),

        Rejected("empty", ".sha256", "", Problem::NoEntry),
        Rejected("commented_out", ".sha256", "# " + kSha256Abc + "  film.avi\n", Problem::NoEntry),
        Rejected("another_file", ".sha256", kSha256Abc + "  inny.avi\n", Problem::NoEntry),
        Rejected("a_part_of_it", ".sha256", kSha256Abc + "  film.avi.001\n", Problem::NoEntry),
        Rejected("in_a_subfolder", ".sha256", kSha256Abc + "  ./kopie/film.avi\n", Problem::NoEntry),
        Rejected("absolute", ".sha256", kSha256Abc + " */d/film.avi\n", Problem::NoEntry),
        Rejected("through_the_parent_folder", ".sha256", kSha256Abc + "  ../d/film.avi\n", Problem::NoEntry),
        Rejected("name_with_a_trailing_blank", ".sha256", kSha256Abc + "  film.avi \n", Problem::NoEntry),
        Rejected("no_blank_after_the_digest", ".sha256", kSha256Abc + "film.avi\n", Problem::NoEntry),
        Rejected("unknown_escape", ".sha256", "\\" + kSha256Abc + "  \\film.avi\n", Problem::NoEntry),
        Rejected("tag_of_another_kind", ".sha256", "SHA512 (film.avi) = " + kSha256Abc + kSha256Abc, Problem::NoEntry),
        Rejected("digest_too_short", ".sha256", kSha256Abc.substr(1) + "  film.avi\n", Problem::Malformed, 1),
        Rejected("digest_too_long", ".sha256", kSha256Abc + "0  film.avi\n", Problem::Malformed, 1),
        Rejected("digest_not_hexadecimal", ".sha256", "# x\n\ng" + kSha256Abc.substr(1) + "  film.avi\n",
                 Problem::Malformed, 3),
        Rejected("md5_digest_in_a_sha256_list", ".sha256", kMd5Abc + "  film.avi\n", Problem::Malformed, 1),
        Rejected("tagged_digest_of_another_length", ".sha1", "SHA1 (film.avi) = " + kSha256Abc, Problem::Malformed, 1),
        Rejected("tagged_digest_with_a_trailing_blank", ".sha256", "SHA256 (film.avi) = " + kSha256Abc + " ",
                 Problem::Malformed, 1)),
    [](const ::testing::TestParamInfo<ListCase>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------
// Reading SFV lists.

struct SfvPart {
    std::string name;  // as the SFV lists it, relative to its folder
    std::string crc;
    bool inFolder = true;  // it names a file of the SFV's folder or below
};

// An empty parts list marks a rejected row. That is unambiguous, because an accepted SFV lists at
// least the first part.
struct SfvCase {
    const char* name;
    std::string text;
    std::string firstPart;
    std::vector<SfvPart> parts;          // accepted: every part listed
    Problem problem = Problem::NoEntry;  // rejected (no parts): the problem, its name and line
    std::string problemName = {};
    int line = 0;
};

class SfvTest : public ::testing::TestWithParam<SfvCase> {};

// The SFV is found by the name of the joined file, film.avi.sfv, while the entry that must be
// present is that of the first part, whose name need not begin with film.avi.
TEST_P(SfvTest, ListsThePartsWithTheirCrc32)
{
    const SfvCase& c = GetParam();
    TempFolder folder;
    const std::string firstPart = folder.Write(c.firstPart, "abc");
    const std::string list = folder.Write("film.avi.sfv", c.text);
    if (!c.parts.empty()) {
        const auto found = FindChecksumFile(firstPart, "film.avi");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->kind, DigestKind::Crc32);
        EXPECT_EQ(found->path, list);
        // An SFV has no sum of the whole, so the digest stays empty and the parts carry the sums.
        EXPECT_EQ(found->digest, "");
        // Fatal on a difference, because the loop below indexes found->parts up to the size of the
        // row's list.
        ASSERT_EQ(found->parts.size(), c.parts.size());
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(found->parts[i].name, c.parts[i].name);
            EXPECT_EQ(found->parts[i].crc, c.parts[i].crc);
            // A name that leads out of the SFV's folder, such as /d/x.003, is still listed with
            // its sum but gets an empty path.
            EXPECT_EQ(found->parts[i].path, c.parts[i].inFolder ? folder.Path(c.parts[i].name) : std::string());
        }
        return;
    }
    try {
        FindChecksumFile(firstPart, "film.avi");
        FAIL() << "accepted";
    } catch (const ChecksumFileError& e) {
        EXPECT_EQ(e.problem(), c.problem);
        EXPECT_EQ(e.path(), list);
        EXPECT_EQ(e.name(), c.problemName);
        EXPECT_EQ(e.line(), c.line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Checksum, SfvTest,
    ::testing::Values(
        SfvCase{"comments_crlf_tabs_and_upper_case",
                "; made by hand\r\n\r\nfilm.avi.001 352441C2\r\nfilm.avi.002\t00000000\r\n",
                "film.avi.001",
                {{"film.avi.001", "352441c2"}, {"film.avi.002", "00000000"}}},
        SfvCase{"names_with_blanks_and_folders",
                "  ./mój film.avi.001   352441c2  \nkopie/mój film.avi.002 0000000a\n/d/x.003 0000000b\n",
                "mój film.avi.001",
                {{"mój film.avi.001", "352441c2"},
                 {"kopie/mój film.avi.002", "0000000a"},
                 {"/d/x.003", "0000000b", false}}},
        SfvCase{"the_first_part_in_another_folder_is_not_it",
                "../film.avi.001 352441c2\n",
                "film.avi.001",
                {},
                Problem::NoEntry,
                "film.avi.001"},
        SfvCase{"first_part_missing", "film.avi.002 352441c2\n", "film.avi.001", {}, Problem::NoEntry, "film.avi.001"},
        SfvCase{"empty", "", "film.avi.001", {}, Problem::NoEntry, "film.avi.001"},
        SfvCase{"crc_too_short", "film.avi.001 352441c\n", "film.avi.001", {}, Problem::Malformed, "film.avi.001", 1},
        SfvCase{"crc_missing", "; x\nfilm.avi.001\n", "film.avi.001", {}, Problem::Malformed, "film.avi.001", 2},
        SfvCase{"a_bad_line_elsewhere",
                "film.avi.001 352441c2\ninny.avi zzzzzzzz\n",
                "film.avi.001",
                {},
                Problem::Malformed,
                "inny.avi",
                2}),
    [](const ::testing::TestParamInfo<SfvCase>& row) { return std::string(row.param.name); });

TEST(NameInChecksumFolderTest, RelativeToTheChecksumFilesFolder)
{
    EXPECT_EQ(NameInChecksumFolder("film.avi"), "film.avi");
    EXPECT_EQ(NameInChecksumFolder("./film.avi"), "film.avi");
    // Repeated ./ prefixes go too, so names compare equal however often the writer of the list put
    // one there.
    EXPECT_EQ(NameInChecksumFolder("././film.avi"), "film.avi");
    EXPECT_EQ(NameInChecksumFolder("kopie/film.avi"), "kopie/film.avi");
    // Two dots matter as a whole path component; inside a longer name they are ordinary
    // characters.
    EXPECT_EQ(NameInChecksumFolder("a..b/..c"), "a..b/..c");
    EXPECT_EQ(NameInChecksumFolder("/d/film.avi"), std::nullopt);
    EXPECT_EQ(NameInChecksumFolder("../film.avi"), std::nullopt);
    // Refused although it looks like plain film.avi: if kopie is a symbolic link, kopie/.. is the
    // parent of the link's target and not this folder.
    EXPECT_EQ(NameInChecksumFolder("kopie/../film.avi"), std::nullopt);
    EXPECT_EQ(NameInChecksumFolder("kopie/.."), std::nullopt);
    EXPECT_EQ(NameInChecksumFolder(""), std::nullopt);
    // Once the prefix is dropped no name is left, so the answer is the same as for an empty text.
    EXPECT_EQ(NameInChecksumFolder("./"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Which checksum file serves, and the files that cannot.

class FindChecksumFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Must stay below folder: members are initialised in the order of their declaration, and this
    // one writes into folder. The file is there before each test body runs.
    const std::string firstPart = folder.Write("film.avi.001", "abc");

    // Runs the search, expects it to fail on the given checksum file and returns the problem. The
    // path is checked here as well, so a failure caused by another file does not pass for the
    // expected one.
    Problem ProblemOf(const std::string& checksumFile)
    {
        try {
            FindChecksumFile(firstPart, "film.avi");
        } catch (const ChecksumFileError& e) {
            EXPECT_EQ(e.path(), checksumFile);
            return e.problem();
        }
        // Reached when the search returned without throwing. ADD_FAILURE records the failure but
        // does not leave the function, which still has to return a value; the fatal macros cannot
        // be used here for that reason.
        ADD_FAILURE() << "no problem";
        return Problem::NoEntry;
    }
};

TEST_F(FindChecksumFileTest, Sha256ThenSha1ThenMd5ThenSfvThenNone)
{
    // The entry at index i belongs to kinds[i] below; the loop relies on both arrays being in the
    // order of the search.
    const std::string lists[] = {
        folder.Write("film.avi.sha256", kSha256Abc + "  film.avi\n"),
        folder.Write("film.avi.sha1", kSha1Abc + "  film.avi\n"),
        folder.Write("film.avi.md5", kMd5Abc + "  film.avi\n"),
        folder.Write("film.avi.sfv", "film.avi.001 " + kCrc32Abc + "\n"),
    };
    const DigestKind kinds[] = {DigestKind::Sha256, DigestKind::Sha1, DigestKind::Md5, DigestKind::Crc32};
    folder.Write("inny.avi.sha256", kSha256Abc + "  film.avi\n");  // another join's: never read
    for (int i = 0; i < 4; ++i) {
        const auto found = FindChecksumFile(firstPart, "film.avi");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->kind, kinds[i]);
        EXPECT_EQ(found->path, lists[i]);
        // Removing the file just found lets the next kind come up in the following round. After
        // four rounds inny.avi.sha256 is still there, and the search must find nothing although
        // its text names film.avi.
        fs::remove(lists[i]);
    }
    EXPECT_EQ(FindChecksumFile(firstPart, "film.avi"), std::nullopt);
    // A folder that does not exist holds no checksum file either, which is a plain "none" and not
    // an error.
    EXPECT_EQ(FindChecksumFile("/no/such/folder/film.avi.001", "film.avi"), std::nullopt);
}

TEST_F(FindChecksumFileTest, TheFirstThatExistsDecidesEvenWhenItCannotServe)
{
    // This list has no line for film.avi, while the MD5 list beside it has a good one. The search
    // still ends at the first, so the unusable list is reported and not silently replaced by
    // another kind.
    const std::string sha256 = folder.Write("film.avi.sha256", kSha256Abc + "  inny.avi\n");
    folder.Write("film.avi.md5", kMd5Abc + "  film.avi\n");
    EXPECT_EQ(ProblemOf(sha256), Problem::NoEntry);
}

TEST_F(FindChecksumFileTest, RefusesWhatIsNoRegularFileOrTooLarge)
{
    const std::string list = folder.Path("film.avi.sha256");
    // A folder can carry the name of a list too. It must be reported, not passed over as if there
    // were no list.
    fs::create_directory(list);
    EXPECT_EQ(ProblemOf(list), Problem::NotRegular);
    fs::remove(list);

    ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);  // with no writer, a blocking open would wait forever
    EXPECT_EQ(ProblemOf(list), Problem::NotRegular);
    fs::remove(list);

    const std::string line = kSha256Abc + "  film.avi\n";
    // The padding makes the size exact: the entry, the "#", the x characters and the last line
    // feed add up to line.size() + 1 + (kMaxChecksumFileSize - line.size() - 2) + 1 =
    // kMaxChecksumFileSize, which is still accepted.
    std::string largest = line + "#" + std::string(kMaxChecksumFileSize - line.size() - 2, 'x') + "\n";
    folder.Write("film.avi.sha256", largest);
    EXPECT_EQ(FindChecksumFile(firstPart, "film.avi")->digest, kSha256Abc);
    // One more line feed puts the file a single byte over the limit. The entry at its start is
    // unchanged, so the size alone causes the refusal.
    folder.Write("film.avi.sha256", largest + "\n");
    EXPECT_EQ(ProblemOf(list), Problem::TooLarge);
}

TEST_F(FindChecksumFileTest, AFileThatCannotBeOpenedGivesTheSystemsReason)
{
    const std::string list = folder.Path("film.avi.sha1");
    fs::create_symlink("film.avi.sha1", list);  // a loop: opening fails with ELOOP, even for root
    try {
        FindChecksumFile(firstPart, "film.avi");
        FAIL() << "a loop was taken for a missing file";
    } catch (const ChecksumFileError& e) {
        // Taking this failure for absence would let the search pass over a list that is there, so
        // it comes out as Unreadable, with the system's code kept and its message added to the
        // text.
        EXPECT_EQ(e.problem(), Problem::Unreadable);
        EXPECT_EQ(e.code(), std::errc::too_many_symbolic_link_levels);
        EXPECT_EQ(std::string(e.what()),
                  "Nie można odczytać pliku sum kontrolnych \"" + list + "\". " + e.code().message());
    }
}

// ---------------------------------------------------------------------------------------------
// One check of a join's bytes, fed as they pass or read back from the joined file.

struct JoinCheckCase {
    const char* name;
    DigestKind kind;
    std::vector<std::string> inputs;  // the bytes of each input joined
    std::vector<std::string> listed;  // a list: the bytes of the whole; an SFV: those of each part
    int named;                        // the file a mismatch names: -1 none, -2 the joined file, else an input
};

class JoinChecksumTest : public ::testing::TestWithParam<JoinCheckCase> {
protected:
    TempFolder folder;

    // Computes the expected sums from the bytes in the row, so the table needs no written-out
    // digests. No checksum file is created: its path serves for the text of a mismatch.
    ExpectedChecksum Expected() const
    {
        const JoinCheckCase& c = GetParam();
        ExpectedChecksum expected;
        expected.kind = c.kind;
        expected.path = folder.Path("x") + ChecksumFileSuffix(c.kind);
        Digest digest(c.kind);
        for (const std::string& bytes : c.listed) {
            digest.Update(bytes.data(), bytes.size());
            // For an SFV, HexFinal yields the sum of this part and also starts the digest again,
            // so each part stands alone. For a list nothing is finished inside the loop, and the
            // digest runs on over all the pieces. The parts share one name and path, so they can
            // be matched with the inputs only by position.
            if (c.kind == DigestKind::Crc32) expected.parts.push_back({"part", digest.HexFinal(), "part"});
        }
        if (c.kind != DigestKind::Crc32) expected.digest = digest.HexFinal();
        return expected;
    }

    // Gives the full text that a mismatch should have, or an empty one where the sums match, so
    // both halves of the test can compare against a single string.
    std::string Named(const std::vector<std::string>& inputs, const std::string& output) const
    {
        const JoinCheckCase& c = GetParam();
        if (c.named == -1) return {};
        return ChecksumMismatchText(c.kind, c.named == -2 ? output : inputs.at(static_cast<std::size_t>(c.named)),
                                    Expected().path);
    }
};

// The same bytes are checked twice, as a stream and from the file, and both ways must give the
// same text. Each way gets a fresh JoinChecksum, because the object carries the state of the bytes
// it has seen.
TEST_P(JoinChecksumTest, AStreamAndAFileReadBackGetOneVerdict)
{
    const JoinCheckCase& c = GetParam();
    std::vector<std::string> inputs;
    std::vector<std::int64_t> lengths;
    std::string joined;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        inputs.push_back(folder.Write("x." + std::to_string(i + 1), c.inputs[i]));
        // The joined file has no marks between its inputs; these lengths tell the read-back check
        // where one ends and the next begins.
        lengths.push_back(static_cast<std::int64_t>(c.inputs[i].size()));
        joined += c.inputs[i];
    }
    const std::string output = folder.Write("x", joined);

    // As a join into a stream feeds it: the bytes in pieces of any size, each input's end told.
    JoinChecksum stream(Expected());
    std::optional<ChecksumMismatch> fromStream;
    // Ends at the first mismatch, so the earliest input that differs is the one named.
    for (std::size_t i = 0; i < c.inputs.size() && !fromStream; ++i) {
        // One byte at a time puts a cut at every possible place, the hardest case for a digest
        // that must not depend on them.
        for (const char byte : c.inputs[i]) stream.Update(&byte, 1);
        // Ends one input. For an SFV this may already give a mismatch; a mismatch of a list names
        // the joined file, which becomes known to the checker only in Done.
        fromStream = stream.InputDone(i, inputs[i]);
    }
    if (!fromStream) fromStream = stream.Done(output);
    // An empty string stands for "no mismatch" on both sides of the comparison.
    EXPECT_EQ(fromStream ? std::string(fromStream->what()) : "", Named(inputs, output)) << "fed as a stream";

    // As a join into a file reads its output back.
    JoinChecksum file(Expected());
    Descriptor fd(output);
    ASSERT_GE(fd.fd, 0);
    const std::optional<ChecksumMismatch> fromFile = CheckJoinedFile(file, fd.fd, output, inputs, lengths);
    EXPECT_EQ(fromFile ? std::string(fromFile->what()) : "", Named(inputs, output)) << "read back from the file";
}

// "abc" + "d" and "ab" + "cd" both join to "abcd". A list sees the whole and accepts it; an SFV
// compares the sum of "abc" with that of "ab" and names input 0. With "cX" and "eY" both wrong,
// input 1 is named, being the first that differs. An empty input still takes its place among the
// parts, with the sum of no bytes.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, JoinChecksumTest,
    ::testing::Values(JoinCheckCase{"ListMatches", DigestKind::Sha256, {"ab", "cd"}, {"abcd"}, -1},
                      JoinCheckCase{"ListDiffersNamesTheJoinedFile", DigestKind::Md5, {"ab", "cX"}, {"abcd"}, -2},
                      JoinCheckCase{"ListChecksTheWholeOnly", DigestKind::Sha1, {"abc", "d"}, {"abcd"}, -1},
                      JoinCheckCase{"SfvMatches", DigestKind::Crc32, {"ab", "cd", "ef"}, {"ab", "cd", "ef"}, -1},
                      JoinCheckCase{
                          "SfvNamesThePartThatDiffers", DigestKind::Crc32, {"ab", "cX", "eY"}, {"ab", "cd", "ef"}, 1},
                      JoinCheckCase{"SfvChecksEachPartsBytes", DigestKind::Crc32, {"abc", "d"}, {"ab", "cd"}, 0},
                      JoinCheckCase{"EmptyInputs", DigestKind::Crc32, {"", "ab"}, {"", "ab"}, -1}),
    [](const ::testing::TestParamInfo<JoinCheckCase>& row) { return row.param.name; });

// ---------------------------------------------------------------------------------------------
// The texts shown by the window and the command line.

TEST(ChecksumTextTest, ProblemsMatchesAndMismatches)
{
    const std::string p = "/d/film.avi.sha256";
    EXPECT_EQ(std::string(ChecksumFileError(Problem::NotRegular, p).what()),
              "Plik sum kontrolnych \"/d/film.avi.sha256\" nie jest zwykłym plikiem.");
    // The limit goes through FormatSize on this side too, so the expectation follows the current
    // separator and unit names.
    EXPECT_EQ(
        std::string(ChecksumFileError(Problem::TooLarge, p).what()),
        "Plik sum kontrolnych \"/d/film.avi.sha256\" jest za duży (ponad " + FormatSize(kMaxChecksumFileSize) + ").");
    EXPECT_EQ(std::string(ChecksumFileError(Problem::NoEntry, p, "film.avi").what()),
              "Plik sum kontrolnych \"/d/film.avi.sha256\" nie zawiera sumy pliku \"film.avi\".");
    // Of the problems checked here, Malformed is the one whose text shows the kind and the line;
    // the NoEntry text below leaves out the kind it is given.
    EXPECT_EQ(
        std::string(ChecksumFileError(Problem::Malformed, p, "film.avi", DigestKind::Sha256, 3).what()),
        "Plik sum kontrolnych \"/d/film.avi.sha256\" zawiera w wierszu 3 błędną sumę SHA-256 pliku \"film.avi\".");
    EXPECT_EQ(
        std::string(ChecksumFileError(Problem::NoEntry, "/d/film.avi.sfv", "film.avi.004", DigestKind::Crc32).what()),
        "Plik sum kontrolnych \"/d/film.avi.sfv\" nie zawiera sumy pliku \"film.avi.004\".");

    EXPECT_EQ(ChecksumMatchText(DigestKind::Sha256), "Suma kontrolna SHA-256 zgodna.");
    EXPECT_EQ(ChecksumMatchText(DigestKind::Sha1), "Suma kontrolna SHA-1 zgodna.");
    EXPECT_EQ(ChecksumMatchText(DigestKind::Md5), "Suma kontrolna MD5 zgodna.");
    // Plural, because an SFV carries a sum for each part and not one for the whole.
    EXPECT_EQ(ChecksumMatchText(DigestKind::Crc32), "Sumy kontrolne CRC32 zgodne.");
    EXPECT_EQ(ChecksumMismatchText(DigestKind::Sha256, "/d/film.avi", p),
              "Suma kontrolna SHA-256 pliku \"/d/film.avi\" nie zgadza się z plikiem \"/d/film.avi.sha256\".");
    EXPECT_EQ(std::string(ChecksumMismatch(DigestKind::Crc32, "/d/film.avi.002", "/d/film.avi.sfv").what()),
              "Suma kontrolna CRC32 pliku \"/d/film.avi.002\" nie zgadza się z plikiem \"/d/film.avi.sfv\".");
}

// ---------------------------------------------------------------------------------------------
// Writing the line that sha256sum -c reads.

struct LineCase {
    const char* name;
    std::string fileName;
    std::string line;
};

class ChecksumLineTest : public ::testing::TestWithParam<LineCase> {};

// Compares the line with its exact text, then puts that text into a file for FindChecksumFile to
// parse, so the writer and the reader must agree on the escapes.
TEST_P(ChecksumLineTest, WritesAsCoreutilsAndReadsBack)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(ChecksumLine(kSha256Abc, c.fileName), c.line);

    TempFolder folder;
    const std::string firstPart = folder.Write(c.fileName + ".001", "abc");
    folder.Write(c.fileName + ".sha256", c.line);
    const auto found = FindChecksumFile(firstPart, c.fileName);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->digest, kSha256Abc);
}

// A backslash, line feed or carriage return in the name is escaped, and the line then starts with
// a backslash to say so. Without the escape a line feed would cut the entry in two. The name
// "dwa", line feed, "wiersze.avi" is written with a backslash and an n in the middle. An asterisk
// inside a name is not special and stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Checksum, ChecksumLineTest,
    ::testing::Values(LineCase{"plain", "film.avi", kSha256Abc + "  film.avi\n"},
                      LineCase{"blanks_and_letters", "mój film *1*.avi", kSha256Abc + "  mój film *1*.avi\n"},
                      LineCase{"backslash", "kopia\\zapasowa.avi", "\\" + kSha256Abc + "  kopia\\\\zapasowa.avi\n"},
                      LineCase{"line_feed", "dwa\nwiersze.avi", "\\" + kSha256Abc + "  dwa\\nwiersze.avi\n"},
                      LineCase{"carriage_return", "a\rb.avi", "\\" + kSha256Abc + "  a\\rb.avi\n"}),
    [](const ::testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

// Puts the written lines before the real tool, so that the format is not judged by this library's
// own parser alone.
TEST(Sha256sumTest, ChecksWhatChecksumLineWrites)
{
    TempFolder folder;
    // The version call is a probe: where the tool is absent, the test is skipped and does not
    // fail.
    if (RunProgram({"sha256sum", "--version"}).status != 0) GTEST_SKIP() << "sha256sum is not installed";
    for (const std::string name : {"film.avi", "mój film z blankiem.avi", "kopia\\zapasowa.avi", "dwa\nwiersze.avi"}) {
        SCOPED_TRACE(name);
        const std::string file = folder.Write(name, "zawartość " + name);
        Descriptor joined(file);
        // The list takes its name from the file, so it may itself hold blanks, a backslash or a
        // line feed. RunProgram gets it as one separate argument.
        folder.Write(name + ".sha256", ChecksumLine(HashFile(joined.fd, file, DigestKind::Sha256), name));
        // Run from the folder, because the line gives the bare file name and sha256sum looks for
        // it in the current folder. With --strict a badly formed line fails the check, where
        // otherwise it would bring only a warning.
        EXPECT_EQ(RunProgram({"sha256sum", "-c", "--strict", name + ".sha256"}, folder.path()).status, 0);
        // The file changes and the list stays, so a status of 1 shows that the tool did compare
        // the contents and that the 0 above meant a match.
        folder.Write(name, "zawartość " + name + "!");
        EXPECT_EQ(RunProgram({"sha256sum", "-c", "--strict", name + ".sha256"}, folder.path()).status, 1)
            << "a changed file must fail";
    }
}

}  // namespace
}  // namespace fragmetto
