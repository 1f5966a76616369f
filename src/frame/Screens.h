#pragma once
#include "platform/WindowPlacement.h" // framedGeometry, placeWhollyOnScreen

#include <QHash>
#include <QStringList>
#include <QString>
#include <QWidget>
#include <functional>

namespace tarex {

// The frame opens the screens of every subsystem by form name, without linking to them: each
// subsystem registers its forms here at program start. One instance per form, as the menu and the
// division chooser expect (a second opening brings the open one to the front).
namespace Screens {
using Factory = std::function<QWidget*()>;

// What the division chooser does when a form that is already open is asked for again. By default
// the open form is brought to the front with the new division. A form that must not be taken over
// while open declares the message that refuses the second opening, for every mode or per mode
// letter of the chooser; the chooser then shows it (critical icon) and opens nothing:
//
//     Screens::add(QStringLiteral("PlntSaleBill"), [] { return new PlntSaleBill; },
//                  Screens::Refusal::always(QStringLiteral("BMR window already open...!")));
//     Screens::add(QStringLiteral("TestRequest2018"), [] { return new TestRequest2018; },
//                  Screens::Refusal::byMode(
//                      {{QStringLiteral("T"), QStringLiteral("Test request window already open...!")},
//                       {QStringLiteral("A"), QStringLiteral("Approved / Rejected material stock transfer window already open...!")}}));
struct Refusal {
    QString message;                    // any mode ("" : no refusal)
    QHash<QString, QString> modeMessages; // mode letter -> its own message, before `message`

    static Refusal always(const QString& message) { return {message, {}}; }
    static Refusal byMode(const QHash<QString, QString>& messages) { return {{}, messages}; }
    // The message for a request in this mode; "" when the form is not refused.
    QString messageFor(const QString& modeLetter) const;
};

// How a form opens. Through the division chooser: a window of its own (the default), or a child
// window of the main window, opened maximised (the goods receipt note screen and the others that
// open maximised inside the main window). Straight from the menu, the menu item says modal, window
// or child; a child window opens maximised when its form says so here.
enum class Opening { Window, MaximisedChild };

void add(const QString& formName, Factory factory, Refusal secondOpening = {}, Opening opening = Opening::Window);
Opening openingOf(const QString& formName);
// Every registered form name (tests walk them).
QStringList registered();
// The message refusing to open the form in this mode now: "" unless the form is open and declared
// a refusal for the mode.
QString refusalOfSecondOpening(const QString& formName, const QString& modeLetter = {});
bool available(const QString& formName);
// The open instance of a form, or null.
QWidget* openInstance(const QString& formName);
bool isOpen(const QString& formName);
// The open instance, or a new one (not yet shown).
QWidget* instance(const QString& formName);
// Forgets every registration and closes open instances (tests, restart).
void closeAll();
void clearRegistrations();

// The main window shows forms as its child windows; it sets itself as the host while it exists, so
// the chooser and the screens reach it without knowing it.
using ChildHost = std::function<void(QWidget* form, bool maximised)>;
void setChildHost(QObject* owner, ChildHost host);
void dropChildHost(QObject* owner); // when `owner` is the host
// Shows the form as a child window of the main window; false (nothing done) when there is none.
bool showAsChild(QWidget* form, bool maximised);
// Parts of a form that another subsystem builds (the day-end frame of the update wizard): the form
// asks for each by name when it is made, and a menu item that shows the part is offered only once
// the part is registered too.
using PartFactory = std::function<QWidget*(QWidget* form)>;
void addPart(const QString& formName, const QString& partName, PartFactory factory);
bool partAvailable(const QString& formName, const QString& partName);
// A new part made for the form (its parent), or null when none is registered.
QWidget* makePart(const QString& formName, const QString& partName, QWidget* form);
} // namespace Screens

// A screen bound to one division: the chooser hands it the chosen line ("CP-CAPSULE": the code in
// its first two characters, the name from the fourth) and the chooser's mode letter (may be empty).
//
// A screen never takes a new division or mode while a document is being entered or modified on it:
// before handing one over, the chooser (and a drill-down that opens a document on it) asks
// acceptsDivision(), which may ask the user whether to leave the unsaved entry (and then clears it)
// or refuse; on false nothing is handed over.
class DivisionScreen {
public:
    virtual ~DivisionScreen() = default;
    virtual void setDivision(const QString& line, const QString& modeLetter) = 0;
    virtual bool acceptsDivision(const QString& line, const QString& modeLetter) { return true; }
};

struct MenuItemDef;

// A screen that a report's drill-down may open to show one document only, for a user who does not
// hold the screen. Every action of the screen that writes (a button, a function key, a shortcut, a
// context menu, a double click) asks mayWrite() before it runs; a view-only screen answers no, and
// the action does nothing. The screen keeps this until it is handed over with the right again.
// mayWrite() asks mayWriteNow() for the screen.
class ViewOnlyScreen {
public:
    virtual ~ViewOnlyScreen() = default;
    virtual void setViewOnly(bool on) { m_viewOnly = on; }
    bool viewOnly() const { return m_viewOnly; }
    bool mayWrite() const;

private:
    bool m_viewOnly = false;
};

// The menu item a screen was opened as: the menu's item, the chooser's item of its mode, the item a
// drill-down found the user holding. One screen may be opened by several items (Region and
// Transporter, Day End Process and Upgrade Software, the three items of the party master); it is
// judged by the right of the item it was opened as last, never by a sibling's. A screen made by its
// form name alone (Screens::instance) is held as the first item that opens it until a route says
// otherwise; null: no item (the screen is judged by the user's standing alone).
void setOpenedAs(QWidget* screen, const MenuItemDef* item);
const MenuItemDef* openedAs(const QWidget* screen);

// Whether the user may write from this screen at this moment, read from the registry: the one check
// every writing action of a screen asks before it writes. The screen, or the nearest window around
// it, that is view-only refuses without a word; the one that was opened as a menu item is judged by
// that item's right (itemWriteRefusalNow): a right withdrawn, a level made unknown or the user
// deleted while the screen is open refuses the action with the reason. A screen no menu item opened
// (one opened by another screen) is judged by the user's standing alone (deleted, an unknown level).
// A refusal is shown over the screen with its reason, and the action writes nothing.
bool mayWriteNow(QWidget* screen);

// The question a screen with unsaved work asks before it takes another division or mode.
QString leaveEntryQuestion(const QString& line);

// The child window of the main window that holds a form (the form sits in a scroll area inside
// it), or null for a form shown as a window of its own.
QWidget* subWindowOf(QWidget* form);
// Brings a window (or the child window holding it) to the front and gives it the focus: the cursor
// goes where placeOpeningCursor puts it, and Alt+letter presses the window's buttons.
void bringToFront(QWidget* w);
// Keeps a top-level window within the available area of its screen: a window larger than the
// display is shrunk to it (its layout then scrolls or squeezes) and moved so its title bar stays
// reachable. Done once when the window is first shown.
void keepOnScreenWhenShown(QWidget* w);
// A report screen says so as it is made: it then opens as large as the main window's area allows (a
// child window fills the main window's area, a window of its own covers the main window's client
// area, on the screen that holds it), so that its grid shows as many columns as it can.
void opensAsLargeAsMainArea(QWidget* form);
bool opensLarge(const QWidget* form);
// The room a large window of its own takes: the main window's client area (`w`'s parent window) on
// its screen's available area.
QRect mainWindowArea(const QWidget* w);

// Places a window as menu windows stand: centred on its screen, raised 15 pixels above the middle.
void centreRaised(QWidget* w);
// The same, done once when the window is first shown.
void centreRaisedOnFirstShow(QWidget* w);

} // namespace tarex
