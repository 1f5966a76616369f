#include "StockRoad.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/MovementJournal.h"
#include "reports/LotStockRecalc.h"
#include "reports/StockMovements.h"

#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

// The journal's sums per lot key, kind, day and year (LotIDs left out, empty sums too), one text
// each, sorted.
QStringList journal(Db& db)
{
    QStringList out;
    for (const QVariantMap& m : db.rows(QStringLiteral(
             "SELECT K.ItmCD, K.DepCD, K.MfgCD, K.Batch, K.Exp, K.Mfg, K.SRNNo, K.SRNDt, K.ARNo, K.ARDt, J.GNM, J.VrDate, "
             "J.AcYr, SUM(J.Qty) AS Qty FROM PlntLotMove J JOIN PlntLotKey K ON K.LotID = J.LotID "
             "GROUP BY K.ItmCD, K.DepCD, K.MfgCD, K.Batch, K.Exp, K.Mfg, K.SRNNo, K.SRNDt, K.ARNo, K.ARDt, J.GNM, J.VrDate, "
             "J.AcYr HAVING SUM(J.Qty) <> 0"))) {
        QStringList cells;
        for (const char* c : {"itmcd", "depcd", "mfgcd", "batch", "exp", "mfg", "srnno", "srndt", "arno", "ardt", "gnm",
                              "vrdate", "acyr", "qty"}) {
            const QVariant v = m.value(QLatin1String(c));
            cells << (v.isNull() ? QStringLiteral("-") : v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

// The journal as the triggers left it, and as summed again from the documents.
std::pair<QStringList, QStringList> keptAndSummed(Db& db)
{
    const QStringList kept = journal(db);
    Transaction t(db);
    MovementJournal::refill(db);
    t.commit();
    return {kept, journal(db)};
}

const QString kBatchRecord = QStringLiteral("SELECT MIN(VRNo) FROM SaleMPlnt WHERE TrnType = 20");

// The statement of the road's division over July to December, one text per lot: its columns and values.
QStringList statementRows(Db& db)
{
    QStringList out;
    for (const QVariantMap& m : selectMovements(db, CL_PLStk_New(QDate(2024, 7, 1), QDate(2024, 12, 31), StockRoad::kDivision,
                                                                 StockRoad::kYear, StockRoad::kSite),
                                                QStringLiteral("ORDER BY Batch, ARNo"))) {
        QStringList v;
        for (const QVariant& x : m)
            v << x.toString();
        out << QStringList(m.keys()).join(QLatin1Char(',')) + QLatin1Char('=') + v.join(QLatin1Char(','));
    }
    return out;
}

} // namespace

class TstMovementJournal : public QObject {
    Q_OBJECT
private slots:
    // Whatever a document or a correction does to the documents' rows, the journal the triggers keep
    // is what the kinds' queries sum from the documents: changes of quantity, date, lot key, the
    // header of a two-table kind, deletions, rows of several lots at once, keys with empty parts.
    void followsTheDocuments_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("change");
        const QList<std::pair<const char*, QStringList>> changes{
            {"the road alone", {}},
            {"batch record redated", {QStringLiteral("UPDATE SaleMPlnt SET VRDate = '2024-05-12' WHERE VRNo = (%1)").arg(kBatchRecord)}},
            {"batch record renumbered", {QStringLiteral("UPDATE SaleMPlnt SET VRNo = 990 WHERE VRNo = (%1)").arg(kBatchRecord)}},
            {"batch record deleted", {QStringLiteral("DELETE FROM SaleDPlnt WHERE VRNo = (%1)").arg(kBatchRecord),
                                      QStringLiteral("DELETE FROM SaleMPlnt WHERE VRNo = (%1)").arg(kBatchRecord)}},
            {"every line at once", {QStringLiteral("UPDATE SaleDPlnt SET Qty = Qty + 1.125, RtnQty = RtnQty + 0.5")}},
            {"lines moved to another lot", {QStringLiteral("UPDATE SaleDPlnt SET ARNo = 'RM/777', Batch = 'B9' WHERE Batch = 'B1'")}},
            {"return moved to another day", {QStringLiteral("UPDATE SaleDPlnt SET RtnVrDt = '2024-06-01' WHERE RtnQty <> 0")}},
            {"other notes' headers gone", {QStringLiteral("DELETE FROM OthIMPlnt"), QStringLiteral("DELETE FROM OthRtMPlnt")}},
            {"other note lines changed", {QStringLiteral("UPDATE OthIDPlnt SET Qty = 4.75"), QStringLiteral("DELETE FROM OthRtDPlnt")}},
            {"opening changed", {QStringLiteral("UPDATE plntstock SET OPStc = 41.25, ClStc = ClStc + 1.25 WHERE Batch = 'OB1'")}},
            {"release undone", {QStringLiteral("UPDATE testreqgen SET trlock = 0 WHERE batch = 'B2'")}},
            {"write-off and re-test changed", {QStringLiteral("UPDATE StockadjPlnt SET VRDate = '2024-08-21', Qty = Qty - 1"),
                                               QStringLiteral("UPDATE retestplnt SET Qty = 15")}},
            {"lots without receipt dates",
             {QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, Batch, Mfg, Exp, DepCD, SRNNo, ARNo, OPStc, ClStc) "
                             "VALUES ('RM0001', 5, 'N1', '01/2025', '12/2028', 'P01', 0, 'RM/0', 7.5, 7.5)"),
              QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, Batch, Mfg, Exp, DepCD, SRNNo, ARNo, OPStc, ClStc) "
                             "VALUES ('RM0001', 5, 'N1', '01/2025', '12/2028', 'P02', 0, 'RM/0', 2, 2)"),
              QStringLiteral("UPDATE plntstock SET OPStc = OPStc * 2 WHERE Batch = 'N1'"),
              QStringLiteral("UPDATE plntstock SET ClStc = 0 WHERE Batch = 'N1'"),
              QStringLiteral("DELETE FROM plntstock WHERE Batch = 'N1' AND DepCD = 'P02'")}},
            {"goods received before GST",
             {QStringLiteral("INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, MfgCD, Batch, Exp, Mfg, "
                             "Qty, SRNNo, SRNDt, ARNo, ARDt, ClQty) VALUES ('PH', 'P01', 10, 2425, 500, 'RM', 1, 'RM0001', 5, "
                             "'G1', '12/2028', '01/2025', 12, 500, '2024-04-30', 'RM/0', '1901-01-01', 12)"),
              QStringLiteral("UPDATE PurDPlnt SET ClQty = 9.999 WHERE VRNo = 500")}},
            {"lines of kept and new lots added in one statement",
             {QStringLiteral("INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, MfgCD, Batch, Exp, Mfg, "
                             "Qty, SRNNo, SRNDt, ARNo, ClQty) VALUES ('PH', 'P01', 10, 2425, 501, 'RM', 1, 'RM0001', 5, "
                             "'G2', '12/2028', '01/2025', 2, 501, '2024-05-02', 'RM/0', 2)"),
              QStringLiteral("INSERT INTO PurDPlnt (DivCD, DepCD, TrnType, AcYr, VRNo, billtype, Sr, ItmCD, MfgCD, Batch, Exp, Mfg, "
                             "Qty, SRNNo, SRNDt, ARNo, ClQty) VALUES "
                             "('PH', 'P01', 10, 2425, 501, 'RM', 2, 'RM0001', 5, 'G2', '12/2028', '01/2025', 3.5, 501, '2024-05-02', 'RM/0', 3.5), "
                             "('PH', 'P01', 10, 2425, 501, 'RM', 3, 'RM0001', 5, 'G2', '12/2028', '01/2025', 1.25, 501, '2024-05-02', 'RM/0', 1.25), "
                             "('PH', 'P01', 10, 2425, 501, 'RM', 4, 'RM0001', 5, 'G3', '12/2028', '01/2025', 4, 501, '2024-05-02', 'RM/0', 0)")}},
        };
        for (const QString& b : backends())
            for (const auto& [name, sql] : changes)
                QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(name))) << b << sql;
    }
    void followsTheDocuments()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, change);
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("jnl")));
        const QStringList before = journal(c->db());
        QVERIFY(!before.isEmpty());
        for (const QString& sql : change)
            TRY_DB(c->db().exec(sql));
        QCOMPARE(MovementJournal::differences(c->db()), QStringList());
        auto [kept, summed] = keptAndSummed(c->db());
        QCOMPARE(kept, summed);
        if (!change.isEmpty())
            QVERIFY(kept != before);
    }

    // A lost trigger (a table copied to widen a column drops its triggers) is seen by the schema
    // description and by the check; opening the catalog puts it back and sums the journal again, so
    // the movements booked meanwhile are counted.
    void lostTriggerRestoredOnOpening_data() { addBackendRows(); }
    void lostTriggerRestoredOnOpening()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("jnltrg")));
        const QStringList schema = c->db().describeSchema();
        QVERIFY(!schema.filter(QStringLiteral("trigger saledplnt.plntlotmove_saledplnt")).isEmpty());
        QCOMPARE(MovementJournal::missingTriggers(c->db()), QStringList());
        const QString lost = backend == QLatin1String("sqlite") ? QStringLiteral("plntlotmove_saledplnt_ou_ins")
                                                                 : QStringLiteral("plntlotmove_saledplnt_ins"); // the server's trigger of added rows
        TRY_DB(c->db().exec(backend == QLatin1String("sqlite") ? QStringLiteral("DROP TRIGGER ") + lost
                                                               : QStringLiteral("DROP TRIGGER %1 ON SaleDPlnt").arg(lost)));
        QCOMPARE(MovementJournal::missingTriggers(c->db()), QStringList{lost});
        QVERIFY(c->db().describeSchema() != schema);
        // A batch record booked while the trigger is missing: the journal does not see it.
        TRY_DB(c->road.issue(QDate(2024, 10, 1), {{c->road.lot(QStringLiteral("B1")), 4}}));
        QStringList wrong;
        TRY_DB(wrong = MovementJournal::differences(c->db()));
        QCOMPARE(wrong.size(), 1);
        QVERIFY2(wrong.first().contains(QStringLiteral("Batch B1")) && wrong.first().contains(QStringLiteral("OU 2024-10-01 2425")),
                 qPrintable(wrong.first()));
        // Opening the catalog (brought up to date at login) verifies the triggers.
        TRY_DB(CatalogSchema::upgrade(c->db()));
        QCOMPARE(MovementJournal::missingTriggers(c->db()), QStringList());
        QCOMPARE(c->db().describeSchema(), schema);
        QCOMPARE(c->road.truth(), QStringList());
        // And the trigger works again.
        TRY_DB(c->road.issue(QDate(2024, 10, 2), {{c->road.lot(QStringLiteral("B1")), 1}}));
        QCOMPARE(c->road.truth(), QStringList());
    }

    // A damaged journal is named lot by lot and rebuilt from the documents, for one material or all.
    void damagedJournalRebuilt_data() { addBackendRows(); }
    void damagedJournalRebuilt()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RoadCatalog> c;
        TRY_DB(c = std::make_unique<RoadCatalog>(backend, QStringLiteral("jnldmg")));
        QCOMPARE(MovementJournal::differences(c->db()), QStringList());
        TRY_DB(c->db().exec(QStringLiteral("UPDATE PlntLotMove SET Qty = Qty + 1500 WHERE GNM = ?"), {MovementJournal::kindNumber(u"OU")}));
        TRY_DB(c->db().exec(QStringLiteral("DELETE FROM PlntLotMove WHERE GNM = ?"), {MovementJournal::kindNumber(u"RN")}));
        QStringList wrong;
        TRY_DB(wrong = MovementJournal::differences(c->db(), QStringLiteral("RM0001")));
        QCOMPARE(wrong.size(), 2); // B1 and OB1 (issued from both; the return to OB1)
        QVERIFY2(wrong.join(QLatin1Char('\n')).contains(QStringLiteral("Batch B1,"))
                     && wrong.join(QLatin1Char('\n')).contains(QStringLiteral("Batch OB1,")),
                 qPrintable(wrong.join(QLatin1Char('\n'))));
        QCOMPARE(stockTruthDifferences(c->db()).size(), 2);
        // "Update" on the ledger: the material's journal rebuilt, then its lots recalculated.
        TRY_DB(RebuildAndRecalcLotStock(c->db(), StockRoad::kSite, QStringLiteral("RM0001")));
        QCOMPARE(MovementJournal::differences(c->db()), QStringList());
        TRY_DB(c->db().exec(QStringLiteral("DELETE FROM PlntLotMove")));
        QVERIFY(!MovementJournal::differences(c->db()).isEmpty());
        TRY_DB(MovementJournal::rebuild(c->db()));
        QCOMPARE(c->road.truth(), QStringList());
    }

    // A catalog whose journal kept running balances beside its rows (the embedded database's, up to
    // schema 40) loses them and their triggers when brought up to date: no trigger is left on the
    // journal to write into a table that is gone, and the statement reads the same figures as on a
    // new catalog.
    void balancesDroppedOnUpgrade_data() { addBackendRows(); }
    void balancesDroppedOnUpgrade()
    {
        QFETCH(QString, backend);
        ScratchCatalog fresh(backend, QStringLiteral("jnlbalnew"));
        ScratchCatalog old(backend, QStringLiteral("jnlbalold"));
        TRY_DB(CatalogSchema::build(fresh.db()));
        TRY_DB(CatalogSchema::upgrade(old.db(), 40));
        TRY_DB(StockRoad(fresh.db()).run());
        TRY_DB(StockRoad(old.db()).run());
        if (backend == QLatin1String("sqlite")) {
            // The balances as that schema kept them: two tables, and triggers on the journal writing
            // into both.
            for (const char* sql :
                 {"CREATE TABLE PlntLotRun (LotID INTEGER NOT NULL, GNM VARCHAR(2) NOT NULL, AcYr INTEGER NOT NULL, FirstDt DATE NOT NULL, "
                  "LastDt DATE NOT NULL, FirstNZ DATE, Qty DOUBLE PRECISION NOT NULL, PRIMARY KEY (LotID, GNM, AcYr)) WITHOUT ROWID",
                  "CREATE TABLE PlntLotBal (LotID INTEGER NOT NULL, GNM VARCHAR(2) NOT NULL, AcYr INTEGER NOT NULL, VrDate DATE NOT NULL, "
                  "Qty DOUBLE PRECISION NOT NULL, PRIMARY KEY (LotID, GNM, AcYr, VrDate)) WITHOUT ROWID",
                  "CREATE TRIGGER plntlotmove_bal_ins AFTER INSERT ON PlntLotMove BEGIN INSERT OR REPLACE INTO PlntLotBal VALUES "
                  "(NEW.LotID, NEW.GNM, NEW.AcYr, NEW.VrDate, NEW.Qty); END",
                  "CREATE TRIGGER plntlotmove_bal_upd AFTER UPDATE OF Qty ON PlntLotMove BEGIN UPDATE PlntLotRun SET Qty = Qty - OLD.Qty "
                  "+ NEW.Qty WHERE LotID = OLD.LotID AND GNM = OLD.GNM AND AcYr = OLD.AcYr; END",
                  "CREATE TRIGGER plntlotmove_bal_del AFTER DELETE ON PlntLotMove BEGIN DELETE FROM PlntLotBal WHERE LotID = OLD.LotID; END"})
                TRY_DB(old.db().exec(QString::fromLatin1(sql)));
        }
        TRY_DB(CatalogSchema::upgrade(old.db()));
        for (const char* table : {"PlntLotBal", "PlntLotRun"})
            QVERIFY2(!old.db().hasTable(QLatin1String(table)) && !fresh.db().hasTable(QLatin1String(table)), table);
        QCOMPARE(MovementJournal::missingTriggers(old.db()), QStringList());
        if (backend == QLatin1String("sqlite"))
            QCOMPARE(old.db().scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'plntlotmove_bal%'"))
                         .toInt(),
                     0);
        for (Db* db : {&old.db(), &fresh.db()})
            TRY_DB(db->exec(QStringLiteral("UPDATE PlntLotMove SET Qty = Qty WHERE GNM = ?"), {MovementJournal::kindNumber(u"OU")}));
        QCOMPARE(journal(old.db()), journal(fresh.db()));
        QCOMPARE(MovementJournal::differences(old.db()), QStringList());
        QCOMPARE(statementRows(old.db()), statementRows(fresh.db()));
    }

    // Every kind's code is kept as a number the journal's SMALLINT holds, and read back as the code;
    // a code the number cannot keep is refused, not stored as another kind.
    void kindNumbers()
    {
        QSet<int> numbers;
        for (const MovementKind& k : movementKinds()) {
            int n = 0;
            TRY_DB(n = MovementJournal::kindNumber(k.code));
            QVERIFY2(n > 0 && n <= 32767, qPrintable(k.code));
            QCOMPARE(MovementJournal::kindCode(n), k.code);
            numbers.insert(n);
        }
        QCOMPARE(numbers.size(), movementKinds().size());
        QCOMPARE(MovementJournal::kindNumber(u"OU"), 79 * 256 + 85);
        for (const QString& bad : {QStringLiteral("O"), QStringLiteral("OUT"), QStringLiteral("O1"), QStringLiteral("\u00c9U")})
            QVERIFY_THROWS_EXCEPTION(DbError, MovementJournal::kindNumber(bad));
        QCOMPARE(MovementJournal::kindCode(12345 * 7), QString());
    }

    // A catalog made before the journal gets it filled from its documents when it is brought up to
    // date, and the statement then reads the same figures as on a catalog that always had it.
    void filledOnUpgrade_data() { addBackendRows(); }
    void filledOnUpgrade()
    {
        QFETCH(QString, backend);
        ScratchCatalog fresh(backend, QStringLiteral("jnlnew"));
        ScratchCatalog old(backend, QStringLiteral("jnlold"));
        TRY_DB(CatalogSchema::build(fresh.db()));
        TRY_DB(CatalogSchema::upgrade(old.db(), 24));
        QVERIFY(!old.db().hasTable(MovementJournal::kMoveTable));
        TRY_DB(StockRoad(fresh.db()).run());
        TRY_DB(StockRoad(old.db()).run());
        TRY_DB(CatalogSchema::upgrade(old.db()));
        QCOMPARE(journal(old.db()), journal(fresh.db()));
        QCOMPARE(statementRows(old.db()), statementRows(fresh.db()));
    }

    // Two workstations book the first movements of one new lot at the same moment: the lot gets one
    // key, and both movements are in the journal.
    void newLotAtOnce()
    {
        if (!backends().contains(QStringLiteral("postgres")))
            QSKIP("needs a PostgreSQL server (TAREX_TEST_PG)");
        ScratchCatalog cat(QStringLiteral("postgres"), QStringLiteral("jnlrace"));
        TRY_DB(CatalogSchema::build(cat.db()));
        for (int round = 0; round < 5; ++round) {
            const QStringList failures = runAtOnce(2, [&](int w) {
                auto db = Db::openCatalog(cat.server(), cat.name());
                Transaction t(*db);
                db->exec(QStringLiteral("INSERT INTO StockadjPlnt (TrnType, DivCD, AcYr, VRNo, VRDate, BillType, DepCD, ItmCD, MfgCD, "
                                        "Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, Qty) VALUES (31, 'PH', 2425, ?, '2024-08-01', "
                                        "'RM', 'P01', 'RM0001', 5, ?, '12/2028', '01/2025', 0, NULL, 'RM/0', NULL, 1.5)"),
                         {round * 2 + w + 1, QStringLiteral("R%1").arg(round)});
                t.commit();
            });
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
            QCOMPARE(cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM PlntLotKey WHERE Batch = ?"), {QStringLiteral("R%1").arg(round)})
                         .toInt(),
                     1);
        }
        auto [kept, summed] = keptAndSummed(cat.db());
        QCOMPARE(kept, summed);
        QCOMPARE(kept.size(), 5);
    }
};

QTEST_MAIN(TstMovementJournal)
#include "tst_movement_journal.moc"
