#pragma once
#include "platform/Db.h"

#include <QString>

namespace tarex {

// The life cycle every master screen shares: who may create and save, who must press Modify first,
// and the audit stamps. The save routines check the level themselves as well as the buttons.
namespace MasterRules {

// "SOFTADMIN" and "ADMIN" may create and save masters; other levels only look.
bool mayEdit(const QString& level);
// An "ADMIN" presses Modify before a loaded record can be saved; a "SOFTADMIN" saves at once.
bool mustModifyFirst(const QString& level);

// Button states of a master screen.
struct Buttons {
    bool newEnabled = false, saveEnabled = false, modifyEnabled = false;
};
Buttons afterClear(const QString& level);
Buttons afterLoad(const QString& level);
Buttons afterModify(const QString& level);

// Throws DbError with a clear message when the level may not write this record: a level below
// ADMIN, or an ADMIN saving a loaded record without pressing Modify.
void checkMaySave(const QString& level, bool loadedRecord, bool modifyPressed);

// Throws DbError naming the field when its text holds a character the master set cannot carry to
// the sites (a control character such as a vertical tab: RowsetXml::unwritableCharacter). Masters
// reach the sites in that set, so such a text is refused when it is saved, not when it is sent.
void checkCarried(const QString& field, const QString& text);

// Audit columns: the user and the server's time as "dd/mm/yyyy hh:mm".
struct Stamp {
    QString user, at;
};
Stamp stampNow(Db& db, const QString& user);
// Stamps a document about to be saved with the server's clock: a new one (`isNew`) with its entry
// stamp (addedBy, addedAt), a modified one with its change stamp (modifiedBy, modifiedAt).
template <class Document>
void stampSave(Db& db, const QString& user, Document& d, bool isNew)
{
    const Stamp s = stampNow(db, user);
    (isNew ? d.addedBy : d.modifiedBy) = s.user;
    (isNew ? d.addedAt : d.modifiedAt) = s.at;
}
// "Add By : <user> on Dt. : <stamp>" and "Last Modify By : <user> on Dt. : <stamp>".
QString addedLine(const QString& by, const QString& at);
QString modifiedLine(const QString& by, const QString& at);

} // namespace MasterRules

} // namespace tarex
