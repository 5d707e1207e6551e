// A run while it lasts: stopping it by its button, by Escape and by the question on closing; the
// bar's text and the title; the notification of a run that ends in the background; and the two
// ways of copying (in the kernel, and by reads and writes, also between file systems).
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <filesystem>

#include "mainwindowfixture.h"
#include "widgets.h"

namespace {

enum class Kind { Split, Join };
enum class Stop { Button, Escape, CloseYes };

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
    return kind == Kind::Split ? QStringLiteral("Przerwano dzielenie plików") : QStringLiteral("Przerwano łączenie plików");
}

QString Question(Kind kind)
{
    return kind == Kind::Split ? QStringLiteral("Przerwać dzielenie plików?") : QStringLiteral("Przerwać łączenie plików?");
}

QString Done(Kind kind)
{
    return kind == Kind::Split ? QStringLiteral("Zakończono dzielenie plików") : QStringLiteral("Zakończono łączenie plików");
}

}  // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Stop)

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
        case Stop::Button: QTest::mouseClick(button, Qt::LeftButton); break;
        case Stop::Escape:
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QTest::keyClick(form.focusWidget() != nullptr ? form.focusWidget() : &form, Qt::Key_Escape);
            break;
        case Stop::CloseYes:
            fixture.platform.askAnswers.push_back(true);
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
        fixture.platform.askAnswers.push_back(false);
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
        fixture.platform.askAnswers.push_back(true);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!form.close());
        QVERIFY(guitest::WaitForIdle(form));
        QVERIFY(!form.isVisible());
        QVERIFY(fixture.platform.BoxTexts().value(0).startsWith(Done(Kind::Split)));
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
        const QMap<QString, QByteArray> before = fixture.Folder();

        FakePlatform otherPlatform;
        TForm1 other(otherPlatform, {"fragmetto", fixture.Path(QStringLiteral("film.bin.001")).toStdString()});
        SetExceptionPlatform(&otherPlatform);
        QCOMPARE(other.Edit3->text(), QStringLiteral("film.bin"));
        other.BitBtn6->click();
        QVERIFY(guitest::WaitForIdle(other));
        // The old parts it would read are being replaced.
        const QString inUse = QStringLiteral("Plik \"%1\" jest właśnie używany przez inne okno lub polecenie programu Fragmetto.");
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
