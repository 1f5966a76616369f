#pragma once
#include "platform/Db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace tarex {

// The finished-goods batch register: for each production batch (finished product, batch number,
// size and months) a heading, the material its batch manufacturing records issued to it and the
// material handed back from it, and the register total (amounts issued less amounts returned).
// Built from the views PlntSLRegSView and PlntSRRegSView without any widget; the screen
// (BatchRegisterScreen.h) only shows the rows.
//
//   BatchRegister r = BuildBatchRegister(db, {.batchNo = "FGB-0510", .grouped = false});
//   r.rows: heading, its "I" lines, its "R" lines, ... one blank row, the total row

constexpr int kBatchRegisterColumns = 20;
// The grid's columns the drill-down and the total read.
constexpr int kBatchMarkColumn = 0, kBatchDivisionColumn = 1, kBatchVoucherColumn = 5, kBatchDetailsColumn = 8,
              kBatchAmountColumn = 14;

inline const QString kBatchRecordOpenMessage = QStringLiteral("Sale bill already open...!");
inline const QString kNoFinishedProductMessage = QStringLiteral("Party code does not exists.");

struct BatchRegisterRequest {
    QString batchNo;      // empty: every batch
    bool grouped = false; // "Grouping Material": one line per material and lot
};

enum class BatchRowKind { Heading, Issue, Return, Blank, Total };

// The batch manufacturing record behind an ungrouped line, by its full key (number 0: none).
struct BatchRecordLink {
    QString division, billType;
    int year = 0;
    int number = 0;
};

struct BatchRegisterRow {
    BatchRowKind kind = BatchRowKind::Blank;
    QStringList cells; // kBatchRegisterColumns texts
    BatchRecordLink link;
};

struct BatchRegister {
    QList<BatchRegisterRow> rows;
    double total = 0; // issue amounts less return amounts, each as shown (two decimals)
    bool grouped = false;
};

// Builds the register; `tick` runs at every heading and line (the progress box). Throws DbError.
BatchRegister BuildBatchRegister(Db& db, const BatchRegisterRequest& request, const std::function<void()>& tick = {});

// The record an Enter on a row opens: only an issue line ("I") with a voucher number, i.e. an
// ungrouped issue line; nothing for headings, return lines, grouped lines, the blank and total rows.
std::optional<BatchRecordLink> batchRecordOf(const BatchRegisterRow& row);

// The finished products of the lookup list (mode FG, active or not): rows "itmcd", "itmnm" by code
// or by name.
QList<QVariantMap> finishedProducts(Db& db, bool byName);

// FillBatchNumbers: the product of that code with its batch numbers from the batch manufacturing
// record headers of every division, bill type and year, in batch number order; nothing when the code
// names no finished product with such a record.
struct ProductBatches {
    QString code, name;
    QStringList batches;
};
std::optional<ProductBatches> FillBatchNumbers(Db& db, const QString& productCode);

} // namespace tarex
