/*
 * Turns report rows into CSV text and compares it with a stored reference, or rewrites that
 * reference on request. An empty result means success; differences and file errors alike come back
 * as readable text.
 */
#include "Golden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarex::test {

QString csvLine(const QStringList& cells)
{
    QStringList out;
    // Works on a copy of each cell, so the caller's list stays as it was. The cell a"b becomes
    // "a""b"; an empty cell stays empty between its commas.
    for (QString c : cells) {
        if (c.contains(QLatin1Char(',')) || c.contains(QLatin1Char('"')) || c.contains(QLatin1Char('\n')) ||
            c.contains(QLatin1Char('\r')))
            c = QLatin1Char('"') + c.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        out << c;
    }
    return out.join(QLatin1Char(','));
}

QString goldenDiff(const QString& relativePath, const QStringList& lines)
{
    const QString root = qEnvironmentVariable("TAREX_SOURCE_DIR");
    if (root.isEmpty())
        return QStringLiteral("TAREX_SOURCE_DIR is not set: the golden file %1 cannot be found").arg(relativePath);
    const QString path = QDir(root).filePath(QStringLiteral("tests/") + relativePath);
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // Writing replaces the comparison: a successful update returns "" whatever the old reference
    // held.
    if (qEnvironmentVariableIntValue("TAREX_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            return QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return {};
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2 (run with TAREX_UPDATE_GOLDEN=1 to write it)").arg(path, f.errorString());
    const QStringList expected = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Split again from the joined text, so that a quoted cell with a line break inside falls into
    // the same pieces as in the file.
    const QStringList actual = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int i = 0; i < qMax(expected.size(), actual.size()); ++i) {
        const QString e = expected.value(i, QStringLiteral("<end>")), a = actual.value(i, QStringLiteral("<end>"));
        // Both texts go into one arg() call, so a percent mark inside the first is not taken for a
        // placeholder.
        if (e != a)
            return QStringLiteral("%1 line %2\n  expected: %3\n  actual:   %4").arg(relativePath).arg(i + 1).arg(e, a);
    }
    return {};
}

} // namespace tarex::test
