/*
 * Gives the frame a factory for each goods receipt, return and register screen, filed under its
 * class name as text and opened as a maximised child window. It then installs the two View actions
 * through static setters, one for receipts and one for returns. The receipt action reads the
 * stored key of the note on the form and prints from that, while the return action passes the
 * whole form on.
 */
#include "receipt/ReceiptScreens.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "receipt/PlntPurchaseBill.h"
#include "receipt/PlntPurchaseBillGST.h"
#include "receipt/PlntPurchaseReturnGST.h"
#include "receipt/PurchaseRegisterForms.h"
#include "receipt/ReturnChallan.h"
#include "receipt/StoreReceiptNote.h"

namespace tarex {

void registerReceiptScreens()
{
    // One line per screen: Screens::add(QStringLiteral("FormName"), [] { return new FormName; });
    Screens::add(QStringLiteral("PlntPurchaseBill"), [] { return new PlntPurchaseBill; }, {},
                 Screens::Opening::MaximisedChild);
    Screens::add(QStringLiteral("PlntPurchaseBillGST"), [] { return new PlntPurchaseBillGST; }, {},
                 Screens::Opening::MaximisedChild);
    Screens::add(QStringLiteral("PlntPurchaseReturnGST"), [] { return new PlntPurchaseReturnGST; }, {},
                 Screens::Opening::MaximisedChild);
    Screens::add(QStringLiteral("GoodsReceiptReg"), [] { return new GoodsReceiptReg; }, {}, Screens::Opening::MaximisedChild);
    Screens::add(QStringLiteral("GoodsReturnReg"), [] { return new GoodsReturnReg; }, {}, Screens::Opening::MaximisedChild);
    Screens::add(QStringLiteral("PlntPurchaseReg"), [] { return new PlntPurchaseReg; }, {}, Screens::Opening::MaximisedChild);
    Screens::add(QStringLiteral("PlntPartyPurchaseReg"), [] { return new PlntPartyPurchaseReg; }, {},
                 Screens::Opening::MaximisedChild);

    // View prints the store receipt note of the note on screen, as stored.
    const auto viewReceipt = [](GoodsReceiptForm& form) {
        const GoodsReceipt note = form.currentNote();
        // Without a stored key there is nothing to print from, so the user is told to find a note
        // first.
        if (!note.loaded) {
            Msg::info(QStringLiteral("Please find a saved note first."), &form);
            return;
        }
        // Division, bill type and number come from the loaded key and not from the header fields,
        // so a header being edited still prints the note that was opened.
        try {
            viewStoreReceiptNote(&form, session().catalogConn(), note.loaded->division, note.loaded->billType,
                                 note.loaded->number);
        } catch (const DbError& e) {
            Msg::error(e.message(), &form);
        }
    };
    GoodsReceiptForm::setViewer(viewReceipt);
    // View shows the challan of the return or transfer note on screen, as stored.
    PlntPurchaseReturnGST::setViewer([](PlntPurchaseReturnGST& form) { viewReturnChallan(form); });
}

} // namespace tarex
