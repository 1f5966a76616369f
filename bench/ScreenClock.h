#pragma once
// A clock on what a screen shows: the application notes the end of every event a widget or a window
// had and of every paint, and a Show is timed from the click to the end of the last paint it caused
// (the event loop runs on until no widget or window has had an event for kQuietMs).
#include "BenchRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <unistd.h>

namespace tarex::bench {

class ClockedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override
    {
        const bool widget = receiver->isWidgetType() || receiver->isWindowType();
        const bool paint = e->type() == QEvent::Paint;
        const bool done = QApplication::notify(receiver, e);
        if (widget) {
            m_lastEvent = m_clock.nsecsElapsed();
            if (paint) {
                m_lastPaint = m_lastEvent;
                m_lastPaintUsage = Profile::Usage::now();
            }
        }
        return done;
    }
    // The process's usage at the end of the last paint.
    const Profile::Usage& lastPaintUsage() const { return m_lastPaintUsage; }
    qint64 now() const { return m_clock.nsecsElapsed(); }
    qint64 lastEvent() const { return m_lastEvent; }
    qint64 lastPaint() const { return m_lastPaint; }
    static ClockedApplication* instance() { return static_cast<ClockedApplication*>(QCoreApplication::instance()); }

private:
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    qint64 m_lastEvent = 0, m_lastPaint = 0;
    Profile::Usage m_lastPaintUsage;
};

// Well past a window's update timer (5 ms on the offscreen platform), which posts its paints.
constexpr double kQuietMs = 50;

// Runs the event loop until no widget or window has had an event for kQuietMs.
inline void settleScreens()
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (double(ClockedApplication::instance()->now() - ClockedApplication::instance()->lastEvent()) / 1e6 >= kQuietMs)
            loop.quit();
    });
    poll.start();
    loop.exec();
}

// Clicks `show` and runs the event loop until what it caused has ended: the time (ms) from the click
// to the end of the last paint after it, with a paint forced (and timed) where none came; `returnedMs`
// (when given) takes the time the click's own work took, to its return (the rows built), before the
// layouts and paints it caused.
inline double timedShowOf(QWidget* w, const std::function<void()>& show, double* returnedMs = nullptr)
{
    ClockedApplication* app = ClockedApplication::instance();
    const qint64 start = app->now();
    show();
    if (returnedMs)
        *returnedMs = double(app->now() - start) / 1e6;
    settleScreens();
    if (app->lastPaint() < start)
        w->repaint();
    return double(std::max(app->lastPaint(), start) - start) / 1e6;
}

// The program's resident memory in MB.
inline double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The event loop run for `ms`, as the program idles between screens (its timers fire).
inline void waitEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tarex::bench
