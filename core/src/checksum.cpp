#include "fragmetto/checksum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>

#include "fragmetto/file.h"
#include "fragmetto/messages.h"
#include "fragmetto/partnames.h"
#include "fragmetto/system.h"

namespace fragmetto {
namespace {

const EVP_MD* EvpDigest(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Sha256:
        return EVP_sha256();
    case DigestKind::Sha1:
        return EVP_sha1();
    case DigestKind::Md5:
        return EVP_md5();
    case DigestKind::Crc32:
        break;
    }
    return nullptr;
}

// OpenSSL failed (a digest withdrawn by the system's crypto policy, memory): the kind and
// OpenSSL's own reason.
[[noreturn]] void ThrowDigestFailure(DigestKind kind)
{
    std::string text = Text(Message::DigestFailed, {DigestName(kind)});
    if (const unsigned long error = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(error, reason, sizeof reason);
        text += ' ';
        text += reason;
    }
    ERR_clear_error();
    throw Refusal(text);
}

void AppendHex(std::string& to, const unsigned char* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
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
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!visit(line, ++number)) return;
    }
}

bool IsBlankLine(std::string_view line)
{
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

std::optional<DigestLine> ReadDigestLine(std::string_view line, DigestKind fileKind)
{
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    const bool escaped = line.starts_with('\\');
    if (escaped) line.remove_prefix(1);
    auto name = [escaped](std::string_view raw) -> std::optional<std::string> {
        if (raw.empty()) return std::nullopt;
        return escaped ? Unescape(raw) : std::optional<std::string>(raw);
    };

    // The tagged form: `SHA256 (NAME) = HEX`, the name ending at the line's last ")".
    static constexpr std::pair<std::string_view, DigestKind> kTags[] = {
        {"SHA256", DigestKind::Sha256}, {"SHA1", DigestKind::Sha1}, {"MD5", DigestKind::Md5}};
    for (const auto& [tag, kind] : kTags) {
        if (!line.starts_with(tag)) continue;
        std::string_view rest = line.substr(tag.size());
        if (rest.starts_with(' ')) rest.remove_prefix(1);
        if (!rest.starts_with('(')) return std::nullopt;
        rest.remove_prefix(1);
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
    const std::string_view digest = line.substr(0, i++);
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
        if (!read || NameInChecksumFolder(read->name) != joinName) return true;
        const auto digest = ValidDigest(read->digest, read->kind);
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
    return {};
}

}  // namespace

const char* DigestName(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Sha256:
        return "SHA-256";
    case DigestKind::Sha1:
        return "SHA-1";
    case DigestKind::Md5:
        return "MD5";
    case DigestKind::Crc32:
        return "CRC32";
    }
    return "";
}

std::size_t DigestHexLength(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Sha256:
        return 64;
    case DigestKind::Sha1:
        return 40;
    case DigestKind::Md5:
        return 32;
    case DigestKind::Crc32:
        return 8;
    }
    return 0;
}

const char* ChecksumFileSuffix(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Sha256:
        return ".sha256";
    case DigestKind::Sha1:
        return ".sha1";
    case DigestKind::Md5:
        return ".md5";
    case DigestKind::Crc32:
        return ".sfv";
    }
    return "";
}

void Digest::ContextFree::operator()(evp_md_ctx_st* context) const noexcept
{
    EVP_MD_CTX_free(context);
}

Digest::Digest(DigestKind kind) : kind_(kind)
{
    if (kind_ != DigestKind::Crc32) {
        context_.reset(EVP_MD_CTX_new());
        if (!context_) throw std::bad_alloc();
    }
    Start();
}

Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::Start()
{
    if (kind_ == DigestKind::Crc32) {
        crc_ = ::crc32(0L, Z_NULL, 0);
    } else if (EVP_DigestInit_ex(context_.get(), EvpDigest(kind_), nullptr) != 1) {
        ThrowDigestFailure(kind_);
    }
}

void Digest::Update(const void* data, std::size_t size)
{
    if (kind_ != DigestKind::Crc32) {
        if (EVP_DigestUpdate(context_.get(), data, size) != 1) ThrowDigestFailure(kind_);
        return;
    }
    // zlib takes the length as a uInt: larger pieces are handed in parts.
    const auto* bytes = static_cast<const Bytef*>(data);
    constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
    static_assert(kMaxPiece <= UINT_MAX);
    while (size > 0) {
        const std::size_t piece = std::min(size, kMaxPiece);
        crc_ = ::crc32(crc_, bytes, static_cast<uInt>(piece));
        bytes += piece;
        size -= piece;
    }
}

std::string Digest::HexFinal()
{
    std::string hex;
    if (kind_ == DigestKind::Crc32) {
        const unsigned char bytes[4] = {static_cast<unsigned char>(crc_ >> 24), static_cast<unsigned char>(crc_ >> 16),
                                        static_cast<unsigned char>(crc_ >> 8), static_cast<unsigned char>(crc_)};
        AppendHex(hex, bytes, sizeof bytes);
    } else {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), bytes, &length) != 1) ThrowDigestFailure(kind_);
        AppendHex(hex, bytes, length);
    }
    Start();
    return hex;
}

void HashInto(Digest& digest, int fd, const std::string& path, const ChunkCallback& afterChunk)
{
    // Only advice: a descriptor that takes none (a pipe) fails below with its own reason.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const PageBuffer buffer(kChunkSize);
    off_t offset = 0;
    for (;;) {
        const ErrorOr<std::size_t> n = ReadAt(fd, buffer.data(), buffer.size(), offset);
        if (!n) throw FileError(FileError::Operation::Read, path, n.error());
        if (*n == 0) return;
        digest.Update(buffer.data(), *n);
        offset += static_cast<off_t>(*n);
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

RangeDigests HashFileAndRanges(int fd, const std::string& path, DigestKind kind,
                               const std::vector<std::int64_t>& lengths, const ChunkCallback& afterChunk)
{
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const PageBuffer buffer(kChunkSize);
    Digest whole(kind);
    Digest range(kind);
    RangeDigests digests;
    std::size_t current = 0;                                    // the range being hashed
    std::int64_t left = lengths.empty() ? 0 : lengths.front();  // its bytes still to come
    // A range of no bytes (or the ranges after the end of the file) gets the digest of nothing.
    auto finishRanges = [&] {
        while (current < lengths.size() && left == 0) {
            digests.ranges.push_back(range.HexFinal());
            if (++current < lengths.size()) left = lengths[current];
        }
    };
    finishRanges();
    off_t offset = 0;
    for (;;) {
        const ErrorOr<std::size_t> n = ReadAt(fd, buffer.data(), buffer.size(), offset);
        if (!n) throw FileError(FileError::Operation::Read, path, n.error());
        if (*n == 0) break;
        const std::size_t got = *n;
        whole.Update(buffer.data(), got);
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

std::optional<std::string> NameInChecksumFolder(std::string_view name)
{
    while (name.starts_with("./")) {
        name.remove_prefix(2);
        while (name.starts_with('/')) name.remove_prefix(1);
    }
    if (name.empty() || name.starts_with('/')) return std::nullopt;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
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
    for (const DigestKind kind : {DigestKind::Sha256, DigestKind::Sha1, DigestKind::Md5, DigestKind::Crc32}) {
        const std::string path = base + ChecksumFileSuffix(kind);
        const auto text = ReadChecksumText(path);
        if (!text) continue;
        if (kind == DigestKind::Crc32) return ReadSfv(*text, path, ExtractFileName(firstPart));
        return ReadDigestList(*text, kind, path, joinName);
    }
    return std::nullopt;
}

std::string ChecksumLine(std::string_view hex, std::string_view fileName)
{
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
    for (std::size_t i = 0; i < partHexes.size(); ++i)
        text += ChecksumLine(partHexes[i], std::string(joinedName) + PartSuffix(static_cast<int>(i) + 1));
    return text;
}

std::optional<std::vector<ChecksumEntry>> ReadChecksumEntries(const std::string& path, DigestKind fileKind)
{
    const auto text = ReadChecksumText(path);
    if (!text) return std::nullopt;
    if (fileKind != DigestKind::Crc32) return DigestListEntries(*text, fileKind, path);
    std::vector<ChecksumEntry> entries;
    int line = 0;
    for (ExpectedChecksum::Part& part : SfvParts(*text, path))
        entries.push_back({std::move(part.name), std::move(part.path), DigestKind::Crc32, std::move(part.crc), ++line});
    return entries;
}

std::string ChecksumMatchText(DigestKind kind)
{
    return Text(kind == DigestKind::Crc32 ? Message::ChecksumsMatch : Message::ChecksumMatch, {DigestName(kind)});
}

std::string ChecksumMismatchText(DigestKind kind, const std::string& file, const std::string& checksumFile)
{
    return Text(Message::ChecksumMismatch, {DigestName(kind), file, checksumFile});
}

ChecksumMismatch::ChecksumMismatch(DigestKind kind, const std::string& file, const std::string& checksumFile)
    : Refusal(ChecksumMismatchText(kind, file, checksumFile))
{
}

}  // namespace fragmetto
