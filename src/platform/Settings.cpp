/*
 * Reads and changes single entries of one INI file in the data folder. Each call opens the file
 * afresh, so nothing is remembered between calls. Both changing calls go through rewrite, which
 * throws DbError when the file cannot be written.
 */
#include "platform/Settings.h"
#include "platform/DataFolder.h"
#include "platform/DbError.h"

#include <QSettings>

namespace tarex::Settings {

QString file() { return DataFolder::path(QStringLiteral("tarex-settings.ini")); }

QString value(const QString& key, const QString& fallback)
{
    QSettings s(file(), QSettings::IniFormat);
    return s.value(key, fallback).toString();
}

bool contains(const QString& key)
{
    QSettings s(file(), QSettings::IniFormat);
    return s.contains(key);
}

namespace {
// Changes the file through `change`, keeping it owner-only.
template <typename Change>
void rewrite(Change change)
{
    const QString path = file();
    // Created (or narrowed) owner-only before anything is written: the rewrite keeps that mode.
    DataFolder::ownerOnlyFile(path);
    {
        QSettings s(path, QSettings::IniFormat);
        change(s);
        // Written now so that status() below can tell of a failure; left to the destructor, it
        // would go unseen.
        s.sync();
        if (s.status() != QSettings::NoError)
            throw DbError(QStringLiteral("The settings file %1 cannot be written.").arg(path));
    }
    DataFolder::ownerOnlyFile(path);
}
} // namespace

void setValue(const QString& key, const QString& value)
{
    rewrite([&](QSettings& s) { s.setValue(key, value); });
}

void remove(const QStringList& keys)
{
    rewrite([&](QSettings& s) {
        for (const QString& k : keys)
            s.remove(k);
    });
}

} // namespace tarex::Settings
