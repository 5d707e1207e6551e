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
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>


#include <fragmetto/bytesize.h>
#include <fragmetto/file.h>
#include <fragmetto/partnames.h>
#include <fragmetto/progress.h>

#include "aboutformex.h"
#include "exceptiondisplay.h"
#include "fragmetto___.h"
#include "nativepath.h"
#include "platform.h"
#include "programinfo.h"
#include "runthread.h"
#include "widgets.h"
#include "windowplacement.h"

namespace {

constexpr int kClientWidth = 322;
constexpr int kTabsHeight = 385;
constexpr int kBarHeight = 17;

// How often the window shows the worker's progress, and how often it works out the speed.
constexpr int kProgressIntervalMs = 40;
constexpr qint64 kRateIntervalMs = 1000;

// The text of a drag's "text/uri-list" as the file system's bytes of its local files, in order:
// the percent-encoded bytes of each "file:" address decoded to bytes, never through a text.
std::vector<std::string> LocalFiles(const QMimeData& data)
{
    std::vector<std::string> files;
    const QByteArray list = data.data(QStringLiteral("text/uri-list"));
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile()) continue;
        files.push_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
    }
    return files;
}

// To assistive tools the main window is a window (a plain widget would be a filler).
QAccessibleInterface* MainWindowAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TForm1") && object != nullptr && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

}  // namespace

TForm1::TForm1(Platform& platform, const std::vector<std::string>& arguments, QWidget* parent)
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

TForm1::~TForm1()
{
    FRun.reset();  // stops a run still going and waits for its temporaries to be removed
}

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
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setAccessibleName(QStringLiteral("Postęp"));

    FProgressTimer.setInterval(kProgressIntervalMs);
    connect(&FProgressTimer, &QTimer::timeout, this, &TForm1::ShowProgress);
    FEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    FEscape->setContext(Qt::WindowShortcut);
    FEscape->setEnabled(false);
    connect(FEscape, &QShortcut::activated, this, &TForm1::StopRun);
}

void TForm1::ConnectHandlers()
{
    // Every handler runs under the exception display; a run also under the run frame.
    const auto handler = [this](void (TForm1::*handle)()) {
        return [this, handle] { Guarded([this, handle] { (this->*handle)(); }); };
    };
    // A run's button starts the run, or stops it while it lasts.
    const auto run = [this](void (TForm1::*handle)()) {
        return [this, handle] {
            if (FRun) {
                StopRun();
                return;
            }
            Guarded([this, handle] { (this->*handle)(); });
        };
    };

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
    // The first argument the program was given, before any toolkit could take it for an option.
    const std::string argument = FArguments.size() > 1 ? FArguments[1] : std::string();
    if (argument.empty() || !fragmetto::FileExists(argument) ||
        fragmetto::AsciiLowerCase(fragmetto::ExtractFileExt(argument)) != ".001")
        return;
    PageControl1->setCurrentIndex(1);
    ListBox1->AddPaths({argument});
    AddFollowingParts(argument);
    SuggestJoinName(ListBox1->Path(0));
    UpdateJoinSummary();
}

void TForm1::showEvent(QShowEvent* event)
{
    if (!FCentred) {
        // Centred on the desktop when first shown, and again once the window manager's frame is
        // known.
        FCentred = true;
        CentreOnDesktop(this);
        PlaceAgainWhenFramed(this, [this](const QMargins& frame) { return CentreOnDesktop(this, frame); });
    }
    QWidget::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!FRun) {
        QWidget::closeEvent(event);
        return;
    }
    // During a run the user chooses: stop it and close ("Tak"), or let it finish and close then.
    event->ignore();
    if (FAsking) return;
    FAsking = true;
    const bool stop = FPlatform.Ask(this,
                                    FRunKind == RunKind::Split ? QStringLiteral("Przerwać dzielenie plików?")
                                                               : QStringLiteral("Przerwać łączenie plików?"),
                                    QStringLiteral("Fragmetto"));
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

// --- Dropped files --------------------------------------------------------------------------

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // Drops are refused while a split or join runs.
    if (!FRun && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    if (!FRun && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    if (FRun || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    const std::vector<std::string> names = LocalFiles(*event->mimeData());
    event->acceptProposedAction();
    // Handled once the drag has ended: a message box must not hold the program the files came from.
    QMetaObject::invokeMethod(this, [this, names] { Guarded([&] { WMDropFiles(names); }); }, Qt::QueuedConnection);
}

void TForm1::WMDropFiles(const std::vector<std::string>& names)
{
    if (FRun) return;
    for (const std::string& name : names) {
        const bool folder = fragmetto::CountsAsFolder(name);
        if (PageControl1->currentIndex() == 0) {
            if (folder)
                FPlatform.MessageBox(this, QStringLiteral("Nie można dodawać katalogów do podzielenia (-:"),
                                     QStringLiteral("Informacja"), Platform::Icon::Information);
            else
                SelectSourceFile(name);
        } else if (folder) {
            AddFolderFiles(!name.empty() && name.back() == '/' ? name : name + '/');
        } else {
            ListBox1->AddPaths({name});
        }
    }
    if (PageControl1->currentIndex() == 1) {
        if (ListBox1->count() == 1 && fragmetto::AsciiLowerCase(fragmetto::ExtractFileExt(ListBox1->Path(0))) == ".001")
            AddFollowingParts(ListBox1->Path(0));
        if (ListBox1->count() > 0) SuggestJoinName(ListBox1->Path(0));
    }
    UpdateJoinSummary();
}

void TForm1::AddFolderFiles(const std::string& folder)
{
    ListBox1->AddPaths(fragmetto::FolderFiles(folder));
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

bool TForm1::CheckFreeSpace(const std::string& target, std::int64_t needed, RunKind kind)
{
    // The folder the target lives in: the output folder of a split, the output file's folder of a join.
    std::string folder = kind == RunKind::Split ? target : fragmetto::ExtractFilePath(target);
    if (folder.empty()) folder.push_back('.');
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
        FAfterChunk);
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
        const QString text = kind == RunKind::Split ? QStringLiteral("Przerwano dzielenie plików") : QStringLiteral("Przerwano łączenie plików");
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

void TForm1::EndLongOperation(const QString& text)
{
    ProgressBar1->setValue(ProgressBar1->maximum());
    HideProgressBar();
    FPlatform.MessageBox(this, text, QStringLiteral("Informacja"), Platform::Icon::Information);
    EnableTabs();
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
    EnableTabs();
}
