#pragma once
#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace tarex {

// The connection to the earlier accounting software's database, the third beside the registry and
// the catalog. Its tables (mstorgmfg, mscheme, dscheme, mstrate, MstAc, ...) live in a database of
// their own: an SQLite file Data/<name>.db of the data folder when no server is named, otherwise a
// PostgreSQL database on the named server. It authenticates as the catalog does, through the server's
// password file or peer authentication; no password is ever sent from here.
//
// The transfer buttons reopen it on the names their boxes hold; it stays open between clicks.
class LegacyDb {
public:
    LegacyDb();
    ~LegacyDb();
    LegacyDb(const LegacyDb&) = delete;
    LegacyDb& operator=(const LegacyDb&) = delete;

    // Closes the database held and opens `database` on `server` ("" : this workstation; "host" or
    // "host:port"). The database name must be a plain name (a letter, then letters, digits or "_")
    // and the server a plain host name; otherwise, and when the database cannot be opened, DbError
    // says which name is wrong and nothing stays open.
    Db& reopen(const QString& database, const QString& server);
    bool isOpen() const { return bool(m_db); }
    Db& db(); // the database held; DbError when none is open
    void close();

private:
    std::unique_ptr<Db> m_db;
};

// The servers of the earlier software that the transfer frame offers, from the settings file
// (LegacyDb/Servers, names separated by commas); machine names are never part of the program.
QStringList legacyServers();
// The server "Add More Scheme" copies schemes on: the setting LegacyDb/SchemeServer when it is set,
// else the second of legacyServers() (the one the frame selects), else the first, else "".
QString schemeCopyServer();

// A yes/no value as the earlier software's tables give it: true or false (a boolean column), 1 or 0
// (a bit column read as a number), "True" or "False" (a text). Anything else is no value.
std::optional<bool> legacyFlag(const QVariant& v);

} // namespace tarex
