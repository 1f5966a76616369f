#pragma once
#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace tarex {

// Every message box and question of the program, titled with the application title. Tests switch
// it to scripted mode: nothing modal opens, what would have been shown is recorded, and questions
// take their answers from a queue (an empty queue answers No).
namespace Msg {
enum class Icon { Information, Warning, Critical, Question, None };

void info(const QString& text, QWidget* parent = nullptr);
void warn(const QString& text, QWidget* parent = nullptr);
void error(const QString& text, QWidget* parent = nullptr);
void show(const QString& text, Icon icon, QWidget* parent = nullptr);
// Yes / No, No the default; with the question icon unless the caller asks for none.
bool ask(const QString& text, QWidget* parent = nullptr, Icon icon = Icon::Question);

// Runs what a button or timer started: any failure it lets through (a database error, memory running
// out, anything thrown) is shown as an error and the program goes on. False when it failed.
bool guarded(const std::function<void()>& job, QWidget* parent = nullptr);

struct Shown {
    QString text;
    Icon icon;
};
void setScripted(bool on);
bool scripted();
void queueReplies(const QList<bool>& replies);
QList<Shown> shown();
QString lastText();
void clearShown();
} // namespace Msg

} // namespace tarex
