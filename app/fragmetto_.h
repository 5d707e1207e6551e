// The main window: a splitting tab and a joining tab, the progress bar under them, and the
// program's working state. The controls are the model: the source path is the hint of Edit1,
// the output folder the text of Edit2, the number of parts the position of UpDown1, the join
// list the items of ListBox1, the join output path the hint of Edit3.
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

#include <fragmetto/progress.h>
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
class QTabWidget;
class TImage;
class TJoinList;
class TUpDown;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `arguments` is the command line, the program's path first.
    TForm1(Platform& platform, const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    Platform& platform() const { return FPlatform; }
    bool IsRunning() const { return FRunning; }

    // Handles one drop of files and folders, in the order given.
    void WMDropFiles(const QStringList& names);

    // The frame.
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    TImage* Image1;
    TImage* Image2;
    TImage* Image4;
    TImage* Image5;
    QProgressBar* ProgressBar1;

    // The splitting tab.
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* BitBtn1;
    QLabel* Image3;
    QLabel* Label2;
    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLineEdit* Edit4;
    TUpDown* UpDown1;
    QLineEdit* Edit5;
    QComboBox* ComboBox1;
    QGroupBox* GroupBox2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLineEdit* Edit2;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;

    // The joining tab.
    QLabel* Label8;
    TJoinList* ListBox1;
    QLabel* Label10;
    QLabel* Label9;
    QLineEdit* Edit3;
    QPushButton* BitBtn5;
    QPushButton* BitBtn6;
    QPushButton* BitBtn9;
    QPushButton* BitBtn10;
    QPushButton* BitBtn7;
    QPushButton* BitBtn8;
    QPushButton* BitBtn11;
    QPushButton* BitBtn12;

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

    // Reports the copy's blocks to the window's progress display.
    class RunProgress : public fragmetto::RunObserver {
    public:
        explicit RunProgress(TForm1& form) : form_(form) {}
        void AdvanceProgress(std::int32_t bytes) override { form_.AdvanceProgress(bytes); }
        void StepIt() override { form_.StepIt(); }
        void Pump() override { form_.Pump(); }

    private:
        TForm1& form_;
    };

    // Building the window.
    void CreateFrame();
    void CreateSplittingTab();
    void CreateJoiningTab();
    void SetTabOrder();
    void ConnectHandlers();
    void FormCreate();
    void HandleCommandLine();

    // Splitting tab (plan).
    void SelectSourceFile(const QString& path);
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
    void AddFollowingParts(const QString& firstPart);
    void AddFolderFiles(const QString& folder);
    void SuggestJoinName(const QString& path);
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
    bool CheckFreeSpace(const QString& target, std::int64_t needed, RunKind kind);
    void DisableTabs();
    void SetUpProgress(std::int64_t needed);
    void ShowProgress();
    void BeginLongOperation(std::int64_t needed);
    void AdvanceProgress(std::int32_t bytes);
    void StepIt();
    void EndLongOperation(const QString& text);
    void Pump();
    void PumpNow();
    void ShowProgressBar();
    void HideProgressBar();
    void RestoreIdle();
    void RunCommand(void (TForm1::*run)());

    // The runs.
    void BitBtn3Click();
    void BitBtn6Click();

    Platform& FPlatform;
    QStringList FArguments;
    std::unique_ptr<QFileIconProvider> FIconProvider;  // the system's small file icons
    fragmetto::ProgressScale FScale;
    QElapsedTimer FLastPump;  // when the event loop was last served during a run
    std::int32_t FPosition = 0;  // the bar's position, shown whenever the event loop is served
    bool FRunning = false;
    bool FCloseRequested = false;
    bool FCentred = false;
};
