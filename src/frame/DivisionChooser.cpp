#include "frame/DivisionChooser.h"
#include "frame/MainMenu.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tarex {

namespace {
using Note = ChooserRoute::Note;
} // namespace

QStringList divisionLines()
{
    QStringList out;
    for (const auto& r : session().catalogConn().rows(QStringLiteral("SELECT DivCD, Divnm FROM MstDiv ORDER BY DivCD"))) {
        out.append(r.value(QStringLiteral("divcd")).toString() + QStringLiteral("-") + r.value(QStringLiteral("divnm")).toString());
        out.append(QString());
    }
    return out;
}

PlntEnt::PlntEnt(const QString& modeWord, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PlntEnt"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Select Division"));
    FraSDivCD = new QGroupBox(QStringLiteral("Select Division"), this);
    FraSDivCD->setObjectName(QStringLiteral("FraSDivCD"));
    FraSDivCD->setProperty("tag", modeWord);
    LstDivCD = new QListWidget(FraSDivCD);
    LstDivCD->setObjectName(QStringLiteral("LstDivCD"));
    LblDivCD = new QLabel(this);
    LblDivCD->setObjectName(QStringLiteral("LblDivCD"));
    LblDivCD->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &QDialog::close);
    auto* inner = new QVBoxLayout(FraSDivCD);
    inner->addWidget(LstDivCD);
    auto* box = new QVBoxLayout(this);
    box->addWidget(FraSDivCD);
    resize(300, 320);

    try {
        LstDivCD->addItems(divisionLines());
        m_listRead = true;
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The division list cannot be read.\n%1").arg(e.message()), parent ? parent : this);
    }
    if (LstDivCD->count() > 0)
        LstDivCD->setCurrentRow(0);
    LstDivCD->installEventFilter(this);
    connect(LstDivCD, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) { dispatch(it->text()); });
}

namespace {
// The chooser opens a screen only for a user who holds it in that mode; false (told) otherwise.
bool mayOpen(const QString& modeWord, QWidget* parent)
{
    const auto route = chooserRoute(modeWord);
    if (!route || route->targetForm.isEmpty())
        return true;
    // One read of the registry: a user who can do nothing at all is told why (deleted, say), one who
    // lacks this right that he has none.
    const MenuItemDef* item = chooserItem(modeWord);
    const QString refusal = item ? itemRefusalNow(*item) : noRightToOpen(screenCaption(route->targetForm, modeWord));
    if (refusal.isEmpty())
        return true;
    Msg::warn(refusal, parent);
    return false;
}
} // namespace

PlntEnt* PlntEnt::open(const QString& modeWord, QWidget* parent, bool modal)
{
    if (!mayOpen(modeWord, parent))
        return nullptr;
    auto* chooser = new PlntEnt(modeWord, parent);
    if (!chooser->m_listRead) { // said: no empty chooser is left open
        chooser->close();
        return nullptr;
    }
    const QString firmDiv = session().firm.divCd;
    if (!firmDiv.isEmpty() && firmDiv != QStringLiteral("AL")) {
        chooser->LblDivCD->setText(firmDiv);
        if (!chooser->autoPick(firmDiv)) {
            Msg::warn(QStringLiteral("The division %1 of this firm is not in the division master.\n"
                                     "Please add it in the Division master first.")
                          .arg(firmDiv),
                      parent);
            chooser->close();
            return nullptr;
        }
        return nullptr; // dispatched; the chooser has closed itself
    }
    if (modal)
        chooser->setModal(true);
    if (QWidget* p = parent ? parent->window() : nullptr) {
        const QRect g = p->geometry();
        chooser->move(g.center().x() - chooser->width() / 2, g.center().y() - chooser->height() / 2 - 15);
    }
    chooser->show();
    chooser->raise();
    chooser->activateWindow();
    chooser->LstDivCD->setFocus();
    return chooser;
}

bool PlntEnt::autoPick(const QString& divCd)
{
    hide();
    for (int i = 0; i < LstDivCD->count(); ++i) {
        const QString line = LstDivCD->item(i)->text();
        if (!line.isEmpty() && line.left(2) == divCd) {
            LstDivCD->setCurrentRow(i);
            dispatch(line);
            return true;
        }
    }
    return false;
}

void PlntEnt::dispatchSelected()
{
    QListWidgetItem* it = LstDivCD->currentItem();
    if (!it)
        return;
    dispatch(it->text());
}

void PlntEnt::dispatch(const QString& line)
{
    if (line.trimmed().isEmpty())
        return;
    const QString modeWord = FraSDivCD->property("tag").toString();
    const auto route = chooserRoute(modeWord);
    if (!route || route->targetForm.isEmpty())
        return;
    if (!mayOpen(modeWord, this)) {
        close();
        return;
    }
    // A form that may not be taken over while open refuses the second opening with its own message.
    const QString refusal = Screens::refusalOfSecondOpening(route->targetForm, route->modeLetter);
    if (!refusal.isEmpty()) {
        Msg::error(refusal, this);
        close();
        return;
    }
    QWidget* target = Screens::instance(route->targetForm);
    if (!target) {
        Msg::warn(QStringLiteral("This screen is not available."), this);
        return;
    }
    // A screen with unsaved work takes no other division or mode unless the user leaves that work.
    auto* receiver = dynamic_cast<DivisionScreen*>(target);
    if (receiver && !receiver->acceptsDivision(line, route->modeLetter)) {
        close();
        bringToFront(target);
        return;
    }
    setProperty("tag", route->modeLetter);
    if (!route->caption.isEmpty()) {
        target->setWindowTitle(route->caption);
        if (auto* head = target->findChild<QLabel*>(QStringLiteral("LblHead")))
            head->setText(route->caption);
    }
    // The chooser opened it for a user who holds it: a screen a drill-down left view-only is whole again.
    // Its writing actions are checked against the right of this mode's item.
    if (auto* doc = dynamic_cast<ViewOnlyScreen*>(target))
        doc->setViewOnly(false);
    setOpenedAs(target, chooserItem(modeWord));
    if (receiver)
        receiver->setDivision(line, route->modeLetter);
    else if (auto* lbl = target->findChild<QLabel*>(QStringLiteral("LblDivCD")))
        lbl->setText(line);
    if (route->note != Note::None) {
        const bool transfer = route->note == Note::Transfer;
        const QString caption = transfer ? QStringLiteral("Goods Transfer Note - Without Testing")
                                         : QStringLiteral("Goods Return Note - GST");
        target->setWindowTitle(caption);
        if (auto* l = target->findChild<QLabel*>(QStringLiteral("LblInv")))
            l->setText(caption);
        if (auto* c = target->findChild<QAbstractButton*>(QStringLiteral("ChkTransout")))
            c->setChecked(transfer);
    }
    close();
    // A screen that opens inside the main window becomes its maximised child; the others are
    // windows of their own in front of it.
    if (Screens::openingOf(route->targetForm) == Screens::Opening::MaximisedChild
        && Screens::showAsChild(target, true))
        return;
    if (!target->parentWidget() && parentWidget()) {
        target->setParent(parentWidget()->window(), Qt::Window);
        keepOnScreenWhenShown(target);
    }
    bringToFront(target);
}

bool PlntEnt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LstDivCD && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            dispatchSelected();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tarex
