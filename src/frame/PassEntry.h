#pragma once
#include <QDialog>
#include <QPointer>

#include "catalog/ModifyGrant.h"

class QLabel;
class QLineEdit;

namespace tarex {

// The password prompt that guards the modification of a stored document: a user below administrator
// level types his own password again before the calling screen opens the document for change.
//
//     bool PlntPurchaseBillGST::mayModify()            // DocumentForm's Modify asks this first
//     {
//         m_grant = PassEntry::grant(this, kReceiptModifyTag);
//         return m_grant.granted();                    // the store's save takes m_grant
//     }
//
// Tags name the caller's family: "PLNTPUR" receipts and returns, "PLNTSL" batch records, "TR" test
// requests and sample collection, "PLNTOTH" other issues and returns.
class PassEntry : public QDialog {
    Q_OBJECT
public:
    PassEntry(QWidget* caller, const QString& tag);

    // True when the logged-in user may modify: at once for ADMIN and SOFTADMIN, otherwise after he
    // typed his own password in the prompt. His level is read from the registry at that moment, not
    // kept from his login; a user no longer in the registry (or of an unknown level) is told why and
    // gets nothing. Escape closes the prompt, returns false and puts the
    // focus on the caller's CmdModify button.
    static bool confirm(QWidget* caller, const QString& tag);
    // The same, handing out the leave the caller passes on to its store's save.
    static ModifyGrant grant(QWidget* caller, const QString& tag);
    // The levels that are asked (every level but ADMIN and SOFTADMIN).
    static bool asks(const QString& level);

    QString tag() const { return m_tag; }
    // Enter in the box: closes the prompt accepted when the password is the logged-in user's; a
    // wrong one says "Wrong password" and empties the box; a user without a stored row gets nothing.
    // Each try counts with the login's on the registry's count (checkUserPassword): after too many
    // wrong ones the prompt says the wait, and a try within it is refused unchecked.
    void checkPassword();

    QLabel* LblHead;
    QLineEdit* TxtPass;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_tag;
};

} // namespace tarex
