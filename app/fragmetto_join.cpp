// The joining tab of the main window: the join list with its six commands, its summary, the
// output name, and the join run.
#include <QCollator>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include <fragmetto/bytesize.h>
#include <fragmetto/checks.h>
#include <fragmetto/colours.h>
#include <fragmetto/file.h>
#include <fragmetto/joinlist.h>
#include <fragmetto/partnames.h>
#include <fragmetto/prepare.h>
#include <fragmetto/runs.h>

#include "fragmetto_.h"
#include "nativepath.h"
#include "platform.h"
#include "widgets.h"

void TForm1::ListBox1DrawItem(QPainter* painter, int index, const QRect& rect, bool selected) const
{
    const QColor listColour = ListBox1->palette().color(QPalette::Base);
    const std::uint32_t colour = static_cast<std::uint32_t>(listColour.red()) |
                                 (static_cast<std::uint32_t>(listColour.green()) << 8) |
                                 (static_cast<std::uint32_t>(listColour.blue()) << 16);
    painter->fillRect(rect, FromTColor(fragmetto::RowBackground(colour, index, selected)));
    painter->setPen(Qt::black);
    painter->setFont(ListBox1->font());
    const QRect text(rect.left() + 2, rect.top() + 1, std::max(0, rect.width() - 2), std::max(0, rect.height() - 1));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ListBox1->item(index)->text());
}

void TForm1::UpdateJoinSummary()
{
    std::int64_t total = 0;
    int widest = 0;
    const QFontMetrics metrics(ListBox1->font());
    // The names of a series differ in their digits alone. Where the font gives every digit one
    // advance, such names are equally wide: each shape of name is measured once.
    bool sameDigits = true;
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        sameDigits = sameDigits && metrics.horizontalAdvance(QChar(digit)) == metrics.horizontalAdvance(QChar(u'0'));
    QHash<QString, int> widths;
    for (int i = 0; i < ListBox1->count(); ++i) {
        const QString entry = ListBox1->item(i)->text();
        const std::int64_t size = fragmetto::FileSizeOf(ListBox1->Path(i));
        total = fragmetto::SaturatingAdd(total, size);
        QString shape = entry;
        if (sameDigits)
            for (QChar& c : shape)
                if (c >= u'0' && c <= u'9') c = u'0';
        auto width = widths.constFind(shape);
        if (width == widths.cend()) width = widths.insert(shape, metrics.horizontalAdvance(entry));
        widest = std::max(widest, *width);
    }
    FTotalSize = total;
    EnableOutputControls(ListBox1->count() > 0);
    SetCaption(Label10, JoinSummaryText(QString::number(ListBox1->count()),
                                        QString::fromStdString(fragmetto::FormatSize(total))));
    ListBox1->SetHorizontalExtent(widest + 20);
}

void TForm1::SuggestJoinName(const std::string& path)
{
    const fragmetto::JoinName name = fragmetto::SuggestJoinName(path);
    Edit3->setText(ShownPath(name.name));
    Edit3->setCursorPosition(0);
    SetPath(Edit3, name.path);
    EnableOutputControls(true);
}

void TForm1::AddFollowingParts(const std::string& firstPart)
{
    const fragmetto::Series series = fragmetto::FindSeries(firstPart);
    ListBox1->AddPaths(series.following);
    // The series is listed up to its first gap; a later part beside it means a part is missing.
    if (series.missing) ShowMissingPart(*series.missing);
}

// Said at once, or, before the window is first shown (the command line), over it once it is.
void TForm1::ShowMissingPart(const std::string& missing)
{
    const QString text = Shown(fragmetto::MissingPartText(missing));
    if (!isVisible()) {
        FStartNotice = text;
        return;
    }
    Inform(text);
}

void TForm1::EnableOutputControls(bool enabled)
{
    Edit3->setEnabled(enabled);
    BitBtn5->setEnabled(enabled);
    BitBtn6->setEnabled(enabled);
}

void TForm1::ClearOutputName()
{
    Edit3->clear();
    SetPath(Edit3, std::string());
    EnableOutputControls(false);
}

// Add files.
void TForm1::BitBtn9Click()
{
    const bool wasEmpty = ListBox1->count() == 0;
    const QStringList chosen = FPlatform.OpenFiles(this);
    if (chosen.isEmpty()) return;
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen) paths.push_back(NativePath(path));
    ListBox1->AddPaths(paths);
    if (wasEmpty) {
        const std::string first = ListBox1->Path(0);
        if (ListBox1->count() == 1 && fragmetto::IsFirstPart(first)) AddFollowingParts(first);
        SuggestJoinName(first);
    }
    UpdateJoinSummary();
}

// Remove the selected entries.
void TForm1::BitBtn10Click()
{
    std::vector<TJoinList::Entry> entries = ListBox1->Entries();
    std::vector<bool> selected = ListBox1->SelectedRows();
    if (fragmetto::RemoveSelected(entries, selected)) ListBox1->SetEntries(entries, selected);
    if (ListBox1->count() == 0) ClearOutputName();
    UpdateJoinSummary();
}

// Move the selected entries up by one place: every selected entry passes the one above it, which
// ends unselected; a run of selected entries moves as a block.
void TForm1::BitBtn7Click()
{
    std::vector<bool> selected = ListBox1->SelectedRows();
    std::vector<TJoinList::Entry> entries = ListBox1->Entries();
    if (fragmetto::MoveSelectionUp(entries, selected)) ListBox1->SetEntries(entries, selected);
}

// Move the selected entries down by one place.
void TForm1::BitBtn8Click()
{
    std::vector<bool> selected = ListBox1->SelectedRows();
    std::vector<TJoinList::Entry> entries = ListBox1->Entries();
    if (fragmetto::MoveSelectionDown(entries, selected)) ListBox1->SetEntries(entries, selected);
}

// Sort: the user's locale, letter case ignored, digits compared one by one.
void TForm1::BitBtn11Click()
{
    if (ListBox1->count() == 0) return;
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    // Compared directly, not through sort keys: under the C locale Qt's sort keys are the plain
    // UTF-8 bytes and would put "B" before "a".
    std::vector<TJoinList::Entry> entries = ListBox1->Entries();
    std::stable_sort(entries.begin(), entries.end(), [&collator](const TJoinList::Entry& a, const TJoinList::Entry& b) {
        return collator.compare(a.shown, b.shown) < 0;
    });
    ListBox1->SetEntries(entries, std::vector<bool>(entries.size(), false));
    SuggestJoinName(ListBox1->Path(0));
}

// Clear the list.
void TForm1::BitBtn12Click()
{
    if (!BitBtn6->isEnabled()) return;
    ListBox1->clear();
    ClearOutputName();
    UpdateJoinSummary();
}

// Choose the output name.
void TForm1::BitBtn5Click()
{
    const std::optional<QString> chosen = FPlatform.SaveFile(this, ShownPath(PathOf(Edit3)));
    if (!chosen) return;
    const std::string path = NativePath(*chosen);
    Edit3->setText(ShownPath(fragmetto::ExtractFileName(path)));
    Edit3->setCursorPosition(0);
    SetPath(Edit3, path);
}

// --- The join run ---------------------------------------------------------------------------

void TForm1::BitBtn6Click()
{
    const std::string output = PathOf(Edit3);
    if (output.empty()) return;
    fragmetto::JoinAsk ask;
    ask.inputs = ListBox1->Paths();
    ask.output = output;
    ask.totalSize = FTotalSize;
    ask.speaker = fragmetto::Speaker::Window;
    ask.freeSpace = FreeSpaceQuery();
    fragmetto::Preparation<fragmetto::PreparedJoin> prepared = fragmetto::PrepareJoin(ask);
    if (prepared.refusal) {
        ShowRefusal(*prepared.refusal);
        return;
    }
    const fragmetto::CopyOptions options = FHooks.copyOptions;
    // A checksum file of the series checks the join: its verdict is a line of the completion box.
    BeginLongOperation(RunKind::Join, FTotalSize,
                       [request = std::move(prepared.run->request), options](fragmetto::RunObserver& observer) {
                           const fragmetto::JoinOutcome outcome = fragmetto::JoinFiles(request, observer, options);
                           // The commits of killed runs put right come first.
                           std::vector<std::string> notes = outcome.recovered;
                           notes.push_back(fragmetto::RebuiltNote(outcome));
                           notes.push_back(fragmetto::JoinNote(outcome));
                           notes.push_back(outcome.locksOff);
                           return notes;
                       });
}
