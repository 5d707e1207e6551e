// Runs into a folder on a real FAT32 volume, whose file system holds no file of 4 GiB (2 GiB
// through fusefat): a split whose parts would be larger is refused before its first byte with an
// offer of parts of the largest size that fits; a join whose output would be larger is refused.
// The sources are sparse: nothing of them is written, and nothing reaches the volume.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <memory>

#include "fat32volume.h"
#include "mainwindowfixture.h"

namespace {

constexpr qint64 kGiB = qint64{1} << 30;

// A file of `size` bytes that takes no room on its disk.
QString SparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) qFatal("cannot make %s", qPrintable(path));
    return path;
}

}  // namespace

class Fat32Test : public QObject {
    Q_OBJECT

    std::unique_ptr<Fat32Volume> volume_;

    QString Folder() const { return QString::fromStdString(volume_->folder()); }

    // What the refusal says of the volume: its file system and the largest file it holds.
    QString Holds() const
    {
        return volume_->throughFusefat()
                   ? QStringLiteral("system plików FAT32 (fusefat) przyjmuje pliki do 2,00 GB (2147483648 B).")
                   : QStringLiteral("system plików FAT32 przyjmuje pliki do 4,00 GB (4294967295 B).");
    }

private slots:
    void initTestCase()
    {
        fragmetto::SetDecimalSeparator(",");
        volume_ = std::make_unique<Fat32Volume>();
    }
    void init()
    {
        if (!volume_->mounted()) QSKIP(volume_->reason().c_str());
    }
    void cleanup()
    {
        if (volume_->mounted()) volume_->Empty();
    }
    void cleanupTestCase() { volume_.reset(); }

    void aSplitWithPartsTooLargeOffersPartsThatFit_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Nie: nothing changes") << false;
        QTest::newRow("Tak: parts of the largest size that fits, planned as if typed, and the split") << true;
    }
    void aSplitWithPartsTooLargeOffersPartsThatFit()
    {
        QFETCH(bool, accept);
        MainWindowFixture window(fragmetto::CopyOptions{true, 65536});
        TForm1& form = window.form;
        const QString source = SparseFile(window.Path(QStringLiteral("obraz.iso")), 5 * kGiB);
        window.ChooseSource(source);  // one part: the whole file
        window.ChooseFolder(Folder().chopped(1));
        QCOMPARE(form.Edit2->text(), Folder());
        window.platform.askAnswers.push_back(accept ? Platform::Answer::Yes : Platform::Answer::No);
        window.gate.Close();  // a split that starts writing is held at its first chunk
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QTRY_COMPARE(window.platform.questions.size(), std::size_t(1));

        const bool fusefat = volume_->throughFusefat();
        const QString offer = fusefat ? QStringLiteral("2048 MB") : QStringLiteral("4095 MB");
        const FakePlatform::Question& question = window.platform.questions[0];
        QCOMPARE(question.text,
                 QStringLiteral("Część o rozmiarze 5,00 GB (5368709120 B) nie zmieści się w katalogu \"%1\": ")
                         .arg(Folder()) +
                     Holds() + QStringLiteral(" Podzielić plik na części po %1?").arg(offer));
        QCOMPARE(question.caption, QStringLiteral("Błąd"));
        QCOMPARE(question.buttons, Platform::Buttons::YesNo);
        QCOMPARE(question.owner, &form);

        if (!accept) {
            QVERIFY(window.WaitForIdle());
            QVERIFY(window.platform.boxes.empty());
            QVERIFY(form.RadioButton1->isChecked());
            QCOMPARE(form.Label4->text(), QStringLiteral("1"));
            QCOMPARE(form.Edit5->text(), QStringLiteral("5,00"));
            QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("GB"));
            QCOMPARE(window.PartSizeShown(), 5 * kGiB);
            QCOMPARE(guitest::Names(Folder()), QStringList());
            return;
        }
        // The plan by the offered size, and the split started again.
        QVERIFY(window.gate.WaitForArrival());
        QVERIFY(form.IsRunning());
        QVERIFY(form.RadioButton2->isChecked());
        QCOMPARE(form.Edit5->text(), fusefat ? QStringLiteral("2048,00") : QStringLiteral("4095,00"));
        QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("MB"));
        QCOMPARE(form.Label4->text(), fusefat ? QStringLiteral("3") : QStringLiteral("2"));
        QCOMPARE(window.PartSizeShown(), fusefat ? 2 * kGiB : qint64{4095} << 20);
        // Stopped at its first chunk: nothing is left on the volume.
        form.BitBtn3->click();
        window.gate.Open();
        QVERIFY(window.WaitForIdle());
        QCOMPARE(window.platform.BoxTexts(), QStringList{QStringLiteral("Przerwano dzielenie plików")});
        QCOMPARE(guitest::Names(Folder()), QStringList());
        QVERIFY(form.Edit5->isEnabled());
        QVERIFY(form.ComboBox1->isEnabled());
        QVERIFY(!form.Edit4->isEnabled());
    }

    void aJoinTooLargeIsRefused()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        form.PageControl1->setCurrentIndex(1);
        window.AddFiles({SparseFile(window.Path(QStringLiteral("a.bin")), 3 * kGiB),
                         SparseFile(window.Path(QStringLiteral("b.bin")), 3 * kGiB)});
        window.ChooseOutput(Folder() + QStringLiteral("razem.bin"));
        QTest::mouseClick(form.BitBtn6, Qt::LeftButton);
        QVERIFY(window.WaitForIdle());

        QCOMPARE(
            window.platform.BoxTexts(),
            QStringList{QStringLiteral("Plik o rozmiarze 6,00 GB (6442450944 B) nie zmieści się w katalogu \"%1\": ")
                            .arg(Folder()) +
                        Holds()});
        QCOMPARE(window.platform.boxes[0].caption, QStringLiteral("Błąd"));
        QCOMPARE(window.platform.boxes[0].icon, Platform::Icon::Error);
        QVERIFY(window.platform.questions.empty());
        QCOMPARE(guitest::Names(Folder()), QStringList());
    }
};

FRAGMETTO_GUI_TEST_MAIN(Fat32Test)
#include "tst_fat32.moc"
