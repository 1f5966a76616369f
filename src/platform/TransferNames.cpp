/*
 * Builds and recognises the names of archives, version files, scripts and backups exchanged
 * between head office and sites. A version passes through as text: versionCodeOf() turns a dotted
 * file version into a digit code, versionFileName() puts that code into a file name, and
 * listedVersionNumber() reads it back as a number that can be compared. The recognisers for
 * version files and extra-scheme files rely on isPlainFileName(), while the script check relies on
 * a fully anchored pattern. No state is kept between calls, and malformed version text gives an
 * empty string instead of an error.
 */
#include "platform/TransferNames.h"
#include "platform/DataFolder.h"

#include <QRegularExpression>

namespace tarex::TransferNames {

QString archiveName(const QString& stem) { return stem + QStringLiteral(".zip"); }
QString masterArchive() { return archiveName(QStringLiteral("TRXExp")); }
QString programArchive() { return archiveName(QStringLiteral("TarexERP")); }

QString versionCode(int major, int minor, int revision)
{
    if (major < 0 || minor < 0 || revision < 0)
        return {};
    // 2, 5, 31 gives "2005031". Codes compared as numbers follow version order as long as minor
    // and revision stay below 1000.
    return QStringLiteral("%1%2%3")
        .arg(major)
        .arg(minor, 3, 10, QLatin1Char('0'))
        .arg(revision, 3, 10, QLatin1Char('0'));
}

QString versionCodeOf(const QString& fileVersion)
{
    const QStringList parts = fileVersion.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    int n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = parts.at(i).toInt(&ok);
        // toInt() alone would take a sign or leading blanks, so the first character must be a
        // digit: "+5" is refused.
        if (!ok || parts.at(i).isEmpty() || !parts.at(i).at(0).isDigit())
            return {};
    }
    return versionCode(n[0], n[1], n[3]);
}

QString predecessorCode(const QString& code)
{
    bool ok = false;
    const qlonglong n = code.toLongLong(&ok);
    if (!ok || n <= 0 || code.isEmpty() || !code.at(0).isDigit())
        return {};
    // Plain subtraction, not the previous release: "2005000" gives "2004999".
    return QString::number(n - 1);
}

QString versionFileName(const QString& code) { return QStringLiteral("ExeVer") + code + QStringLiteral(".txt"); }

QByteArray versionFileLine(const QString& code)
{
    return QByteArrayLiteral("File Ver : ") + code.toLatin1() + QByteArrayLiteral("\r\n");
}

qlonglong listedVersionNumber(const QString& name)
{
    // Position 6 is just past "ExeVer", though the prefix itself is not checked here. Ten digits
    // at most always fit a qlonglong. "ExeVer2005031.txt" leaves "2005031.tx", read as 2005031.
    const QString part = name.mid(6, 10);
    qsizetype digits = 0;
    while (digits < part.size() && part.at(digits) >= QLatin1Char('0') && part.at(digits) <= QLatin1Char('9'))
        ++digits;
    return digits ? part.left(digits).toLongLong() : 0;
}

bool isVersionFileName(const QString& name)
{
    return isPlainFileName(name) && name.endsWith(QStringLiteral("TXT"), Qt::CaseInsensitive);
}

QString monthlyArchiveStem(const QString& yearCode, const QString& siteCode, const QDate& serverDate)
{
    return yearCode + siteCode + serverDate.toString(QStringLiteral("MM"));
}

QString fileNameSafe(const QString& text)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString out = text;
    for (QChar& c : out)
        if (refused.contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return out;
}

QString headOfficeBackupName(const QString& firmName, const QString& siteCode, const QString& yearCode)
{
    // Four characters, not four UTF-16 units: a character outside the basic plane is never cut in two.
    int end = 0;
    // The second size check keeps `end` inside the text when it finishes on an unpaired high
    // surrogate.
    for (int taken = 0; taken < 4 && end < firmName.size(); ++taken)
        end += firmName.at(end).isHighSurrogate() && end + 1 < firmName.size() ? 2 : 1;
    // The three-argument arg() fills all places in one pass, so a "%2" within the firm's name
    // stays literal.
    return QStringLiteral("HO-BK-%1-%2-%3.BAK").arg(fileNameSafe(firmName.left(end)), siteCode, yearCode);
}

QString scriptFamily(const QString& siteType)
{
    if (siteType == QStringLiteral("PLNT") || siteType == QStringLiteral("DDIC"))
        return QStringLiteral("VerP");
    if (siteType == QStringLiteral("DDIS") || siteType == QStringLiteral("DDIG"))
        return QStringLiteral("VerD");
    return {};
}

QString scriptStem(const QString& family, int number)
{
    return family + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

bool isScriptName(const QString& name, const QString& family)
{
    // \z, unlike $, does not match before a trailing line break.
    static const QRegularExpression pattern(QStringLiteral("\\AVer([PD])[0-9]{4}\\.sql\\z"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name);
    // The empty family of an unknown site type fails the length test, so it matches no script.
    return m.hasMatch() && family.size() == 4
        && m.captured(1).compare(family.right(1), Qt::CaseInsensitive) == 0;
}

bool isExtSchemeFor(const QString& name, const QString& siteCode)
{
    return siteCode.size() == 3 && name.size() > 3 && name.startsWith(siteCode) && isPlainFileName(name);
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (const QChar c : name) {
        // The colon is refused too, since on Windows it can introduce a drive or an alternate
        // stream.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString folderName(Folder f)
{
    switch (f) {
    case Folder::Exp: return QStringLiteral("TRXExp");
    case Folder::Imp: return QStringLiteral("TRXImp");
    case Folder::Backup: return QStringLiteral("TRXBackup");
    case Folder::DnExtScheme: return QStringLiteral("TRXDNExtScheme");
    case Folder::UpExtScheme: return QStringLiteral("TRXUPExtScheme");
    case Folder::VerUpd: return QStringLiteral("VerUpd");
    }
    return {};
}

QString transferFolder(Folder f) { return DataFolder::folder(folderName(f)); }

} // namespace tarex::TransferNames
