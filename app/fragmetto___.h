// The settings window: associate ".001" files with the program, and open the home page.
#pragma once

#include <QDialog>

class Platform;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    TForm2(Platform& platform, QWidget* owner);

    QPushButton* BitBtn1;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BitBtn1Click();
    void Button1Click();

    Platform& FPlatform;
    QWidget* FOwner;
};
