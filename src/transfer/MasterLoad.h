#pragma once
#include "platform/Db.h"
#include "platform/Signature.h"

#include <QHash>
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
// division code; the firm's name as registered, which the head office signs a set for (a set made for
// another firm is refused).
struct Site {
    QString type, code, firmDivCd;
    QString firm;
};

// Progress on the caller's bar and caption: the file's caption, then the row count, then each row;
// a whole set also tells each file done (the number done so far).
struct Progress {
    std::function<void(const QString& caption)> caption;
    std::function<void(int rows)> range;
    std::function<void(int row)> position;
    std::function<void(int files)> fileDone;
};

// Where a set comes from. A set taken from a folder loads as one downloaded from the account but in
// two points: a batch rate's expiry and manufacturing dates follow its month texts (a text that names
// no month, a missing one included, loads as online), and a plant takes no account of the types
// "DDHO", "DIRS" and "DDST".
enum class Route { Online, Folder };

struct Options {
    Route route = Route::Online;
    // The highest extra-scheme number, read by the importing window when it opened; extra-scheme
    // rows at or below it are passed over. -1: read when the file loads.
    qlonglong highestExtScheme = -1;
    // A whole set's export time as its signatures carry it (yyyyMMddHHmmss): loadSet refuses a set
    // exported before the last one loaded and keeps this one's in the catalog with the masters.
    QString setStamp;
    // The workstation's registry and the firm's number in it: the last loaded set's time is kept there
    // too, so that a new catalog of the firm refuses a set older than one an earlier catalog loaded.
    Db* registry = nullptr;
    int firmNo = 0;
    // How messages name the set (the folder or archive it came from); the folder loaded when empty.
    QString source;
    // What the signatures the files were checked by name of them, by the set's file name (as setFiles()
    // gives it; "ExtScheme.xml" for an extra-scheme file): a file listed loads only when the very
    // bytes read for its load are those its signature names, else the load is refused whole, the file
    // named as changed after its check. With any file listed, every file loaded must be.
    QHash<QString, Signature::Manifest> checked;
    // Receives what the load met and set aside that the user is told of with its end (a recorded
    // last set from the future).
    QStringList* notes = nullptr;
};

// The set's file names in loading order.
QStringList setFiles();
// The caption shown while a file loads ("Importing Division" ...); empty for a name not in the set.
QString captionOf(const QString& fileName);
// The caption the export shows before it writes a file ("Division Information Exporting..."); empty
// where the export keeps the caption before.
QString exportCaptionOf(const QString& fileName);
// The files of the set a folder lacks (names compared in any letter case), in the set's order.
QStringList missingFiles(const QString& folder);
// The highest voucher number of the catalog's extra schemes, 0 when it has none.
qlonglong highestExtScheme(Db& catalog);

// The export time of the last set the catalog loaded (yyyyMMddHHmmss), "" when it loaded none.
QString lastSetStamp(Db& catalog);
// The export time of the last set any catalog of the firm loaded on this workstation, "" when none.
QString lastSetStamp(Db& registry, int firmNo);
// Why a set exported at `stamp` may not load over the catalog's masters ("<file> is refused: ..."),
// "" when it may: one exported before the last set the catalog loaded, or the last one a catalog of
// the firm loaded here (options.registry), would roll them back; one stamped more than a day ahead
// of the site's clock (the server's, in UTC) would shut out every real set until that day. A recorded
// last set itself beyond that clock and a day is not held against the set (told in options.notes).
QString setStampRefusal(Db& catalog, const QString& file, const QString& stamp, const Options& options = {});

// Loads every file of the set from a folder (names in any letter case) in the set's order, all or
// nothing. A missing file stops the load before anything changes, named. A set with a time of export
// is checked by setStampRefusal and loaded under one lock of the catalog's set, taken without
// waiting: a second load while one runs is refused at once, saying so. The workstation's record of
// the firm's last set only moves forward. At a "DDIS" site the
// accounts then take their openings from AcOpenAmt (0 where it has no row), and every account
// without a row there gets one with 0 and 0, in the same transaction.
void loadSet(Db& catalog, const Site& site, const QString& folder, const Progress& progress = {},
             const Options& options = {});

// Loads one file on its own, in one transaction. `extSchemeName` is the name of a downloaded
// extra-scheme file, which loads as "ExtScheme.xml" does (whatever else its name reads as). A name
// that is neither in the set nor the extra-scheme name throws.
void loadFile(Db& catalog, const Site& site, const QString& path, const QString& extSchemeName = {},
              const Progress& progress = {}, const Options& options = {});

// Checks the set a folder holds as the sites would load it, without writing anything: every row of
// every file, whatever the site filters would keep, goes through the load's checks (fields, values
// as the catalog's columns take them, keys, account codes). Throws DbError naming the file, the row
// and the reason of the first refusal; a missing file is named.
void checkSet(Db& catalog, const QString& folder);

// The master export: writes the set's files into the folder, every column of each table, a missing
// number as 0 and a missing text as an empty text (a missing date stays missing); the rate and state
// tax files carry the division and kind of their material (divcd, KOP) and hold only rows whose
// material exists. A table the catalog lacks stops the export before any file is written, named; a
// text holding a character XML cannot carry (a vertical tab) stops it naming the file, the row and
// the field.
// The progress gets the export's captions, the 28 files as its range and each file written.
void writeSet(Db& catalog, const QString& folder, const Progress& progress = {});

} // namespace MasterLoad

} // namespace tarex
