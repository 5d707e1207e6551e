#pragma once

#include <QWidget>

// Places `window` centred over `owner`: left = owner's left + (owner's width - window's width) / 2,
// top likewise, divided as integers and raised, if need be, to the left and top edge of the desktop.
void CentreOver(QWidget* window, const QWidget* owner);
