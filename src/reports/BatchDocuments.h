#pragma once
#include "frame/PassEntry.h" // ModifyGrant
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace tarex {

// The documents of one batch of a material (the view PrdBatchChk) and the correction of the A.R.
// number and date they carry.

// One row of PrdBatchChk.
struct BatchDocument {
    QString type;   // HD: "INWARD No. 3", "STK Lot P01", ...; its first three letters are the kind
    int order = 0;  // ORD
    QString site;   // DepCD
    int number = 0, line = 0; // the document's number and line
    QString itemCode, batch, mfg, exp;
    double rate = 0;
    int srnNo = 0;  // 0 when none is stored
    QDate srnDate;
    QString arNo;
    QDate arDate;
    int smpNo = 0;  // 0 when none is stored
    QDate smpDate;

    QString kind() const { return type.left(3).toUpper(); }
};

// One entry of the batch list: a distinct batch, expiry month and manufacturing month among the
// material's lots of every site, with any stock.
struct BatchChoice {
    QString batch, exp, mfg;
};
// Ordered by batch, then expiry, then manufacturing month.
QList<BatchChoice> materialBatches(Db& db, const QString& itemCode);

// The rows of PrdBatchChk for the material and batch, in ORD order, then document number and line.
// Code and batch are trimmed; the months are matched as given, trimmed.
QList<BatchDocument> ListBatchDocuments(Db& db, const QString& itemCode, const QString& batch, const QString& exp,
                                        const QString& mfg);

// The PassEntry family of the correction: it rewrites stored, locked quality records.
inline const QString kARCorrectionTag = QStringLiteral("PLNTARC");

// The tables a correction of a row of that kind rewrites ("": none), and whether their rows are
// matched on the sample number and date too.
struct ARCorrectionKind {
    QString kind;
    QStringList tables;
    bool sample = false;
};
const QList<ARCorrectionKind>& arCorrectionKinds();
// The kind's entry; one with no tables for "RTT" and any unknown kind.
ARCorrectionKind arCorrectionKind(const QString& kind);

// The correction was refused; nothing was changed. The message says why.
class ARCorrectionRefused : public DbError {
public:
    using DbError::DbError;
};

struct ARCorrectionResult {
    QList<std::pair<QString, int>> rows; // rows rewritten per table (tables with no match left out)
    int lotsChanged = 0;                 // lots whose closing stock the recalculation changed
    int unmatched = 0;                   // lot keys documents still name that no lot holds
    QString message;                     // what the screen shows
    bool changedAnything() const { return !rows.isEmpty(); }
};

// SaveARCorrection: corrects the A.R. number and date of the lot the row names on every carrier of
// that number together (the lot row, the receipt lines, the requests of both flows, the report with
// its observations, the re-test notes, every issue, return and adjustment line, and the first-report
// links of re-tested lots), matching the row's material, batch, months, receipt note number and date
// and old A.R. number and date (an empty value matches a stored empty one), then recalculates the
// material's lots at every site once (recalcLotsAfterCorrection). The row's kind only says that the
// row is a carrier ("RTT" and unknown kinds change nothing). One transaction, and "Update
// succesfully" only when all of it was written. Refused (ARCorrectionRefused, nothing written)
// without `grant` (PassEntry's leave for kARCorrectionTag given to `user`), without a material, for
// an empty or too long A.R. number, an invalid date, a lot under test (a placeholder number), a
// number another report holds, a rewrite that would give two lots one key, a carrier left holding the
// old number (named), documents left naming a lot no site holds, or a lot the recalculation refuses.
// When no row matches nothing is written and the message says so.
ARCorrectionResult SaveARCorrection(Db& db, const ModifyGrant& grant, const QString& user, const QString& itemCode,
                                    const BatchDocument& row, const QString& newArNo, const QDate& newArDate);

} // namespace tarex
