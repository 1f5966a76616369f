#pragma once
#include <QString>
#include <optional>

namespace tarex {

// The texts a printout carries for the site it is printed at: the unit name, the division title,
// the plant's address line and the head office's address line. They belong to the installation,
// not to the program: one entry per site code in the plain text file SiteTexts.ini of the data
// folder, for example
//
//     [001]
//     UnitName=UNIT-I
//     DivisionTitle=(PHARMA DIVISION)
//     PlantAddress=Plot 12, MIDC, Pune 411 019. Tel. 020-2712 0000, e-mail: plant@example.com
//     HeadOfficeAddress=Head Office: 4 Park Street, Mumbai 400 001
//
// Lines beginning with ";" or "#" are comments; a value runs to the end of its line as written
// (commas included). A site without an entry prints none of these texts (and quality control's
// forms print no form number there). When the file is missing it is written with the entries of
// sites 001, 002 and 003 (the unit names and division titles of 001 and 002; the address lines are
// left for the installation to fill in).
struct SitePrintTexts {
    QString unitName;
    QString divisionTitle;
    QString plantAddress;
    QString headOfficeAddress;
};

QString sitePrintTextsFile();
// The entry of a site code, or nothing when the file has none for it.
std::optional<SitePrintTexts> sitePrintTexts(const QString& siteCode);

} // namespace tarex
