// The controls of the main window, in the shape Qt's form compiler gives a window: setupUi builds
// them from the window description (one row of its pixel tables a line), retranslateUi gives them
// every text of the window. TForm1 publishes them under the names the description gives them.
#pragma once

#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TImage;
class TJoinList;
class TUpDown;

struct Ui_TForm1 {
    // The frame.
    QTabWidget* PageControl1 = nullptr;    // the two tabs; the active one is the tab a drop goes to
    QWidget* TabSheet1 = nullptr;          // splitting tab
    QWidget* TabSheet2 = nullptr;          // joining tab
    TImage* Image1 = nullptr;              // about picture (speech bubble), splitting tab
    TImage* Image4 = nullptr;              // settings picture (cog), splitting tab
    TImage* Image2 = nullptr;              // about picture, joining tab
    TImage* Image5 = nullptr;              // settings picture, joining tab
    QProgressBar* ProgressBar1 = nullptr;  // progress of a run, shown only while one lasts

    // The splitting tab.
    QLabel* Label1 = nullptr;              // "Plik do podzielenia :"
    QLineEdit* Edit1 = nullptr;            // name of the file to split; its path is kept beside it
    QPushButton* BitBtn1 = nullptr;        // choose the file to split
    QLabel* Image3 = nullptr;              // small icon of the file to split
    QLabel* Label2 = nullptr;              // size line of the file to split, in bytes too
    QGroupBox* GroupBox1 = nullptr;        // plan by count or by size
    QRadioButton* RadioButton1 = nullptr;  // plan by the number of parts
    QRadioButton* RadioButton2 = nullptr;  // plan by the size of a part
    QLineEdit* Edit4 = nullptr;            // number of parts
    TUpDown* UpDown1 = nullptr;            // arrows of the number of parts
    QLineEdit* Edit5 = nullptr;            // size of a part
    QComboBox* ComboBox1 = nullptr;        // unit of the size of a part
    QGroupBox* GroupBox2 = nullptr;        // the plan in force
    QLabel* Label3 = nullptr;              // "Ilość plików :"
    QLabel* Label4 = nullptr;              // number of parts in force
    QLabel* Label5 = nullptr;              // "po :"
    QLabel* Label6 = nullptr;              // part size in force, in bytes
    QLabel* Label7 = nullptr;              // "Katalog wyjściowy :"
    QLineEdit* Edit2 = nullptr;            // output folder; its path is kept beside it
    QPushButton* BitBtn2 = nullptr;        // choose the output folder
    QPushButton* BitBtn3 = nullptr;        // split the file; "Przerwij" during the split

    // The joining tab.
    QLabel* Label8 = nullptr;         // "Lista plików do połączenia : "
    TJoinList* ListBox1 = nullptr;    // the files to join, in join order
    QLabel* Label10 = nullptr;        // number and total size of the files to join
    QLabel* Label9 = nullptr;         // "Nazwa pliku wyjściowego : "
    QLineEdit* Edit3 = nullptr;       // name of the joined file; its path is kept beside it
    QPushButton* BitBtn5 = nullptr;   // choose another output name
    QPushButton* BitBtn6 = nullptr;   // join the files; "Przerwij" during the join
    QPushButton* BitBtn9 = nullptr;   // add files to the list
    QPushButton* BitBtn10 = nullptr;  // remove the selected files
    QPushButton* BitBtn7 = nullptr;   // move the selection up
    QPushButton* BitBtn8 = nullptr;   // move the selection down
    QPushButton* BitBtn11 = nullptr;  // sort the list
    QPushButton* BitBtn12 = nullptr;  // clear the list

    // Creates the controls inside `Form1` with their places, looks and initial states, the tab
    // order and the labels' fields, then gives them their texts.
    void setupUi(QWidget* Form1);
    // Gives every control its text that belongs to the window (captions, hints, tab titles, the
    // names assistive tools read), as the window is first shown; the texts a handler writes later
    // are the handlers'.
    void retranslateUi(QWidget* Form1);

    // Texts that handlers write again: the run buttons' captions when no run goes on, and the
    // join list's summary line.
    static QString SplitButtonText();
    static QString JoinButtonText();
    static QString JoinSummaryText(const QString& count, const QString& size);
};
