/*
 * Holds the start routine for callers that must not depend on it, and ends the program once no
 * window is visible.
 */
#include "frame/ProgramStart.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace tarex {

namespace {
StartRoutine g_start = nullptr;
} // namespace

void setStartRoutine(StartRoutine routine) { g_start = routine; }

bool runStartRoutine() { return g_start && g_start(); }

void quitWhenNoWindowLeft()
{
    // A zero timer fires after the current event handler has returned.
    QTimer::singleShot(0, qApp, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                return;
        QCoreApplication::quit();
    });
}

} // namespace tarex
