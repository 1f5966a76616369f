#include "frame/Messages.h"
#include "catalog/Session.h"
#include "frame/Waiting.h"
#include "platform/DbError.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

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

// A progress box keeps itself in front of its window: shown over a message it would hide it, and
// say work goes on that has stopped. Every one shown is hidden before a message or question.
void hideProgressBoxes()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<WaitingBox*>(w); box && box->isVisible()) {
            box->TmrFront->stop();
            box->hide();
        }
}

// A message box wide enough for its whole title: a box sized to a short text would have the window
// manager cut the title ("Tarex…"). The box's grid takes a spacer as wide as the title, the
// title-bar buttons and margins.
int boxExec(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton, QWidget* parent)
{
    QMessageBox box(icon, session().appTitle, text, buttons, owner(parent));
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int titleWidth = box.fontMetrics().horizontalAdvance(session().appTitle) * 5 / 4 + 160;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box.exec();
}
} // namespace

void show(const QString& text, Icon icon, QWidget* parent)
{
    hideProgressBoxes();
    if (state().scripted) {
        state().shown.append({text, icon});
        return;
    }
    QMessageBox::Icon shownIcon = QMessageBox::Information;
    switch (icon) {
    case Icon::Warning: shownIcon = QMessageBox::Warning; break;
    case Icon::Critical: shownIcon = QMessageBox::Critical; break;
    case Icon::None: shownIcon = QMessageBox::NoIcon; break;
    default: break;
    }
    boxExec(shownIcon, text, QMessageBox::Ok, QMessageBox::Ok, parent);
}

void info(const QString& text, QWidget* parent) { show(text, Icon::Information, parent); }
void warn(const QString& text, QWidget* parent) { show(text, Icon::Warning, parent); }
void error(const QString& text, QWidget* parent) { show(text, Icon::Critical, parent); }

bool ask(const QString& text, QWidget* parent, Icon icon)
{
    hideProgressBoxes();
    if (state().scripted) {
        state().shown.append({text, icon});
        return state().replies.isEmpty() ? false : state().replies.takeFirst();
    }
    return boxExec(icon == Icon::None ? QMessageBox::NoIcon : QMessageBox::Question, text,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No, parent) == QMessageBox::Yes;
}

bool guarded(const std::function<void()>& job, QWidget* parent)
{
    try {
        job();
        return true;
    } catch (...) {
        error(exceptionMessage(), parent);
        return false;
    }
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
