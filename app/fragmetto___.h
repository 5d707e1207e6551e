// The settings window: associate ".001" files with the program, and open the home page.
#pragma once

#include <QDialog>

#include <exception>

class Platform;
class QPushButton;
class QThread;

// The controls of the settings window, built as the main window's are.
struct Ui_TForm2 {
    QPushButton* BitBtn1 = nullptr;  // associate ".001" files with this program; first in tab order
    QPushButton* Button1 = nullptr;  // open the program's home page in the browser

    // Creates the controls inside `Form2` with their places and looks, then gives them their texts.
    void setupUi(QDialog* Form2);
    // Gives the window and its controls their texts.
    void retranslateUi(QDialog* Form2);
};

class TForm2 : public QDialog, public Ui_TForm2 {
    Q_OBJECT
public:
    TForm2(Platform& platform, QWidget* owner);
    // Waits for an association still being written.
    ~TForm2() override;

    // Escape and the close button: while the association is being written, the window closes
    // once it is written (and a failure shown).
    void reject() override;

private:
    void ConnectHandlers();
    void PlaceOverOwner();
    void BitBtn1Click();
    void Button1Click();
    void AssociationWritten();

    Platform& FPlatform;
    QWidget* FOwner;
    QThread* FAssociation = nullptr;       // writes the association, off the window's thread; none when idle
    std::exception_ptr FAssociationError;  // how the last writing failed, set by its thread
    bool FFocusBack = false;               // the button had the keyboard when it was pressed
    bool FCloseWhenWritten = false;        // the window was asked to close while the association was written
};
