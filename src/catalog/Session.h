#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarex {

class AsideReader;
struct ClosedYearCheck;

// The registered firm as start-up reads it from REGFIRM (null texts read as empty).
struct Firm {
    int srNo = 0;
    QString fact, siteCode, firmName, server, password, siteType, divCd, stateCd;
    QString add1, add2, city, pin, cstNo, dlNo1, dlNo2, dlNo3; // add1, add2: FirmAdd1, FirmAdd2
    QStringList lines; // L1 .. L8
    QString autoBackUp = QStringLiteral("1");
    QString exeVer = QStringLiteral("0");
    bool autoBackUpOn() const { return autoBackUp.isEmpty() || autoBackUp == QStringLiteral("1"); }
};

// The shared login state: filled at start-up and login, read by every screen.
struct Session {
    const QString appTitle = QStringLiteral("Tarex Chemicals E.R.P.");

    Firm firm;
    // Year chosen at login.
    int fsrNo = 0;
    QString curYear;   // "2014-2015"
    QString yearCode;  // "1415"
    int serverYear = 0;
    QString catalog;
    QString lastQueryUpdate;
    QStringList registeredIps;
    QDate prevSoftDate, currSoftDate;
    QString userName;
    QString loginLevel;     // the level his login read, shown in the status bar: what he may do is read when he acts (sessionLevelNow)
    QStringList userRights; // granted menu captions, "&" included
    bool allRights = false; // the service account: every menu item, no rights filter
    QString serverNowText;  // "dd/MM/yyyy hh:mm:ss"

    // Connections: the registry, the server (for its clock; none for an embedded firm), the catalog.
    std::unique_ptr<Db> registryDb;
    std::unique_ptr<Db> serverDb;
    std::unique_ptr<Db> catalogDb;
    // A reader of another year's catalog of the firm (a thread with its connection), for the login's
    // check of the year the logged-in one was closed from (startClosedYearCheck): its connection opens
    // at the program's first check, beside the rest of that login, and is kept for the later checks
    // (on a server, opening a connection costs many times the check), until the program ends or a
    // login to that year itself (dropOtherYear).
    std::shared_ptr<AsideReader> otherYearDb;
    QString otherYearKey; // the server and catalog otherYearDb reads
    std::shared_ptr<ClosedYearCheck> closedYearCheck; // the check the last login started, until its notice is taken

    // The kept reader of that catalog of the firm's server, taken for one work; null while an earlier
    // work holds it.
    std::shared_ptr<AsideReader> otherYearReader(const QString& catalog);
    // The kept reader closed when it reads that catalog (after the work it runs, if any).
    void dropOtherYear(const QString& catalog);

    ServerSpec serverSpec() const { return ServerSpec::parse(firm.server); }
    Db& registry();
    Db& catalogConn();
    // The server's clock: the server connection, else the catalog, else this workstation.
    QDateTime serverNow();
    // ReadServerDate: refreshes serverNowText and returns the time read.
    QDateTime readServerDate();

    void resetLogin(); // forgets the year, user and catalog (restart)
};

Session& session();

// Dates as the system shows them.
QString formatDate(const QDate& d);          // dd/MM/yyyy
QString formatStamp(const QDateTime& t);     // dd/MM/yyyy hh:mm (audit columns)
QString formatClock(const QDateTime& t);     // dd/MM/yyyy hh:mm:ss

} // namespace tarex
