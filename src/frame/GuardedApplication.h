#pragma once
#include <QApplication>

namespace tarex {

// The program's application object. A failure that a screen's own code lets escape from what an event
// ran (a button's job, a timer's, a key's: a database error, memory running out, anything thrown) is
// shown as an error once that event has unwound, and the program runs on where it would have ended.
// Jobs report their own failures first (Msg::guarded); this is the net under every one of them.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tarex
