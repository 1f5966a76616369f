#pragma once
#include "frame/ListHelpers.h" // kNoneCode
#include "frame/PassEntry.h"   // ModifyGrant
#include "catalog/VoucherStore.h"
#include "catalog/LotStore.h"  // LotKey, LotStore, StockLot
#include "platform/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarex {

// Batch manufacturing records (transaction type 20): raw or packing material issued from released
// stock lots to one production batch of a finished product.
//
// A record is one SaleMPlnt header and one SaleDPlnt row per line; every line lowers the closing
// stock of its lot through the lot store by what it took (its quantity less what production handed
// back), so a lot never falls below zero and two lines or two workstations cannot together take more
// than it holds. Numbers run per division, bill type and year code.
//
//   BmrStore store = BmrStore::forSession();                  // or BmrStore(db, site, yearCode, user)
//   auto req = store.requirement("FG0001", {"GRANULATION"}, "RM", 250);   // the batch's needs
//   auto lots = store.offerLots("RM0001", "RM", serverDay);  // released lots, first expiring first
//   Bmr bmr; ... lines from the picked lots ...
//   store.save(bmr);                                          // throws DbError; sets bmr.number
//   auto again = store.load("PH", "RM", bmr.number);          // Modify ... store.save(*again, grant)

inline constexpr int kBmrTrnType = 20;
// The PassEntry family of the batch record screen.
inline const QString kBmrModifyTag = QStringLiteral("PLNTSL");

// One line: the lot it drew on (site is the store's), what it took, and what came back.
struct BmrLine {
    QString stage;
    QString itemName, pack; // shown only
    LotKey lot;             // material, manufacturer, batch, months, receipt note, A.R. number and date
    QString mfgName;        // shown only
    int partyCode = kNoneCode;
    QString partyName;      // shown only
    double rate = 0;        // the lot's landed rate
    double assay = 0, lodWat = 0, extra = 0;
    double qty = 0;         // issued
    double required = 0;    // what the batch needs of the material (shown on the slip; not stored)
    QString weighedBy;      // Remark
    double returnedQty = 0; // RtnQty
    int returnYear = 0;     // RtnAcYr
    QDate returnDate;       // RtnVrDt; 2001-01-01 for a line without return

    // What the line takes from its lot: issued less returned.
    double takes() const;
};

// What a modification is keyed on: the record as load() read it.
using BmrKey = VoucherKey;

struct Bmr {
    QString division;            // DivCD
    QString billType = QStringLiteral("RM");
    int number = 0;              // VRNo; 0 until saved
    QDate voucherDate;
    QString productCode;         // FItmCD
    QString productName;         // shown only
    QString batchNo;
    double batchSize = 0;
    QString mfgMonth, expMonth;  // FMfgDt, FExpDt: "MM/YYYY"
    QString heading, reqSlipNo, mstFNo, note;
    bool locked = false;         // altlock
    QString addedBy, addedAt, modifiedBy, modifiedAt;
    QList<BmrLine> lines;
    std::optional<BmrKey> loaded; // set by load() and by a save: the stored record a save rewrites
};

// One row of what the batch needs: a formula row of a selected stage scaled to the batch size.
struct RequirementRow {
    int sr = 0;
    QString stage, itemCode, itemName;
    double masterQty = 0;         // rqty: for the formula's batch size
    double formulaBatchSize = 0;  // the formula row's batch size
    double required = 0, issued = 0, balance = 0;
};

// What the lines of one stage and material issued together (the per-item totals).
struct BmrItemTotal {
    QString stage, itemCode;
    double total = 0;
    bool operator==(const BmrItemTotal&) const = default;
};

// The rules of the requirement and the quantities (pure).
namespace BmrRules {
// required = master quantity x batch size / formula batch size, balance = required - issued. A batch
// size not above 0 is "no requirement yet": every row requires 0. Throws DbError when the formula's
// batch size is not above 0 (the required quantity would be undefined).
void scale(QList<RequirementRow>& rows, double batchSize);
// Counts `qty` of the material as issued on every row of the material.
void addIssued(QList<RequirementRow>& rows, const QString& itemCode, double qty);
// What a lot with `lotStock` proposes for the material: the smaller of the balance and the lot's
// stock, from the last row of the material; 0 when no row holds it or the requirement is met.
// `required` (when given) receives that row's required quantity.
double proposedQty(const QList<RequirementRow>& rows, const QString& itemCode, double lotStock,
                   double* required = nullptr);
// What a new line may still take from the lot: its closing stock as read, plus what the stored
// record's lines took from it (a modification gives that back first), less what the lines already
// listed take from it.
double issuable(const LotKey& lot, double closing, const QList<BmrLine>& listed, const QList<BmrLine>& stored = {});
// The materials issued on more than one line of one stage, with their total, in the order the
// stage and material first appear.
QList<BmrItemTotal> itemTotals(const QList<BmrLine>& lines);
// The year code of a return's date: January to March belong to the financial year begun the April
// before (15/02/2015 gives 1415, 15/05/2015 gives 1516).
int returnYearCode(const QDate& date);
} // namespace BmrRules

// A finished product with a formula, as the product list shows it.
struct BmrProduct {
    QString code, name;
    QString batchSize; // the formula's, as typed
    QString mstFNo;
    QStringList stages; // in stage order
};

class BmrStore : public VoucherStore {
public:
    BmrStore(Db& db, const QString& site, int yearCode, const QString& user);
    static BmrStore forSession();

    LotStore lotStore() { return LotStore(m_db, m_site); }

    // lastNumber(division, billType): "Last No RM" / "PM".
    // The number below (`before`) or above the given one in the series; 0 when there is none.
    // Number 0 asks for the highest (before) or lowest (after).
    int neighbour(const QString& division, const QString& billType, int number, bool before);

    // Finished products (mode "FG") with formula rows, by code or by name; `namePrefix` narrows.
    QList<BmrProduct> products(const QString& namePrefix, bool byName);
    // The product of that code as its formula gives it (whatever its mode); nothing when it has no
    // formula rows.
    std::optional<BmrProduct> product(const QString& code);
    // Every stage named in any formula, once each, in stage order (the line entry's stage box).
    QStringList stages();
    // The materials a line may take: formula rows of the given stages whose material is among `codes`,
    // of the bill type's mode and active, one per stage, code, name and pack; `namePrefix` narrows by
    // the name's beginning. Rows carry "stage", "itmcd", "itmnm", "opack".
    QList<QVariantMap> stageMaterials(const QString& billType, const QStringList& stages, const QStringList& codes,
                                      const QString& namePrefix, bool byName);
    // The material of that code on a formula row of that stage, of the bill type's mode and active;
    // nothing when there is none. The row as stageMaterials() gives it.
    std::optional<QVariantMap> stageMaterial(const QString& code, const QString& stage, const QString& billType);

    // The requirement of the selected stages for a batch of `batchSize`: the formula rows whose material
    // is of the bill type's mode, by stage in the given order then formula serial. Throws DbError when
    // a formula row's batch size, or the batch size, is not above 0.
    QList<RequirementRow> requirement(const QString& productCode, const QStringList& stages,
                                      const QString& billType, double batchSize);
    // The released lots a line of that bill type may take, with closing stock, never a rejected one:
    // raw material ("RM") unexpired on `today`'s month, the first expiring first; packing material
    // whatever its expiry, by batch.
    QList<StockLot> offerLots(const QString& itemCode, const QString& billType, const QDate& today);
    // The manufacturing and expiry months of earlier records of that product and batch number, any
    // division, bill type and year; nothing when none.
    std::optional<std::pair<QString, QString>> batchMonths(const QString& productCode, const QString& batchNo);

    // The record of this site and year, or nothing. Every stored line is read, also those whose stage
    // or material left the product's formula, lines in formula order then line serial.
    std::optional<Bmr> load(const QString& division, const QString& billType, int number);
    // The lines the stored record holds (empty for a new record): what a modification gives back.
    QList<BmrLine> storedLines(const Bmr& bmr);

    // Saves in one transaction; returns the number, or 0 when the record has no line (nothing written).
    // - new (not loaded): numbered inside the transaction; each line lowers its lot.
    // - loaded: refused without `grant` (PassEntry's leave for "PLNTSL"), when the record is locked,
    //   is no longer stored, or the division or bill type differ from what was loaded; the header's
    //   batch fields are rewritten (voucher date and product stay as first saved), every stored line
    //   gives back what it took, the lines are replaced and each lowers its lot again.
    // Refusals: the voucher date outside the financial year, no product, a batch size not above 0, a
    // line without material or with a quantity not above 0 or returns above its issue, a line whose lot
    // no longer exists or lacks the stock (naming the line). Throws DbError; nothing written then. On
    // success the number, stamps and loaded key are left in `bmr`.
    int save(Bmr& bmr, const ModifyGrant& grant = {});

private:
    void insertLines(const Bmr& bmr);
    int rewrite(Bmr& bmr); // returns the record's new version
    QList<BmrLine> readLines(const QString& division, const QString& billType, int number, const QString& product);
};

} // namespace tarex
