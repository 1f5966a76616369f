#pragma once
#include "TestSupport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tarex::test {

// A database of the earlier accounting software ("Acconova") on a back end, holding its tables with
// the columns the transfers read, and dropped again when the object goes: the manufacturers
// (mstorgmfg), scheme headers and lines (mscheme, dscheme), batch rates (mstrate) and accounts
// (MstAc); and the last year's outstanding bills (LYearOS), adjustments (adjdocd1, adjdocm) and
// opening stock (opstok). Its name and server are what the transfer frame's boxes take. A table the
// fixture does not describe yet is added to kLegacyTables in LegacyCatalog.cpp.
class LegacyCatalog {
public:
    explicit LegacyCatalog(const QString& backend);
    Db& db() { return m_cat.db(); }
    QString name() const { return m_cat.name(); }
    QString serverText() const; // "" on SQLite (this workstation), the test server otherwise

    // Any row of any of its tables, its values bound as given.
    void insert(const QString& table, const QVariantMap& values);

    void manufacturer(const QVariant& code, const QVariant& name);
    void scheme(const QString& state, const QString& id, const QDate& from, const QDate& to);
    // A scheme line: its flags in the order ALLOW_DISTR, ALLOW_HOSP, ALLOW_RETINST, ALLOW_INST,
    // ALLOW_EXPORT, ALLOW_OEM, ALLOW_STK (true, false or an invalid QVariant for none; missing ones false).
    void schemeLine(const QString& id, const QString& item, double qty, double disc, int srNo, const QVariantList& flags = {});
    void rate(const QString& item, const QString& batch, double mrp, const QDate& expiry, const QDate& made,
              const QVariant& maker);
    void account(const QString& consignee, const QString& stockist, const QString& type, const QString& name);
    // Last year's outstanding bill, and an adjustment line (a credit note in book "6A") with the bill
    // it refers to (refBook, refVrNo; empty for none) and its header (adjdocm).
    void outstandingBill(const QString& book, const QString& vrNo, const QString& consignee, const QString& stockist,
                         const QDate& date, const QDate& lrDate, int crDays);
    struct Adjustment {
        QString book, vrNo;
        QDate date;
        QString refBook, refVrNo, consignee, stockist, accode;
        double unadjusted = 0;
    };
    void adjustment(const Adjustment& line);
    void adjustmentHeader(const QString& book, const QString& vrNo, const QDate& date);
    void openingStock(const QString& item, const QString& batch, const QDate& expiry, double mrp, double qty);

    int count(const QString& table, const QString& where = {}, const QVariantList& params = {});

private:
    ScratchCatalog m_cat;
};

} // namespace tarex::test
