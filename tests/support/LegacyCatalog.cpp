/*
 * Builds a scratch database with the earlier software's tables and fills it with rows for tests.
 * The constructor creates the tables, and the row helpers turn their arguments into a
 * column-to-value map that goes through insert(), the one place where a row is written. Missing
 * dates and texts are turned into typed nulls on the way. Nothing ties the tables together, so a
 * test adds matching headers and lines itself.
 */
#include "LegacyCatalog.h"

#include <QStringList>

namespace tarex::test {

namespace {
// No keys, defaults or NOT NULL are declared, so duplicate rows are accepted and a column left out
// of an insert is NULL. Names are unquoted, so their letter case does not matter in a statement:
// VrNo and vrno are the same column.
const char* const kLegacyTables[] = {
    "CREATE TABLE mstorgmfg (code VARCHAR(10), name VARCHAR(100))",
    "CREATE TABLE mscheme (StateCD VARCHAR(2), Sch_ID VARCHAR(10), SCH_FRDATE DATE, SCH_TODATE DATE)",
    "CREATE TABLE dscheme (Sch_ID VARCHAR(10), itemcd VARCHAR(10), Sch_Qty NUMERIC(18,3), Sch_Disc NUMERIC(18,2), "
    "ALLOW_DISTR BOOLEAN, ALLOW_HOSP BOOLEAN, ALLOW_RETINST BOOLEAN, ALLOW_INST BOOLEAN, ALLOW_EXPORT BOOLEAN, "
    "ALLOW_OEM BOOLEAN, ALLOW_STK BOOLEAN, SrNo INTEGER)",
    "CREATE TABLE mstrate (itemcd VARCHAR(10), Batch VARCHAR(20), MRP NUMERIC(18,2), Expdate DATE, Mfgdate DATE, "
    "orgmfgcd VARCHAR(10))",
    "CREATE TABLE MstAc (Accode VARCHAR(7), Consignee VARCHAR(3), Stockist VARCHAR(4), Type VARCHAR(4), Name VARCHAR(100))",
    "CREATE TABLE LYearOS (book VARCHAR(4), VrNo VARCHAR(10), consignee VARCHAR(3), stockist VARCHAR(4), VrDate DATE, "
    "LRDate DATE, Crdays INTEGER)",
    "CREATE TABLE adjdocd1 (book VARCHAR(4), VrNo VARCHAR(10), VrDate DATE, refbook VARCHAR(4), refvrno VARCHAR(10), "
    "consignee VARCHAR(3), stockist VARCHAR(4), accode VARCHAR(7), unadjamt NUMERIC(18,2))",
    "CREATE TABLE adjdocm (book VARCHAR(4), vrno VARCHAR(10), vrdate DATE)",
    "CREATE TABLE opstok (item VARCHAR(10), batchno VARCHAR(20), Expdate DATE, MRP NUMERIC(18,2), Qty NUMERIC(18,3))",
};

// An invalid date is handed on as a null that still carries the date type, instead of as a date
// object without a day.
QVariant orNull(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate)); }
} // namespace

// The scratch catalogue must exist before the tables are created, since db() reaches into it.
LegacyCatalog::LegacyCatalog(const QString& backend) : m_cat(backend, QStringLiteral("acc"))
{
    for (const char* sql : kLegacyTables)
        db().exec(QString::fromLatin1(sql));
}

QString LegacyCatalog::serverText() const
{
    return m_cat.server().embedded() ? QString() : qEnvironmentVariable("TAREX_TEST_PG");
}

// The map's keys and values come out in the same sorted order, so each mark meets its own column.
// A map of code and name for mstorgmfg gives "INSERT INTO mstorgmfg (code, name) VALUES (?, ?)".
// Only values are bound: table and column names become part of the SQL text and must be valid
// identifiers. The map must hold at least one column.
void LegacyCatalog::insert(const QString& table, const QVariantMap& values)
{
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
              values.values());
}

// Both arguments are variants and pass through unchanged, so a test can also store a row without a
// code or a name.
void LegacyCatalog::manufacturer(const QVariant& code, const QVariant& name)
{
    insert(QStringLiteral("mstorgmfg"), {{QStringLiteral("code"), code}, {QStringLiteral("name"), name}});
}

// Either date may be invalid, which stores NULL for that end of the period. The lines of the
// scheme are added separately, under the same id.
void LegacyCatalog::scheme(const QString& state, const QString& id, const QDate& from, const QDate& to)
{
    insert(QStringLiteral("mscheme"), {{QStringLiteral("StateCD"), state},
                                       {QStringLiteral("Sch_ID"), id},
                                       {QStringLiteral("SCH_FRDATE"), orNull(from)},
                                       {QStringLiteral("SCH_TODATE"), orNull(to)}});
}

// Flags are matched to columns by position alone, so the order of the names below is part of the
// method's contract.
void LegacyCatalog::schemeLine(const QString& id, const QString& item, double qty, double disc, int srNo, const QVariantList& flags)
{
    static const char* const names[] = {"ALLOW_DISTR", "ALLOW_HOSP", "ALLOW_RETINST", "ALLOW_INST",
                                        "ALLOW_EXPORT", "ALLOW_OEM", "ALLOW_STK"};
    QVariantMap row{{QStringLiteral("Sch_ID"), id},
                    {QStringLiteral("itemcd"), item},
                    {QStringLiteral("Sch_Qty"), qty},
                    {QStringLiteral("Sch_Disc"), disc},
                    {QStringLiteral("SrNo"), srNo}};
    // The bound must equal the number of names above. With flags {true, QVariant()}, ALLOW_DISTR
    // becomes true, ALLOW_HOSP NULL and the other five false; entries past the seventh are
    // ignored.
    for (int i = 0; i < 7; ++i) {
        const QVariant f = i < flags.size() ? flags.at(i) : QVariant(false);
        row.insert(QLatin1String(names[i]), f.isValid() ? f : QVariant(QMetaType(QMetaType::Bool)));
    }
    insert(QStringLiteral("dscheme"), row);
}

// The dates may be invalid and are then stored as NULL, while the maker is passed on exactly as
// given.
void LegacyCatalog::rate(const QString& item, const QString& batch, double mrp, const QDate& expiry, const QDate& made,
                        const QVariant& maker)
{
    insert(QStringLiteral("mstrate"), {{QStringLiteral("itemcd"), item},
                                       {QStringLiteral("Batch"), batch},
                                       {QStringLiteral("MRP"), mrp},
                                       {QStringLiteral("Expdate"), orNull(expiry)},
                                       {QStringLiteral("Mfgdate"), orNull(made)},
                                       {QStringLiteral("orgmfgcd"), maker}});
}

void LegacyCatalog::account(const QString& consignee, const QString& stockist, const QString& type, const QString& name)
{
    // The account code is the two parts joined: "123" and "4567" give "1234567", which just fills
    // VARCHAR(7). PostgreSQL refuses longer parts, whereas SQLite does not enforce the declared
    // length.
    insert(QStringLiteral("MstAc"), {{QStringLiteral("Accode"), consignee + stockist},
                                     {QStringLiteral("Consignee"), consignee},
                                     {QStringLiteral("Stockist"), stockist},
                                     {QStringLiteral("Type"), type},
                                     {QStringLiteral("Name"), name}});
}

// Either date may be left invalid for NULL, but the credit days are a plain number and are stored
// even when 0. A row without them has to go through insert().
void LegacyCatalog::outstandingBill(const QString& book, const QString& vrNo, const QString& consignee, const QString& stockist,
                                    const QDate& date, const QDate& lrDate, int crDays)
{
    insert(QStringLiteral("LYearOS"), {{QStringLiteral("book"), book},
                                       {QStringLiteral("VrNo"), vrNo},
                                       {QStringLiteral("consignee"), consignee},
                                       {QStringLiteral("stockist"), stockist},
                                       {QStringLiteral("VrDate"), orNull(date)},
                                       {QStringLiteral("LRDate"), orNull(lrDate)},
                                       {QStringLiteral("Crdays"), crDays}});
}

void LegacyCatalog::adjustment(const Adjustment& a)
{
    // Tests for a null string, not an empty one: a field of Adjustment left unset becomes NULL,
    // while one set to "" is stored as an empty text.
    auto orNone = [](const QString& t) { return t.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t); };
    // The account code is taken from the caller here, not joined from consignee and stockist as
    // account() does. No header row is written along with the line.
    insert(QStringLiteral("adjdocd1"), {{QStringLiteral("book"), a.book},
                                        {QStringLiteral("VrNo"), a.vrNo},
                                        {QStringLiteral("VrDate"), orNull(a.date)},
                                        {QStringLiteral("refbook"), orNone(a.refBook)},
                                        {QStringLiteral("refvrno"), orNone(a.refVrNo)},
                                        {QStringLiteral("consignee"), orNone(a.consignee)},
                                        {QStringLiteral("stockist"), orNone(a.stockist)},
                                        {QStringLiteral("accode"), orNone(a.accode)},
                                        {QStringLiteral("unadjamt"), a.unadjusted}});
}

// Pairs with adjustment() only through equal book and number; neither call checks that the other
// was made.
void LegacyCatalog::adjustmentHeader(const QString& book, const QString& vrNo, const QDate& date)
{
    insert(QStringLiteral("adjdocm"), {{QStringLiteral("book"), book}, {QStringLiteral("vrno"), vrNo}, {QStringLiteral("vrdate"), orNull(date)}});
}

// The item and batch columns are named item and batchno here, but itemcd and Batch in mstrate, so
// a condition given to count() must use the right pair.
void LegacyCatalog::openingStock(const QString& item, const QString& batch, const QDate& expiry, double mrp, double qty)
{
    insert(QStringLiteral("opstok"), {{QStringLiteral("item"), item},
                                      {QStringLiteral("batchno"), batch},
                                      {QStringLiteral("Expdate"), orNull(expiry)},
                                      {QStringLiteral("MRP"), mrp},
                                      {QStringLiteral("Qty"), qty}});
}

// The condition is SQL text and its question marks take params in order: count("dscheme", "Sch_ID
// = ?", {"S1"}) counts the lines of scheme S1. An empty condition counts the whole table.
int LegacyCatalog::count(const QString& table, const QString& where, const QVariantList& params)
{
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                       params).toInt();
}

} // namespace tarex::test
