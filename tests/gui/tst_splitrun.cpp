// The split run started from the splitting tab: the parts it writes, the free-space guard,
// the window during and after the run, failures, and a close requested while it runs.
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <sys/stat.h>

#include <system_error>

#include "filesizelimit.h"
#include "mainwindowfixture.h"
#include "widgets.h"

namespace {

// Drives the main window with clicks and key presses, then checks what a split run leaves on disk
// and which messages the fake platform recorded. A typical test builds a fresh fixture, plans a
// source and a count, starts the run through the button, waits for idle, and compares the parts
// byte by byte with the source. Planning has to come before anything that disturbs the source or
// the output folder, since the window needs an intact file to plan from. The decimal separator is
// the one setting shared between tests, so it is saved once and put back after each of them.
const QString kDone = QStringLiteral("Zakończono dzielenie plików");

// Chooses `source`, plans `count` parts by count and, when given, chooses the output folder.
void Plan(MainWindowFixture& window, const QString& source, int count, const QString& folder = QString())
{
    // The source comes first: the number of parts is planned against the size of a file already
    // chosen.
    window.ChooseSource(source);
    window.PlanCount(count);
    // With no folder given the parts go next to the source, which is what the test of an old
    // series relies on.
    if (!folder.isEmpty()) window.ChooseFolder(folder);
}

// Presses "Podziel plik" and waits for the run to end.
void Run(MainWindowFixture& window)
{
    QTest::mouseClick(window.form.BitBtn3, Qt::LeftButton);
    // A failed check in a helper returns from the helper only. The test is marked as failed, but
    // its caller carries on with the next statement.
    QVERIFY(window.WaitForIdle());
}

// The folder "out" of the window's folder, made when missing, and the names in it.
QString OutFolder(const MainWindowFixture& window)
{
    // mkpath also succeeds when the folder exists, so a test may call this again later just to get
    // the path.
    QDir(window.dir.path()).mkpath(QStringLiteral("out"));
    return window.Path(QStringLiteral("out"));
}

QStringList OutFiles(const MainWindowFixture& window)
{
    return QDir(window.Path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// The number is padded with zeros to three digits: part 7 of "film.avi" is "film.avi.007", and
// part 999 fills the width exactly.
QString Part(const QString& base, int number)
{
    return base + QStringLiteral(".%1").arg(number, 3, 10, QLatin1Char('0'));
}

// Size first, then how often, the reverse of the QList constructor. Repeat(10, 10) + Repeat(0, 1)
// is ten parts of 10 bytes and one empty part.
QList<qint64> Repeat(qint64 size, int times)
{
    return QList<qint64>(times, size);
}

// The window as it is between runs.
void CompareIdle(const TForm1& form)
{
    QVERIFY(!form.IsRunning());
    QVERIFY(!form.ProgressBar1->isVisible());
    // The height is 385 while idle and 402 during a run, so this also shows that the room made for
    // the progress bar is given back.
    QCOMPARE(form.size(), QSize(322, 385));
    QVERIFY(form.TabsEnabled());
    // During a run the same button reads "Przerwij", so its text has to be restored as well.
    QCOMPARE(form.BitBtn3->text(), QStringLiteral("Podziel plik"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Fragmetto v1.2.3"));
}

// Parts 1..sizes.size() of `base` hold consecutive ranges of `source` of the given sizes.
void CompareParts(const QString& base, const QByteArray& source, const QList<qint64>& sizes)
{
    qint64 offset = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        // Part numbers start at 1 while the list of sizes starts at 0.
        const QString part = Part(base, i + 1);
        QVERIFY2(QFileInfo(part).isFile(), qPrintable(part));
        QCOMPARE(QFileInfo(part).size(), sizes[i]);
        // For an empty part mid() yields an empty array, even when the offset already stands at
        // the end of the source, so zero sizes need no special case.
        QCOMPARE(guitest::ReadFile(part), source.mid(offset, sizes[i]));
        offset += sizes[i];
    }
    // The sizes must add up to the whole source. Without this a table row that is too short would
    // pass although the tail of the file was never compared.
    QCOMPARE(offset, qint64(source.size()));
}

// The expected text is taken from the standard library at run time, so the tests don't depend on
// how the system words its errors.
QString Reason(std::errc error)
{
    return QString::fromStdString(std::make_error_code(error).message());
}

}  // namespace

class SplitRunTest : public QObject {
    Q_OBJECT

    std::string separator_;

private slots:
    // Read once before the first test, while the separator still has its starting value.
    void initTestCase() { separator_ = fragmetto::DecimalSeparator(); }

    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // the separator chosen in freeSpace() can't leak into later tests.
    void cleanup() { fragmetto::SetDecimalSeparator(separator_); }

    // The planned part size is the source size divided by the count, rounded up. Full parts are
    // written until the bytes run out, and the remaining parts are still created, with no bytes in
    // them.
    void parts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("grownBy");  // bytes added to the source after it was chosen
        QTest::addColumn<QList<qint64>>("sizes");
        // 100 / 11 rounds up to 10, so ten parts take all 100 bytes and the eleventh is empty.
        QTest::newRow("100 bytes in 11 parts: the last one empty")
            << qint64(100) << 11 << qint64(0) << Repeat(10, 10) + Repeat(0, 1);
        // 10 / 9 rounds up to 2: five parts use up the source and four stay empty.
        QTest::newRow("10 bytes in 9 parts: the source runs out after part 5")
            << qint64(10) << 9 << qint64(0) << Repeat(2, 5) + Repeat(0, 4);
        QTest::newRow("50000 bytes in 2: parts span several blocks")
            << qint64(50000) << 2 << qint64(0) << Repeat(25000, 2);
        QTest::newRow("32768 bytes in 2: parts end on a block boundary")
            << qint64(32768) << 2 << qint64(0) << Repeat(16384, 2);
        // 5000 / 999 rounds up to 6. 833 parts hold 4998 bytes, the next one the last 2, and 165
        // are empty: 833 + 1 + 165 = 999.
        QTest::newRow("5000 bytes in 999 parts")
            << qint64(5000) << 999 << qint64(0) << Repeat(6, 833) + Repeat(2, 1) + Repeat(0, 165);
        QTest::newRow("one part") << qint64(40000) << 1 << qint64(0) << Repeat(40000, 1);
        // The plan for 100 bytes is 34, 34 and 32. The 50 bytes added later don't change the first
        // two sizes; the last part becomes 32 + 50 = 82.
        QTest::newRow("bytes added after choosing go into the last part")
            << qint64(100) << 3 << qint64(50) << QList<qint64>{34, 34, 82};
        QTest::newRow("a grown source in one part") << qint64(100) << 1 << qint64(40000) << Repeat(40100, 1);
    }
    void parts()
    {
        QFETCH(qint64, size);
        QFETCH(int, count);
        QFETCH(qint64, grownBy);
        QFETCH(QList<qint64>, sizes);
        MainWindowFixture window;
        TForm1& form = window.form;
        const QString source = window.Write(QStringLiteral("film.avi"), guitest::Bytes(size));
        const QString folder = OutFolder(window);

        Plan(window, source, count, folder);
        QCOMPARE(form.Label4->text(), QString::number(count));
        // The source grows only after planning, so the plan still rests on the old size.
        if (grownBy > 0) {
            // The file object ends with this block, which flushes and closes it before the source
            // is read back below.
            QFile file(source);
            QVERIFY(file.open(QIODevice::Append));
            file.write(guitest::Bytes(grownBy, 7));
        }
        // Read after the growth, so the expected content includes the appended bytes.
        const QByteArray bytes = guitest::ReadFile(source);
        Run(window);

        // This also proves that there is exactly one box, which front() on the next line needs: on
        // an empty vector it would be undefined behaviour.
        QCOMPARE(window.platform.BoxTexts(), QStringList{kDone});
        const FakePlatform::Box box = window.platform.boxes.front();
        QCOMPARE(box.caption, QStringLiteral("Informacja"));
        QCOMPARE(box.icon, Platform::Icon::Information);
        QCOMPARE(box.owner, &form);
        // Free space is asked for once per run, with the folder's path ending in a slash.
        QCOMPARE(window.platform.freeSpaceFolders, std::vector<QString>{folder + u'/'});
        const QString base = folder + QStringLiteral("/film.avi");
        CompareParts(base, bytes, sizes);
        // Exactly the planned parts are in the folder, with no further file beside them.
        QCOMPARE(OutFiles(window).size(), count);
        QCOMPARE(guitest::ReadFile(source), bytes);
        CompareIdle(form);
        QVERIFY(form.BitBtn3->isEnabled());
    }

    // The old series has parts 1, 2 and 4, with a gap at 3 that the first run fills. Two runs with
    // falling counts then show which leftovers are removed and how the closing message names them.
    void replacesItsPartsAndRemovesTheRestOfTheOldSeries()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        const QByteArray bytes = guitest::Bytes(90);
        const QString source = window.Write(QStringLiteral("dane.bin"), bytes);
        const QString base = window.Path(QStringLiteral("dane.bin"));
        // Longer than the 30 bytes that replace it, so old bytes left at the end of the part would
        // be noticed.
        guitest::WriteFile(Part(base, 1), guitest::Bytes(500, 3));
        guitest::WriteFile(Part(base, 2), QByteArray());
        guitest::WriteFile(Part(base, 4), "stara czwarta");
        // Looks like a part but belongs to "dane", not to "dane.bin", whose first part is
        // "dane.bin.001". It has to survive both runs.
        window.Write(QStringLiteral("dane.001"), "obcy");

        Plan(window, source, 3);  // into the source's own folder
        Run(window);
        CompareParts(base, bytes, Repeat(30, 3));
        CompareIdle(form);

        // Part 4 of an earlier series followed part 3: it went with the first run. A second run with
        // fewer parts removes the third of the first run, and says so: the series joins back.
        QVERIFY(!QFileInfo::exists(Part(base, 4)));
        // Selecting the text first makes the typed digit replace the old count, and Return turns
        // the entry into a plan: 90 bytes in 2 parts of 45.
        form.Edit4->selectAll();
        QTest::keyClicks(form.Edit4, QStringLiteral("2"));
        QTest::keyClick(form.Edit4, Qt::Key_Return);
        Run(window);
        CompareParts(base, bytes, Repeat(45, 2));
        QVERIFY(!QFileInfo::exists(Part(base, 3)));
        CompareIdle(form);

        QCOMPARE(guitest::ReadFile(window.Path(QStringLiteral("dane.001"))), QByteArray("obcy"));
        QCOMPARE(guitest::ReadFile(source), bytes);
        // One box per run, in order: the first names part 4, the second part 3.
        QCOMPARE(window.platform.BoxTexts(),
                 (QStringList{kDone + QStringLiteral("\nUsunięto starą część \"%1\".").arg(Part(base, 4)),
                              kDone + QStringLiteral("\nUsunięto starą część \"%1\".").arg(Part(base, 3))}));
        QCOMPARE(window.platform.freeSpaceFolders, std::vector<QString>(2, window.dir.path() + u'/'));
    }

    void freeSpace_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<qint64>("free");  // -1: the system cannot tell
        QTest::addColumn<bool>("sourceGone");
        QTest::addColumn<QString>("text");  // empty: the run goes ahead
        // The file has 1024 bytes.
        const QString comma = QStringLiteral(
            "Na wybranym dysku jest 1023,00 B wolnego dla użytkownika miejsca.\n"
            "Do podzielenia plików potrzebne jest 1,00 KB");
        QTest::newRow("one byte short [,]") << QStringLiteral(",") << qint64(1023) << false << comma;
        QTest::newRow("one byte short [.]") << QStringLiteral(".") << qint64(1023) << false
                                            << QStringLiteral(
                                                   "Na wybranym dysku jest 1023.00 B wolnego dla użytkownika "
                                                   "miejsca.\nDo podzielenia plików potrzebne jest 1.00 KB");
        QTest::newRow("nothing free") << QStringLiteral(",") << qint64(0) << false
                                      << QStringLiteral(
                                             "Na wybranym dysku jest 0,00 B wolnego dla użytkownika miejsca.\nDo "
                                             "podzielenia plików potrzebne jest 1,00 KB");
        // With both faults present the message is about space, not about a file that can't be
        // opened, which pins the order of the two checks.
        QTest::newRow("checked before the source is opened") << QStringLiteral(",") << qint64(1023) << true << comma;
        // Free space equal to the need is enough; the run is refused only when there is less.
        QTest::newRow("exactly enough") << QStringLiteral(",") << qint64(1024) << false << QString();
        // An unknown amount doesn't block the run.
        QTest::newRow("the system cannot tell") << QStringLiteral(",") << qint64(-1) << false << QString();
    }
    void freeSpace()
    {
        QFETCH(QString, separator);
        QFETCH(qint64, free);
        QFETCH(bool, sourceGone);
        QFETCH(QString, text);
        fragmetto::SetDecimalSeparator(separator.toStdString());
        MainWindowFixture window;
        TForm1& form = window.form;
        const QByteArray bytes = guitest::Bytes(1024);
        const QString source = window.Write(QStringLiteral("a.bin"), bytes);
        const QString folder = OutFolder(window);

        Plan(window, source, 2, folder);
        // Deleted only after planning, which needs the file and its size.
        if (sourceGone) QVERIFY(QFile::remove(source));
        // The table can't hold an empty optional, so -1 stands for it and is translated here,
        // before the run asks.
        window.platform.freeSpace = free < 0 ? std::nullopt : std::optional<std::int64_t>(free);
        Run(window);

        // Compared with the folder shown in the field, so the guard looks at the place the user
        // sees. It is asked in the refused runs too.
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
            // A refused run creates nothing, not even an empty part.
            QCOMPARE(OutFiles(window), QStringList());
        }
        CompareIdle(form);
    }

    void failures_data()
    {
        // The number selects the preparation in failures(). Fault 2 is the exception: it is set
        // around the run itself, not before it.
        QTest::addColumn<int>("fault");    // 0 source deleted, 1 folder at part 2, 2 file size limit, 3 link at part 2,
                                           // 4 a FIFO at part 2, 5 the source replaced by a FIFO
        QTest::addColumn<int>("culprit");  // 0: the source, else the number of the part named
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");  // %1 the culprit's path, %2 the source's

        // In this table, failures that end with a system reason carry the program's name as
        // caption, and those found by the program's own checks carry "Błąd".
        const QString app = QStringLiteral("Fragmetto");
        QTest::newRow("the source deleted after choosing") << 0 << 0 << app
                                                           << QStringLiteral("Nie można otworzyć pliku \"%1\". ") +
                                                                  Reason(std::errc::no_such_file_or_directory) + u'.';
        QTest::newRow("a folder holds the name of part 2")
            << 1 << 2 << app
            << QStringLiteral("Nie można utworzyć pliku \"%1\". ") + Reason(std::errc::is_a_directory) + u'.';
        // The culprit is part 1: it needs 83334 bytes and the limit is 50000, so writing stops
        // inside the first part.
        QTest::newRow("a write fails part-way")
            << 2 << 1 << app << QStringLiteral("Błąd zapisu pliku \"%1\". ") + Reason(std::errc::file_too_large) + u'.';
        QTest::newRow("part 2 is the source through a link")
            << 3 << 2 << QStringLiteral("Błąd")
            << QStringLiteral("Część \"%1\" jest tym samym plikiem co dzielony plik \"%2\". Nic nie zostało zapisane.");
        QTest::newRow("a FIFO holds the name of part 2")
            << 4 << 2 << QStringLiteral("Błąd") << QStringLiteral("Plik \"%1\" nie jest zwykłym plikiem.");
        QTest::newRow("the source became a FIFO")
            << 5 << 0 << QStringLiteral("Błąd") << QStringLiteral("Plik \"%1\" nie jest zwykłym plikiem.");
    }
    // Whatever stops a split, the folder is left as it was: earlier parts keep their bytes, old
    // parts stay, nothing new is left; the window is idle again and can run once more.
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(int, culprit);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        MainWindowFixture window(fragmetto::CopyOptions{true, 65536});
        TForm1& form = window.form;
        const QByteArray bytes = guitest::Bytes(250000);
        const QString source = window.Write(QStringLiteral("src.dat"), bytes);
        const QString folder = OutFolder(window);
        const QString base = folder + QStringLiteral("/src.dat");
        // Old parts 1 and 4 show both sides of an undo: one that the new series would replace and
        // one that it would remove.
        guitest::WriteFile(Part(base, 1), "stara pierwsza");
        guitest::WriteFile(Part(base, 4), "stara czwarta");
        // Above the size of the small old parts and below the 83334 bytes of a new one (250000 /
        // 3, rounded up).
        constexpr rlim_t kLimit = 50000;

        Plan(window, source, 3, folder);
        // The faults are set after planning, so the window has accepted a good source and it is
        // the run that meets the trouble.
        if (fault == 0) QVERIFY(QFile::remove(source));
        if (fault == 1) QVERIFY(QDir(folder).mkdir(QFileInfo(Part(base, 2)).fileName()));
        if (fault == 3) QVERIFY(QFile::link(source, Part(base, 2)));
        if (fault == 4) QCOMPARE(::mkfifo(QFile::encodeName(Part(base, 2)).constData(), 0600), 0);
        if (fault == 5) {
            QVERIFY(QFile::remove(source));
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        }
        // Taken once the fault is in place, so the folder, link or FIFO standing at part 2 counts
        // as something that must still be there afterwards.
        const QStringList before = guitest::Names(folder);
        if (fault == 2) {
            // The limit object lives for this block only. Run() waits for the end of the split, so
            // the whole run falls under it, and the later retry runs after it is gone.
            const FileSizeLimit limit(kLimit);
            Run(window);
        } else {
            Run(window);
        }

        const QString culpritPath = culprit == 0 ? source : Part(base, culprit);
        // Plain replacement is used because "%2" occurs in only one of the texts; QString::arg()
        // would warn about a missing place marker in the others.
        QCOMPARE(window.platform.BoxTexts(),
                 QStringList{
                     QString(text).replace(QStringLiteral("%1"), culpritPath).replace(QStringLiteral("%2"), source)});
        QCOMPARE(window.platform.boxes.front().caption, caption);
        QCOMPARE(window.platform.boxes.front().icon, Platform::Icon::Error);
        CompareIdle(form);
        QVERIFY(form.BitBtn3->isEnabled());

        QCOMPARE(guitest::Names(folder), before);
        QCOMPARE(guitest::ReadFile(Part(base, 1)), QByteArray("stara pierwsza"));
        QCOMPARE(guitest::ReadFile(Part(base, 4)), QByteArray("stara czwarta"));
        // In faults 0 and 5 there is no regular source left to read: it was deleted or replaced by
        // a FIFO.
        if (fault != 0 && fault != 5) QCOMPARE(guitest::ReadFile(source), bytes);
        // The link itself must survive, neither removed nor replaced by a regular file.
        if (fault == 3) QCOMPARE(QFileInfo(Part(base, 2)).symLinkTarget(), source);

        // The window is ready for another run, which succeeds once the fault is gone.
        if (fault == 2) {
            // Cleared so that the first text below belongs to the second run.
            window.platform.boxes.clear();
            Run(window);
            // Only the start is compared, because the message may go on with a line about the
            // removed old part 4. value(0) gives an empty string when there is no box, so that
            // case fails the comparison instead of crashing.
            QCOMPARE(window.platform.BoxTexts().value(0).left(kDone.size()), kDone);
            CompareParts(base, bytes, QList<qint64>{83334, 83334, 83332});
        }
    }

    // Holds the worker at a gate so that the state in the middle of a run can be checked without
    // racing it, then records the window at the moment the closing message appears.
    void theWindowDuringARun()
    {
        MainWindowFixture window(fragmetto::CopyOptions{true, 50000});
        TForm1& form = window.form;
        const QByteArray bytes = guitest::Bytes(200000);
        const QString source = window.Write(QStringLiteral("big.bin"), bytes);
        Plan(window, source, 3, OutFolder(window));
        guitest::Gate& gate = window.gate;
        // Closed before the click; otherwise the run could be over before the checks begin.
        gate.Close();

        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QVERIFY(gate.WaitForArrival());
        QTest::qWait(60);  // the bar shows what the worker reached
        QVERIFY(form.IsRunning());
        QVERIFY(form.ProgressBar1->isVisible());
        QCOMPARE(form.height(), 402);
        QVERIFY(!form.TabsEnabled());
        QCOMPARE(form.ProgressBar1->maximum(), 200000);
        // 50000 of 200000 bytes are done when the worker is held, hence the 25% on the bar and in
        // the title.
        QCOMPARE(form.ProgressBar1->value(), 50000);
        QCOMPARE(form.ProgressBar1->text(), QStringLiteral("25%"));
        QCOMPARE(form.windowTitle(), QStringLiteral("25% — Fragmetto v1.2.3"));
        // Nothing on the tabs takes input but the run's own button, which now stops the run.
        QVERIFY(form.BitBtn3->isEnabled());
        QCOMPARE(form.BitBtn3->text(), QStringLiteral("Przerwij"));
        // The casts give the list one element type, as the controls are of different classes. The
        // message names the control that was still enabled.
        for (QWidget* control : {static_cast<QWidget*>(form.BitBtn1), static_cast<QWidget*>(form.Edit4),
                                 static_cast<QWidget*>(form.RadioButton2), static_cast<QWidget*>(form.Image1),
                                 static_cast<QWidget*>(form.Image4), static_cast<QWidget*>(form.BitBtn9),
                                 static_cast<QWidget*>(form.ListBox1)})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));

        // The height, the tabs flag and both numbers start with values that the later checks
        // reject, so a hook that is never called can't pass unnoticed.
        struct Seen {
            bool barVisible = false;
            int height = 0;
            bool tabsEnabled = true;
            int value = -1;
            int maximum = -1;
        } atBox;
        // Installed while the worker is still held, so the closing message can't appear before
        // there is something to record it.
        window.platform.onMessageBox = [&](const FakePlatform::Box&) {
            atBox = {form.ProgressBar1->isVisible(), form.height(), form.TabsEnabled(), form.ProgressBar1->value(),
                     form.ProgressBar1->maximum()};
        };
        gate.Open();
        QVERIFY(guitest::WaitForIdle(form));

        QCOMPARE(window.platform.BoxTexts(), QStringList{kDone});
        // When the box appears the bar is already gone and the height is back, but the tabs stay
        // closed until the box is dismissed. CompareIdle() then sees them open again.
        QVERIFY(!atBox.barVisible);
        QCOMPARE(atBox.height, 385);
        QVERIFY(!atBox.tabsEnabled);
        QCOMPARE(atBox.value, atBox.maximum);
        QCOMPARE(atBox.maximum, 200000);
        CompareIdle(form);
        // Every control has its state from before the run back.
        QVERIFY(form.BitBtn1->isEnabled());
        QVERIFY(form.Edit4->isEnabled());
        // The plan was made by count, so the size field was disabled before the run and must not
        // be enabled by the restoring.
        QVERIFY(!form.Edit5->isEnabled());
        QVERIFY(!form.BitBtn6->isEnabled());
        QVERIFY(form.BitBtn9->isEnabled());
        // A notification is accepted only when the window isn't active; whether it is active
        // depends on the desktop the test runs on.
        QVERIFY(window.platform.notifications.empty() || !form.isActiveWindow());
    }

    // A count or a size typed without Enter, with the run's button pressed as an assistive tool
    // presses it (the field keeps the focus): the run is the plan the window shows once it started.
    void aPendingEntryIsPlannedBeforeTheRun_data()
    {
        QTest::addColumn<bool>("bySize");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::newRow("a count") << false << QStringLiteral("3") << Repeat(30, 3);
        // 90 bytes in parts of 40 leave 10 for the third.
        QTest::newRow("a size in bytes") << true << QStringLiteral("40") << QList<qint64>{40, 40, 10};
    }
    void aPendingEntryIsPlannedBeforeTheRun()
    {
        QFETCH(bool, bySize);
        QFETCH(QString, typed);
        QFETCH(QList<qint64>, sizes);
        MainWindowFixture window;
        TForm1& form = window.form;
        const QByteArray bytes = guitest::Bytes(90);
        const QString source = window.Write(QStringLiteral("a.bin"), bytes);
        // The plan in force has 2 parts while both rows expect 3, so a run that ignored the typed
        // entry would be caught.
        Plan(window, source, 2, OutFolder(window));
        QLineEdit* field = form.Edit4;
        if (bySize) {
            QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
            form.ComboBox1->setCurrentIndex(0);
            field = form.Edit5;
        }
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        // click() presses the button without moving the focus, unlike a mouse click, so leaving
        // the field can't be what commits the entry.
        form.BitBtn3->click();
        // Checked before waiting: the entry has to be planned by the time click() returns.
        QCOMPARE(form.Label4->text(), QString::number(sizes.size()));
        QVERIFY(guitest::WaitForIdle(form));
        CompareParts(OutFolder(window) + QStringLiteral("/a.bin"), bytes, sizes);
    }

    // A count typed but not planned stays behind in the count field once the size mode is chosen
    // (an assistive tool's press: the field is not left): the run is the plan shown, not that count.
    void aCountLeftInTheClosedFieldIsNotThePlan()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        const QByteArray bytes = guitest::Bytes(90);
        const QString source = window.Write(QStringLiteral("a.bin"), bytes);
        // The plan that must hold to the end: 90 bytes in 3 parts of 30.
        Plan(window, source, 3, OutFolder(window));
        form.Edit4->selectAll();
        QTest::keyClicks(form.Edit4, QStringLiteral("2"));
        // Called directly so that the focus doesn't leave the count field, which might plan the
        // typed 2.
        form.RadioButton2->click();
        QVERIFY(!form.Edit4->isEnabled());
        // Confirms the situation under test: the closed field shows 2 while the plan is still 3.
        QCOMPARE(form.Edit4->text(), QStringLiteral("2"));
        form.BitBtn3->click();
        QVERIFY(guitest::WaitForIdle(form));
        QCOMPARE(form.Label4->text(), QStringLiteral("3"));
        // The plain text with no added line shows that no old part was removed.
        QCOMPARE(window.platform.BoxTexts(), QStringList{kDone});
        CompareParts(OutFolder(window) + QStringLiteral("/a.bin"), bytes, Repeat(30, 3));
        QVERIFY(!QFileInfo::exists(Part(OutFolder(window) + QStringLiteral("/a.bin"), 4)));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included
// after it; without that the test class wouldn't link.
FRAGMETTO_GUI_TEST_MAIN(SplitRunTest)
#include "tst_splitrun.moc"
