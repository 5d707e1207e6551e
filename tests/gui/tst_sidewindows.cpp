// The settings window and the about window.
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "aboutformex.h"
#include "fragmetto___.h"
#include "mainwindowfixture.h"
#include "programinfo.h"
#include "widgets.h"

namespace {

// Sends the enter or leave event straight to the widget, leaving the real cursor where it is.
// Delivery by sendEvent is synchronous, so a caller can check the widget's new look on the very
// next line without spinning the event loop.
void Hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), widget->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

}  // namespace

// QtTest calls init before and cleanup after each test function and each data row, so no test sees
// the platform calls recorded by another. The side windows are locals of the test functions with
// the main window as parent: they are destroyed on return, before cleanup frees that parent.
class SideWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> window_;

private slots:
    void init()
    {
        window_ = std::make_unique<MainWindowFixture>();
        // Clicks and frame positions need a window that is really on screen. When this check
        // fails, QtTest skips the test function that would have followed.
        QVERIFY(QTest::qWaitForWindowExposed(&window_->form));
    }
    void cleanup() { window_.reset(); }

    // The window is only constructed, never shown, so everything checked here, modality included,
    // has to be set by the constructor.
    void settingsLayout()
    {
        TForm2 settings(window_->platform, &window_->form);
        QCOMPARE(settings.windowTitle(), QStringLiteral("Ustawienia programu"));
        QCOMPARE(settings.size(), QSize(281, 88));
        // Equal minimum and maximum sizes are what makes the window impossible to resize.
        QCOMPARE(settings.minimumSize(), settings.maximumSize());
        QCOMPARE(settings.font().family(), QStringLiteral("Tahoma"));
        // The size must be set in pixels: QFont reports -1 here for a font sized in points.
        QCOMPARE(settings.font().pixelSize(), 11);
        QVERIFY(!settings.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!settings.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(settings.BitBtn1->text(), QStringLiteral("Przypisz do programu pliki *.001"));
        QCOMPARE(settings.BitBtn1->geometry(), QRect(8, 8, 257, 25));
        QVERIFY(!settings.BitBtn1->icon().isNull());
        QCOMPARE(settings.Button1->text(), QStringLiteral("Sprawdź na stronie nową wersję"));
        QCOMPARE(settings.Button1->geometry(), QRect(8, 47, 257, 25));
        QVERIFY(settings.isModal());
    }

    void settingsCommands()
    {
        TForm2 settings(window_->platform, &window_->form);
        settings.show();
        // The association is written off the window's thread, the button busy until it is.
        QTest::mouseClick(settings.BitBtn1, Qt::LeftButton);
        // The second click has to wait for this. A disabled button ignores clicks, so an early one
        // would be lost and the list below would hold one path instead of two.
        QTRY_VERIFY(settings.BitBtn1->isEnabled());
        QTest::mouseClick(settings.BitBtn1, Qt::LeftButton);
        QTRY_VERIFY(settings.BitBtn1->isEnabled());
        // The path handed to the platform is that of the running executable, which in this run is
        // the test program itself, once per click.
        QCOMPARE(window_->platform.associations, (std::vector<QString>(2, QCoreApplication::applicationFilePath())));
        QTest::mouseClick(settings.Button1, Qt::LeftButton);
        QCOMPARE(window_->platform.urls, std::vector<QString>{ProgramInfo::kHomePage});
        QVERIFY(window_->platform.boxes.empty());
        QVERIFY(settings.isVisible());  // neither command closes the window
    }

    // The hook throws in place of a successful write. The error has to come back to the window as
    // a message box with a full stop added to its text, and the button has to be usable again
    // afterwards.
    void aFailedAssociationReachesTheExceptionDisplay()
    {
        TForm2 settings(window_->platform, &window_->form);
        settings.show();
        window_->platform.associationFailure = [] {
            throw std::runtime_error("Nie można utworzyć pliku \"/x\". Brak dostępu");
        };
        QTest::mouseClick(settings.BitBtn1, Qt::LeftButton);
        QTRY_VERIFY(settings.BitBtn1->isEnabled());
        // Compared without further waiting, so the box must already be recorded by the time the
        // button is seen enabled.
        QCOMPARE(window_->platform.BoxTexts(),
                 QStringList{QStringLiteral("Nie można utworzyć pliku \"/x\". Brak dostępu.")});
        // A mismatch above returns from the test, so the first box is read only after its text was
        // found.
        QCOMPARE(window_->platform.boxes[0].caption, QStringLiteral("Fragmetto"));
        QVERIFY(settings.isVisible());
    }

    // The association is written while the window goes on (its thread never waits for
    // update-mime-database): the button is busy meanwhile, and Escape closes the window once the
    // writing has ended.
    void theAssociationIsWrittenOffTheWindowsThread()
    {
        // Both flags are shared with the writing thread, hence atomic. They are declared before
        // the window so that they outlive it, while the guard further down is declared after it
        // and therefore runs first: its deleter frees nothing and only raises the flag.
        std::atomic<bool> release{false};
        std::atomic<bool> writing{false};
        TForm2 settings(window_->platform, &window_->form);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        // This hook throws nothing. It holds the write open until released and then lets it
        // succeed.
        window_->platform.associationFailure = [&] {
            writing = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        // However the test ends, the writing ends before the window goes.
        const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> releaseAtEnd(
            &release, [](std::atomic<bool>* flag) { *flag = true; });
        // Were the write done on this thread, the click would never return, because the flag that
        // ends the loop is raised only further down.
        QTest::mouseClick(settings.BitBtn1, Qt::LeftButton);
        QTRY_VERIFY(writing.load());
        QVERIFY(!settings.BitBtn1->isEnabled());
        QCOMPARE(settings.cursor().shape(), Qt::WaitCursor);
        QTest::mouseClick(settings.BitBtn1, Qt::LeftButton);  // a busy button takes no click
        // The key press is not dropped: the window stays for now, and after the release it closes
        // without a second Escape.
        QTest::keyClick(&settings, Qt::Key_Escape);
        QVERIFY(settings.isVisible());

        release = true;
        QTRY_VERIFY(!settings.isVisible());
        QVERIFY(settings.BitBtn1->isEnabled());
        QCOMPARE(settings.cursor().shape(), Qt::ArrowCursor);
        // One entry proves that the click made during the writing was not queued for later either.
        QCOMPARE(window_->platform.associations.size(), std::size_t(1));
        QVERIFY(window_->platform.boxes.empty());
    }

    // Each window is reached from a picture on either tab, which gives four rows. The column names
    // and types must match the QFETCH lines of the test.
    void sideWindowsOpenCentredFromEitherTabAndCloseForGood_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<QSize>("size");
        QTest::newRow("cog on the splitting tab") << "Image4"
                                                  << "TForm2" << QSize(281, 88);
        QTest::newRow("cog on the joining tab") << "Image5"
                                                << "TForm2" << QSize(281, 88);
        QTest::newRow("bubble on the splitting tab") << "Image1"
                                                     << "TForm3" << QSize(350, 224);
        QTest::newRow("bubble on the joining tab") << "Image2"
                                                   << "TForm3" << QSize(350, 224);
    }
    void sideWindowsOpenCentredFromEitherTabAndCloseForGood()
    {
        QFETCH(QString, image);
        QFETCH(QString, windowClass);
        QFETCH(QSize, size);
        auto* picture = window_->form.findChild<TImage*>(image);
        QVERIFY(picture);
        // The picture's parent is taken as its tab page, which must be in front for the picture to
        // be visible and clickable.
        window_->form.PageControl1->setCurrentWidget(picture->parentWidget());
        QString opened;
        QPoint position;
        QSize shownSize;
        QSize outerSize;
        bool modal = false;
        // Arranged before the click, since the click opens a modal window and gets control back
        // only once that is closed. The values are copied out because the window no longer exists
        // when they are compared.
        guitest::CloseModalSoon([&](QWidget* window) {
            opened = QLatin1String(window->metaObject()->className());
            position = window->pos();
            shownSize = window->size();
            outerSize = window->frameGeometry().size();
            modal = window->isModal();
        });
        QTest::mouseClick(picture, Qt::LeftButton);
        QCOMPARE(opened, windowClass);
        QVERIFY(modal);
        QCOMPARE(shownSize, size);
        const QRect owner = window_->form.frameGeometry();
        // Centring uses outer sizes, frame included, with integer division. For example, an owner
        // at left 100 and 800 wide with a window 281 wide gives 100 + 519 / 2 = 359.
        QCOMPARE(position, QPoint(owner.left() + (owner.width() - outerSize.width()) / 2,
                                  owner.top() + (owner.height() - outerSize.height()) / 2));
        // Destroyed as soon as it closed.
        QCOMPARE(window_->form.findChildren<QDialog*>().size(), 0);
    }

    void aWindowNearTheDesktopEdgeStaysOnTheDesktop()
    {
        window_->form.move(window_->form.screen()->geometry().topLeft());
        TForm3 about(window_->platform, &window_->form);
        about.show();
        // Centring would put its left edge 14 pixels off the desktop: it is raised to the edge.
        const QRect desktop = window_->form.screen()->virtualGeometry();
        // With an owner 322 wide at left 0, centring gives (322 - 350) / 2 = -14, which is
        // replaced by 0.
        QCOMPARE(about.x(), desktop.left());
        // The vertical position stays plainly centred. The window has no frame, so its own height
        // of 224 is also its outer height.
        QCOMPARE(about.y(), window_->form.frameGeometry().top() + (window_->form.frameGeometry().height() - 224) / 2);
    }

    void aboutLayout()
    {
        TForm3 about(window_->platform, &window_->form);
        QVERIFY(about.windowFlags().testFlag(Qt::FramelessWindowHint));
        // Opacity is a fraction in Qt. Scaled to a byte and rounded, about 0.745 gives 190.
        QCOMPARE(qRound(about.windowOpacity() * 255), 190);
        QCOMPARE(about.size(), QSize(350, 224));
        QCOMPARE(about.Panel1->geometry(), QRect(0, 0, 350, 224));
        QCOMPARE(about.palette().color(QPalette::Window), QColor(0, 128, 64));
        QCOMPARE(about.Label1->text(), QStringLiteral("Fragmetto v1.2.3"));
        QCOMPARE(about.Label1->font().pixelSize(), 19);
        QVERIFY(about.Label1->font().bold());
        QCOMPARE(about.Label2->text(), QStringLiteral("Autor programu :"));
        QCOMPARE(about.Label7->text(), QStringLiteral("Opis programu :"));
        QCOMPARE(about.Label4->text(), ProgramInfo::kAuthorMail);
        QCOMPARE(about.Label5->text(), ProgramInfo::kHomePage);
        // Listed from top to bottom, in step with the tops below, which is why Label7 comes before
        // Label5.
        const QList<QLabel*> labels{about.Label1, about.Label2, about.Label3, about.Label4,
                                    about.Label7, about.Label5, about.Label6};
        const QList<int> tops{8, 72, 96, 116, 144, 166, 200};
        // Centring allows one pixel of error, as an odd width cannot be centred exactly: a label
        // 101 wide at x = 125 has its middle at 175.5 and passes. Only the two links are yellow.
        for (int i = 0; i < labels.size(); ++i) {
            QLabel* label = labels[i];
            QCOMPARE(label->font().family(), QStringLiteral("Verdana"));
            QCOMPARE(label->y(), tops[i]);
            // Every text is centred on the middle line x = 175.
            QVERIFY2(qAbs(label->x() + label->width() / 2.0 - 175) <= 1, qPrintable(label->objectName()));
            const QColor colour = label->palette().color(QPalette::WindowText);
            QCOMPARE(colour, (label == about.Label4 || label == about.Label5) ? QColor(Qt::yellow) : QColor(Qt::white));
        }
        QCOMPARE(about.Label4->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(about.Label5->cursor().shape(), Qt::PointingHandCursor);
    }

    void aClickAnywhereButOnALinkCloses_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("closes");
        QTest::newRow("title") << "Label1" << true;
        QTest::newRow("author caption") << "Label2" << true;
        QTest::newRow("author") << "Label3" << true;
        QTest::newRow("description caption") << "Label7" << true;
        QTest::newRow("legal notice") << "Label6" << true;
        QTest::newRow("green area") << "Panel1" << true;
        QTest::newRow("mail link") << "Label4" << false;
        QTest::newRow("home page link") << "Label5" << false;
    }
    void aClickAnywhereButOnALinkCloses()
    {
        QFETCH(QString, target);
        QFETCH(bool, closes);
        TForm3 about(window_->platform, &window_->form);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        auto* widget = about.findChild<QWidget*>(target);
        QVERIFY(widget);
        // On Panel1 this point lies above the first label, whose top is 8, so it hits the bare
        // green area.
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        QCOMPARE(about.isVisible(), !closes);
        // One column serves both checks: a click that closes opens no address, and a click on a
        // link opens one and leaves the window up.
        QCOMPARE(window_->platform.urls.empty(), closes);
    }

    void linksOpenTheirAddresses()
    {
        TForm3 about(window_->platform, &window_->form);
        about.show();
        QTest::mouseClick(about.Label4, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        QTest::mouseClick(about.Label5, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        // The outer parentheses keep the preprocessor from splitting the macro's arguments at the
        // comma inside the braces.
        QCOMPARE(window_->platform.urls, (std::vector<QString>{QStringLiteral("mailto:") + ProgramInfo::kAuthorMail +
                                                                   QStringLiteral("?subject=temacik"),
                                                               ProgramInfo::kHomePage}));
        // The home page is the settings window's.
        TForm2 settings(window_->platform, &window_->form);
        settings.show();
        QTest::mouseClick(settings.Button1, Qt::LeftButton);
        QCOMPARE(window_->platform.urls.back(), ProgramInfo::kHomePage);
    }

    void aLinkIsUnderlinedWhileTheMouseIsOverIt()
    {
        {
            // The inner scope destroys this window before the next one is built.
            TForm3 about(window_->platform, &window_->form);
            about.show();
            QVERIFY(!about.Label4->font().underline());
            QVERIFY(!about.Label5->font().underline());
            Hover(about.Label4, true);
            QVERIFY(about.Label4->font().underline());
            QVERIFY(!about.Label5->font().underline());
            // Leaving must restore the plain font, and each link reacts only to its own events.
            Hover(about.Label4, false);
            QVERIFY(!about.Label4->font().underline());
            Hover(about.Label5, true);
            QVERIFY(about.Label5->font().underline());
            QVERIFY(!about.Label4->font().underline());
            QVERIFY(!about.Label3->font().underline());
        }
        // A new window starts without underline.
        TForm3 again(window_->platform, &window_->form);
        QVERIFY(!again.Label4->font().underline());
        QVERIFY(!again.Label5->font().underline());
    }
};

// The generated .moc is included afterwards because the Q_OBJECT class is defined in a .cpp; its
// meta-object code is what lets QtTest find the private slots.
FRAGMETTO_GUI_TEST_MAIN(SideWindowsTest)
#include "tst_sidewindows.moc"
