// The exception display and the program entry.
#include <QEvent>
#include <QWidget>

#include <stdexcept>

#include "fakeplatform.h"
#include "guitest.h"
#include "program.h"

namespace {

// Throws from its event handler whatever the test gives it.
class Thrower : public QObject {
public:
    // Must be set before a User event arrives: calling an empty std::function throws
    // std::bad_function_call instead.
    std::function<void()> toThrow;
    bool event(QEvent* event) override
    {
        // When toThrow throws, the base handler is not reached; events of other types go straight
        // to it.
        if (event->type() == QEvent::User) toThrow();
        return QObject::event(event);
    }
};

}  // namespace

// Checks the text rule of ExceptionText directly, then exceptions leaving an event handler, then
// RunProgram with a failing and a working window factory. Each FakePlatform is local to its test
// and records the boxes, so the global pointer is set back to nullptr before the platform goes out
// of scope.
class ExceptionDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void fullStopRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a letter gets a full stop") << QStringLiteral("Brak pliku") << QStringLiteral("Brak pliku.");
        QTest::newRow("a full stop stays single") << QStringLiteral("Koniec.") << QStringLiteral("Koniec.");
        QTest::newRow("empty stays empty") << QString() << QString();
        // The rows turn on the last character's code against the full stop, U+002E: ")" (U+0029)
        // and "," (U+002C) lie below and gain nothing, while "/" (U+002F), "5" (U+0035) and ":"
        // (U+003A) lie above and gain one.
        QTest::newRow("a closing bracket is below the full stop") << QStringLiteral("(tak)") << QStringLiteral("(tak)");
        QTest::newRow("a colon is above the full stop") << QStringLiteral("(-:") << QStringLiteral("(-:.");
        QTest::newRow("a comma is below the full stop") << QStringLiteral("a,") << QStringLiteral("a,");
        QTest::newRow("a slash is above the full stop") << QStringLiteral("/x/") << QStringLiteral("/x/.");
        QTest::newRow("a digit is above the full stop") << QStringLiteral("kod 5") << QStringLiteral("kod 5.");
        QTest::newRow("a Polish letter is above the full stop") << QStringLiteral("błąd") << QStringLiteral("błąd.");
    }
    void fullStopRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ExceptionText(message), shown);
    }

    void exceptionsEscapingHandlersAreShown()
    {
        FakePlatform platform;
        SetExceptionPlatform(&platform);
        Thrower thrower;

        auto deliver = [&thrower](std::function<void()> toThrow) {
            thrower.toThrow = std::move(toThrow);
            QEvent event(QEvent::User);
            // sendEvent runs the handler before it returns, so the event can live on the stack.
            // The exception has to be caught on the way back, or it would leave this lambda and
            // the second delivery would never happen.
            QCoreApplication::sendEvent(&thrower, &event);
        };
        deliver([] { throw std::runtime_error("Nie można utworzyć pliku \"/x\". Brak miejsca"); });
        deliver([] { throw 42; });

        QCOMPARE(platform.boxes.size(), std::size_t(2));
        QCOMPARE(platform.boxes[0].text, QStringLiteral("Nie można utworzyć pliku \"/x\". Brak miejsca."));
        QCOMPARE(platform.boxes[0].caption, QStringLiteral("Fragmetto"));
        QCOMPARE(platform.boxes[0].icon, Platform::Icon::Error);
        QCOMPARE(platform.boxes[1].text, QString());  // not an exception: an empty message
        SetExceptionPlatform(nullptr);
    }

    void creationFailureExitsWithZeroWithoutTheLoop()
    {
        FakePlatform platform;
        bool loopRan = false;
        // A zero timer fires only when events are processed, so loopRan tells whether a loop ran;
        // quit() keeps a loop started by mistake from hanging the test.
        QTimer::singleShot(0, [&] {
            loopRan = true;
            QCoreApplication::quit();
        });
        const int code = RunProgram(*static_cast<FragmettoApplication*>(qApp), platform,
                                    [](Platform&, const std::vector<std::string>&) -> std::unique_ptr<QWidget> {
                                        // The lambda only throws, so without the explicit return
                                        // type it would be deduced as void.
                                        throw std::runtime_error("okno");
                                    },
                                    {"fragmetto"});
        QCOMPARE(code, 0);
        QVERIFY(!loopRan);
        QCOMPARE(platform.BoxTexts(), QStringList{QStringLiteral("okno.")});
        QCOMPARE(platform.boxes[0].caption, QStringLiteral("Fragmetto"));
        // The timer's lambda holds loopRan by reference, so it has to fire while this function is
        // still active.
        QCoreApplication::processEvents();  // let the pending timer go before the next test
        SetExceptionPlatform(nullptr);
    }

    void closingTheMainWindowEndsTheProgramWithZero()
    {
        FakePlatform platform;
        // Only compared with null after the run, never dereferenced, as the window may be gone by
        // then.
        QWidget* shown = nullptr;
        // Queued beforehand because RunProgram does not return until the window is closed.
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Fragmetto v1.2.3")) {
                    shown = widget;
                    widget->close();
                }
        });
        const int code =
            RunProgram(*static_cast<FragmettoApplication*>(qApp), platform, CreateMainWindow, {"fragmetto"});
        QCOMPARE(code, 0);
        QVERIFY(shown != nullptr);
        QVERIFY(platform.boxes.empty());
        SetExceptionPlatform(nullptr);
    }
};

FRAGMETTO_GUI_TEST_MAIN(ExceptionDisplayTest)
#include "tst_exceptiondisplay.moc"
