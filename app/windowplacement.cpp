#include "windowplacement.h"

#include <QEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

QSize OuterSize(const QWidget* window, const QMargins& frame)
{
    return window->size().grownBy(frame);
}

// Asks for the top-left corner of `window`'s frame at `outer`. Before the window exists this is its
// position including the frame (Qt gives it north-west gravity); afterwards its native window is
// moved by the frame's corner the same way.
void MoveFrameTo(QWidget* window, QPoint outer)
{
    QWindow* handle = window->windowHandle();
    if (handle != nullptr && window->testAttribute(Qt::WA_WState_Created))
        handle->setFramePosition(outer);
    else
        window->move(outer);
}

// Waits for the first exposure of a window, when the window manager has framed it, and places the
// window once more if its frame is not the one it was placed for.
class FrameCheck : public QObject {
public:
    FrameCheck(QWidget* window, const QMargins& expected, std::function<QPoint(const QMargins&)> where)
        : QObject(window), window_(window), expected_(expected), where_(std::move(where))
    {
        window_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show) {
            // The native window exists from the showing on; its exposure follows the framing.
            if (QWindow* handle = window_->windowHandle(); handle != nullptr && handle != handle_) {
                handle_ = handle;
                handle_->installEventFilter(this);
            }
        } else if (watched == handle_ && event->type() == QEvent::Expose && handle_->isExposed()) {
            const QMargins frame = FrameMargins(window_);
            if (frame != expected_ && !frame.isNull()) MoveFrameTo(window_, where_(frame));
            deleteLater();  // once: later changes of the frame (a change of theme) leave the window
            handle_->removeEventFilter(this);
            window_->removeEventFilter(this);
        }
        return false;
    }

private:
    QWidget* window_;
    QMargins expected_;
    std::function<QPoint(const QMargins&)> where_;
    QWindow* handle_ = nullptr;
};

}  // namespace

QMargins FrameMargins(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

QPoint CentredOver(const QWidget* window, const QWidget* owner, const QMargins& frame)
{
    if (owner == nullptr) return window->frameGeometry().topLeft();
    const QRect outer = owner->frameGeometry();
    const QSize size = OuterSize(window, frame);
    int left = outer.left() + (outer.width() - size.width()) / 2;
    int top = outer.top() + (outer.height() - size.height()) / 2;
    if (const QScreen* desktop = owner->screen()) {
        left = std::max(left, desktop->virtualGeometry().left());
        top = std::max(top, desktop->virtualGeometry().top());
    }
    return {left, top};
}

QPoint CentredOnDesktop(const QWidget* window, const QMargins& frame)
{
    const QScreen* desktop = window->screen();
    if (desktop == nullptr) return window->frameGeometry().topLeft();
    const QRect area = desktop->geometry();
    const QSize outer = OuterSize(window, frame);
    return {area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2};
}

void PlaceByOuterSize(QWidget* window, const QMargins& expected, const std::function<QPoint(const QMargins&)>& where)
{
    MoveFrameTo(window, where(expected));
    new FrameCheck(window, expected, where);
}
