/*
 * Finds one site's printed texts in a text file of sections and key=value lines, first writing a
 * default file where none exists. The file is read afresh on each call, so an edit shows at the
 * next one. Values are gathered only while the current section is the wanted site's.
 */
#include "catalog/SitePrintTexts.h"
#include "platform/DataFolder.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

namespace tarex {

namespace {

// A key with nothing after "=" reads as an empty text, so site 003 has an entry, though a blank
// one.
const char* const kDefaultTexts =
    "; Texts printed on the documents of each site, one entry per site code.\n"
    "; UnitName: the unit heading of the return challan; DivisionTitle: the title of the test request;\n"
    "; PlantAddress and HeadOfficeAddress: the two address lines under the heading.\n"
    "; A site without an entry prints none of them, nor the form number of quality control's forms.\n"
    "\n"
    "[001]\n"
    "UnitName=UNIT-I\n"
    "DivisionTitle=(PHARMA DIVISION)\n"
    "PlantAddress=\n"
    "HeadOfficeAddress=\n"
    "\n"
    "[002]\n"
    "UnitName=UNIT-II\n"
    "DivisionTitle=(CAPSULE DIVISION)\n"
    "PlantAddress=\n"
    "HeadOfficeAddress=\n"
    "\n"
    "[003]\n"
    "UnitName=\n"
    "DivisionTitle=\n"
    "PlantAddress=\n"
    "HeadOfficeAddress=\n";

void writeDefaults(const QString& path)
{
    DataFolder::root();
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves no half-written file.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return; // a read-only data folder prints without the texts
    f.write(kDefaultTexts);
    f.commit();
}

} // namespace

QString sitePrintTextsFile() { return DataFolder::path(QStringLiteral("SiteTexts.ini")); }

std::optional<SitePrintTexts> sitePrintTexts(const QString& siteCode)
{
    const QString path = sitePrintTextsFile();
    // Only a missing file is written, so texts the installation has filled in are not overwritten.
    if (!QFile::exists(path))
        writeDefaults(path);
    QFile f(path);
    if (siteCode.trimmed().isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&f);
    const QString wanted = siteCode.trimmed();
    std::optional<SitePrintTexts> entry;
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Compared exactly after trimming: "[ 001 ]" matches "001", but "[1]" does not.
            inEntry = line.mid(1, line.size() - 2).trimmed() == wanted;
            // A repeated section of the same site adds to the first: its keys replace earlier
            // values, the others stay.
            if (inEntry && !entry)
                entry = SitePrintTexts{};
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Also skips a line with no key before "=". Past this point inEntry holds, so entry is set
        // and may be dereferenced.
        if (!inEntry || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        // Split at the first "=" only: "PlantAddress=Block A=B" gives "Block A=B".
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("unitname"))
            entry->unitName = value;
        else if (key == QLatin1String("divisiontitle"))
            entry->divisionTitle = value;
        else if (key == QLatin1String("plantaddress"))
            entry->plantAddress = value;
        else if (key == QLatin1String("headofficeaddress"))
            entry->headOfficeAddress = value;
    }
    return entry;
}

} // namespace tarex
