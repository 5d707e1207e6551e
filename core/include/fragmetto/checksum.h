// Checksums of files: the digests that verify a join (SHA-256, SHA-1 and MD5 through OpenSSL,
// CRC32 through zlib), the checksum files that travel with a series (`sha256sum`, `sha1sum` and
// `md5sum` lists, their BSD tagged form, SFV), and the line that `sha256sum -c` reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fragmetto/bytesize.h"
#include "fragmetto/errors.h"
#include "fragmetto/system.h"

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX
struct evp_md_st;      // OpenSSL's EVP_MD

namespace fragmetto {

enum class DigestKind { Sha256, Sha1, Md5, Crc32 };

// What the program knows of a kind of digest: one row of DigestKinds.
struct DigestKindInfo {
    DigestKind kind;
    const char* name;       // as the program shows it: "SHA-256"
    const char* suffix;     // the extension of its checksum file, dot included: ".sha256"
    const char* tag;        // its name in a tagged line (`SHA256 (NAME) = HEX`); nullptr for CRC32
    std::size_t hexLength;  // the digest's length in hexadecimal digits: 64
    bool list;              // its checksum file is a `sha256sum`-style list (else an SFV)
    const char* openssl;    // OpenSSL's function that names its hash; nullptr for CRC32 (zlib)
};

// Every kind the program reads and writes, in the order a series' checksum file is looked for:
// SHA-256, SHA-1, MD5 (each a `sha256sum`-style list), CRC32 (an SFV, the only list of CRC32 sums
// the program reads).
std::span<const DigestKindInfo> DigestKinds();

// The kind's own row of DigestKinds.
const DigestKindInfo& InfoOf(DigestKind kind);

// The kind's name as the program shows it: "SHA-256", "SHA-1", "MD5", "CRC32".
const char* DigestName(DigestKind kind);

// The length of the kind's digest in hexadecimal digits: 64, 40, 32, 8.
std::size_t DigestHexLength(DigestKind kind);

// The extension of the kind's checksum file, dot included: ".sha256", ".sha1", ".md5", and ".sfv"
// for CRC32 (the only list of CRC32 sums the program reads).
const char* ChecksumFileSuffix(DigestKind kind);

// A digest being computed over bytes handed in any number of pieces: the result depends only on
// the bytes and their order, never on how they were cut.
class Digest {
public:
    explicit Digest(DigestKind kind);
    ~Digest();
    Digest(Digest&&) noexcept;
    Digest& operator=(Digest&&) noexcept;

    void Update(const void* data, std::size_t size);
    // The digest of every byte handed in so far, in lower-case hexadecimal (DigestHexLength
    // digits); afterwards the digest starts again from no bytes.
    std::string HexFinal();

    DigestKind kind() const noexcept { return kind_; }

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const noexcept;
    };
    void Start();

    DigestKind kind_;
    std::unique_ptr<evp_md_ctx_st, ContextFree> context_;  // SHA-256, SHA-1, MD5
    const evp_md_st* hash_ = nullptr;                      // the hash the context computes
    unsigned long crc_ = 0;                                // CRC32
};

// Files are hashed a chunk (kChunkSize) at a time: each is one pread, large enough that the system
// calls cost nothing beside the hashing, and small enough that the callback (a progress display, a
// stop button) is reached every few milliseconds even for the slowest digest (MD5).
inline constexpr std::size_t kHashChunkSize = kChunkSize;

// Called after each chunk with the number of bytes just hashed; false stops the run.
using ChunkCallback = std::function<bool(std::size_t bytes)>;

// Hands every byte of the open file `fd` to `digest`, from offset 0 to the end of the file as
// found by reading; the descriptor's own position is neither used nor moved. `afterChunk` (when
// given) is called after each chunk; when it returns false, RunStopped is thrown. A read error
// throws FileError(Operation::Read) naming `path`.
void HashInto(Digest& digest, int fd, const std::string& path, const ChunkCallback& afterChunk = {});

// The digest of the open file `fd` as HashInto computes it, in lower-case hexadecimal.
std::string HashFile(int fd, const std::string& path, DigestKind kind, const ChunkCallback& afterChunk = {});

// The digests of the open file `fd` and of the consecutive byte ranges of it that `lengths` gives
// from offset 0 (the parts of a split), all computed in one read of the file as HashInto reads
// it: `whole` covers the file to its end, `ranges[i]` the i-th range (fewer bytes where the file
// ends first). Stops and errors as HashInto.
struct RangeDigests {
    std::string whole;
    std::vector<std::string> ranges;
};
RangeDigests HashFileAndRanges(int fd, const std::string& path, DigestKind kind,
                               const std::vector<std::int64_t>& lengths, const ChunkCallback& afterChunk = {});

// A checksum file larger than this is refused: real lists hold a line per file, a few kilobytes.
inline constexpr ByteCount kMaxChecksumFileSize = ByteCount{16} << 20;

// The name in a line of a checksum file as a path relative to the checksum file's folder, the way
// `sha256sum -c` run in that folder reads it: "./" at its start dropped. None for an absolute
// name or one that leaves the folder (".." among its parts): such a line names no file beside it.
std::optional<std::string> NameInChecksumFolder(std::string_view name);

// What a checksum file expects of a join.
struct ExpectedChecksum {
    struct Part {
        std::string name;  // a part's name as listed, relative to the checksum file's folder
        std::string crc;   // its CRC32, lower-case hexadecimal
        std::string path;  // the file it names (the folder + name); empty when it names none there
    };

    DigestKind kind = DigestKind::Sha256;
    std::string path;         // the checksum file
    std::string digest;       // SHA-256, SHA-1, MD5: the joined file's digest, lower-case hexadecimal
    std::vector<Part> parts;  // CRC32 (SFV): every part it lists, in its order
};

// A checksum file that exists but cannot serve: its text names the checksum file, e.g.
// `Plik sum kontrolnych "/d/film.avi.sha256" nie zawiera sumy pliku "film.avi".`
class ChecksumFileError : public Refusal {
public:
    enum class Problem {
        Unreadable,  // cannot be opened or read: code() holds the system's reason
        NotRegular,  // a folder, a device, a pipe...
        TooLarge,    // above kMaxChecksumFileSize
        NoEntry,     // no line for name()
        Malformed,   // the line for name() (line() counts from 1) holds no valid digest
    };
    ChecksumFileError(Problem problem, const std::string& path, const std::string& name = {},
                      DigestKind kind = DigestKind::Sha256, int line = 0, std::error_code code = {});

    Problem problem() const noexcept { return problem_; }
    const std::string& path() const noexcept { return path_; }
    const std::string& name() const noexcept { return name_; }
    int line() const noexcept { return line_; }
    const std::error_code& code() const noexcept { return code_; }

private:
    Problem problem_;
    std::string path_;
    std::string name_;
    int line_;
    std::error_code code_;
};

// Looks beside `firstPart` (the path of a series' first part) for the checksum file of the join
// whose output the program names `joinName` (file name only, e.g. "film.avi" for
// "/d/film.avi.001"), in this order: joinName + ".sha256", ".sha1", ".md5", ".sfv". The first that
// exists decides; none when none exists. Throws ChecksumFileError when it cannot serve.
//   - ".sha256", ".sha1", ".md5": the output of sha256sum, sha1sum, md5sum (`HEX  NAME`,
//     `HEX *NAME`, `HEX NAME`, the escaped form with a leading backslash) or their --tag form
//     (`SHA256 (NAME) = HEX`; a tag names the kind: SHA256, SHA1 or MD5). The first line whose
//     name is `joinName` in the checksum file's folder (NameInChecksumFolder) gives `digest`;
//     upper-case digits are accepted.
//   - ".sfv": `NAME CRC32` per line, the CRC32 being the last field; the name may hold blanks and
//     is read relative to the SFV's folder. Every line must hold a valid CRC32, and the first part
//     must be listed.
// Blank lines are skipped, and lines starting with "#" (";" in SFV); CRLF line ends and a leading
// UTF-8 byte order mark are accepted. The file is opened without blocking (a pipe is refused
// rather than waited for) and read only when it is a regular file of at most
// kMaxChecksumFileSize bytes.
std::optional<ExpectedChecksum> FindChecksumFile(const std::string& firstPart, const std::string& joinName);

// The line of a `sha256sum` (`sha1sum`, `md5sum`) list for `fileName` with the digest `hex`:
// `HEX  NAME` and a line feed. A name holding a backslash, a line feed or a carriage return is
// written as coreutils writes it: the line starts with a backslash and those three become "\\",
// "\n", "\r". `sha256sum -c` run in the file's folder checks the file.
std::string ChecksumLine(std::string_view hex, std::string_view fileName);

// The text of the checksum file a split writes: the line of the joined file `joinedName` with the
// digest `wholeHex`, then one line for each part (`joinedName` + ".001", ".002", ... with the
// digests of `partHexes`, in order), each as ChecksumLine writes it. `sha256sum -c
// --ignore-missing` run in the parts' folder checks the parts that are there and the joined file
// when it is there; a join reads the line of the joined file, `fragmetto-cli verify` the lines of
// the parts.
std::string SeriesChecksumText(std::string_view wholeHex, std::string_view joinedName,
                               const std::vector<std::string>& partHexes);

// One line of a checksum file, as the program reads it to check a file it names.
struct ChecksumEntry {
    std::string name;    // the file named, relative to the checksum file's folder (or as written
                         // when it names no file there)
    std::string path;    // the checksum file's folder + name; empty when it names no file there
    DigestKind kind;     // the kind of its digest (a tagged line names its own)
    std::string digest;  // lower-case hexadecimal; empty when the line holds no valid digest
    int line = 0;        // its line number, from 1 (an SFV: its place among the lines of files)
};

// Every line that names a file in the checksum file at `path` of `fileKind` (the kind its suffix
// gives: a `sha256sum`-style list, or an SFV for CRC32), read by FindChecksumFile's rules; none
// when the file does not exist. Throws ChecksumFileError when it exists but cannot be read
// (Unreadable, NotRegular, TooLarge), or, for an SFV, when a line holds no valid CRC32 (Malformed).
std::optional<std::vector<ChecksumEntry>> ReadChecksumEntries(const std::string& path, DigestKind fileKind);

// The completion line of a verified join: "Suma kontrolna SHA-256 zgodna."; for CRC32 (an SFV,
// one sum per part) "Sumy kontrolne CRC32 zgodne.".
std::string ChecksumMatchText(DigestKind kind);

// The error of a file whose digest differs from its checksum file's, e.g.
// `Suma kontrolna SHA-256 pliku "/d/film.avi" nie zgadza się z plikiem "/d/film.avi.sha256".`
// `file` is the joined file, or for an SFV the part that differs.
std::string ChecksumMismatchText(DigestKind kind, const std::string& file, const std::string& checksumFile);

// A file whose digest differs from its checksum file's, with ChecksumMismatchText as its text. A
// join that meets it puts nothing in place: it is shown like a refusal, with the caption "Błąd".
class ChecksumMismatch : public Refusal {
public:
    ChecksumMismatch(DigestKind kind, const std::string& file, const std::string& checksumFile);
};

// The check of a join's bytes against what its checksum file expects, whoever has the bytes: a
// join into a stream feeds them as they pass, a join into a file as it reads its output back
// (CheckJoinedFile). A list (`sha256sum`, ...) checks the digest of every byte fed; an SFV the
// CRC32 of each input, the inputs being the parts it lists, in its order.
class JoinChecksum {
public:
    explicit JoinChecksum(ExpectedChecksum expected);

    const ExpectedChecksum& expected() const noexcept { return expected_; }
    // True for an SFV: each input is checked when it ends (InputDone).
    bool PerInput() const noexcept { return !InfoOf(expected_.kind).list; }

    void Update(const void* bytes, std::size_t size);
    // Input `index` (the file `input`) has been fed whole: for an SFV, the mismatch that names it
    // when its CRC32 differs from its line; none otherwise.
    std::optional<ChecksumMismatch> InputDone(std::size_t index, const std::string& input);
    // Every byte has been fed: for a list, the mismatch that names the joined file `output` when
    // its digest differs; none otherwise (an SFV's inputs have been checked one by one).
    std::optional<ChecksumMismatch> Done(const std::string& output);

private:
    ExpectedChecksum expected_;
    Digest digest_;
};

// Reads the joined file open as `fd` (named `path`) back from its start into `check`: the whole
// file a chunk at a time, or for an SFV each input's range in turn (`lengths`: the bytes each of
// `inputs` gave), stopping at the first input that differs. `afterChunk` as for HashInto; a read
// error throws FileError naming `path`. The first mismatch, or none.
std::optional<ChecksumMismatch> CheckJoinedFile(JoinChecksum& check, int fd, const std::string& path,
                                                const std::vector<std::string>& inputs,
                                                const std::vector<std::int64_t>& lengths,
                                                const ChunkCallback& afterChunk = {});

}  // namespace fragmetto
