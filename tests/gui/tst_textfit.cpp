// Every text of the three windows fits the room its control gives it, in each language, with the
// controls where the window descriptions put them: no caption is clipped and no label runs into
// the control beside it. Measured in the control's own font with the style's margins, with the
// windows showing long values (a file of gigabytes in 999 parts, a list with its total). Each
// window is also rendered, with a message box and a question of the catalogue, into the folder
// "screenshots" of the test's working folder (or FRAGMETTO_SCREENSHOTS), to be looked at.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>

#include <limits>

#include <fragmetto/bytesize.h>
#include <fragmetto/messages.h>

#include "aboutformex.h"
#include "fragmetto___.h"
#include "language.h"
#include "mainwindowfixture.h"
#include "nativepath.h"

namespace {

using fragmetto::Language;
using fragmetto::Message;

QString Name(Language language)
{
    return language == Language::English ? QStringLiteral("english") : QStringLiteral("polish");
}

QString Catalogue(Message message, std::initializer_list<std::string_view> arguments)
{
    return Shown(fragmetto::Text(message, arguments));
}

QString Plain(QString text)
{
    return text.remove(u'&');
}

// The texts that do not fit, each with what it needs and what it has.
class Fit {
public:
    explicit Fit(QString window) : window_(std::move(window)) {}

    void Check(const QWidget* control, const QString& text, int needed, int room)
    {
        if (needed <= room) return;
        problems_ << QStringLiteral("%1: %2 \"%3\" needs %4 px, has %5 px")
                         .arg(window_, control->objectName(), text)
                         .arg(needed)
                         .arg(room);
    }

    // Every captioned control inside `window`.
    void CheckAll(QWidget* window)
    {
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(control))
                Tabs(tabs);
            else if (auto* box = qobject_cast<QGroupBox*>(control))
                GroupBox(box);
            else if (auto* radio = qobject_cast<QRadioButton*>(control))
                Indicator(radio, QStyle::SE_RadioButtonContents);
            else if (auto* check = qobject_cast<QCheckBox*>(control))
                Indicator(check, QStyle::SE_CheckBoxContents);
            else if (auto* button = qobject_cast<QPushButton*>(control))
                Button(button);
            else if (auto* label = qobject_cast<QLabel*>(control))
                Label(label);
        }
    }

    // A text shown in the middle of a bar or a field of `room` pixels.
    void Within(const QWidget* control, const QString& text, int room)
    {
        Check(control, text, control->fontMetrics().horizontalAdvance(text), room);
    }

    const QStringList& Problems() const { return problems_; }

private:
    void Tabs(QTabWidget* tabs)
    {
        const QTabBar* bar = tabs->tabBar();
        const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < tabs->count(); ++i) {
            const QString text = Plain(tabs->tabText(i));
            Check(tabs->widget(i), text, bar->fontMetrics().horizontalAdvance(text) + padding, bar->tabRect(i).width());
        }
        Check(tabs, QStringLiteral("(all tabs)"), bar->tabRect(tabs->count() - 1).right() + 1, tabs->width());
    }

    void GroupBox(QGroupBox* box)
    {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // The title keeps to the frame's width less the indent it starts at, on both sides.
        Check(box, box->title(), box->fontMetrics().horizontalAdvance(box->title()), box->width() - 2 * title.left());
    }

    void Indicator(QAbstractButton* button, QStyle::SubElement contents)
    {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(contents, &option, button);
        const QString text = Plain(button->text());
        Check(button, text, button->fontMetrics().horizontalAdvance(text), room.width());
    }

    void Button(QPushButton* button)
    {
        if (button->text().isEmpty()) return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QString text = Plain(button->text());
        // The glyph stands 4 pixels before the text, as the style draws them.
        const int glyph = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        Check(button, text, button->fontMetrics().horizontalAdvance(text) + glyph, room.width());
    }

    // A label sizes itself to its text; it must end before the next control on its line and
    // within its parent (the frame of a group box or a bevelled panel taken off).
    void Label(QLabel* label)
    {
        if (label->text().isEmpty()) return;
        const QWidget* parent = label->parentWidget();
        const int edge =
            qobject_cast<const QGroupBox*>(parent) != nullptr || parent->objectName() == QLatin1String("Panel1") ? 2
                                                                                                                 : 0;
        if (label->wordWrap()) {
            Check(label, label->text(), label->heightForWidth(label->width()), label->height());
            return;
        }
        const QSize size = label->sizeHint();
        const QRect line(label->x(), label->y(), size.width(), size.height());
        // A tab that is not shown keeps the size it was made with: its room is the tab control's.
        const auto* stack = qobject_cast<const QStackedWidget*>(parent->parentWidget());
        int end = (stack != nullptr ? stack->width() : parent->width()) - edge;
        for (const QObject* child : parent->children()) {
            const auto* other = qobject_cast<const QWidget*>(child);
            if (other == nullptr || other == label || other->isWindow()) continue;
            const QRect place = other->geometry();
            if (place.left() > line.left() && place.top() <= line.bottom() && place.bottom() >= line.top())
                end = std::min(end, place.left());
        }
        Check(label, label->text(), line.left() + size.width(), end);
        Check(label, label->text(), edge, line.left());  // a centred text starts within the edge too
    }

    QString window_;
    QStringList problems_;
};

void Save(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariableIsSet("FRAGMETTO_SCREENSHOTS")
                               ? qEnvironmentVariable("FRAGMETTO_SCREENSHOTS")
                               : QDir::current().filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    QVERIFY2(window->grab().save(path), qPrintable(path));
}

// A box as the desktop shows it (the platform's), rendered and closed.
void SaveBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text, const QString& name)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    Save(&box, name);
}

}  // namespace

class TextFitTest : public QObject {
    Q_OBJECT

    std::string separator_;

private slots:
    void initTestCase() { separator_ = fragmetto::DecimalSeparator(); }
    void cleanup()
    {
        guitest::UseLanguage(Language::Polish);
        fragmetto::SetDecimalSeparator(separator_);
    }

    void everyTextFits_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("separator");  // the decimal separator of the language's usual locale
        QTest::newRow("English") << static_cast<int>(Language::English) << ".";
        QTest::newRow("Polish") << static_cast<int>(Language::Polish) << ",";
    }
    void everyTextFits()
    {
        QFETCH(int, language);
        QFETCH(QString, separator);
        guitest::UseLanguage(static_cast<Language>(language));
        fragmetto::SetDecimalSeparator(separator.toStdString());
        const QString name = Name(static_cast<Language>(language));
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList problems;

        // As first shown.
        Fit first(name + QStringLiteral(" main window, as first shown"));
        first.CheckAll(&form);
        problems << first.Problems();

        // A file of gigabytes in 999 parts, and a list of files with their total.
        QFile big(window.Path(QStringLiteral("a film of a long name.mkv")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(5000000000)));  // sparse
        big.close();
        window.ChooseSource(big.fileName());
        window.PlanCount(999);
        QCOMPARE(form.Label4->text(), QStringLiteral("999"));
        form.PageControl1->setCurrentIndex(1);
        window.AddFiles({big.fileName(), window.Write(QStringLiteral("b.bin"), guitest::Bytes(1000))});
        QVERIFY(window.platform.boxes.empty());
        Fit filled(name + QStringLiteral(" main window, filled"));
        filled.CheckAll(&form);
        // The bar's text at its longest: a percentage, a speed and a time left.
        filled.Within(form.ProgressBar1,
                      QStringLiteral("99%  ·  ") +
                          Catalogue(Message::RateAndTimeLeft, {fragmetto::FormatSize(1073731584), "59 min 59 s"}),
                      form.ProgressBar1->width() - 8);
        filled.Within(form.ProgressBar1, QStringLiteral("99%  ·  ") + Catalogue(Message::CheckingChecksum, {}),
                      form.ProgressBar1->width() - 8);
        problems << filled.Problems();
        Save(&form, name + QStringLiteral("-join"));
        form.PageControl1->setCurrentIndex(0);
        Save(&form, name + QStringLiteral("-split"));

        // A run: its button reads "Przerwij" (stop).
        window.platform.freeSpace = std::numeric_limits<std::int64_t>::max();
        const QString small = window.Write(QStringLiteral("small.bin"), guitest::Bytes(100000));
        window.ChooseSource(small);
        window.gate.Close();
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QVERIFY(window.gate.WaitForArrival());
        Fit running(name + QStringLiteral(" main window, during a split"));
        running.CheckAll(&form);
        problems << running.Problems();
        Save(&form, name + QStringLiteral("-running"));
        window.gate.Open();
        QVERIFY(window.WaitForIdle());

        {
            TForm2 settings(window.platform, &form);
            settings.show();
            QVERIFY(QTest::qWaitForWindowExposed(&settings));
            Fit fit(name + QStringLiteral(" settings window"));
            fit.CheckAll(&settings);
            problems << fit.Problems();
            Save(&settings, name + QStringLiteral("-settings"));
        }
        {
            TForm3 about(window.platform, &form);
            about.show();
            QVERIFY(QTest::qWaitForWindowExposed(&about));
            Fit fit(name + QStringLiteral(" about window"));
            fit.CheckAll(&about);
            problems << fit.Problems();
            Save(&about, name + QStringLiteral("-about"));
        }

        // Boxes with the catalogue's texts, to be read.
        const std::string folder = NativePath(window.dir.path()) + "/";
        SaveBox(
            &form, QMessageBox::Warning, QCoreApplication::translate("TForm1", "Brak miejsca dla plików"),
            Catalogue(Message::FreeSpaceForSplit, {fragmetto::FormatSize(1000000), fragmetto::FormatSize(5000000000)}),
            name + QStringLiteral("-box-free-space"));
        SaveBox(&form, QMessageBox::Critical, QCoreApplication::translate("TForm1", "Błąd"),
                Catalogue(Message::PartTooLargeForFolder, {fragmetto::FormatSize(5000000000), "5000000000", folder,
                                                           "vfat", fragmetto::FormatSize(4294967295), "4294967295"}),
                name + QStringLiteral("-box-too-large"));
        SaveBox(&form, QMessageBox::Information, QCoreApplication::translate("TForm1", "Informacja"),
                Catalogue(Message::SplitDone, {}) + QStringLiteral("\n") +
                    Catalogue(Message::RemovedOldParts, {folder + "film.avi.005", folder + "film.avi.009"}),
                name + QStringLiteral("-box-done"));

        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
    }
};

FRAGMETTO_GUI_TEST_MAIN(TextFitTest)
#include "tst_textfit.moc"
