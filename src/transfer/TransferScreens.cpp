/*
 * Hands the screen registry a factory for each transfer window and one for the day-end part that
 * the update wizard embeds.
 */
#include "transfer/TransferScreens.h"
#include "frame/Screens.h"
#include "transfer/DayEndFrame.h"
#include "transfer/ExpImp.h"
#include "transfer/ExtSchemeUpload.h"
#include "transfer/UpdateSoftware.h"

namespace tarex {

void registerTransferScreens()
{
    Screens::add(QStringLiteral("UpdateSoftware"), [] { return new UpdateSoftware; });
    Screens::add(QStringLiteral("ExpImp"), [] { return new ExpImp; });
    Screens::add(QStringLiteral("UploadMsg"), [] { return new UploadMsg; }); // no menu item opens it
    Screens::addPart(QStringLiteral("UpdateSoftware"), QStringLiteral("FraDayEnd"), [](QWidget* form) -> QWidget* {
        // A form that is no TransferWindow gets null, which the update wizard's constructor takes
        // as having no such part.
        auto* window = qobject_cast<TransferWindow*>(form);
        return window ? new DayEndFrame(window) : nullptr;
    });
}

} // namespace tarex
