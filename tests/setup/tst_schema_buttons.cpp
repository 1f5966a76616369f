// The schema upgrade checks on a current catalog and on one that lacks the changes, the refill of
// the sales lines' tax base, and the head-quarter sales views, on every back end.
#include "TestSupport.h"
#include "catalog/CatalogSchema.h"
#include "platform/Columns.h"
#include "setup/SchemaButtons.h"

#include <QTest>

using namespace tarex;
using namespace tarex::test;
using namespace tarex::SchemaButtons;

namespace {
const QStringList kLineTables{QStringLiteral("SaleD"), QStringLiteral("SaleRetD"), QStringLiteral("TSaleD"), QStringLiteral("TSaleRetD")};

void line(Db& db, const char* table, const QString& item, const QVariant& tb)
{
    db.exec(QStringLiteral("INSERT INTO %1 (DivCD, DepCD, TrnType, AcYr, VrNo, ItmCD, TB) VALUES ('PH', '001', 20, 1516, 1, ?, ?)")
                .arg(QLatin1String(table)),
            {item, tb.isValid() ? tb : QVariant(QMetaType(QMetaType::QString))});
}

// Each line as "table:item=TB" ("-" for NULL).
QStringList taxBases(Db& db)
{
    QStringList out;
    for (const QString& t : kLineTables)
        for (const QVariantMap& r : db.rows(QStringLiteral("SELECT ItmCD, TB FROM %1 ORDER BY ItmCD").arg(t)))
            out << t + QLatin1Char(':') + r.value(QStringLiteral("itmcd")).toString() + QLatin1Char('=')
                       + (r.value(QStringLiteral("tb")).isNull() ? QStringLiteral("-") : r.value(QStringLiteral("tb")).toString());
    return out;
}
} // namespace

class TstSchemaButtons : public QObject {
    Q_OBJECT

private slots:
    // On a catalog of this build every change is there and the checks alter nothing; a catalog
    // without them is told which column or view is missing and that it needs bringing up to date.
    void checks_data() { addBackendRows(); }
    void checks()
    {
        QFETCH(QString, backend);
        ScratchCatalog current(backend, QStringLiteral("sb"));
        CatalogSchema::build(current.db());
        const QStringList schema = current.db().describeSchema();
        for (auto require : {requireMfgName, requireHierarchyNames, requireHeadQuarter, requireSchemeFlags})
            TRY_DB(require(current.db()));
        QCOMPARE(current.db().describeSchema(), schema);

        ScratchCatalog bare(backend, QStringLiteral("sb"));
        bare.db().exec(QStringLiteral("CREATE TABLE MstAc (Accode VARCHAR(7), HQCD INTEGER)"));
        const std::pair<void (*)(Db&), QString> missing[] = {{requireMfgName, QStringLiteral("MstRate.MfgName")},
                                                             {requireHierarchyNames, QStringLiteral("SaleM.MRNM")},
                                                             {requireHeadQuarter, QStringLiteral("view HQSLView")},
                                                             {requireSchemeFlags, QStringLiteral("DScheme.DDIS")}};
        for (const auto& [require, named] : missing) {
            QString why;
            try {
                require(bare.db());
            } catch (const DbError& e) {
                why = e.message();
            }
            QVERIFY2(why.contains(named) && why.contains(QStringLiteral("needs bringing up to date")),
                     qPrintable(named + QStringLiteral(": ") + why));
        }
    }

    // The tax base follows the state's row of the material, "N" or "T" for tax on free goods, NULL
    // without a row, on every run; the staging copies are emptied. A tax base TB cannot hold refuses
    // the refill with nothing changed.
    void taxBase_data() { addBackendRows(); }
    void taxBase()
    {
        QFETCH(QString, backend);
        ScratchCatalog c(backend, QStringLiteral("sb"));
        Db& db = c.db();
        CatalogSchema::build(db);
        db.exec(QStringLiteral("INSERT INTO MstSt (StateCD, ItmCD, TaxBase, TOF) VALUES ('27', 'P1', 'V', 0), ('27', 'P2', 'V', 1), "
                               "('28', 'P3', 'L', 0), ('27', 'P4', 'M', NULL)"));
        line(db, "SaleD", QStringLiteral("P1"), QStringLiteral("XX"));
        line(db, "SaleD", QStringLiteral("P3"), QStringLiteral("ZZ"));
        line(db, "SaleD", QStringLiteral("P4"), {});
        line(db, "SaleRetD", QStringLiteral("P2"), {});
        line(db, "TSaleD", QStringLiteral("P1"), QStringLiteral("VN"));
        line(db, "TSaleRetD", QStringLiteral("P2"), QStringLiteral("VT"));
        const QStringList refilled{"SaleD:P1=VN", "SaleD:P3=-", "SaleD:P4=MT", "SaleRetD:P2=VT", "TSaleD:P1=-", "TSaleRetD:P2=-"};
        for (int run = 0; run < 2; ++run) {
            int filled = 0;
            TRY_DB(filled = refillTaxBase(db, QStringLiteral("27")));
            QCOMPARE(filled, 3);
            QCOMPARE(taxBases(db), refilled);
        }

        db.exec(QStringLiteral("INSERT INTO MstSt (StateCD, ItmCD, TaxBase, TOF) VALUES ('27', 'P5', 'VAT', 0)"));
        db.exec(QStringLiteral("UPDATE SaleD SET TB = 'QQ'"));
        const QStringList before = tableRows(db, kLineTables);
        QString why;
        try {
            refillTaxBase(db, QStringLiteral("27"));
        } catch (const DbError& e) {
            why = e.message();
        }
        QVERIFY2(why.contains(QStringLiteral("P5")), qPrintable(why));
        QCOMPARE(tableRows(db, kLineTables), before);
    }

    // A bill shows with its head quarter and city; one whose account has no head quarter does not.
    // A credit note's saleable lines and its breakage lines show apart, two identical lines once, and
    // a line of another reason not at all.
    void headQuarterViews_data() { addBackendRows(); }
    void headQuarterViews()
    {
        QFETCH(QString, backend);
        ScratchCatalog c(backend, QStringLiteral("sb"));
        Db& db = c.db();
        CatalogSchema::build(db);
        db.exec(QStringLiteral("INSERT INTO MstHQ (HQCD, HQNM) VALUES (1, 'PUNE')"));
        db.exec(QStringLiteral("INSERT INTO MstCity (CityCD, CityNM, HQCD) VALUES (10, 'KOTHRUD', 1)"));
        db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Name, CityCD, HQCD) VALUES ('A1', 'ALPHA', 10, 1), ('A2', 'BETA', 10, NULL)"));
        db.exec(QStringLiteral("INSERT INTO SaleM (TrnType, DivCD, AcYr, VrNo, VrDate, Accode, Tot_GrossAmt, Net_Amt, DepCD) VALUES "
                               "(20, 'PH', 1516, 1, ?, 'A1', 100, 110.5, '001'), (20, 'PH', 1516, 2, ?, 'A2', 7, 7, '001')"),
                {QDate(2015, 5, 2), QDate(2015, 5, 3)});
        db.exec(QStringLiteral("INSERT INTO SaleRetM (TrnType, DivCD, AcYr, VrNo, VrDate, RType, Accode, DepCD) VALUES "
                               "(25, 'PH', 1516, 4, ?, 'CNN', 'A1', '001')"),
                {QDate(2015, 6, 1)});
        const char* const lines[][2] = {{"SL", "50"}, {"SL", "50"}, {"BR", "20"}, {"EX", "5"}, {"XX", "9"}};
        for (const auto& l : lines)
            db.exec(QStringLiteral("INSERT INTO SaleRetD (DivCD, DepCD, TrnType, AcYr, VrNo, ItmCD, Rea, Gross_Amt) "
                                   "VALUES ('PH', '001', 25, 1516, 4, 'P1', ?, ?)"),
                    {QLatin1String(l[0]), QString::fromLatin1(l[1]).toDouble()});

        auto view = [&](const QString& name) {
            QStringList out;
            for (const QVariantMap& m : db.rows(QStringLiteral("SELECT * FROM %1").arg(name))) {
                const RowReader r(m);
                out << QStringList{r.text("hd"), QString::number(r.whole("hqcd")), r.text("hqnm"), r.text("citynm"), r.text("name"),
                                   QString::number(r.whole("vrno")), r.date("vrdate").toString(Qt::ISODate),
                                   QString::number(r.amount("sgamt")), QString::number(r.amount("snamt")),
                                   QString::number(r.amount("srsamt")), QString::number(r.amount("srnamt")), r.text("depcd")}
                           .join(QLatin1Char('|'));
            }
            out.sort();
            return out;
        };
        QCOMPARE(view(QStringLiteral("HQSLView")), (QStringList{"SLB|1|PUNE|KOTHRUD|ALPHA|1|2015-05-02|100|110.5|0|0|001"}));
        QCOMPARE(view(QStringLiteral("HQSRView")), (QStringList{"SRN|1|PUNE|KOTHRUD|ALPHA|4|2015-06-01|0|0|0|20|001",
                                                                "SRN|1|PUNE|KOTHRUD|ALPHA|4|2015-06-01|0|0|0|5|001",
                                                                "SRS|1|PUNE|KOTHRUD|ALPHA|4|2015-06-01|0|0|50|0|001"}));
    }
};

QTEST_MAIN(TstSchemaButtons)
#include "tst_schema_buttons.moc"
