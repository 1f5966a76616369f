#pragma once
#include <QString>

namespace tarex {

class PassEntry;

// The leave to change one stored document, given by the calling screen's Modify to the logged-in
// user: at once to ADMIN and SOFTADMIN, to every other level only after he typed his own password in
// PassEntry. Only PassEntry::grant() makes one; a store that rewrites a stored document takes it and
// refuses the rewrite without it (the buttons are not the only guard).
class ModifyGrant {
public:
    ModifyGrant() = default; // no leave

    bool granted() const { return !m_user.isEmpty(); }
    QString user() const { return m_user; }
    QString level() const { return m_level; }
    QString tag() const { return m_tag; }
    // True when this leave lets `user` change a document of the family `tag`.
    bool allows(const QString& user, const QString& tag) const;

private:
    friend class PassEntry;
    ModifyGrant(const QString& user, const QString& level, const QString& tag)
        : m_user(user), m_level(level), m_tag(tag) {}

    QString m_user, m_level, m_tag;
};

} // namespace tarex
