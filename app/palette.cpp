/*
 * Builds one fixed light palette from the constants below and installs it for the whole
 * application. The colours go in role by role for the active, inactive and disabled groups, so
 * none of the roles set here depends on the desktop's theme.
 */
#include "palette.h"

#include <QApplication>
#include <QToolTip>

namespace {

// The system colours of the design's platform in its standard light scheme.
const QColor kButtonFace(240, 240, 240);  // window and button background
const QColor kWindowText(0, 0, 0);        // text on every background
const QColor kWindow(255, 255, 255);      // field background where a control sets none
const QColor kGrayText(109, 109, 109);    // text of disabled controls
const QColor kHighlight(0, 102, 204);     // selection
const QColor kHighlightText(255, 255, 255);
const QColor kInfoBackground(255, 255, 225);  // tool tips
const QColor kButtonHighlight(255, 255, 255);
const QColor k3DLight(227, 227, 227);
const QColor kButtonShadow(160, 160, 160);
const QColor k3DDarkShadow(105, 105, 105);
const QColor kLink(0, 102, 204);
const QColor kVisitedLink(128, 0, 128);

}  // namespace

QPalette DesignPalette()
{
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Disabled text is grey (109, 109, 109) and the other two groups get black; WindowText,
        // Text and ButtonText share this choice.
        const QColor text = disabled ? kGrayText : kWindowText;
        palette.setColor(group, QPalette::Window, kButtonFace);
        palette.setColor(group, QPalette::WindowText, text);
        // A disabled field takes the window's grey (240, 240, 240) and blends into it. A field
        // given its own Base without naming a group, as Paint in fragmetto_ui.cpp does, keeps that
        // colour even when disabled.
        palette.setColor(group, QPalette::Base, disabled ? kButtonFace : kWindow);
        palette.setColor(group, QPalette::AlternateBase, kButtonFace);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, kGrayText);
        palette.setColor(group, QPalette::Button, kButtonFace);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, kButtonHighlight);
        palette.setColor(group, QPalette::Light, kButtonHighlight);
        palette.setColor(group, QPalette::Midlight, k3DLight);
        palette.setColor(group, QPalette::Mid, kButtonShadow);
        palette.setColor(group, QPalette::Dark, kButtonShadow);
        palette.setColor(group, QPalette::Shadow, k3DDarkShadow);
        // Highlighted text stays white in every group, so the disabled selection needs a darker
        // grey (160, 160, 160) than the disabled field around it.
        palette.setColor(group, QPalette::Highlight, disabled ? kButtonShadow : kHighlight);
        palette.setColor(group, QPalette::HighlightedText, kHighlightText);
        palette.setColor(group, QPalette::ToolTipBase, kInfoBackground);
        palette.setColor(group, QPalette::ToolTipText, kWindowText);
        palette.setColor(group, QPalette::Link, kLink);
        palette.setColor(group, QPalette::LinkVisited, kVisitedLink);
        palette.setColor(group, QPalette::NoRole, kButtonFace);
    }
    return palette;
}

void UseDesignPalette()
{
    // Setting the application's palette also drops the palettes a theme gave kinds of widgets.
    const QPalette palette = DesignPalette();
    QApplication::setPalette(palette);
    // Tool tips keep a palette apart from the application's, so they must be given this one
    // separately.
    QToolTip::setPalette(palette);
}
