/*
 * Seeds a small set of quality-control masters and books goods receipts against them. receiveLines
 * writes a note through ReceiptStore; the other two receive functions start from it, one folding
 * two lots into one by direct SQL, the other passing the note's lines on to TestRequestStore. The
 * supplier, maker and third party written into each receipt are the codes that seedQcMasters
 * inserts, so a test seeds first and receives afterwards.
 */
#include "QcFixture.h"
#include "qc_requests/TestRequestStore.h"
#include "receipt/ReceiptStore.h"

namespace tarex::test {

void seedQcMasters(Db& db)
{
    db.exec(QStringLiteral("INSERT INTO MstDiv (DivCD, Divnm) VALUES ('EX', 'EXPORT'), ('PH', 'PHARMA')"));
    db.exec(QStringLiteral("INSERT INTO MstAc (Accode, Type, Name, StateCD, DAct) VALUES "
                           "('0000001', 'DPUR', 'ACME CHEMICALS', '27', 0)"));
    db.exec(QStringLiteral("INSERT INTO MstOrgMfg (MfgCD, MfgNM) VALUES (5, 'ALPHA MFG')"));
    db.exec(QStringLiteral("INSERT INTO mstthirdparty (partycd, partynm) VALUES (1, 'SELF')"));
    db.exec(QStringLiteral("INSERT INTO COMPDATA (Code, SrNo, Data) VALUES (102, 1, 'IP'), (102, 2, 'BP')"));
    const QList<std::pair<const char*, const char*>> items{
        {"RM0001", "CITRIC ACID"}, {"RM0002", "LACTOSE"}, {"PM0001", "CARTON"}};
    int spec = 0;
    for (const auto& [code, name] : items) {
        // The counter goes up before it is formatted and is padded to three digits, so the items
        // get 2404/001, 2404/002 and 2404/003. The same number, unpadded, is arsrno below and srno
        // of the specification's one ASSAY row.
        const QString no = QStringLiteral("2404/%1").arg(++spec, 3, 10, QLatin1Char('0'));
        db.exec(QStringLiteral("INSERT INTO MstItem (ItmCD, ItmNM, IPack, IUnit, OPack, OUnit, TestWeight, DAct) "
                               "VALUES (?, ?, 'KG', 25, 'DRUM', 1, 0.5, 0)"),
                {QString::fromLatin1(code), QString::fromLatin1(name)});
        db.exec(QStringLiteral("INSERT INTO artestmst (armstno, aryrmnt, arsrno, itmcd, testtype, dact) "
                               "VALUES (?, '2404', ?, ?, 'IP', 0)"),
                {no, spec, QString::fromLatin1(code)});
        db.exec(QStringLiteral("INSERT INTO artestdet (srno, armstno, hotsr, testnm) VALUES (?, ?, 1, 'ASSAY')"),
                {spec, no});
    }
}

int receiveLines(Db& db, const QString& site, int yearCode, const QString& user, const QString& division,
                 const QList<std::pair<QString, QString>>& lines, const QDate& day, const QString& billType)
{
    GoodsReceipt n;
    n.division = division;
    n.billType = billType;
    n.voucherDate = day;
    n.billNo = QStringLiteral("INV/9");
    n.billDate = day.addDays(-2);
    n.supplier = QStringLiteral("0000001");
    n.transport = -99;
    for (const auto& [item, batch] : lines) {
        ReceiptLine l;
        l.itemCode = item;
        l.mfgCode = 5;
        l.partyCode = 1;
        l.batch = batch;
        l.mfg = QStringLiteral("01/2025");
        l.exp = QStringLiteral("12/2028");
        l.rate = 10;
        l.docQty = l.qty = 50;
        l.remark = QStringLiteral("2 DRUMS");
        l.labels = 2;
        l.arNo = untestedArNo(billType);
        l.arDate = day;
        n.lines << l;
    }
    return ReceiptStore(db, site, yearCode, user).save(n);
}

int receiveOneLotTwice(Db& db, const QString& site, int yearCode, const QString& user, const QString& division,
                       const QString& item, const QString& batch, const QDate& day)
{
    // The second lot needs a name of its own to pass through the save: for batch B1 the note is
    // written with B1 and B1X, 50 each.
    const QString second = batch + QStringLiteral("X");
    const int note = receiveLines(db, site, yearCode, user, division, {{item, batch}, {item, second}}, day);
    // Both lines and their invref rows take the first batch's name. The stock is merged instead of
    // renamed, since a rename would leave two rows of 50 for one lot: the second row goes and the
    // first is set to 50 + 50 = 100. Every statement is tied to this note and item, so other
    // receipts of the same batch keep their rows.
    db.exec(QStringLiteral("UPDATE PurDPlnt SET Batch = ? WHERE Batch = ? AND VRNo = ? AND ItmCD = ?"), {batch, second, note, item});
    db.exec(QStringLiteral("UPDATE invref SET Batch = ? WHERE Batch = ? AND VRNo = ? AND ItmCD = ?"), {batch, second, note, item});
    db.exec(QStringLiteral("DELETE FROM plntstock WHERE Batch = ? AND SRNNo = ? AND ItmCD = ?"), {second, note, item});
    db.exec(QStringLiteral("UPDATE plntstock SET InStc = 100 WHERE Batch = ? AND SRNNo = ? AND ItmCD = ?"), {batch, note, item});
    return note;
}

int receiveAndRequest(Db& db, const QString& site, int yearCode, const QString& user, const QString& division,
                      const QList<std::pair<QString, QString>>& lines, const QDate& day, const QString& billType)
{
    const int note = receiveLines(db, site, yearCode, user, division, lines, day, billType);
    TestRequestStore requests(db, site, yearCode, user, QStringLiteral("AL"));
    // pending() is asked once, before the first save, and by division only; the check on the
    // voucher number keeps requests from being raised for lines of other notes still waiting
    // there.
    for (const RequestLine& l : requests.pending(division)) {
        if (l.voucherNo != note)
            continue;
        GeneratedRequest r = requestFromLine(l, day);
        r.sentBy = user;
        requests.save(r);
    }
    return note;
}

} // namespace tarex::test
