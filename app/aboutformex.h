// The about window: a frameless, partly see-through green panel with the title, the author and
// two links. A click anywhere but on a link closes it.
#pragma once

#include <QDialog>

class Platform;
class QLabel;
class TLinkLabel;

// The controls of the about window, built as the main window's are. Every text is centred on the
// window's middle line.
struct Ui_TForm3 {
    QWidget* Panel1 = nullptr;     // the green panel with its bevels, filling the window
    QLabel* Label1 = nullptr;      // the program's title and version
    QLabel* Label2 = nullptr;      // "Autor programu :"
    QLabel* Label3 = nullptr;      // the author's name
    TLinkLabel* Label4 = nullptr;  // the author's mail address, a link
    QLabel* Label7 = nullptr;      // "Opis programu :"
    TLinkLabel* Label5 = nullptr;  // the program's home page, a link
    QLabel* Label6 = nullptr;      // the legal notice

    // Creates the controls inside `Form3` with their places and looks, then gives them their texts.
    void setupUi(QDialog* Form3);
    // Gives the window and its labels their texts, each label centred again on its text.
    void retranslateUi(QDialog* Form3);
};

class TForm3 : public QDialog, public Ui_TForm3 {
    Q_OBJECT
public:
    TForm3(Platform& platform, QWidget* owner);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ConnectHandlers();
    void PlaceOverOwner();
    void FormClick();
    void Label4Click();
    void Label5Click();
    void Label4MouseEnter(QLabel* sender);
    void Label4MouseLeave(QLabel* sender);

    Platform& FPlatform;
    QWidget* FOwner;
};
