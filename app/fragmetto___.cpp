#include "fragmetto___.h"

#include <QCoreApplication>
#include <QPushButton>

#include "exceptiondisplay.h"
#include "platform.h"
#include "programinfo.h"
#include "widgets.h"
#include "windowplacement.h"

TForm2::TForm2(Platform& platform, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      FPlatform(platform),
      FOwner(owner)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Ustawienia programu"));
    setModal(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(281, 88);

    BitBtn1 = new QPushButton(QStringLiteral("Przypisz do programu pliki *.001"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(8, 8, 257, 25);
    BitBtn1->setIcon(Glyph(QStringLiteral("fragmetto"), QString(), QSize(16, 16)));
    Button1 = new QPushButton(QStringLiteral("Sprawdź na stronie nową wersję"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 47, 257, 25);
    setTabOrder(BitBtn1, Button1);
    // Enter presses the focused button, as Space does.
    BitBtn1->setAutoDefault(true);
    Button1->setAutoDefault(true);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    // Centred over the main window by its outer size, once the window manager has framed it too.
    PlaceAgainWhenFramed(this, [this](const QMargins& frame) { return CentreOver(this, FOwner, frame); });
}

void TForm2::showEvent(QShowEvent* event)
{
    CentreOver(this, FOwner);
    QDialog::showEvent(event);
}

void TForm2::BitBtn1Click()
{
    FPlatform.WriteAssociation(QCoreApplication::applicationFilePath());
}

void TForm2::Button1Click()
{
    FPlatform.OpenUrl(ProgramInfo::kHomePage);
}
