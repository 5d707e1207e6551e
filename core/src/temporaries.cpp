#include "fragmetto/temporaries.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <random>

#include "fragmetto/fnv.h"
#include "fragmetto/paths.h"

namespace fragmetto {
namespace {

constexpr std::string_view kMark = ".fragmetto-";
constexpr std::string_view kJournal = "journal";  // one letter longer than the random ones
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// FNV-1a, 64 bits, as 16 hexadecimal digits.
std::string HashText(std::string_view name)
{
    std::uint64_t hash = Fnv1a(name);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (std::size_t i = 16; i-- > 0; hash >>= 4) text[i] = kDigits[hash & 15];
    return text;
}

}  // namespace

std::string TemporaryPrefix(std::string_view finalName, std::size_t nameMax)
{
    const std::size_t whole = 1 + finalName.size() + kMark.size() + kTemporaryRandomLength;
    if (whole <= nameMax) return "." + std::string(finalName) + std::string(kMark);
    // ".", the first bytes, "~", 16 digits of the hash, the mark and the random letters.
    const std::size_t fixed = 1 + 1 + 16 + kMark.size() + kTemporaryRandomLength;
    std::size_t kept = nameMax > fixed ? std::min(nameMax - fixed, finalName.size()) : 0;
    // Not inside a UTF-8 character: a file system that checks names would refuse half of one.
    while (kept > 0 && kept < finalName.size() && (static_cast<unsigned char>(finalName[kept]) & 0xC0) == 0x80) --kept;
    return "." + std::string(finalName.substr(0, kept)) + "~" + HashText(finalName) + std::string(kMark);
}

std::string TemporaryPath(std::string_view path, std::size_t nameMax, unsigned long long unique)
{
    std::string name = ExtractFilePath(path) + TemporaryPrefix(ExtractFileName(path), nameMax);
    for (std::size_t i = 0; i < kTemporaryRandomLength; ++i) {
        name += kLetters[unique % kLetters.size()];
        unique /= kLetters.size();
    }
    return name;
}

bool IsTemporaryName(std::string_view name)
{
    const std::size_t tail = kMark.size() + kTemporaryRandomLength;
    if (name.size() <= 1 + tail || name.front() != '.') return false;
    const std::string_view end = name.substr(name.size() - tail);
    return end.substr(0, kMark.size()) == kMark &&
           end.substr(kMark.size()).find_first_not_of(kLetters) == std::string_view::npos;
}

std::string JournalPath(std::string_view path, std::size_t nameMax)
{
    // Cut for one byte less than a temporary, so that the longer ending still fits.
    return ExtractFilePath(path) + TemporaryPrefix(ExtractFileName(path), nameMax > 1 ? nameMax - 1 : nameMax) +
           std::string(kJournal);
}

bool IsJournalName(std::string_view name)
{
    const std::size_t tail = kMark.size() + kJournal.size();
    return name.size() > 1 + tail && name.front() == '.' && name.substr(name.size() - tail, kMark.size()) == kMark &&
           name.substr(name.size() - kJournal.size()) == kJournal;
}

namespace {

// The process id, asked once and again in each child made by fork: a run of many parts asks for
// a number per part.
std::atomic<unsigned long long> g_pid{0};

void NoteProcessId()
{
    g_pid.store(static_cast<unsigned long long>(::getpid()), std::memory_order_relaxed);
}

unsigned long long ProcessId()
{
    static const bool noted = [] {
        NoteProcessId();
        ::pthread_atfork(nullptr, nullptr, NoteProcessId);
        return true;
    }();
    (void)noted;
    return g_pid.load(std::memory_order_relaxed);
}

}  // namespace

unsigned long long UniqueNumber()
{
    // Random from the start and different for every call, also in a child process that goes on
    // from its parent's counter; O_EXCL settles what coincides.
    static std::atomic<unsigned long long> counter{static_cast<unsigned long long>(std::random_device{}()) << 32};
    return counter.fetch_add(0x9E3779B97F4A7C15ULL) ^ ProcessId();
}

}  // namespace fragmetto
