// The splitting tab before a run: choosing the file, the plan by count and by size, the
// mode buttons, the spin arrows and the output folder.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

#include "mainwindowfixture.h"
#include "widgets.h"

namespace {

// The values double as indexes into ComboBox1, whose items are checked to be B, KB, MB and GB in
// that order. The enum is unscoped so that KB, for example, converts to the int 1 that
// setCurrentIndex and the test columns take.
enum Unit { B, KB, MB, GB };

// A file of `size` bytes in the window's folder; sizes beyond a few megabytes are sparse.
QString Make(const MainWindowFixture& window, const QString& name, qint64 size)
{
    // A failure here ends the whole program through qFatal, because a helper has no test row of
    // its own to fail. An existing file of the same name is truncated, and size 0 gives the empty
    // file that refusedFile needs.
    const QString path = window.Path(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot create %s", qPrintable(path));
    // The shift binds before the comparison, so the limit is 1048576 bytes inclusive. Files up to
    // it get real content; a larger one, such as the 3000000000 byte case, is only extended by
    // resize, which spares writing gigabytes.
    if (size <= 1 << 20)
        file.write(guitest::Bytes(size));
    else if (!file.resize(size))
        qFatal("cannot size %s", qPrintable(path));
    // The QFile goes out of scope here, which flushes and closes it, so the file has its full size
    // on disk before a caller hands the path to the window.
    return path;
}

// Chooses a file of `size` bytes, then the size mode when asked.
bool Prepare(MainWindowFixture& window, qint64 size, bool bySize = false)
{
    // The source has to come first: the mode buttons are disabled until a file is accepted, and a
    // disabled button ignores clicks.
    window.ChooseSource(Make(window, QStringLiteral("source.bin"), size));
    if (bySize) QTest::mouseClick(window.form.RadioButton2, Qt::LeftButton);
    // The outcome is returned rather than checked here, because QVERIFY in a helper would leave
    // only the helper. Callers wrap the call in QVERIFY, so a failed setup stops the test itself.
    return window.FileSizeShown() == size && window.form.RadioButton2->isChecked() == bySize;
}

// Replaces the text of `edit` by typing.
void Type(QLineEdit* edit, const QString& text)
{
    // Selecting all and pressing Backspace empties the box whatever it held, so an empty `text`
    // leaves it empty. The keys are sent to the box directly, so it need not have the focus, and
    // no Enter follows: the text is typed but not yet entered.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Used where a test wants the entry to take effect at once. Tests about text that is still pending
// call Type alone.
void TypeAndEnter(QLineEdit* edit, const QString& text)
{
    Type(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Moves the focus into `edit` and then on to another control of the window.
bool Leave(TForm1& form, QLineEdit* edit)
{
    // Focus changes count only in the active window: in an inactive one hasFocus stays false. Each
    // step is therefore confirmed, and false is returned as soon as one fails, so that a missing
    // plan is not blamed on the form when the focus never moved.
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) return false;
    edit->setFocus(Qt::TabFocusReason);
    if (!edit->hasFocus()) return false;
    // BitBtn1 can serve as the target in either mode and even before a file is chosen, since it is
    // enabled from the start.
    form.BitBtn1->setFocus(Qt::TabFocusReason);
    return form.BitBtn1->hasFocus();
}

// Relies on child order: the first tool button inside UpDown1 is taken as up and the second as
// down. Swapping their creation order would swap the arrows for the tests. If a button is missing,
// value() returns a null pointer instead of reading past the end of the list.
QToolButton* Arrow(const TForm1& form, bool up)
{
    const QList<QToolButton*> arrows = form.UpDown1->findChildren<QToolButton*>();
    return arrows.value(up ? 0 : 1);
}

// Everything the tab shows or keeps, for comparing before and after.
QStringList State(const TForm1& form)
{
    // isEnabled is also false when a parent is disabled, so this records whether the user can
    // really reach the control.
    auto flag = [](const QWidget* widget) {
        return widget->isEnabled() ? QStringLiteral("on") : QStringLiteral("off");
    };
    // Each entry starts with its control's name, so a failed list comparison shows which control
    // changed. Image3 is left out on purpose, because a refused file changes the icon while
    // everything listed here has to stay. A new control that a refused or cancelled choice must
    // not touch belongs in this list.
    return {
        QStringLiteral("Edit1 ") + form.Edit1->text(),
        QStringLiteral("Edit1 hint ") + Hint(form.Edit1),
        QStringLiteral("Label2 ") + form.Label2->text(),
        QStringLiteral("Label4 ") + form.Label4->text(),
        QStringLiteral("Label6 ") + form.Label6->text(),
        QStringLiteral("Edit4 ") + form.Edit4->text() + u' ' + flag(form.Edit4),
        QStringLiteral("UpDown1 ") + flag(form.UpDown1),
        QStringLiteral("Edit5 ") + form.Edit5->text() + u' ' + flag(form.Edit5),
        QStringLiteral("ComboBox1 ") + form.ComboBox1->currentText() + u' ' + flag(form.ComboBox1),
        QStringLiteral("RadioButton1 ") + (form.RadioButton1->isChecked() ? "checked " : "") + flag(form.RadioButton1),
        QStringLiteral("RadioButton2 ") + (form.RadioButton2->isChecked() ? "checked " : "") + flag(form.RadioButton2),
        QStringLiteral("Edit2 ") + form.Edit2->text() + u' ' + flag(form.Edit2),
        QStringLiteral("Edit2 hint ") + Hint(form.Edit2),
        QStringLiteral("BitBtn2 ") + flag(form.BitBtn2),
        QStringLiteral("BitBtn3 ") + flag(form.BitBtn3)};
}

// The plan the tab shows: count, part size and the number in the size box with its unit.
void ComparePlan(const TForm1& form, int count, qint64 partSize, int unit, const QString& number)
{
    // A failing QCOMPARE here marks the test as failed but returns only from this helper, so the
    // caller's later lines still run. The count is compared twice because the label shows the plan
    // in force while the box may hold text that was not entered; after a plan both must agree.
    QCOMPARE(form.Label4->text(), QString::number(count));
    QCOMPARE(form.Edit4->text(), QString::number(count));
    // The part size is shown as a plain byte count with no decimals or separator. That holds once
    // a file is chosen; before that the label reads "0,00 B".
    QCOMPARE(form.Label6->text(), QStringLiteral("%1 B").arg(partSize));
    QCOMPARE(form.ComboBox1->currentIndex(), unit);
    QCOMPARE(form.Edit5->text(), number);
}

// "#" in a text stands for the decimal separator.
QString WithSeparator(QString text, const QString& separator)
{
    // `text` is a copy, so changing it in place does not touch the table. Every "#" is replaced:
    // with a comma "1#5#0" becomes "1,5,0", and a text without "#", such as "1536", comes back
    // unchanged.
    return text.replace(u'#', separator);
}

// Number tests run their rows once per entry, so results depending on a fixed comma or a fixed
// point are caught.
const QStringList kBothSeparators{QStringLiteral(","), QStringLiteral(".")};

}  // namespace

// Each test builds its own MainWindowFixture, so windows, temporary folders and recorded dialogs
// are not carried from one row to the next. The decimal separator is the exception: it is set
// through a global call, and separator_ remembers the value to go back to.
class SplitTabTest : public QObject {
    Q_OBJECT

    std::string separator_;

private slots:
    // Runs once before the first test, so the value kept is the one in force before a test
    // replaces it.
    void initTestCase() { separator_ = fragmetto::DecimalSeparator(); }

    // Qt Test calls this after every data row, also when a failed check made the test return
    // early. Without it the last separator set would leak into the tests that set none.
    void cleanup() { fragmetto::SetDecimalSeparator(separator_); }

    void startsWithNothingChosen()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        QCOMPARE(window.FileSizeShown(), 0);
        QVERIFY(form.RadioButton1->isChecked());
        QVERIFY(!form.RadioButton2->isChecked());
        // The element type is spelled out because the pointers are of different widget classes,
        // from which a plain braced list cannot deduce one type. The object name is passed along
        // so that a failure tells which control was enabled.
        for (QWidget* off :
             std::initializer_list<QWidget*>{form.RadioButton1, form.RadioButton2, form.Edit4, form.UpDown1, form.Edit5,
                                             form.ComboBox1, form.Edit2, form.BitBtn2, form.BitBtn3})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        QVERIFY(form.BitBtn1->isEnabled());
        QVERIFY(form.Edit2->isReadOnly());
        // The count box already reads 1 and the size box 0 while both are disabled, so these are
        // starting texts, not the result of a plan.
        QCOMPARE(form.Edit4->text(), QStringLiteral("1"));
        QCOMPARE(form.Edit5->text(), QStringLiteral("0"));
        QCOMPARE(form.ComboBox1->count(), 4);
        QCOMPARE(form.ComboBox1->itemText(0), QStringLiteral("B"));
        QCOMPARE(form.ComboBox1->itemText(1), QStringLiteral("KB"));
        QCOMPARE(form.ComboBox1->itemText(2), QStringLiteral("MB"));
        QCOMPARE(form.ComboBox1->itemText(3), QStringLiteral("GB"));
        QCOMPARE(form.ComboBox1->currentIndex(), 0);
        QCOMPARE(form.Label2->text(), QStringLiteral("Rozmiar : 0,00 B"));
        QCOMPARE(form.Label4->text(), QStringLiteral("1"));
        QCOMPARE(form.Label6->text(), QStringLiteral("0,00 B"));
        QVERIFY(form.Image3->pixmap().isNull());

        const QColor green(201, 250, 225);
        for (QWidget* edit : std::initializer_list<QWidget*>{form.Edit1, form.Edit4, form.Edit5, form.ComboBox1})
            QCOMPARE(edit->palette().color(QPalette::Base), green);
        QCOMPARE(form.Edit2->palette().color(QPalette::Base), QColor(217, 242, 255));
        // The list needs no explicit type here since all four are QLabel pointers. Label3 and
        // Label4 are expected in blue and the other two in red.
        for (QLabel* label : {form.Label3, form.Label4, form.Label5, form.Label6}) {
            QCOMPARE(label->font().family(), QStringLiteral("Arial"));
            QCOMPARE(label->font().pixelSize(), 12);
            const bool blue = label == form.Label3 || label == form.Label4;
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(blue ? Qt::blue : Qt::red));
        }
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");  // an empty size: the control sizes itself
        const QString tab = QStringLiteral("TabSheet1");
        const QString box1 = QStringLiteral("GroupBox1");
        const QString box2 = QStringLiteral("GroupBox2");
        // Each rectangle is x, y, width, height relative to the parent named beside it, so equal
        // numbers under different parents are different places on screen. Neighbours depend on
        // each other: Edit4 starts at 112 and is 97 wide, so it ends at 209, exactly where UpDown1
        // begins. Moving or widening one means changing the other.
        const struct {
            const char* name;
            QString parent;
            QRect geometry;
        } rows[] = {
            {"Edit1", tab, {3, 26, 223, 22}},
            {"BitBtn1", tab, {232, 26, 73, 23}},
            {"Image3", tab, {8, 54, 16, 16}},
            {"GroupBox1", tab, {8, 88, 297, 97}},
            {"RadioButton1", box1, {16, 24, 81, 17}},
            {"RadioButton2", box1, {16, 56, 81, 17}},
            {"Edit4", box1, {112, 24, 97, 22}},
            {"UpDown1", box1, {209, 24, 16, 22}},
            {"Edit5", box1, {112, 56, 113, 22}},
            {"ComboBox1", box1, {237, 56, 52, 22}},
            {"GroupBox2", tab, {8, 200, 297, 57}},
            {"Edit2", tab, {8, 280, 218, 22}},
            {"BitBtn2", tab, {232, 280, 73, 22}},
            {"BitBtn3", tab, {8, 312, 218, 33}},
            {"Label1", tab, {8, 8, 0, 0}},
            {"Label2", tab, {32, 56, 0, 0}},
            {"Label3", box2, {16, 24, 0, 0}},
            {"Label4", box2, {96, 24, 0, 0}},
            {"Label5", box2, {136, 24, 0, 0}},
            {"Label6", box2, {168, 24, 0, 0}},
            {"Label7", tab, {8, 264, 0, 0}},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.parent << row.geometry;
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        MainWindowFixture window;
        // The search by object name goes through all levels below the tab, so it would also find a
        // control placed in the wrong box. The parent check after it catches that.
        const auto* widget = window.form.TabSheet1->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        // A size is empty when either side is zero or less, which is how the rows with 0, 0 mark
        // labels. Their size follows from text and font, so only the top left corner is compared.
        if (geometry.size().isEmpty())
            QCOMPARE(widget->pos(), geometry.topLeft());
        else
            QCOMPARE(widget->geometry(), geometry);
    }

    void acceptedFile_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("label");  // Label2
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("number");  // Edit5
        // The label always has two decimals, even for bytes, while the size box drops them in B:
        // one byte gives "1#00 B" in the label but "1" in the box. 3000000000 / 1073741824 is
        // 2.794, shown as 2#79 GB.
        const struct {
            const char* what;
            const char* name;
            qint64 size;
            const char* label;
            int unit;
            const char* number;
        } rows[] = {
            {"1536 bytes", "film.avi", 1536, "Rozmiar : 1#50 KB (1536 B)", KB, "1#50"},
            {"one byte", "a", 1, "Rozmiar : 1#00 B (1 B)", B, "1"},
            {"3000000000 bytes", "duży plik.iso", 3000000000, "Rozmiar : 2#79 GB (3000000000 B)", GB, "2#79"},
        };
        // The separator is part of the row name, so the two runs of one case can be told apart in
        // the results. Names go through fromUtf8 because one holds a letter outside Latin-1.
        for (const auto& row : rows)
            for (const QString& separator : kBothSeparators)
                QTest::newRow(qPrintable(QStringLiteral("%1 [%2]").arg(QLatin1String(row.what), separator)))
                    << separator << QString::fromUtf8(row.name) << row.size
                    << WithSeparator(QString::fromUtf8(row.label), separator) << row.unit
                    << WithSeparator(QString::fromLatin1(row.number), separator);
    }
    void acceptedFile()
    {
        QFETCH(QString, separator);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, label);
        QFETCH(int, unit);
        QFETCH(QString, number);
        // Set before the window is built, so every number the window formats or reads in this test
        // falls under the chosen separator.
        fragmetto::SetDecimalSeparator(separator.toStdString());
        MainWindowFixture window;
        TForm1& form = window.form;
        // A subfolder with a blank and a non-ASCII letter is used so that the output folder must
        // be derived from the chosen file. In the temporary folder itself, a form that merely took
        // that folder would pass as well.
        QVERIFY(QDir(window.dir.path()).mkpath(QStringLiteral("w środku")));
        const QString path = Make(window, QStringLiteral("w środku/") + name, size);

        window.ChooseSource(path);
        QCOMPARE(window.platform.openRequests, 1);
        QVERIFY(window.platform.boxes.empty());
        QCOMPARE(window.FileSizeShown(), size);
        // The box shows only the file name, while the full path is kept in the hint, which is
        // where the tests read it back.
        QCOMPARE(form.Edit1->text(), name);
        QCOMPARE(Hint(form.Edit1), path);
        QCOMPARE(form.Label2->text(), label);
        QCOMPARE(form.Edit2->text(), window.dir.path() + QStringLiteral("/w środku/"));
        QCOMPARE(Hint(form.Edit2), form.Edit2->text());
        // A newly chosen file is planned as one part, so the part size equals the file size and
        // the size box shows the whole file in its own unit.
        ComparePlan(form, 1, size, unit, number);
        QVERIFY(!form.Image3->pixmap().isNull());
        for (QWidget* on : std::initializer_list<QWidget*>{form.BitBtn2, form.BitBtn3, form.RadioButton1,
                                                           form.RadioButton2, form.Edit4, form.Edit2, form.UpDown1})
            QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));
        // The size mode's inputs keep their state, and so does the mode.
        QVERIFY(!form.Edit5->isEnabled());
        QVERIFY(!form.ComboBox1->isEnabled());
        QVERIFY(form.RadioButton1->isChecked());
    }

    void doubleClickOnTheFileBoxChoosesToo()
    {
        MainWindowFixture window;
        const QString path = Make(window, QStringLiteral("x.bin"), 10);
        // This is a single answer holding two paths, as when several files are picked in one
        // dialog. The files differ in size, 10 and 20 bytes, so the size shown also tells which
        // path was used.
        window.platform.openAnswers.push_back({path, Make(window, QStringLiteral("y.bin"), 20)});
        QTest::mouseDClick(window.form.Edit1, Qt::LeftButton);
        QCOMPARE(window.platform.openRequests, 1);
        // The first chosen path is taken.
        QCOMPARE(Hint(window.form.Edit1), path);
        QCOMPARE(window.FileSizeShown(), 10);
    }

    void aNewFileStartsOverWithOnePart()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(Prepare(window, 1000));
        // Moves the plan away from one part first: 1000 / 4 gives 250. Otherwise the return to one
        // part below would prove nothing.
        TypeAndEnter(form.Edit4, QStringLiteral("4"));
        QCOMPARE(window.PartSizeShown(), 250);
        QTest::mouseClick(form.RadioButton2, Qt::LeftButton);

        // In size mode Edit4 and UpDown1 are disabled, so finding them enabled afterwards shows
        // that accepting a file opens them whatever the mode.
        window.ChooseSource(Make(window, QStringLiteral("other.bin"), 3000));
        // PlanNumber supplies the expected text because this test sets no separator, so a literal
        // such as 2,93 would fail where a point is in force.
        ComparePlan(form, 1, 3000, KB, QString::fromStdString(fragmetto::PlanNumber(3000, KB)));
        // Chosen in the size mode: the mode stays, and the inputs of both modes are open.
        QVERIFY(form.RadioButton2->isChecked());
        for (QWidget* on : std::initializer_list<QWidget*>{form.Edit4, form.UpDown1, form.Edit5, form.ComboBox1})
            QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));
    }

    void refusedFile_data()
    {
        QTest::addColumn<qint64>("size");  // -1: the file does not exist
        QTest::addColumn<bool>("previous");
        // The casts are needed: Qt Test checks that each value has exactly the type of its column,
        // and a plain 0 is an int, not a qint64.
        QTest::newRow("an empty file as the first choice") << qint64(0) << false;
        QTest::newRow("a missing file as the first choice") << qint64(-1) << false;
        QTest::newRow("an empty file keeps the previous one") << qint64(0) << true;
        QTest::newRow("a missing file keeps the previous one") << qint64(-1) << true;
    }
    void refusedFile()
    {
        QFETCH(qint64, size);
        QFETCH(bool, previous);
        MainWindowFixture window;
        TForm1& form = window.form;
        // An empty file and a missing one must lead to the same message, so the rows differ only
        // in whether the file is created.
        const QString refused =
            size < 0 ? window.Path(QStringLiteral("missing.txt")) : Make(window, QStringLiteral("empty.txt"), size);
        QVERIFY(QDir(window.dir.path()).mkpath(QStringLiteral("out")));

        // Puts values other than the defaults everywhere a reset could strike: three parts,
        // another output folder and the size mode. A refusal that cleared any of them would show
        // up in State. The mode is switched last because the count box takes input only in count
        // mode.
        if (previous) {
            QVERIFY(Prepare(window, 5000));
            TypeAndEnter(form.Edit4, QStringLiteral("3"));
            window.platform.directoryAnswers.push_back(window.Path(QStringLiteral("out")));
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
        }
        // The snapshot has to be taken before the refused choice, with all setup done, or the
        // comparison would measure the setup instead.
        const QStringList before = State(form);
        QCOMPARE(form.Image3->pixmap().isNull(), !previous);

        window.ChooseSource(refused);
        // The number of boxes is checked first: front() on an empty container is undefined, and a
        // failed QCOMPARE returns before that line is reached.
        QCOMPARE(window.platform.boxes.size(), std::size_t(1));
        const FakePlatform::Box box = window.platform.boxes.front();
        QCOMPARE(box.text, QStringLiteral("Błąd otwarcia pliku\nPlik jest pusty"));
        QCOMPARE(box.caption, QStringLiteral("Błąd"));
        QCOMPARE(box.icon, Platform::Icon::Error);
        QCOMPARE(box.owner, &form);
        QCOMPARE(State(form), before);
        // The icon is shown before the file is examined.
        QVERIFY(!form.Image3->pixmap().isNull());
    }

    void cancelledChoiceChangesNothing()
    {
        MainWindowFixture window;
        QVERIFY(Prepare(window, 5000));
        const QStringList before = State(window.form);
        // No answer is queued for this click, which plays the part of a cancelled dialog. Of the
        // two requests counted next, the first came from Prepare.
        QTest::mouseClick(window.form.BitBtn1, Qt::LeftButton);
        QCOMPARE(window.platform.openRequests, 2);
        QCOMPARE(State(window.form), before);
        QVERIFY(window.platform.boxes.empty());
    }

    void planByCount_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("partSize");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("number");
        // Every row starts from 3 parts planned by count.
        const struct {
            const char* what;
            qint64 fileSize;
            const char* typed;
            int count;
            qint64 partSize;
            int unit;
            const char* number;
        } rows[] = {
            {"1536 bytes in one part", 1536, "1", 1, 1536, KB, "1#50"},
            {"10 bytes in 3: rounded up", 10, "3", 3, 4, B, "4"},
            {"10 bytes in 6", 10, "6", 6, 2, B, "2"},
            {"3000000000 bytes in 3", 3000000000, "3", 3, 1000000000, MB, "953#67"},
            {"1000000 bytes in 999", 1000000, "999", 999, 1002, B, "1002"},
            {"1023 bytes stay in B", 1023, "1", 1, 1023, B, "1023"},
            {"1024 bytes are 1 KB", 1024, "1", 1, 1024, KB, "1#00"},
            {"one byte below 1 MB is still KB", 1048575, "1", 1, 1048575, KB, "1024#00"},
            {"1048576 bytes are 1 MB", 1048576, "1", 1, 1048576, MB, "1#00"},
            {"1073741824 bytes are 1 GB", 1073741824, "1", 1, 1073741824, GB, "1#00"},
            {"a half hundredth rounds up", 1152, "1", 1, 1152, KB, "1#13"},
            {"0 keeps the count in force", 1000000, "0", 3, 333334, KB, "325#52"},
            {"1000 keeps the count in force", 1000000, "1000", 3, 333334, KB, "325#52"},
            {"letters keep the count in force", 1000000, "abc", 3, 333334, KB, "325#52"},
            {"a sign keeps the count in force", 1000000, "+5", 3, 333334, KB, "325#52"},
            {"an empty box keeps the count in force", 1000000, "", 3, 333334, KB, "325#52"},
        };
        for (const auto& row : rows)
            for (const QString& separator : kBothSeparators)
                QTest::newRow(qPrintable(QStringLiteral("%1 [%2]").arg(QLatin1String(row.what), separator)))
                    << separator << row.fileSize << QString::fromLatin1(row.typed) << row.count << row.partSize
                    << row.unit << WithSeparator(QString::fromLatin1(row.number), separator);
    }
    void planByCount()
    {
        QFETCH(QString, separator);
        QFETCH(qint64, fileSize);
        QFETCH(QString, typed);
        QFETCH(int, count);
        QFETCH(qint64, partSize);
        QFETCH(int, unit);
        QFETCH(QString, number);
        fragmetto::SetDecimalSeparator(separator.toStdString());
        MainWindowFixture window;
        QVERIFY(Prepare(window, fileSize));
        // Starting from 3 separates "keeps the count" from "falls back to 1": 1000000 bytes stay
        // at 333334 per part after a refused entry, where a reset would show 1000000.
        TypeAndEnter(window.form.Edit4, QStringLiteral("3"));
        QCOMPARE(window.form.Label4->text(), QStringLiteral("3"));

        TypeAndEnter(window.form.Edit4, typed);
        // After a refused entry such as "abc" the count box must read 3 again, so the form has to
        // rewrite the typed text and not merely ignore it. It does so without a message box, as
        // the next check shows.
        ComparePlan(window.form, count, partSize, unit, number);
        QVERIFY(window.platform.boxes.empty());
    }

    void countEntryTriggers_data()
    {
        // A file of 1000 bytes is planned as one part and "4" is typed; the trigger decides
        // whether the plan becomes four parts of 250 or stays as it was.
        QTest::addColumn<int>("trigger");  // 0 Enter, 1 leaving, 2 another window, 3 nothing, 4 keypad Enter
        QTest::addColumn<bool>("plans");
        QTest::newRow("Enter") << 0 << true;
        QTest::newRow("Enter on the keypad") << 4 << true;
        QTest::newRow("leaving the box for another control") << 1 << true;
        QTest::newRow("switching to another window is not leaving") << 2 << false;
        QTest::newRow("typing alone") << 3 << false;
    }
    void countEntryTriggers()
    {
        QFETCH(int, trigger);
        QFETCH(bool, plans);
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(Prepare(window, 1000));
        // The triggers that move the focus work only from an active window with the focus really
        // in the box, so both are established and checked before typing.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Edit4->setFocus(Qt::MouseFocusReason);
        QVERIFY(form.Edit4->hasFocus());
        Type(form.Edit4, QStringLiteral("4"));
        if (trigger == 0) {
            QTest::keyClick(form.Edit4, Qt::Key_Return);
        } else if (trigger == 1) {
            QVERIFY(Leave(form, form.Edit4));
        } else if (trigger == 2) {
            // The second window lives only inside this block. The wait matters: without it the
            // focus check could run before the window system has switched, and the case would pass
            // without testing anything.
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY(!form.Edit4->hasFocus());
        } else if (trigger == 4) {
            // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so a
            // handler that knows just one of them would fail here.
            QTest::keyClick(form.Edit4, Qt::Key_Enter, Qt::KeypadModifier);
        }
        // ComparePlan cannot serve the case without a plan, because Edit4 then still holds the
        // typed 4 while the label says 1.
        if (plans)
            ComparePlan(form, 4, 250, B, QStringLiteral("250"));
        else
            QCOMPARE(window.PartSizeShown(), 1000);
        QCOMPARE(form.Label4->text(), plans ? QStringLiteral("4") : QStringLiteral("1"));
    }

    void spinArrows_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("typed");  // typed into the count box before stepping, no Enter
        QTest::addColumn<int>("step");       // 0 up arrow, 1 down arrow, 2 Up key, 3 Down key
        QTest::addColumn<int>("count");      // 0: nothing planned
        QTest::addColumn<qint64>("partSize");
        // The file has 1000 bytes.
        QTest::newRow("the up arrow adds one") << 5 << QString() << 0 << 6 << qint64(167);
        QTest::newRow("the down arrow takes one") << 5 << QString() << 1 << 4 << qint64(250);
        QTest::newRow("the Up key adds one") << 5 << QString() << 2 << 6 << qint64(167);
        QTest::newRow("the Down key takes one") << 5 << QString() << 3 << 4 << qint64(250);
        QTest::newRow("up from 998 reaches 999") << 998 << QString() << 0 << 999 << qint64(2);
        QTest::newRow("up at 999 does nothing") << 999 << QString() << 0 << 0 << qint64(0);
        QTest::newRow("the Up key at 999 does nothing") << 999 << QString() << 2 << 0 << qint64(0);
        QTest::newRow("down at 1 does nothing") << 1 << QString() << 1 << 0 << qint64(0);
        QTest::newRow("the Down key at 1 does nothing") << 1 << QString() << 3 << 0 << qint64(0);
        // A valid typed count is the base of the step even without Enter: 7 becomes 8, and 1000 /
        // 8 is 125. An invalid one is dropped and the step starts from the planned 5, giving 4 or
        // 6.
        QTest::newRow("a typed count is stepped from") << 5 << QStringLiteral("7") << 0 << 8 << qint64(125);
        QTest::newRow("a typed non-number steps from the count in force")
            << 5 << QStringLiteral("x") << 1 << 4 << qint64(250);
        QTest::newRow("a typed 1000 steps from the count in force")
            << 5 << QStringLiteral("1000") << 0 << 6 << qint64(167);
    }
    void spinArrows()
    {
        QFETCH(int, start);
        QFETCH(QString, typed);
        QFETCH(int, step);
        QFETCH(int, count);
        QFETCH(qint64, partSize);
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(Prepare(window, 1000));
        TypeAndEnter(form.Edit4, QString::number(start));
        if (!typed.isEmpty()) Type(form.Edit4, typed);
        const QString partSizeBefore = form.Label6->text();
        // Created after the starting count was entered, so it records only signals raised by the
        // step under test.
        QSignalSpy planned(form.UpDown1, &TUpDown::clicked);  // its handler plans

        // Arrow clicks go to the spin control's own buttons, the keys to the count box; both
        // routes must end in the same `clicked` signal and the same plan.
        if (step == 0 || step == 1)
            QTest::mouseClick(Arrow(form, step == 0), Qt::LeftButton);
        else
            QTest::keyClick(form.Edit4, step == 2 ? Qt::Key_Up : Qt::Key_Down);

        // At a limit no signal is raised at all, so neither a wrap from 999 to 1 nor a repeated
        // plan of the same count would pass.
        if (count == 0) {
            QCOMPARE(planned.count(), 0);
            QCOMPARE(form.Label6->text(), partSizeBefore);
            QCOMPARE(form.Edit4->text(), QString::number(start));
            QCOMPARE(form.Label4->text(), QString::number(start));
        } else {
            // Exactly one signal per click or key press; a step handled twice would count two and
            // move the number by two.
            QCOMPARE(planned.count(), 1);
            QCOMPARE(form.Edit4->text(), QString::number(count));
            QCOMPARE(form.Label4->text(), QString::number(count));
            QCOMPARE(form.Label6->text(), QStringLiteral("%1 B").arg(partSize));
        }
    }

    void planBySize_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<int>("unit");  // selected before typing
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("partSize");
        QTest::addColumn<int>("shownUnit");
        QTest::addColumn<QString>("number");
        // Separators are listed per row because two cases hold under one mark only: "1.5" is no
        // number under a comma but means 1536 bytes in KB under a point.
        const struct {
            const char* what;
            QStringList separators;
            qint64 fileSize;
            int unit;
            const char* typed;
            int count;
            qint64 partSize;
            int shownUnit;
            const char* number;
        } rows[] = {
            {"1 KB of 10000 bytes: ten parts", kBothSeparators, 10000, KB, "1", 10, 1024, KB, "1#00"},
            {"larger than the file: one part, the unit stays", kBothSeparators, 1000, KB, "5", 1, 1000, KB, "0#98"},
            {"beyond any byte count: one part, the unit stays", kBothSeparators, 10000, KB, "1e300", 1, 10000, KB,
             "9#77"},
            {"1 B of 5000 bytes: 999 parts by count", kBothSeparators, 5000, B, "1", 999, 6, B, "6"},
            {"1000 B of 999001 bytes: 999 parts by count", kBothSeparators, 999001, B, "1000", 999, 1001, B, "1001"},
            {"1000 B of 999000 bytes: exactly 999 parts", kBothSeparators, 999000, B, "1000", 999, 1000, B, "1000"},
            {"the locale's mark", kBothSeparators, 10000, KB, "1#5", 7, 1536, KB, "1#50"},
            {"bytes are truncated", kBothSeparators, 10000, KB, "1#0009", 10, 1024, KB, "1#00"},
            {"blanks, sign and exponent", kBothSeparators, 10000, B, " +1e3 ", 10, 1000, B, "1000"},
            {"1 GB of 3000000000 bytes", kBothSeparators, 3000000000, GB, "1", 3, 1073741824, GB, "1#00"},
            {"0: the whole file in B", kBothSeparators, 10000, KB, "0", 1, 10000, B, "10000"},
            {"negative: the whole file in B", kBothSeparators, 10000, KB, "-3", 1, 10000, B, "10000"},
            {"below one byte: the whole file in B", kBothSeparators, 10000, KB, "0#0005", 1, 10000, B, "10000"},
            {"0#5 B: the whole file in B", kBothSeparators, 10000, B, "0#5", 1, 10000, B, "10000"},
            {"the point is no mark under a comma", {QStringLiteral(",")}, 10000, KB, "1.5", 1, 10000, B, "10000"},
            {"the comma is no mark under a point", {QStringLiteral(".")}, 10000, KB, "1,5", 1, 10000, B, "10000"},
            {"two marks are no number", kBothSeparators, 10000, KB, "1#5#0", 1, 10000, B, "10000"},
            {"grouping is no number", kBothSeparators, 10000, B, "1 000", 1, 10000, B, "10000"},
            {"letters are no number", kBothSeparators, 10000, KB, "5k", 1, 10000, B, "10000"},
        };
        for (const auto& row : rows)
            for (const QString& separator : row.separators)
                QTest::newRow(qPrintable(QStringLiteral("%1 [%2]").arg(QLatin1String(row.what), separator)))
                    << separator << row.fileSize << row.unit << WithSeparator(QString::fromLatin1(row.typed), separator)
                    << row.count << row.partSize << row.shownUnit
                    << WithSeparator(QString::fromLatin1(row.number), separator);
    }
    void planBySize()
    {
        QFETCH(QString, separator);
        QFETCH(qint64, fileSize);
        QFETCH(int, unit);
        QFETCH(QString, typed);
        QFETCH(int, count);
        QFETCH(qint64, partSize);
        QFETCH(int, shownUnit);
        QFETCH(QString, number);
        fragmetto::SetDecimalSeparator(separator.toStdString());
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(Prepare(window, fileSize, true));
        // An empty box plans nothing, so the unit can be chosen first.
        Type(form.Edit5, QString());
        // With a number left in the box, this change of unit would plan at once with that number
        // in the new unit. The next check confirms that it did not.
        form.ComboBox1->setCurrentIndex(unit);
        QCOMPARE(window.PartSizeShown(), fileSize);

        TypeAndEnter(form.Edit5, typed);
        ComparePlan(form, count, partSize, shownUnit, number);
        QVERIFY(window.platform.boxes.empty());
    }

    void sizeEntryTriggers_data()
    {
        QTest::addColumn<int>("trigger");
        QTest::newRow("Enter") << 0;
        QTest::newRow("leaving the box") << 1;
        QTest::newRow("the user choosing the unit") << 2;
    }
    void sizeEntryTriggers()
    {
        QFETCH(int, trigger);
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(Prepare(window, 10000, true));
        // A QVERIFY inside the lambda returns only from the lambda, so the test goes on to its
        // comparisons even when the focus could not be moved.
        auto fire = [&] {
            if (trigger == 0) QTest::keyClick(form.Edit5, Qt::Key_Return);
            if (trigger == 1) QVERIFY(Leave(form, form.Edit5));
            // A combo box signals a change only when the index really differs, so the unit must
            // stand at something other than KB before this call.
            if (trigger == 2) form.ComboBox1->setCurrentIndex(KB);
        };
        // For the unit trigger the box stands at MB, leaving a real change to KB for later. This
        // call itself plans with the number still shown: 9.77 MB exceeds the file, so it remains
        // one part and MB stays selected. For the other triggers KB is already selected, as 10000
        // bytes are shown in KB.
        form.ComboBox1->setCurrentIndex(trigger == 2 ? MB : KB);

        // An empty box plans nothing.
        Type(form.Edit5, QString());
        const QStringList before = State(form);
        fire();
        // Puts the unit back for two reasons: State includes the unit and would differ otherwise,
        // and the next fire() needs a change from MB to KB again.
        if (trigger == 2) form.ComboBox1->setCurrentIndex(MB);
        QCOMPARE(State(form), before);

        Type(form.Edit5, QStringLiteral("1"));
        fire();
        // All triggers must reach the same plan: 1 KB is 1024 bytes, and 10000 / 1024 rounds up to
        // 10 parts.
        ComparePlan(form, 10, 1024, KB, QString::fromStdString(fragmetto::PlanNumber(1024, KB)));
    }

    void changingTheUnitKeepsTheNumber()
    {
        // The comma is fixed because the test types and expects the literal text 1,50.
        fragmetto::SetDecimalSeparator(",");
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(Prepare(window, 5000000, true));
        Type(form.Edit5, QString());
        form.ComboBox1->setCurrentIndex(KB);
        QTest::keyClicks(form.Edit5, QStringLiteral("1,50"));
        // The number was never entered, so the change of unit alone must plan with it. It is read
        // anew as 1.5 MB, 1572864 bytes, which makes 4 parts of 5000000; converting it from KB
        // would have kept 1536 bytes.
        form.ComboBox1->setCurrentIndex(MB);
        ComparePlan(form, 4, 1572864, MB, QStringLiteral("1,50"));
    }

    void aShownSizeReadBackPlansAgain_data()
    {
        QTest::addColumn<QString>("separator");
        for (const QString& separator : kBothSeparators) QTest::newRow(qPrintable(separator)) << separator;
    }
    void aShownSizeReadBackPlansAgain()
    {
        QFETCH(QString, separator);
        fragmetto::SetDecimalSeparator(separator.toStdString());
        const QString shown = QStringLiteral("1") + separator + QStringLiteral("43");
        MainWindowFixture window;
        TForm1& form = window.form;
        // The size is chosen so that two decimals lose enough to change the count: half the file
        // is 1500001 bytes, or 1.4305 MB, shown as 1.43.
        QVERIFY(Prepare(window, 3000002));
        TypeAndEnter(form.Edit4, QStringLiteral("2"));
        ComparePlan(form, 2, 1500001, MB, shown);

        // The size box shows 1,43 MB, which is 1499463 bytes: leaving it unchanged plans 3 parts.
        QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
        // Leaving plans from the displayed text, not from the exact size kept before. Two parts of
        // 1499463 bytes hold 2998926, which is 1076 short of the file, hence the third part.
        QVERIFY(Leave(form, form.Edit5));
        ComparePlan(form, 3, 1499463, MB, shown);
    }

    void unitsChosenByThePlanRaiseNoHandler()
    {
        // Each plan by count below moves the unit; a plan by size raised by that move would read
        // the old number in the new unit.
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(Prepare(window, 3000002));
        ComparePlan(form, 1, 3000002, MB, QString::fromStdString(fragmetto::PlanNumber(3000002, MB)));
        // 1000001 bytes fall below 1 MB, so the unit moves from MB to KB. If that move planned by
        // size with the old 2.86, it would mean 2928 bytes a part, over 999 parts, and the result
        // would be 999 instead of 3.
        TypeAndEnter(form.Edit4, QStringLiteral("3"));
        ComparePlan(form, 3, 1000001, KB, QString::fromStdString(fragmetto::PlanNumber(1000001, KB)));
        TypeAndEnter(form.Edit4, QStringLiteral("999"));
        ComparePlan(form, 999, 3004, KB, QString::fromStdString(fragmetto::PlanNumber(3004, KB)));
        TypeAndEnter(form.Edit4, QStringLiteral("2"));
        ComparePlan(form, 2, 1500001, MB, QString::fromStdString(fragmetto::PlanNumber(1500001, MB)));
        // A plan by size that falls back to B, then one that plans by count, move it too.
        QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
        TypeAndEnter(form.Edit5, QStringLiteral("0"));
        ComparePlan(form, 1, 3000002, B, QStringLiteral("3000002"));
        // One byte per part would need 3000002 parts, so the plan goes by 999 parts and the unit
        // moves from B to KB while the size mode is on.
        TypeAndEnter(form.Edit5, QStringLiteral("1"));
        ComparePlan(form, 999, 3004, KB, QString::fromStdString(fragmetto::PlanNumber(3004, KB)));
    }

    void modeButtons_data()
    {
        QTest::addColumn<bool>("bySize");
        QTest::addColumn<bool>("back");  // then the count mode again
        QTest::newRow("size mode") << true << false;
        QTest::newRow("count mode again") << true << true;
        QTest::newRow("count mode clicked while on") << false << false;
    }
    void modeButtons()
    {
        QFETCH(bool, bySize);
        QFETCH(bool, back);
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(Prepare(window, 1000));
        // The plan is four parts of 250 bytes. If a mode click took the 2 typed next, the part
        // size would become 500, which the later comparison would notice.
        TypeAndEnter(form.Edit4, QStringLiteral("4"));
        // Typed but not entered: a plan would take it.
        Type(form.Edit4, QStringLiteral("2"));
        const qint64 planned = window.PartSizeShown();

        QTest::mouseClick(bySize ? form.RadioButton2 : form.RadioButton1, Qt::LeftButton);
        if (back) QTest::mouseClick(form.RadioButton1, Qt::LeftButton);
        // True when the count mode is on at the end: either the size mode was never chosen, or it
        // was left again.
        const bool count = !bySize || back;
        QCOMPARE(form.RadioButton1->isChecked(), count);
        QCOMPARE(form.RadioButton2->isChecked(), !count);
        QCOMPARE(form.Edit4->isEnabled(), count);
        QCOMPARE(form.UpDown1->isEnabled(), count);
        QCOMPARE(form.Edit5->isEnabled(), !count);
        QCOMPARE(form.ComboBox1->isEnabled(), !count);
        // Switching modes only opens and closes inputs. The plan stays at 250 bytes and 4 parts,
        // and the pending 2 stays in the box without being entered or erased.
        QCOMPARE(window.PartSizeShown(), planned);
        QCOMPARE(form.Label4->text(), QStringLiteral("4"));
        QCOMPARE(form.Edit4->text(), QStringLiteral("2"));
    }

    // An assistive tool presses or toggles a mode button through its accessibility action,
    // which checks it without a click: the fields of the mode follow all the same.
    void modeButtonsThroughAccessibility_data()
    {
        QTest::addColumn<bool>("toggle");  // the toggle action, else the press action
        QTest::newRow("press") << false;
        QTest::newRow("toggle") << true;
    }
    void modeButtonsThroughAccessibility()
    {
        QFETCH(bool, toggle);
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(Prepare(window, 1000));
        // The size button goes first because the count button is already checked at the start; the
        // second round then leads back, so both directions are covered in one window.
        for (QRadioButton* radio : {form.RadioButton2, form.RadioButton1}) {
            // Qt keeps and owns the returned interface, so it must not be deleted here.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(radio);
            QVERIFY(accessible != nullptr);
            QAccessibleActionInterface* actions = accessible->actionInterface();
            QVERIFY(actions != nullptr);
            const QString action =
                toggle ? QAccessibleActionInterface::toggleAction() : QAccessibleActionInterface::pressAction();
            // A radio button lists only its toggle action; a press is still carried out.
            if (toggle)
                QVERIFY2(actions->actionNames().contains(action), qPrintable(actions->actionNames().join(u',')));
            actions->doAction(action);
            const bool bySize = radio == form.RadioButton2;
            // Polls because an action may finish only after the event loop has run. The checks
            // after it do not wait, so the inputs must already have followed when the button reads
            // as checked.
            QTRY_COMPARE(form.RadioButton2->isChecked(), bySize);
            QCOMPARE(form.RadioButton1->isChecked(), !bySize);
            QCOMPARE(form.Edit5->isEnabled(), bySize);
            QCOMPARE(form.ComboBox1->isEnabled(), bySize);
            QCOMPARE(form.Edit4->isEnabled(), !bySize);
            QCOMPARE(form.UpDown1->isEnabled(), !bySize);
        }
    }

    void outputFolder_data()
    {
        QTest::addColumn<bool>("doubleClick");
        // A null string is the mark for "cancelled" and "unchanged", and the test asks isNull for
        // it, so the cancel row uses QString() and not an empty literal.
        QTest::addColumn<QString>("answer");  // null: cancelled
        QTest::addColumn<QString>("folder");  // null: the source's folder stays
        // The folders need not exist, as the answers come from the fake platform and no part is
        // written. What counts is the ending: exactly one slash, so "/" must not become "//".
        QTest::newRow("a folder gets a trailing slash")
            << false << QStringLiteral("/srv/kopie") << QStringLiteral("/srv/kopie/");
        QTest::newRow("a trailing slash stays single")
            << false << QStringLiteral("/srv/kopie/") << QStringLiteral("/srv/kopie/");
        QTest::newRow("the root stays /") << false << QStringLiteral("/") << QStringLiteral("/");
        QTest::newRow("cancel keeps the folder") << false << QString() << QString();
        QTest::newRow("a double click on the folder box")
            << true << QStringLiteral("/srv/a b") << QStringLiteral("/srv/a b/");
    }
    void outputFolder()
    {
        QFETCH(bool, doubleClick);
        QFETCH(QString, answer);
        QFETCH(QString, folder);
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(Prepare(window, 100));
        // Without a choice the output folder is that of the source, and Prepare puts the source
        // straight into the window's temporary folder.
        const QString start = window.dir.path() + u'/';
        QCOMPARE(Hint(form.Edit2), start);
        const QStringList before = State(form);

        window.platform.directoryAnswers.push_back(answer);
        if (doubleClick)
            QTest::mouseDClick(form.Edit2, Qt::LeftButton);
        else
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(window.platform.directoryRequests.size(), std::size_t(1));
        QCOMPARE(window.platform.directoryRequests[0].first, QStringLiteral("Wybierz katalog"));
        // The dialog must open at the folder in force, which is passed with its trailing slash.
        QCOMPARE(window.platform.directoryRequests[0].second, start);
        if (folder.isNull()) {
            QCOMPARE(State(form), before);
            return;
        }
        QCOMPARE(form.Edit2->text(), folder);
        QCOMPARE(Hint(form.Edit2), folder);

        // The next choice starts at the folder chosen now.
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(window.platform.directoryRequests.size(), std::size_t(2));
        QCOMPARE(window.platform.directoryRequests[1].second, folder);
        QCOMPARE(form.Edit2->text(), folder);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the code moc generates for it is included right
// below. Without that include the meta-object would be undefined and Qt Test could not find the
// slots to run.
FRAGMETTO_GUI_TEST_MAIN(SplitTabTest)
#include "tst_splittab.moc"
