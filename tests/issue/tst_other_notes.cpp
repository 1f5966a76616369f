// Other issue and other return notes: the lots each line moves (never below zero, never a rejected
// lot, only this site's), the give-back of a modification, the numbering and the year's bounds.
#include "BmrFixture.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Session.h"
#include "issue/OtherNoteStore.h"
#include "platform/Numbers.h"

#include <QMutex>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>
#include <map>

using namespace tarex;
using namespace tarex::test;

using Lines = QList<std::pair<QString, double>>; // (lot, qty)
// The macro takes a single argument, so the alias keeps the comma of the pair's type out of it. It
// stands before the unnamed namespace because the macro has to be used at global scope. The data
// columns of lotsMove() carry this type.
Q_DECLARE_METATYPE(Lines)

namespace {

const QString kSite = QStringLiteral("P01");
const QString kUser = QStringLiteral("ADMIN");
constexpr int kYear = 2425;
const QDate kDay(2025, 1, 15);
const QDate kRecv(2024, 6, 10);

// Apart from site, item, batch and the number derived from the item's prefix, all fixture lots
// share the same values. Within one site and item only the batch tells them apart, until
// lotOffers() changes an expiry.
LotKey key(const QString& item, const QString& batch, const QString& site = kSite)
{
    const QString ar = item.startsWith(QLatin1String("PM")) ? QStringLiteral("PM/24/0001") : QStringLiteral("RM/24/0001");
    return {site, item, 7, batch, QStringLiteral("12/2026"), QStringLiteral("01/2024"), 3, kRecv, ar, kRecv};
}

// The lots of the fixture, by short name.
const std::map<QString, LotKey>& lots()
{
    // Built on first use and not changed afterwards, so references from at() stay valid and the
    // two threads in numbering() can read it at the same time. OTH is the one lot held at another
    // site, P02.
    static const std::map<QString, LotKey> m{{QStringLiteral("MAR"), key(QStringLiteral("RM0001"), QStringLiteral("L-MAR"))},
                                             {QStringLiteral("JAN"), key(QStringLiteral("RM0001"), QStringLiteral("L-JAN"))},
                                             {QStringLiteral("CUR"), key(QStringLiteral("RM0002"), QStringLiteral("L-CUR"))},
                                             {QStringLiteral("REJ"), key(QStringLiteral("RM0001"), QStringLiteral("L-REJ"))},
                                             {QStringLiteral("PMA"), key(QStringLiteral("PM0001"), QStringLiteral("P-A"))},
                                             {QStringLiteral("OTH"), key(QStringLiteral("RM0001"), QStringLiteral("L-OTH"), QStringLiteral("P02"))}};
    return m;
}
// Needs an entry for each name in lots(): the Catalog constructor looks the quantities up with
// at(), which throws on a missing name. The expected stocks in the tests are worked out from these
// numbers.
const std::map<QString, double> kStart{{QStringLiteral("MAR"), 40}, {QStringLiteral("JAN"), 20}, {QStringLiteral("CUR"), 5},
                                       {QStringLiteral("REJ"), 90}, {QStringLiteral("PMA"), 30}, {QStringLiteral("OTH"), 50}};

// The leave that save() asks for before it rewrites a stored note; the tests pass an empty grant
// where the refusal itself is wanted.
ModifyGrant adminGrant() { return adminLeave(kUser, kOtherModifyTag); }

// Each test row builds its own catalog, so stocks start at kStart and each number series at 1,
// whatever ran before.
struct Catalog {
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("oth"))
    {
        Db& db = cat.db();
        // The tables must exist before the formula and the lots are written into them.
        CatalogSchema::build(db);
        seedBmrFormula(db);
        // All lots but REJ are approved. REJ gets 90, ample stock, so a refusal to issue it can
        // only come from its decision and not from its quantity.
        for (const auto& [name, k] : lots())
            addDecidedLot(db, k, kStart.at(name),
                          name == QLatin1String("REJ") ? kRejectedDecision : QStringLiteral("A-Material Approved"));
        db.execCount(QStringLiteral("DELETE FROM MstDiv"));
        // PH goes in before EX on purpose for numbering(), which expects firstDivision() to give
        // EX: the order is by code, not by insertion.
        db.execCount(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA'), ('EX', 'EXPORT')"));
        // One account that passes and two that fail for one reason each: D0002 is an internal
        // department but inactive, S0001 is active but of another type. modification() expects
        // both to be refused.
        db.execCount(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, DAct) VALUES "
                                    "('D0001', 'DINT', 'MAINTENANCE', 0), ('D0002', 'DINT', 'CLOSED DEPT', 1), "
                                    "('S0001', 'DPUR', 'A SUPPLIER', 0)"));
    }
    OtherNoteStore store(OtherKind kind) { return OtherNoteStore(cat.db(), kSite, kYear, kUser, kind); }
    // Looks the lot up at its own site, so OTH is read from P02. A lot that is not found gives -1,
    // which can't be mistaken for an expected stock, as these are zero or more.
    double stock(const QString& name)
    {
        const LotKey& k = lots().at(name);
        auto l = LotStore(cat.db(), k.site).find(k);
        return l ? l->closing : -1;
    }
    // Counts the rows of whichever table is named, headers or lines. The name goes into the SQL as
    // it is, so pass only fixed table names.
    int notes(const QString& table) { return cat.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }
    ScratchCatalog cat;
};

// Builds a note that passes all checks by default: a date within the year, an active department
// and a bill type. A test then spoils just the one thing it is about. The same lot may be named
// twice and gives two lines; an unknown short name throws from lots().at().
OtherNote note(const Lines& lines, const QString& billType = QStringLiteral("RM"))
{
    OtherNote n;
    n.division = QStringLiteral("PH");
    n.billType = billType;
    n.voucherDate = kDay;
    n.account = QStringLiteral("D0001");
    n.remark = QStringLiteral("FOR TRIALS");
    for (const auto& [lot, qty] : lines) {
        OtherLine l;
        l.lot = lots().at(lot);
        l.qty = qty;
        l.rate = 2;
        l.partyCode = 1;
        // A remark that differs by lot lets modification() see that the text came back with the
        // right line.
        l.remark = QStringLiteral("R-") + lot;
        n.lines << l;
    }
    return n;
}

// Tries to save and gives the refusal's text, or an empty string when the note was saved, so a
// call that succeeds does write to the catalog. The note is taken by value: what save() fills in,
// such as the number, does not reach the caller. Only DbError is caught; anything else fails the
// test.
QString refusal(OtherNoteStore& store, OtherNote n, const ModifyGrant& grant = {}, bool blank = false)
{
    try {
        store.save(n, grant, blank);
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

// Lines as "L-MAR:10" in their stored order, so that comparing two lists finds a changed quantity,
// a changed lot or a changed order.
QStringList lineLots(const OtherNote& n)
{
    QStringList out;
    for (const OtherLine& l : n.lines)
        out << QStringLiteral("%1:%2").arg(l.lot.batch).arg(l.qty);
    return out;
}

} // namespace

class TstOtherNotes : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Works on the check alone, without a catalog: the year's bounds and whether the account is
    // active are handed in.
    void checksInOrder()
    {
        const QDate first(2024, 4, 1), last(2025, 3, 31);
        using F = OtherNoteCheck::Field;
        // The change is applied to a valid two-line note; the message is only the expected
        // beginning of the text.
        struct Case {
            const char* name;
            std::function<void(OtherNote&)> change;
            bool accountActive;
            F field;
            QString message;
        };
        const QList<Case> cases{
            {"31 March accepted", [](OtherNote& n) { n.voucherDate = QDate(2025, 3, 31); }, true, F::None, {}},
            {"1 April accepted", [](OtherNote& n) { n.voucherDate = QDate(2024, 4, 1); }, true, F::None, {}},
            {"1 April after refused", [](OtherNote& n) { n.voucherDate = QDate(2025, 4, 1); }, true, F::VoucherDate,
             QStringLiteral("Not Valid Date for Accounting Year selected..")},
            {"date before account", [](OtherNote& n) { n.voucherDate = QDate(2024, 3, 31); n.account.clear(); }, false,
             F::VoucherDate, QStringLiteral("Not Valid Date for Accounting Year selected..")},
            {"no account", [](OtherNote& n) { n.account = QStringLiteral("  "); }, false, F::Account,
             QStringLiteral("First Fill up the A/c Name")},
            {"unknown account", [](OtherNote&) {}, false, F::Account, QStringLiteral("Party code does not exists.")},
            {"no bill type", [](OtherNote& n) { n.billType.clear(); }, true, F::BillType, QStringLiteral("Please Select BillType")},
            {"blank", [](OtherNote& n) { n.lines.clear(); }, true, F::Blank, kBlankNoteQuestion},
            {"zero quantity", [](OtherNote& n) { n.lines[1].qty = 0.0004; }, true, F::Line, QStringLiteral("Line 2 (RM0001, batch L-JAN)")},
        };
        for (const Case& c : cases) {
            // A fresh note for each case, since the change alters it and would otherwise carry
            // over into the next one.
            OtherNote n = note({{QStringLiteral("MAR"), 1}, {QStringLiteral("JAN"), 1}});
            c.change(n);
            const OtherNoteCheck r = checkOtherNote(n, first, last, c.accountActive);
            QVERIFY2(r.field == c.field, c.name);
            // An empty expected text matches any message, so for the accepted dates it is the
            // field None above that decides.
            QVERIFY2(r.message.startsWith(c.message), qPrintable(QStringLiteral("%1: %2").arg(c.name, r.message)));
        }
    }

    // One table: a note saved (and perhaps another issue after it, and a modification), with the lot
    // stocks it leaves or the refusal that leaves everything as it was.
    void lotsMove_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("kind");
        QTest::addColumn<Lines>("first");
        QTest::addColumn<bool>("blankYes");
        QTest::addColumn<Lines>("issuedSince");
        QTest::addColumn<bool>("modify");
        QTest::addColumn<Lines>("modified");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<Lines>("stocks");
        const int issue = int(OtherKind::Issue), ret = int(OtherKind::Return);
        // One row without its back end. The members follow the order of the columns, and the
        // streaming at the end must keep that order and the exact types, as QTest matches values
        // to columns by position.
        struct Row {
            const char* name;
            int kind;
            Lines first;
            bool blankYes;
            Lines since;
            bool modify;
            Lines modified;
            QString refused;
            Lines stocks;
        };
        const QString M = QStringLiteral("MAR"), J = QStringLiteral("JAN"), C = QStringLiteral("CUR"),
                      R = QStringLiteral("REJ"), O = QStringLiteral("OTH");
        // Worked from MAR 40, JAN 20, CUR 5. The modified issue leaves 30 and 15 at first; giving
        // back makes it 40 and 20 again, and the new lines take 35 of MAR and 3 of CUR: 5, 20 and
        // 2. Without giving back first, 35 would not fit into the 30 left, while 41 is beyond even
        // the full 40. Two lines of one lot count together: 15 + 6 = 21 is above 20, 15 + 5
        // empties the lot to 0.
        const QList<Row> rows{
            {"new issue", issue, {{M, 10}, {J, 5}}, false, {}, false, {}, {}, {{M, 30}, {J, 15}}},
            {"new return", ret, {{M, 10}, {J, 0.5}}, false, {}, false, {}, {}, {{M, 50}, {J, 20.5}}},
            {"issue modified: line removed, line added, line raised", issue, {{M, 10}, {J, 5}}, false, {}, true,
             {{M, 35}, {C, 3}}, {}, {{M, 5}, {J, 20}, {C, 2}}},
            {"issue modified: raised beyond the lot", issue, {{M, 10}, {J, 5}}, false, {}, true, {{M, 41}, {J, 5}},
             QStringLiteral("Line 1 (RM0001, batch L-MAR)"), {{M, 30}, {J, 15}}},
            {"return modified: line removed lowers, line added raises", ret, {{M, 10}, {J, 2}}, false, {}, true,
             {{J, 4}, {C, 1}}, {}, {{M, 40}, {J, 24}, {C, 6}}},
            {"return modified: removed line's stock issued since", ret, {{J, 10}}, false, {{J, 25}}, true, {{M, 1}},
             QStringLiteral("Stored line Line 1 (RM0001, batch L-JAN) cannot give back"), {{J, 5}, {M, 40}}},
            {"rejected lot issued", issue, {{M, 1}, {R, 1}}, false, {}, false, {}, QStringLiteral("rejected"),
             {{M, 40}, {R, 90}}},
            {"another site's lot", issue, {{O, 1}}, false, {}, false, {}, QStringLiteral("not held at this site"), {{O, 50}}},
            {"another site's lot returned", ret, {{O, 1}}, false, {}, false, {}, QStringLiteral("not held at this site"),
             {{O, 50}}},
            {"two lines of one lot above its stock", issue, {{J, 15}, {J, 6}}, false, {}, false, {},
             QStringLiteral("Line 2 (RM0001, batch L-JAN): The stock lot"), {{J, 20}}},
            {"two lines of one lot within its stock", issue, {{J, 15}, {J, 5}}, false, {}, false, {}, {}, {{J, 0}}},
            {"blank note answered Yes", issue, {}, true, {}, false, {}, {}, {{M, 40}, {J, 20}}},
            {"blank note not answered", ret, {}, false, {}, false, {}, kBlankNoteQuestion, {{M, 40}}},
        };
        // Each case runs once per back end, with the back end's name in front so that the row
        // names stay unique.
        for (const QString& b : backends())
            for (const Row& r : rows)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(b, QLatin1String(r.name))))
                    << b << r.kind << r.first << r.blankYes << r.since << r.modify << r.modified << r.refused << r.stocks;
    }
    void lotsMove()
    {
        QFETCH(QString, backend);
        QFETCH(int, kind);
        QFETCH(Lines, first);
        QFETCH(bool, blankYes);
        QFETCH(Lines, issuedSince);
        QFETCH(bool, modify);
        QFETCH(Lines, modified);
        QFETCH(QString, refused);
        QFETCH(Lines, stocks);
        Catalog c(backend);
        OtherNoteStore store = c.store(OtherKind(kind));
        // An issue and a return are stored in different pairs of tables, header and lines; the
        // counts below look into the pair of the kind under test.
        const QString head = kind == int(OtherKind::Issue) ? QStringLiteral("OthIMPlnt") : QStringLiteral("OthRtMPlnt");
        const QString body = kind == int(OtherKind::Issue) ? QStringLiteral("OthIDPlnt") : QStringLiteral("OthRtDPlnt");

        OtherNote n = note(first);
        if (!modify) {
            const QString why = refusal(store, n, {}, blankYes);
            if (refused.isEmpty()) {
                QVERIFY2(why.isEmpty(), qPrintable(why));
                // refusal() saved a copy, so n was given no number here; the first note of a fresh
                // catalog is number 1.
                const auto again = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
                QVERIFY(again);
                QCOMPARE(again->lines.size(), first.size());
                QCOMPARE(c.notes(body), int(first.size()));
            } else {
                QVERIFY2(why.contains(refused), qPrintable(why));
                QCOMPARE(c.notes(head), 0);
                QCOMPARE(c.notes(body), 0);
            }
        } else {
            // Saved directly and not through refusal(), because n has to receive its number for
            // the loads below.
            TRY_DB(store.save(n));
            if (!issuedSince.isEmpty()) {
                // Another issue takes the returned stock away: JAN goes 20 + 10 = 30, then 30 - 25
                // = 5. Removing the return's line would need 10 back out of these 5, so the
                // modification must be refused and JAN stay at 5.
                OtherNote since = note(issuedSince);
                TRY_DB(c.store(OtherKind::Issue).save(since));
            }
            auto loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), n.number);
            QVERIFY(loaded);
            const QStringList before = lineLots(*loaded);
            // Only the lines are exchanged; the rest of the loaded note stays, including the
            // loaded state without which save() refuses a rewrite.
            loaded->lines = note(modified).lines;
            const QString why = refusal(store, *loaded, adminGrant());
            // Read again from the catalog, since refusal() worked on a copy and *loaded says
            // nothing about what was stored.
            const auto after = store.load(QStringLiteral("PH"), QStringLiteral("RM"), n.number);
            if (refused.isEmpty()) {
                QVERIFY2(why.isEmpty(), qPrintable(why));
                QCOMPARE(after->lines.size(), modified.size());
            } else {
                QVERIFY2(why.contains(refused), qPrintable(why));
                QCOMPARE(lineLots(*after), before);
                // The mark of who modified the note must not be left behind either when the
                // modification is refused.
                QVERIFY(after->modifiedBy.isEmpty());
            }
        }
        // qFuzzyCompare() compares relative to the size of its values and is of no use against
        // zero, so 1 is added to both sides; the case that empties JAN expects exactly 0. Only the
        // lots named in the row are checked.
        for (const auto& [lot, qty] : stocks)
            QVERIFY2(qFuzzyCompare(c.stock(lot) + 1, qty + 1),
                     qPrintable(QStringLiteral("%1: %2, expected %3").arg(lot).arg(c.stock(lot)).arg(qty)));
    }

    void numbering_data() { addBackendRows(); }
    void numbering()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        OtherNoteStore issues = c.store(OtherKind::Issue);
        OtherNoteStore returns = c.store(OtherKind::Return);
        QCOMPARE(issues.firstDivision(), QStringLiteral("EX"));
        // An empty series reports 0, and the next note gets the last number plus one.
        QCOMPARE(issues.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")), 0);

        // Each series starts at 1: RM and PM apart, issues and returns apart.
        OtherNote a = note({{QStringLiteral("MAR"), 1}});
        OtherNote b = note({{QStringLiteral("MAR"), 1}});
        OtherNote p = note({{QStringLiteral("PMA"), 1}}, QStringLiteral("PM"));
        OtherNote r = note({{QStringLiteral("MAR"), 1}});
        // save() writes the number it gave into the note passed to it, which is what the
        // comparisons below read.
        TRY_DB(issues.save(a));
        TRY_DB(issues.save(b));
        TRY_DB(issues.save(p));
        TRY_DB(returns.save(r));
        QCOMPARE(a.number, 1);
        QCOMPARE(b.number, 2);
        QCOMPARE(p.number, 1);
        QCOMPARE(r.number, 1);
        QCOMPARE(issues.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")), 2);
        QCOMPARE(issues.lastNumber(QStringLiteral("PH"), QStringLiteral("PM")), 1);
        QCOMPARE(returns.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")), 1);

        // The last day of the year is accepted; the day after it is refused with nothing written.
        OtherNote last = note({{QStringLiteral("JAN"), 1}});
        last.voucherDate = QDate(2025, 3, 31);
        TRY_DB(issues.save(last));
        QCOMPARE(last.number, 3);
        OtherNote after = note({{QStringLiteral("JAN"), 1}});
        after.voucherDate = QDate(2025, 4, 1);
        // The refused note must not use up a number or move stock: the last number stays 3, and
        // JAN has lost only the 1 of the accepted note, 20 - 1 = 19.
        QCOMPARE(refusal(issues, after), QStringLiteral("Not Valid Date for Accounting Year selected.."));
        QCOMPARE(issues.lastNumber(QStringLiteral("PH"), QStringLiteral("RM")), 3);
        QCOMPARE(c.stock(QStringLiteral("JAN")), 19.0);

        // Two workstations saving at once get two numbers.
        QStringList failures;
        QList<int> numbers;
        QMutex guard;
        // Runs in its own thread with its own connection to the same catalog. A refusal is
        // collected as text and checked in the main thread, because an exception leaving the
        // thread's function would end the program.
        auto workstation = [&](const QString& lot) {
            try {
                auto db = Db::openCatalog(c.cat.server(), c.cat.name());
                OtherNoteStore s(*db, kSite, kYear, kUser, OtherKind::Issue);
                OtherNote n = note({{lot, 1}});
                s.save(n);
                // Locked only after the save, so the lock guards the shared lists and does not put
                // the two saves one after the other, which would defeat the test.
                QMutexLocker lock(&guard);
                numbers << n.number;
            } catch (const DbError& e) {
                QMutexLocker lock(&guard);
                failures << e.message();
            }
        };
        // Two different lots, so the threads compete for the next number and not for the stock of
        // one lot.
        std::unique_ptr<QThread> one(QThread::create(workstation, QStringLiteral("MAR")));
        std::unique_ptr<QThread> two(QThread::create(workstation, QStringLiteral("CUR")));
        one->start();
        two->start();
        // Both threads have to be finished before the lists are read without the lock; they also
        // refer to local variables of this function.
        QVERIFY(one->wait(60000));
        QVERIFY(two->wait(60000));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // Either thread may come first, so only the set of numbers is fixed: 4 and 5, following
        // the 3 notes already in the series.
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers, (QList<int>{4, 5}));
    }

    void modification_data() { addBackendRows(); }
    void modification()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        OtherNoteStore store = c.store(OtherKind::Issue);
        // A packing material on a note of bill type RM is accepted. PMA is the line whose material
        // is de-activated further down.
        OtherNote n = note({{QStringLiteral("MAR"), 4}, {QStringLiteral("PMA"), 2}});
        // An account never looked up, or no longer an active internal department, is refused.
        for (const QString& acc : {QStringLiteral("D0002"), QStringLiteral("S0001"), QStringLiteral("NOSUCH")}) {
            OtherNote bad = n;
            bad.account = acc;
            QCOMPARE(refusal(store, bad), QStringLiteral("Party code does not exists."));
        }
        TRY_DB(store.save(n));
        // note() sets only the account's code; the name is filled in by save() from the account it
        // looked up.
        QCOMPARE(n.accountName, QStringLiteral("MAINTENANCE"));

        // A material de-activated since is loaded and kept by a modification, its stock untouched.
        c.cat.db().execCount(QStringLiteral("UPDATE MstItem SET DAct = 1 WHERE ItmCD = 'PM0001'"));
        auto loaded = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        QVERIFY(loaded);
        QCOMPARE(loaded->lines.size(), 2);
        QVERIFY(!loaded->lines[0].itemInactive);
        QVERIFY(loaded->lines[1].itemInactive);
        QCOMPARE(loaded->lines[1].remark, QStringLiteral("R-PMA"));

        // Without Modify's leave nothing is saved; a note never loaded cannot be rewritten; the bill type stays.
        QVERIFY(refusal(store, *loaded).contains(QStringLiteral("only after Modify")));
        OtherNote stray = n;
        // The note has its number from the save above, but without the loaded state a number alone
        // does not let it overwrite the stored note.
        stray.loaded.reset();
        QVERIFY(refusal(store, stray).contains(QStringLiteral("must be found and opened with Modify")));
        OtherNote moved = *loaded;
        moved.billType = QStringLiteral("PM");
        QVERIFY(refusal(store, moved, adminGrant()).contains(QStringLiteral("cannot change its division or bill type")));

        // With it, the stored voucher date stays whatever the box shows, and the stocks net out.
        loaded->voucherDate = QDate(2025, 2, 1);
        loaded->remark = QStringLiteral("CHANGED");
        // MAR is 36 after the first save; the stored 4 come back and 6 go out: 36 + 4 - 6 = 34.
        // PMA gives back 2 and takes 2 and stays at 28, although its material is now inactive.
        loaded->lines[0].qty = 6;
        TRY_DB(store.save(*loaded, adminGrant()));
        QCOMPARE(loaded->voucherDate, kDay);
        const auto again = store.load(QStringLiteral("PH"), QStringLiteral("RM"), 1);
        QCOMPARE(again->voucherDate, kDay);
        QCOMPARE(again->remark, QStringLiteral("CHANGED"));
        QCOMPARE(again->modifiedBy, kUser);
        QCOMPARE(again->lines.size(), 2);
        QCOMPARE(c.stock(QStringLiteral("MAR")), 34.0);
        QCOMPARE(c.stock(QStringLiteral("PMA")), 28.0);

        // The lots offered: an issue never offers a rejected or empty lot; a return offers every lot of the site.
        QStringList issuable, returnable;
        // RM0001 has MAR, JAN and REJ at this site with stock in all three, so here only the
        // rejection separates the two lists. OTH is the same material at P02 and must be in
        // neither. Both lists are sorted because their order is checked in lotOffers().
        for (const StockLot& l : store.offerLots(QStringLiteral("RM0001")))
            issuable << l.key.batch;
        for (const StockLot& l : c.store(OtherKind::Return).offerLots(QStringLiteral("RM0001")))
            returnable << l.key.batch;
        issuable.sort();
        returnable.sort();
        QCOMPARE(issuable, (QStringList{QStringLiteral("L-JAN"), QStringLiteral("L-MAR")}));
        QCOMPARE(returnable, (QStringList{QStringLiteral("L-JAN"), QStringLiteral("L-MAR"), QStringLiteral("L-REJ")}));
    }
    // The lots a line may pick, as a table over both kinds: an issue offers this site's lots with stock
    // and never a rejected one, a return every lot of this site; the same batch in two expiries comes
    // latest expiry first (Enter on the batch takes the first); typed prefixes are plain text.
    void lotOffers_data() { addBackendRows(); }
    void lotOffers()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        Db& db = c.cat.db();
        // The zero lot differs from the others only in its stock, which keeps it out of an issue's
        // offer but not out of a return's.
        LotKey zero = key(QStringLiteral("RM0001"), QStringLiteral("L-ZERO"));
        LotKey later = key(QStringLiteral("RM0001"), QStringLiteral("L-JAN"));
        // Same item and batch as the fixture's JAN but another expiry, which makes it a lot of its
        // own.
        later.exp = QStringLiteral("06/2027");
        // A batch that contains both wildcards of SQL's LIKE, to show that a typed % or _ matches
        // only itself.
        LotKey odd = key(QStringLiteral("RM0001"), QStringLiteral("L%_X"));
        odd.exp = QStringLiteral("03/2027");
        TRY_DB(addDecidedLot(db, zero, 0));
        TRY_DB(addDecidedLot(db, later, 4));
        TRY_DB(addDecidedLot(db, odd, 1));
        auto batches = [](const QList<StockLot>& lots) {
            QStringList out;
            for (const StockLot& l : lots)
                out << l.key.batch + QLatin1Char('@') + l.key.exp;
            return out.join(QLatin1Char(' '));
        };
        struct Case {
            OtherKind kind;
            QString prefix, exact;
            QString expected;
        };
        const QString J27 = QStringLiteral("L-JAN@06/2027"), J26 = QStringLiteral("L-JAN@12/2026");
        // The expected order is by year and month: 06/2027 comes before 03/2027 and both before
        // 12/2026, where plain text order would put 12/2026 first. Lots of equal expiry follow by
        // batch. "l-j" finds L-JAN, so case does not count. "L%" finds only the batch that really
        // starts so, and "L_" finds nothing; as wildcards both would match the other L- lots too.
        const QList<Case> cases{
            {OtherKind::Issue, {}, QString(), QStringList{J27, QStringLiteral("L%_X@03/2027"), J26, QStringLiteral("L-MAR@12/2026")}.join(' ')},
            {OtherKind::Return, {}, QString(),
             QStringList{J27, QStringLiteral("L%_X@03/2027"), J26, QStringLiteral("L-MAR@12/2026"), QStringLiteral("L-REJ@12/2026"),
                         QStringLiteral("L-ZERO@12/2026")}.join(' ')},
            {OtherKind::Issue, QStringLiteral("l-j"), QString(), J27 + QLatin1Char(' ') + J26},
            {OtherKind::Issue, QStringLiteral("L%"), QString(), QStringLiteral("L%_X@03/2027")},
            {OtherKind::Issue, QStringLiteral("L_"), QString(), QString()},
            {OtherKind::Issue, {}, QStringLiteral("L-JAN"), J27 + QLatin1Char(' ') + J26},
            {OtherKind::Issue, {}, QStringLiteral("L-ZERO"), QString()},
            {OtherKind::Return, {}, QStringLiteral("L-ZERO"), QStringLiteral("L-ZERO@12/2026")},
            {OtherKind::Issue, {}, QStringLiteral("L-REJ"), QString()},
            {OtherKind::Return, {}, QStringLiteral("L-OTH"), QString()}, // another site's lot
        };
        for (const Case& k : cases) {
            OtherNoteStore s = c.store(k.kind);
            QList<StockLot> got;
            TRY_DB(got = s.offerLots(QStringLiteral("RM0001"), k.prefix, k.exact));
            // The lots are compared as one joined string, so a wrong order fails just as a missing
            // lot does.
            QCOMPARE(batches(got), k.expected);
        }
    }

    // The stock left for a lot is its stored stock, plus what the note's stored lines give back,
    // less what the other listed lines of the same lot take. The index names the line being
    // corrected, -1 for none.
    void otherIssuableCountsListedAndStored()
    {
        const OtherNote n = note({{QStringLiteral("JAN"), 5}, {QStringLiteral("MAR"), 3}, {QStringLiteral("JAN"), 2}});
        const LotKey& jan = lots().at(QStringLiteral("JAN"));
        // The two JAN lines take 5 + 2 = 7 of 20, which leaves 13; the MAR line does not count.
        QCOMPARE(otherIssuable(jan, 20, n.lines, -1, {}), 13.0);
        QCOMPARE(otherIssuable(jan, 20, n.lines, 0, {}), 18.0);            // the corrected line counts not
        // The stock of 13 already lacks the stored 7, so these are added again: 13 + 7 = 20.
        QCOMPARE(otherIssuable(jan, 13, {}, -1, n.lines), 20.0);           // a modification gives back first
        // Given back and listed again unchanged, the same lines cancel out: 13 + 7 - 7 = 13.
        QCOMPARE(otherIssuable(jan, 13, n.lines, -1, n.lines), 13.0);
    }

    void pictures()
    {
        // The expected texts follow one rule: round to the picture's decimals, drop trailing
        // zeros, then add a single 0 if decimals are still missing. So with three decimals 1.5
        // becomes 1.50, 2 becomes 2.0 and 1.234 stays as it is. Rounding comes first: 0.004 at two
        // decimals is 0.0, and 99.999 carries over to 100.0.
        const QList<std::tuple<double, QString, QString>> cases{
            {1.234, QStringLiteral("####0.##0"), QStringLiteral("1.234")},
            {1.5, QStringLiteral("####0.##0"), QStringLiteral("1.50")},
            {2, QStringLiteral("####0.##0"), QStringLiteral("2.0")},
            {1.05, QStringLiteral("####0.##0"), QStringLiteral("1.050")},
            {0, QStringLiteral("####0.##0"), QStringLiteral("0.0")},
            {12345.6789, QStringLiteral("####0.##0"), QStringLiteral("12345.679")},
            {98.5, QStringLiteral("#0.#0"), QStringLiteral("98.50")},
            {0.004, QStringLiteral("#0.#0"), QStringLiteral("0.0")},
            {7, QStringLiteral("##0.#0"), QStringLiteral("7.0")},
            {99.999, QStringLiteral("##0.#0"), QStringLiteral("100.0")},
            {-1.5, QStringLiteral("####0.##0"), QStringLiteral("-1.50")},
        };
        for (const auto& [v, picture, expected] : cases)
            QCOMPARE(pictureNumber(v, picture), expected);
    }
};

QTEST_MAIN(TstOtherNotes)
#include "tst_other_notes.moc"
