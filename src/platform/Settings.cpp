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

void setValue(const QString& key, const QString& value)
{
    const QString path = file();
    // Created (or narrowed) owner-only before anything is written: the rewrite keeps that mode.
    DataFolder::ownerOnlyFile(path);
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue(key, value);
        s.sync();
        if (s.status() != QSettings::NoError)
            throw DbError(QStringLiteral("The settings file %1 cannot be written.").arg(path));
    }
    DataFolder::ownerOnlyFile(path);
}

} // namespace tarex::Settings
