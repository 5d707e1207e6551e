#include "windowplacement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

bool IsFrame(const QMargins& margins)
{
    // (While a window is being mapped its geometry may be a stand-in, giving odd margins.)
    return !margins.isNull() && margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 &&
           margins.bottom() >= 0;
}

// Puts the top-left corner of `window`'s outer rectangle at `outer`: the window itself goes inside
// its frame. Returns `outer`.
QPoint MoveOuterTo(QWidget* window, QPoint outer, const QMargins& frame)
{
    window->setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), window->size()));
    return outer;
}

QSize OuterSize(const QWidget* window, const QMargins& frame)
{
    return window->size().grownBy(frame);
}

// Watches a window from its showing until the frame around it is known, then places it again.
class FramePlacement : public QObject {
public:
    FramePlacement(QWidget* window, std::function<QPoint(const QMargins&)> place)
        : QObject(window), window_(window), place_(std::move(place))
    {
        verifier_.setInterval(kVerifyIntervalMs);
        connect(&verifier_, &QTimer::timeout, this, [this] { Verify(); });
        window_->installEventFilter(this);
        if (window_->isVisible()) Arm();  // made while the window is being shown
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (watched == window_) Arm();
            break;
        case QEvent::Hide:
            if (watched == window_) {
                watching_ = false;
                verifier_.stop();
            }
            break;
        // What follows the framing: the window moved into its frame, exposed, painted, activated.
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::WindowActivate:
            if (watching_) Check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Within this time of a showing the window manager has framed the window; later changes of
    // the frame (a change of theme) leave the window where it is.
    static constexpr qint64 kFramingMs = 5000;
    // A request to move the window in the middle of the window manager's mapping of it may be
    // overridden by the manager's own placement: the window is placed again a moment later.
    static constexpr int kSettleMs = 100;
    // A placement is checked against where the window manager reports the window, this often,
    // until the window has stood where it belongs for a few checks in a row; one it did not follow
    // (asked while the toolkit's idea of the frame was still changing) is made again.
    static constexpr int kVerifyIntervalMs = 100;
    static constexpr int kSteadyChecks = 3;
    static constexpr int kAttempts = 5;
    static constexpr qint64 kVerifyMs = 3000;

    void Arm()
    {
        shownAt_.start();
        // Framed already (shown before): it was placed by its real outer size.
        watching_ = !IsFrame(FrameMargins(window_));
        if (QWindow* handle = window_->windowHandle(); handle != nullptr && watchedHandle_ != handle) {
            handle->installEventFilter(this);
            watchedHandle_ = handle;
        }
    }

    void Check()
    {
        if (shownAt_.elapsed() > kFramingMs) {
            watching_ = false;
            return;
        }
        const QMargins frame = FrameMargins(window_);
        if (!IsFrame(frame)) return;
        // The frame as the window manager reported it first: while it goes on mapping the window
        // the toolkit may briefly report none again.
        watching_ = false;
        frame_ = frame;
        attempts_ = 0;
        QTimer::singleShot(kSettleMs, this, [this] { Place(); });
    }

    void Place()
    {
        ++attempts_;
        // Where the window itself belongs: inside the frame whose outer corner was placed.
        expected_ = place_(frame_) + QPoint(frame_.left(), frame_.top());
        steady_ = 0;
        if (!verifier_.isActive()) {
            placedTime_.start();
            verifier_.start();
        }
    }

    void Verify()
    {
        if (window_->geometry().topLeft() == expected_) {
            if (++steady_ >= kSteadyChecks) verifier_.stop();
            return;
        }
        steady_ = 0;
        if (attempts_ >= kAttempts || placedTime_.elapsed() > kVerifyMs) {
            verifier_.stop();
            return;
        }
        Place();
    }

    QWidget* window_;
    std::function<QPoint(const QMargins&)> place_;
    QWindow* watchedHandle_ = nullptr;
    QElapsedTimer shownAt_;
    bool watching_ = false;  // for the frame to become known
    QMargins frame_;
    QTimer verifier_;  // checks that the window manager followed the placement
    int attempts_ = 0;
    int steady_ = 0;
    QPoint expected_;
    QElapsedTimer placedTime_;
};

}  // namespace

QMargins FrameMargins(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

QPoint CentreOver(QWidget* window, const QWidget* owner, const QMargins& frame)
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
    return MoveOuterTo(window, QPoint(left, top), frame);
}

QPoint CentreOnDesktop(QWidget* window, const QMargins& frame)
{
    const QScreen* desktop = window->screen();
    if (desktop == nullptr) return window->frameGeometry().topLeft();
    const QRect area = desktop->geometry();
    const QSize outer = OuterSize(window, frame);
    return MoveOuterTo(
        window, QPoint(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2),
        frame);
}

void PlaceAgainWhenFramed(QWidget* window, std::function<QPoint(const QMargins& frame)> place)
{
    new FramePlacement(window, std::move(place));
}
