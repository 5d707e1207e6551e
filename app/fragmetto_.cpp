// The main window: making it, its creation steps, the command line, drops, and the side windows.
#include "fragmetto_.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>

#include <utility>

#include <fragmetto/file.h>
#include <fragmetto/messages.h>
#include <fragmetto/partnames.h>
#include <fragmetto/tabs.h>
#include <fragmetto/urilist.h>

#include "aboutformex.h"
#include "exceptiondisplay.h"
#include "fragmetto___.h"
#include "nativepath.h"
#include "platform.h"
#include "runthread.h"
#include "widgets.h"
#include "windowplacement.h"

namespace {

// The local files of a drag's "text/uri-list", as the file system's bytes, in order.
std::vector<std::string> LocalFiles(const QMimeData& data)
{
    const QByteArray list = data.data(QStringLiteral("text/uri-list"));
    return fragmetto::LocalFilesFromUriList(std::string_view(list.constData(), static_cast<std::size_t>(list.size())));
}

// To assistive tools the main window is a window (a plain widget would be a filler).
QAccessibleInterface* MainWindowAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TForm1") && object != nullptr && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

}  // namespace

TForm1::TForm1(Platform& platform, std::vector<std::string> arguments, RunHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FPlatform(platform),
      FArguments(std::move(arguments)),
      FHooks(std::move(hooks))
{
    static const bool accessible = (QAccessible::installFactory(MainWindowAccessibleFactory), true);
    Q_UNUSED(accessible);
    setupUi(this);
    PrepareRunFrame();
    ConnectHandlers();
    Guarded([this] { FormCreate(); });
    // Centred on the desktop when first shown, by its outer size once the window manager has
    // framed it.
    PlaceByOuterSize(this, QMargins(), [this](const QMargins& frame) { return CentredOnDesktop(this, frame); });
}

TForm1::~TForm1()
{
    FRun.reset();  // stops a run still going and waits for its temporaries to be removed
}

void TForm1::Inform(const QString& text)
{
    FPlatform.MessageBox(this, text, tr("Informacja"), Platform::Icon::Information);
}

void TForm1::Refuse(const QString& text)
{
    FPlatform.MessageBox(this, text, tr("Błąd"), Platform::Icon::Error);
}

bool TForm1::AskAboutRefusal(const QString& question)
{
    return FPlatform.Ask(this, question, tr("Błąd"), Platform::Buttons::YesNo) == Platform::Answer::Yes;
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
    // The mode follows the buttons' state, whoever changes it: a click, the keyboard, or an
    // assistive tool's press or toggle action (which checks a button without a click).
    connect(RadioButton1, &QRadioButton::toggled, this, handler(&TForm1::RadioButton1Click));
    connect(RadioButton2, &QRadioButton::toggled, this, handler(&TForm1::RadioButton1Click));
    connect(UpDown1, &TUpDown::clicked, this, handler(&TForm1::UpDown1Click));
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, handler(&TForm1::ComboBox1Change));

    ListBox1->SetDrawItem([this](QPainter* painter, int index, const QRect& rect, bool selected) {
        ListBox1DrawItem(painter, index, rect, selected);
    });
    // Rows put on the list by anyone but ShowJoinTab are taken into the joining tab's value.
    connect(ListBox1->model(), &QAbstractItemModel::rowsInserted, this, &TForm1::ListBox1RowsChange);
    connect(ListBox1->model(), &QAbstractItemModel::rowsRemoved, this, &TForm1::ListBox1RowsChange);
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
    // What the plan's fields read (typed, stepped by the arrows, or set by an assistive tool) is
    // part of the splitting tab's value.
    connect(Edit4, &QLineEdit::textChanged, this,
            [this](const QString& text) { FSplit.countEntry = text.toStdString(); });
    connect(Edit5, &QLineEdit::textChanged, this,
            [this](const QString& text) { FSplit.sizeEntry = text.toStdString(); });

    // Ctrl+Q closes the window as its close button does (during a run, with the question).
    FQuit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    FQuit->setContext(Qt::WindowShortcut);
    connect(FQuit, &QShortcut::activated, this, &QWidget::close);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (FRun && watched == RunButton(FRunKind) && IgnoredByRunButton(event)) return true;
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
    // 6. No file chosen for splitting, nothing to join.
    FSplit = {};
    FJoin = {};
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
    const std::optional<std::string> missing = fragmetto::OpenSeries(FJoin, argument);
    ShowJoinTab();
    ShowMissingPart(missing);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!FStartNotice.isEmpty()) {
        // Over the window, once it is on the screen.
        QTimer::singleShot(0, this, [this, notice = std::exchange(FStartNotice, QString())] { Inform(notice); });
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!FRun) {
        QWidget::closeEvent(event);
        return;
    }
    // During a run the window closes once the run has ended, stopped or not, as the user answers.
    event->ignore();
    AskToStopOnClose();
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
    QMetaObject::invokeMethod(
        this, [this, names] { Guarded([&] { WMDropFiles(names); }); }, Qt::QueuedConnection);
}

void TForm1::WMDropFiles(const std::vector<std::string>& names)
{
    if (FRun) return;
    if (PageControl1->currentIndex() == 1) {
        TakeJoinSelection();
        const std::optional<std::string> missing = fragmetto::AddDroppedFiles(FJoin, names);
        ShowJoinTab();
        ShowMissingPart(missing);
        return;
    }
    for (const std::string& name : names) {
        if (fragmetto::CountsAsFolder(name))
            Inform(Shown(fragmetto::Text(fragmetto::Message::FolderToSplit)));
        else
            SelectSourceFile(name);
    }
    // The join list's total is counted again after any drop.
    TakeJoinSelection();
    fragmetto::CountJoinTotal(FJoin);
    ShowJoinTab();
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
