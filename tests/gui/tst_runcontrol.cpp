// A run while it lasts: stopping it by its button, by Escape and by the question on closing (and
// keeping it with "Anuluj"), and not by the second click of a double click or a key held down;
// the tabs that stay where the run is; Ctrl+Q; the bar's text and the title; the notification of
// a run that ends in the background; a run without locks; the worker's question; and the two ways
// of copying (in the kernel, and by reads and writes, also between file systems).
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>

#include <fragmetto/checksum.h>
#include <fragmetto/locks.h>

#include "mainwindowfixture.h"
#include "qtplatform.h"
#include "runthread.h"
#include "widgets.h"

namespace {

enum class Kind { Split, Join };
enum class Stop { Button, Escape, CloseYes };
// How a run's button is pressed twice in a row.
enum class Gesture { DoubleClick, TwoClicks, SpaceTwice };
// How a run is started: a click, Space on its button, or a command (an assistive tool's press).
enum class Start { Click, Space, Command };

// The main window copying in chunks of 50000 bytes, its folder with a source of `size` bytes, an
// old series of it (which a stopped run must leave alone) and an existing join output.
struct Fixture : MainWindowFixture {
    QByteArray bytes;
    QString source;

    explicit Fixture(qsizetype size = 400000, fragmetto::CopyOptions copyOptions = {true, 50000})
        : MainWindowFixture(copyOptions)
    {
        bytes = guitest::Bytes(size, 5);
        source = Write(QStringLiteral("film.bin"), bytes);
        for (quint32 number = 1; number <= 4; ++number)
            Write(QStringLiteral("film.bin.%1").arg(number, 3, 10, QLatin1Char('0')), guitest::Bytes(3000, number));
        Write(QStringLiteral("joined.bin"), "an earlier join");
    }

    // Starts the run of `kind` and holds its worker at the first chunk, so that the window is
    // seen in the middle of the run; none when the worker never got there.
    QPushButton* StartHeld(Kind kind)
    {
        QPushButton* button = Prepare(kind);
        gate.Close();
        QTest::mouseClick(button, Qt::LeftButton);
        return gate.WaitForArrival() ? button : nullptr;
    }

    // Every file of the folder with its bytes.
    QMap<QString, QByteArray> Folder() const
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : guitest::Names(dir.path())) files.insert(name, guitest::ReadFile(Path(name)));
        return files;
    }

    // The folder once a held split stands still: its parts are written side by side, and the
    // writers other than the held one go on until they too wait to report their first chunk.
    QMap<QString, QByteArray> SettledFolder() const
    {
        QMap<QString, QByteArray> last = Folder();
        for (int look = 0; look < 50; ++look) {
            QTest::qWait(100);
            QMap<QString, QByteArray> now = Folder();
            if (now == last) return now;
            last = std::move(now);
        }
        return last;
    }

    // Plans a split of the source into 3 parts, or lists the old series for a join into joined.bin.
    QPushButton* Prepare(Kind kind)
    {
        if (kind == Kind::Split) {
            ChooseSource(source);
            PlanCount(3);
            return form.BitBtn3;
        }
        form.PageControl1->setCurrentIndex(1);
        AddFiles({Path(QStringLiteral("film.bin.001")), Path(QStringLiteral("film.bin"))});
        ChooseOutput(Path(QStringLiteral("joined.bin")));
        return form.BitBtn6;
    }
};

QString Stopped(Kind kind)
{
    return kind == Kind::Split ? QStringLiteral("Przerwano dzielenie plików")
                               : QStringLiteral("Przerwano łączenie plików");
}

QString Question(Kind kind)
{
    return kind == Kind::Split ? QStringLiteral("Przerwać dzielenie plików?")
                               : QStringLiteral("Przerwać łączenie plików?");
}

QString Done(Kind kind)
{
    return kind == Kind::Split ? QStringLiteral("Zakończono dzielenie plików")
                               : QStringLiteral("Zakończono łączenie plików");
}

// A double click as a widget receives it from the desktop: press, release, press, double click,
// release.
void DoubleClick(QWidget* widget)
{
    QTest::mousePress(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
    QTest::mousePress(widget, Qt::LeftButton);
    QTest::mouseDClick(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
}

// The desktop's double-click interval for the life of this object.
class DoubleClickInterval {
public:
    explicit DoubleClickInterval(int ms) : saved_(QApplication::doubleClickInterval())
    {
        QApplication::setDoubleClickInterval(ms);
    }
    ~DoubleClickInterval() { QApplication::setDoubleClickInterval(saved_); }
    DoubleClickInterval(const DoubleClickInterval&) = delete;
    DoubleClickInterval& operator=(const DoubleClickInterval&) = delete;

private:
    int saved_;
};

// Runs look for their lock folders in `places` for the life of this object.
class LockPlaces {
public:
    explicit LockPlaces(const fragmetto::RunLocks::Places& places) { fragmetto::RunLocks::SetPlacesForTesting(places); }
    ~LockPlaces() { fragmetto::RunLocks::SetPlacesForTesting({}); }
    LockPlaces(const LockPlaces&) = delete;
    LockPlaces& operator=(const LockPlaces&) = delete;
};

}  // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Stop)
Q_DECLARE_METATYPE(Gesture)
Q_DECLARE_METATYPE(Start)

class RunControlTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { fragmetto::SetDecimalSeparator(","); }

    void aStoppedRunLeavesTheFolderAsItWas_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Stop>("stop");
        QTest::newRow("split, by its button") << Kind::Split << Stop::Button;
        QTest::newRow("split, by Escape") << Kind::Split << Stop::Escape;
        QTest::newRow("split, by closing and Tak") << Kind::Split << Stop::CloseYes;
        QTest::newRow("join, by its button") << Kind::Join << Stop::Button;
        QTest::newRow("join, by Escape") << Kind::Join << Stop::Escape;
        QTest::newRow("join, by closing and Tak") << Kind::Join << Stop::CloseYes;
    }
    void aStoppedRunLeavesTheFolderAsItWas()
    {
        QFETCH(Kind, kind);
        QFETCH(Stop, stop);
        Fixture fixture;
        TForm1& form = fixture.form;
        const QMap<QString, QByteArray> before = fixture.Folder();
        guitest::Gate& gate = fixture.gate;
        QPushButton* button = fixture.StartHeld(kind);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), QStringLiteral("Przerwij"));
        QVERIFY(button->isEnabled());
        switch (stop) {
        case Stop::Button:
            // A press after the double-click interval is a deliberate one.
            QTest::qWait(QApplication::doubleClickInterval());
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        case Stop::Escape:
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QTest::keyClick(form.focusWidget() != nullptr ? form.focusWidget() : &form, Qt::Key_Escape);
            break;
        case Stop::CloseYes:
            fixture.platform.askAnswers.push_back(Platform::Answer::Yes);
            QVERIFY(!form.close());  // the question is answered; the window closes when the run has stopped
            break;
        }
        gate.Open();
        QVERIFY(guitest::WaitForIdle(form));

        QCOMPARE(fixture.Folder(), before);
        QCOMPARE(form.height(), 385);
        QVERIFY(!form.ProgressBar1->isVisible());
        QVERIFY(form.TabsEnabled());
        QCOMPARE(button->text(), kind == Kind::Split ? QStringLiteral("Podziel plik") : QStringLiteral("Połącz pliki"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Fragmetto v1.2.3"));
        if (stop == Stop::CloseYes) {
            QCOMPARE(fixture.platform.questions.size(), std::size_t(1));
            QCOMPARE(fixture.platform.questions[0].text, Question(kind));
            QCOMPARE(fixture.platform.questions[0].owner, &form);
            QVERIFY(fixture.platform.boxes.empty());
            QVERIFY(!form.isVisible());
        } else {
            QCOMPARE(fixture.platform.BoxTexts(), QStringList{Stopped(kind)});
            QCOMPARE(fixture.platform.boxes[0].caption, QStringLiteral("Informacja"));
            QVERIFY(form.isVisible());
            // And the same run, started again, completes.
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(guitest::WaitForIdle(form));
            QCOMPARE(fixture.platform.BoxTexts().value(1).left(Done(kind).size()), Done(kind));
        }
    }

    void closingAndNoLetsTheRunFinishThenCloses_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("split") << Kind::Split;
        QTest::newRow("join") << Kind::Join;
    }
    void closingAndNoLetsTheRunFinishThenCloses()
    {
        QFETCH(Kind, kind);
        Fixture fixture;
        TForm1& form = fixture.form;
        bool visibleAtBox = false;
        fixture.platform.onMessageBox = [&](const FakePlatform::Box&) { visibleAtBox = form.isVisible(); };
        guitest::Gate& gate = fixture.gate;
        QVERIFY(fixture.StartHeld(kind) != nullptr);
        fixture.platform.askAnswers.push_back(Platform::Answer::No);
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QVERIFY(form.IsRunning());
        gate.Open();
        QVERIFY(guitest::WaitForIdle(form));

        QCOMPARE(fixture.platform.questions.size(), std::size_t(1));
        QCOMPARE(fixture.platform.questions[0].text, Question(kind));
        QCOMPARE(fixture.platform.BoxTexts().size(), 1);
        QVERIFY(fixture.platform.BoxTexts()[0].startsWith(Done(kind)));
        QVERIFY(visibleAtBox);
        QVERIFY(!form.isVisible());
        if (kind == Kind::Split) {
            QCOMPARE(guitest::ReadFile(fixture.Path(QStringLiteral("film.bin.001"))), fixture.bytes.left(133334));
            QVERIFY(!QFileInfo::exists(fixture.Path(QStringLiteral("film.bin.004"))));
        } else {
            QCOMPARE(QFileInfo(fixture.Path(QStringLiteral("joined.bin"))).size(), 3000 + fixture.bytes.size());
        }
    }

    // The run ends while the question is still open: the answer decides nothing any more, and the
    // window closes once the question is gone.
    void aRunThatEndsDuringTheQuestion()
    {
        Fixture fixture;
        TForm1& form = fixture.form;
        QPushButton* button = fixture.Prepare(Kind::Split);
        fixture.platform.onAsk = [&](const FakePlatform::Box&) { QVERIFY(guitest::WaitForIdle(form, 300) == false); };
        fixture.platform.askAnswers.push_back(Platform::Answer::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!form.close());
        QVERIFY(guitest::WaitForIdle(form));
        QVERIFY(!form.isVisible());
        QVERIFY(fixture.platform.BoxTexts().value(0).startsWith(Done(Kind::Split)));
    }

    // "Anuluj" keeps the run and the window, also after an earlier "Nie".
    void closingAndAnulujKeepsTheRunAndTheWindow_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QList<int>>("answers");
        using A = Platform::Answer;
        QTest::newRow("split, Anuluj") << Kind::Split << QList<int>{int(A::Cancel)};
        QTest::newRow("join, Anuluj") << Kind::Join << QList<int>{int(A::Cancel)};
        QTest::newRow("split, Nie then Anuluj") << Kind::Split << QList<int>{int(A::No), int(A::Cancel)};
    }
    void closingAndAnulujKeepsTheRunAndTheWindow()
    {
        QFETCH(Kind, kind);
        QFETCH(QList<int>, answers);
        Fixture fixture;
        TForm1& form = fixture.form;
        QVERIFY(fixture.StartHeld(kind) != nullptr);
        for (int answer : answers) {
            fixture.platform.askAnswers.push_back(Platform::Answer(answer));
            QVERIFY(!form.close());
            QVERIFY(form.isVisible());
            QVERIFY(form.IsRunning());
        }
        fixture.gate.Open();
        QVERIFY(fixture.WaitForIdle());

        QCOMPARE(fixture.platform.questions.size(), std::size_t(answers.size()));
        for (const FakePlatform::Question& question : fixture.platform.questions) {
            QCOMPARE(question.text, Question(kind));
            QCOMPARE(question.caption, QStringLiteral("Fragmetto"));
            QCOMPARE(question.buttons, Platform::Buttons::YesNoCancel);
        }
        QCOMPARE(fixture.platform.BoxTexts().size(), 1);
        QVERIFY(fixture.platform.BoxTexts()[0].startsWith(Done(kind)));
        QVERIFY(form.isVisible());
    }

    // The desktop's question: "Tak", "Nie" and, for the close question, "Anuluj"; Enter answers
    // "Nie", Escape "Anuluj" where there is one, else "Nie".
    void theDesktopsQuestionHasItsButtons_data()
    {
        QTest::addColumn<bool>("withCancel");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        using A = Platform::Answer;
        QTest::newRow("Tak and Nie, Enter") << false << int(Qt::Key_Return) << int(A::No);
        QTest::newRow("Tak and Nie, Escape") << false << int(Qt::Key_Escape) << int(A::No);
        QTest::newRow("with Anuluj, Enter") << true << int(Qt::Key_Return) << int(A::No);
        QTest::newRow("with Anuluj, Escape") << true << int(Qt::Key_Escape) << int(A::Cancel);
    }
    void theDesktopsQuestionHasItsButtons()
    {
        QFETCH(bool, withCancel);
        QFETCH(int, key);
        QFETCH(int, answer);
        QWidget owner;
        owner.show();
        QStringList captions;
        QString text;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            for (QAbstractButton* button : box->buttons()) captions << button->text();
            text = box->text();
            QTest::keyClick(box, Qt::Key(key));
        });
        QtPlatform platform;
        const Platform::Answer given =
            platform.Ask(&owner, QStringLiteral("Przerwać łączenie plików?"), QStringLiteral("Fragmetto"),
                         withCancel ? Platform::Buttons::YesNoCancel : Platform::Buttons::YesNo);
        QCOMPARE(text, QStringLiteral("Przerwać łączenie plików?"));
        captions.sort();
        const QStringList expected = withCancel ? QStringList{"Anuluj", "Nie", "Tak"} : QStringList{"Nie", "Tak"};
        QCOMPARE(captions, expected);
        QCOMPARE(int(given), answer);
    }

    // The second click of a double click, or a second press of Space in the same interval, lands
    // on the button that now reads "Przerwij": it does not stop the run.
    void onlyADeliberatePressStopsTheRun_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Gesture>("gesture");
        for (const auto& [kind, kindName] : {std::pair{Kind::Split, "split"}, std::pair{Kind::Join, "join"}}) {
            QTest::addRow("%s, a double click", kindName) << kind << Gesture::DoubleClick;
            QTest::addRow("%s, two clicks", kindName) << kind << Gesture::TwoClicks;
            QTest::addRow("%s, Space twice", kindName) << kind << Gesture::SpaceTwice;
        }
    }
    void onlyADeliberatePressStopsTheRun()
    {
        QFETCH(Kind, kind);
        QFETCH(Gesture, gesture);
        // Within the interval however slowly the machine serves the events.
        const DoubleClickInterval interval(60000);
        Fixture fixture;
        TForm1& form = fixture.form;
        QPushButton* button = fixture.Prepare(kind);
        fixture.gate.Close();
        switch (gesture) {
        case Gesture::DoubleClick:
            DoubleClick(button);
            break;
        case Gesture::TwoClicks:
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        case Gesture::SpaceTwice:
            QTest::keyClick(button, Qt::Key_Space);
            QTest::keyClick(button, Qt::Key_Space);
            break;
        }
        QVERIFY(fixture.gate.WaitForArrival());
        QVERIFY(form.IsRunning());
        QCOMPARE(button->text(), QStringLiteral("Przerwij"));
        QVERIFY(!button->isDown());
        fixture.gate.Open();
        QVERIFY(fixture.WaitForIdle());
        QCOMPARE(fixture.platform.BoxTexts().size(), 1);
        QVERIFY2(fixture.platform.BoxTexts()[0].startsWith(Done(kind)), qPrintable(fixture.platform.BoxTexts()[0]));
    }

    // No key and no click switches tabs while a run lasts; afterwards the keyboard is at the run's
    // button, however the run was started.
    void theTabsStayWhereTheRunIs_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Start>("start");
        for (const auto& [kind, kindName] : {std::pair{Kind::Split, "split"}, std::pair{Kind::Join, "join"}}) {
            QTest::addRow("%s started by a click", kindName) << kind << Start::Click;
            QTest::addRow("%s started by Space", kindName) << kind << Start::Space;
            QTest::addRow("%s started as a command, the focus elsewhere", kindName) << kind << Start::Command;
        }
    }
    void theTabsStayWhereTheRunIs()
    {
        QFETCH(Kind, kind);
        QFETCH(Start, start);
        Fixture fixture;
        TForm1& form = fixture.form;
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QPushButton* button = fixture.Prepare(kind);
        const int tab = form.PageControl1->currentIndex();
        const int other = 1 - tab;
        // Before the run the keyboard is in the plan's count box, or in the list.
        QWidget* elsewhere =
            kind == Kind::Split ? static_cast<QWidget*>(form.Edit4) : static_cast<QWidget*>(form.ListBox1);
        elsewhere->setFocus(Qt::OtherFocusReason);
        fixture.gate.Close();
        switch (start) {
        case Start::Click:
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        case Start::Space:
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
            break;
        case Start::Command:
            button->click();
            break;
        }
        QVERIFY(fixture.gate.WaitForArrival());

        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Tab, Qt::ControlModifier},
            {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_PageDown, Qt::ControlModifier},
            {Qt::Key_PageUp, Qt::ControlModifier},
        };
        QWidget* focused = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &form;
        for (QWidget* target :
             {focused, static_cast<QWidget*>(form.PageControl1), static_cast<QWidget*>(form.PageControl1->tabBar())}) {
            for (const auto& [key, modifiers] : keys) {
                QTest::keyClick(target, key, modifiers);
                QCOMPARE(form.PageControl1->currentIndex(), tab);
            }
        }
        QTabBar* bar = form.PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(other).center());
        QCOMPARE(form.PageControl1->currentIndex(), tab);
        QVERIFY(form.IsRunning());

        fixture.gate.Open();
        QVERIFY(fixture.WaitForIdle());
        QVERIFY(fixture.platform.BoxTexts().value(0).startsWith(Done(kind)));
        QCOMPARE(QApplication::focusWidget(), button);
        // And the tabs switch again.
        QTest::keyClick(button, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(form.PageControl1->currentIndex(), other);
    }

    // Ctrl+Q closes the window as its close button does: at once, or during a run with the question.
    void ctrlQClosesTheWindowAsItsCloseButtonDoes_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("idle") << false;
        QTest::newRow("during a run, answered Tak") << true;
    }
    void ctrlQClosesTheWindowAsItsCloseButtonDoes()
    {
        QFETCH(bool, running);
        Fixture fixture;
        TForm1& form = fixture.form;
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const QMap<QString, QByteArray> before = fixture.Folder();
        if (running) QVERIFY(fixture.StartHeld(Kind::Split) != nullptr);
        fixture.platform.askAnswers.push_back(Platform::Answer::Yes);
        QWidget* focused = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &form;
        QTest::keyClick(focused, Qt::Key_Q, Qt::ControlModifier);
        fixture.gate.Open();
        QVERIFY(fixture.WaitForIdle());

        QVERIFY(!form.isVisible());
        QCOMPARE(fixture.platform.questions.size(), std::size_t(running ? 1 : 0));
        if (running) QCOMPARE(fixture.platform.questions[0].text, Question(Kind::Split));
        QVERIFY(fixture.platform.boxes.empty());
        QCOMPARE(fixture.Folder(), before);
    }

    // A run that could use no lock folder goes ahead, and its completion box says so on a line of
    // its own, after the run's other lines.
    void aRunWithoutLocksSaysSo_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("lines");  // between the completion text and the locks' line; %1 the folder
        QTest::newRow("split") << Kind::Split << QStringLiteral("\nUsunięto starą część \"%1/film.bin.004\".");
        QTest::newRow("join") << Kind::Join << QString();
    }
    void aRunWithoutLocksSaysSo()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, lines);
        Fixture fixture;
        // Every place of a lock folder taken by a file.
        QTemporaryDir places;
        QVERIFY(QDir(places.path()).mkpath(QStringLiteral("run")));
        QVERIFY(QDir(places.path()).mkpath(QStringLiteral("tmp")));
        const QString base = places.path() + QStringLiteral("/tmp/fragmetto-%1").arg(::geteuid());
        guitest::WriteFile(base, "taken");
        for (int n = 1; n <= 15; ++n) guitest::WriteFile(base + QStringLiteral(".%1").arg(n), "taken");
        const LockPlaces lockPlaces({(places.path() + QStringLiteral("/run/")).toStdString(),
                                     (places.path() + QStringLiteral("/tmp/")).toStdString()});

        QTest::mouseClick(fixture.Prepare(kind), Qt::LeftButton);
        QVERIFY(fixture.WaitForIdle());
        const QString locksOff =
            QStringLiteral(
                "Działano bez blokad: nie można użyć katalogu blokad \"%1\" (%2). Inne okno lub polecenie programu "
                "Fragmetto mogło w tym czasie używać tych samych plików.")
                .arg(base, QString::fromStdString(std::make_error_code(std::errc::file_exists).message()));
        QCOMPARE(fixture.platform.BoxTexts(),
                 QStringList{Done(kind) + lines.arg(fixture.dir.path()) + u'\n' + locksOff});
    }

    // The worker waits for the answer to its question; a run destroyed meanwhile (its window
    // closed for good) ends the wait itself and stops, instead of waiting for ever.
    void aRunDestroyedWhileItsQuestionWaitsStops()
    {
        std::atomic<bool> stopped{false};
        auto run = std::make_unique<TRun>(10, [&stopped](fragmetto::RunObserver& observer) {
            try {
                observer.KeepDespiteMismatch(
                    fragmetto::ChecksumMismatch(fragmetto::DigestKind::Sha256, "/d/f", "/d/f.sha256"));
            } catch (const fragmetto::RunStopped&) {
                stopped = true;
                throw;
            }
        });
        QSignalSpy asked(run.get(), &TRun::mismatchFound);
        run->Start();
        QVERIFY(asked.wait());
        QCOMPARE(QString::fromStdString(run->MismatchText()),
                 QStringLiteral("Suma kontrolna SHA-256 pliku \"/d/f\" nie zgadza się z plikiem \"/d/f.sha256\"."));
        run.reset();
        QVERIFY(stopped);
    }

    // While one window splits film.bin, another (the association started a second program) may
    // not join into film.bin, nor split it into the same parts; it says which file is in use,
    // and nothing changes.
    void twoWindowsOnTheSameFiles()
    {
        Fixture fixture;
        TForm1& form = fixture.form;
        guitest::Gate& gate = fixture.gate;
        QPushButton* button = fixture.StartHeld(Kind::Split);
        QVERIFY(button != nullptr);
        const QMap<QString, QByteArray> before = fixture.SettledFolder();

        FakePlatform otherPlatform;
        TForm1 other(otherPlatform, {"fragmetto", fixture.Path(QStringLiteral("film.bin.001")).toStdString()});
        SetExceptionPlatform(&otherPlatform);
        QCOMPARE(other.Edit3->text(), QStringLiteral("film.bin"));
        other.BitBtn6->click();
        QVERIFY(guitest::WaitForIdle(other));
        // The old parts it would read are being replaced.
        const QString inUse =
            QStringLiteral("Plik \"%1\" jest właśnie używany przez inne okno lub polecenie programu Fragmetto.");
        QCOMPARE(otherPlatform.BoxTexts(), QStringList{inUse.arg(fixture.Path(QStringLiteral("film.bin.001")))});
        QCOMPARE(otherPlatform.boxes[0].caption, QStringLiteral("Błąd"));

        // Other files joined into film.bin, the file being split.
        otherPlatform.boxes.clear();
        QTest::mouseClick(other.BitBtn12, Qt::LeftButton);
        otherPlatform.openAnswers.push_back({fixture.Path(QStringLiteral("joined.bin"))});
        QTest::mouseClick(other.BitBtn9, Qt::LeftButton);
        otherPlatform.saveAnswers.push_back(fixture.source);
        QTest::mouseClick(other.BitBtn5, Qt::LeftButton);
        other.BitBtn6->click();
        QVERIFY(guitest::WaitForIdle(other));
        QCOMPARE(otherPlatform.BoxTexts(), QStringList{inUse.arg(fixture.source)});

        otherPlatform.boxes.clear();
        other.PageControl1->setCurrentIndex(0);
        otherPlatform.openAnswers.push_back({fixture.source});
        QTest::mouseClick(other.BitBtn1, Qt::LeftButton);
        other.BitBtn3->click();
        QVERIFY(guitest::WaitForIdle(other));
        QCOMPARE(otherPlatform.BoxTexts(), QStringList{inUse.arg(fixture.Path(QStringLiteral("film.bin.001")))});
        QCOMPARE(fixture.Folder(), before);
        SetExceptionPlatform(&fixture.platform);

        gate.Open();
        QVERIFY(guitest::WaitForIdle(form));
        QVERIFY(fixture.platform.BoxTexts().value(0).startsWith(Done(Kind::Split)));
    }

    void theBarAndTheTitleSayHowFarAndHowLong()
    {
        Fixture fixture;
        TForm1& form = fixture.form;
        guitest::Gate& gate = fixture.gate;
        QPushButton* button = fixture.StartHeld(Kind::Split);
        QVERIFY(button != nullptr);
        QTRY_COMPARE(form.ProgressBar1->text(), QStringLiteral("12%"));  // 50000 of 400000 bytes
        QCOMPARE(form.windowTitle(), QStringLiteral("12% — Fragmetto v1.2.3"));
        // After a second, the speed and the time left, in the program's size format.
        QTest::qWait(1200);
        static const QRegularExpression withRate(QStringLiteral("^12%  ·  \\d+,\\d\\d KB/s  ·  zostało \\d+ s$"));
        QVERIFY2(withRate.match(form.ProgressBar1->text()).hasMatch(), qPrintable(form.ProgressBar1->text()));
        gate.Open();
        QVERIFY(guitest::WaitForIdle(form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Fragmetto v1.2.3"));
    }

    void aRunThatEndsInTheBackgroundIsNotified()
    {
        Fixture fixture;
        TForm1& form = fixture.form;
        QWidget other;
        other.show();
        QPushButton* button = fixture.Prepare(Kind::Join);
        guitest::Gate& gate = fixture.gate;
        gate.Close();
        button->click();
        QVERIFY(gate.WaitForArrival());
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        gate.Open();
        QVERIFY(guitest::WaitForIdle(form));
        QCOMPARE(fixture.platform.notifications.size(), std::size_t(1));
        QCOMPARE(fixture.platform.notifications[0].first, QStringLiteral("Fragmetto v1.2.3"));
        QCOMPARE(fixture.platform.notifications[0].second, Done(Kind::Join));

        // In the foreground the completion box says it; no notification.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        button->click();
        QVERIFY(guitest::WaitForIdle(form));
        QCOMPARE(fixture.platform.notifications.size(), std::size_t(1));
    }

    // The kernel's copy and the reads and writes give the same parts and the same join, also from
    // a RAM folder into another file system, where the kernel refuses and the copy falls back.
    void bothWaysOfCopyingRoundTrip_data()
    {
        QTest::addColumn<bool>("kernel");
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::newRow("in the kernel") << true << false;
        QTest::newRow("by reads and writes") << false << false;
        QTest::newRow("in the kernel, from a RAM folder") << true << true;
    }
    void bothWaysOfCopyingRoundTrip()
    {
        QFETCH(bool, kernel);
        QFETCH(bool, acrossFileSystems);
        Fixture fixture(1 << 20, fragmetto::CopyOptions{kernel, 100000});
        TForm1& form = fixture.form;
        QString source = fixture.source;
        QString shm;
        if (acrossFileSystems) {
            if (!QFileInfo(QStringLiteral("/dev/shm")).isDir()) QSKIP("no /dev/shm here");
            shm = QStringLiteral("/dev/shm/fragmetto-runcontrol-%1").arg(QCoreApplication::applicationPid());
            QDir().mkpath(shm);
            source = guitest::WriteFile(shm + QStringLiteral("/ram.bin"), fixture.bytes);
        }
        fixture.ChooseSource(source);
        fixture.PlanCount(7);
        fixture.ChooseFolder(fixture.dir.path());
        form.BitBtn3->click();
        QVERIFY(fixture.WaitForIdle());

        form.PageControl1->setCurrentIndex(1);
        const QString first = fixture.Path(QFileInfo(source).fileName() + QStringLiteral(".001"));
        fixture.AddFiles({first});
        QCOMPARE(form.ListBox1->count(), 7);
        fixture.ChooseOutput(fixture.Path(QStringLiteral("back.bin")));
        form.BitBtn6->click();
        QVERIFY(fixture.WaitForIdle());
        QCOMPARE(guitest::ReadFile(fixture.Path(QStringLiteral("back.bin"))), fixture.bytes);
        QCOMPARE(fixture.platform.boxes.size(), std::size_t(2));
        if (!shm.isEmpty()) QDir(shm).removeRecursively();
    }
};

FRAGMETTO_GUI_TEST_MAIN(RunControlTest)
#include "tst_runcontrol.moc"
