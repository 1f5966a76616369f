#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/Db.h"

class QWidget;

namespace tarex {

// What a menu item does.
enum class MenuAction {
    None,           // a heading, or an item that does nothing
    Modal,          // shows the form modal
    Child,          // shows the form as a child window of the main window
    Window,         // shows the form as a window of its own, not modal
    Chooser,        // opens the division chooser with the mode word in `target`
    UpgradeMenu,
    CascadeWindows,
    TileHorizontally,
    TileVertically,
    Calculator,
    DayEnd,
    Close,
    LoginOtherFirm,
};

struct MenuItemDef {
    QString caption;
    MenuAction action = MenuAction::None;
    QString target;                         // form name, or the chooser's mode word
    QString part;                           // the part of the form the item shows (Screens::addPart), if any
    bool hiddenInDesign = false;
    std::function<void(QWidget*)> prepare;  // sets captions and tags on the form before it shows
    QList<MenuItemDef> children;            // a heading when not empty
    bool isHeading() const { return !children.isEmpty(); }
};

// The main menu in window order.
const QList<MenuItemDef>& mainMenu();
// Every caption of the main menu in window order, headings included, "-" skipped.
QStringList mainMenuCaptions();

// Rewrites the registry's menu catalogue (USERMENUS, module "MM") with mainMenuCaptions(), numbered
// from 1, inside the caller's transaction or its own.
void writeMenuCatalogue(Db& registry);

// The form an item would open (the chooser's target for a chooser item); empty for none.
QString menuItemForm(const MenuItemDef& item);
// Whether the screen behind an item exists in this build, with the part it shows (items without a
// screen always do).
bool menuItemBuilt(const MenuItemDef& item);

// The rights filter: an item is granted when its caption, "&" included, equals one of the granted
// captions exactly; the service account (allRights) is granted everything.
bool menuItemGranted(const QString& caption, const QStringList& granted, bool allRights);

// Whether a user holds an item of the main menu: the item is granted to him together with every
// heading above it, as the menu would let him reach it. An item hidden in the design (or under a
// hidden heading) is held by the service account alone, whatever the registry grants.
bool menuItemHeld(const MenuItemDef& item, const QStringList& granted, bool allRights);
// Whether any item of the main menu that opens the screen is his (a chooser's mode word narrows the
// items to those that open it in that mode). Only for offering something that any of them allows
// (the backup at login): a screen, once open, is judged by the one item it was opened as
// (setOpenedAs, mayWriteNow), never by its siblings.
bool screenHeld(const QString& formName, const QString& modeWord, const QStringList& granted, bool allRights);
// The same for the logged-in user of the session, read from the registry at the moment it is asked,
// not kept from his login (the menu shows what the login granted, but whatever it opens asks these):
// a right withdrawn, a level made unknown or the user deleted from another workstation meanwhile
// counts at his next opening or writing action. The service account holds everything.
bool userHoldsItem(const MenuItemDef& item);
bool userHoldsScreen(const QString& formName, const QString& modeWord = {});
// Why the logged-in user may not run the item now, "" when he may: he is no longer a user of the
// registry (his windows can only be closed), his level is none of the four, or the item's right is
// not his (noRightToOpen, or `withoutTheRight` when given). A registry that cannot be read refuses too.
QString itemRefusalNow(const MenuItemDef& item, const QString& withoutTheRight = {});
// The same for a writing action on a screen opened as the item: "You no longer hold the right of ...".
QString itemWriteRefusalNow(const MenuItemDef& item);

// The items of the main menu, found as the routes that open screens name them. Each is an item of
// mainMenu(), alive as long as the program; null when there is none.
// The item of this caption (not a heading).
const MenuItemDef* menuItemCalled(const QString& caption);
// The item that opens the division chooser in this mode.
const MenuItemDef* chooserItem(const QString& modeWord);
// The first item, in menu order, that opens the screen: what a screen opened by its form name alone
// (Screens::instance) is held as until a route says otherwise.
const MenuItemDef* firstItemOpening(const QString& formName);
// The item opening the screen that the logged-in user holds now, `preferred` first when it opens the
// screen: what a drill-down opens a document screen as. Null when he holds none, or may do nothing.
const MenuItemDef* itemHeldNow(const QString& formName, const MenuItemDef* preferred = nullptr);
// The screen as the menu names it ("Goods Receipt Note GST"); the form name when no item opens it.
QString screenCaption(const QString& formName, const QString& modeWord = {});
// What a user who does not hold a screen's right is told when he asks for it.
QString noRightToOpen(const QString& caption);

} // namespace tarex
