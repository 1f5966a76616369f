#include "frame/ListHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>
#include <cmath>
#include <functional>

namespace tarex {

namespace {
struct Entry {
    QString text;
    QVariant data;
};

QList<Entry> listRows(Db& db, const QString& nameColumn, const QString& codeColumn, const QString& table)
{
    const QString name = sqlName(nameColumn);
    const QString sql = QStringLiteral("SELECT %1 AS sn, %2 AS nm FROM %3 ORDER BY %2")
                            .arg(sqlName(codeColumn), name, sqlName(table));
    QList<Entry> out;
    for (const QVariantMap& r : db.rows(sql))
        out.append({variantText(r.value(QStringLiteral("nm"))), r.value(QStringLiteral("sn"))});
    return out;
}

QList<Entry> compDataRows(Db& db, int listNumber)
{
    QList<Entry> out;
    for (const QVariantMap& r :
         db.rows(QStringLiteral("SELECT SrNo, Data FROM COMPDATA WHERE Code = ? ORDER BY Data"), {listNumber}))
        out.append({variantText(r.value(QStringLiteral("data"))), r.value(QStringLiteral("srno"))});
    return out;
}

// Integral item data are kept as numbers, so a code read as 5 or 5.0 or "5" is the same code.
QVariant normalisedData(const QVariant& v)
{
    if (v.isNull())
        return v;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok && std::floor(d) == d && std::fabs(d) < 9e15)
        return QVariant(qlonglong(d));
    return v;
}

bool sameData(const QVariant& a, const QVariant& b)
{
    const QVariant x = normalisedData(a), y = normalisedData(b);
    if (x.isNull() || y.isNull())
        return x.isNull() && y.isNull();
    return x.toString() == y.toString();
}

void fill(QComboBox* box, const std::function<QList<Entry>()>& read)
{
    box->clear();
    const QList<Entry> entries = read();
    for (const Entry& e : entries)
        box->addItem(e.text, normalisedData(e.data));
    box->setCurrentIndex(-1);
}

void fill(QListWidget* box, const std::function<QList<Entry>()>& read)
{
    box->clear();
    const QList<Entry> entries = read();
    for (const Entry& e : entries) {
        auto* item = new QListWidgetItem(e.text, box);
        item->setData(Qt::UserRole, normalisedData(e.data));
    }
    box->setCurrentRow(-1);
}
} // namespace

void fillList(QComboBox* box, Db& db, const QString& nameColumn, const QString& codeColumn, const QString& table)
{
    fill(box, [&] { return listRows(db, nameColumn, codeColumn, table); });
}

void fillList(QListWidget* box, Db& db, const QString& nameColumn, const QString& codeColumn, const QString& table)
{
    fill(box, [&] { return listRows(db, nameColumn, codeColumn, table); });
}

void fillCompDataList(QComboBox* box, Db& db, int listNumber)
{
    fill(box, [&] { return compDataRows(db, listNumber); });
}

void fillCompDataList(QListWidget* box, Db& db, int listNumber)
{
    fill(box, [&] { return compDataRows(db, listNumber); });
}

bool selectByItemData(QComboBox* box, const QVariant& value)
{
    for (int i = 0; i < box->count(); ++i)
        if (sameData(box->itemData(i), value)) {
            box->setCurrentIndex(i);
            return true;
        }
    return false;
}

bool selectByItemData(QListWidget* box, const QVariant& value)
{
    for (int i = 0; i < box->count(); ++i)
        if (sameData(box->item(i)->data(Qt::UserRole), value)) {
            box->setCurrentRow(i);
            return true;
        }
    return false;
}

QVariant selectedItemData(const QComboBox* box)
{
    return box->currentIndex() < 0 ? QVariant() : box->currentData();
}

void setupRowGrid(QTableView* grid, const QString& objectName)
{
    grid->setObjectName(objectName);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(false);
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

} // namespace tarex
