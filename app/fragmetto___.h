// The settings window: associate ".001" files with the program, and open the home page.
#pragma once

#include <QDialog>

class Platform;
class QPushButton;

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ConnectHandlers();
    void PlaceOverOwner();
    void BitBtn1Click();
    void Button1Click();

    Platform& FPlatform;
    QWidget* FOwner;
};
