// The reports that read on several connections at once read one moment of the catalog, on both back
// ends: while another workstation saves transfers between two lots that lie in different shares of
// the read, every Show's total is the total every moment holds; and a reader beside that cannot take
// the moment reads on the moment's own connection, never at a moment of its own.
#include "ServerSessions.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/LotStore.h"
#include "frame/Messages.h"
#include "platform/ReadAside.h"
#include "platform/ReadMoment.h"
#include "reports/ProductLedger.h"
#include "reports/StockMovements.h"
#include "reports/StockStatements.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kItem = QStringLiteral("RM0001");
const QDate kDay(2024, 10, 1); // the transfers' day, inside the year the reports read

StockSelection yearSelection()
{
    StockSelection s;
    s.from = QDate(2024, 4, 1);
    s.to = QDate(2025, 3, 31);
    s.yearStart = QDate(2024, 4, 1);
    s.yearCode = StockRoad::kYear;
    s.site = StockRoad::kSite;
    s.materialType = QStringLiteral("RM");
    return s;
}

// The sum of a report's closing quantities over its material and lot rows (a batchwise report puts
// a material's first lot on the material's row).
double closingTotal(const QList<StockRow>& rows, const QList<StockColumn>& columns)
{
    int closing = -1;
    for (int c = 0; c < columns.size() && closing < 0; ++c)
        if (columns[c].heading == QLatin1String("Closing") && columns[c].subHeading == QLatin1String("Qty"))
            closing = c;
    double total = 0;
    for (const StockRow& r : rows)
        if ((r.kind == StockRow::Material || r.kind == StockRow::Lot) && closing < r.cells.size())
            total += r.cells[closing].toDouble();
    return total;
}

// A catalog with the road's masters and six released lots of RM0001 (opening stock), and the two
// lots the transfers move between: the first and a later one whose LotID falls in another share of
// every split the reports make (by range on a server, by the remainder of 2 and 3 on this workstation).
struct TransferCatalog {
    ScratchCatalog cat;
    StockRoad road;
    LotKey from, to;
    double total = 0;

    explicit TransferCatalog(const QString& backend)
        : cat(backend, QStringLiteral("rmo")), road((CatalogSchema::build(cat.db()), cat.db()))
    {
        for (int i = 1; i <= 6; ++i)
            road.opening(QStringLiteral("T%1").arg(i), 500, QStringLiteral("RM/2300%1").arg(i), QDate(2024, 3, 15));
        const QList<QVariantMap> lots = cat.db().rows(QStringLiteral("SELECT K.LotID AS id, K.Batch AS batch FROM ")
                                                      + MovementJournal::kKeyTable + QStringLiteral(" K WHERE K.ItmCD = ? ORDER BY K.LotID"),
                                                  {kItem});
        const qint64 first = lots.first().value(QStringLiteral("id")).toLongLong();
        from = road.lot(lots.first().value(QStringLiteral("batch")).toString());
        for (qsizetype i = lots.size() - 1; i > 0; --i) {
            const qint64 id = lots[i].value(QStringLiteral("id")).toLongLong();
            if (id % 2 != first % 2 && id % 3 != first % 3) {
                to = road.lot(lots[i].value(QStringLiteral("batch")).toString());
                break;
            }
        }
        for (const StockLot& l : LotStore(cat.db(), StockRoad::kSite).lots({.itemCode = kItem}))
            total += l.closing;
    }
    Db& db() { return cat.db(); }
};

// Saves on a connection of its own until stopped: `save` (given that connection and the direction)
// in a transaction of its own, back and forth.
class SavingWriter {
public:
    using Save = std::function<void(Db& db, bool forth)>;
    SavingWriter(Db& base, Save save)
    {
        m_thread = std::thread([this, &base, save = std::move(save)] {
            try {
                const std::unique_ptr<Db> db = base.openAlike();
                for (bool forth = true; !m_stop; forth = !forth) {
                    Transaction tx(*db);
                    save(*db, forth);
                    tx.commit();
                    ++m_saves;
                }
            } catch (...) {
                m_failure = exceptionMessage();
                m_failed = true;
            }
        });
        while (m_saves == 0 && !m_failed)
            QThread::msleep(1);
    }
    ~SavingWriter() { stop(); }
    // Stops it; its failure, if any.
    QString stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_failure;
    }
    int saves() const { return m_saves; }
    bool running() const { return !m_failed; }

private:
    std::atomic_bool m_stop{false}, m_failed{false};
    std::atomic_int m_saves{0};
    QString m_failure;
    std::thread m_thread;
};

// Transfers of one unit between the two lots: an other issue note from one and an other return note
// into the other, in one transaction.
SavingWriter::Save transfers(TransferCatalog& c)
{
    return [&c](Db& db, bool forth) {
        StockRoad road(db, StockRoad::kYear);
        road.otherIssue(kDay, forth ? c.from : c.to, 1);
        road.otherReturn(kDay, forth ? c.to : c.from, 1);
    };
}

// A depot's catalog: six lots of one own-kind tablet of PH at the depot D01, 100 each in opening and
// in present stock, expiring within the near-expiry month.
const QString kDepot = QStringLiteral("D01");
struct DepotCatalog {
    ScratchCatalog cat;
    explicit DepotCatalog(const QString& backend) : cat(backend, QStringLiteral("rmd"))
    {
        Db& db = cat.db();
        CatalogSchema::build(db);
        db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('PH', 'PHARMA')"));
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, KOP, Mode, DivCD, PrnPack, DAct) VALUES ('TB0001', 'AMLOTAB', 'L', 'TB', 'PH', '10X10', 0)"));
        db.exec(QStringLiteral("INSERT INTO MstItmRate (DivCD, Itmcd, MRP, PTD, PTS, PTR, DAct, FDt, TDt) VALUES ('PH', 'TB0001', 50, 30, 0, 0, 0, ?, NULL)"),
                {QDate(2024, 4, 1)});
        for (int i = 1; i <= 6; ++i)
            db.exec(QStringLiteral("INSERT INTO Stock (DepCD, ItmCD, Batch, MRP, Exp, Expiry, OPQty, OPFr, OPStc, BrQty, BrFr, BrStc, ClStc) "
                                   "VALUES (?, 'TB0001', ?, 50, '06/2025', NULL, 100, 0, 100, 0, 0, 0, 100)"),
                    {kDepot, QStringLiteral("B%1").arg(i)});
    }
    Db& db() { return cat.db(); }
    static constexpr double kTotal = 600;
};

// A unit of opening and present stock moved from the first lot to the last, and back.
void depotTransfer(Db& db, bool forth)
{
    const QString move = QStringLiteral("UPDATE Stock SET OPQty = OPQty + ?, OPStc = OPStc + ?, ClStc = ClStc + ? WHERE DepCD = ? AND Batch = ?");
    const int sign = forth ? 1 : -1;
    db.exec(move, {-sign, -sign, -sign, kDepot, QStringLiteral("B1")});
    db.exec(move, {sign, sign, sign, kDepot, QStringLiteral("B6")});
}

StockSelection depotSelection()
{
    StockSelection s;
    s.site = kDepot;
    s.expiryMonth = QStringLiteral("202506");
    s.rateMonth = QStringLiteral("202506");
    return s;
}

// The depot summary's stock: its materials' quantities.
double depotTotal(const CurrentStock& built)
{
    double total = 0;
    for (const StockRow& r : built.summary)
        if (r.kind == StockRow::Material && r.cells.size() > 3)
            total += r.cells[3].toDouble();
    return total;
}

// The present stock's detail quantity over its material and lot rows.
double currentTotal(const CurrentStock& built)
{
    double total = 0;
    const int qty = int(currentStockDetailColumns().size()) - 1;
    for (const StockRow& r : built.detail)
        if ((r.kind == StockRow::Material || r.kind == StockRow::Lot) && qty < r.cells.size())
            total += r.cells[qty].toDouble();
    return total;
}

} // namespace

class TstReportMoment : public QObject {
    Q_OBJECT
private slots:
    void init() { Msg::setScripted(true); }

    // Every report that reads on several connections at once, Shown 60 times while another
    // workstation saves transfers whose every moment keeps its figure: the statement, the older
    // itemwise and batchwise statements, the ledger and the bin card, the stock as on date (read in
    // shares as a large catalog's are), and the depot's opening stock and near expiry. Each Show's
    // figure is every moment's: the lots' total (a bin card's lot holds its 500 or, between a
    // transfer's two halves, 499; its ins and outs balance its closing).
    void totalsWhileSaving_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("report");
        for (const QString& b : backends())
            for (const char* report : {"statement", "older itemwise", "older batchwise", "ledger", "bin card", "stock as on date",
                                       "depot opening", "near expiry"})
                QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(report))) << b << QString::fromLatin1(report);
    }
    void totalsWhileSaving()
    {
        QFETCH(QString, backend);
        QFETCH(QString, report);
        const qint64 splitFrom = StatementLots::splitFromLots;
        const auto restore = qScopeGuard([splitFrom] { StatementLots::splitFromLots = splitFrom; });
        StatementLots::splitFromLots = 0;
        try {
            std::unique_ptr<TransferCatalog> plant;
            std::unique_ptr<DepotCatalog> depot;
            // What a Show read: empty when it is what every moment holds, else what it was.
            std::function<QString()> offBy;
            const auto total = [](double expected, double got) {
                return std::abs(got - expected) > 0.0005 ? QString::number(got) : QString();
            };
            if (report.startsWith(QLatin1String("depot")) || report == QLatin1String("near expiry")) {
                depot = std::make_unique<DepotCatalog>(backend);
                const StockSelection s = depotSelection();
                const bool opening = report == QLatin1String("depot opening");
                offBy = [&, s, opening] {
                    return total(DepotCatalog::kTotal, depotTotal(opening ? buildOpeningStockReport(depot->db(), s)
                                                                          : buildNearExpiryReport(depot->db(), s)));
                };
            } else {
                plant = std::make_unique<TransferCatalog>(backend);
                QVERIFY(!plant->to.batch.isEmpty());
                TransferCatalog& c = *plant;
                const StockSelection s = yearSelection();
                LedgerRequest q{kItem, s.from, s.to, StockRoad::kYear, std::nullopt};
                if (report == QLatin1String("statement"))
                    offBy = [&, s] { return total(c.total, closingTotal(buildStockStatement(c.db(), s), stockStatementColumns())); };
                else if (report == QLatin1String("older itemwise"))
                    offBy = [&, s] {
                        const QList<StockColumn>& columns = olderStatementColumns(false);
                        return total(c.total, closingTotal(itemwiseStatementReport(c.db(), s)->toList(int(columns.size())), columns));
                    };
                else if (report == QLatin1String("older batchwise"))
                    offBy = [&, s] { return total(c.total, closingTotal(buildBatchwiseStatement(c.db(), s), olderStatementColumns(true))); };
                else if (report == QLatin1String("ledger"))
                    offBy = [&, q] {
                        const LedgerResult l = BuildProductLedger(c.db(), q);
                        const QString closing = total(c.total, l.closing);
                        return closing.isEmpty() && std::abs(l.in - l.out) > 0.0005 ? QStringLiteral("in %1, out %2").arg(l.in).arg(l.out)
                                                                                    : closing;
                    };
                else if (report == QLatin1String("bin card")) {
                    for (const LedgerLot& lot : FillLotList(c.db(), kItem))
                        if (lot.batch == c.from.batch)
                            q.lot = lot;
                    QVERIFY(q.lot);
                    offBy = [&, q] {
                        const LedgerResult l = BuildBinCard(c.db(), q);
                        if (std::abs(l.closing - 500) > 0.0005 && std::abs(l.closing - 499) > 0.0005)
                            return QString::number(l.closing);
                        return std::abs(l.opening + l.in - l.out - l.closing) > 0.0005
                                   ? QStringLiteral("opening %1, in %2, out %3, closing %4").arg(l.opening).arg(l.in).arg(l.out).arg(l.closing)
                                   : QString();
                    };
                } else {
                    StockSelection asOn = s;
                    asOn.materialType.clear();
                    offBy = [&, asOn] { return total(c.total, currentTotal(buildCurrentStock(c.db(), asOn))); };
                }
            }
            const QString before = offBy();
            QVERIFY2(before.isEmpty(), qPrintable(before));
            SavingWriter writer(depot ? depot->db() : plant->db(), depot ? SavingWriter::Save(depotTransfer) : transfers(*plant));
            // Each Show after a save more than the one before it saw, so that saves come between them.
            const int shows = 60;
            QStringList wrong;
            int seen = 0;
            for (int i = 0; i < shows; ++i) {
                QElapsedTimer waited;
                waited.start();
                while (writer.saves() <= seen && writer.running() && waited.elapsed() < 60000)
                    QThread::msleep(1);
                seen = writer.saves();
                if (const QString off = offBy(); !off.isEmpty())
                    wrong << QStringLiteral("Show %1: %2").arg(i + 1).arg(off);
            }
            const int saves = writer.saves();
            const QString failure = writer.stop();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY2(saves >= shows, qPrintable(QStringLiteral("only %1 saves came while the reports read").arg(saves)));
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 of %2 Shows off (%3 saves): %4")
                                                     .arg(wrong.size()).arg(shows).arg(saves).arg(wrong.join(QStringLiteral("; ")))));
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A reader beside whose connection cannot take the moment reads on the moment's own connection:
    // on this workstation when a commit came after the moment began (the reader then sees what the
    // moment's connection sees, not the commit), where with no commit between it reads on its own
    // connection; on a server when the moment's connection was lost (its exported moment gone with
    // it): the read fails there, and the whole read runs again at a new moment, on every connection.
    void readerWithoutTheMoment_data()
    {
        QTest::addColumn<QString>("backend");
        for (const QString& b : backends())
            QTest::newRow(qPrintable(b)) << b;
    }
    void readerWithoutTheMoment()
    {
        QFETCH(QString, backend);
        try {
            TransferCatalog c(backend);
            const QString sql = QStringLiteral("SELECT ClStc FROM plntstock WHERE ItmCD = ? AND Batch = ?");
            const QVariantList params{kItem, c.from.batch};
            const auto transfer = [&c] {
                const std::unique_ptr<Db> db = c.db().openAlike();
                StockRoad road(*db, StockRoad::kYear);
                Transaction tx(*db);
                road.otherIssue(kDay, c.from, 1);
                road.otherReturn(kDay, c.to, 1);
                tx.commit();
            };
            // What the moment's connection and a reader beside read; whether the reader read on a
            // connection of its own.
            struct Seen {
                double mine = 0, beside = 0;
                bool aside = false;
            };
            const auto readBeside = [&](Db& db, Seen& seen) {
                ReadAside reader(db, [&](Db& on) {
                    seen.beside = on.scalar(sql, params).toDouble();
                    seen.aside = &on != &db;
                }, ReadAside::Where::Always);
                reader.wait();
            };
            if (backend == QLatin1String("sqlite")) {
                for (const bool commitBetween : {false, true}) {
                    Seen seen;
                    ReadMoment moment(c.db());
                    seen.mine = c.db().scalar(sql, params).toDouble();
                    if (commitBetween)
                        transfer();
                    readBeside(c.db(), seen);
                    QCOMPARE(seen.beside, seen.mine);
                    QCOMPARE(seen.aside, !commitBetween);
                }
                QCOMPARE(c.db().scalar(sql, params).toDouble(), 499.0); // the commit, seen once the moment ended
                return;
            }
            auto db = Db::openCatalog(c.cat.server(), c.cat.name());
            int reads = 0;
            const Seen seen = ReadMoment::read(*db, [&] {
                Seen s;
                s.mine = db->scalar(sql, params).toDouble();
                if (++reads == 1) {
                    transfer();
                    endSession(c.db(), db->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
                }
                readBeside(*db, s);
                return s;
            });
            QCOMPARE(reads, 2);
            QCOMPARE(seen.mine, 499.0);
            QCOMPARE(seen.beside, seen.mine);
            QVERIFY(seen.aside);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A read of one moment that cannot begin (here its connection already reads a moment of its own)
    // leaves nothing open behind it: on the embedded database, no connection of its own on the file.
    void aMomentThatCannotBeginLeavesNothingOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("moment.db"));
        // The embedded database keeps a closed connection's file open while another connection of the
        // process holds the file: counted once every connection is closed.
        const auto openOnTheFile = [file = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/moment.db")] {
            int n = 0;
            const QDir fds(QStringLiteral("/proc/self/fd"));
            for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
                n += QFileInfo(fds.filePath(fd)).symLinkTarget() == file;
            return n;
        };
        try {
            auto db = Db::openSqliteFile(path);
            db->exec(QStringLiteral("CREATE TABLE t (n INTEGER)"));
            db->beginMoment();
            for (int i = 0; i < 3; ++i)
                QVERIFY_THROWS_EXCEPTION(std::logic_error, ReadMoment moment(*db));
            db->endMoment();
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(openOnTheFile(), 0);
    }

    // On a server a read's end is sent and not waited for: the connection's next statement runs after
    // it, outside the read (a save made at once is seen by another workstation, and the session is
    // left idle, not inside a transaction); and a session the server ends between the read's end and
    // the next statement is opened again for that statement.
    void endOfAReadNotWaitedFor()
    {
        if (!backends().contains(QStringLiteral("postgres")))
            QSKIP("no server to test on");
        try {
            TransferCatalog c(QStringLiteral("postgres"));
            const QString sql = QStringLiteral("SELECT ClStc FROM plntstock WHERE ItmCD = ? AND Batch = ?");
            const QVariantList params{kItem, c.from.batch};
            auto db = Db::openCatalog(c.cat.server(), c.cat.name());
            const auto readOnce = [&] {
                return ReadMoment::read(*db, [&] {
                    double beside = 0;
                    ReadAside reader(*db, [&](Db& on) { beside = on.scalar(sql, params).toDouble(); }, ReadAside::Where::Always);
                    const double mine = db->scalar(sql, params).toDouble();
                    reader.wait();
                    return mine + beside;
                });
            };
            QCOMPARE(readOnce(), 1000.0);
            QVERIFY(!db->inMoment());
            const qint64 pid = db->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            QCOMPARE(c.db().scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)"), {pid}).toString(),
                     QStringLiteral("idle"));

            QCOMPARE(readOnce(), 1000.0);
            {
                StockRoad road(*db, StockRoad::kYear);
                Transaction tx(*db);
                road.otherIssue(kDay, c.from, 1);
                tx.commit();
            }
            QCOMPARE(c.db().scalar(sql, params).toDouble(), 499.0);

            const qint64 session = db->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            QCOMPARE(readOnce(), 998.0);
            endSession(c.db(), session);
            QCOMPARE(db->scalar(sql, params).toDouble(), 499.0);
            QVERIFY(db->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong() != session);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }
};

QTEST_MAIN(TstReportMoment)
#include "tst_report_moment.moc"
