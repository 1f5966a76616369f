#include "transfer/TransferScreens.h"
#include "frame/Screens.h"
#include "transfer/ExpImp.h"
#include "transfer/UpdateSoftware.h"

namespace tarex {

void registerTransferScreens()
{
    Screens::add(QStringLiteral("UpdateSoftware"), [] { return new UpdateSoftware; });
    Screens::add(QStringLiteral("ExpImp"), [] { return new ExpImp; });
}

} // namespace tarex
