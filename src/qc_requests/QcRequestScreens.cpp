#include "qc_requests/QcRequestScreens.h"
#include "frame/Screens.h"
#include "qc_requests/LabelForms.h"
#include "qc_requests/TestRequest.h"
#include "qc_requests/TestRequest2018.h"

namespace tarex {

void registerQcRequestScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
    Screens::add(QStringLiteral("TestRequest2018"), [] { return new TestRequest2018; });
    Screens::add(QStringLiteral("TestRequest"), [] { return new TestRequest; });
    Screens::add(QStringLiteral("QuaLblPrn"), [] { return new QuaLblPrn; });
    Screens::add(QStringLiteral("UTLblPrn"), [] { return new UTLblPrn; });
}

} // namespace tarex
