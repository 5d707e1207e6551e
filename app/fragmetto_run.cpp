// The frame of a split or a join in the main window: the free-space guard, the tabs disabled and
// the bar shown while the run lasts on its worker, its progress, stopping it, and the window idle
// again with the run's outcome said.
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

#include <fragmetto/bytesize.h>
#include <fragmetto/file.h>
#include <fragmetto/partnames.h>
#include <fragmetto/progress.h>

#include "exceptiondisplay.h"
#include "fragmetto_.h"
#include "nativepath.h"
#include "platform.h"
#include "programinfo.h"
#include "runthread.h"

namespace {

// How often the window shows the worker's progress, and how often it works out the speed.
constexpr int kProgressIntervalMs = 40;
constexpr qint64 kRateIntervalMs = 1000;

}  // namespace

void TForm1::PrepareRunFrame()
{
    FProgressTimer.setInterval(kProgressIntervalMs);
    connect(&FProgressTimer, &QTimer::timeout, this, &TForm1::ShowProgress);
    FEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    FEscape->setContext(Qt::WindowShortcut);
    FEscape->setEnabled(false);
    connect(FEscape, &QShortcut::activated, this, &TForm1::StopRun);
}

bool TForm1::CheckFreeSpace(const std::string& target, std::int64_t needed, RunKind kind)
{
    const std::optional<std::string> warning =
        fragmetto::FreeSpaceWarning(FPlatform.FreeSpace(fragmetto::FreeSpaceFolder(target, kind)), needed, kind);
    if (!warning) return true;
    FPlatform.MessageBox(this, Shown(*warning), QStringLiteral("Brak miejsca dla plików"), Platform::Icon::Warning);
    return false;
}

bool TForm1::TabsEnabled() const
{
    return PageControl1->tabBar()->isEnabled();
}

QPushButton* TForm1::RunButton(RunKind kind) const
{
    return kind == RunKind::Split ? BitBtn3 : BitBtn6;
}

// No tab can be switched to and no control on them takes input, but the run's own button, which
// stops the run. The controls that were enabled are noted, so that each gets its state back.
void TForm1::DisableTabs()
{
    FFocusBeforeRun = focusWidget();
    PageControl1->tabBar()->setEnabled(false);
    FDisabledForRun.clear();
    QWidget* keep = RunButton(FRunKind);
    for (QWidget* sheet : {TabSheet1, TabSheet2}) {
        for (QWidget* control : sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control == keep || !control->isEnabledTo(sheet)) continue;
            control->setEnabled(false);
            FDisabledForRun.emplace_back(control);
        }
    }
}

void TForm1::EnableTabs()
{
    for (const QPointer<QWidget>& control : FDisabledForRun)
        if (control) control->setEnabled(true);
    FDisabledForRun.clear();
    PageControl1->tabBar()->setEnabled(true);
    // The keyboard goes on where it was (the run's button, pressed with Space).
    if (FFocusBeforeRun && FFocusBeforeRun->isEnabled() && FFocusBeforeRun->isVisible()) FFocusBeforeRun->setFocus(Qt::OtherFocusReason);
}

// Starts a run on a worker thread: the tabs are disabled, the window grows to show the bar, and
// the run's button reads "Przerwij" until the run ends.
void TForm1::BeginLongOperation(RunKind kind, std::int64_t needed, const QString& doneText,
                                std::function<void(fragmetto::RunObserver&, QString& note)> work)
{
    FRunKind = kind;
    FRunText = doneText;
    // Written by the worker, read here once it has ended.
    FRunNote = std::make_shared<QString>();
    FRun = std::make_unique<TRun>(
        needed, [work = std::move(work), note = FRunNote](fragmetto::RunObserver& observer) { work(observer, *note); },
        FHooks.afterChunk);
    connect(FRun.get(), &TRun::finished, this, &TForm1::FinishRun);
    DisableTabs();
    ProgressBar1->setMaximum(FRun->Max());
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QStringLiteral("0%"));
    ProgressBar1->setTextVisible(true);
    ShowProgressBar();
    RunButton(kind)->setText(QStringLiteral("Przerwij"));
    FEscape->setEnabled(true);
    FRate.clear();
    FLastRateAt = 0;
    FRunClock.start();
    FRun->Start();
    FProgressTimer.start();
}

// Shows what the worker has reached: the bar, its percentage and, once a second, the speed and
// the time left; the window's title carries the percentage for task bars.
void TForm1::ShowProgress()
{
    if (!FRun) return;
    const std::int32_t max = FRun->Max();
    const std::int32_t position = FRun->Position();
    ProgressBar1->setValue(position);
    const int percent = fragmetto::Percent(position, max);
    const qint64 elapsed = FRunClock.elapsed();
    if (elapsed - FLastRateAt >= kRateIntervalMs) {
        FLastRateAt = elapsed;
        const std::string rate = fragmetto::RateText(FRun->BytesDone(), FRun->Needed(), static_cast<double>(elapsed) / 1000.0);
        if (!rate.empty()) FRate = QString::fromStdString(rate);
    }
    const QString text = FRate.isEmpty() ? QStringLiteral("%1%").arg(percent) : QStringLiteral("%1%  ·  %2").arg(percent).arg(FRate);
    if (ProgressBar1->format() != text) ProgressBar1->setFormat(text);
    const QString title = QStringLiteral("%1% — ").arg(percent) + ProgramInfo::kTitle;
    if (windowTitle() != title) setWindowTitle(title);
}

// The worker has ended: the window returns to idle and says how the run ended.
void TForm1::FinishRun()
{
    if (!FRun) return;
    if (FAsking) {
        // Answered once the question on closing is gone.
        FFinishPending = true;
        return;
    }
    FProgressTimer.stop();
    ShowProgress();
    const std::unique_ptr<TRun> run = std::move(FRun);
    const RunKind kind = FRunKind;
    RunButton(kind)->setText(kind == RunKind::Split ? QStringLiteral("Podziel plik") : QStringLiteral("Połącz pliki"));
    FEscape->setEnabled(false);
    setWindowTitle(ProgramInfo::kTitle);
    ProgressBar1->setTextVisible(false);
    const bool active = isActiveWindow();

    if (!run->Error()) {
        const QString text = FRunNote->isEmpty() ? FRunText : FRunText + u'\n' + *FRunNote;
        if (!active) FPlatform.Notify(ProgramInfo::kTitle, text);
        EndLongOperation(text);
    } else if (run->Stopped()) {
        RestoreIdle();
        const QString text = Shown(fragmetto::RunStoppedText(kind));
        if (!active && !FCloseQuietly) FPlatform.Notify(ProgramInfo::kTitle, text);
        if (!FCloseQuietly) FPlatform.MessageBox(this, text, QStringLiteral("Informacja"), Platform::Icon::Information);
    } else {
        RestoreIdle();
        if (!active) {
            QString message;
            try {
                std::rethrow_exception(run->Error());
            } catch (const std::exception& e) {
                message = Shown(e.what());
            } catch (...) {
            }
            FPlatform.Notify(ProgramInfo::kTitle, ExceptionText(message));
        }
        ShowRunError(run->Error());
    }
    if (FCloseRequested) {
        FCloseRequested = false;
        FCloseQuietly = false;
        close();
    }
}

// A refusal (a file that is not a regular file, a file used by another window, a join that does
// not match its checksum file) is the program's own message, with the caption "Błąd"; any other
// failure goes to the exception display.
void TForm1::ShowRunError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const fragmetto::Refusal& refusal) {
        FPlatform.MessageBox(this, Shown(refusal.what()), QStringLiteral("Błąd"), Platform::Icon::Error);
    } catch (...) {
        ShowException(std::current_exception());
    }
}

void TForm1::StopRun()
{
    if (FRun) FRun->RequestStop();
}

// Closing the window during a run: the user chooses to stop it and close ("Tak"), or to let it
// finish and close then.
void TForm1::AskToStopOnClose()
{
    if (FAsking) return;
    FAsking = true;
    const bool stop = FPlatform.Ask(this, Shown(fragmetto::StopQuestion(FRunKind)), QStringLiteral("Fragmetto"));
    FAsking = false;
    FCloseRequested = true;
    if (stop) {
        FCloseQuietly = true;
        if (FRun) FRun->RequestStop();
    }
    if (FFinishPending) {
        // The run ended while the question was shown; finished once this close request is over,
        // so that the window can close then.
        FFinishPending = false;
        QMetaObject::invokeMethod(this, &TForm1::FinishRun, Qt::QueuedConnection);
    }
}

void TForm1::EndLongOperation(const QString& text)
{
    ProgressBar1->setValue(ProgressBar1->maximum());
    HideProgressBar();
    FPlatform.MessageBox(this, text, QStringLiteral("Informacja"), Platform::Icon::Information);
    EnableTabs();
}

// The window grows by the bar's height first, then the bar shows in the new strip; hiding goes the
// other way round. The tabs keep their size either way.
void TForm1::ShowProgressBar()
{
    setFixedHeight(height() + ProgressBar1->height());
    ProgressBar1->setVisible(true);
}

void TForm1::HideProgressBar()
{
    ProgressBar1->setVisible(false);
    setFixedHeight(height() - ProgressBar1->height());
}

void TForm1::RestoreIdle()
{
    if (ProgressBar1->isVisible()) HideProgressBar();
    EnableTabs();
}
