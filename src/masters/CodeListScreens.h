#pragma once
#include "masters/CodeListForm.h"

namespace tarex {

// Company divisions (MstDiv), typed two-letter codes.
class Division : public CodeListForm {
    Q_OBJECT
public:
    explicit Division(QWidget* parent = nullptr);
};

// Regions (mode "R", MstReg, typed codes) and transporters (mode "T", MstTrans, numbered codes; a
// code typed in the code box finds a transporter). The menu sets the mode through the heading's
// "tag" property (and its caption and the window's title); setMode() does the same.
class Region : public CodeListForm {
    Q_OBJECT
public:
    explicit Region(QWidget* parent = nullptr);
    void setMode(const QString& mode); // "R" or "T"
    QString mode() const { return m_mode; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_mode;
};

// Manufacturers (MstOrgMfg), numbered codes shown in LblSrNo.
class MfgMaster : public CodeListForm {
    Q_OBJECT
public:
    explicit MfgMaster(QWidget* parent = nullptr);
};

// Third parties (mstthirdparty), numbered codes shown in LblSrNo.
class ThirdPartyMaster : public CodeListForm {
    Q_OBJECT
public:
    explicit ThirdPartyMaster(QWidget* parent = nullptr);
};

} // namespace tarex
