#pragma once
#include "TestSupport.h"

#include <QList>
#include <QString>

namespace tarex::test {

// A material of the master as a test seeds it.
struct SeedMaterial {
    QString code, name;
    QString pack = QStringLiteral("KG");
    bool ownMaterial = false;
    QString mode;     // "" : none given
    QString division; // "" : none given
    double gst = 9;   // SGST and CGST each; IGST twice as much
};

// A scratch catalog with this build's schema and the masters the documents read: one supplier
// ("0000001", type DPUR, of the firm's state 27) under the given name, and the given materials.
class SeededCatalog {
public:
    SeededCatalog(const QString& backend, const QString& prefix, const QString& supplierName,
                  const QList<SeedMaterial>& materials);
    Db& db() { return m_cat.db(); }
    ScratchCatalog& scratch() { return m_cat; }
    int count(const QString& table);

private:
    ScratchCatalog m_cat;
};

} // namespace tarex::test
