/*
 * Helpers that the one-lot voucher screens call with their own form, boxes and grids; nothing is
 * kept here between calls, so the state is in the widgets passed in. fillLists selects the first
 * division and takeDivision then moves to the form's own, so they run in that order. Wherever
 * these helpers write the material's name box, the lookup's type-ahead is switched off around the
 * write, or the text would count as typing and narrow the list.
 */
#include "frame/LotVoucherScreen.h"
#include "frame/DateBox.h"
#include "catalog/LoginYear.h"
#include "frame/DocumentForm.h"
#include "frame/LineBoxes.h"
#include "frame/LineGrid.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/MonthYearBox.h"
#include "platform/Columns.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tarex::LotVoucherScreen {

Header buildHeader(DocumentForm* form)
{
    QWidget* head = form->PicHead;
    auto* g = new QGridLayout(head);
    g->setContentsMargins(4, 4, 4, 0);
    Header h{dateBox("DtpEDt", head), new QLabel(head), comboBox("CmbType", head), comboBox("CmbDivCD", head)};
    h.day->setObjectName(QStringLiteral("LblDay"));
    h.billType->addItems({QStringLiteral("RM"), QStringLiteral("PM")});
    g->addWidget(new QLabel(QStringLiteral("Voucher Dt. :"), head), 0, 0);
    g->addWidget(h.date, 0, 1);
    g->addWidget(h.day, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Bill Type :"), head), 0, 3);
    g->addWidget(h.billType, 0, 4);
    g->addWidget(new QLabel(QStringLiteral("Division :"), head), 0, 5);
    g->addWidget(h.division, 0, 6);
    g->addWidget(new QLabel(QStringLiteral("Voucher No. :"), head), 0, 7);
    g->addWidget(form->LblSrNo, 0, 8);
    // Column 9 holds nothing and takes the spare width, which keeps columns 0 to 8 packed at the
    // left.
    g->setColumnStretch(9, 1);
    return h;
}

void fillLists(Db& db, QComboBox* divisions, QComboBox* makers, QComboBox* parties)
{
    // The boxes are not cleared first, so a second call on the same boxes would list everything
    // twice. Database errors are not caught here.
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD")))
        divisions->addItem(RowReader(m).text("divcd"));
    // An index of -1 means no choice, for a catalog without divisions.
    divisions->setCurrentIndex(divisions->count() > 0 ? 0 : -1);
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT MfgCD, MfgNM FROM MstOrgMfg ORDER BY MfgNM"))) {
        const RowReader r(m);
        makers->addItem(r.text("mfgnm"), r.whole("mfgcd"));
    }
    for (const QVariantMap& m : db.rows(QStringLiteral("SELECT partycd, partynm FROM mstthirdparty ORDER BY partynm"))) {
        const RowReader r(m);
        parties->addItem(r.text("partynm"), r.whole("partycd"));
    }
}

void takeDivision(DocumentForm* form, QComboBox* divisions, const QString& title)
{
    // setCurrentText on a box that cannot be edited ignores a text it does not list, so a division
    // the catalog query did not give is added first.
    if (divisions->findText(form->division()) < 0)
        divisions->addItem(form->division());
    divisions->setCurrentText(form->division());
    form->setWindowTitle(title + QStringLiteral(" - ") + form->divisionName());
    form->refreshLastNumber();
}

bool stepPrevious(DocumentForm* form, int last)
{
    // Taken before showFind, so the step starts from what the form showed when it was called. With
    // voucher 12 shown it asks for 11; with none shown and a last number of 57 it asks for 57.
    const bool shown = !form->LblSrNo->text().trimmed().isEmpty();
    form->showFind();
    return form->find(shown ? form->loadedNumber() - 1 : last);
}

bool stepNext(DocumentForm* form)
{
    const bool shown = !form->LblSrNo->text().trimmed().isEmpty();
    form->showFind();
    return form->find(shown ? form->loadedNumber() + 1 : 1);
}

bool mayClose(DocumentForm* form)
{
    if (form->LblSrNo->text().trimmed().isEmpty())
        return true;
    return Msg::ask(QStringLiteral("Are You Sure, Entry is Loaded..."), form, Msg::Icon::None);
}

// F1 is only reported through wantsList, which is left untouched otherwise, so the caller must set
// it to false beforehand, as lotKeys does.
bool lotKey(QObject* watched, QEvent* event, LineGrid* grid, QWidget* batch, QWidget* maker, bool offered, bool* wantsList)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == grid && key == Qt::Key_Escape) {
        grid->hide();
        maker->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched == batch && key == Qt::Key_F1) {
        *wantsList = true;
        return true;
    }
    // With the grid hidden or no lot offered, Down is not taken and goes on to the batch box;
    // there would be no first lot to stand on.
    if (watched == batch && key == Qt::Key_Down && grid->isVisible() && offered) {
        grid->setCurrentCell(0, 0);
        grid->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void wireMaterialLookup(LookupGrid* grid, QLineEdit* code, QLineEdit* name, std::function<void()> take)
{
    grid->attach(code, name);
    // The grid keeps these plain pointers, so both boxes must live as long as onChosen can run.
    grid->onChosen = [grid, code, name, take](const QVariantMap& r) {
        grid->setTypeAheadEnabled(false);
        code->setText(r.value(QStringLiteral("itmcd")).toString());
        name->setText(r.value(QStringLiteral("itmnm")).toString());
        grid->setTypeAheadEnabled(true);
        // Runs last, when both boxes are filled and type-ahead works again.
        take();
    };
}

void showMaterial(LookupGrid* grid, QLineEdit* code, QLineEdit* name, QLineEdit* pack, const QString& materialCode,
                  const QString& materialName, const QString& materialPack)
{
    grid->setTypeAheadEnabled(false);
    code->setText(materialCode);
    name->setText(materialName);
    grid->setTypeAheadEnabled(true);
    pack->setText(materialPack);
    grid->hide();
}

bool dateInYear(QWidget* form, QDateEdit* date, const QDate& first, const QDate& last)
{
    // Both ends count as inside: in a year from 01/04 to 31/03, the 31/03 passes and the next day
    // does not.
    if (date->date() >= first && date->date() <= last)
        return true;
    Msg::info(outsideYearMessage(first, last), form);
    restoreEarlierDate(date);
    date->setFocus(Qt::OtherFocusReason);
    return false;
}

void setShownText(QWidget* box, const QString& text)
{
    // A null pointer or another kind of widget is passed over silently.
    if (auto* edit = qobject_cast<QLineEdit*>(box))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(box))
        label->setText(text);
}

void clearLotBoxes(const LotBoxes& b, const QDate& today)
{
    b.lookup->setTypeAheadEnabled(false);
    for (QLineEdit* box : {b.code, b.name, b.pack, b.batch, b.srnNo})
        box->clear();
    b.lookup->setTypeAheadEnabled(true);
    b.lookup->hide();
    setupMonthYearBox(b.mfg);
    setupMonthYearBox(b.exp);
    setShownText(b.arNo, QString());
    b.srnDate->setDate(today);
    b.arDate->setDate(today);
    b.qty->setText(fixed(0, 3));
    b.rate->setText(fixed(0, 2));
    b.maker->setCurrentIndex(-1);
    // Found by the code 1 in the item data, not by row, because the list is sorted by name.
    selectByItemData(b.party, 1);
}

} // namespace tarex::LotVoucherScreen
