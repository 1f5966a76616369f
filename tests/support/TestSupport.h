#pragma once
#include "frame/DocumentForm.h"
#include "frame/PassEntry.h" // ModifyGrant

#include <functional>
#include "platform/Db.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ctime>
#include <memory>

class QWidget;

namespace tarex::test {

// A temporary data folder set as TAREX_HOME for the life of the object.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// The program's local time zone set to `zone` (TZ) while it lives, as at a workstation elsewhere.
class ProgramZone {
public:
    explicit ProgramZone(const QByteArray& zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ProgramZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ProgramZone(const ProgramZone&) = delete;
    ProgramZone& operator=(const ProgramZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// The configured back ends: "sqlite" always, "postgres" when TAREX_TEST_PG names a server.
QStringList backends();
ServerSpec serverFor(const QString& backend);
// Adds a "backend" column with one row per configured back end (for data-driven tests).
void addBackendRows();
// CTest runs some programs in parts at once, each on a server of its own (tests/CMakeLists.txt gives
// a part TAREX_TEST_PART, from 1, of TAREX_TEST_PARTS). A program started without them runs whole.
struct TestPart {
    int part = 0, parts = 0;
    bool whole() const { return part <= 0 || parts <= 0; }
    // Whether this part runs the `index`-th (from 0) of things dealt to the parts in turn.
    bool dealt(qsizetype index) const { return whole() || index % parts == part - 1; }
    // Whether the test function running is another part's: `partOf` names the part of each function
    // that runs apart (any other is in part 1); a part beyond the parts CTest runs runs in the last.
    bool elsewhere(const QHash<QString, int>& partOf) const;
};
TestPart testPart();
// The leave Modify gives an administrator logged in as `user` for the modify family `tag` (the
// session's user and level are set to that administrator; he is added to the registry, opened when
// it is not, as a user of ADMIN level unless a user of that ID is there already).
ModifyGrant adminLeave(const QString& user, const QString& tag);
// Logs in a user of the registry as the login leaves the session: `userId` is added by the user
// store at `level` unless a user of that ID is there already (whose level is then set to `level`),
// `rights` are granted to him (in place of any he had), and the session's user, level and rights are set to them. What he holds is read
// from the registry when he acts, so a test changes it there (grantRights, changeUser, deleteUser).
void logInUser(const QString& userId, const QString& level, const QStringList& rights);
// The same, holding every item of the main menu (the design's hidden ones stay the service account's).
void logInUser(const QString& userId, const QString& level);
// Presses Modify on a document screen; when the password prompt comes up, `answer` runs on it (a
// prompt still open after it is closed, so a failing test cannot hang). `prompted` tells whether it
// came up. Returns what Modify returned.
bool modifyAnswering(DocumentForm* form, std::function<void(PassEntry*)> answer, bool* prompted);
// A catalog name no other test process uses.
QString uniqueCatalog(const QString& prefix = QStringLiteral("tst"));

// A fresh empty catalog on a back end, dropped again when the object goes.
class ScratchCatalog {
public:
    // Empty, or a copy of the catalog `copyOf` when one is named (copyCatalog).
    explicit ScratchCatalog(const QString& backend, const QString& prefix = QStringLiteral("tst"), const QString& copyOf = {});
    ~ScratchCatalog();
    Db& db() { return *m_db; }
    QString name() const { return m_name; }
    ServerSpec server() const { return m_server; }
    void reopen();

private:
    ServerSpec m_server;
    QString m_name;
    std::unique_ptr<Db> m_db;
};

// Makes the catalog `to` a copy of the catalog `from` as it stands, rows, schema and all: the file
// copied on SQLite, a database made with `from` as its template on a server. Nothing may be connected
// to `from` meanwhile.
void copyCatalog(const ServerSpec& server, const QString& from, const QString& to);

// Catalogs a test program makes once on a server (a year filled by the program's own stores, an empty
// catalog of this build's schema) and copies for each row that needs one, in place of making it
// again; dropped when the object goes.
class CatalogTemplates {
public:
    CatalogTemplates() = default;
    ~CatalogTemplates();
    CatalogTemplates(const CatalogTemplates&) = delete;
    CatalogTemplates& operator=(const CatalogTemplates&) = delete;
    // The name of the template `key` on `server`, made the first time by `make` under the name it is
    // given (every connection to it closed when `make` returns). Empty when `make` failed the test or
    // made nothing.
    QString get(const ServerSpec& server, const QString& key, const std::function<void(const QString& name)>& make);
    // Drops the templates made on `server` (a server that goes before this object does).
    void dropOn(const ServerSpec& server);

private:
    struct Kept {
        ServerSpec server;
        QString key, name;
    };
    QList<Kept> m_kept;
};

// Writes a registry with one firm per (siteCode, name, fact) and the given years for the first firm.
struct FirmFixture {
    int srNo;
    QString siteCode, firmName, fact;
    QString siteType = QStringLiteral("PLNT");
    QString server;
};
void writeRegistry(const QList<FirmFixture>& firms, const QStringList& yearsOfFirst);

// A registry with one default firm (SrNo 1, site code P01, name PLANT) of the given site type, one
// year whose catalog exists with this build's schema on the back end, and nothing else; the catalog
// is dropped again when the object goes. The settings file and the data folder's VerUpd and Backup
// folders are emptied.
class RegisteredFirm {
public:
    // The year's catalog is made by the program's new-catalog routine, or, when `copyOf` is named, is a
    // copy of that catalog (copyCatalog).
    explicit RegisteredFirm(const QString& backend, const QString& siteType = QStringLiteral("PLNT"),
                            const QString& years = QStringLiteral("2024-2025"), const QString& copyOf = {});
    ~RegisteredFirm();
    std::unique_ptr<Db> openCatalog() const;
    QString backend, siteType, years, catalog;
    ServerSpec server;
};
// Logs a system administrator (SOFT, level SOFTADMIN) in to the registered firm's year as the login
// window does: the session holds the registry, the default firm and the prepared year. Returns why
// the year could not be prepared, empty when it was.
QString logInSetupAdmin(const RegisteredFirm& firm);
// Windows of form tests: deliver pending deletions; close every top-level window; the main window
// (object name TarexMDI) when loaded, or when shown.
void settle();
void closeAllWindows();
QWidget* loadedMainWindow();
QWidget* shownMainWindow();

// What a menu item of a division-bound screen does: the chooser of the mode word opens, the first
// division line beginning with `division` is picked with Enter, and the target screen opens. Returns
// the open target, or null. A session that grants nothing opens it with every right.
QWidget* openThroughChooser(const QString& modeWord, const QString& division);

// Writes an update script into the data folder's VerUpd.
void writeUpdateScript(const QString& name, const QString& text);

// The first column of a query's rows as trimmed texts, sorted: a set of codes to compare.
QStringList columnValues(Db& db, const QString& sql, const QVariantList& params = {});
// Every row of the tables (those matching `where`, a condition every one of them can take), each as
// "table|column=value|...", sorted: the picture a "nothing changed" check compares.
QStringList tableRows(Db& db, const QStringList& tables, const QString& where = {}, const QVariantList& params = {});
// Makes the catalog refuse any insert into `table` whose `column` holds `value`, as a statement that
// fails in the middle of a save would.
void refuseInsert(Db& db, const QString& table, const QString& column, const QString& value);
// Makes the catalog refuse to delete any row of `table`.
void refuseDelete(Db& db, const QString& table);

// Runs `workstation` on `count` threads at once (each is told its index) and waits for them all;
// returns the messages of the DbErrors that escaped a workstation (empty when none did).
QStringList runAtOnce(int count, const std::function<void(int)>& workstation);
// The same on the given back end: at once on a server; one after another on SQLite, whose single
// writer would only make them wait for each other.
QStringList runSides(const QString& backend, int count, const std::function<void(int)>& workstation);

// The session's catalog connection of the registered firm opened again on a server whose date is not
// this workstation's: the catalog's database takes a time zone a day ahead or behind, whichever
// changes the date now. False on the embedded database, whose clock is the workstation's.
bool reopenWithServerDateOff(const RegisteredFirm& firm);

} // namespace tarex::test

// Fails the test with the database message when a statement throws.
#define TRY_DB(stmt)                                                                                    \
    do {                                                                                                \
        try {                                                                                           \
            stmt;                                                                                       \
        } catch (const tarex::DbError& e) {                                                             \
            QFAIL(qPrintable(QStringLiteral("database error: ") + e.message()));                        \
        }                                                                                               \
    } while (0)
