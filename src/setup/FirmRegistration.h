#pragma once
#include "platform/Db.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tarex {

// The printer kinds of a firm's documents (REGFIRM.PrnSet).
enum class PrinterKind { DotMatrix = 0, LaserInkjet = 1 };

// The default firm's registration as its editor shows and saves it: letterhead, tax and licence
// numbers, the lines printed at the foot of documents, the catalog server and a few switches.
// Texts are kept as stored; an empty date is a null QDate.
struct FirmRecord {
    int srNo = 0;
    // Shown, never written by the editor.
    QString siteCode, stateCd;

    QString firmName, adCap, add1, add2, add3, city, pin, dist, state;
    QString ph1, ph2, fax, mob, eccNo;
    QString vatNo, cstNo, gstNo;
    QDate vatDt, cstDt, gstDt;
    std::array<QString, 3> dlNo;
    std::array<QDate, 3> dlDt;
    double replAdjP = 0;
    QString invLbl, prefix, server;
    std::array<QString, 8> lines; // L1 .. L8
    PrinterKind printer = PrinterKind::LaserInkjet;
    bool adVat = false, surchg = false, lbtf = false, outStandChk = false;
    double lbtfp = 0;
};

// The registry's firm rows (REGFIRM), as the registration editors read and write them. No widget:
// both editors (before login and in the setup window) go through it.
class FirmRegistration {
public:
    explicit FirmRegistration(Db& registry) : m_db(registry) {}

    // The default firm: the first row, by serial number, whose FAct ends in "Y"; none when no firm is
    // marked. Throws DbError.
    std::optional<FirmRecord> loadDefault();
    // Writes the editable columns of the record's row in one statement, in one transaction; SrNo,
    // FAct, CAA, StateCD, PartyType, divcd, the server password and the start-up columns stay as
    // they are. Throws DbError, writing nothing, for a text longer than its box, a figure that is no
    // finite number, or a row that is no longer there.
    void save(const FirmRecord& r);

private:
    Db& m_db;
};

// The longest entry of each text the editor accepts.
namespace FirmLimits {
constexpr int kName = 50, kAddress = 50, kCity = 25, kPin = 10, kDist = 25, kState = 25, kPhone = 15, kMail = 50;
constexpr int kEccNo = 50, kTaxNo = 25, kInvLbl = 25, kPrefix = 10, kServer = 20, kLine = 120;
} // namespace FirmLimits

// The standard invoice lines 1 to 7 (terms and declarations); line 8 has none.
QStringList standardInvoiceLines();

// The printer kind a stored PrnSet stands for, as the editor's list shows it: 0 dot matrix, 1 (or
// nothing stored) laser, any other value dot matrix, the list's first entry.
PrinterKind printerKindOf(const QVariant& stored);

} // namespace tarex
