#include "QcFixture.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "frame/DateBox.h"
#include "catalog/LotStore.h"
#include "platform/Columns.h"
#include "qc_analysis/AnalyticalReport.h"
#include "qc_analysis/ArWorkLists.h"
#include "qc_analysis/RetestStore.h"
#include "qc_analysis/TestLibrary.h"
#include "qc_requests/SampleStore.h"
#include "qc_requests/TestRequestStore.h"
#include "qc_requests/ThreeStepRequestStore.h"
#include "qc_requests/ThreeStepSave.h"

#include <QTest>
#include <atomic>
#include <functional>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
const QString kDiv = QStringLiteral("PH");
const QString kApproved = QStringLiteral("A-Material Approved");
const QString kRejected = QStringLiteral("R-Material Rejected");

int firstYear()
{
    const QDate t = QDate::currentDate();
    return t.month() >= 4 ? t.year() : t.year() - 1;
}
int yearCode() { return (firstYear() % 100) * 100 + (firstYear() + 1) % 100; }

// A catalog with the QC masters and one goods receipt of today with the lots B1 (RM0001) and B2
// (RM0002), 50 each at rate 10, both waiting for their three-step request.
struct Plant {
    explicit Plant(const QString& backend) : cat(backend, QStringLiteral("tsr"))
    {
        CatalogSchema::build(db());
        seedQcMasters(db());
        note = receiveLines(db(), kSite, yearCode(), QStringLiteral("STORES"), kDiv,
                            {{QStringLiteral("RM0001"), QStringLiteral("B1")}, {QStringLiteral("RM0002"), QStringLiteral("B2")}},
                            today);
    }
    Db& db() { return cat.db(); }
    ThreeStepSave steps(Db* other = nullptr)
    {
        return ThreeStepSave(other ? *other : db(), kSite, QStringLiteral("AL"), firstYear(), QStringLiteral("QC"));
    }
    // The pending line of a batch, filled in as the store would at request entry.
    ThreeStepRequestRow pending(const QString& batch)
    {
        for (ThreeStepRequestRow r : ThreeStepRequests::list(db(), StepList::Pending, kDiv))
            if (r.batch == batch) {
                r.sampleDate = today;
                r.convRatio = 2;
                r.sampleQty = 0.5;
                r.sentBy = QStringLiteral("RAMESH");
                return r;
            }
        return {};
    }
    // A request as the QC pass holds it: decided, dated today.
    ThreeStepRequestRow request(const QString& billType, int sample, const QString& status = kApproved)
    {
        auto r = ThreeStepRequests::load(db(), {kDiv, kSite, today.year(), billType, sample});
        if (!r)
            return {};
        r->status = status;
        r->arDate = today;
        return *r;
    }
    QVariantMap lot(const QString& batch, const QString& extra = QString())
    {
        return db().row(QStringLiteral("SELECT * FROM plntstock WHERE Batch = ?") + extra, {batch});
    }
    QVariantMap row(const QString& sql, const QVariantList& params = {}) { return db().row(sql, params); }
    QStringList picture()
    {
        return tableRows(db(), {QStringLiteral("testreq"), QStringLiteral("testreqgen"), QStringLiteral("lblprn"),
                                QStringLiteral("PurDPlnt"), QStringLiteral("plntstock"), QStringLiteral("retestplnt")});
    }
    // Request, A.R. number and transfer of a batch's line; the sample number.
    int throughAll(const QString& batch, const QString& arNo, const QString& status = kApproved)
    {
        const int s = steps().saveRequest(kDiv, pending(batch));
        const ThreeStepRequestRow r = request(QStringLiteral("RM"), s, status);
        steps().recordArNumber(kDiv, r, arNo);
        steps().transfer(kDiv, request(QStringLiteral("RM"), s, status));
        return s;
    }
    ScratchCatalog cat;
    QDate today = QDate::currentDate();
    int note = 0;
};

double num(const QVariantMap& m, const char* c) { return m.value(QLatin1String(c)).toDouble(); }
QString str(const QVariantMap& m, const char* c) { return m.value(QLatin1String(c)).toString().trimmed(); }

} // namespace

class TstThreeStepSave : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // The road of one received line: request entry numbers sample 1 of the calendar year, stamps the
    // line and its lot and raises the stock under test once; the QC pass records the A.R. number
    // (trimmed, upper case) on request, line and lot; a re-save finds the request by its own key; the
    // transfer releases InStc x ratio - sample at rate / ratio, once, and locks the request. A rejected
    // lot is released the same way and keeps its decision, so no issue screen offers it.
    void road_data() { addBackendRows(); }
    void road()
    {
        QFETCH(QString, backend);
        Plant p(backend);
        const int year = p.today.year();
        QCOMPARE(ThreeStepRequests::list(p.db(), StepList::Pending, kDiv).size(), 2);
        int sample = 0;
        TRY_DB(sample = p.steps().saveRequest(kDiv, p.pending(QStringLiteral("B1"))));
        QCOMPARE(sample, 1);

        const QVariantMap req = p.row(QStringLiteral("SELECT * FROM testreq WHERE smpno = 1"));
        QCOMPARE(req.value(QStringLiteral("acyr")).toInt(), year);
        QCOMPARE(str(req, "arno"), QStringLiteral("RM/0"));
        QCOMPARE(str(req, "armstno"), QStringLiteral("2404/001"));
        QCOMPARE(num(req, "crqty"), 2.0);
        QCOMPARE(str(req, "sendby"), QStringLiteral("RAMESH"));
        const QVariantMap gen = p.row(QStringLiteral("SELECT * FROM testreqgen"));
        QCOMPARE(gen.value(QStringLiteral("reqno")).toInt(), 1);
        QCOMPARE(gen.value(QStringLiteral("acyr")).toInt(), year);
        QCOMPARE(str(gen, "matstatus"), QStringLiteral("Q-Quarantine Material"));
        QCOMPARE(p.row(QStringLiteral("SELECT COUNT(*) AS n FROM lblprn WHERE ReqNo = 1 AND RAcYr = ?"), {year})
                     .value(QStringLiteral("n")).toInt(), 1);
        const QVariantMap line = p.row(QStringLiteral("SELECT smpno, altlock FROM PurDPlnt WHERE Batch = 'B1'"));
        QCOMPARE(line.value(QStringLiteral("smpno")).toInt(), 1);
        QCOMPARE(line.value(QStringLiteral("altlock")).toInt(), 1);
        QCOMPARE(num(p.lot(QStringLiteral("B1")), "qcteststc"), 0.5);
        QCOMPARE(p.lot(QStringLiteral("B1")).value(QStringLiteral("smpno")).toInt(), 1);
        QCOMPARE(num(p.lot(QStringLiteral("B2")), "qcteststc"), 0.0);
        QCOMPARE(ThreeStepRequests::list(p.db(), StepList::Pending, kDiv).size(), 1);
        QCOMPARE(ThreeStepRequests::list(p.db(), StepList::UnderTest, kDiv).size(), 1);

        // QC pass: the placeholder asks for the A.R. number.
        ThreeStepRequestRow r = p.request(QStringLiteral("RM"), 1);
        r.assay = 99.1;
        QCOMPARE(p.steps().saveQcPass(kDiv, r), ThreeStepSave::QcPass::NeedsArNumber);
        QCOMPARE(str(p.row(QStringLiteral("SELECT arno FROM testreq WHERE smpno = 1")), "arno"), QStringLiteral("RM/0"));
        QCOMPARE(p.steps().recordArNumber(kDiv, r, QStringLiteral("   ")), QString());
        QString ar;
        TRY_DB(ar = p.steps().recordArNumber(kDiv, r, QStringLiteral("  ar/101 ")));
        QCOMPARE(ar, QStringLiteral("AR/101"));
        QCOMPARE(str(p.row(QStringLiteral("SELECT arno FROM testreq WHERE smpno = 1")), "arno"), ar);
        QCOMPARE(str(p.row(QStringLiteral("SELECT ARNo FROM PurDPlnt WHERE Batch = 'B1'")), "arno"), ar);
        QCOMPARE(str(p.lot(QStringLiteral("B1")), "arno"), ar);
        QCOMPARE(num(p.row(QStringLiteral("SELECT assay FROM testreq WHERE smpno = 1")), "assay"), 99.1);

        // Saved again by its own key.
        r = p.request(QStringLiteral("RM"), 1);
        QCOMPARE(r.arNo, ar);
        r.assay = 98.7;
        r.arDate = p.today.addDays(-1) < QDate(firstYear(), 4, 1) ? p.today : p.today.addDays(-1);
        QCOMPARE(p.steps().saveQcPass(kDiv, r), ThreeStepSave::QcPass::Saved);
        QCOMPARE(num(p.row(QStringLiteral("SELECT assay FROM testreq WHERE smpno = 1")), "assay"), 98.7);
        QCOMPARE(variantDate(p.lot(QStringLiteral("B1")).value(QStringLiteral("ardt"))), r.arDate);

        // Transfer.
        TRY_DB(p.steps().transfer(kDiv, p.request(QStringLiteral("RM"), 1)));
        const QVariantMap lot = p.lot(QStringLiteral("B1"));
        QCOMPARE(num(lot, "clstc"), 50 * 2 - 0.5);
        QCOMPARE(num(lot, "rate"), roundQty(num(req, "rate") / 2));
        QCOMPARE(str(lot, "matstatus"), kApproved);
        QCOMPARE(p.row(QStringLiteral("SELECT trlock FROM testreq WHERE smpno = 1")).value(QStringLiteral("trlock")).toInt(), 1);

        // A rejected lot is released like an approved one, and keeps its decision.
        ThreeStepRequestRow b2 = p.pending(QStringLiteral("B2"));
        b2.convRatio = 1;
        b2.sampleQty = 0;
        QCOMPARE(p.steps().saveRequest(kDiv, b2), 2);
        const ThreeStepRequestRow r2 = p.request(QStringLiteral("RM"), 2, kRejected);
        TRY_DB(p.steps().recordArNumber(kDiv, r2, QStringLiteral("AR/102")));
        TRY_DB(p.steps().transfer(kDiv, p.request(QStringLiteral("RM"), 2, kRejected)));
        QCOMPARE(num(p.lot(QStringLiteral("B2")), "clstc"), 50.0);
        QCOMPARE(str(p.lot(QStringLiteral("B2")), "matstatus"), kRejected);
        LotQuery q;
        q.itemCode = QStringLiteral("RM0002");
        q.issuableOnly = true;
        QVERIFY(LotStore(p.db(), kSite).lots(q).isEmpty());
    }

    // A re-test note's line: the request stamps the note's line (unlocked) and its untested lot; the
    // transfer releases the request's quantity less the sample and keeps the lot's rate.
    void retestReleasesQuantityLessSample_data() { addBackendRows(); }
    void retestReleasesQuantityLessSample()
    {
        QFETCH(QString, backend);
        Plant p(backend);
        TRY_DB(p.throughAll(QStringLiteral("B1"), QStringLiteral("AR/201")));
        RetestStore notes(p.db(), kSite, yearCode(), QStringLiteral("STORES"));
        RetestNote n;
        n.division = kDiv;
        n.noteDate = p.today;
        const QList<StockLot> lots = notes.lots(QStringLiteral("RM0001"));
        QCOMPARE(lots.size(), 1);
        notes.take(n, lots.first());
        n.qty = 20;
        TRY_DB(notes.save(n));
        const double rateBefore = num(p.lot(QStringLiteral("B1"), QStringLiteral(" AND ARNo = 'AR/201'")), "rate");

        ThreeStepRequestRow line;
        for (const ThreeStepRequestRow& r : ThreeStepRequests::list(p.db(), StepList::Pending, kDiv))
            if (r.sourceKind() == 11)
                line = r;
        QCOMPARE(line.batch, QStringLiteral("B1"));
        line.sampleDate = p.today;
        line.sampleQty = 1;
        line.convRatio = 1;
        int sample = 0;
        TRY_DB(sample = p.steps().saveRequest(kDiv, line));
        QCOMPARE(p.row(QStringLiteral("SELECT smpno, altlock FROM retestplnt")).value(QStringLiteral("smpno")).toInt(), sample);
        QCOMPARE(p.row(QStringLiteral("SELECT altlock FROM retestplnt")).value(QStringLiteral("altlock")).toInt(), 0);
        QCOMPARE(num(p.lot(QStringLiteral("B1"), QStringLiteral(" AND ARNo = '0'")), "qcteststc"), 1.0);

        const ThreeStepRequestRow r = p.request(QStringLiteral("RM"), sample);
        TRY_DB(p.steps().recordArNumber(kDiv, r, QStringLiteral("AR/202")));
        TRY_DB(p.steps().transfer(kDiv, p.request(QStringLiteral("RM"), sample)));
        const QVariantMap retested = p.lot(QStringLiteral("B1"), QStringLiteral(" AND ARNo = 'AR/202'"));
        QCOMPARE(num(retested, "clstc"), 19.0);
        QCOMPARE(num(retested, "rate"), rateBefore);
        QCOMPARE(num(p.lot(QStringLiteral("B1"), QStringLiteral(" AND ARNo = 'AR/201'")), "clstc"), 99.5 - 20);
    }

    // Every refusal gives its message and leaves the catalog exactly as it was.
    void refusals_data() { addBackendRows(); }
    void refusals()
    {
        QFETCH(QString, backend);
        Plant p(backend);
        const ThreeStepRequestRow lineB1 = p.pending(QStringLiteral("B1"));
        TRY_DB(p.throughAll(QStringLiteral("B1"), QStringLiteral("AR/301")));
        TRY_DB(p.steps().saveRequest(kDiv, p.pending(QStringLiteral("B2"))));
        const ThreeStepRequestRow b2 = p.request(QStringLiteral("RM"), 2);

        struct Case {
            const char* name;
            std::function<void()> step;
            QString message;
        };
        const auto with = [&](std::function<void(ThreeStepRequestRow&)> change) {
            ThreeStepRequestRow r = b2;
            change(r);
            return r;
        };
        // The request line with 300 characters in one of its free texts.
        const auto lineWith = [&](QString ThreeStepRequestRow::*field) {
            ThreeStepRequestRow l = lineB1;
            l.*field = QString(300, QLatin1Char('X'));
            return l;
        };
        const QList<Case> cases{
            {"status under test",
             [&] { p.steps().saveQcPass(kDiv, with([](ThreeStepRequestRow& r) { r.status = kUndecidedStatus; })); },
             kSelectStatusMessage},
            {"status under test at the A.R. box",
             [&] {
                 p.steps().recordArNumber(kDiv, with([](ThreeStepRequestRow& r) { r.status = kUndecidedStatus; }),
                                          QStringLiteral("AR/999"));
             },
             kSelectStatusMessage},
            {"A.R. date after the year",
             [&] {
                 p.steps().saveQcPass(kDiv, with([](ThreeStepRequestRow& r) { r.arDate = QDate(firstYear() + 1, 4, 1); }));
             },
             kDateOutsideYearMessage},
            {"A.R. date before the year",
             [&] {
                 p.steps().recordArNumber(kDiv, with([](ThreeStepRequestRow& r) { r.arDate = QDate(firstYear(), 3, 31); }),
                                          QStringLiteral("AR/999"));
             },
             kDateOutsideYearMessage},
            {"A.R. number of a lot", [&] { p.steps().recordArNumber(kDiv, b2, QStringLiteral("AR/301")); },
             kArNoExistsMessage},
            {"A.R. number in lower case with blanks",
             [&] { p.steps().recordArNumber(kDiv, b2, QStringLiteral("  ar/301  ")); }, kArNoExistsMessage},
            {"ratio 0 at the QC pass",
             [&] { p.steps().saveQcPass(kDiv, with([](ThreeStepRequestRow& r) { r.convRatio = 0; })); }, kRatioMessage},
            {"negative ratio at request entry",
             [&] {
                 ThreeStepRequestRow l = lineB1;
                 l.convRatio = -1;
                 p.steps().saveRequest(kDiv, l);
             },
             kRatioMessage},
            {"second transfer", [&] { p.steps().transfer(kDiv, p.request(QStringLiteral("RM"), 1)); },
             kAlreadyTransferredMessage},
            {"transfer before the A.R. number", [&] { p.steps().transfer(kDiv, b2); }, kAlreadyTransferredMessage},
            {"second request of one line", [&] { p.steps().saveRequest(kDiv, lineB1); }, kLineRequestedMessage},
            {"no supplier",
             [&] {
                 ThreeStepRequestRow l = lineB1;
                 l.supplierCode.clear();
                 p.steps().saveRequest(kDiv, l);
             },
             kNoSupplierMessage},
            // The free texts: one bound on both back ends, the field named.
            {"Sent by of 300 characters", [&] { p.steps().saveRequest(kDiv, lineWith(&ThreeStepRequestRow::sentBy)); },
             QStringLiteral("DbError: Sent by may hold at most 50 characters (300 given). Nothing was saved.")},
            {"To be tested for of 300 characters",
             [&] { p.steps().saveRequest(kDiv, lineWith(&ThreeStepRequestRow::toBeTestedFor)); },
             QStringLiteral("DbError: To be tested for may hold at most 255 characters (300 given). Nothing was saved.")},
            {"Tested by of 51 characters at the A.R. box",
             [&] {
                 p.steps().recordArNumber(kDiv, with([](ThreeStepRequestRow& r) { r.testedBy = QString(51, QLatin1Char('Q')); }),
                                          QStringLiteral("AR/999"));
             },
             QStringLiteral("DbError: Tested by may hold at most 50 characters (51 given). Nothing was saved.")},
        };
        const QStringList before = p.picture();
        for (const Case& c : cases) {
            QString got;
            try {
                c.step();
            } catch (const ThreeStepRefused& e) {
                got = e.message();
            } catch (const DbError& e) {
                got = QStringLiteral("DbError: ") + e.message();
            }
            QVERIFY2(got == c.message, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), got)));
            QVERIFY2(p.picture() == before, c.name);
        }

        // A ratio that reached the catalog as 0 is refused at the transfer.
        TRY_DB(p.steps().recordArNumber(kDiv, b2, QStringLiteral("AR/302")));
        p.db().exec(QStringLiteral("UPDATE testreq SET crqty = 0 WHERE smpno = 2"));
        const QStringList decided = p.picture();
        try {
            p.steps().transfer(kDiv, p.request(QStringLiteral("RM"), 2));
            QFAIL("a transfer with ratio 0 was saved");
        } catch (const ThreeStepRefused& e) {
            QCOMPARE(e.message(), kRatioMessage);
        }
        QCOMPARE(p.picture(), decided);
    }

    // Request entry stamps exactly the line it was made for: of two lines of one lot on one note the
    // second is requested alone, and the first afterwards. The request is filed under the login year
    // (the one the form's find and "Last No-" read), takes the request number after another
    // division's request of that year, and carries its sample, so the sample collection never lists
    // it.
    void requestStampsItsOwnLine_data() { addBackendRows(); }
    void requestStampsItsOwnLine()
    {
        QFETCH(QString, backend);
        Plant p(backend);
        int note = 0;
        // Two lines of one lot, as an older build let a note hold them (a save now refuses the second).
        TRY_DB(note = receiveOneLotTwice(p.db(), kSite, yearCode(), QStringLiteral("STORES"), kDiv, QStringLiteral("RM0001"),
                                         QStringLiteral("D1"), p.today));
        constexpr int loginYear = 2019;
        // A request of the year raised in another division (an AL firm's chooser offers every one).
        TRY_DB(p.db().exec(QStringLiteral("INSERT INTO testreqgen (DepCD, TrnType, DivCD, AcYr, reqno, reqdt, billtype, ItmCD) "
                                          "VALUES (?, 22, 'CP', ?, 1, ?, 'RM', 'RM0002')"),
                           {kSite, loginYear, dateParam(p.today)}));
        ThreeStepSave steps(p.db(), kSite, QStringLiteral("AL"), firstYear(), QStringLiteral("QC"), loginYear);
        QList<ThreeStepRequestRow> lines;
        for (const ThreeStepRequestRow& r : ThreeStepRequests::list(p.db(), StepList::Pending, kDiv))
            if (r.batch == QLatin1String("D1"))
                lines << r;
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].lineNo, 1);
        QCOMPARE(lines[1].lineNo, 2);
        ThreeStepRequestRow second = lines[1];
        second.sampleDate = p.today;
        second.sampleQty = 0.5;
        int sample = 0;
        TRY_DB(sample = steps.saveRequest(kDiv, second));
        const auto stamped = [&](int sr) {
            return p.row(QStringLiteral("SELECT smpno FROM PurDPlnt WHERE VRNo = ? AND Sr = ?"), {note, sr})
                .value(QStringLiteral("smpno")).toInt();
        };
        QCOMPARE(stamped(2), sample);
        QCOMPARE(stamped(1), 0);
        const QVariantMap req = p.row(QStringLiteral("SELECT AcYr FROM testreq WHERE smpno = ?"), {sample});
        QCOMPARE(req.value(QStringLiteral("acyr")).toInt(), loginYear);
        QVERIFY(ThreeStepRequests::find(p.db(), kDiv, kSite, loginYear, QStringLiteral("T"), QString::number(sample)));
        QCOMPARE(ThreeStepRequests::lastSampleNumber(p.db(), QStringLiteral("RM"), loginYear), sample);
        const QVariantMap gen = p.row(QStringLiteral("SELECT reqno, smpno, Sacyr, sqty FROM testreqgen WHERE DivCD = ?"), {kDiv});
        QCOMPARE(gen.value(QStringLiteral("reqno")).toInt(), 2);
        QCOMPARE(gen.value(QStringLiteral("smpno")).toInt(), sample);
        QCOMPARE(gen.value(QStringLiteral("sacyr")).toInt(), loginYear);
        QCOMPARE(num(gen, "sqty"), 0.5);
        QVERIFY(SampleStore(p.db(), kSite, yearCode(), QStringLiteral("QC")).pending(kDiv).isEmpty());

        // The first line is still free; the second cannot be requested again.
        ThreeStepRequestRow first = lines[0];
        first.sampleDate = p.today;
        TRY_DB(steps.saveRequest(kDiv, first));
        QCOMPARE(stamped(1), sample + 1);
        const QStringList before = p.picture();
        QVERIFY_THROWS_EXCEPTION(ThreeStepRefused, steps.saveRequest(kDiv, second));
        QCOMPARE(p.picture(), before);
    }

    // A failure in the middle of the request entry (the label log refuses its row) leaves nothing,
    // and the same line can be requested afterwards.
    void failedRequestLeavesNothing_data() { addBackendRows(); }
    void failedRequestLeavesNothing()
    {
        QFETCH(QString, backend);
        Plant p(backend);
        refuseInsert(p.db(), QStringLiteral("lblprn"), QStringLiteral("Batch"), QStringLiteral("B1"));
        const QStringList before = p.picture();
        QVERIFY_THROWS_EXCEPTION(DbError, p.steps().saveRequest(kDiv, p.pending(QStringLiteral("B1"))));
        QCOMPARE(p.picture(), before);
    }

    // The request's own testreqgen row carries its sample, but the analytical report never takes it:
    // not in the pending list, a report on it refused, nor a release by an A.R. number it was given;
    // the transfer brings the lot's grams into stock once (TS), never a second time (IN).
    void reportNeverTakesItsSample_data() { addBackendRows(); }
    void reportNeverTakesItsSample()
    {
        QFETCH(QString, backend);
        Plant p(backend);
        int s = 0;
        TRY_DB(s = p.steps().saveRequest(kDiv, p.pending(QStringLiteral("B1"))));
        QCOMPARE(p.row(QStringLiteral("SELECT smpno FROM testreqgen")).value(QStringLiteral("smpno")).toInt(), s);
        QList<QVariantMap> pending;
        TRY_DB(pending = ArWorkLists::pending(p.db(), kDiv, kSite));
        QVERIFY(pending.isEmpty());

        ArSave in;
        ArReport& r = in.report;
        r.site = kSite;
        r.division = kDiv;
        r.billType = QStringLiteral("RM");
        r.specification = QStringLiteral("2404/001");
        r.yearCode = yearCode();
        r.arDate = p.today;
        r.sampleYear = p.today.year();
        r.sampleNo = s;
        r.sampleDate = p.today;
        r.itemCode = QStringLiteral("RM0001");
        r.batch = QStringLiteral("B1");
        r.status = kApproved;
        in.numbering = {QStringLiteral("AL"), kDiv, QStringLiteral("RM"), QString::number(yearCode()), {}, 0};
        in.reqNo = 1;
        in.reqDate = p.today;
        in.stage = ArStage::Approver;
        in.user = QStringLiteral("ANIL");
        in.now = QDateTime(p.today, QTime(10, 0));
        in.release = true;
        const QStringList before = p.picture();
        try {
            ArStore::save(p.db(), in);
            QFAIL("a report took the sample of a three-step request");
        } catch (const QcRefusal& e) {
            QVERIFY2(e.message().startsWith(kThreeStepSampleMessage.arg(s)), qPrintable(e.message()));
        }
        QCOMPARE(p.picture(), before);
        QCOMPARE(p.db().scalar(QStringLiteral("SELECT COUNT(*) FROM artestentmst")).toInt(), 0);

        // The three-step road releases the lot once.
        TRY_DB(p.steps().recordArNumber(kDiv, p.request(QStringLiteral("RM"), s), QStringLiteral("AR/401")));
        TRY_DB(p.steps().transfer(kDiv, p.request(QStringLiteral("RM"), s)));
        QCOMPARE(num(p.lot(QStringLiteral("B1")), "clstc"), 99.5);

        // A request row that was given the A.R. number (as an older build let a report do) is still
        // never released by it.
        p.db().exec(QStringLiteral("UPDATE testreqgen SET arno = 'AR/401'"));
        QVERIFY_THROWS_EXCEPTION(QcRefusal, ArStore::releaseLot(p.db(), {kSite, kDiv, QStringLiteral("RM"), s,
                                                                        QStringLiteral("AR/401"), 1, p.today, p.today, 0,
                                                                        0, 0, kApproved}));
        QCOMPARE(num(p.lot(QStringLiteral("B1")), "clstc"), 99.5);
        QCOMPARE(p.row(QStringLiteral("SELECT trlock FROM testreqgen")).value(QStringLiteral("trlock")).toInt(), 0);
    }

    // Two workstations transfer one request at the same moment: the lot rises once.
    void concurrentTransfersReleaseOnce()
    {
        if (!backends().contains(QStringLiteral("postgres")))
            QSKIP("needs a PostgreSQL server (TAREX_TEST_PG)");
        Plant p(QStringLiteral("postgres"));
        const int s = p.steps().saveRequest(kDiv, p.pending(QStringLiteral("B1")));
        TRY_DB(p.steps().recordArNumber(kDiv, p.request(QStringLiteral("RM"), s), QStringLiteral("AR/401")));
        const ThreeStepRequestRow r = p.request(QStringLiteral("RM"), s);
        std::atomic<int> done{0}, refused{0};
        const QStringList failures = runAtOnce(2, [&](int) {
            auto db = Db::openCatalog(p.cat.server(), p.cat.name());
            try {
                p.steps(db.get()).transfer(kDiv, r);
                ++done;
            } catch (const ThreeStepRefused&) {
                ++refused;
            }
        });
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
        QCOMPARE(done.load(), 1);
        QCOMPARE(refused.load(), 1);
        QCOMPARE(num(p.lot(QStringLiteral("B1")), "clstc"), 99.5);
    }
};

QTEST_MAIN(TstThreeStepSave)
#include "tst_three_step_save.moc"
