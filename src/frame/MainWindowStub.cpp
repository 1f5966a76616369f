// A plain main window that stands in until the full menu window is built: it is loaded during the
// login, shown with the session's caption, and ending it ends the program.
#include "frame/FirmRegistry.h"
#include "frame/Main.h"
#include "frame/Session.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

namespace tarex {

namespace {
// Nothing here deletes the window by hand. QPointer turns null when the window is destroyed, so
// the functions below test it instead of keeping a flag of their own.
QPointer<QMainWindow> g_main;
}

// Built from the session as it stands at the call: firm "ABC", year "2023-24" and version "1.2"
// give "ABC [2023-24] ver. 1.2".
QString mainWindowCaption()
{
    const Session& s = session();
    return s.firm.firmName + QStringLiteral(" [") + s.curYear + QStringLiteral("] ver. ") + runningVersionPlain();
}

// Builds the window hidden and without a title, so it can run before the session is filled. A
// second call while the window exists changes nothing.
void prepareMainWindow()
{
    if (g_main)
        return;
    g_main = new QMainWindow;
    g_main->setObjectName(QStringLiteral("TarexMDI"));
    // Closing destroys the window instead of hiding it. The delete is deferred to the event loop,
    // and g_main becomes null only when it has run.
    g_main->setAttribute(Qt::WA_DeleteOnClose);
    // The main window takes ownership of the label, so the label goes with it.
    g_main->setCentralWidget(new QLabel(QStringLiteral("Tarex ERP"), g_main));
    g_main->resize(900, 600);
}

void showMainWindow()
{
    // Callers need not have prepared the window: one is built here when none exists.
    prepareMainWindow();
    // The title is set at each showing, so a firm or year changed since the last one appears. It
    // does not follow the session in between.
    g_main->setWindowTitle(mainWindowCaption());
    g_main->show();
    // Showing a window that is already visible leaves it where it is in the stack, so it is also
    // brought to the front and asked to take the keyboard.
    g_main->raise();
    g_main->activateWindow();
}

void closeMainWindow()
{
    // With no window there is nothing to close, and the call does nothing.
    if (g_main)
        g_main->close();
}

// This list is written by hand and not derived from mainMenu(), so a caption changed in the menu
// must be changed here too. The "&" belongs to the text, because rights are compared with it
// included.
QStringList mainMenuCaptions()
{
    // Position matters, as the catalogue numbers the captions from 1: "&Supervisor" is 1, "User
    // Master" 2 and "&Masters" 6. A caption inserted in the middle moves the number of each one
    // after it.
    return {
        QStringLiteral("&Supervisor"), QStringLiteral("User Master"), QStringLiteral("User Rights"),
        QStringLiteral("Upgrade Menu"), QStringLiteral("Application Setup"),
        QStringLiteral("&Masters"), QStringLiteral("General Master"), QStringLiteral("Company"),
        QStringLiteral("Division"), QStringLiteral("Region"), QStringLiteral("State"), QStringLiteral("City"),
        QStringLiteral("Transporter"), QStringLiteral("MM Master"), QStringLiteral("Manufacture Master"),
        QStringLiteral("Third Party Master"), QStringLiteral("Party Masters"), QStringLiteral("System Accounts"),
        QStringLiteral("Supplier"), QStringLiteral("Internal Department"), QStringLiteral("Material Master Detail"),
        QStringLiteral("Batch Master Entry"), QStringLiteral("Opening Stock Entry"), QStringLiteral("QC/QA Master"),
        QStringLiteral("Test Master"), QStringLiteral("Analytical Test Master"),
        QStringLiteral("&Transaction"), QStringLiteral("MM Transaction"), QStringLiteral("Goods Receipt Note"),
        QStringLiteral("Goods Receipt Note GST"), QStringLiteral("Goods Return Note"),
        QStringLiteral("Goods Transfer Note"), QStringLiteral("Re-Test Entry"),
        QStringLiteral("Test Request Generation Step-1"), QStringLiteral("Test Request QC Pass Step-2"),
        QStringLiteral("Approved Material Stock Transfer Step-3"), QStringLiteral("Test Request Generation"),
        QStringLiteral("Quarantine Label Printing"), QStringLiteral("Approved / Rejected Material Stock"),
        QStringLiteral("Batch Manufacturing Record"), QStringLiteral("Stock Destroy / Adjustment"),
        QStringLiteral("Other Issue"), QStringLiteral("Other Return"), QStringLiteral("QM Transaction"),
        QStringLiteral("Under Test Label Printing"), QStringLiteral("Sample Collection"),
        QStringLiteral("Analytical Test Report Entry"), QStringLiteral("Approved / Rejected Label Printing"),
        QStringLiteral("M&IS Reports"), QStringLiteral("Partywise Goods Receipt Register"),
        QStringLiteral("Stock Report"), QStringLiteral("Stock Statement"), QStringLiteral("Stock As on Date"),
        QStringLiteral("RM/PM Material Ledger"), QStringLiteral("Material Status Check"),
        QStringLiteral("Financial Reports"), QStringLiteral("Goods Receipt Register"),
        QStringLiteral("Goods Receipt Register New"), QStringLiteral("Goods Return Register"),
        QStringLiteral("Bin Card"), QStringLiteral("Stock Statement New"),
        QStringLiteral("Finish Goods Batch Register"), QStringLiteral("Finish Goods Batchwise Yearly Costing"),
        QStringLiteral("Data T&ransfer"), QStringLiteral("Import"), QStringLiteral("Upgrade Software"),
        QStringLiteral("&Windows"), QStringLiteral("&Cascade Windows"), QStringLiteral("Tile Windows &Horizontally"),
        QStringLiteral("Tile Windows &Vertically"), QStringLiteral("&Extra"), QStringLiteral("&Calculator"),
        QStringLiteral("Change Password"), QStringLiteral("Backup Data"), QStringLiteral("Day End Process"),
        QStringLiteral("About Us"), QStringLiteral("E&xit"), QStringLiteral("&Close"),
        QStringLiteral("Login with Other Firm"),
    };
}

} // namespace tarex
