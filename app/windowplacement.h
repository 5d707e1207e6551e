// Where the windows open: centred by their outer size, the window manager's frame included.
#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>

// The frame the window manager has put around `window`; none before it is framed.
QMargins FrameMargins(const QWidget* window);

// Places `window`, whose frame is `frame`, centred over `owner` by outer sizes: left = owner's
// left + (owner's width - window's width) / 2, top likewise, divided as integers and raised, if
// need be, to the left and top edge of the desktop.
void CentreOver(QWidget* window, const QWidget* owner, const QMargins& frame);
inline void CentreOver(QWidget* window, const QWidget* owner)
{
    CentreOver(window, owner, FrameMargins(window));
}

// Places `window`, whose frame is `frame`, centred on the desktop (its screen) by its outer size.
void CentreOnDesktop(QWidget* window, const QMargins& frame);
inline void CentreOnDesktop(QWidget* window)
{
    CentreOnDesktop(window, FrameMargins(window));
}

// The frame a window manager puts around a window is known only once it has framed the window,
// after the window was shown and placed by the size it had without a frame. From now on, every
// time `window` is shown, `place` is called again with the frame as soon as the frame becomes
// known (once, within a few seconds of the showing), so that the window ends up placed by its real
// outer size.
void PlaceAgainWhenFramed(QWidget* window, std::function<void(const QMargins& frame)> place);
