#pragma once
#include "frame/ExportGridToExcel.h"
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tarex {

// The purchase registers: goods receipt lines (with rates and GST, or with their quality-control
// references), goods return and transfer lines, and one supplier's receipt lines, listed division by
// division for a period. The fill works on the catalog alone and returns the grid's rows; the
// register screens show them.
//
//   RegisterSelection sel;
//   sel.from = registerDefaultFrom(session().curYear); sel.to = today;
//   sel.billType = "RM";
//   const QList<RegisterRow> rows = fillRegister(db, RegisterKind::GoodsReceipt, sel);

enum class RegisterKind {
    GoodsReceipt,   // GoodsReceiptReg over PlntInRegFView
    GoodsReturn,    // GoodsReturnReg over PlntRtnRegFView
    MaterialInward, // PlntPurchaseReg over PlntInRegSView, with the test request number
    Partywise,      // PlntPartyPurchaseReg over PlntInRegSView, one supplier, both bill types
};

struct RegisterColumn {
    QString heading;
    int widthTwips = 0; // 0: hidden
    bool leftAligned = false;
    int decimals = -1;  // a figure column's one format: quantities 3 decimals, money 2 (-1: a text)
};

// The grid of a register: its columns, the column that names a division on its heading row, and
// what its export is called.
struct RegisterLayout {
    QString caption;
    QList<RegisterColumn> columns;
    int divisionColumn = 0;
    GridExportKind exportKind = GridExportKind::PurchaseRegister;
    int frozenColumns = 0; // the first columns that name a line, kept in view when the grid scrolls sideways
    QList<int> frozenMore; // columns further right kept in view beside them
};
RegisterLayout registerLayout(RegisterKind kind);

// One row of the grid: a division's heading row or a line.
struct RegisterRow {
    bool heading = false;
    QStringList cells; // one per column
};

struct RegisterSelection {
    QDate from, to;
    QString fromDivision, toDivision; // both empty: every division
    QString billType;                 // "RM" or "PM"; the partywise register lists both
    int fromVoucher = 0, toVoucher = 0; // material inward register: both given, the range replaces the period
    QString supplier;                 // partywise register: the supplier's code
};

// The division range as the register takes it: one box empty takes the other's code.
void completeDivisionRange(QString& fromDivision, QString& toDivision);
// The divisions of the range, in code order: code and name.
QList<QPair<QString, QString>> registerDivisions(Db& db, const QString& fromDivision, const QString& toDivision);

// The voucher range of the material inward register: "" when it can be shown (both numbers or
// neither), else the message that asks for the missing one.
QString voucherRangeMessage(int fromVoucher, int toVoucher);

// The registers' default period begins on 1 April of the first year of the financial year "2024-2025".
QDate registerDefaultFrom(const QString& curYear);

// The division text of the material inward and partywise exports: "PH-EX", or "All Division".
QString registerDivisionText(const QString& fromDivision, const QString& toDivision);

// The rows of a register: per division of the range a heading row, then the division's lines by
// voucher number with their serial number from 1. `tick` runs for each division and line (the
// progress box). Throws DbError.
QList<RegisterRow> fillRegister(Db& db, RegisterKind kind, const RegisterSelection& selection,
                                const std::function<void()>& tick = {});

} // namespace tarex
