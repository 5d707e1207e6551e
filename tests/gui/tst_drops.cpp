// Files and folders dropped on the main window, and the command-line argument.
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mainwindowfixture.h"
#include "nativepath.h"
#include "widgets.h"

namespace {

const QString kFolderRefused = QStringLiteral("Nie można dodawać katalogów do podzielenia (-:");

// The entries as the list shows them. Names that are no UTF-8 can look alike here, so the tests of
// such names compare ListBox1->Path(), which gives the bytes.
QStringList Entries(const TForm1& form)
{
    QStringList entries;
    for (int i = 0; i < form.ListBox1->count(); ++i) entries << form.ListBox1->item(i)->text();
    return entries;
}

// Drops the files named by `uriList` (a "text/uri-list" as a file manager sends it) on the window
// through its real drop handler, and lets the window handle it once the drag has ended; gives
// whether the drag was accepted. `whileDropping` runs as the drop event returns.
bool DropUris(TForm1& form, const QByteArray& uriList, const std::function<void()>& whileDropping = {})
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    // A refused drag ends here: no drop event is sent, just as a desktop sends none to a window
    // that does not take the drag. The tests read this false as "the window refused".
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    // sendEvent returns when the drop handler has, before any posted event is served, so the
    // callback sees the window as it stands between the drop and its handling. The processEvents
    // below then lets the window do the work it put off.
    if (whileDropping) whileDropping();
    QCoreApplication::processEvents();
    return true;
}

// The "file:" address of a path given as the file system's bytes.
QByteArray FileUri(const QByteArray& path)
{
    // The slash is left unencoded so that the path keeps its separators. Every byte outside the
    // unreserved ASCII characters becomes %XX, so a byte such as 0xFF travels as %FF and is not
    // forced through a text encoding.
    return "file://" + path.toPercentEncoding("/");
}

bool Drop(TForm1& form, const QStringList& names)
{
    QByteArray list;
    // One address to a line, each ended by CR LF, as the text/uri-list format has it.
    for (const QString& name : names) list += FileUri(QFile::encodeName(name)) + "\r\n";
    return DropUris(form, list);
}

}  // namespace

// All tests share the one folder dir_, which init() empties before each test and each data row, so
// no file of an earlier row can extend a series or fill a gap. The windows are made afresh in the
// tests; the fixture's own temporary folder is not used here.
class DropsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // Writes a file of `size` bytes and gives its path. Files of equal size hold equal bytes, so
    // the tests tell files apart by their size or path. A subfolder in the name has to exist
    // already: WriteFile creates no folders and ends the test program when it cannot open the
    // file.
    QString Make(const QString& name, qsizetype size) const
    {
        return guitest::WriteFile(Path(name), guitest::Bytes(size));
    }
    // Makes the folder, with any missing parents, and gives its path; one that exists already is
    // left as it is.
    QString Folder(const QString& name) const
    {
        QDir(dir_.path()).mkpath(name);
        return Path(name);
    }

private slots:
    void init()
    {
        // Fixed, so that the expected size texts such as "0,00 B" do not depend on the user's
        // locale.
        fragmetto::SetDecimalSeparator(",");
        QVERIFY(dir_.isValid());
        // FIFOs and links too, which QDir does not list as files.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path().toStdString())) {
            // With an error code remove_all reports a failure instead of throwing. It removes a
            // symbolic link itself and not what it points to, which matters for the link to
            // /dev/zero made below.
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }

    // The empty file stands in the middle to show that a refusal does not end the drop: the file
    // after it is still taken, and being the last one it stays chosen.
    void filesOnTheSplittingTabAreChosenInTurn()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        FakePlatform& platform = window.platform;
        const QString first = Make(QStringLiteral("first.bin"), 10);
        const QString empty = Make(QStringLiteral("empty.bin"), 0);
        const QString last = Make(QStringLiteral("last.bin"), 30);
        QVERIFY(Drop(form, {first, empty, last}));
        // Each went through the choice: the empty one was refused on its own.
        QCOMPARE(platform.BoxTexts(), QStringList{QStringLiteral("Błąd otwarcia pliku\nPlik jest pusty")});
        QCOMPARE(Hint(form.Edit1), last);
        QCOMPARE(window.FileSizeShown(), 30);
        QCOMPARE(form.ListBox1->count(), 0);
        // A drop on the splitting tab refreshes the join summary too: the size text of 0 bytes.
        QCOMPARE(form.Label10->text(), QStringLiteral("Ilość plików : 0  Łączny rozmiar : 0,00 B"));
    }

    void foldersOnTheSplittingTabAreRefusedOneByOne()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        FakePlatform& platform = window.platform;
        // The file stands between the folders, so it must be chosen although refusals come before
        // and after it. Of the four names dropped three are refused: a, b and the missing one.
        const QString file = Make(QStringLiteral("film.avi"), 100);
        QVERIFY(Drop(
            form, {Folder(QStringLiteral("a")), file, Folder(QStringLiteral("b")), Path(QStringLiteral("missing"))}));
        // A name that cannot be examined counts as a folder.
        QCOMPARE(platform.BoxTexts(), QStringList(3, kFolderRefused));
        for (const FakePlatform::Box& box : platform.boxes) {
            QCOMPARE(box.caption, QStringLiteral("Informacja"));
            QCOMPARE(box.icon, Platform::Icon::Information);
            QCOMPARE(box.owner, &form);
        }
        QCOMPARE(Hint(form.Edit1), file);
    }

    // The names in the rows are relative to the test's folder; onTheJoiningTab() turns them into
    // full paths. The files behind them are the same for every row and are made there.
    void onTheJoiningTab_data()
    {
        QTest::addColumn<QStringList>("before");  // already on the list
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("expected");  // the list afterwards
        QTest::addColumn<QString>("name");          // the output name afterwards
        QTest::addColumn<QString>("missing");       // the part the gap notice names; empty: none

        // X.004 is never made while X.005 is, so the series breaks off after X.003 and there is a
        // part beyond the gap to give notice of.
        QTest::newRow("a lone first part brings its series up to the gap, and names the gap")
            << QStringList() << QStringList{"X.001"} << QStringList{"X.001", "X.002", "X.003"} << "X"
            << "X.004";
        // Nothing exists after Y.002, so the end of the files is the end of the series and not a
        // gap.
        QTest::newRow("a whole series, no notice")
            << QStringList() << QStringList{"Y.001"} << QStringList{"Y.001", "Y.002"} << "Y"
            << "";
        // The list is not empty when X.001 arrives, so the series is not looked up: X.002 and
        // X.003 stay off the list and the gap at X.004 goes unmentioned.
        QTest::newRow("a first part on a filled list comes alone; the name follows the first entry")
            << QStringList{"Y.001"} << QStringList{"X.001"} << QStringList{"Y.001", "X.001"} << "Y"
            << "";
        // The output name comes from the first entry: a.txt has no part number to drop, so it
        // gives a_all.txt, whereas X.001 on its own gives X.
        QTest::newRow("several files with a first part: no series")
            << QStringList() << QStringList{"a.txt", "X.001", "b.txt"} << QStringList{"a.txt", "X.001", "b.txt"}
            << "a_all.txt"
            << "";
        QTest::newRow("a missing name adds nothing")
            << QStringList() << QStringList{"missing", "a.txt"} << QStringList{"a.txt"} << "a_all.txt"
            << "";
    }
    void onTheJoiningTab()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);
        QFETCH(QString, name);
        QFETCH(QString, missing);
        // Every file has 3 bytes, so the summary's total is three times the number of entries: 9
        // bytes for the first row.
        for (const char* part : {"X.001", "X.002", "X.003", "X.005", "Y.001", "Y.002", "a.txt", "b.txt"}) Make(part, 3);

        MainWindowFixture window;
        TForm1& form = window.form;
        FakePlatform& platform = window.platform;
        form.PageControl1->setCurrentIndex(1);
        // Put straight on the list and not dropped, because a drop of Y.001 alone on an empty list
        // would bring Y.002 with it.
        for (const QString& entry : before) form.ListBox1->AddPaths({Path(entry).toStdString()});
        QStringList paths;
        for (const QString& entry : dropped) paths << Path(entry);
        QVERIFY(Drop(form, paths));

        QStringList expectedPaths;
        for (const QString& entry : expected) expectedPaths << Path(entry);
        QCOMPARE(Entries(form), expectedPaths);
        // The field shows the bare file name while its hint holds the full path, so both are
        // compared.
        QCOMPARE(form.Edit3->text(), name);
        QCOMPARE(Hint(form.Edit3), Path(name));
        QVERIFY(form.BitBtn6->isEnabled());
        QCOMPARE(form.Label10->text(), QStringLiteral("Ilość plików : %1  Łączny rozmiar : %2")
                                           .arg(expectedPaths.size())
                                           .arg(QString::fromStdString(fragmetto::FormatSize([&] {
                                               // The total is added up from the files on disk and
                                               // put through the program's own FormatSize, so this
                                               // checks which files were counted and not how a size
                                               // is written.
                                               qint64 total = 0;
                                               for (const QString& p : expectedPaths) total += QFileInfo(p).size();
                                               return total;
                                           }()))));
        if (missing.isEmpty()) {
            QVERIFY(platform.boxes.empty());
        } else {
            // The notice names the missing part by its full path, and it has to be the only box
            // shown.
            QCOMPARE(platform.BoxTexts(),
                     QStringList{QStringLiteral("Brakuje części \"%1\". Lista kończy się na poprzedniej części.")
                                     .arg(Path(missing))});
            QCOMPARE(platform.boxes[0].caption, QStringLiteral("Informacja"));
            QCOMPARE(platform.boxes[0].icon, Platform::Icon::Information);
        }
    }

    void aFolderContributesItsPlainFiles()
    {
        // The folders are made before the files in them, since Make() creates none.
        const QString folder = Folder(QStringLiteral("parts"));
        Make(QStringLiteral("parts/b.bin"), 2);
        Make(QStringLiteral("parts/.hidden"), 3);
        Make(QStringLiteral("parts/a.001"), 4);
        Folder(QStringLiteral("parts/sub"));
        Make(QStringLiteral("parts/sub/deep.bin"), 5);
        const QString loose = Make(QStringLiteral("loose.txt"), 6);

        MainWindowFixture window;
        TForm1& form = window.form;
        form.PageControl1->setCurrentIndex(1);
        QVERIFY(Drop(form, {folder, loose}));

        // The folder's regular files in name order, hidden ones included, the subfolder skipped;
        // then the loose file.
        const QStringList expected{folder + QStringLiteral("/.hidden"), folder + QStringLiteral("/a.001"),
                                   folder + QStringLiteral("/b.bin"), loose};
        QCOMPARE(Entries(form), expected);
        // The 5 bytes of sub/deep.bin would make this 20, so 15 shows that the subfolder was not
        // entered.
        QCOMPARE(form.TotalSize(), 2 + 3 + 4 + 6);
        // More than one entry: no series, even when a first part came from the folder.
        QCOMPARE(form.ListBox1->count(), 4);
    }

    // A folder holding a series with its checksum and recovery files lists only the parts: the
    // files that go with the series would be joined into the file.
    void aFolderListsTheSeriesWithoutItsCompanions()
    {
        const QString folder = Folder(QStringLiteral("carried"));
        for (const char* part : {"x.001", "x.002", "x.003"}) Make(QStringLiteral("carried/") + part, 3);
        // Written in the form of a checksum list: 64 hexadecimal digits, two spaces and the name
        // of a part. The MD5 list below has 32 digits, and as its own name does not begin with
        // "x", it is the line inside that ties it to the series.
        guitest::WriteFile(Path(QStringLiteral("carried/x.sha256")), QByteArray(64, 'a') + "  x.001\n");
        Make(QStringLiteral("carried/x.par2"), 7);
        Make(QStringLiteral("carried/x.vol0+1.par2"), 7);
        guitest::WriteFile(Path(QStringLiteral("carried/sums.md5")), QByteArray(32, 'b') + "  x.002\n");

        MainWindowFixture window;
        TForm1& form = window.form;
        form.PageControl1->setCurrentIndex(1);
        QVERIFY(Drop(form, {folder}));
        const QStringList expected{folder + QStringLiteral("/x.001"), folder + QStringLiteral("/x.002"),
                                   folder + QStringLiteral("/x.003")};
        QCOMPARE(Entries(form), expected);
        // Three parts of 3 bytes; any companion left on the list would raise the total.
        QCOMPARE(form.TotalSize(), 9);
        QCOMPARE(form.Edit3->text(), QStringLiteral("x"));
    }

    // Names that are no UTF-8 (archives made on Windows, in CP1250) are carried as the file
    // system's bytes: each reaches its own file, although all three are shown alike.
    void namesThatAreNoUtf8ReachTheirOwnFiles()
    {
        const QByteArray folder = QFile::encodeName(Folder(QStringLiteral("cp1250")));
        // Uses the system calls because a QString cannot carry these names: the invalid bytes
        // would turn into U+FFFD and the file would be made under another name. A short write
        // counts as a failure too, since the sizes are what tells the files apart later.
        const auto make = [&folder](const QByteArray& name, const QByteArray& bytes) {
            const QByteArray path = folder + '/' + name;
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
                qFatal("cannot write");
            ::close(fd);
            return path;
        };
        // The bytes 0xFF and 0xFE never occur in UTF-8 and are shown as U+FFFD; EF BF BD is the
        // proper UTF-8 of U+FFFD itself. All three names therefore read the same, and a path that
        // went through text would end up at the third file. The contents differ in length and
        // letters, so each can be recognised in the joined file.
        const QByteArray a = make("a\xff.bin", "A"), b = make("a\xfe.bin", "BB"), c = make("a\xef\xbf\xbd.bin", "CCC");
        const QByteArray x = make("x\xff.bin", "12345"), xTwin = make("x\xef\xbf\xbd.bin", "1");

        MainWindowFixture window;
        TForm1& form = window.form;
        FakePlatform& platform = window.platform;
        // The splitting tab takes the dropped file, not its twin of the same shown name.
        QVERIFY(DropUris(form, FileUri(x) + "\r\n"));
        // The dropped file has 5 bytes and its twin 1, so the size tells which of them was opened;
        // the name shown could not.
        QCOMPARE(window.FileSizeShown(), 5);
        QCOMPARE(form.Edit1->text(), QStringLiteral("x\uFFFD.bin"));
        Q_UNUSED(xTwin);

        // A folder of them, on the joining tab: in byte order, and each joined from its own file.
        form.PageControl1->setCurrentIndex(1);
        QVERIFY(DropUris(form, FileUri(folder) + "\r\n"));
        QCOMPARE(form.ListBox1->count(), 5);
        // In byte order EF comes before FE and FE before FF, so the entries are c, b, a and then,
        // by the same rule, xTwin before x.
        QCOMPARE(QByteArray::fromStdString(form.ListBox1->Path(0)), c);
        QCOMPARE(QByteArray::fromStdString(form.ListBox1->Path(1)), b);
        QCOMPARE(QByteArray::fromStdString(form.ListBox1->Path(2)), a);
        QCOMPARE(form.TotalSize(), 3 + 2 + 1 + 1 + 5);
        // Outside the dropped folder, so the output is not one of the files being joined.
        const QString output = Path(QStringLiteral("joined.bin"));
        platform.saveAnswers.push_back(output);
        QTest::mouseClick(form.BitBtn5, Qt::LeftButton);
        form.BitBtn6->click();
        QVERIFY(guitest::WaitForIdle(form));
        // The contents in list order: CCC, BB, A, then the twin's 1 and the 12345 of x. A name
        // mixed up with its twin would repeat one file's bytes and lose another's.
        QCOMPARE(guitest::ReadFile(output), QByteArray("CCCBBA") + "1" + "12345");
    }

    // A FIFO or a device is refused by name, at once: nothing may wait for a writer or read
    // /dev/zero until the disk is full.
    void specialFilesAreRefusedWithoutWaiting()
    {
        // Opening a FIFO for reading blocks until a writer opens it, and no writer ever comes
        // here, so a window that simply opened the file would hang the test.
        const QString fifo = Path(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString zero = Path(QStringLiteral("zero"));
        // A link with an ordinary name: it is refused for what it points to, yet the message names
        // the link, as that is what was dropped.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
        const QString folder = Folder(QStringLiteral("mixed"));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600), 0);
        const QString plain = Make(QStringLiteral("mixed/plain.bin"), 7);

        MainWindowFixture window;
        TForm1& form = window.form;
        FakePlatform& platform = window.platform;
        QVERIFY(Drop(form, {fifo, zero}));
        const QString refused = QStringLiteral("Plik \"%1\" nie jest zwykłym plikiem.");
        QCOMPARE(platform.BoxTexts(), (QStringList{refused.arg(fifo), refused.arg(zero)}));
        QCOMPARE(platform.boxes[0].caption, QStringLiteral("Błąd"));
        // Nothing was chosen by the refused names: no size is shown, and the button that starts
        // the splitting stays disabled.
        QCOMPARE(window.FileSizeShown(), 0);
        QVERIFY(!form.BitBtn3->isEnabled());

        // On the joining tab a folder gives its regular files only.
        form.PageControl1->setCurrentIndex(1);
        QVERIFY(Drop(form, {folder}));
        QCOMPARE(Entries(form), QStringList{plain});
    }

    void aDropIsHandledOnceTheDragHasEnded()
    {
        const QString file = Make(QStringLiteral("a.txt"), 4);
        MainWindowFixture window;
        TForm1& form = window.form;
        form.PageControl1->setCurrentIndex(1);
        // Starts at -1, a count the list cannot have, so the 0 expected below proves both that the
        // callback ran and that the list was still empty then.
        int countWhileDropping = -1;
        QVERIFY(DropUris(form, FileUri(QFile::encodeName(file)) + "\r\n",
                         [&] { countWhileDropping = form.ListBox1->count(); }));
        QCOMPARE(countWhileDropping, 0);
        QCOMPARE(form.ListBox1->count(), 1);
    }

    void anEmptyFolderLeavesAnEmptyList()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        form.PageControl1->setCurrentIndex(1);
        // The drag itself is accepted, since Drop() gives true; that the folder holds nothing
        // shows only in the list, the name and the summary afterwards.
        QVERIFY(Drop(form, {Folder(QStringLiteral("nothing"))}));
        QCOMPARE(form.ListBox1->count(), 0);
        QCOMPARE(form.Edit3->text(), QString());
        QCOMPARE(Hint(form.Edit3), QString());
        QVERIFY(!form.BitBtn6->isEnabled());
        QCOMPARE(form.Label10->text(), QStringLiteral("Ilość plików : 0  Łączny rozmiar : 0,00 B"));
    }

    void dropsDuringARunAreRefused()
    {
        const QString source = Make(QStringLiteral("source.bin"), 200000);
        const QString other = Make(QStringLiteral("other.bin"), 50);
        MainWindowFixture window;
        TForm1& form = window.form;
        FakePlatform& platform = window.platform;
        platform.openAnswers.push_back({source});
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        form.Edit4->setText(QStringLiteral("2"));
        QTest::keyClick(form.Edit4, Qt::Key_Return);
        // 200000 bytes in 2 parts. Checked before the start, so that a failed plan is not mistaken
        // for a refused run.
        QCOMPARE(window.PartSizeShown(), 100000);

        guitest::Gate& gate = window.gate;
        // Closed before the click, or the worker could finish this small file before the test gets
        // to look. From the arrival until Open() the run stands still after its first chunk, so
        // the checks between them do not depend on timing.
        gate.Close();
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QVERIFY(gate.WaitForArrival());
        QVERIFY(form.IsRunning());
        QVERIFY(!Drop(form, {other}));
        // Calls the handler directly, past the drag that was just refused, so the handler's own
        // check for a run is tested as well.
        form.WMDropFiles({other.toStdString()});  // even a drop that got through changes nothing
        gate.Open();
        QVERIFY(guitest::WaitForIdle(form));
        QCOMPARE(Hint(form.Edit1), source);
        // The parts put together give the source again, so the refused drops did not disturb the
        // run either.
        QCOMPARE(
            guitest::ReadFile(source + QStringLiteral(".001")) + guitest::ReadFile(source + QStringLiteral(".002")),
            guitest::ReadFile(source));
        // The closing message is the only box: drops refused during a run are refused without a
        // word.
        QCOMPARE(platform.BoxTexts(), QStringList{QStringLiteral("Zakończono dzielenie plików")});
        // Once the run has ended, drops are taken again.
        QVERIFY(Drop(form, {other}));
        QCOMPARE(Hint(form.Edit1), other);
    }

    void commandLine_data()
    {
        // Each %1 stands for the test's folder, which is not known by name when the rows are
        // written; commandLine() puts it in, for the arguments and the expected entries alike.
        QTest::addColumn<QStringList>("arguments");  // after the program's path; %1 is the folder
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("name");

        QTest::newRow("a first part opens the joining tab with its series, up to the gap")
            << QStringList{"%1/X.001"} << 1 << QStringList{"%1/X.001", "%1/X.002", "%1/X.003"} << "X";
        QTest::newRow("further arguments are ignored")
            << QStringList{"%1/X.001", "%1/a.txt"} << 1 << QStringList{"%1/X.001", "%1/X.002", "%1/X.003"} << "X";
        // Only the argument right after the program's path counts. Here that is "-reverse", so the
        // X.001 behind it is not looked at.
        QTest::newRow("Qt's own options are no first argument")
            << QStringList{"-reverse", "%1/X.001"} << 0 << QStringList() << "";
        QTest::newRow("a second part is ignored") << QStringList{"%1/X.002"} << 0 << QStringList() << "";
        // dir.001 does exist and is named like a first part, so it is being a folder that rules it
        // out.
        QTest::newRow("a folder is ignored") << QStringList{"%1/dir.001"} << 0 << QStringList() << "";
        QTest::newRow("a missing file is ignored") << QStringList{"%1/Z.001"} << 0 << QStringList() << "";
        QTest::newRow("another extension is ignored") << QStringList{"%1/a.txt"} << 0 << QStringList() << "";
        QTest::newRow("no argument") << QStringList() << 0 << QStringList() << "";
        QTest::newRow("an empty argument") << QStringList{""} << 0 << QStringList() << "";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, tab);
        QFETCH(QStringList, entries);
        QFETCH(QString, name);
        for (const char* part : {"X.001", "X.002", "X.003", "X.005", "a.txt"}) Make(part, 5);
        Folder(QStringLiteral("dir.001"));

        // The first element is the program's own path, as in argv; the arguments of the row follow
        // it.
        std::vector<std::string> commandLine{"fragmetto"};
        for (const QString& argument : arguments)
            commandLine.push_back(QString(argument).replace("%1", dir_.path()).toStdString());
        MainWindowFixture window({}, commandLine);
        TForm1& form = window.form;
        FakePlatform& platform = window.platform;
        QCOMPARE(form.PageControl1->currentIndex(), tab);
        QStringList expected;
        for (const QString& entry : entries) expected << QString(entry).replace("%1", dir_.path());
        QCOMPARE(Entries(form), expected);
        QCOMPARE(form.Edit3->text(), name);
        QCOMPARE(form.BitBtn6->isEnabled(), !entries.isEmpty());
        // Every part has 5 bytes, so the series up to the gap gives 15 and an empty list 0.
        QCOMPARE(form.TotalSize(), qint64(5) * entries.size());
        // X.005 exists beyond the gap at X.004: said once the window is on the screen, over it.
        QVERIFY(platform.boxes.empty());
        bool visibleAtBox = false;
        // Set after the window was made and still in time: no event has been served since, so the
        // notice is yet to come, as the empty list of boxes above confirms.
        platform.onMessageBox = [&](const FakePlatform::Box&) { visibleAtBox = form.isVisible(); };
        const QStringList notice{
            QStringLiteral("Brakuje części \"%1/X.004\". Lista kończy się na poprzedniej części.").arg(dir_.path())};
        // QTRY_COMPARE serves the event loop while it waits, and that is what lets the notice
        // appear.
        QTRY_COMPARE(platform.BoxTexts(), entries.isEmpty() ? QStringList() : notice);
        QCOMPARE(visibleAtBox, !entries.isEmpty());
    }

    // The window is made before it is shown: a notice of the command line waits for it.
    void aGapOnTheCommandLineIsSaidOverTheShownWindow()
    {
        // X.003 is left out with X.004 beyond it, so the notice has to name X.003.
        for (const char* part : {"X.001", "X.002", "X.004"}) Make(part, 5);
        FakePlatform platform;
        SetExceptionPlatform(&platform);
        // Built without MainWindowFixture, whose constructor shows the window at once; here there
        // must be a time in which the form exists unshown.
        TForm1 form(platform, {"fragmetto", Path(QStringLiteral("X.001")).toStdString()});
        bool visibleAtBox = false;
        platform.onMessageBox = [&](const FakePlatform::Box& box) { visibleAtBox = box.owner->isVisible(); };
        // Gives the notice a chance to come too early: if it were merely posted by the
        // constructor, it would appear here, over a window that is not on the screen.
        QCoreApplication::processEvents();
        QVERIFY(platform.boxes.empty());
        form.show();
        QTRY_COMPARE(platform.BoxTexts(),
                     QStringList{QStringLiteral("Brakuje części \"%1\". Lista kończy się na poprzedniej części.")
                                     .arg(Path(QStringLiteral("X.003")))});
        QVERIFY(visibleAtBox);
        QCOMPARE(platform.boxes[0].owner, &form);
        // Once.
        form.hide();
        form.show();
        QCoreApplication::processEvents();
        QCOMPARE(platform.boxes.size(), std::size_t(1));
        // The platform is local to this test, so the exception display must let go of it before it
        // is destroyed.
        SetExceptionPlatform(nullptr);
    }

    // The third file is the twin whose real name contains U+FFFD. An argument taken through text
    // would turn into the twin's name and list that one file, so the count of 2 shows that the
    // bytes were kept.
    void anArgumentThatIsNoUtf8ListsItsOwnSeries()
    {
        const QByteArray folder = QFile::encodeName(dir_.path());
        for (const QByteArray& name :
             {QByteArray("s\xff.001"), QByteArray("s\xff.002"), QByteArray("s\xef\xbf\xbd.001")})
            ::close(::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT, 0644));
        MainWindowFixture window({}, {"fragmetto", (folder + "/s\xff.001").toStdString()});
        TForm1& form = window.form;
        QCOMPARE(form.ListBox1->count(), 2);
        QCOMPARE(form.ListBox1->Path(1), (folder + "/s\xff.002").toStdString());
        // Compared as bytes through PathOf, since the text in the field would look the same for
        // the twin's series.
        QCOMPARE(PathOf(form.Edit3), (folder + "/s\xff").toStdString());
    }

    void theArgumentIsUsedAsGiven()
    {
        Make(QStringLiteral("rel.001"), 1);
        Make(QStringLiteral("rel.002"), 1);
        const QString saved = QDir::currentPath();
        // Set before the window is made, because its constructor looks up the relative name and
        // the parts that follow it.
        QDir::setCurrent(dir_.path());
        MainWindowFixture window({}, {"fragmetto", "rel.001"});
        TForm1& form = window.form;
        // The current folder belongs to the whole process. It is restored ahead of the
        // comparisons, as a failed QCOMPARE returns from the test at once and would leave the
        // later tests in the wrong folder.
        QDir::setCurrent(saved);
        // The relative name is not made absolute: the second part found and the output name are
        // relative in the same way.
        QCOMPARE(Entries(form), (QStringList{"rel.001", "rel.002"}));
        QCOMPARE(Hint(form.Edit3), QStringLiteral("rel"));
    }
};

// The include below brings in the meta-object code moc generates for DropsTest. It is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
FRAGMETTO_GUI_TEST_MAIN(DropsTest)
#include "tst_drops.moc"
