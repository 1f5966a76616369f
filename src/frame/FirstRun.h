#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarex {

// What the first run of a workstation asks: the firm, where its catalogs live, and the first
// administrator.
struct FirstRunInput {
    QString firmName;
    QString siteCode;  // three letters or digits
    QString siteType;  // PLNT, HOFF, DDIS, DDIG, DDIC
    QString divCd;     // two letters, AL for every division
    QString stateCd;   // two characters
    QString server;    // empty: this workstation (SQLite); else a PostgreSQL host[:port]
    QString adminId;
    QString password;
    QString confirm;
};

// The first problem of the input as the user is told it, with the name of the box to fix; empty
// when the input is complete.
struct FirstRunProblem {
    QString message;
    QString field;
};
FirstRunProblem checkFirstRun(const FirstRunInput& in);

// The catalog of a firm and year: "TRXPLNT" at a plant, "TRXDIST" elsewhere, the site code and the
// year code.
QString catalogNameFor(const QString& siteType, const QString& siteCode, const QString& yearCode);

struct FirstRunResult {
    int srNo = 0;
    QString years;
    QString catalog;
    QString server;              // as a user knows it: "this workstation" or "host:port"
    bool catalogCreated = false; // false when the server already held it (another workstation's): joined
    QDate madeOn;                // the day the joined catalog was made (invalid when it does not say)
    QString firmName;            // as registered: the joined catalog's own firm where it records one
    QString typedFirmName;       // as typed (trimmed)
    QString stateCd;             // as registered: the joined catalog's own state where it records one
    QString typedStateCd;        // as typed (trimmed, in capitals)
    bool declined = false;       // asked before making or joining a catalog, the user said No
    QString recheck;             // declined: the box to check, "TxtSiteCode", "TxtFirmName" or "TxtStateCd"
    QStringList otherYears;      // further years of the firm found on its server and registered
};
// Asked before a catalog is made beside catalogs that may be the site's, or joined when it records
// another firm or state than the one typed; true goes on.
using FirstRunQuestion = std::function<bool(const QString& question)>;
// Registers the default firm, its current financial year and that year's catalog (created from the
// new-catalog script unless the server already holds it: then this workstation joins it), and the
// first administrator (SOFTADMIN, every menu caption), and then every further year of the firm's site
// on its server. Before a catalog is made on a server that holds catalogs of the same site code or of
// a firm named alike under another site name (otherSiteCatalogs), `ask` is asked, naming them; a
// catalog joined whose owner row names another firm (sameFirmName) or another state is asked about,
// naming the catalog's, and the firm is registered under the catalog's name and state. On No nothing
// is made or written (`declined`). The
// registry rows are written in one transaction; a catalog created here is dropped again when they
// fail. Throws DbError with the reason.
FirstRunResult registerFirstFirm(Db& registry, const FirstRunInput& in, const FirstRunQuestion& ask = {});
// What the first run tells once it has registered: whether it joined or created the catalog, where.
QString firstRunOutcome(const FirstRunResult& r);
// A first run's failure as told: a failed connection to a server also says where its password is read from.
QString firstRunFailure(const FirstRunInput& in, const QString& failure);

// Whether the registry can take a firm at all (a read-only registry cannot).
bool registryCanHoldFirm(Db& registry);

// The first-run window: shown by start-up when no firm is registered; on success it goes on to the
// login window, on Cancel the program ends.
class FirstRun : public QDialog {
    Q_OBJECT
public:
    explicit FirstRun(QWidget* parent = nullptr);
    static FirstRun* showFirstRun();
    static FirstRun* current();

    FirstRunInput input() const;
    // The click of "&Register".
    void registerFirm();

    QLineEdit* TxtFirmName;
    QLineEdit* TxtSiteCode;
    QComboBox* CmbSiteType;
    QLineEdit* TxtDivCd;
    QLineEdit* TxtStateCd;
    QLineEdit* TxtServer;
    QLineEdit* TxtUserId;
    QLineEdit* TxtPassword;
    QLineEdit* TxtRePass;
    QPushButton* CmdOk;
    QPushButton* CmdCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tarex
