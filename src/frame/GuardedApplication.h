#pragma once
#include <QApplication>
#include <QString>

namespace tarex {

// The program's application object. A failure that a screen's own code lets escape from what an event
// ran (a button's job, a timer's, a key's: a database error, memory running out, anything thrown) is
// shown as an error once that event has unwound, and the program runs on where it would have ended.
// One such box is up at a time: failures that come while it is up (a timer's job failing again and
// again) are counted, and told in one box after it closes. Jobs report their own failures first
// (Msg::guarded); this is the net under every one of them.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& message);
    void showFailures(QString message);

    bool m_showing = false; // a failure's box is up, or about to come up
    int m_later = 0;        // failures since, not yet told
    QString m_lastLater;    // the last of them
};

// The windowing library (Qt 6.4) spreads a fill of 96 or more spans of pixels over the threads of the
// process's global thread pool, one thread woken per 64 spans, and waits for them. A line drawn with
// a see-through pen is a span per pixel: a report's scroll bars, their outlines so drawn, cost 0.7 ms
// (the upright one) and 2 ms (the one across) a paint, nearly all of it spent waking threads, against
// 0.2 and 0.6 ms with one thread. The program gives no work of its own to that pool; it is held to
// one thread, kept for the program's life. Called once the application object is made.
void tunePaintingThreads();

// The message that tells `count` failures that came while an earlier one was shown, ending with
// `last`, the last of them.
QString laterFailuresMessage(int count, const QString& last);

} // namespace tarex
