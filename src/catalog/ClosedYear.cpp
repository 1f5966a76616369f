#include "catalog/ClosedYear.h"
#include "catalog/MovementJournal.h"
#include "catalog/Session.h"
#include "platform/ReadAside.h"
#include "catalog/StockMovementKinds.h"
#include "platform/UnfinishedCatalog.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QList>
#include <QSet>
#include <QSysInfo>
#include <QThread>
#include <chrono>
#include <future>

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

bool watchClosingYear(Db& closing, const QString& startedOn)
{
    using namespace MovementJournal;
    Transaction t(closing);
    const bool server = closing.backend() == Backend::Postgres;
    if (server) {
        // Every save that looked whether the log is kept has ended, and none looks meanwhile: each save
        // either ended before the log began (and the backup holds it) or logs. The embedded database's
        // writers queue behind this transaction alike.
        closing.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(kClosingWaitMs));
        try {
            closing.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(kChangeWatch));
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("Saves on other workstations kept the year's stock busy for %1 seconds; nothing was closed. "
                                         "Run the close again once they have ended. (%2)")
                              .arg(kClosingWaitMs / 1000)
                              .arg(e.message()),
                          e.nativeCode());
        }
    }
    if (closing.scalar(QStringLiteral("SELECT 1 FROM %1").arg(kChangeWatch)).isValid())
        return false; // kept since an earlier close: a catalog it made may count on what it holds
    const qint64 before = closing.scalar(QStringLiteral("SELECT COALESCE(MAX(Seq), 0) FROM %1").arg(kChangeTable)).toLongLong();
    closing.exec(QStringLiteral("INSERT INTO %1 (StartedOn, LogFrom) VALUES (?, ?)").arg(kChangeWatch), {startedOn, before});
    t.commit();
    return true;
}

void unwatchClosingYear(Db& closing)
{
    Transaction t(closing);
    closing.exec(QStringLiteral("DELETE FROM %1").arg(MovementJournal::kChangeWatch));
    t.commit();
}

void recordClosedFrom(Db& newCatalog, Db& asClosed, const ClosedFromRecord& r)
{
    using namespace MovementJournal;
    // Where the closed year's log began, and its entries since that the copy holds: the saves made in
    // the close's own minutes, before its backup.
    const QVariant from = asClosed.scalar(QStringLiteral("SELECT LogFrom FROM %1").arg(kChangeWatch));
    if (!from.isValid())
        throw DbError(QStringLiteral("the year %1 keeps no log of its changes for the new catalog to be compared with.").arg(r.years));
    QList<qint64> held;
    for (const QVariantMap& m : asClosed.rows(QStringLiteral("SELECT Seq FROM %1 WHERE Seq > ?").arg(kChangeTable), {from}))
        held << m.value(QStringLiteral("seq")).toLongLong();
    newCatalog.exec(QStringLiteral("DELETE FROM ClosedFrom"));
    newCatalog.exec(QStringLiteral("DELETE FROM ClosedFromRows"));
    newCatalog.exec(QStringLiteral("DELETE FROM ClosedFromLog"));
    newCatalog.exec(QStringLiteral("INSERT INTO ClosedFrom (Years, CatalogName, Mark, ClosedOn, LogFrom) VALUES (?, ?, ?, ?, ?)"),
                    {r.years, r.catalog, QString::fromLatin1(r.mark), r.closedOn, from.toLongLong()});
    for (qsizetype i = 0; i < held.size(); i += kRowsPerInsert) {
        QStringList values;
        QVariantList params;
        for (qsizetype j = i; j < held.size() && j < i + kRowsPerInsert; ++j) {
            values << QStringLiteral("(?)");
            params << held.at(j);
        }
        newCatalog.exec(QStringLiteral("INSERT INTO ClosedFromLog (Seq) VALUES ") + values.join(QStringLiteral(", ")), params);
    }
    // The new catalog is no closed year: it keeps no log, and no mark of a close its copy carried.
    newCatalog.exec(QStringLiteral("DELETE FROM %1").arg(kChangeWatch));
    newCatalog.exec(QStringLiteral("DELETE FROM %1").arg(kChangeTable));
    newCatalog.exec(QStringLiteral("DELETE FROM ClosedInto"));
}

namespace {
// The marks written by the running program: each with the connection that wrote it, in the order written.
struct MarkMade {
    const Db* connection;
    QString mark;
};
QMutex g_marksMadeLock;
QList<MarkMade> g_marksMade;

QString markText(const ClosedIntoMark& mark)
{
    return QStringList{mark.years.trimmed(), mark.catalog.trimmed(), mark.closedOn.trimmed(), mark.closedBy.trimmed()}.join(
        QLatin1Char('\n'));
}
} // namespace

void markClosedInto(Db& closed, const ClosedIntoMark& mark)
{
    {
        // Noted before the commit, which tells the connection's watch of the save.
        const QMutexLocker lock(&g_marksMadeLock);
        g_marksMade.append({&closed, markText(mark)});
    }
    Transaction t(closed);
    closed.exec(QStringLiteral("DELETE FROM ClosedInto"));
    closed.exec(QStringLiteral("INSERT INTO ClosedInto (Years, CatalogName, ClosedOn, ClosedBy) VALUES (?, ?, ?, ?)"),
                {mark.years, mark.catalog, mark.closedOn, mark.closedBy});
    t.commit();
}

qsizetype closeMarksWritten()
{
    const QMutexLocker lock(&g_marksMadeLock);
    return g_marksMade.size();
}

bool markedOn(const Db& connection, const ClosedIntoMark& mark, qsizetype since)
{
    const QString text = markText(mark);
    const QMutexLocker lock(&g_marksMadeLock);
    for (qsizetype i = since; i < g_marksMade.size(); ++i)
        if (g_marksMade.at(i).connection == &connection && g_marksMade.at(i).mark == text)
            return true;
    return false;
}

std::optional<ClosedIntoMark> closedInto(Db& catalog)
{
    const QVariantMap m = catalog.row(QStringLiteral("SELECT Years, CatalogName, ClosedOn, ClosedBy FROM ClosedInto"));
    if (m.isEmpty())
        return std::nullopt;
    return ClosedIntoMark{m.value(QStringLiteral("years")).toString().trimmed(), m.value(QStringLiteral("catalogname")).toString().trimmed(),
                          m.value(QStringLiteral("closedon")).toString().trimmed(), m.value(QStringLiteral("closedby")).toString().trimmed()};
}

QString thisWorkstation() { return QSysInfo::machineHostName(); }

std::optional<ClosedFromRecord> closedFrom(Db& catalog)
{
    if (!catalog.hasTable(QStringLiteral("ClosedFrom")))
        return std::nullopt;
    const QVariantMap m = catalog.row(QStringLiteral("SELECT Years, CatalogName, Mark, ClosedOn, LogFrom FROM ClosedFrom"));
    if (m.isEmpty())
        return std::nullopt;
    ClosedFromRecord r;
    r.years = m.value(QStringLiteral("years")).toString().trimmed();
    r.catalog = m.value(QStringLiteral("catalogname")).toString().trimmed();
    r.mark = m.value(QStringLiteral("mark")).toString().trimmed().toLatin1();
    r.closedOn = m.value(QStringLiteral("closedon")).toString().trimmed();
    if (const QVariant from = m.value(QStringLiteral("logfrom")); !from.isNull())
        r.logFrom = from.toLongLong();
    return r;
}

namespace {
// The closed year's change log against the entries the new catalog's copy held: what was written since.
// The entries of the closed year's change log the new catalog's copy held.
QSet<qint64> heldLogEntries(Db& newCatalog)
{
    QSet<qint64> held;
    for (const QVariantMap& m : newCatalog.rows(QStringLiteral("SELECT Seq FROM ClosedFromLog")))
        held.insert(m.value(QStringLiteral("seq")).toLongLong());
    return held;
}

ClosedYearChanges loggedChanges(const QSet<qint64>& held, Db& closedYear, qint64 logFrom)
{
    using namespace MovementJournal;
    ClosedYearChanges c;
    // The closed year's log only grows: as long as it holds no more entries since it began than the
    // copy did, nothing was written since.
    if (closedYear.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Seq > ?").arg(kChangeTable), {logFrom}).toLongLong()
        <= held.size())
        return c;
    QSet<QString> documents, lots;
    for (const QVariantMap& m : closedYear.rows(QStringLiteral("SELECT * FROM %1 WHERE Seq > ?").arg(kChangeTable), {logFrom})) {
        if (held.contains(m.value(QStringLiteral("seq")).toLongLong()))
            continue;
        c.changed = true;
        const QVariant type = m.value(QStringLiteral("trntype"));
        if (type.isNull())
            lots.insert(lotKeyOf(m));
        else
            documents.insert(QStringList{QString::number(type.toInt()), cell(m.value(QStringLiteral("divcd"))),
                                         cell(m.value(QStringLiteral("vrno"))), cell(m.value(QStringLiteral("vrdate")))}
                                 .join(kSep));
    }
    c.documents = int(documents.size());
    c.lots = int(lots.size());
    QStringList d(documents.cbegin(), documents.cend()), l(lots.cbegin(), lots.cend());
    d.sort();
    l.sort();
    for (const QString& k : std::as_const(d))
        if (c.named.size() < kNamedAtMost)
            c.named << shownDocument(k);
    for (const QString& k : std::as_const(l))
        if (c.named.size() < kNamedAtMost)
            c.named << shownLot(k);
    return c;
}
} // namespace

ClosedYearChanges closedYearChanges(Db& newCatalog, Db& closedYear)
{
    ClosedYearChanges c;
    const auto record = closedFrom(newCatalog);
    if (!record)
        return c;
    if (record->logFrom)
        return loggedChanges(heldLogEntries(newCatalog), closedYear, *record->logFrom);
    // A catalog closed by an earlier build keeps the mark and digests of the whole closed year.
    if (contentMark(closedYear) == record->mark)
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

// The check a login started: what it read on the new year's catalog, and the closed year's changes
// as its reader gives them (none: no connection opened there).
struct ClosedYearCheck {
    ClosedFromRecord record;
    QSet<qint64> held;
    // Filled by the reader's work, handed over once the reader is free for the next check.
    std::optional<ClosedYearChanges> found;
    std::exception_ptr failure;
    std::promise<std::optional<ClosedYearChanges>> read;
    std::future<std::optional<ClosedYearChanges>> changes = read.get_future();
};

void startClosedYearCheck(Session& s)
{
    s.closedYearCheck.reset();
    Db& catalog = s.catalogConn();
    auto record = closedFrom(catalog);
    if (!record || !Db::validCatalogName(record->catalog) || !catalog.hasCatalog(record->catalog))
        return;
    auto check = std::make_shared<ClosedYearCheck>();
    check->record = *record;
    if (record->logFrom) {
        check->held = heldLogEntries(catalog);
        if (std::shared_ptr<AsideReader> reader = s.otherYearReader(record->catalog)) {
            const qint64 from = *record->logFrom;
            reader->run(
                [check, from](Db* closed) {
                    if (!closed)
                        return false; // none opened: read on the login's thread, which says why
                    try {
                        check->found = loggedChanges(check->held, *closed, from);
                        return true;
                    } catch (...) {
                        check->failure = std::current_exception();
                        return false;
                    }
                },
                [check] {
                    if (check->failure)
                        check->read.set_exception(check->failure);
                    else
                        check->read.set_value(check->found);
                });
        } else {
            check->read.set_value(std::nullopt); // its reader still busy with an earlier login's check
        }
    }
    s.closedYearCheck = check;
}

QString closedYearLoginNotice(Session& s)
{
    if (!s.closedYearCheck)
        startClosedYearCheck(s);
    const std::shared_ptr<ClosedYearCheck> check = std::move(s.closedYearCheck);
    if (!check)
        return {};
    const ClosedFromRecord& r = check->record;
    std::optional<ClosedYearChanges> changes;
    if (r.logFrom) {
        if (check->changes.wait_for(std::chrono::milliseconds(kClosedYearCheckWaitMs)) != std::future_status::ready)
            throw DbError(QStringLiteral("The catalog %1 of the year %2 did not answer within %3 seconds.")
                              .arg(r.catalog, r.years)
                              .arg(kClosedYearCheckWaitMs / 1000));
        changes = check->changes.get();
    }
    if (!changes) {
        // A close by an earlier build, or no reader of the closed year: read here, on a connection of its own.
        auto closed = Db::openCatalog(s.serverSpec(), r.catalog);
        changes = r.logFrom ? loggedChanges(check->held, *closed, *r.logFrom) : closedYearChanges(s.catalogConn(), *closed);
    }
    return closedYearNotice(r, *changes, s.curYear);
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

QString closedYearSaveNotice(const QString& years, const QString& newYears, const QString& closedOn, const QString& closedBy)
{
    QString when;
    if (!closedOn.isEmpty())
        when = closedBy.isEmpty() ? QStringLiteral("\nIt was closed on %1.").arg(closedOn)
                                  : QStringLiteral("\nIt was closed on %1 at the workstation %2.").arg(closedOn, closedBy);
    return QStringLiteral("The year %1 has been closed into the year %2: what is saved in %1 now does not reach %2, which "
                          "keeps the year as it stood at the close. Enter what belongs to the new year in %2.")
               .arg(years, newYears)
           + when;
}

} // namespace tarex
