// Measures Fragmetto's split and join, driven through the real main window on the offscreen
// platform, side by side with coreutils `split` and `cat` on the same files in the same folders,
// and the commands of the joining tab's list on 10 000 entries.
//
//   fragmetto_bench [--folder DIR[,DIR...]]... [--no-xfs] [--size N[K|M|G]] [--small-size N[K|M|G]]
//                   [--runs N] [--chunk N[K|M|G]] [--cli PATH] [--only big,many,lists,recovery,par2]
//                   [--recovery-size N[K|M|G]] [--recovery-slices N]
//
// The folders default to /dev/shm (RAM) and /var/tmp (ext4 here); run as root where mkfs.xfs
// exists, an XFS file system on a loop device (a sparse image in /var/tmp) joins them for the
// cases where blocks can be shared. Each figure is the median of N runs (5 by default), ours and
// the reference's in turn, each first in every other run (InTurn). Wherever our runs flush their outputs to storage
// (every file system but tmpfs), the reference is timed together with a `sync` of its outputs.
//
// `--chunk` sets the bytes the window's runs copy between two reports (the program's default
// when absent); `--cli` also times the command-line program as whole processes; `--only` keeps
// some of the cases: the big file split in a few parts (big), the small one in 999 (many), the
// commands of the join list (lists), the recovery data in memory per kernel (recovery), recovery
// files made and repaired beside the real `par2` (par2).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fragmetto/file.h>
#include <fragmetto/galois.h>
#include <fragmetto/par2.h>
#include <fragmetto/partnames.h>
#include <fragmetto/runs.h>
#include <fragmetto/slicecombiner.h>

#include "exceptiondisplay.h"
#include "fragmetto_.h"
#include "platform.h"
#include "widgets.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long kMiB = 1LL << 20;
constexpr long long kGiB = 1LL << 30;

// --- Targets -------------------------------------------------------------------------------------

constexpr double kLongestGapMs = 50;        // the event loop is never blocked longer
constexpr double kPeakMiB = 64;             // peak resident memory during a run
constexpr double kSharedSeconds = 0.25;     // a split or join whose blocks are shared
constexpr double kSharedNewMiB = 64;        // ... and the new space it may take
constexpr double kListCommandMs = 100;      // a command of the join list on 10 000 entries
constexpr double kVerifiedJoinRatio = 0.5;  // the command line's verified join against cat + sha256sum

std::vector<std::string> g_missed;  // every target missed, for the summary

const char* Mark(bool ok, const std::string& what)
{
    if (!ok) g_missed.push_back(what);
    return ok ? "OK" : "MISSED";
}

[[noreturn]] void Fail(const std::string& why);

// --- The XFS loop mount, undone at any end -------------------------------------------------------

// Async-signal-safe copies of what must be undone: the mount point and the image file.
char g_mountPoint[PATH_MAX];
char g_image[PATH_MAX];
volatile sig_atomic_t g_mounted = 0;

void UndoXfs()
{
    if (g_mounted) {
        if (::umount2(g_mountPoint, 0) != 0) ::umount2(g_mountPoint, MNT_DETACH);
        g_mounted = 0;
    }
    if (g_mountPoint[0]) ::rmdir(g_mountPoint);
    if (g_image[0]) ::unlink(g_image);
    g_mountPoint[0] = g_image[0] = '\0';
}

// A crash: what can be undone from a signal handler. A lazy unmount cannot wait for the worker's
// open files; the loop device goes when they close.
void OnCrash(int signal)
{
    if (g_mounted) ::umount2(g_mountPoint, MNT_DETACH);
    g_mounted = 0;
    if (g_mountPoint[0]) ::rmdir(g_mountPoint);
    if (g_image[0]) ::unlink(g_image);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// An interruption (Ctrl+C, a kill) is handled on the window's thread, through this pipe: the run
// in progress is stopped, the benchmark's files are removed and the XFS mount undone. A second
// one ends the program at once.
int g_interrupted[2] = {-1, -1};

void OnInterrupt(int signal)
{
    const char number = static_cast<char>(signal);
    if (::write(g_interrupted[1], &number, 1) != 1) ::_exit(128 + signal);
    ::signal(signal, SIG_DFL);
}

// The folders the benchmark writes into; at the end, whatever way it comes, every file it may
// have left there is removed.
std::vector<std::string> g_folders;

bool MadeByTheBenchmark(const std::string& name)
{
    // Our runs' own temporaries are hidden names beside the final ones: ".joined-by-fragmetto.fragmetto-k3Zq9a".
    const std::string plain = !name.empty() && name[0] == '.' ? name.substr(1) : name;
    for (const char* prefix : {"fragmetto-bench-", "coreutils-parts.", "joined-by-"})
        if (plain.rfind(prefix, 0) == 0) return true;
    return false;
}

void RemoveBenchmarkFiles()
{
    for (const std::string& folder : g_folders) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            if (MadeByTheBenchmark(entry.path().filename().string()))
                std::filesystem::remove_all(entry.path(), ignored);
    }
}

// --- Options -------------------------------------------------------------------------------------

struct Options {
    std::vector<std::string> folders;  // each ending with "/"
    bool xfs = true;
    long long size = kGiB;
    long long smallSize = 64 * kMiB;
    int runs = 5;
    long long chunk = 0;  // 0: the program's own
    std::string cli;
    std::string only = "big,many,lists,recovery,par2";
    long long recoverySize = 256 * kMiB;
    int recoverySlices = 1000;
    bool Runs(const std::string& cases) const
    {
        return ("," + only + ",").find("," + cases + ",") != std::string::npos;
    }
};

long long ParseSize(const char* text)
{
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    switch (*end) {
    case 'G':
    case 'g':
        value <<= 30;
        break;
    case 'M':
    case 'm':
        value <<= 20;
        break;
    case 'K':
    case 'k':
        value <<= 10;
        break;
    default:
        break;
    }
    return value;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--no-xfs") {
            options.xfs = false;
            continue;
        }
        if (i + 1 >= argc) Fail("option " + name + " needs a value");
        const char* value = argv[++i];
        if (name == "--folder") {
            std::stringstream list(value);
            for (std::string folder; std::getline(list, folder, ',');)
                if (!folder.empty()) options.folders.push_back(folder.back() == '/' ? folder : folder + '/');
        } else if (name == "--size") {
            options.size = ParseSize(value);
        } else if (name == "--small-size") {
            options.smallSize = ParseSize(value);
        } else if (name == "--runs") {
            options.runs = std::max(1, std::atoi(value));
        } else if (name == "--chunk") {
            options.chunk = ParseSize(value);
        } else if (name == "--cli") {
            options.cli = value;
        } else if (name == "--only") {
            options.only = value;
        } else if (name == "--recovery-size") {
            options.recoverySize = ParseSize(value);
        } else if (name == "--recovery-slices") {
            options.recoverySlices = std::clamp(std::atoi(value), 10, 32768);
        } else {
            Fail("unknown option " + name);
        }
    }
    if (options.folders.empty()) options.folders = {"/dev/shm/", "/var/tmp/"};
    return options;
}

// --- Files and folders ---------------------------------------------------------------------------

struct FolderKind {
    std::string name;     // "tmpfs", "ext4", "xfs"...
    bool flushes = true;  // our runs flush their outputs to storage there
};

FolderKind KindOf(const std::string& folder)
{
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) Fail("cannot use the folder " + folder);
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x01021994:
        return {"tmpfs", false};
    case 0x858458f6:
        return {"ramfs", false};
    case 0xEF53:
        return {"ext4", true};
    case 0x58465342:
        return {"xfs", true};
    case 0x9123683E:
        return {"btrfs", true};
    default: {
        char hex[32];
        std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(info.f_type));
        return {hex, true};
    }
    }
}

void SyncFileSystem(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// Free space of the folder's file system in MiB, once what is pending has been settled: XFS
// frees the blocks of removed files in the background, a little after the removal.
double FreeMiB(const std::string& folder)
{
    const auto read = [&] {
        SyncFileSystem(folder);
        struct statvfs info {};
        ::statvfs(folder.c_str(), &info);
        return static_cast<double>(info.f_bfree) * static_cast<double>(info.f_frsize) / static_cast<double>(kMiB);
    };
    double free = read();
    for (int same = 0, tries = 0; same < 3 && tries < 200; ++tries) {
        ::usleep(10000);
        const double now = read();
        same = now == free ? same + 1 : 0;
        free = now;
    }
    return free;
}

void MakeRandomFile(const std::string& path, long long size)
{
    std::mt19937_64 generator(20261216);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Fail("cannot create " + path);
    for (long long written = 0; written < size;) {
        for (auto& word : block) word = generator();
        const auto n =
            static_cast<std::size_t>(std::min<long long>(size - written, static_cast<long long>(block.size() * 8)));
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) Fail("cannot write " + path);
        written += static_cast<long long>(n);
    }
    // On storage, the file is written back before any run starts: no run pays for it.
    if (::fsync(fd) != 0 && errno != EINVAL) Fail("cannot flush " + path);
    ::close(fd);
}

void Remove(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) ::unlink(path.c_str());
}

std::vector<std::string> PartNames(const std::string& base, int count)
{
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back(base + fragmetto::PartSuffix(i));
    return names;
}

std::string SizeText(long long bytes)
{
    char text[32];
    if (bytes % kGiB == 0)
        std::snprintf(text, sizeof text, "%lld GiB", bytes / kGiB);
    else if (bytes % kMiB == 0)
        std::snprintf(text, sizeof text, "%lld MiB", bytes / kMiB);
    else
        std::snprintf(text, sizeof text, "%lld B", bytes);
    return text;
}

// --- The window thread's heartbeat ---------------------------------------------------------------

// A 5 ms timer on the window's thread: the longest time between two of its ticks (or since the
// last one) is the longest time the event loop was not served.
class Heartbeat {
public:
    Heartbeat()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        last_ = Clock::now();
        timer_.start();
    }
    double LongestMs()
    {
        Tick();
        return longest_;
    }

private:
    void Tick()
    {
        const auto now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

// --- Processes -----------------------------------------------------------------------------------

struct Process {
    double seconds = 0;
    int status = 0;
    double longestGapMs = 0;  // of the window thread's idle event loop meanwhile: the machine's own noise
    bool ok() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    // One step after another: their times add up.
    Process& operator+=(const Process& next)
    {
        seconds += next.seconds;
        status = status ? status : next.status;
        longestGapMs = std::max(longestGapMs, next.longestGapMs);
        return *this;
    }
};

// Runs a command (no shell), its standard output into `output` when given (created or emptied,
// as the shell's `>` does), silenced entirely when `quiet`.
Process Spawn(const std::vector<std::string>& command, const std::string& output = {}, bool quiet = false)
{
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!output.empty())
        ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else if (quiet)
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (quiet) ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Process process;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        process.status = 127 << 8;
        return process;
    }
    // The window's event loop turns while the command runs, with nothing to do but its heartbeat:
    // its longest gap then is what the machine's load alone causes.
    Heartbeat heartbeat;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        bool exited = false;
        {
            QSocketNotifier notifier(pidfd, QSocketNotifier::Read);
            QObject::connect(&notifier, &QSocketNotifier::activated, [&] { exited = true; });
            while (!exited) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        ::close(pidfd);
    }
    while (::waitpid(pid, &process.status, 0) < 0 && errno == EINTR) {
    }
    process.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    process.longestGapMs = heartbeat.LongestMs();
    ::posix_spawn_file_actions_destroy(&actions);
    return process;
}

// Runs a command that must succeed; gives its process.
Process Run(const std::vector<std::string>& command, const std::string& output = {})
{
    const Process process = Spawn(command, output);
    if (!process.ok()) Fail(command.front() + " failed");
    return process;
}

// Runs our command and the reference's of one run of a case one after the other: ours first in
// even runs, the reference first in odd ones. Whichever comes right after a large write pays for
// some of what the kernel left to do then (in memory here, up to a fifth more time): taking turns
// shares that between the two sides instead of charging it to one.
void InTurn(int run, const std::function<void()>& ours, const std::function<void()>& reference)
{
    if (run % 2 == 0) {
        ours();
        reference();
    } else {
        reference();
        ours();
    }
}

// The reference's own `sync` of what it wrote (files and their folder), where ours flush too.
Process SyncOutputs(const FolderKind& kind, std::vector<std::string> files, const std::string& folder)
{
    if (!kind.flushes) return {};
    files.insert(files.begin(), {"sync", "-d"});
    files.push_back(folder);
    return Run(files);
}

bool FindProgram(const std::string& name)
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin";
    std::stringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// --- Figures -------------------------------------------------------------------------------------

// Peak resident memory of this process since the last reset, in MiB.
void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
double StatusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024.0;
    return 0;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Max(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

struct RunFigures {
    double seconds = 0;
    double peakMiB = 0;
    double longestGapMs = 0;       // the longest time the event loop was not served
    int barShortBy = 0;            // bar units the run's own position stopped short of the end
    std::optional<double> newMiB;  // on the shared-block file system
};

// A target on the ratio ours / reference, or on our time alone.
struct Target {
    enum class Kind { None, Ratio, Seconds } kind = Kind::None;
    double value = 0;
    std::optional<double> newMiB;  // a limit on the new space of each run
    static Target Ratio(double value) { return {Kind::Ratio, value, {}}; }
    static Target Seconds(double value, double newMiB) { return {Kind::Seconds, value, newMiB}; }
};

// The runs of one case, ours against the reference's.
struct CaseFigures {
    std::vector<double> ours, theirs, ratio, gap, theirGap, peak, ourNew, theirNew;
    int barShortBy = 0;
    bool window = true;  // ours ran in the window (a gap and a bar were watched)

    void Add(const RunFigures& run, const Process& reference, std::optional<double> referenceNew = {})
    {
        ours.push_back(run.seconds);
        theirs.push_back(reference.seconds);
        ratio.push_back(run.seconds / reference.seconds);
        gap.push_back(run.longestGapMs);
        theirGap.push_back(reference.longestGapMs);
        peak.push_back(run.peakMiB);
        barShortBy = std::max(barShortBy, run.barShortBy);
        if (run.newMiB) ourNew.push_back(*run.newMiB);
        if (referenceNew) theirNew.push_back(*referenceNew);
    }
};

void PrintHeader()
{
    std::printf("  %-36s %8s  %-16s %8s  %6s  %-13s  %-26s  %-15s %-5s %s\n", "case", "ours s", "reference", "ref s",
                "ratio", "target", "gap ms: med (max) <=50 ref", "peak MiB <=64", "bar", "new MiB ours (ref)");
}

void PrintCase(const std::string& what, const std::string& reference, const CaseFigures& f, const Target& target,
               const std::string& where)
{
    const double ours = Median(f.ours), theirs = Median(f.theirs), ratio = Median(f.ratio);
    const std::string name = what + " (" + where + ")";
    char targetText[64] = "-";
    if (target.kind == Target::Kind::Ratio)
        std::snprintf(targetText, sizeof targetText, "<=%.2fx %s", target.value,
                      Mark(ratio <= target.value, name + ": time ratio"));
    else if (target.kind == Target::Kind::Seconds)
        std::snprintf(targetText, sizeof targetText, "<%.2fs %s", target.value,
                      Mark(ours < target.value, name + ": time"));
    char gapText[64] = "-";
    char peakText[64] = "-";
    std::string bar = "-";
    if (f.window) {
        const double gap = Median(f.gap);
        std::snprintf(gapText, sizeof gapText, "%5.1f (%5.1f) %-6s %5.1f", gap, Max(f.gap),
                      Mark(gap <= kLongestGapMs, name + ": event-loop gap"), Median(f.theirGap));
        const double peak = Median(f.peak);
        std::snprintf(peakText, sizeof peakText, "%5.1f %s", peak, Mark(peak <= kPeakMiB, name + ": peak memory"));
        bar = f.barShortBy == 0 ? "end" : "-" + std::to_string(f.barShortBy);
    }
    std::string space;
    if (!f.ourNew.empty()) {
        char text[96];
        const double ourNew = Median(f.ourNew);
        std::snprintf(text, sizeof text, "%7.1f (%.1f)", ourNew, Median(f.theirNew));
        space = text;
        if (target.newMiB)
            space += std::string(" <") + std::to_string(static_cast<int>(*target.newMiB)) + " " +
                     Mark(ourNew < *target.newMiB, name + ": new space");
    }
    std::printf("  %-36s %8.3f  %-16s %8.3f  %6.2f  %-13s  %-26s  %-15s %-5s %s\n", what.c_str(), ours,
                reference.c_str(), theirs, ratio, targetText, gapText, peakText, bar.c_str(), space.c_str());
    std::fflush(stdout);
}

// --- Recovery data ---------------------------------------------------------------------------------

struct RecoveryFigures {
    double seconds = 0;     // elapsed, median of the runs
    double cpuSeconds = 0;  // the process's CPU time, median of the runs
};

double CpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Times the recovery slices with exponents 0 .. recovery - 1 of `input`, cut into slices of
// `sliceSize` bytes (the last padded), with the PAR 2.0 constants, handed over 64 slices at a
// time as a reader of the parts would.
RecoveryFigures TimeRecoveryData(const std::vector<std::byte>& input, std::size_t sliceSize, std::size_t recovery,
                                 fragmetto::galois::Kernel kernel, unsigned threads, int runs)
{
    namespace galois = fragmetto::galois;
    const std::size_t slices = (input.size() + sliceSize - 1) / sliceSize;
    const std::vector<galois::Word> constants = galois::InputConstants(slices);
    const auto coefficient = [&constants](std::size_t output, std::size_t slice) {
        return galois::Power(constants[slice], static_cast<std::uint32_t>(output));
    };
    constexpr std::size_t kBatch = 64;
    std::vector<std::byte> last(sliceSize);
    std::vector<double> elapsed, cpu;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const double cpuStart = CpuSeconds();
        fragmetto::SliceCombiner combiner(sliceSize, recovery, coefficient, threads, kernel);
        const std::size_t whole = input.size() / sliceSize;
        for (std::size_t first = 0; first < whole; first += kBatch)
            combiner.Add(first, input.data() + first * sliceSize, std::min(kBatch, whole - first));
        if (whole < slices) {
            std::copy(input.begin() + static_cast<std::ptrdiff_t>(whole * sliceSize), input.end(), last.begin());
            combiner.Add(whole, last.data(), 1);
        }
        elapsed.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        cpu.push_back(CpuSeconds() - cpuStart);
    }
    return {Median(elapsed), Median(cpu)};
}

void RecoveryCase(const Options& options)
{
    namespace galois = fragmetto::galois;
    const auto size = static_cast<std::size_t>(options.recoverySize);
    const auto slices = static_cast<std::size_t>(options.recoverySlices);
    const std::size_t sliceSize = (size / slices + 3) / 4 * 4;
    const std::size_t recovery = std::max<std::size_t>(1, slices / 10);
    std::vector<std::byte> input(size);
    std::mt19937_64 random(26);
    for (std::size_t i = 0; i + 8 <= input.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(input.data() + i, &value, 8);
    }
    std::printf("\n== Recovery data: %s in %zu slices of %zu bytes, %zu recovery slices (10 %%), in memory ==\n",
                SizeText(options.recoverySize).c_str(), slices, sliceSize, recovery);
    std::printf("  %-8s %7s  %8s  %10s  %8s  %12s  %s\n", "kernel", "threads", "s", "MB/s input", "CPU s",
                "MB/s per CPU", "GB/s products per CPU");
    for (const galois::Kernel kernel : galois::AvailableKernels()) {
        for (const unsigned threads : {1U, 2U}) {
            const RecoveryFigures f = TimeRecoveryData(input, sliceSize, recovery, kernel, threads, options.runs);
            const double megabytes = static_cast<double>(size) / 1e6;
            std::printf("  %-8s %7u  %8.3f  %10.1f  %8.3f  %12.1f  %.2f\n", galois::KernelName(kernel), threads,
                        f.seconds, megabytes / f.seconds, f.cpuSeconds, megabytes / f.cpuSeconds,
                        megabytes * static_cast<double>(recovery) / f.cpuSeconds / 1e3);
            std::fflush(stdout);
        }
    }
}

// --- Recovery files beside `par2` -----------------------------------------------------------------

// An observer that lets a core run go to its end.
class SilentObserver : public fragmetto::RunObserver {
public:
    void AdvanceProgress(std::int32_t) override {}
    void StepIt() override {}
    bool StopRequested() override { return false; }
};

// Times `run` once.
double Seconds(const std::function<void()>& run)
{
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The recovery files of one series made by us and by `par2 create` with the same slice size and
// count of recovery slices (10 %), and one part missing plus one byte flipped in another rebuilt
// by us and by `par2 repair`; with --cli also a split with 10 % recovery against a plain one.
void Par2Case(const Options& options, const std::string& folder)
{
    if (!FindProgram("par2")) {
        std::printf("\n== Recovery files: par2 is not installed, skipped ==\n");
        return;
    }
    namespace par2 = fragmetto::par2;
    const std::string source = folder + "fragmetto-bench-par2.bin";
    const long long size = options.recoverySize;
    const int count = 16;
    const long long partSize = (size + count - 1) / count;
    MakeRandomFile(source, size);
    std::vector<std::string> parts;
    std::vector<fragmetto::ByteCount> sizes;
    {
        std::ifstream in(source, std::ios::binary);
        std::vector<char> buffer(static_cast<std::size_t>(partSize));
        for (int number = 1; number <= count; ++number) {
            in.read(buffer.data(), partSize);
            const std::string part = source + fragmetto::PartSuffix(number);
            std::ofstream(part, std::ios::binary).write(buffer.data(), in.gcount());
            parts.push_back(part);
            sizes.push_back(static_cast<fragmetto::ByteCount>(in.gcount()));
        }
    }
    const fragmetto::ByteCount sliceSize = par2::ChooseSliceSize(static_cast<fragmetto::ByteCount>(size), sizes);
    const std::uint32_t recovery = par2::RecoverySliceCount({10, 0}, sliceSize, par2::SliceCount(sizes, sliceSize));
    const std::string name = fragmetto::ExtractFileName(source);
    const auto removeRecovery = [&] {
        for (const std::string& path : fragmetto::FolderFiles(folder)) {
            const std::string file = fragmetto::ExtractFileName(path);
            if (file.rfind(name, 0) == 0 && file.size() > 5 && file.compare(file.size() - 5, 5, ".par2") == 0)
                ::unlink(path.c_str());
            if (file.rfind(name, 0) == 0 && file.size() > 2 && file.compare(file.size() - 2, 2, ".1") == 0)
                ::unlink(path.c_str());
        }
    };
    std::printf("\n== Recovery files (%s): %s in %d parts, slices of %lld B, %u recovery slices (10 %%) ==\n",
                folder.c_str(), SizeText(size).c_str(), count, static_cast<long long>(sliceSize), recovery);
    PrintHeader();
    CaseFigures create, repair;
    create.window = repair.window = false;
    SilentObserver observer;
    std::vector<std::string> parTheirs{"par2",
                                       "create",
                                       "-q",
                                       "-s" + std::to_string(sliceSize),
                                       "-c" + std::to_string(recovery),
                                       folder + name + ".par2"};
    parTheirs.insert(parTheirs.end(), parts.begin(), parts.end());
    for (int run = 0; run < options.runs; ++run) {
        removeRecovery();
        RunFigures ours;
        ours.seconds = Seconds([&] { par2::CreateRecoveryFiles(parts, folder, name, sliceSize, recovery, observer); });
        removeRecovery();
        const Process theirs = Spawn(parTheirs, {}, true);
        if (!theirs.ok()) Fail("par2 create failed");
        create.Add(ours, theirs);
    }
    PrintCase("create recovery files", "par2 create", create, Target::Ratio(0.5), folder);

    // Both repairs start from the same damage, and from the recovery files we made.
    removeRecovery();
    par2::CreateRecoveryFiles(parts, folder, name, sliceSize, recovery, observer);
    const std::string missing = parts[2];
    const std::string flipped = parts[4];
    std::vector<char> kept(static_cast<std::size_t>(partSize));
    std::ifstream(missing, std::ios::binary).read(kept.data(), partSize);
    const auto damage = [&] {
        ::unlink(missing.c_str());
        std::fstream file(flipped, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(1000);
        char byte = 0;
        file.seekg(1000);
        file.get(byte);
        file.seekp(1000);
        file.put(static_cast<char>(byte ^ 0x5a));
    };
    for (int run = 0; run < options.runs; ++run) {
        damage();
        RunFigures ours;
        ours.seconds = Seconds([&] { par2::RepairSeries(parts.front(), observer); });
        damage();
        const Process theirs = Spawn({"par2", "repair", "-q", folder + name + ".par2"}, {}, true);
        if (!theirs.ok()) Fail("par2 repair failed");
        for (const std::string& path : fragmetto::FolderFiles(folder))
            if (path.size() > 2 && path.compare(path.size() - 2, 2, ".1") == 0) ::unlink(path.c_str());
        repair.Add(ours, theirs);
    }
    PrintCase("repair a missing and a damaged part", "par2 repair", repair, Target::Ratio(0.5), folder);
    removeRecovery();
    Remove(parts);

    if (!options.cli.empty()) {
        const std::string sizeText = std::to_string(partSize);
        CaseFigures split;
        split.window = false;
        for (int run = 0; run < options.runs; ++run) {
            RunFigures ours;
            ours.seconds = Run({options.cli, "split", "-q", source, "-s", sizeText, "--recovery", "10%"}).seconds;
            removeRecovery();
            Remove(parts);
            const Process plain = Run({options.cli, "split", "-q", source, "-s", sizeText});
            Remove(parts);
            split.Add(ours, plain);
        }
        PrintCase("split with 10 % recovery", "plain split", split, Target::Ratio(1.5), folder);
    }
    ::unlink(source.c_str());
}

// --- The window ----------------------------------------------------------------------------------

// Answers every dialog from a script and every message box at once.
class ScriptedPlatform : public Platform {
public:
    QStringList open;
    QString save;
    QString directory;
    QStringList boxes;

    void MessageBox(QWidget*, const QString& text, const QString&, Icon) override { boxes << text; }
    Answer Ask(QWidget*, const QString&, const QString&, Buttons) override { return Answer::No; }
    void Notify(const QString&, const QString&) override {}
    QStringList OpenFiles(QWidget*) override { return open; }
    std::optional<QString> SaveFile(QWidget*, const QString&) override { return save; }
    std::optional<QString> SelectDirectory(QWidget*, const QString&, const QString&) override { return directory; }
    void OpenUrl(const QString&) override {}
    std::optional<std::int64_t> FreeSpace(const std::string& folder) override { return fragmetto::FreeSpace(folder); }
    void WriteAssociation(const QString&) override {}
};

// Times one click of a run button of the real window, watching its event loop and its bar.
RunFigures TimeRun(TForm1& form, QPushButton* button)
{
    RunFigures figures;
    int barMax = 0;
    int barLast = 0;
    // Only what the run itself showed: at its end the window sets the bar full on its own.
    const auto connection = QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        if (!form.IsRunning()) return;
        barMax = std::max(barMax, value);
        barLast = value;
    });
    int barEnd = 0;
    ResetPeakMemory();
    const auto start = Clock::now();
    Heartbeat heartbeat;
    button->click();
    barEnd = form.ProgressBar1->maximum();
    while (form.IsRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto end = Clock::now();
    figures.longestGapMs = heartbeat.LongestMs();
    QObject::disconnect(connection);
    figures.seconds = std::chrono::duration<double>(end - start).count();
    figures.peakMiB = StatusMiB("VmHWM:");
    // The position the run itself left, before the window filled the bar at its end.
    figures.barShortBy = barEnd - barLast;
    if (barMax > barEnd) Fail("the bar went past its end");
    return figures;
}

class Bench {
public:
    explicit Bench(const Options& options) : options_(options), form_(platform_, {"fragmetto"}, Hooks(options))
    {
        SetExceptionPlatform(&platform_);
        form_.show();
        QCoreApplication::processEvents();
    }

    // A plan by the number of parts (`count`) or by a size in MB (`sizeMB`), and the output folder.
    void Plan(const std::string& source, const std::string& folder, int count, int sizeMB = 0)
    {
        form_.PageControl1->setCurrentIndex(0);
        platform_.open = {QString::fromStdString(source)};
        form_.BitBtn1->click();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        if (sizeMB == 0) {
            form_.RadioButton1->click();
            form_.Edit4->setText(QString::number(count));
            form_.Edit4->setFocus();
            QCoreApplication::sendEvent(form_.Edit4, &enter);
        } else {
            form_.RadioButton2->click();
            form_.Edit5->setText(QString::number(sizeMB));
            form_.ComboBox1->setCurrentIndex(2);  // MB
            form_.Edit5->setFocus();
            QCoreApplication::sendEvent(form_.Edit5, &enter);
        }
        if (form_.Label4->text() != QString::number(count)) Fail("the plan is not " + std::to_string(count) + " parts");
        platform_.directory = QString::fromStdString(folder);
        form_.BitBtn2->click();
    }

    // The join list: the first part alone brings its series; the output name.
    void PrepareJoin(const std::string& firstPart, int count, const std::string& output)
    {
        form_.PageControl1->setCurrentIndex(1);
        form_.BitBtn12->click();
        platform_.open = {QString::fromStdString(firstPart)};
        form_.BitBtn9->click();
        if (form_.ListBox1->count() != count) Fail("the series of " + firstPart + " was not listed");
        platform_.save = QString::fromStdString(output);
        form_.BitBtn5->click();
    }

    RunFigures Ours(QPushButton* button, const QString& completion, const std::string& folder, bool measureSpace)
    {
        platform_.boxes.clear();
        const double before = measureSpace ? FreeMiB(folder) : 0;
        RunFigures run = TimeRun(form_, button);
        if (platform_.boxes != QStringList{completion})
            Fail(("unexpected boxes: " + platform_.boxes.join(" | ")).toStdString());
        if (measureSpace) run.newMiB = before - FreeMiB(folder);
        return run;
    }

    // Splits `source` into `count` parts (by a size in MB when `sizeMB`) and joins them again,
    // each `runs` times, against `split` and `cat`; on ext4 also the join over an existing output.
    void SplitAndJoin(const std::string& folder, const FolderKind& kind, const std::string& source, int count,
                      int sizeMB, const std::string& what, Target splitTarget, Target joinTarget)
    {
        const std::string theirsBase = folder + "coreutils-parts";
        const std::vector<std::string> ourParts = PartNames(source, count);
        const std::vector<std::string> theirParts = PartNames(theirsBase, count);
        const std::string ourJoined = folder + "joined-by-fragmetto";
        const std::string theirJoined = folder + "joined-by-cat";
        const bool space = kind.name == "xfs" || kind.name == "btrfs";
        const bool overExisting = kind.name == "ext4";
        std::vector<std::string> splitCommand{"split", "-a", "3", "--numeric-suffixes=1"};
        if (sizeMB)
            splitCommand.insert(splitCommand.end(), {"-b", std::to_string(sizeMB) + "M"});
        else
            splitCommand.insert(splitCommand.end(), {"-n", std::to_string(count)});
        splitCommand.insert(splitCommand.end(), {source, theirsBase + "."});
        std::vector<std::string> cat{"cat"};
        cat.insert(cat.end(), theirParts.begin(), theirParts.end());
        const std::string sync = kind.flushes ? "+sync" : "";

        Plan(source, folder, count, sizeMB);
        CaseFigures split, join, joinOver;
        for (int run = 0; run < options_.runs; ++run) {
            Remove(ourParts);
            Remove(theirParts);
            Remove({ourJoined, theirJoined});
            RunFigures ours;
            Process theirs;
            std::optional<double> theirNewMiB;
            const auto reference = [&](const std::vector<std::string>& command, const std::string& output,
                                       const std::vector<std::string>& outputs) {
                return [&, command, output, outputs] {
                    const double before = space ? FreeMiB(folder) : 0;
                    theirs = Run(command, output);
                    theirs += SyncOutputs(kind, outputs, folder);
                    theirNewMiB = space ? std::optional<double>(before - FreeMiB(folder)) : std::nullopt;
                };
            };
            InTurn(
                run,
                [&] {
                    form_.PageControl1->setCurrentIndex(0);
                    ours = Ours(form_.BitBtn3, QStringLiteral("Zakończono dzielenie plików"), folder, space);
                },
                reference(splitCommand, {}, theirParts));
            split.Add(ours, theirs, theirNewMiB);

            PrepareJoin(ourParts.front(), count, ourJoined);
            InTurn(
                run, [&] { ours = Ours(form_.BitBtn6, QStringLiteral("Zakończono łączenie plików"), folder, space); },
                reference(cat, theirJoined, {theirJoined}));
            join.Add(ours, theirs, theirNewMiB);

            if (overExisting) {
                // The same joins again, each over the output its previous run left.
                InTurn(
                    run,
                    [&] { ours = Ours(form_.BitBtn6, QStringLiteral("Zakończono łączenie plików"), folder, false); },
                    reference(cat, theirJoined, {theirJoined}));
                joinOver.Add(ours, theirs);
            }
        }
        Run({"cmp", source, ourJoined});  // stops the benchmark when they differ
        PrintCase("split " + what, "split" + sync, split, splitTarget, kind.name);
        PrintCase("join of the " + std::to_string(count) + " parts", "cat" + sync, join, joinTarget, kind.name);
        if (overExisting)
            PrintCase("join of the " + std::to_string(count) + " over the output", "cat" + sync, joinOver, joinTarget,
                      kind.name);
        Remove(ourParts);
        Remove(theirParts);
        Remove({ourJoined, theirJoined});
    }

    // The command-line program as whole processes: a split into `count` parts (by a size in MB
    // when `sizeMB`) against `split`, its join against `cat`, and a join checked against the
    // series' SHA-256 file against `cat` followed by `sha256sum -c`.
    void CommandLine(const std::string& folder, const FolderKind& kind, const std::string& source, int count,
                     int sizeMB, Target splitTarget, Target joinTarget,
                     Target verifiedTarget = Target::Ratio(kVerifiedJoinRatio))
    {
        const std::string& cli = options_.cli;
        const std::string theirsBase = folder + "coreutils-parts";
        const std::vector<std::string> ourParts = PartNames(source, count);
        const std::vector<std::string> theirParts = PartNames(theirsBase, count);
        const std::string ourJoined = folder + "joined-by-fragmetto-cli";
        const std::string theirJoined = folder + "joined-by-cat";
        const std::string checksum = source + ".sha256";
        const std::string theirChecksum = folder + "joined-by-cat.sha256";
        const bool space = kind.name == "xfs" || kind.name == "btrfs";
        std::vector<std::string> cat{"cat"};
        cat.insert(cat.end(), theirParts.begin(), theirParts.end());
        const std::string sync = kind.flushes ? "+sync" : "";
        std::vector<std::string> ourSplit{cli, "split", source, "-d", folder, "-q"};
        std::vector<std::string> theirSplit{"split", "-a", "3", "--numeric-suffixes=1"};
        if (sizeMB) {
            ourSplit.insert(ourSplit.end(), {"-s", std::to_string(sizeMB) + "M"});  // MiB, as split -b reads "M"
            theirSplit.insert(theirSplit.end(), {"-b", std::to_string(sizeMB) + "M"});
        } else {
            ourSplit.insert(ourSplit.end(), {"-n", std::to_string(count)});
            theirSplit.insert(theirSplit.end(), {"-n", std::to_string(count)});
        }
        theirSplit.insert(theirSplit.end(), {source, theirsBase + "."});
        const std::string what =
            sizeMB ? "into " + std::to_string(sizeMB) + " MB parts" : "into " + std::to_string(count);
        const auto clean = [&] {
            Remove(ourParts);
            Remove(theirParts);
            Remove({ourJoined, theirJoined, checksum, theirChecksum});
        };
        const auto skip = [&](const std::string& why) {
            clean();
            std::printf("  (command line skipped: %s)\n", why.c_str());
            std::fflush(stdout);
        };

        CaseFigures split, join, verified;
        split.window = join.window = verified.window = false;
        const auto figures = [&](const Process& process, std::optional<double> newMiB) {
            RunFigures run;
            run.seconds = process.seconds;
            run.newMiB = newMiB;
            return run;
        };
        Process ours, theirs;
        std::optional<double> ourNewMiB, theirNewMiB;
        // Each command with the space it took anew, where the file system shares blocks.
        const auto newMiB = [&](double before) {
            return space ? std::optional<double>(before - FreeMiB(folder)) : std::nullopt;
        };
        const auto ourCommand = [&](std::vector<std::string> command) {
            return [&, command = std::move(command)] {
                const double before = space ? FreeMiB(folder) : 0;
                ours = Spawn(command);
                ourNewMiB = newMiB(before);
            };
        };
        const auto theirCommand = [&](std::vector<std::string> command, std::string output,
                                      std::vector<std::string> outputs) {
            return [&, command = std::move(command), output = std::move(output), outputs = std::move(outputs)] {
                const double before = space ? FreeMiB(folder) : 0;
                theirs = Run(command, output);
                theirs += SyncOutputs(kind, outputs, folder);
                theirNewMiB = newMiB(before);
            };
        };
        for (int run = 0; run < options_.runs; ++run) {
            clean();
            InTurn(run, ourCommand(ourSplit), theirCommand(theirSplit, {}, theirParts));
            if (!ours.ok()) return skip(cli + " split failed");
            split.Add(figures(ours, ourNewMiB), theirs, theirNewMiB);

            InTurn(run, ourCommand({cli, "join", ourParts.front(), "-o", ourJoined, "-q"}),
                   theirCommand(cat, theirJoined, {theirJoined}));
            if (!ours.ok()) return skip(cli + " join failed");
            join.Add(figures(ours, ourNewMiB), theirs, theirNewMiB);
        }
        Run({"cmp", source, ourJoined});

        // The verified join: the series with its checksum file, and the same check for cat's output.
        clean();
        std::vector<std::string> checkedSplit = ourSplit;
        checkedSplit.push_back("--checksum");
        if (!Spawn(checkedSplit).ok() || ::access(checksum.c_str(), R_OK) != 0)
            return skip(cli + " split --checksum wrote no " + checksum);
        Run(theirSplit);
        std::ifstream written(checksum);
        std::string digest;
        written >> digest;
        if (digest.size() != 64) return skip(checksum + " holds no SHA-256");
        std::ofstream(theirChecksum) << digest << "  " << theirJoined << "\n";
        for (int run = 0; run < options_.runs; ++run) {
            Remove({ourJoined, theirJoined});
            InTurn(
                run,
                [&] {
                    ours = Spawn({cli, "join", ourParts.front(), "-o", ourJoined, "-q"});
                },
                [&] {
                    theirs = Run(cat, theirJoined);
                    theirs += SyncOutputs(kind, {theirJoined}, folder);
                    theirs += Run({"sha256sum", "--quiet", "-c", theirChecksum});
                });
            if (!ours.ok()) return skip(cli + " verified join failed");
            verified.Add(figures(ours, std::nullopt), theirs);
        }
        Run({"cmp", source, ourJoined});
        PrintCase("cli: split " + what, "split" + sync, split, splitTarget, kind.name);
        PrintCase("cli: join of the " + std::to_string(count), "cat" + sync, join, joinTarget, kind.name);
        PrintCase("cli: verified join (.sha256)", "cat" + sync + "+sha256", verified, verifiedTarget, kind.name);
        clean();
    }

    // The commands of the join list on 10 000 entries, 5 000 of them selected (every other one),
    // each through its button and the repaint that follows.
    void ListCommands(const std::string& folder)
    {
        constexpr int kEntries = 10000;
        const std::string listFolder = folder + "fragmetto-bench-list/";
        ::mkdir(listFolder.c_str(), 0755);
        std::vector<std::string> files;
        for (int i = 0; i < kEntries; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "entry-%05d.txt", i);
            files.push_back(listFolder + name);
            std::ofstream(files.back()) << "x";
        }
        // Added in a shuffled order, so that sorting has work to do.
        std::vector<std::string> shuffled = files;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
        QStringList answer;
        for (const std::string& file : shuffled) answer << QString::fromStdString(file);

        form_.PageControl1->setCurrentIndex(1);
        const auto fill = [&](int firstSelected) {
            form_.BitBtn12->click();
            platform_.open = answer;
            form_.BitBtn9->click();
            if (form_.ListBox1->count() != kEntries) Fail("the list does not hold 10 000 entries");
            if (firstSelected < 0) return;
            QItemSelection selection;
            QAbstractItemModel* model = form_.ListBox1->model();
            for (int row = firstSelected; row < kEntries; row += 2)
                selection.select(model->index(row, 0), model->index(row, 0));
            form_.ListBox1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
            QCoreApplication::processEvents();
            const std::vector<bool> selected = form_.ListBox1->SelectedRows();
            if (std::count(selected.begin(), selected.end(), true) != kEntries / 2)
                Fail("5 000 entries were not selected");
        };
        const auto time = [&](QPushButton* button) {
            const auto start = Clock::now();
            button->click();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        const auto row = [&](int index) { return form_.ListBox1->Path(index); };

        struct Command {
            const char* name;
            QPushButton* button;
            int firstSelected;  // -1: an empty list; else the first of every other row selected
            std::function<bool()> check;
        };
        const std::vector<Command> commands{
            {"add 10 000 files", form_.BitBtn9, -1,
             [&] { return form_.ListBox1->count() == kEntries && row(0) == shuffled[0]; }},
            {"remove 5 000 selected", form_.BitBtn10, 0,
             [&] {
                 return form_.ListBox1->count() == kEntries / 2 && row(0) == shuffled[1] && row(4999) == shuffled[9999];
             }},
            // Up with the first row unselected, down with the last: each has every entry to move.
            {"move 5 000 selected up", form_.BitBtn7, 1,
             [&] { return row(0) == shuffled[1] && row(1) == shuffled[0]; }},
            {"move 5 000 selected down", form_.BitBtn8, 0,
             [&] { return row(0) == shuffled[1] && row(9999) == shuffled[9998]; }},
            {"sort 10 000 (5 000 selected)", form_.BitBtn11, 0,
             [&] { return row(0) == files[0] && row(9999) == files[9999]; }},
            {"clear 10 000 (5 000 selected)", form_.BitBtn12, 0, [&] { return form_.ListBox1->count() == 0; }},
        };
        std::printf("\n== The join list: 10 000 entries, every other one selected (target under %.0f ms each) ==\n",
                    kListCommandMs);
        for (const Command& command : commands) {
            std::vector<double> times;
            for (int run = 0; run < options_.runs; ++run) {
                if (command.firstSelected < 0) {
                    form_.BitBtn12->click();
                    if (form_.ListBox1->count() != 0) Fail("the list was not cleared");
                    platform_.open = answer;
                } else {
                    fill(command.firstSelected);
                }
                times.push_back(time(command.button));
                if (!command.check()) Fail(std::string(command.name) + " did not do its work");
            }
            const double median = Median(times);
            std::printf("  %-36s %8.1f ms (max %7.1f)  <%.0f ms %s\n", command.name, median, Max(times), kListCommandMs,
                        Mark(median < kListCommandMs, std::string("list: ") + command.name));
            std::fflush(stdout);
        }
        form_.BitBtn12->click();
        Remove(files);
        ::rmdir(listFolder.c_str());
    }

    // Lists a 999-part series from its first part, then sorts it; prints the medians.
    void ListAndSort(const std::string& base)
    {
        const std::vector<std::string> parts = PartNames(base, 999);
        for (const std::string& part : parts) std::ofstream(part) << "x";
        std::vector<double> add, sort;
        form_.PageControl1->setCurrentIndex(1);
        for (int run = 0; run < options_.runs; ++run) {
            form_.BitBtn12->click();
            platform_.open = {QString::fromStdString(parts.front())};
            auto start = Clock::now();
            form_.BitBtn9->click();
            add.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (form_.ListBox1->count() != 999) Fail("the series was not listed");
            // The list in reverse order, then sorted.
            form_.BitBtn12->click();
            platform_.open.clear();
            for (auto part = parts.rbegin(); part != parts.rend(); ++part)
                platform_.open << QString::fromStdString(*part);
            form_.BitBtn9->click();
            start = Clock::now();
            form_.BitBtn11->click();
            sort.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (form_.ListBox1->Path(0) != parts.front()) Fail("the list was not sorted");
        }
        form_.BitBtn12->click();
        Remove(parts);
        std::printf("  %-36s %8.1f ms                 <100 ms %s\n", "list a 999-part series from .001", Median(add),
                    Mark(Median(add) < 100, "list a 999-part series"));
        std::printf("  %-36s %8.1f ms                 <50 ms %s\n", "sort 999 entries", Median(sort),
                    Mark(Median(sort) < 50, "sort 999 entries"));
    }

    // Stops a run in progress by its button, as the user would, and waits for its end: it removes
    // its own temporaries.
    void StopRun()
    {
        if (!form_.IsRunning()) return;
        (form_.PageControl1->currentIndex() == 0 ? form_.BitBtn3 : form_.BitBtn6)->click();
        while (form_.IsRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

private:
    // The window's runs copy in the chunks asked for, if any.
    static RunHooks Hooks(const Options& options)
    {
        RunHooks hooks;
        if (options.chunk > 0) hooks.copyOptions.chunk = static_cast<std::size_t>(options.chunk);
        return hooks;
    }

    Options options_;
    ScriptedPlatform platform_;
    TForm1 form_;
};

void Fail(const std::string& why)
{
    std::fprintf(stderr, "benchmark failed: %s\n", why.c_str());
    std::exit(1);  // the XFS mount goes at exit
}

// Makes, formats and mounts the XFS image; gives the mount point (ending with "/"), or nothing
// with a note on why not.
std::optional<std::string> MountXfs(long long imageSize)
{
    if (::geteuid() != 0) {
        std::printf("XFS skipped: mounting a loop device needs root\n");
        return std::nullopt;
    }
    if (!FindProgram("mkfs.xfs")) {
        std::printf("XFS skipped: no mkfs.xfs (Debian package xfsprogs)\n");
        return std::nullopt;
    }
    struct statvfs room {};
    if (::statvfs("/var/tmp", &room) != 0 ||
        static_cast<long long>(room.f_bavail) * static_cast<long long>(room.f_frsize) < imageSize) {
        std::printf("XFS skipped: /var/tmp has no room for a %s image\n", SizeText(imageSize).c_str());
        return std::nullopt;
    }
    std::snprintf(g_image, sizeof g_image, "/var/tmp/fragmetto-bench-xfs-%d.img", static_cast<int>(::getpid()));
    std::snprintf(g_mountPoint, sizeof g_mountPoint, "/tmp/fragmetto-bench-xfs-XXXXXX");
    if (!::mkdtemp(g_mountPoint)) {
        g_mountPoint[0] = '\0';
        std::printf("XFS skipped: cannot make a mount point\n");
        return std::nullopt;
    }
    const int fd = ::open(g_image, O_WRONLY | O_CREAT | O_EXCL, 0600);
    const bool made = fd >= 0 && ::ftruncate(fd, imageSize) == 0;
    if (fd >= 0) ::close(fd);
    std::string why;
    if (!made)
        why = "cannot make the image file";
    else if (!Spawn({"mkfs.xfs", "-q", "-m", "reflink=1", g_image}, {}, true).ok())
        why = "mkfs.xfs failed";
    else if (!Spawn({"mount", "-o", "loop", g_image, g_mountPoint}, {}, true).ok())
        why = "mounting the image failed";
    if (!why.empty()) {
        std::printf("XFS skipped: %s\n", why.c_str());
        UndoXfs();
        return std::nullopt;
    }
    g_mounted = 1;
    return std::string(g_mountPoint) + "/";
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform reports every change of the window's fixed height; not news here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!message.contains(QLatin1String("propagateSizeHints"))) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    std::atexit([] {
        RemoveBenchmarkFiles();
        UndoXfs();
    });
    for (const int signal : {SIGSEGV, SIGABRT, SIGBUS}) ::signal(signal, OnCrash);
    if (::pipe2(g_interrupted, O_CLOEXEC) != 0) Fail("cannot make a pipe");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, OnInterrupt);

    FragmettoApplication application(argc, argv);
    const Options options = ParseOptions(argc, argv);
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("Fragmetto benchmark: %s and %s files, median of %d runs, ours and the reference in turn%s%s\n",
                SizeText(options.size).c_str(), SizeText(options.smallSize).c_str(), options.runs,
                options.chunk ? (", chunk " + SizeText(options.chunk)).c_str() : "",
                options.cli.empty() ? "" : (", command line " + options.cli).c_str());
    std::printf("load average at the start: %s\n", load.c_str());
    std::printf(
        "gap: the longest time the window's event loop was not served during our run (5 ms heartbeat);\n"
        "     ref: the same while the reference ran and the window had nothing to do (the machine's own noise);\n"
        "peak: resident memory of the whole program (VmHWM) during a run;\n"
        "bar: \"end\" when the run's own position reached the bar's end, else -N units short of it (the\n"
        "window fills the bar when the run ends; the single-precision scale may fall short by a few units)\n");
    Bench bench(options);

    std::vector<std::string> folders = options.folders;
    std::optional<std::string> xfs;
    if (options.xfs && options.Runs("big")) {
        // The source, the reference's parts and cat's output take room (at most); ours share their blocks.
        xfs = MountXfs(options.size * 3 + kGiB);
        if (xfs) folders.push_back(*xfs);
    }
    g_folders = folders;
    QSocketNotifier interrupted(g_interrupted[0], QSocketNotifier::Read);
    QObject::connect(&interrupted, &QSocketNotifier::activated, [&] {
        char number = 0;
        if (::read(g_interrupted[0], &number, 1) != 1) number = SIGINT;
        std::fprintf(stderr, "\ninterrupted (signal %d): the run is stopped, the benchmark's files removed\n", number);
        bench.StopRun();
        std::exit(128 + number);
    });

    for (const std::string& folder : folders) {
        const FolderKind kind = KindOf(folder);
        std::printf("\n== %s (%s; %s) ==\n", folder.c_str(), kind.name.c_str(),
                    kind.flushes ? "our runs flush to storage, references timed with a sync of their outputs"
                                 : "RAM: nothing is flushed");
        PrintHeader();
        const bool sharing = xfs && folder == *xfs;
        const Target sameAsReference = Target::Ratio(1.0);
        // Many small parts cost no more than few: the journal, the locks and the steps of each
        // part are batched where they can be.
        const Target manyParts = Target::Ratio(1.0);

        if (options.Runs("big")) {
            const std::string big = folder + "fragmetto-bench-big.bin";
            MakeRandomFile(big, options.size);
            // Parts by a size in MB are aligned to the file system's blocks: where it can, it shares them.
            const int alignedCount = static_cast<int>((options.size + 256 * kMiB - 1) / (256 * kMiB));
            const Target shared = Target::Seconds(kSharedSeconds, kSharedNewMiB);
            if (sharing)
                bench.SplitAndJoin(folder, kind, big, alignedCount, 256, SizeText(options.size) + " into 256 MB parts",
                                   shared, shared);
            else
                bench.SplitAndJoin(folder, kind, big, 3, 0, SizeText(options.size) + " into 3 parts", sameAsReference,
                                   sameAsReference);
            if (!options.cli.empty()) {
                if (sharing)
                    bench.CommandLine(folder, kind, big, alignedCount, 256, shared, shared);
                else
                    bench.CommandLine(folder, kind, big, 3, 0, sameAsReference, sameAsReference);
            }
            ::unlink(big.c_str());
        }

        if (!sharing && options.Runs("many")) {
            const std::string small = folder + "fragmetto-bench-small.bin";
            MakeRandomFile(small, options.smallSize);
            bench.SplitAndJoin(folder, kind, small, 999, 0, SizeText(options.smallSize) + " into 999 parts", manyParts,
                               manyParts);
            // A verified join of many parts also checks each part against its own line: shown, no target.
            if (!options.cli.empty()) bench.CommandLine(folder, kind, small, 999, 0, manyParts, manyParts, Target{});
            ::unlink(small.c_str());
        }
    }

    if (options.Runs("recovery")) RecoveryCase(options);
    if (options.Runs("par2"))
        for (const std::string& folder : options.folders) Par2Case(options, folder);

    if (options.Runs("lists")) {
        bench.ListCommands(options.folders.front());
        bench.ListAndSort(options.folders.front() + "fragmetto-bench-series");
    }

    std::ifstream loadAtEnd("/proc/loadavg");
    std::getline(loadAtEnd, load);
    std::printf("\nload average at the end: %s\n", load.c_str());
    if (g_missed.empty()) {
        std::printf("Every target met.\n");
    } else {
        std::printf("Targets missed (%zu):\n", g_missed.size());
        for (const std::string& missed : g_missed) std::printf("  - %s\n", missed.c_str());
    }
    return 0;
}
