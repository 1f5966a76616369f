#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tarex {

QRect framedGeometry(const QWidget* w)
{
    // A maximised window is placed by the desktop inside its work area, title bar included.
    if (!w->isWindow() || w->windowFlags().testFlag(Qt::FramelessWindowHint) || w->isMaximized() || w->isFullScreen())
        return w->frameGeometry();
    constexpr int kTitleBar = 32, kBorder = 4;
    const QRect g = w->geometry(), f = w->frameGeometry();
    return QRect(QPoint(qMin(f.left(), g.left() - kBorder), qMin(f.top(), g.top() - kTitleBar)),
                 QPoint(qMax(f.right(), g.right() + kBorder), qMax(f.bottom(), g.bottom() + kBorder)));
}

QRect screenAreaFor(const QWidget* w)
{
    const QWidget* main = w && w->parentWidget() ? w->parentWidget()->window() : QApplication::activeWindow();
    if (main == w)
        main = nullptr;
    QScreen* screen = main && main->screen() ? main->screen() : (w && w->screen() ? w->screen() : QGuiApplication::primaryScreen());
    return screen ? screen->availableGeometry() : QRect();
}

void placeWhollyOnScreen(QWidget* w, bool atLeftEdge)
{
    if (!w || !w->isWindow())
        return;
    const QRect area = screenAreaFor(w);
    if (area.isEmpty())
        return;
    const QSize margins = framedGeometry(w).size() - w->size(); // the title bar and borders
    const QSize room = area.size() - margins;
    if (w->width() > room.width() || w->height() > room.height())
        w->resize(w->size().boundedTo(room));
    QRect g = framedGeometry(w);
    const int left = atLeftEdge ? area.left() : g.left();
    g.moveLeft(qBound(area.left(), left, qMax(area.left(), area.right() + 1 - g.width())));
    g.moveTop(qBound(area.top(), g.top(), qMax(area.top(), area.bottom() + 1 - g.height())));
    // A window moves by its frame as it stands now; the frame it will have lies around that.
    w->move(g.topLeft() + (w->frameGeometry().topLeft() - framedGeometry(w).topLeft()));
}

} // namespace tarex
