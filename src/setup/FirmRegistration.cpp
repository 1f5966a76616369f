/*
 * Reads the default firm's row of REGFIRM into a FirmRecord and writes an edited record back. One
 * column table, built once, gives names, kinds, text limits and captions; the SELECT of
 * loadDefault and the UPDATE of save both come from it. save makes its checks before it opens the
 * transaction, so a refusal reaches the caller as a DbError with the row untouched. The row is
 * found again by the serial number that was loaded with it. The reading of the stored printer
 * number and the standard invoice texts stand apart and touch no database.
 */
#include "setup/FirmRegistration.h"
#include "catalog/FirmRegistry.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"

namespace tarex {

using namespace FirmLimits;

namespace {
using K = ColumnKind;

// The length is the limit from FirmLimits for a text the editor saves. CAA and StateCD pass 0:
// they are read with the row but save sets neither.
TableColumn text(const char* name, int length, const char* caption)
{
    return {QString::fromLatin1(name), K::Text, length, QString::fromUtf8(caption)};
}
TableColumn date(const char* name, const char* caption) { return {QString::fromLatin1(name), K::Date, 0, QString::fromUtf8(caption)}; }
TableColumn figure(const char* name, const char* caption) { return {QString::fromLatin1(name), K::Amount, 0, QString::fromUtf8(caption)}; }
TableColumn whole(const char* name) { return {QString::fromLatin1(name), K::Whole, 0, {}}; }

// The columns the editor writes, in the order of its statement; the captions are the boxes' labels.
const QList<TableColumn>& savedColumns()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. recordFrom and save name these columns one by one, so a new column needs a line in
    // both as well as an entry here.
    static const QList<TableColumn> cols = {
        text("FirmName", kName, "Name"), text("SVR", kServer, "Server"), text("AdCap", kName, "The second name line"),
        text("Add1", kAddress, "Address 1"), text("Add2", kAddress, "Address 2"), text("Add3", kAddress, "Address 3"),
        text("InvLbl", kInvLbl, "Invoice Label"), text("City", kCity, "City"), text("Pin", kPin, "Pincode"),
        text("Dist", kDist, "District"), text("Ph1", kPhone, "Phone (1)"), text("Ph2", kPhone, "Phone (2)"),
        text("Mob", kMail, "Email"), text("State", kState, "State"), text("EccNo", kEccNo, "Ecc No"),
        text("Fax", kPhone, "Fax"), text("VATNo", kTaxNo, "TIN No."), date("VATDt", "TIN date"),
        text("CSTNo", kTaxNo, "CST No."), date("CSTDt", "CST date"), text("GSTNo", kTaxNo, "GST No."),
        date("GSTDt", "GST date"), text("DLNo1", kTaxNo, "Drug LIC No. 1"), date("DLNo1Dt", "Drug licence 1 date"),
        text("DLNo2", kTaxNo, "Drug LIC No. 2"), date("DLNo2Dt", "Drug licence 2 date"),
        text("DLNo3", kTaxNo, "Drug LIC No. 3"), date("DLNo3Dt", "Drug licence 3 date"),
        figure("ReplAdjP", "Replacement Adjustment %"), text("L1", kLine, "Line 1"), text("L2", kLine, "Line 2"),
        text("L3", kLine, "Line 3"), text("L4", kLine, "Line 4"), text("L5", kLine, "Line 5"),
        text("L6", kLine, "Line 6"), text("L7", kLine, "Line 7"), text("L8", kLine, "Line 8"),
        text("Prefix", kPrefix, "Prefix"), whole("PrnSet"), whole("AdVatC"), whole("SurchgC"), whole("LBTF"),
        figure("LBTFP", "LBT %"), whole("OutStandChk"),
    };
    return cols;
}

const ColumnTable& regFirm()
{
    static const ColumnTable t = [] {
        // These three stand apart from the saved columns because the row is read with them, while
        // save leaves them alone and uses SrNo just to find the row.
        QList<TableColumn> cols = {whole("SrNo"), text("CAA", 0, "Code"), text("StateCD", 0, "State CD")};
        cols += savedColumns();
        return ColumnTable(QStringLiteral("REGFIRM"), cols);
    }();
    return t;
}

// Each column that save writes has to be read here. A field left out would keep the default of
// FirmRecord, and the next save could put that default over the stored value.
FirmRecord recordFrom(const RowReader& r)
{
    FirmRecord f;
    f.srNo = r.whole("srno");
    f.siteCode = r.rawText("caa");
    f.stateCd = r.rawText("statecd");
    f.firmName = r.rawText("firmname");
    f.server = r.rawText("svr");
    f.adCap = r.rawText("adcap");
    f.add1 = r.rawText("add1");
    f.add2 = r.rawText("add2");
    f.add3 = r.rawText("add3");
    f.invLbl = r.rawText("invlbl");
    f.city = r.rawText("city");
    f.pin = r.rawText("pin");
    f.dist = r.rawText("dist");
    f.ph1 = r.rawText("ph1");
    f.ph2 = r.rawText("ph2");
    f.mob = r.rawText("mob");
    f.state = r.rawText("state");
    f.eccNo = r.rawText("eccno");
    f.fax = r.rawText("fax");
    f.vatNo = r.rawText("vatno");
    f.vatDt = r.date("vatdt");
    f.cstNo = r.rawText("cstno");
    f.cstDt = r.date("cstdt");
    f.gstNo = r.rawText("gstno");
    f.gstDt = r.date("gstdt");
    static const char* const dlNo[] = {"dlno1", "dlno2", "dlno3"};
    static const char* const dlDt[] = {"dlno1dt", "dlno2dt", "dlno3dt"};
    // Index 0 holds licence 1: dlNo[0] comes from dlno1 and dlDt[0] from dlno1dt. save builds the
    // same pairing from i + 1.
    for (int i = 0; i < 3; ++i) {
        f.dlNo[i] = r.rawText(dlNo[i]);
        f.dlDt[i] = r.date(dlDt[i]);
    }
    f.replAdjP = r.amount("repladjp");
    static const char* const lines[] = {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"};
    for (int i = 0; i < 8; ++i)
        f.lines[i] = r.rawText(lines[i]);
    f.prefix = r.rawText("prefix");
    // The raw value is passed on, because printerKindOf must tell an empty column (laser) from a
    // stored 0 (dot matrix).
    f.printer = printerKindOf(r.value("prnset"));
    f.adVat = r.flag("advatc");
    f.surchg = r.flag("surchgc");
    f.lbtf = r.flag("lbtf");
    f.lbtfp = r.amount("lbtfp");
    f.outStandChk = r.flag("outstandchk");
    return f;
}
} // namespace

PrinterKind printerKindOf(const QVariant& stored)
{
    // Missing, null and blank values are settled before the number is taken, so the conversion has
    // no say in them. A stored 1 gives laser, a stored 0 or 2 gives dot matrix. As save writes the
    // enum's number, a row that held 2 holds 0 after a save with the kind unchanged, and an empty
    // one holds 1.
    if (!stored.isValid() || stored.isNull() || stored.toString().trimmed().isEmpty())
        return PrinterKind::LaserInkjet; // start-up reads a missing value as laser too
    return numberValue(stored) == 1 ? PrinterKind::LaserInkjet : PrinterKind::DotMatrix;
}

std::optional<FirmRecord> FirmRegistration::loadDefault()
{
    // The sort settles which firm counts when several are marked: of the serial numbers 3 and 5,
    // the firm 3 is taken.
    const auto rows = m_db.rows(regFirm().selectSql(kDefaultFirmWhere) + QStringLiteral(" ORDER BY SrNo"));
    if (rows.isEmpty())
        return std::nullopt;
    return recordFrom(RowReader(rows.first()));
}

void FirmRegistration::save(const FirmRecord& f)
{
    // firmNameRefusal and nonFiniteMessage both answer with an empty string when there is nothing
    // to object to; any other text becomes the error the caller shows.
    if (const QString refusal = firmNameRefusal(f.firmName); !refusal.isEmpty())
        throw DbError(refusal);
    if (const QString bad = nonFiniteMessage({{"Replacement Adjustment %", f.replAdjP}, {"LBT %", f.lbtfp}}); !bad.isEmpty())
        throw DbError(bad);
    RowValues v(regFirm());
    v.set("FirmName", f.firmName)
        .set("SVR", f.server)
        .set("AdCap", f.adCap)
        .set("Add1", f.add1)
        .set("Add2", f.add2)
        .set("Add3", f.add3)
        .set("InvLbl", f.invLbl)
        .set("City", f.city)
        .set("Pin", f.pin)
        .set("Dist", f.dist)
        .set("Ph1", f.ph1)
        .set("Ph2", f.ph2)
        .set("Mob", f.mob)
        .set("State", f.state)
        .set("EccNo", f.eccNo)
        .set("Fax", f.fax)
        .set("VATNo", f.vatNo)
        .set("VATDt", f.vatDt)
        .set("CSTNo", f.cstNo)
        .set("CSTDt", f.cstDt)
        .set("GSTNo", f.gstNo)
        .set("GSTDt", f.gstDt);
    // The columns count from 1 and the arrays from 0: i = 0 fills DLNo1 and DLNo1Dt.
    for (int i = 0; i < 3; ++i)
        v.set(QStringLiteral("DLNo%1").arg(i + 1), f.dlNo[i]).set(QStringLiteral("DLNo%1Dt").arg(i + 1), QVariant(f.dlDt[i]));
    v.set("ReplAdjP", f.replAdjP);
    for (int i = 0; i < 8; ++i)
        v.set(QStringLiteral("L%1").arg(i + 1), f.lines[i]);
    // PrnSet takes the enum's own number, 0 or 1, so the values of PrinterKind are part of the
    // stored data and must not be renumbered.
    v.set("Prefix", f.prefix)
        .set("PrnSet", int(f.printer))
        .set("AdVatC", f.adVat)
        .set("SurchgC", f.surchg)
        .set("LBTF", f.lbtf)
        .set("LBTFP", f.lbtfp)
        .set("OutStandChk", f.outStandChk);

    // The parameters are bound by position. The key goes in last because its placeholder stands in
    // the WHERE clause, behind those of the assigned columns.
    QVariantList params = v.values();
    params << f.srNo;
    Transaction t(m_db);
    // Exactly one row must be hit. A count of 0 means the serial number has gone since the record
    // was loaded; the throw then leaves the function before the commit.
    if (m_db.execCount(v.updateSql(QStringLiteral("SrNo = ?")), params) != 1)
        throw DbError(QStringLiteral("The firm %1 is no longer registered on this workstation.").arg(f.srNo));
    t.commit();
}

QStringList standardInvoiceLines()
{
    return {
        QStringLiteral("We certify that we are the first dealers in the state and tax for the products sold as per this "
                       "bill will be paid by us."),
        QStringLiteral("1.Our responsibility cesses as soon as the goods leave our premises."),
        QStringLiteral("2.Payment wil be made by only Cheque or DD"),
        QStringLiteral("3.Interest will be charges @ 21% p.a if payment is not received on or before due date"),
        QStringLiteral("4.Any error by oversight in the bill will be adjusted."),
        QStringLiteral("5.Subject to - Jurisdiction."),
        QStringLiteral("6. E. & O.E"),
    };
}

} // namespace tarex
