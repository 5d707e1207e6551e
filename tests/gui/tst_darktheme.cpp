// Under a dark desktop theme the windows keep the design's light look: the program's own palette
// replaces the theme's before the first window exists, so every field and label shows dark text
// on its designed background. Judged on the rendered pixels.
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cmath>
#include <map>

#include "mainwindowfixture.h"
#include "palette.h"
#include "widgets.h"

namespace {

// A dark theme, as a desktop gives it: light text on dark backgrounds.
QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(50, 50, 50));
    dark.setColor(QPalette::Text, QColor(250, 250, 250));
    dark.setColor(QPalette::Button, QColor(55, 55, 55));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    dark.setColor(QPalette::Highlight, QColor(60, 120, 200));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(20, 20, 20));
    dark.setColor(QPalette::ToolTipText, Qt::white);
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    return dark;
}

// WCAG's relative luminance and contrast ratio (1 for equal colours, 21 for black on white).
double Luminance(QColor colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a piece of the window shows: its background (the most common colour) and its text (the
// pixel that stands out most from the background), and how many pixels differ from it.
struct Shown {
    QColor background;
    QColor text;
    int marked = 0;
    double contrast() const { return Contrast(background, text); }
};

Shown Look(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    Shown shown;
    int most = 0;
    for (const auto& [rgb, count] : counts)
        if (count > most) {
            most = count;
            shown.background = QColor::fromRgb(rgb);
        }
    shown.text = shown.background;
    for (const auto& [rgb, count] : counts) {
        if (QColor::fromRgb(rgb) == shown.background) continue;
        shown.marked += count;
        if (Contrast(shown.background, QColor::fromRgb(rgb)) > shown.contrast()) shown.text = QColor::fromRgb(rgb);
    }
    return shown;
}

QString Describe(const QString& what, const Shown& shown)
{
    return QStringLiteral("%1: text %2 on %3, contrast %4, %5 text pixels")
        .arg(what, shown.text.name(), shown.background.name())
        .arg(shown.contrast(), 0, 'f', 2)
        .arg(shown.marked);
}

}  // namespace

class DarkThemeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> window_;
    QImage splitting_;
    QImage joining_;

    // The window as the user sees it, saved beside the test for a look.
    QImage Screenshot(int tab, const QString& name)
    {
        window_->form.PageControl1->setCurrentIndex(tab);
        QApplication::processEvents();
        const QImage image = window_->form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.save(QDir::current().filePath(name));
        return image;
    }

    QRect InWindow(const QWidget* widget, const QRect& rect) const
    {
        return QRect(widget->mapTo(&window_->form, rect.topLeft()), rect.size());
    }

    QRect TextArea(const QLineEdit* edit) const
    {
        // Inside the frame: the field's background and its text only.
        return InWindow(edit, edit->rect().adjusted(3, 3, -3, -3));
    }

private slots:
    void initTestCase()
    {
        // The desktop's dark theme comes first: the application palette and the theme's own
        // palette for line edits; then the program starts as it always does.
        QApplication::setPalette(DarkPalette());
        QApplication::setPalette(DarkPalette(), "QLineEdit");
        QApplication::setPalette(DarkPalette(), "QAbstractItemView");
        UseDesignPalette();

        window_ = std::make_unique<MainWindowFixture>();
        QVERIFY(QTest::qWaitForWindowExposed(&window_->form));

        // A file to split, planned by the size of a part; a series of three to join, one selected.
        const QString source = guitest::WriteFile(window_->Path(QStringLiteral("wakacje.mp4")), guitest::Bytes(300000));
        window_->platform.openAnswers.push_back({source});
        QTest::mouseClick(window_->form.BitBtn1, Qt::LeftButton);
        QTest::mouseClick(window_->form.RadioButton2, Qt::LeftButton);
        QVERIFY(window_->form.Edit5->isEnabled());
        QStringList parts;
        for (const char* name : {"wakacje.mp4.001", "wakacje.mp4.002", "wakacje.mp4.003"})
            parts << guitest::WriteFile(window_->Path(QLatin1String(name)), guitest::Bytes(1000));
        window_->platform.openAnswers.push_back(parts);
        window_->form.PageControl1->setCurrentIndex(1);
        QTest::mouseClick(window_->form.BitBtn9, Qt::LeftButton);
        QCOMPARE(window_->form.ListBox1->count(), 3);
        window_->form.ListBox1->item(1)->setSelected(true);

        splitting_ = Screenshot(0, QStringLiteral("dark-theme-splitting.png"));
        joining_ = Screenshot(1, QStringLiteral("dark-theme-joining.png"));
    }
    void cleanupTestCase() { window_.reset(); }

    void fieldsAndLabelsShowReadableText_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("least");       // the contrast the text must have at least
        QTest::addColumn<QColor>("background");  // the designed one; the style's shade of the tab where none
        // WCAG's 4.5 for text; 3 for the text of a disabled control.
        QTest::newRow("file name (Edit1)") << 0 << "Edit1" << 4.5 << QColor(201, 250, 225);
        QTest::newRow("part size (Edit5)") << 0 << "Edit5" << 4.5 << QColor(201, 250, 225);
        QTest::newRow("disabled count (Edit4)") << 0 << "Edit4" << 3.0 << QColor(201, 250, 225);
        QTest::newRow("output folder (Edit2)") << 0 << "Edit2" << 4.5 << QColor(217, 242, 255);
        QTest::newRow("size line (Label2)") << 0 << "Label2" << 4.5 << QColor();
        QTest::newRow("count in blue (Label4)") << 0 << "Label4" << 4.5 << QColor();
        QTest::newRow("part size in red (Label6)") << 0 << "Label6" << 3.0 << QColor();
        QTest::newRow("join output name (Edit3)") << 1 << "Edit3" << 4.5 << QColor(217, 242, 255);
        QTest::newRow("join summary (Label10)") << 1 << "Label10" << 4.5 << QColor();
    }
    void fieldsAndLabelsShowReadableText()
    {
        QFETCH(int, tab);
        QFETCH(QString, control);
        QFETCH(double, least);
        QFETCH(QColor, background);
        auto* widget = window_->form.findChild<QWidget*>(control);
        QVERIFY(widget);
        const auto* edit = qobject_cast<const QLineEdit*>(widget);
        const QRect area = edit ? TextArea(edit) : InWindow(widget, widget->rect());
        const Shown shown = Look(tab == 0 ? splitting_ : joining_, area);
        const QString description = Describe(control, shown);
        QVERIFY2(shown.marked > 10, qPrintable(description + QStringLiteral(": no text")));
        if (background.isValid())
            QCOMPARE(shown.background, background);
        else
            QVERIFY2(Luminance(shown.background) > 0.8, qPrintable(description + QStringLiteral(": a dark tab")));
        QVERIFY2(shown.contrast() >= least, qPrintable(description));
    }

    void joinListRowsShowReadableText_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QColor>("background");
        QTest::newRow("first row") << 0 << QColor(208, 255, 232);
        QTest::newRow("second row, selected") << 1 << QColor(248, 248, 248);
        QTest::newRow("third row") << 2 << QColor(208, 255, 232);
    }
    void joinListRowsShowReadableText()
    {
        QFETCH(int, row);
        QFETCH(QColor, background);
        QWidget* viewport = window_->form.ListBox1->viewport();
        const QRect rowRect =
            window_->form.ListBox1->visualItemRect(window_->form.ListBox1->item(row)).intersected(viewport->rect());
        // Inside the row, away from the focus frame the current row may carry.
        const Shown shown = Look(joining_, InWindow(viewport, rowRect.adjusted(2, 2, -2, -2)));
        const QString description = Describe(QStringLiteral("row %1").arg(row), shown);
        QVERIFY2(shown.marked > 10, qPrintable(description + QStringLiteral(": no text")));
        QCOMPARE(shown.background, background);
        QVERIFY2(shown.contrast() >= 4.5, qPrintable(description));
        // The list's empty area below the rows keeps the list's colour.
        const QRect below(0, rowRect.bottom() + 17 * (3 - row) + 4, viewport->width() - 4, 8);
        QCOMPARE(Look(joining_, InWindow(viewport, below)).background, QColor(201, 250, 225));
    }

    void everyDesignedBackgroundHasDarkText_data()
    {
        QTest::addColumn<QPalette::ColorRole>("background");
        QTest::addColumn<QPalette::ColorRole>("text");
        QTest::newRow("window") << QPalette::Window << QPalette::WindowText;
        QTest::newRow("field") << QPalette::Base << QPalette::Text;
        QTest::newRow("button") << QPalette::Button << QPalette::ButtonText;
        QTest::newRow("tool tip") << QPalette::ToolTipBase << QPalette::ToolTipText;
        QTest::newRow("selection") << QPalette::Highlight << QPalette::HighlightedText;
    }
    void everyDesignedBackgroundHasDarkText()
    {
        QFETCH(QPalette::ColorRole, background);
        QFETCH(QPalette::ColorRole, text);
        // What the program's widgets get, the themed kinds included.
        for (const QWidget* widget :
             std::initializer_list<const QWidget*>{&window_->form, window_->form.Edit1, window_->form.ListBox1,
                                                   window_->form.BitBtn1, window_->form.Label2}) {
            const QPalette palette = widget->palette();
            const double contrast =
                Contrast(palette.color(QPalette::Active, background), palette.color(QPalette::Active, text));
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(widget->objectName()).arg(contrast)));
        }
    }
};

FRAGMETTO_GUI_TEST_MAIN(DarkThemeTest)
#include "tst_darktheme.moc"
