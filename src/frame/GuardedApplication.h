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

// The message that tells `count` failures that came while an earlier one was shown, ending with
// `last`, the last of them.
QString laterFailuresMessage(int count, const QString& last);

} // namespace tarex
