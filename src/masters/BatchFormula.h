#pragma once
#include "platform/Db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace tarex {

// One line of a batch manufacturing formula: how much of a material enters a stage for the
// formula's batch size.
struct FormulaLine {
    int sr = 0;      // the line number; unique within the formula
    QString stage;   // at most kStageLength characters
    QString itmCd;
    QString itmNm;   // shown only; read from MstItem
    QString pack;    // shown only; the material's OPack
    double rqty = 0; // for the formula's batch size
};

// The version of a formula that was not stored when it was loaded.
inline constexpr int kFormulaNotStored = -1;

// The formula of one finished good: every bmrrec row with its fitmcd.
struct Formula {
    QString fitmCd;
    QString batchSize; // as typed; readers take its leading number
    QList<FormulaLine> lines;
    // The stored formula's version as load() read it (kept on each of its lines); a save replaces
    // only that version, or only no formula at all when it is kFormulaNotStored.
    int version = kFormulaNotStored;
};

// The store of batch manufacturing formulas (bmrrec) and the master reads of the formula screen.
namespace BatchFormula {

constexpr int kStageLength = 50;
constexpr int kBatchSizeLength = 20;

// The finished goods (mode "FG") of a division, by name: itmcd, itmnm.
QList<QVariantMap> finishedGoods(Db& db, const QString& divCd);
// Every stage named in any formula, once each, in order.
QStringList stages(Db& db);
// The materials of a division that are not finished goods, by code or by name: itmcd, itmnm, opack.
QList<QVariantMap> materials(Db& db, const QString& divCd, bool byName);
// A material by code, whatever its division or mode: itmcd, itmnm, opack; empty when there is none.
QVariantMap material(Db& db, const QString& code);

// The stored formula of a finished good, lines in line-number order. Lines whose material is no
// longer in MstItem are left out. nullopt when no line is shown.
std::optional<Formula> load(Db& db, const QString& fitmCd);

// The number of a line added to a formula whose lines carry these numbers: one above the highest,
// so a number freed by a deleted line is never handed out twice.
int nextLineNumber(const QList<int>& numbers);
// The index of the line with this stage and material code (codes compared trimmed), skipping the
// line at `except`; -1 when there is none.
int findLine(const QList<FormulaLine>& lines, const QString& stage, const QString& itmCd, int except = -1);

// Replaces the stored formula of formula.fitmCd by these lines, as one unit of work: either every
// old line is gone and every new one stored, or nothing changed. The formula keeps its creator and
// creation stamp (a new formula takes the user and the server's time); every line is stamped as
// modified by the user now. Throws DbError (nothing changed) on a finished good left empty, a
// formula without lines, a batch size that is blank or has no positive leading number, a batch
// size or stage that checkText refuses (a NUL, too long: the field and its limit named), a line
// number used twice, a quantity that is not a number, infinite or negative, a formula
// another workstation saved since this one was loaded ("Formula <code> was changed on another
// workstation since you opened it; open it again."), or a failing statement.
void replace(Db& db, const Formula& formula, const QString& user);

} // namespace BatchFormula

} // namespace tarex
