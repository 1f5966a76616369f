/*
 * Keeps a process-wide table of form factories and hands out the widget open under a form name,
 * building it when there is none. A form has to be added before it can be requested, and
 * instance() returns it unshown, so a caller then shows it through showAsChild() or
 * bringToFront(). The menu item a screen was opened as travels with the widget as a property,
 * which mayWriteNow() reads later to decide whether a writing action may run. The remaining
 * functions place windows, where needed through an event filter that waits for the first show.
 */
#include "frame/Screens.h"
#include "frame/Keyboard.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "catalog/Users.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace tarex {

namespace {
// The menu item a screen was opened as (setOpenedAs), for the right its writing actions ask.
constexpr const char* kOpenedAsProperty = "tarexOpenedAs";
struct Registry {
    QHash<QString, Screens::Factory> factories;
    QHash<QString, Screens::Refusal> refusals;
    QHash<QString, Screens::Opening> openings;
    // A destroyed widget leaves its key here with a null pointer, so finding the key does not
    // prove that the form is open; openInstance() tests both.
    QHash<QString, QPointer<QWidget>> open;
    Screens::ChildHost childHost;
    // Watched separately because the host function cannot tell whether the object it works for
    // still exists; showAsChild() tests this pointer before calling it.
    QPointer<QObject> childHostOwner;
    QHash<QString, Screens::PartFactory> parts; // "form/part"
};
Registry& reg()
{
    // Built on the first call, so add() finds a complete table even when it runs during the static
    // initialisation of another source file.
    static Registry r;
    return r;
}
} // namespace

namespace Screens {

// A mode without its own entry falls back to the general message. With byMode({{"T", "..."}}) mode
// "T" gets its text, while "A" gets the empty message, which means no refusal.
QString Refusal::messageFor(const QString& modeLetter) const { return modeMessages.value(modeLetter, message); }

void add(const QString& formName, Factory factory, Refusal secondOpening, Opening opening)
{
    // Adding the same name again replaces all three entries, so a refusal or opening from the
    // earlier registration does not linger.
    reg().factories.insert(formName, std::move(factory));
    reg().refusals.insert(formName, std::move(secondOpening));
    reg().openings.insert(formName, opening);
}

Opening openingOf(const QString& formName) { return reg().openings.value(formName, Opening::Window); }

QStringList registered()
{
    QStringList names = reg().factories.keys();
    names.sort();
    return names;
}

QString refusalOfSecondOpening(const QString& formName, const QString& modeLetter)
{
    if (!isOpen(formName))
        return {};
    return reg().refusals.value(formName).messageFor(modeLetter);
}

bool available(const QString& formName) { return reg().factories.contains(formName); }

QWidget* openInstance(const QString& formName)
{
    auto it = reg().open.find(formName);
    if (it == reg().open.end() || it.value().isNull())
        return nullptr;
    return it.value();
}

bool isOpen(const QString& formName) { return openInstance(formName) != nullptr; }

QWidget* instance(const QString& formName)
{
    if (QWidget* w = openInstance(formName))
        return w;
    auto f = reg().factories.find(formName);
    if (f == reg().factories.end())
        return nullptr;
    // A factory that returns null leaves nothing recorded, so the next request calls it again.
    QWidget* w = f.value()();
    if (!w)
        return nullptr;
    if (w->objectName().isEmpty())
        w->setObjectName(formName);
    setOpenedAs(w, firstItemOpening(formName));
    // Closing then destroys the widget, which nulls the pointer stored below; the next request
    // builds a fresh instance instead of reviving a closed one.
    w->setAttribute(Qt::WA_DeleteOnClose);
    reg().open.insert(formName, w);
    return w;
}

void closeAll()
{
    // The loop walks a copy and the table is emptied first, because closing a widget can run code
    // that asks for or opens forms and so changes the table.
    const auto open = reg().open;
    reg().open.clear();
    for (const QPointer<QWidget>& w : open)
        if (w) {
            // A form held in a child window is closed through that window, so that no empty frame
            // stays behind.
            QWidget* sub = subWindowOf(w);
            (sub ? sub : w.data())->close();
        }
}

void clearRegistrations()
{
    closeAll();
    reg().factories.clear();
    reg().refusals.clear();
    reg().openings.clear();
    reg().parts.clear();
}

namespace {
QString partKey(const QString& formName, const QString& partName) { return formName + QLatin1Char('/') + partName; }
} // namespace

void addPart(const QString& formName, const QString& partName, PartFactory factory)
{
    reg().parts.insert(partKey(formName, partName), std::move(factory));
}

bool partAvailable(const QString& formName, const QString& partName)
{
    return reg().parts.contains(partKey(formName, partName));
}

QWidget* makePart(const QString& formName, const QString& partName, QWidget* form)
{
    const auto it = reg().parts.constFind(partKey(formName, partName));
    if (it == reg().parts.constEnd())
        return nullptr;
    QWidget* part = it.value()(form);
    if (part && part->objectName().isEmpty())
        part->setObjectName(partName);
    return part;
}

void setChildHost(QObject* owner, ChildHost host)
{
    reg().childHostOwner = owner;
    reg().childHost = std::move(host);
}

void dropChildHost(QObject* owner)
{
    // An owner that has already been replaced must not remove its successor's host.
    if (reg().childHostOwner == owner) {
        reg().childHostOwner = nullptr;
        reg().childHost = {};
    }
}

bool showAsChild(QWidget* form, bool maximised)
{
    if (!reg().childHost || !reg().childHostOwner)
        return false;
    reg().childHost(form, maximised);
    return true;
}

} // namespace Screens

void setOpenedAs(QWidget* screen, const MenuItemDef* item)
{
    if (screen)
        screen->setProperty(kOpenedAsProperty, QVariant::fromValue(quintptr(item)));
}

const MenuItemDef* openedAs(const QWidget* screen)
{
    // Only items of the main menu are kept, and it lives as long as the program.
    return screen ? reinterpret_cast<const MenuItemDef*>(screen->property(kOpenedAsProperty).value<quintptr>()) : nullptr;
}

bool ViewOnlyScreen::mayWrite() const
{
    // ViewOnlyScreen is not itself a widget, so this casts across to the widget side of the same
    // object; it yields null if there is none, and mayWriteNow() then judges by the session alone.
    return mayWriteNow(const_cast<QWidget*>(dynamic_cast<const QWidget*>(this)));
}

bool mayWriteNow(QWidget* screen)
{
    const MenuItemDef* item = nullptr;
    // Walks outwards and stops at the nearest widget that carries a menu item. On each widget
    // view-only is tested before the item, so a view-only screen refuses even if its own item
    // would allow writing; widgets beyond the one with the item are not asked.
    for (QWidget* w = screen; w && !item; w = w->parentWidget()) {
        if (auto* v = dynamic_cast<ViewOnlyScreen*>(w); v && v->viewOnly())
            return false;
        item = openedAs(w);
    }
    const QString refusal = item ? itemWriteRefusalNow(*item) : sessionStandingNow().refusal;
    if (refusal.isEmpty())
        return true;
    Msg::warn(refusal, screen);
    return false;
}

QString leaveEntryQuestion(const QString& line)
{
    return QStringLiteral("A document is being entered or modified on this screen and is not saved.\n"
                          "Leave it and change to %1?")
        .arg(line.trimmed());
}

QWidget* subWindowOf(QWidget* form)
{
    // The search starts at the parent and tests for a child window before it tests for a top-level
    // window, where it gives up.
    for (QWidget* p = form ? form->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p))
            return sub;
        if (p->isWindow())
            return nullptr;
    }
    return nullptr;
}

void bringToFront(QWidget* w)
{
    if (!w)
        return;
    // Read before anything is shown or activated, since those steps can move the focus; the
    // guarded pointer turns null if the widget is destroyed meanwhile.
    const QPointer<QWidget> chosen = w->focusWidget();
    pressButtonMnemonics(w);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(subWindowOf(w))) {
        w->show();
        if (sub->isHidden())
            sub->showMaximized();
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        sub->raise();
    } else {
        w->show();
        w->raise();
        w->activateWindow();
    }
    placeOpeningCursor(w, chosen);
}

namespace {
// Runs a routine once, when the window is first shown.
class OnFirstShow : public QObject {
public:
    // The window is the filter's parent, so a window destroyed without being shown takes the
    // filter with it.
    OnFirstShow(QWidget* w, std::function<void(QWidget*)> run) : QObject(w), m_run(std::move(run))
    {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            // Removed before the routine runs, so a later or nested show does not trigger it
            // again. Deletion is deferred because this object's own method is still executing.
            watched->removeEventFilter(this);
            deleteLater();
            m_run(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    std::function<void(QWidget*)> m_run;
};

} // namespace

void opensAsLargeAsMainArea(QWidget* form)
{
    if (form)
        form->setProperty("tarexOpensLarge", true);
}

bool opensLarge(const QWidget* form) { return form && form->property("tarexOpensLarge").toBool(); }

QRect mainWindowArea(const QWidget* w)
{
    // The result is empty when the main window lies wholly outside this screen area;
    // coverMainWindowArea() then leaves the window as it is.
    QRect area = screenAreaFor(w);
    const QWidget* main = w && w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (main && main != w && main->isVisible())
        area &= main->geometry();
    return area;
}

namespace {
// A large window covers the main window's area, title bar and borders included.
void coverMainWindowArea(QWidget* w)
{
    const QRect area = mainWindowArea(w);
    if (area.isEmpty())
        return;
    const QRect framed = framedGeometry(w), g = w->geometry();
    // setGeometry() takes the area inside the frame, so the frame's thickness is subtracted first.
    // With a frame of 1 left, 31 top, 1 right and 1 bottom, an area of 1200 x 800 gives a geometry
    // of 1198 x 768.
    const QMargins frame(g.left() - framed.left(), g.top() - framed.top(), framed.right() - g.right(), framed.bottom() - g.bottom());
    w->setGeometry(area.marginsRemoved(frame));
}
} // namespace

void keepOnScreenWhenShown(QWidget* w)
{
    if (w) // after the window's own placement on showing
        new OnFirstShow(w, [](QWidget* shown) {
            // A zero timer runs once control is back in the event loop. With the window as its
            // context, the call is dropped if the window is destroyed first. Enlarging comes
            // before placing, so that the final size is the one kept on screen.
            QTimer::singleShot(0, shown, [shown] {
                if (opensLarge(shown))
                    coverMainWindowArea(shown);
                placeWhollyOnScreen(shown);
            });
        });
}

void centreRaised(QWidget* w)
{
    if (!w)
        return;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The size hint counts too, as a window not yet laid out may report a smaller size than it
    // will take.
    const QSize size = w->frameGeometry().size().expandedTo(w->sizeHint());
    // On an area of 1920 x 1040 at the origin the centre is (959, 519), so an 800 x 600 window
    // goes to x = 959 - 400 = 559 and y = 519 - 300 - 15 = 204.
    w->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2 - 15);
}

void centreRaisedOnFirstShow(QWidget* w)
{
    if (w)
        new OnFirstShow(w, centreRaised);
}

} // namespace tarex
