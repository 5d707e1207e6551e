#include "aboutformex.h"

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

QFont Verdana(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

template <typename Label>
Label* MakeLabel(QWidget* parent, const char* name, int top, const QString& text, const QColor& colour, const QFont& font)
{
    auto* label = new Label(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->adjustSize();
    label->move(kMiddle - label->width() / 2, top);
    return label;
}

}  // namespace

TForm3::TForm3(Platform& platform, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), FPlatform(platform), FOwner(owner)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("o programie"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
    setWindowOpacity(190.0 / 255.0);
    QPalette green = palette();
    green.setColor(QPalette::Window, QColor(0, 128, 64));
    setPalette(green);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, kWidth, kHeight);
    Panel1->setPalette(green);

    Label1 = new QLabel(ProgramInfo::kTitle, Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(Verdana(19, true));
    Label1->setGeometry(66, 8, 218, 46);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    QPalette white = Label1->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(white);

    Label2 = MakeLabel<QLabel>(Panel1, "Label2", 72, QStringLiteral("Autor programu :"), Qt::white, Verdana(12));
    Label3 = MakeLabel<QLabel>(Panel1, "Label3", 96, ProgramInfo::kAuthor, Qt::white, Verdana(12));
    Label4 = MakeLabel<TLinkLabel>(Panel1, "Label4", 116, ProgramInfo::kAuthorMail, Qt::yellow, Verdana(12));
    Label7 = MakeLabel<QLabel>(Panel1, "Label7", 144, QStringLiteral("Opis programu :"), Qt::white, Verdana(12));
    Label5 = MakeLabel<TLinkLabel>(Panel1, "Label5", 166, ProgramInfo::kHomePage, Qt::yellow, Verdana(12));
    Label6 = MakeLabel<QLabel>(Panel1, "Label6", 200, ProgramInfo::kLegalNotice, Qt::white, Verdana(12));

    for (TLinkLabel* link : {Label4, Label5}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setFocusPolicy(Qt::TabFocus);
        connect(link, &TLinkLabel::mouseEntered, this, [this, link] { Label4MouseEnter(link); });
        connect(link, &TLinkLabel::mouseLeft, this, [this, link] { Label4MouseLeave(link); });
    }
    Label4->setAccessibleName(QStringLiteral("Napisz do autora: ") + ProgramInfo::kAuthorMail);
    Label5->setAccessibleName(QStringLiteral("Strona programu: ") + ProgramInfo::kHomePage);
    // The headings name what stands under them.
    Label2->setBuddy(Label3);
    Label7->setBuddy(Label5);
    connect(Label4, &TLinkLabel::clicked, this, [this] { Guarded([this] { Label4Click(); }); });
    connect(Label5, &TLinkLabel::clicked, this, [this] { Guarded([this] { Label5Click(); }); });
    // Centred over the main window by its outer size, once the window manager has framed it too.
    PlaceAgainWhenFramed(this, [this](const QMargins& frame) { return CentreOver(this, FOwner, frame); });
}

void TForm3::showEvent(QShowEvent* event)
{
    CentreOver(this, FOwner);
    QDialog::showEvent(event);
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
