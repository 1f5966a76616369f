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
#include "reports/StockMovements.h"
#include "reports/StockStatements.h"

#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <cmath>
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

// Saves transfers of one unit between the two lots (an other issue note from one and an other return
// note into the other, in one transaction), back and forth, on a connection of its own until stopped.
class TransferWriter {
public:
    explicit TransferWriter(TransferCatalog& c)
    {
        m_thread = std::thread([this, &c] {
            try {
                const std::unique_ptr<Db> db = c.db().openAlike();
                StockRoad road(*db, StockRoad::kYear);
                for (bool forth = true; !m_stop; forth = !forth) {
                    Transaction tx(*db);
                    road.otherIssue(kDay, forth ? c.from : c.to, 1);
                    road.otherReturn(kDay, forth ? c.to : c.from, 1);
                    tx.commit();
                    ++m_saves;
                }
            } catch (...) {
                m_failure = exceptionMessage();
            }
        });
        while (m_saves == 0 && m_failure.isEmpty() && m_thread.joinable())
            QThread::msleep(1);
    }
    ~TransferWriter() { stop(); }
    // Stops it; its failure, if any.
    QString stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_failure;
    }
    int saves() const { return m_saves; }

private:
    std::atomic_bool m_stop{false};
    std::atomic_int m_saves{0};
    QString m_failure;
    std::thread m_thread;
};

} // namespace

class TstReportMoment : public QObject {
    Q_OBJECT
private slots:
    void init() { Msg::setScripted(true); }

    // The statement and the older statement, read in shares as a large catalog's are, Shown 60 times
    // (30 on a server, where each Show starts more readers) while transfers are saved: each Show's
    // closing total is the lots' total.
    void totalsWhileSaving_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("report");
        for (const QString& b : backends())
            for (const char* report : {"statement", "older statement"})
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
            TransferCatalog c(backend);
            QVERIFY(!c.to.batch.isEmpty());
            const StockSelection s = yearSelection();
            const auto shown = [&] {
                return report == QLatin1String("statement") ? closingTotal(buildStockStatement(c.db(), s), stockStatementColumns())
                                                            : closingTotal(buildBatchwiseStatement(c.db(), s), olderStatementColumns(true));
            };
            QCOMPARE(shown(), c.total);
            TransferWriter writer(c);
            const int shows = backend == QLatin1String("sqlite") ? 60 : 30;
            QStringList wrong;
            for (int i = 0; i < shows; ++i)
                if (const double total = shown(); std::abs(total - c.total) > 0.0005)
                    wrong << QStringLiteral("Show %1: %2").arg(i + 1).arg(total);
            const int saves = writer.saves();
            const QString failure = writer.stop();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY2(saves > shows / 2, qPrintable(QStringLiteral("only %1 saves came while the reports read").arg(saves)));
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 of %2 Shows off the total %3 (%4 saves): %5")
                                                     .arg(wrong.size()).arg(shows).arg(c.total).arg(saves).arg(wrong.join(QStringLiteral("; ")))));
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
