// The main window: construction, creation steps, drops, and the frame of long operations.
#include "fragmetto_.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QUrl>

#include <fragmetto/bytesize.h>
#include <fragmetto/file.h>
#include <fragmetto/partnames.h>

#include "aboutformex.h"
#include "exceptiondisplay.h"
#include "fragmetto___.h"
#include "nativepath.h"
#include "platform.h"
#include "programinfo.h"
#include "widgets.h"
#include "windowplacement.h"

namespace {

constexpr int kClientWidth = 322;
constexpr int kTabsHeight = 385;
constexpr int kBarHeight = 17;

// To assistive tools the main window is a window (a plain widget would be a filler).
QAccessibleInterface* MainWindowAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TForm1") && object != nullptr && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

}  // namespace

TForm1::TForm1(Platform& platform, const QStringList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FPlatform(platform),
      FArguments(arguments)
{
    static const bool accessible = (QAccessible::installFactory(MainWindowAccessibleFactory), true);
    Q_UNUSED(accessible);
    CreateFrame();
    CreateSplittingTab();
    CreateJoiningTab();
    SetTabOrder();
    ConnectHandlers();
    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::CreateFrame()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(ProgramInfo::kTitle);
    setWindowIcon(ProgramIcon());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    setFont(font);
    setLayoutDirection(Qt::LeftToRight);
    setFixedSize(kClientWidth, kTabsHeight + kBarHeight);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, kClientWidth, kTabsHeight);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Dzielenie plików"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Łączenie plików"));
    TabSheet1->setAccessibleName(PageControl1->tabText(0));
    TabSheet2->setAccessibleName(PageControl1->tabText(1));
    PageControl1->setCurrentIndex(0);

    auto image = [](QWidget* parent, const char* name, int left, int hintIsAbout) {
        auto* picture = new TImage(parent);
        picture->setObjectName(QLatin1String(name));
        picture->setGeometry(left, 312, 32, 32);
        const QString hint = hintIsAbout ? QStringLiteral("o programie") : QStringLiteral("Ustawienia programu");
        picture->setToolTip(hint);
        picture->setAccessibleName(hint);
        return picture;
    };
    Image1 = image(TabSheet1, "Image1", 273, true);
    Image1->setPixmap(Picture(QStringLiteral("about"), QSize(32, 32)));
    Image4 = image(TabSheet1, "Image4", 232, false);
    Image4->setPixmap(Picture(QStringLiteral("settings"), QSize(32, 32)));
    Image2 = image(TabSheet2, "Image2", 273, true);
    Image5 = image(TabSheet2, "Image5", 232, false);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(0, kTabsHeight, kClientWidth, kBarHeight);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setAccessibleName(QStringLiteral("Postęp"));
}

void TForm1::ConnectHandlers()
{
    // Every handler runs under the exception display; a run also under the run frame.
    const auto handler = [this](void (TForm1::*handle)()) {
        return [this, handle] { Guarded([this, handle] { (this->*handle)(); }); };
    };
    const auto run = [this](void (TForm1::*handle)()) { return [this, handle] { RunCommand(handle); }; };

    connect(Image1, &TImage::clicked, this, handler(&TForm1::Image1Click));
    connect(Image2, &TImage::clicked, this, handler(&TForm1::Image1Click));
    connect(Image4, &TImage::clicked, this, handler(&TForm1::Image4Click));
    connect(Image5, &TImage::clicked, this, handler(&TForm1::Image4Click));

    connect(BitBtn1, &QPushButton::clicked, this, handler(&TForm1::BitBtn1Click));
    connect(BitBtn2, &QPushButton::clicked, this, handler(&TForm1::BitBtn2Click));
    connect(BitBtn3, &QPushButton::clicked, this, run(&TForm1::BitBtn3Click));
    connect(RadioButton1, &QRadioButton::clicked, this, handler(&TForm1::RadioButton1Click));
    connect(RadioButton2, &QRadioButton::clicked, this, handler(&TForm1::RadioButton1Click));
    connect(UpDown1, &TUpDown::clicked, this, handler(&TForm1::UpDown1Click));
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, handler(&TForm1::ComboBox1Change));

    connect(BitBtn5, &QPushButton::clicked, this, handler(&TForm1::BitBtn5Click));
    connect(BitBtn6, &QPushButton::clicked, this, run(&TForm1::BitBtn6Click));
    connect(BitBtn7, &QPushButton::clicked, this, handler(&TForm1::BitBtn7Click));
    connect(BitBtn8, &QPushButton::clicked, this, handler(&TForm1::BitBtn8Click));
    connect(BitBtn9, &QPushButton::clicked, this, handler(&TForm1::BitBtn9Click));
    connect(BitBtn10, &QPushButton::clicked, this, handler(&TForm1::BitBtn10Click));
    connect(BitBtn11, &QPushButton::clicked, this, handler(&TForm1::BitBtn11Click));
    connect(BitBtn12, &QPushButton::clicked, this, handler(&TForm1::BitBtn12Click));

    // Double clicks, Enter and leaving a field.
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5}) edit->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (watched == Edit1) Guarded([this] { BitBtn1Click(); });
        if (watched == Edit2) Guarded([this] { BitBtn2Click(); });
        if (watched == Edit3) Guarded([this] { BitBtn5Click(); });
        break;
    case QEvent::KeyPress: {
        // Enter re-plans; the key itself passes on to the edit unchanged.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Edit4) Guarded([this] { PlanByCount(); });
            if (watched == Edit5) Guarded([this] { PlanBySize(); });
        }
        break;
    }
    case QEvent::FocusOut: {
        // Leaving the field for another control of this window; not a switch to another window.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
        if (watched == Edit4) Guarded([this] { Edit4Exit(); });
        if (watched == Edit5) Guarded([this] { Edit5Exit(); });
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate()
{
    // 1. Accept files dropped from the desktop.
    setAcceptDrops(true);
    // 2. Share the button pictures, each with its grey twin.
    BitBtn2->setIcon(BitBtn1->icon());
    BitBtn5->setIcon(BitBtn1->icon());
    BitBtn6->setIcon(BitBtn3->icon());
    // 3. Share the pictures of the side-window images.
    Image2->setPixmap(Image1->pixmap());
    Image5->setPixmap(Image4->pixmap());
    // 4. Hide the progress bar.
    HideProgressBar();
    // 5. The system's small file icons.
    FIconProvider = std::make_unique<QFileIconProvider>();
    // 6.
    FFileSize = 0;
    // 7.
    HandleCommandLine();
}

void TForm1::HandleCommandLine()
{
    const QString argument = FArguments.value(1);
    if (argument.isEmpty() || !fragmetto::FileExists(NativePath(argument)) ||
        fragmetto::AsciiLowerCase(fragmetto::ExtractFileExt(NativePath(argument))) != ".001")
        return;
    PageControl1->setCurrentIndex(1);
    ListBox1->addItem(argument);
    AddFollowingParts(argument);
    SuggestJoinName(ListBox1->item(0)->text());
    UpdateJoinSummary();
}

void TForm1::showEvent(QShowEvent* event)
{
    if (!FCentred) {
        // Centred on the desktop when first shown, and again once the window manager's frame is
        // known.
        FCentred = true;
        CentreOnDesktop(this);
        PlaceAgainWhenFramed(this, [this](const QMargins& frame) { CentreOnDesktop(this, frame); });
    }
    QWidget::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A run is never cut short: the window closes once the run has ended.
    if (FRunning) {
        FCloseRequested = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// --- Dropped files --------------------------------------------------------------------------

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // Drops are refused while a split or join runs.
    if (!FRunning && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    if (!FRunning && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    if (FRunning || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names << url.toLocalFile();
    event->acceptProposedAction();
    Guarded([&] { WMDropFiles(names); });
}

void TForm1::WMDropFiles(const QStringList& names)
{
    if (FRunning) return;
    for (const QString& name : names) {
        const bool folder = fragmetto::CountsAsFolder(NativePath(name));
        if (PageControl1->currentIndex() == 0) {
            if (folder)
                FPlatform.MessageBox(this, QStringLiteral("Nie można dodawać katalogów do podzielenia (-:"),
                                     QStringLiteral("Informacja"), Platform::Icon::Information);
            else
                SelectSourceFile(name);
        } else if (folder) {
            AddFolderFiles(name.endsWith(u'/') ? name : name + u'/');
        } else {
            ListBox1->addItem(name);
        }
    }
    if (PageControl1->currentIndex() == 1) {
        if (ListBox1->count() == 1 &&
            fragmetto::AsciiLowerCase(fragmetto::ExtractFileExt(NativePath(ListBox1->item(0)->text()))) == ".001")
            AddFollowingParts(ListBox1->item(0)->text());
        if (ListBox1->count() > 0) SuggestJoinName(ListBox1->item(0)->text());
    }
    UpdateJoinSummary();
}

void TForm1::AddFolderFiles(const QString& folder)
{
    for (const std::string& file : fragmetto::FolderFiles(NativePath(folder))) ListBox1->addItem(FromNativePath(file));
}

// --- The side windows -----------------------------------------------------------------------

void TForm1::Image1Click()
{
    TForm3 about(FPlatform, this);
    about.exec();
}

void TForm1::Image4Click()
{
    TForm2 settings(FPlatform, this);
    settings.exec();
}

// --- Long operations ------------------------------------------------------------------------

bool TForm1::CheckFreeSpace(const QString& target, std::int64_t needed, RunKind kind)
{
    // The folder the target lives in: the output folder of a split, the output file's folder of a join.
    QString folder = kind == RunKind::Split ? target : FromNativePath(fragmetto::ExtractFilePath(NativePath(target)));
    if (folder.isEmpty()) folder = QStringLiteral(".");
    const std::optional<std::int64_t> free = FPlatform.FreeSpace(folder);
    // When the system cannot tell, the run goes on; creating its first file then reports why.
    if (!free || *free >= needed) return true;
    const QString middle = kind == RunKind::Split
                               ? QStringLiteral(" wolnego dla użytkownika miejsca.\nDo podzielenia plików potrzebne jest ")
                               : QStringLiteral(" wolnego dla użytkownika miejsca.\nDla połączonych plików potrzebne jest ");
    FPlatform.MessageBox(this,
                         QStringLiteral("Na wybranym dysku jest ") + QString::fromStdString(fragmetto::FormatSize(*free)) +
                             middle + QString::fromStdString(fragmetto::FormatSize(needed)),
                         QStringLiteral("Brak miejsca dla plików"), Platform::Icon::Warning);
    return false;
}

void TForm1::DisableTabs()
{
    PageControl1->setEnabled(false);
}

void TForm1::SetUpProgress(std::int64_t needed)
{
    FScale.Begin(needed);
    FPosition = 0;
    ProgressBar1->setMaximum(FScale.max());
    ProgressBar1->setValue(0);
}

void TForm1::ShowProgress()
{
    ShowProgressBar();
    PumpNow();
}

void TForm1::BeginLongOperation(std::int64_t needed)
{
    DisableTabs();
    SetUpProgress(needed);
    ShowProgress();
}

void TForm1::AdvanceProgress(std::int32_t bytes)
{
    FPosition = FScale.Advance(bytes);
    Pump();
}

void TForm1::StepIt()
{
    FPosition = FScale.Step(FPosition);
}

void TForm1::EndLongOperation(const QString& text)
{
    FPosition = ProgressBar1->maximum();
    PumpNow();
    HideProgressBar();
    FPlatform.MessageBox(this, text, QStringLiteral("Informacja"), Platform::Icon::Information);
    PageControl1->setEnabled(true);
}

// Lets the window process its pending messages during a run, the bar showing the position
// reached. A pass of the event loop, and a repaint of the bar, cost more than copying a block: within
// a few milliseconds of the last pass neither happens again, and the window is still served some
// 250 times a second.
void TForm1::Pump()
{
    constexpr qint64 kPumpIntervalNs = 4'000'000;
    if (FLastPump.isValid() && FLastPump.nsecsElapsed() < kPumpIntervalNs) return;
    PumpNow();
}

void TForm1::PumpNow()
{
    ProgressBar1->setValue(FPosition);
    QCoreApplication::processEvents();
    FLastPump.start();
}

void TForm1::ShowProgressBar()
{
    setFixedHeight(height() + kBarHeight);
    ProgressBar1->setVisible(true);
}

void TForm1::HideProgressBar()
{
    ProgressBar1->setVisible(false);
    setFixedHeight(height() - kBarHeight);
}

void TForm1::RestoreIdle()
{
    if (ProgressBar1->isVisible()) HideProgressBar();
    PageControl1->setEnabled(true);
}

// Runs a split or a join. A failed run returns the window to idle before the error is shown;
// a close requested during the run takes effect once the run has ended.
void TForm1::RunCommand(void (TForm1::*run)())
{
    Guarded([&] {
        try {
            (this->*run)();
        } catch (...) {
            FRunning = false;
            RestoreIdle();
            throw;
        }
        FRunning = false;
    });
    if (FCloseRequested) {
        FCloseRequested = false;
        close();
    }
}
