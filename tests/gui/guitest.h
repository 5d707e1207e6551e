// Shared pieces of the window tests: the test entry with the program's application object, and
// small helpers for files and for waiting on modal windows.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <csignal>

#include <fragmetto/bytesize.h>

#include "exceptiondisplay.h"

// Runs the test class inside the program's own application object, so that exceptions that
// escape handlers reach the exception display as they do in the program.
#define FRAGMETTO_GUI_TEST_MAIN(TestClass)                                       \
    int main(int argc, char** argv)                                              \
    {                                                                            \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                      \
            qputenv("QT_QPA_PLATFORM", "offscreen");                             \
        FragmettoApplication application(argc, argv);                            \
        TestClass test;                                                          \
        return QTest::qExec(&test, argc, argv);                                  \
    }

namespace guitest {

inline QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// Deterministic bytes that differ from block to block.
inline QByteArray Bytes(qsizetype size, quint32 seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

// Caps the size of files this process writes while it exists: a write beyond the cap fails with
// "File too large" instead of raising a signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = SIG_DFL;
};

// Closes the active modal window as soon as it appears (for windows shown with exec()).
inline void CloseModalSoon(const std::function<void(QWidget*)>& inspect = {})
{
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        if (inspect) inspect(modal);
        modal->close();
    });
}

}  // namespace guitest
