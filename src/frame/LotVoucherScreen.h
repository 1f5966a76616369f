#pragma once
#include "frame/LineGrid.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "platform/Db.h"
#include "platform/DbError.h"
#include "platform/Numbers.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>

class QEvent;
class QLabel;
class QObject;
class QWidget;

namespace tarex {

class DocumentForm;
class LookupGrid;

// What the screens of one-lot vouchers (a stock write-off, a re-test note) share: one lot picked
// from a lot grid, a division box, the maker and third-party lists, "<<" / ">>" over stored vouchers
// and the loaded-voucher question on closing.
namespace LotVoucherScreen {

// The header: "Voucher Dt. :" with the weekday beside it, "Bill Type :" (RM, PM), "Division :" and
// "Voucher No. :" (the form's LblSrNo), laid out in the form's PicHead.
struct Header {
    QDateEdit* date;      // DtpEDt
    QLabel* day;          // LblDay
    QComboBox* billType;  // CmbType
    QComboBox* division;  // CmbDivCD
};
Header buildHeader(DocumentForm* form);

// The catalog's divisions (the first chosen), makers and third parties (item data: their codes).
void fillLists(Db& db, QComboBox* divisions, QComboBox* makers, QComboBox* parties);
// The chooser's division in the division box, the title "<title> - <division name>", "Last No-".
void takeDivision(DocumentForm* form, QComboBox* divisions, const QString& title);
// "<<": with nothing shown the series' last voucher (`last`), else the one before the shown one.
bool stepPrevious(DocumentForm* form, int last);
// ">>": with nothing shown voucher 1, else the one after the shown one.
bool stepNext(DocumentForm* form);
// Closing with a voucher shown asks "Are You Sure, Entry is Loaded...".
bool mayClose(DocumentForm* form);
// The keys of the lot grid and the batch box: Escape in the grid hides it and goes to the maker
// box; F1 in the batch box runs `openList`; Down in the batch box enters the shown grid. True when
// the key was taken.
template <class OpenList>
bool lotKeys(QObject* watched, QEvent* event, LineGrid* grid, QWidget* batch, QWidget* maker, bool offered,
             OpenList openList);
bool lotKey(QObject* watched, QEvent* event, LineGrid* grid, QWidget* batch, QWidget* maker, bool offered,
            bool* wantsList);

// The material lookup of a lot voucher serving the code and name boxes: a row chosen goes into the
// boxes (without narrowing the list again) and `take` runs.
void wireMaterialLookup(LookupGrid* grid, QLineEdit* code, QLineEdit* name, std::function<void()> take);
// A material taken by its code: its code, name and pack into the boxes, the lookup list hidden.
void showMaterial(LookupGrid* grid, QLineEdit* code, QLineEdit* name, QLineEdit* pack, const QString& materialCode,
                  const QString& materialName, const QString& materialPack);
// The voucher date inside the login year; else "Not Valid Date for Accounting Year selected..",
// the cursor left on the date.
bool dateInYear(QWidget* form, QDateEdit* date, const QDate& first, const QDate& last);

// The lot list's columns every lot voucher shows (maker, third party, batch, months, receipt note,
// A.R. number and date, closing stock, rate), then the voucher's own.
template <class Lot>
QList<LineColumn<Lot>> lotColumns(const QList<LineColumn<Lot>>& own = {})
{
    const auto dmy = [](const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); };
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    QList<LineColumn<Lot>> c{
        {QStringLiteral("Manufacturer"), 130, [](const Lot& l) { return l.mfgName; }},
        {QStringLiteral("Third Party"), 120, [](const Lot& l) { return l.partyName; }},
        {QStringLiteral("Batch"), 100, [](const Lot& l) { return l.key.batch; }, false, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("Mfg"), 60, [](const Lot& l) { return l.key.mfg; }},
        {QStringLiteral("Exp"), 60, [](const Lot& l) { return l.key.exp; }},
        {QStringLiteral("SRNNo."), 60, [](const Lot& l) { return QString::number(l.key.srnNo); }},
        {QStringLiteral("SRNDt."), 80, [dmy](const Lot& l) { return dmy(l.key.srnDate); }},
        {QStringLiteral("ARNo."), 110, [](const Lot& l) { return l.key.arNo; }},
        {QStringLiteral("ARDt."), 80, [dmy](const Lot& l) { return dmy(l.key.arDate); }},
        {QStringLiteral("Qty"), 90, [](const Lot& l) { return fixed(roundQty(l.closing), 3); }, false, right},
        {QStringLiteral("Rate"), 70, [](const Lot& l) { return fixed(roundAmount(l.rate), 2); }, false, right}};
    return c + own;
}

// Offers `lots` in the lot list (`offered` holds them behind it); with `takeCursor` the cursor goes
// onto the first lot.
template <class Lot>
void showLots(LineGrid* grid, QList<Lot>& offered, const QList<Lot>& lots, bool takeCursor)
{
    offered = lots;
    grid->refresh();
    grid->show();
    grid->raise();
    if (takeCursor && !offered.isEmpty()) {
        grid->setCurrentCell(0, 0);
        grid->setFocus(Qt::OtherFocusReason);
    }
}

// The boxes of a lot voucher that show its material and the lot picked for it.
struct LotBoxes {
    LookupGrid* lookup; // the material lookup serving `code` and `name`
    QLineEdit* code;
    QLineEdit* name;
    QLineEdit* pack;
    QComboBox* maker;
    QComboBox* party;
    QLineEdit* batch;
    QLineEdit* mfg;
    QLineEdit* exp;
    QLineEdit* srnNo;
    QDateEdit* srnDate;
    QWidget* arNo; // a box, or a label where the number is only shown
    QDateEdit* arDate;
    QLineEdit* qty;
    QLineEdit* rate;
};

// A cleared voucher: no material, maker or lot, the third party SELF, the dates `today`, the
// quantity "0.000" and the rate "0.00".
void clearLotBoxes(const LotBoxes& boxes, const QDate& today);
// Puts `text` into a box or a label.
void setShownText(QWidget* box, const QString& text);

// A lot copied onto the screen: its maker and third party, batch, months, receipt note, A.R. number
// and date, closing stock and landed rate.
template <class Lot>
void copyLot(const LotBoxes& b, const Lot& lot)
{
    selectByItemData(b.maker, lot.key.mfgCode);
    selectByItemData(b.party, lot.partyCode);
    b.batch->setText(lot.key.batch);
    b.mfg->setText(lot.key.mfg);
    b.exp->setText(lot.key.exp);
    b.srnNo->setText(QString::number(lot.key.srnNo));
    b.srnDate->setDate(lot.key.srnDate);
    setShownText(b.arNo, lot.key.arNo);
    b.arDate->setDate(lot.key.arDate);
    b.qty->setText(fixed(roundQty(lot.closing), 3));
    b.rate->setText(fixed(roundAmount(lot.rate), 2));
}

// No lot offered any more: the lot list emptied and hidden.
template <class Lot>
void dropLots(LineGrid* grid, QList<Lot>& offered)
{
    offered.clear();
    grid->refresh();
    grid->hide();
}

// The lots `find` reads from the store; nothing when it failed, which is reported on `form`.
template <class Lot, class Find>
std::optional<QList<Lot>> findLots(QWidget* form, Find find)
{
    try {
        return find();
    } catch (const DbError& e) {
        Msg::error(e.message(), form);
    }
    return std::nullopt;
}

// Enter in the batch box: the first of the lots `find` gives for the typed batch goes onto the screen
// through `copy`, the lot list hidden. False when there is none.
template <class Lot, class Find, class Copy>
bool takeFirstLot(QWidget* form, LineGrid* grid, Find find, Copy copy)
{
    const std::optional<QList<Lot>> lots = findLots<Lot>(form, find);
    if (!lots)
        return false;
    grid->hide();
    if (lots->isEmpty())
        return false;
    copy(lots->first());
    return true;
}

// F1 in the batch box: the lots `find` gives are offered with the cursor on the first; none says
// "Batch not exist" and leaves the cursor in the batch box.
template <class Lot, class Find>
bool offerBatchList(QWidget* form, LineGrid* grid, QList<Lot>& offered, QWidget* batch, Find find)
{
    const std::optional<QList<Lot>> lots = findLots<Lot>(form, find);
    if (!lots)
        return false;
    if (lots->isEmpty()) {
        Msg::warn(QStringLiteral("Batch not exist"), form);
        batch->setFocus(Qt::OtherFocusReason);
        return false;
    }
    showLots(grid, offered, *lots, true);
    return true;
}

template <class OpenList>
bool lotKeys(QObject* watched, QEvent* event, LineGrid* grid, QWidget* batch, QWidget* maker, bool offered,
             OpenList openList)
{
    bool wantsList = false;
    const bool taken = lotKey(watched, event, grid, batch, maker, offered, &wantsList);
    if (wantsList)
        openList();
    return taken;
}

} // namespace LotVoucherScreen

} // namespace tarex
