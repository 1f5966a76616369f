/*
 * Follows a goods receipt line on its way to becoming a test request, on a scratch database for
 * each backend. The database tests build a Catalog, save a note through ReceiptStore, read the
 * line back with pending, turn it into a GeneratedRequest with requestFromLine and hand that to
 * save. Results are checked through the store's own queries and by reading the tables directly, so
 * a wrong column shows even where the store reads back what it wrote. The order matters: master
 * rows and specifications come first, then the receipt, then the pending list, which is a snapshot
 * and can go stale. The last test checks a plain function and needs no database.
 */
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "qc_requests/TestRequestStore.h"
#include "receipt/ReceiptStore.h"

#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {

// The receipt store and the request store are opened with the same site and year, so that one
// finds the notes of the other. The hand-written inserts in numbersRunOverEveryDivision spell the
// site out and must change with it.
const QString kSite = QStringLiteral("P01");
// The year 2425 contains 10 June 2024; the refusal tests expect both 31 March 2024 and 1 April
// 2025 to lie outside it.
constexpr int kYear = 2425;
const QDate kDay(2024, 6, 10);

// A catalog with this build's schema, a supplier, materials with and without a usable specification,
// and three registered workstations.
struct Catalog {
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("treq"))
    {
        // The schema has to exist before the hasTable checks and the inserts that follow.
        CatalogSchema::build(cat.db());
        Db& db = cat.db();
        // The specification tables, as far as the request reads them, when the catalog has none yet.
        if (!db.hasTable(QStringLiteral("artestmst")))
            db.exec(QStringLiteral("CREATE TABLE artestmst (armstno VARCHAR(20) NOT NULL PRIMARY KEY, itmcd VARCHAR(10), "
                                   "testtype VARCHAR(20), dact INTEGER DEFAULT 0)"));
        if (!db.hasTable(QStringLiteral("artestdet")))
            db.exec(QStringLiteral("CREATE TABLE artestdet (srno INTEGER, armstno VARCHAR(20), testnm VARCHAR(100))"));
        // The supplier, maker and party codes inserted here are the ones receive puts on its
        // notes: 0000001, 7 and 1. Changing one means changing both places.
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, StateCD, DAct) VALUES "
                               "('0000001', 'DPUR', 'ACME CHEMICALS', '27', 0)"));
        db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (7, 'MAKER ONE')"));
        db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'LOAN LICENSEE')"));
        // The test weight of 0.25 is the sample quantity that receivedLineBecomesRequest expects
        // on the pending line, and the generated name is the one it looks for in the notification
        // text.
        for (const char* code : {"RM0001", "RM0002", "RM0003", "RM0004", "RM0005", "PM0001"})
            db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, IPack, TestWeight, DAct) VALUES (?, ?, 'KG', 0.25, 0)"),
                    {QString::fromLatin1(code), QStringLiteral("NAME OF ") + QString::fromLatin1(code)});
        // RM0001, RM0002 and PM0001: an active specification with tests. RM0003: active, no test line.
        // RM0004: only a de-activated one. RM0005: none.
        const QList<std::tuple<const char*, const char*, int, bool>> specs{
            {"2404/001", "RM0001", 0, true}, {"2404/002", "RM0002", 0, true}, {"2404/003", "PM0001", 0, true},
            {"2404/004", "RM0003", 0, false}, {"2404/005", "RM0004", 1, true}};
        int serial = 0;
        for (const auto& [no, item, dact, tests] : specs) {
            const QString number = QString::fromLatin1(no);
            // Counting in step with the list keeps the serial equal to the tail of the number:
            // 2404/003 is stored with year and month 2404 and serial 3.
            ++serial;
            db.exec(QStringLiteral("INSERT INTO artestmst (armstno, aryrmnt, arsrno, itmcd, testtype, dact) "
                                   "VALUES (?, ?, ?, ?, 'IP', ?)"),
                    {number, number.left(4), serial, QString::fromLatin1(item), dact});
            if (tests)
                db.exec(QStringLiteral("INSERT INTO artestdet (srno, armstno, hotsr, testnm) VALUES (?, ?, 1, 'ASSAY')"),
                        {serial, number});
        }
        // The number of workstations sets the popupmsg counts in the tests, three for each saved
        // request. The addresses end in a single digit, so sorting them as text still gives 1, 2,
        // 3.
        for (int i = 1; i <= 3; ++i)
            db.exec(QStringLiteral("INSERT INTO regcomp (compname, compip) VALUES (?, ?)"),
                    {QStringLiteral("QC%1").arg(i), QStringLiteral("10.0.0.%1").arg(i)});
    }
    Db& db() { return cat.db(); }
    // Each call builds a new store on the catalog's own connection. Only the firm's division
    // varies; the user STORES is what the add_by column of a saved request is expected to hold.
    TestRequestStore store(const QString& firmDiv = QStringLiteral("AL"))
    {
        return TestRequestStore(cat.db(), kSite, kYear, QStringLiteral("STORES"), firmDiv);
    }
    // A saved goods receipt note of the division with one line per (material, batch).
    int receive(const QString& division, const QList<std::pair<QString, QString>>& lines,
                const QString& billType = QStringLiteral("RM"))
    {
        GoodsReceipt n;
        n.division = division;
        n.billType = billType;
        n.voucherDate = kDay;
        n.billNo = QStringLiteral("INV/77");
        // The bill is dated two days before the note, so a mix-up of the reference date and the
        // receipt date in a request would show.
        n.billDate = kDay.addDays(-2);
        n.supplier = QStringLiteral("0000001");
        n.transport = -99;
        for (const auto& [item, batch] : lines) {
            ReceiptLine l;
            l.itemCode = item;
            l.mfgCode = 7;
            l.partyCode = 1;
            l.batch = batch;
            l.mfg = QStringLiteral("01/2024");
            l.exp = QStringLiteral("12/2026");
            l.rate = 12.5;
            l.docQty = l.qty = 100;
            // This text has to differ from RE-TEST, which sourceKindOfRemark takes as the mark of
            // a re-test. It is also expected unchanged in the remark of the request.
            l.remark = QStringLiteral("4 DRUMS");
            l.labels = 4;
            // The number depends on the bill type, so a PM note gets its own kind of untested
            // number and not the one of an RM note.
            l.arNo = untestedArNo(billType);
            l.arDate = kDay;
            n.lines << l;
        }
        // The returned value identifies the note: the tests compare it with srnNo of the pending
        // line and with srnno in the request and label log.
        return ReceiptStore(cat.db(), kSite, kYear, QStringLiteral("STORES")).save(n);
    }
    // Counts the whole table with no filter on site, year or division. The name is put into the
    // statement as text because a table name cannot be a bound value, so pass literals only.
    int count(const QString& table) { return cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
    // All access of the fixture goes through this one catalog. Tests that need a second connection
    // open it with its server and name.
    ScratchCatalog cat;
};

RequestLine lineOf(const QList<RequestLine>& lines, const QString& item)
{
    for (const RequestLine& l : lines)
        if (l.itemCode == item)
            return l;
    // A missing item gives a default-constructed line and no test failure, so check the size of
    // the list before relying on the result.
    return {};
}

} // namespace

// Qt Test runs a private slot once for each row added by the slot of the same name ending in
// _data. A Catalog made inside a test therefore lives for one row, and counts start from zero each
// time.
class TstTestRequestStore : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // The remark and "sent by" pass the one check of a stored text: a NUL or a text longer than its
    // column is refused by name with nothing saved, the line still pending; quotes, a backslash, "%"
    // and Unicode are stored exactly.
    void freeTextsChecked_data() { addBackendRows(); }
    void freeTextsChecked()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        TRY_DB(c.receive(QStringLiteral("PH"), {{QStringLiteral("RM0001"), QStringLiteral("B0")}}));
        TestRequestStore store = c.store();
        QList<RequestLine> pending;
        TRY_DB(pending = store.pending(QStringLiteral("PH")));
        QCOMPARE(pending.size(), 1);
        // The NUL sits between two letters, so code that stops at the first NUL would see a
        // harmless "A" and let the text through.
        const QString nul = QStringLiteral("A") + QChar(0) + QStringLiteral("B");
        const struct {
            // Each case spoils one field and leaves the other valid, so the refusal can only come
            // from the field it names. The last text is 51 characters, one more than the limit of
            // 50.
            QString remark, sentBy, refusal;
        } refused[] = {
            {nul, QStringLiteral("ANIL"), QStringLiteral("Remark holds a character that cannot be stored (NUL). Nothing was saved.")},
            {QStringLiteral("ok"), nul, QStringLiteral("Sent by holds a character that cannot be stored (NUL). Nothing was saved.")},
            {QStringLiteral("ok"), QString(51, QLatin1Char('X')),
             QStringLiteral("Sent by may hold at most 50 characters (51 given). Nothing was saved.")},
        };
        for (const auto& t : refused) {
            // A new request is built for every case, so the bad text of the previous round does
            // not carry over.
            GeneratedRequest r = requestFromLine(pending[0], kDay.addDays(1));
            r.storeRemark = t.remark;
            r.sentBy = t.sentBy;
            // Stays empty when save throws nothing, and the comparison below then fails, so an
            // accepted bad text cannot pass unnoticed.
            QString message;
            try {
                store.save(r);
            } catch (const DbError& e) {
                message = e.message();
            }
            QCOMPARE(message, t.refusal);
            QCOMPARE(c.count(QStringLiteral("testreqgen")), 0);
        }
        // Read again from the database, since the earlier list would still show the line even if a
        // refused save had locked it.
        TRY_DB(pending = store.pending(QStringLiteral("PH")));
        QCOMPARE(pending.size(), 1);
        GeneratedRequest r = requestFromLine(pending[0], kDay.addDays(1));
        r.storeRemark = QStringLiteral("50% 'assay' \\ \"LOD\" _ परीक्षण");
        r.sentBy = QStringLiteral("O'BRIEN\\ü");
        TRY_DB(store.save(r));
        // No condition is needed because the refused attempts left no rows. The result is looked
        // up by lower-case column names, whatever the case used in the statement.
        const QVariantMap t = c.db().row(QStringLiteral("SELECT StrToQcQa, SendBy FROM testreqgen"));
        QCOMPARE(t.value("strtoqcqa").toString(), r.storeRemark);
        QCOMPARE(t.value("sendby").toString(), r.sentBy);
    }

    // A received line becomes a request with its label log row, its line locked and one
    // notification per workstation; the other lines of the note, even of the same material, stay
    // pending (a note holds one line per lot).
    void receivedLineBecomesRequest_data() { addBackendRows(); }
    void receivedLineBecomesRequest()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        int note = 0;
        TRY_DB(note = c.receive(QStringLiteral("PH"), {{QStringLiteral("RM0001"), QStringLiteral("B0")},
                                                      {QStringLiteral("RM0001"), QStringLiteral("B1")},
                                                      {QStringLiteral("RM0002"), QStringLiteral("L'1")}}));
        TestRequestStore store = c.store();
        QList<RequestLine> pending;
        TRY_DB(pending = store.pending(QStringLiteral("PH")));
        QCOMPARE(pending.size(), 3);
        // The note belongs to PH, so another division must not see its lines.
        QVERIFY(store.pending(QStringLiteral("EX")).isEmpty());
        // Taken as a copy, because the pending list is read anew further down while this line is
        // still the subject of the test.
        const RequestLine second = pending[1];
        QCOMPARE(second.lineNo, 2);
        QCOMPARE(second.sourceKind, kReceiptSource);
        QCOMPARE(second.srnNo, note);
        QCOMPARE(second.refNo, QStringLiteral("INV/77"));
        QCOMPARE(second.itemName, QStringLiteral("NAME OF RM0001"));
        QCOMPARE(second.mfgName, QStringLiteral("MAKER ONE"));
        QCOMPARE(second.sampleQty, 0.25);
        QCOMPARE(second.labels, 4);
        QCOMPARE(second.testType, kDefaultTestType);

        // Requesting one day after the receipt keeps three dates apart in the saved row: request
        // 11 June, receipt 10 June, bill 8 June.
        GeneratedRequest r = requestFromLine(second, kDay.addDays(1));
        r.storeRemark = QStringLiteral("Assay; don't skip LOD");
        r.sentBy = QStringLiteral("O'BRIEN");
        // An empty text from check means no objection; otherwise it returns the message that save
        // refuses with, as refusedRequestsWriteNothing shows.
        QCOMPARE(store.check(r), QString());
        TRY_DB(store.save(r));
        // save writes the number and the specification it found back into the request passed to
        // it.
        QCOMPARE(r.number, 1);
        QCOMPARE(r.specNo, QStringLiteral("2404/001"));
        // The sample and A.R. dates are expected to hold the day of saving by the server's clock,
        // not the request date of 2024.
        const QDate today = c.db().serverNow().date();

        const QVariantMap t = c.db().row(QStringLiteral("SELECT * FROM testreqgen"));
        QCOMPARE(c.count(QStringLiteral("testreqgen")), 1);
        QCOMPARE(t.value("matstatus").toString(), kStatusQuarantine);
        QCOMPARE(t.value("trntype").toInt(), 22);
        QCOMPARE(t.value("divcd").toString(), QStringLiteral("PH"));
        QCOMPARE(t.value("depcd").toString(), kSite);
        QCOMPARE(t.value("acyr").toInt(), kYear);
        QCOMPARE(t.value("reqdt").toDate(), kDay.addDays(1));
        QCOMPARE(t.value("armstno").toString(), QStringLiteral("2404/001"));
        QCOMPARE(t.value("srnno").toInt(), note);
        QCOMPARE(t.value("srndt").toDate(), kDay);
        QCOMPARE(t.value("refno").toString(), QStringLiteral("INV/77"));
        QCOMPARE(t.value("refdt").toDate(), kDay.addDays(-2));
        QCOMPARE(t.value("batch").toString(), QStringLiteral("B1"));
        QCOMPARE(t.value("mfgcd").toInt(), 7);
        QCOMPARE(t.value("partycd").toInt(), 1);
        QCOMPARE(t.value("qty").toDouble(), 100.0);
        QCOMPARE(t.value("grrate").toDouble(), 12.5);
        QCOMPARE(t.value("crqty").toDouble(), 1.0);
        // A NULL column also converts to 0, so this loop accepts either. The loop over the label
        // log further down insists on a stored zero.
        for (const char* zero : {"sqty", "assay", "lodwat", "extra", "smpno", "trlock", "revision"})
            QVERIFY2(t.value(zero).toDouble() == 0, zero);
        // The text "0" means that no A.R. number has been given yet: the same request, read back
        // through generated, answers false to hasArNo.
        QCOMPARE(t.value("arno").toString(), QStringLiteral("0"));
        QCOMPARE(t.value("smpdt").toDate(), today);
        QCOMPARE(t.value("ardt").toDate(), today);
        QCOMPARE(t.value("remark").toString(), QStringLiteral("4 DRUMS"));
        QCOMPARE(t.value("lblreq").toInt(), 4);
        QCOMPARE(t.value("strtoqcqa").toString(), QStringLiteral("Assay; don't skip LOD"));
        QCOMPARE(t.value("sendby").toString(), QStringLiteral("O'BRIEN"));
        QCOMPARE(t.value("add_by").toString(), QStringLiteral("STORES"));

        // The log row repeats the number, year and date of the request, which is how the two can
        // be matched.
        const QVariantMap log = c.db().row(QStringLiteral("SELECT * FROM lblprn"));
        QCOMPARE(c.count(QStringLiteral("lblprn")), 1);
        QCOMPARE(log.value("reqno").toInt(), 1);
        QCOMPARE(log.value("racyr").toInt(), kYear);
        QCOMPARE(log.value("reqdt").toDate(), kDay.addDays(1));
        QCOMPARE(log.value("srnno").toInt(), note);
        QCOMPARE(log.value("lblreq").toInt(), 4);
        for (const char* zero : {"qlblprn", "qlblprnc", "qlbllock", "utlblprn", "utlblprnc", "utlbllock", "arlblprn",
                                 "arlblprnc", "arlbllock", "altlock"})
            QVERIFY2(log.value(zero).toInt() == 0 && !log.value(zero).isNull(), zero);

        // Only line 2 is locked, though line 1 is of the same material.
        const auto locks = c.db().rows(QStringLiteral("SELECT Sr, altlock FROM PurDPlnt ORDER BY Sr"));
        QCOMPARE(locks[0].value("altlock").toInt(), 0);
        QCOMPARE(locks[1].value("altlock").toInt(), 1);
        QCOMPARE(locks[2].value("altlock").toInt(), 0);

        const auto notes = c.db().rows(QStringLiteral("SELECT * FROM popupmsg ORDER BY compip"));
        QCOMPARE(notes.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(notes[i].value("compip").toString(), QStringLiteral("10.0.0.%1").arg(i + 1));
            QCOMPARE(notes[i].value("msg_type").toString(), QStringLiteral("TR"));
            // The request number is shown with its year in front: year 2425 and number 1 give
            // 2425/1.
            QCOMPARE(notes[i].value("msg").toString(),
                     QStringLiteral("Test request no. : 2425/1 generated for NAME OF RM0001 (B1)."));
            QCOMPARE(notes[i].value("status_read").toInt(), 0);
            // All notifications of one request must carry the same time, so it has to be taken
            // once and not anew for each workstation.
            QCOMPARE(notes[i].value("msg_gen_dt").toString(), notes[0].value("msg_gen_dt").toString());
        }
        QVERIFY(QDateTime::fromString(notes[0].value("msg_gen_dt").toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());

        // The line has left the pending list and is listed with the generated requests.
        pending = store.pending(QStringLiteral("PH"));
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending[0].lineNo, 1);
        QCOMPARE(pending[1].itemCode, QStringLiteral("RM0002"));
        QCOMPARE(pending[1].batch, QStringLiteral("L'1"));
        // A request in quarantine belongs to the generated list and must not appear among the
        // decided ones.
        const auto generated = store.generated(QStringLiteral("PH"));
        QCOMPARE(generated.size(), 1);
        QCOMPARE(generated[0].requestNo, 1);
        QCOMPARE(generated[0].status, kStatusQuarantine);
        QCOMPARE(generated[0].storeRemark, QStringLiteral("Assay; don't skip LOD"));
        QVERIFY(!generated[0].hasArNo());
        QVERIFY(store.decided(QStringLiteral("PH")).isEmpty());
        // A new request has sample number 0, so a search for 0 finds it and a search for 1 finds
        // nothing.
        const auto found = store.findBySample(QStringLiteral("PH"), 0);
        QVERIFY(found);
        QCOMPARE(found->requestNo, 1);
        QVERIFY(!store.findBySample(QStringLiteral("PH"), 1));

        // A batch with an apostrophe is requested and locked like any other.
        GeneratedRequest q = requestFromLine(pending[1], kDay);
        TRY_DB(store.save(q));
        QCOMPARE(q.number, 2);
        QCOMPARE(c.db().scalar(QStringLiteral("SELECT altlock FROM PurDPlnt WHERE Sr = 3")).toInt(), 1);
        // Two saved requests times three workstations.
        QCOMPARE(c.count(QStringLiteral("popupmsg")), 6);
    }

    // A second request for a line already taken (a stale list, or another workstation) is refused and
    // writes nothing; so is a line that was sampled or transferred meanwhile.
    void secondRequestForALineIsRefused_data() { addBackendRows(); }
    void secondRequestForALineIsRefused()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        TRY_DB(c.receive(QStringLiteral("PH"), {{QStringLiteral("RM0001"), QStringLiteral("B1")},
                                               {QStringLiteral("RM0002"), QStringLiteral("L1")}}));
        TestRequestStore store = c.store();
        // Kept without reading it again, so that it plays the stale list of a user who opened it
        // before the first save.
        const QList<RequestLine> pending = store.pending(QStringLiteral("PH"));
        GeneratedRequest first = requestFromLine(pending[0], kDay);
        TRY_DB(store.save(first));

        // Another workstation, on its own connection, still lists the line.
        std::unique_ptr<Db> other;
        // A separate connection sees only what the first one has committed, as another workstation
        // would.
        TRY_DB(other = Db::openCatalog(c.cat.server(), c.cat.name()));
        TestRequestStore there(*other, kSite, kYear, QStringLiteral("QA"), QStringLiteral("AL"));
        GeneratedRequest again = requestFromLine(pending[0], kDay);
        QVERIFY_THROWS_EXCEPTION(RequestRefused, there.save(again));
        // The macro above proves only the type of the exception. The second attempt is there to
        // compare the message.
        try {
            there.save(again);
        } catch (const RequestRefused& e) {
            QCOMPARE(e.message(), kLineTakenMessage);
        }
        // A refused save must leave the number at 0, so that the caller does not show a number
        // that was never stored.
        QCOMPARE(again.number, 0);
        // Past the checks (a request raised between them and the save), the lock itself refuses.
        {
            // Calling write directly skips the checks made by save, so only the lock on the line
            // can refuse here. The braces end this transaction object before the first connection
            // updates the same table below.
            Transaction t(*other);
            QVERIFY_THROWS_EXCEPTION(RequestRefused, there.write(*other, again));
        }

        // The other line is taken up by a transfer meanwhile.
        c.db().exec(QStringLiteral("UPDATE PurDPlnt SET altlock = 1 WHERE Sr = 2"));
        GeneratedRequest transferred = requestFromLine(pending[1], kDay);
        QVERIFY_THROWS_EXCEPTION(RequestRefused, there.save(transferred));

        // One request, one log row and three notifications are all from the first save, so none of
        // the refused attempts left anything behind.
        QCOMPARE(c.count(QStringLiteral("testreqgen")), 1);
        QCOMPARE(c.count(QStringLiteral("lblprn")), 1);
        QCOMPARE(c.count(QStringLiteral("popupmsg")), 3);
        QCOMPARE(store.lastNumber(QStringLiteral("RM")), 1);
    }

    // Two workstations raise requests for the same lines at the same moment: every line gets exactly
    // one request, and the numbers stay unique.
    void concurrentRequestsTakeEachLineOnce_data() { addBackendRows(); }
    void concurrentRequestsTakeEachLineOnce()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        QList<std::pair<QString, QString>> lines;
        for (int i = 1; i <= 6; ++i)
            lines << std::pair{QStringLiteral("RM0001"), QStringLiteral("C%1").arg(i)};
        TRY_DB(c.receive(QStringLiteral("PH"), lines));
        // Read once, before the threads start, so both go through the same six lines in the same
        // order and compete for each of them.
        const QList<RequestLine> pending = c.store().pending(QStringLiteral("PH"));
        QCOMPARE(pending.size(), 6);
        // Both threads add to these counters, so they must be atomic.
        std::atomic<int> made{0}, refused{0};
        const QStringList failures = runAtOnce(2, [&](int) {
            // Each thread opens its own connection and store, so they meet only in the database,
            // as two workstations do.
            auto db = Db::openCatalog(c.cat.server(), c.cat.name());
            TestRequestStore s(*db, kSite, kYear, QStringLiteral("STORES"), QStringLiteral("AL"));
            for (const RequestLine& l : pending) {
                GeneratedRequest r = requestFromLine(l, kDay);
                try {
                    s.save(r);
                    ++made;
                } catch (const RequestRefused&) {
                    // Only a refusal counts as an expected outcome. Any other exception leaves the
                    // lambda uncounted, and the totals below would not come out.
                    ++refused;
                }
            }
        });
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
        // Two threads times six lines make twelve attempts: each line is won once and refused
        // once.
        QCOMPARE(made.load(), 6);
        QCOMPARE(refused.load(), 6);
        QCOMPARE(c.count(QStringLiteral("testreqgen")), 6);
        QCOMPARE(c.count(QStringLiteral("lblprn")), 6);
        QCOMPARE(c.count(QStringLiteral("popupmsg")), 18);
        // Six rows with six different batches mean that no line was requested twice. With unique
        // numbers, a highest number of 6 over six rows also means there are no gaps.
        QCOMPARE(c.db().scalar(QStringLiteral("SELECT COUNT(DISTINCT batch) FROM testreqgen")).toInt(), 6);
        QCOMPARE(c.db().scalar(QStringLiteral("SELECT MAX(reqno) FROM testreqgen")).toInt(), 6);
        QCOMPARE(c.db().scalar(QStringLiteral("SELECT COUNT(*) FROM PurDPlnt WHERE altlock = 1")).toInt(), 6);
    }

    // The save's checks, in order; nothing is written when one stops it.
    void refusedRequestsWriteNothing_data()
    {
        // The values of each row below are streamed in the order in which the columns are added
        // here.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("noSupplier");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QDate>("date");
        for (const QString& b : backends()) {
            const QByteArray p = b.toLatin1() + ": ";
            QTest::newRow(p + "no supplier") << b << "RM0001" << true << kNoSupplierMessage << kDay;
            // This request fails two checks at once, and the expected message fixes their order:
            // the supplier is checked before the specification.
            QTest::newRow(p + "no supplier before no specification") << b << "RM0005" << true << kNoSupplierMessage << kDay;
            // The two date rows lie one day past either end of the year, so an error of one day at
            // a limit would be caught.
            QTest::newRow(p + "T.R. date after the year") << b << "RM0001" << false << kDateOutsideYearMessage << QDate(2025, 4, 1);
            QTest::newRow(p + "T.R. date before the year") << b << "RM0001" << false << kDateOutsideYearMessage << QDate(2024, 3, 31);
            QTest::newRow(p + "specification without tests") << b << "RM0003" << false << kNoSpecificationMessage << kDay;
            QTest::newRow(p + "only a de-activated specification") << b << "RM0004" << false << kNoSpecificationMessage << kDay;
            QTest::newRow(p + "no specification") << b << "RM0005" << false << kNoSpecificationMessage << kDay;
        }
    }
    void refusedRequestsWriteNothing()
    {
        QFETCH(QString, backend);
        QFETCH(QString, item);
        QFETCH(bool, noSupplier);
        QFETCH(QString, message);
        QFETCH(QDate, date);
        Catalog c(backend);
        TRY_DB(c.receive(QStringLiteral("PH"), {{item, QStringLiteral("B1")}}));
        TestRequestStore store = c.store();
        GeneratedRequest r = requestFromLine(store.pending(QStringLiteral("PH")).first(), date);
        // Cleared on the request only, because receive always fills the supplier in; the stored
        // note keeps it.
        if (noSupplier)
            r.line.supplier.clear();
        // check and save must give the same message, so that a caller can ask first and show the
        // reason without trying to save.
        QCOMPARE(store.check(r), message);
        try {
            store.save(r);
            QFAIL("the request was saved");
        } catch (const RequestRefused& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(c.count(QStringLiteral("testreqgen")), 0);
        QCOMPARE(c.count(QStringLiteral("lblprn")), 0);
        QCOMPARE(c.count(QStringLiteral("popupmsg")), 0);
        // The note has a single line, so this reads its lock without a condition. A refused
        // request must leave it open for a later one.
        QCOMPARE(c.db().scalar(QStringLiteral("SELECT altlock FROM PurDPlnt")).toInt(), 0);
        // Another test type of the same material has no specification either.
        if (item == QStringLiteral("RM0001") && date == kDay) {
            // The condition holds only for the "no supplier" row. RM0001 has a specification, but
            // under type IP, so asking for EP must give "0", the answer for none.
            r.testType = QStringLiteral("EP");
            QCOMPARE(store.activeSpecification(item, r.testType), QStringLiteral("0"));
        }
    }

    // Request numbers run per bill type and year over every division, as the unique key of the
    // requests (and of their label log) does: an AL firm's request in CP, PH or EX, and a CP firm's,
    // each takes the number after the highest of the year.
    void numbersRunOverEveryDivision_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("firmDiv");
        QTest::addColumn<QString>("division");
        QTest::addColumn<int>("rm");
        QTest::addColumn<int>("pm");
        for (const QString& b : backends()) {
            const QByteArray p = b.toLatin1() + ": ";
            // Stored: an AL firm's RM 1..24 in PH and 25 in EX; a CP firm's RM 1..3 in CP and 40 in PH.
            QTest::newRow(p + "AL firm, PH") << b << "AL" << "PH" << 26 << 1;
            // The highest RM number over all divisions is 25, so the next is 26 here and in PH,
            // although the highest in PH alone is 24. PM starts at 1 because only RM rows are
            // stored.
            QTest::newRow(p + "AL firm, EX") << b << "AL" << "EX" << 26 << 1;
            QTest::newRow(p + "AL firm, CP") << b << "AL" << "CP" << 26 << 1;
            // The 40 stored in PH decides, giving 41; counting only the firm's own division would
            // give 4.
            QTest::newRow(p + "CP firm") << b << "CP" << "CP" << 41 << 1;
        }
    }
    void numbersRunOverEveryDivision()
    {
        QFETCH(QString, backend);
        QFETCH(QString, firmDiv);
        QFETCH(QString, division);
        QFETCH(int, rm);
        QFETCH(int, pm);
        Catalog c(backend);
        // Writes rows past the store, which picks numbers itself, so that the test can choose
        // division, number and year. All of them are RM rows.
        auto stored = [&](const char* div, int no, int year = kYear) {
            c.db().exec(QStringLiteral("INSERT INTO testreqgen (DepCD, TrnType, DivCD, AcYr, reqno, reqdt, billtype, ItmCD) "
                                       "VALUES ('P01', 22, ?, ?, ?, ?, 'RM', 'RM0001')"),
                        {QString::fromLatin1(div), year, no, kDay});
        };
        if (firmDiv == QStringLiteral("CP")) {
            for (int n = 1; n <= 3; ++n)
                stored("CP", n);
            stored("PH", 40);
        } else {
            for (int n = 1; n <= 24; ++n)
                stored("PH", n);
            stored("EX", 25);
        }
        // If the year were left out of the search for the highest number, this row would make the
        // next one 91.
        stored("PH", 90, 2324); // the year before

        TRY_DB(c.receive(division, {{QStringLiteral("RM0001"), QStringLiteral("B1")}}));
        // The bill type belongs to the whole note, so the PM material needs a note of its own.
        TRY_DB(c.receive(division, {{QStringLiteral("PM0001"), QStringLiteral("P1")}}, QStringLiteral("PM")));
        TestRequestStore store = c.store(firmDiv);
        const QList<RequestLine> pending = store.pending(division);
        QCOMPARE(pending.size(), 2);
        GeneratedRequest r = requestFromLine(lineOf(pending, QStringLiteral("RM0001")), kDay);
        GeneratedRequest p = requestFromLine(lineOf(pending, QStringLiteral("PM0001")), kDay);
        TRY_DB(store.save(r));
        TRY_DB(store.save(p));
        QCOMPARE(r.number, rm);
        QCOMPARE(p.number, pm);
        // Asked after the PM request was saved, which must not have moved the last number of RM.
        QCOMPARE(store.lastNumber(QStringLiteral("RM")), rm);
    }

    // An AL firm's chooser offers every division: a request raised in CP, then one in PH, then one
    // in EX are each saved with the next number (no PH request is ever refused after the CP one).
    void alFirmRequestsInEveryDivision_data() { addBackendRows(); }
    void alFirmRequestsInEveryDivision()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        TestRequestStore store = c.store(QStringLiteral("AL"));
        int expected = 0;
        // PH comes twice, so that a request there is also tried after others were saved in CP and
        // EX.
        for (const QString& division : {QStringLiteral("CP"), QStringLiteral("PH"), QStringLiteral("EX"), QStringLiteral("PH")}) {
            TRY_DB(c.receive(division, {{QStringLiteral("RM0001"), QStringLiteral("B-") + division}}));
            const QList<RequestLine> pending = store.pending(division);
            QVERIFY(!pending.isEmpty());
            // The line taken in the first PH round is locked and gone from the list, so the first
            // entry is the line just received.
            GeneratedRequest r = requestFromLine(pending.first(), kDay);
            TRY_DB(store.save(r));
            // Raised before comparing, so the four rounds expect 1, 2, 3 and 4, with no new start
            // when the division changes.
            QCOMPARE(r.number, ++expected);
        }
        QCOMPARE(c.count(QStringLiteral("testreqgen")), 4);
        QCOMPARE(c.count(QStringLiteral("lblprn")), 4);
    }

    // There is no backend column, because sourceKindOfRemark works on the text alone.
    void sourceKindFollowsTheExactRemark_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<int>("kind");
        QTest::newRow("re-test") << "RE-TEST" << kRetestSource;
        // Neither case nor blanks are evened out: only the exact text RE-TEST marks a re-test, and
        // the near misses here count as receipts.
        QTest::newRow("lower case") << "re-test" << kReceiptSource;
        QTest::newRow("trailing blank") << "RE-TEST " << kReceiptSource;
        QTest::newRow("receipt remark") << "4 DRUMS" << kReceiptSource;
        QTest::newRow("empty") << "" << kReceiptSource;
    }
    void sourceKindFollowsTheExactRemark()
    {
        QFETCH(QString, remark);
        QFETCH(int, kind);
        QCOMPARE(sourceKindOfRemark(remark), kind);
    }
};

// The guiless main runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstTestRequestStore)
#include "tst_test_request_store.moc"
