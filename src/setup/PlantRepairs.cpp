#include "setup/PlantRepairs.h"
#include "catalog/CatalogSchema.h"
#include "catalog/LotStore.h"
#include "catalog/Session.h"
#include "catalog/StockMovementKinds.h"
#include "catalog/Values.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "platform/Settings.h"
#include "qc_requests/TestRequestStore.h" // kStatusUnderTest
#include "receipt/ApprovedRequest.h"
#include "reports/LotStockRecalc.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace tarex {

namespace {
// The rows of one receipt in the documents that name it: material, batch, months and receipt note.
const QString kSameReceipt =
    QStringLiteral(" WHERE ItmCD = ? AND Batch = ? AND Exp = ? AND Mfg = ? AND SRNNo = ? AND SRNDt = ?");

QVariantList receiptParams(const LotKey& k)
{
    return {k.itemCode, k.batch, k.exp, k.mfg, k.srnNo, dateParam(k.srnDate)};
}

// A rate as read, none when the row holds none.
std::optional<double> rateOf(const RowReader& r, const char* column)
{
    if (r.isNull(column))
        return std::nullopt;
    return r.qty(column);
}

// A rate as a parameter of "COALESCE(?, column)": a rate not given keeps the column's.
QVariant keptUnlessGiven(std::optional<double> rate)
{
    return rate ? QVariant(roundQty(*rate)) : QVariant(QMetaType(QMetaType::Double));
}

// Sets `column` to the rate on the receipt's rows of each table, the rate kept where none is given;
// a row that holds it already is not written.
void setReceiptRate(Db& db, const QStringList& tables, const QString& column, std::optional<double> rate, const LotKey& receipt)
{
    const QVariant given = keptUnlessGiven(rate);
    for (const QString& table : tables)
        jobStep(QStringLiteral("Updating the rates of %1").arg(table), [&] {
            db.execCount(QStringLiteral("UPDATE %1 SET %2 = COALESCE(?, %2)").arg(table, column) + kSameReceipt
                             + QStringLiteral(" AND %1 IS DISTINCT FROM COALESCE(?, %1)").arg(column),
                         QVariantList{given} + receiptParams(receipt) + QVariantList{given});
        });
}

void setRequestRates(Db& db, std::optional<double> invoiceRate, std::optional<double> landedRate, const LotKey& receipt)
{
    const QVariantList rates{keptUnlessGiven(invoiceRate), keptUnlessGiven(landedRate)};
    jobStep(QStringLiteral("Updating the rates of the test requests"), [&] {
        db.execCount(QStringLiteral("UPDATE testreq SET grrate = COALESCE(?, grrate), rate = COALESCE(?, rate)") + kSameReceipt
                         + QStringLiteral(" AND (grrate IS DISTINCT FROM COALESCE(?, grrate) OR rate IS DISTINCT FROM COALESCE(?, rate))"),
                     rates + receiptParams(receipt) + rates);
    });
}

// Saves a repair: the outermost transaction on the catalog.
void save(Transaction& work, const QString& what)
{
    jobStep(QStringLiteral("Saving %1").arg(what), [&] { work.commit(); });
}

QList<QVariantMap> readRows(Db& db, const QString& what, const QString& sql, const QVariantList& params = {})
{
    QList<QVariantMap> rows;
    jobStep(QStringLiteral("Reading %1").arg(what), [&] { rows = db.rows(sql, params); });
    return rows;
}
} // namespace

namespace {
// The receipt identity of a line or lot as one text, to tell the lots a receipt line names.
QString receiptIdentity(const LotKey& k)
{
    return QStringList{k.itemCode, k.batch, k.exp, k.mfg, QString::number(k.srnNo), k.srnDate.toString(Qt::ISODate)}.join(QChar(0x1f));
}

// The conversion ratio a receipt line's stock is released with: that of the line's own first test
// request (a re-test's is not the line's), among the three-step requests (testreq; not the records of
// releases made elsewhere, which carry the material's ratio of today), else in the test request
// register (testreqgen, where a three-step request's own row keeps ratio 1); the one stamped with the
// line's sample first. 1 when there is none.
double releaseRatioOf(Db& db, const RowReader& line)
{
    const QString sameLine = QStringLiteral(
        " WHERE ItmCD = ? AND COALESCE(batch, '') = ? AND COALESCE(exp, '') = ? AND COALESCE(mfg, '') = ? AND srnno = ? "
        "AND srndt = ? AND COALESCE(remark, '') <> ?");
    const QString order = QStringLiteral(" ORDER BY CASE WHEN smpno = ? THEN 0 ELSE 1 END, AcYr DESC");
    const QVariantList params{line.text("itmcd"), line.rawText("batch"), line.text("exp"), line.text("mfg"), line.whole("srnno"),
                              dateParam(line.date("srndt")), kRetestRemark, line.whole("smpno")};
    QVariant ratio;
    jobStep(QStringLiteral("Reading the conversion ratio of %1 batch %2").arg(line.text("itmcd"), line.rawText("batch")), [&] {
        ratio = db.scalar(QStringLiteral("SELECT crqty FROM testreq") + sameLine + QStringLiteral(" AND NOT ") + postedRequestSql()
                              + order,
                          params);
        if (ratio.isNull())
            ratio = db.scalar(QStringLiteral("SELECT crqty FROM testreqgen") + sameLine + order, params);
    });
    return ratio.isNull() ? 1.0 : ratio.toDouble();
}
} // namespace

int updateReceiptRates(Db& db, JobProgress& progress)
{
    Transaction work(db);
    LotStore lots(db, {});
    const QList<QVariantMap> lines = readRows(
        db, QStringLiteral("the receipt lines"),
        QStringLiteral("SELECT DepCD, ItmCD, MfgCD, Batch, Exp, Mfg, SRNNo, SRNDt, ARNo, ARDt, smpno, Rate, LPRate, ClQty FROM PurDPlnt "
                       "ORDER BY AcYr, DivCD, billtype, VRNo, Sr, DepCD"));
    progress.setPlace(QStringLiteral("Updating rates from the receipt lines..."));
    progress.setTotal(lines.size());
    QSet<QString> received; // the receipts a line names: their lots keep to the line
    for (int i = 0; i < lines.size(); ++i) {
        progress.setCurrent(i + 1);
        const RowReader r(lines[i]);
        const LotKey receipt = lotKeyFrom(r);
        received.insert(receiptIdentity(receipt));
        // A line without a landed rate (one entered before GST has none), or one booked straight into
        // its lot's closing stock, gives no rate: its lot and documents keep theirs.
        const std::optional<double> landedRate = rateOf(r, "lprate");
        if (!landedRate || roundQty(*landedRate) == 0 || r.qty("clqty") != 0)
            continue;
        const std::optional<double> invoiceRate = rateOf(r, "rate");
        // The request and the lot before its release hold the rate per receipt unit; the released
        // lot and the documents that move it, the rate per issue unit its release gave it.
        const double issueRate = issueUnitRate(*landedRate, releaseRatioOf(db, r));
        setRequestRates(db, invoiceRate, landedRate, receipt);
        jobStep(QStringLiteral("Updating the rates of the stock lots"),
                [&] { lots.setReceiptRates(receipt, invoiceRate, landedRate, issueRate); });
        setReceiptRate(db,
                       {QStringLiteral("SaleDPlnt"), QStringLiteral("OthIDPlnt"), QStringLiteral("OthRtDPlnt"),
                        QStringLiteral("RetestPlnt"), QStringLiteral("StockadjPlnt")},
                       QStringLiteral("Rate"), issueRate, receipt);
    }
    QList<StockLot> all;
    jobStep(QStringLiteral("Reading the stock lots"), [&] { all = lots.lots({.allItems = true, .allSites = true}); });
    progress.setPlace(QStringLiteral("Updating rates from the stock lots..."));
    progress.setTotal(all.size());
    for (int i = 0; i < all.size(); ++i) {
        progress.setCurrent(i + 1);
        const StockLot& lot = all[i];
        // A lot a receipt line names keeps to the line (above); one without a rate gives none.
        if (received.contains(receiptIdentity(lot.key)) || roundQty(lot.rate) == 0)
            continue;
        // A lot without an invoice rate leaves the request's: only its landed rate is known.
        std::optional<double> invoiceRate;
        if (lot.invoiceRate != 0)
            invoiceRate = lot.invoiceRate;
        setRequestRates(db, invoiceRate, lot.rate, lot.key);
        setReceiptRate(db, {QStringLiteral("SaleDPlnt"), QStringLiteral("OthIDPlnt")}, QStringLiteral("Rate"), lot.rate, lot.key);
    }
    save(work, QStringLiteral("the rates"));
    return int(lines.size());
}

namespace {
// The decision the lot of a receipt line was given on its own test request (testreqgen, found by the
// line's receipt identity; a re-test's request is not the line's own), "U-Material Undertest" when
// there is none yet. A request stamped with the line's sample is preferred, then the latest.
QString decisionOf(Db& db, const RowReader& line)
{
    QString status;
    jobStep(QStringLiteral("Reading the decision on sample %1").arg(line.whole("smpno")), [&] {
        status = db.scalar(QStringLiteral("SELECT matstatus FROM testreqgen WHERE DivCD = ? AND DepCD = ? AND billtype = ? "
                                          "AND srnno = ? AND srndt = ? AND ItmCD = ? AND COALESCE(mfgcd, -99) = ? "
                                          "AND COALESCE(batch, '') = ? AND COALESCE(exp, '') = ? AND COALESCE(mfg, '') = ? "
                                          "AND COALESCE(remark, '') <> ? "
                                          "ORDER BY CASE WHEN smpno = ? THEN 0 ELSE 1 END, reqdt DESC, AcYr DESC, reqno DESC"),
                           {line.text("divcd"), line.text("depcd"), line.text("billtype"), line.whole("srnno"),
                            dateParam(line.date("srndt")), line.text("itmcd"), line.whole("mfgcd", kNoneCode),
                            line.rawText("batch"), line.text("exp"), line.text("mfg"), kRetestRemark, line.whole("smpno")})
                     .toString()
                     .trimmed();
    });
    return status == kApprovedStatus || status == kRejectedStatus ? status : kStatusUnderTest;
}

ApprovedRequest postedRequestOf(const RowReader& line, const QString& decision)
{
    ApprovedRequest a;
    a.site = line.text("depcd");
    a.division = line.text("divcd");
    a.billType = line.text("billtype");
    a.smpNo = line.whole("smpno");
    a.smpDate = line.date("smpdt");
    a.arNo = line.rawText("arno");
    a.arDate = line.date("ardt");
    a.srnNo = line.whole("srnno");
    a.srnDate = line.date("srndt");
    a.refNo = line.text("billno");
    a.refDate = line.date("billdt");
    a.supplier = line.text("accode");
    a.itemCode = line.text("itmcd");
    a.mfgCode = line.whole("mfgcd", kNoneCode);
    a.partyCode = line.whole("partycd", kNoneCode);
    a.batch = line.rawText("batch");
    a.exp = line.text("exp");
    a.mfg = line.text("mfg");
    a.qty = line.qty("qty");
    a.sampleQty = line.qty("testweight");
    a.assay = line.amount("assay");
    a.lodWat = line.amount("lodwat");
    a.extra = line.amount("extra");
    a.remark = line.text("remark");
    a.status = decision;
    return a;
}

QString sampleName(const ApprovedRequest& r)
{
    return QStringLiteral("sample %1 of %2 (%3)").arg(r.smpNo).arg(formatDate(r.smpDate), r.billType);
}
} // namespace

InwardCheck checkInwardRequests(Db& db, const QString& user, JobProgress& progress)
{
    Transaction work(db);
    db.lockUntilEnd(QStringLiteral("testreq"));
    InwardCheck out;
    const QList<QVariantMap> lines = readRows(
        db, QStringLiteral("the sampled receipt lines"),
        QStringLiteral("SELECT L.DepCD, L.DivCD, L.billtype, L.smpno, L.smpdt, L.ARNo, L.ARDt, L.SRNNo, L.SRNDt, M.BillNo, M.BillDt, "
                       "M.Accode, L.ItmCD, L.MfgCD, L.PartyCD, L.Batch, L.Exp, L.Mfg, L.Qty, I.TestWeight, L.Assay, L.LodWat, "
                       "L.Extra, L.Remark FROM PurDPlnt L "
                       "JOIN PurMPlnt M ON M.DivCD = L.DivCD AND M.DepCD = L.DepCD AND M.TrnType = L.TrnType AND M.AcYr = L.AcYr "
                       "AND M.BillType = L.billtype AND M.VRNo = L.VRNo "
                       "JOIN MstItem I ON I.ItmCD = L.ItmCD "
                       "WHERE COALESCE(L.smpno, 0) <> 0 ORDER BY L.smpno, L.smpdt, L.billtype, L.DivCD, L.AcYr, L.VRNo, L.Sr"));
    progress.setPlace(QStringLiteral("Checking the test requests of the sampled receipt lines..."));
    progress.setTotal(lines.size());
    const QString stamp = formatStamp(db.serverNow());
    for (int i = 0; i < lines.size(); ++i) {
        progress.setCurrent(i + 1);
        const RowReader line(lines[i]);
        const ApprovedRequest r = postedRequestOf(line, {});
        if (!r.smpDate.isValid())
            throw DbError(QStringLiteral("The receipt line of material %1, batch %2 (receipt note %3) carries sample %4 (%5) "
                                         "without its date. Nothing was changed.")
                              .arg(r.itemCode, r.batch)
                              .arg(r.srnNo)
                              .arg(r.smpNo)
                              .arg(r.billType));
        int found = 0;
        jobStep(QStringLiteral("Looking for the test request of %1").arg(sampleName(r)), [&] {
            found = db.scalar(QStringLiteral("SELECT COUNT(*) FROM testreq WHERE smpno = ? AND smpdt = ? AND billtype = ?"),
                              {r.smpNo, dateParam(r.smpDate), r.billType})
                        .toInt();
        });
        // A line whose report a request carries already has its request, under another sample.
        if (found == 0 && !isUntestedArNo(r.arNo))
            jobStep(QStringLiteral("Looking for the test request of A.R. No. %1").arg(r.arNo), [&] {
                found = db.scalar(QStringLiteral("SELECT COUNT(*) FROM testreq WHERE arno = ?"), {r.arNo}).toInt();
            });
        if (found > 0)
            continue;
        ApprovedRequest missing = r;
        missing.status = decisionOf(db, line);
        const int year = r.smpDate.year();
        QVariantMap taken;
        jobStep(QStringLiteral("Looking for the test request number of %1").arg(sampleName(r)), [&] {
            taken = db.row(QStringLiteral("SELECT smpdt, ItmCD FROM testreq WHERE DivCD = ? AND DepCD = ? AND AcYr = ? AND smpno = ? "
                                          "AND billtype = ?"),
                           {r.division, r.site, year, r.smpNo, r.billType});
        });
        // Both request series start at 1 every year: a number another sample's request holds leaves
        // this line without one (no row, no stock), named in the end message.
        if (!taken.isEmpty()) {
            out.skipped << QStringLiteral("%1, material %2, batch %3: request %4 of %5 belongs to the sample of %6 (material %7)")
                               .arg(sampleName(r), r.itemCode, r.batch)
                               .arg(r.smpNo)
                               .arg(year)
                               .arg(formatDate(variantDate(taken.value(QStringLiteral("smpdt")))),
                                    variantText(taken.value(QStringLiteral("itmcd"))));
            continue;
        }
        jobStep(QStringLiteral("Entering the test request of %1").arg(sampleName(r)),
                [&] { insertPostedTestRequest(db, missing, year, user, stamp); });
        ++out.inserted;
    }
    // The ratio a request's stock is released with: a request the transfer has not taken yet and on
    // which quality control has not decided (its pass gives the ratio, and stamps the request with its
    // A.R. number and its user), or a record of a release made elsewhere (which moves no stock
    // itself). A transferred request keeps the ratio its lot's stock was released with.
    jobStep(QStringLiteral("Setting the conversion ratios of the test requests"), [&] {
        out.ratios = db.execCount(
            QStringLiteral("UPDATE testreq SET crqty = (SELECT I.OUnit FROM MstItem I WHERE I.ItmCD = testreq.ItmCD) "
                           "WHERE EXISTS (SELECT 1 FROM MstItem I WHERE I.ItmCD = testreq.ItmCD AND I.OUnit > 0 "
                           "AND I.OUnit IS DISTINCT FROM testreq.crqty) "
                           "AND ((COALESCE(trlock, 0) = 0 AND %1 AND COALESCE(QAdd_By, '') = '' AND COALESCE(QMod_By, '') = '') "
                           "OR %2)")
                .arg(untestedArNoSql(QStringLiteral("arno")), postedRequestSql()));
    });
    save(work, QStringLiteral("the test requests"));
    return out;
}

int updatePlantStock(Db& db, JobProgress& progress)
{
    Transaction work(db);
    const QList<QVariantMap> materials =
        readRows(db, QStringLiteral("the materials"),
                 QStringLiteral("SELECT ItmCD, ItmNM FROM MstItem WHERE UPPER(TRIM(COALESCE(Mode, ''))) <> 'FG' ORDER BY ItmCD"));
    progress.setTotal(materials.size());
    progress.setPlace(QStringLiteral("Updating Stock..."));
    LotStore everywhere(db, {});
    for (int i = 0; i < materials.size(); ++i) {
        const RowReader m(materials[i]);
        const QString code = m.text("itmcd");
        progress.setPlace(QStringLiteral("Updating Plant Stock of ") + m.text("itmnm"));
        progress.setCurrent(i + 1);
        QStringList sites;
        jobStep(QStringLiteral("Reading the stock lots of %1").arg(code), [&] {
            for (const StockLot& lot : everywhere.lots({.itemCode = code, .allSites = true}))
                if (!sites.contains(lot.key.site))
                    sites << lot.key.site;
        });
        for (const QString& site : std::as_const(sites))
            jobStep(QStringLiteral("Updating the stock of %1 at %2").arg(code, site),
                    [&] { recalcLotsAfterCorrection(db, site, code); });
    }
    save(work, QStringLiteral("the stock"));
    return int(materials.size());
}

CapsuleSources capsuleSources()
{
    CapsuleSources s;
    const QString names = Settings::value(QStringLiteral("CapsuleStock/Catalogs"),
                                          QStringLiteral("TRXPLNT0011314,TRXPLNT0011415,TRXPLNT0021314,TRXPLNT0021415"));
    for (const QString& n : names.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            s.catalogs << n.trimmed();
    s.server = Settings::contains(QStringLiteral("CapsuleStock/Server"))
                   ? ServerSpec::parse(Settings::value(QStringLiteral("CapsuleStock/Server")).trimmed())
                   : session().serverSpec();
    return s;
}

namespace {
// The schema step that gave the plant catalogs the capsule category and print description of their
// batch record lines and the account of the record, which the verification reads in each source.
constexpr int kCapsuleLabelStep = 37;
} // namespace

int verifyCapsuleStock(Db& db, const CapsuleSources& sources, JobProgress& progress)
{
    // Every source opened first: one that will not open stops the job before anything is written.
    std::vector<std::unique_ptr<Db>> opened;
    for (const QString& name : sources.catalogs)
        jobStep(QStringLiteral("Opening the plant catalog %1 on %2").arg(name, sources.server.display()), [&] {
            if (!Db::validCatalogName(name))
                throw DbError(QStringLiteral("\"%1\" is not a valid catalog name.").arg(name));
            if (!Db::catalogExists(sources.server, name))
                throw DbError(QStringLiteral("There is no catalog %1.").arg(name));
            opened.push_back(Db::openCatalog(sources.server, name));
            CatalogSchema::requireStep(*opened.back(), kCapsuleLabelStep, QStringLiteral("Capsule Distributor Stock Varification"));
        });
    const QStringList columns = {QStringLiteral("DepCD"), QStringLiteral("VRNo"), QStringLiteral("PrnDes"), QStringLiteral("ItmCD"),
                                 QStringLiteral("Cat"),   QStringLiteral("Batch"), QStringLiteral("Exp")};
    QList<QVariantList> gathered;
    for (size_t c = 0; c < opened.size(); ++c) {
        const QList<QVariantMap> rows = readRows(
            *opened[c], QStringLiteral("the capsule distributor's batch records of %1").arg(sources.catalogs[int(c)]),
            QStringLiteral("SELECT D.DepCD, D.VRNo, D.PrnDes, D.Itmcd AS ItmCD, D.Cat, D.Batch, D.Exp FROM SaleDPlnt D "
                           "JOIN SaleMPlnt M ON M.DepCD = D.DepCD AND M.DivCD = D.DivCD AND M.AcYr = D.AcYr "
                           "AND M.TrnType = D.TrnType AND M.billtype = D.billtype AND M.VRNo = D.VRNo "
                           "WHERE M.Accode IN (?, ?) GROUP BY D.VRNo, D.Itmcd, D.PrnDes, D.Cat, D.Batch, D.Exp, D.DepCD"),
            {QStringLiteral("0000364"), QStringLiteral("2010000")});
        progress.setTotal(rows.size());
        progress.setPlace(QStringLiteral("Transferring information..."));
        for (int i = 0; i < rows.size(); ++i) {
            progress.setCurrent(i + 1);
            QVariantList values;
            for (const QString& col : columns) {
                const QVariant v = rows[i].value(col.toLower());
                values << (v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(variantText(v)));
            }
            gathered << values;
        }
    }
    opened.clear();

    Transaction work(db);
    // TmpSale holds what the last verification gathered: written again only when that differs.
    const auto rowText = [](const QVariantList& values) {
        QStringList out;
        for (const QVariant& v : values)
            out << (v.isNull() ? QStringLiteral("\x01") : variantText(v));
        return out.join(QChar(0x1f));
    };
    QStringList wanted, held;
    for (const QVariantList& values : std::as_const(gathered))
        wanted << rowText(values);
    for (const QVariantMap& m : readRows(db, QStringLiteral("TmpSale"), QStringLiteral("SELECT %1 FROM TmpSale").arg(columns.join(QStringLiteral(", "))))) {
        QVariantList values;
        for (const QString& col : columns)
            values << m.value(col.toLower());
        held << rowText(values);
    }
    wanted.sort();
    held.sort();
    if (wanted != held) {
        jobStep(QStringLiteral("Emptying TmpSale"), [&] { db.execCount(QStringLiteral("DELETE FROM TmpSale")); });
        for (const QVariantList& values : std::as_const(gathered))
            jobStep(QStringLiteral("Writing TmpSale"), [&] {
                db.execCount(QStringLiteral("INSERT INTO TmpSale (%1) VALUES (?, ?, ?, ?, ?, ?, ?)").arg(columns.join(QStringLiteral(", "))),
                             values);
            });
    }
    QList<QVariantMap> pairs = readRows(db, QStringLiteral("TmpSale"),
                                        QStringLiteral("SELECT ItmCD, Batch, Exp, Cat, PrnDes FROM TmpSale "
                                                       "GROUP BY ItmCD, Batch, Exp, Cat, PrnDes"));
    // One order on both back ends (the servers' collations and NULL orders differ): the last pair of
    // a batch stays.
    const auto text = [](const QVariantMap& m, const char* c) { return variantText(m.value(QString::fromLatin1(c))); };
    std::stable_sort(pairs.begin(), pairs.end(), [&](const QVariantMap& a, const QVariantMap& b) {
        for (const char* c : {"itmcd", "batch", "exp", "cat", "prndes"}) {
            const int order = QString::compare(text(a, c), text(b, c));
            if (order != 0)
                return order < 0;
        }
        return false;
    });
    progress.setTotal(pairs.size());
    LotStore lots(db, {});
    for (int i = 0; i < pairs.size(); ++i) {
        progress.setCurrent(i + 1);
        const QVariantMap& p = pairs[i];
        const QVariant cat = p.value(QStringLiteral("cat")), prnDes = p.value(QStringLiteral("prndes"));
        const QString item = text(p, "itmcd"), batch = text(p, "batch"), exp = text(p, "exp");
        jobStep(QStringLiteral("Updating the category of %1 batch %2").arg(item, batch), [&] {
            for (const QString& table : {QStringLiteral("PurDPlnt"), QStringLiteral("SaleDPlnt")})
                db.execCount(QStringLiteral("UPDATE %1 SET Cat = ?, PrnDes = ? WHERE ItmCD = ? AND Batch = ? AND Exp = ? "
                                            "AND (Cat IS DISTINCT FROM ? OR PrnDes IS DISTINCT FROM ?)")
                                 .arg(table),
                             {cat, prnDes, item, batch, exp, cat, prnDes});
            lots.setCapsuleLabel(item, batch, exp, cat.toString(), prnDes.toString());
        });
    }
    save(work, QStringLiteral("the categories"));
    return int(gathered.size());
}

CapsuleName capsuleName(const QString& name)
{
    CapsuleName out;
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return out;
    out.color1 = name.left(slash).trimmed();
    const QString rest = name.mid(slash + 1);
    qsizetype mark = rest.indexOf(QLatin1Char('#'));
    if (mark < 0)
        mark = rest.indexOf(QLatin1Char('-'));
    if (mark >= 0) {
        out.color2 = rest.left(mark).trimmed();
        out.size = rest.mid(mark + 1).trimmed();
    }
    return out;
}

int updateCapsuleColours(Db& db, JobProgress& progress)
{
    Transaction work(db);
    const QList<QVariantMap> materials = readRows(db, QStringLiteral("the materials of division CP"),
                                                  QStringLiteral("SELECT ItmCD, ItmNM FROM MstItem WHERE DivCD = 'CP' ORDER BY ItmNM, ItmCD"));
    progress.setTotal(materials.size());
    int changed = 0;
    for (int i = 0; i < materials.size(); ++i) {
        progress.setCurrent(i + 1);
        const RowReader m(materials[i]);
        const CapsuleName parts = capsuleName(m.rawText("itmnm"));
        QStringList sets, differs;
        QVariantList params;
        const std::pair<const char*, std::optional<QString>> given[] = {
            {"Color1", parts.color1}, {"Color2", parts.color2}, {"Size", parts.size}};
        for (const auto& [column, part] : given)
            if (part) {
                sets << QStringLiteral("%1 = ?").arg(QString::fromLatin1(column));
                differs << QStringLiteral("%1 IS DISTINCT FROM ?").arg(QString::fromLatin1(column));
                params << *part;
            }
        if (sets.isEmpty())
            continue;
        // Only a material whose parts differ is written, and its version moves, so that the material
        // screen sees its record changed under it; one that holds them already is left alone.
        jobStep(QStringLiteral("Updating the colours of %1").arg(m.text("itmcd")), [&] {
            changed += db.execCount(QStringLiteral("UPDATE MstItem SET %1, RowVer = RowVer + 1 WHERE ItmCD = ? AND (%2)")
                                        .arg(sets.join(QStringLiteral(", ")), differs.join(QStringLiteral(" OR "))),
                                    params + QVariantList{m.value("itmcd")} + params);
        });
    }
    save(work, QStringLiteral("the colours and sizes"));
    return changed;
}

int updateCapsuleRates(Db& db, JobProgress& progress)
{
    Transaction work(db);
    const QList<QVariantMap> lines =
        readRows(db, QStringLiteral("the receipt lines"),
                 QStringLiteral("SELECT ItmCD, Rate FROM PurDPlnt WHERE Rate IS NOT NULL "
                                "ORDER BY ItmCD, CASE WHEN SRNDt IS NULL THEN 0 ELSE 1 END, SRNDt, AcYr, VRNo, Sr, DivCD, billtype, DepCD"));
    // The last line of each material gives its rate.
    std::map<QString, double> rates;
    for (const QVariantMap& l : lines) {
        const RowReader r(l);
        rates[r.text("itmcd")] = r.qty("rate");
    }
    progress.setTotal(qint64(rates.size()));
    int i = 0;
    for (const auto& [item, rate] : rates) {
        progress.setCurrent(++i);
        // A material's row that holds the rate already is not written.
        const double r = roundQty(rate);
        jobStep(QStringLiteral("Writing the rate of %1").arg(item), [&] {
            if (db.execCount(QStringLiteral("UPDATE DivRt SET Rate = ? WHERE ItmCD = ? AND Rate IS DISTINCT FROM ?"), {r, item, r}) == 0
                && db.scalar(QStringLiteral("SELECT COUNT(*) FROM DivRt WHERE ItmCD = ?"), {item}).toInt() == 0)
                db.execCount(QStringLiteral("INSERT INTO DivRt (ItmCD, Rate) VALUES (?, ?)"), {item, r});
        });
    }
    save(work, QStringLiteral("the rates"));
    return i;
}

SetupJob rateUpdateJob()
{
    return catalogJob(QStringLiteral("Rate Update"), QStringLiteral("Updates done"),
                      [](Db& db, JobProgress& p) { updateReceiptRates(db, p); });
}

QString inwardCheckEnding(const InwardCheck& done)
{
    QString out = QStringLiteral("Updates done");
    if (!done.skipped.isEmpty())
        out += QStringLiteral("\n\nNo test request was entered for these samples, their request numbers being taken by "
                              "other samples' requests of the same year:\n")
               + done.skipped.join(QLatin1Char('\n'));
    return out;
}

SetupJob inwardCheckJob()
{
    return catalogJobEnding(QStringLiteral("Inward to TR Check"), [](Db& db, JobProgress& p) {
        return inwardCheckEnding(checkInwardRequests(db, session().userName, p));
    });
}

SetupJob plantStockJob()
{
    return catalogJob(QStringLiteral("Plant Stock Update"), QStringLiteral("Stock Update Successfully...."),
                      [](Db& db, JobProgress& p) { updatePlantStock(db, p); }, true);
}

SetupJob capsuleStockJob()
{
    return catalogJob(QStringLiteral("Capsule Distributor Stock Varification"),
                      QStringLiteral("Process of Capsule Distributor Stock Varification completed."),
                      [](Db& db, JobProgress& p) { verifyCapsuleStock(db, capsuleSources(), p); }, true);
}

SetupJob capsuleColourJob()
{
    return catalogJob(QStringLiteral("Capsule Division CP Color1 / Color2 / Size Update"), QStringLiteral("Process Completed"),
                      [](Db& db, JobProgress& p) { updateCapsuleColours(db, p); });
}

SetupJob capsuleRateJob()
{
    return catalogJob(QStringLiteral("Rate Update for Capsule Distributor"), QStringLiteral("Updation Completed"),
                      [](Db& db, JobProgress& p) { updateCapsuleRates(db, p); });
}

} // namespace tarex
