/*
 * Holds the main menu as one constant tree and answers questions about it: which form an item
 * opens, whether that form is available, and whether the user may open it. Captions double as the
 * keys of user rights, so the tree serves both display and permission. Items are identified by
 * their address in the tree, which is why lookups return pointers into it and callers must pass
 * the items themselves, not copies. The functions that take `granted` and `allRights` work on the
 * rights given to them, while those ending in Now and the userHolds pair first ask for the
 * session's current standing.
 */
#include "frame/MainMenu.h"
#include "frame/ChooserRoutes.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"

#include <QLabel>
#include <QWidget>

namespace tarex {

namespace {

using A = MenuAction;

// The caption is also what rights are matched against and what writeMenuCatalogue stores. Changing
// a caption, even by its "&", separates the item from rights granted under the old text.
MenuItemDef item(const char* caption, A action = A::None, const char* target = "")
{
    MenuItemDef d;
    d.caption = QString::fromUtf8(caption);
    d.action = action;
    d.target = QString::fromUtf8(target);
    return d;
}

// The mark also affects permission: menuItemHeld refuses such an item to a user without all
// rights, even when its caption is granted.
MenuItemDef hidden(MenuItemDef d)
{
    d.hiddenInDesign = true;
    return d;
}

// The callback is only stored here; it expects the opened form as its argument.
MenuItemDef with(MenuItemDef d, std::function<void(QWidget*)> prepare)
{
    d.prepare = std::move(prepare);
    return d;
}

MenuItemDef heading(const char* caption, QList<MenuItemDef> children)
{
    MenuItemDef d = item(caption);
    d.children = std::move(children);
    return d;
}

void setLabel(QWidget* form, const char* name, const QString& text)
{
    // A form without this label is left as it is, so one helper can serve forms that differ.
    if (auto* l = form->findChild<QLabel*>(QString::fromLatin1(name)))
        l->setText(text);
}

// Region serves regions and transporters; its heading's tag carries the mode.
std::function<void(QWidget*)> regionMode(const QString& title, const QString& tag)
{
    // The texts are captured by value because the callback outlives this call; it stays in the
    // menu tree.
    return [title, tag](QWidget* form) {
        form->setWindowTitle(title);
        if (auto* l = form->findChild<QLabel*>(QStringLiteral("LblHead"))) {
            l->setProperty("tag", tag);
            l->setText(title);
        }
    };
}

std::function<void(QWidget*)> partyKind(const QString& kind, const QString& heading)
{
    // For Supplier the kind is "1" and the heading "Supplier": the form's tag and LblTypeC get
    // "1", LblPartyHD gets "Supplier". The heading may differ from the menu caption, as it does
    // for Internal Department.
    return [kind, heading](QWidget* form) {
        form->setProperty("tag", kind);
        setLabel(form, "LblTypeC", kind);
        setLabel(form, "LblPartyHD", heading);
    };
}

// "Day End Process" shows the update wizard with its day-end frame in place of its online frame.
MenuItemDef dayEnd()
{
    MenuItemDef d = item("Day End Process", A::DayEnd, "UpdateSoftware");
    // Naming the part makes menuItemBuilt ask for this frame as well as for the form.
    d.part = QStringLiteral("FraDayEnd");
    d.prepare = [](QWidget* form) {
        if (auto* w = form->findChild<QWidget*>(QStringLiteral("FraOnline")))
            w->hide();
        if (auto* w = form->findChild<QWidget*>(QStringLiteral("FraDayEnd"))) {
            // Moved to the corner of its parent, to stand in place of the frame just hidden.
            // "Upgrade Software" opens the same form and does the reverse.
            w->move(0, 0);
            w->show();
        }
    };
    return d;
}

QList<MenuItemDef> build()
{
    // The order matters beyond display: it gives the catalogue its serial numbers and decides
    // which item wins when several open one form, as three do for PartyMaster. An item without an
    // action, such as "Company", has no form, yet menuItemBuilt counts it as built.
    return {
        heading("&Supervisor",
                {item("User Master", A::Modal, "UserMaster"), item("User Rights", A::Modal, "UserRights"),
                 item("Upgrade Menu", A::UpgradeMenu), item("Application Setup", A::Child, "SoftwareSetup")}),
        heading("&Masters",
                {heading("General Master",
                         {item("Company"), item("Division", A::Modal, "Division"),
                          with(item("Region", A::Modal, "Region"), regionMode(QStringLiteral("Region"), QStringLiteral("R"))),
                          item("State", A::Modal, "State"), item("City", A::Modal, "City"),
                          with(item("Transporter", A::Modal, "Region"),
                               regionMode(QStringLiteral("Transporter"), QStringLiteral("T")))}),
                 heading("MM Master",
                         {item("Manufacture Master", A::Modal, "MfgMaster"),
                          item("Third Party Master", A::Modal, "ThirdPartyMaster"), item("Party Masters"),
                          with(item("System Accounts", A::Window, "PartyMaster"),
                               partyKind(QStringLiteral("0"), QStringLiteral("System Accounts"))),
                          with(item("Supplier", A::Window, "PartyMaster"),
                               partyKind(QStringLiteral("1"), QStringLiteral("Supplier"))),
                          with(item("Internal Department", A::Window, "PartyMaster"),
                               partyKind(QStringLiteral("2"), QStringLiteral("Internal Department Use"))),
                          item("Material Master Detail", A::Modal, "Product"),
                          item("Batch Master Entry", A::Chooser, "BMRENT"),
                          item("Opening Stock Entry", A::Child, "OPStockEntryD")}),
                 heading("QC/QA Master",
                         {item("Test Master", A::Child, "TestMst"),
                          item("Analytical Test Master", A::Window, "AnalyticalTestMst")})}),
        heading("&Transaction",
                {heading("MM Transaction",
                         {item("Goods Receipt Note", A::Chooser, "PURENT"),
                          item("Goods Receipt Note GST", A::Chooser, "PURENTG"),
                          item("Goods Return Note", A::Chooser, "PURRETG"),
                          item("Goods Transfer Note", A::Chooser, "TRANSOUTG"),
                          item("Re-Test Entry", A::Chooser, "RTENT"),
                          hidden(item("Test Request Generation Step-1", A::Chooser, "TREQENT")),
                          hidden(item("Test Request QC Pass Step-2", A::Chooser, "TQCENT")),
                          hidden(item("Approved Material Stock Transfer Step-3", A::Chooser, "AMATENT")),
                          item("Test Request Generation", A::Chooser, "TREQENT2018"),
                          item("Quarantine Label Printing", A::Chooser, "QLBLENT2018"),
                          item("Approved / Rejected Material Stock", A::Chooser, "AMATENT2018"),
                          item("Batch Manufacturing Record", A::Chooser, "BMRREC"),
                          item("Stock Destroy / Adjustment", A::Chooser, "STKAPLNT"),
                          item("Other Issue", A::Window, "PlntOtherIssue"),
                          item("Other Return", A::Window, "PlntOtherReturn")}),
                 heading("QM Transaction",
                         {item("Under Test Label Printing", A::Chooser, "UTLBLENT"),
                          item("Sample Collection", A::Chooser, "TSMPENT"),
                          item("Analytical Test Report Entry", A::Chooser, "ARENT"),
                          item("Approved / Rejected Label Printing", A::Chooser, "ARLBLENT")})}),
        heading("M&IS Reports",
                {item("Partywise Goods Receipt Register", A::Child, "PlntPartyPurchaseReg"),
                 heading("Stock Report",
                         {hidden(item("Stock Statement", A::Window, "PlntStkStm")),
                          item("Stock As on Date", A::Child, "PlntStockAsOnDt"),
                          item("RM/PM Material Ledger", A::Window, "PlntItemLedger")}),
                 item("Material Status Check", A::Window, "PlntItemUpdate")}),
        heading("Financial Reports",
                {item("Goods Receipt Register", A::Child, "PlntPurchaseReg"),
                 item("Goods Receipt Register New", A::Child, "GoodsReceiptReg"),
                 item("Goods Return Register", A::Child, "GoodsReturnReg"), item("Bin Card", A::Window, "BinCard"),
                 item("Stock Statement New", A::Child, "StockStatement"),
                 item("Finish Goods Batch Register", A::Child, "PlntSaleReg"),
                 item("Finish Goods Batchwise Yearly Costing")}),
        heading("Data T&ransfer",
                {with(item("Import", A::Modal, "ExpImp"),
                      [](QWidget* form) {
                          // Both buttons are set, so the result does not depend on the state in
                          // which the form comes up.
                          if (auto* w = form->findChild<QWidget*>(QStringLiteral("CmdImport"))) w->setEnabled(true);
                          if (auto* w = form->findChild<QWidget*>(QStringLiteral("CmdExport"))) w->setEnabled(false);
                      }),
                 with(item("Upgrade Software", A::Modal, "UpdateSoftware"),
                      [](QWidget* form) {
                          if (auto* w = form->findChild<QWidget*>(QStringLiteral("FraOnline"))) { w->move(0, 0); w->show(); }
                          if (auto* w = form->findChild<QWidget*>(QStringLiteral("FraDayEnd"))) w->hide();
                      })}),
        heading("&Windows",
                {item("&Cascade Windows", A::CascadeWindows), item("Tile Windows &Horizontally", A::TileHorizontally),
                 item("Tile Windows &Vertically", A::TileVertically)}),
        heading("&Extra",
                {item("&Calculator", A::Calculator), item("Change Password", A::Modal, "ChangePass"),
                 item("Backup Data", A::Modal, "BackUp"), dayEnd(),
                 item("About Us", A::Modal, "AboutUs")}),
        heading("E&xit", {item("&Close", A::Close), item("Login with Other Firm", A::LoginOtherFirm)}),
    };
}

void collect(const QList<MenuItemDef>& items, QStringList& out)
{
    // A parent goes in before its children, so the result starts with "&Supervisor", "User
    // Master", "User Rights". Separators, captioned "-", are left out.
    for (const MenuItemDef& d : items) {
        if (d.caption.trimmed() != QStringLiteral("-"))
            out.append(d.caption);
        collect(d.children, out);
    }
}

} // namespace

const QList<MenuItemDef>& mainMenu()
{
    // Built once, on first use, and never changed, so pointers to its items stay valid for the
    // rest of the run. headingsAbove and the lookups that return an item depend on this.
    static const QList<MenuItemDef> menu = build();
    return menu;
}

QStringList mainMenuCaptions()
{
    QStringList out;
    collect(mainMenu(), out);
    return out;
}

void writeMenuCatalogue(Db& registry)
{
    // The delete and all inserts share one transaction, committed only after the last row, so the
    // catalogue is replaced as a whole. Rows with another menuof are not touched.
    Transaction t(registry);
    registry.exec(QStringLiteral("DELETE FROM USERMENUS WHERE menuof = 'MM'"));
    int n = 0;
    // The number is raised before use, so rows count from 1 without gaps: "&Supervisor" is 1 and
    // "User Master" is 2.
    for (const QString& caption : mainMenuCaptions())
        registry.exec(QStringLiteral("INSERT INTO USERMENUS (menuof, srno, MenuCap) VALUES ('MM', ?, ?)"), {++n, caption});
    t.commit();
}

QString menuItemForm(const MenuItemDef& item)
{
    switch (item.action) {
    case A::Modal:
    case A::Child:
    case A::Window:
    case A::DayEnd:
        return item.target;
    case A::Chooser: {
        // The target of a chooser item is a mode word, not a form, and has to be translated by its
        // route. An unknown mode gives an empty name.
        const auto route = chooserRoute(item.target);
        return route ? route->targetForm : QString();
    }
    default:
        return {};
    }
}

bool menuItemBuilt(const MenuItemDef& item)
{
    if (item.isHeading())
        return true;
    switch (item.action) {
    case A::Modal:
    case A::Child:
    case A::Window:
    case A::DayEnd:
    case A::Chooser: {
        const QString form = menuItemForm(item);
        // An empty form name, from a chooser mode without a route, counts as not built. The part
        // is asked for only when the item names one.
        return !form.isEmpty() && Screens::available(form)
               && (item.part.isEmpty() || Screens::partAvailable(form, item.part));
    }
    default:
        // The remaining actions need no form from Screens, so there is nothing to look up.
        return true;
    }
}

bool menuItemGranted(const QString& caption, const QStringList& granted, bool allRights)
{
    if (allRights)
        return true;
    // Only the caption is trimmed; the granted texts are compared as they come, so they must carry
    // no surrounding blanks.
    const QString c = caption.trimmed();
    for (const QString& g : granted)
        if (g == c) // exact and case-sensitive, "&" included
            return true;
    return false;
}

namespace {
// The headings above an item of the menu, outermost first; false when the item is not in `items`.
bool headingsAbove(const MenuItemDef* target, const QList<MenuItemDef>& items, QList<const MenuItemDef*>& path)
{
    for (const MenuItemDef& d : items) {
        // Compared by address, so a copy of an item is not found even when its caption is the
        // same.
        if (&d == target)
            return true;
        // Added before the descent and removed again if the target is not below. For "Supplier"
        // the path ends as "&Masters", "MM Master"; after a failed search it is as it was before
        // the call.
        path.append(&d);
        if (headingsAbove(target, d.children, path))
            return true;
        path.removeLast();
    }
    return false;
}

// Every item of the menu that opens the form (in that chooser mode when one is given), in menu order.
void itemsOpening(const QString& formName, const QString& modeWord, const QList<MenuItemDef>& items,
                  QList<const MenuItemDef*>& out)
{
    for (const MenuItemDef& d : items) {
        // The test for an empty form name matters, because items without a form also yield an
        // empty name and would all match. "PartyMaster" finds System Accounts, Supplier and
        // Internal Department; a mode word narrows the result to the chooser item with that
        // target.
        if (!d.isHeading() && !formName.isEmpty() && menuItemForm(d) == formName
            && (modeWord.isEmpty() || (d.action == A::Chooser && d.target == modeWord)))
            out.append(&d);
        itemsOpening(formName, modeWord, d.children, out);
    }
}
} // namespace

bool menuItemHeld(const MenuItemDef& item, const QStringList& granted, bool allRights)
{
    // The right to an item includes the right to its headings: "Supplier" needs "&Masters", "MM
    // Master" and "Supplier" all granted.
    QList<const MenuItemDef*> path;
    // Comes before the rights are looked at, so even a user with all rights is refused an item
    // from outside this menu.
    if (!headingsAbove(&item, mainMenu(), path)) // not an item of this menu
        return false;
    // An item the design hides is the service account's alone, whatever a registry grants.
    path.append(&item);
    for (const MenuItemDef* d : path)
        if ((d->hiddenInDesign && !allRights) || !menuItemGranted(d->caption, granted, allRights))
            return false;
    return true;
}

bool screenHeld(const QString& formName, const QString& modeWord, const QStringList& granted, bool allRights)
{
    QList<const MenuItemDef*> items;
    itemsOpening(formName, modeWord, mainMenu(), items);
    // One held item is enough, whichever of them the user came through. A form that no item opens
    // is held by nobody, all rights or not.
    for (const MenuItemDef* d : items)
        if (menuItemHeld(*d, granted, allRights))
            return true;
    return false;
}

QString itemRefusalNow(const MenuItemDef& item, const QString& withoutTheRight)
{
    const SessionStanding s = sessionStandingNow();
    // A refusal of the session itself goes before the question of rights and is passed on
    // unchanged. An empty result means the item may be opened.
    if (!s.refusal.isEmpty())
        return s.refusal;
    if (menuItemHeld(item, s.now.rights, s.now.allRights))
        return {};
    return withoutTheRight.isEmpty() ? noRightToOpen(item.caption) : withoutTheRight;
}

QString itemWriteRefusalNow(const MenuItemDef& item)
{
    // The same check as for opening, but with a text suited to work already under way on the
    // screen. It replaces only the message about the missing right, not a refusal of the session.
    return itemRefusalNow(item, QStringLiteral("You no longer hold the right of \"%1\", so nothing is done.\nPlease "
                                               "contact software administrator")
                                    .arg(item.caption));
}

bool userHoldsItem(const MenuItemDef& item) { return itemRefusalNow(item).isEmpty(); }

bool userHoldsScreen(const QString& formName, const QString& modeWord)
{
    // Asked once, so that the refusal and the rights come from the same answer.
    const SessionStanding s = sessionStandingNow();
    return s.refusal.isEmpty() && screenHeld(formName, modeWord, s.now.rights, s.now.allRights);
}

namespace {
const MenuItemDef* firstItem(const QList<MenuItemDef>& items, const std::function<bool(const MenuItemDef&)>& wanted)
{
    // Goes through the tree in menu order and never offers a heading to `wanted`. The pointer
    // returned points into `items`, so that list must outlive it.
    for (const MenuItemDef& d : items) {
        if (!d.isHeading() && wanted(d))
            return &d;
        if (const MenuItemDef* found = firstItem(d.children, wanted))
            return found;
    }
    return nullptr;
}
} // namespace

const MenuItemDef* menuItemCalled(const QString& caption)
{
    // The text must match exactly, "&" included: "&Calculator" is found, "Calculator" is not. Null
    // when no item has the caption or when only a heading does.
    return firstItem(mainMenu(), [&](const MenuItemDef& d) { return d.caption == caption; });
}

const MenuItemDef* chooserItem(const QString& modeWord)
{
    // The action is tested too, because other actions keep form names in the same field. "RTENT"
    // gives "Re-Test Entry".
    return firstItem(mainMenu(), [&](const MenuItemDef& d) { return d.action == A::Chooser && d.target == modeWord; });
}

const MenuItemDef* firstItemOpening(const QString& formName)
{
    // Rights play no part here. For "Region" the result is the item "Region", since "Transporter",
    // which opens the same form, comes later in the menu.
    QList<const MenuItemDef*> items;
    itemsOpening(formName, {}, mainMenu(), items);
    return items.isEmpty() ? nullptr : items.first();
}

const MenuItemDef* itemHeldNow(const QString& formName, const MenuItemDef* preferred)
{
    const SessionStanding s = sessionStandingNow();
    if (!s.refusal.isEmpty())
        return nullptr;
    QList<const MenuItemDef*> items;
    itemsOpening(formName, {}, mainMenu(), items);
    // The preferred item is put in front and so tried first; if it is not held, the others follow
    // in menu order. An item that opens another form is ignored. Its second place in the list does
    // no harm, as it would only be refused again.
    if (preferred && items.contains(preferred))
        items.prepend(preferred);
    for (const MenuItemDef* d : items)
        if (menuItemHeld(*d, s.now.rights, s.now.allRights))
            return d;
    return nullptr;
}

QString screenCaption(const QString& formName, const QString& modeWord)
{
    QList<const MenuItemDef*> items;
    itemsOpening(formName, modeWord, mainMenu(), items);
    // The first match in menu order gives the caption, so "PartyMaster" without a mode reads
    // "System Accounts". A form outside the menu is shown by its own name.
    return items.isEmpty() ? formName : items.first()->caption;
}

QString noRightToOpen(const QString& caption)
{
    return QStringLiteral("You have no rights to open \"%1\".\nPlease contact software administrator").arg(caption);
}

} // namespace tarex
