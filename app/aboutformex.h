// The about window: a frameless, partly see-through green panel with the title, the author and
// two links. A click anywhere but on a link closes it.
#pragma once

#include <QDialog>
#include <QLabel>

class Platform;
class TLinkLabel;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    TForm3(Platform& platform, QWidget* owner);

    QWidget* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    TLinkLabel* Label4;
    QLabel* Label7;
    TLinkLabel* Label5;
    QLabel* Label6;

protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FormClick();
    void Label4Click();
    void Label5Click();
    void Label4MouseEnter(QLabel* sender);
    void Label4MouseLeave(QLabel* sender);

    Platform& FPlatform;
    QWidget* FOwner;
};
