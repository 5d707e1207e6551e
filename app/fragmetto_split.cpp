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
#include <fragmetto/prepare.h>
#include <fragmetto/runs.h>
#include <fragmetto/tabs.h>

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

// Shows the tab's value. Until a file is chosen the controls keep the texts the window was made
// with; a field is written only where its text differs, so that what is typed stays as it is.
void TForm1::ShowSplitTab()
{
    const fragmetto::SplitTab& tab = FSplit;
    const bool chosen = !tab.source.empty();
    {
        // The mode buttons follow the value without raising their handler.
        const QSignalBlocker blocker1(RadioButton1);
        const QSignalBlocker blocker2(RadioButton2);
        if (RadioButton2->isChecked() != tab.bySize) (tab.bySize ? RadioButton2 : RadioButton1)->setChecked(true);
    }
    Edit4->setEnabled(tab.countOpen);
    UpDown1->setEnabled(tab.countOpen);
    Edit5->setEnabled(tab.sizeOpen);
    ComboBox1->setEnabled(tab.sizeOpen);
    if (!chosen) return;
    for (QWidget* control : std::initializer_list<QWidget*>{BitBtn2, BitBtn3, RadioButton1, RadioButton2, Edit2})
        control->setEnabled(true);

    const auto showPath = [](QLineEdit* edit, const std::string& path, const QString& text) {
        if (PathOf(edit) == path && edit->text() == text) return;
        edit->setText(text);
        edit->setCursorPosition(0);
        SetPath(edit, path);
    };
    showPath(Edit1, tab.source, ShownPath(fragmetto::ExtractFileName(tab.source)));
    SetCaption(
        Label2,
        tr("Rozmiar : %1 (%2 B)").arg(Text(fragmetto::FormatSize(tab.sourceSize)), QString::number(tab.sourceSize)));
    showPath(Edit2, tab.folder, ShownPath(tab.folder));

    {
        // The fields' texts are the value's already: showing them changes nothing in it.
        const QSignalBlocker blocker4(Edit4);
        const QSignalBlocker blocker5(Edit5);
        UpDown1->KeepPosition(tab.count);
        if (Edit4->text() != Text(tab.countEntry)) Edit4->setText(Text(tab.countEntry));
        if (Edit5->text() != Text(tab.sizeEntry)) Edit5->setText(Text(tab.sizeEntry));
    }
    if (ComboBox1->currentIndex() != tab.unit) SelectUnit(tab.unit);
    SetCaption(Label4, QString::number(tab.count));
    SetCaption(Label6, Text(fragmetto::ExactByteText(tab.partSize)));
}

void TForm1::SelectSourceFile(const std::string& path)
{
    // The icon comes first, so that a refused file still shows it.
    if (FIconProvider) {
        const QIcon icon = FileIcon(*FIconProvider, path);
        if (!icon.isNull()) Image3->setPixmap(icon.pixmap(16, 16));
    }
    if (const std::optional<std::string> problem = fragmetto::ChooseSplitSource(FSplit, path)) {
        Refuse(Shown(*problem));
        return;
    }
    ShowSplitTab();
}

// Selects a unit from the program: raises no change handler.
void TForm1::SelectUnit(int unit)
{
    const QSignalBlocker blocker(ComboBox1);
    ComboBox1->setCurrentIndex(unit);
}

void TForm1::PlanByCount()
{
    fragmetto::PlanSplitByCount(FSplit);
    ShowSplitTab();
}

void TForm1::PlanBySize()
{
    if (fragmetto::PlanSplitBySize(FSplit)) ShowSplitTab();
}

void TForm1::RadioButton1Click()
{
    // Whoever checked the button (a click, a key, an assistive tool), the value follows it.
    fragmetto::ChooseSplitMode(FSplit, RadioButton2->isChecked());
    ShowSplitTab();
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
    fragmetto::ChooseSplitUnit(FSplit, ComboBox1->currentIndex());
    ShowSplitTab();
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
        FPlatform.SelectDirectory(this, tr("Wybierz katalog"), ShownPath(FSplit.folder));
    if (!chosen) return;
    fragmetto::ChooseSplitFolder(FSplit, NativePath(*chosen));
    ShowSplitTab();
}

// --- The split run --------------------------------------------------------------------------

void TForm1::BitBtn3Click()
{
    // A count or a size typed but not yet planned (no Enter, the field not left: a button
    // pressed through the accessibility bus, say) is planned first, so that the run is the plan
    // shown.
    fragmetto::PlanPendingEntry(FSplit);
    ShowSplitTab();
    fragmetto::SplitAsk ask = fragmetto::SplitAskOf(FSplit);
    ask.freeSpace = FreeSpaceQuery();
    const fragmetto::Preparation<fragmetto::PreparedSplit> prepared = fragmetto::PrepareSplit(ask);
    if (prepared.refusal) {
        ShowRefusal(*prepared.refusal);
        return;
    }
    // Read once: nothing that happens during the run changes the plan it works from.
    const fragmetto::SplitRequest request = prepared.run->request;
    const fragmetto::CopyOptions options = FHooks.copyOptions;
    BeginLongOperation(RunKind::Split, FSplit.sourceSize, [request, options](fragmetto::RunObserver& observer) {
        const fragmetto::SplitOutcome outcome = fragmetto::SplitFile(request, observer, options);
        // The commits of killed runs put right come first.
        std::vector<std::string> notes = outcome.recovered;
        notes.push_back(fragmetto::RemovedPartsNote(outcome.removed));
        notes.push_back(outcome.locksOff);
        return notes;
    });
}
