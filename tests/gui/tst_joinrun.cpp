// The join run: what it writes, the window during and after it, the free-space guard, the
// refusal to overwrite an input, failures half way, the checks by a checksum file and the
// question on a mismatch, and a split undone by a join.
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fragmetto/bytesize.h>
#include <fragmetto/checksum.h>
#include <fragmetto/messages.h>
#include <fragmetto/outputs.h>
#include <fragmetto/runs.h>

#include "filesizelimit.h"
#include "mainwindowfixture.h"
#include "observers.h"
#include "otherrun.h"
#include "widgets.h"

namespace {

// What the window looked like at one moment of a run.
struct WindowState {
    int height;
    bool barVisible;
    bool tabsEnabled;
    int barValue;
    int barMaximum;
};

// The main window on its joining tab, which notes how it looked during the run and at each box.
struct JoinRun : MainWindowFixture {
    std::vector<WindowState> duringRun;  // at every move of the bar
    std::vector<WindowState> atBoxes;    // when each message box is shown

    explicit JoinRun(fragmetto::CopyOptions copyOptions = {}) : MainWindowFixture(copyOptions)
    {
        form.PageControl1->setCurrentIndex(1);
        QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [this] { duringRun.push_back(State()); });
        platform.onMessageBox = [this](const FakePlatform::Box&) { atBoxes.push_back(State()); };
    }

    WindowState State() const
    {
        return {form.height(), form.ProgressBar1->isVisible(), form.TabsEnabled(), form.ProgressBar1->value(),
                form.ProgressBar1->maximum()};
    }

    // Writes input `index` with `size` bytes of its own pattern.
    QString Input(int index, int size) const
    {
        return Write(QStringLiteral("in%1.bin").arg(index), guitest::Bytes(size, static_cast<quint32>(index + 1)));
    }

    // Clicks "join" and waits for the run to end.
    void Join()
    {
        form.BitBtn6->click();
        QVERIFY(WaitForIdle());
    }

    // The window is idle: no bar, the short height, the tabs usable.
    bool Idle() const
    {
        const WindowState state = State();
        return state.height == 385 && !state.barVisible && state.tabsEnabled && !form.IsRunning();
    }

    bool CompletionShown() const { return platform.BoxTexts().contains(QStringLiteral("Zakończono łączenie plików")); }
};

QString ErrorReason(int code)
{
    return QString::fromStdString(std::generic_category().message(code));
}

// A series film.avi.001 and .002 of 5000 and 3000 bytes in the window's folder, with a
// film.avi.sha256 beside it: of the series' bytes when `matches`, else of other bytes (the sum of
// an earlier version). Gives the first part.
QString SeriesWithChecksum(const JoinRun& run, bool matches)
{
    const QByteArray first = guitest::Bytes(5000, 1), second = guitest::Bytes(3000, 2);
    const QString part1 = guitest::WriteFile(run.Path(QStringLiteral("film.avi.001")), first);
    guitest::WriteFile(run.Path(QStringLiteral("film.avi.002")), second);
    fragmetto::Digest digest(fragmetto::DigestKind::Sha256);
    const QByteArray summed = matches ? first + second : second + first;
    digest.Update(summed.constData(), static_cast<std::size_t>(summed.size()));
    guitest::WriteFile(run.Path(QStringLiteral("film.avi.sha256")),
                       QByteArray::fromStdString(fragmetto::ChecksumLine(digest.HexFinal(), "film.avi")));
    return part1;
}

// What a join of that series says when the output does not match.
QString Mismatch(const JoinRun& run)
{
    return QStringLiteral("Suma kontrolna SHA-256 pliku \"%1\" nie zgadza się z plikiem \"%2\".")
        .arg(run.Path(QStringLiteral("film.avi")), run.Path(QStringLiteral("film.avi.sha256")));
}

QString KeepQuestion(const JoinRun& run)
{
    return Mismatch(run) + QStringLiteral(" Zachować połączony plik mimo to?");
}

}  // namespace

class JoinRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { fragmetto::SetDecimalSeparator(","); }

    void joinsTheListInOrder_data()
    {
        QTest::addColumn<QList<int>>("sizes");     // of the files in0.bin, in1.bin, ...
        QTest::addColumn<QList<int>>("listed");    // the list, as indexes of those files
        QTest::addColumn<QByteArray>("existing");  // the output before the run; null: none

        QTest::newRow("3, 0 and 5 bytes give 8") << QList<int>{3, 0, 5} << QList<int>{0, 1, 2} << QByteArray();
        QTest::newRow("all inputs empty give an empty output") << QList<int>{0, 0} << QList<int>{0, 1} << QByteArray();
        QTest::newRow("an existing longer output is replaced")
            << QList<int>{3, 5} << QList<int>{0, 1} << guitest::Bytes(100, 99);
        QTest::newRow("the list order, not the name order")
            << QList<int>{4, 6, 2} << QList<int>{2, 0, 1} << QByteArray();
        QTest::newRow("a file listed twice is copied twice") << QList<int>{4, 6} << QList<int>{0, 1, 0} << QByteArray();
        QTest::newRow("inputs of many blocks") << QList<int>{10000, 4096, 1} << QList<int>{0, 1, 2} << QByteArray();
    }
    void joinsTheListInOrder()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(QList<int>, listed);
        QFETCH(QByteArray, existing);

        JoinRun run;
        QStringList inputs;
        for (int i = 0; i < sizes.size(); ++i) inputs << run.Input(i, sizes[i]);
        QStringList list;
        QByteArray expected;
        for (int index : listed) {
            list << inputs[index];
            expected += guitest::ReadFile(inputs[index]);
        }
        run.AddFiles(list);
        const QString output = run.Path(QStringLiteral("wynik.bin"));
        if (!existing.isNull()) guitest::WriteFile(output, existing);
        run.ChooseOutput(output);
        run.Join();

        QCOMPARE(QFileInfo(output).size(), qint64(expected.size()));
        QCOMPARE(guitest::ReadFile(output), expected);
        for (int i = 0; i < sizes.size(); ++i) QCOMPARE(QFileInfo(inputs[i]).size(), qint64(sizes[i]));  // untouched

        // The free space asked about is that of the output's folder.
        QCOMPARE(run.platform.freeSpaceFolders.size(), std::size_t(1));
        QCOMPARE(QDir::cleanPath(run.platform.freeSpaceFolders[0]), run.dir.path());

        // During the run: the bar under the tabs, the window taller, the tabs disabled.
        if (!expected.isEmpty()) QVERIFY(!run.duringRun.empty());
        for (const WindowState& state : run.duringRun) {
            QCOMPARE(state.height, 402);
            QVERIFY(state.barVisible);
            QVERIFY(!state.tabsEnabled);
        }

        // At the end: one box, shown with the bar full and hidden and the tabs still disabled.
        QCOMPARE(run.platform.boxes.size(), std::size_t(1));
        QCOMPARE(run.platform.boxes[0].text, QStringLiteral("Zakończono łączenie plików"));
        QCOMPARE(run.platform.boxes[0].caption, QStringLiteral("Informacja"));
        QCOMPARE(run.platform.boxes[0].icon, Platform::Icon::Information);
        const WindowState atBox = run.atBoxes[0];
        QCOMPARE(atBox.barValue, atBox.barMaximum);
        QVERIFY(!atBox.barVisible);
        QCOMPARE(atBox.height, 385);
        QVERIFY(!atBox.tabsEnabled);
        QVERIFY(run.Idle());
    }

    void freeSpaceGuard_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<QByteArray>("existing");  // the output before the run; null: none
        QTest::addColumn<bool>("refused");

        const QByteArray old = guitest::Bytes(20, 7);
        QTest::newRow("one byte short creates nothing") << qint64(7) << QByteArray() << true;
        QTest::newRow("one byte short leaves an existing output alone") << qint64(7) << old << true;
        QTest::newRow("exactly enough runs") << qint64(8) << old << false;
    }
    void freeSpaceGuard()
    {
        QFETCH(qint64, free);
        QFETCH(QByteArray, existing);
        QFETCH(bool, refused);

        JoinRun run;
        const QStringList inputs{run.Input(0, 3), run.Input(1, 5)};
        run.AddFiles(inputs);
        const QString output = run.Path(QStringLiteral("wynik.bin"));
        if (!existing.isNull()) guitest::WriteFile(output, existing);
        run.ChooseOutput(output);
        run.platform.freeSpace = free;
        run.Join();

        QCOMPARE(run.platform.freeSpaceFolders.size(), std::size_t(1));
        QCOMPARE(QDir::cleanPath(run.platform.freeSpaceFolders[0]), run.dir.path());
        QVERIFY(run.Idle());
        if (!refused) {
            QCOMPARE(guitest::ReadFile(output), guitest::ReadFile(inputs[0]) + guitest::ReadFile(inputs[1]));
            QVERIFY(run.CompletionShown());
            return;
        }
        QCOMPARE(run.platform.boxes.size(), std::size_t(1));
        QCOMPARE(run.platform.boxes[0].text,
                 QStringLiteral("Na wybranym dysku jest 7,00 B wolnego dla użytkownika miejsca.\n"
                                "Dla połączonych plików potrzebne jest 8,00 B"));
        QCOMPARE(run.platform.boxes[0].caption, QStringLiteral("Brak miejsca dla plików"));
        QCOMPARE(run.platform.boxes[0].icon, Platform::Icon::Warning);
        QCOMPARE(QFileInfo::exists(output), !existing.isNull());
        if (!existing.isNull()) QCOMPARE(guitest::ReadFile(output), existing);
        QVERIFY(run.duringRun.empty());  // the bar never moved
    }

    void outputThatIsAnInputIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the same name") << "same";
        QTest::newRow("another path to it") << "dots";
        QTest::newRow("a symbolic link to it") << "symlink";
        QTest::newRow("a hard link to it") << "hardlink";
    }
    void outputThatIsAnInputIsRefused()
    {
        QFETCH(QString, how);

        JoinRun run;
        const QStringList inputs{run.Input(0, 3), run.Input(1, 5)};
        const QByteArray first = guitest::ReadFile(inputs[0]);
        const QByteArray second = guitest::ReadFile(inputs[1]);
        QString output = inputs[1];
        if (how == QLatin1String("dots")) {
            QDir(run.dir.path()).mkdir(QStringLiteral("sub"));
            output = run.Path(QStringLiteral("sub/../in1.bin"));
        } else if (how == QLatin1String("symlink")) {
            output = run.Path(QStringLiteral("link.bin"));
            QVERIFY(QFile::link(inputs[1], output));
        } else if (how == QLatin1String("hardlink")) {
            output = run.Path(QStringLiteral("hard.bin"));
            QCOMPARE(::link(QFile::encodeName(inputs[1]).constData(), QFile::encodeName(output).constData()), 0);
        }
        run.AddFiles(inputs);
        run.ChooseOutput(output);
        const QStringList before = QDir(run.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        run.Join();

        QCOMPARE(run.platform.boxes.size(), std::size_t(1));
        QCOMPARE(run.platform.boxes[0].caption, QStringLiteral("Błąd"));
        QCOMPARE(run.platform.boxes[0].icon, Platform::Icon::Error);
        QVERIFY2(run.platform.boxes[0].text.contains(output), qPrintable(run.platform.boxes[0].text));
        QCOMPARE(guitest::ReadFile(inputs[0]), first);
        QCOMPARE(guitest::ReadFile(inputs[1]), second);
        QCOMPARE(guitest::ReadFile(output), second);
        QCOMPARE(QFileInfo(output).isSymLink(), how == QLatin1String("symlink"));
        QCOMPARE(QDir(run.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(run.duringRun.empty());
        QVERIFY(run.Idle());
    }

    // A part that differs from its own line in the checksum file, and a checksum file given as a
    // part, are refused under "Błąd" before anything is written.
    void partsAreCheckedBeforeWriting_data()
    {
        QTest::addColumn<bool>("damaged");    // the second part differs from its line
        QTest::addColumn<bool>("companion");  // the checksum file is on the list
        QTest::addColumn<QString>("text");    // %1: the folder
        QTest::newRow("a damaged part")
            << true << false
            << QStringLiteral(
                   "Części niezgodne z ich sumami kontrolnymi w pliku \"%1/film.avi.sha256\": "
                   "\"%1/film.avi.002\". Połączenie nie zostało wykonane.");
        QTest::newRow("a checksum file on the list")
            << false << true
            << QStringLiteral(
                   "Plik \"%1/film.avi.sha256\" nie jest częścią, lecz plikiem sum kontrolnych albo "
                   "plikiem naprawczym serii \"%1/film.avi\". Usuń go z listy plików do połączenia.");
    }
    void partsAreCheckedBeforeWriting()
    {
        QFETCH(bool, damaged);
        QFETCH(bool, companion);
        QFETCH(QString, text);

        JoinRun run;
        const QByteArray first = guitest::Bytes(5000, 1), second = guitest::Bytes(3000, 2);
        QStringList inputs{run.Write(QStringLiteral("film.avi.001"), first),
                           run.Write(QStringLiteral("film.avi.002"), second)};
        const auto hex = [](const QByteArray& bytes) {
            fragmetto::Digest digest(fragmetto::DigestKind::Sha256);
            digest.Update(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            return digest.HexFinal();
        };
        const std::string lines =
            fragmetto::SeriesChecksumText(hex(first + second), "film.avi", {hex(first), hex(damaged ? first : second)});
        inputs << run.Write(QStringLiteral("film.avi.sha256"), QByteArray::fromStdString(lines));
        if (!companion) inputs.removeLast();
        run.AddFiles(inputs);
        const QStringList before = QDir(run.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        run.Join();

        QCOMPARE(run.platform.boxes.size(), std::size_t(1));
        QCOMPARE(run.platform.boxes[0].caption, QStringLiteral("Błąd"));
        QCOMPARE(run.platform.boxes[0].text, text.arg(run.dir.path()));
        QCOMPARE(QDir(run.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(run.Idle());
    }

    // An output through a process's descriptors is refused for what it is, before the free space
    // of /proc is asked (it used to say "0,00 B wolnego").
    void outputThroughADescriptorIsRefusedForWhatItIs()
    {
        JoinRun run;
        const QStringList inputs{run.Input(0, 3), run.Input(1, 5)};
        run.AddFiles(inputs);
        const QString output = QStringLiteral("/proc/self/fd/1");
        run.ChooseOutput(output);
        run.platform.freeSpace = 0;
        run.Join();

        QVERIFY(run.platform.freeSpaceFolders.empty());
        QCOMPARE(run.platform.boxes.size(), std::size_t(1));
        QCOMPARE(run.platform.boxes[0].caption, QStringLiteral("Błąd"));
        QCOMPARE(run.platform.boxes[0].icon, Platform::Icon::Error);
        QCOMPARE(run.platform.boxes[0].text,
                 QString::fromStdString(fragmetto::Text(fragmetto::Message::DescriptorPath, {"/proc/self/fd/1"})));
        QVERIFY(run.duringRun.empty());
        QVERIFY(run.Idle());
    }

    void failureHalfWay_data()
    {
        QTest::addColumn<bool>("writeFails");  // otherwise the second input is deleted after listing
        QTest::newRow("an input deleted after listing") << false;
        QTest::newRow("a write that fails") << true;
    }
    void failureHalfWay()
    {
        QFETCH(bool, writeFails);

        JoinRun run;
        const QStringList inputs{run.Input(0, 3), run.Input(1, 4), run.Input(2, 5)};
        run.AddFiles(inputs);
        const QString output = run.Path(QStringLiteral("wynik.bin"));
        run.ChooseOutput(output);
        // An earlier output, which a failed run must leave as it was.
        const QByteArray earlier = guitest::Bytes(30, 9);
        guitest::WriteFile(output, earlier);
        QString expected;
        if (writeFails) {
            // Room for the first input only.
            const FileSizeLimit limit(3);
            run.Join();
            expected = QStringLiteral("Błąd zapisu pliku \"%1\". %2.").arg(output, ErrorReason(EFBIG));
        } else {
            QVERIFY(QFile::remove(inputs[1]));
            run.Join();
            expected = QStringLiteral("Nie można otworzyć pliku \"%1\". %2.").arg(inputs[1], ErrorReason(ENOENT));
        }

        QCOMPARE(run.platform.BoxTexts(), QStringList{expected});
        QCOMPARE(run.platform.boxes[0].caption, QStringLiteral("Fragmetto"));
        QCOMPARE(run.platform.boxes[0].icon, Platform::Icon::Error);
        QCOMPARE(guitest::ReadFile(output), earlier);
        QStringList names{QStringLiteral("in0.bin"), QStringLiteral("in2.bin"), QStringLiteral("wynik.bin")};
        if (writeFails) names.insert(1, QStringLiteral("in1.bin"));
        QCOMPARE(guitest::Names(run.dir.path()), names);
        // The window is idle again before the error is shown.
        const WindowState atBox = run.atBoxes[0];
        QCOMPARE(atBox.height, 385);
        QVERIFY(!atBox.barVisible);
        QVERIFY(atBox.tabsEnabled);
        QVERIFY(run.Idle());

        // And a later run works.
        run.Input(1, 4);
        run.Join();
        QVERIFY(run.CompletionShown());
        QCOMPARE(QFileInfo(output).size(), qint64(12));
    }

    // A series that travels with its checksum file is checked as it is joined. A mismatch (a
    // stale checksum file beside a new series, say) is put to the user, who decides.
    void aChecksumFileBesideTheFirstPartChecksTheJoin_data()
    {
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("keep");  // the answer to the question
        QTest::newRow("a match is said in the completion box") << true << false;
        QTest::newRow("a mismatch kept: the output is put in place, and the box says the check failed")
            << false << true;
        QTest::newRow("a mismatch not kept: nothing is put in place, nor said again") << false << false;
    }
    void aChecksumFileBesideTheFirstPartChecksTheJoin()
    {
        QFETCH(bool, matches);
        QFETCH(bool, keep);
        JoinRun run;
        const QString part1 = SeriesWithChecksum(run, matches);
        const QByteArray joined =
            guitest::ReadFile(part1) + guitest::ReadFile(run.Path(QStringLiteral("film.avi.002")));
        run.AddFiles({part1});
        QCOMPARE(run.form.Edit3->text(), QStringLiteral("film.avi"));
        run.platform.askAnswers.push_back(keep ? Platform::Answer::Yes : Platform::Answer::No);
        bool runningAtQuestion = false;
        run.platform.onAsk = [&](const FakePlatform::Question&) { runningAtQuestion = run.form.IsRunning(); };
        run.Join();

        const QString output = run.Path(QStringLiteral("film.avi"));
        if (matches) {
            QVERIFY(run.platform.questions.empty());
            QCOMPARE(run.platform.BoxTexts(),
                     QStringList{QStringLiteral("Zakończono łączenie plików\nSuma kontrolna SHA-256 zgodna.")});
            QCOMPARE(guitest::ReadFile(output), joined);
            QVERIFY(run.Idle());
            return;
        }
        QCOMPARE(run.platform.questions.size(), std::size_t(1));
        const FakePlatform::Question& question = run.platform.questions[0];
        QCOMPARE(question.text, KeepQuestion(run));
        QCOMPARE(question.caption, QStringLiteral("Błąd"));
        QCOMPARE(question.buttons, Platform::Buttons::YesNo);
        QCOMPARE(question.owner, &run.form);
        QVERIFY(runningAtQuestion);
        if (keep) {
            QCOMPARE(run.platform.BoxTexts(),
                     QStringList{QStringLiteral("Zakończono łączenie plików\n") + Mismatch(run)});
            QCOMPARE(run.platform.boxes[0].caption, QStringLiteral("Informacja"));
            QCOMPARE(guitest::ReadFile(output), joined);
            QCOMPARE(guitest::Names(run.dir.path()).size(), 4);
        } else {
            QVERIFY(run.platform.boxes.empty());
            QVERIFY(!QFileInfo::exists(output));
            QCOMPARE(guitest::Names(run.dir.path()).size(), 3);
        }
        QVERIFY(run.Idle());
    }

    // While the question waits, the run can still be stopped, or the window closed: the worker
    // waiting for the answer never holds the window, and a stop wins over a later "Tak".
    void aPendingQuestionNeverHoldsTheWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QList<int>>("answers");  // to the questions in the order they end
        QTest::addColumn<QString>("box");         // the box after the run; empty: none
        QTest::addColumn<bool>("closes");
        using A = Platform::Answer;
        const QString stopped = QStringLiteral("Przerwano łączenie plików");
        QTest::newRow("Escape, then Tak") << "escape" << QList<int>{int(A::Yes)} << stopped << false;
        QTest::newRow("\"Przerwij\", then Tak") << "button" << QList<int>{int(A::Yes)} << stopped << false;
        QTest::newRow("closing and Tak (stop), then Tak")
            << "close" << QList<int>{int(A::Yes), int(A::Yes)} << QString() << true;
        QTest::newRow("closing and Nie (finish), then Nie")
            << "close" << QList<int>{int(A::No), int(A::No)} << QString() << true;
        QTest::newRow("closing and Anuluj, then Nie")
            << "close" << QList<int>{int(A::Cancel), int(A::No)} << QString() << false;
    }
    void aPendingQuestionNeverHoldsTheWindow()
    {
        QFETCH(QString, how);
        QFETCH(QList<int>, answers);
        QFETCH(QString, box);
        QFETCH(bool, closes);
        JoinRun run;
        TForm1& form = run.form;
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        run.AddFiles({SeriesWithChecksum(run, false)});
        const QStringList before = guitest::Names(run.dir.path());
        for (int answer : answers) run.platform.askAnswers.push_back(Platform::Answer(answer));
        run.platform.onAsk = [&](const FakePlatform::Question& question) {
            if (question.text != KeepQuestion(run)) return;
            if (how == QLatin1String("escape")) {
                QTest::keyClick(&form, Qt::Key_Escape);
            } else if (how == QLatin1String("button")) {
                QTest::qWait(QApplication::doubleClickInterval());
                QTest::mouseClick(form.BitBtn6, Qt::LeftButton);
            } else {
                form.close();
            }
        };
        form.BitBtn6->click();
        QVERIFY(run.WaitForIdle());

        QCOMPARE(run.platform.BoxTexts(), box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(form.isVisible(), !closes);
        QCOMPARE(guitest::Names(run.dir.path()), before);
        QVERIFY(!form.IsRunning());
    }

    // A checked join reads its output back: the bar counts those bytes too and says so, and it
    // reads 100% only once the run is done.
    void theBarFollowsTheCheck()
    {
        JoinRun run(fragmetto::CopyOptions{true, 4000});
        TForm1& form = run.form;
        run.AddFiles({SeriesWithChecksum(run, true)});
        guitest::Gate& gate = run.gate;
        gate.Close();
        form.BitBtn6->click();
        // The first chunk: 4000 of the 8000 bytes copied and 8000 read back.
        QVERIFY(gate.WaitForArrival());
        QTRY_COMPARE(form.ProgressBar1->text(), QStringLiteral("25%"));
        QCOMPARE(form.ProgressBar1->maximum(), 16000);
        // The chunks of 4000, 1000 and 3000 bytes copied; the check's chunk read back: every byte
        // counted, the run not done.
        gate.Pass(2);
        QVERIFY(gate.WaitForArrival());
        QTRY_COMPARE(form.ProgressBar1->text(), QStringLiteral("99%  ·  sprawdzanie sumy kontrolnej"));
        QCOMPARE(form.ProgressBar1->value(), 16000);
        QCOMPARE(form.windowTitle(), QStringLiteral("99% — Fragmetto v1.2.3"));
        gate.Open();
        QVERIFY(run.WaitForIdle());
        QCOMPARE(run.platform.BoxTexts(),
                 QStringList{QStringLiteral("Zakończono łączenie plików\nSuma kontrolna SHA-256 zgodna.")});
        QCOMPARE(run.atBoxes[0].barValue, run.atBoxes[0].barMaximum);
        QCOMPARE(form.windowTitle(), QStringLiteral("Fragmetto v1.2.3"));
    }

    // An SFV checks a join only when the list is exactly the parts it names, in its order: any
    // other list is joined unchecked, and never called "zgodne".
    void anSfvChecksOnlyTheListItNames_data()
    {
        QTest::addColumn<QList<int>>("listed");  // the parts on the list, by number
        QTest::addColumn<int>("deleted");        // a part the SFV names that is gone; 0: none
        QTest::addColumn<QString>("note");       // %1: the folder
        QTest::newRow("the parts it names, in its order")
            << QList<int>{1, 2, 3} << 0 << QStringLiteral("Sumy kontrolne CRC32 zgodne.");
        QTest::newRow("a part it names left off the list")
            << QList<int>{1, 2} << 0
            << QStringLiteral(
                   "Nie sprawdzono sumy kontrolnej. Na liście brakuje pliku \"%1/film.avi.003\", który wymienia "
                   "plik sum kontrolnych \"%1/film.avi.sfv\".");
        QTest::newRow("a part it names gone from the folder")
            << QList<int>{1, 3} << 2
            << QStringLiteral(
                   "Nie sprawdzono sumy kontrolnej. Plik \"%1/film.avi.003\" stoi na liście w innym miejscu niż "
                   "w pliku sum kontrolnych \"%1/film.avi.sfv\".");
        QTest::newRow("two parts out of its order")
            << QList<int>{1, 3, 2} << 0
            << QStringLiteral(
                   "Nie sprawdzono sumy kontrolnej. Plik \"%1/film.avi.003\" stoi na liście w innym miejscu niż "
                   "w pliku sum kontrolnych \"%1/film.avi.sfv\".");
    }
    void anSfvChecksOnlyTheListItNames()
    {
        QFETCH(QList<int>, listed);
        QFETCH(int, deleted);
        QFETCH(QString, note);
        JoinRun run;
        QByteArray sfv;
        for (int number = 1; number <= 3; ++number) {
            const QString name = QStringLiteral("film.avi.%1").arg(number, 3, 10, QLatin1Char('0'));
            const QByteArray bytes = guitest::Bytes(1000 * number, static_cast<quint32>(number));
            run.Write(name, bytes);
            fragmetto::Digest crc(fragmetto::DigestKind::Crc32);
            crc.Update(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            sfv += name.toUtf8() + ' ' + QByteArray::fromStdString(crc.HexFinal()) + '\n';
        }
        run.Write(QStringLiteral("film.avi.sfv"), sfv);
        if (deleted != 0)
            QVERIFY(QFile::remove(run.Path(QStringLiteral("film.avi.%1").arg(deleted, 3, 10, QLatin1Char('0')))));
        QStringList paths;
        QByteArray joined;
        for (int number : listed) {
            paths << run.Path(QStringLiteral("film.avi.%1").arg(number, 3, 10, QLatin1Char('0')));
            joined += guitest::ReadFile(paths.back());
        }
        run.AddFiles(paths);
        run.Join();

        QCOMPARE(run.platform.BoxTexts(),
                 QStringList{QStringLiteral("Zakończono łączenie plików\n") + note.arg(run.dir.path())});
        QVERIFY(run.platform.questions.empty());
        QCOMPARE(guitest::ReadFile(run.Path(QStringLiteral("film.avi"))), joined);
    }

    // A join of empty files: an empty bar (not the busy indicator of a range of 0) that fills at
    // the end.
    void anEmptyJoinShowsAnEmptyBarThatFills()
    {
        JoinRun run;
        run.AddFiles({run.Input(0, 0), run.Input(1, 0)});
        run.ChooseOutput(run.Path(QStringLiteral("wynik.bin")));
        run.form.BitBtn6->click();
        // Started; its end is said once the window serves its events.
        QVERIFY(run.form.IsRunning());
        QCOMPARE(run.form.ProgressBar1->minimum(), 0);
        QVERIFY(run.form.ProgressBar1->maximum() > 0);
        QCOMPARE(run.form.ProgressBar1->value(), 0);
        QVERIFY(run.WaitForIdle());
        QCOMPARE(run.platform.BoxTexts(), QStringList{QStringLiteral("Zakończono łączenie plików")});
        QVERIFY(run.atBoxes[0].barMaximum > 0);
        QCOMPARE(run.atBoxes[0].barValue, run.atBoxes[0].barMaximum);
        QCOMPARE(QFileInfo(run.Path(QStringLiteral("wynik.bin"))).size(), 0);
    }

    void splitThenJoinGivesTheSourceBack_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("parts");
        QTest::newRow("one part") << 5 << 1;
        QTest::newRow("equal parts") << 12 << 4;
        QTest::newRow("a shorter last part") << 11 << 4;
        QTest::newRow("10 bytes in 9 parts, the last ones empty") << 10 << 9;
        QTest::newRow("parts of many blocks") << 100000 << 7;
        QTest::newRow("more than 99 parts") << 150 << 120;
    }
    void splitThenJoinGivesTheSourceBack()
    {
        QFETCH(int, size);
        QFETCH(int, parts);

        JoinRun run;
        const QByteArray source = guitest::Bytes(size, 42);
        const QString sourcePath = guitest::WriteFile(run.Path(QStringLiteral("zrodlo.dat")), source);

        // Split on the first tab.
        run.form.PageControl1->setCurrentIndex(0);
        run.ChooseSource(sourcePath);
        run.PlanCount(parts);
        QTest::mouseClick(run.form.BitBtn3, Qt::LeftButton);
        QVERIFY(run.WaitForIdle());
        QCOMPARE(run.platform.BoxTexts(), QStringList{QStringLiteral("Zakończono dzielenie plików")});

        // Join on the second: the first part alone brings all the others.
        run.form.PageControl1->setCurrentIndex(1);
        run.AddFiles({sourcePath + QStringLiteral(".001")});
        QCOMPARE(run.form.ListBox1->count(), parts);
        QCOMPARE(run.form.Edit3->text(), QStringLiteral("zrodlo.dat"));
        const QString output = run.Path(QStringLiteral("odtworzony.dat"));
        run.ChooseOutput(output);
        run.Join();

        QVERIFY(run.CompletionShown());
        QCOMPARE(guitest::ReadFile(output), source);
        QCOMPARE(guitest::ReadFile(sourcePath), source);
    }

    // A series with recovery files beside it, one part missing and one damaged: the join rebuilds
    // both first, joins the whole series, and its completion box names the rebuilt parts. A series
    // that cannot be rebuilt is refused in a "Błąd" box, and nothing is written.
    void aJoinRepairsTheSeriesFirst_data()
    {
        QTest::addColumn<int>("recoveryBytes");
        QTest::addColumn<bool>("repairable");
        QTest::newRow("enough recovery data: rebuilt, then joined") << 40000 << true;
        QTest::newRow("too little: refused before anything is written") << 4000 << false;
    }
    void aJoinRepairsTheSeriesFirst()
    {
        QFETCH(int, recoveryBytes);
        QFETCH(bool, repairable);
        JoinRun run;
        const QByteArray source = guitest::Bytes(100000, 7);
        const QString sourcePath = guitest::WriteFile(run.Path(QStringLiteral("film.avi")), source);
        fragmetto::SplitRequest request{sourcePath.toStdString(), run.dir.path().toStdString() + "/", 5, 20000};
        request.recoveryBytes = static_cast<fragmetto::ByteCount>(recoveryBytes);
        struct Quiet : fragmetto::RunObserver {
            void AdvanceProgress(std::int32_t) override {}
            void StepIt() override {}
            bool StopRequested() override { return false; }
        } quiet;
        fragmetto::SplitFile(request, quiet);
        QVERIFY(QFile::remove(sourcePath));
        // Part 3 is lost on the way, and one byte of part 5 changed.
        QVERIFY(QFile::remove(run.Path(QStringLiteral("film.avi.003"))));
        QByteArray fifth = guitest::ReadFile(run.Path(QStringLiteral("film.avi.005")));
        fifth[10] = static_cast<char>(fifth[10] ^ 0x40);
        guitest::WriteFile(run.Path(QStringLiteral("film.avi.005")), fifth);

        run.AddFiles({run.Path(QStringLiteral("film.avi.001"))});
        run.platform.boxes.clear();  // the box about the missing part
        run.Join();

        if (repairable) {
            const QString rebuilt =
                QStringLiteral("Odbudowano części: \"%1\", \"%2\".")
                    .arg(run.Path(QStringLiteral("film.avi.003")), run.Path(QStringLiteral("film.avi.005")));
            QCOMPARE(run.platform.BoxTexts(), QStringList{QStringLiteral("Zakończono łączenie plików\n") + rebuilt});
            QCOMPARE(guitest::ReadFile(sourcePath), source);
        } else {
            QCOMPARE(run.platform.boxes.size(), std::size_t(1));
            QCOMPARE(run.platform.boxes[0].caption, QStringLiteral("Błąd"));
            QVERIFY(run.platform.boxes[0].text.contains(QStringLiteral("film.avi.001")));
            QVERIFY(!QFileInfo::exists(sourcePath));
            QVERIFY(!QFileInfo::exists(run.Path(QStringLiteral("film.avi.003"))));
        }
        QVERIFY(run.Idle());
    }

    // A join that first finishes what a killed split left, and is then refused (another run holds
    // its output), says both: the files it put right, then why it could not join.
    void aRunRefusedAfterPuttingRightSaysBoth()
    {
        JoinRun run;
        const QByteArray source = guitest::Bytes(3000, 7);
        const QString sourcePath = guitest::WriteFile(run.Path(QStringLiteral("x")), source);
        QStringList parts;
        for (int number = 1; number <= 3; ++number)
            parts << guitest::WriteFile(run.Path(QStringLiteral("x.00%1").arg(number)), "old");
        {  // Stopped dead with parts 1 and 2 in place (the points: the journal's commit, then each step).
            fragmetto::CommitSeam seam;
            seam.stopAfter = 3;
            fragmetto::SetCommitSeamForTesting(seam);
            Silent silent;
            QVERIFY_THROWS_EXCEPTION(
                fragmetto::CommitStoppedDead,
                fragmetto::SplitFile({sourcePath.toStdString(), run.dir.path().toStdString() + "/", 3, 1000}, silent));
            fragmetto::SetCommitSeamForTesting({});
        }
        const QString output = run.Path(QStringLiteral("y.bin"));
        OtherRun other([&](fragmetto::RunLocks& locks) { locks.HoldForWriting(output.toStdString()); });
        QVERIFY(other.held());
        run.AddFiles({parts[0]});
        run.ChooseOutput(output);
        run.platform.boxes.clear();
        run.Join();

        QCOMPARE(
            run.platform.BoxTexts(),
            (QStringList{QStringLiteral("Dokończono przerwane wcześniej zapisywanie plików: \"%1\", \"%2\", \"%3\".")
                             .arg(parts[0], parts[1], parts[2]),
                         QStringLiteral("Plik \"%1\" jest właśnie używany przez inne okno lub polecenie "
                                        "programu Fragmetto.")
                             .arg(output)}));
        QCOMPARE(run.platform.boxes[0].caption, QStringLiteral("Informacja"));
        QCOMPARE(run.platform.boxes[1].caption, QStringLiteral("Błąd"));
        // Both once the window is idle again: no bar, the tabs usable.
        QCOMPARE(run.atBoxes.size(), std::size_t(2));
        for (const WindowState& state : run.atBoxes) QVERIFY(!state.barVisible && state.tabsEnabled);
        QCOMPARE(guitest::ReadFile(parts[0]) + guitest::ReadFile(parts[1]) + guitest::ReadFile(parts[2]), source);
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(run.Idle());
    }
};

FRAGMETTO_GUI_TEST_MAIN(JoinRunTest)
#include "tst_joinrun.moc"
