// The main window: a splitting tab and a joining tab, the progress bar under them, and the
// program's working state: one value per tab (fragmetto/tabs.h), which every event changes through
// the core and the tab's "show" function then shows in the controls.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fragmetto/checks.h>
#include <fragmetto/copy.h>
#include <fragmetto/tabs.h>

#include "fragmetto_ui.h"

class Platform;
class QFileIconProvider;
class QPainter;
class QShortcut;
class TRun;

namespace fragmetto {
class RunObserver;
struct FileSizeLimit;
struct RunRefusal;
}  // namespace fragmetto

// Fixed when the window is made, for tests and the benchmark: how runs copy, and a call on the
// worker after every chunk copied.
struct RunHooks {
    fragmetto::CopyOptions copyOptions;
    std::function<void()> afterChunk;
};

class TForm1 : public QWidget, public Ui_TForm1 {
    Q_OBJECT
public:
    // `arguments` is the command line as the program was given it, its own path first, each
    // argument the bytes it was given as.
    TForm1(Platform& platform, std::vector<std::string> arguments, RunHooks hooks = {}, QWidget* parent = nullptr);
    // A run still going is stopped and its temporaries removed.
    ~TForm1() override;

    bool IsRunning() const { return FRun != nullptr; }
    // False while a run lasts: no tab can be switched to and no control on them takes input but
    // the run's own button, which stops it.
    bool TabsEnabled() const;
    // The summed size of the files to join in bytes, which Label10 shows rounded.
    std::int64_t TotalSize() const { return FJoin.totalSize; }

    // Handles one drop of files and folders (the file system's bytes), in the order given.
    void WMDropFiles(const std::vector<std::string>& names);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    using RunKind = fragmetto::RunKind;

    // The window's boxes (fragmetto_.cpp): an information, a refusal, and a question that comes
    // with a refusal (caption "Błąd"; true when the answer is Tak).
    void Inform(const QString& text);
    void Refuse(const QString& text);
    bool AskAboutRefusal(const QString& question);

    // Making the window (fragmetto_.cpp).
    void ConnectHandlers();
    void FormCreate();
    void HandleCommandLine();
    void Image1Click();
    void Image4Click();

    // The splitting tab (fragmetto_split.cpp).
    void ShowSplitTab();
    void SelectSourceFile(const std::string& path);
    void PlanByCount();
    void PlanBySize();
    void SelectUnit(int unit);
    void BitBtn1Click();
    void BitBtn2Click();
    void RadioButton1Click();
    void UpDown1Click();
    void Edit4Exit();
    void Edit5Exit();
    void ComboBox1Change();
    void BitBtn3Click();

    // The joining tab (fragmetto_join.cpp).
    void ShowJoinTab();
    void TakeJoinSelection();
    void ListBox1RowsChange();
    void ListBox1DrawItem(QPainter* painter, int index, const QRect& rect, bool selected) const;
    void ShowMissingPart(const std::optional<std::string>& missing);
    void BitBtn5Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn11Click();
    void BitBtn12Click();
    void BitBtn6Click();

    // The frame of a run (fragmetto_run.cpp).
    using RunWork = std::function<std::vector<std::string>(fragmetto::RunObserver&)>;
    void PrepareRunFrame();
    std::function<std::optional<std::int64_t>(const std::string&)> FreeSpaceQuery();
    void ShowRefusal(const fragmetto::RunRefusal& refusal);
    void BeginLongOperation(RunKind kind, std::int64_t needed, RunWork work);
    bool IgnoredByRunButton(const QEvent* event) const;
    void ShowProgress(bool done = false);
    void FinishRun();
    void FinishRunWhenAnswered();
    void EndLongOperation(const QString& text);
    void StopRun();
    void AskToStopOnClose();
    void AskKeepMismatch();
    bool OfferFittingParts(std::exception_ptr error);
    bool OfferFittingParts(const std::string& refused, const fragmetto::FileSizeLimit& limit);
    void DisableTabs();
    void EnableTabs();
    void ShowProgressBar();
    void HideProgressBar();
    void RestoreIdle();
    void ShowRunError(std::exception_ptr error);
    QPushButton* RunButton(RunKind kind) const;

    Platform& FPlatform;
    const std::vector<std::string> FArguments;
    const RunHooks FHooks;
    std::unique_ptr<QFileIconProvider> FIconProvider;  // the system's small file icons

    // Working state.
    fragmetto::SplitTab FSplit;  // the splitting tab: the file, its plan, the folder of the parts
    fragmetto::JoinTab FJoin;    // the joining tab: the list, its selection, the output, the total
    bool FShowingJoin = false;   // ShowJoinTab is writing the list

    // A notice that came before the window was shown (a series with a gap on the command line),
    // shown over the window once it is.
    QString FStartNotice;

    // The run in progress.
    std::unique_ptr<TRun> FRun;
    RunKind FRunKind = RunKind::Split;
    // The lines the worker adds to the completion text (old parts removed, the checksum's verdict,
    // locks that could not be used), read here once it has ended.
    std::shared_ptr<std::vector<std::string>> FRunNotes;
    QTimer FProgressTimer;                           // shows the worker's progress on the window's thread
    QElapsedTimer FRunClock;                         // since the run started
    qint64 FLastRateAt = -1;                         // when the speed and time left were last worked out (ms)
    QString FRate;                                   // "180,00 MB/s  ·  zostało 12 s", once a second
    std::vector<QPointer<QWidget>> FDisabledForRun;  // controls the run disabled, to enable again
    QShortcut* FEscape = nullptr;                    // Escape stops a run
    QShortcut* FQuit = nullptr;                      // Ctrl+Q closes the window, as its close button does
    int FQuestionsOpen = 0;                          // questions shown during the run (closing, a mismatch)
    bool FAskingToClose = false;                     // the question on closing is shown
    bool FMismatchDeclined = false;                  // the user chose not to keep a join that did not match
    bool FFinishPending = false;                     // the run ended while a question was shown
    bool FCloseRequested = false;                    // close once the run has ended
    bool FCloseQuietly = false;                      // and without saying that it was stopped
};
