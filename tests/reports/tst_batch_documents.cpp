/*
 * Checks the listing of a batch's documents and the correction of its A.R. number, both on the
 * screen and through the functions beneath it. A test takes a row from the listing, hands it with
 * a new number and date to the correction, then reads the tables, the listing and the stock back.
 * Contents are compared before and after, so an unwanted change shows as well as a missing one.
 * The screen test works through the global session, which gets its catalog, site and user before
 * the form is made; the others work on seeded catalogs of their own.
 */
#include "StockRoad.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "reports/MaterialStatusCheck.h"
#include "catalog/LotStore.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "reports/BatchDocuments.h"
#include "reports/LotStockRecalc.h"
#include "reports/StockMovements.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kItem = QStringLiteral("RM0001");
// Has no lots until twin() copies rows to it, which listing() relies on when it expects an empty
// batch list.
const QString kTwin = QStringLiteral("RM0009");
const QString kUser = QStringLiteral("ADMIN");
// count() and twin() filter by ItmCD and arno, so a table added here needs both columns, and an
// entry in kNumberColumns if its rows are numbered. The order also pairs each twin count with its
// table in kinds().
const QStringList kTables{QStringLiteral("PurDPlnt"),  QStringLiteral("testreq"),   QStringLiteral("testreqgen"),
                          QStringLiteral("plntstock"), QStringLiteral("SaleDPlnt"), QStringLiteral("OthIDPlnt"),
                          QStringLiteral("OthRtDPlnt"), QStringLiteral("StockadjPlnt"), QStringLiteral("retestplnt")};
// The columns each table's rows are numbered by (besides the material), for a twin row of another material.
const QList<std::pair<QString, QString>> kNumberColumns{
    {QStringLiteral("PurDPlnt"), QStringLiteral("VRNo")},      {QStringLiteral("testreq"), QStringLiteral("smpno")},
    {QStringLiteral("testreqgen"), QStringLiteral("reqno smpno")},   {QStringLiteral("plntstock"), QString()},
    {QStringLiteral("SaleDPlnt"), QStringLiteral("VRNo")},     {QStringLiteral("OthIDPlnt"), QStringLiteral("VRNo")},
    {QStringLiteral("OthRtDPlnt"), QStringLiteral("VRNo")},    {QStringLiteral("StockadjPlnt"), QStringLiteral("VRNo")},
    {QStringLiteral("retestplnt"), QStringLiteral("VRNo")}};

// Adds to the seeded road the lookups and row copies the tests share. The tests that use it make
// their own, and everyCarrier() makes one per starting kind, so corrections do not carry over from
// one to the next.
struct Catalog : RoadCatalog {
    explicit Catalog(const QString& backend) : RoadCatalog(backend, QStringLiteral("bdc")) {}

    QList<BatchDocument> documents(const QString& batch)
    {
        // The listing is asked for by expiry and manufacture as well as by batch, so both are read
        // from the road's lot of that batch.
        const auto lot = road.lot(batch);
        return ListBatchDocuments(db(), kItem, batch, lot.exp, lot.mfg);
    }
    // The batch's first listed row of that kind carrying that A.R. number ("": any).
    BatchDocument row(const QString& batch, const QString& kind, const QString& arNo = {})
    {
        for (const BatchDocument& d : documents(batch))
            if (d.kind() == kind && (arNo.isEmpty() || d.arNo == arNo))
                return d;
        // When nothing matches, the answer is an empty document, which callers recognise by its
        // empty type.
        return {};
    }
    // Every row of the tables, the closing stock left out (the recalculation's to change).
    QStringList picture(const QStringList& tables = kTables)
    {
        static const QRegularExpression closing(QStringLiteral("\\|clstc=[^|]*"), QRegularExpression::CaseInsensitiveOption);
        QStringList rows = tableRows(db(), tables);
        for (QString& r : rows)
            r.remove(closing);
        return rows;
    }
    // A copy of the table's rows of the material with that A.R. number, under another material (each
    // copy numbered apart from the earlier ones).
    void twin(const QString& table, const QString& arNo)
    {
        // The counter rises on each call, so the first call adds 900 and the second 1800: a row
        // numbered 7 would be copied as 907, then as 1807. Copies stay apart as long as the source
        // numbers lie within 900 of each other.
        const int offset = 900 * ++twins;
        QStringList numbers;
        // testreqgen yields two columns, reqno and smpno. plntstock has an empty entry, which
        // SkipEmptyParts turns into an empty list, so its copy differs only by material.
        for (const auto& [t, c] : kNumberColumns)
            if (t == table)
                numbers = c.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QVariantMap m : db().rows(QStringLiteral("SELECT * FROM %1 WHERE ItmCD = ? AND arno = ?").arg(table), {kItem, arNo})) {
            QStringList cols, marks;
            QVariantList values;
            // Name, mark and value are appended in one pass, so the three lists stay in step
            // whatever order the map gives the columns.
            for (auto it = m.begin(); it != m.end(); ++it) {
                QVariant v = it.value();
                if (it.key().compare(QStringLiteral("ItmCD"), Qt::CaseInsensitive) == 0)
                    v = kTwin;
                else if (numbers.contains(it.key().toLower()))
                    v = v.toInt() + offset;
                cols << it.key();
                marks << QStringLiteral("?");
                values << v;
            }
            db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                      values);
        }
    }
    int count(const QString& table, const QString& item, const QString& arNo)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ItmCD = ? AND arno = ?").arg(table), {item, arNo}).toInt();
    }
    // Sums the movements that match this lot key; everyCarrier() sets the sum against the closing
    // stock held under the same key.
    double moved(const LotKey& k) { return sumMovements(db(), PlntStk_UpDt(kItem), lotWhere(), lotParams(k)); }
    // Calls of twin() so far. It must not go back within one catalog, or new copies could take
    // numbers already in use.
    int twins = 0;
};

// Fixes the user and the material, and by default brings an administrator's leave for the
// correction tag; the refusal cases pass other leaves in its place.
ARCorrectionResult correct(Db& db, const BatchDocument& row, const QString& arNo, const QDate& day,
                           const ModifyGrant& grant = adminLeave(kUser, kARCorrectionTag))
{
    return SaveARCorrection(db, grant, kUser, kItem, row, arNo, day);
}
} // namespace

// Qt Test runs a function once for each row its _data partner adds, so the scenarios repeat per
// backend with newly made fixtures. No test needs another to have run before it.
class TstBatchDocuments : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Msg::setScripted(true); }

    // The screen: a material without lots gets an empty batch list and "Select Batch First.."; a
    // batch lists its documents with two empty rows after them; Escape closes the correction frame
    // unchanged; an administrator's correction rewrites the rows and lists them again; a USER_LVL_1
    // meets the password prompt before anything is written.
    void screen_data() { addBackendRows(); }
    void screen()
    {
        QFETCH(QString, backend);
        RegisteredFirm firm(backend);
        Session& ses = session();
        ses.catalogDb = firm.openCatalog();
        // The form takes no arguments, so the site, the user and the seeded road have to be in
        // place in the session before it is built.
        ses.firm.siteCode = StockRoad::kSite;
        logInUser(kUser, QStringLiteral("ADMIN"));
        StockRoad(*ses.catalogDb).run();
        Db& db = *ses.catalogDb;
        // An active material without any lot: taking it succeeds and still leaves no batch to
        // choose.
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD, Mode, DAct) VALUES ('RM0077', 'NO LOTS', 'PH', 'RM', 0)"));

        // One raw material with DAct 1 and one active finished product, so each fails the quick
        // box's filter for a different reason.
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD, Mode, DAct) VALUES ('RM0078', 'OLD ONE', 'PH', 'RM', 1), "
                               "('FG0077', 'A TABLET', 'PH', 'FG', 0)"));

        PlntItemUpdate w;
        w.show();
        // The quick code box takes only an active raw or packing material; the code box any material.
        for (const char* code : {"RM0078", "FG0077"}) {
            w.TxtISR->setText(QString::fromLatin1(code));
            QVERIFY2(w.TxtICode->text().isEmpty(), code);
        }
        QVERIFY(w.takeMaterial(QStringLiteral("FG0077")));
        QCOMPARE(w.TxtIName->text(), QStringLiteral("A TABLET"));
        QVERIFY(w.takeMaterial(QStringLiteral("RM0077")));
        QCOMPARE(w.CmbBat->count(), 0);
        QCOMPARE(w.CmbBat->currentIndex(), -1);
        // Cleared so that the text read next can only come from batchWise().
        Msg::clearShown();
        QVERIFY(!w.batchWise());
        QCOMPARE(Msg::lastText(), QStringLiteral("Select Batch First.."));

        // The spaces are part of the check: the code must still find RM0001.
        QVERIFY(w.takeMaterial(QStringLiteral(" RM0001 ")));
        QCOMPARE(w.CmbBat->count(), 3);
        QVERIFY(w.CmbBat->itemText(0).startsWith(QStringLiteral("B1 ")));
        w.CmbBat->setCurrentIndex(2); // OB1
        QCOMPARE(w.CmbIBatch->currentText(), QStringLiteral("OB1"));
        QVERIFY(w.batchWise());
        // OB1 lists STK, OUT, OTP and STA, so four documents and two empty rows make six. Row 1 is
        // the OUT line; row 4 is the first empty one, which openCorrection() turns down.
        QCOMPARE(w.documents().size(), 4);
        QCOMPARE(w.PGrid->rowCount(), 6);
        QCOMPARE(w.PGrid->item(1, 1)->text().left(3), QStringLiteral("OUT"));
        QCOMPARE(w.PGrid->item(1, 9)->text(), QStringLiteral("RM/230099"));
        QVERIFY(!w.openCorrection(4));

        // Both the escaped and the rejected attempt are measured against this one picture, so it
        // has to be taken before the first correction is opened.
        const QStringList before = tableRows(db, kTables);
        QVERIFY(w.openCorrection(1));
        QVERIFY(w.FraItm->isVisible());
        QCOMPARE(w.MskARDt->text(), QStringLiteral("15/03/2024"));
        QTest::keyClick(w.TxtARNo, Qt::Key_Escape);
        QVERIFY(!w.FraItm->isVisible());
        QCOMPARE(tableRows(db, kTables), before);

        // A USER_LVL_1 is asked his password first; closing the prompt writes nothing.
        // Lowered in the registry (his session still says ADMIN): the correction's prompt reads it there.
        const Actor service(ServiceAccount::kUserName, true);
        // A second administrator is added before ADMIN is lowered, so the registry holds one all
        // the while.
        TRY_DB(addUser(ses.registry(), QStringLiteral("OTHER"), QStringLiteral("otherpw"), userTypeFor(kLevelAdmin)));
        UserWrite lowered;
        TRY_DB(lowered = changeUser(ses.registry(), service, UserEntry{kUser, QString(), userTypeFor(kLevelUser1)}));
        QVERIFY2(lowered.done(), qPrintable(lowered.message));
        QVERIFY(w.openCorrection(1));
        w.TxtARNo->setText(QStringLiteral("RM/230100"));
        bool prompted = false;
        // Context object of the timer: if the function returns early, its destruction drops the
        // pending call, whose lambda refers to locals. Being declared after prompted, it is also
        // destroyed before it.
        QObject guard;
        // Queued before saveCorrection() because that call blocks in the prompt's own event loop.
        // The timer fires there, compares the tables while the prompt is still open, and then
        // closes it.
        QTimer::singleShot(0, &guard, [&] {
            QVERIFY(tableRows(db, kTables) == before);
            if (auto* prompt = qobject_cast<PassEntry*>(QApplication::activeModalWidget())) {
                prompted = true;
                prompt->reject();
            }
        });
        QVERIFY(!w.saveCorrection());
        // Without this, a save that failed for some other reason would pass for a rejected prompt.
        QVERIFY(prompted);
        QCOMPARE(tableRows(db, kTables), before);

        // An administrator's correction of the OUT row.
        UserWrite raised;
        TRY_DB(raised = changeUser(ses.registry(), service, UserEntry{kUser, QString(), userTypeFor(kLevelAdmin)}));
        QVERIFY2(raised.done(), qPrintable(raised.message));
        Msg::clearShown();
        // The rejected prompt left the frame open with RM/230100 typed in, so this save goes ahead
        // without a new openCorrection().
        QVERIFY(w.saveCorrection());
        QVERIFY(Msg::lastText().startsWith(QStringLiteral("Update succesfully")));
        QVERIFY(Msg::lastText().contains(QStringLiteral("SaleDPlnt: 1 row changed.")));
        QVERIFY(Msg::lastText().contains(QStringLiteral("plntstock: 1 row changed.")));
        QVERIFY(!w.FraItm->isVisible());
        // Every carrier of the lot's number changed together.
        for (int r = 0; r < 4; ++r)
            QCOMPARE(w.PGrid->item(r, 9)->text(), QStringLiteral("RM/230100"));
        // The session outlives this function, so it gives up the catalog here while firm still
        // exists. db must not be used after this line.
        ses.catalogDb.reset();
    }

    // The listing of a batch: every kind of the road's documents, in the kinds' order; the batch list.
    void listing_data() { addBackendRows(); }
    void listing()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        QStringList kinds;
        for (const BatchDocument& d : c.documents(QStringLiteral("B1")))
            kinds << d.kind();
        // Rows of one kind stand together: B1 has two TRQ, two STK and two OUT rows among its
        // nine. OB1 below starts at STK because it has no INW or TRQ row.
        QCOMPARE(kinds, (QStringList{"INW", "TRQ", "TRQ", "STK", "STK", "RTT", "OUT", "OUT", "OTM"}));
        kinds.clear();
        for (const BatchDocument& d : c.documents(QStringLiteral("OB1")))
            kinds << d.kind();
        QCOMPARE(kinds, (QStringList{"STK", "OUT", "OTP", "STA"}));
        const BatchDocument out = c.row(QStringLiteral("OB1"), QStringLiteral("OUT"));
        QCOMPARE(out.arNo, QStringLiteral("RM/230099"));
        QCOMPARE(out.srnDate, QDate(2024, 3, 15));
        QCOMPARE(out.smpNo, 0);
        QStringList batches;
        for (const BatchChoice& b : materialBatches(c.db(), QStringLiteral(" RM0001 ")))
            batches << b.batch;
        QCOMPARE(batches, (QStringList{"B1", "B2", "OB1"}));
        // Holds only as long as twin() has not been called on this catalog.
        QVERIFY(materialBatches(c.db(), kTwin).isEmpty());
        // An unknown batch with empty expiry and manufacture gives an empty list, not an error.
        QVERIFY(ListBatchDocuments(c.db(), kItem, QStringLiteral("NONE"), {}, {}).isEmpty());
    }

    // Any row of a lot corrects every carrier of its number together, whichever kind of row is taken
    // first: the lot, the receipt line, the requests, the report with its observations, every document
    // line; the other material's twins keep theirs; no closing stock moves and the stock's truth holds
    // after each. An RTT row changes nothing and says so.
    void kinds_data() { addBackendRows(); }
    void kinds()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        struct Case {
            const char* batch;
            const char* kind;
        };
        // The ten cases share one catalog and run in order, so a later row can carry a number
        // given by an earlier case, such as RM/NEW1 from the first. The old number is therefore
        // read from the row inside the loop. RTT comes last and is offered RM/NEW10.
        const QList<Case> cases{{"B1", "INW"}, {"B2", "TRQ"}, {"OB1", "STK"}, {"B1", "OUT"}, {"B1", "OTM"},
                                {"OB1", "OTP"}, {"OB1", "STA"}, {"B2", "STK"}, {"B1", "TRQ"}, {"B1", "RTT"}};
        // Gives batch and closing stock to three decimals but not the A.R. number, so the list
        // stays equal when only numbers change. Sorting by both columns keeps the order steady for
        // a batch with several lots.
        const auto closings = [&] {
            QStringList out;
            for (const QVariantMap& m : c.db().rows(QStringLiteral("SELECT Batch, ClStc FROM plntstock WHERE ItmCD = ? ORDER BY Batch, ClStc"),
                                                    {kItem}))
                out << RowReader(m).rawText("batch") + QLatin1Char(' ') + fixed(RowReader(m).qty("clstc"), 3);
            return out;
        };
        const QStringList stock = closings();
        int n = 0;
        for (const Case& k : cases) {
            const QString kind = QString::fromLatin1(k.kind), batch = QString::fromLatin1(k.batch);
            const BatchDocument row = c.row(batch, kind);
            QVERIFY2(!row.type.isEmpty(), k.kind);
            const QString oldAr = row.arNo;
            const QString newAr = QStringLiteral("RM/NEW%1").arg(++n);
            // The twins carry the old number before the correction starts, so an update that
            // matched by number and forgot the material would lower their count.
            for (const QString& t : kTables)
                c.twin(t, oldAr);
            // A table without a row of this number gets no twin, so the expected counts are
            // measured here and may be zero.
            QList<int> twinsBefore;
            for (const QString& t : kTables)
                twinsBefore << c.count(t, kTwin, oldAr);
            // Asked before the correction, while the old number can still find the report.
            const bool reported = c.db().scalar(QStringLiteral("SELECT COUNT(*) FROM artestentmst WHERE arno = ?"), {oldAr}).toInt() > 0;

            ARCorrectionResult r;
            TRY_DB(r = correct(c.db(), row, newAr, QDate(2024, 12, 1)));
            for (int i = 0; i < kTables.size(); ++i)
                QCOMPARE(c.count(kTables[i], kTwin, oldAr), twinsBefore[i]);
            // stock was read once before the first case, so a drift that builds up over several
            // corrections is caught too.
            QCOMPARE(closings(), stock);
            QCOMPARE(stockTruthDifferences(c.db(), kItem), QStringList());
            if (kind == QLatin1String("RTT")) {
                QVERIFY(!r.changedAnything());
                QVERIFY2(r.message.contains(QStringLiteral("nothing was changed")), qPrintable(r.message));
                QVERIFY(!r.message.contains(QStringLiteral("Update succesfully")));
                // The old number stays in place after an RTT row, so the checks below, which want
                // it gone, do not apply.
                continue;
            }
            QVERIFY(r.message.startsWith(QStringLiteral("Update succesfully")));
            for (const QString& t : kTables)
                QCOMPARE(c.count(t, kItem, oldAr), 0);
            for (const BatchDocument& d : c.documents(batch))
                QVERIFY2(d.arNo != oldAr, qPrintable(d.type));
            // The old number would also be missing if rows had been deleted; this shows that the
            // lot exists under the new one.
            QVERIFY(c.count(QStringLiteral("plntstock"), kItem, newAr) > 0);
            // The report follows its lot: it opens with its request and its status.
            if (reported) {
                // Exactly one report header must carry both the new number and the new date; its
                // observations and one request with a status must be found under the same number.
                QCOMPARE(c.db().scalar(QStringLiteral("SELECT COUNT(*) FROM artestentmst WHERE arno = ? AND ardt = ?"),
                                       {newAr, QDate(2024, 12, 1)}).toInt(), 1);
                QVERIFY(c.db().scalar(QStringLiteral("SELECT COUNT(*) FROM artestentdet WHERE arno = ?"), {newAr}).toInt() > 0);
                QCOMPARE(c.db().scalar(QStringLiteral("SELECT COUNT(*) FROM testreqgen WHERE arno = ? AND matstatus <> ''"), {newAr})
                             .toInt(), 1);
            }
        }
        // A row whose values no table holds any more (listed before another workstation's change).
        const BatchDocument stale = c.row(QStringLiteral("B2"), QStringLiteral("INW"));
        // The same row is used twice. The first correction moves its values to RM/NEW90, so the
        // second still names the old ones, matches nothing and must report that.
        TRY_DB(correct(c.db(), stale, QStringLiteral("RM/NEW90"), QDate(2024, 12, 2)));
        ARCorrectionResult again;
        TRY_DB(again = correct(c.db(), stale, QStringLiteral("RM/NEW91"), QDate(2024, 12, 2)));
        QVERIFY(!again.changedAnything());
        QVERIFY2(again.message.contains(QStringLiteral("nothing was changed")), qPrintable(again.message));
    }

    // Whatever carrier a lot's correction starts from, the lot and all its movements move to the new
    // number at once: its movements sum to its closing stock, the other lots keep theirs, and a second
    // correction from another carrier moves everything again.
    void everyCarrier_data() { addBackendRows(); }
    void everyCarrier()
    {
        QFETCH(QString, backend);
        // A batch, the kinds of row a correction can start from, and the closing stock its lot
        // must keep throughout.
        struct Road {
            const char* batch;
            QStringList kinds;
            double closing;
        };
        // Each kind takes its turn as the first, with the others after it: OB1 gives four runs of
        // four corrections, B2 three of three and B1 five of five, 50 for each backend.
        for (const Road& road : {Road{"OB1", {"STK", "OUT", "OTP", "STA"}, 0}, Road{"B2", {"TRQ", "STK", "INW"}, 49.5},
                                 Road{"B1", {"OUT", "TRQ", "STK", "INW", "OTM"}, 24.5}}) {
            for (const QString& first : road.kinds) {
                Catalog c(backend);
                const QString batch = QString::fromLatin1(road.batch);
                const QStringList othersBefore = tableRows(c.db(), {QStringLiteral("plntstock")}, QStringLiteral("Batch <> ?"), {batch});
                QString ar = c.road.lot(batch).arNo;
                // The starting kind goes first and the rest keep their listed order: for B2
                // starting from STK, that is STK, TRQ, INW.
                QStringList order{first};
                for (const QString& k : road.kinds)
                    if (k != first)
                        order << k;
                int step = 0;
                for (const QString& kind : order) {
                    // The current number is part of the lookup because a batch can list rows of
                    // more than one lot, and the first row of the kind could be another lot's.
                    const BatchDocument row = c.row(batch, kind, ar);
                    QVERIFY2(!row.type.isEmpty(), qPrintable(batch + kind));
                    // Cutting to 12 characters keeps the number under the limit of 20: RM/230099
                    // becomes RM/230099C1, then RM/230099C1C2, then RM/230099C1CC3, and grows no
                    // further than 14.
                    const QString newAr = QStringLiteral("%1C%2").arg(ar.left(12)).arg(++step);
                    ARCorrectionResult last;
                    TRY_DB(last = correct(c.db(), row, newAr, QDate(2024, 12, 5)));
                    QVERIFY2(last.changedAnything(), qPrintable(last.message));
                    for (const BatchDocument& d : c.documents(batch))
                        if (!d.arNo.contains(QStringLiteral("/R0")))
                            QCOMPARE(d.arNo, newAr);
                    const LotKey lot = c.road.lot(batch);
                    // The key is rebuilt with the new number and date while its other eight parts
                    // stay as they were, so the lot is found only if the correction touched
                    // nothing else in the key.
                    const auto held = LotStore(c.db(), StockRoad::kSite).find(
                        LotKey{lot.site, lot.itemCode, lot.mfgCode, lot.batch, lot.exp, lot.mfg, lot.srnNo, lot.srnDate, newAr,
                               QDate(2024, 12, 5)});
                    QVERIFY(held);
                    QCOMPARE(held->closing, road.closing);
                    QCOMPARE(c.moved(held->key), road.closing);
                    QCOMPARE(c.road.truth(), QStringList());
                    // The next kind's row is looked up under this number; the former one would
                    // find nothing.
                    ar = newAr;
                }
                QCOMPARE(tableRows(c.db(), {QStringLiteral("plntstock")}, QStringLiteral("Batch <> ?"), {batch}), othersBefore);
            }
        }
    }

    // Refusals write nothing: no leave, no material, an empty or too long number, an invalid date, two
    // lots given one key, a recalculation that finds a lot giving out more than it took in.
    void refused_data() { addBackendRows(); }
    void refused()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        // Differs from OB1's own key only in the A.R. number, so correcting OB1 to RM/CLASH with
        // the same date would leave two lots under one key.
        LotKey clash = c.road.lot(QStringLiteral("OB1"));
        clash.arNo = QStringLiteral("RM/CLASH");
        StockLot extra;
        extra.key = clash;
        // Inserted before the snapshot, so it belongs to the expected state. OB1 then has two
        // lots, which is why the STK row below is picked by its number.
        TRY_DB(LotStore(c.db(), StockRoad::kSite).insert(extra));
        const QStringList before = tableRows(c.db(), kTables);
        const BatchDocument stk = c.row(QStringLiteral("OB1"), QStringLiteral("STK"), QStringLiteral("RM/230099"));
        const BatchDocument trq = c.row(QStringLiteral("B1"), QStringLiteral("TRQ"), c.road.lot(QStringLiteral("B1")).arNo);
        QVERIFY(!stk.type.isEmpty() && !trq.type.isEmpty());
        const QDate day(2024, 12, 1);
        const ModifyGrant other = adminLeave(QStringLiteral("OTHER"), kARCorrectionTag);
        const ModifyGrant wrongFamily = adminLeave(kUser, QStringLiteral("PLNTSL"));
        session().userName = kUser;
        // run makes the call that must throw, and says is a piece of text its message must
        // contain.
        struct Case {
            const char* name;
            std::function<void()> run;
            QString says;
        };
        // Blank text counts as empty for the material and the number alike, and 21 characters is
        // the shortest number that is too long. The clash case passes clash.arDate because the
        // date is part of the key: with a different date the two lots would stay distinct.
        const QList<Case> cases{
            {"no leave", [&] { correct(c.db(), stk, "RM/X", day, ModifyGrant()); }, "leave"},
            {"another's leave", [&] { correct(c.db(), stk, "RM/X", day, other); }, "leave"},
            {"another family's leave", [&] { correct(c.db(), stk, "RM/X", day, wrongFamily); }, "leave"},
            {"no material", [&] { SaveARCorrection(c.db(), adminLeave(kUser, kARCorrectionTag), kUser, " ", stk, "RM/X", day); },
             "Please Select Product Name.."},
            {"empty number", [&] { correct(c.db(), stk, "  ", day); }, "Enter the A.R. number"},
            {"too long", [&] { correct(c.db(), stk, QString(21, QLatin1Char('A')), day); }, "longer than 20"},
            {"invalid date", [&] { correct(c.db(), stk, "RM/X", QDate()); }, "not a valid date"},
            {"two lots one key", [&] { correct(c.db(), stk, "RM/CLASH", clash.arDate); }, "would become one"},
            // Another lot's report holds the number.
            {"another report's number", [&] { correct(c.db(), trq, c.road.lot(QStringLiteral("B2")).arNo, day); }, "already held by"},
            {"a lot under test", [&] { correct(c.db(), stk, "RM/0", day); }, "under test"},
        };
        for (const Case& k : cases) {
            bool refused = false;
            try {
                // Only ARCorrectionRefused counts as a refusal; any other exception is not caught
                // here and ends the loop.
                k.run();
            } catch (const ARCorrectionRefused& e) {
                refused = true;
                QVERIFY2(e.message().contains(k.says), qPrintable(QString::fromLatin1(k.name) + ": " + e.message()));
            }
            QVERIFY2(refused, k.name);
            // Compared after each case, so a partial write is pinned to the refusal that caused
            // it.
            QCOMPARE(tableRows(c.db(), kTables), before);
        }
    }
};

// Supplies main() with the application object the widgets need. The class with Q_OBJECT is defined
// in this source file, so its moc output is included after it.
QTEST_MAIN(TstBatchDocuments)
#include "tst_batch_documents.moc"
