#pragma once
#include <QString>
#include <QWidget>
#include <functional>

namespace tarex {

// The frame opens the screens of every subsystem by form name, without linking to them: each
// subsystem registers its forms here at program start. One instance per form, as the menu and the
// division chooser expect (a second opening brings the open one to the front).
namespace Screens {
using Factory = std::function<QWidget*()>;

void add(const QString& formName, Factory factory);
bool available(const QString& formName);
// The open instance of a form, or null.
QWidget* openInstance(const QString& formName);
bool isOpen(const QString& formName);
// The open instance, or a new one (not yet shown).
QWidget* instance(const QString& formName);
// Forgets every registration and closes open instances (tests, restart).
void closeAll();
void clearRegistrations();
} // namespace Screens

// A screen bound to one division: the chooser hands it the chosen line ("CP-CAPSULE": the code in
// its first two characters, the name from the fourth) and the chooser's mode letter (may be empty).
class DivisionScreen {
public:
    virtual ~DivisionScreen() = default;
    virtual void setDivision(const QString& line, const QString& modeLetter) = 0;
};

// Brings a window to the front and gives it the focus.
void bringToFront(QWidget* w);
// Places a window as menu windows stand: centred on its screen, raised 15 pixels above the middle.
void centreRaised(QWidget* w);
// The same, done once when the window is first shown.
void centreRaisedOnFirstShow(QWidget* w);

} // namespace tarex
