#include "issue/IssueScreens.h"
#include "frame/Screens.h"
#include "issue/OtherNoteForm.h"
#include "issue/PlntSaleBill.h"
#include "issue/PlntStockAdjustment.h"

namespace tarex {

void registerIssueScreens()
{
    // One batch record screen at a time: the chooser refuses a second while it is open.
    Screens::add(QStringLiteral("PlntSaleBill"), [] { return new PlntSaleBill; },
                 Screens::Refusal::always(QStringLiteral("BMR window already open...!")));
    // Opened straight from the menu, in the first division of the division master.
    Screens::add(QStringLiteral("PlntOtherIssue"), [] { return new PlntOtherIssue; });
    Screens::add(QStringLiteral("PlntOtherReturn"), [] { return new PlntOtherReturn; });
    Screens::add(QStringLiteral("PlntStockAdjustment"), [] { return new PlntStockAdjustment; });
}

} // namespace tarex
