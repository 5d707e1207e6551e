// The split run started from the splitting tab: the parts it writes, the free-space guard,
// the window during and after the run, failures, and a close requested while it runs.
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <sys/resource.h>

#include <csignal>
#include <system_error>

#include "fakeplatform.h"
#include "fragmetto_.h"
#include "guitest.h"
#include "widgets.h"

namespace {

const QString kDone = QStringLiteral("Zakończono dzielenie plików");

// The main window on screen with its recording fake, which also shows the exceptions.
struct Window {
    FakePlatform platform;
    TForm1 form{platform, {QStringLiteral("fragmetto")}};
    Window()
    {
        SetExceptionPlatform(&platform);
        form.show();
    }
    ~Window() { SetExceptionPlatform(nullptr); }
};

// Chooses `source`, plans `count` parts by count and, when given, chooses the output folder.
void Plan(Window& window, const QString& source, int count, const QString& folder = QString())
{
    TForm1& form = window.form;
    window.platform.openAnswers.push_back({source});
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    form.Edit4->selectAll();
    QTest::keyClicks(form.Edit4, QString::number(count));
    QTest::keyClick(form.Edit4, Qt::Key_Return);
    if (!folder.isEmpty()) {
        window.platform.directoryAnswers.push_back(folder);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    }
}

void Run(Window& window)
{
    QTest::mouseClick(window.form.BitBtn3, Qt::LeftButton);
}

QString Part(const QString& base, int number)
{
    return base + QStringLiteral(".%1").arg(number, 3, 10, QLatin1Char('0'));
}

QList<qint64> Repeat(qint64 size, int times)
{
    return QList<qint64>(times, size);
}

// The window as it is between runs.
void CompareIdle(const TForm1& form)
{
    QVERIFY(!form.IsRunning());
    QVERIFY(!form.ProgressBar1->isVisible());
    QCOMPARE(form.size(), QSize(322, 385));
    QVERIFY(form.PageControl1->isEnabled());
}

// Parts 1..sizes.size() of `base` hold consecutive ranges of `source` of the given sizes.
void CompareParts(const QString& base, const QByteArray& source, const QList<qint64>& sizes)
{
    qint64 offset = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString part = Part(base, i + 1);
        QVERIFY2(QFileInfo(part).isFile(), qPrintable(part));
        QCOMPARE(QFileInfo(part).size(), sizes[i]);
        QCOMPARE(guitest::ReadFile(part), source.mid(offset, sizes[i]));
        offset += sizes[i];
    }
    QCOMPARE(offset, qint64(source.size()));
}

QString Reason(std::errc error)
{
    return QString::fromStdString(std::make_error_code(error).message());
}

}  // namespace

class SplitRunTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::string separator_;

    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString OutFolder() const
    {
        QDir(dir_.path()).mkpath(QStringLiteral("out"));
        return Path(QStringLiteral("out"));
    }
    QStringList OutFiles() const { return QDir(Path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        separator_ = fragmetto::DecimalSeparator();
    }

    void cleanup()
    {
        fragmetto::SetDecimalSeparator(separator_);
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void parts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("grownBy");  // bytes added to the source after it was chosen
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::newRow("100 bytes in 11 parts: the last one empty") << qint64(100) << 11 << qint64(0) << Repeat(10, 10) + Repeat(0, 1);
        QTest::newRow("10 bytes in 9 parts: the source runs out after part 5")
            << qint64(10) << 9 << qint64(0) << Repeat(2, 5) + Repeat(0, 4);
        QTest::newRow("50000 bytes in 2: parts span several blocks") << qint64(50000) << 2 << qint64(0) << Repeat(25000, 2);
        QTest::newRow("32768 bytes in 2: parts end on a block boundary") << qint64(32768) << 2 << qint64(0) << Repeat(16384, 2);
        QTest::newRow("5000 bytes in 999 parts") << qint64(5000) << 999 << qint64(0)
                                                 << Repeat(6, 833) + Repeat(2, 1) + Repeat(0, 165);
        QTest::newRow("one part") << qint64(40000) << 1 << qint64(0) << Repeat(40000, 1);
        QTest::newRow("bytes added after choosing go into the last part") << qint64(100) << 3 << qint64(50)
                                                                          << QList<qint64>{34, 34, 82};
        QTest::newRow("a grown source in one part") << qint64(100) << 1 << qint64(40000) << Repeat(40100, 1);
    }
    void parts()
    {
        QFETCH(qint64, size);
        QFETCH(int, count);
        QFETCH(qint64, grownBy);
        QFETCH(QList<qint64>, sizes);
        const QString source = guitest::WriteFile(Path(QStringLiteral("film.avi")), guitest::Bytes(size));
        const QString folder = OutFolder();

        Window window;
        TForm1& form = window.form;
        Plan(window, source, count, folder);
        QCOMPARE(form.Label4->text(), QString::number(count));
        if (grownBy > 0) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::Append));
            file.write(guitest::Bytes(grownBy, 7));
        }
        const QByteArray bytes = guitest::ReadFile(source);
        Run(window);

        QCOMPARE(window.platform.BoxTexts(), QStringList{kDone});
        const FakePlatform::Box box = window.platform.boxes.front();
        QCOMPARE(box.caption, QStringLiteral("Informacja"));
        QCOMPARE(box.icon, Platform::Icon::Information);
        QCOMPARE(box.owner, &form);
        QCOMPARE(window.platform.freeSpaceFolders, std::vector<QString>{folder + u'/'});
        const QString base = folder + QStringLiteral("/film.avi");
        CompareParts(base, bytes, sizes);
        QCOMPARE(OutFiles().size(), count);
        QCOMPARE(guitest::ReadFile(source), bytes);
        CompareIdle(form);
        QVERIFY(form.BitBtn3->isEnabled());
    }

    void replacesItsPartsAndLeavesOtherFilesAlone()
    {
        const QByteArray bytes = guitest::Bytes(90);
        const QString source = guitest::WriteFile(Path(QStringLiteral("dane.bin")), bytes);
        const QString base = Path(QStringLiteral("dane.bin"));
        guitest::WriteFile(Part(base, 1), guitest::Bytes(500, 3));
        guitest::WriteFile(Part(base, 2), QByteArray());
        guitest::WriteFile(Part(base, 4), "stara czwarta");
        guitest::WriteFile(Path(QStringLiteral("dane.001")), "obcy");

        Window window;
        TForm1& form = window.form;
        Plan(window, source, 3);  // into the source's own folder
        Run(window);
        CompareParts(base, bytes, Repeat(30, 3));
        CompareIdle(form);

        // A second run with fewer parts leaves the third of the first run.
        form.Edit4->selectAll();
        QTest::keyClicks(form.Edit4, QStringLiteral("2"));
        QTest::keyClick(form.Edit4, Qt::Key_Return);
        Run(window);
        CompareParts(base, bytes, Repeat(45, 2));
        QCOMPARE(guitest::ReadFile(Part(base, 3)), bytes.mid(60, 30));
        CompareIdle(form);

        QCOMPARE(guitest::ReadFile(Part(base, 4)), QByteArray("stara czwarta"));
        QCOMPARE(guitest::ReadFile(Path(QStringLiteral("dane.001"))), QByteArray("obcy"));
        QCOMPARE(guitest::ReadFile(source), bytes);
        QCOMPARE(window.platform.BoxTexts(), QStringList(2, kDone));
        QCOMPARE(window.platform.freeSpaceFolders, std::vector<QString>(2, dir_.path() + u'/'));
    }

    void freeSpace_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<qint64>("free");  // -1: the system cannot tell
        QTest::addColumn<bool>("sourceGone");
        QTest::addColumn<QString>("text");  // empty: the run goes ahead
        // The file has 1024 bytes.
        const QString comma = QStringLiteral(
            "Na wybranym dysku jest 1023,00 B wolnego dla użytkownika miejsca.\nDo podzielenia plików potrzebne jest 1,00 KB");
        QTest::newRow("one byte short [,]") << QStringLiteral(",") << qint64(1023) << false << comma;
        QTest::newRow("one byte short [.]") << QStringLiteral(".") << qint64(1023) << false
                                            << QStringLiteral("Na wybranym dysku jest 1023.00 B wolnego dla użytkownika "
                                                              "miejsca.\nDo podzielenia plików potrzebne jest 1.00 KB");
        QTest::newRow("nothing free") << QStringLiteral(",") << qint64(0) << false
                                      << QStringLiteral("Na wybranym dysku jest 0,00 B wolnego dla użytkownika miejsca.\nDo "
                                                        "podzielenia plików potrzebne jest 1,00 KB");
        QTest::newRow("checked before the source is opened") << QStringLiteral(",") << qint64(1023) << true << comma;
        QTest::newRow("exactly enough") << QStringLiteral(",") << qint64(1024) << false << QString();
        QTest::newRow("the system cannot tell") << QStringLiteral(",") << qint64(-1) << false << QString();
    }
    void freeSpace()
    {
        QFETCH(QString, separator);
        QFETCH(qint64, free);
        QFETCH(bool, sourceGone);
        QFETCH(QString, text);
        fragmetto::SetDecimalSeparator(separator.toStdString());
        const QByteArray bytes = guitest::Bytes(1024);
        const QString source = guitest::WriteFile(Path(QStringLiteral("a.bin")), bytes);
        const QString folder = OutFolder();

        Window window;
        TForm1& form = window.form;
        Plan(window, source, 2, folder);
        if (sourceGone) QVERIFY(QFile::remove(source));
        window.platform.freeSpace = free < 0 ? std::nullopt : std::optional<std::int64_t>(free);
        Run(window);

        QCOMPARE(window.platform.freeSpaceFolders, std::vector<QString>{form.Edit2->text()});
        QCOMPARE(window.platform.boxes.size(), std::size_t(1));
        const FakePlatform::Box box = window.platform.boxes.front();
        if (text.isEmpty()) {
            QCOMPARE(box.text, kDone);
            CompareParts(folder + QStringLiteral("/a.bin"), bytes, Repeat(512, 2));
        } else {
            QCOMPARE(box.text, text);
            QCOMPARE(box.caption, QStringLiteral("Brak miejsca dla plików"));
            QCOMPARE(box.icon, Platform::Icon::Warning);
            QCOMPARE(box.owner, &form);
            QCOMPARE(OutFiles(), QStringList());
        }
        CompareIdle(form);
    }

    void failures_data()
    {
        QTest::addColumn<int>("fault");  // 0 source deleted, 1 folder at part 2, 2 file size limit, 3 link at part 2
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("culprit");  // 0: the source, else the number of the part named
        QTest::addColumn<QString>("text");  // %1 the culprit's path, %2 the source's
        QTest::addColumn<int>("complete");  // parts written in full before the failure

        QTest::newRow("the source deleted after choosing")
            << 0 << qint64(3000) << 3 << 0
            << QStringLiteral("Nie można otworzyć pliku \"%1\". ") + Reason(std::errc::no_such_file_or_directory) + u'.' << 0;
        QTest::newRow("a folder holds the name of part 2")
            << 1 << qint64(3000) << 3 << 2 << QStringLiteral("Nie można utworzyć pliku \"%1\". ") + Reason(std::errc::is_a_directory) + u'.'
            << 1;
        QTest::newRow("a write fails part-way")
            << 2 << qint64(250000) << 2 << 1 << QStringLiteral("Błąd zapisu pliku \"%1\". ") + Reason(std::errc::file_too_large) + u'.'
            << 0;
        QTest::newRow("part 2 is the source through a link")
            << 3 << qint64(3000) << 3 << 2
            << QStringLiteral("Część \"%1\" jest tym samym plikiem co dzielony plik \"%2\". Nic nie zostało zapisane.") << 0;
    }
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(qint64, size);
        QFETCH(int, count);
        QFETCH(int, culprit);
        QFETCH(QString, text);
        QFETCH(int, complete);
        const QByteArray bytes = guitest::Bytes(size);
        const QString source = guitest::WriteFile(Path(QStringLiteral("src.dat")), bytes);
        const QString folder = OutFolder();
        const QString base = folder + QStringLiteral("/src.dat");
        const qint64 partSize = (size + count - 1) / count;
        constexpr rlim_t kLimit = 100000;

        Window window;
        TForm1& form = window.form;
        Plan(window, source, count, folder);
        QCOMPARE(form.FPartSize, partSize);
        if (fault == 0) QVERIFY(QFile::remove(source));
        if (fault == 1) QVERIFY(QDir(folder).mkdir(QFileInfo(Part(base, 2)).fileName()));
        if (fault == 3) QVERIFY(QFile::link(source, Part(base, 2)));
        if (fault == 2) {
            const guitest::FileSizeLimit limit(kLimit);
            Run(window);
        } else {
            Run(window);
        }

        QCOMPARE(window.platform.BoxTexts(), QStringList{QString(text).replace(QStringLiteral("%1"), culprit == 0 ? source : Part(base, culprit)).replace(QStringLiteral("%2"), source)});
        QCOMPARE(window.platform.boxes.front().caption, QStringLiteral("Fragmetto"));
        QCOMPARE(window.platform.boxes.front().icon, Platform::Icon::Error);
        CompareIdle(form);
        QVERIFY(form.BitBtn3->isEnabled());

        CompareParts(base, bytes.left(complete * partSize), Repeat(partSize, complete));
        QStringList expected;
        for (int number = 1; number <= complete; ++number) expected << QFileInfo(Part(base, number)).fileName();
        if (fault == 1 || fault == 2 || fault == 3) expected << QFileInfo(Part(base, culprit)).fileName();
        QCOMPARE(OutFiles(), expected);
        if (fault == 2) {
            // The part that failed holds what was written before the limit.
            const QByteArray written = guitest::ReadFile(Part(base, culprit));
            QCOMPARE(written.size(), qsizetype(kLimit));
            QCOMPARE(written, bytes.mid((culprit - 1) * partSize, written.size()));
        }
        if (fault != 0) QCOMPARE(guitest::ReadFile(source), bytes);
        if (fault == 3) QCOMPARE(QFileInfo(Part(base, 2)).symLinkTarget(), source);
    }

    void theWindowDuringARun()
    {
        const QByteArray bytes = guitest::Bytes(200000);
        const QString source = guitest::WriteFile(Path(QStringLiteral("big.bin")), bytes);
        Window window;
        TForm1& form = window.form;
        Plan(window, source, 3, OutFolder());

        struct Seen {
            bool running = false;
            bool barVisible = false;
            int height = 0;
            bool tabsEnabled = true;
            int value = -1;
            int maximum = -1;
        } during, atBox;
        QTimer::singleShot(0, &form, [&] {
            during = {form.IsRunning(), form.ProgressBar1->isVisible(), form.height(), form.PageControl1->isEnabled(),
                      form.ProgressBar1->value(), form.ProgressBar1->maximum()};
        });
        window.platform.onMessageBox = [&](const FakePlatform::Box&) {
            atBox = {form.IsRunning(), form.ProgressBar1->isVisible(), form.height(), form.PageControl1->isEnabled(),
                     form.ProgressBar1->value(), form.ProgressBar1->maximum()};
        };
        Run(window);

        QVERIFY(during.running);
        QVERIFY(during.barVisible);
        QCOMPARE(during.height, 402);
        QVERIFY(!during.tabsEnabled);
        QCOMPARE(during.maximum, 200000);

        QCOMPARE(window.platform.BoxTexts(), QStringList{kDone});
        QVERIFY(!atBox.barVisible);
        QCOMPARE(atBox.height, 385);
        QVERIFY(!atBox.tabsEnabled);
        QCOMPARE(atBox.value, atBox.maximum);
        QCOMPARE(atBox.maximum, 200000);
        CompareIdle(form);
    }

    void closingDuringARunWaitsForItsEnd()
    {
        const QByteArray bytes = guitest::Bytes(100000);
        const QString source = guitest::WriteFile(Path(QStringLiteral("big.bin")), bytes);
        const QString folder = OutFolder();
        Window window;
        TForm1& form = window.form;
        Plan(window, source, 4, folder);
        bool visibleAtBox = false;
        window.platform.onMessageBox = [&](const FakePlatform::Box&) { visibleAtBox = form.isVisible(); };

        QTimer::singleShot(0, &form, &QWidget::close);
        Run(window);

        QCOMPARE(window.platform.BoxTexts(), QStringList{kDone});
        QVERIFY(visibleAtBox);
        CompareParts(folder + QStringLiteral("/big.bin"), bytes, Repeat(25000, 4));
        // Closed by the end of the run, not by a later pass of the event loop.
        QVERIFY(!form.isVisible());
        QVERIFY(!form.IsRunning());
    }
};

FRAGMETTO_GUI_TEST_MAIN(SplitRunTest)
#include "tst_splitrun.moc"
