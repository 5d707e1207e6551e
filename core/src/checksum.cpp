/*
 * Computes digests, reads and writes checksum files, and compares joined data with what such a
 * file expects. FindChecksumFile turns the first checksum file it finds into an ExpectedChecksum,
 * which JoinChecksum holds while bytes are fed to its Digest. A list such as .sha256 gives one
 * digest for the whole output, compared in Done; an SFV gives a CRC32 per part, compared in
 * InputDone. Digest hides whether OpenSSL or the CRC32 routine does the work, and starts afresh
 * after HexFinal, so one object can serve several ranges. Calculated and stored digests are
 * lower-case hex, so they compare as plain strings.
 */
#include "fragmetto/checksum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <new>

#include "fragmetto/crc32.h"
#include "fragmetto/file.h"
#include "fragmetto/messages.h"
#include "fragmetto/partnames.h"
#include "fragmetto/system.h"
#include "libcrypto.h"

namespace fragmetto {
namespace {

// In the enumeration's order, which InfoOf relies on.
const DigestKindInfo kDigestKinds[] = {
    {DigestKind::Sha256, "SHA-256", ".sha256", "SHA256", 64, true, "EVP_sha256"},
    {DigestKind::Sha1, "SHA-1", ".sha1", "SHA1", 40, true, "EVP_sha1"},
    {DigestKind::Md5, "MD5", ".md5", "MD5", 32, true, "EVP_md5"},
    {DigestKind::Crc32, "CRC32", ".sfv", nullptr, 8, false, nullptr},
};

// OpenSSL failed (a digest withdrawn by the system's crypto policy, memory): the kind and
// OpenSSL's own reason.
[[noreturn]] void ThrowDigestFailure(DigestKind kind)
{
    std::string text = Text(Message::DigestFailed, {DigestName(kind)});
    const libcrypto::Functions& crypto = libcrypto::Get();
    // A result of zero means that OpenSSL queued no reason; the message then names just the
    // digest.
    if (const unsigned long error = crypto.ERR_get_error()) {
        char reason[256];
        crypto.ERR_error_string_n(error, reason, sizeof reason);
        text += ' ';
        text += reason;
    }
    // Drops whatever else is queued, so that a later failure on this thread does not report a
    // reason left over from this one.
    crypto.ERR_clear_error();
    throw Refusal(text);
}

void AppendHex(std::string& to, const unsigned char* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
        // The high half of the byte comes first: 0x1F becomes "1f".
        to += kDigits[bytes[i] >> 4];
        to += kDigits[bytes[i] & 0x0F];
    }
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// `text` lower-cased when it is a digest of `kind` (exactly DigestHexLength hexadecimal digits).
std::optional<std::string> ValidDigest(std::string_view text, DigestKind kind)
{
    if (text.size() != DigestHexLength(kind) || !std::all_of(text.begin(), text.end(), IsHexDigit)) return std::nullopt;
    // Lower case matches what HexFinal produces, so a file with upper-case digits still compares
    // equal.
    return AsciiLowerCase(text);
}

// The text of the checksum file at `path`; none when it does not exist. Opened without blocking
// and read only when it is a regular file within the size cap; a file that grows past the cap
// while being read is refused as well.
std::optional<std::string> ReadChecksumText(const std::string& path)
{
    using Problem = ChecksumFileError::Problem;
    try {
        return ReadSmallFile(path, static_cast<std::size_t>(kMaxChecksumFileSize));
    } catch (const FileError& error) {
        if (error.code() == std::errc::file_too_large) throw ChecksumFileError(Problem::TooLarge, path);
        if (error.code() == std::errc::is_a_directory) throw ChecksumFileError(Problem::NotRegular, path);
        throw ChecksumFileError(Problem::Unreadable, path, {}, DigestKind::Sha256, 0, error.code());
    } catch (const Refusal&) {
        throw ChecksumFileError(Problem::NotRegular, path);
    }
}

// Calls `visit(line, number)` for every line of `text` (numbered from 1), without its line end
// (LF or CRLF) and without a leading UTF-8 byte order mark; `visit` returns false to stop.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit)
{
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line feed: find then gives npos and the rest of the text is
        // consumed. A text that does end in a line feed yields no extra empty line after it.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!visit(line, ++number)) return;
    }
}

bool IsBlankLine(std::string_view line)
{
    // An empty line counts as blank too. SfvParts relies on this when it calls front() and back()
    // on the lines that are left.
    return std::all_of(line.begin(), line.end(), IsBlank);
}

// A file name of an escaped line as coreutils writes it: "\\", "\n" and "\r" stand for a
// backslash, a line feed and a carriage return; any other backslash makes the line invalid.
std::optional<std::string> Unescape(std::string_view name)
{
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            plain += name[i];
            continue;
        }
        // A backslash at the very end has nothing to escape, so the name is invalid.
        if (++i == name.size()) return std::nullopt;
        switch (name[i]) {
        case '\\':
            plain += '\\';
            break;
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return plain;
}

// One line of a sha256sum-style list, read as coreutils reads it; the digest is not checked yet.
struct DigestLine {
    DigestKind kind;
    std::string digest;
    std::string name;
};

// Splits a line into digest and name, trying the tagged form first and then the plain one. A
// tagged line carries its own kind, while a plain one takes fileKind, the kind of the list it
// stands in. No value means that the line has neither shape.
std::optional<DigestLine> ReadDigestLine(std::string_view line, DigestKind fileKind)
{
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    // A leading backslash says that the name is escaped. It has to be removed before the forms are
    // tried, or it would be taken as part of the tag or digest.
    const bool escaped = line.starts_with('\\');
    if (escaped) line.remove_prefix(1);
    auto name = [escaped](std::string_view raw) -> std::optional<std::string> {
        if (raw.empty()) return std::nullopt;
        return escaped ? Unescape(raw) : std::optional<std::string>(raw);
    };

    // The tagged form: `SHA256 (NAME) = HEX`, the name ending at the line's last ")".
    for (const DigestKindInfo& info : DigestKinds()) {
        // CRC32 has no tag, and a string_view must not be built from a null pointer.
        if (info.tag == nullptr) continue;
        const std::string_view tag = info.tag;
        const DigestKind kind = info.kind;
        if (!line.starts_with(tag)) continue;
        std::string_view rest = line.substr(tag.size());
        if (rest.starts_with(' ')) rest.remove_prefix(1);
        // Once a tag matches, the plain form is not tried: the tags start with S or M, which are
        // not hexadecimal digits, so such a line could not hold a valid plain digest.
        if (!rest.starts_with('(')) return std::nullopt;
        rest.remove_prefix(1);
        // Searching from the end lets the name contain brackets: "SHA1 (a (1).txt) = ..." gives "a
        // (1).txt".
        const std::size_t close = rest.rfind(')');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view after = rest.substr(close + 1);
        while (!after.empty() && IsBlank(after.front())) after.remove_prefix(1);
        if (!after.starts_with('=')) return std::nullopt;
        after.remove_prefix(1);
        while (!after.empty() && IsBlank(after.front())) after.remove_prefix(1);
        auto tagged = name(rest.substr(0, close));
        if (!tagged) return std::nullopt;
        return DigestLine{kind, std::string(after), std::move(*tagged)};
    }

    // `HEX  NAME` (text), `HEX *NAME` (binary) or `HEX NAME` (the reversed BSD form).
    std::size_t i = 0;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i == line.size()) return std::nullopt;
    // The increment steps over the first blank, so i now points at the mode character or at the
    // name itself.
    const std::string_view digest = line.substr(0, i++);
    // The second character is skipped as a mode mark only if something remains after it. "HEX  a"
    // and "HEX *a" both give "a", while in "HEX *" the star itself is the name.
    if (line.size() - i > 1 && (line[i] == ' ' || line[i] == '*')) ++i;
    auto plain = name(line.substr(i));
    if (!plain) return std::nullopt;
    return DigestLine{fileKind, std::string(digest), std::move(*plain)};
}

ExpectedChecksum ReadDigestList(std::string_view text, DigestKind fileKind, const std::string& path,
                                const std::string& joinName)
{
    std::optional<ExpectedChecksum> found;
    ForEachLine(text, [&](std::string_view line, int number) {
        if (IsBlankLine(line) || line.starts_with('#')) return true;
        const auto read = ReadDigestLine(line, fileKind);
        // A name that leads out of the folder has no value here and so differs from joinName; such
        // lines are passed over like those for other files.
        if (!read || NameInChecksumFolder(read->name) != joinName) return true;
        const auto digest = ValidDigest(read->digest, read->kind);
        // A bad digest matters just for the wanted file. It throws at once, so a later valid line
        // for the same name does not replace it.
        if (!digest) throw ChecksumFileError(ChecksumFileError::Problem::Malformed, path, joinName, read->kind, number);
        found = ExpectedChecksum{read->kind, path, *digest, {}};
        return false;
    });
    if (!found) throw ChecksumFileError(ChecksumFileError::Problem::NoEntry, path, joinName, fileKind);
    return std::move(*found);
}

// Every line of a sha256sum-style list that names a file, with its digest when that is valid.
std::vector<ChecksumEntry> DigestListEntries(std::string_view text, DigestKind fileKind, const std::string& path)
{
    std::vector<ChecksumEntry> entries;
    const std::string folder = ExtractFilePath(path);
    ForEachLine(text, [&](std::string_view line, int number) {
        if (IsBlankLine(line) || line.starts_with('#')) return true;
        const auto read = ReadDigestLine(line, fileKind);
        if (!read) return true;
        const std::optional<std::string> inFolder = NameInChecksumFolder(read->name);
        // Unlike ReadDigestList, this keeps lines with problems: a name outside the folder gets an
        // empty path, and an invalid digest becomes an empty string, for the caller to judge.
        entries.push_back({inFolder ? *inFolder : read->name, inFolder ? folder + *inFolder : std::string(), read->kind,
                           ValidDigest(read->digest, read->kind).value_or(std::string()), number});
        return true;
    });
    return entries;
}

// Every line of an SFV; a line without a valid CRC32 throws Malformed.
std::vector<ExpectedChecksum::Part> SfvParts(std::string_view text, const std::string& path)
{
    std::vector<ExpectedChecksum::Part> parts;
    const std::string folder = ExtractFilePath(path);
    ForEachLine(text, [&](std::string_view line, int number) {
        if (IsBlankLine(line) || line.starts_with(';')) return true;
        while (IsBlank(line.back())) line.remove_suffix(1);
        while (IsBlank(line.front())) line.remove_prefix(1);
        std::string_view name = line;
        std::string_view crc;
        // The CRC is what follows the last blank, so names may contain blanks themselves. In "my
        // file.bin 89ABCDEF" that blank is at index 11: rend - last is 12, less 1. Without a
        // blank, crc stays empty and the line is refused as malformed.
        const auto last = std::find_if(line.rbegin(), line.rend(), IsBlank);
        if (last != line.rend()) {
            const std::size_t blank = static_cast<std::size_t>(line.rend() - last) - 1;
            crc = line.substr(blank + 1);
            name = line.substr(0, blank);
            while (IsBlank(name.back())) name.remove_suffix(1);
        }
        const std::optional<std::string> inFolder = NameInChecksumFolder(name);
        const std::string shown = inFolder ? *inFolder : std::string(name);
        const auto valid = ValidDigest(crc, DigestKind::Crc32);
        if (!valid)
            throw ChecksumFileError(ChecksumFileError::Problem::Malformed, path, shown, DigestKind::Crc32, number);
        parts.push_back({shown, *valid, inFolder ? folder + *inFolder : std::string()});
        return true;
    });
    return parts;
}

ExpectedChecksum ReadSfv(std::string_view text, const std::string& path, const std::string& firstPartName)
{
    ExpectedChecksum expected{DigestKind::Crc32, path, {}, SfvParts(text, path)};
    // The part must be listed under a name inside the folder. An entry whose path is empty does
    // not count, even if its shown name is the same.
    const bool firstListed = std::any_of(
        expected.parts.begin(), expected.parts.end(),
        [&](const ExpectedChecksum::Part& part) { return !part.path.empty() && part.name == firstPartName; });
    if (!firstListed)
        throw ChecksumFileError(ChecksumFileError::Problem::NoEntry, path, firstPartName, DigestKind::Crc32);
    return expected;
}

std::string DescribeProblem(ChecksumFileError::Problem problem, const std::string& path, const std::string& name,
                            DigestKind kind, int line, std::error_code code)
{
    using Problem = ChecksumFileError::Problem;
    switch (problem) {
    case Problem::Unreadable:
        return Text(Message::ChecksumUnreadable, {path, SystemReason(code)});
    case Problem::NotRegular:
        return Text(Message::ChecksumNotRegular, {path});
    case Problem::TooLarge:
        return Text(Message::ChecksumTooLarge, {path, FormatSize(kMaxChecksumFileSize)});
    case Problem::NoEntry:
        return Text(Message::ChecksumNoEntry, {path, name});
    case Problem::Malformed:
        return Text(Message::ChecksumMalformed, {path, std::to_string(line), DigestName(kind), name});
    }
    // Reached just for a value outside the enumeration; the switch has no default.
    return {};
}

}  // namespace

std::span<const DigestKindInfo> DigestKinds()
{
    return kDigestKinds;
}

const DigestKindInfo& InfoOf(DigestKind kind)
{
    // Uses the enumerator's value as the index, so a new kind needs a table entry at the matching
    // position.
    return kDigestKinds[static_cast<std::size_t>(kind)];
}

const char* DigestName(DigestKind kind)
{
    return InfoOf(kind).name;
}

std::size_t DigestHexLength(DigestKind kind)
{
    return InfoOf(kind).hexLength;
}

const char* ChecksumFileSuffix(DigestKind kind)
{
    return InfoOf(kind).suffix;
}

void Digest::ContextFree::operator()(evp_md_ctx_st* context) const noexcept
{
    libcrypto::Get().MD_CTX_free(context);
}

// From here on, context_ decides how the digest works: set means OpenSSL, null means CRC32. Start,
// Update and HexFinal branch on it, not on kind_.
Digest::Digest(DigestKind kind) : kind_(kind)
{
    // A kind that OpenSSL computes has a context; CRC32 (zlib) has none.
    if (InfoOf(kind_).openssl != nullptr) {
        context_.reset(libcrypto::Get().MD_CTX_new());
        if (!context_) throw std::bad_alloc();
        hash_ = libcrypto::Hash(InfoOf(kind_).openssl);
    }
    Start();
}

Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

// Puts the digest back to the state before its first byte. OpenSSL allows an existing context to
// be initialised again, so the same one is kept for each new digest.
void Digest::Start()
{
    if (!context_) {
        crc_ = 0;
    } else if (libcrypto::Get().DigestInit_ex(context_.get(), hash_, nullptr) != 1) {
        ThrowDigestFailure(kind_);
    }
}

void Digest::Update(const void* data, std::size_t size)
{
    if (context_) {
        if (libcrypto::Get().DigestUpdate(context_.get(), data, size) != 1) ThrowDigestFailure(kind_);
        return;
    }
    crc_ = Crc32(static_cast<std::uint32_t>(crc_), data, size);
}

std::string Digest::HexFinal()
{
    std::string hex;
    if (!context_) {
        // The highest byte goes first and leading zeros are kept, so the text has the eight digits
        // ValidDigest asks for: 0x0A1B2C3D becomes "0a1b2c3d".
        const unsigned char bytes[4] = {static_cast<unsigned char>(crc_ >> 24), static_cast<unsigned char>(crc_ >> 16),
                                        static_cast<unsigned char>(crc_ >> 8), static_cast<unsigned char>(crc_)};
        AppendHex(hex, bytes, sizeof bytes);
    } else {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (libcrypto::Get().DigestFinal_ex(context_.get(), bytes, &length) != 1) ThrowDigestFailure(kind_);
        AppendHex(hex, bytes, length);
    }
    // Readies the object for the next range or part. HashFileAndRanges and JoinChecksum::InputDone
    // depend on this restart; without it, a digest would also cover the bytes before its own
    // range.
    Start();
    return hex;
}

// Adds the file's bytes from offset 0 to whatever the digest already holds, and leaves finishing
// it to the caller. Reads go through an explicit offset.
void HashInto(Digest& digest, int fd, const std::string& path, const ChunkCallback& afterChunk)
{
    // Only advice: a descriptor that takes none (a pipe) fails below with its own reason.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const ChunkBuffer buffer;
    off_t offset = 0;
    for (;;) {
        const ErrorOr<std::size_t> n = ReadAt(fd, buffer.data(), buffer.size(), offset);
        if (!n) throw FileError(FileError::Operation::Read, path, n.error());
        if (*n == 0) return;
        digest.Update(buffer.data(), *n);
        offset += static_cast<off_t>(*n);
        // The callback sees the byte count of the chunk just hashed. Returning false abandons the
        // digest by exception, so no partial result can be taken for a finished one.
        if (afterChunk && !afterChunk(*n)) throw RunStopped();
        if (*n < buffer.size()) return;  // the end of the file
    }
}

std::string HashFile(int fd, const std::string& path, DigestKind kind, const ChunkCallback& afterChunk)
{
    Digest digest(kind);
    HashInto(digest, fd, path, afterChunk);
    return digest.HexFinal();
}

// Hashes the whole file and consecutive ranges of it in one pass, so the file is read once. Ranges
// start at offset 0 and follow each other without gaps; bytes after the last one count towards the
// whole digest alone. The result has one range digest per length, in the same order.
RangeDigests HashFileAndRanges(int fd, const std::string& path, DigestKind kind,
                               const std::vector<std::int64_t>& lengths, const ChunkCallback& afterChunk)
{
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const ChunkBuffer buffer;
    Digest whole(kind);
    Digest range(kind);
    RangeDigests digests;
    std::size_t current = 0;                                    // the range being hashed
    std::int64_t left = lengths.empty() ? 0 : lengths.front();  // its bytes still to come
    // A range of no bytes (or the ranges after the end of the file) gets the digest of nothing.
    auto finishRanges = [&] {
        // A loop, because several empty ranges can follow each other: lengths {4, 0, 3} finish two
        // ranges when the fourth byte is in. Expects lengths that are not negative.
        while (current < lengths.size() && left == 0) {
            digests.ranges.push_back(range.HexFinal());
            if (++current < lengths.size()) left = lengths[current];
        }
    };
    // Closes empty ranges at the front before the first read. The loop below could not get past
    // them, as a piece of zero bytes makes no progress.
    finishRanges();
    off_t offset = 0;
    for (;;) {
        const ErrorOr<std::size_t> n = ReadAt(fd, buffer.data(), buffer.size(), offset);
        if (!n) throw FileError(FileError::Operation::Read, path, n.error());
        if (*n == 0) break;
        const std::size_t got = *n;
        whole.Update(buffer.data(), got);
        // Shares the chunk out among the ranges. With 10 bytes read and lengths {4, 3, 5}, the
        // pieces are 4, 3 and 3; left is then 2, and the next chunk goes on with the third range.
        for (std::size_t used = 0; used < got && current < lengths.size();) {
            const auto piece =
                static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(got - used)));
            range.Update(buffer.data() + used, piece);
            used += piece;
            left -= static_cast<std::int64_t>(piece);
            finishRanges();
        }
        offset += static_cast<off_t>(got);
        if (afterChunk && !afterChunk(got)) throw RunStopped();
        if (got < buffer.size()) break;  // the end of the file
    }
    // The file ended before the ranges did: the rest of the ranges get what they had.
    while (current < lengths.size()) {
        digests.ranges.push_back(range.HexFinal());
        ++current;
    }
    digests.whole = whole.HexFinal();
    return digests;
}

// Gives the name relative to the checksum file's folder, or no value when it is empty, absolute or
// has a ".." component. The check works on the text alone and does not look at the disk.
std::optional<std::string> NameInChecksumFolder(std::string_view name)
{
    // Repeats until no "./" is left in front, taking extra slashes along: ".//./a" becomes "a".
    // The slashes must go here, or the rest would look like an absolute path.
    while (name.starts_with("./")) {
        name.remove_prefix(2);
        while (name.starts_with('/')) name.remove_prefix(1);
    }
    if (name.empty() || name.starts_with('/')) return std::nullopt;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        // Compares whole components, so "a/../b" is refused while "a..b" is accepted.
        if (name.substr(start, end - start) == "..") return std::nullopt;
        start = end + 1;
    }
    return std::string(name);
}

ChecksumFileError::ChecksumFileError(Problem problem, const std::string& path, const std::string& name, DigestKind kind,
                                     int line, std::error_code code)
    : Refusal(DescribeProblem(problem, path, name, kind, line, code)),
      problem_(problem),
      path_(path),
      name_(name),
      line_(line),
      code_(code)
{
}

std::optional<ExpectedChecksum> FindChecksumFile(const std::string& firstPart, const std::string& joinName)
{
    const std::string base = ExtractFilePath(firstPart) + joinName;
    for (const DigestKindInfo& info : DigestKinds()) {
        const std::string path = base + info.suffix;
        const auto text = ReadChecksumText(path);
        if (!text) continue;
        if (!info.list) return ReadSfv(*text, path, ExtractFileName(firstPart));
        return ReadDigestList(*text, info.kind, path, joinName);
    }
    return std::nullopt;
}

std::string ChecksumLine(std::string_view hex, std::string_view fileName)
{
    // The marker tells a reader that the name is escaped. The replacements below are the reverse
    // of Unescape: a\b is written as a\\b, behind a line that starts with a backslash.
    const bool escaped = fileName.find_first_of("\\\n\r") != std::string_view::npos;
    std::string line = escaped ? "\\" : "";
    line += hex;
    line += "  ";
    for (const char c : fileName) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    line += '\n';
    return line;
}

std::string SeriesChecksumText(std::string_view wholeHex, std::string_view joinedName,
                               const std::vector<std::string>& partHexes)
{
    std::string text = ChecksumLine(wholeHex, joinedName);
    // Part numbers start at 1, so partHexes[0] belongs to the first part.
    for (std::size_t i = 0; i < partHexes.size(); ++i)
        text += ChecksumLine(partHexes[i], std::string(joinedName) + PartSuffix(static_cast<int>(i) + 1));
    return text;
}

std::optional<std::vector<ChecksumEntry>> ReadChecksumEntries(const std::string& path, DigestKind fileKind)
{
    const auto text = ReadChecksumText(path);
    if (!text) return std::nullopt;
    // The two formats differ on bad lines: a list returns them with an empty digest, an SFV
    // throws.
    if (InfoOf(fileKind).list) return DigestListEntries(*text, fileKind, path);
    std::vector<ChecksumEntry> entries;
    int line = 0;
    for (ExpectedChecksum::Part& part : SfvParts(*text, path))
        entries.push_back({std::move(part.name), std::move(part.path), DigestKind::Crc32, std::move(part.crc), ++line});
    return entries;
}

std::string ChecksumMatchText(DigestKind kind)
{
    // An SFV has a sum for each part.
    return Text(!InfoOf(kind).list ? Message::ChecksumsMatch : Message::ChecksumMatch, {DigestName(kind)});
}

std::string ChecksumMismatchText(DigestKind kind, const std::string& file, const std::string& checksumFile)
{
    return Text(Message::ChecksumMismatch, {DigestName(kind), file, checksumFile});
}

ChecksumMismatch::ChecksumMismatch(DigestKind kind, const std::string& file, const std::string& checksumFile)
    : Refusal(ChecksumMismatchText(kind, file, checksumFile))
{
}

// digest_ takes its kind from expected_, not from the parameter, which has been moved from;
// expected_ must therefore be initialised first.
JoinChecksum::JoinChecksum(ExpectedChecksum expected) : expected_(std::move(expected)), digest_(expected_.kind)
{
}

void JoinChecksum::Update(const void* bytes, std::size_t size)
{
    digest_.Update(bytes, size);
}

// To be called once after the last byte of each input, in order, even for an empty input. HexFinal
// then restarts the digest, so the next input's sum begins at its own first byte. Expects
// parts[index] to describe this input; an index beyond the list throws from at().
std::optional<ChecksumMismatch> JoinChecksum::InputDone(std::size_t index, const std::string& input)
{
    if (!PerInput()) return std::nullopt;
    if (digest_.HexFinal() != expected_.parts.at(index).crc)
        return ChecksumMismatch(expected_.kind, input, expected_.path);
    return std::nullopt;
}

std::optional<ChecksumMismatch> JoinChecksum::Done(const std::string& output)
{
    // With a sum per input, InputDone has compared them and nothing remains here. Otherwise
    // HexFinal ends the digest, so a second call would compare the digest of no bytes.
    if (PerInput() || digest_.HexFinal() == expected_.digest) return std::nullopt;
    return ChecksumMismatch(expected_.kind, output, expected_.path);
}

namespace {

// Feeds `check` up to `length` bytes of `fd` from `offset` on, a buffer at a time: fewer only
// where the file ends.
void FeedRange(JoinChecksum& check, int fd, const std::string& path, off_t& offset, std::int64_t length,
               const ChunkBuffer& buffer, const ChunkCallback& afterChunk)
{
    // A length of zero reads nothing, which leaves the digest of an empty input for InputDone to
    // compare. offset belongs to the caller and moves on with each read, so the next call starts
    // where this one ended.
    while (length > 0) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(buffer.size())));
        const ErrorOr<std::size_t> n = ReadAt(fd, buffer.data(), want, offset);
        if (!n) throw FileError(FileError::Operation::Read, path, n.error());
        if (*n == 0) return;
        check.Update(buffer.data(), *n);
        offset += static_cast<off_t>(*n);
        length -= static_cast<std::int64_t>(*n);
        if (afterChunk && !afterChunk(*n)) throw RunStopped();
        if (*n < want) return;  // the end of the file
    }
}

}  // namespace

// Reads a joined file back and compares it with the expected checksum. With a sum per input,
// lengths cuts the file into the stretches that came from inputs, so both lists must be in the
// same order. Returns the first mismatch, or no value if there is none.
std::optional<ChecksumMismatch> CheckJoinedFile(JoinChecksum& check, int fd, const std::string& path,
                                                const std::vector<std::string>& inputs,
                                                const std::vector<std::int64_t>& lengths,
                                                const ChunkCallback& afterChunk)
{
    // Only advice: a descriptor that takes none fails below with its own reason.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const ChunkBuffer buffer;
    off_t offset = 0;
    if (!check.PerInput()) {
        // The largest length stands for the rest of the file: FeedRange returns at its end.
        FeedRange(check, fd, path, offset, std::numeric_limits<std::int64_t>::max(), buffer, afterChunk);
        return check.Done(path);
    }
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        FeedRange(check, fd, path, offset, lengths[i], buffer, afterChunk);
        // Stops at the first bad stretch, leaving the rest unread. If the file is too short, a
        // later stretch gets fewer bytes or none, and its sum is compared all the same.
        if (std::optional<ChecksumMismatch> mismatch = check.InputDone(i, inputs.at(i))) return mismatch;
    }
    return check.Done(path);
}

}  // namespace fragmetto
