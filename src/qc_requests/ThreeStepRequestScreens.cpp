/*
 * Registers under "TestRequest" a factory that returns a new form whenever it is called.
 */
#include "qc_requests/ThreeStepRequestScreens.h"
#include "frame/Screens.h"
#include "qc_requests/TestRequest.h"

namespace tarex {

void registerThreeStepRequestScreens()
{
    Screens::add(QStringLiteral("TestRequest"), [] { return new TestRequest; });
}

} // namespace tarex
