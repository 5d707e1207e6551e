// The windows without a mouse: Tab follows the order in which the controls are seen on both tabs,
// the pictures come last and open their windows with Space or Enter, and Enter presses the
// focused settings button.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "fragmetto___.h"
#include "mainwindowfixture.h"
#include "programinfo.h"
#include "widgets.h"

namespace {

QString NameOf(const QWidget* widget)
{
    return widget == nullptr ? QStringLiteral("(none)") : widget->objectName();
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> window_;

    // The names of the controls the focus visits from `start` on, Tab after Tab (Shift+Tab when
    // `backwards`), until it comes back.
    QStringList FocusRound(QWidget* start, bool backwards)
    {
        start->setFocus(Qt::TabFocusReason);
        QStringList visited{NameOf(QApplication::focusWidget())};
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            if (QApplication::focusWidget() == start) break;
            visited << NameOf(QApplication::focusWidget());
        }
        return visited;
    }

private slots:
    void init()
    {
        window_ = std::make_unique<MainWindowFixture>();
        window_->form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window_->form));
    }
    void cleanup() { window_.reset(); }

    void tabFollowsTheDesignedOrder_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("bySize");
        QTest::addColumn<QStringList>("order");
        const QString tabs = QStringLiteral("qt_tabwidget_tabbar");
        // Of the two mode buttons the checked one is a stop, as on the system the windows come from;
        // the arrow keys move between them.
        QTest::newRow("splitting by count: the count box, not the size")
            << 0 << false
            << QStringList{"BitBtn1", "RadioButton1", "Edit4", "Edit2", "BitBtn2", "BitBtn3", "Image4", "Image1", tabs};
        QTest::newRow("splitting by size: the size and its unit, not the count")
            << 0 << true << QStringList{"BitBtn1", "RadioButton2", "Edit5",  "ComboBox1", "Edit2",
                                        "BitBtn2", "BitBtn3",      "Image4", "Image1",    tabs};
        // As the controls are seen, top to bottom and left to right: the list, the buttons beside
        // it from the top, the output name's button, the join button, the pictures.
        QTest::newRow("joining") << 1 << false
                                 << QStringList{"ListBox1", "BitBtn9", "BitBtn10", "BitBtn7", "BitBtn8", "BitBtn11",
                                                "BitBtn12", "BitBtn5", "BitBtn6",  "Image5",  "Image2",  tabs};
    }
    void tabFollowsTheDesignedOrder()
    {
        QFETCH(int, tab);
        QFETCH(bool, bySize);
        QFETCH(QStringList, order);
        // Every control enabled that can be: a file chosen, files listed.
        const QString file = guitest::WriteFile(window_->Path(QStringLiteral("plik.bin")), guitest::Bytes(5000));
        window_->platform.openAnswers.push_back({file});
        QTest::mouseClick(window_->form.BitBtn1, Qt::LeftButton);
        if (bySize) QTest::mouseClick(window_->form.RadioButton2, Qt::LeftButton);
        window_->platform.openAnswers.push_back({file, file});
        QTest::mouseClick(window_->form.BitBtn9, Qt::LeftButton);
        QCOMPARE(window_->form.ListBox1->count(), 2);
        window_->form.PageControl1->setCurrentIndex(tab);

        QWidget* first = window_->form.findChild<QWidget*>(order.first());
        QCOMPARE(FocusRound(first, false), order);
        // The order in which the controls are seen: top to bottom, then left to right.
        QWidget* sheet = window_->form.PageControl1->widget(tab);
        std::pair<int, int> previous{-1, -1};
        for (const QString& name : order.mid(0, order.size() - 1)) {
            const QPoint at = window_->form.findChild<QWidget*>(name)->mapTo(sheet, QPoint(0, 0));
            QVERIFY2(std::pair(at.y(), at.x()) > previous, qPrintable(name));
            previous = {at.y(), at.x()};
        }
        QStringList backwards = order.mid(1);
        std::reverse(backwards.begin(), backwards.end());
        backwards.prepend(order.first());
        QCOMPARE(FocusRound(first, true), backwards);
    }

    void picturesOpenTheirWindowsWithSpaceOrEnter_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("windowClass");
        for (const auto& [key, keyName] :
             {std::pair{int(Qt::Key_Space), "Space"}, std::pair{int(Qt::Key_Return), "Enter"}}) {
            QTest::addRow("cog on the splitting tab, %s", keyName) << "Image4" << key << "TForm2";
            QTest::addRow("bubble on the splitting tab, %s", keyName) << "Image1" << key << "TForm3";
            QTest::addRow("cog on the joining tab, %s", keyName) << "Image5" << key << "TForm2";
            QTest::addRow("bubble on the joining tab, %s", keyName) << "Image2" << key << "TForm3";
        }
    }
    void picturesOpenTheirWindowsWithSpaceOrEnter()
    {
        QFETCH(QString, image);
        QFETCH(int, key);
        QFETCH(QString, windowClass);
        auto* picture = window_->form.findChild<TImage*>(image);
        QVERIFY(picture);
        window_->form.PageControl1->setCurrentWidget(picture->parentWidget());
        picture->setFocus(Qt::TabFocusReason);
        QVERIFY(picture->hasFocus());
        QString opened;
        guitest::CloseModalSoon([&](QWidget* window) { opened = QLatin1String(window->metaObject()->className()); });
        QTest::keyClick(picture, Qt::Key(key));
        QCOMPARE(opened, windowClass);
        // Other keys do nothing.
        guitest::CloseModalSoon([&](QWidget* window) { opened = QLatin1String(window->metaObject()->className()); });
        opened.clear();
        QTest::keyClick(picture, Qt::Key_A);
        QTest::keyClick(picture, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(opened.isEmpty());
    }

    void aPictureReachedWithTabShowsTheFocus()
    {
        const QImage unfocused = window_->form.Image1->grab().toImage();
        window_->form.Image4->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window_->form.Image4, Qt::Key_Tab);
        QVERIFY(window_->form.Image1->hasFocus());
        QVERIFY(window_->form.Image1->grab().toImage() != unfocused);
        QTest::keyClick(window_->form.Image1, Qt::Key_Tab);
        QVERIFY(!window_->form.Image1->hasFocus());
        QCOMPARE(window_->form.Image1->grab().toImage(), unfocused);
    }

    void theCountBoxPlansFromTheKeyboard()
    {
        const QString file = guitest::WriteFile(window_->Path(QStringLiteral("plik.bin")), guitest::Bytes(1000));
        window_->platform.openAnswers.push_back({file});
        QTest::keyClick(window_->form.BitBtn1, Qt::Key_Space);
        QCOMPARE(window_->form.Edit1->text(), QStringLiteral("plik.bin"));
        // Tab from the chosen button: the mode buttons, then the count box with its number selected.
        QTest::keyClick(window_->form.BitBtn1, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(NameOf(QApplication::focusWidget()), QStringLiteral("Edit4"));
        QTest::keyClicks(window_->form.Edit4, QStringLiteral("3"));
        QTest::keyClick(window_->form.Edit4, Qt::Key_Up);
        QCOMPARE(window_->form.Edit4->text(), QStringLiteral("4"));
        QCOMPARE(window_->PartSizeShown(), 250);
    }

    void enterPressesTheFocusedSettingsButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("associations");
        QTest::addColumn<int>("urls");
        QTest::newRow("association, Enter") << "BitBtn1" << int(Qt::Key_Return) << 1 << 0;
        QTest::newRow("association, keypad Enter") << "BitBtn1" << int(Qt::Key_Enter) << 1 << 0;
        QTest::newRow("association, Space") << "BitBtn1" << int(Qt::Key_Space) << 1 << 0;
        QTest::newRow("home page, Enter") << "Button1" << int(Qt::Key_Return) << 0 << 1;
        QTest::newRow("home page, Space") << "Button1" << int(Qt::Key_Space) << 0 << 1;
    }
    void enterPressesTheFocusedSettingsButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, associations);
        QFETCH(int, urls);
        TForm2 settings(window_->platform, &window_->form);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        auto* pressed = settings.findChild<QPushButton*>(button);
        pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(settings.BitBtn1->isEnabled());  // the association is written off the window's thread
        QCOMPARE(int(window_->platform.associations.size()), associations);
        QCOMPARE(int(window_->platform.urls.size()), urls);
        QVERIFY(settings.isVisible());  // neither command closes the window
    }
};

FRAGMETTO_GUI_TEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
