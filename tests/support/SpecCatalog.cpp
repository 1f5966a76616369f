/*
 * Fills a scratch catalog with a few known materials, headings and test types, and gives
 * specification tests short ways to add to it. Specifications and test rows go in through
 * SpecificationStore, so its rules apply to them, while headers under a chosen number and report
 * references are inserted straight into the tables. A test makes its specification first, then
 * hangs rows or a report on its number.
 */
#include "SpecCatalog.h"
#include "catalog/CatalogSchema.h"
#include "qc_analysis/TestLibrary.h"

namespace tarex::test {

const CodeListEditor kSpecEditor{QStringLiteral("SOFTADMIN"), QStringLiteral("MEERA"), false};

// cat has to stay declared before db, because db is a reference into the catalog that cat opens.
SpecCatalog::SpecCatalog(const QString& backend) : cat(backend, QStringLiteral("spec")), db(cat.db())
{
    CatalogSchema::build(db);
    db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, Mode, DAct) VALUES ('RM0001', 'LACTOSE', 'RM', 0), "
                           "('RM0002', 'MAIZE STARCH', 'RM', 1), ('PM0001', 'AMBER BOTTLE', 'PM', 0), "
                           "('FG0001', 'TABLET', 'FG', 0)"));
    // Code 101 holds the headings and 102 the test types, so a test row with heading 2 falls under
    // ASSAY.
    db.exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (101, 1, 'IDENTIFICATION'), "
                           "(101, 2, 'ASSAY'), (101, 3, 'N.A.'), (102, 1, 'IP'), (102, 2, 'BP')"));
}

int SpecCatalog::count(const QString& sql, const QVariantList& params) { return db.scalar(sql, params).toInt(); }

QString SpecCatalog::create(const QString& material, const QString& type, const CodeListEditor& who)
{
    Specification s;
    s.material = material;
    s.testType = type;
    s.activeFrom = QDate(2024, 4, 1);
    s.reference = QStringLiteral("STP/QC/01");
    return SpecificationStore::create(db, s, who);
}

void SpecCatalog::header(const QString& number, const QString& material)
{
    // The number is split around its fifth character: 1504/0012 is stored with aryrmnt 1504 and
    // arsrno 12.
    db.exec(QStringLiteral("INSERT INTO artestmst (armstno, aryrmnt, arsrno, itmcd, actfromdt, testtype, dact, mstrefno) "
                           "VALUES (?, ?, ?, ?, ?, 'IP', 0, 'STP/QC/09')"),
            {number, number.left(4), number.mid(5).toInt(), material, QDate(2015, 4, 1)});
}

int SpecCatalog::addTest(const QString& spec, const SpecTest& test)
{
    return SpecificationStore::saveTest(db, spec, test, kSpecEditor).srNo;
}

void SpecCatalog::useIn(const QString& arno, const QString& spec)
{
    db.exec(QStringLiteral("INSERT INTO artestentmst (depcd, srno, divcd, acyr, billtype, arno, armstno) "
                           "VALUES ('P01', (SELECT COALESCE(MAX(srno), 0) + 1 FROM artestentmst), 'PH', 2425, 'RM', ?, ?)"),
            {arno, spec});
}

SpecTest specRow(int heading, const QString& headingText, const QString& name, int seq, const QString& unit,
                 const QString& limits)
{
    SpecTest t;
    t.heading = heading;
    t.headingText = headingText;
    t.name = name;
    t.seq = seq;
    t.unit = unit;
    t.limits = limits;
    return t;
}

int headerVersion(Db& db, const QString& spec)
{
    return db.scalar(QStringLiteral("SELECT RowVer FROM artestmst WHERE armstno = ?"), {spec}).toInt();
}

int rowVersion(Db& db, int srNo)
{
    return db.scalar(QStringLiteral("SELECT RowVer FROM artestdet WHERE srno = ?"), {srNo}).toInt();
}

QString qcRefusalOf(const std::function<void()>& call)
{
    // Another DbError gets a prefix, so a test that expects a refusal's text can't take a
    // different failure for it. Exceptions of other types pass through to the test.
    try {
        call();
    } catch (const QcRefusal& r) {
        return r.message();
    } catch (const DbError& e) {
        return QStringLiteral("not a refusal: ") + e.message();
    }
    return QStringLiteral("not refused");
}

} // namespace tarex::test
