/*
 * Creates PAR 2.0 recovery data for a series of files, finds and reads such data again, checks the
 * files against it and rebuilds damaged ones. When creating, one pass over the inputs yields slice
 * checksums and a first group of recovery slices; packets are then built around the set ID, and
 * later groups take a further pass as files are written. When reading, packets are gathered by set
 * ID, assembled into sets, and the one naming the series is picked. Checking marks slices good or
 * missing, and repair solves for the missing ones with as many recovery slices. All of these share
 * one numbering: files sorted by ID, their slices counted through the set.
 */
#include "fragmetto/par2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "fragmetto/crc32.h"
#include "fragmetto/file.h"
#include "fragmetto/galois.h"
#include "fragmetto/jobs.h"
#include "fragmetto/locks.h"
#include "fragmetto/md5lanes.h"
#include "fragmetto/messages.h"
#include "fragmetto/outputs.h"
#include "fragmetto/partnames.h"
#include "fragmetto/paths.h"
#include "fragmetto/slicecombiner.h"
#include "fragmetto/system.h"
#include "fragmetto/version.h"
#include "libcrypto.h"

namespace fragmetto::par2 {
namespace {

using namespace std::string_view_literals;

// The sv literals keep the embedded zero bytes. Built from a plain character pointer, this view
// would end after "PAR2" with 4 bytes instead of 8.
constexpr std::string_view kMagic = "PAR2\0PKT"sv;
// Packet types are 16 bytes with their zero padding, because ReadPackets compares them with the 16
// bytes at offset 48 of a header.
constexpr std::string_view kMainType = "PAR 2.0\0Main\0\0\0\0"sv;
constexpr std::string_view kFileDescType = "PAR 2.0\0FileDesc"sv;
constexpr std::string_view kIfscType = "PAR 2.0\0IFSC\0\0\0\0"sv;
constexpr std::string_view kRecoveryType = "PAR 2.0\0RecvSlic"sv;
constexpr std::string_view kCreatorType = "PAR 2.0\0Creator\0"sv;
// Magic (8 bytes), packet length (8), MD5 (16), set ID (16) and type (16), at offsets 0, 8, 16, 32
// and 48.
constexpr std::size_t kHeaderSize = 64;
// The header and the exponent that start a recovery slice packet.
constexpr std::size_t kRecoveryPrefix = kHeaderSize + 4;
// The bytes of a file whose MD5 helps identify it.
constexpr std::size_t kHashedStart = 16384;
// Packets other than recovery slices are read whole; none is larger (a slice checksum packet of
// 32768 slices is 640 KiB).
constexpr std::int64_t kMaxSmallPacket = std::int64_t{4} << 20;

[[noreturn]] void ThrowMd5Failure()
{
    throw Refusal(Text(Message::DigestFailed, {"MD5"}));
}

// An MD5 fed piece by piece. One object can hash several messages in a row, since Final begins the
// next one; it holds running state, so two threads must not feed it at once.
class Md5 {
public:
    Md5() : context_(libcrypto::Get().MD_CTX_new()), md5_(libcrypto::Hash("EVP_md5"))
    {
        // Checked before Start, which hands the context to libcrypto.
        if (!context_) throw std::bad_alloc();
        Start();
    }
    void Update(const void* data, std::size_t size)
    {
        if (libcrypto::Get().DigestUpdate(context_.get(), data, size) != 1) ThrowMd5Failure();
    }
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    Md5Hash Final()
    {
        Md5Hash hash{};
        unsigned int length = 0;
        if (libcrypto::Get().DigestFinal_ex(context_.get(), hash.data(), &length) != 1) ThrowMd5Failure();
        // Starts over at once, so the next Update belongs to a new message. The creating pass
        // counts on this when a single object hashes file after file.
        Start();
        return hash;
    }

private:
    void Start()
    {
        if (libcrypto::Get().DigestInit_ex(context_.get(), md5_, nullptr) != 1) ThrowMd5Failure();
    }
    struct Free {
        void operator()(EVP_MD_CTX* context) const noexcept { libcrypto::Get().MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
    const EVP_MD* md5_;
};

// MD5 of one block of memory in a single call. An empty message is allowed: the constructor of
// RecoveryData passes a null pointer with size 0 for an empty file.
Md5Hash Md5Of(const void* data, std::size_t size)
{
    Md5Hash hash{};
    unsigned int length = 0;
    // Looked up on the first call and kept. Initialisation of a static local is thread-safe, which
    // matters because HashGroup calls this from several jobs.
    static const EVP_MD* const md5 = libcrypto::Hash("EVP_md5");
    if (libcrypto::Get().Digest(data, size, hash.data(), &length, md5, nullptr) != 1) ThrowMd5Failure();
    return hash;
}

std::uint32_t Crc32Of(const void* data, std::size_t size)
{
    return Crc32(0, data, size);
}

// Appends the lowest `bytes` bytes, least significant first: 0x1234 in 4 bytes becomes 34 12 00
// 00. `bytes` must not exceed 8, as a shift by 64 or more is undefined.
void PutLe(std::string& to, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) to += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetLe(const char* from, int bytes)
{
    std::uint64_t value = 0;
    // Goes from the last byte down, so the first ends up lowest: 34 12 gives 0x12, then 0x1234.
    // The cast to unsigned char stops a byte such as 0xFF from being sign-extended and setting all
    // the higher bits.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(from[i]);
    return value;
}

void PutHash(std::string& to, const Md5Hash& hash)
{
    to.append(reinterpret_cast<const char*>(hash.data()), hash.size());
}

Md5Hash GetHash(const char* from)
{
    Md5Hash hash{};
    std::memcpy(hash.data(), from, hash.size());
    return hash;
}

// Adds zeros up to the next multiple of 4: 5 bytes become 8, 8 stay 8. Packets need this, since
// ReadPackets turns down any length that is not a multiple of 4.
void PadTo4(std::string& bytes)
{
    while (bytes.size() % 4 != 0) bytes += '\0';
}

// A whole packet: header (its MD5 computed) and body.
std::string Packet(const Md5Hash& setId, std::string_view type, std::string_view body)
{
    std::string packet;
    packet.reserve(kHeaderSize + body.size());
    packet += kMagic;
    // The length counts the header too. The body must already be a multiple of 4 long; nothing is
    // padded here.
    PutLe(packet, kHeaderSize + body.size(), 8);
    // Room for the MD5, filled in below. The hash covers the bytes from 32 on (set ID, type and
    // body), so neither itself nor the magic and the length.
    packet.append(16, '\0');
    PutHash(packet, setId);
    packet += type;
    packet += body;
    const Md5Hash hash = Md5Of(packet.data() + 32, packet.size() - 32);
    std::memcpy(packet.data() + 16, hash.data(), hash.size());
    return packet;
}

// File IDs in the set's order: as 128-bit little-endian numbers, the last byte deciding first.
bool IdBefore(const Md5Hash& a, const Md5Hash& b)
{
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
}

// The name goes in without the zero padding it has in its packet. As the ID depends on start,
// length and name, renaming a file changes its ID, possibly its place in the set, and with them
// the set ID.
Md5Hash FileIdOf(const Md5Hash& hash16k, std::uint64_t length, std::string_view name)
{
    std::string bytes;
    PutHash(bytes, hash16k);
    PutLe(bytes, length, 8);
    bytes += name;
    return Md5Of(bytes.data(), bytes.size());
}

// Rounds up: 10 bytes in slices of 4 are 3 slices, and an empty file has none. `sliceSize` must
// not be 0.
std::uint64_t SlicesOf(std::uint64_t length, std::uint64_t sliceSize)
{
    return (length + sliceSize - 1) / sliceSize;
}

// Reads exactly `size` bytes from `offset`; fewer only where the file ends. A read error throws a
// FileError naming `path`.
std::size_t ReadAt(int fd, const std::string& path, void* to, std::size_t size, std::int64_t offset)
{
    // The qualifier is needed: unqualified, the name would find this function itself, which hides
    // the one in the outer namespace.
    const ErrorOr<std::size_t> done = fragmetto::ReadAt(fd, to, size, static_cast<off_t>(offset));
    if (!done) throw FileError(FileError::Operation::Read, path, done.error());
    return *done;
}

// The checksums of `count` whole slices of `size` bytes that lie one after another at `bytes`:
// their MD5s side by side.
void AddChecksums(const std::byte* bytes, std::size_t count, std::size_t size, std::vector<SliceChecksum>& to)
{
    // Every slice is hashed at full size, so a short last one must already be filled up with zeros
    // and `count * size` bytes be readable. Results are appended in slice order, which callers use
    // as the index.
    std::vector<const std::byte*> slices(count);
    for (std::size_t i = 0; i < count; ++i) slices[i] = bytes + i * size;
    std::vector<md5::Hash> hashes(count);
    md5::HashMany(slices.data(), count, size, hashes.data());
    for (std::size_t i = 0; i < count; ++i) to.push_back({hashes[i], Crc32Of(slices[i], size)});
}

// The MD5 of each input whole, in a pass of its own over the inputs: up to md5::kLanes of them
// are read a piece at a time and hashed side by side. Gives nothing once `stop` is set.
std::vector<Md5Hash> WholeHashes(const std::vector<CreateInput>& inputs, const std::atomic<bool>& stop)
{
    // Being a whole number of blocks, a piece that is not a file's last leaves no remainder to
    // carry to the next round.
    constexpr std::size_t kPiece = std::size_t{256} << 10;  // whole MD5 blocks
    std::vector<Md5Hash> hashes(inputs.size());
    std::vector<PageBuffer> buffers;
    // One buffer per lane, reused by each group of inputs.
    for (std::size_t i = 0; i < std::min(md5::kLanes, inputs.size()); ++i) buffers.emplace_back(kPiece);
    for (std::size_t first = 0; first < inputs.size(); first += md5::kLanes) {
        const std::size_t lanes = std::min(md5::kLanes, inputs.size() - first);
        std::vector<md5::State> states(lanes);
        std::vector<std::size_t> open(lanes);
        for (std::size_t lane = 0; lane < lanes; ++lane) open[lane] = lane;
        // One counter serves all lanes, because each input still open has moved on by exactly one
        // piece per round.
        std::uint64_t done = 0;  // every open input's bytes hashed so far
        while (!open.empty()) {
            // Looked at once a round, so a stop takes effect after at most one piece per lane. The
            // empty result must not be indexed; the constructor waits for it and drops it.
            if (stop.load()) return {};
            std::vector<md5::State*> going;
            std::vector<const std::byte*> pieces;
            std::vector<std::size_t> still;
            for (const std::size_t lane : open) {
                const CreateInput& input = inputs[first + lane];
                const std::uint64_t left = static_cast<std::uint64_t>(input.length) - done;
                const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, left));
                auto* bytes = reinterpret_cast<std::byte*>(buffers[lane].data());
                // Fewer bytes than the recorded length promised mean that the file has changed,
                // which is reported as a read error.
                if (ReadAt(input.fd, input.path, bytes, size, input.offset + static_cast<ByteCount>(done)) != size)
                    throw FileError(FileError::Operation::Read, input.path, std::make_error_code(std::errc::io_error));
                // Strictly less: a file's last piece goes to Finish even when it is full. A file
                // of exactly 256 KiB is finished in round one, and an empty one is finished there
                // with 0 bytes.
                if (size < left) {
                    going.push_back(&states[lane]);
                    pieces.push_back(bytes);
                    still.push_back(lane);
                } else {
                    hashes[first + lane] = md5::Finish(states[lane], bytes, size);
                }
            }
            // Whatever is in `going` has a full piece, since its size was below what was left. In
            // the last round the list is empty.
            md5::BlocksSideBySide(going.data(), pieces.data(), going.size(), kPiece / md5::kBlock);
            done += kPiece;
            open = std::move(still);
        }
    }
    return hashes;
}

void WriteAt(int fd, const std::string& path, const void* bytes, std::size_t size, std::int64_t offset)
{
    if (const std::error_code failure =
            WriteAllAt(fd, std::string_view(static_cast<const char*>(bytes), size), static_cast<off_t>(offset)))
        throw FileError(FileError::Operation::Write, path, failure);
}

// The slices read from one file a chunk at a time: a whole number of slices, at least one.
std::size_t BatchSlices(std::uint64_t sliceSize)
{
    // A slice larger than a chunk makes the quotient 0, hence the minimum of one slice.
    return std::max<std::size_t>(1, kChunkSize / static_cast<std::size_t>(sliceSize));
}

// The slices of a batch when recovery data is created: at least as many as the MD5 code hashes
// side by side (up to 16 MiB), since each batch's slices are hashed together.
std::size_t CreationBatchSlices(std::uint64_t sliceSize)
{
    // The limit is on bytes, not slices: with slices of 1 MiB at most 16 go side by side. For
    // slices above 16 MiB the quotient is 0 and BatchSlices decides.
    constexpr std::size_t kLargestBatch = std::size_t{16} << 20;
    const std::size_t sideBySide = std::min(md5::kLanes, kLargestBatch / static_cast<std::size_t>(sliceSize));
    return std::max(BatchSlices(sliceSize), sideBySide);
}

void StopIfRequested(RunObserver& observer)
{
    if (observer.StopRequested()) throw RunStopped();
}

// Links a chunk loop to the observer: the callback reports the bytes and gives false once a stop
// is requested, which the loops turn into RunStopped. It keeps a reference, so the observer must
// outlive it. The count is narrowed to 32 bits, so one chunk must stay below 2 GiB.
ChunkCallback Reporter(RunObserver& observer)
{
    return [&observer](std::size_t bytes) {
        observer.AdvanceProgress(static_cast<std::int32_t>(bytes));
        return !observer.StopRequested();
    };
}

// The largest slice size of a set that is read: each slice is held in memory.
constexpr std::uint64_t kMaxReadSlice = std::uint64_t{1} << 30;

// Names from description packets are appended to a folder path when files are checked and rebuilt,
// so one that is empty, names a folder or contains a separator must not get through. "a..b" is
// still a plain name.
bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool EndsWithPar2(std::string_view name)
{
    // Any letter case is accepted, but the name needs something before the extension: "a.PAR2"
    // passes, ".par2" alone does not.
    return name.size() > 5 && AsciiLowerCase(name.substr(name.size() - 5)) == ".par2";
}

}  // namespace

// ---- Sizes

std::uint64_t SliceCount(const std::vector<ByteCount>& sizes, ByteCount sliceSize)
{
    // Rounded up per file and not over the sum, as a slice never spans two files: two files of 5
    // bytes in slices of 4 take 2 + 2 = 4 slices, not 3.
    std::uint64_t count = 0;
    for (const ByteCount size : sizes)
        count += SlicesOf(static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(sliceSize));
    return count;
}

// Looks first for a slice size that divides the common part size, so that full parts need no
// padding, and takes the one whose slice count is nearest kTargetSlices. If parts differ or no
// divisor comes close enough, the total is divided by the target instead. The result is a multiple
// of 4, at least 4.
ByteCount ChooseSliceSize(ByteCount totalBytes, const std::vector<ByteCount>& partSizes)
{
    // At least 1, so an empty set still gives a valid slice size.
    const auto total = static_cast<std::uint64_t>(std::max<ByteCount>(totalBytes, 1));
    // Every part but the last of one size, a multiple of 4: a divisor of that size.
    if (partSizes.size() >= 2) {
        const auto part = static_cast<std::uint64_t>(partSizes.front());
        // The last part is left out of the comparison, since it usually holds the remainder.
        const bool even = std::all_of(partSizes.begin(), partSizes.end() - 1,
                                      [&](ByteCount size) { return static_cast<std::uint64_t>(size) == part; });
        if (even && part > 0 && part % 4 == 0) {
            // Searching the divisors of a quarter of the part keeps slices multiples of 4. A part
            // of 48 gives 12, whose divisors 1, 2, 3, 4, 6 and 12 stand for slices of 48, 24, 16,
            // 12, 8 and 4.
            const std::uint64_t quarter = part / 4;
            const auto totalFor = [&](std::uint64_t slice) {
                return SliceCount(partSizes, static_cast<ByteCount>(slice));
            };
            std::uint64_t best = 0;
            std::uint64_t bestCount = 0;
            // Weighs up cutting each full part into `pieces` slices. Choices above the format
            // limit are passed over; on equal distance the earlier one stays.
            const auto consider = [&](std::uint64_t pieces) {
                const std::uint64_t slice = part / pieces;
                const std::uint64_t count = totalFor(slice);
                if (count > kMaxInputSlices) return;
                const auto distance = [](std::uint64_t a) {
                    return a > kTargetSlices ? a - kTargetSlices : kTargetSlices - a;
                };
                if (best == 0 || distance(count) < distance(bestCount)) {
                    best = slice;
                    bestCount = count;
                }
            };
            // Divisors come in pairs, so the search can end at the square root. For 12, d = 1, 2
            // and 3 give the pairs 1 and 12, 2 and 6, 3 and 4. A square's root is weighed twice,
            // which changes nothing.
            for (std::uint64_t d = 1; d * d <= quarter; ++d) {
                if (quarter % d != 0) continue;
                consider(d);
                consider(quarter / d);
            }
            // The most slices a divisor allows, when even that is below the target.
            const std::uint64_t reachable = std::min(kTargetSlices, totalFor(4));
            // Accepted from half the reachable count up to twice the target. A part size with few
            // factors can miss this range: 28 allows only slices of 28 or 4. The general rule
            // below then applies.
            if (best != 0 && bestCount * 2 >= reachable && bestCount <= 2 * kTargetSlices)
                return static_cast<ByteCount>(best);
        }
    }
    // Both divisions round up, the second to a multiple of 4: 1001 becomes 1004. Since every part
    // also rounds up its own slices, the count can still pass the limit, and the loop then widens
    // the slice by 4 at a time.
    std::uint64_t slice = (total + kTargetSlices - 1) / kTargetSlices;
    slice = std::max<std::uint64_t>(4, (slice + 3) / 4 * 4);
    while (SliceCount(partSizes, static_cast<ByteCount>(slice)) > kMaxInputSlices) slice += 4;
    return static_cast<ByteCount>(slice);
}

// Turns the wish into a number of slices. A percentage goes before a size in bytes; with neither,
// the answer is 0. Any positive wish gives at least one slice, so 1 % of 10 slices (0.1) is 1, and
// 5 % of 30 (1.5) is 2.
std::uint32_t RecoverySliceCount(const RecoveryAmount& request, ByteCount sliceSize, std::uint64_t totalSlices)
{
    double wanted = 0;
    if (request.percent > 0) {
        wanted = static_cast<double>(totalSlices) * request.percent / 100.0;
    } else if (request.bytes > 0 && sliceSize > 0) {
        wanted = static_cast<double>(request.bytes) / static_cast<double>(sliceSize);
    } else {
        return 0;
    }
    // A share that is a whole number of slices but for rounding (10 % of 2000) is that number.
    const double rounded = std::ceil(wanted - 1e-9);
    // Compared while still floating point, since converting a value too large for the integer type
    // is undefined.
    if (rounded >= static_cast<double>(kMaxRecoverySlices)) return kMaxRecoverySlices;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(rounded));
}

// Lays out the files: first an index file without recovery slices, then volumes that double in
// size. Ten slices give volumes of 1, 2, 4 and 3 starting at 0, 1, 3 and 7, named "vol00+1",
// "vol01+2", "vol03+4" and "vol07+3". With 0 slices only the index file remains.
std::vector<RecoveryFile> PlanRecoveryFiles(std::string_view setName, std::uint32_t recoverySlices)
{
    std::vector<RecoveryFile> files{{std::string(setName) + ".par2", 0, 0}};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> volumes;
    std::uint32_t largest = 0;
    // The order in the step matters: `first` moves on by the size just used before that size is
    // doubled.
    for (std::uint32_t first = 0, size = 1; first < recoverySlices; first += size, size *= 2) {
        size = std::min(size, recoverySlices - first);
        volumes.emplace_back(first, size);
        largest = std::max(largest, size);
    }
    const auto digits = [](std::uint32_t value) { return std::to_string(value).size(); };
    // Fixed widths, taken from the largest possible values, make the volume names sort by their
    // first slice.
    const std::size_t firstWidth = digits(recoverySlices);
    const std::size_t countWidth = digits(largest);
    const auto padded = [](std::uint32_t value, std::size_t width) {
        std::string text = std::to_string(value);
        return std::string(width - std::min(width, text.size()), '0') + text;
    };
    for (const auto& [first, count] : volumes)
        files.push_back(
            {std::string(setName) + ".vol" + padded(first, firstWidth) + "+" + padded(count, countWidth) + ".par2",
             first, count});
    return files;
}

// ---- Creating

namespace {

// Zero means no override, and RecoveryMemory asks the system.
std::atomic<std::size_t> recoveryMemoryForTesting{0};

}  // namespace

std::size_t RecoveryMemory()
{
    if (const std::size_t testing = recoveryMemoryForTesting.load()) return testing;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::size_t{1} << 30;
    // A quarter of physical memory, dividing first to keep the product small: 4194304 pages of
    // 4096 bytes (16 GiB) give 4 GiB. When the system gives no figures, 1 GiB is used above.
    return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize);
}

void SetRecoveryMemoryForTesting(std::size_t bytes)
{
    recoveryMemoryForTesting.store(bytes);
}

// How often the inputs are read to make all recovery slices: with memory for 4 at a time, 10
// slices take (10 + 3) / 4 = 3 passes. It is 1 even without recovery slices, because the checksums
// need a pass. The group size must follow the same rule as in the constructor of RecoveryData, or
// the expected progress would be off.
std::uint32_t RecoveryPasses(ByteCount sliceSize, std::uint32_t recoverySlices)
{
    const std::size_t group = std::max<std::size_t>(1, RecoveryMemory() / static_cast<std::size_t>(sliceSize));
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>((recoverySlices + group - 1) / group));
}

// Does all the work that needs the full set: orders the files, reads them once for checksums and
// the first group, and builds the packets that Write appends to each file. Later groups read the
// inputs again through the same descriptors, so these must stay open as long as Recovery or Write
// is used.
RecoveryData::RecoveryData(std::string_view setName, const std::vector<CreateInput>& inputs, ByteCount sliceSize,
                           std::uint32_t recoverySlices, ChunkCallback afterChunk)
    : files_(PlanRecoveryFiles(setName, recoverySlices)),
      sliceSize_(sliceSize),
      recoverySlices_(recoverySlices),
      afterChunk_(std::move(afterChunk))
{
    if (sliceSize <= 0 || sliceSize % 4 != 0) throw std::invalid_argument("PAR 2.0 slice size");
    const auto slice = static_cast<std::size_t>(sliceSize);

    // Each file's ID from its first bytes, its length and its name, and the set's order from them.
    struct Described {
        // Points into the caller's vector, so it is good only while the constructor runs;
        // `inputs_` receives copies.
        const CreateInput* input;
        SetFile file;
    };
    std::vector<Described> described;
    for (const CreateInput& input : inputs) {
        Described d{&input, {}};
        // A file shorter than 16384 bytes is hashed whole here, so its two MD5s are equal.
        std::string start(static_cast<std::size_t>(std::min<ByteCount>(input.length, kHashedStart)), '\0');
        if (ReadAt(input.fd, input.path, start.data(), start.size(), input.offset) != start.size())
            throw FileError(FileError::Operation::Read, input.path, std::make_error_code(std::errc::io_error));
        d.file.hash16k = Md5Of(start.data(), start.size());
        d.file.length = static_cast<std::uint64_t>(input.length);
        d.file.name = input.name;
        d.file.id = FileIdOf(d.file.hash16k, d.file.length, d.file.name);
        d.file.sliceCount = SlicesOf(d.file.length, slice);
        // An empty file gets no batch in Pass, so its MD5 has to be set here.
        if (d.file.length == 0) d.file.hash = Md5Of(nullptr, 0);
        described.push_back(std::move(d));
    }
    // Must come before slices are numbered. A reader derives the numbering from the same order,
    // and a slice's number selects its constant in the recovery sums.
    std::sort(described.begin(), described.end(),
              [](const Described& a, const Described& b) { return IdBefore(a.file.id, b.file.id); });
    std::uint64_t total = 0;
    for (Described& d : described) {
        // Running sums: files of 3 and 2 slices start at 0 and 3. An empty file shares its number
        // with the file after it.
        d.file.firstSlice = total;
        total += d.file.sliceCount;
        inputs_.push_back(*d.input);
        firstSlices_.push_back(d.file.firstSlice);
    }
    if (total > kMaxInputSlices) throw std::invalid_argument("PAR 2.0 slice count");
    constants_ = galois::InputConstants(static_cast<std::size_t>(total));
    // As many recovery slices as memory holds at once, at least one: with 1 GiB and slices of 64
    // MiB, 16 per group.
    groupSize_ = static_cast<std::uint32_t>(
        std::min<std::size_t>(recoverySlices, std::max<std::size_t>(1, RecoveryMemory() / slice)));
    if (recoverySlices > 0) combiner_ = Group(0);

    // One pass: the slices' checksums (on one thread) while the first group of recovery slices
    // takes the batch (on the others); the files' MD5s meanwhile in a pass of their own, which
    // hashes several files side by side where one pass over the set would hash one at a time.
    // That second pass reads the inputs again: it is taken only where they are small enough to be
    // in memory still (the parts just copied, say); larger ones are hashed in the one pass.
    std::uint64_t totalBytes = 0;
    for (const CreateInput& input : inputs_) totalBytes += static_cast<std::uint64_t>(input.length);
    const bool wholeApart = totalBytes <= RecoveryMemory();
    // Declared before `whole`, so it outlives the task that reads it: destroying a future from
    // std::async waits for the task.
    std::atomic<bool> stopWhole{false};
    std::future<std::vector<Md5Hash>> whole;
    if (wholeApart) whole = std::async(std::launch::async, [&] { return WholeHashes(inputs_, stopWhole); });
    // A single hash is enough here, because Pass hands over the files one after another and not
    // mixed.
    Md5 wholeInPass;
    try {
        Pass([&](std::size_t index, std::uint64_t first, const std::byte* bytes, std::size_t size) {
            // Counts the short last slice as a whole one; Pass has filled the rest of it with
            // zeros.
            const std::size_t count = (size + slice - 1) / slice;
            SetFile& file = described[index].file;
            auto hashing = std::async(std::launch::async, [&] {
                if (!wholeApart) {
                    wholeInPass.Update(bytes, size);
                    // True on a file's last batch. With first slice 3 and 5 slices in batches of
                    // 4, the first batch gives 3 + 4 = 7, the second 7 + 1 = 8, the file's end,
                    // and the MD5 is taken.
                    if (first + count == file.firstSlice + file.sliceCount) file.hash = wholeInPass.Final();
                }
                AddChecksums(bytes, count, slice, file.slices);
            });
            // A failure of the combiner is held back until the hashing task has ended, since that
            // task uses the same bytes and this frame's variables. If the hashing fails too, its
            // exception is the one that goes on.
            std::exception_ptr failure;
            try {
                if (combiner_) combiner_->Add(static_cast<std::size_t>(first), bytes, count);
            } catch (...) {
                failure = std::current_exception();
            }
            hashing.get();
            if (failure) std::rethrow_exception(failure);
        });
    } catch (...) {
        // Set before waiting, so that the separate MD5 pass ends at its next round instead of
        // reading all inputs to the end.
        stopWhole = true;
        try {
            if (whole.valid()) whole.get();
        } catch (...) {
            // The pass's own failure is the one to report.
        }
        throw;
    }
    if (wholeApart) {
        // In the order of `inputs_`, which was filled from `described` after sorting, so equal
        // indices mean the same file.
        const std::vector<Md5Hash> hashes = whole.get();
        for (std::size_t i = 0; i < described.size(); ++i)
            if (described[i].file.length > 0) described[i].file.hash = hashes[i];
    }

    // The packets that describe the set.
    std::string main;
    // Slice size in 8 bytes, number of files in 4, then 16 bytes per ID. AssembleSets reads these
    // offsets.
    PutLe(main, static_cast<std::uint64_t>(sliceSize), 8);
    PutLe(main, described.size(), 4);
    for (const Described& d : described) PutHash(main, d.file.id);
    // The set ID is the MD5 of the main packet's body, so it exists only from here on and all
    // packets must be built after it. AssembleSets uses the same relation to verify a main packet.
    setId_ = Md5Of(main.data(), main.size());
    critical_ = Packet(setId_, kMainType, main);
    for (const Described& d : described) {
        // 56 fixed bytes, made up of the ID, the two MD5s (16 each) and the length (8), then the
        // name padded with zeros. The reader relies on these positions.
        std::string description;
        PutHash(description, d.file.id);
        PutHash(description, d.file.hash);
        PutHash(description, d.file.hash16k);
        PutLe(description, d.file.length, 8);
        description += d.file.name;
        PadTo4(description);
        critical_ += Packet(setId_, kFileDescType, description);
        std::string checksums;
        PutHash(checksums, d.file.id);
        // 20 bytes per slice, MD5 before CRC32, in the order of the file. For an empty file the
        // body is just the 16-byte ID, which the reader accepts.
        for (const SliceChecksum& checksum : d.file.slices) {
            PutHash(checksums, checksum.md5);
            PutLe(checksums, checksum.crc, 4);
        }
        critical_ += Packet(setId_, kIfscType, checksums);
    }
    std::string creator = "Fragmetto " + std::string(kVersion);
    PadTo4(creator);
    critical_ += Packet(setId_, kCreatorType, creator);
    // The packets of the first group name the set.
    if (combiner_) HashGroup();
}

RecoveryData::~RecoveryData() = default;

// Reads all inputs in batches and hands each to `process` with its file index, its first slice
// number and its unpadded size. Two buffers take turns: one is filled ahead while the other is
// processed. `process` must be done with the bytes when it returns, since the buffer is refilled
// soon after. A batch never spans two files.
void RecoveryData::Pass(const BatchProcess& process) const
{
    const auto slice = static_cast<std::size_t>(sliceSize_);
    struct Batch {
        std::size_t input;
        std::uint64_t done;  // the file's bytes before the batch
        std::size_t bytes;
    };
    std::vector<Batch> batches;
    const std::size_t batch = CreationBatchSlices(slice);
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        const auto length = static_cast<std::uint64_t>(inputs_[i].length);
        // A file of 10 slices in batches of 4 gives batches of 4, 4 and 2; an empty file gives
        // none.
        for (std::uint64_t done = 0; done < length; done += batch * slice)
            batches.push_back(
                {i, done, static_cast<std::size_t>(std::min<std::uint64_t>(batch * slice, length - done))});
    }
    const PageBuffer buffers[2] = {PageBuffer(batch * slice), PageBuffer(batch * slice)};
    const auto read = [&](std::size_t b) {
        const Batch& next = batches[b];
        const CreateInput& input = inputs_[next.input];
        auto* bytes = reinterpret_cast<std::byte*>(buffers[b % 2].data());
        if (ReadAt(input.fd, input.path, bytes, next.bytes, input.offset + static_cast<ByteCount>(next.done)) !=
            next.bytes)
            throw FileError(FileError::Operation::Read, input.path, std::make_error_code(std::errc::io_error));
        const std::size_t count = (next.bytes + slice - 1) / slice;
        // Checksums and recovery sums are over whole slices, so the short end of a file is filled
        // with zeros: 10 bytes in slices of 4 make 3 slices and need 2 zeros. This also wipes what
        // an earlier batch left in the buffer.
        std::memset(bytes + next.bytes, 0, count * slice - next.bytes);
    };
    // Declared after the buffers on purpose. If an exception leaves the loop, this future is
    // destroyed first and waits for its read, which still writes into one of them.
    std::future<void> reading;
    if (!batches.empty()) reading = std::async(std::launch::async, read, 0);
    for (std::size_t b = 0; b < batches.size(); ++b) {
        // Waits for this batch and passes on a read error. It has to come before the next read
        // starts, so that no more than one read is under way.
        reading.get();
        if (b + 1 < batches.size()) reading = std::async(std::launch::async, read, b + 1);
        const Batch& current = batches[b];
        // `done` is a multiple of the slice size, so the division gives the exact number of slices
        // before the batch in its file.
        process(current.input, firstSlices_[current.input] + current.done / slice,
                reinterpret_cast<const std::byte*>(buffers[b % 2].data()), current.bytes);
        if (afterChunk_ && !afterChunk_(current.bytes)) throw RunStopped();
    }
}

// A combiner for the recovery slices from `first` on. The last group may be smaller: with groups
// of 4 and 10 slices in all, the one from 8 has 2. The lambda reads `constants_` through `this`,
// so the combiner must not outlive the object.
std::unique_ptr<SliceCombiner> RecoveryData::Group(std::uint32_t first) const
{
    const std::uint32_t count = std::min(groupSize_, recoverySlices_ - first);
    return std::make_unique<SliceCombiner>(
        static_cast<std::size_t>(sliceSize_), count, [this, first](std::size_t output, std::size_t input) {
            // Recovery slice e is the sum of all input slices, each multiplied by its constant to
            // the power e. Exponent 0 thus gives the plain XOR of the slices.
            return galois::Power(constants_[input], first + static_cast<std::uint32_t>(output));
        });
}

// Gives the data of one recovery slice, making its group first when another is loaded. The pointer
// holds until a slice outside the group is asked for. Ask in ascending order, as going back costs
// a full pass over the inputs. Although const, it replaces the loaded group, so calls must not
// overlap.
const std::byte* RecoveryData::Recovery(std::uint32_t exponent) const
{
    if (!combiner_ || exponent < groupFirst_ || exponent >= groupFirst_ + combiner_->Outputs()) {
        // Freed before the next group is created, as two groups at once would take twice the
        // memory planned.
        combiner_.reset();
        combiner_ = Group(exponent);
        groupFirst_ = exponent;
        const auto slice = static_cast<std::size_t>(sliceSize_);
        Pass([&](std::size_t, std::uint64_t first, const std::byte* bytes, std::size_t size) {
            combiner_->Add(static_cast<std::size_t>(first), bytes, (size + slice - 1) / slice);
        });
        // Only now are the slices complete, and the packet hashes depend on them and on
        // `groupFirst_`.
        HashGroup();
    }
    return combiner_->Output(exponent - groupFirst_).data();
}

namespace {

// What a recovery slice packet hashes before its slice: the set's ID, the type and the exponent.
constexpr std::size_t kHashedHead = 16 + 16 + 4;
// Used both for hashing and for writing, so the bytes in the file are the ones the packet's MD5
// was taken from.
std::string RecoveryHashedHead(const Md5Hash& setId, std::uint32_t exponent)
{
    std::string head;
    PutHash(head, setId);
    head += kRecoveryType;
    PutLe(head, exponent, 4);
    return head;
}

}  // namespace

// Computes the packet MD5 of each recovery slice in the loaded group. A head of 36 bytes leaves 28
// of the first 64-byte block for slice data. A slice of 100 bytes so puts 28 in the first block,
// 64 in one block of its own and 8 in the tail.
void RecoveryData::HashGroup() const
{
    const auto slice = static_cast<std::size_t>(sliceSize_);
    const std::size_t count = combiner_->Outputs();
    // Sized before the jobs start. Each job writes only the elements of its own lanes, so no lock
    // is needed.
    groupHashes_.assign(count, {});
    // A packet's first block is its head and the slice's first bytes; the rest of the slices
    // follow side by side, md5::kLanes packets at a time, each batch on a core of its own.
    const std::size_t batches = (count + md5::kLanes - 1) / md5::kLanes;
    NoObserver quiet;
    RunJobs(
        batches, CoreThreads(batches),
        [&](std::size_t batch, RunObserver&) {
            const std::size_t first = batch * md5::kLanes;
            const std::size_t lanes = std::min(md5::kLanes, count - first);
            const auto headOf = [&](std::size_t lane) {
                return RecoveryHashedHead(setId_, groupFirst_ + static_cast<std::uint32_t>(first + lane));
            };
            // That is, slices under 28 bytes, which leave even the first block unfilled. They are
            // joined with their heads and hashed one by one.
            if (kHashedHead + slice < md5::kBlock) {  // slices too small for a block of their own
                for (std::size_t lane = 0; lane < lanes; ++lane) {
                    std::string packet = headOf(lane);
                    packet.append(reinterpret_cast<const char*>(combiner_->Output(first + lane).data()), slice);
                    groupHashes_[first + lane] = Md5Of(packet.data(), packet.size());
                }
                return;
            }
            // From here on the slice data is hashed in place from the combiner; only these first
            // bytes are copied, next to the head.
            const std::size_t inFirstBlock = md5::kBlock - kHashedHead;  // of each slice
            const std::size_t blocks = (slice - inFirstBlock) / md5::kBlock;
            std::vector<md5::State> states(lanes);
            std::vector<md5::State*> going(lanes);
            std::vector<const std::byte*> rest(lanes);
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                const std::byte* data = combiner_->Output(first + lane).data();
                std::array<std::byte, md5::kBlock> block{};
                std::memcpy(block.data(), headOf(lane).data(), kHashedHead);
                std::memcpy(block.data() + kHashedHead, data, inFirstBlock);
                md5::Blocks(states[lane], block.data(), 1);
                going[lane] = &states[lane];
                rest[lane] = data + inFirstBlock;
            }
            // All lanes share one block count, because the slices of a set have one size.
            md5::BlocksSideBySide(going.data(), rest.data(), lanes, blocks);
            for (std::size_t lane = 0; lane < lanes; ++lane)
                groupHashes_[first + lane] = md5::Finish(states[lane], rest[lane] + blocks * md5::kBlock,
                                                         slice - inFirstBlock - blocks * md5::kBlock);
        },
        quiet);
}

// Must agree with what Write produces: per recovery slice a prefix of 68 bytes and the slice, then
// one copy of the descriptive packets. Two slices of 1000 bytes take 2136 bytes plus that copy;
// the index file is the copy alone.
ByteCount RecoveryData::FileSize(std::size_t index) const
{
    return static_cast<ByteCount>(files_[index].count) * (static_cast<ByteCount>(kRecoveryPrefix) + sliceSize_) +
           static_cast<ByteCount>(critical_.size());
}

// Writes the recovery packets, then the packets describing the set, so each file can be understood
// without the others. Writing files in index order keeps exponents ascending, and no group is made
// twice.
void RecoveryData::Write(std::size_t index, int fd, const std::string& path) const
{
    const RecoveryFile& file = files_[index];
    const auto slice = static_cast<std::size_t>(sliceSize_);
    std::int64_t offset = 0;
    for (std::uint32_t exponent = file.first; exponent < file.first + file.count; ++exponent) {
        // Has to run before `groupHashes_` and `groupFirst_` are used below, because it may load
        // another group and change both.
        const std::byte* data = Recovery(exponent);
        std::string prefix;
        prefix += kMagic;
        PutLe(prefix, kRecoveryPrefix + slice, 8);
        // Bytes 16 to 31 are for the packet's MD5, copied in below once the prefix is complete.
        prefix.append(16, '\0');
        prefix += RecoveryHashedHead(setId_, exponent);
        const Md5Hash& packetHash = groupHashes_[exponent - groupFirst_];
        std::memcpy(prefix.data() + 16, packetHash.data(), packetHash.size());
        WriteAt(fd, path, prefix.data(), prefix.size(), offset);
        // Written straight from the combiner's memory, without gathering packet and slice in one
        // buffer.
        WriteAt(fd, path, data, slice, offset + static_cast<std::int64_t>(prefix.size()));
        offset += static_cast<std::int64_t>(prefix.size() + slice);
    }
    WriteAt(fd, path, critical_.data(), critical_.size(), offset);
}

// Holds the inputs, reserves the output names, builds the data, writes each file and commits at
// the end. A stop or a failure on the way leaves before Commit. `folder` is put directly before
// the names, so it must end in a separator or be empty.
std::vector<std::string> CreateRecoveryFiles(const std::vector<std::string>& files, const std::string& folder,
                                             std::string_view setName, ByteCount sliceSize,
                                             std::uint32_t recoverySlices, RunObserver& observer)
{
    StopIfRequested(observer);
    RunLocks locks;
    // Keeps the inputs' descriptors open. It is declared before `data`, which reads through them
    // again for later groups, and so is destroyed after it.
    std::vector<SourceFile> sources;
    sources.reserve(files.size());
    std::vector<CreateInput> inputs;
    ByteCount total = 0;
    for (const std::string& path : files) {
        const SourceFile& source = sources.emplace_back(path);
        locks.HoldForReading(source.identity(), source.path());
        const ByteCount size = source.CurrentSize();
        inputs.push_back({ExtractFileName(path), source.fd(), path, 0, size});
        total += size;
    }
    OutputSet outputs(locks);
    // The constructor of RecoveryData plans with the same arguments, so index i means the same
    // file in `outputs` and in `data`.
    const std::vector<RecoveryFile> planned = PlanRecoveryFiles(setName, recoverySlices);
    for (const RecoveryFile& file : planned) outputs.Reserve(folder + file.name);
    // Each pass reports all input bytes. The separate pass for the files' MD5s reports nothing and
    // is not counted.
    observer.Expect(total * RecoveryPasses(sliceSize, recoverySlices));
    const RecoveryData data(setName, inputs, sliceSize, recoverySlices, Reporter(observer));
    std::vector<std::string> written;
    for (std::size_t i = 0; i < data.files().size(); ++i) {
        StopIfRequested(observer);
        data.Write(i, outputs.Create(i), outputs.path(i));
        outputs.Close(i);
        written.push_back(outputs.path(i));
    }
    StopIfRequested(observer);
    // Reached only when all files are written and closed and no stop was requested.
    outputs.Commit();
    return written;
}

// ---- Reading

std::uint64_t RecoverySet::TotalSlices() const
{
    // Files are in set order with running first slices, so the end of the last one is the total.
    return files.empty() ? 0 : files.back().firstSlice + files.back().sliceCount;
}

namespace {

// A packet other than a recovery slice, its MD5 checked.
struct SmallPacket {
    Md5Hash setId{};
    std::string type;
    std::string body;
    std::string source;
};

// A recovery slice packet, its MD5 not yet checked.
struct FoundSlice {
    Md5Hash setId{};
    // What the packet's header claims, for CheckSlice to compare.
    Md5Hash hash{};
    RecoverySlice slice;
};

bool MagicAt(int fd, const std::string& path, std::int64_t offset)
{
    char bytes[8];
    // A read cut short by the end of the file counts as no magic.
    return ReadAt(fd, path, bytes, sizeof bytes, offset) == sizeof bytes && std::string_view(bytes, 8) == kMagic;
}

// The offset of the next packet magic at or after `from`; `size` when there is none.
std::int64_t NextMagic(int fd, const std::string& path, std::int64_t from, std::int64_t size)
{
    constexpr std::size_t kWindow = std::size_t{1} << 20;
    std::string window(kWindow, '\0');
    while (from + static_cast<std::int64_t>(kMagic.size()) <= size) {
        const std::size_t got = ReadAt(fd, path, window.data(), window.size(), from);
        const std::size_t at = std::string_view(window.data(), got).find(kMagic);
        if (at != std::string_view::npos) return from + static_cast<std::int64_t>(at);
        // Too few bytes for a magic, so the file ends here. Going on would not move `from`
        // forward.
        if (got < kMagic.size()) break;
        // Steps back by 7 bytes, so a magic lying across two windows is found whole in the next: a
        // full window of 1048576 bytes moves on by 1048569.
        from += static_cast<std::int64_t>(got - (kMagic.size() - 1));
    }
    return size;
}

// Every packet of the file at `path` that can be read: damaged packets are skipped, and the next
// one is looked for after them.
void ReadPackets(const std::string& path, std::vector<SmallPacket>& small, std::vector<FoundSlice>& slices)
{
    // O_NONBLOCK keeps the open from waiting when a name belongs to a pipe; whatever is not a
    // regular file is dropped right below. A file that does not open simply yields no packets.
    const UniqueFd fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return;
    const ErrorOr<struct stat> info = StatusOf(fd.get());
    if (!info || !S_ISREG(info->st_mode)) return;
    const std::int64_t size = info->st_size;
    std::int64_t offset = 0;
    while (offset + static_cast<std::int64_t>(kHeaderSize) <= size) {
        char header[kHeaderSize];
        if (ReadAt(fd.get(), path, header, kHeaderSize, offset) != kHeaderSize) break;
        if (std::string_view(header, 8) == kMagic) {
            // Capped before the conversion, so a damaged length with its top bit set does not turn
            // negative. The test below then rejects it as longer than the file.
            const auto length = static_cast<std::int64_t>(std::min<std::uint64_t>(GetLe(header + 8, 8), INT64_MAX));
            const std::string_view type(header + 48, 16);
            // Compared with what is left of the file, as adding a huge length to `offset` could
            // overflow.
            if (length >= static_cast<std::int64_t>(kHeaderSize) && length % 4 == 0 && length <= size - offset) {
                if (type == kRecoveryType) {
                    // Checked later, and only for the set in use. When no packet follows where
                    // its length leads, the length may be damaged: the next packet is looked for
                    // from its start on.
                    if (length >= static_cast<std::int64_t>(kRecoveryPrefix)) {
                        char exponent[4];
                        ReadAt(fd.get(), path, exponent, 4, offset + static_cast<std::int64_t>(kHeaderSize));
                        slices.push_back({GetHash(header + 32),
                                          GetHash(header + 16),
                                          {static_cast<std::uint32_t>(GetLe(exponent, 4)), path, offset, length}});
                        // The slice stays listed either way and CheckSlice decides on it later;
                        // this only chooses between jumping over the packet and searching inside
                        // it.
                        if (offset + length == size || MagicAt(fd.get(), path, offset + length)) {
                            offset += length;
                            continue;
                        }
                    }
                } else if (length <= kMaxSmallPacket) {
                    std::string packet(static_cast<std::size_t>(length), '\0');
                    // The whole packet is at hand, so its MD5 is checked at once, and what lands
                    // in `small` can be used without another check.
                    if (ReadAt(fd.get(), path, packet.data(), packet.size(), offset) == packet.size() &&
                        Md5Of(packet.data() + 32, packet.size() - 32) == GetHash(header + 16)) {
                        small.push_back({GetHash(header + 32), std::string(type), packet.substr(kHeaderSize), path});
                        offset += length;
                        continue;
                    }
                }
            }
        }
        // Reached for all that was not accepted. The search starts one byte on and not at the
        // packet's supposed end, because its length may be wrong: after a bad packet at 100 it
        // goes on from 101.
        offset = NextMagic(fd.get(), path, offset + 1, size);
    }
}

// True when the recovery slice packet's bytes match its MD5.
bool CheckSlice(int fd, const FoundSlice& found, const ChunkCallback& afterChunk)
{
    Md5 hash;
    const ChunkBuffer buffer;
    // The MD5 begins at the set ID, byte 32. The bytes reported so add up to the packet's length
    // less 32, which HoldAndCheck announces.
    std::int64_t done = 32;
    while (done < found.slice.length) {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), found.slice.length - done));
        // A file that has become shorter fails the check like a wrong hash; a read error leaves as
        // FileError, which AssembleSets treats as a bad copy.
        if (ReadAt(fd, found.slice.path, buffer.data(), wanted, found.slice.offset + done) != wanted) return false;
        hash.Update(buffer.data(), wanted);
        done += static_cast<std::int64_t>(wanted);
        if (afterChunk && !afterChunk(wanted)) throw RunStopped();
    }
    return hash.Final() == found.hash;
}

// All that was found for one set ID, across all files read. Descriptions and checksums are keyed
// by file ID, so the repeated copies in several recovery files fall together and the last one
// stays.
struct Assembly {
    std::optional<std::string> main;
    std::map<Md5Hash, SetFile> descriptions;
    std::map<Md5Hash, std::vector<SliceChecksum>> checksums;
    // All copies are kept because none is verified yet; if one turns out damaged, another may
    // serve.
    std::map<std::uint32_t, std::vector<FoundSlice>> slices;  // by exponent: every copy
    std::set<std::string> sources;
};

// Works in two stages: packets of all files are sorted by set ID, in whatever order they come,
// then each ID with a usable main packet and all its file descriptions becomes a set. Sets come
// out in order of ID. With `checkRecovery`, only recovery slices whose MD5 matches are listed.
std::vector<RecoverySet> AssembleSets(const std::vector<std::string>& paths, bool checkRecovery,
                                      const ChunkCallback& afterChunk)
{
    std::map<Md5Hash, Assembly> assemblies;
    for (const std::string& path : paths) {
        std::vector<SmallPacket> small;
        std::vector<FoundSlice> slices;
        try {
            ReadPackets(path, small, slices);
        } catch (const FileError&) {
            // A file that cannot be read holds no packets to use.
        }
        for (SmallPacket& packet : small) {
            Assembly& assembly = assemblies[packet.setId];
            const std::string& body = packet.body;
            if (packet.type == kMainType) {
                // 12 fixed bytes and 16 per ID, so 44 bytes hold two IDs. The body must also hash
                // to the set ID, or it does not belong to this set.
                if (body.size() >= 12 && (body.size() - 12) % 16 == 0 &&
                    Md5Of(body.data(), body.size()) == packet.setId)
                    assembly.main = body;
            } else if (packet.type == kFileDescType) {
                // Shorter than the fixed fields before the name. Skipping it here also keeps its
                // file out of the sources.
                if (body.size() < 56) continue;
                SetFile file;
                file.id = GetHash(body.data());
                file.hash = GetHash(body.data() + 16);
                file.hash16k = GetHash(body.data() + 32);
                file.length = GetLe(body.data() + 48, 8);
                // Still with its zero padding, which the loop below takes off. The file ID was
                // made from the unpadded name.
                file.name = body.substr(56);
                while (!file.name.empty() && file.name.back() == '\0') file.name.pop_back();
                assembly.descriptions[file.id] = std::move(file);
            } else if (packet.type == kIfscType) {
                // The file ID and 20 bytes per slice; anything else cannot be split into
                // checksums.
                if (body.size() < 16 || (body.size() - 16) % 20 != 0) continue;
                std::vector<SliceChecksum> checksums;
                for (std::size_t at = 16; at < body.size(); at += 20)
                    checksums.push_back(
                        {GetHash(body.data() + at), static_cast<std::uint32_t>(GetLe(body.data() + at + 16, 4))});
                assembly.checksums[GetHash(body.data())] = std::move(checksums);
            } else {
                continue;
            }
            assembly.sources.insert(packet.source);
        }
        for (FoundSlice& slice : slices)
            assemblies[slice.setId].slices[slice.slice.exponent].push_back(std::move(slice));
    }

    std::vector<RecoverySet> sets;
    for (auto& [id, assembly] : assemblies) {
        // Without its main packet a set has neither slice size nor list of files.
        if (!assembly.main) continue;
        const std::string& main = *assembly.main;
        RecoverySet set;
        set.id = id;
        set.sliceSize = GetLe(main.data(), 8);
        const std::uint64_t count = GetLe(main.data() + 8, 4);
        // A zero size would be divided by in SlicesOf. The count must fit the IDs present: a body
        // of 44 bytes has room for 2, so a count of 3 is refused. IDs beyond the count are not
        // taken into the set.
        if (set.sliceSize == 0 || set.sliceSize % 4 != 0 || set.sliceSize > kMaxReadSlice ||
            (main.size() - 12) / 16 < count)
            continue;
        std::vector<Md5Hash> ids;
        for (std::uint64_t i = 0; i < count; ++i) ids.push_back(GetHash(main.data() + 12 + 16 * i));
        // Sorted anew instead of trusting the packet's order, since slice numbers follow from it
        // and a wrong number would mean a wrong constant in the repair.
        std::sort(ids.begin(), ids.end(), IdBefore);
        bool complete = true;
        std::uint64_t first = 0;
        for (const Md5Hash& fileId : ids) {
            const auto description = assembly.descriptions.find(fileId);
            // One unknown file spoils the whole set: without its length, the slices of the files
            // after it cannot be numbered.
            if (description == assembly.descriptions.end()) {
                complete = false;
                break;
            }
            SetFile file = description->second;
            // Only a file beside the recovery files: a name with a folder in it (another
            // program's set of a folder tree, or a name made to reach elsewhere) is not one.
            if (!IsPlainName(file.name)) {
                complete = false;
                break;
            }
            file.firstSlice = first;
            file.sliceCount = SlicesOf(file.length, set.sliceSize);
            first += file.sliceCount;
            const auto checksums = assembly.checksums.find(fileId);
            // Checksums of the wrong number are left out. The file then has none, and ScanFile can
            // only judge it by its whole MD5.
            if (checksums != assembly.checksums.end() && checksums->second.size() == file.sliceCount)
                file.slices = checksums->second;
            set.files.push_back(std::move(file));
        }
        if (!complete || first > kMaxInputSlices) continue;
        // One descriptor per recovery file, shared by all the slices checked in it.
        std::map<std::string, UniqueFd> open;
        for (auto& [exponent, copies] : assembly.slices) {
            for (const FoundSlice& copy : copies) {
                // In a usable packet the slice has exactly the set's size after the 68 bytes of
                // header and exponent.
                if (copy.slice.length != static_cast<std::int64_t>(kRecoveryPrefix + set.sliceSize)) continue;
                if (checkRecovery) {
                    UniqueFd& fd = open[copy.slice.path];
                    if (!fd) fd = OpenFile(copy.slice.path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
                    try {
                        if (!fd || !CheckSlice(fd.get(), copy, afterChunk)) continue;
                    } catch (const FileError&) {
                        continue;
                    }
                }
                // The first copy that passes is taken and the others are skipped, so each exponent
                // appears once. As the map is sorted, the list ascends by exponent.
                set.recovery.push_back(copy.slice);
                assembly.sources.insert(copy.slice.path);
                break;
            }
        }
        set.sources.assign(assembly.sources.begin(), assembly.sources.end());
        sets.push_back(std::move(set));
    }
    return sets;
}

// The set of the series of `firstPart` among the ".par2" files of its folder, as FindRecoverySet.
std::optional<RecoverySet> FindSet(const std::string& firstPart, bool checkRecovery, const ChunkCallback& afterChunk)
{
    const std::string folder = ExtractFilePath(firstPart);
    const std::string partName = ExtractFileName(firstPart);
    const std::string setName = SuggestJoinName(firstPart).name;
    std::vector<std::string> paths;
    for (std::string& path : FolderFiles(folder.empty() ? "./" : folder))
        if (EndsWithPar2(ExtractFileName(path))) paths.push_back(std::move(path));
    // The sets are read with their recovery slices unchecked; only the chosen one's are checked.
    std::vector<RecoverySet> sets = AssembleSets(paths, false, {});
    // Ranks the sets that name the part: first by how many of their files are named after the
    // series, then by recovery slices. A score of (2, 5) beats (1, 100).
    const auto score = [&](const RecoverySet& set) {
        std::size_t named = 0;
        for (const std::string& source : set.sources) {
            const std::string name = ExtractFileName(source);
            if (name == setName + ".par2" || name.starts_with(setName + ".vol")) ++named;
        }
        return std::make_pair(named, set.recovery.size());
    };
    const RecoverySet* best = nullptr;
    for (const RecoverySet& set : sets) {
        const bool names =
            std::any_of(set.files.begin(), set.files.end(), [&](const SetFile& file) { return file.name == partName; });
        // Only a set that describes the given part qualifies. On equal scores the first stays,
        // which is the one with the lower ID.
        if (names && (!best || score(set) > score(*best))) best = &set;
    }
    if (!best) return std::nullopt;
    if (!checkRecovery) return *best;
    // Only the chosen set's files are read again. They may hold packets of other sets too, hence
    // the search by ID; nothing is returned when the set can no longer be read from them.
    std::vector<RecoverySet> checked = AssembleSets(best->sources, true, afterChunk);
    for (RecoverySet& set : checked)
        if (set.id == best->id) return std::move(set);
    return std::nullopt;
}

}  // namespace

std::vector<RecoverySet> ReadRecoverySets(const std::vector<std::string>& paths, bool checkRecovery)
{
    return AssembleSets(paths, checkRecovery, {});
}

std::optional<RecoverySet> FindRecoverySet(const std::string& firstPart)
{
    return FindSet(firstPart, true, {});
}

// ---- Checking

bool SetScan::AllOk() const
{
    return std::all_of(files.begin(), files.end(), [](const FileScan& file) { return file.state == FileState::Ok; });
}

namespace {

// Checks one file of the set against its description.
FileScan ScanFile(const SetFile& file, const std::string& path, std::uint64_t sliceSize,
                  const ChunkCallback& afterChunk)
{
    FileScan scan;
    scan.path = path;
    // Every slice starts as missing and is cleared only when proven good, so returning early
    // leaves a correct count.
    scan.good.assign(file.sliceCount, false);
    scan.missingSlices = file.sliceCount;
    if (KindOf(path) == NameKind::Missing) return scan;
    const SourceFile source(path);
    const auto size = static_cast<std::uint64_t>(source.CurrentSize());
    const auto slice = static_cast<std::size_t>(sliceSize);
    // Bytes beyond the described length are not read. Such a file cannot be Ok, but its slices can
    // still be good.
    const std::uint64_t readable = std::min(size, file.length);
    const std::size_t batch = BatchSlices(sliceSize);
    // The next batch is read while this one is hashed: its MD5 here, its slices' CRC32 on another
    // thread.
    const PageBuffer buffers[2] = {PageBuffer(batch * slice), PageBuffer(batch * slice)};
    const auto read = [&](std::uint64_t from, int which) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(batch * slice, readable - from));
        auto* bytes = reinterpret_cast<std::byte*>(buffers[which].data());
        const std::size_t got = ReadAt(source.fd(), path, bytes, wanted, static_cast<std::int64_t>(from));
        // Fills up the last slice with zeros, as the checksums were taken over padded slices, and
        // covers what an earlier batch left there.
        std::memset(bytes + got, 0, (got + slice - 1) / slice * slice - got);
        return got;
    };
    Md5 whole;
    // Slices whose CRC32 matches: their MD5 is checked only when the whole file's differs.
    std::vector<std::uint64_t> candidates;
    std::uint64_t done = 0;
    std::uint64_t index = 0;
    int which = 0;
    std::future<std::size_t> reading;
    if (readable > 0) reading = std::async(std::launch::async, read, 0, 0);
    while (done < readable) {
        const std::size_t got = reading.get();
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(batch * slice, readable - done));
        // False at the end and after a short read, when the file has shrunk meanwhile. The batch
        // at hand is still looked at; then the loop ends.
        const bool more = got == wanted && done + got < readable;
        if (more) reading = std::async(std::launch::async, read, done + got, 1 - which);
        const auto* bytes = reinterpret_cast<const std::byte*>(buffers[which].data());
        const std::size_t count = (got + slice - 1) / slice;
        auto crcs = std::async(std::launch::async, [&, first = index] {
            std::vector<std::uint64_t> matching;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t number = first + i;
                // A slice counts only when every byte of it the file should have is there.
                const std::uint64_t end = std::min<std::uint64_t>((number + 1) * sliceSize, file.length);
                // With slices of 4, a length of 10 and only 9 bytes there, slice 2 should end at
                // 10 and is not counted, even though zero filling might make it look right. Later
                // slices end further on, so the loop can stop.
                if (end > done + got) break;
                if (!file.slices.empty() && Crc32Of(bytes + i * slice, slice) == file.slices[number].crc)
                    matching.push_back(number);
            }
            return matching;
        });
        whole.Update(bytes, got);
        // Waits for the task before `done` and `got` change and the buffer is given to another
        // read, since the task uses them by reference.
        for (const std::uint64_t number : crcs.get()) candidates.push_back(number);
        index += count;
        done += got;
        which = 1 - which;
        if (afterChunk && !afterChunk(got)) throw RunStopped();
        if (!more) break;
    }
    // The size is compared first, so a file of the wrong length is not Ok even if its described
    // bytes match. A matching MD5 clears all slices, including those of a file without slice
    // checksums.
    if (size == file.length && done == file.length && whole.Final() == file.hash) {
        scan.state = FileState::Ok;
        scan.good.assign(file.sliceCount, true);
        scan.missingSlices = 0;
        return scan;
    }
    // Damaged need not mean missing slices: a file with extra bytes at its end may have all of
    // them good. Repair then copies them and corrects the length.
    scan.state = FileState::Damaged;
    std::vector<std::byte> one(slice);
    for (const std::uint64_t candidate : candidates) {
        const std::uint64_t start = candidate * sliceSize;
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(sliceSize, file.length - start));
        std::fill(one.begin(), one.end(), std::byte{0});
        if (ReadAt(source.fd(), path, one.data(), length, static_cast<std::int64_t>(start)) != length) continue;
        // A CRC32 can match by chance, so the MD5 decides. The slice is read again from the file,
        // since the batch buffers have been reused, and is padded with zeros as before.
        if (Md5Of(one.data(), slice) == file.slices[candidate].md5) {
            scan.good[candidate] = true;
            --scan.missingSlices;
        }
    }
    return scan;
}

}  // namespace

SetScan ScanSet(const RecoverySet& set, const std::string& folder, const ChunkCallback& afterChunk)
{
    SetScan scan;
    scan.set = set;
    scan.recoverySlices = set.recovery.size();
    // Each file's MD5 is one chain of steps: files are checked side by side, a core each, unless
    // they lie on a turning disk, which reads one file at a time fastest.
    const std::size_t count = set.files.size();
    // Sized beforehand, and each job fills only its own element, so jobs need no lock and results
    // keep the set's order.
    std::vector<FileScan> scans(count);
    const bool seeks = OnRotatingDisk(folder.empty() ? "." : folder);
    ChunkObserver observer(afterChunk);
    RunJobs(
        count, seeks ? 1 : CoreThreads(count),
        [&](std::size_t i, RunObserver& progress) {
            // The path is the folder with the name appended, so `folder` must end in a separator
            // or be empty.
            scans[i] = ScanFile(set.files[i], folder + set.files[i].name, set.sliceSize, ChunksTo(progress));
        },
        observer);
    for (FileScan& fileScan : scans) {
        scan.missingSlices += fileScan.missingSlices;
        scan.files.push_back(std::move(fileScan));
    }
    return scan;
}

namespace {

// Paths in the order of a series: shorter names first (".999" before ".1000"), then byte order.
bool PartBefore(const std::string& a, const std::string& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

std::vector<std::string> ScanLines(const SetScan& scan)
{
    // Indices are sorted instead of the scans, because entry i of the scan belongs to entry i of
    // the set, where the slice count comes from.
    std::vector<std::size_t> order(scan.files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return PartBefore(scan.files[a].path, scan.files[b].path); });
    std::vector<std::string> lines;
    for (const std::size_t i : order) {
        const FileScan& file = scan.files[i];
        switch (file.state) {
        case FileState::Ok:
            lines.push_back(Text(Message::Par2PartOk, {file.path}));
            break;
        case FileState::Damaged:
            lines.push_back(Text(Message::Par2PartDamaged, {file.path, std::to_string(file.missingSlices),
                                                            std::to_string(scan.set.files[i].sliceCount)}));
            break;
        case FileState::Missing:
            lines.push_back(Text(Message::Par2PartMissing, {file.path}));
            break;
        }
    }
    const std::string missing = std::to_string(scan.missingSlices);
    const std::string available = std::to_string(scan.recoverySlices);
    // Decided by the files' states and not by the count of missing slices, which can be 0 for a
    // damaged file.
    if (scan.AllOk())
        lines.push_back(Text(Message::Par2JoinableAsItIs));
    else if (scan.Repairable())
        lines.push_back(Text(Message::Par2Repairable, {missing, available}));
    else
        lines.push_back(Text(Message::Par2NotRepairable, {missing, available}));
    return lines;
}

// ---- Repairing

namespace {

// The exponents of `k` recovery slices whose system can be solved, and the inverse of its matrix
// (row-major, k x k: missing slice j from recovery slice r); none when no choice tried solves it.
struct Solution {
    std::vector<std::size_t> chosen;  // indices into the set's recovery slices
    std::vector<galois::Word> inverse;
};

// Each recovery slice gives one equation in the missing slices, so k unknowns need k of them. Row
// r of the matrix holds the missing slices' constants to the power of recovery slice r's exponent,
// the factors used in creating. With 5 available and 3 missing, the windows starting at 0, 1 and 2
// can be tried.
std::optional<Solution> Solve(const RecoverySet& set, const std::vector<std::uint64_t>& missing,
                              const std::vector<galois::Word>& constants)
{
    const std::size_t k = missing.size();
    const std::size_t available = set.recovery.size();
    // A few windows of consecutive recovery slices: a singular choice is rare.
    for (std::size_t start = 0; start + k <= available && start < 8; ++start) {
        Solution solution;
        // Filled with the equations' factors first; Invert turns it into the inverse in place.
        solution.inverse.resize(k * k);
        for (std::size_t r = 0; r < k; ++r) {
            solution.chosen.push_back(start + r);
            const std::uint32_t exponent = set.recovery[start + r].exponent;
            for (std::size_t j = 0; j < k; ++j)
                solution.inverse[r * k + j] = galois::Power(constants[static_cast<std::size_t>(missing[j])], exponent);
        }
        if (galois::Invert(solution.inverse, k)) return solution;
    }
    return std::nullopt;
}

// Rebuilds all files that are not Ok into new outputs: copies their good slices, computes the
// missing ones, compares each result with its MD5 and commits all together. The scan must still
// match the files, so `locks` should be those held since the check.
RepairOutcome RepairScanned(const SetScan& scan, const std::string& firstPart, RunLocks& locks, RunObserver& observer)
{
    const RecoverySet& set = scan.set;
    RepairOutcome outcome;
    // A position in this list is also the file's index in `outputs`; the loops below rely on both
    // having the same order.
    std::vector<std::size_t> damaged;
    for (std::size_t i = 0; i < scan.files.size(); ++i)
        if (scan.files[i].state != FileState::Ok) damaged.push_back(i);
    if (damaged.empty()) return outcome;
    const auto refuse = [&] {
        return Refusal(Text(Message::Par2CannotRepair,
                            {firstPart, std::to_string(scan.missingSlices), std::to_string(scan.recoverySlices)}));
    };
    if (!scan.Repairable()) throw refuse();

    const auto sliceSize = static_cast<std::size_t>(set.sliceSize);
    const std::uint64_t total = set.TotalSlices();
    // Ascending, as files and slices are visited in order. Bad slice 2 of a file whose slices
    // start at 5 is number 7.
    std::vector<std::uint64_t> missing;  // global slice numbers
    for (std::size_t i = 0; i < scan.files.size(); ++i)
        for (std::uint64_t j = 0; j < scan.files[i].good.size(); ++j)
            if (!scan.files[i].good[j]) missing.push_back(set.files[i].firstSlice + j);
    const std::size_t k = missing.size();
    const std::vector<galois::Word> constants = galois::InputConstants(static_cast<std::size_t>(total));
    std::optional<Solution> solution;
    // No slice may be missing although files are damaged, as with a file that is too long; then
    // there is nothing to solve and copying is enough.
    if (k > 0) {
        solution = Solve(set, missing, constants);
        if (!solution) throw refuse();
    }

    OutputSet outputs(locks);
    for (const std::size_t i : damaged) {
        const std::string& path = scan.files[i].path;
        outputs.Reserve(path, scan.files[i].state == FileState::Missing && NameIsFree(path));
    }

    // The good slices are read once: every one when slices are to be rebuilt, else only those of
    // the damaged files, to copy.
    const auto reads = [&](std::size_t i) { return k > 0 || scan.files[i].state != FileState::Ok; };
    // The k recovery slices to read. The good slices are added below with their true length: in a
    // file of 10 bytes with slices of 4, the last counts 2.
    ByteCount rebuilding = static_cast<ByteCount>(k) * static_cast<ByteCount>(sliceSize);
    for (std::size_t i = 0; i < scan.files.size(); ++i)
        for (std::uint64_t j = 0; j < scan.files[i].good.size(); ++j)
            if (reads(i) && scan.files[i].good[j])
                rebuilding += static_cast<ByteCount>(
                    std::min<std::uint64_t>(set.sliceSize, set.files[i].length - j * set.sliceSize));
    observer.Rebuilding(rebuilding);
    const ChunkCallback report = Reporter(observer);

    // First the recovery slices with every good input slice taken out: what is left is a sum of
    // the missing slices alone, one per chosen recovery slice.
    std::unique_ptr<SliceCombiner> left;
    if (k > 0) {
        std::vector<std::uint32_t> exponents;
        for (const std::size_t r : solution->chosen) exponents.push_back(set.recovery[r].exponent);
        // Inputs below `total` are the set's slices; the k above it are the chosen recovery
        // slices, each entering its own output with factor 1. Adding and subtracting are both XOR
        // in this field, so adding a good slice with its factor cancels its share. `exponents` is
        // copied because it ends with this block.
        left = std::make_unique<SliceCombiner>(
            sliceSize, k, [&constants, exponents, total](std::size_t output, std::size_t input) -> galois::Word {
                if (input >= total) return input - total == output ? 1 : 0;
                return galois::Power(constants[input], exponents[output]);
            });
    }
    std::map<std::size_t, int> temporaries;  // file index -> descriptor of its rebuilt file
    for (std::size_t d = 0; d < damaged.size(); ++d) temporaries[damaged[d]] = outputs.Create(d);

    const std::size_t batch = BatchSlices(set.sliceSize);
    const PageBuffer buffer(batch * sliceSize);
    auto* bytes = reinterpret_cast<std::byte*>(buffer.data());
    for (std::size_t i = 0; i < scan.files.size(); ++i) {
        const FileScan& file = scan.files[i];
        const SetFile& described = set.files[i];
        // Nothing good to read: not needed, not there, or without a good slice. This also passes
        // over files described as empty.
        if (!reads(i) || file.state == FileState::Missing || file.missingSlices == described.sliceCount) continue;
        const SourceFile source(file.path);
        const auto target = temporaries.find(i);
        for (std::uint64_t first = 0; first < described.sliceCount;) {
            // The next run of good slices, at most a batch.
            if (!file.good[first]) {
                ++first;
                continue;
            }
            // Joins neighbouring good slices into one read: good, good, bad, good is read as
            // slices 0 to 1 and then 3.
            std::uint64_t end = first;
            while (end < described.sliceCount && end - first < batch && file.good[end]) ++end;
            const std::uint64_t start = first * set.sliceSize;
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(end * set.sliceSize, described.length) - start);
            const auto count = static_cast<std::size_t>(end - first);
            if (ReadAt(source.fd(), file.path, bytes, length, static_cast<std::int64_t>(start)) != length)
                throw FileError(FileError::Operation::Read, file.path, std::make_error_code(std::errc::io_error));
            // Recovery slices were computed over padded slices, so the file's short end has to be
            // padded the same way to cancel out.
            std::memset(bytes + length, 0, count * sliceSize - length);
            if (left) left->Add(static_cast<std::size_t>(described.firstSlice + first), bytes, count);
            // Only damaged files have a target. Their good slices go to the same offset in the new
            // file, without the padding.
            if (target != temporaries.end())
                WriteAt(target->second,
                        outputs.path(
                            static_cast<std::size_t>(std::find(damaged.begin(), damaged.end(), i) - damaged.begin())),
                        bytes, length, static_cast<std::int64_t>(start));
            if (!report(length)) throw RunStopped();
            first = end;
        }
    }
    if (k > 0) {
        // Keeps each recovery file open, as several of the chosen slices may lie in one.
        std::map<std::string, SourceFile> recoveryFiles;
        std::vector<std::byte> data(sliceSize);
        for (std::size_t r = 0; r < k; ++r) {
            const RecoverySlice& slice = set.recovery[solution->chosen[r]];
            auto open = recoveryFiles.find(slice.path);
            if (open == recoveryFiles.end()) open = recoveryFiles.emplace(slice.path, SourceFile(slice.path)).first;
            if (ReadAt(open->second.fd(), slice.path, data.data(), sliceSize,
                       slice.offset + static_cast<std::int64_t>(kRecoveryPrefix)) != sliceSize)
                throw FileError(FileError::Operation::Read, slice.path, std::make_error_code(std::errc::io_error));
            // Enters as input `total + r`, which the factors above send to output r alone.
            left->Add(static_cast<std::size_t>(total + r), data.data(), 1);
            if (!report(sliceSize)) throw RunStopped();
        }
        // Then each missing slice from those sums, through the inverse matrix.
        SliceCombiner rebuilt(sliceSize, k, [&solution, k](std::size_t output, std::size_t input) {
            return solution->inverse[output * k + input];
        });
        for (std::size_t r = 0; r < k; ++r) rebuilt.Add(r, left->Output(r).data(), 1);
        for (std::size_t j = 0; j < k; ++j) {
            // Finds the first file whose slices end beyond the number. Empty files are passed
            // over: with 3, 0 and 2 slices the ends are 3, 3 and 5, so number 3 belongs to the
            // third file.
            const auto owner = std::upper_bound(set.files.begin(), set.files.end(), missing[j],
                                                [](std::uint64_t number, const SetFile& file) {
                                                    return number < file.firstSlice + file.sliceCount;
                                                }) -
                               set.files.begin();
            const SetFile& described = set.files[static_cast<std::size_t>(owner)];
            const std::uint64_t start = (missing[j] - described.firstSlice) * set.sliceSize;
            // The last slice is cut to the file's length, so its zero padding is not written.
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(set.sliceSize, described.length - start));
            const auto index = static_cast<std::size_t>(
                std::find(damaged.begin(), damaged.end(), static_cast<std::size_t>(owner)) - damaged.begin());
            WriteAt(temporaries.at(static_cast<std::size_t>(owner)), outputs.path(index), rebuilt.Output(j).data(),
                    length, static_cast<std::int64_t>(start));
        }
    }

    // Each rebuilt file has its length and its MD5, or nothing is put in place.
    for (std::size_t d = 0; d < damaged.size(); ++d) {
        const SetFile& described = set.files[damaged[d]];
        const int fd = temporaries.at(damaged[d]);
        // Sets the exact length before the check, whatever was written.
        if (RetryOnInterrupt([&] { return ::ftruncate(fd, static_cast<off_t>(described.length)); }) != 0)
            throw FileError(FileError::Operation::Write, outputs.path(d), LastError());
        Md5 hash;
        const PageBuffer check(kChunkSize);
        for (std::uint64_t done = 0; done < described.length;) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(check.size(), described.length - done));
            const std::size_t got = ReadAt(fd, outputs.path(d), check.data(), wanted, static_cast<std::int64_t>(done));
            // The file ends early; the MD5 over what was read then does not match and the repair
            // is refused.
            if (got == 0) break;
            hash.Update(check.data(), got);
            done += got;
        }
        if (hash.Final() != described.hash)
            throw Refusal(Text(Message::Par2RebuiltMismatch, {scan.files[damaged[d]].path}));
        outputs.Close(d);
        outcome.rebuilt.push_back(scan.files[damaged[d]].path);
    }
    std::sort(outcome.rebuilt.begin(), outcome.rebuilt.end(), PartBefore);
    // The last chance to stop: after this the rebuilt files are committed.
    StopIfRequested(observer);
    outputs.Commit();
    return outcome;
}

}  // namespace

namespace {

// Finds the set of the series of `firstPart`, holds its files for reading and checks them, as
// CheckSeries; none when no set describes the series.
std::optional<SetScan> HoldAndCheck(const std::string& firstPart, RunLocks& locks, RunObserver& observer)
{
    // The set is first found without checking its recovery slices, just to learn which files to
    // hold. Everything is then read again with the files held, so the result describes the held
    // state.
    StopIfRequested(observer);
    std::optional<RecoverySet> found = FindSet(firstPart, false, {});
    if (!found) return std::nullopt;
    const std::string folder = ExtractFilePath(firstPart);
    ByteCount checking = 0;
    for (const SetFile& file : found->files) {
        const std::string path = folder + file.name;
        if (const auto identity = IdentityOf(path)) {
            locks.HoldForReading(*identity, path);
            // ScanFile reads no more than the described length, so a longer file counts only that
            // far and a missing one not at all.
            checking += std::min<ByteCount>(RegularFileSize(path).value_or(0), static_cast<ByteCount>(file.length));
        }
    }
    for (const std::string& source : found->sources)
        if (const auto identity = IdentityOf(source)) locks.HoldForReading(*identity, source);
    // CheckSlice hashes from byte 32 on, so the first 32 bytes of each packet are not reported.
    for (const RecoverySlice& slice : found->recovery) checking += slice.length - 32;
    observer.Expect(checking);
    observer.CheckingParts();
    const ChunkCallback report = Reporter(observer);
    // The recovery slices are checked now that the files are held.
    for (RecoverySet& checked : AssembleSets(found->sources, true, report))
        if (checked.id == found->id) return ScanSet(checked, folder, report);
    // The set was found before but can no longer be put together from its files, so they changed
    // in between.
    return std::nullopt;
}

}  // namespace

std::optional<SetScan> CheckSeries(const std::string& firstPart, RunObserver& observer)
{
    RunLocks locks;
    return HoldAndCheck(firstPart, locks, observer);
}

RepairOutcome RepairSeries(const std::string& firstPart, RunObserver& observer)
{
    // One set of locks spans check and repair, so the scan that RepairScanned acts on was made
    // under the same hold.
    RunLocks locks;
    const std::optional<SetScan> scan = HoldAndCheck(firstPart, locks, observer);
    if (!scan) throw Refusal(Text(Message::Par2NoRecoveryFiles, {firstPart}));
    RepairOutcome outcome = RepairScanned(*scan, firstPart, locks, observer);
    outcome.locksOff = locks.LocksOff();
    return outcome;
}

// Gives the paths in quotes, separated by commas, within a message; empty when nothing was
// rebuilt.
std::string RepairNote(const RepairOutcome& outcome)
{
    if (outcome.rebuilt.empty()) return {};
    std::string list;
    for (const std::string& path : outcome.rebuilt) {
        if (!list.empty()) list += ", ";
        list += "\"" + path + "\"";
    }
    return Text(Message::Par2Rebuilt, {list});
}

}  // namespace fragmetto::par2
