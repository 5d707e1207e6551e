// The splitting tab of the main window: the source file, the plan by count or by size, the
// output folder, and the split run.
#include <QComboBox>
#include <QFileIconProvider>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRadioButton>

#include <fragmetto/bytesize.h>
#include <fragmetto/file.h>
#include <fragmetto/partnames.h>
#include <fragmetto/plan.h>
#include <fragmetto/prepare.h>
#include <fragmetto/runs.h>

#include "fragmetto_.h"
#include "nativepath.h"
#include "platform.h"
#include "widgets.h"

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// The small icon of a file, found by its name alone: looking at the file's contents would open a
// user's file on the window's thread (and wait for ever on a FIFO).
QIcon FileIcon(QFileIconProvider& provider, const std::string& path)
{
    static const QMimeDatabase mimeTypes;
    const QMimeType type =
        mimeTypes.mimeTypeForFile(ShownPath(fragmetto::ExtractFileName(path)), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) icon = provider.icon(QAbstractFileIconProvider::File);
    return icon;
}

}  // namespace

void TForm1::SelectSourceFile(const std::string& path)
{
    // The icon comes first, so that a refused file still shows it.
    if (FIconProvider) {
        const QIcon icon = FileIcon(*FIconProvider, path);
        if (!icon.isNull()) Image3->setPixmap(icon.pixmap(16, 16));
    }
    std::int64_t size = 0;
    if (const std::optional<std::string> problem = fragmetto::SplitSourceProblem(path, size)) {
        Refuse(Shown(*problem));
        return;
    }
    FFileSize = size;
    FPartSize = size;
    Edit1->setText(ShownPath(fragmetto::ExtractFileName(path)));
    Edit1->setCursorPosition(0);
    SetPath(Edit1, path);
    SetCaption(Label2, tr("Rozmiar : %1 (%2 B)").arg(Text(fragmetto::FormatSize(size)), QString::number(size)));
    const std::string folder = fragmetto::ExtractFilePath(path);
    Edit2->setText(ShownPath(folder));
    Edit2->setCursorPosition(0);
    SetPath(Edit2, folder);
    UpDown1->SetPosition(1);
    PlanByCount();
    BitBtn2->setEnabled(true);
    BitBtn3->setEnabled(true);
    RadioButton1->setEnabled(true);
    RadioButton2->setEnabled(true);
    Edit4->setEnabled(true);
    Edit2->setEnabled(true);
    UpDown1->setEnabled(true);
}

// Selects a unit from the program: raises no change handler.
void TForm1::SelectUnit(int unit)
{
    const QSignalBlocker blocker(ComboBox1);
    ComboBox1->setCurrentIndex(unit);
}

void TForm1::PlanByCount()
{
    const int count = UpDown1->Position();
    SetCaption(Label4, QString::number(count));
    Edit4->setText(QString::number(count));
    const std::int64_t partSize = fragmetto::PartSizeForCount(FFileSize, count);
    FPartSize = partSize;
    const int unit = fragmetto::UnitFor(partSize);
    SelectUnit(unit);
    FPlannedSize = Text(fragmetto::PlanNumber(partSize, unit));
    Edit5->setText(FPlannedSize);
    SetCaption(Label6, Text(fragmetto::ExactByteText(partSize)));
}

void TForm1::PlanBySize()
{
    if (Edit5->text().isEmpty()) return;
    const std::optional<double> value = fragmetto::ReadPlanNumber(Edit5->text().toStdString());
    const fragmetto::SizePlan plan = fragmetto::PlanForSize(FFileSize, value, ComboBox1->currentIndex());
    if (plan.unit != ComboBox1->currentIndex()) SelectUnit(plan.unit);
    if (plan.tooManyParts) {
        UpDown1->SetPosition(fragmetto::kMaxParts);
        Edit4->setText(QString::number(fragmetto::kMaxParts));
        PlanByCount();
        return;
    }
    FPartSize = plan.partSize;
    UpDown1->SetPosition(plan.count);
    Edit4->setText(QString::number(plan.count));
    SetCaption(Label4, QString::number(plan.count));
    SetCaption(Label6, Text(fragmetto::ExactByteText(plan.partSize)));
    FPlannedSize = Text(fragmetto::PlanNumber(plan.partSize, plan.unit));
    Edit5->setText(FPlannedSize);
}

// A count or a size typed but not yet planned (no Enter, the field not left: a button pressed
// through the accessibility bus, say) is planned before a run, so that the run is the plan shown.
void TForm1::PlanPendingEntry()
{
    if (Edit4->isEnabled() && Edit4->text() != Label4->text()) {
        PlanByCount();
    } else if (Edit5->isEnabled() && Edit5->text() != FPlannedSize) {
        PlanBySize();
    }
}

void TForm1::RadioButton1Click()
{
    const bool byCount = RadioButton1->isChecked();
    const bool bySize = RadioButton2->isChecked();
    Edit4->setEnabled(byCount);
    UpDown1->setEnabled(byCount);
    Edit5->setEnabled(bySize);
    ComboBox1->setEnabled(bySize);
}

void TForm1::UpDown1Click()
{
    PlanByCount();
}

void TForm1::Edit4Exit()
{
    PlanByCount();
}

void TForm1::Edit5Exit()
{
    PlanBySize();
}

void TForm1::ComboBox1Change()
{
    PlanBySize();
}

void TForm1::BitBtn1Click()
{
    const QStringList chosen = FPlatform.OpenFiles(this);
    if (chosen.isEmpty()) return;
    SelectSourceFile(NativePath(chosen.first()));
}

void TForm1::BitBtn2Click()
{
    const std::optional<QString> chosen =
        FPlatform.SelectDirectory(this, tr("Wybierz katalog"), ShownPath(PathOf(Edit2)));
    if (!chosen) return;
    std::string folder = NativePath(*chosen);
    if (folder.empty() || folder.back() != '/') folder += '/';
    Edit2->setText(ShownPath(folder));
    Edit2->setCursorPosition(0);
    SetPath(Edit2, folder);
}

// --- The split run --------------------------------------------------------------------------

void TForm1::BitBtn3Click()
{
    PlanPendingEntry();
    // The plan shown, of the file as it was chosen: the core decides whether it may run.
    fragmetto::SplitAsk ask;
    ask.source = PathOf(Edit1);
    ask.sourceSize = FFileSize;
    ask.folder = PathOf(Edit2);
    ask.plan.by = fragmetto::PlanRequest::By::Exact;
    ask.plan.count = UpDown1->Position();
    ask.plan.size = FPartSize;
    ask.speaker = fragmetto::Speaker::Window;
    ask.freeSpace = FreeSpaceQuery();
    const fragmetto::Preparation<fragmetto::PreparedSplit> prepared = fragmetto::PrepareSplit(ask);
    if (prepared.refusal) {
        ShowRefusal(*prepared.refusal);
        return;
    }
    // Read once: nothing that happens during the run changes the plan it works from.
    const fragmetto::SplitRequest request = prepared.run->request;
    const fragmetto::CopyOptions options = FHooks.copyOptions;
    BeginLongOperation(RunKind::Split, FFileSize, [request, options](fragmetto::RunObserver& observer) {
        const fragmetto::SplitOutcome outcome = fragmetto::SplitFile(request, observer, options);
        // The commits of killed runs put right come first.
        std::vector<std::string> notes = outcome.recovered;
        notes.push_back(fragmetto::RemovedPartsNote(outcome.removed));
        notes.push_back(outcome.locksOff);
        return notes;
    });
}
