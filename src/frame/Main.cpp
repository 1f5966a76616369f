/*
 * Starts the program, and starts it again in place when the user changes firm. Main first drops
 * what an earlier run left in the shared session, then goes down a chain of steps: registry,
 * default firm, version gate, server, years. The chain ends either in a window (true) or, mostly
 * after a message, in false. restartProgram wraps Main so that the old windows give way to the new
 * one.
 */
#include "frame/Main.h"
#include "platform/Heap.h"
#include "catalog/FirmRegistry.h"
#include "frame/FirstRun.h"
#include "frame/Login.h"
#include "frame/Messages.h"
#include "frame/RegForm.h"
#include "catalog/ServerYears.h"
#include "catalog/Session.h"
#include "platform/PasswordFile.h"
#include "platform/DataFolder.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tarex {

namespace {

QString exposedSecretsMessage(const QString& file)
{
    return QStringLiteral("The file %1 could be read by other users of this computer; it is now readable by its "
                          "owner only.\nIt may have exposed the service account's password hash or the FTP password: "
                          "please have them changed.")
        .arg(QDir::toNativeSeparators(file));
}

// Reports the failure itself, so Main only has to return. On success the open registry belongs to
// the session.
bool openRegistryOrSay()
{
    Session& s = session();
    try {
        s.registryDb = openRegistry();
        return true;
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The firm registry cannot be opened.\n%1").arg(e.message()));
        return false;
    }
}

void connectServer()
{
    Session& s = session();
    // Emptied first, so an embedded firm or a failed connection leaves no server here; Main tests
    // exactly that before it looks for server years.
    s.serverDb.reset();
    const ServerSpec spec = s.serverSpec();
    if (spec.embedded())
        return;
    try {
        s.serverDb = Db::openServer(spec);
    } catch (const DbError& e) {
        const QString note = passwordFileNote(spec, e.message());
        // Nothing is returned: after this message the start goes on with the years already
        // registered.
        Msg::error(QStringLiteral("The program could not connect to the database server %1.\n%2").arg(spec.display(), e.message())
                   + (note.isEmpty() ? QString() : QStringLiteral("\n") + note));
    }
}

} // namespace

bool Main()
{
    setStartRoutine(&Main);
    Session& s = session();
    closeMainWindow();
    s.resetLogin();
    s.serverDb.reset();
    if (!openRegistryOrSay())
        return false;
    // A file of secrets found open to others was narrowed: said once, naming it.
    for (const QString& file : DataFolder::takeExposedSecrets())
        Msg::warn(exposedSecretsMessage(file));
    Db& reg = s.registry();

    try {
        if (!anyFirmRegistered(reg)) {
            // A new workstation: register the firm, its first year and administrator, then log in.
            if (registryCanHoldFirm(reg)) {
                FirstRun::showFirstRun();
                return true;
            }
            Msg::warn(QStringLiteral("No firm is registered on this workstation."));
            return false;
        }

        // An error of the upgrade is only a warning and does not stop the start.
        const LadderResult ladder = patchFirmRegistry(reg);
        if (!ladder.error.isEmpty())
            Msg::warn(ladder.error);

        const std::optional<Firm> firm = defaultFirm(reg);
        if (!firm) {
            // No firm is marked as the default: let the user choose one.
            RegForm::showFirmList();
            return true;
        }

        VersionGate gate;
        try {
            gate = applyVersionGate(reg, *firm); // records a newer program's version in the registry
        } catch (const DbError& e) {
            // Caught here and not by the outer handler, which would wrongly speak of reading.
            Msg::error(QStringLiteral("The firm registry cannot be written.\n%1").arg(e.message()));
            return false;
        }
        if (gate == VersionGate::ProgramOlder) {
            Msg::warn(QStringLiteral("You are running old version file!..\nPlease upgrade software version!..."));
            return false;
        }
        // The session receives the firm only after the version gate has let this program through.
        s.firm = *firm;
        shareHeapAmongThreads(!s.serverSpec().embedded());
        s.firm.exeVer = runningVersionText();
        connectServer();
        // Every year of the firm on its server is offered, also one another workstation made.
        if (s.serverDb) {
            try {
                registerServerYears(reg, firm->srNo, s.serverSpec(), firm->siteCode.trimmed(), firm->firmName);
            } catch (const DbError&) {
                // the registered years are offered; the rest is found at the next start
            }
        }

        // Read after registerServerYears, so years it has just added are offered too.
        const QList<YearEntry> years = firmYears(reg, firm->srNo);
        if (years.isEmpty()) {
            Msg::warn(QStringLiteral("No financial year is registered for %1.").arg(firm->firmName));
            return false;
        }
        // Closed only now, so a failure further up leaves an open firm list standing.
        RegForm::closeFirmList();
        Login::showFor(years);
        return true;
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The firm registry cannot be read.\n%1").arg(e.message()));
        return false;
    }
}

void restartProgram()
{
    // QPointer turns null when a window is deleted while Main runs, hence the tests below. The
    // list is made before Main, so it cannot contain the new windows.
    QList<QPointer<QWidget>> old;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            old.append(w);
    // Hidden now but closed only after Main: by default Qt ends the application when its last
    // visible window is closed, and by then the new window is up.
    for (const auto& w : old)
        if (w) w->hide();
    session().catalogDb.reset();
    const bool shown = Main();
    for (const auto& w : old)
        if (w) { w->close(); w->deleteLater(); }
    if (!shown)
        QCoreApplication::quit();
}

} // namespace tarex
