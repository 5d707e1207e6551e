// Where the windows open: centred by their outer size, the window manager's frame included.
#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>

// The frame the window manager has put around `window`; none before it is framed.
QMargins FrameMargins(const QWidget* window);

// Places `window`, whose frame is `frame`, centred over `owner` by outer sizes: left = owner's
// left + (owner's width - window's width) / 2, top likewise, divided as integers and raised, if
// need be, to the left and top edge of the desktop. Returns where the outer top-left corner went.
QPoint CentreOver(QWidget* window, const QWidget* owner, const QMargins& frame);
inline QPoint CentreOver(QWidget* window, const QWidget* owner)
{
    return CentreOver(window, owner, FrameMargins(window));
}

// Places `window`, whose frame is `frame`, centred on the desktop (its screen) by its outer size.
// Returns where the outer top-left corner went.
QPoint CentreOnDesktop(QWidget* window, const QMargins& frame);
inline QPoint CentreOnDesktop(QWidget* window)
{
    return CentreOnDesktop(window, FrameMargins(window));
}

// The frame a window manager puts around a window is known only once it has framed the window,
// after the window was shown and placed by the size it had without a frame. From now on, every
// time `window` is shown, `place` is called again with the frame as soon as the frame becomes
// known (within a few seconds of the showing), so that the window ends up placed by its real outer
// size; `place` returns where it put the outer top-left corner, and is called again while the
// window manager reports the window elsewhere (a few times within a few seconds).
void PlaceAgainWhenFramed(QWidget* window, std::function<QPoint(const QMargins& frame)> place);
