/*
 * Builds the surroundings that tests run the program in: a data folder, a registry, catalogs on
 * SQLite or PostgreSQL, a logged-in session, windows and a display. Many helpers share the one
 * session(), so order matters: TempHome comes before anything that touches the data folder, then
 * RegisteredFirm, which writes the registry and makes the year's catalog, then a login. The
 * classes that make catalogs drop them in their destructors. Other helpers make chosen writes fail
 * through triggers, turn table contents into comparable texts, and run several workstations
 * against one back end.
 */
#include "TestSupport.h"
#include "BackendRows.h"
#include "Display1280.h"
#include "WriteRefusal.h"
#include "catalog/CatalogSchema.h"
#include "frame/DivisionChooser.h"
#include "frame/MainMenu.h"
#include "frame/PassEntry.h"
#include "frame/Screens.h"
#include "catalog/FirmRegistry.h"
#include "catalog/LoginYear.h"
#include "catalog/Users.h"
#include "frame/MonthlyBackup.h"
#include "platform/Settings.h"
#include "platform/Signature.h"
#include "catalog/Session.h"
#include "platform/DataFolder.h"

#include <QDir>
#include <QMutex>
#include <QThread>
#include <algorithm>
#include <vector>
#include <QTimer>
#include <QListWidget>
#include <QFile>

#include <QApplication>
#include <QAtomicInt>
#include <QWidget>
#include <QCoreApplication>
#include <QDateTime>
#include <QTest>

namespace tarex::test {

namespace {
// The registry (opened when the session has none) with `userId` a user of it at `level`: added by the
// user store unless a user of that ID is there already, whose level is then set to `level` (unless
// `keepHisLevel`).
Db& registryWithUser(const QString& userId, const QString& level, bool keepHisLevel = false)
{
    Session& s = session();
    if (!s.registryDb)
        s.registryDb = openRegistry();
    // IDs are compared trimmed and in capitals, so " ann " finds ANN. The UPDATE below has to use
    // the same form, or it would match no row and the old level would stay.
    if (!userIds(*s.registryDb).contains(userId.trimmed().toUpper()))
        addUser(*s.registryDb, userId, Passwords::randomCapitals(8), userTypeFor(level));
    else if (!keepHisLevel && currentLevel(*s.registryDb, Actor(userId)) != level)
        s.registryDb->exec(QStringLiteral("UPDATE USERMAS SET UserType = ? WHERE UserName = ?"),
                           {QString::number(userTypeFor(level)), userId.trimmed().toUpper()});
    return *s.registryDb;
}
} // namespace

// A user already in the registry keeps his level there while the session says ADMIN, so the two
// can differ. A test of a user who has lost his level relies on that difference.
ModifyGrant adminLeave(const QString& user, const QString& tag)
{
    // Modify reads the level from the registry.
    registryWithUser(user, kLevelAdmin, true);
    session().userName = user;
    session().loginLevel = kLevelAdmin;
    return PassEntry::grant(nullptr, tag);
}

void logInUser(const QString& userId, const QString& level, const QStringList& rights)
{
    // The user has to be in the registry before rights are granted to him; registryWithUser() runs
    // first because its result is an argument of the call.
    grantRights(registryWithUser(userId, level), userId, rights);
    Session& s = session();
    s.userName = userId.trimmed().toUpper();
    s.loginLevel = level;
    s.userRights = rights;
    // openThroughChooser() may have set this flag for an earlier session. Left on, it would hide
    // that the new user lacks a right.
    s.allRights = false;
}

void logInUser(const QString& userId, const QString& level) { logInUser(userId, level, mainMenuCaptions()); }

TempHome::TempHome()
{
    // The old value is read before it is overwritten, so that the destructor can put it back.
    m_old = qgetenv("TAREX_HOME");
    qputenv("TAREX_HOME", m_dir.path().toUtf8());
    // The main window's clock takes no timed backup in a test that happens to run at noon or four.
    TimedBackup::setOnTheClock(false);
}

TempHome::~TempHome()
{
    // qgetenv() gives an empty array both for an unset variable and for one set to nothing, so
    // either case ends as unset.
    if (m_old.isEmpty())
        qunsetenv("TAREX_HOME");
    else
        qputenv("TAREX_HOME", m_old);
}

bool TestPart::elsewhere(const QHash<QString, int>& partOf) const
{
    // A function missing from `partOf` counts as part 1. With 3 parts, a function listed for part
    // 5 gives min(5, 3) = 3, so parts 1 and 2 answer true and part 3 runs it.
    return !whole() && std::min(partOf.value(QString::fromLatin1(QTest::currentTestFunction()), 1), parts) != part;
}

TestPart testPart()
{
    // An unset or non-numeric variable reads as 0, which whole() takes to mean that the program is
    // not split.
    return {qEnvironmentVariableIntValue("TAREX_TEST_PART"), qEnvironmentVariableIntValue("TAREX_TEST_PARTS")};
}

QStringList backends()
{
    QStringList b{QStringLiteral("sqlite")};
    if (!qEnvironmentVariableIsEmpty("TAREX_TEST_PG"))
        b << QStringLiteral("postgres");
    return b;
}

QString firmServer(const QString& backend)
{
    // The server text goes as it stands into the firm's SVR column; for SQLite it is empty.
    // serverFor() gives the parsed form for connecting, with the user added.
    return backend == QStringLiteral("postgres") ? qEnvironmentVariable("TAREX_TEST_PG") : QString();
}

QString globalBackend()
{
    // The value comes from the global data row, so the test class needs a "backend" column filled
    // in its initTestCase_data(), for instance by addBackendRows().
    QFETCH_GLOBAL(QString, backend);
    return backend;
}

ServerSpec serverFor(const QString& backend)
{
    // An empty ServerSpec stands for the embedded database.
    if (backend != QStringLiteral("postgres"))
        return {};
    ServerSpec s = ServerSpec::parse(qEnvironmentVariable("TAREX_TEST_PG"));
    s.user = qEnvironmentVariable("PGUSER");
    return s;
}

void addBackendRows()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : backends())
        QTest::newRow(qPrintable(b)) << b;
}

// The process ID keeps programs running at once apart, the clock a later program given the same
// ID, and the counter two calls within one millisecond. Prefix tst, process 4321, clock
// 1700000012345 and a first call give tst_4321_12345_0.
QString uniqueCatalog(const QString& prefix)
{
    static QAtomicInt seq;
    return QStringLiteral("%1_%2_%3_%4")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000)
        .arg(seq.fetchAndAddRelaxed(1));
}

ScratchCatalog::ScratchCatalog(const QString& backend, const QString& prefix, const QString& copyOf)
    : m_server(serverFor(backend)), m_name(uniqueCatalog(prefix))
{
    if (copyOf.isEmpty())
        Db::createCatalog(m_server, m_name);
    else
        copyCatalog(m_server, copyOf, m_name);
    m_db = Db::openCatalog(m_server, m_name);
}

ScratchCatalog::~ScratchCatalog()
{
    // The connection closes before the drop, because PostgreSQL refuses to drop a database
    // somebody is connected to. An exception leaving a destructor would end the program, so a
    // failed drop is swallowed.
    m_db.reset();
    try {
        Db::dropCatalog(m_server, m_name);
    } catch (...) {
    }
}

void ScratchCatalog::reopen()
{
    // The old connection is gone before the new one opens, so a reference taken from db() earlier
    // must not be used after this call.
    m_db.reset();
    m_db = Db::openCatalog(m_server, m_name);
}

void copyCatalog(const ServerSpec& server, const QString& from, const QString& to)
{
    if (Db::catalogExists(server, to))
        throw DbError(QStringLiteral("The catalog %1 already exists.").arg(to));
    // The server does the copying itself. PostgreSQL refuses the statement while another session
    // is connected to the template database.
    if (!server.embedded()) {
        // Names of the test's own, checked by Db::catalogExists.
        Db::openServer(server)->exec(
            QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(Db::serverDatabase(to), Db::serverDatabase(from)));
        return;
    }
    const QString source = DataFolder::catalogFile(from);
    if (!Db::catalogExists(server, from))
        throw DbError(QStringLiteral("The catalog %1 does not exist.").arg(from));
    // Everything in the write-ahead log goes into the file first, so that the file alone is the catalog.
    Db::openSqliteFile(source)->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // QFile::copy() does not overwrite: it returns false when the target file exists, and that
    // becomes a DbError here.
    if (!QFile::copy(source, DataFolder::catalogFile(to)))
        throw DbError(QStringLiteral("The catalog %1 could not be copied to %2.").arg(from, to));
}

CatalogTemplates::~CatalogTemplates()
{
    // The try stands inside the loop, so that one catalog that cannot be dropped does not keep the
    // others from being dropped.
    for (const Kept& k : std::as_const(m_kept))
        try {
            Db::dropCatalog(k.server, k.name);
        } catch (...) {
        }
}

QString CatalogTemplates::get(const ServerSpec& server, const QString& key, const std::function<void(const QString& name)>& make)
{
    // A template belongs to a key and a server together; the same key on another server is made
    // separately. Servers are compared by their display text.
    for (const Kept& k : std::as_const(m_kept))
        if (k.key == key && k.server.display() == server.display())
            return k.name;
    const QString name = uniqueCatalog(QStringLiteral("tpl"));
    try {
        make(name);
    } catch (const DbError& e) {
        // QFAIL would return from here without a value and skip the clean-up below, so the failure
        // is recorded by the function behind it. Exceptions other than DbError pass on to the
        // caller.
        QTest::qFail(qPrintable(QStringLiteral("database error: ") + e.message()), __FILE__, __LINE__);
    }
    // currentTestFailed() also covers a failure recorded earlier in the same test function. In
    // either case the half-made catalog is dropped and not remembered, so the next call with this
    // key makes it anew.
    if (QTest::currentTestFailed() || !Db::catalogExists(server, name)) {
        try {
            Db::dropCatalog(server, name);
        } catch (...) {
        }
        return {};
    }
    m_kept.append({server, key, name});
    return name;
}

void CatalogTemplates::dropOn(const ServerSpec& server)
{
    // Going backwards, removeAt(i) shifts only entries already looked at. Going forwards, removing
    // entry 1 would move entry 2 into its place and the loop would pass over it.
    for (qsizetype i = m_kept.size() - 1; i >= 0; --i)
        if (m_kept.at(i).server.display() == server.display()) {
            try {
                Db::dropCatalog(m_kept.at(i).server, m_kept.at(i).name);
            } catch (...) {
            }
            // The entry goes even when the drop failed, so the destructor does not try again on a
            // server that may be gone.
            m_kept.removeAt(i);
        }
}

void writeRegistry(const QList<FirmFixture>& firms, const QStringList& yearsOfFirst)
{
    // The session's own connection is closed here and not opened again; a caller that needs it
    // afterwards opens the registry itself, as logInSetupAdmin() does.
    session().registryDb.reset();
    auto reg = openRegistry();
    if (reg->hasColumn(QStringLiteral("REGFIRM"), QStringLiteral("LstFAdd"))
        && reg->hasColumn(QStringLiteral("REGFIRM"), QStringLiteral("AutoBackUp"))) {
        // A registry of the present shape is emptied in place: swapping its file could leave a
        // connection another part of the test still holds writing the old pages into the new
        // file's journal.
        Transaction t(*reg);
        // Triggers a test put on the registry to make its writes fail go with it.
        for (const QVariantMap& trigger : reg->rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'")))
            reg->exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(trigger.value(QStringLiteral("name")).toString()));
        for (const char* table : {"REGFIRM", "CYEAR", "VERUPD", "USERMAS", "USERRIGHTS", "USERMENUS", "NEWCATALOG", "MSTSETLOAD", "LOGINFAIL"})
            reg->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Everything is emptied in one transaction, so another connection sees either the old
        // registry or the empty one, not a half-cleared state.
        t.commit();
    } else {
        // The connection closes before its file is removed. The -wal and -shm files go too, since
        // a journal left behind would be beside a new database it does not belong to.
        reg.reset();
        const QString file = DataFolder::registryFile();
        for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
            QFile::remove(f);
        reg = openRegistry();
    }
    for (const FirmFixture& f : firms)
        reg->exec(QStringLiteral("INSERT INTO REGFIRM (SrNo, FAct, CAA, FirmName, PartyType, divcd, StateCD, SVR, "
                                 "LstFAdd, AutoBackUp) VALUES (?, ?, ?, ?, ?, 'AL', '27', ?, 5, '1')"),
                  {f.srNo, f.fact, f.siteCode, f.firmName, f.siteType, f.server});
    // Years belong to a firm, so without firms there is no CYEAR row. The catalog name joins the
    // site code and the two short years: P01 and 2024-2025 give TRXPLNTP012425.
    if (!firms.isEmpty())
        for (const QString& y : yearsOfFirst)
            reg->exec(QStringLiteral("INSERT INTO CYEAR (FSrNo, Years, DBN) VALUES (?, ?, ?)"),
                      {firms.first().srNo, y,
                       QStringLiteral("TRXPLNT") + firms.first().siteCode + y.mid(2, 2) + y.right(2)});
}

RegisteredFirm::RegisteredFirm(const QString& backend_, const QString& siteType_, const QString& years_, const QString& copyOf)
    : backend(backend_), siteType(siteType_), years(years_), catalog(uniqueCatalog(QStringLiteral("trx"))),
      server(serverFor(backend_))
{
    // The catalog connection of an earlier firm must not outlive the registry and settings it was
    // opened under.
    session().catalogDb.reset();
    for (const char* sub : {"VerUpd", "Backup"})
        QDir(DataFolder::path(QString::fromLatin1(sub))).removeRecursively();
    QFile::remove(Settings::file());
    FirmFixture f{1, QStringLiteral("P01"), QStringLiteral("PLANT"), QStringLiteral("AY"), siteType,
                  firmServer(backend)};
    writeRegistry({f}, {years});
    auto reg = openRegistry();
    // No WHERE is needed, as writeRegistry() has just left a single year. The derived catalog name
    // gives way to the unique one, so that programs running at once on one server do not share a
    // catalog.
    reg->exec(QStringLiteral("UPDATE CYEAR SET DBN = ?"), {catalog});
    if (copyOf.isEmpty())
        CatalogSchema::createCatalog(server, catalog);
    else
        copyCatalog(server, copyOf, catalog);
}

RegisteredFirm::~RegisteredFirm()
{
    // Only the session's connection is closed here. Whoever holds one from openCatalog() has to
    // let go of it first, or a server refuses the drop and the catalog stays.
    session().catalogDb.reset();
    try {
        Db::dropCatalog(server, catalog);
    } catch (...) {
    }
}

std::unique_ptr<Db> RegisteredFirm::openCatalog() const { return Db::openCatalog(server, catalog); }

// Objects given to deleteLater() wait for an event loop to delete them. A test function runs
// outside such a loop, so the deletions are sent by hand; nullptr means for all objects of this
// thread.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void closeAllWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    // Windows that delete themselves on closing do so through deleteLater(), so they are gone only
    // after this.
    settle();
}

QWidget* loadedMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("TarexMDI"))
            return w;
    return nullptr;
}

QWidget* shownMainWindow()
{
    QWidget* w = loadedMainWindow();
    return w && w->isVisible() ? w : nullptr;
}

// The script is signed as the head office would sign it, with the tests' key, whose public half the
// settings then name: the login runs only signed scripts.
void writeUpdateScript(const QString& name, const QString& text)
{
    // One key pair serves the whole run, so scripts signed earlier still match the public key in
    // the settings.
    static const Signature::KeyPair keys = Signature::makeKeyPair();
    const QString path = QDir(DataFolder::folder(QStringLiteral("VerUpd"))).filePath(name);
    {
        // The inner block closes the file, which puts its bytes on disk before signScript() reads
        // it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(f.fileName()));
        f.write(text.toUtf8());
    }
    try {
        // The key is written again at each call, because RegisteredFirm removes the settings file.
        Settings::setValue(QString::fromLatin1(Signature::kPublicKeySetting), keys.publicKey);
        Signature::signScript(path, Signature::fileName(path), keys.secretKey);
    } catch (const DbError& e) {
        qFatal("cannot sign %s: %s", qPrintable(path), qPrintable(e.message()));
    }
}

QWidget* openThroughChooser(const QString& modeWord, const QString& division)
{
    // A test that grants its user nothing opens the screen as the service account would.
    if (!session().allRights && session().userRights.isEmpty())
        session().allRights = true;
    const auto route = chooserRoute(modeWord);
    PlntEnt* chooser = PlntEnt::open(modeWord, nullptr, false);
    if (!route || !chooser)
        return nullptr;
    for (int i = 0; i < chooser->LstDivCD->count(); ++i)
        if (chooser->LstDivCD->item(i)->text().startsWith(division)) {
            chooser->LstDivCD->setCurrentRow(i);
            break;
        }
    // keyClick() returns after the list has handled the key, so the target can be looked up
    // straight away.
    QTest::keyClick(chooser->LstDivCD, Qt::Key_Return);
    return Screens::openInstance(route->targetForm);
}

QStringList columnValues(Db& db, const QString& sql, const QVariantList& params)
{
    QStringList out;
    for (const QVariantMap& r : db.rows(sql, params))
        out.append(r.first().toString().trimmed());
    // Without ORDER BY a database promises no row order, so sorting makes two results comparable.
    // Duplicates stay in the list.
    out.sort();
    return out;
}

QStringList tableRows(Db& db, const QStringList& tables, const QString& where, const QVariantList& params)
{
    QStringList out;
    for (const QString& t : tables)
        for (const QVariantMap& r :
             db.rows(QStringLiteral("SELECT * FROM %1%2").arg(t, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                     params)) {
            // The map keeps columns in name order, so the text does not depend on their order in
            // the table: a row of T with B=2 and A=1 becomes T|A=1|B=2. NULL and empty text look
            // the same here. `params` are bound anew for each table.
            QStringList cells{t};
            for (auto it = r.begin(); it != r.end(); ++it)
                cells << it.key() + QLatin1Char('=') + it.value().toString();
            out << cells.join(QLatin1Char('|'));
        }
    out.sort();
    return out;
}

// Trigger definitions take no bound values, so the names and `value` become part of the SQL text;
// `value` must not contain a single quote. The trigger is named after the table alone, so a second
// call for the same table fails. allowWrite() does not remove it.
void refuseInsert(Db& db, const QString& table, const QString& column, const QString& value)
{
    const QString name = QStringLiteral("refuse_") + table.toLower();
    // SQLite's ABORT undoes the failing statement and leaves the transaction open, while an
    // exception in PostgreSQL makes the whole transaction unusable until it is rolled back. The
    // code under test meets both.
    if (db.backend() == Backend::Sqlite) {
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN NEW.%3 = '%4' "
                               "BEGIN SELECT RAISE(ABORT, 'row refused'); END")
                    .arg(name, table, column, value));
    } else {
        // (The body names the column and the value only: its placeholders are numbered for them.)
        db.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN IF NEW.%2 = '%3' THEN "
                               "RAISE EXCEPTION 'row refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                    .arg(name, column, value));
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, table));
    }
}

void refuseDelete(Db& db, const QString& table)
{
    const QString name = QStringLiteral("keep_") + table.toLower();
    if (db.backend() == Backend::Sqlite) {
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 BEGIN SELECT RAISE(ABORT, 'row kept'); END").arg(name, table));
    } else {
        // The function has no RETURN because it raises on every call. It has to exist before the
        // trigger that names it.
        db.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'row kept'; END $$ LANGUAGE plpgsql")
                    .arg(name));
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, table));
    }
}

namespace {
QString refusalName(const QString& event, const QString& table)
{
    // refuseWrite() and allowWrite() both take the name from here, so one finds what the other
    // made: UPDATE on REGFIRM gives refuse_update_regfirm. There can be one refusal for each event
    // and table.
    return QStringLiteral("refuse_%1_%2").arg(event.toLower(), table.toLower());
}
} // namespace

// `when` is an SQL condition on the row, such as one on NEW or OLD; empty refuses every row the
// event touches. PostgreSQL wants it in parentheses, which are added here, so callers pass it
// bare.
void refuseWrite(Db& db, const QString& event, const QString& table, const QString& when)
{
    const QString name = refusalName(event, table);
    if (db.backend() == Backend::Sqlite) {
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, 'row refused'); END")
                    .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when));
    } else {
        db.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'row refused'; END $$ LANGUAGE plpgsql")
                    .arg(name));
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW %4 EXECUTE FUNCTION %1()")
                    .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(when)));
    }
}

void allowWrite(Db& db, const QString& event, const QString& table)
{
    const QString name = refusalName(event, table);
    if (db.backend() == Backend::Sqlite) {
        db.exec(QStringLiteral("DROP TRIGGER %1").arg(name));
    } else {
        // The trigger goes first, since PostgreSQL does not drop a function a trigger still
        // depends on. Trigger names there belong to a table, hence the ON, which SQLite does
        // without.
        db.exec(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
        db.exec(QStringLiteral("DROP FUNCTION %1()").arg(name));
    }
}

QString logInSetupAdmin(const RegisteredFirm& firm)
{
    Session& s = session();
    s.registryDb = openRegistry();
    // This needs a default firm in the registry, so `firm` must have been the last to write it.
    // The 1 below is the SrNo its constructor gave that firm.
    s.firm = *defaultFirm(*s.registryDb);
    const PreparedYear p = prepareLoginYear(1, firm.years, QDateTime::currentDateTime());
    // On failure the session already holds the registry and the firm, but nobody has been logged
    // in.
    if (!p.ok())
        return p.error;
    logInUser(QStringLiteral("SOFT"), kLevelSoftAdmin);
    return {};
}

bool modifyAnswering(DocumentForm* form, std::function<void(PassEntry*)> answer, bool* prompted)
{
    *prompted = false;
    // The timer is bound to this object. If modify() returns without running an event loop, the
    // guard's end cancels the call, which would otherwise use references to locals that are gone.
    QObject guard;
    // modify() does not return while the prompt is open, so the answer is queued beforehand and
    // runs inside the prompt's own event loop.
    QTimer::singleShot(0, &guard, [&] {
        auto* prompt = qobject_cast<PassEntry*>(QApplication::activeModalWidget());
        *prompted = prompt != nullptr;
        if (!prompt)
            return;
        answer(prompt);
        if (prompt->isVisible())
            prompt->reject();
    });
    return form->modify();
}

QStringList runAtOnce(int count, const std::function<void(int)>& workstation)
{
    QStringList failures;
    QMutex failuresLock;
    std::vector<std::unique_ptr<QThread>> threads;
    // `i` is captured by value, since the loop changes it while threads are being made. All
    // threads exist before the first one starts, which brings their starts close together.
    for (int i = 0; i < count; ++i)
        threads.emplace_back(QThread::create([&, i] {
            // An exception leaving a thread's function ends the program, so a DbError is turned
            // into a message here. The lock is needed because several threads may add to the list
            // at once.
            try {
                workstation(i);
            } catch (const DbError& e) {
                QMutexLocker lock(&failuresLock);
                failures << e.message();
            }
        }));
    for (auto& t : threads)
        t->start();
    for (auto& t : threads)
        if (!t->wait(120000))
            failures << QStringLiteral("a workstation did not finish within two minutes");
    return failures;
}

QStringList runSides(const QString& backend, int count, const std::function<void(int)>& workstation)
{
    if (backend == QLatin1String("postgres"))
        return runAtOnce(count, workstation);
    QStringList failures;
    for (int i = 0; i < count; ++i) {
        // A failing workstation does not stop those after it, just as it would not when they run
        // at once.
        try {
            workstation(i);
        } catch (const DbError& e) {
            failures << e.message();
        }
    }
    return failures;
}

// The directory is declared first and so outlives the application that reads its display file. A
// display file that cannot be written gives exit code 1, which counts as a failed test.
int execOn1280x800(int argc, char* argv[], const std::function<std::unique_ptr<QObject>()>& makeTest)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("display.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(R"({"screens": [{"name": "Display", "x": 0, "y": 0, "width": 1280, "height": 800,
                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();
    // Qt picks its platform plugin while QApplication is constructed, so this must be set, and the
    // file closed, before that.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication app(argc, argv);
    // The test object is made through a function because widgets it may hold need a QApplication
    // to exist first. It is also destroyed before the application.
    const std::unique_ptr<QObject> test = makeTest();
    return QTest::qExec(test.get(), argc, argv);
}

bool reopenWithServerDateOff(const RegisteredFirm& firm)
{
    if (firm.server.embedded())
        return false;
    const QDate here = QDate::currentDate();
    // Etc names have their sign reversed: GMT-14 is 14 hours ahead of UTC, GMT+12 is 12 behind.
    // They lie 26 hours apart and so differ in date at any moment, which means at least one
    // differs from here. On a UTC workstation at 09:00 the first shows 23:00 the same day, so the
    // second is taken, at 21:00 the day before.
    const QString zone = QDateTime::currentDateTimeUtc().toOffsetFromUtc(14 * 3600).date() != here ? QStringLiteral("Etc/GMT-14")
                                                                                                    : QStringLiteral("Etc/GMT+12");
    // Names of the test's own: no value of a user's.
    Db::openServer(firm.server)->exec(QStringLiteral("ALTER DATABASE %1 SET TimeZone = '%2'").arg(Db::serverDatabase(firm.catalog), zone));
    // A database's time zone setting applies to sessions begun after it was made, so the catalog
    // is opened anew. The server's own clock then confirms the difference.
    session().catalogDb = firm.openCatalog();
    return session().catalogDb->serverNow().date() != here;
}

} // namespace tarex::test
