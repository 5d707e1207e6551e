#include "windowplacement.h"

#include <QScreen>

void CentreOver(QWidget* window, const QWidget* owner)
{
    if (owner == nullptr) return;
    const QRect outer = owner->frameGeometry();
    const QSize size = window->frameGeometry().size();
    int left = outer.left() + (outer.width() - size.width()) / 2;
    int top = outer.top() + (outer.height() - size.height()) / 2;
    if (const QScreen* desktop = owner->screen()) {
        left = std::max(left, desktop->virtualGeometry().left());
        top = std::max(top, desktop->virtualGeometry().top());
    }
    window->move(left, top);
}
