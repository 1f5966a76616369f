#pragma once
#include "platform/Report.h"
#include "reports/ProductLedger.h"

namespace tarex {

// The ledger printout: the firm's heading, the title and one ruled row of fifteen fields per line of
// the ledger on show (movements and the totals line), numbered from 1, with no limit on rows.
struct LedgerPrint {
    QString firmName, address, city, pin;
    QString title;              // "<material> - Bin Card From Dt. : dd/MM/yyyy To Dt. : dd/MM/yyyy"
    QList<QStringList> rows;    // the fourteen fields after Sr. of each row
};

// The title both screens print.
QString ledgerPrintTitle(const QString& materialName, const QDate& from, const QDate& to);
// The fourteen printed fields of each ledger line, from the material ledger's or the bin card's columns.
QList<QStringList> ledgerPrintRows(const QList<LedgerLine>& lines, bool binCard);
Report ProductLedgerPrn(const LedgerPrint& print);

} // namespace tarex
