#include "frame/Messages.h"
#include "frame/Session.h"

#include <QApplication>
#include <QMessageBox>

namespace tarex::Msg {

namespace {
struct State {
    bool scripted = false;
    QList<bool> replies;
    QList<Shown> shown;
};
State& state()
{
    static State s;
    return s;
}
QWidget* owner(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }
} // namespace

void show(const QString& text, Icon icon, QWidget* parent)
{
    if (state().scripted) {
        state().shown.append({text, icon});
        return;
    }
    const QString title = session().appTitle;
    switch (icon) {
    case Icon::Warning: QMessageBox::warning(owner(parent), title, text); break;
    case Icon::Critical: QMessageBox::critical(owner(parent), title, text); break;
    case Icon::None: {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner(parent));
        box.exec();
        break;
    }
    default: QMessageBox::information(owner(parent), title, text); break;
    }
}

void info(const QString& text, QWidget* parent) { show(text, Icon::Information, parent); }
void warn(const QString& text, QWidget* parent) { show(text, Icon::Warning, parent); }
void error(const QString& text, QWidget* parent) { show(text, Icon::Critical, parent); }

bool ask(const QString& text, QWidget* parent, Icon icon)
{
    if (state().scripted) {
        state().shown.append({text, icon});
        return state().replies.isEmpty() ? false : state().replies.takeFirst();
    }
    QMessageBox box(icon == Icon::None ? QMessageBox::NoIcon : QMessageBox::Question, session().appTitle, text,
                    QMessageBox::Yes | QMessageBox::No, owner(parent));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void setScripted(bool on) { state().scripted = on; }
bool scripted() { return state().scripted; }
void queueReplies(const QList<bool>& replies) { state().replies += replies; }
QList<Shown> shown() { return state().shown; }
QString lastText() { return state().shown.isEmpty() ? QString() : state().shown.last().text; }
void clearShown()
{
    state().shown.clear();
    state().replies.clear();
}

} // namespace tarex::Msg
