// The joining tab's list: its layout, the six list commands, the summary line, the suggested and
// chosen output name, and the painting of the rows.
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include <memory>

#include <fragmetto/bytesize.h>

#include "mainwindowfixture.h"
#include "widgets.h"

namespace {

// The main window on its joining tab.
struct JoinTab : MainWindowFixture {
    JoinTab() { form.PageControl1->setCurrentIndex(1); }

    // Creates the named files (a name ending with "/" is a folder) with `size` bytes each.
    void Create(const QStringList& names, qsizetype size = 0) const
    {
        // Calling this again for an existing name rewrites the file at the new size. Tests use
        // that to grow a file after it was listed and so find out whether a command reads the
        // sizes again.
        for (const QString& name : names) {
            if (name.endsWith(u'/'))
                QDir().mkpath(Path(name));
            else
                guitest::WriteFile(Path(name), guitest::Bytes(size));
        }
    }

    // Answers the open dialog with `names` (in this folder) and clicks "add".
    void Add(const QStringList& names)
    {
        // The dialog answers with full paths. Nothing here checks that the files exist, so a test
        // may list names it did not create.
        QStringList paths;
        for (const QString& name : names) paths << Path(name);
        AddFiles(paths);
    }

    // The click goes through Qt's event handling instead of calling the handler directly, so a
    // disabled button ignores it, as it would for a user.
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The entries as names relative to this folder.
    QStringList Entries() const
    {
        QStringList entries;
        for (int i = 0; i < form.ListBox1->count(); ++i) {
            // List items hold full paths. With the folder "/tmp/x", the entry "/tmp/x/a.txt" loses
            // 6 + 1 characters, the slash included, and becomes "a.txt". An entry from elsewhere
            // keeps its full path and so shows up in a comparison.
            QString entry = form.ListBox1->item(i)->text();
            if (entry.startsWith(dir.path() + u'/')) entry.remove(0, dir.path().size() + 1);
            entries << entry;
        }
        return entries;
    }

    // Going through the rows by index gives them in ascending order, whatever order they were
    // selected in, so the result can be compared with a literal such as {0, 2}.
    QList<int> SelectedRows() const
    {
        QList<int> rows;
        for (int i = 0; i < form.ListBox1->count(); ++i)
            if (form.ListBox1->item(i)->isSelected()) rows << i;
        return rows;
    }

    // Replaces the selection; an empty list leaves nothing selected. Each row must exist, because
    // item() returns null for a row out of range and the result is used unchecked.
    void Select(const QList<int>& rows)
    {
        form.ListBox1->clearSelection();
        for (int row : rows) form.ListBox1->item(row)->setSelected(true);
    }

    // Gives one answer for the name field, the choose button and the join button, which must
    // agree. The QCOMPARE macros return from a void function and cannot be used here, so a
    // disagreement ends the program through qFatal.
    bool OutputControlsEnabled() const
    {
        const bool edit = form.Edit3->isEnabled();
        if (form.BitBtn5->isEnabled() != edit || form.BitBtn6->isEnabled() != edit)
            qFatal("the output controls are not enabled together");
        return edit;
    }
};

// Counts the resizes of a widget and swallows those past `limit`: a list that keeps laying
// itself out again then fails its test instead of spinning, or recursing, for ever.
class ResizeCounter : public QObject {
public:
    // The filter sees events before the widget does, so a swallowed resize does not reach the
    // widget's own layout code. With a limit of 20 the first 20 resizes pass and the 21st is held
    // back.
    ResizeCounter(QWidget* widget, int limit) : limit_(limit) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // The counter goes up only for resize events, since && stops at the type test for others, and
    // those are passed on. It keeps rising past the limit, so a test can report how many resizes
    // were attempted.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Resize && ++count > limit_; }

private:
    int limit_;
};

// The expected summary text. `size` comes already formatted with its unit: Summary(2, "1,50 KB")
// gives "Ilość plików : 2  Łączny rozmiar : 1,50 KB". The two spaces before the second part belong
// to the text.
QString Summary(qsizetype count, const QString& size)
{
    return QStringLiteral("Ilość plików : %1  Łączny rozmiar : %2").arg(count).arg(size);
}

}  // namespace

// Most tests come in pairs: the function ending in _data fills a table, and Qt Test runs its
// partner once for each row. Each test builds its own JoinTab, so no list, selection or queued
// dialog answer carries over.
class JoinTabTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. The separator stays set for the whole run,
    // and expected texts such as "8,00 B" depend on it.
    void initTestCase()
    {
        // Sizes are shown with the separator read at start-up; a comma as in a Polish locale.
        fragmetto::SetDecimalSeparator(",");
    }

    // The text column is compared only for labels and push buttons, so it says nothing about the
    // list or the name field, while an empty text on a button requires a button without a caption.
    // An empty tool tip means the tool tip is not checked.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");  // an empty size: only the position is fixed
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<bool>("enabled");

        // A default QSize is -1 by -1, so a QRect made with it counts as empty but keeps its top
        // left corner. layout() then compares the position alone.
        const QSize free;
        const QSize button(26, 26);
        QTest::newRow("list title") << "Label8" << QRect(QPoint(8, 8), free)
                                    << QStringLiteral("Lista plików do połączenia : ") << QString() << true;
        QTest::newRow("list") << "ListBox1" << QRect(8, 28, 265, 213) << QString() << QString() << true;
        // The initial text says "0 B" without decimals, whereas a recomputed summary of an empty
        // list says "0,00 B". commandsOnAnEmptyList() uses this difference to tell whether a
        // command recomputed the summary.
        QTest::newRow("summary before any list")
            << "Label10" << QRect(QPoint(8, 247), free) << QStringLiteral("Ilość plików : 0  Łączny rozmiar : 0 B")
            << QString() << true;
        QTest::newRow("output title") << "Label9" << QRect(QPoint(8, 264), free)
                                      << QStringLiteral("Nazwa pliku wyjściowego : ") << QString() << true;
        // The name field and the two buttons after it start disabled, because there is no list to
        // join yet.
        QTest::newRow("output name") << "Edit3" << QRect(8, 280, 218, 22) << QString() << QString() << false;
        QTest::newRow("choose the output") << "BitBtn5" << QRect(232, 280, 73, 22) << QStringLiteral("Wybierz")
                                           << QStringLiteral("Wybierz inną nazwę wynikowego pliku") << false;
        QTest::newRow("join") << "BitBtn6" << QRect(8, 312, 218, 33) << QStringLiteral("Połącz pliki") << QString()
                              << false;
        QTest::newRow("add") << "BitBtn9" << QRect(QPoint(279, 28), button) << QString()
                             << QStringLiteral("Dodaj pliki do listy") << true;
        QTest::newRow("remove") << "BitBtn10" << QRect(QPoint(279, 60), button) << QString()
                                << QStringLiteral("Usuń wybrany plik z listy") << true;
        QTest::newRow("up") << "BitBtn7" << QRect(QPoint(279, 103), button) << QString()
                            << QStringLiteral("Przesuń plik na liście o pozycję w górę") << true;
        QTest::newRow("down") << "BitBtn8" << QRect(QPoint(279, 135), button) << QString()
                              << QStringLiteral("Przesuń plik na liście o pozycję w dół") << true;
        QTest::newRow("sort") << "BitBtn11" << QRect(QPoint(279, 183), button) << QString()
                              << QStringLiteral("Sortuj pliki z listy") << true;
        QTest::newRow("clear") << "BitBtn12" << QRect(QPoint(279, 215), button) << QString()
                               << QStringLiteral("Wyczyść listę plików") << true;
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        QFETCH(bool, enabled);

        JoinTab tab;
        auto* widget = tab.form.TabSheet2->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        // findChild also searches nested widgets. The position is relative to the parent, so the
        // expected coordinates only mean something if the widget sits directly on the tab page.
        QCOMPARE(widget->parentWidget(), tab.form.TabSheet2);
        if (geometry.isEmpty())
            QCOMPARE(widget->pos(), geometry.topLeft());
        else
            QCOMPARE(widget->geometry(), geometry);
        if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), text);
        if (!toolTip.isEmpty()) QCOMPARE(widget->toolTip(), toolTip);
        QCOMPARE(widget->isEnabled(), enabled);
    }

    void listAndOutputNameLook()
    {
        JoinTab tab;
        TJoinList* list = tab.form.ListBox1;
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        // family() and pixelSize() return what was requested, not the font the system matched, so
        // these checks do not need the font to be installed.
        QCOMPARE(list->font().family(), QStringLiteral("Verdana"));
        QCOMPARE(list->font().pixelSize(), 11);
        QCOMPARE(list->palette().color(QPalette::Base), QColor(201, 250, 225));
        QCOMPARE(tab.form.Edit3->palette().color(QPalette::Base), QColor(217, 242, 255));
        QVERIFY(tab.form.Edit3->isReadOnly());

        tab.Add({QStringLiteral("a.bin"), QStringLiteral("b.bin")});
        // The second row starts at 17, right where the first one ends, so there is no gap between
        // rows. listLayoutSettles() relies on this height when it computes the space the entries
        // need.
        QCOMPARE(list->visualItemRect(list->item(0)).height(), 17);
        QCOMPARE(list->visualItemRect(list->item(1)).top(), 17);
    }

    // A name ending in ".001" loses that ending. Otherwise "_all" goes in before the last
    // extension, or at the end if there is none.
    void suggestedOutputName_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");

        QTest::newRow("a first part loses its number") << "film.avi.001"
                                                       << "film.avi";
        QTest::newRow("another extension goes back after _all") << "raport.txt"
                                                                << "raport_all.txt";
        // Only the last dot starts the extension, here ".002", so ".avi" remains part of the base
        // name.
        QTest::newRow("a later part keeps its number") << "film.avi.002"
                                                       << "film.avi_all.002";
        QTest::newRow("no extension") << "README"
                                      << "README_all";
        // "x.0001" ends in "001" but not in ".001", so it is treated like a file with an ordinary
        // extension.
        QTest::newRow("four digits are not a first part") << "x.0001"
                                                          << "x_all.0001";
        // Looking for the last dot in the whole path would find the one in the folder and give
        // "v1_all.2/README".
        QTest::newRow("a dot in the folder is no extension") << "v1.2/README"
                                                             << "README_all";
    }
    void suggestedOutputName()
    {
        QFETCH(QString, entry);
        QFETCH(QString, name);

        JoinTab tab;
        tab.Add({entry});  // the entry need not exist
        QCOMPARE(tab.Entries(), QStringList{entry});
        QCOMPARE(tab.form.Edit3->text(), name);
        // Keeps the slash: "v1.2/README" gives "v1.2/", and an entry without a folder gives an
        // empty string. The field shows the bare name while its hint holds the full path, which
        // places the output next to the entry.
        const QString folder = entry.contains(u'/') ? entry.left(entry.lastIndexOf(u'/') + 1) : QString();
        QCOMPARE(Hint(tab.form.Edit3), tab.Path(folder + name));
        QVERIFY(tab.OutputControlsEnabled());
    }

    // The other parts are brought in only when a single file is chosen and that file is a first
    // part. The search then goes up number by number and ends where the next part is not an
    // existing file.
    void seriesCompletion_data()
    {
        QTest::addColumn<QStringList>("existing");  // "x/" is a folder
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("name");

        QTest::newRow("a lone first part brings its parts up to the first gap")
            << QStringList{"s.001", "s.002", "s.003", "s.005"} << QStringList{"s.001"}
            << QStringList{"s.001", "s.002", "s.003"} << "s";
        QTest::newRow("a folder named like the next part ends the series")
            << QStringList{"s.001", "s.002/", "s.003"} << QStringList{"s.001"} << QStringList{"s.001"} << "s";
        // "s.txt.002" also starts with "s" and ends in ".002", but it belongs to the series
        // "s.txt", so a loose match on the beginning and the end would wrongly take it in.
        QTest::newRow("other series in the folder are left out")
            << QStringList{"s.001", "s.002", "t.002", "s.txt.002"} << QStringList{"s.001"}
            << QStringList{"s.001", "s.002"} << "s";
        // The choice order decides the name: "b.txt" comes first and gives "b_all.txt", while the
        // next row has "s.001" first and gives "s".
        QTest::newRow("a first part with other files brings nothing, the first file names the output")
            << QStringList{"s.001", "s.002", "b.txt"} << QStringList{"b.txt", "s.001"} << QStringList{"b.txt", "s.001"}
            << "b_all.txt";
        QTest::newRow("a first part given first with other files brings nothing")
            << QStringList{"s.001", "s.002", "b.txt"} << QStringList{"s.001", "b.txt"} << QStringList{"s.001", "b.txt"}
            << "s";
        QTest::newRow("a later part alone brings nothing")
            << QStringList{"s.001", "s.002", "s.003"} << QStringList{"s.002"} << QStringList{"s.002"} << "s_all.002";

        QStringList thousand;
        // The number is padded to at least three digits: 7 becomes "007", and 1000 stays "1000".
        // The expected list is in number order, whereas sorting by name would put "m.1000"
        // straight after "m.100".
        for (int number = 1; number <= 1000; ++number)
            thousand << QStringLiteral("m.%1").arg(number, 3, 10, QLatin1Char('0'));
        QTest::newRow("part 1000 follows part 999") << thousand << QStringList{"m.001"} << thousand << "m";
    }
    void seriesCompletion()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, listed);
        QFETCH(QString, name);

        JoinTab tab;
        tab.Create(existing, 2);
        tab.Add(chosen);
        QCOMPARE(tab.Entries(), listed);
        QCOMPARE(tab.form.Edit3->text(), name);
        QCOMPARE(Hint(tab.form.Edit3), tab.Path(name));
        // Every file has 2 bytes, so the total is twice the number of listed entries, not of
        // existing ones. The size text comes from the library's own formatter; the fixed texts in
        // summary_data() are what check the format.
        QCOMPARE(tab.form.Label10->text(),
                 Summary(listed.size(), QString::fromStdString(fragmetto::FormatSize(2 * listed.size()))));
    }

    // The list already holds "a.txt" when the files are added, so the suggested name is
    // "a_all.txt" unless another was chosen before.
    void addingToAListKeepsTheOutputName_data()
    {
        QTest::addColumn<QString>("chosenOutput");  // empty: the suggested name stays in place
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("name");

        QTest::newRow("a first part added later is not completed") << QString() << QStringList{"s.001"} << "a_all.txt";
        QTest::newRow("several files") << QString() << QStringList{"c.txt", "d.001"} << "a_all.txt";
        QTest::newRow("a name chosen in the save dialog stays") << "wynik.bin" << QStringList{"s.001"} << "wynik.bin";
    }
    void addingToAListKeepsTheOutputName()
    {
        QFETCH(QString, chosenOutput);
        QFETCH(QStringList, added);
        QFETCH(QString, name);

        JoinTab tab;
        // "s.002" and "d.002" are there to be found. Without them, a list that did complete a
        // later-added first part would give the same entries and the test would pass.
        tab.Create({"a.txt", "s.001", "s.002", "c.txt", "d.001", "d.002"}, 1);
        tab.Add({"a.txt"});
        if (!chosenOutput.isEmpty()) {
            // The answer has to be queued before the click, because the click opens the dialog
            // that takes it.
            tab.platform.saveAnswers.push_back(tab.Path(chosenOutput));
            tab.Click(tab.form.BitBtn5);
        }
        tab.Add(added);
        QCOMPARE(tab.Entries(), QStringList{"a.txt"} + added);
        QCOMPARE(tab.form.Edit3->text(), name);
        QCOMPARE(Hint(tab.form.Edit3), tab.Path(name));
        // All files are one byte long, so the number of entries is also the total size.
        QCOMPARE(tab.form.Label10->text(),
                 Summary(1 + added.size(), QString::fromStdString(fragmetto::FormatSize(1 + added.size()))));
    }

    void summary_data()
    {
        QTest::addColumn<QList<int>>("sizes");  // -1: the listed file does not exist
        QTest::addColumn<QString>("summary");

        QTest::newRow("3, 0 and 5 bytes") << QList<int>{3, 0, 5} << Summary(3, "8,00 B");
        QTest::newRow("a missing file counts nothing and stays listed") << QList<int>{4, -1} << Summary(2, "4,00 B");
        // 1024 + 512 = 1536 bytes, which is 1.5 times 1024.
        QTest::newRow("kilobytes with the comma") << QList<int>{1024, 512} << Summary(2, "1,50 KB");
        QTest::newRow("only missing files") << QList<int>{-1} << Summary(1, "0,00 B");
    }
    void summary()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(QString, summary);

        JoinTab tab;
        QStringList names;
        qint64 total = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            // Names of very different widths, the widest in the middle.
            names << (i == sizes.size() / 2 ? QStringLiteral("a_much_longer_name_than_the_others_%1.bin").arg(i)
                                            : QStringLiteral("f%1.bin").arg(i));
            if (sizes[i] >= 0) tab.Create({names.last()}, sizes[i]);
            // A missing file, given as -1, adds 0 to the total but still has its name in the list.
            total += std::max(0, sizes[i]);
        }
        tab.Add(names);

        QCOMPARE(tab.Entries(), names);
        QCOMPARE(tab.form.Label10->text(), summary);
        QCOMPARE(tab.form.TotalSize(), total);
        const QFontMetrics metrics(tab.form.ListBox1->font());
        int widest = 0;
        // The width is measured on the full path in the list's own font, since that is the text
        // the items hold. The extent is the widest text plus 20 pixels.
        for (const QString& name : names) widest = std::max(widest, metrics.horizontalAdvance(tab.Path(name)));
        QCOMPARE(tab.form.ListBox1->HorizontalExtent(), widest + 20);

        // Removing the widest entry narrows the extent.
        const int middle = static_cast<int>(sizes.size() / 2);
        // With a single entry the removal would empty the list; emptyingTheList() covers that
        // case.
        if (sizes.size() > 1) {
            tab.Select({middle});
            tab.Click(tab.form.BitBtn10);
            // The maximum starts again from zero over the remaining names, so an extent that could
            // only grow would fail here.
            widest = 0;
            for (int i = 0; i < names.size(); ++i)
                if (i != middle) widest = std::max(widest, metrics.horizontalAdvance(tab.Path(names[i])));
            QCOMPARE(tab.form.ListBox1->HorizontalExtent(), widest + 20);
        }
    }

    void listLayoutSettles_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("nameLength");
        QTest::newRow("a few narrow entries") << 3 << 1;
        QTest::newRow("entries wider than the list") << 3 << 40;
        QTest::newRow("more entries than the list shows") << 20 << 1;
        // Twelve rows need 12 * 17 = 204 pixels, just under the list's 213. A horizontal scroll
        // bar can take the height that is left, which then calls for a vertical bar, which in turn
        // narrows the view. This is where a layout could go back and forth.
        QTest::newRow("a full list, wider than itself") << 12 << 40;
        QTest::newRow("more and wider entries") << 20 << 40;
    }
    void listLayoutSettles()
    {
        QFETCH(int, entries);
        QFETCH(int, nameLength);

        JoinTab tab;
        // The scroll bars' isVisible() is false while the window is not shown, so the checks at
        // the end need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&tab.form));
        TJoinList* list = tab.form.ListBox1;
        // Installed before the files are added, so that the resizes caused by the first layout are
        // counted too.
        const ResizeCounter resizes(list->viewport(), 20);
        QStringList names;
        for (int i = 0; i < entries; ++i) names << QString(nameLength, u'n') + QString::number(i);
        tab.Add(names);
        // Handling one event can post another, such as a new layout after a scroll bar appears, so
        // several rounds are needed before the geometry is final.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

        // Showing the scroll bars resizes the viewport a few times; the limit means they keep coming and going.
        QVERIFY2(resizes.count < 20, qPrintable(QStringLiteral("%1 viewport resizes").arg(resizes.count)));
        // Read only after the layout has settled, since a vertical scroll bar makes the viewport
        // narrower. The horizontal range is the part of the extent that does not fit, or 0 when
        // all of it does.
        const int width = list->viewport()->width();
        QCOMPARE(list->horizontalScrollBar()->maximum(), std::max(0, list->HorizontalExtent() - width));
        QCOMPARE(list->horizontalScrollBar()->isVisible(), list->HorizontalExtent() > width);
        QCOMPARE(list->verticalScrollBar()->isVisible(), entries * 17 > list->viewport()->height());
    }

    void cancelledAddChangesNothing()
    {
        JoinTab tab;
        tab.Create({"a.txt"}, 3);
        tab.Add({"a.txt"});
        tab.Create({"a.txt"}, 9);  // grows after listing: a recomputed summary would show it
        // An empty list of paths stands for a cancelled open dialog.
        tab.platform.openAnswers.push_back(QStringList());
        tab.Click(tab.form.BitBtn9);

        // One request comes from the earlier Add and one from the cancelled click, which shows
        // that the dialog really was opened.
        QCOMPARE(tab.platform.openRequests, 2);
        QCOMPARE(tab.Entries(), QStringList{"a.txt"});
        QCOMPARE(tab.form.Label10->text(), Summary(1, "3,00 B"));
        QCOMPARE(tab.form.Edit3->text(), QStringLiteral("a_all.txt"));
    }

    void emptyingTheList_data()
    {
        QTest::addColumn<bool>("clear");  // otherwise every entry is selected and removed
        QTest::newRow("removing every entry") << false;
        QTest::newRow("clearing the list") << true;
    }
    void emptyingTheList()
    {
        QFETCH(bool, clear);

        JoinTab tab;
        tab.Create({"a.txt", "b.txt"}, 5);
        tab.Add({"a.txt", "b.txt"});
        // A name is chosen first so that the test shows it is dropped with the last entry,
        // although it survives adding more files.
        tab.platform.saveAnswers.push_back(tab.Path("wynik.bin"));
        tab.Click(tab.form.BitBtn5);
        QVERIFY(tab.OutputControlsEnabled());

        if (clear) {
            tab.Click(tab.form.BitBtn12);
        } else {
            tab.Select({0, 1});
            tab.Click(tab.form.BitBtn10);
        }
        QCOMPARE(tab.form.ListBox1->count(), 0);
        QCOMPARE(tab.form.Edit3->text(), QString());
        QCOMPARE(Hint(tab.form.Edit3), QString());
        QVERIFY(!tab.OutputControlsEnabled());
        QCOMPARE(tab.form.Label10->text(), Summary(0, "0,00 B"));
        QCOMPARE(tab.form.TotalSize(), 0);
        // No text is left to measure, so only the fixed 20 pixels remain.
        QCOMPARE(tab.form.ListBox1->HorizontalExtent(), 20);
    }

    void commandsOnAnEmptyList_data()
    {
        // Removing ends in "0,00 B" because it recomputes even with nothing to remove. The other
        // commands leave the initial "0 B", which shows that they did not touch the summary.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("summary");
        QTest::newRow("remove recomputes the summary") << "BitBtn10" << Summary(0, "0,00 B");
        QTest::newRow("clear does nothing") << "BitBtn12" << Summary(0, "0 B");
        QTest::newRow("sort does nothing") << "BitBtn11" << Summary(0, "0 B");
        QTest::newRow("up does nothing") << "BitBtn7" << Summary(0, "0 B");
        QTest::newRow("down does nothing") << "BitBtn8" << Summary(0, "0 B");
    }
    void commandsOnAnEmptyList()
    {
        QFETCH(QString, button);
        QFETCH(QString, summary);

        JoinTab tab;
        tab.Click(tab.form.TabSheet2->findChild<QPushButton*>(button));
        QCOMPARE(tab.form.ListBox1->count(), 0);
        QCOMPARE(tab.form.Label10->text(), summary);
        QCOMPARE(tab.form.Edit3->text(), QString());
        QVERIFY(!tab.OutputControlsEnabled());
        // The commands must also stay silent: no message box about the empty list.
        QVERIFY(tab.platform.boxes.empty());
    }

    void removingSelectedEntries_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("left");

        // The name was suggested when "a.txt" was added to an empty list. Removing that entry does
        // not derive a new one from "b.txt".
        QTest::newRow("the first of several keeps the output name") << QList<int>{0} << QStringList{"b.txt", "c.txt"};
        QTest::newRow("scattered entries") << QList<int>{0, 2} << QStringList{"b.txt"};
        QTest::newRow("nothing selected still recomputes the summary")
            << QList<int>{} << QStringList{"a.txt", "b.txt", "c.txt"};
    }
    void removingSelectedEntries()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, left);

        JoinTab tab;
        tab.Create({"a.txt", "b.txt", "c.txt"}, 2);
        tab.Add({"a.txt", "b.txt", "c.txt"});
        // "b.txt" remains in every row of the table, so a summary that kept the old sizes would
        // differ: the totals are 12, 10 and 14 bytes, not 6, 2 and 6.
        tab.Create({"b.txt"}, 10);  // grown after listing
        tab.Select(selected);
        tab.Click(tab.form.BitBtn10);

        QCOMPARE(tab.Entries(), left);
        qint64 total = 0;
        for (const QString& name : left) total += QFileInfo(tab.Path(name)).size();
        QCOMPARE(tab.form.TotalSize(), total);
        QCOMPARE(tab.form.Label10->text(), Summary(left.size(), QString::fromStdString(fragmetto::FormatSize(total))));
        QCOMPARE(tab.form.Edit3->text(), QStringLiteral("a_all.txt"));
        QCOMPARE(Hint(tab.form.Edit3), tab.Path("a_all.txt"));
        QVERIFY(tab.OutputControlsEnabled());
    }

    // Each selected entry trades places with its neighbour in the chosen direction and stays
    // selected at its new row. The whole command is refused when a selected entry already stands
    // at that end.
    void moving_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("moved");
        QTest::addColumn<QList<int>>("selectedAfter");

        const QStringList abcd{"A", "B", "C", "D"};
        QTest::newRow("up: B and D pass A and C")
            << true << abcd << QList<int>{1, 3} << QStringList{"B", "A", "D", "C"} << QList<int>{0, 2};
        QTest::newRow("down: A and C pass B and D")
            << false << abcd << QList<int>{0, 2} << QStringList{"B", "A", "D", "C"} << QList<int>{1, 3};
        // Going from the top, C passes B to give A C B D, then D passes B to give A C D B.
        // Handling D first would swap it with C and break the order of the block.
        QTest::newRow("up: a block moves together")
            << true << abcd << QList<int>{2, 3} << QStringList{"A", "C", "D", "B"} << QList<int>{1, 2};
        // The mirror case goes from the bottom: B passes C to give A C B D, then A passes C to
        // give C A B D.
        QTest::newRow("down: a block moves together")
            << false << abcd << QList<int>{0, 1} << QStringList{"C", "A", "B", "D"} << QList<int>{1, 2};
        // C at row 2 has room to move, but it stays as well because A cannot.
        QTest::newRow("up: nothing while the first is selected")
            << true << abcd << QList<int>{0, 2} << abcd << QList<int>{0, 2};
        QTest::newRow("down: nothing while the last is selected")
            << false << abcd << QList<int>{1, 3} << abcd << QList<int>{1, 3};
        QTest::newRow("up: nothing without a selection") << true << abcd << QList<int>{} << abcd << QList<int>{};
        QTest::newRow("down: nothing without a selection") << false << abcd << QList<int>{} << abcd << QList<int>{};
        QTest::newRow("up: nothing with a single entry")
            << true << QStringList{"A"} << QList<int>{0} << QStringList{"A"} << QList<int>{0};
        QTest::newRow("down: nothing with a single entry")
            << false << QStringList{"A"} << QList<int>{0} << QStringList{"A"} << QList<int>{0};
    }
    void moving()
    {
        QFETCH(bool, up);
        QFETCH(QStringList, entries);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, moved);
        QFETCH(QList<int>, selectedAfter);

        JoinTab tab;
        tab.Add(entries);
        const QString name = tab.form.Edit3->text();
        tab.Select(selected);
        tab.Click(up ? tab.form.BitBtn7 : tab.form.BitBtn8);

        QCOMPARE(tab.Entries(), moved);
        QCOMPARE(tab.SelectedRows(), selectedAfter);
        QCOMPARE(tab.form.Edit3->text(), name);  // moving never renames the output
    }

    void sorting_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("sorted");
        QTest::addColumn<QString>("name");

        // The names are compared as text: "x.100" comes before "x.1000" because it is its
        // beginning, and "x.2" follows "x.101" because "2" is greater than "1".
        QTest::newRow("numbers compared digit by digit")
            << QStringList{"x.101", "x.1000", "x.99", "x.100", "x.2"}
            << QStringList{"x.100", "x.1000", "x.101", "x.2", "x.99"} << "x_all.100";
        // With case ignored, "b.txt" and "B2.txt" differ at the second character, where the dot
        // comes before "2". A comparison that respected case would put both capitals first.
        QTest::newRow("letter case ignored") << QStringList{"b.txt", "C.txt", "a.txt", "B2.txt"}
                                             << QStringList{"a.txt", "b.txt", "B2.txt", "C.txt"} << "a_all.txt";
        QTest::newRow("a first part coming first names the output")
            << QStringList{"Zeta.txt", "film.001", "film.002"} << QStringList{"film.001", "film.002", "Zeta.txt"}
            << "film";
    }
    void sorting()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, sorted);
        QFETCH(QString, name);

        JoinTab tab;
        tab.Create(entries, 1);
        tab.Add(entries);
        // Sorting derives the output name from the new first entry again, and this chosen name is
        // there to show that even it is replaced.
        tab.platform.saveAnswers.push_back(tab.Path("wybrany.bin"));
        tab.Click(tab.form.BitBtn5);
        tab.Create({entries.first()}, 50);  // grown after listing: the sort does not recount
        const QString summary = tab.form.Label10->text();
        // Something has to be selected beforehand, or the check for an empty selection after the
        // sort would prove nothing. Every row of the table has at least two entries.
        tab.Select({0, 1});

        tab.Click(tab.form.BitBtn11);
        QCOMPARE(tab.Entries(), sorted);
        QCOMPARE(tab.SelectedRows(), QList<int>{});
        QCOMPARE(tab.form.Edit3->text(), name);
        QCOMPARE(Hint(tab.form.Edit3), tab.Path(name));
        QCOMPARE(tab.form.Label10->text(), summary);
        // The sizes still count one byte per entry, although the first file has grown to 50.
        QCOMPARE(tab.form.TotalSize(), qint64(entries.size()));
    }

    void choosingTheOutputName_data()
    {
        QTest::addColumn<bool>("doubleClick");  // on the name instead of the button
        QTest::addColumn<QString>("answer");    // null: the dialog is cancelled
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");

        const QString chosen = QStringLiteral("/inny/katalog/wynik.bin");
        // The chosen path lies outside the test's folder, so the hint must take over the whole
        // path and not only the new name.
        QTest::newRow("button, confirmed") << false << chosen << "wynik.bin" << chosen;
        QTest::newRow("double click, confirmed") << true << chosen << "wynik.bin" << chosen;
        // A null path means the hint is expected to stay as suggested. The test asks isNull(), so
        // the column must hold a null string and not merely an empty one.
        QTest::newRow("button, cancelled") << false << QString() << "s" << QString();
        QTest::newRow("double click, cancelled") << true << QString() << "s" << QString();
    }
    void choosingTheOutputName()
    {
        QFETCH(bool, doubleClick);
        QFETCH(QString, answer);
        QFETCH(QString, name);
        QFETCH(QString, path);

        JoinTab tab;
        tab.Add({"s.001"});
        const QString suggested = Hint(tab.form.Edit3);
        QCOMPARE(suggested, tab.Path("s"));
        tab.platform.saveAnswers.push_back(answer);
        if (doubleClick)
            QTest::mouseDClick(tab.form.Edit3, Qt::LeftButton);
        else
            tab.Click(tab.form.BitBtn5);

        // Exactly one save dialog was opened, and it started at the suggested path. A double click
        // that opened it twice would fail here.
        QCOMPARE(tab.platform.saveStarts, std::vector<QString>{suggested});
        QCOMPARE(tab.form.Edit3->text(), name);
        QCOMPARE(Hint(tab.form.Edit3), path.isNull() ? suggested : path);
        QVERIFY(tab.OutputControlsEnabled());
    }

    void rowColours_data()
    {
        QTest::addColumn<QColor>("listColour");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<QColor>>("rows");

        const QColor green(201, 250, 225);
        // Rows 0 and 2 get the list colour plus 7, 5 and 7: 201 + 7 = 208, 250 + 5 = 255 and 225 +
        // 7 = 232. Rows 1 and 3 keep the list colour.
        const QColor alternate(208, 255, 232);
        const QColor white(255, 255, 255);
        // Used for selected rows with an odd index, while selected rows with an even index are
        // white.
        const QColor selectedOdd(248, 248, 248);
        QTest::newRow("unselected rows alternate")
            << green << QList<int>{} << QList<QColor>{alternate, green, alternate, green};
        QTest::newRow("selected rows white and near white")
            << green << QList<int>{1, 2} << QList<QColor>{alternate, selectedOdd, white, green};
        // 250 + 7 = 257 wraps to 1, with no carry into the green byte, which is 250 + 5 = 255.
        QTest::newRow("a red of 0xFA wraps alone")
            << QColor(250, 250, 225) << QList<int>{3}
            << QList<QColor>{QColor(1, 255, 232), QColor(250, 250, 225), QColor(1, 255, 232), selectedOdd};
        // 252 + 7 = 259 wraps to 3, and both 251 + 5 and 249 + 7 give 256, which wraps to 0.
        QTest::newRow("every byte wraps on its own")
            << QColor(252, 251, 249) << QList<int>{0}
            << QList<QColor>{white, QColor(252, 251, 249), QColor(3, 0, 0), QColor(252, 251, 249)};
    }
    void rowColours()
    {
        QFETCH(QColor, listColour);
        QFETCH(QList<int>, selected);
        QFETCH(QList<QColor>, rows);

        JoinTab tab;
        tab.Add({"a", "b", "c", "d"});
        QPalette palette = tab.form.ListBox1->palette();
        palette.setColor(QPalette::Base, listColour);
        // The rows must take their colour from the palette when they are painted, since it is
        // replaced here after the entries were added.
        tab.form.ListBox1->setPalette(palette);
        tab.Select(selected);

        QList<QRect> rects;
        for (int row = 0; row < rows.size(); ++row)
            rects << tab.form.ListBox1->visualItemRect(tab.form.ListBox1->item(row));
        // The image is taken from the viewport because visualItemRect() gives its rectangles in
        // viewport coordinates, so both can be used together.
        const QImage image = tab.form.ListBox1->viewport()->grab().toImage();
        const int x = image.width() - 6;  // right of the text
        for (int row = 0; row < rows.size(); ++row) {
            // If a row ended before the sampled column, the pixel would show the list's own
            // background instead of the row's colour.
            QVERIFY2(rects[row].right() > x, "the row does not reach the right edge");
            QCOMPARE(QColor(image.pixel(x, rects[row].center().y())), rows[row]);
        }
        // The text is black.
        const QRect first = rects[0];
        // One purely black pixel in the first 200 columns is enough, as smoothed glyph edges blend
        // with the background. One table row has this entry selected, so the text must stay black
        // there too.
        bool black = false;
        for (int px = first.left(); px < first.left() + 200 && !black; ++px)
            for (int py = first.top(); py <= first.bottom() && !black; ++py)
                black = image.pixel(px, py) == qRgb(0, 0, 0);
        QVERIFY(black);
    }
};

// The include below is needed because a class with Q_OBJECT is defined in this .cpp file, so its
// generated code has to be compiled here, after the class.
FRAGMETTO_GUI_TEST_MAIN(JoinTabTest)
#include "tst_jointab.moc"
