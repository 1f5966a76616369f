/*
 * Builds the schema in a scratch catalog and then fills in one supplier and the given materials,
 * so a test can use db() as soon as the constructor returns.
 */
#include "SeededCatalog.h"
#include "catalog/CatalogSchema.h"

namespace tarex::test {

SeededCatalog::SeededCatalog(const QString& backend, const QString& prefix, const QString& supplierName,
                             const QList<SeedMaterial>& materials)
    : m_cat(backend, prefix)
{
    CatalogSchema::build(db());
    db().exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, StateCD, DAct) VALUES ('0000001', 'DPUR', ?, '27', 0)"),
              {supplierName});
    // An empty mode or division is bound as a null string, so the column holds NULL and not ''. A
    // gst of 9 is stored as 9, 9 and 18.
    for (const SeedMaterial& m : materials)
        db().exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, IPack, Mode, DivCD, DAct, OMat, SGst, CGst, IGst) "
                                 "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?)"),
                  {m.code, m.name, m.pack, m.mode.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(m.mode),
                   m.division.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(m.division),
                   m.ownMaterial ? 1 : 0, m.gst, m.gst, 2 * m.gst});
}

int SeededCatalog::count(const QString& table)
{
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

} // namespace tarex::test
