// The windows in English beside the designed Polish: every text that only the windows show comes
// from the translation of the language chosen, the messages from the core's catalogue in that
// language, and Qt's own texts (dialogs, standard buttons) from Qt's translation of it; Polish
// again is the design's texts, byte for byte.
#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <clocale>
#include <map>

#include <fragmetto/messages.h>

#include "aboutformex.h"
#include "commandline.h"
#include "fragmetto___.h"
#include "language.h"
#include "mainwindowfixture.h"
#include "program.h"
#include "qtplatform.h"
#include "widgets.h"

namespace {

using fragmetto::Language;
using fragmetto::Message;

// The view from the core is decoded by its length, so it need not end in a zero byte. The QString
// holds its own characters, which lets embeddedMessages() collect texts and compare them after the
// catalogues have been exchanged.
QString Catalogue(Message message, Language language)
{
    const std::string_view text = fragmetto::CatalogText(message, language);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Used for the row labels in windowTexts_data(); a language other than English comes out as
// "Polish".
QString Name(Language language)
{
    return language == Language::English ? QStringLiteral("English") : QStringLiteral("Polish");
}

// A text of a control of `window`: a property of the control named `control` ("text", "title",
// "toolTip", "accessibleName", "windowTitle"...), or, for "tabText", the title of its tab.
QString ShownText(QWidget* window, const QString& control, const QByteArray& property)
{
    // findChild() looks only at descendants, so the window itself has to be matched by its own
    // object name first. The search stays under `window`, which matters because names such as
    // "Label1" occur both in the main window and in the about window.
    QWidget* widget = control == window->objectName() ? window : window->findChild<QWidget*>(control);
    // A missing control gives a marker text holding its name, so the comparison in the test fails
    // with a readable message instead of a null pointer being followed.
    if (widget == nullptr) return QStringLiteral("<no control %1>").arg(control);
    // The title of a tab belongs to the QTabWidget and not to the page, so the page's index is
    // looked up first. The window asked must hold a QTabWidget; in kTexts only rows of "main" use
    // "tabText".
    if (property == "tabText") {
        auto* tabs = window->findChild<QTabWidget*>();
        return tabs->tabText(tabs->indexOf(widget));
    }
    // An unknown property gives an invalid QVariant and so an empty string. Each expected text in
    // kTexts is non-empty, so a misspelt property name fails its row.
    return widget->property(property.constData()).toString();
}

// Qt's own text of a standard button, as its dialogs show it.
QString QtCancel()
{
    // translate() asks the installed translators and returns the source text when none of them
    // knows it. "Cancel" is therefore the result both in English and with no Qt translation
    // loaded.
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

// Looks only for the Polish file of Qt's base texts. The tests call it after the checks that do
// not need that file, so a machine without it still runs those and skips just the rest.
bool QtTranslationsInstalled()
{
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_pl.qm"));
}

// Sets the variables that choose the language to `values`, unsets those it does not name, and puts
// back the ones found before when it goes.
class Environment {
public:
    // Each of the four variables is saved before it is changed. A name in `values` outside these
    // four has no effect.
    explicit Environment(const std::map<QByteArray, QByteArray>& values)
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            // A variable that was not set gets no entry, and the destructor reads that absence as
            // "unset it again". One that was set but empty does get an entry, so the two cases
            // stay apart.
            if (qEnvironmentVariableIsSet(name)) saved_[name] = qgetenv(name);
            const auto value = values.find(name);
            if (value != values.end())
                qputenv(name, value->second);
            else
                qunsetenv(name);
        }
    }
    // Runs also when a failed QCOMPARE returns from the middle of the block. It puts back the
    // variables only: the C locale and the language chosen from them have to be set again by the
    // caller afterwards, as theEnvironmentChooses() does.
    ~Environment()
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const auto value = saved_.find(name);
            if (value != saved_.end())
                qputenv(name, value->second);
            else
                qunsetenv(name);
        }
    }
    // A copy would hold the same saved values and write them back a second time, at a moment of
    // its own.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    // Holds only the variables that were set at construction, with their values at that time.
    std::map<QByteArray, QByteArray> saved_;
};

// One text of one control, as UTF-8 literals. windowTexts_data() turns each entry into two test
// rows, one per language, and ShownText() finds the text again from `control` and `property`.
struct Row {
    const char* window;  // "main", "settings" or "about"
    const char* control;
    const char* property;
    const char* polish;
    const char* english;
};

// What the windows show before anything is done in them, in both languages.
const Row kTexts[] = {
    {"main", "Form1", "windowTitle", "Fragmetto v1.2.3", "Fragmetto v1.2.3"},
    {"main", "TabSheet1", "tabText", "Dzielenie plików", "Splitting files"},
    {"main", "TabSheet2", "tabText", "Łączenie plików", "Joining files"},
    {"main", "Image1", "toolTip", "o programie", "About the program"},
    {"main", "Image2", "accessibleName", "o programie", "About the program"},
    {"main", "Image4", "toolTip", "Ustawienia programu", "Program settings"},
    {"main", "ProgressBar1", "accessibleName", "Postęp", "Progress"},
    {"main", "Label1", "text", "Plik do podzielenia :", "File to split:"},
    {"main", "Edit1", "accessibleName", "Plik do podzielenia", "File to split"},
    {"main", "BitBtn1", "text", "Wybierz", "Choose"},
    {"main", "BitBtn1", "accessibleDescription", "Wybierz plik do podzielenia", "Choose the file to split"},
    {"main", "Image3", "accessibleName", "Ikona pliku", "File icon"},
    {"main", "Label2", "text", "Rozmiar : 0,00 B", "Size: 0.00 B"},
    {"main", "GroupBox1", "title", "Plik podzielić według : ", "Split the file by:"},
    {"main", "RadioButton1", "text", "Ilości :", "Count:"},
    {"main", "RadioButton2", "text", "Rozmiaru : ", "Size:"},
    {"main", "Edit4", "accessibleName", "Ilość części", "Number of parts"},
    {"main", "Edit5", "accessibleName", "Rozmiar części", "Part size"},
    {"main", "ComboBox1", "accessibleName", "Jednostka", "Unit"},
    {"main", "ComboBox1", "accessibleDescription", "Jednostka rozmiaru części", "Unit of the part size"},
    {"main", "GroupBox2", "title", "Informacje : ", "Information:"},
    {"main", "Label3", "text", "Ilość plików :", "Files:"},
    {"main", "Label4", "text", "1", "1"},
    {"main", "Label5", "text", "po :", "size:"},
    {"main", "Label6", "text", "0,00 B", "0.00 B"},
    {"main", "Label7", "text", "Katalog wyjściowy :", "Output folder:"},
    {"main", "Edit2", "accessibleName", "Katalog wyjściowy", "Output folder"},
    {"main", "BitBtn2", "text", "Wybierz", "Choose"},
    {"main", "BitBtn2", "accessibleDescription", "Wybierz katalog wyjściowy", "Choose the output folder"},
    {"main", "BitBtn3", "text", "Podziel plik", "Split file"},
    {"main", "Label8", "text", "Lista plików do połączenia : ", "Files to join:"},
    {"main", "ListBox1", "accessibleName", "Lista plików do połączenia", "Files to join"},
    {"main", "Label10", "text", "Ilość plików : 0  Łączny rozmiar : 0 B", "Files: 0, total size: 0 B"},
    {"main", "Label9", "text", "Nazwa pliku wyjściowego : ", "Output file name:"},
    {"main", "Edit3", "accessibleName", "Nazwa pliku wyjściowego", "Output file name"},
    {"main", "BitBtn5", "text", "Wybierz", "Choose"},
    {"main", "BitBtn5", "toolTip", "Wybierz inną nazwę wynikowego pliku", "Choose another name for the output file"},
    {"main", "BitBtn6", "text", "Połącz pliki", "Join files"},
    {"main", "BitBtn9", "toolTip", "Dodaj pliki do listy", "Add files to the list"},
    {"main", "BitBtn10", "toolTip", "Usuń wybrany plik z listy", "Remove the selected files from the list"},
    {"main", "BitBtn7", "toolTip", "Przesuń plik na liście o pozycję w górę",
     "Move the selected files one place up the list"},
    {"main", "BitBtn8", "toolTip", "Przesuń plik na liście o pozycję w dół",
     "Move the selected files one place down the list"},
    {"main", "BitBtn11", "accessibleName", "Sortuj pliki z listy", "Sort the files on the list"},
    {"main", "BitBtn12", "toolTip", "Wyczyść listę plików", "Clear the list of files"},
    {"settings", "Form2", "windowTitle", "Ustawienia programu", "Program settings"},
    {"settings", "BitBtn1", "text", "Przypisz do programu pliki *.001", "Associate *.001 files with the program"},
    {"settings", "Button1", "text", "Sprawdź na stronie nową wersję", "Check the website for a new version"},
    {"about", "Form3", "windowTitle", "o programie", "About the program"},
    {"about", "Label1", "text", "Fragmetto v1.2.3", "Fragmetto v1.2.3"},
    {"about", "Label2", "text", "Autor programu :", "Author:"},
    {"about", "Label3", "text", "Zespół Fragmetto", "The Fragmetto team"},
    {"about", "Label4", "accessibleName", "Napisz do autora: fragmetto@example.org",
     "Write to the author: fragmetto@example.org"},
    {"about", "Label7", "text", "Opis programu :", "More about the program:"},
    {"about", "Label6", "text", "Program darmowy, bez żadnej gwarancji.", "A free program, without any warranty."},
};

}  // namespace

// The language is state of the whole process, while `window_` is made anew for each test row. A
// test that needs another language switches it and then builds a window of its own, since
// `window_` was already built in English by init().
class EnglishTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> window_;

private slots:
    // Qt Test calls this once before the first init(), so the first `window_` is already built in
    // English.
    void initTestCase() { guitest::UseLanguage(Language::English); }
    void cleanupTestCase() { guitest::UseLanguage(Language::Polish); }
    void init()
    {
        window_ = std::make_unique<MainWindowFixture>();
        // A failure here makes Qt Test skip the test function, so no test clicks on a window that
        // never appeared.
        QVERIFY(QTest::qWaitForWindowExposed(&window_->form));
    }
    // Called after each row, passed or failed. The window goes first, then the language returns to
    // English, so a row that switched to Polish and stopped early does not affect the window the
    // next init() builds.
    void cleanup()
    {
        window_.reset();
        guitest::UseLanguage(Language::English);
    }

    // The program's own catalogues of the core's messages: every message in the build's English,
    // found without the build folder and without fragmetto-cli's installed catalogues; and no
    // language the windows do not speak.
    void embeddedMessages()
    {
        // The expected texts are read before UseCatalogues() exchanges the source; read
        // afterwards, they would be compared with themselves.
        QStringList english;
        for (int i = 0; i < static_cast<int>(Message::Count_); ++i)
            english.append(Catalogue(static_cast<Message>(i), Language::English));
        // The destructor of this local object puts the program's catalogues back on every way out,
        // including the early return of a failed QCOMPARE. Without it, later tests would go on
        // with the embedded ones.
        struct Restore {
            ~Restore() { fragmetto::UseCatalogues(fragmetto::ProgramCatalogues()); }
        } restore;
        fragmetto::UseCatalogues(EmbeddedCatalogues());
        for (int i = 0; i < static_cast<int>(Message::Count_); ++i) {
            const auto message = static_cast<Message>(i);
            QCOMPARE(Catalogue(message, Language::English), english[i]);
            // Equal texts in both languages would mean that a message has no translation of its
            // own, which the comparison above cannot show if both sources lack it.
            QVERIFY(Catalogue(message, Language::English) != Catalogue(message, Language::Polish));
        }
        // The result of EmbeddedCatalogues() is itself called with a language code and answers
        // with an optional. Both "de" and "pl" must give an empty one.
        QVERIFY(!EmbeddedCatalogues()("de").has_value());
        QVERIFY(!EmbeddedCatalogues()("pl").has_value());
    }

    void windowTexts_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("expected");
        // Every entry of kTexts is added once per language, the English rows first. The entry for
        // Label2 of the main window becomes "English: main Label2 text", expecting "Size: 0.00 B",
        // and "Polish: main Label2 text", expecting "Rozmiar : 0,00 B", so the decimal separator
        // is checked along with the words. The language travels as an int and is cast back in
        // windowTexts().
        for (const Language language : {Language::English, Language::Polish})
            for (const Row& row : kTexts)
                QTest::addRow("%s: %s %s %s", qPrintable(Name(language)), row.window, row.control, row.property)
                    << static_cast<int>(language) << QString::fromUtf8(row.window) << QString::fromUtf8(row.control)
                    << QByteArray(row.property)
                    << QString::fromUtf8(language == Language::English ? row.english : row.polish);
    }
    // Each window made anew in the language, as it first shows.
    void windowTexts()
    {
        QFETCH(int, language);
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QByteArray, property);
        QFETCH(QString, expected);
        // Has to come before `fresh` is made, because the test reads the texts a window gets when
        // it is built. The English `window_` from init() still exists but is not looked at.
        guitest::UseLanguage(static_cast<Language>(language));
        MainWindowFixture fresh;
        if (window == QLatin1String("settings")) {
            TForm2 settings(fresh.platform, &fresh.form);
            QCOMPARE(ShownText(&settings, control, property), expected);
        } else if (window == QLatin1String("about")) {
            TForm3 about(fresh.platform, &fresh.form);
            QCOMPARE(ShownText(&about, control, property), expected);
        } else {
            // Any window name other than "settings" and "about" is taken as the main window.
            QCOMPARE(ShownText(&fresh.form, control, property), expected);
        }
    }

    // The arrows beside the number of parts, and the program's answer to --help, in each language.
    void arrowsAndHelp_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("arrows");
        QTest::addColumn<QString>("helpStart");
        QTest::newRow("English") << static_cast<int>(Language::English) << QStringList{"More", "Less"}
                                 << "Usage: fragmetto [FILE.001]\n";
        QTest::newRow("Polish") << static_cast<int>(Language::Polish) << QStringList{"Więcej", "Mniej"}
                                << "Użycie: fragmetto [PLIK.001]\n";
    }
    void arrowsAndHelp()
    {
        QFETCH(int, language);
        QFETCH(QStringList, arrows);
        QFETCH(QString, helpStart);
        guitest::UseLanguage(static_cast<Language>(language));
        MainWindowFixture fresh;
        QStringList names;
        for (const QToolButton* arrow : fresh.form.UpDown1->findChildren<QToolButton*>()) {
            QVERIFY(arrow->arrowType() == Qt::UpArrow || arrow->arrowType() == Qt::DownArrow);
            // The up arrow goes to the front and the down arrow to the end, so the order in which
            // findChildren() returns them does not matter. If "Less" is found first, the list is
            // {"Less"}, then {"More", "Less"}. An extra button would make the list too long and
            // fail the comparison.
            names.insert(arrow->arrowType() == Qt::UpArrow ? 0 : names.size(), arrow->accessibleName());
        }
        QCOMPARE(names, arrows);
        const char* const arguments[] = {"fragmetto", "--help"};
        // The count includes the program's name, as in main(), hence 2 for one option.
        const std::optional<std::string> help = CommandLineAnswer(2, arguments);
        QVERIFY(help.has_value());
        // Only the first line is compared, up to and including its line break, so the rest of the
        // help can change freely. On failure the whole answer is printed.
        QVERIFY2(QString::fromStdString(*help).startsWith(helpStart), help->c_str());
    }

    // The texts the handlers write, with the numbers they show.
    void textsOfAChosenFileAndAList()
    {
        TForm1& form = window_->form;
        const QString source = window_->Write(QStringLiteral("film.avi"), guitest::Bytes(3000));
        window_->ChooseSource(source);
        // The expected size comes from the core's own FormatSize(), so this test checks the
        // English words and the byte count around it, not how a size is rounded.
        const QString size = QString::fromStdString(fragmetto::FormatSize(3000));
        QCOMPARE(form.Label2->text(), QStringLiteral("Size: %1 (3000 B)").arg(size));
        // 3000 bytes in 3 parts make 1000 bytes each, which is what Label4 and Label6 must show.
        window_->PlanCount(3);
        QCOMPARE(form.Label4->text(), QStringLiteral("3"));
        QCOMPARE(form.Label6->text(), QStringLiteral("1000 B"));
        QCOMPARE(form.Label5->text(), QStringLiteral("size:"));

        form.PageControl1->setCurrentIndex(1);
        // The same 3000-byte file and a new one of 1000 bytes: 2 files and 4000 bytes in total.
        window_->AddFiles({source, window_->Write(QStringLiteral("b.bin"), guitest::Bytes(1000))});
        QCOMPARE(form.Label10->text(),
                 QStringLiteral("Files: 2, total size: %1").arg(QString::fromStdString(fragmetto::FormatSize(4000))));
    }

    // A refusal says the catalogue's English text under an English caption.
    void refusalsInEnglish_data()
    {
        // The column "what" both selects the case in refusalsInEnglish() and names the folder or
        // file made there.
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("caption");
        QTest::newRow("a folder dropped to split")
            << "folder" << static_cast<int>(Message::FolderToSplit) << "Information";
        QTest::newRow("an empty file to split") << "empty" << static_cast<int>(Message::EmptySource) << "Error";
    }
    void refusalsInEnglish()
    {
        QFETCH(QString, what);
        QFETCH(int, message);
        QFETCH(QString, caption);
        if (what == QLatin1String("folder")) {
            QDir(window_->dir.path()).mkdir(what);
            // The drop handler is called directly with the folder's path, so no real drag and drop
            // is needed.
            window_->form.WMDropFiles({window_->Path(what).toStdString()});
        } else {
            window_->ChooseSource(window_->Write(what, QByteArray()));
        }
        // The count is checked before the first box is read: a failed QCOMPARE returns, so
        // boxes[0] is never read from an empty list. It also makes sure the refusal is said once.
        QCOMPARE(window_->platform.boxes.size(), std::size_t(1));
        QCOMPARE(window_->platform.boxes[0].text, Catalogue(static_cast<Message>(message), Language::English));
        QCOMPARE(window_->platform.boxes[0].caption, caption);
    }

    void notEnoughSpaceInEnglish()
    {
        window_->ChooseSource(window_->Write(QStringLiteral("film.avi"), guitest::Bytes(3000)));
        // The fake platform now reports 1000 bytes free for a file of 3000, so the split started
        // by the click below must be refused.
        window_->platform.freeSpace = 1000;
        QTest::mouseClick(window_->form.BitBtn3, Qt::LeftButton);
        QCOMPARE(window_->platform.boxes.size(), std::size_t(1));
        QCOMPARE(window_->platform.boxes[0].caption, QStringLiteral("Not enough space for the files"));
        // Only the beginning is compared; the full text is printed if it differs.
        QVERIFY2(window_->platform.boxes[0].text.startsWith(QStringLiteral("The chosen disk has ")),
                 qPrintable(window_->platform.boxes[0].text));
        QVERIFY(!window_->form.IsRunning());
    }

    // The run's button reads "Stop" while the run lasts; its end is said in English.
    void aSplitInEnglish()
    {
        TForm1& form = window_->form;
        window_->ChooseSource(window_->Write(QStringLiteral("film.avi"), guitest::Bytes(100000)));
        window_->PlanCount(4);
        // The gate is closed before the click, so the run is held at it. With the gate open, a
        // split of 100000 bytes could end before the button's "Stop" is read.
        window_->gate.Close();
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        // Waits until the run has reached the gate; from here until Open() the button can be read
        // without a race.
        QVERIFY(window_->gate.WaitForArrival());
        QCOMPARE(form.BitBtn3->text(), QStringLiteral("Stop"));
        window_->gate.Open();
        // The caption and the closing message are checked only once the run has ended.
        QVERIFY(window_->WaitForIdle());
        QCOMPARE(form.BitBtn3->text(), QStringLiteral("Split file"));
        QCOMPARE(window_->platform.boxes.size(), std::size_t(1));
        QCOMPARE(window_->platform.boxes[0].text, Catalogue(Message::SplitDone, Language::English));
        QCOMPARE(window_->platform.boxes[0].caption, QStringLiteral("Information"));
    }

    // The desktop's question, with its own buttons, in the language; Qt's standard buttons too.
    void questionsAndQtsOwnTexts_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("qtCancel");
        QTest::newRow("English") << static_cast<int>(Language::English)
                                 << QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}
                                 << "Cancel";
        QTest::newRow("Polish") << static_cast<int>(Language::Polish)
                                << QStringList{QStringLiteral("Tak"), QStringLiteral("Nie"), QStringLiteral("Anuluj")}
                                << "Anuluj";
    }
    void questionsAndQtsOwnTexts()
    {
        QFETCH(int, language);
        QFETCH(QStringList, buttons);
        QFETCH(QString, qtCancel);
        guitest::UseLanguage(static_cast<Language>(language));
        QStringList shown;
        // Ask() blocks until the box is answered, so the code that reads and closes the box is
        // queued beforehand and runs inside the box's own event loop.
        QTimer::singleShot(0, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            for (QAbstractButton* button : box->buttons()) shown << button->text();
            // Escape presses the box's Cancel button, which is why Ask() is expected to return
            // Answer::Cancel. The button texts are collected before this, while the box is still
            // open.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // This test uses the real QtPlatform, which opens an actual message box, and not the fake
        // one of the fixture that records boxes in a list.
        QtPlatform platform;
        QCOMPARE(platform.Ask(&window_->form, QStringLiteral("?"), QStringLiteral("Fragmetto"),
                              Platform::Buttons::YesNoCancel),
                 Platform::Answer::Cancel);
        // The order of the buttons depends on the desktop's style, so both lists are sorted:
        // {"Yes", "No", "Cancel"} is compared as {"Cancel", "No", "Yes"}.
        shown.sort();
        buttons.sort();
        QCOMPARE(shown, buttons);
        if (!QtTranslationsInstalled()) QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        QCOMPARE(QtCancel(), qtCancel);
    }

    // At start-up the program speaks the language the environment asks for; where it asks for
    // none, the windows are Polish and Qt's own texts stay Qt's English, as they always were.
    // Each row is named by the variables it sets ("NAME=value"); the others are unset.
    void theEnvironmentChooses_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("qtCancel");
        const QString polish = QStringLiteral("Dzielenie plików");
        const QString english = QStringLiteral("Splitting files");
        QTest::newRow("LANG=pl_PL.UTF-8") << polish << "Anuluj";
        QTest::newRow("LANG=en_US.UTF-8") << english << "Cancel";
        // The windows and Qt part ways here: "C" asks for no language, so the tab is Polish while
        // Qt's button keeps its English source text.
        QTest::newRow("LANG=C") << polish << "Cancel";
        QTest::newRow("nothing set") << polish << "Cancel";
        // LC_ALL outranks LANG, so the English in LANG is not reached and the result is that of
        // "C".
        QTest::newRow("LC_ALL=C.UTF-8 LANG=en_US.UTF-8") << polish << "Cancel";
        QTest::newRow("LC_ALL=C.UTF-8 LANGUAGE=en") << polish << "Cancel";  // LANGUAGE does not count under C
        QTest::newRow("LC_MESSAGES=en_GB.UTF-8 LANG=pl_PL.UTF-8") << english << "Cancel";
        // LANGUAGE is a list in order of preference: the windows have no German, so its second
        // entry, "en", decides.
        QTest::newRow("LANG=de_DE.UTF-8 LANGUAGE=de:en") << english << "Cancel";
        // LANGUAGE outranks LANG when LANG names a real language, so Polish wins over en_US.
        QTest::newRow("LANG=en_US.UTF-8 LANGUAGE=pl") << polish << "Anuluj";
    }
    void theEnvironmentChooses()
    {
        QFETCH(QString, tab);
        QFETCH(QString, qtCancel);
        std::map<QByteArray, QByteArray> values;
        // The row's label is also its input. "LC_MESSAGES=en_GB.UTF-8 LANG=pl_PL.UTF-8" splits at
        // the space into two variables, each cut at its first "=". "nothing set" has no "=" in
        // either word, so `values` stays empty and all four variables are unset.
        for (const QString& variable : QString::fromUtf8(QTest::currentDataTag()).split(u' '))
            if (variable.contains(u'='))
                values[variable.section(u'=', 0, 0).toUtf8()] = variable.section(u'=', 1).toUtf8();
        // The fixture's window is also a TForm1, so it has to go before the search through the
        // top-level windows below. cleanup() may reset the empty pointer again without harm.
        window_.reset();
        const std::string separator = fragmetto::DecimalSeparator();
        QString shownTab;
        QString shownCancel;
        {
            // Lives until the end of the block, so the start-up below sees the row's variables,
            // and the calls after the block see the old ones again.
            const Environment environment(values);
            // As the program starts: the core chooses, then the windows are made.
            fragmetto::UseLanguageOfEnvironment();
            FakePlatform platform;
            // Queued before RunProgram(), which returns only after its window is closed. The
            // handler runs in the program's event loop, notes both texts while the program is up,
            // then closes the window to let it end.
            QTimer::singleShot(0, [&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* form = qobject_cast<TForm1*>(widget);
                    if (form == nullptr || !form->isVisible()) continue;
                    shownTab = form->PageControl1->tabText(0);
                    shownCancel = QtCancel();
                    form->close();
                }
            });
            // A process can have only one application object, so the test's own is passed on. The
            // cast is unchecked and relies on it being a FragmettoApplication.
            QCOMPARE(RunProgram(*static_cast<FragmettoApplication*>(qApp), platform, CreateMainWindow, {"fragmetto"}),
                     0);
            // `platform` is destroyed at the end of this block, so the pointer is cleared while
            // the object still exists.
            SetExceptionPlatform(nullptr);
        }
        // Back to the test's own environment: its locale, Polish, the C library's reasons, its
        // separator.
        std::setlocale(LC_ALL, "");
        // Must follow the end of the block, when the old variables are back, and setlocale(),
        // which reads them. The separator saved at the top is set last, so that it is the value
        // that remains.
        fragmetto::UseLanguageOfEnvironment();
        fragmetto::SetDecimalSeparator(separator);
        // The texts are compared only now, after everything is put back, so a mismatch here does
        // not leave the row's language to the next test.
        QCOMPARE(shownTab, tab);
        if (!QtTranslationsInstalled()) QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        QCOMPARE(shownCancel, qtCancel);
    }
};

// The application made for this test has to be a FragmettoApplication, because
// theEnvironmentChooses() casts qApp to that type. The moc output is included below because the
// Q_OBJECT class is defined in a source file and not in a header.
FRAGMETTO_GUI_TEST_MAIN(EnglishTest)
#include "tst_english.moc"
