/*
 * Keeps at most one connection to the earlier software's database and checks the typed names
 * before opening it. reopen() drops the held connection first, so after a refusal db() throws
 * until a later reopen() succeeds. The remaining functions read the server settings and turn
 * loosely typed yes/no values into true, false or no value.
 */
#include "setup/LegacyDb.h"
#include "catalog/Values.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarex {

LegacyDb::LegacyDb() = default;
LegacyDb::~LegacyDb() = default;

namespace {
// A host name, an address, or a socket folder, with an optional ":port".
bool plainServer(const QString& server)
{
    // The port is one to five digits after a colon: "depot1:5432" matches, "depot1:" does not.
    // Blanks, quotes, "=" and ";" are outside the set and fail the match.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_./\\-]+(:[0-9]{1,5})?$"));
    return server.isEmpty() || re.match(server).hasMatch();
}
} // namespace

Db& LegacyDb::reopen(const QString& database, const QString& server)
{
    close();
    const QString name = database.trimmed(), host = server.trimmed();
    if (name.isEmpty())
        throw DbError(QStringLiteral("Please enter the name of the Acconova database."));
    if (!Db::validCatalogName(name))
        throw DbError(QStringLiteral("\"%1\" is not a valid database name: it must begin with a letter and hold only "
                                     "letters, digits and \"_\".")
                          .arg(name));
    if (!plainServer(host))
        throw DbError(QStringLiteral("\"%1\" is not a valid server name.").arg(host));
    const ServerSpec spec = ServerSpec::parse(host);
    // SQLite by default creates a file that is missing, so a mistyped name is caught here, before
    // the open.
    if (spec.embedded() && !QFileInfo::exists(DataFolder::catalogFile(name)))
        throw DbError(QStringLiteral("The Acconova database %1 is not on this workstation (%2).")
                          .arg(name, QDir::toNativeSeparators(DataFolder::catalogFile(name))));
    m_db = Db::openCatalog(spec, name);
    return *m_db;
}

Db& LegacyDb::db()
{
    if (!m_db)
        throw DbError(QStringLiteral("No Acconova database is open."));
    return *m_db;
}

void LegacyDb::close() { m_db.reset(); }

QStringList legacyServers()
{
    QStringList out;
    for (const QString& s : Settings::value(QStringLiteral("LegacyDb/Servers")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

QString schemeCopyServer()
{
    const QString own = Settings::value(QStringLiteral("LegacyDb/SchemeServer")).trimmed();
    if (!own.isEmpty())
        return own;
    const QStringList servers = legacyServers();
    // QList::value gives an empty string for an index outside the list, so an empty list needs no
    // case of its own.
    return servers.value(servers.size() > 1 ? 1 : 0);
}

std::optional<bool> legacyFlag(const QVariant& v)
{
    // Numbers are judged by value: 1 is true, 0 is false, 2 is no value.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        // A bit column read as a number.
        if (!v.isNull() && (v.toDouble() == 0 || v.toDouble() == 1))
            return v.toDouble() == 1;
        return std::nullopt;
    default: {
        const QVariant bit = boolToBit(v);
        if (bit.isNull())
            return std::nullopt;
        return bit.toInt() == 1;
    }
    }
}

} // namespace tarex
