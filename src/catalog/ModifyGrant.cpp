/*
 * Matches the user in any case and the tag exactly; an empty leave matches nobody.
 */
#include "catalog/ModifyGrant.h"

namespace tarex {

bool ModifyGrant::allows(const QString& user, const QString& tag) const
{
    return granted() && m_user.compare(user, Qt::CaseInsensitive) == 0 && m_tag == tag;
}

} // namespace tarex
