// The main window's frame: identity, size, tabs, pictures, the progress bar, centring.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include "mainwindowfixture.h"
#include "widgets.h"

// Checks the main window at rest: each test builds its own MainWindowFixture, reads the widgets of
// its form and starts no run, so no test depends on another or on their order. Positions and texts
// are compared with literal values, so a deliberate layout or wording change must be repeated
// here. Pictures are compared with one another as pixels instead, which lets the artwork change as
// long as the widgets that share a picture still agree.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsIdleOnTheSplittingTab()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(form.windowTitle(), QStringLiteral("Fragmetto v1.2.3"));
        QCOMPARE(form.size(), QSize(322, 385));
        QCOMPARE(form.minimumSize(), form.maximumSize());  // not resizable
        QCOMPARE(form.PageControl1->geometry(), QRect(0, 0, 322, 385));
        QCOMPARE(form.PageControl1->count(), 2);
        QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("Dzielenie plików"));
        QCOMPARE(form.PageControl1->tabText(1), QStringLiteral("Łączenie plików"));
        QCOMPARE(form.PageControl1->currentIndex(), 0);
        QVERIFY(form.PageControl1->isEnabled());
        QVERIFY(!form.ProgressBar1->isVisible());
        // The bar's top is at 385, exactly the window's idle height, so it lies wholly below the
        // visible area; showing it takes a window 385 + 17 = 402 pixels high.
        QCOMPARE(form.ProgressBar1->geometry(), QRect(0, 385, 322, 17));
        QCOMPARE(window.FileSizeShown(), 0);
        QCOMPARE(form.font().family(), QStringLiteral("Arial"));
        QCOMPARE(form.font().pixelSize(), 11);
        QVERIFY(form.acceptDrops());
        QVERIFY(window.platform.boxes.empty());

        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    void opensCentredOnTheDesktop()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The whole screen counts here, not the area left free by panels, and the outer size
        // includes the title bar and borders. On a 1920 by 1080 screen an undecorated 322 by 385
        // window lands at x = 1598 / 2 = 799 and y = 695 / 2 = 347, the half pixel dropped.
        const QRect desktop = form.screen()->geometry();
        const QSize outer = form.frameGeometry().size();
        QVERIFY(outer.width() >= 322 && outer.height() >= 385);
        QCOMPARE(form.pos(), QPoint(desktop.x() + (desktop.width() - outer.width()) / 2,
                                    desktop.y() + (desktop.height() - outer.height()) / 2));
    }

    void sidePicturesAreSharedAcrossTheTabs()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        // Converted to QImage because its comparison looks at the pixels, so equal pictures match
        // even when they are held in separate pixmaps.
        const QImage about = form.Image1->pixmap().toImage();
        const QImage settings = form.Image4->pixmap().toImage();
        QVERIFY(!about.isNull());
        // Without this, the two equalities below would also pass if all four widgets showed one
        // picture.
        QVERIFY(about != settings);
        QCOMPARE(form.Image2->pixmap().toImage(), about);
        QCOMPARE(form.Image5->pixmap().toImage(), settings);
        for (TImage* image : {form.Image1, form.Image2}) {
            QCOMPARE(image->toolTip(), QStringLiteral("o programie"));
            QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
        }
        for (TImage* image : {form.Image4, form.Image5})
            QCOMPARE(image->toolTip(), QStringLiteral("Ustawienia programu"));
        // Geometry is relative to the parent, so pictures on different tab pages can have the same
        // rectangle and stay in place when the tab changes.
        QCOMPARE(form.Image1->geometry(), QRect(273, 312, 32, 32));
        QCOMPARE(form.Image2->geometry(), QRect(273, 312, 32, 32));
        QCOMPARE(form.Image4->geometry(), QRect(232, 312, 32, 32));
        QCOMPARE(form.Image5->geometry(), QRect(232, 312, 32, 32));
        // Transparent pictures: the corner shows what lies behind.
        QCOMPARE(qAlpha(about.pixel(0, about.height() - 1)), 0);
    }

    void buttonsShareTheirGlyphsWithGreyTwins()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        // Both modes are requested at the same size, so a difference between two results comes
        // from the drawing and not from scaling.
        auto glyph = [](QPushButton* button, QIcon::Mode mode) {
            return button->icon().pixmap(QSize(16, 16), mode).toImage();
        };
        const QImage folder = glyph(form.BitBtn1, QIcon::Normal);
        const QImage greyFolder = glyph(form.BitBtn1, QIcon::Disabled);
        const QImage diskette = glyph(form.BitBtn3, QIcon::Normal);
        QVERIFY(!folder.isNull() && !diskette.isNull());
        QVERIFY(folder != greyFolder);
        QVERIFY(folder != diskette);
        for (QPushButton* button : {form.BitBtn2, form.BitBtn5}) {
            QCOMPARE(glyph(button, QIcon::Normal), folder);
            QCOMPARE(glyph(button, QIcon::Disabled), greyFolder);
        }
        QCOMPARE(glyph(form.BitBtn6, QIcon::Normal), diskette);
        QCOMPARE(glyph(form.BitBtn6, QIcon::Disabled), glyph(form.BitBtn3, QIcon::Disabled));
        // Together with the line before, this also proves that the disabled glyph of BitBtn3
        // differs from its normal one.
        QVERIFY(glyph(form.BitBtn6, QIcon::Disabled) != diskette);
    }

    void programIconHasThreeSizes()
    {
        MainWindowFixture window;
        TForm1& form = window.form;
        // Only the presence of the three sizes is required; further sizes in the icon would not
        // fail the test.
        const QList<QSize> sizes = form.windowIcon().availableSizes();
        QVERIFY(sizes.contains(QSize(16, 16)));
        QVERIFY(sizes.contains(QSize(32, 32)));
        QVERIFY(sizes.contains(QSize(48, 48)));
    }
};

FRAGMETTO_GUI_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
