// The program's own light palette: the colours of the system the windows were designed on (button
// face, window text, window, info tips, selection), fixed, so that a dark desktop theme cannot put
// light text on the pale fields the windows paint, and every designed background keeps its
// designed text colour.
#pragma once

#include <QPalette>

QPalette DesignPalette();

// Makes DesignPalette the palette of every window, dialog and tool tip of the program, also where
// the desktop theme gave some kinds of widgets palettes of their own. Called at start-up, before
// the first window is created.
void UseDesignPalette();
