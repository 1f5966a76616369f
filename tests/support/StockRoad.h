#pragma once
#include "catalog/LotStore.h"
#include "qc_analysis/AnalyticalReport.h"
#include "platform/Db.h"
#include "TestSupport.h"
#include "catalog/Session.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace tarex {
class TarexMDI;
}

namespace tarex::test {

// A scripted road through every document that moves stock, written through the stores (never the
// screens) at site P01, year code 2425, division PH, raw material: what a test of the stock figures
// runs before it compares them. Document issues add their own steps here and to run().
//
//   StockRoad road(db);   // the QC masters, the product FG0001 and its formula
//   road.run();           // the standard road below; or the single steps in any order
struct StockRoad {
    static inline const QString kSite = QStringLiteral("P01");
    static constexpr int kYear = 2425;
    static inline const QString kDivision = QStringLiteral("PH");

    explicit StockRoad(Db& db);
    // The road continued in a catalog that holds its masters already (one a year close made), its
    // documents written under the year code `yearCode`.
    StockRoad(Db& db, int yearCode);
    // The year code the road's documents are written under.
    int year = kYear;

    // Opening stock of a lot of RM0001 (or of the material given; maker 5, months 01/2025 and
    // 12/2028) through the opening stock store; its receipt date is the A.R. date.
    void opening(const QString& batch, double qty, const QString& arNo, const QDate& arDate,
                 const QString& itemCode = QStringLiteral("RM0001"));
    // A goods receipt note of RM0001 with one line of 50 per batch, and its test requests.
    int receive(const QStringList& batches, const QDate& day);
    // The sample of the batch's test request.
    void sample(const QString& batch, double qty, const QDate& day);
    // An approver's report deciding the batch's request (approved or rejected) with the conversion
    // ratio, which releases its lot; returns the A.R. number.
    QString release(const QString& batch, const QString& status, double convRatio, const QDate& arDate);
    // The analyst's new report of the batch's sampled request with that status (no release), as
    // release() completes it.
    ArSave report(const QString& batch, const QString& status, double convRatio, const QDate& arDate);
    // One line of a batch record: the lot, what it took and what production handed back.
    struct Issue {
        LotKey lot;
        double qty = 0, returned = 0;
        QDate returnDate;
    };
    // A batch manufacturing record of FG0001 with those lines; returns its number.
    int issue(const QDate& day, const QList<Issue>& lines);
    // An other issue note (to the internal department D0001) or an other return note (from it) with
    // one line of that lot; returns its number.
    int otherIssue(const QDate& day, const LotKey& lot, double qty);
    int otherReturn(const QDate& day, const LotKey& lot, double qty);
    // A stock destroy and adjustment voucher writing the lot off; returns what it took.
    double writeOff(const QDate& day, const LotKey& lot);
    // A re-test note putting `qty` of the lot back to quality control, and the test request of its new
    // lot; returns the note's number. The new lot then takes sample() and release() of its batch.
    int retest(const QDate& day, const LotKey& lot, double qty);
    // This site's lot of RM0001 with that batch (the first, by receipt).
    LotKey lot(const QString& batch);

    // The standard road, whose figures the tests compute by hand:
    //   15/03/2024 opening OB1 40 (A.R. RM/230099)
    //   10/04/2024 receipt B1 50 and B2 50; 11/04/2024 samples of 0.5 each
    //   20/04/2024 B1 approved at ratio 2 (+99.5), B2 rejected at ratio 1 (+49.5)
    //   10/05/2024 batch record: OB1 10 (2 handed back on 20/05/2024), B1 30
    //   15/06/2024 batch record: B1 20
    //   10/07/2024 other issue: B1 5; 25/07/2024 other return: OB1 3
    //   20/08/2024 write-off of OB1 (35)
    //   10/09/2024 re-test of B1: 20 out; 12/09/2024 sample of 1; 20/09/2024 approved (+19 on the new lot)
    // leaving OB1 0, B1 24.5, B1 re-tested 19, B2 49.5.
    void run();

    // ---- Every other kind of document, after the standard road.
    // A goods receipt line of the batch (50, no test request) taken through the three-step flow:
    // request entry (ratio 2, sample 0.5), QC pass approved with that A.R. number, transfer (+99.5).
    // Returns the sample number. `beforeTransfer` runs between quality control's pass and the transfer.
    int threeStep(const QString& batch, const QString& arNo, const QDate& day, const std::function<void()>& beforeTransfer = {});
    // A goods receipt note entered before GST with one line of own material (A.R. number typed),
    // booked straight into the lot's closing stock; returns its number.
    int preGstOwnMaterial(const QString& batch, double qty, const QString& arNo, const QDate& day);
    // A note holding two lines of one lot of 50 each, as an older build let it be saved (the second
    // line written into the lot by hand), its first line requested, sampled 0.5 and approved at
    // ratio 1 (+49.5: what that line brings).
    void twoLinesOfOneLot(const QString& batch, const QDate& day);
    // A goods return note of the rejected lot B2 and a goods transfer note of the untested lot of
    // `untestedBatch` (received for it, with its test request): neither moves closing stock.
    void goodsReturnAndTransfer(const QString& untestedBatch, const QDate& day);

    // The steps of run(), and those of every other kind, each with its name.
    using Step = std::pair<QString, std::function<void()>>;
    QList<Step> standardSteps();
    QList<Step> everyKindSteps();
    // The standard road, then every other kind, `after` called with each step's name.
    void runEveryKind(const std::function<void(const QString&)>& after = {});

    // The stock's truth after a step: every lot whose closing stock is not its movements' sum, every
    // journal sum that is not the documents' (reports/LotStockRecalc.h stockTruthDifferences), and
    // every lot of the site whose closing in the statement of the year `yearCode` (CL_PLStk_New,
    // 1 April to 31 March) is not its closing stock: the catalog's last year, in a catalog a year
    // close made holding the years before it too. Empty when all agree.
    QStringList truth(int yearCode = kYear);
    // Each lot of the site in the statement of the year `yearCode` (1 April to 31 March) with one of
    // its quantity columns ("opqty", "clqty"), lots whose figure is 0 left out; keyed by lotText().
    QHash<QString, double> statement(int yearCode, const char* column);
    // A lot's key as one text.
    static QString lotText(const LotKey& lot);

    Db& db;
};

// A screen test's session on the firm's catalog (site P01, the road's year, user STORES, the firm's
// division as given) with the standard road run, then `more` (extra documents of the test).
Session& roadSession(const RegisteredFirm& firm, const QString& firmDivision,
                     const std::function<void(StockRoad&)>& more = {});

// The main window maximised on the session's catalog (roadSession's), for an administrator with
// every right.
TarexMDI* showRoadMainWindow();

// A scratch catalog of the back end with the schema built and the standard road run.
struct RoadCatalog {
    ScratchCatalog cat;
    StockRoad road;
    RoadCatalog(const QString& backend, const QString& prefix);
    Db& db() { return cat.db(); }
};

} // namespace tarex::test
