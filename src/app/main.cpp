#include "frame/FrameScreens.h"
#include "frame/GuardedApplication.h"
#include "frame/Main.h"
#include "catalog/ServicePassword.h"
#include "platform/Heap.h"
#include "platform/ServerLease.h"
#include "platform/Signature.h"
#include "issue/IssueScreens.h"
#include "masters/MasterScreens.h"
#include "qc_requests/QcRequestScreens.h"
#include "qc_analysis/QcAnalysisScreens.h"
#include "receipt/ReceiptScreens.h"
#include "reports/ReportScreens.h"
#include "setup/SetupScreens.h"
#include "transfer/TransferScreens.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {
void nameTheApplication()
{
    // The data folder's default place follows these names.
    QCoreApplication::setApplicationName(QStringLiteral("TarexERP"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarex"));
}
} // namespace

int main(int argc, char* argv[])
{
    tarex::tuneHeap();
    // Switching the service account on works on the terminal alone, without a display.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], tarex::kServicePasswordSwitch) == 0) {
            QCoreApplication app(argc, argv);
            nameTheApplication();
            return tarex::runServicePasswordSwitch(stdin, stdout, stderr);
        }
    // So does making the head office's signing key.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], tarex::Signature::kSigningKeySwitch) == 0) {
            QCoreApplication app(argc, argv);
            nameTheApplication();
            return tarex::Signature::runSigningKeySwitch(stdout, stderr);
        }
    // And signing update scripts for a site that takes them by hand: the files named after the switch.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], tarex::Signature::kSignScriptsSwitch) == 0) {
            QCoreApplication app(argc, argv);
            nameTheApplication();
            QStringList scripts;
            for (int j = i + 1; j < argc; ++j)
                scripts << QString::fromLocal8Bit(argv[j]);
            return tarex::Signature::runSignScriptsSwitch(scripts, stdout, stderr);
        }

    tarex::GuardedApplication app(argc, argv);
    nameTheApplication();
    // Every subsystem makes its screens known to the menu and the division chooser.
    tarex::registerFrameScreens();
    tarex::registerMasterScreens();
    tarex::registerReceiptScreens();
    tarex::registerQcRequestScreens();
    tarex::registerQcAnalysisScreens();
    tarex::registerIssueScreens();
    tarex::registerReportScreens();
    tarex::registerSetupScreens();
    tarex::registerTransferScreens();
    // Windows come and go during login and restarts; the program ends only when none is left.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [] { tarex::quitWhenNoWindowLeft(); });
    const int code = tarex::Main() ? app.exec() : 0;
    // No thread of the program's uses the database library once main returns. One still waiting for a
    // connection to a server that does not answer to open cannot be cut off: the program then ends here,
    // its work done and its windows closed, rather than wait for that server or tear down the libraries
    // under that thread (the connections still open close with the process).
    if (!tarex::ServerLease::endAll()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
