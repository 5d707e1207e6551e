#include "aboutformex.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "exceptiondisplay.h"
#include "platform.h"
#include "programinfo.h"
#include "widgets.h"
#include "windowplacement.h"

namespace {

constexpr int kWidth = 350;
constexpr int kHeight = 224;
constexpr int kMiddle = kWidth / 2;  // every text is centred on this line

// The green panel with a raised outer and a lowered inner bevel, one pixel each.
class BevelPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor light = palette().color(QPalette::Light);
        const QColor shadow = palette().color(QPalette::Dark);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const QRect outer = rect();
        const QRect inner = outer.adjusted(1, 1, -1, -1);
        auto bevel = [&painter](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
            painter.setPen(topLeft);
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(bottomRight);
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        };
        bevel(outer, light, shadow);  // raised
        bevel(inner, shadow, light);  // lowered
    }
};

void SetTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A label at `top` in Verdana 12 px of `colour` on the panel's green, centred on its text once it has one.
template <typename Label>
Label* CentredLabel(QWidget* parent, const char* name, int top, const QColor& colour)
{
    auto* label = new Label(QString(), parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(PixelFont(QStringLiteral("Verdana"), 12));
    SetTextColour(label, colour);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->move(kMiddle, top);
    return label;
}

// Sets the text of a label made by CentredLabel, which sizes itself to it and stays centred.
void SetCentredText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
    label->move(kMiddle - label->width() / 2, label->y());
}

}  // namespace

void Ui_TForm3::setupUi(QDialog* Form3)
{
    // The window: no border (the flags of TForm3), modal, a constant opacity of 190 out of 255, green.
    Form3->setObjectName(QStringLiteral("Form3"));
    Form3->setModal(true);
    Form3->setFixedSize(kWidth, kHeight);
    Form3->setWindowOpacity(190.0 / 255.0);
    QPalette green = Form3->palette();
    green.setColor(QPalette::Window, QColor(0, 128, 64));
    Form3->setPalette(green);

    Panel1 = Place<BevelPanel>(Form3, "Panel1", {0, 0, kWidth, kHeight});
    Label1 = Place<QLabel>(Panel1, "Label1", {66, 8, 218, 46});
    Label2 = CentredLabel<QLabel>(Panel1, "Label2", 72, Qt::white);
    Label3 = CentredLabel<QLabel>(Panel1, "Label3", 96, Qt::white);
    Label4 = CentredLabel<TLinkLabel>(Panel1, "Label4", 116, Qt::yellow);
    Label7 = CentredLabel<QLabel>(Panel1, "Label7", 144, Qt::white);
    Label5 = CentredLabel<TLinkLabel>(Panel1, "Label5", 166, Qt::yellow);
    Label6 = CentredLabel<QLabel>(Panel1, "Label6", 200, Qt::white);

    Panel1->setPalette(green);
    Label1->setFont(PixelFont(QStringLiteral("Verdana"), 19, true));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    SetTextColour(Label1, Qt::white);
    for (TLinkLabel* link : {Label4, Label5}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setFocusPolicy(Qt::TabFocus);
    }
    // The headings name what stands under them.
    Label2->setBuddy(Label3);
    Label7->setBuddy(Label5);

    retranslateUi(Form3);
}

void Ui_TForm3::retranslateUi(QDialog* Form3)
{
    Form3->setWindowTitle(QCoreApplication::translate("TForm3", "o programie"));
    Label1->setText(ProgramInfo::kTitle);
    SetCentredText(Label2, QCoreApplication::translate("TForm3", "Autor programu :"));
    SetCentredText(Label3, QCoreApplication::translate("ProgramInfo", ProgramInfo::kAuthor));
    SetCentredText(Label4, ProgramInfo::kAuthorMail);
    Label4->setAccessibleName(
        QCoreApplication::translate("TForm3", "Napisz do autora: %1").arg(ProgramInfo::kAuthorMail));
    SetCentredText(Label7, QCoreApplication::translate("TForm3", "Opis programu :"));
    SetCentredText(Label5, ProgramInfo::kHomePage);
    Label5->setAccessibleName(QCoreApplication::translate("TForm3", "Strona programu: %1").arg(ProgramInfo::kHomePage));
    SetCentredText(Label6, QCoreApplication::translate("ProgramInfo", ProgramInfo::kLegalNotice));
}

TForm3::TForm3(Platform& platform, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), FPlatform(platform), FOwner(owner)
{
    setupUi(this);
    ConnectHandlers();
    PlaceOverOwner();
}

void TForm3::ConnectHandlers()
{
    // A click on the window, the panel or a label that is not a link reaches mouseReleaseEvent.
    for (TLinkLabel* link : {Label4, Label5}) {
        connect(link, &TLinkLabel::mouseEntered, this, [this, link] { Label4MouseEnter(link); });
        connect(link, &TLinkLabel::mouseLeft, this, [this, link] { Label4MouseLeave(link); });
    }
    connect(Label4, &TLinkLabel::clicked, this, [this] { Guarded([this] { Label4Click(); }); });
    connect(Label5, &TLinkLabel::clicked, this, [this] { Guarded([this] { Label5Click(); }); });
}

// Centred over the main window by its outer size: it has no frame.
void TForm3::PlaceOverOwner()
{
    PlaceByOuterSize(this, QMargins(), [this](const QMargins& frame) { return CentredOver(this, FOwner, frame); });
}

// A click on the window, the panel or a label that is not a link reaches here.
void TForm3::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) FormClick();
}

void TForm3::FormClick()
{
    close();
}

void TForm3::Label4Click()
{
    FPlatform.OpenUrl(QStringLiteral("mailto:") + ProgramInfo::kAuthorMail + QStringLiteral("?subject=temacik"));
}

void TForm3::Label5Click()
{
    FPlatform.OpenUrl(ProgramInfo::kHomePage);
}

void TForm3::Label4MouseEnter(QLabel* sender)
{
    QFont font = sender->font();
    font.setUnderline(true);
    sender->setFont(font);
}

void TForm3::Label4MouseLeave(QLabel* sender)
{
    QFont font = sender->font();
    font.setUnderline(false);
    sender->setFont(font);
}
