/*
 * Works out which password file serves a server, tests whether it can be used, and turns the
 * outcome into one sentence for a failed connection. checkPasswordFile fills its result test by
 * test and returns early when the file is missing or cannot be opened, leaving the later flags
 * false. passwordFileNote runs that check only when the failure text speaks of a password, then
 * reports the first test that did not pass.
 */
#include "platform/PasswordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace tarex {

namespace {
// The fields of a password file line, split at ":" not escaped by "\".
QStringList fields(const QString& line)
{
    // Starts with one empty field so that out.last() is valid from the first character; an empty
    // line gives one empty field. "a\:b:5432" gives "a:b" and "5432", and a "\" at the very end is
    // kept as it stands.
    QStringList out{QString()};
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size())
            out.last() += line.at(++i);
        else if (c == QLatin1Char(':'))
            out << QString();
        else
            out.last() += c;
    }
    return out;
}

bool fits(const QString& field, const QString& value) { return field == QStringLiteral("*") || field == value; }
} // namespace

PasswordFileCheck checkPasswordFile(const ServerSpec& server)
{
    PasswordFileCheck c;
    const QString named = qEnvironmentVariable("PGPASSFILE");
    // A variable that is set but empty counts as unset, so the default place is used.
    c.named = !named.isEmpty();
#ifdef Q_OS_WIN
    c.file = c.named ? named : QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("postgresql/pgpass.conf"));
#else
    c.file = c.named ? named : QDir::home().filePath(QStringLiteral(".pgpass"));
#endif
    c.user = server.role();
    const QFileInfo info(c.file);
    c.exists = info.isFile();
    if (!c.exists)
        return c;
#ifdef Q_OS_WIN
    c.ownerOnly = true;
#else
    c.ownerOnly = !(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::WriteOther | QFileDevice::ExeOther));
#endif
    // A socket folder is "localhost" in the file, as libpq matches it.
    const QString host = server.host.startsWith(QLatin1Char('/')) ? QStringLiteral("localhost") : server.host;
    // A port of 0 means none was given: PGPORT is tried next, then 5432, the server's usual port.
    const QString port = QString::number(server.port ? server.port : qEnvironmentVariableIntValue("PGPORT") ? qEnvironmentVariableIntValue("PGPORT") : 5432);
    QFile f(c.file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return c;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QStringList p = fields(line);
        // The fields are host, port, database, user and password. The database, p[2], is not
        // compared, and the password is not looked at beyond its field being there.
        if (p.size() >= 5 && fits(p[0], host) && fits(p[1], port) && fits(p[3], c.user)) {
            c.hasLine = true;
            break;
        }
    }
    return c;
}

QString passwordFileNote(const ServerSpec& server, const QString& failure)
{
    if (server.embedded())
        return {};
    const bool aboutPassword = failure.contains(QStringLiteral("password"), Qt::CaseInsensitive)
                               || failure.contains(QStringLiteral("authentication"), Qt::CaseInsensitive);
    // A refusal of another kind (no entry for this workstation, no such user, no free connection) has
    // nothing to do with the password.
    if (!aboutPassword)
        return {};
    const PasswordFileCheck c = checkPasswordFile(server);
    const QString file = QDir::toNativeSeparators(c.file);
    const QString where = c.named ? QStringLiteral("PGPASSFILE names the file %1").arg(file)
                                  : QStringLiteral("PGPASSFILE is not set, so the program looked for the file %1").arg(file);
    // The order matters: a line in a file open to others is of no use, so the permissions are
    // reported before the line is.
    QString found;
    if (!c.exists)
        found = QStringLiteral("which does not exist");
    else if (!c.ownerOnly)
        found = QStringLiteral("which others than its owner can read, so it is not used: make it its owner's alone");
    else if (!c.hasLine)
        found = QStringLiteral("which holds no line for %1 and the user %2 (host:port:database:user:password)")
                    .arg(server.display(), c.user);
    else
        found = QStringLiteral("which holds a line for %1 and the user %2: check the password on it").arg(server.display(), c.user);
    return QStringLiteral("The server's password is read from the password file, not typed here: %1, %2.").arg(where, found);
}

} // namespace tarex
