/*
 * Draws pictures from SVG resources, attaches hints and paths to widgets, and gives clickable
 * labels, a number stepper and a custom-painted list their behaviour. A path is kept as raw bytes
 * beside the text shown for it, so that reading it back does not depend on how it is displayed.
 * Mouse, keyboard and assistive tools all end in the same clicked signal of a label. The stepper
 * shares its value with a line edit, whose readable text takes precedence over the stored number.
 * The list leaves the content of its rows to a function supplied by its user.
 */
#include "widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QToolButton>

#include <fragmetto/plan.h>

#include "nativepath.h"

QColor FromTColor(std::uint32_t colour)
{
    // Red is in the lowest byte and blue in the third: 0x00FF8000 gives red 0, green 128, blue
    // 255. The top byte is ignored.
    const auto channel = [colour](int shift) { return static_cast<int>((colour >> shift) & 0xFFu); };
    return QColor(channel(0), channel(8), channel(16));
}

QPixmap Picture(const QString& name, QSize size)
{
    // A 16x16 picture on a screen of ratio 2 gets 32x32 real pixels. Once the pixmap knows its
    // ratio the painter works in logical units, so the picture is still rendered into a 16x16
    // rectangle.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's pixels are undefined until filled.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QIcon Glyph(const QString& normal, const QString& disabled, QSize size)
{
    QIcon icon;
    icon.addPixmap(Picture(normal, size), QIcon::Normal);
    // Without a picture of its own the disabled state is derived by Qt from the normal one.
    if (!disabled.isEmpty()) icon.addPixmap(Picture(disabled, size), QIcon::Disabled);
    return icon;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(Picture(QStringLiteral("fragmetto"), QSize(size, size)));
    return icon;
}

QFont PixelFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    // Pixels rather than points, so that the text's size does not vary with the screen's font
    // resolution.
    font.setPixelSize(pixels);
    if (bold) font.setBold(true);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

void SetCaption(QLabel* label, const QString& caption)
{
    label->setText(caption);
    // The label was sized to its old text; a longer caption would be cut off without this.
    label->adjustSize();
}

QString Hint(const QWidget* widget)
{
    return widget->property("hint").toString();
}

void SetHint(QWidget* widget, const QString& hint)
{
    // The property keeps the hint as given, for Hint() to return; the tooltip may hold an escaped
    // form of it.
    widget->setProperty("hint", hint);
    // A hint that Qt could take for markup is escaped and wrapped, so that its characters appear
    // literally and its spaces and line breaks survive.
    widget->setToolTip(Qt::mightBeRichText(hint)
                           ? QStringLiteral("<p style='white-space:pre'>%1</p>").arg(hint.toHtmlEscaped())
                           : hint);
}

void SetPath(QWidget* widget, const std::string& path)
{
    // Stored as bytes, since a file name need not be valid text in any encoding; PathOf returns
    // these and not the hint.
    widget->setProperty("path", QByteArray::fromStdString(path));
    SetHint(widget, ShownPath(path));
}

std::string PathOf(const QWidget* widget)
{
    // A widget that was never given a path yields an empty string.
    return widget->property("path").toByteArray().toStdString();
}

namespace {

// To assistive tools a clickable picture is a button named by its hint, a link label a link
// named by its text; both are pressed by their action.
class ClickableAccessible : public QAccessibleWidget {
public:
    ClickableAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        // An accessible name set on the widget wins; then comes the tooltip, and last the label's
        // own text. The cast holds because the factory below makes this interface just for the two
        // label classes.
        if (text.isEmpty() && t == QAccessible::Name) {
            text = widget()->toolTip();
            if (text.isEmpty()) text = static_cast<const QLabel*>(widget())->text();
        }
        return text;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // A disabled widget does not offer the press, and doAction ignores one that is requested
        // all the same.
        if (widget()->isEnabled()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Pressed once the request has been answered, as a click would come: a modal window it
        // opens must not keep the assistive tool waiting.
        if (widget()->isEnabled()) QMetaObject::invokeMethod(widget(), "clicked", Qt::QueuedConnection);
    }
};

// Qt offers each object by its class name; nullptr passes it on to the other factories. The names
// are compared as strings, so renaming a class here goes unnoticed by the compiler.
QAccessibleInterface* ClickableAccessibleFactory(const QString& className, QObject* object)
{
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("TImage")) return new ClickableAccessible(widget, QAccessible::Button);
    if (className == QLatin1String("TLinkLabel")) return new ClickableAccessible(widget, QAccessible::Link);
    return nullptr;
}

void InstallClickableAccessible()
{
    // Each label's constructor comes through here, but the static's initialiser registers the
    // factory just once. The comma expression supplies a value, as installFactory returns none.
    static const bool installed = (QAccessible::installFactory(ClickableAccessibleFactory), true);
    Q_UNUSED(installed);
}

}  // namespace

TImage::TImage(QWidget* parent) : QLabel(parent)
{
    InstallClickableAccessible();
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // Reached with Tab, while a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void TImage::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Enter on the number pad carries the keypad modifier, so that one is disregarded; with Ctrl,
    // Shift or Alt the key goes to the base class.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // A key held down clicks once; its repeats are swallowed.
        if (!event->isAutoRepeat()) emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TImage::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

void TImage::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button pressed and released on the picture: dragging off before the
    // release cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    // Emitted last, when the press is forgotten and the base class is done, as a handler may open
    // a modal window.
    if (click) emit clicked();
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    InstallClickableAccessible();
}

void TLinkLabel::mousePressEvent(QMouseEvent* event)
{
    // Accepted here so that the press does not travel on to the parent widget.
    event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void TLinkLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    emit mouseEntered();
}

void TLinkLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    emit mouseLeft();
}

TUpDown::TUpDown(QLineEdit* associate, QWidget* parent)
    : QWidget(parent), associate_(associate), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    for (QToolButton* button : {up_, down_}) {
        button->setArrowType(button == up_ ? Qt::UpArrow : Qt::DownArrow);
        // A held button keeps emitting clicked, and so keeps stepping.
        button->setAutoRepeat(true);
        // The focus stays in the edit while the buttons are used.
        button->setFocusPolicy(Qt::NoFocus);
    }
    up_->setAccessibleName(tr("Więcej"));
    down_->setAccessibleName(tr("Mniej"));
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    associate_->installEventFilter(this);
}

int TUpDown::Position()
{
    // Not const, because a readable number in the edit replaces the stored one. Text that
    // ReadPartCount refuses leaves the last known number in force.
    if (const std::optional<int> typed = fragmetto::ReadPartCount(associate_->text().toStdString())) position_ = *typed;
    return position_;
}

void TUpDown::SetPosition(int position)
{
    position_ = std::clamp(position, kMin, kMax);
    associate_->setText(QString::number(position_));
}

// Unlike SetPosition this leaves the edit's text alone, so the number counts only as long as that
// text cannot be read.
void TUpDown::KeepPosition(int position)
{
    position_ = std::clamp(position, kMin, kMax);
}

void TUpDown::Step(int delta)
{
    const int before = Position();
    const int after = std::clamp(before + delta, kMin, kMax);
    // At a limit nothing happens: one step up from kMax is clamped back to kMax, the text stays
    // and no signal is sent.
    if (after == before) return;
    SetPosition(after);
    emit clicked();
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == associate_ && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            // Consumed even when the limit allowed no step, so the edit never acts on these keys
            // while the stepper is enabled.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 21 gives 10 above and 11 below.
    down_->setGeometry(0, half, width(), height() - half);
}

// Every row is as wide as the list's extent, so that the view's own layout gives the horizontal
// scroll range; the view paints each row across its whole width.
class TJoinList::RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(TJoinList* list, int rowHeight) : QStyledItemDelegate(list), list_(list), rowHeight_(rowHeight) {}

    void SetDrawItem(DrawItem draw) { draw_ = std::move(draw); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Pens, fonts or clipping set by the drawing function must not leak into the focus
        // rectangle or the next row.
        painter->save();
        if (draw_) draw_(painter, index.row(), option.rect, option.state.testFlag(QStyle::State_Selected));
        painter->restore();
        // The focus rectangle of the focused row comes after the row.
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            QStyleOptionFocusRect focus;
            // Copies the common part alone, such as the rectangle, state and palette, since the
            // two option types differ beyond it.
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = option.palette.color(QPalette::Base);
            list_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, list_);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(list_->HorizontalExtent(), rowHeight_);
    }

private:
    TJoinList* list_;
    int rowHeight_;
    DrawItem draw_;
};

TJoinList::TJoinList(int rowHeight, QWidget* parent) : QListWidget(parent), delegate_(new RowDelegate(this, rowHeight))
{
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the view measure one row for all, which holds because sizeHint does not look at the
    // row.
    setUniformItemSizes(true);
    // The view does not take ownership; the delegate is freed as a child of the list.
    setItemDelegate(delegate_);
}

void TJoinList::SetDrawItem(DrawItem draw)
{
    delegate_->SetDrawItem(std::move(draw));
}

void TJoinList::SetHorizontalExtent(int extent)
{
    if (extent == extent_) return;
    extent_ = extent;
    // The new width changes the size hints without any change in the model, so the layout has to
    // be asked for.
    doItemsLayout();
}

namespace {

QListWidgetItem* NewItem(const TJoinList::Entry& entry)
{
    auto* item = new QListWidgetItem(entry.shown);
    // The exact path travels with the item under UserRole; the item's text is for display.
    item->setData(Qt::UserRole, entry.path);
    return item;
}

}  // namespace

void TJoinList::AddPaths(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) addItem(NewItem({ShownPath(path), QByteArray::fromStdString(path)}));
}

std::string TJoinList::Path(int row) const
{
    const QListWidgetItem* entry = item(row);
    // A row outside the list gives an empty path.
    return entry != nullptr ? entry->data(Qt::UserRole).toByteArray().toStdString() : std::string();
}

std::vector<std::string> TJoinList::Paths() const
{
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(count()));
    for (int row = 0; row < count(); ++row) paths.push_back(Path(row));
    return paths;
}

std::vector<TJoinList::Entry> TJoinList::Entries() const
{
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(count()));
    for (int row = 0; row < count(); ++row)
        entries.push_back({item(row)->text(), item(row)->data(Qt::UserRole).toByteArray()});
    return entries;
}

std::vector<bool> TJoinList::SelectedRows() const
{
    std::vector<bool> selected(static_cast<std::size_t>(count()), false);
    // Walks the selected ranges instead of asking about every row: in a list of four, a range from
    // 1 to 2 gives false, true, true, false.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) selected[static_cast<std::size_t>(row)] = true;
    return selected;
}

// Brings the list to `entries` by reusing its rows: the surplus is removed, the rest compared and
// the missing ones added. `selected` must hold a flag for each entry, as it is indexed by row.
void TJoinList::SetEntries(const std::vector<Entry>& entries, const std::vector<bool>& selected)
{
    setUpdatesEnabled(false);
    const int rows = static_cast<int>(entries.size());
    if (count() > rows) model()->removeRows(rows, count() - rows);
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* entry = item(row);
        const Entry& wanted = entries[static_cast<std::size_t>(row)];
        // Writing only what differs spares a change notification for each row that stays the same.
        if (entry->text() != wanted.shown) entry->setText(wanted.shown);
        if (entry->data(Qt::UserRole).toByteArray() != wanted.path) entry->setData(Qt::UserRole, wanted.path);
    }
    for (int row = count(); row < rows; ++row) addItem(NewItem(entries[static_cast<std::size_t>(row)]));
    // One selection of whole runs of rows, set at once.
    QItemSelection selection;
    // Flags 0 1 1 0 1 give two ranges, rows 1 to 2 and row 4. When a run ends, `row` is one past
    // it, hence the row - 1.
    for (int row = 0; row < rows;) {
        if (!selected[static_cast<std::size_t>(row)]) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < rows && selected[static_cast<std::size_t>(row)]) ++row;
        selection.select(model()->index(first, 0), model()->index(row - 1, 0));
    }
    // Cleared first, then selected: one step from a selection of thousands of ranges to another
    // makes the selection model compare every old range with every new one.
    selectionModel()->clearSelection();
    if (!selection.isEmpty()) selectionModel()->select(selection, QItemSelectionModel::Select);
    setUpdatesEnabled(true);
}
