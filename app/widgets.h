// Small widgets that give Qt the behaviour of the controls the windows are described with.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QToolButton;

// A colour stored as 0x00BBGGRR (red in the lowest byte).
QColor FromTColor(std::uint32_t colour);

// A picture of the program's resources, drawn at `size` device-independent pixels.
QPixmap Picture(const QString& name, QSize size);

// A button glyph: the picture, and its grey twin for the disabled state.
QIcon Glyph(const QString& normal, const QString& disabled, QSize size);

// The program icon at 16, 32 and 48 pixels.
QIcon ProgramIcon();

// A control of a window description: `Kind` made inside `parent` (after `arguments`, for the kinds
// that take some first), named and placed.
template <typename Kind, typename... Arguments>
Kind* Place(QWidget* parent, const char* name, const QRect& geometry, Arguments... arguments)
{
    auto* control = new Kind(arguments..., parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    return control;
}

// A font of `family` whose characters are `pixels` high, as the window descriptions give them.
QFont PixelFont(const QString& family, int pixels, bool bold = false);

// A label at `left`, `top` that sizes itself to `caption`, as an auto-sized label does.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, const QString& caption = QString());

// Sets a label's caption and sizes the label to it, as an auto-sized label does.
void SetCaption(QLabel* label, const QString& caption);

// The hint of a control is its tool tip; it also holds state (a full path), so it is kept
// verbatim beside the tool tip, which shows it as plain text.
QString Hint(const QWidget* widget);
void SetHint(QWidget* widget, const QString& hint);

// A picture that can be clicked (hand cursor, hint as tool tip). It takes the focus with Tab, shows
// it with a focus frame, and Space or Enter click it.
class TImage : public QLabel {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
};

// A label that acts as a link: underlined while the mouse is over it (by its owner, through
// mouseEntered and mouseLeft), and a click that does not reach the window behind it.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();
    void mouseEntered();
    void mouseLeft();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// The spin arrows bound to an edit: they step a position within [1, 999] by one without
// wrapping, also with the Up and Down keys in the edit, write the new number into the edit and
// emit clicked() when the position changed. Reading the position takes the edit's number when its
// text is a whole number in range, and otherwise keeps the position as it was.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* associate, QWidget* parent = nullptr);

    int Position();
    // Sets the position and writes it into the edit; emits nothing.
    void SetPosition(int position);
    // Sets the position that stands while the edit holds no number in range; the edit keeps its
    // text, and nothing is emitted.
    void KeepPosition(int position);

    static constexpr int kMin = 1;
    static constexpr int kMax = 999;

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int delta);

    QLineEdit* associate_;
    QToolButton* up_;
    QToolButton* down_;
    int position_ = kMin;
};

// A list of rows `rowHeight` pixels high, each painted by its owner across the whole width, that
// scrolls horizontally over an extent set by the program rather than by its rows.
class TJoinList : public QListWidget {
    Q_OBJECT
public:
    using DrawItem = std::function<void(QPainter*, int, const QRect&, bool)>;
    TJoinList(int rowHeight, QWidget* parent = nullptr);

    // Rows are painted through `draw(painter, index, rect, selected)`; none is painted before.
    void SetDrawItem(DrawItem draw);

    int HorizontalExtent() const { return extent_; }
    void SetHorizontalExtent(int extent);

    // An entry: the path as shown, and as the file system's bytes.
    struct Entry {
        QString shown;
        QByteArray path;
    };

    // Appends `paths` (the file system's bytes) at the end, in their order.
    void AddPaths(const std::vector<std::string>& paths);
    // The path of row `row`, and of every row in order.
    std::string Path(int row) const;
    std::vector<std::string> Paths() const;

    // The rows and their selection, read and written whole: time in proportion to the rows,
    // whatever the selection (row by row, a selection of thousands is slow).
    std::vector<Entry> Entries() const;
    std::vector<bool> SelectedRows() const;
    void SetEntries(const std::vector<Entry>& entries, const std::vector<bool>& selected);

private:
    class RowDelegate;
    RowDelegate* delegate_;
    int extent_ = 0;
};
