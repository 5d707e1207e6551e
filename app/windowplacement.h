// Where the windows open: centred by their outer size, the window manager's frame included.
//
// A window is placed once, before it exists on the screen, by the corner of its frame: the window
// manager is asked to put the frame's top-left corner there (a position with north-west gravity),
// whatever the frame it adds, so no request races the manager's framing of the window. Only the
// frame's size is not known before the manager has framed the window: it is taken to be the
// frame of a window the manager has framed already (the owner's, for a side window with the same
// title bar), and when the window shows with a frame of another size it is moved once, by the
// corner of its frame again.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QWidget>

#include <functional>

// The frame the window manager has put around `window`; none before it is framed.
QMargins FrameMargins(const QWidget* window);

// Where the outer top-left corner of `window`, whose frame is `frame`, goes to centre it over
// `owner` by outer sizes: left = owner's left + (owner's width - window's width) / 2, top likewise,
// divided as integers and raised, if need be, to the left and top edge of the desktop.
QPoint CentredOver(const QWidget* window, const QWidget* owner, const QMargins& frame);

// Where the outer top-left corner of `window`, whose frame is `frame`, goes to centre it on the
// desktop (its screen) by its outer size.
QPoint CentredOnDesktop(const QWidget* window, const QMargins& frame);

// Places `window`, before it is first shown, at `where(expected)`: the outer top-left corner for
// the frame `expected`. When the window shows with another frame, it is placed once more, at
// `where` of that frame.
void PlaceByOuterSize(QWidget* window, const QMargins& expected, const std::function<QPoint(const QMargins&)>& where);
