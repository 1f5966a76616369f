#pragma once
#include <QString>
#include <QStringList>

namespace tarex {

// Site settings that must not live in code or in the registry in the clear (the service account's
// password hash, the default edit password, the FTP account, the update signing key). They are kept
// in one file of the data folder that only its owner may read or write. Values are never logged.
namespace Settings {
QString file();
QString value(const QString& key, const QString& fallback = {});
void setValue(const QString& key, const QString& value);
// Takes the keys out of the file (DbError when it cannot be written).
void remove(const QStringList& keys);
bool contains(const QString& key);
} // namespace Settings

} // namespace tarex
