// Measures Fragmetto's split and join, driven through the real main window on the offscreen
// platform, side by side with coreutils `split` and `cat` on the same files in the same folder.
//
//   fragmetto_bench [--folder DIR] [--size BYTES[K|M|G]] [--small-size BYTES[K|M|G]] [--runs N]
//
// DIR defaults to /dev/shm (RAM-backed: the figures measure the programs, not the disk's
// write-back). The runs alternate, ours first, and each figure is the median of N runs (at least 5).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fragmetto/file.h>
#include <fragmetto/partnames.h>

#include "exceptiondisplay.h"
#include "fragmetto_.h"
#include "platform.h"
#include "widgets.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Answers every dialog from a script and every message box at once.
class ScriptedPlatform : public Platform {
public:
    QStringList open;
    QString save;
    QString directory;
    QStringList boxes;

    void MessageBox(QWidget*, const QString& text, const QString&, Icon) override { boxes << text; }
    bool Ask(QWidget*, const QString&, const QString&) override { return false; }
    void Notify(const QString&, const QString&) override {}
    QStringList OpenFiles(QWidget*) override { return open; }
    std::optional<QString> SaveFile(QWidget*, const QString&) override { return save; }
    std::optional<QString> SelectDirectory(QWidget*, const QString&, const QString&) override { return directory; }
    void OpenUrl(const QString&) override {}
    std::optional<std::int64_t> FreeSpace(const std::string& folder) override { return fragmetto::FreeSpace(folder); }
    void WriteAssociation(const QString&) override {}
};

struct Options {
    std::string folder = "/dev/shm";
    long long size = 1LL << 30;
    long long smallSize = 64LL << 20;
    int runs = 7;
};

long long ParseSize(const char* text)
{
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    switch (*end) {
    case 'G': case 'g': value <<= 30; break;
    case 'M': case 'm': value <<= 20; break;
    case 'K': case 'k': value <<= 10; break;
    default: break;
    }
    return value;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--folder") options.folder = argv[i + 1];
        else if (name == "--size") options.size = ParseSize(argv[i + 1]);
        else if (name == "--small-size") options.smallSize = ParseSize(argv[i + 1]);
        else if (name == "--runs") options.runs = std::max(5, std::atoi(argv[i + 1]));
    }
    if (options.folder.empty() || options.folder.back() != '/') options.folder += '/';
    return options;
}

void MakeRandomFile(const std::string& path, long long size)
{
    std::mt19937_64 generator(20261216);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (long long written = 0; written < size;) {
        for (auto& word : block) word = generator();
        const auto n = static_cast<std::size_t>(std::min<long long>(size - written, block.size() * 8));
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += static_cast<long long>(n);
    }
    if (!file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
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

// Runs a command (no shell) with its standard output in `output` (or inherited); gives seconds.
double TimeCommand(const std::vector<std::string>& command, const std::string& output = {})
{
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!output.empty()) ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return seconds;
}

// Peak resident memory of this process since the last reset, in MiB.
void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMemoryMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct RunFigures {
    double seconds = 0;
    double peakMiB = 0;
    double loopPerSecond = 0;   // event loop served (a 5 ms timer's ticks that got through)
    double longestGapMs = 0;    // the longest time the event loop was not served
    double barPerSecond = 0;    // bar updates that changed its position
    bool barReachedEnd = false;
};

// Times one click of a run button of the real window, watching its event loop and its bar.
RunFigures TimeRun(TForm1& form, QPushButton* button)
{
    RunFigures figures;
    int ticks = 0;
    int barChanges = 0;
    int barMax = 0;
    auto last = Clock::now();
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++ticks;
    });
    const auto connection = QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        ++barChanges;
        barMax = std::max(barMax, value);
    });
    ResetPeakMemory();
    heartbeat.start();
    const auto start = Clock::now();
    last = start;
    button->click();
    while (form.IsRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto end = Clock::now();
    heartbeat.stop();
    QObject::disconnect(connection);
    figures.seconds = std::chrono::duration<double>(end - start).count();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(end - last).count());
    figures.peakMiB = PeakMemoryMiB();
    figures.loopPerSecond = ticks / figures.seconds;
    figures.longestGapMs = longest;
    figures.barPerSecond = barChanges / figures.seconds;
    figures.barReachedEnd = barMax == form.ProgressBar1->maximum();
    return figures;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct PairResult {
    std::vector<double> ours, theirs, peak, loop, gap, bar;
    bool barEnd = true;
    void Add(const RunFigures& run, double coreutils)
    {
        ours.push_back(run.seconds);
        theirs.push_back(coreutils);
        peak.push_back(run.peakMiB);
        loop.push_back(run.loopPerSecond);
        gap.push_back(run.longestGapMs);
        bar.push_back(run.barPerSecond);
        barEnd = barEnd && run.barReachedEnd;
    }
    void Print(const char* what, const char* against) const
    {
        const double a = Median(ours), b = Median(theirs);
        std::printf("%-34s ours %8.3f s   %-12s %8.3f s   ratio %5.2f   peak %6.1f MiB   loop %6.0f/s (longest gap %5.1f ms)   bar %7.0f/s%s\n",
                    what, a, against, b, a / b, *std::max_element(peak.begin(), peak.end()), Median(loop),
                    *std::max_element(gap.begin(), gap.end()), Median(bar), barEnd ? "" : "   BAR DID NOT REACH ITS END");
    }
};

class Bench {
public:
    Bench(const Options& options) : options_(options), form_(platform_, {"fragmetto"})
    {
        SetExceptionPlatform(&platform_);
        form_.show();
        QCoreApplication::processEvents();
    }

    // Splits `source` into `count` parts and joins them again, `runs` times each, against coreutils.
    void SplitAndJoin(const std::string& source, int count, const char* splitWhat, const char* joinWhat)
    {
        const std::string ours = source;  // parts: source.001 ...
        const std::string theirsBase = options_.folder + "coreutils-parts";
        const std::vector<std::string> ourParts = PartNames(ours, count);
        const std::vector<std::string> theirParts = PartNames(theirsBase, count);
        const std::string ourJoined = options_.folder + "joined-by-fragmetto";
        const std::string theirJoined = options_.folder + "joined-by-cat";

        // The plan: the source chosen, `count` parts, the output folder.
        form_.PageControl1->setCurrentIndex(0);
        platform_.open = {QString::fromStdString(source)};
        form_.BitBtn1->click();
        form_.Edit4->setText(QString::number(count));
        form_.Edit4->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(form_.Edit4, &enter);
        platform_.directory = QString::fromStdString(options_.folder);
        form_.BitBtn2->click();

        PairResult split, join;
        for (int run = 0; run < options_.runs; ++run) {
            Remove(ourParts);
            Remove(theirParts);
            platform_.boxes.clear();
            const RunFigures ourSplit = TimeRun(form_, form_.BitBtn3);
            Check(QStringLiteral("Zakończono dzielenie plików"));
            const double theirSplit = TimeCommand({"split", "-n", std::to_string(count), "-a", "3", "--numeric-suffixes=1",
                                                   source, theirsBase + "."});
            split.Add(ourSplit, theirSplit);

            // The join: the first part alone brings its series.
            form_.PageControl1->setCurrentIndex(1);
            form_.BitBtn12->click();
            platform_.open = {QString::fromStdString(ourParts.front())};
            form_.BitBtn9->click();
            if (form_.ListBox1->count() != count) Fail("the series was not listed");
            platform_.save = QString::fromStdString(ourJoined);
            form_.BitBtn5->click();
            Remove({ourJoined, theirJoined});
            platform_.boxes.clear();
            const RunFigures ourJoin = TimeRun(form_, form_.BitBtn6);
            Check(QStringLiteral("Zakończono łączenie plików"));
            std::vector<std::string> cat{"cat"};
            cat.insert(cat.end(), theirParts.begin(), theirParts.end());
            join.Add(ourJoin, TimeCommand(cat, theirJoined));
            form_.PageControl1->setCurrentIndex(0);
        }
        TimeCommand({"cmp", source, ourJoined});  // stops the benchmark when they differ
        split.Print(splitWhat, "split");
        join.Print(joinWhat, "cat");
        Remove(ourParts);
        Remove(theirParts);
        Remove({ourJoined, theirJoined});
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
            for (auto part = parts.rbegin(); part != parts.rend(); ++part) platform_.open << QString::fromStdString(*part);
            form_.BitBtn9->click();
            start = Clock::now();
            form_.BitBtn11->click();
            sort.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (form_.ListBox1->item(0)->text() != QString::fromStdString(parts.front())) Fail("the list was not sorted");
        }
        form_.BitBtn12->click();
        Remove(parts);
        std::printf("%-34s %8.1f ms (target under 100 ms)\n", "list a 999-part series from .001", Median(add));
        std::printf("%-34s %8.1f ms (target under 50 ms)\n", "sort 999 entries", Median(sort));
    }

private:
    void Check(const QString& completion)
    {
        if (platform_.boxes != QStringList{completion})
            Fail(("unexpected boxes: " + platform_.boxes.join(" | ")).toStdString().c_str());
    }
    [[noreturn]] static void Fail(const char* why)
    {
        std::fprintf(stderr, "benchmark failed: %s\n", why);
        std::exit(1);
    }

    Options options_;
    ScriptedPlatform platform_;
    TForm1 form_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform reports every change of the window's fixed height; not news here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!message.contains(QLatin1String("propagateSizeHints"))) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    FragmettoApplication application(argc, argv);
    const Options options = ParseOptions(argc, argv);
    std::printf("Fragmetto benchmark in %s: %lld bytes and %lld bytes, median of %d runs\n", options.folder.c_str(),
                options.size, options.smallSize, options.runs);
    Bench bench(options);

    const std::string big = options.folder + "fragmetto-bench-big.bin";
    MakeRandomFile(big, options.size);
    bench.SplitAndJoin(big, 3, "split into 3 parts", "join of the 3 parts");
    ::unlink(big.c_str());

    const std::string small = options.folder + "fragmetto-bench-small.bin";
    MakeRandomFile(small, options.smallSize);
    bench.SplitAndJoin(small, 999, "split into 999 parts", "join of the 999 parts");
    ::unlink(small.c_str());

    bench.ListAndSort(options.folder + "fragmetto-bench-series");
    return 0;
}
