#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tarex {

// The material ledger and the bin card of one raw or packing material: the rows of their grids,
// built from the stock movement functions (StockMovements.h) without any widget. The screens
// (LedgerScreens.h) only show them.
//
//   LedgerRequest q{.itemCode = "RM0001", .from = {2024, 4, 1}, .to = {2025, 3, 31}, .yearCode = 2425};
//   LedgerResult l = BuildProductLedger(db, q);   // l.lines: openings, movements, totals line
//   q.lot = FillLotList(db, "RM0001").first();    // one lot ("BatchWise")
//   LedgerResult b = BuildBinCard(db, q);

inline const QString kSelectBatchMessage = QStringLiteral("Select Batch First..");

// One entry of the lot list, with the lot's values as the ledger filters on them.
struct LedgerLot {
    QString entry; // the padded line of the list
    QString mfg, batch, exp;
    double rate = 0;
    QString arNo;
    QDate arDate;
    int srnNo = 0;
    QDate srnDate;
    double closing = 0;
};
// FillLotList: the material's lots at every site, whatever their stock, earliest expiry first.
QList<LedgerLot> FillLotList(Db& db, const QString& itemCode);
// The padded entry of a lot: batch (50) " :", Mfg (7), Exp (7), A.R. No. (50), A.R. date (10),
// SRN No. (6), SRN date (10) each followed by ":", then the closing stock right-aligned in 13.
QString lotListEntry(const LedgerLot& lot);

// The document behind a line, by its full key (trnType 0: none).
struct DocumentLink {
    int trnType = 0; // 10 goods receipt, 20 batch manufacturing record, 22 test request
    QString site, division, billType;
    int year = 0;
    int number = 0;
};

struct LedgerLine {
    QStringList cells;  // one text per grid column
    DocumentLink link;
    bool totals = false;
};

struct LedgerResult {
    QList<LedgerLine> lines; // opening lines (ledger only), movement lines, the totals line
    double opening = 0, in = 0, out = 0, closing = 0;
};

struct LedgerRequest {
    QString itemCode;
    QDate from, to;
    int yearCode = 0;
    std::optional<LedgerLot> lot; // "BatchWise": that lot only
};

constexpr int kLedgerColumns = 27;
constexpr int kBinCardColumns = 25;
// The grids' voucher and type columns.
constexpr int kLedgerVoucherColumn = 3, kLedgerTypeColumn = 4;
constexpr int kBinCardVoucherColumn = 2, kBinCardTypeColumn = 3;

// Throws DbError with kSelectProductMessage when the code is empty. `eachLine`, when given, is called
// after each line is built (a screen's progress box repaints).
LedgerResult BuildProductLedger(Db& db, const LedgerRequest& request, const std::function<void()>& eachLine = {});
LedgerResult BuildBinCard(Db& db, const LedgerRequest& request, const std::function<void()>& eachLine = {});
// What readies the reader beside the connection for these screens' Show (Db::readyKeptReaders): the
// statements a Show of `request`'s period reads beside, run for a code no material has, so that the
// reader's server session has parsed and planned them (and keeps them prepared) before the Show.
std::function<void(Db&)> ledgerReaderWarmUp(bool binCard, const LedgerRequest& request);
// What readies the connection itself for the Show (Db::planAhead): the Show's main statement, the
// period's movements, for a code no material has, sent without waiting for it.
void planLedgerShowAhead(Db& db, bool binCard, const LedgerRequest& request);

} // namespace tarex
