#include "fragmetto___.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QThread>

#include <utility>

#include "exceptiondisplay.h"
#include "platform.h"
#include "programinfo.h"
#include "widgets.h"
#include "windowplacement.h"

void Ui_TForm2::setupUi(QDialog* Form2)
{
    // The window: a fixed border, no minimise or maximise button (the flags of TForm2), modal.
    Form2->setObjectName(QStringLiteral("Form2"));
    Form2->setModal(true);
    Form2->setFont(PixelFont(QStringLiteral("Tahoma"), 11));
    Form2->setFixedSize(281, 88);

    BitBtn1 = Place<QPushButton>(Form2, "BitBtn1", {8, 8, 257, 25});
    Button1 = Place<QPushButton>(Form2, "Button1", {8, 47, 257, 25});

    BitBtn1->setIcon(Glyph(QStringLiteral("fragmetto"), QString(), QSize(16, 16)));
    QWidget::setTabOrder(BitBtn1, Button1);
    // Enter presses the focused button, as Space does.
    BitBtn1->setAutoDefault(true);
    Button1->setAutoDefault(true);

    retranslateUi(Form2);
}

void Ui_TForm2::retranslateUi(QDialog* Form2)
{
    Form2->setWindowTitle(QCoreApplication::translate("TForm2", "Ustawienia programu"));
    BitBtn1->setText(QCoreApplication::translate("TForm2", "Przypisz do programu pliki *.001"));
    Button1->setText(QCoreApplication::translate("TForm2", "Sprawdź na stronie nową wersję"));
}

TForm2::TForm2(Platform& platform, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      FPlatform(platform),
      FOwner(owner)
{
    setupUi(this);
    ConnectHandlers();
    PlaceOverOwner();
}

TForm2::~TForm2()
{
    if (FAssociation != nullptr) {
        FAssociation->wait();
        delete FAssociation;
    }
}

void TForm2::ConnectHandlers()
{
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
}

// Centred over the main window by its outer size, its frame taken to be the main window's (the
// same title bar) until the window manager has framed it.
void TForm2::PlaceOverOwner()
{
    PlaceByOuterSize(this, FOwner != nullptr ? FrameMargins(FOwner) : QMargins(),
                     [this](const QMargins& frame) { return CentredOver(this, FOwner, frame); });
}

// Writing the association runs update-mime-database and update-desktop-database, which may take
// seconds: it runs on a thread of its own while the button is busy, and a failure reaches the
// exception display once it has ended.
void TForm2::BitBtn1Click()
{
    if (FAssociation != nullptr) return;
    FAssociationError = nullptr;
    FAssociation = QThread::create([this, programPath = QCoreApplication::applicationFilePath()] {
        try {
            FPlatform.WriteAssociation(programPath);
        } catch (...) {
            FAssociationError = std::current_exception();
        }
    });
    connect(FAssociation, &QThread::finished, this, [this] { AssociationWritten(); });
    FFocusBack = BitBtn1->hasFocus();
    BitBtn1->setEnabled(false);
    setCursor(Qt::WaitCursor);
    FAssociation->start();
}

void TForm2::AssociationWritten()
{
    FAssociation->wait();
    delete FAssociation;
    FAssociation = nullptr;
    BitBtn1->setEnabled(true);
    unsetCursor();
    // The keyboard goes back to the button, which lost it while disabled.
    if (FFocusBack) BitBtn1->setFocus(Qt::OtherFocusReason);
    if (FAssociationError) ShowException(std::exchange(FAssociationError, nullptr));
    if (FCloseWhenWritten) QDialog::reject();
}

void TForm2::reject()
{
    if (FAssociation != nullptr) {
        FCloseWhenWritten = true;
        return;
    }
    QDialog::reject();
}

void TForm2::Button1Click()
{
    FPlatform.OpenUrl(ProgramInfo::kHomePage);
}
