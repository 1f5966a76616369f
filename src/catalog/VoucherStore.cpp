/*
 * Gives stores of numbered vouchers their numbering, version claims and save loops. A save first
 * asks numberToSave, which yields 0 for a new voucher or the loaded number, and then hands its
 * steps to saveVoucher, where takeNumber or claimStored comes before the lines are written.
 * Failures travel as DbError. The two line loops add the line's name to a failure but let a clash
 * of numbers pass untouched, because saveNumbered has to recognise it to try again.
 */
#include "catalog/VoucherStore.h"
#include "platform/Columns.h"

namespace tarex {

VoucherStore::VoucherStore(Db& db, const QString& site, int yearCode, const QString& user, const QString& headerTable,
                           int trnType)
    : m_db(db), m_site(site), m_yearCode(yearCode), m_user(user), m_headerTable(headerTable), m_trnType(trnType)
{
}

Series VoucherStore::series(const QString& division, const QString& billType) const
{
    return voucherSeries(billType, division, m_trnType, QStringLiteral("VRNo"), m_headerTable, m_yearCode);
}

int VoucherStore::lastNumber(const QString& division, const QString& billType)
{
    // The qualified name reaches the free function; the bare name would find this two-argument
    // member instead.
    return tarex::lastNumber(m_db, series(division, billType));
}

int VoucherStore::claimVoucher(const QString& where, const QVariantList& key, int number, int version)
{
    return claimVersion(m_db, m_headerTable, where, key, version, QStringLiteral("Document %1").arg(number));
}

int VoucherStore::claimStored(const QString& where, const QVariantList& key, int number, int version)
{
    const int claimed = claimVoucher(where, key, number, version);
    // A negative claim means the header row is gone. Throwing ends the rewrite before any line is
    // given back or written.
    if (claimed < 0)
        throw DbError(QStringLiteral("No Record Exists"));
    return claimed;
}

int VoucherStore::saveVoucher(bool isNew, const std::function<void()>& insert, const std::function<int()>& rewrite)
{
    int version = 0;
    // Either callback may run more than once, so each must start from the same state in memory on
    // every attempt. After a repeated rewrite, version holds the result of the last run; on the
    // insert path it stays 0.
    saveNumbered(m_db, [&] {
        if (isNew)
            insert();
        else
            version = rewrite();
    });
    return version;
}

void VoucherStore::writeLines(int count, const std::function<QString(int)>& name, const std::function<void(int)>& write)
{
    for (int i = 0; i < count; ++i) {
        try {
            write(i);
        } catch (const DbError& e) {
            if (isNumberClash(e))
                throw;
            // The native code goes along with the new text, so a caller can still tell what kind
            // of failure it was. The loop stops at the first failing line.
            throw DbError(QStringLiteral("%1: %2").arg(name(i), e.message()), e.nativeCode());
        }
    }
}

void VoucherStore::giveBackLines(int count, const std::function<QString(int)>& name, const std::function<void(int)>& giveBack)
{
    for (int i = 0; i < count; ++i) {
        try {
            giveBack(i);
        } catch (const DbError& e) {
            // A deadlock or a write conflict on a server goes out as it is: saveNumbered runs the save again.
            if (isNumberClash(e))
                throw;
            throw DbError(QStringLiteral("Stored line %1 cannot give back its quantity: %2").arg(name(i), e.message()));
        }
    }
}

int VoucherStore::takeNumber(const QString& division, const QString& billType)
{
    return nextNumber(m_db, series(division, billType));
}

void VoucherStore::requireModifyGrant(const ModifyGrant& grant, const QString& tag, int number, const QString& noun) const
{
    if (!grant.allows(m_user, tag))
        throw DbError(QStringLiteral("A saved %1 may be changed only after Modify (%1 %2 was not opened for "
                                     "modification by %3).")
                          .arg(noun)
                          .arg(number)
                          .arg(m_user));
}

int VoucherStore::numberToSave(const std::optional<VoucherKey>& loaded, const QString& division,
                               const QString& billType, int number, const ModifyGrant& grant, const QString& tag,
                               const QString& noun) const
{
    QString title = noun;
    // The noun opens the sentence in the messages below, so "note" becomes "Note". An empty noun
    // has no first character to change.
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    if (!loaded) {
        // Without a loaded key, a non-zero number would claim a voucher whose version nobody has
        // read.
        if (number != 0)
            throw DbError(QStringLiteral("%1 %2 must be found and opened with Modify before it is saved again.")
                              .arg(title)
                              .arg(number));
        return 0;
    }
    // The leave is checked before the key, so a user without it hears of that first.
    requireModifyGrant(grant, tag, loaded->number, noun);
    // A given number of 0 means "not stated" and passes: with 12 loaded, 0 and 12 both return 12,
    // while 13 is refused. A loaded year of 0 passes likewise.
    if (division != loaded->division || billType != loaded->billType || (number != 0 && number != loaded->number)
        || (loaded->yearCode != 0 && loaded->yearCode != m_yearCode))
        throw DbError(QStringLiteral("%1 %2 was loaded under division %3, bill type %4; a modification cannot "
                                     "change its division or bill type (nor its number or year). Nothing was saved.")
                          .arg(title)
                          .arg(loaded->number)
                          .arg(loaded->division, loaded->billType));
    return loaded->number;
}

} // namespace tarex
