/*
 * Prints the challan of a saved return note. viewReturnChallan takes the key of the note loaded in
 * the form, fillChallanRecords reads its rows and turns them into ready-made texts in a
 * ReturnChallan, and PlntSBPrnLSGST3 lays these out as a Report that goes to the preview. The draw
 * functions only place texts, so rounding and formatting are finished before the report is built.
 * All positions are twips within a band, and the band heights, rules and text boxes depend on one
 * another: moving one row means checking its neighbours and the lines around it.
 */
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

// A null or missing column counts as 0, and so does a text that is no number. QVariantMap tells
// upper from lower case in its keys, so a misspelt column name shows up as a zero or an empty text
// and not as an error.
double figure(const QVariantMap& r, const char* column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

// The value goes through roundAmount before it is formatted, so the printed decimals follow the
// program's own rounding.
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
    // Site 004 also ends here although isPlant accepts it, so its unit name stays empty unless
    // sitePrintTexts supplies one.
    return {};
}

// Decides whether the challan carries the unit name and the two address lines. The comparison is
// exact, so the code has to be trimmed first.
bool isPlant(const QString& siteCode)
{
    return siteCode == QLatin1String("001") || siteCode == QLatin1String("002") || siteCode == QLatin1String("003") ||
           siteCode == QLatin1String("004");
}

// ---- layout (twips from the paper's left edge and from the top of each band)

constexpr double kLeft = 504, kRight = 11448;
constexpr double kTop = 216;            // the empty band above the frame on every page
// The frame's lower edge is at 4320, so the band of 4335 - 216 = 4119 twips leaves 15 below it.
constexpr double kHeadingHeight = 4335 - kTop;
// Two rows: the second starts 288 down and is 282 high, 288 + 282 = 570.
constexpr double kDetailHeight = 570;
// The footer's frame ends at 5040, which leaves 15 twips under it in the band.
constexpr double kFooterHeight = 5055;
constexpr double kPoints = 8;
constexpr double kPartyPoints = 7; // the party's rows stand 144 twips apart
constexpr double kNamePoints = 4;  // the smallest size of a name or address, so that it is read whole
// Made up of a row of 288, a row of 216 and the caption box of 576, together 1080.
constexpr double kContinuedHeight = 1080; // the strip that names the challan on each later page
// The goods' column: clear of the caption "S.No" beside it by more than its own letters' spacing.
constexpr double kGoodsLeft = 1080, kGoodsRight = 4032;
const QString kRupee = QStringLiteral("\u20B9");

void field(ReportCanvas& c, double left, double top, double width, const QString& value, bool bold = false,
           Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, double points = kPoints, double height = 216)
{
    // The text may shrink to 6 points, kNamePoints + 2. The qMin keeps that limit from exceeding
    // the starting size should a caller ask for less than 6.
    c.fitText(twipsBox(left, top, width, height), value, points, bold, align, qMin(points, kNamePoints + 2));
}

// A figure, code or date: whole on one line, smaller where it is long.
void whole(ReportCanvas& c, double left, double top, double width, const QString& value, bool bold = false,
           Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, double height = 216)
{
    c.fitWhole(twipsBox(left, top, width, height), value, kPoints, bold, align);
}

// The column captions in their box, `top` being the box's top in the band.
void drawCaptions(ReportCanvas& c, double top)
{
    const auto caption = [&](double left, double y, double width, double height, const QString& value) {
        c.fitText(twipsBox(left, top + y, width, height), value, kPoints, true, Qt::AlignLeft | Qt::AlignVCenter);
    };
    caption(576, 0, 432, 576, QStringLiteral("S.No"));
    caption(kGoodsLeft, 0, kGoodsRight - kGoodsLeft, 576, QStringLiteral("Description of Goods"));
    caption(4104, 0, 864, 576, QStringLiteral("HSN Code (GST)"));
    caption(5040, 0, 720, 576, QStringLiteral("UOM"));
    // The batch and the maker share one column, each caption taking half of the box, as drawLine
    // prints the maker under the batch.
    caption(5832, 0, 1872, 288, QStringLiteral("Batch No."));
    caption(5832, 288, 1872, 288, QStringLiteral("Mfg. By"));
    // One caption for two values: drawLine puts the manufacturing month in the upper row and the
    // expiry in the lower one.
    caption(7776, 0, 576, 576, QStringLiteral("Mfg  Exp"));
    caption(8424, 0, 792, 576, QStringLiteral("Qty"));
    caption(9288, 0, 792, 576, QStringLiteral("Rate"));
    caption(10152, 0, 1224, 576, QStringLiteral("Amount"));
}

// The heading band, drawn kTop below the page's top (its positions are those of the whole band).
void drawHeading(ReportCanvas& c, const ReturnChallan& d)
{
    // The positions below count from the top of the empty band, but the heading block starts under
    // it. So 216 becomes 0, and the frame's end at 4320 becomes 4104.
    const auto at = [](double top) { return top - kTop; };
    // A field of the heading; `height` is the room down to the next row below it.
    const auto put = [&](double left, double top, double width, const QString& value, bool bold = false,
                         Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, double height = 216) {
        // Rows from 1656 up to 3744 belong to the party and the document and start at 7 points;
        // the unit name at 1368 starts at 8.
        field(c, left, at(top), width, value, bold, align, top >= 1656 && top < 3744 ? kPartyPoints : kPoints, height);
    };

    // The text call takes no size, so the font has to be set before it; the fit calls below are
    // given theirs.
    c.setFont(reportFont(12, true));
    c.text(twipsBox(576, at(216), 10800, 288), QStringLiteral("C H A L L A N"), Qt::AlignHCenter | Qt::AlignVCenter);
    c.imageFile(twipsBox(648, at(288), 1080, 1080), firmLogoFile()); // ImgComp: none when the file is missing
    c.fitText(twipsBox(1872, at(576), 9432, 432), d.firmName, 14, true, Qt::AlignHCenter | Qt::AlignVCenter);
    // For a site that is no plant these rows stay empty; nothing below moves up, as every position
    // is fixed.
    if (d.siteHeading) {
        put(648, 1368, 1080, d.unitName, true, Qt::AlignHCenter | Qt::AlignVCenter);
        // The plant's line stands above the head office's, each in its own row.
        c.fitText(twipsBox(1872, at(1152), 9432, 216), d.plantAddress, kPoints, false, Qt::AlignHCenter | Qt::AlignVCenter,
                  kNamePoints);
        c.fitText(twipsBox(1872, at(1368), 9432, 216), d.headOfficeAddress, kPoints, false,
                  Qt::AlignHCenter | Qt::AlignVCenter, kNamePoints);
    }

    // The party: each row as high as the room down to the next row.
    const auto party = [&](double top, double height, const QString& caption, const QString& value) {
        put(576, top, 1080, caption, false, Qt::AlignLeft | Qt::AlignVCenter, height);
        // The second and third address lines and the city have no caption, and so get no colon
        // either.
        put(1656, top, 144, caption.isEmpty() ? QString() : QStringLiteral(":"), false, Qt::AlignLeft | Qt::AlignVCenter,
            height);
        c.fitText(twipsBox(1800, at(top), 4104, height), value, kPartyPoints, false, Qt::AlignLeft | Qt::AlignVCenter,
                  kNamePoints);
    };
    const auto partyWhole = [&](double top, double height, const QString& caption, const QString& value) {
        // Called with an empty value for the caption and colon alone; the value then goes on one
        // line through fitWhole, so a phone or licence number is not broken across lines.
        party(top, height, caption, QString());
        c.fitWhole(twipsBox(1800, at(top), 4104, height), value, kPartyPoints, false);
    };
    put(576, 1656, 1152, QStringLiteral("To,"), true, Qt::AlignLeft | Qt::AlignVCenter, 288);
    party(1944, 216, QStringLiteral("Name"), d.name);
    party(2160, 144, QStringLiteral("Address"), d.add1);
    party(2304, 144, {}, d.add2);
    party(2448, 144, {}, d.add3);
    party(2592, 144, {}, d.city);
    partyWhole(2736, 216, QStringLiteral("Phone"), d.phone);
    put(576, 2952, 1080, QStringLiteral("State"), false, Qt::AlignLeft | Qt::AlignVCenter, 144);
    put(1656, 2952, 144, QStringLiteral(":"), false, Qt::AlignLeft | Qt::AlignVCenter, 144);
    // The state shares its row with the state code, which is why it does not use party. Its width
    // of 4320 - 1800 - 72 = 2448 ends 72 twips before the caption "State Code :".
    c.fitText(twipsBox(1800, at(2952), 4320 - 1800 - 72, 144), d.state, kPartyPoints, false,
              Qt::AlignLeft | Qt::AlignVCenter, kNamePoints);
    put(4320, 2952, 1008, QStringLiteral("State Code :"), false, Qt::AlignLeft | Qt::AlignVCenter, 144);
    c.fitWhole(twipsBox(5400, at(2952), 504, 144), d.stateCode, kPartyPoints, false);
    partyWhole(3096, 216, QStringLiteral("GSTIN No."), d.gstin);
    partyWhole(3312, 144, QStringLiteral("D.L. No."), d.dl1);
    // The second and third licence numbers stand side by side: the first box ends at 1800 + 2232 =
    // 4032, and the other starts at 4104.
    c.fitWhole(twipsBox(1800, at(3456), 2232, 216), d.dl2, kPartyPoints, false);
    c.fitWhole(twipsBox(4104, at(3456), 1800, 216), d.dl3, kPartyPoints, false);

    // The document.
    const auto doc = [&](double top, const QString& caption, const QString& value) {
        put(5976, top, 1080, caption);
        put(7056, top, 144, QStringLiteral(":"));
        // Only the challan's number and date are bold, picked by the start of their caption, so
        // rewording those captions also changes the weight.
        c.fitWhole(twipsBox(7200, at(top), 4176, 216), value, kPartyPoints, caption.startsWith(QLatin1String("Challan")));
    };
    doc(1656, QStringLiteral("GSTIN No."), d.firmGstin);
    doc(1872, QStringLiteral("Challan No."), d.vouNo);
    doc(2088, QStringLiteral("Challan Date"), d.vouDt);
    doc(2304, QStringLiteral("D.L. No."), d.firmDl1);
    c.fitWhole(twipsBox(7200, at(2520), 4176, 216), d.firmDl2, kPartyPoints, false);
    c.fitWhole(twipsBox(7200, at(2736), 4176, 216), d.firmDl3, kPartyPoints, false);

    // The caption box is 576 high and fills the heading from the rule at 3744 to the frame's end
    // at 4320.
    drawCaptions(c, at(3744));

    c.rect(twipsBox(kLeft, at(216), kRight - kLeft, 4320 - 216));
    for (const double y : {1584.0, 3744.0})
        c.hline(twips(at(y)), twips(kLeft), twips(kRight));
}

void drawLine(ReportCanvas& c, const ChallanLine& l)
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    // Figures, codes and dates on one line each; the names wrap within their cells. The material's
    // name, HSN code and unit have nothing under them and take the line's whole height.
    const auto figure = [&](double left, double top, double width, const QString& value, Qt::Alignment align) {
        // A height of 282 keeps an upper cell clear of the lower row at 288 and lets a lower cell
        // end exactly at the band's 570. Inside this function the lambda hides the figure() that
        // reads records.
        c.fitWhole(twipsBox(left, top, width, 282), value, kPoints, false, align);
    };
    const auto name = [&](double left, double top, double width, double height, const QString& value,
                          double smallest = kNamePoints) {
        c.fitText(twipsBox(left, top, width, height), value, kPoints, false, Qt::AlignLeft | Qt::AlignTop, smallest);
    };
    figure(576, 0, 360, l.sr, left);
    name(kGoodsLeft, 0, kGoodsRight - kGoodsLeft, kDetailHeight - 18, l.prod);
    figure(4104, 0, 864, l.hsnCode, left);
    name(5040, 0, 720, kDetailHeight - 18, l.pack);
    // Only 250 high, because the maker's name starts at 250 in the same column.
    c.fitWhole(twipsBox(5832, 0, 1872, 250), l.batch, kPoints, false, left);
    figure(7776, 0, 576, l.mfgDt, left);
    figure(8424, 0, 792, l.qty, right);
    figure(9288, 0, 792, l.rate, right);
    figure(10152, 0, 1224, l.amt, right);
    // The maker's name takes three lines under the batch where it is long.
    name(5832, 250, 1872, kDetailHeight - 18 - 250, l.mfg, 3.5);
    figure(7776, 288, 576, l.exp, left);
}

// The strip at the top of each later page: the challan's number and date, its party and the column
// captions, so that a page that strays is known by itself.
void drawContinued(ReportCanvas& c, const ReturnChallan& d)
{
    // Positions here count from the strip's own top, so the heading's shift by kTop does not
    // apply.
    c.fitWhole(twipsBox(576, 0, 3528, 288), QStringLiteral("Challan No. : ") + d.vouNo, kPoints, true);
    c.fitText(twipsBox(4176, 0, 3456, 288), QStringLiteral("C H A L L A N"), 10, true, Qt::AlignHCenter | Qt::AlignVCenter);
    c.fitWhole(twipsBox(7704, 0, 3672, 288), QStringLiteral("Challan Date : ") + d.vouDt, kPoints, true,
               Qt::AlignRight | Qt::AlignVCenter);
    c.fitText(twipsBox(576, 288, 10800, 216), QStringLiteral("To : ") + d.name, kPoints, false,
              Qt::AlignLeft | Qt::AlignVCenter, kNamePoints);
    // The captions start under the two text rows, 288 + 216 = 504, where the rule below is drawn
    // as well.
    drawCaptions(c, 504);
    c.rect(twipsBox(kLeft, 0, kRight - kLeft, kContinuedHeight));
    c.hline(twips(504), twips(kLeft), twips(kRight));
}

void drawFooter(ReportCanvas& c, const ReturnChallan& d, const PageInfo& p)
{
    // Left column.
    const auto left = [&](double top, const QString& value, bool bold = false) { field(c, 576, top, 7416, value, bold); };
    // A long remark wraps and shrinks within two rows, from 1296 to 1728, where the caption of the
    // amount in words begins.
    c.fitText(twipsBox(576, 1296, 7416, 1728 - 1296), d.remark, kPoints, false, Qt::AlignLeft | Qt::AlignTop, kNamePoints);
    left(1728, QStringLiteral("Challan Value (In Words)"), true);
    c.fitText(twipsBox(576, 1944, 7416, 2376 - 1944), d.amtRupee, kPoints, false, Qt::AlignLeft | Qt::AlignVCenter,
              kNamePoints);
    left(2376, QStringLiteral("Certified that the Particulars given above are true and correct"));
    c.fitText(twipsBox(576, 2808, 10800, 288), QStringLiteral("TERMS & CONDITIONS"), kPoints, true,
              Qt::AlignHCenter | Qt::AlignVCenter);
    // Seven lines of 216 from 3312 end at 4824, level with the top of the page number. With fewer
    // lines value() gives an empty text, and an eighth would not be printed.
    for (int i = 0; i < 7; ++i)
        field(c, 576, 3312 + 216 * i, 7416, d.firmLines.value(i));

    // Right column: the note's totals.
    const auto total = [&](double top, const QString& caption, const QString& value) {
        field(c, 8064, top, 1656, caption, false, Qt::AlignRight | Qt::AlignVCenter);
        field(c, 9792, top, 216, kRupee, false, Qt::AlignHCenter | Qt::AlignVCenter);
        // The row at 2160 is the net total and the only one in bold. If that row moves, this test
        // and the box drawn around it have to move too.
        whole(c, 10008, top, 1368 - 72, value, top == 2160, Qt::AlignRight | Qt::AlignVCenter);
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
    // Boxes the net total from 2160 to 2376, where the next rule across the page runs.
    c.rect(twipsBox(8064, 2160, kRight - 8064, 216));

    // Signatures.
    c.fitText(twipsBox(8136, 3096 + 72, 3240, 3744 - 3096 - 72), d.firmName, kPoints, true,
              Qt::AlignHCenter | Qt::AlignVCenter, kNamePoints);
    field(c, 8136, 3744, 3240, QStringLiteral("Signature :"));
    c.fitText(twipsBox(8136, 3960, 3240, 288), QStringLiteral("Authorised Signatory"), kPoints, true,
              Qt::AlignHCenter | Qt::AlignVCenter);
    c.rect(twipsBox(8136, 3960, 3240, 288));
    field(c, 8136, 4248, 3240, QStringLiteral("Name :"));
    field(c, 8136, 4464, 3240, QStringLiteral("Designation :"));

    // The number of pages comes from the PageInfo handed in at drawing time, so this text cannot
    // be prepared in ReturnChallan.
    field(c, 6120, 4824, 1872, QStringLiteral("Page ") + p.nOfM(), false, Qt::AlignHCenter | Qt::AlignVCenter);

    // Rules.
    c.rect(twipsBox(kLeft, 0, kRight - kLeft, 5040));
    // The rule between the columns is broken from 2808 to 3096, so that it does not cut through
    // the caption of the terms, which is centred over the full width.
    c.vline(twips(8064), 0, twips(2808));
    c.vline(twips(8064), twips(3096), twips(5040));
    for (const double y : {216.0, 2376.0, 2592.0, 2808.0, 3096.0})
        c.hline(twips(y), twips(kLeft), twips(kRight));
    // These two stop at the middle rule, as the totals to the right of it have rows of their own.
    for (const double y : {1728.0, 1944.0})
        c.hline(twips(y), twips(kLeft), twips(8064));
    for (const double y : {3960.0, 4248.0})
        c.hline(twips(y), twips(8064), twips(kRight));
}

} // namespace

// For site 001, division "AB" and number 12 the result is "TRX/R/AB/12". A site other than the
// three listed gets the bare "12", without the division.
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

// Gives what has to be added to the rounded sum to reach the note's net amount. With gross 1000,
// SGST 90, CGST 90, other 0.40 and freight 50 of type P the sum is 1230.40, and a net of 1230
// gives -0.40. Type T takes the freight off, so the sum is 1130.40; with other types the freight
// does not count.
double challanRoundOff(double net, double gross, double sgst, double cgst, double igst, double other,
                       const QString& freightType, double freight)
{
    double sum = gross + sgst + cgst + igst + other;
    // Only the first letter counts, in either case, so " paid" is read as P.
    const QString type = freightType.trimmed().left(1).toUpper();
    if (type == QLatin1String("P"))
        sum += freight;
    else if (type == QLatin1String("T"))
        sum -= freight;
    // The sum is rounded first and the difference again, so that tiny remainders of binary
    // fractions do not reach the printed figure.
    return roundAmount(net - roundAmount(sum));
}

// Shortens the year: "03/2025" becomes "03/" and "25", that is "03/25". It counts on a two-digit
// month and one separator; an empty text stays empty.
QString challanMonth(const QString& month) { return month.left(3) + month.right(2); }

// Returns nothing when the note has no rows; a DbError is left to the caller, so that the two
// cases can be told apart.
std::optional<ReturnChallan> fillChallanRecords(Db& db, const QString& division, int yearCode, const QString& billType,
                                                int number)
{
    const Session& s = session();
    const QString site = s.firm.siteCode.trimmed();
    // Each row carries one line of goods together with the header's columns. The values are bound
    // by position, so their order must follow the question marks. The bill type is cut to 2
    // characters, the length of its column.
    const QList<QVariantMap> rows = db.rows(
        QStringLiteral("SELECT * FROM PlntSBPrnViewGST WHERE TrnType = ? AND DivCD = ? AND AcYr = ? AND VRNo = ? "
                       "AND BillType = ? AND DepCD = ? ORDER BY Sr"),
        {kReturnTrnType, division, yearCode, number, billType.left(2), site});
    if (rows.isEmpty())
        return std::nullopt;

    ReturnChallan c;
    c.siteCode = site;
    c.firmName = s.firm.firmName;
    // The GSTIN printed for the firm comes from the field cstNo, and the party's below from the
    // column stno.
    c.firmGstin = s.firm.cstNo;
    c.firmDl1 = s.firm.dlNo1;
    c.firmDl2 = s.firm.dlNo2;
    c.firmDl3 = s.firm.dlNo3;
    c.firmLines = s.firm.lines;
    if (isPlant(site)) {
        c.siteHeading = true;
        c.unitName = defaultUnitName(site);
        if (const auto texts = sitePrintTexts(site)) {
            // An empty unit name in the site's texts keeps the default, while the two addresses
            // are taken over as they are.
            if (!texts->unitName.isEmpty())
                c.unitName = texts->unitName;
            c.plantAddress = texts->plantAddress;
            c.headOfficeAddress = texts->headOfficeAddress;
        }
    }

    // The header's values are taken from the first row only. The reference points into rows, which
    // has to stay unchanged while it is in use.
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
    c.state = text(h, "statenm");
    c.stateCode = text(h, "statecd");
    c.transporter = text(h, "transnm");
    c.grsAmt = amount(h, "tot_grossamt");
    c.sTaxAmt = amount(h, "tot_sgstamt");
    c.cTaxAmt = amount(h, "tot_cgstamt");
    c.iTaxAmt = amount(h, "tot_igstamt");
    c.freightAmt = amount(h, "freight_amt");
    c.othPmAmt = amount(h, "othpm_amt");
    c.netAmt = amount(h, "net_amt");
    // Worked out from the unformatted figures of the row, since the amounts above are already
    // texts.
    c.rOff = amount(challanRoundOff(figure(h, "net_amt"), figure(h, "tot_grossamt"), figure(h, "tot_sgstamt"),
                                    figure(h, "tot_cgstamt"), figure(h, "tot_igstamt"), figure(h, "othpm_amt"),
                                    text(h, "freighttype"), figure(h, "freight_amt")));
    c.remark = QStringLiteral("Remark : ") + text(h, "msg");
    // The words are made from the formatted net amount, so they agree with the figure printed
    // beside them.
    c.amtRupee = amountInWords(c.netAmt).trimmed() + QStringLiteral(" Rupees Only");

    for (const QVariantMap& r : rows) {
        ChallanLine l;
        l.sr = QString::number(qRound(figure(r, "sr")));
        l.prod = text(r, "itmnm");
        l.hsnCode = text(r, "hsncode");
        l.pack = text(r, "ipack");
        l.mfg = text(r, "mfgnm");
        l.batch = text(r, "batch");
        // Both months are shortened because the column is only 576 twips wide.
        l.mfgDt = challanMonth(text(r, "mfg"));
        l.exp = challanMonth(text(r, "exp"));
        l.rate = amount(r, "rate");
        l.qty = fixedTrimmed(figure(r, "qty"), 0, 3);
        l.amt = amount(r, "gross_amt");
        c.lines.append(l);
    }
    return c;
}

// The report keeps drawing functions that run later, when pages are painted. They therefore
// capture the challan and its lines by value; a reference would dangle once the caller's
// ReturnChallan is gone.
Report PlntSBPrnLSGST3(const ReturnChallan& d)
{
    Report r;
    r.title = QStringLiteral("Sales Bill Print");
    // The side margins are zero because the layout already counts from the paper's left edge.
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
        // On the first page the heading's own frame draws this edge.
        if (p.page > 1)
            c.hline(top, twips(kLeft), twips(kRight));
    };
    r.continuationHeight = twips(kContinuedHeight);
    r.continuation = [d](ReportCanvas& c, const PageInfo&) { drawContinued(c, d); };
    // The heading is an ordinary block and the first one, so it is printed once; later pages get
    // the continuation strip instead.
    r.block(twips(kHeadingHeight), [d](ReportCanvas& c) { drawHeading(c, d); });
    // One block for each line, so a page break falls between lines and not inside one. Each block
    // holds a copy of its own line only.
    for (const ChallanLine& l : d.lines)
        r.block(twips(kDetailHeight), [l](ReportCanvas& c) { drawLine(c, l); });
    return r;
}

// Returns the preview's dialog, or null after a message when no note is loaded, the reading fails
// or no rows are found.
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
        // The year comes from the session, while division, bill type and number come from the
        // loaded key.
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
    // The callback may run after the form is closed. QPointer turns null when the form is
    // destroyed, where a plain pointer would be left dangling.
    QPointer<QWidget> owner(&form);
    return showPreview(PlntSBPrnLSGST3(*challan), &form, QStringLiteral("PlntSBPrnLSGST3"),
                       [owner](const QString& message) { Msg::error(message, owner); });
}

} // namespace tarex
