#pragma once
#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tarex {

// The master transfer set: the head office's shared masters as 28 rowset files, one per table, and
// their load into a site's catalog. A site replaces its copy of each table with the file's rows,
// filtered for its type and division; extra schemes are appended; the system file sets only the edit
// password. A load runs in one transaction: a row that cannot be built or that the catalog refuses
// stops it, leaves the catalog as it was and throws a DbError naming the file, the row and the reason.
namespace MasterLoad {

// Who loads: the site's type ("PLNT", "HOFF", "DDIS", "DDIG", "DDIC"), its code and the firm's
// division code.
struct Site {
    QString type, code, firmDivCd;
};

// Progress on the caller's bar and caption: the file's caption, then the row count, then each row.
struct Progress {
    std::function<void(const QString& caption)> caption;
    std::function<void(int rows)> range;
    std::function<void(int row)> position;
};

// The set's file names in loading order.
QStringList setFiles();
// The caption shown while a file loads ("Importing Division" ...); empty for a name not in the set.
QString captionOf(const QString& fileName);

// Loads every file of the set from a folder (names in any letter case) in the set's order, all or
// nothing. A missing file stops the load before anything changes, named.
void loadSet(Db& catalog, const Site& site, const QString& folder, const Progress& progress = {});

// Loads one file on its own, in one transaction. `extSchemeName` is the name of a downloaded
// extra-scheme file, which loads as "ExtScheme.xml" does. A name that is neither in the set nor the
// extra-scheme name throws.
void loadFile(Db& catalog, const Site& site, const QString& path, const QString& extSchemeName = {},
              const Progress& progress = {});

// The master export: writes the set's files into the folder, every column of each table, a missing
// number as 0 and a missing text as an empty text (a missing date stays missing); the rate and state
// tax files carry the division and kind of their material (divcd, KOP) and hold only rows whose
// material exists. A table the catalog lacks stops the export before any file is written, named.
void writeSet(Db& catalog, const QString& folder);

} // namespace MasterLoad

} // namespace tarex
