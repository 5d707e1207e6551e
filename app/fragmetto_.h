// The main window: a splitting tab and a joining tab, the progress bar under them, and the
// program's working state. The controls are the model: the source path is the hint of Edit1,
// the output folder the text of Edit2, the number of parts the position of UpDown1, the join
// list the items of ListBox1, the join output path the hint of Edit3.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fragmetto/copy.h>
#include <fragmetto/runs.h>

class Platform;
class QComboBox;
class QFileIconProvider;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QShortcut;
class QTabWidget;
class TImage;
class TJoinList;
class TRun;
class TUpDown;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `arguments` is the command line as the program was given it, its own path first, each
    // argument the bytes it was given as.
    TForm1(Platform& platform, const std::vector<std::string>& arguments, QWidget* parent = nullptr);
    // A run still going is stopped and its temporaries removed.
    ~TForm1() override;

    Platform& platform() const { return FPlatform; }
    bool IsRunning() const { return FRun != nullptr; }
    // False while a run lasts: no tab can be switched to and no control on them takes input but
    // the run's own button, which stops it.
    bool TabsEnabled() const;

    // Handles one drop of files and folders (the file system's bytes), in the order given.
    void WMDropFiles(const std::vector<std::string>& names);

    // Seams for tests: how runs copy, and a call on the worker after every chunk copied.
    fragmetto::CopyOptions FCopyOptions;
    std::function<void()> FAfterChunk;

    // The frame.
    QTabWidget* PageControl1;  // the two tabs
    QWidget* TabSheet1;        // splitting tab
    QWidget* TabSheet2;        // joining tab
    TImage* Image1;            // about picture (speech bubble), splitting tab
    TImage* Image2;            // about picture, joining tab
    TImage* Image4;            // settings picture (cog), splitting tab
    TImage* Image5;            // settings picture, joining tab
    QProgressBar* ProgressBar1;  // progress of a run, shown only while one lasts

    // The splitting tab.
    QLabel* Label1;             // "Plik do podzielenia :"
    QLineEdit* Edit1;           // name of the file to split; its path is kept beside it
    QPushButton* BitBtn1;       // choose the file to split
    QLabel* Image3;             // small icon of the file to split
    QLabel* Label2;             // size line of the file to split
    QGroupBox* GroupBox1;       // plan by count or by size
    QRadioButton* RadioButton1; // plan by the number of parts
    QRadioButton* RadioButton2; // plan by the size of a part
    QLineEdit* Edit4;           // number of parts
    TUpDown* UpDown1;           // arrows of the number of parts
    QLineEdit* Edit5;           // size of a part
    QComboBox* ComboBox1;       // unit of the size of a part
    QGroupBox* GroupBox2;       // the plan in force
    QLabel* Label3;             // "Ilość plików :"
    QLabel* Label4;             // number of parts in force
    QLabel* Label5;             // "po :"
    QLabel* Label6;             // part size in force, in bytes
    QLabel* Label7;             // "Katalog wyjściowy :"
    QLineEdit* Edit2;           // output folder
    QPushButton* BitBtn2;       // choose the output folder
    QPushButton* BitBtn3;       // split the file; "Przerwij" during the split

    // The joining tab.
    QLabel* Label8;        // "Lista plików do połączenia : "
    TJoinList* ListBox1;   // the files to join, in join order
    QLabel* Label10;       // number and total size of the files to join
    QLabel* Label9;        // "Nazwa pliku wyjściowego : "
    QLineEdit* Edit3;      // name of the joined file; its path is kept beside it
    QPushButton* BitBtn5;  // choose another output name
    QPushButton* BitBtn6;  // join the files; "Przerwij" during the join
    QPushButton* BitBtn9;  // add files to the list
    QPushButton* BitBtn10; // remove the selected files
    QPushButton* BitBtn7;  // move the selection up
    QPushButton* BitBtn8;  // move the selection down
    QPushButton* BitBtn11; // sort the list
    QPushButton* BitBtn12; // clear the list

    // Working state.
    std::int64_t FFileSize = 0;   // size of the file chosen for splitting
    std::int64_t FPartSize = 0;   // planned size of each part but the last
    std::int64_t FTotalSize = 0;  // summed size of the files on the join list

    // Paints row `index` of the join list.
    void ListBox1DrawItem(QPainter* painter, int index, const QRect& rect, bool selected) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class RunKind { Split, Join };

    // Building the window.
    void CreateFrame();
    void CreateSplittingTab();
    void CreateJoiningTab();
    void SetTabOrder();
    void ConnectHandlers();
    void FormCreate();
    void HandleCommandLine();

    // Splitting tab (plan).
    void SelectSourceFile(const std::string& path);
    void PlanPendingEntry();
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

    // Joining tab (list).
    void AddFollowingParts(const std::string& firstPart);
    void AddFolderFiles(const std::string& folder);
    void SuggestJoinName(const std::string& path);
    void UpdateJoinSummary();
    void EnableOutputControls(bool enabled);
    void ClearOutputName();
    void BitBtn5Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn11Click();
    void BitBtn12Click();

    // The side windows.
    void Image1Click();
    void Image4Click();

    // Long operations.
    bool CheckFreeSpace(const std::string& target, std::int64_t needed, RunKind kind);
    void DisableTabs();
    void EnableTabs();
    void BeginLongOperation(RunKind kind, std::int64_t needed, const QString& doneText,
                            std::function<void(fragmetto::RunObserver&, QString& note)> work);
    void ShowProgress();
    void FinishRun();
    void EndLongOperation(const QString& text);
    void StopRun();
    void ShowProgressBar();
    void HideProgressBar();
    void RestoreIdle();
    void ShowRunError(std::exception_ptr error);
    QPushButton* RunButton(RunKind kind) const;

    // The runs.
    void BitBtn3Click();
    void BitBtn6Click();

    Platform& FPlatform;
    std::vector<std::string> FArguments;
    std::unique_ptr<QFileIconProvider> FIconProvider;  // the system's small file icons
    QString FPlannedSize;  // the text PlanByCount or PlanBySize last wrote into Edit5

    // The run in progress.
    std::unique_ptr<TRun> FRun;
    RunKind FRunKind = RunKind::Split;
    QString FRunText;               // the completion text of the run
    std::shared_ptr<QString> FRunNote;  // a line the worker adds to it (old parts removed, say)
    QTimer FProgressTimer;          // shows the worker's progress on the window's thread
    QElapsedTimer FRunClock;        // since the run started
    qint64 FLastRateAt = -1;        // when the speed and time left were last worked out (ms)
    QString FRate;                  // "180,00 MB/s  ·  zostało 12 s", once a second
    std::vector<QPointer<QWidget>> FDisabledForRun;  // controls the run disabled, to enable again
    QPointer<QWidget> FFocusBeforeRun;  // where the keyboard focus goes back to after the run
    QShortcut* FEscape = nullptr;   // Escape stops a run
    bool FAsking = false;           // the question on closing is shown
    bool FFinishPending = false;    // the run ended while the question was shown
    bool FCloseRequested = false;   // close once the run has ended
    bool FCloseQuietly = false;     // and without saying that it was stopped
    bool FCentred = false;
};
