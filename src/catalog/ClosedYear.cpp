#include "catalog/ClosedYear.h"
#include "catalog/StockMovementKinds.h"
#include "platform/UnfinishedCatalog.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMap>
#include <QSet>

namespace tarex {

namespace {
const QChar kSep(0x1f);
const QStringList kLotKey{QStringLiteral("ItmCD"), QStringLiteral("DepCD"), QStringLiteral("MfgCD"), QStringLiteral("Batch"),
                          QStringLiteral("Exp"),   QStringLiteral("Mfg"),   QStringLiteral("SRNNo"), QStringLiteral("SRNDt"),
                          QStringLiteral("ARNo"),  QStringLiteral("ARDt")};

// A value as one text, the same on both back ends for what one back end gives twice.
QString cell(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("~");
    switch (v.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'f', 3);
    default:
        return v.toString().trimmed();
    }
}

QString lotKeyOf(const QVariantMap& m)
{
    QStringList k;
    for (const QString& c : kLotKey)
        k << cell(m.value(c.toLower()));
    return k.join(kSep);
}

QString digest(QStringList parts)
{
    parts.sort();
    return QString::fromLatin1(QCryptographicHash::hash(parts.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Md5).toHex());
}

// The digests of the catalog's stock documents ('D') and lots ('L'), by their keys.
QHash<QString, QString> digestsOf(Db& db, QChar kind)
{
    QHash<QString, QString> out;
    if (kind == QLatin1Char('L')) {
        for (const QVariantMap& m : db.rows(QStringLiteral("SELECT * FROM plntstock"))) {
            QStringList values;
            for (auto it = m.cbegin(); it != m.cend(); ++it)
                values << it.key() + QLatin1Char('=') + cell(it.value());
            out.insert(lotKeyOf(m), digest(values));
        }
        return out;
    }
    // Each kind on its own: the kinds' numbers and divisions are not of one type on every back end.
    QHash<QString, QStringList> lines;
    for (const MovementKind& k : movementKinds()) {
        if (k.opening || k.date.isEmpty())
            continue;
        QString sql = QStringLiteral("SELECT %1 AS divcd, %2 AS vrno, %3 AS vrdate, %4, %5 AS qty FROM %6")
                          .arg(k.division.isEmpty() ? QStringLiteral("''") : k.division, k.number.isEmpty() ? QStringLiteral("0") : k.number,
                               k.date, QStringLiteral("L.") + kLotKey.join(QStringLiteral(", L.")), k.qty, k.from);
        if (!k.where.isEmpty())
            sql += QStringLiteral(" WHERE ") + k.where;
        for (const QVariantMap& m : db.rows(sql)) {
            // A document by the screen that opens it: a receipt's memos and releases are the receipt's.
            const QString doc = QStringList{QString::number(k.trnType), cell(m.value(QStringLiteral("divcd"))), cell(m.value(QStringLiteral("vrno"))),
                                            cell(m.value(QStringLiteral("vrdate")))}
                                    .join(kSep);
            lines[doc] << lotKeyOf(m) + kSep + QString::number(m.value(QStringLiteral("qty")).toDouble(), 'f', 3);
        }
    }
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        out.insert(it.key(), digest(it.value()));
    return out;
}

// The document type's name (MovementKind::trnType) as its screen calls it.
QString documentName(int trnType)
{
    switch (trnType) {
    case 0: return QStringLiteral("opening stock");
    case 10: return QStringLiteral("goods receipt note");
    case 11: return QStringLiteral("re-test note");
    case 15: return QStringLiteral("goods transfer note");
    case 20: return QStringLiteral("batch record");
    case 21: return QStringLiteral("other issue note");
    case 25: return QStringLiteral("other return note");
    case 31: return QStringLiteral("stock adjustment");
    default: return QStringLiteral("document of type %1").arg(trnType);
    }
}

QString shownDocument(const QString& key)
{
    const QStringList p = key.split(kSep);
    if (p.size() < 4)
        return key;
    const QDate d = QDate::fromString(p[3], Qt::ISODate);
    return QStringLiteral("%1 %2 of %3%4")
        .arg(documentName(p[0].toInt()), p[2], d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : p[3],
             p[1].isEmpty() || p[1] == QStringLiteral("~") ? QString() : QStringLiteral(", division ") + p[1]);
}

QString shownLot(const QString& key)
{
    const QStringList p = key.split(kSep);
    return p.size() < 9 ? key : QStringLiteral("lot of %1, batch %2, receipt %3, A.R. %4").arg(p[0], p[3], p[6], p[8]);
}

// The keys whose digests differ between the two (added, changed or gone), sorted.
QStringList differing(const QHash<QString, QString>& then, const QHash<QString, QString>& now)
{
    QSet<QString> keys;
    for (auto it = then.cbegin(); it != then.cend(); ++it)
        if (now.value(it.key()) != it.value())
            keys.insert(it.key());
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!then.contains(it.key()))
            keys.insert(it.key());
    QStringList out(keys.cbegin(), keys.cend());
    out.sort();
    return out;
}

constexpr int kNamedAtMost = 8;
constexpr int kRowsPerInsert = 200;
} // namespace

void recordClosedFrom(Db& newCatalog, Db& asClosed, const ClosedFromRecord& r)
{
    newCatalog.exec(QStringLiteral("DELETE FROM ClosedFrom"));
    newCatalog.exec(QStringLiteral("DELETE FROM ClosedFromRows"));
    newCatalog.exec(QStringLiteral("INSERT INTO ClosedFrom (Years, CatalogName, Mark, ClosedOn) VALUES (?, ?, ?, ?)"),
                    {r.years, r.catalog, QString::fromLatin1(r.mark), r.closedOn});
    for (const QChar kind : {QLatin1Char('D'), QLatin1Char('L')}) {
        const QHash<QString, QString> digests = digestsOf(asClosed, kind);
        QStringList values;
        QVariantList params;
        auto flush = [&] {
            if (values.isEmpty())
                return;
            newCatalog.exec(QStringLiteral("INSERT INTO ClosedFromRows (Kind, RowKey, Digest) VALUES ") + values.join(QStringLiteral(", ")),
                            params);
            values.clear();
            params.clear();
        };
        for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
            values << QStringLiteral("(?, ?, ?)");
            params << QString(kind) << it.key() << it.value();
            if (values.size() == kRowsPerInsert)
                flush();
        }
        flush();
    }
}

std::optional<ClosedFromRecord> closedFrom(Db& catalog)
{
    if (!catalog.hasTable(QStringLiteral("ClosedFrom")))
        return std::nullopt;
    const QVariantMap m = catalog.row(QStringLiteral("SELECT Years, CatalogName, Mark, ClosedOn FROM ClosedFrom"));
    if (m.isEmpty())
        return std::nullopt;
    ClosedFromRecord r;
    r.years = m.value(QStringLiteral("years")).toString().trimmed();
    r.catalog = m.value(QStringLiteral("catalogname")).toString().trimmed();
    r.mark = m.value(QStringLiteral("mark")).toString().trimmed().toLatin1();
    r.closedOn = m.value(QStringLiteral("closedon")).toString().trimmed();
    return r;
}

ClosedYearChanges closedYearChanges(Db& newCatalog, Db& closedYear)
{
    ClosedYearChanges c;
    const auto record = closedFrom(newCatalog);
    if (!record || contentMark(closedYear) == record->mark)
        return c;
    c.changed = true;
    QStringList named;
    for (const QChar kind : {QLatin1Char('D'), QLatin1Char('L')}) {
        QHash<QString, QString> then;
        for (const QVariantMap& m :
             newCatalog.rows(QStringLiteral("SELECT RowKey, Digest FROM ClosedFromRows WHERE Kind = ?"), {QString(kind)}))
            then.insert(m.value(QStringLiteral("rowkey")).toString(), m.value(QStringLiteral("digest")).toString());
        const QStringList keys = differing(then, digestsOf(closedYear, kind));
        (kind == QLatin1Char('D') ? c.documents : c.lots) = int(keys.size());
        for (const QString& k : keys)
            if (named.size() < kNamedAtMost)
                named << (kind == QLatin1Char('D') ? shownDocument(k) : shownLot(k));
    }
    c.named = named;
    return c;
}

QString closedYearNotice(const ClosedFromRecord& r, const ClosedYearChanges& c, const QString& newYears)
{
    if (!c.changed)
        return {};
    const QString head = QStringLiteral("The year %1 (catalog %2) has changed since it was closed into %3 on %4.")
                             .arg(r.years, r.catalog, newYears, r.closedOn);
    if (c.documents == 0 && c.lots == 0)
        return head + QStringLiteral(" No stock document or lot differs: the year %1 carries on here as it was closed.").arg(newYears);
    auto count = [](int n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
    };
    return head
           + QStringLiteral("\n%1 and %2 differ from what %3 was made from; %3 does not hold those changes.\n"
                            "See them by logging in to the year %4: %5%6")
                 .arg(count(c.documents, "stock document", "stock documents"), count(c.lots, "lot", "lots"), newYears, r.years,
                      c.named.join(QStringLiteral("; ")),
                      c.documents + c.lots > c.named.size() ? QStringLiteral(" and more.") : QStringLiteral("."));
}

QString closedIntoYear(Db& registry, const ServerSpec& server, int fsrNo, const QString& years, const QString& catalog)
{
    const QVariantMap next = registry.row(QStringLiteral("SELECT Years, DBN FROM CYEAR WHERE FSrNo = ? AND Years > ? ORDER BY Years"),
                                          {fsrNo, years});
    if (next.isEmpty())
        return {};
    const QString dbn = next.value(QStringLiteral("dbn")).toString().trimmed();
    if (!Db::validCatalogName(dbn) || !Db::catalogExists(server, dbn))
        return {};
    auto db = Db::openCatalog(server, dbn);
    const auto record = closedFrom(*db);
    return record && record->catalog.compare(catalog.trimmed(), Qt::CaseInsensitive) == 0
               ? next.value(QStringLiteral("years")).toString()
               : QString();
}

QString closedYearSaveNotice(const QString& years, const QString& newYears)
{
    return QStringLiteral("The year %1 has been closed into the year %2: what is saved in %1 now does not reach %2, which "
                          "keeps the year as it stood at the close. Enter what belongs to the new year in %2.")
        .arg(years, newYears);
}

} // namespace tarex
