// The splitting tab of the main window: the source file, the plan by count or by size, the
// output folder, and the split run.
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRadioButton>

#include <fragmetto/bytesize.h>
#include <fragmetto/colours.h>
#include <fragmetto/file.h>
#include <fragmetto/partnames.h>
#include <fragmetto/plan.h>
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

void Paint(QWidget* widget, std::uint32_t colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, FromTColor(colour));
    palette.setColor(QPalette::Button, FromTColor(colour));
    widget->setPalette(palette);
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(left, top, width, height);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, width, height);
    return button;
}

// Arial 12 px in blue or red, for the information box.
void InformationFont(QLabel* label, Qt::GlobalColor colour)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->adjustSize();
}

}  // namespace

void TForm1::CreateSplittingTab()
{
    QWidget* tab = TabSheet1;
    Label1 = MakeLabel(tab, "Label1", 8, 8, QStringLiteral("Plik do podzielenia :"));
    Edit1 = MakeEdit(tab, "Edit1", 3, 26, 223, 22);
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::ClickFocus);
    Paint(Edit1, fragmetto::kPaleGreen);
    BitBtn1 = MakeButton(tab, "BitBtn1", 232, 26, 73, 23, QStringLiteral("Wybierz"));
    BitBtn1->setIcon(Glyph(QStringLiteral("folder"), QStringLiteral("folder_disabled"), QSize(16, 16)));
    Image3 = new QLabel(tab);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setGeometry(8, 54, 16, 16);
    Image3->setAccessibleName(QStringLiteral("Ikona pliku"));
    Label2 = MakeLabel(tab, "Label2", 32, 56, QStringLiteral("Rozmiar : 0,00 B"));

    GroupBox1 = new QGroupBox(QStringLiteral("Plik podzielić według : "), tab);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 88, 297, 97);
    RadioButton1 = new QRadioButton(QStringLiteral("Ilości :"), GroupBox1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(16, 24, 81, 17);
    RadioButton1->setChecked(true);
    RadioButton1->setEnabled(false);
    RadioButton2 = new QRadioButton(QStringLiteral("Rozmiaru : "), GroupBox1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(16, 56, 81, 17);
    RadioButton2->setEnabled(false);
    Edit4 = MakeEdit(GroupBox1, "Edit4", 112, 24, 97, 22);
    Edit4->setText(QStringLiteral("1"));
    Edit4->setEnabled(false);
    Edit4->setAccessibleName(QStringLiteral("Ilość części"));
    Paint(Edit4, fragmetto::kPaleGreen);
    UpDown1 = new TUpDown(Edit4, GroupBox1);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setGeometry(209, 24, 16, 22);
    UpDown1->SetPosition(1);
    UpDown1->setEnabled(false);
    Edit5 = MakeEdit(GroupBox1, "Edit5", 112, 56, 113, 22);
    Edit5->setText(QStringLiteral("0"));
    Edit5->setEnabled(false);
    Edit5->setLayoutDirection(Qt::LeftToRight);
    Edit5->setAccessibleName(QStringLiteral("Rozmiar części"));
    Paint(Edit5, fragmetto::kPaleGreen);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(237, 56, 52, 22);
    for (int unit = 0; unit < fragmetto::kUnitCount; ++unit) ComboBox1->addItem(QLatin1String(fragmetto::UnitName(unit)));
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setEnabled(false);
    ComboBox1->setAccessibleName(QStringLiteral("Jednostka"));
    ComboBox1->setAccessibleDescription(QStringLiteral("Jednostka rozmiaru części"));
    Paint(ComboBox1, fragmetto::kPaleGreen);
    ComboBox1->setStyleSheet(QStringLiteral("QComboBox { background-color: rgb(201, 250, 225); }"));

    GroupBox2 = new QGroupBox(QStringLiteral("Informacje : "), tab);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 200, 297, 57);
    Label3 = MakeLabel(GroupBox2, "Label3", 16, 24, QStringLiteral("Ilość plików :"));
    InformationFont(Label3, Qt::blue);
    Label4 = MakeLabel(GroupBox2, "Label4", 96, 24, QStringLiteral("1"));
    InformationFont(Label4, Qt::blue);
    Label5 = MakeLabel(GroupBox2, "Label5", 136, 24, QStringLiteral("po :"));
    InformationFont(Label5, Qt::red);
    Label6 = MakeLabel(GroupBox2, "Label6", 168, 24, QStringLiteral("0,00 B"));
    InformationFont(Label6, Qt::red);

    Label7 = MakeLabel(tab, "Label7", 8, 264, QStringLiteral("Katalog wyjściowy :"));
    Edit2 = MakeEdit(tab, "Edit2", 8, 280, 218, 22);
    Edit2->setReadOnly(true);
    Edit2->setEnabled(false);
    Paint(Edit2, fragmetto::kPaleBlue);
    BitBtn2 = MakeButton(tab, "BitBtn2", 232, 280, 73, 22, QStringLiteral("Wybierz"));
    BitBtn2->setEnabled(false);
    BitBtn3 = MakeButton(tab, "BitBtn3", 8, 312, 218, 33, QStringLiteral("Podziel plik"));
    BitBtn3->setIcon(Glyph(QStringLiteral("diskette"), QStringLiteral("diskette_disabled"), QSize(14, 14)));
    BitBtn3->setEnabled(false);

    // The labels name the fields they stand beside.
    Label1->setBuddy(Edit1);
    Label7->setBuddy(Edit2);
    Label3->setBuddy(Label4);
    Label5->setBuddy(Label6);
    Edit1->setAccessibleName(QStringLiteral("Plik do podzielenia"));
    Edit2->setAccessibleName(QStringLiteral("Katalog wyjściowy"));
    BitBtn1->setAccessibleDescription(QStringLiteral("Wybierz plik do podzielenia"));
    BitBtn2->setAccessibleDescription(QStringLiteral("Wybierz katalog wyjściowy"));
}

namespace {

// The small icon of a file, found by its name alone: looking at the file's contents would open a
// user's file on the window's thread (and wait for ever on a FIFO).
QIcon FileIcon(QFileIconProvider& provider, const std::string& path)
{
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(ShownPath(fragmetto::ExtractFileName(path)), QMimeDatabase::MatchExtension);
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
    if (fragmetto::IsSpecialFile(path)) {
        FPlatform.MessageBox(this, Shown(fragmetto::NotARegularFile(path).what()), QStringLiteral("Błąd"), Platform::Icon::Error);
        return;
    }
    const std::int64_t size = fragmetto::FileSizeOf(path);
    if (size <= 0) {
        FPlatform.MessageBox(this, QStringLiteral("Błąd otwarcia pliku\nPlik jest pusty"), QStringLiteral("Błąd"),
                             Platform::Icon::Error);
        return;
    }
    FFileSize = size;
    FPartSize = size;
    Edit1->setText(ShownPath(fragmetto::ExtractFileName(path)));
    Edit1->setCursorPosition(0);
    SetPath(Edit1, path);
    SetCaption(Label2, QStringLiteral("Rozmiar : ") + Text(fragmetto::FormatSize(size)) + QStringLiteral(" (") +
                           QString::number(size) + QStringLiteral(" B)"));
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
        FPlatform.SelectDirectory(this, QStringLiteral("Wybierz katalog"), ShownPath(PathOf(Edit2)));
    if (!chosen) return;
    std::string folder = NativePath(*chosen);
    if (folder.empty() || folder.back() != '/') folder += '/';
    Edit2->setText(ShownPath(folder));
    Edit2->setCursorPosition(0);
    SetPath(Edit2, folder);
}

// --- The split run --------------------------------------------------------------------------

namespace {

// "Usunięto starą część "x.004"." or "Usunięto stare części od "x.004" do "x.006"."
QString RemovedPartsNote(const std::vector<std::string>& removed)
{
    if (removed.empty()) return {};
    if (removed.size() == 1) return QStringLiteral("Usunięto starą część \"%1\".").arg(ShownPath(removed.front()));
    return QStringLiteral("Usunięto stare części od \"%1\" do \"%2\".").arg(ShownPath(removed.front()), ShownPath(removed.back()));
}

}  // namespace

void TForm1::BitBtn3Click()
{
    PlanPendingEntry();
    const std::string folder = PathOf(Edit2);
    if (!CheckFreeSpace(folder, FFileSize, RunKind::Split)) return;
    // Read once: nothing that happens during the run changes the plan it works from.
    const fragmetto::SplitRequest request{PathOf(Edit1), folder, UpDown1->Position(), FPartSize};
    const fragmetto::CopyOptions options = FCopyOptions;
    BeginLongOperation(RunKind::Split, FFileSize, QStringLiteral("Zakończono dzielenie plików"),
                       [request, options](fragmetto::RunObserver& observer, QString& note) {
                           note = RemovedPartsNote(fragmetto::SplitFile(request, observer, options).removed);
                       });
}
