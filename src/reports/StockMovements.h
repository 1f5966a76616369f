#pragma once
#include "catalog/MovementJournal.h"
#include "catalog/StockMovementKinds.h"
#include "platform/Db.h"
#include "platform/ReadAside.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarex {

class QueryRows;

// The stock movements of the plant's lots: every document that moves a lot's closing stock (ClStc)
// is one kind in the table below, and the movement functions the reports read are built from that
// table as parameterised SQL that both back ends run. A document that starts moving stock adds its
// row to the table (movementKinds() in frame/StockMovementKinds.cpp) and nothing else: the ledger, the bin card,
// the stock statements and the lot recalculation then count it.
//
// The contract every kind keeps: the sum of the signed quantities (NetQty) of a lot's movements over
// all kinds is the lot's closing stock, as the lot store leaves it after the documents' own postings.
//
// A year continues the year before it. A year close copies the lots (their opening OPStc unchanged)
// and every document into the new year's catalog, so a lot's opening on a day of the year `yearCode`
// is its OPStc, every movement booked under an earlier year code (whatever its date), and the year's
// own movements before that day. The year's closing is then the lot's closing stock in the catalog
// of its last year, and the closing of one year is the opening of the next, lot by lot.
//
//   MovementSql q = CL_PlntPLdj_New(from, to, 2425, {.itemCode = "RM0001"});
//   auto lines = selectMovements(db, q, "ORDER BY VrDate, ORD, BatchNo, VrNo");
//   double opening = sumMovements(db, OP_PlntPLdj_New(from, 2425, {.itemCode = "RM0001"}));

// The columns every movement row has, in order: GNM, TrnType, ORD, DepCD, DivCD, AcYr, VrNo, VrDate,
// ItmCD, MfgCD, PartyCD, Batch, Mfg, Exp, SRNNo, SRNDt, ARNo, ARDt, MfgNM, PartyNM, Qty, CRQty, SQty, NetQty, accode,
// FullName, FItmCD, ItmNm, BatchNo, BatchSize, Assay, LodWat, BillType (the series of the document
// behind the row, with DepCD, DivCD, AcYr and VrNo its full key).
QStringList movementColumns();

// Which movements: one material and one site narrow every branch of the query (empty: all).
struct MovementFilter {
    QString itemCode;
    QString site;
    QString division; // the materials of that division (MstItem.DivCD)
};

// A movement function: a SELECT over every kind's rows with its parameters, to be used as a
// subquery ("SELECT ... FROM (" + sql + ") X ...").
struct MovementSql {
    QString sql;
    QVariantList params;
};

// The movements before `from` of the year `yearCode`, every movement of the years before it, and the
// lots' opening stock whatever its date: Qty is the signed quantity (the sum over a lot is its
// opening stock on `from`).
MovementSql OP_PlntPLdj_New(const QDate& from, int yearCode, const MovementFilter& filter = {});
// The same rows with only the columns GNM to VrDate, the lot's columns and Qty, signed: for the
// opening's sums, without the look-ups of the other columns (every row of a kind is one of its lines,
// whatever those find).
MovementSql OP_PlntPLdj_Sums(const QDate& from, int yearCode, const MovementFilter& filter = {});
// The movements of the year dated `from` to `to`, the opening stock left out: Qty as the document
// holds it (positive), NetQty signed; for a receipt Qty x CRQty - SQty went into stock.
MovementSql CL_PlntPLdj_New(const QDate& from, const QDate& to, int yearCode, const MovementFilter& filter = {});
// The older names of the two, kept for their callers: the same movements.
MovementSql OP_PlntPLdj(const QDate& from, int yearCode, const MovementFilter& filter = {});
MovementSql CL_PlntPLdj(const QDate& from, const QDate& to, int yearCode, const MovementFilter& filter = {});
// Every movement of the material, of every year and site (a site narrows it), with only the columns
// GNM to VrDate, the lot's columns and Qty, signed, so that the sum of Qty per lot key is the lot's
// closing stock.
MovementSql PlntStk_UpDt(const QString& itemCode, const QString& site = {});
// The depot's batch stock (Stock) as movements: for each Stock row of the material its opening
// (OPStc), then the signed quantities of the depot's line tables on the same site, material, batch,
// expiry month and MRP. In: purchases, stock inwards and saleable sales returns (Rea "SL", or none);
// out: sales, purchase returns and stock transfers; batch changes and stock adjustments carry their
// own sign. Returns breakage and expired goods ("BR", "EX") go to breakage, not to the closing stock.
// Columns: GNM (the kind: "OP", "PUR", "PRT", "INW", "TRA", "BCH", "ADJ", "SAL", "SRT"), DepCD, ItmCD,
// Batch, Exp, MRP, Qty; the sum of Qty per row key is the row's closing stock. A site narrows it.
MovementSql Stk_UpDt(const QString& itemCode, const QString& site = {});

// The stock statement's columns of quantities, in order: OPqty, GRqty, UTqty, Inqty, RNqty, TOqty,
// Outqty, IUqty, RTqty, SAqty, CLqty. Each is positive in the direction it names (an issue of 5 is
// Outqty 5), and OPqty + the ins - the outs = CLqty for every lot, the memos left out. The memos
// move no closing stock: UTqty (goods received whose lot quality control has not released), TOqty
// (goods transfer notes sending an untested lot out) and the part of GRqty received into quarantine
// (GRqty is everything the period's goods receipt notes received; only a line booked straight into
// stock, a pre-GST own material's, moves the closing stock by it, the others' lots come in with
// their release under Inqty).
QStringList statementQtyColumns();
// One row per lot of the division's materials with a movement up to `to` in the year: HSNCode,
// DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, the quantity
// columns above (the opening on `from`, the period's movements by kind, the closing on `to`). The
// lot's party is its own (plntstock.PartyCD).
// A site narrows it (empty: every site).
MovementSql CL_PLStk_New(const QDate& from, const QDate& to, const QString& division, int yearCode,
                         const QString& site = {});
// The same rows read over the financial year `yearFrom` to `yearTo` as well, in one pass: every lot
// of the division with a row up to `to` or in that year, with two more columns: PeriodRows (0: the
// lot has no row in CL_PLStk_New over the dates, and its quantity columns are all 0) and YearMoved,
// the sum over the year, in thousandths, of its opening on `yearFrom` and its movements of the older
// statement's in, out and under-test columns (0: the lot did not move in the year, as the older
// statement counts it).
MovementSql CL_PLStk_NewOverYear(const QDate& from, const QDate& to, const QDate& yearFrom, const QDate& yearTo,
                                 const QString& division, int yearCode, const QString& site = {});
// The number of the statement's columns of quantities.
inline constexpr int kStatementQtyColumnCount = 11;
// A lot's key as CL_PLStk_New gives it, read where the reader stands (valid while `each` runs): the
// values as the driver gives them, read only as they are asked for.
class StatementLotRow {
public:
    // HSNCode, DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt as the query gives them.
    enum Key { Hsn, Site, Item, Maker, Batch, Exp, Mfg, SrnNo, SrnDate, ArNo, ArDate, KeyColumns };
    explicit StatementLotRow(const QueryRows& rows) : m_rows(rows) {}
    QVariant value(Key k) const;
    QString rawText(Key k) const; // as stored; "" for none
    QString text(Key k) const { return rawText(k).trimmed(); }
    QDate date(Key k) const; // null for none
    // The columns joined to the key (StatementLots::Joined), in their order from 0.
    QVariant joined(int column) const;
    QString joinedText(int column) const; // as stored; "" for none

private:
    const QueryRows& m_rows;
};

// A code that no material or division has (a code is a few letters or digits): a Show's statements
// run for it read nothing, so that a server plans them before the Show.
inline QString codeNoneHas() { return QString(QChar(0x1f)); }

// The same lots read at once, in two steps. Their sums are read in shares on connections of their
// own from the moment this is made, while the caller reads what else it needs on its own. keys() hands every lot
// of the division to `each` with its LotID, in the order `orderBy` (columns of the lot key K, e.g.
// "K.ItmCD, K.SRNDt, K.Batch"; empty: any order), leaving out those already known not to have moved:
// on a server the keys come while the sums are still being summed. sumsOf() then gives a lot's sums
// (the columns of statementQtyColumns() in thousandths of the unit; over a year, PeriodRows and
// YearMoved as well), null when it did not move. With `year`, over that financial year as well. With
// `groups` (lists of those columns, the opening's and the closing's each on its own), a lot's sums are
// those of each group's columns summed as one (the kinds countsInGroup counts), in the groups' order:
// a form that shows fewer columns has the database sum no more than it shows.
class StatementLots {
public:
    StatementLots(Db& db, const QDate& from, const QDate& to, const QString& division, int yearCode, const QString& site,
                  const std::optional<std::pair<QDate, QDate>>& year, QList<QStringList> groups = {});
    ~StatementLots();
    StatementLots(const StatementLots&) = delete;
    StatementLots& operator=(const StatementLots&) = delete;

    struct Sums {
        qint64 qty[kStatementQtyColumnCount] = {};
        qint64 periodRows = 0, yearMoved = 0;
        bool moved = false;
    };
    // More columns for keys() to read beside each key ("S.X, P.Y"), from the tables `joins` joins to
    // the key K ("LEFT JOIN ... S ON S.ItmCD = K.ItmCD ..."). Where a join gives a lot more than one
    // row, the lot is handed over once, with the first.
    struct Joined {
        QString columns, joins;
    };
    // Read on `on` when given (a reader beside the connection, on its own thread: every key is then
    // handed over, and sumsOf() tells which moved), else on the connection. sumsOf() only on the
    // thread that made this.
    void keys(const QString& orderBy, const std::function<void(qint64 lotId, const StatementLotRow&)>& each,
              const Joined& with = {}, Db* on = nullptr);
    const Sums* sumsOf(qint64 lotId);
    // Runs on `side` (a reader beside the connection) the statements a reader runs for a division's
    // sums and its keys (in `orderBy`), for a division no material has: a server session opened for
    // a screen so plans and keeps them before the screen's first Show.
    static void readForNoLot(Db& side, const QDate& from, const QDate& to, int yearCode, const QString& site, const QString& orderBy);
    // Every sum read, in no order, once they are all in: a LotID may come more than once, its sums
    // then to be added up (what sumsOf() gives). Only on the thread that made this.
    void eachSums(const std::function<void(qint64 lotId, const Sums&)>& each);
    // Room for the lots keys() hands over, up to kMostRoom: as many as the division has at the site
    // (on a server, as many as the catalog had when the server last counted them).
    size_t lotRoom() const { return m_lotRoom; }

    // A share of the division's lots, read on a connection of its own: on the embedded database
    // those whose LotID leaves `index` when divided by `count`; on a server those whose LotID is from
    // `firstLot` to `lastLot`.
    struct Share {
        int index = 0, count = 1;
        qint64 firstLot = 0, lastLot = -1; // a range when firstLot <= lastLot
        bool ranged() const { return firstLot <= lastLot; }
    };
    // In how many shares the embedded database reads the journal's rows (kLargeScanShares where the
    // catalog has splitFromLots lots or more), and a server sums them (each on a reader it keeps
    // beside the connection) where the catalog has splitFromLots lots or more.
    static constexpr int kScanShares = 2, kLargeScanShares = 3, kServerShares = 4;
    static inline qint64 splitFromLots = 100000; // the tests lower it to see both ways
    // Whether the catalog holds so many lots that a report reads what it can beside the sums on
    // connections of its own, on the embedded database too.
    bool large() const { return m_large; }
    // The most sums room is made for at once, per share (more are added as they come): a large
    // plant's division in four shares on a server.
    static constexpr qint64 kMostRoom = 500000;

    // A share's sums, appended as they are read and put in LotID order once every one is in (a
    // LotID met twice then holds the two sums added).
    class SumsList {
    public:
        void reserve(size_t n) { m_items.reserve(n); }
        Sums& add(qint64 lotId);
        void settle();
        Sums* find(qint64 lotId); // after settle()
        const std::vector<std::pair<qint64, Sums>>& items() const { return m_items; }

    private:
        std::vector<std::pair<qint64, Sums>> m_items;
        bool m_ordered = true;
    };

private:
    void waitForSums();

    struct Part {
        Share share;
        SumsList lots;
        std::unique_ptr<ReadAside> sums;
    };
    Db& m_db;
    QString m_division, m_site;
    std::deque<Part> m_parts; // a share each, in the order of their index
    bool m_summed = false, m_settled = false;
    size_t m_lotRoom = 0;
    bool m_large = false;
};
// A condition that holds for a material (`itemColumn`, e.g. "I.ItmCD") with a row in CL_PLStk_New
// over the same dates, year and site: a lot with a movement up to `to` in the year (a transfer
// without testing alone is none), or with an opening that is not nothing. A lot the years before
// emptied, and that does not move in the year, is none. Its parameters follow the query's own before it.
MovementSql CL_PLStk_Moved(const QString& itemColumn, const QDate& from, const QDate& to, int yearCode,
                           const QString& site = {});
// The older statement's function: one row per lot (and its party, plntstock.PartyCD) of the
// division's materials, from the same rows as CL_PLStk_New: DepCD, ItmCD, MfgCD, PartyCD, PartyNM,
// Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, SRate (the lot's landed rate) and the five quantities
// of olderStatementQtyColumns() with their amounts at SRate (OPAmt, InAmt, OutAmt, UTAmt, CLAmt).
// The new statement's columns fold into them by the direction of their kinds: every column whose
// kinds bring stock in into Inqty, every one that takes it out into Outqty, goods received and under
// test into UTqty, goods received into quarantine left out (countsInGroup): UTqty is goods booked
// straight into stock (a pre-GST own material's line) and goods under test. Goods booked straight
// into stock are thus stock in that Inqty leaves out: what holds for every lot is OPqty + Inqty + B
// - Outqty = CLqty, B the part of UTqty booked into stock; OPqty + Inqty - Outqty = CLqty only for
// a lot without such a receipt.
MovementSql CL_PLStk(const QDate& from, const QDate& to, const QString& division, int yearCode,
                     const QString& site = {});
// The joins that give a lot its own row of plntstock S (its party and rate) and that row's party P
// of mstthirdparty, on the lot's full key as `lot` (the alias of a row with the key's columns) holds
// it: an empty key column stands as the empty text or 0, an empty date as a day no document has, so
// that every term is a plain equality the server can hash or look up in the lot index.
QString lotStockJoins(const QString& lot);
// OPqty, Inqty, Outqty, UTqty, CLqty; and their amounts OPAmt, InAmt, OutAmt, UTAmt, CLAmt.
QStringList olderStatementQtyColumns();
QStringList olderStatementAmtColumns();
// The columns of statementQtyColumns() each of those five sums, in their order (none: always 0).
QList<QStringList> olderStatementSources();
// Whether the sum of the statement's columns `group` counts the kind's movements within a period: a
// kind counts in its column. A group of several columns (the older statement's, which folds the
// columns by how their kinds move the stock) leaves out a memo whose column also holds kinds that
// move stock: goods received into quarantine stand under goods received, but the older statement's
// under test counts of goods received only what was booked straight into stock.
bool countsInGroup(const MovementKind& k, const QStringList& group);

// One row per lot of the division's materials at a site (empty: every site) with its present closing
// stock: DepCD, ItmCD, MfgCD, PartyCD, Batch, Mfg, Exp, SRNNo, SRNDt, ARNo, ARDt, ClStc.
MovementSql Cur_PLStk(const QString& division, const QString& site = {});

// "SELECT * FROM (<function>) X <tail>", the tail's own parameters after the function's.
QList<QVariantMap> selectMovements(Db& db, const MovementSql& function, const QString& tail = {},
                                   const QVariantList& tailParams = {});
// The statement selectMovements runs, for reading its rows by position (QueryRows).
MovementSql movementsSelect(const MovementSql& function, const QString& tail = {}, const QVariantList& tailParams = {});
// The sum of Qty over the function's rows (0 when none), to three decimals.
double sumMovements(Db& db, const MovementSql& function, const QString& where = {}, const QVariantList& whereParams = {});
// The sums of Qty per group of the columns named (the lot's columns, for instance), groups whose sum
// is 0 to three decimals left out, ordered by those columns; each row holds the columns and Qty.
QList<QVariantMap> sumMovementsBy(Db& db, const MovementSql& function, const QStringList& groupColumns,
                                  const QString& where = {}, const QVariantList& whereParams = {});

// The statement sumMovementsBy runs, for reading its rows by position (QueryRows).
MovementSql movementSumsSelect(const MovementSql& function, const QStringList& groupColumns, const QString& where = {},
                               const QVariantList& whereParams = {});

} // namespace tarex
