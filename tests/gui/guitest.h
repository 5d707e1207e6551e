// Shared pieces of the window tests: the test entry with the program's application object, and
// small helpers for files, for holding a run and for waiting on modal windows.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <fragmetto/bytesize.h>

#include "exceptiondisplay.h"
#include "language.h"
#include "randombytes.h"

// Runs the test class inside the program's own application object, so that exceptions that
// escape handlers reach the exception display as they do in the program.
#define FRAGMETTO_GUI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv)                                                                  \
    {                                                                                                \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
        FragmettoApplication application(argc, argv);                                                \
        TestClass test;                                                                              \
        return QTest::qExec(&test, argc, argv);                                                      \
    }

namespace guitest {

// The core's messages, the windows' texts and Qt's in `language`, as the program sets them at
// start-up for a user who asked for it.
inline void UseLanguage(fragmetto::Language language)
{
    fragmetto::SetLanguage(language);
    InstallTranslations(language, true);
}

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

// Bytes that look random and are the same in every run; another seed, other bytes.
inline QByteArray Bytes(qsizetype size, quint32 seed = 1)
{
    return QByteArray::fromStdString(RandomBytes(static_cast<std::size_t>(size), seed));
}

// Serves the event loop until the window's run has ended (its worker done and the window idle
// again); false when it has not ended within `timeoutMs`.
template <typename Form>
bool WaitForIdle(const Form& form, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (form.IsRunning() && clock.elapsed() < timeoutMs) QTest::qWait(2);
    return !form.IsRunning();
}

// The names in `folder`, hidden ones included: a run that fails or stops leaves no temporary.
inline QStringList Names(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Holds a run's worker at its next chunk once closed, until opened again, so that a test sees the
// window in the middle of a run. Its Hook() is the window's call after every chunk.
class Gate {
public:
    ~Gate() { Open(); }
    std::function<void()> Hook()
    {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (open_) return;
            if (pass_ > 0) {
                --pass_;
                return;
            }
            arrived_ = true;
            changed_.notify_all();
            const int round = round_;
            changed_.wait(lock, [this, round] { return open_ || round_ != round; });
        };
    }
    // The next chunk a worker finishes holds it here; with `pass`, the chunk after that many more.
    void Close(int pass = 0)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
        arrived_ = false;
        pass_ = pass;
    }
    // Lets the worker held at the closed gate go on and holds it again `pass` chunks later.
    void Pass(int pass)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        arrived_ = false;
        pass_ = pass;
        ++round_;
        changed_.notify_all();
    }
    // Waits until the worker stands at the gate.
    bool WaitForArrival(int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return arrived_; });
    }
    void Open()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = true;
    int pass_ = 0;   // chunks let through before the next hold
    int round_ = 0;  // a new round lets a held worker go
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
