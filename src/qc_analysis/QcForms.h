#pragma once
#include <QLatin1String>
#include <QWidget>

namespace tarex {

// Gives a control its documented name (its objectName, by which tests find it) as it is made.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// "&Close": a screen shown as a child of the main window closes its frame with it.
inline void closeScreen(QWidget* screen)
{
    if (QWidget* frame = screen->parentWidget(); frame && frame->inherits("QMdiSubWindow"))
        frame->close();
    else
        screen->close();
}

} // namespace tarex
