#include "frame/FrameScreens.h"
#include "frame/Main.h"
#include "masters/MasterScreens.h"
#include "qc_analysis/QcAnalysisScreens.h"
#include "receipt/ReceiptScreens.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarexERP"));
    QApplication::setOrganizationName(QStringLiteral("Tarex"));
    // Every subsystem makes its screens known to the menu and the division chooser.
    tarex::registerFrameScreens();
    tarex::registerMasterScreens();
    tarex::registerReceiptScreens();
    tarex::registerQcAnalysisScreens();
    // Windows come and go during login and restarts; the program ends only when none is left.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [] { tarex::quitWhenNoWindowLeft(); });
    if (!tarex::Main())
        return 0;
    return app.exec();
}
