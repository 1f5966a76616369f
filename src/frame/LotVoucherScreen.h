#pragma once
#include "platform/Db.h"

#include <QString>

class QComboBox;
class QDateEdit;
class QEvent;
class QLabel;
class QObject;
class QWidget;

namespace tarex {

class DocumentForm;
class LineGrid;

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
