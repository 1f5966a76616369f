/*
 * Gives the frame a name and a factory for each screen of the module, so a form object is made
 * when its factory runs and not at registration. Some entries also carry the text for refusing a
 * second window.
 */
#include "qc_requests/QcRequestScreens.h"
#include "frame/Screens.h"
#include "qc_requests/LabelForms.h"
#include "qc_requests/SmpCollect.h"
#include "qc_requests/TestRequest.h"
#include "qc_requests/TestRequest2018.h"

namespace tarex {

void registerQcRequestScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
    const QString testRequestOpen = QStringLiteral("Test request window already open...!");
    // The refusal text depends on the mode the screen is opened in; this form has texts for "T"
    // and "A" and none for "Q".
    Screens::add(QStringLiteral("TestRequest2018"), [] { return new TestRequest2018; },
                 Screens::Refusal::byMode(
                     {{QStringLiteral("T"), testRequestOpen},
                      {QStringLiteral("A"), QStringLiteral("Approved / Rejected material stock transfer window already open...!")}}));
    Screens::add(QStringLiteral("TestRequest"), [] { return new TestRequest; },
                 Screens::Refusal::byMode(
                     {{QStringLiteral("T"), testRequestOpen},
                      {QStringLiteral("Q"), QStringLiteral("QC pass window already open...!")},
                      {QStringLiteral("A"), QStringLiteral("Approved material stock transfer window already open...!")}}));
    // One text for whatever mode is asked for, the same wording the request screens use in mode
    // "T".
    Screens::add(QStringLiteral("SmpCollect"), [] { return new SmpCollect; }, Screens::Refusal::always(testRequestOpen));
    Screens::add(QStringLiteral("QuaLblPrn"), [] { return new QuaLblPrn; });
    Screens::add(QStringLiteral("UTLblPrn"), [] { return new UTLblPrn; });
    Screens::add(QStringLiteral("ARLblPrn"), [] { return new ARLblPrn; });
}

} // namespace tarex
