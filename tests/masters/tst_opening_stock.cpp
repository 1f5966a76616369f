#include "TestSupport.h"
#include "catalog/Users.h"
#include "catalog/CatalogSchema.h"
#include "frame/DocumentForm.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "catalog/MonthYear.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "masters/MasterScreens.h"
#include "masters/OPStockEntryD.h"
#include "masters/OpeningStock.h"
#include "platform/Numbers.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <limits>

using namespace tarex;
using namespace tarex::test;

namespace {

const QString kSite = QStringLiteral("P01");
const QDate kArDate(2023, 3, 15);

// A catalog with a few materials, manufacturers and third parties, and the lots of material
// RM0001 batch B1 (all of expiry 12/2030, manufactured 01/2023, A.R. number AR/1 of kArDate):
//   - the opening lot of this site: opening 100, received 50, tested 5, closing 130;
//   - a receipt lot of this site sharing batch, months and A.R. details, but receipt note 5;
//   - a lot of another site with the same values as the opening lot;
// and two more lots of this site: batch B2 (expiry 06/2031), and batch B3, expired in 2020.
struct Catalog {
    explicit Catalog(const QString& backend) : cat(backend, QStringLiteral("opstk"))
    {
        CatalogSchema::build(db());
        const QList<std::tuple<const char*, const char*, const char*, const char*, int>> items{
            {"RM0001", "CITRIC ACID", "RM", "PH", 0}, {"RM0002", "LACTOSE", "RM", "PH", 0},
            {"PM0001", "CARTON", "PM", "PH", 0},      {"FG0001", "TABLETS", "FG", "PH", 0},
            {"RM0003", "GELATIN", "RM", "CP", 0},     {"RM0004", "OLD SALT", "RM", "PH", 1}};
        for (const auto& [code, name, mode, div, dact] : items)
            db().exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DivCD, DAct, IPack) VALUES (?, ?, ?, ?, ?, 'KG')"),
                      {QString::fromLatin1(code), QString::fromLatin1(name), QString::fromLatin1(mode),
                       QString::fromLatin1(div), dact});
        db().exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (-99, '.')"));
        db().exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (7, 'ACME LABS')"));
        db().exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF')"));
        db().exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (2, 'JOB WORKER')"));

        addLot(kSite, "B1", "12/2030", 0, kArDate, 100, 50, 5, 130);
        addLot(kSite, "B1", "12/2030", 5, QDate(2023, 4, 2), 100, 0, 0, 100);
        addLot(QStringLiteral("P02"), "B1", "12/2030", 0, kArDate, 100, 50, 5, 130);
        addLot(kSite, "B2", "06/2031", 0, kArDate, 40, 0, 0, 40);
        addLot(kSite, "B3", "05/2020", 0, kArDate, 10, 0, 0, 10);
    }

    void addLot(const QString& site, const char* batch, const char* exp, int srnNo, const QDate& srnDate, double opening,
                double received, double tested, double closing)
    {
        db().exec(QStringLiteral("INSERT INTO plntstock (ItmCD, MfgCD, PartyCD, Batch, Mfg, MfgDt, Exp, Expiry, Rate, InStc, "
                                 "QCTestStc, OPStc, ClStc, DepCD, SRNNo, SRNDt, ARNo, ARDt, Assay, LodWat, Extra, smpno) "
                                 "VALUES ('RM0001', 7, 2, ?, '01/2023', ?, ?, ?, 12.5, ?, ?, ?, ?, ?, ?, ?, 'AR/1', ?, 99.5, "
                                 "0.4, 0, 0)"),
                  {QString::fromLatin1(batch), QDate(2023, 1, 1), QString::fromLatin1(exp),
                   monthYearDate(QString::fromLatin1(exp)), received, tested, opening, closing, site, srnNo, srnDate,
                   kArDate});
    }

    Db& db() { return cat.db(); }
    OpeningStockStore store() { return OpeningStockStore(db(), kSite); }

    // Every lot as "site batch exp srn-no ar-no | opening received tested closing", sorted.
    QStringList lots()
    {
        QStringList out;
        for (const QVariantMap& r : db().rows(QStringLiteral("SELECT * FROM plntstock")))
            out << QStringLiteral("%1 %2 %3 %4 %5 | %6 %7 %8 %9")
                       .arg(r["depcd"].toString(), r["batch"].toString(), r["exp"].toString(), r["srnno"].toString(),
                            r["arno"].toString(), fixed(r["opstc"].toDouble(), 3), fixed(r["instc"].toDouble(), 3),
                            fixed(r["qcteststc"].toDouble(), 3), fixed(r["clstc"].toDouble(), 3));
        out.sort();
        return out;
    }
    QVariantMap lot(const QString& site, const QString& batch, int srnNo, const QString& arNo = QStringLiteral("AR/1"))
    {
        return db().row(QStringLiteral("SELECT * FROM plntstock WHERE DepCD = ? AND Batch = ? AND SRNNo = ? AND ARNo = ?"),
                        {site, batch, srnNo, arNo});
    }

    ScratchCatalog cat;
};

// A line typed by hand: no lot picked.
OpeningLine typedLine(const QString& batch, double opening, const QString& arNo = QStringLiteral("AR/1"))
{
    OpeningLine l;
    l.itemCode = QStringLiteral("RM0001");
    l.partyCode = 2;
    l.mfgCode = 7;
    l.batch = batch;
    l.mfg = QStringLiteral("01/2023");
    l.exp = QStringLiteral("12/2030");
    l.rate = 12.5;
    l.opening = opening;
    l.arNo = arNo;
    l.arDate = kArDate;
    return l;
}

double number(const QVariantMap& r, const char* column) { return r.value(QLatin1String(column)).toDouble(); }

} // namespace

class TstOpeningStock : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void initTestCase()
    {
        Msg::setScripted(true);
        logInUser(QStringLiteral("STORES"), kLevelAdmin); // the screen saves for a user of the registry
    }
    void init() { Msg::clearShown(); }

    // ---- the store, on every back end

    void correctingAPickedLotKeepsItsMovements_data() { addBackendRows(); }
    void correctingAPickedLotKeepsItsMovements()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        OpeningStockStore store = c.store();

        // The lots offered are this site's only, latest expiry first; the other site's twin is not.
        QList<StockLot> lots;
        TRY_DB(lots = store.lots(QStringLiteral("RM0001")));
        QStringList offered;
        for (const StockLot& l : lots) {
            QCOMPARE(l.key.site, kSite);
            offered << QStringLiteral("%1/%2").arg(l.key.batch).arg(l.key.srnNo);
        }
        QCOMPARE(offered, (QStringList{"B2/0", "B1/0", "B1/5", "B3/0"}));

        const StockLot opening = lots[1];
        QCOMPARE(opening.movements(), 30.0);
        OpeningLine line = openingLineFrom(opening);
        line.opening = 80;
        QCOMPARE(expectedClosing(line), 110.0);

        const QStringList before = c.lots();
        TRY_DB(store.save({line}));
        const QVariantMap saved = c.lot(kSite, QStringLiteral("B1"), 0);
        QCOMPARE(number(saved, "opstc"), 80.0);
        QCOMPARE(number(saved, "clstc"), 110.0);
        QCOMPARE(number(saved, "instc"), 50.0);
        QCOMPARE(number(saved, "qcteststc"), 5.0);
        // Every other lot, the receipt lot sharing batch and months and the other site's, is untouched.
        QStringList after = c.lots();
        QStringList expected = before;
        expected.replace(expected.indexOf(QStringLiteral("P01 B1 12/2030 0 AR/1 | 100.000 50.000 5.000 130.000")),
                         QStringLiteral("P01 B1 12/2030 0 AR/1 | 80.000 50.000 5.000 110.000"));
        expected.sort();
        QCOMPARE(after, expected);

        // An issue of 7 on the lot after the line was made: the next correction keeps it too, since
        // the closing moves by the change of the opening as the database holds it at the save.
        c.db().exec(QStringLiteral("UPDATE plntstock SET ClStc = ClStc - 7 WHERE DepCD = ? AND Batch = 'B1' AND SRNNo = 0"),
                    {kSite});
        line.opening = 90.5;
        TRY_DB(store.save({line, line})); // the same lot twice: the second finds the first's opening
        const QVariantMap again = c.lot(kSite, QStringLiteral("B1"), 0);
        QCOMPARE(number(again, "opstc"), 90.5);
        QCOMPARE(number(again, "clstc"), 113.5);
    }

    void typedLinesFindOrCreateOpeningLots_data() { addBackendRows(); }
    void typedLinesFindOrCreateOpeningLots()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        OpeningStockStore store = c.store();

        // Typed with the values of the opening lot: that lot, with its movements kept.
        // A new batch: a new opening lot. The same batch with another A.R. number: a second lot.
        TRY_DB(store.save({typedLine(QStringLiteral("B1"), 90), typedLine(QStringLiteral("N1"), 25.1234),
                           typedLine(QStringLiteral("N1"), 5, QStringLiteral("AR/2"))}));
        const QVariantMap b1 = c.lot(kSite, QStringLiteral("B1"), 0);
        QCOMPARE(number(b1, "opstc"), 90.0);
        QCOMPARE(number(b1, "clstc"), 120.0);
        QCOMPARE(number(c.lot(kSite, QStringLiteral("B1"), 5), "opstc"), 100.0);

        const QVariantMap n1 = c.lot(kSite, QStringLiteral("N1"), 0);
        QVERIFY(!n1.isEmpty());
        QCOMPARE(number(n1, "opstc"), 25.123);
        QCOMPARE(number(n1, "clstc"), 25.123);
        QCOMPARE(number(n1, "instc"), 0.0);
        QCOMPARE(number(n1, "qcteststc"), 0.0);
        QCOMPARE(n1["partycd"].toInt(), 2);
        QCOMPARE(n1["mfgcd"].toInt(), 7);
        QCOMPARE(number(n1, "rate"), 12.5);
        QCOMPARE(variantDate(n1["srndt"]), kArDate);
        QCOMPARE(variantDate(n1["mfgdt"]), QDate(2023, 1, 1));
        QCOMPARE(variantDate(n1["expiry"]), QDate(2030, 12, 1));
        QVERIFY(!c.lot(kSite, QStringLiteral("N1"), 0, QStringLiteral("AR/2")).isEmpty());

        // An expiry not given beside a given manufacture month: the text kept, no expiry date.
        OpeningLine noExpiry = typedLine(QStringLiteral("NX"), 3);
        noExpiry.exp = QStringLiteral("00/0000");
        TRY_DB(store.save({noExpiry}));
        const QVariantMap nx = c.lot(kSite, QStringLiteral("NX"), 0);
        QCOMPARE(nx["exp"].toString(), QStringLiteral("00/0000"));
        QVERIFY(nx["expiry"].isNull());
        QCOMPARE(variantDate(nx["mfgdt"]), QDate(2023, 1, 1));

        // A picked lot whose values were changed afterwards names the opening lot of the new values.
        const QList<StockLot> b2 = store.lotsWithBatch(QStringLiteral("RM0001"), QStringLiteral("b2"), QDate(2025, 1, 1));
        QCOMPARE(b2.size(), 1);
        OpeningLine moved = openingLineFrom(b2.first());
        QCOMPARE(lotOfLine(moved, kSite), b2.first().key);
        moved.batch = QStringLiteral("B2X");
        QCOMPARE(lotOfLine(moved, kSite).batch, QStringLiteral("B2X"));
        QCOMPARE(lotOfLine(moved, kSite).srnNo, 0);
        QCOMPARE(lotOfLine(moved, kSite).srnDate, moved.arDate);

        // A lot stored without a manufacture month shows 01/1901 and is still the lot its line names.
        c.db().exec(QStringLiteral("UPDATE plntstock SET Mfg = '' WHERE Batch = 'B2'"));
        const StockLot noMonth = store.lotsWithBatch(QStringLiteral("RM0001"), QStringLiteral("B2"), QDate()).first();
        QCOMPARE(noMonth.key.batch, QStringLiteral("B2"));
        OpeningLine l = openingLineFrom(noMonth);
        QCOMPARE(l.mfg, QStringLiteral("01/1901"));
        QVERIFY(checkOpeningLine(l).ok());
        QCOMPARE(lotOfLine(l, kSite), noMonth.key);
    }

    void aFailedSaveWritesNothing_data() { addBackendRows(); }
    void aFailedSaveWritesNothing()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        // For this test a site holds one lot per material, batch, receipt and A.R. number: the insert of
        // the last line below is refused after the first two lines were written.
        c.db().exec(QStringLiteral("CREATE UNIQUE INDEX tst_OneLot ON plntstock (DepCD, ItmCD, Batch, SRNNo, ARNo)"));
        const QStringList before = c.lots();
        OpeningLine clash = typedLine(QStringLiteral("B1"), 4);
        clash.mfgCode = -99; // another lot by its full identity, the same by the test's index
        bool failed = false;
        try {
            c.store().save({typedLine(QStringLiteral("B1"), 1), typedLine(QStringLiteral("N2"), 2), clash});
        } catch (const DbError&) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(c.lots(), before);

        // A line that fails its checks stops the save before anything is written.
        OpeningLine noBatch = typedLine(QString(), 1);
        failed = false;
        try {
            c.store().save({typedLine(QStringLiteral("N3"), 2), noBatch});
        } catch (const DbError& e) {
            failed = true;
            QCOMPARE(e.message(), QStringLiteral("Line 2: Select From Batch"));
        }
        QVERIFY(failed);
        QCOMPARE(c.lots(), before);
    }

    // A line's key texts with blanks around them name the lot they would name without; a figure that
    // is not a number or a negative opening stops the save before anything is written.
    void keyTextsAndFigures_data() { addBackendRows(); }
    void keyTextsAndFigures()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        OpeningLine blanks = typedLine(QStringLiteral(" B1 "), 80, QStringLiteral(" AR/1 "));
        blanks.itemCode = QStringLiteral(" rm0001 ");
        blanks.mfg = QStringLiteral(" 01/2023");
        blanks.exp = QStringLiteral("12/2030 ");
        const int lots = int(c.lots().size());
        TRY_DB(c.store().save({blanks}));
        QCOMPARE(c.lots().size(), lots);
        const QVariantMap lot = c.lot(kSite, QStringLiteral("B1"), 0);
        QCOMPARE(number(lot, "opstc"), 80.0);
        QCOMPARE(number(lot, "clstc"), 110.0); // 130 moved by the opening's change of -20

        const QStringList before = c.lots();
        OpeningLine nan = typedLine(QStringLiteral("N4"), std::numeric_limits<double>::quiet_NaN());
        OpeningLine negative = typedLine(QStringLiteral("N5"), -3);
        OpeningLine infiniteRate = typedLine(QStringLiteral("N6"), 1);
        infiniteRate.rate = std::numeric_limits<double>::infinity();
        const QList<std::pair<OpeningLine, QString>> refused{{nan, "Line 2: Op.Stc is not a valid number."},
                                                            {negative, "Line 2: Op.Stc should not be negative"},
                                                            {infiniteRate, "Line 2: Rate is not a valid number."}};
        for (const auto& [bad, message] : refused) {
            try {
                c.store().save({typedLine(QStringLiteral("N3"), 2), bad});
                QFAIL("a line with a figure that is no number was saved");
            } catch (const DbError& e) {
                QCOMPARE(e.message(), message);
            }
            QCOMPARE(c.lots(), before);
        }
    }

    void lotListsAndMaterials_data() { addBackendRows(); }
    void lotListsAndMaterials()
    {
        QFETCH(QString, backend);
        Catalog c(backend);
        OpeningStockStore store = c.store();
        const QDate today(2025, 1, 20);
        auto batches = [](const QList<StockLot>& lots) {
            QStringList out;
            for (const StockLot& l : lots)
                out << l.key.batch;
            return out;
        };
        // Typing a batch offers the unexpired lots beginning with it, in any case; the expired B3 and
        // the other site's lot are never among them.
        QCOMPARE(batches(store.lotsWithBatchPrefix(QStringLiteral("RM0001"), QStringLiteral("b"), today)),
                 (QStringList{"B2", "B1", "B1"}));
        QCOMPARE(batches(store.lotsWithBatchPrefix(QStringLiteral("RM0001"), QStringLiteral("B3"), today)), QStringList());
        QCOMPARE(batches(store.lotsWithBatch(QStringLiteral("RM0001"), QStringLiteral(" b1 "), today)),
                 (QStringList{"B1", "B1"}));
        QCOMPARE(store.lotsWithBatch(QStringLiteral("RM0001"), QStringLiteral("B1"), today).first().key.srnNo, 0);
        QVERIFY(store.lotsWithBatch(QStringLiteral("RM0001"), QStringLiteral("B"), today).isEmpty());
        // The month of expiry itself still counts as unexpired.
        QCOMPARE(batches(store.lotsWithBatch(QStringLiteral("RM0001"), QStringLiteral("B3"), QDate(2020, 5, 31))),
                 QStringList{"B3"});

        // Materials: not finished goods, of the division PH, active.
        QVERIFY(store.material(QStringLiteral("RM0001")).has_value());
        QCOMPARE(store.material(QStringLiteral("PM0001"))->name, QStringLiteral("CARTON"));
        for (const char* refused : {"FG0001", "RM0003", "RM0004", "RM9999"})
            QVERIFY2(!store.material(QString::fromLatin1(refused)).has_value(), refused);
        QStringList byName;
        for (const OpeningMaterial& m : store.materials(true))
            byName << m.code;
        QCOMPARE(byName, (QStringList{"PM0001", "RM0001", "RM0002"}));
    }

    void lineChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("complete") << "" << "" << "";
        QTest::newRow("no material") << "code" << "" << "Select Product";
        QTest::newRow("no batch") << "batch" << "  " << "Select From Batch";
        QTest::newRow("no manufacture month") << "mfg" << "__/____" << "Please enter valid manufaturing month & year";
        QTest::newRow("month 13") << "exp" << "13/2030" << "Please enter valid expiry month & year";
        QTest::newRow("expiry before manufacture") << "exp" << "12/2022" << "Expiry is not less than manufaturing month & year";
        QTest::newRow("expiry not given") << "exp" << "00/0000" << "";
        QTest::newRow("no A.R. date") << "ardt" << "" << "Please enter a valid A.R. date.";
        QTest::newRow("NaN rate") << "rate" << "nan" << "Rate is not a valid number.";
        QTest::newRow("infinite opening") << "opening" << "inf" << "Op.Stc is not a valid number.";
        QTest::newRow("negative opening") << "opening" << "-2" << "Op.Stc should not be negative";
        QTest::newRow("zero opening") << "opening" << "0" << "";
        QTest::newRow("NaN LOD") << "lodwat" << "nan" << "LOD/W is not a valid number.";
    }
    void lineChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        OpeningLine l = typedLine(QStringLiteral("B9"), 1);
        if (field == QStringLiteral("code"))
            l.itemCode = value;
        else if (field == QStringLiteral("batch"))
            l.batch = value;
        else if (field == QStringLiteral("mfg"))
            l.mfg = value;
        else if (field == QStringLiteral("exp"))
            l.exp = value;
        else if (field == QStringLiteral("ardt"))
            l.arDate = QDate();
        else if (field == QStringLiteral("rate"))
            l.rate = value.toDouble();
        else if (field == QStringLiteral("opening"))
            l.opening = value.toDouble();
        else if (field == QStringLiteral("lodwat"))
            l.lodWat = value.toDouble();
        QCOMPARE(checkOpeningLine(l).message, message);
    }

    // ---- the screen

    void screenCorrectsAPickedLot()
    {
        Catalog c(QStringLiteral("sqlite"));
        OPStockEntryD f(c.db(), kSite);
        f.resize(1300, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));

        // A material outside the offer is refused.
        f.TxtICode->setFocus();
        QTest::keyClicks(f.TxtICode, QStringLiteral("fg0001"));
        QCOMPARE(f.TxtICode->text(), QStringLiteral("FG0001")); // typed in upper case
        QTest::keyClick(f.TxtICode, Qt::Key_Return);
        QCOMPARE(Msg::lastText(), QStringLiteral("Invalid Product Code"));
        QCOMPARE(QApplication::focusWidget(), f.TxtICode);

        // The material: its lots of this site show over the lines, the cursor goes to the third party.
        f.TxtICode->clear();
        QTest::keyClicks(f.TxtICode, QStringLiteral("RM0001"));
        QTest::keyClick(f.TxtICode, Qt::Key_Return);
        QCOMPARE(f.TxtIName->text(), QStringLiteral("CITRIC ACID"));
        QCOMPARE(f.TxtPack->text(), QStringLiteral("KG"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.CmbParty));
        QVERIFY(f.FGrid->isVisible());
        QCOMPARE(f.lotsShown().size(), 4);
        QCOMPARE(f.FGrid->rowCount(), 5);
        for (const StockLot& l : f.lotsShown())
            QCOMPARE(l.key.site, kSite);

        // F1 in the batch box, then Enter on the opening lot of B1 (the second row).
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.CmbMfg));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.TxtBatch);
        QTest::keyClick(f.TxtBatch, Qt::Key_F1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.FGrid));
        QTest::keyClick(f.FGrid, Qt::Key_Down);
        QCOMPARE(f.FGrid->item(1, 2)->text(), QStringLiteral("B1"));
        QTest::keyClick(f.FGrid, Qt::Key_Return);
        QVERIFY(!f.FGrid->isVisible());
        QCOMPARE(QApplication::focusWidget(), f.TxtOPStc);
        QCOMPARE(f.TxtBatch->text(), QStringLiteral("B1"));
        QCOMPARE(f.MskExp->displayText(), QStringLiteral("12/2030"));
        QCOMPARE(f.CmbMfg->currentText(), QStringLiteral("ACME LABS"));
        QCOMPARE(f.TxtCLDiff->text(), QStringLiteral("30.000"));
        QCOMPARE(f.TxtClStc->text(), QStringLiteral("130.000"));

        // Opening 80: closing 110.
        f.TxtOPStc->selectAll();
        QTest::keyClicks(f.TxtOPStc, QStringLiteral("80"));
        QCOMPARE(f.TxtClStc->text(), QStringLiteral("110.000"));
        QCOMPARE(f.TxtDiff->text(), QStringLiteral("-30.000"));
        QTest::keyClick(f.TxtOPStc, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.TxtARNo);
        f.TxtExtra->setFocus();
        QTest::keyClick(f.TxtExtra, Qt::Key_Return); // adds the line
        QCOMPARE(f.OGrid->lineCount(), 1);
        QCOMPARE(f.OGrid->cell(0, 0), QStringLiteral("1"));
        QCOMPARE(f.OGrid->cell(0, 8), QStringLiteral("B1"));
        QCOMPARE(f.OGrid->cell(0, 12), QStringLiteral("80.000"));
        QCOMPARE(f.OGrid->cell(0, 14), QStringLiteral("110.000"));
        QCOMPARE(QApplication::focusWidget(), f.TxtICode);
        QVERIFY(f.TxtBatch->text().isEmpty());

        Msg::clearShown();
        f.CmdSave->click();
        QVERIFY(Msg::shown().isEmpty()); // a save confirms nothing
        QCOMPARE(f.OGrid->lineCount(), 0);
        const QVariantMap saved = c.lot(kSite, QStringLiteral("B1"), 0);
        QCOMPARE(number(saved, "opstc"), 80.0);
        QCOMPARE(number(saved, "clstc"), 110.0);
        QCOMPARE(number(c.lot(kSite, QStringLiteral("B1"), 5), "opstc"), 100.0);
        QCOMPARE(number(c.lot(QStringLiteral("P02"), QStringLiteral("B1"), 0), "clstc"), 130.0);
    }

    void screenLines()
    {
        Catalog c(QStringLiteral("sqlite"));
        OPStockEntryD f(c.db(), kSite);
        f.resize(1300, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));

        auto enterLine = [&](const QString& batch) {
            f.TxtICode->setFocus();
            QTest::keyClicks(f.TxtICode, QStringLiteral("RM0002"));
            QTest::keyClick(f.TxtICode, Qt::Key_Return);
            f.TxtBatch->setFocus();
            QTest::keyClicks(f.TxtBatch, batch);
            QTest::keyClick(f.TxtBatch, Qt::Key_Return); // no such lot: the cursor goes on
            QCOMPARE(QApplication::focusWidget(), f.MskMfg);
            QTest::keyClicks(f.MskMfg, QStringLiteral("012024"));
            QTest::keyClick(f.MskMfg, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), f.MskExp);
            QTest::keyClicks(f.MskExp, QStringLiteral("122023"));
            QTest::keyClick(f.MskExp, Qt::Key_Return); // before the manufacture: refused
            QCOMPARE(Msg::lastText(), QStringLiteral("Expiry is not less than manufaturing month & year"));
            QCOMPARE(QApplication::focusWidget(), f.MskExp);
            f.MskExp->selectAll();
            QTest::keyClicks(f.MskExp, QStringLiteral("122026"));
            QTest::keyClick(f.MskExp, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), f.TxtRate);
            f.TxtOPStc->setFocus();
            f.TxtOPStc->selectAll();
            QTest::keyClicks(f.TxtOPStc, QStringLiteral("12.5"));
            QCOMPARE(f.TxtClStc->text(), QStringLiteral("12.500")); // no lot picked: closing = opening
            f.CmdOK->click();
        };
        enterLine(QStringLiteral("L1"));
        enterLine(QStringLiteral("L2"));

        // Leaving a month box by Tab checks it once the cursor has landed on the next field.
        Msg::clearShown();
        f.MskMfg->setFocus();
        f.MskMfg->selectAll();
        QTest::keyClicks(f.MskMfg, QStringLiteral("132024"));
        QTest::keyClick(f.MskMfg, Qt::Key_Tab);
        QTRY_COMPARE(Msg::shown().size(), 1);
        QCOMPARE(Msg::lastText(), monthYearMessage(MonthYearFault::Manufacturing));
        QCOMPARE(QApplication::focusWidget(), f.MskMfg);
        f.MskMfg->selectAll();
        f.MskMfg->clear();
        enterLine(QStringLiteral("L3"));
        QCOMPARE(f.OGrid->lineCount(), 3);

        // The opening of a line without a batch starts again.
        f.TxtICode->setFocus();
        QTest::keyClicks(f.TxtICode, QStringLiteral("RM0002"));
        QTest::keyClick(f.TxtICode, Qt::Key_Return);
        f.TxtOPStc->setFocus();
        QTest::keyClicks(f.TxtOPStc, QStringLiteral("5"));
        QCOMPARE(f.TxtOPStc->text(), QStringLiteral("0.000"));
        QCOMPARE(QApplication::focusWidget(), f.TxtBatch);
        // Adding without a batch is refused; Alt+Z clears the entry line.
        f.CmdOK->click();
        QCOMPARE(Msg::lastText(), QStringLiteral("Select From Batch"));
        QTest::keyClick(f.TxtBatch, Qt::Key_Z, Qt::AltModifier);
        QVERIFY(f.TxtICode->text().isEmpty());
        f.CmdOK->click();
        QCOMPARE(Msg::lastText(), QStringLiteral("Select Product"));
        QCOMPARE(f.OGrid->lineCount(), 3);

        // Delete on the second line: the rest are numbered 1 and 2.
        f.OGrid->setFocus();
        f.OGrid->setCurrentCell(1, 1);
        QTest::keyClick(f.OGrid, Qt::Key_Delete);
        QCOMPARE(f.OGrid->lineCount(), 2);
        QCOMPARE(f.OGrid->cell(0, 0), QStringLiteral("1"));
        QCOMPARE(f.OGrid->cell(1, 0), QStringLiteral("2"));
        QCOMPARE(f.OGrid->cell(1, 8), QStringLiteral("L3"));
        QCOMPARE(f.lines().size(), 2);

        // Closing with lines asks; No keeps every line.
        Msg::queueReplies({false});
        QVERIFY(!f.close());
        QCOMPARE(Msg::lastText(), QStringLiteral("Are You Sure, Entry is Loaded..."));
        QVERIFY(f.isVisible());
        QCOMPARE(f.OGrid->lineCount(), 2);

        QVERIFY(f.save());
        QVERIFY(!c.lot(kSite, QStringLiteral("L1"), 0, QStringLiteral("0")).isEmpty());
        QVERIFY(c.lot(kSite, QStringLiteral("L2"), 0, QStringLiteral("0")).isEmpty());
        const QVariantMap l3 = c.lot(kSite, QStringLiteral("L3"), 0, QStringLiteral("0"));
        QCOMPARE(number(l3, "clstc"), 12.5);
        QCOMPARE(l3["partycd"].toInt(), 1); // the third party of code 1, chosen at clearing
        QCOMPARE(l3["mfgcd"].toInt(), -99); // Enter in the manufacturer list with nothing chosen
        QVERIFY(f.close()); // nothing left to lose
    }

    void enterOnABatchPicksTheLatestUnexpiredLot()
    {
        Catalog c(QStringLiteral("sqlite"));
        // The B1 lots expire in 2030; another B1 lot expiring later, and B3 long expired.
        c.db().exec(QStringLiteral("UPDATE plntstock SET Exp = '03/2031' WHERE DepCD = ? AND Batch = 'B1' AND SRNNo = 5"),
                    {kSite});
        OPStockEntryD f(c.db(), kSite);
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.TxtICode->setText(QStringLiteral("RM0001"));
        QVERIFY(f.takeMaterial());
        f.TxtBatch->setFocus();
        QTest::keyClicks(f.TxtBatch, QStringLiteral("b1"));
        QTest::keyClick(f.TxtBatch, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.MskMfg);
        QCOMPARE(f.MskExp->displayText(), QStringLiteral("03/2031"));
        QCOMPARE(f.TxtAssay->text(), QStringLiteral("99.50"));
        QCOMPARE(f.TxtCLDiff->text(), QStringLiteral("0.000"));

        f.TxtBatch->clear();
        QTest::keyClicks(f.TxtBatch, QStringLiteral("B3"));
        QVERIFY(!f.FGrid->isVisible()); // expired: not offered while typing
        QTest::keyClick(f.TxtBatch, Qt::Key_Return);
        QCOMPARE(f.MskExp->displayText(), QStringLiteral("03/2031")); // nothing picked
        f.TxtBatch->setFocus();
        QTest::keyClick(f.TxtBatch, Qt::Key_F1); // but listed with every lot
        QCOMPARE(f.lotsShown().size(), 4);
    }

    void openedFromTheMenu()
    {
        // The menu opens the screen by its form name on the session's catalog and site.
        Catalog c(QStringLiteral("sqlite"));
        session().catalogDb = Db::openCatalog(c.cat.server(), c.cat.name());
        session().firm.siteCode = QStringLiteral("P02");
        Screens::clearRegistrations();
        registerMasterScreens();
        auto* f = qobject_cast<OPStockEntryD*>(Screens::instance(QStringLiteral("OPStockEntryD")));
        QVERIFY(f);
        f->TxtICode->setText(QStringLiteral("RM0001"));
        QVERIFY(f->takeMaterial());
        QCOMPARE(f->lotsShown().size(), 1);
        QCOMPARE(f->lotsShown().first().key.site, QStringLiteral("P02"));

        // As a child window: "&Close" with a line asks, No keeps the window, Yes closes it.
        QMdiArea area;
        QPointer<QMdiSubWindow> frame = area.addSubWindow(f);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        area.show();
        frame->showMaximized();
        f->TxtBatch->setText(QStringLiteral("X1"));
        f->MskMfg->setText(QStringLiteral("01/2024"));
        f->MskExp->setText(QStringLiteral("01/2027"));
        QVERIFY(f->addLine());
        Msg::queueReplies({false, true});
        f->CmdClose->click();
        QVERIFY(frame->isVisible());
        f->CmdClose->click();
        QCOMPARE(Msg::shown().size(), 2);
        settle();
        QVERIFY(frame.isNull());
        QVERIFY(!Screens::isOpen(QStringLiteral("OPStockEntryD")));
        Screens::clearRegistrations();
        session().catalogDb.reset();
    }
};

QTEST_MAIN(TstOpeningStock)
#include "tst_opening_stock.moc"
