/*
 * Brings exceptions caught by notify or Guarded to one place, ShowException, which extracts the
 * message and shows it through the platform registered beforehand.
 */
#include "exceptiondisplay.h"

#include <QGuiApplication>

#include <fragmetto/messages.h>
#include <fragmetto/version.h>

#include "platform.h"

namespace {
// Borrowed, not owned: it must stay alive while registered. While null, ShowException returns
// without showing a box.
Platform* displayPlatform = nullptr;
}

QString ExceptionText(const QString& message)
{
    return QString::fromStdString(fragmetto::WithFullStop(message.toStdString()));
}

void SetExceptionPlatform(Platform* platform)
{
    displayPlatform = platform;
}

void ShowException(std::exception_ptr error)
{
    QString message;
    try {
        // Rethrowing gives access to the exception's type; `error` must not be null here.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (displayPlatform == nullptr) return;
    displayPlatform->MessageBox(QApplication::activeWindow(), ExceptionText(message),
                                QCoreApplication::applicationName(), Platform::Icon::Error);
}

FragmettoApplication::FragmettoApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Fragmetto"));
    setApplicationVersion(QStringLiteral(FRAGMETTO_VERSION));
    // The desktop finds the program's entry, and with it its name and icon, by this id.
    setDesktopFileName(QStringLiteral(FRAGMETTO_APPLICATION_ID));
}

bool FragmettoApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        // The event counts as not handled, and the exception does not unwind into Qt's event loop.
        return false;
    }
}
