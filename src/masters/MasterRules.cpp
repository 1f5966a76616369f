/*
 * Turns a user level, compared as exact upper-case text, into button states and into the refusal a
 * save routine gets. mayEdit is the base: the button functions all start from afterClear, and
 * checkMaySave asks it before looking at the Modify rule. Nothing is remembered here, so the
 * caller must know whether a record was loaded and Modify pressed.
 */
#include "masters/MasterRules.h"
#include "catalog/Session.h"
#include "platform/DbError.h"
#include "platform/RowsetXml.h"

namespace tarex::MasterRules {

bool mayEdit(const QString& level)
{
    return level == QStringLiteral("SOFTADMIN") || level == QStringLiteral("ADMIN");
}

bool mustModifyFirst(const QString& level) { return level == QStringLiteral("ADMIN"); }

void checkCarried(const QString& field, const QString& text)
{
    if (const QString bad = RowsetXml::unwritableCharacter(text); !bad.isEmpty())
        throw DbError(QStringLiteral("%1 holds a character the master transfer to the sites cannot carry (%2); remove it. "
                                     "Nothing was saved.")
                          .arg(field, bad));
}

Buttons afterClear(const QString& level)
{
    Buttons b;
    if (mayEdit(level)) {
        b.newEnabled = true;
        b.saveEnabled = true;
    }
    return b;
}

Buttons afterLoad(const QString& level)
{
    // Starting from the cleared state, an ADMIN ends with New and Modify on and Save off, a
    // SOFTADMIN with New and Save on, and other levels with no button on.
    Buttons b = afterClear(level);
    if (mustModifyFirst(level)) {
        b.modifyEnabled = true;
        b.saveEnabled = false;
    }
    return b;
}

Buttons afterModify(const QString& level)
{
    Buttons b = afterClear(level);
    b.modifyEnabled = false;
    return b;
}

void checkMaySave(const QString& level, bool loadedRecord, bool modifyPressed)
{
    if (!mayEdit(level))
        throw DbError(QStringLiteral("Your user level (%1) may not change masters.").arg(level));
    // A new record needs no Modify, so an ADMIN may save it with modifyPressed false.
    if (loadedRecord && mustModifyFirst(level) && !modifyPressed)
        throw DbError(QStringLiteral("Press Modify before saving a loaded record."));
}

Stamp stampNow(Db& db, const QString& user) { return {user, formatStamp(db.serverNow())}; }

QString addedLine(const QString& by, const QString& at)
{
    return QStringLiteral("Add By : ") + by + QStringLiteral(" on Dt. : ") + at;
}

QString modifiedLine(const QString& by, const QString& at)
{
    return QStringLiteral("Last Modify By : ") + by + QStringLiteral(" on Dt. : ") + at;
}

} // namespace tarex::MasterRules
