// "Backup Data": the name rules of its box, the path it shows, and the backup with its archive on
// the chosen volume, an older archive of the name kept or replaced as its backup says.
#include "TestFiles.h"
#include "BackendRows.h"
#include "TestSupport.h"
#include "frame/CancellableWait.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "frame/TarexMDI.h"
#include "platform/Archive.h"
#include "setup/BackUp.h"
#include "setup/SetupScreens.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tarex;
using namespace tarex::test;

namespace {
QStringList entriesOf(const QString& zip)
{
    try {
        QStringList e = Archive::entries(zip);
        e.sort();
        return e;
    } catch (const DbError& e) {
        return {QStringLiteral("<unreadable> ") + e.message()};
    }
}
} // namespace

class TstManualBackup : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<RegisteredFirm> firm;
    std::unique_ptr<QTemporaryDir> volume;

    QString folder() const { return QDir(volume->path()).filePath(QStringLiteral("TarexERPPlant/Backup")); }
    QString inFolder(const QString& name) const { return QDir(folder()).filePath(name); }

    BackUp* openWindow()
    {
        auto* w = new BackUp;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setVolumes({volume->path()});
        w->show();
        return w;
    }

    // The divisions of a backup, restored into a catalog of the back end: "code name" each.
    QStringList divisionsIn(const QString& backup)
    {
        ScratchCatalog copy(globalBackend());
        copy.db().restoreFrom(backup);
        return columnValues(copy.db(), QStringLiteral("SELECT DivCD || ' ' || DivNM FROM MstDiv"));
    }

private slots:
    void initTestCase_data() { addBackendRows(); }
    void initTestCase() { Msg::setScripted(true); }
    void init()
    {
        Msg::clearShown();
        firm = std::make_unique<RegisteredFirm>(globalBackend());
        session().catalogDb = firm->openCatalog();
        session().catalogDb->exec(QStringLiteral("INSERT INTO MstDiv (DivCD, DivNM) VALUES ('PH', 'PHARMA')"));
        session().catalog = firm->catalog; // the window's backup reads it on a connection of its own
        session().firm.server = firmServer(globalBackend());
        volume = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        closeAllWindows();
        settle();
        session().catalogDb.reset();
        session().catalog.clear();
        session().firm.server.clear();
        firm.reset();
        volume.reset();
    }

    // Blanks alone leave "&Ok" off; ".", "/" and "\" never reach the name, typed or pasted; the path
    // shows the volume, then the target as the name is typed, outer blanks kept.
    void nameRules()
    {
        BackUp* w = openWindow();
        QCOMPARE(w->LblFPath->text(), QDir::toNativeSeparators(volume->path()));
        QVERIFY(!w->CmdOk->isEnabled());
        QTest::keyClicks(w->TxtFName, QStringLiteral("   "));
        QVERIFY(!w->CmdOk->isEnabled());
        w->TxtFName->clear();
        QTest::keyClicks(w->TxtFName, QStringLiteral("a.b/c\\d"));
        QCOMPARE(w->TxtFName->text(), QStringLiteral("abcd"));
        w->TxtFName->clear();
        QApplication::clipboard()->setText(QStringLiteral("a.b"));
        w->TxtFName->paste();
        QVERIFY(w->TxtFName->text().isEmpty());
        QApplication::clipboard()->setText(QStringLiteral(" MAY15 "));
        w->TxtFName->paste();
        QCOMPARE(w->TxtFName->text(), QStringLiteral(" MAY15 "));
        QVERIFY(w->CmdOk->isEnabled());
        QCOMPARE(w->LblFPath->text(), QDir::toNativeSeparators(inFolder(QStringLiteral(" MAY15 "))));
        QVERIFY(!ManualBackup::acceptableName(QStringLiteral("a.b")));
        QVERIFY(!ManualBackup::acceptableName(QStringLiteral("  ")));
    }

    // "MAY15": the backup and its archive in the volume's folder, "Back up Completed", the window
    // closed; the backup holds the catalog's rows.
    void backupInPlace()
    {
        BackUp* w = openWindow();
        QTest::keyClicks(w->TxtFName, QStringLiteral("MAY15"));
        QVERIFY(w->LblFPath->text().endsWith(QStringLiteral("MAY15")));
        QTest::mouseClick(w->CmdOk, Qt::LeftButton);
        QCOMPARE(Msg::lastText(), QStringLiteral("Back up Completed"));
        QVERIFY(!w->isVisible());
        QVERIFY(QFile::exists(inFolder(QStringLiteral("MAY15.BAK"))));
        QCOMPARE(entriesOf(inFolder(QStringLiteral("MAY15.zip"))), QStringList{QStringLiteral("MAY15.BAK")});
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("MAY15.BAK"), QStringLiteral("MAY15.zip")}));
        QStringList divisions;
        TRY_DB(divisions = divisionsIn(inFolder(QStringLiteral("MAY15.BAK"))));
        QCOMPARE(divisions, QStringList{QStringLiteral("PH PHARMA")});
    }

    // An old archive of the name without its backup keeps its entries and takes the new backup; an old
    // backup of the name goes with its archive.
    void olderFilesOfTheName()
    {
        QVERIFY(QDir().mkpath(folder()));
        const QString other = writeBytes(volume->filePath(QStringLiteral("NOTES.txt")), "kept");
        TRY_DB(Archive::write(inFolder(QStringLiteral("MAY15.zip")), {other}));
        TRY_DB(ManualBackup::take(session().catalogConn(), volume->path(), QStringLiteral("MAY15")));
        QCOMPARE(entriesOf(inFolder(QStringLiteral("MAY15.zip"))), (QStringList{QStringLiteral("MAY15.BAK"), QStringLiteral("NOTES.txt")}));

        // Now MAY15.BAK is there: the next backup of the name starts a new archive.
        TRY_DB(session().catalogConn().exec(QStringLiteral("INSERT INTO MstDiv (DivCD, DivNM) VALUES ('EX', 'EXPORT')")));
        TRY_DB(ManualBackup::take(session().catalogConn(), volume->path(), QStringLiteral("MAY15")));
        QCOMPARE(entriesOf(inFolder(QStringLiteral("MAY15.zip"))), QStringList{QStringLiteral("MAY15.BAK")});
        QStringList divisions;
        TRY_DB(divisions = divisionsIn(inFolder(QStringLiteral("MAY15.BAK"))));
        QCOMPARE(divisions, (QStringList{QStringLiteral("EX EXPORT"), QStringLiteral("PH PHARMA")}));
    }

    // A backup that fails says so, keeps the window open and leaves the earlier backup and archive.
    void failureKeepsTheOldFiles()
    {
        QVERIFY(QDir().mkpath(folder()));
        writeBytes(inFolder(QStringLiteral("MAY15.BAK")), "old backup");
        writeBytes(inFolder(QStringLiteral("MAY15.zip")), "old archive");
        BackUp* w = openWindow();
        QTest::keyClicks(w->TxtFName, QStringLiteral("MAY15"));
        // The catalog can no longer be read: its connection is gone, or on a server it takes no
        // new one (the backup's own).
        const bool server = globalBackend() == QLatin1String("postgres");
        const QString refuse = QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2").arg(firm->catalog);
        std::unique_ptr<Db> admin; // a database cannot refuse connections from inside itself
        if (server) {
            TRY_DB(admin = Db::openServer(firm->server));
            TRY_DB(admin->exec(refuse.arg(QStringLiteral("false"))));
        } else
            session().catalog = QStringLiteral("TRXGONE"); // its file is gone
        QTest::mouseClick(w->CmdOk, Qt::LeftButton);
        if (server)
            TRY_DB(admin->exec(refuse.arg(QStringLiteral("true"))));
        QVERIFY2(Msg::lastText().startsWith(QStringLiteral("The backup was not taken.")), qPrintable(Msg::lastText()));
        QVERIFY(w->isVisible());
        QCOMPARE(readBytes(inFolder(QStringLiteral("MAY15.BAK"))), QByteArray("old backup"));
        QCOMPARE(readBytes(inFolder(QStringLiteral("MAY15.zip"))), QByteArray("old archive"));
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    }

    // Cancel in the progress box while a backup of a catalog that takes a while runs: the work ends,
    // the window stays open, the earlier backup and archive of the name are as they were and nothing
    // of the new ones is left.
    void cancelKeepsTheOldFiles()
    {
        const bool sqlite = globalBackend() == QLatin1String("sqlite");
        TRY_DB(session().catalogConn().exec(sqlite ? QStringLiteral("CREATE TABLE bulk (n INTEGER PRIMARY KEY, b BLOB)")
                                                   : QStringLiteral("CREATE TABLE bulk (n INTEGER PRIMARY KEY, b BYTEA)")));
        TRY_DB(session().catalogConn().exec(
            sqlite ? QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000) "
                                    "INSERT INTO bulk SELECT n, randomblob(8192) FROM c")
                   : QStringLiteral("INSERT INTO bulk SELECT g, decode(repeat(md5(random()::text), 512), 'hex') FROM generate_series(1, 4000) g")));
        QVERIFY(QDir().mkpath(folder()));
        writeBytes(inFolder(QStringLiteral("MAY15.BAK")), "old backup");
        writeBytes(inFolder(QStringLiteral("MAY15.zip")), "old archive");
        BackUp* w = openWindow();
        QTest::keyClicks(w->TxtFName, QStringLiteral("MAY15"));
        bool pressed = false;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            for (QWidget* box : QApplication::topLevelWidgets())
                if (!pressed && box->objectName() == QLatin1String("Waiting") && box->isVisible())
                    if (auto* cancel = box->findChild<QPushButton*>(QString::fromLatin1(CancellableWait::kCancelName)); cancel && cancel->isVisible()) {
                        pressed = true;
                        QTest::mouseClick(cancel, Qt::LeftButton);
                    }
        });
        beat.start();
        QTest::mouseClick(w->CmdOk, Qt::LeftButton);
        beat.stop();
        QVERIFY(pressed);
        QCOMPARE(Msg::lastText(), QStringLiteral("The backup was cancelled; the earlier backup and archive are as they were."));
        QVERIFY(w->isVisible());
        QCOMPARE(readBytes(inFolder(QStringLiteral("MAY15.BAK"))), QByteArray("old backup"));
        QCOMPARE(readBytes(inFolder(QStringLiteral("MAY15.zip"))), QByteArray("old archive"));
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    }

    // Registered under its name, the window enables "Backup Data" under "&Extra", which opens it.
    void menuItemOpensTheWindow()
    {
        TRY_DB(logInUser(QStringLiteral("CLERK"), kLevelUser1, {QStringLiteral("&Extra"), QStringLiteral("Backup Data")}));
        Screens::clearRegistrations();
        TarexMDI* mdi = TarexMDI::instance();
        mdi->applySession();
        QVERIFY(!mdi->action(QStringLiteral("Backup Data"))->isVisible());
        registerSetupScreens();
        mdi->applyRights();
        QVERIFY(mdi->action(QStringLiteral("Backup Data"))->isVisible());
        mdi->trigger(QStringLiteral("Backup Data"));
        auto* w = qobject_cast<BackUp*>(Screens::openInstance(QStringLiteral("BackUp")));
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(w->isModal());
        QCOMPARE(w->windowTitle(), QStringLiteral("Backup Data"));
        Screens::closeAll();
        Screens::clearRegistrations();
    }
};

QTEST_MAIN(TstManualBackup)
#include "tst_manual_backup.moc"
