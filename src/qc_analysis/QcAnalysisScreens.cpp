/*
 * Adds four screens to the frame's list under the names they are opened by, each with a lambda
 * that makes a fresh widget when called, so registering builds no screen.
 */
#include "qc_analysis/QcAnalysisScreens.h"
#include "frame/Screens.h"
#include "qc_analysis/AnalyticalTestMst.h"
#include "qc_analysis/AnalyticalTestReport.h"
#include "qc_analysis/ArWorkLists.h"
#include "qc_analysis/PlntRetest.h"
#include "qc_analysis/TestMst.h"

namespace tarex {

void registerQcAnalysisScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
    Screens::add(QStringLiteral("TestMst"), [] { return new TestMst; }, {}, Screens::Opening::MaximisedChild);
    Screens::add(QStringLiteral("AnalyticalTestMst"), [] { return new AnalyticalTestMst; });
    Screens::add(QStringLiteral("AnalyticalTestReport"), [] { return new AnalyticalTestReport; },
                 Screens::Refusal::always(ArWorkLists::kAlreadyOpenMessage));
    Screens::add(QStringLiteral("PlntRetest"), [] { return new PlntRetest; });
}

} // namespace tarex
