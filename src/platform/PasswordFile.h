#pragma once
#include "platform/Db.h"

#include <QString>

namespace tarex {

// The password file a server's password is read from: nothing asks for it on screen and the registry
// never holds it. PGPASSFILE names it; when unset it is ~/.pgpass (on Windows
// %APPDATA%\postgresql\pgpass.conf), and it must be its owner's alone.
struct PasswordFileCheck {
    QString file;          // the file looked for
    bool named = false;    // PGPASSFILE names it
    bool exists = false;
    bool ownerOnly = false;
    bool hasLine = false;  // a line for the server's host, port and user
    QString user;          // the user the line is looked for
};
PasswordFileCheck checkPasswordFile(const ServerSpec& server);

// What a failed connection to a server adds to its message: where the password is read from and what
// the program found there. Empty on this workstation's files, and when the failure is not about a
// password or its authentication (a refused connection, an unknown user, a full server).
QString passwordFileNote(const ServerSpec& server, const QString& failure);

} // namespace tarex
