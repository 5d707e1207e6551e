// The main window's description: its controls with their places, looks and initial states, and
// every text they show before a handler has written one.
#include "fragmetto_ui.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <fragmetto/bytesize.h>
#include <fragmetto/colours.h>

#include "programinfo.h"
#include "widgets.h"

namespace {

constexpr int kClientWidth = 322;
constexpr int kTabsHeight = 385;
constexpr int kBarHeight = 17;
constexpr int kRowHeight = 17;  // of the join list

// A tab of the tab control, before it is added to it.
QWidget* Sheet(const char* name)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QLatin1String(name));
    return sheet;
}

// The field colour (0x00BBGGRR) of an edit, a combo box or a list.
void Paint(QWidget* widget, std::uint32_t colour, bool button = true)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, FromTColor(colour));
    if (button) palette.setColor(QPalette::Button, FromTColor(colour));
    widget->setPalette(palette);
}

// Arial 12 px in blue or red, for the information box.
void InformationFont(QLabel* label, Qt::GlobalColor colour)
{
    label->setFont(PixelFont(QStringLiteral("Arial"), 12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->adjustSize();
}

// A hint that is also the name assistive tools read: of a picture, or of a button without a caption.
void ToolTipAndName(QWidget* control, const QString& hint)
{
    control->setToolTip(hint);
    control->setAccessibleName(hint);
}

}  // namespace

void Ui_TForm1::setupUi(QWidget* Form1)
{
    // The window: its client area as described, the bar's strip included until creation takes it off.
    Form1->setObjectName(QStringLiteral("Form1"));
    Form1->setWindowIcon(ProgramIcon());
    Form1->setFont(PixelFont(QStringLiteral("Arial"), 11));
    Form1->setLayoutDirection(Qt::LeftToRight);
    Form1->setFixedSize(kClientWidth, kTabsHeight + kBarHeight);

    // The frame.
    PageControl1 = Place<QTabWidget>(Form1, "PageControl1", {0, 0, kClientWidth, kTabsHeight});
    TabSheet1 = Sheet("TabSheet1");
    TabSheet2 = Sheet("TabSheet2");
    PageControl1->addTab(TabSheet1, QString());
    PageControl1->addTab(TabSheet2, QString());
    Image1 = Place<TImage>(TabSheet1, "Image1", {273, 312, 32, 32});
    Image4 = Place<TImage>(TabSheet1, "Image4", {232, 312, 32, 32});
    Image2 = Place<TImage>(TabSheet2, "Image2", {273, 312, 32, 32});
    Image5 = Place<TImage>(TabSheet2, "Image5", {232, 312, 32, 32});
    ProgressBar1 = Place<QProgressBar>(Form1, "ProgressBar1", {0, kTabsHeight, kClientWidth, kBarHeight});

    // The splitting tab.
    Label1 = MakeLabel(TabSheet1, "Label1", 8, 8);
    Edit1 = Place<QLineEdit>(TabSheet1, "Edit1", {3, 26, 223, 22});
    BitBtn1 = Place<QPushButton>(TabSheet1, "BitBtn1", {232, 26, 73, 23});
    Image3 = Place<QLabel>(TabSheet1, "Image3", {8, 54, 16, 16});
    Label2 = MakeLabel(TabSheet1, "Label2", 32, 56);
    GroupBox1 = Place<QGroupBox>(TabSheet1, "GroupBox1", {8, 88, 297, 97});
    RadioButton1 = Place<QRadioButton>(GroupBox1, "RadioButton1", {16, 24, 81, 17});
    RadioButton2 = Place<QRadioButton>(GroupBox1, "RadioButton2", {16, 56, 81, 17});
    Edit4 = Place<QLineEdit>(GroupBox1, "Edit4", {112, 24, 97, 22});
    UpDown1 = Place<TUpDown>(GroupBox1, "UpDown1", {209, 24, 16, 22}, Edit4);
    Edit5 = Place<QLineEdit>(GroupBox1, "Edit5", {112, 56, 113, 22});
    ComboBox1 = Place<QComboBox>(GroupBox1, "ComboBox1", {237, 56, 52, 22});
    GroupBox2 = Place<QGroupBox>(TabSheet1, "GroupBox2", {8, 200, 297, 57});
    Label3 = MakeLabel(GroupBox2, "Label3", 16, 24);
    Label4 = MakeLabel(GroupBox2, "Label4", 96, 24);
    Label5 = MakeLabel(GroupBox2, "Label5", 136, 24);
    Label6 = MakeLabel(GroupBox2, "Label6", 168, 24);
    Label7 = MakeLabel(TabSheet1, "Label7", 8, 264);
    Edit2 = Place<QLineEdit>(TabSheet1, "Edit2", {8, 280, 218, 22});
    BitBtn2 = Place<QPushButton>(TabSheet1, "BitBtn2", {232, 280, 73, 22});
    BitBtn3 = Place<QPushButton>(TabSheet1, "BitBtn3", {8, 312, 218, 33});

    // The joining tab.
    Label8 = MakeLabel(TabSheet2, "Label8", 8, 8);
    ListBox1 = Place<TJoinList>(TabSheet2, "ListBox1", {8, 28, 265, 213}, kRowHeight);
    Label10 = MakeLabel(TabSheet2, "Label10", 8, 247);
    Label9 = MakeLabel(TabSheet2, "Label9", 8, 264);
    Edit3 = Place<QLineEdit>(TabSheet2, "Edit3", {8, 280, 218, 22});
    BitBtn5 = Place<QPushButton>(TabSheet2, "BitBtn5", {232, 280, 73, 22});
    BitBtn6 = Place<QPushButton>(TabSheet2, "BitBtn6", {8, 312, 218, 33});
    BitBtn9 = Place<QPushButton>(TabSheet2, "BitBtn9", {279, 28, 26, 26});
    BitBtn10 = Place<QPushButton>(TabSheet2, "BitBtn10", {279, 60, 26, 26});
    BitBtn7 = Place<QPushButton>(TabSheet2, "BitBtn7", {279, 103, 26, 26});
    BitBtn8 = Place<QPushButton>(TabSheet2, "BitBtn8", {279, 135, 26, 26});
    BitBtn11 = Place<QPushButton>(TabSheet2, "BitBtn11", {279, 183, 26, 26});
    BitBtn12 = Place<QPushButton>(TabSheet2, "BitBtn12", {279, 215, 26, 26});

    // Looks and initial states of the frame: the first tab active, the bar empty.
    PageControl1->setCurrentIndex(0);
    Image1->setPixmap(Picture(QStringLiteral("about"), QSize(32, 32)));
    Image4->setPixmap(Picture(QStringLiteral("settings"), QSize(32, 32)));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setOrientation(Qt::Horizontal);

    // Of the splitting tab: most controls disabled until a file has been chosen.
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::ClickFocus);
    Paint(Edit1, fragmetto::kPaleGreen);
    BitBtn1->setIcon(Glyph(QStringLiteral("folder"), QStringLiteral("folder_disabled"), QSize(16, 16)));
    RadioButton1->setChecked(true);
    RadioButton1->setEnabled(false);
    RadioButton2->setEnabled(false);
    Edit4->setText(QStringLiteral("1"));
    Edit4->setEnabled(false);
    Paint(Edit4, fragmetto::kPaleGreen);
    UpDown1->SetPosition(1);
    UpDown1->setEnabled(false);
    Edit5->setText(QStringLiteral("0"));
    Edit5->setEnabled(false);
    Edit5->setLayoutDirection(Qt::LeftToRight);
    Paint(Edit5, fragmetto::kPaleGreen);
    for (int unit = 0; unit < fragmetto::kUnitCount; ++unit)
        ComboBox1->addItem(QLatin1String(fragmetto::UnitName(unit)));
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setEnabled(false);
    Paint(ComboBox1, fragmetto::kPaleGreen);
    ComboBox1->setStyleSheet(QStringLiteral("QComboBox { background-color: rgb(201, 250, 225); }"));
    InformationFont(Label3, Qt::blue);
    InformationFont(Label4, Qt::blue);
    InformationFont(Label5, Qt::red);
    InformationFont(Label6, Qt::red);
    SetCaption(Label4, QStringLiteral("1"));
    Edit2->setReadOnly(true);
    Edit2->setEnabled(false);
    Paint(Edit2, fragmetto::kPaleBlue);
    BitBtn2->setEnabled(false);
    BitBtn3->setIcon(Glyph(QStringLiteral("diskette"), QStringLiteral("diskette_disabled"), QSize(14, 14)));
    BitBtn3->setEnabled(false);

    // Of the joining tab: an empty list, the output controls disabled until it has files.
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setFont(PixelFont(QStringLiteral("Verdana"), 11));
    QPalette listPalette = ListBox1->palette();
    listPalette.setColor(QPalette::Base, FromTColor(fragmetto::kPaleGreen));
    listPalette.setColor(QPalette::Text, Qt::black);
    ListBox1->setPalette(listPalette);
    Paint(Edit3, fragmetto::kPaleBlue, false);
    Edit3->setReadOnly(true);
    Edit3->setEnabled(false);
    Edit3->setFocusPolicy(Qt::ClickFocus);
    BitBtn5->setEnabled(false);
    BitBtn6->setEnabled(false);
    BitBtn9->setIcon(Glyph(QStringLiteral("list_add"), QString(), QSize(16, 16)));
    BitBtn10->setIcon(Glyph(QStringLiteral("list_remove"), QString(), QSize(16, 16)));
    BitBtn7->setIcon(Glyph(QStringLiteral("list_up"), QString(), QSize(16, 16)));
    BitBtn8->setIcon(Glyph(QStringLiteral("list_down"), QString(), QSize(16, 16)));
    BitBtn11->setIcon(Glyph(QStringLiteral("list_sort"), QString(), QSize(16, 16)));
    BitBtn12->setIcon(Glyph(QStringLiteral("list_clear"), QString(), QSize(16, 16)));

    // The labels name the fields they stand beside.
    Label1->setBuddy(Edit1);
    Label7->setBuddy(Edit2);
    Label3->setBuddy(Label4);
    Label5->setBuddy(Label6);
    Label8->setBuddy(ListBox1);
    Label9->setBuddy(Edit3);

    // Splitting tab: Edit1 is no tab stop (click focus only); the pictures come last.
    QWidget::setTabOrder(Edit1, BitBtn1);
    QWidget::setTabOrder(BitBtn1, RadioButton1);
    QWidget::setTabOrder(RadioButton1, RadioButton2);
    QWidget::setTabOrder(RadioButton2, Edit4);
    QWidget::setTabOrder(Edit4, Edit5);
    QWidget::setTabOrder(Edit5, ComboBox1);
    QWidget::setTabOrder(ComboBox1, Edit2);
    QWidget::setTabOrder(Edit2, BitBtn2);
    QWidget::setTabOrder(BitBtn2, BitBtn3);
    QWidget::setTabOrder(BitBtn3, Image4);
    QWidget::setTabOrder(Image4, Image1);
    // Joining tab, in the order the controls are seen, top to bottom and left to right: the list,
    // the column of list buttons beside it, the output name (Edit3 is no tab stop) and its
    // button, the join button, the pictures.
    QWidget::setTabOrder(ListBox1, BitBtn9);
    QWidget::setTabOrder(BitBtn9, BitBtn10);
    QWidget::setTabOrder(BitBtn10, BitBtn7);
    QWidget::setTabOrder(BitBtn7, BitBtn8);
    QWidget::setTabOrder(BitBtn8, BitBtn11);
    QWidget::setTabOrder(BitBtn11, BitBtn12);
    QWidget::setTabOrder(BitBtn12, Edit3);
    QWidget::setTabOrder(Edit3, BitBtn5);
    QWidget::setTabOrder(BitBtn5, BitBtn6);
    QWidget::setTabOrder(BitBtn6, Image5);
    QWidget::setTabOrder(Image5, Image2);

    retranslateUi(Form1);
}

void Ui_TForm1::retranslateUi(QWidget* Form1)
{
    Form1->setWindowTitle(ProgramInfo::kTitle);

    // The frame.
    PageControl1->setTabText(0, QCoreApplication::translate("TForm1", "Dzielenie plików"));
    PageControl1->setTabText(1, QCoreApplication::translate("TForm1", "Łączenie plików"));
    TabSheet1->setAccessibleName(PageControl1->tabText(0));
    TabSheet2->setAccessibleName(PageControl1->tabText(1));
    ToolTipAndName(Image1, QCoreApplication::translate("TForm1", "o programie"));
    ToolTipAndName(Image4, QCoreApplication::translate("TForm1", "Ustawienia programu"));
    ToolTipAndName(Image2, QCoreApplication::translate("TForm1", "o programie"));
    ToolTipAndName(Image5, QCoreApplication::translate("TForm1", "Ustawienia programu"));
    ProgressBar1->setAccessibleName(QCoreApplication::translate("TForm1", "Postęp"));

    // The splitting tab.
    SetCaption(Label1, QCoreApplication::translate("TForm1", "Plik do podzielenia :"));
    Edit1->setAccessibleName(QCoreApplication::translate("TForm1", "Plik do podzielenia"));
    BitBtn1->setText(QCoreApplication::translate("TForm1", "Wybierz"));
    BitBtn1->setAccessibleDescription(QCoreApplication::translate("TForm1", "Wybierz plik do podzielenia"));
    Image3->setAccessibleName(QCoreApplication::translate("TForm1", "Ikona pliku"));
    //: The size line before a file is chosen; the size has two decimals after the decimal separator.
    SetCaption(Label2, QCoreApplication::translate("TForm1", "Rozmiar : 0,00 B"));
    GroupBox1->setTitle(QCoreApplication::translate("TForm1", "Plik podzielić według : "));
    RadioButton1->setText(QCoreApplication::translate("TForm1", "Ilości :"));
    RadioButton2->setText(QCoreApplication::translate("TForm1", "Rozmiaru : "));
    Edit4->setAccessibleName(QCoreApplication::translate("TForm1", "Ilość części"));
    Edit5->setAccessibleName(QCoreApplication::translate("TForm1", "Rozmiar części"));
    ComboBox1->setAccessibleName(QCoreApplication::translate("TForm1", "Jednostka"));
    ComboBox1->setAccessibleDescription(QCoreApplication::translate("TForm1", "Jednostka rozmiaru części"));
    GroupBox2->setTitle(QCoreApplication::translate("TForm1", "Informacje : "));
    SetCaption(Label3, QCoreApplication::translate("TForm1", "Ilość plików :"));
    //: Between the number of parts and the size of each: "4 parts of 1024 B each". The
    //: size follows closely: a short word only.
    SetCaption(Label5, QCoreApplication::translate("TForm1", "po :"));
    //: The size of a part before a file is chosen, with the decimal separator.
    SetCaption(Label6, QCoreApplication::translate("TForm1", "0,00 B"));
    SetCaption(Label7, QCoreApplication::translate("TForm1", "Katalog wyjściowy :"));
    Edit2->setAccessibleName(QCoreApplication::translate("TForm1", "Katalog wyjściowy"));
    BitBtn2->setText(QCoreApplication::translate("TForm1", "Wybierz"));
    BitBtn2->setAccessibleDescription(QCoreApplication::translate("TForm1", "Wybierz katalog wyjściowy"));
    BitBtn3->setText(SplitButtonText());

    // The joining tab.
    SetCaption(Label8, QCoreApplication::translate("TForm1", "Lista plików do połączenia : "));
    ListBox1->setAccessibleName(QCoreApplication::translate("TForm1", "Lista plików do połączenia"));
    SetCaption(Label10, JoinSummaryText(QStringLiteral("0"), QStringLiteral("0 B")));
    SetCaption(Label9, QCoreApplication::translate("TForm1", "Nazwa pliku wyjściowego : "));
    Edit3->setAccessibleName(QCoreApplication::translate("TForm1", "Nazwa pliku wyjściowego"));
    BitBtn5->setText(QCoreApplication::translate("TForm1", "Wybierz"));
    BitBtn5->setToolTip(QCoreApplication::translate("TForm1", "Wybierz inną nazwę wynikowego pliku"));
    BitBtn5->setAccessibleDescription(BitBtn5->toolTip());
    BitBtn6->setText(JoinButtonText());
    ToolTipAndName(BitBtn9, QCoreApplication::translate("TForm1", "Dodaj pliki do listy"));
    ToolTipAndName(BitBtn10, QCoreApplication::translate("TForm1", "Usuń wybrany plik z listy"));
    ToolTipAndName(BitBtn7, QCoreApplication::translate("TForm1", "Przesuń plik na liście o pozycję w górę"));
    ToolTipAndName(BitBtn8, QCoreApplication::translate("TForm1", "Przesuń plik na liście o pozycję w dół"));
    ToolTipAndName(BitBtn11, QCoreApplication::translate("TForm1", "Sortuj pliki z listy"));
    ToolTipAndName(BitBtn12, QCoreApplication::translate("TForm1", "Wyczyść listę plików"));
}

QString Ui_TForm1::SplitButtonText()
{
    return QCoreApplication::translate("TForm1", "Podziel plik");
}

QString Ui_TForm1::JoinButtonText()
{
    return QCoreApplication::translate("TForm1", "Połącz pliki");
}

QString Ui_TForm1::JoinSummaryText(const QString& count, const QString& size)
{
    return QCoreApplication::translate("TForm1", "Ilość plików : %1  Łączny rozmiar : %2").arg(count, size);
}
