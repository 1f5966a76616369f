// Two workstations modify one stored document or master at once: one save wins, the other is refused
// with a message and writes nothing, whatever the order in which the back end lets them through. A
// workstation that loads again after the winner's save may then save over it.
#include "QcFixture.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "issue/BmrStore.h"
#include "issue/OtherNoteStore.h"
#include "masters/BatchFormula.h"
#include "masters/CodeListStore.h"
#include "masters/Material.h"
#include "masters/PartyStore.h"
#include "qc_analysis/AnalyticalReport.h"
#include "qc_analysis/Specification.h"
#include "qc_analysis/TestLibrary.h"
#include "receipt/ReceiptStore.h"
#include "receipt/ReturnStore.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <memory>

using namespace tarex;
using namespace tarex::test;

namespace {

// Joined to Kind::what, this gives the whole refusal, as in "Material RM0001 was changed on
// another workstation since you opened it; open it again." The tests compare the full text, so a
// change of wording in the stores has to be made here too.
const QString kChanged = QStringLiteral(" was changed on another workstation since you opened it; open it again.");
const QString kUser = QStringLiteral("STORES");
const QDate kDay(2024, 4, 10);

// One kind of record as a workstation sees it: open() loads it on that workstation's connection and
// returns its save, which writes the workstation's own mark over what it loaded; mark() reads the
// mark that is stored.
struct Kind {
    QString what; // how the refusal names the record ("Document 1")
    // Two calls in one: calling open() loads, calling what it returns saves. The tests put another
    // workstation's save between the two. The returned function keeps a reference to the Db, so
    // that connection must outlive it.
    std::function<std::function<void()>(Db&, const QString& mark)> open;
    // The text has to begin with the workstation's mark, because the tests check it with
    // startsWith(). Kinds whose save touches more than one value append the others after a bar, so
    // that a mixture of two saves shows.
    std::function<QString(Db&)> mark;
};

// A new catalog with its schema and stock data, plus the grants that the modifying saves hand
// over. The member order matters: cat is constructed before road, which works on its connection,
// and the comma expression builds the schema before road receives the Db.
struct Fixture {
    ScratchCatalog cat;
    StockRoad road;
    // The receipts grant serves the transfer kind as well as the receipt kind.
    ModifyGrant receipts, bmrs, others;
    explicit Fixture(const QString& backend)
        : cat(backend, QStringLiteral("ver")), road((CatalogSchema::build(cat.db()), cat.db()))
    {
        receipts = adminLeave(kUser, kReceiptModifyTag);
        bmrs = adminLeave(kUser, kBmrModifyTag);
        others = adminLeave(kUser, kOtherModifyTag);
    }
};

// These helpers make a new store for the connection they are given, so that the same Kind can act
// for workstations on separate connections.
ReceiptStore receiptStore(Db& db) { return ReceiptStore(db, StockRoad::kSite, StockRoad::kYear, kUser); }
ReturnStore returnStore(Db& db) { return ReturnStore(db, StockRoad::kSite, StockRoad::kYear, kUser); }
BmrStore bmrStore(Db& db) { return BmrStore(db, StockRoad::kSite, StockRoad::kYear, kUser); }
OtherNoteStore otherStore(Db& db) { return OtherNoteStore(db, StockRoad::kSite, StockRoad::kYear, kUser, OtherKind::Issue); }

// Loads with `load` (nothing: a failed test) and hands back a save of the loaded copy after `change`.
template <class T, class Load, class Change, class Save>
std::function<void()> loaded(Load&& load, Change&& change, Save&& save)
{
    // Loading and changing happen now, while the returned function does nothing but save. Whatever
    // another workstation stores in between therefore makes this copy out of date.
    std::optional<T> r = load();
    if (!r)
        throw DbError(QStringLiteral("the record to modify is not stored"));
    // The copy is held by a shared pointer because std::function copies its target and because
    // save takes a reference it may write through, which a plain by-value capture in a non-mutable
    // lambda would not allow.
    auto copy = std::make_shared<T>(*r);
    change(*copy);
    // Only copy and save live on in the result. The load and change callables are finished by now,
    // so they may capture locals by reference; a save callable must capture by value everything
    // except the connection.
    return [copy, save] { save(*copy); };
}

// The record of that kind, stored in the fixture's catalog, and how each workstation changes it.
Kind kindOf(const QString& name, Fixture& f)
{
    // The record is stored through the fixture's own connection. The functions returned below take
    // a Db of their own and capture plain values such as the document number, so they can run on
    // another connection.
    Db& db = f.cat.db();
    if (name == QLatin1String("receipt")) {
        // The first workstation adds a line, the second changes the quantity of the stored one.
        const int no = receiveLines(db, StockRoad::kSite, StockRoad::kYear, kUser, StockRoad::kDivision,
                                    {{QStringLiteral("RM0001"), QStringLiteral("V1")}}, kDay);
        const ModifyGrant grant = f.receipts;
        return {QStringLiteral("Document %1").arg(no),
                [no, grant](Db& d, const QString& mark) {
                    return loaded<GoodsReceipt>(
                        [&] { return receiptStore(d).load(StockRoad::kDivision, QStringLiteral("RM"), no); },
                        [&](GoodsReceipt& n) {
                            n.remark = mark;
                            // The last character of the mark picks the edit: W0 adds a line, while
                            // W1, and W2 in the reload test, change the quantity. Different edits
                            // make a half-applied save visible.
                            if (mark.endsWith(QLatin1Char('0'))) {
                                ReceiptLine more = n.lines.first();
                                more.batch = QStringLiteral("V1A");
                                n.lines << more;
                            } else {
                                n.lines.first().qty = 7;
                            }
                        },
                        [&d, grant](GoodsReceipt& n) { receiptStore(d).save(n, grant); });
                },
                [no](Db& d) {
                    // Workstation 0 alone leaves two lines with the first quantity untouched, and
                    // workstation 1 alone leaves "W1|1|7". A result like "W1|2|7" would be a blend
                    // of both saves.
                    const auto n = receiptStore(d).load(StockRoad::kDivision, QStringLiteral("RM"), no);
                    // The winner's note whole: the added line with its remark, or the changed quantity.
                    return n->remark + QStringLiteral("|%1|%2").arg(n->lines.size()).arg(n->lines.first().qty);
                }};
    }
    if (name == QLatin1String("transfer")) {
        // A transfer needs a lot to move, so batch V2 is received first, two days before the
        // voucher date set below.
        receiveLines(db, StockRoad::kSite, StockRoad::kYear, kUser, StockRoad::kDivision,
                     {{QStringLiteral("RM0001"), QStringLiteral("V2")}}, kDay);
        GoodsReturn n;
        n.kind = ReturnKind::Transfer;
        n.division = StockRoad::kDivision;
        n.billType = QStringLiteral("RM");
        n.voucherDate = kDay.addDays(2);
        n.supplier = QStringLiteral("0000001");
        // The offer may hold other lots of RM0001, so the batch is matched to take just the one
        // received above.
        for (const ReturnLot& lot : returnStore(db).offerLots(QStringLiteral("RM0001"), ReturnKind::Transfer))
            if (lot.batch == QLatin1String("V2"))
                n.lines << returnLineFromLot(lot);
        const int no = returnStore(db).save(n);
        const ModifyGrant grant = f.receipts;
        return {QStringLiteral("Document %1").arg(no),
                [no, grant](Db& d, const QString& mark) {
                    return loaded<GoodsReturn>(
                        [&] { return returnStore(d).load(StockRoad::kDivision, QStringLiteral("RM"), no, ReturnKind::Transfer); },
                        [&](GoodsReturn& r) { r.remark = mark; },
                        [&d, grant](GoodsReturn& r) { returnStore(d).save(r, grant); });
                },
                [no](Db& d) {
                    return returnStore(d).load(StockRoad::kDivision, QStringLiteral("RM"), no, ReturnKind::Transfer)->remark;
                }};
    }
    if (name == QLatin1String("batch record")) {
        // The lot opens with 40 and the first issue takes 10. The modifying saves then replace
        // that 10 by 12 or 14, so the stock has to be corrected along with the line.
        f.road.opening(QStringLiteral("OB1"), 40, QStringLiteral("RM/230099"), QDate(2024, 3, 15));
        const int no = f.road.issue(QDate(2024, 5, 10), {{f.road.lot(QStringLiteral("OB1")), 10, 0, {}}});
        const ModifyGrant grant = f.bmrs;
        return {QStringLiteral("Document %1").arg(no),
                [no, grant](Db& d, const QString& mark) {
                    return loaded<Bmr>([&] { return bmrStore(d).load(StockRoad::kDivision, QStringLiteral("RM"), no); },
                                       [&](Bmr& b) {
                                           b.heading = mark;
                                           b.lines.first().qty = mark.endsWith(QLatin1Char('0')) ? 12 : 14;
                                       },
                                       [&d, grant](Bmr& b) { bmrStore(d).save(b, grant); });
                },
                [no](Db& d) {
                    const auto b = bmrStore(d).load(StockRoad::kDivision, QStringLiteral("RM"), no);
                    // The lot gave what the stored line took, and only that.
                    const double left = LotStore(d, StockRoad::kSite).find(b->lines.first().lot)->closing;
                    // Workstation 0 alone gives "W0|12|28" and workstation 1 alone "W1|14|26",
                    // since 40 - 12 = 28 and 40 - 14 = 26. A line of one save with the stock of
                    // the other matches neither.
                    return b->heading + QStringLiteral("|%1|%2").arg(b->lines.first().qty).arg(left);
                }};
    }
    if (name == QLatin1String("other issue")) {
        f.road.opening(QStringLiteral("OB1"), 40, QStringLiteral("RM/230099"), QDate(2024, 3, 15));
        const int no = f.road.otherIssue(QDate(2024, 7, 10), f.road.lot(QStringLiteral("OB1")), 5);
        const ModifyGrant grant = f.others;
        return {QStringLiteral("Document %1").arg(no),
                [no, grant](Db& d, const QString& mark) {
                    return loaded<OtherNote>(
                        [&] { return otherStore(d).load(StockRoad::kDivision, QStringLiteral("RM"), no); },
                        [&](OtherNote& n) { n.remark = mark; },
                        [&d, grant](OtherNote& n) { otherStore(d).save(n, grant); });
                },
                [no](Db& d) { return otherStore(d).load(StockRoad::kDivision, QStringLiteral("RM"), no)->remark; }};
    }
    if (name == QLatin1String("analytical report")) {
        f.road.receive({QStringLiteral("V3")}, kDay);
        f.road.sample(QStringLiteral("V3"), 0.5, kDay.addDays(1));
        const ArSave first = f.road.report(QStringLiteral("V3"), QStringLiteral("U-Under Test"), 1, kDay.addDays(3));
        // The first save yields the report's number. The captured request is left as it was, so
        // each open() below has to fill in the number to address this report.
        const QString arNo = ArStore::save(db, first).numbers.arNo;
        return {QStringLiteral("Document %1").arg(arNo),
                [arNo, first](Db& d, const QString& mark) {
                    ArSave in = first;
                    in.arNo = arNo;
                    // Reading the version takes the place of loading here: the request is rebuilt
                    // from the first one, and this number is what ties the later save to the state
                    // seen at open(). It must be read now and not inside the returned function, or
                    // the save would never be out of date.
                    in.version = ArStore::version(d, arNo);
                    in.report.remark = mark;
                    return std::function<void()>([&d, in] { ArStore::save(d, in); });
                },
                [arNo](Db& d) {
                    return d.scalar(QStringLiteral("SELECT remark FROM artestentmst WHERE arno = ?"), {arNo}).toString();
                }};
    }
    if (name == QLatin1String("material")) {
        // Nothing is stored for this kind: RM0001 has to be in the fixture's catalog already,
        // otherwise loaded() throws. The same holds for party D0001, manufacturer code 5 and
        // formula FG0001.
        return {QStringLiteral("Material RM0001"),
                [](Db& d, const QString& mark) {
                    return loaded<Material>([&] { return MaterialStore::load(d, QStringLiteral("RM0001")); },
                                            [&](Material& m) { m.name = mark; },
                                            [&d](Material& m) {
                                                MaterialStore::save(d, m, {kUser, QStringLiteral("ADMIN"), true});
                                            });
                },
                [](Db& d) { return MaterialStore::load(d, QStringLiteral("RM0001"))->name; }};
    }
    if (name == QLatin1String("party")) {
        return {QStringLiteral("Party D0001"),
                [](Db& d, const QString& mark) {
                    return loaded<PartyRecord>(
                        [&] { return PartyStore(d, PartyKind::InternalDepartment).load(QStringLiteral("D0001")); },
                        [&](PartyRecord& p) {
                            // The codes set after the name are the same for each workstation, so
                            // the name alone tells whose save stands.
                            p.name = mark;
                            p.cityCd = 1;
                            p.stateCd = QStringLiteral("27");
                            p.transCd = -99;
                        },
                        [&d](PartyRecord& p) {
                            PartyStore(d, PartyKind::InternalDepartment).save(p, QStringLiteral("ADMIN"), true, kUser);
                        });
                },
                [](Db& d) { return PartyStore(d, PartyKind::InternalDepartment).load(QStringLiteral("D0001"))->name; }};
    }
    if (name == QLatin1String("code list")) {
        // This helper captures nothing, so the lambdas below can hold it by value and still build
        // a store on whichever connection they are given.
        const auto store = [](Db& d) { return CodeListStore(d, CodeLists::manufacturers()); };
        return {QStringLiteral("Manufacturer code 5"),
                [store](Db& d, const QString& mark) {
                    return loaded<CodeListRecord>([&] { return store(d).find(5); }, [&](CodeListRecord& r) { r.name = mark; },
                                                  [&d, store](CodeListRecord& r) {
                                                      store(d).save(r, 5, {QStringLiteral("SOFTADMIN"), kUser, true});
                                                  });
                },
                [store](Db& d) { return store(d).find(5)->name; }};
    }
    if (name.startsWith(QLatin1String("specification")) || name == QLatin1String("library test")) {
        // The specification of RM0002 (not used by any report) with its one test row, and a test of
        // the library, all under the heading ASSAY.
        const CodeListEditor editor{QStringLiteral("SOFTADMIN"), kUser, true};
        db.exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'ASSAY')"));
        const QString spec = QStringLiteral("2404/002");
        if (name == QLatin1String("specification"))
            return {QStringLiteral("Specification ") + spec,
                    [spec, editor](Db& d, const QString& mark) {
                        // The change step is empty because the new reference goes straight to
                        // changeReference(). What the loaded copy contributes is its number and,
                        // above all, the version it had when it was opened.
                        return loaded<Specification>([&] { return SpecificationStore::load(d, spec); }, [](Specification&) {},
                                                     [&d, mark, editor](Specification& s) {
                                                         SpecificationStore::changeReference(d, s.number, s.version, mark, editor);
                                                     });
                    },
                    [spec](Db& d) { return SpecificationStore::load(d, spec)->reference; }};
        if (name == QLatin1String("specification test")) {
            // Gives the first test row, or nothing when the specification has none, which loaded()
            // turns into a DbError.
            const auto row = [spec](Db& d) -> std::optional<SpecTest> {
                const QList<SpecTest> rows = SpecificationStore::tests(d, spec);
                return rows.isEmpty() ? std::nullopt : std::optional<SpecTest>(rows.first());
            };
            // The row's number is read once during set-up, as the refusal names it. This
            // dereference relies on the specification having a test row.
            return {QStringLiteral("Test %1 of specification %2").arg(row(db)->srNo).arg(spec),
                    [spec, editor, row](Db& d, const QString& mark) {
                        return loaded<SpecTest>([&] { return row(d); }, [&](SpecTest& t) { t.name = mark; },
                                                [&d, spec, editor](SpecTest& t) { SpecificationStore::saveTest(d, spec, t, editor); });
                    },
                    [row](Db& d) { return row(d)->name; }};
        }
        // The returned number serves twice: it finds the test again among the library's tests, and
        // it appears in the expected refusal.
        const int test = TestLibrary::saveTest(db, {0, 1, QString(), QStringLiteral("ASSAY"), QString()}, editor);
        const auto stored = [test](Db& d) -> std::optional<TestLibrary::ProtocolTest> {
            for (const TestLibrary::ProtocolTest& t : TestLibrary::tests(d))
                if (t.srNo == test)
                    return t;
            return std::nullopt;
        };
        return {QStringLiteral("Library test %1").arg(test),
                [editor, stored](Db& d, const QString& mark) {
                    return loaded<TestLibrary::ProtocolTest>([&] { return stored(d); },
                                                             [&](TestLibrary::ProtocolTest& t) { t.limits = mark; },
                                                             [&d, editor](TestLibrary::ProtocolTest& t) {
                                                                 TestLibrary::saveTest(d, t, editor);
                                                             });
                },
                [stored](Db& d) { return stored(d)->limits; }};
    }
    // The formula of FG0001: the first workstation adds a line, the second changes the first line's stage.
    return {QStringLiteral("Formula FG0001"),
            [](Db& d, const QString& mark) {
                return loaded<Formula>([&] { return BatchFormula::load(d, QStringLiteral("FG0001")); },
                                       [&](Formula& f) {
                                           f.lines.first().stage = mark;
                                           // Both workstations write their mark into the first
                                           // line's stage, but only a mark ending in 0 also adds a
                                           // line. The line count in mark() then shows whether the
                                           // stage and the lines come from the same save.
                                           if (mark.endsWith(QLatin1Char('0')))
                                               f.lines << FormulaLine{9, QStringLiteral("COATING"), QStringLiteral("RM0001"),
                                                                      {}, {}, 1};
                                       },
                                       [&d](Formula& f) { BatchFormula::replace(d, f, kUser); });
            },
            [](Db& d) {
                const auto f = BatchFormula::load(d, QStringLiteral("FG0001"));
                // For a formula of n lines, workstation 0 alone leaves "W0|" with n + 1 and
                // workstation 1 alone "W1|" with n.
                return f->lines.first().stage + QStringLiteral("|%1").arg(f->lines.size());
            }};
}

// These names select the branches of kindOf(). "formula" has no branch of its own and reaches the
// final return, as would any name that kindOf() doesn't know, so a new kind needs both an entry
// here and a branch there.
const QStringList kKinds{QStringLiteral("receipt"),         QStringLiteral("transfer"), QStringLiteral("batch record"),
                         QStringLiteral("other issue"),     QStringLiteral("analytical report"),
                         QStringLiteral("material"),        QStringLiteral("party"), QStringLiteral("code list"),
                         QStringLiteral("formula"),         QStringLiteral("specification"),
                         QStringLiteral("specification test"), QStringLiteral("library test")};

// One row per back end and kind of record.
void rows()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("kind");
    for (const QString& b : backends())
        for (const QString& k : kKinds)
            QTest::newRow(qPrintable(b + QLatin1Char(' ') + k)) << b << k;
}

} // namespace

// Tests the refusal of outdated saves in two ways and then the opposite case. The first test fixes
// the order on one connection, the second lets two connections race, and both run for each kind of
// record. The third gives each workstation a document of its own, so no save is outdated and none
// may fail, although they all draw on the same lots.
class TstConcurrentModify : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    // Workstation 1 loads, workstation 0 loads, saves; workstation 1's save is refused and the
    // catalog keeps exactly workstation 0's modification. Loading again lets it save.
    void laterSaveOfAnOlderCopyIsRefused_data() { rows(); }
    void laterSaveOfAnOlderCopyIsRefused()
    {
        QFETCH(QString, backend);
        QFETCH(QString, kind);
        Fixture f(backend);
        Kind k;
        TRY_DB(k = kindOf(kind, f));
        Db& db = f.cat.db();
        std::function<void()> first, second;
        // The later saver loads first, so its copy predates the other's save. Both use one
        // connection here, so the refusal has to come from comparing the copy with what is stored
        // and not from a lock.
        TRY_DB(second = k.open(db, QStringLiteral("W1")));
        TRY_DB(first = k.open(db, QStringLiteral("W0")));
        TRY_DB(first());
        QString won;
        TRY_DB(won = k.mark(db));
        // Taken after the winner's save and over all tables, so that a stray row written by the
        // refused save anywhere in the catalog would show.
        const QStringList before = tableRows(db, db.tables());
        try {
            second();
            QFAIL("the save of a copy loaded before another workstation's save went through");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), k.what + kChanged);
        }
        QCOMPARE(tableRows(db, db.tables()), before);
        // Opening again picks up the winner's state, and the save that follows at once must pass.
        // W2 doesn't end in 0, so it makes the same kind of edit as W1.
        TRY_DB(k.open(db, QStringLiteral("W2"))());
        QVERIFY(k.mark(db).startsWith(QStringLiteral("W2")));
        QVERIFY(won.startsWith(QStringLiteral("W0")));
    }

    // Both workstations load and then save at the same moment, each on its own connection: exactly
    // one save stands and the other is told so.
    void savesAtOnceKeepOneWhole_data() { rows(); }
    void savesAtOnceKeepOneWhole()
    {
        QFETCH(QString, backend);
        QFETCH(QString, kind);
        Fixture f(backend);
        Kind k;
        TRY_DB(k = kindOf(kind, f));
        // What each workstation's save alone would leave.
        QStringList alone;
        // Each workstation's result is produced in a new catalog with nobody else saving. These
        // two texts are the only outcomes accepted after the race.
        for (int w = 0; w < 2; ++w) {
            Fixture g(backend);
            Kind kg;
            TRY_DB(kg = kindOf(kind, g));
            TRY_DB(kg.open(g.cat.db(), QStringLiteral("W%1").arg(w))());
            TRY_DB(alone << kg.mark(g.cat.db()));
        }
        // Neither side may save before both have loaded. Without the latch a slow side could load
        // the winner's state and save over it quite properly, and two saves would succeed.
        std::latch bothLoaded(2);
        std::atomic<int> saved{0};
        const QStringList failures = runAtOnce(2, [&](int w) {
            auto db = Db::openCatalog(f.cat.server(), f.cat.name());
            std::function<void()> save;
            try {
                save = k.open(*db, QStringLiteral("W%1").arg(w));
            } catch (...) {
                // A side whose load fails still counts itself off, or the other would wait at the
                // latch for ever. The exception then goes on to be reported as a failure.
                bothLoaded.count_down();
                throw;
            }
            bothLoaded.arrive_and_wait();
            save();
            // Reached only when save() returned without throwing, so the counter holds the saves
            // that went through.
            ++saved;
        });
        QCOMPARE(saved.load(), 1);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first(), k.what + kChanged);
        QString stored;
        TRY_DB(stored = k.mark(f.cat.db()));
        // Being told of one success isn't enough: the stored record must equal one side's result
        // in full, with no part of the refused save mixed in.
        QVERIFY2(alone.contains(stored), qPrintable(stored + QStringLiteral(" is neither of ") + alone.join(QLatin1Char(' '))));
    }

    // Eight workstations each modify their own batch record or other issue note again and again, all
    // of them moving the same four lots, listed in orders that cross: on a server every save goes
    // through (the lots are taken in one order; a deadlock the back end still finds is tried again),
    // and every lot's stock is its documents' afterwards. On SQLite the saves run one after another.
    void crossingLotsNeverFail_data() { addBackendRows(); }
    void crossingLotsNeverFail()
    {
        QFETCH(QString, backend);
        Fixture f(backend);
        Db& db = f.cat.db();
        QList<LotKey> lots;
        const auto openLots = [&] {
            for (int i = 1; i <= 4; ++i) {
                const QString batch = QStringLiteral("OB%1").arg(i);
                f.road.opening(batch, 1000, QStringLiteral("RM/2300%1").arg(90 + i), QDate(2024, 3, 15));
                lots << f.road.lot(batch);
            }
        };
        TRY_DB(openLots());
        // Workstation w's lots: rotated by w, backwards for the odd ones.
        const auto orderOf = [&lots](int w) {
            // With lots 1 to 4, workstation 0 lists 1 2 3 4, workstation 1 lists 1 4 3 2,
            // workstation 2 lists 3 4 1 2 and workstation 3 lists 3 2 1 4. Workstations 4 to 7
            // repeat these orders, so batch records and other notes cross each other as well.
            QList<LotKey> l;
            for (int i = 0; i < lots.size(); ++i)
                l << lots[(i + w) % lots.size()];
            if (w % 2)
                std::reverse(l.begin(), l.end());
            return l;
        };
        constexpr int kWriters = 8, kRounds = 12;
        // Filled in workstation order before the threads start, so numbers[w] is the document of
        // workstation w.
        QList<int> numbers;
        const auto saveDocuments = [&] {
            for (int w = 0; w < kWriters; ++w) {
                const QDate day = QDate(2024, 5, 1).addDays(w);
                // The first four workstations get batch records and the other four get other issue
                // notes. Each document has one line per lot, with a quantity of 1 to start from.
                if (w < kWriters / 2) {
                    QList<StockRoad::Issue> lines;
                    for (const LotKey& l : orderOf(w))
                        lines << StockRoad::Issue{l, 1, 0, {}};
                    numbers << f.road.issue(day, lines);
                } else {
                    OtherNote n;
                    n.division = StockRoad::kDivision;
                    n.voucherDate = day;
                    n.account = QStringLiteral("D0001");
                    for (const LotKey& l : orderOf(w)) {
                        OtherLine line;
                        line.lot = l;
                        line.qty = 1;
                        n.lines << line;
                    }
                    numbers << otherStore(db).save(n);
                }
            }
        };
        TRY_DB(saveDocuments());
        const QStringList failures = runSides(backend, kWriters, [&](int w) {
            auto conn = Db::openCatalog(f.cat.server(), f.cat.name());
            for (int round = 1; round <= kRounds; ++round) {
                // Runs through 1 to 5 and differs from one round to the next, so each save really
                // moves stock. Workstation 0 takes 2 in round 1 and 3 in round 2.
                const double qty = 1 + (round + w) % 5;
                if (w < kWriters / 2) {
                    BmrStore store = bmrStore(*conn);
                    // Loading in each round makes the save start from the document as this
                    // workstation's previous save left it.
                    std::optional<Bmr> b = store.load(StockRoad::kDivision, QStringLiteral("RM"), numbers[w]);
                    for (BmrLine& l : b->lines)
                        l.qty = qty;
                    store.save(*b, f.bmrs);
                } else {
                    OtherNoteStore store = otherStore(*conn);
                    std::optional<OtherNote> n = store.load(StockRoad::kDivision, QStringLiteral("RM"), numbers[w]);
                    for (OtherLine& l : n->lines)
                        l.qty = qty;
                    store.save(*n, f.others);
                }
            }
        });
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // Each lot gave each document what its last save took.
        double taken = 0;
        // Only the last round counts, because a save replaces the earlier quantity instead of
        // adding to it. For workstations 0 to 7 that is 3 + 4 + 5 + 1 + 2 + 3 + 4 + 5 = 27, so
        // each lot must close at 973.
        for (int w = 0; w < kWriters; ++w)
            taken += 1 + (kRounds + w) % 5;
        // One expected value fits all four lots, since each document takes the same quantity from
        // each of them.
        for (const LotKey& l : lots)
            QCOMPARE(LotStore(db, StockRoad::kSite).find(l)->closing, 1000 - taken);
        QCOMPARE(f.road.truth(), QStringList());
    }
};

QTEST_MAIN(TstConcurrentModify)
#include "tst_concurrent_modify.moc"
