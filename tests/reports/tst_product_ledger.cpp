#include "ReadBack.h"
#include "StockRoad.h"
#include "TestSupport.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "frame/Waiting.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/Numbers.h"
#include "issue/IssueScreens.h"
#include "issue/PlntSaleBill.h"
#include "receipt/PlntPurchaseBillGST.h"
#include "receipt/ReceiptScreens.h"
#include "reports/LedgerScreens.h"
#include "reports/ReportScreens.h"
#include "reports/ProductLedger.h"
#include "reports/ProductLedgerPrn.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace tarex;
using namespace tarex::test;

namespace {
const QString kItem = QStringLiteral("RM0001");
const QDate kFrom(2024, 4, 1), kTo(2025, 3, 31);

// Kind, voucher, opening, in, out, balance of each line (the totals line last, kind "").
QStringList figures(const LedgerResult& r, int kindCol, int voucherCol, int openCol)
{
    QStringList out;
    for (const LedgerLine& l : r.lines)
        out << QStringList{l.cells[kindCol], l.cells[voucherCol], l.cells[openCol], l.cells[openCol + 1],
                           l.cells[openCol + 2], l.cells[openCol + 3]}
                   .join(QLatin1Char('|'));
    return out;
}

// A registered firm whose session catalog has run the stock road.
struct RoadSession {
    RegisteredFirm firm;
    explicit RoadSession(const QString& backend) : firm(backend, QStringLiteral("PLNT"), QStringLiteral("2024-2025"))
    {
        Session& ses = session();
        ses.catalogDb = firm.openCatalog();
        ses.firm.siteCode = StockRoad::kSite;
        ses.firm.divCd = QStringLiteral("AL");
        ses.firm.firmName = QStringLiteral("TAREX CHEMICALS");
        ses.curYear = QStringLiteral("2024-2025");
        ses.yearCode = QStringLiteral("2425");
        ses.userName = ses.loginLevel = QStringLiteral("ADMIN");
        StockRoad(*ses.catalogDb).run();
    }
    Db& db() { return *session().catalogDb; }
};
} // namespace

class TstProductLedger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        registerReceiptScreens();
        registerIssueScreens();
        registerReportScreens();
    }
    void cleanup()
    {
        Screens::closeAll();
        settle();
    }

    // The ledger of the road, line by line; the bin card ends on the same closing balance; a lot
    // alone; an empty code is refused.
    void roadLedger_data() { addBackendRows(); }
    void roadLedger()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RoadSession> s;
        TRY_DB(s = std::make_unique<RoadSession>(backend));
        LedgerRequest q{.itemCode = QStringLiteral(" RM0001 "), .from = kFrom, .to = kTo, .yearCode = 2425, .lot = {}};
        LedgerResult l;
        TRY_DB(l = BuildProductLedger(s->db(), q));
        const QStringList expected{
            "OP|0|40.000||||",
            "IN|1|40.000|99.500||139.500", // B1 received 50 x 2 less 0.5 for test
            "IN|1|139.500|49.500||189.000",
            "OU|1|189.000||30.000|159.000", // one day's lines by batch: B1 before OB1
            "OU|1|159.000||10.000|149.000",
            "SR|1|149.000|2.000||151.000",
            "OU|2|151.000||20.000|131.000",
            "IU|1|131.000||5.000|126.000", // other issue of B1
            "RN|1|126.000|3.000||129.000", // other return to OB1
            "SA|1|129.000||35.000|94.000", // OB1 written off
            "IN|1|94.000|19.000||113.000", // B1 re-tested: the new lot released, 20 less the sample of 1
            "RT|1|113.000||20.000|93.000", // and the 20 the re-test note took from B1
            "||40.000|173.000|120.000|93.000"};
        QStringList got = figures(l, 5, 3, 22);
        got[0] = QStringLiteral("OP|0|") + l.lines[0].cells[22] + QStringLiteral("||||"); // opening: col 22 and 25
        QCOMPARE(l.lines[0].cells[25], QStringLiteral("40.000"));
        QCOMPARE(got, expected);
        QCOMPARE(l.lines[1].cells[12], QStringLiteral("100.000"));
        QCOMPARE(l.lines[1].cells[13], QStringLiteral("0.500"));
        QCOMPARE(l.lines[1].cells[1], QStringLiteral("10/04/24\n---------\n20/04/24"));
        QCOMPARE(l.lines[3].cells[17], QStringLiteral("10/05/24"));
        QCOMPARE(l.lines[3].cells[19].isEmpty(), false);
        QCOMPARE(l.lines[5].cells[2], QStringLiteral("Material return from production"));
        QCOMPARE((std::tuple{l.opening, l.in, l.out, l.closing}), (std::tuple{40.0, 173.0, 120.0, 93.0}));

        LedgerResult b;
        TRY_DB(b = BuildBinCard(s->db(), q));
        QCOMPARE(b.lines.size(), 12); // no opening line
        QCOMPARE(b.closing, l.closing);
        QCOMPARE(b.lines.last().cells.mid(21, 4), (QStringList{"40.000", "173.000", "120.000", "93.000"}));
        QCOMPARE(b.lines[0].cells[21], QStringLiteral("40.000"));
        QVERIFY(b.lines[0].cells[14].startsWith(QStringLiteral("1 Dt:10/04/24")));

        // From a later day each lot that moved before it opens on a line of its own: the ledger's
        // opening is their sum, the bin card's the same, and both close as before.
        LedgerRequest later = q;
        later.from = QDate(2024, 5, 11);
        TRY_DB(l = BuildProductLedger(s->db(), later));
        TRY_DB(b = BuildBinCard(s->db(), later));
        double openingLines = 0;
        int openingLots = 0;
        for (const LedgerLine& line : l.lines)
            if (line.cells[5] == QLatin1String("OP") && line.cells[3] == QLatin1String("0")) {
                openingLines += line.cells[22].toDouble();
                ++openingLots;
            }
        QVERIFY(openingLots >= 2);
        QVERIFY(l.opening > 40);
        QCOMPARE(roundQty(openingLines), l.opening);
        QCOMPARE((std::tuple{b.opening, b.closing, l.closing}), (std::tuple{l.opening, 93.0, 93.0}));

        // What each line looks up beside its movement: the ledger's bills of a receipt (a document
        // with a challan and bill, one with none, a batch not on the document), its assay, the
        // re-test date of its A.R. number (the first request's, none for none), the opening lots'
        // assay from their stock rows; the bin card's account of a receipt reference.
        {
            const auto lookups = [](const LedgerResult& r, std::initializer_list<int> columns) {
                QStringList out;
                for (const LedgerLine& line : r.lines) {
                    QStringList cells;
                    for (const int c : columns)
                        cells << line.cells[c];
                    out << cells.join(QLatin1Char('|'));
                }
                return out;
            };
            LedgerResult full;
            TRY_DB(full = BuildProductLedger(s->db(), q));
            const QString bill = QStringLiteral("INV/9[08/04/24]\n------------------\n");
            QCOMPARE(lookups(full, {5, 2, 14, 16, 26}),
                     (QStringList{"OP|0|0/0|RM/230099|", "IN|" + bill + "|99.5/0|RM/240001|20/04/25",
                                  "IN|" + bill + "|99.5/0|RM/240002|20/04/25", "OU|||RM/240001|", "OU|||RM/230099|",
                                  "SR|Material return from production||RM/230099|", "OU|||RM/240001|", "IU|||RM/240001|",
                                  "RN||0/0|RM/230099|", "SA|||RM/230099|", "IN|" + bill + "|99.5/0|RM/240001/R01|20/09/25",
                                  "RT|||RM/240001|", "||||"}));
            QCOMPARE(lookups(l, {5, 2, 14, 16, 26}).mid(0, 5),
                     (QStringList{"OP|0|0/0|RM/230099|", "OP|0|99.5/0|RM/240001|20/04/25", "OP|0|0/0|RM/230099|",
                                  "OP|0|99.5/0|RM/240001|20/04/25", "OP|0|99.5/0|RM/240002|20/04/25"}));
            QCOMPARE(lookups(b, {4, 14}), (QStringList{"SR|", "OU|", "IU|", "RN|", "SA|", "IN|1 Dt:10/04/24\nACME CHEMICALS",
                                                       "RT|1 Dt:10/04/24\nACME CHEMICALS", "|"}));
        }

        // Inside a transaction the opening and the look-ups are read on this connection, before the
        // period's movements: the same lines.
        {
            const auto cellsOf = [](const LedgerResult& r) {
                QList<QStringList> out;
                for (const LedgerLine& line : r.lines)
                    out << line.cells;
                return out;
            };
            Transaction t(s->db());
            LedgerResult inside;
            TRY_DB(inside = BuildProductLedger(s->db(), later));
            QCOMPARE(cellsOf(inside), cellsOf(l));
            TRY_DB(inside = BuildBinCard(s->db(), later));
            QCOMPARE(cellsOf(inside), cellsOf(b));
        }

        // One lot: B1 as first tested (listed earliest expiry first, with its closing stock).
        const QList<LedgerLot> lots = FillLotList(s->db(), kItem);
        QCOMPARE(lots.size(), 4);
        auto b1 = std::find_if(lots.begin(), lots.end(), [](const LedgerLot& x) {
            return x.batch == QLatin1String("B1") && !x.arNo.contains(QLatin1String("/R"));
        });
        QVERIFY(b1 != lots.end());
        QVERIFY(b1->entry.endsWith(QStringLiteral("       24.500")));
        QCOMPARE(b1->entry.size(), 50 + 2 + 8 + 8 + 51 + 11 + 7 + 11 + 13);
        q.lot = *b1;
        TRY_DB(l = BuildProductLedger(s->db(), q));
        QCOMPARE(figures(l, 5, 3, 22), (QStringList{"IN|1|0.000|99.500||99.500", "OU|1|99.500||30.000|69.500",
                                                    "OU|2|69.500||20.000|49.500", "IU|1|49.500||5.000|44.500",
                                                    "RT|1|44.500||20.000|24.500", "||0.000|99.500|75.000|24.500"}));
        TRY_DB(b = BuildBinCard(s->db(), q));
        QCOMPARE(b.closing, 24.5);

        // A code with a quote is bound, not pasted; an empty code is refused.
        q.lot.reset();
        q.itemCode = QStringLiteral("RM0001' OR '1'='1");
        TRY_DB(l = BuildProductLedger(s->db(), q));
        QCOMPARE(l.lines.size(), 1);
        q.itemCode = QStringLiteral("  ");
        QVERIFY_THROWS_EXCEPTION(DbError, BuildProductLedger(s->db(), q));
    }

    // On a server the screen readies the reader its Show reads beside as it opens: its connection
    // opened and the statements it reads run once; the Show then takes that reader and opens none
    // more, and the bin card opened after it finds it open. Its own connection's statement, the
    // period's movements, is planned ahead as it opens: the Show runs that one, prepared once.
    void screenReadiesItsReaderBeside()
    {
        if (!backends().contains(QStringLiteral("postgres")))
            QSKIP("needs a server (TAREX_TEST_PG)");
        std::unique_ptr<RoadSession> s;
        TRY_DB(s = std::make_unique<RoadSession>(QStringLiteral("postgres")));
        const auto readers = [&s] {
            QMap<qint64, QString> out;
            for (const QVariantMap& r : s->db().rows(QStringLiteral("SELECT pid, query FROM pg_stat_activity WHERE datname = "
                                                                    "current_database() AND pid <> pg_backend_pid() AND state = 'idle'")))
                out.insert(r.value(QStringLiteral("pid")).toLongLong(), r.value(QStringLiteral("query")).toString());
            return out;
        };
        // The look-ups' last statement, the supplier's bills, run on the reader.
        const auto warmed = [&] {
            const QMap<qint64, QString> r = readers();
            return r.size() == 1 && r.first().contains(QStringLiteral("PurMPlnt"));
        };
        auto* f = qobject_cast<PlntItemLedger*>(Screens::instance(QStringLiteral("PlntItemLedger")));
        QVERIFY(f);
        QTRY_VERIFY_WITH_TIMEOUT(warmed(), 30000);
        const qint64 reader = readers().firstKey();
        f->dtpfrom->setDate(kFrom);
        f->dtpto->setDate(kTo);
        QVERIFY(f->takeMaterial(kItem));
        QVERIFY(f->showLedger());
        QCOMPARE(f->LblClStk->text(), QStringLiteral("93.000"));
        // The reader's read is ended by a commit sent without waiting for its answer, so it may still
        // be running it as the Show returns: wait for it to be idle (a connection opened beside it
        // would stay in the list).
        QTRY_COMPARE_WITH_TIMEOUT(readers().keys(), QList<qint64>{reader}, 10000);
        // This connection's statements kept with that ending, with their runs.
        const auto keptRuns = [&s](const QString& ending) {
            QList<int> runs;
            for (const QVariantMap& r : s->db().rows(QStringLiteral("SELECT generic_plans + custom_plans AS runs FROM "
                                                                    "pg_prepared_statements WHERE statement LIKE ?"),
                                                     {QStringLiteral("%") + ending}))
                runs << r.value(QStringLiteral("runs")).toInt();
            return runs;
        };
        QCOMPARE(keptRuns(QStringLiteral("ORDER BY VrDate, ORD, BatchNo, VrNo, Batch")), QList<int>{2});
        Screens::closeAll();
        settle();
        auto* bin = qobject_cast<BinCard*>(Screens::instance(QStringLiteral("BinCard")));
        QVERIFY(bin);
        bin->dtpfrom->setDate(kFrom);
        bin->dtpto->setDate(kTo);
        QVERIFY(bin->takeMaterial(kItem));
        QVERIFY(bin->showLedger());
        QCOMPARE(bin->LblClStk->text(), QStringLiteral("93.000"));
        QTRY_COMPARE_WITH_TIMEOUT(readers().keys(), QList<qint64>{reader}, 10000);
        QCOMPARE(keptRuns(QStringLiteral("ORDER BY X.VrDate, X.ORD, X.VrNo, X.Batch")), QList<int>{2});
    }

    // The screens: Show fills the grid and labels; a batch-record line and a receipt line open their
    // documents; an opening or totals line opens nothing; the printout reads back; messages.
    void screens_data() { addBackendRows(); }
    void screens()
    {
        QFETCH(QString, backend);
        std::unique_ptr<RoadSession> s;
        TRY_DB(s = std::make_unique<RoadSession>(backend));
        auto* f = qobject_cast<PlntItemLedger*>(Screens::instance(QStringLiteral("PlntItemLedger")));
        QVERIFY(f);
        f->show();
        f->dtpfrom->setDate(kFrom);
        f->dtpto->setDate(kTo);
        QVERIFY(!f->showBatchWise());
        QCOMPARE(Msg::lastText(), QStringLiteral("Select Batch First.."));
        // The lookup list and the hidden manufacturer list of the material ledger.
        QVERIFY(f->IGrid && f->CmbMfg && !f->CmbMfg->isVisible());
        QCOMPARE(f->CmbMfg->count(), s->db().scalar(QStringLiteral("SELECT COUNT(*) FROM MstOrgMfg")).toInt());
        // The quick code box takes only an active raw or packing material, and builds at once.
        s->db().exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, DivCD, Mode, DAct) VALUES ('RM0078', 'OLD ONE', 'PH', 'RM', 1), "
                                    "('FG0077', 'A TABLET', 'PH', 'FG', 0)"));
        for (const char* code : {"RM0078", "FG0077"}) {
            f->TxtISR->setText(QString::fromLatin1(code));
            QVERIFY2(f->TxtICode->text().isEmpty(), code);
        }
        f->TxtISR->setText(kItem);
        QCOMPARE(f->TxtICode->text(), kItem);
        QCOMPARE(f->LblClStk->text(), QStringLiteral("93.000"));
        QVERIFY(f->takeMaterial(kItem));
        QCOMPARE(f->CmbBat->count(), 4);
        f->dtpfrom->setDate(kTo.addDays(1));
        QVERIFY(!f->showLedger());
        QCOMPARE(Msg::lastText(), QStringLiteral("From Date is always less then to date.."));
        f->dtpfrom->setDate(kFrom);
        {
            // A ledger built sooner than long work takes shows no progress box, only the busy cursor.
            struct BoxShows : QObject {
                int shows = 0;
                bool eventFilter(QObject* o, QEvent* e) override
                {
                    shows += e->type() == QEvent::Show && o->objectName() == u"Waiting";
                    return false;
                }
            } boxShows;
            qApp->installEventFilter(&boxShows);
            QElapsedTimer built;
            built.start();
            QVERIFY(f->showLedger());
            const qint64 ms = built.elapsed();
            qApp->removeEventFilter(&boxShows);
            if (ms < Waiting::kLongWorkMs)
                QCOMPARE(boxShows.shows, 0);
        }
        QCOMPARE(f->LblClStk->text(), QStringLiteral("93.000"));
        QCOMPARE(f->PGrid->rowCount(), 14); // 13 lines and the empty one

        QVERIFY(!f->openSourceDocument(0)); // opening
        QVERIFY(!f->openSourceDocument(12)); // totals
        QVERIFY(!f->openSourceDocument(13)); // empty
        QVERIFY(f->openSourceDocument(6));  // the second batch record
        auto* bmr = qobject_cast<PlntSaleBill*>(Screens::openInstance(QStringLiteral("PlntSaleBill")));
        QVERIFY(bmr);
        QCOMPARE(bmr->loadedNumber(), 2);
        QCOMPARE(bmr->division(), StockRoad::kDivision);
        QVERIFY(f->openSourceDocument(1)); // the receipt note
        auto* grn = qobject_cast<PlntPurchaseBillGST*>(Screens::openInstance(QStringLiteral("PlntPurchaseBillGST")));
        QVERIFY(grn);
        QCOMPARE(grn->loadedNumber(), 1);

        // The printout, every line numbered, read back from its PDF.
        const Firm& firm = session().firm;
        LedgerPrint p{firm.firmName, {}, {}, {}, ledgerPrintTitle(f->TxtIName->text(), kFrom, kTo),
                      ledgerPrintRows(f->result().lines, false)};
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("ledger.pdf"));
        TRY_DB(writePdf(ProductLedgerPrn(p), pdf));
        const QString text = pdfPages(pdf).join(QLatin1Char('\n'));
        QVERIFY(text.contains(QStringLiteral("TAREX CHEMICALS")));
        QVERIFY(text.contains(QStringLiteral(" - Bin Card From Dt. : 01/04/2024 To Dt. : 31/03/2025")));
        for (const char* figure : {"139.500", "151.000", "131.000", "Close"})
            QVERIFY2(text.contains(QLatin1String(figure)), figure);

        // A long ledger prints every row.
        LedgerPrint many = p;
        for (int i = 0; i < 10050; ++i)
            many.rows << p.rows.first();
        const QString last = QString::number(many.rows.size());
        const QStringList printed = ProductLedgerPrn(many).layout().pageTexts().join(QLatin1Char('\n')).split(QLatin1Char('\n'));
        QVERIFY2(printed.contains(last), qPrintable(last));
        QVERIFY(!printed.contains(QString::number(many.rows.size() + 1)));

        // Update rebuilds the lots: it asks the right of "Material Status Check", not the ledger's.
        const QStringList ledgerOnly{QStringLiteral("M&IS Reports"), QStringLiteral("Stock Report"),
                                     QStringLiteral("RM/PM Material Ledger")};
        TRY_DB(logInUser(QStringLiteral("LEDGER"), kLevelUser1, ledgerOnly));
        QVERIFY(!f->update());
        QCOMPARE(Msg::lastText(), noRightToUpdateLotStock());
        TRY_DB(logInUser(QStringLiteral("LEDGER"), kLevelUser1, ledgerOnly + QStringList{QStringLiteral("Material Status Check")}));
        QVERIFY(f->update());
        QCOMPARE(Msg::lastText(), QStringLiteral("Product stock updation done."));
        session().userRights.clear();

        // Each date column of both screens shows a date whole.
        auto* bin = qobject_cast<BinCard*>(Screens::instance(QStringLiteral("BinCard")));
        QVERIFY(bin);
        for (LedgerScreen* screen : {static_cast<LedgerScreen*>(f), static_cast<LedgerScreen*>(bin)}) {
            ReportGrid* g = screen->PGrid;
            // The text's room: the column less its line and the cell's margins.
            const int margins = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1) + (g->showGrid() ? 1 : 0);
            int dates = 0;
            for (int c = 0; c < g->columnCount(); ++c) {
                const QString heading = g->model()->headerData(c, Qt::Horizontal).toString();
                if (g->isColumnHidden(c) || !heading.contains(QLatin1String("Date")))
                    continue;
                ++dates;
                QVERIFY2(QFontMetricsF(g->font()).horizontalAdvance(QStringLiteral("28/02/25")) + margins <= g->columnWidth(c),
                         qPrintable(heading));
            }
            QVERIFY(dates >= 1);
            // Nor is a heading cut at its ends: each shown column holds its heading's longest line.
            for (int c = 0; c < g->columnCount(); ++c)
                if (!g->isColumnHidden(c))
                    QVERIFY2(g->horizontalHeader()->sectionSizeHint(c) <= g->columnWidth(c),
                             qPrintable(g->model()->headerData(c, Qt::Horizontal).toString()));
        }

        // Shown again, the ledger's rows replace its own; where no ledger comes, the grid and the
        // figures are emptied.
        QVERIFY(f->showLedger());
        QCOMPARE(f->PGrid->rowCount(), 14);
        QCOMPARE(f->LblClStk->text(), QStringLiteral("93.000"));
        f->TxtICode->clear();
        QVERIFY(!f->showLedger());
        QCOMPARE(f->PGrid->rowCount(), 1);
        QVERIFY(f->LblClStk->text().isEmpty() && f->LblOpStk->text().isEmpty());
        QVERIFY(f->result().lines.isEmpty());
    }
};

QTEST_MAIN(TstProductLedger)
#include "tst_product_ledger.moc"
