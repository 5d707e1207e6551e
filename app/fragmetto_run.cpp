// The frame of a split or a join in the main window: the free-space guard, the tabs disabled and
// the bar shown while the run lasts on its worker, its progress, stopping it, the questions it
// puts, and the window idle again with the run's outcome said.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <utility>

#include <fragmetto/bytesize.h>
#include <fragmetto/file.h>
#include <fragmetto/filesystemlimit.h>
#include <fragmetto/messages.h>
#include <fragmetto/partnames.h>
#include <fragmetto/prepare.h>
#include <fragmetto/progress.h>
#include <fragmetto/tabs.h>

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

// The bar's range for a run's scale: a run of 0 bytes shows an empty bar that fills at the end,
// not the busy indicator that a range of 0 to 0 gives.
int BarMaximum(std::int32_t max)
{
    return std::max(max, std::int32_t{1});
}

}  // namespace

void TForm1::PrepareRunFrame()
{
    FProgressTimer.setInterval(kProgressIntervalMs);
    connect(&FProgressTimer, &QTimer::timeout, this, [this] { ShowProgress(); });
    FEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    FEscape->setContext(Qt::WindowShortcut);
    FEscape->setEnabled(false);
    connect(FEscape, &QShortcut::activated, this, &TForm1::StopRun);
    // A press of a run's button that belongs to the click that started the run does not stop it.
    for (QPushButton* button : {BitBtn3, BitBtn6}) button->installEventFilter(this);
}

// The free space of a folder, as the platform tells it (the tests fake it).
std::function<std::optional<std::int64_t>(const std::string&)> TForm1::FreeSpaceQuery()
{
    return [this](const std::string& folder) { return FPlatform.FreeSpace(folder); };
}

// A run refused before it starts (PrepareSplit, PrepareJoin): too little free space is a warning
// under "Brak miejsca dla plików"; a split whose parts the output folder cannot hold is offered
// parts that it can; anything else is refused under "Błąd".
void TForm1::ShowRefusal(const fragmetto::RunRefusal& refusal)
{
    if (refusal.kind == fragmetto::RefusalKind::NotEnoughSpace) {
        FPlatform.MessageBox(this, Shown(refusal.message), tr("Brak miejsca dla plików"), Platform::Icon::Warning);
        return;
    }
    if (refusal.kind == fragmetto::RefusalKind::TooLargeForFolder &&
        refusal.oversized == fragmetto::OversizedFile::Part && refusal.limit &&
        OfferFittingParts(refusal.message, *refusal.limit))
        return;
    Refuse(Shown(refusal.message));
}

bool TForm1::TabsEnabled() const
{
    return PageControl1->tabBar()->isEnabled();
}

QPushButton* TForm1::RunButton(RunKind kind) const
{
    return kind == RunKind::Split ? BitBtn3 : BitBtn6;
}

// Only a deliberate press stops a run: the second click of a double click on the button that
// started it (a press or a double click within the desktop's double-click interval of the run's
// start) and a key held down (its repeats) are ignored. Clicks that come as commands (assistive
// tools) are no presses and always stop it.
bool TForm1::IgnoredByRunButton(const QEvent* event) const
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return FRunClock.elapsed() < QApplication::doubleClickInterval();
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->isAutoRepeat()) return true;
        const bool pressesButton = key->key() == Qt::Key_Space || key->key() == Qt::Key_Select;
        return event->type() == QEvent::KeyPress && pressesButton &&
               FRunClock.elapsed() < QApplication::doubleClickInterval();
    }
    default:
        return false;
    }
}

// No tab can be switched to, by a click or a key (Ctrl+Tab, Ctrl+PgDown...), and no control on
// them takes input, but the run's own button, which stops the run. The controls that were enabled
// are noted, so that each gets its state back.
void TForm1::DisableTabs()
{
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
    // The tab widget's own keys switch to any enabled tab, also while its bar is disabled.
    for (int tab = 0; tab < PageControl1->count(); ++tab)
        if (tab != PageControl1->currentIndex()) PageControl1->setTabEnabled(tab, false);
}

void TForm1::EnableTabs()
{
    for (int tab = 0; tab < PageControl1->count(); ++tab) PageControl1->setTabEnabled(tab, true);
    for (const QPointer<QWidget>& control : FDisabledForRun)
        if (control) control->setEnabled(true);
    FDisabledForRun.clear();
    PageControl1->tabBar()->setEnabled(true);
    // The keyboard goes on at the run's button.
    QPushButton* button = RunButton(FRunKind);
    if (button->isEnabled() && button->isVisible()) button->setFocus(Qt::OtherFocusReason);
}

// Starts a run on a worker thread: the tabs are disabled, the window grows to show the bar, and
// the run's button reads "Przerwij" until the run ends. `work` gives the lines the completion
// text adds.
void TForm1::BeginLongOperation(RunKind kind, std::int64_t needed, RunWork work)
{
    FRunKind = kind;
    FMismatchDeclined = false;
    // Written by the worker, read here once it has ended.
    FRunNotes = std::make_shared<std::vector<std::string>>();
    FRun = std::make_unique<TRun>(
        needed,
        [work = std::move(work), notes = FRunNotes](fragmetto::RunObserver& observer) { *notes = work(observer); },
        FHooks.afterChunk);
    connect(FRun.get(), &TRun::finished, this, &TForm1::FinishRun);
    connect(FRun.get(), &TRun::mismatchFound, this, &TForm1::AskKeepMismatch);
    DisableTabs();
    ProgressBar1->setMaximum(BarMaximum(FRun->Max()));
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QStringLiteral("0%"));
    ProgressBar1->setTextVisible(true);
    ShowProgressBar();
    RunButton(kind)->setText(tr("Przerwij"));
    FEscape->setEnabled(true);
    FRate.clear();
    FLastRateAt = 0;
    FRunClock.start();
    FRun->Start();
    FProgressTimer.start();
}

// Shows what the worker has reached: the bar, its percentage and, once a second, the speed and
// the time left, or what it is doing when it checks; the window's title carries the percentage
// for task bars. Reading back to check counts as much as copying, and "100%" waits for the run's
// end (`done`): the last renames and flushes follow the last byte.
void TForm1::ShowProgress(bool done)
{
    if (!FRun) return;
    const std::int32_t max = FRun->Max();
    const std::int32_t position = FRun->Position();
    if (ProgressBar1->maximum() != BarMaximum(max)) ProgressBar1->setMaximum(BarMaximum(max));
    ProgressBar1->setValue(position);
    int percent = fragmetto::Percent(position, max);
    if (!done) percent = std::min(percent, 99);
    const qint64 elapsed = FRunClock.elapsed();
    if (elapsed - FLastRateAt >= kRateIntervalMs) {
        FLastRateAt = elapsed;
        const std::string rate =
            fragmetto::RateText(FRun->BytesDone(), FRun->Needed(), static_cast<double>(elapsed) / 1000.0);
        if (!rate.empty()) FRate = QString::fromStdString(rate);
    }
    QString text = QStringLiteral("%1%").arg(percent);
    if (const std::string phase = fragmetto::PhaseText(FRun->Phase()); !phase.empty())
        text += QStringLiteral("  ·  ") + Shown(phase);
    else if (!FRate.isEmpty())
        text += QStringLiteral("  ·  ") + FRate;
    if (ProgressBar1->format() != text) ProgressBar1->setFormat(text);
    const QString title = QStringLiteral("%1% — ").arg(percent) + ProgramInfo::kTitle;
    if (windowTitle() != title) setWindowTitle(title);
}

// The worker has ended: the window returns to idle and says how the run ended.
void TForm1::FinishRun()
{
    if (!FRun) return;
    if (FQuestionsOpen > 0) {
        // Answered once the questions are gone.
        FFinishPending = true;
        return;
    }
    FProgressTimer.stop();
    ShowProgress(true);
    const std::unique_ptr<TRun> run = std::move(FRun);
    const RunKind kind = FRunKind;
    RunButton(kind)->setText(kind == RunKind::Split ? SplitButtonText() : JoinButtonText());
    FEscape->setEnabled(false);
    setWindowTitle(ProgramInfo::kTitle);
    ProgressBar1->setTextVisible(false);
    const bool active = isActiveWindow();

    // A run that ended early has still put right what killed runs left first: once the window is
    // idle again, that is said before why the run ended (a completed run says it in its
    // completion text).
    const auto sayPutRight = [this, &run] {
        if (run->PutRight().empty() || FCloseQuietly) return;
        std::string said;
        for (const std::string& line : run->PutRight()) said += (said.empty() ? "" : "\n") + line;
        Inform(Shown(said));
    };
    if (!run->Error()) {
        const QString text = Shown(fragmetto::CompletionText(kind, *FRunNotes));
        if (!active) FPlatform.Notify(ProgramInfo::kTitle, text);
        EndLongOperation(text);
    } else if (run->Stopped()) {
        RestoreIdle();
        sayPutRight();
        const QString text = Shown(fragmetto::RunStoppedText(kind));
        if (!active && !FCloseQuietly) FPlatform.Notify(ProgramInfo::kTitle, text);
        if (!FCloseQuietly) Inform(text);
    } else if (std::exchange(FMismatchDeclined, false)) {
        // A mismatch the user chose not to keep: its question has said the rest.
        RestoreIdle();
        sayPutRight();
    } else {
        RestoreIdle();
        sayPutRight();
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
        // A split whose parts the output folder cannot hold is offered parts that it can; a
        // window about to close offers nothing.
        if (kind != RunKind::Split || FCloseRequested || !OfferFittingParts(run->Error())) ShowRunError(run->Error());
    }
    if (FCloseRequested) {
        FCloseRequested = false;
        FCloseQuietly = false;
        close();
    }
}

// The run ended while a question was shown: it is finished once the last question is gone.
void TForm1::FinishRunWhenAnswered()
{
    if (!FFinishPending || FQuestionsOpen > 0) return;
    FFinishPending = false;
    // Queued: a close request being answered ends first, so that the window can close then.
    QMetaObject::invokeMethod(this, &TForm1::FinishRun, Qt::QueuedConnection);
}

// A refusal (a file that is not a regular file, a file used by another run, a join that does not
// match its checksum file, a file larger than its folder can hold) is the program's own message,
// with the caption "Błąd"; any other failure goes to the exception display.
void TForm1::ShowRunError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const fragmetto::Refusal& refusal) {
        Refuse(Shown(refusal.what()));
    } catch (...) {
        ShowException(std::current_exception());
    }
}

// A split refused because a part would be larger than the output folder's file system holds
// (FAT32: 4 GiB - 1 B): the refusal becomes a question offering parts of the largest whole size
// that fits ("4095 MB"). "Tak" plans by that size, as if the user had typed it, and splits; "Nie"
// changes nothing. False, and nothing asked, for any other error, and where even 999 parts of
// that size would not hold the file.
bool TForm1::OfferFittingParts(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const fragmetto::FileTooLargeForFolder& refusal) {
        if (refusal.kind() != fragmetto::OversizedFile::Part) return false;
        return OfferFittingParts(refusal.what(), refusal.limit());
    } catch (...) {
        return false;
    }
}

bool TForm1::OfferFittingParts(const std::string& refused, const fragmetto::FileSizeLimit& limit)
{
    const std::optional<fragmetto::WholeSize> fit = fragmetto::FittingPartSize(FSplit, limit.bytes);
    if (!fit) return false;
    if (!AskAboutRefusal(Shown(fragmetto::FittingPartsQuestion(refused, *fit)))) return true;
    // The size mode, the size and its unit entered, the plan by size, and the split.
    fragmetto::PlanFittingParts(FSplit, *fit);
    ShowSplitTab();
    Guarded([this] { BitBtn3Click(); });
    return true;
}

void TForm1::StopRun()
{
    if (FRun) FRun->RequestStop();
}

// Closing the window during a run: the user chooses to stop it and close ("Tak"), to let it
// finish and close then ("Nie"), or to keep the run and the window ("Anuluj").
void TForm1::AskToStopOnClose()
{
    if (FAskingToClose) return;
    FAskingToClose = true;
    ++FQuestionsOpen;
    const Platform::Answer answer = FPlatform.Ask(this, Shown(fragmetto::StopQuestion(FRunKind)),
                                                  QStringLiteral("Fragmetto"), Platform::Buttons::YesNoCancel);
    --FQuestionsOpen;
    FAskingToClose = false;
    FCloseRequested = answer != Platform::Answer::Cancel;
    FCloseQuietly = answer == Platform::Answer::Yes;
    if (answer == Platform::Answer::Yes && FRun) FRun->RequestStop();
    FinishRunWhenAnswered();
}

// A checked join whose bytes differ from its checksum file: the worker waits while the user
// decides. "Tak" puts the joined file in place (the completion box says that the check failed);
// "Nie" ends the run with every earlier file as it was. A stop meanwhile (Escape, closing the
// window) ends the worker's wait by itself.
void TForm1::AskKeepMismatch()
{
    if (!FRun) return;
    const QPointer<TRun> run = FRun.get();
    const QString question = Shown(fragmetto::Text(fragmetto::Message::KeepMismatched, {run->MismatchText()}));
    if (!isActiveWindow()) FPlatform.Notify(ProgramInfo::kTitle, question);
    ++FQuestionsOpen;
    const bool keep = AskAboutRefusal(question);
    --FQuestionsOpen;
    FMismatchDeclined = !keep;
    if (run) run->AnswerMismatch(!FMismatchDeclined);
    FinishRunWhenAnswered();
}

void TForm1::EndLongOperation(const QString& text)
{
    ProgressBar1->setValue(ProgressBar1->maximum());
    HideProgressBar();
    Inform(text);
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
