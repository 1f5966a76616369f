#include "receipt/ReturnChallan.h"
#include "catalog/AmountInWords.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/SitePrintTexts.h"
#include "platform/DbError.h"
#include "platform/Numbers.h"
#include "receipt/PlntPurchaseReturnGST.h"
#include "receipt/ReturnStore.h"

#include <QPointer>
#include <QPrintPreviewDialog>
#include <QVariantMap>

namespace tarex {

namespace {

// ---- records

QString text(const QVariantMap& r, const char* column) { return variantText(r.value(QString::fromLatin1(column))).trimmed(); }

double figure(const QVariantMap& r, const char* column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

QString amount(double v) { return fixed(roundAmount(v), 2); }
QString amount(const QVariantMap& r, const char* column) { return amount(figure(r, column)); }

// The unit names the challan prints by default at the four plants; the site's entry of the printed
// texts may name its unit otherwise.
QString defaultUnitName(const QString& siteCode)
{
    if (siteCode == QLatin1String("001"))
        return QStringLiteral("UNIT-I");
    if (siteCode == QLatin1String("002"))
        return QStringLiteral("UNIT-II");
    if (siteCode == QLatin1String("003"))
        return QStringLiteral("UNIT-III");
    return {};
}

bool isPlant(const QString& siteCode)
{
    return siteCode == QLatin1String("001") || siteCode == QLatin1String("002") || siteCode == QLatin1String("003") ||
           siteCode == QLatin1String("004");
}

// ---- layout (twips from the paper's left edge and from the top of each band)

constexpr double kLeft = 504, kRight = 11448;
constexpr double kTop = 216;            // the empty band above the frame on every page
constexpr double kHeadingHeight = 4335 - kTop;
constexpr double kDetailHeight = 570;
constexpr double kFooterHeight = 5055;
constexpr double kPoints = 8;
constexpr double kPartyPoints = 7; // the party's rows stand 144 twips apart

void field(ReportCanvas& c, double left, double top, double width, const QString& value, bool bold = false,
           Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, double points = kPoints)
{
    c.fitText(twipsBox(left, top, width, 216), value, points, bold, align);
}

// The heading band, drawn kTop below the page's top (its positions are those of the whole band).
void drawHeading(ReportCanvas& c, const ReturnChallan& d)
{
    const auto at = [](double top) { return top - kTop; };
    const auto put = [&](double left, double top, double width, const QString& value, bool bold = false,
                         Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        field(c, left, at(top), width, value, bold, align, top >= 1656 && top < 3744 ? kPartyPoints : kPoints);
    };

    c.setFont(reportFont(12, true));
    c.text(twipsBox(576, at(216), 10800, 288), QStringLiteral("C H A L L A N"), Qt::AlignHCenter | Qt::AlignVCenter);
    c.imageFile(twipsBox(648, at(288), 1080, 1080), firmLogoFile()); // ImgComp: none when the file is missing
    c.fitText(twipsBox(1872, at(576), 9432, 432), d.firmName, 14, true, Qt::AlignHCenter | Qt::AlignVCenter);
    if (d.siteHeading) {
        put(648, 1368, 1080, d.unitName, true, Qt::AlignHCenter | Qt::AlignVCenter);
        put(1872, 1152, 9432, d.plantAddress, false, Qt::AlignHCenter | Qt::AlignVCenter);
        put(1872, 1368, 9432, d.headOfficeAddress, false, Qt::AlignHCenter | Qt::AlignVCenter);
    }

    // The party.
    const auto party = [&](double top, const QString& caption, const QString& value) {
        put(576, top, 1152, caption);
        put(1656, top, 144, caption.isEmpty() ? QString() : QStringLiteral(":"));
        put(1800, top, 4104, value);
    };
    put(576, 1656, 1152, QStringLiteral("To,"), true);
    party(1944, QStringLiteral("Name"), d.name);
    party(2160, QStringLiteral("Address"), d.add1);
    party(2304, {}, d.add2);
    party(2448, {}, d.add3);
    party(2592, {}, d.city);
    party(2736, QStringLiteral("Phone"), d.phone);
    party(2952, QStringLiteral("State"), QString());
    put(4320, 2952, 1080, QStringLiteral("State Code :"));
    party(3096, QStringLiteral("GSTIN No."), d.gstin);
    party(3312, QStringLiteral("D.L. No."), d.dl1);
    put(1800, 3456, 2232, d.dl2);
    put(4104, 3456, 1800, d.dl3);

    // The document.
    const auto doc = [&](double top, const QString& caption, const QString& value) {
        put(5976, top, 1080, caption);
        put(7056, top, 144, QStringLiteral(":"));
        put(7200, top, 4176, value, caption.startsWith(QLatin1String("Challan")));
    };
    doc(1656, QStringLiteral("GSTIN No."), d.firmGstin);
    doc(1872, QStringLiteral("Challan No."), d.vouNo);
    doc(2088, QStringLiteral("Challan Date"), d.vouDt);
    doc(2304, QStringLiteral("D.L. No."), d.firmDl1);
    put(7200, 2520, 4176, d.firmDl2);
    put(7200, 2736, 4176, d.firmDl3);

    // Column captions.
    const auto caption = [&](double left, double top, double width, double height, const QString& value) {
        c.fitText(twipsBox(left, at(top), width, height), value, kPoints, true, Qt::AlignLeft | Qt::AlignVCenter);
    };
    caption(576, 3744, 432, 576, QStringLiteral("S.No"));
    caption(1008, 3744, 3024, 576, QStringLiteral("Description of Goods"));
    caption(4104, 3744, 864, 576, QStringLiteral("HSN Code (GST)"));
    caption(5040, 3744, 720, 576, QStringLiteral("UOM"));
    caption(5832, 3744, 1872, 288, QStringLiteral("Batch No."));
    caption(5832, 4032, 1872, 288, QStringLiteral("Mfg. By"));
    caption(7776, 3744, 576, 576, QStringLiteral("Mfg  Exp"));
    caption(8424, 3744, 792, 576, QStringLiteral("Qty"));
    caption(9288, 3744, 792, 576, QStringLiteral("Rate"));
    caption(10152, 3744, 1224, 576, QStringLiteral("Amount"));

    c.rect(twipsBox(kLeft, at(216), kRight - kLeft, 4320 - 216));
    for (const double y : {1584.0, 3744.0})
        c.hline(twips(at(y)), twips(kLeft), twips(kRight));
}

void drawLine(ReportCanvas& c, const ChallanLine& l)
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const auto cell = [&](double left, double top, double width, const QString& value, Qt::Alignment align) {
        c.fitText(twipsBox(left, top, width, 288), value, kPoints, false, align);
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    cell(576, 0, 360, l.sr, left);
    cell(1008, 0, 3024, l.prod, left);
    cell(4104, 0, 864, l.hsnCode, left);
    cell(5040, 0, 720, l.pack, left);
    cell(5832, 0, 1872, l.batch, left);
    cell(7776, 0, 576, l.mfgDt, left);
    cell(8424, 0, 792, l.qty, right);
    cell(9288, 0, 792, l.rate, right);
    cell(10152, 0, 1224, l.amt, right);
    cell(5832, 288, 1872, l.mfg, left);
    cell(7776, 288, 576, l.exp, left);
}

void drawFooter(ReportCanvas& c, const ReturnChallan& d, const PageInfo& p)
{
    // Left column.
    const auto left = [&](double top, const QString& value, bool bold = false) { field(c, 576, top, 7416, value, bold); };
    left(1296, d.remark);
    left(1728, QStringLiteral("Challan Value (In Words)"), true);
    left(1944, d.amtRupee);
    left(2376, QStringLiteral("Certified that the Particulars given above are true and correct"));
    c.fitText(twipsBox(576, 2808, 10800, 288), QStringLiteral("TERMS & CONDITIONS"), kPoints, true,
              Qt::AlignHCenter | Qt::AlignVCenter);
    for (int i = 0; i < 7; ++i)
        field(c, 576, 3312 + 216 * i, 7416, d.firmLines.value(i));

    // Right column: the note's totals.
    const auto total = [&](double top, const QString& caption, const QString& value) {
        field(c, 8064, top, 1656, caption, false, Qt::AlignRight | Qt::AlignVCenter);
        field(c, 9864, top, 144, QStringLiteral("R"));
        field(c, 10008, top, 1368, value, top == 2160, Qt::AlignRight | Qt::AlignVCenter);
    };
    total(0, QStringLiteral("Total :"), d.grsAmt);
    total(216, QStringLiteral("Discount :"), QString());
    total(432, QStringLiteral("Freight Charges :"), d.freightAmt);
    total(648, QStringLiteral("Taxable Value :"), d.grsAmt);
    total(864, QStringLiteral("SGST :"), d.sTaxAmt);
    total(1080, QStringLiteral("CGST :"), d.cTaxAmt);
    total(1296, QStringLiteral("IGST :"), d.iTaxAmt);
    total(1728, QStringLiteral("Other +/- :"), d.othPmAmt);
    total(1944, QStringLiteral("Round Off :"), d.rOff);
    total(2160, QStringLiteral("Net Total :"), d.netAmt);
    c.rect(twipsBox(8064, 2160, kRight - 8064, 216));

    // Signatures.
    field(c, 8136, 3096 + 72, 3240, d.firmName, true, Qt::AlignHCenter | Qt::AlignVCenter);
    field(c, 8136, 3744, 3240, QStringLiteral("Signature :"));
    c.fitText(twipsBox(8136, 3960, 3240, 288), QStringLiteral("Authorised Signatory"), kPoints, true,
              Qt::AlignHCenter | Qt::AlignVCenter);
    c.rect(twipsBox(8136, 3960, 3240, 288));
    field(c, 8136, 4248, 3240, QStringLiteral("Name :"));
    field(c, 8136, 4464, 3240, QStringLiteral("Designation :"));

    field(c, 6120, 4824, 1872, QStringLiteral("Page ") + p.nOfM(), false, Qt::AlignHCenter | Qt::AlignVCenter);

    // Rules.
    c.rect(twipsBox(kLeft, 0, kRight - kLeft, 5040));
    c.vline(twips(8064), 0, twips(2808));
    c.vline(twips(8064), twips(3096), twips(5040));
    for (const double y : {216.0, 2376.0, 2592.0, 2808.0, 3096.0})
        c.hline(twips(y), twips(kLeft), twips(kRight));
    for (const double y : {1728.0, 1944.0})
        c.hline(twips(y), twips(kLeft), twips(8064));
    for (const double y : {3960.0, 4248.0})
        c.hline(twips(y), twips(8064), twips(kRight));
}

} // namespace

QString challanNumber(const QString& siteCode, const QString& division, int number)
{
    QString prefix;
    if (siteCode == QLatin1String("001"))
        prefix = QStringLiteral("TRX/R/");
    else if (siteCode == QLatin1String("002"))
        prefix = QStringLiteral("TRX/P/");
    else if (siteCode == QLatin1String("003"))
        prefix = QStringLiteral("TRX/B/");
    else
        return QString::number(number);
    return prefix + division + QLatin1Char('/') + QString::number(number);
}

double challanRoundOff(double net, double gross, double sgst, double cgst, double igst, double other,
                       const QString& freightType, double freight)
{
    double sum = gross + sgst + cgst + igst + other;
    const QString type = freightType.trimmed().left(1).toUpper();
    if (type == QLatin1String("P"))
        sum += freight;
    else if (type == QLatin1String("T"))
        sum -= freight;
    return roundAmount(net - roundAmount(sum));
}

QString challanMonth(const QString& month) { return month.left(3) + month.right(2); }

std::optional<ReturnChallan> fillChallanRecords(Db& db, const QString& division, int yearCode, const QString& billType,
                                                int number)
{
    const Session& s = session();
    const QString site = s.firm.siteCode.trimmed();
    const QList<QVariantMap> rows = db.rows(
        QStringLiteral("SELECT * FROM PlntSBPrnViewGST WHERE TrnType = ? AND DivCD = ? AND AcYr = ? AND VRNo = ? "
                       "AND BillType = ? AND DepCD = ? ORDER BY Sr"),
        {kReturnTrnType, division, yearCode, number, billType.left(2), site});
    if (rows.isEmpty())
        return std::nullopt;

    ReturnChallan c;
    c.siteCode = site;
    c.firmName = s.firm.firmName;
    c.firmGstin = s.firm.cstNo;
    c.firmDl1 = s.firm.dlNo1;
    c.firmDl2 = s.firm.dlNo2;
    c.firmDl3 = s.firm.dlNo3;
    c.firmLines = s.firm.lines;
    if (isPlant(site)) {
        c.siteHeading = true;
        c.unitName = defaultUnitName(site);
        if (const auto texts = sitePrintTexts(site)) {
            if (!texts->unitName.isEmpty())
                c.unitName = texts->unitName;
            c.plantAddress = texts->plantAddress;
            c.headOfficeAddress = texts->headOfficeAddress;
        }
    }

    const QVariantMap& h = rows.first();
    c.vouNo = challanNumber(text(h, "depcd"), text(h, "divcd"), qRound(figure(h, "vrno")));
    c.vouDt = formatDate(variantDate(h.value(QStringLiteral("vrdate"))));
    c.name = text(h, "name");
    c.add1 = text(h, "add1");
    c.add2 = text(h, "add2");
    c.add3 = text(h, "add3");
    c.city = text(h, "citynm") + QStringLiteral(" - ") + text(h, "pin");
    c.gstin = text(h, "stno");
    c.dl1 = text(h, "drug_lic1");
    c.dl2 = text(h, "drug_lic2");
    c.dl3 = text(h, "drug_lic3");
    c.phone = text(h, "cellno");
    c.transporter = text(h, "transnm");
    c.grsAmt = amount(h, "tot_grossamt");
    c.sTaxAmt = amount(h, "tot_sgstamt");
    c.cTaxAmt = amount(h, "tot_cgstamt");
    c.iTaxAmt = amount(h, "tot_igstamt");
    c.freightAmt = amount(h, "freight_amt");
    c.othPmAmt = amount(h, "othpm_amt");
    c.netAmt = amount(h, "net_amt");
    c.rOff = amount(challanRoundOff(figure(h, "net_amt"), figure(h, "tot_grossamt"), figure(h, "tot_sgstamt"),
                                    figure(h, "tot_cgstamt"), figure(h, "tot_igstamt"), figure(h, "othpm_amt"),
                                    text(h, "freighttype"), figure(h, "freight_amt")));
    c.remark = QStringLiteral("Remark : ") + text(h, "msg");
    c.amtRupee = amountInWords(c.netAmt) + QStringLiteral(" Rupees Only");

    for (const QVariantMap& r : rows) {
        ChallanLine l;
        l.sr = QString::number(qRound(figure(r, "sr")));
        l.prod = text(r, "itmnm");
        l.hsnCode = text(r, "hsncode");
        l.pack = text(r, "ipack");
        l.mfg = text(r, "mfgnm");
        l.batch = text(r, "batch");
        l.mfgDt = challanMonth(text(r, "mfg"));
        l.exp = challanMonth(text(r, "exp"));
        l.rate = amount(r, "rate");
        l.qty = fixedTrimmed(figure(r, "qty"), 0, 3);
        l.amt = amount(r, "gross_amt");
        c.lines.append(l);
    }
    return c;
}

Report PlntSBPrnLSGST3(const ReturnChallan& d)
{
    Report r;
    r.title = QStringLiteral("Sales Bill Print");
    r.page.margins = QMarginsF(0, 12.7, 0, 6);
    r.headerHeight = twips(kTop);
    r.footerHeight = twips(kFooterHeight);
    r.footer = [d](ReportCanvas& c, const PageInfo& p) { drawFooter(c, d, p); };
    // The frame's two sides from the heading down to the footer on every page; a continued page
    // closes the frame at its top.
    r.background = [](ReportCanvas& c, const PageInfo& p) {
        const double top = twips(kTop), bottom = c.height() - twips(kFooterHeight);
        c.vline(twips(kLeft), top, bottom);
        c.vline(twips(kRight), top, bottom);
        if (p.page > 1)
            c.hline(top, twips(kLeft), twips(kRight));
    };
    r.block(twips(kHeadingHeight), [d](ReportCanvas& c) { drawHeading(c, d); });
    for (const ChallanLine& l : d.lines)
        r.block(twips(kDetailHeight), [l](ReportCanvas& c) { drawLine(c, l); });
    return r;
}

QPrintPreviewDialog* viewReturnChallan(PlntPurchaseReturnGST& form)
{
    // The note as it was found, whatever the screen has been switched to since.
    const std::optional<ReturnKey> loaded = form.currentNote().loaded;
    if (!loaded) {
        Msg::info(QStringLiteral("Please find a saved note first."), &form);
        return nullptr;
    }
    std::optional<ReturnChallan> challan;
    try {
        challan = fillChallanRecords(session().catalogConn(), loaded->division, session().yearCode.toInt(),
                                     loaded->billType, loaded->number);
    } catch (const DbError& e) {
        Msg::error(e.message(), &form);
        return nullptr;
    }
    if (!challan) {
        Msg::info(QStringLiteral("No Record Exists"), &form);
        return nullptr;
    }
    QPointer<QWidget> owner(&form);
    return showPreview(PlntSBPrnLSGST3(*challan), &form, QStringLiteral("PlntSBPrnLSGST3"),
                       [owner](const QString& message) { Msg::error(message, owner); });
}

} // namespace tarex
