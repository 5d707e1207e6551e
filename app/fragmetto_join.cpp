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
#include <fragmetto/partnames.h>
#include <fragmetto/prepare.h>
#include <fragmetto/runs.h>
#include <fragmetto/tabs.h>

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

// Shows the tab's value: the list with its selection, the output's name, the summary line.
void TForm1::ShowJoinTab()
{
    const fragmetto::JoinTab& tab = FJoin;
    std::vector<TJoinList::Entry> entries;
    entries.reserve(tab.files.size());
    for (const std::string& path : tab.files) entries.push_back({ShownPath(path), QByteArray::fromStdString(path)});
    FShowingJoin = true;
    ListBox1->SetEntries(entries, tab.selected);
    FShowingJoin = false;

    if (PathOf(Edit3) != tab.output) {
        Edit3->setText(ShownPath(fragmetto::ExtractFileName(tab.output)));
        Edit3->setCursorPosition(0);
        SetPath(Edit3, tab.output);
    }
    const bool listed = !tab.files.empty();
    Edit3->setEnabled(listed);
    BitBtn5->setEnabled(listed);
    BitBtn6->setEnabled(listed);

    int widest = 0;
    const QFontMetrics metrics(ListBox1->font());
    // The names of a series differ in their digits alone. Where the font gives every digit one
    // advance, such names are equally wide: each shape of name is measured once.
    bool sameDigits = true;
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        sameDigits = sameDigits && metrics.horizontalAdvance(QChar(digit)) == metrics.horizontalAdvance(QChar(u'0'));
    QHash<QString, int> widths;
    for (const TJoinList::Entry& entry : entries) {
        QString shape = entry.shown;
        if (sameDigits)
            for (QChar& c : shape)
                if (c >= u'0' && c <= u'9') c = u'0';
        auto width = widths.constFind(shape);
        if (width == widths.cend()) width = widths.insert(shape, metrics.horizontalAdvance(entry.shown));
        widest = std::max(widest, *width);
    }
    SetCaption(Label10, JoinSummaryText(QString::number(tab.files.size()),
                                        QString::fromStdString(fragmetto::FormatSize(tab.totalSize))));
    ListBox1->SetHorizontalExtent(widest + 20);
}

// The list's selection is the user's: the value takes it before a command works on the list.
void TForm1::TakeJoinSelection()
{
    FJoin.selected = ListBox1->SelectedRows();
}

// The list's rows changed other than through ShowJoinTab: the value lists what the list shows.
void TForm1::ListBox1RowsChange()
{
    if (FShowingJoin) return;
    FJoin.files = ListBox1->Paths();
    TakeJoinSelection();
}

// A part missing after the first part of a series brought in is said at once, or, before the
// window is first shown (the command line), over it once it is.
void TForm1::ShowMissingPart(const std::optional<std::string>& missing)
{
    if (!missing) return;
    const QString text = Shown(fragmetto::MissingPartText(*missing));
    if (!isVisible()) {
        FStartNotice = text;
        return;
    }
    Inform(text);
}

// Add files.
void TForm1::BitBtn9Click()
{
    const QStringList chosen = FPlatform.OpenFiles(this);
    if (chosen.isEmpty()) return;
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen) paths.push_back(NativePath(path));
    TakeJoinSelection();
    const std::optional<std::string> missing = fragmetto::AddChosenFiles(FJoin, paths);
    ShowJoinTab();
    ShowMissingPart(missing);
}

// Remove the selected entries.
void TForm1::BitBtn10Click()
{
    TakeJoinSelection();
    fragmetto::RemoveSelectedFiles(FJoin);
    ShowJoinTab();
}

// Move the selected entries up by one place: every selected entry passes the one above it, which
// ends unselected; a run of selected entries moves as a block.
void TForm1::BitBtn7Click()
{
    TakeJoinSelection();
    if (fragmetto::MoveSelectedFilesUp(FJoin)) ShowJoinTab();
}

// Move the selected entries down by one place.
void TForm1::BitBtn8Click()
{
    TakeJoinSelection();
    if (fragmetto::MoveSelectedFilesDown(FJoin)) ShowJoinTab();
}

// Sort: the user's locale, letter case ignored, digits compared one by one.
void TForm1::BitBtn11Click()
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    // Compared directly, not through sort keys: under the C locale Qt's sort keys are the plain
    // UTF-8 bytes and would put "B" before "a".
    TakeJoinSelection();
    if (fragmetto::SortFiles(FJoin, [&collator](const std::string& a, const std::string& b) {
            return collator.compare(ShownPath(a), ShownPath(b)) < 0;
        }))
        ShowJoinTab();
}

// Clear the list.
void TForm1::BitBtn12Click()
{
    TakeJoinSelection();
    if (fragmetto::ClearFiles(FJoin)) ShowJoinTab();
}

// Choose the output name.
void TForm1::BitBtn5Click()
{
    const std::optional<QString> chosen = FPlatform.SaveFile(this, ShownPath(FJoin.output));
    if (!chosen) return;
    TakeJoinSelection();
    fragmetto::ChooseJoinOutput(FJoin, NativePath(*chosen));
    ShowJoinTab();
}

// --- The join run ---------------------------------------------------------------------------

void TForm1::BitBtn6Click()
{
    if (FJoin.output.empty()) return;
    fragmetto::JoinAsk ask = fragmetto::JoinAskOf(FJoin);
    ask.freeSpace = FreeSpaceQuery();
    fragmetto::Preparation<fragmetto::PreparedJoin> prepared = fragmetto::PrepareJoin(ask);
    if (prepared.refusal) {
        ShowRefusal(*prepared.refusal);
        return;
    }
    const fragmetto::CopyOptions options = FHooks.copyOptions;
    // A checksum file of the series checks the join: its verdict is a line of the completion box.
    BeginLongOperation(RunKind::Join, FJoin.totalSize,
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
