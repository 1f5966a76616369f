/*
 * Builds the header fields for one test request, places them in an eight-column grid and copies a
 * RequestLine into them. The constructor creates the fields but lays out just the top row, the
 * display line and the List button; a derived screen places the others with the put...Row helpers
 * or putPair. Data flows one way, from the record to the widgets, and nothing here writes to the
 * database. The order of calls matters: fillRequestLists empties the division list, so
 * showChosenDivision comes after it, and clearRequest builds the bill types that showRequest then
 * searches.
 */
#include "qc_requests/RequestForm.h"
#include "frame/FrozenColumns.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tarex {

namespace {

QLabel* label(const QString& name, QWidget* parent, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// A box the screen fills; it still takes the cursor.
QLineEdit* box(const QString& name, QWidget* parent, int maxLength = 0)
{
    QLineEdit* b = lineBox(name, parent, maxLength);
    b->setReadOnly(true);
    return b;
}

} // namespace

// The fields become children of PicHead at once, so Qt deletes them with the form, but they get no
// position here. A field that a derived screen neither lays out nor hides would sit unplaced in
// the header's corner.
RequestForm::RequestForm(const QString& formName, const QString& heading, QWidget* parent)
    : DocumentForm({QStringLiteral("RM"), QStringLiteral("PM")}, parent)
{
    setObjectName(formName);
    CmdPre->hide();
    CmdNext->hide();
    CmbSType->hide();

    m_grid = new QGridLayout(PicHead);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(2);

    LblHead = label(QStringLiteral("LblHead"), PicHead, heading);
    const QFont big = headingFont();
    LblHead->setFont(big);
    LblD = label(QStringLiteral("LblD"), PicHead);
    LblR = label(QStringLiteral("LblR"), PicHead);
    Stp1 = label(QStringLiteral("Stp1"), PicHead, QStringLiteral("T.R."));
    Stp2 = label(QStringLiteral("Stp2"), PicHead, QStringLiteral("Sample"));
    CmbDivCD = comboBox(QStringLiteral("CmbDivCD"), PicHead);
    CmbType = comboBox(QStringLiteral("CmbType"), PicHead);
    // The row has no parent yet; addLayout below hands it to the grid, which then owns it. It
    // spans eight columns, the width of four caption and field pairs.
    m_top = new QHBoxLayout;
    m_top->addWidget(LblHead, 1);
    for (QLabel* s : {Stp1, Stp2}) {
        s->setAlignment(Qt::AlignCenter);
        s->setFixedSize(60, 22);
        // paintLamp colours the Window role of the palette, and a plain label paints that
        // background only with auto-fill on. Without this line the lamps would show no red or
        // green.
        s->setAutoFillBackground(true);
        m_top->addWidget(s);
    }
    m_top->addWidget(CmbDivCD);
    m_top->addWidget(CmbType);
    for (QLabel* l : {LblD, LblR}) {
        l->setFont(big);
        l->setAlignment(Qt::AlignCenter);
        m_top->addWidget(l);
    }
    m_grid->addLayout(m_top, 0, 0, 1, 8);

    LblReqNo = label(QStringLiteral("LblReqNo"), PicHead);
    DtpReqDt = dateBox(QStringLiteral("DtpReqDt"), PicHead);
    LblSMPNo = label(QStringLiteral("LblSMPNo"), PicHead);
    DtpSMPDt = dateBox(QStringLiteral("DtpSMPDt"), PicHead);
    TxtSmpBy = box(QStringLiteral("TxtSmpBy"), PicHead, 50);
    LblARNo = label(QStringLiteral("LblARNo"), PicHead);
    DtpARDt = dateBox(QStringLiteral("DtpARDt"), PicHead);
    LblReArNo = label(QStringLiteral("LblReArNo"), PicHead);
    DtpReArDt = dateBox(QStringLiteral("DtpReArDt"), PicHead);
    TxtPCode = box(QStringLiteral("TxtPCode"), PicHead);
    TxtName = box(QStringLiteral("TxtName"), PicHead);
    TxtICode = box(QStringLiteral("TxtICode"), PicHead);
    TxtIName = box(QStringLiteral("TxtIName"), PicHead);
    TxtBatch = box(QStringLiteral("TxtBatch"), PicHead);
    CmbMfg = comboBox(QStringLiteral("CmbMfg"), PicHead);
    CmbParty = comboBox(QStringLiteral("CmbParty"), PicHead);
    LblMfg = label(QStringLiteral("LblMfg"), PicHead);
    LblExp = label(QStringLiteral("LblExp"), PicHead);
    TxtQty = box(QStringLiteral("TxtQty"), PicHead);
    TxtPack = box(QStringLiteral("TxtPack"), PicHead);
    // The quantity beside its pack shows a large figure whole ("99999.500").
    TxtQty->setMinimumWidth(TxtQty->fontMetrics().horizontalAdvance(QStringLiteral("999999.999")) + 16);
    TxtOPack = box(QStringLiteral("TxtOPack"), PicHead);
    LblSRNNo = label(QStringLiteral("LblSRNNo"), PicHead);
    DtpSRNDt = dateBox(QStringLiteral("DtpSRNDt"), PicHead);
    LblRefNo = label(QStringLiteral("LblRefNo"), PicHead);
    DtpRefDt = dateBox(QStringLiteral("DtpRefDt"), PicHead);
    TxtConvRatio = box(QStringLiteral("TxtConvRatio"), PicHead);
    TxtSQty = box(QStringLiteral("TxtSQty"), PicHead, 14);
    CmbTestType = comboBox(QStringLiteral("CmbTestType"), PicHead);
    TxtLblReq = box(QStringLiteral("TxtLblReq"), PicHead);
    CmbMatSta = comboBox(QStringLiteral("CmbMatSta"), PicHead);
    TxtStrToQcQa = box(QStringLiteral("TxtStrToQcQa"), PicHead, 255);
    TxtSendBy = box(QStringLiteral("TxtSendBy"), PicHead, 50);
    TxtTestBy = box(QStringLiteral("TxtTestBy"), PicHead);
    TxtCPPrnDes = box(QStringLiteral("TxtCPPrnDes"), PicHead);
    TxtGRRate = box(QStringLiteral("TxtGRRate"), PicHead);
    TxtRate = box(QStringLiteral("TxtRate"), PicHead);
    // DtpReqDt is not in this list, nor CmbTestType in the next one, so both keep the state their
    // helper functions gave them. A screen that must lock them does so itself.
    for (QDateEdit* d : {DtpSMPDt, DtpARDt, DtpReArDt, DtpSRNDt, DtpRefDt})
        d->setEnabled(false);
    for (QComboBox* c : {CmbDivCD, CmbType, CmbMfg, CmbParty, CmbMatSta})
        c->setEnabled(false);
    // The order is fixed: clearRequest and showRequest choose these entries by position, 0
    // approved, 1 rejected, 2 under test. A new status belongs at the end.
    CmbMatSta->addItem(kStatusApproved, 0);
    CmbMatSta->addItem(kStatusRejected, 1);
    CmbMatSta->addItem(kStatusUnderTest, 2);

    LblDisplay = label(QStringLiteral("LblDisplay"), PicDet);
    LblDisplay->setFont(big);
    detailLayout()->insertWidget(0, LblDisplay);

    FrozenColumns::keep(OGrid, 1, {kListName, kListBatch});
    CmdList = new QPushButton(QStringLiteral("&List"), PicFunc);
    CmdList->setObjectName(QStringLiteral("CmdList"));
    // In a dialog, Enter can press an auto-default button; this keeps the key from starting the
    // list by accident.
    CmdList->setAutoDefault(false);
    // The button goes just before CmdFind. If CmdFind is not in the row, indexOf gives -1 and
    // insertWidget appends at the end; if the layout is of another kind, the button stays a child
    // of PicFunc without a place in it.
    if (auto* buttons = qobject_cast<QHBoxLayout*>(PicFunc->layout()))
        buttons->insertWidget(buttons->indexOf(CmdFind), CmdList);
}

// Scales the form's own font, so headings follow the user's font size: 10 points become 13, in
// bold.
QFont RequestForm::headingFont() const
{
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    return big;
}

// Pair n takes column 2n for its caption and 2n + 1 for its field, so pair 3 fills columns 6 and
// 7, the last of the eight. With a second widget both share the one field cell in equal widths.
void RequestForm::putPair(int row, int pair, const QString& caption, QWidget* a, QWidget* b)
{
    m_grid->addWidget(new QLabel(caption, PicHead), row, pair * 2);
    if (!b) {
        m_grid->addWidget(a, row, pair * 2 + 1);
        return;
    }
    auto* both = new QHBoxLayout;
    both->addWidget(a, 1);
    both->addWidget(b, 1);
    m_grid->addLayout(both, row, pair * 2 + 1);
}

void RequestForm::putRequestRow(int row)
{
    putPair(row, 0, QStringLiteral("T.R. No. :"), LblReqNo);
    putPair(row, 1, QStringLiteral("Dt. of T.R. :"), DtpReqDt);
    putPair(row, 2, QStringLiteral("S.R.N. No. :"), LblSRNNo, DtpSRNDt);
    putPair(row, 3, QStringLiteral("Ref. No. :"), LblRefNo, DtpRefDt);
}

void RequestForm::putReportRow(int row)
{
    putPair(row, 0, QStringLiteral("Analytical Report No. :"), LblARNo);
    putPair(row, 1, QStringLiteral("Dt. of A. R. :"), DtpARDt);
    putPair(row, 2, QStringLiteral("Last A.R. No. for RE-Test :"), LblReArNo);
    putPair(row, 3, QStringLiteral("Dt. of A. R. :"), DtpReArDt);
}

// Returns the first row after the block: called with 2 it fills rows 2, 3 and 4 and returns 5. The
// supplier and material row bypasses putPair because each name spans two columns beside its code.
int RequestForm::putLotRows(int row)
{
    m_grid->addWidget(new QLabel(QStringLiteral("Supplied by :"), PicHead), row, 0);
    m_grid->addWidget(TxtPCode, row, 1);
    m_grid->addWidget(TxtName, row, 2, 1, 2);
    m_grid->addWidget(new QLabel(QStringLiteral("Name of Materail :"), PicHead), row, 4);
    m_grid->addWidget(TxtICode, row, 5);
    m_grid->addWidget(TxtIName, row, 6, 1, 2);
    ++row;
    putPair(row, 0, QStringLiteral("Batch No./Lot No. :"), TxtBatch);
    putPair(row, 1, QStringLiteral("Mfg. by :"), CmbMfg);
    putPair(row, 2, QStringLiteral("Third Party Name :"), CmbParty);
    putPair(row, 3, QStringLiteral("Mfg. Date :"), LblMfg);
    ++row;
    putPair(row, 0, QStringLiteral("Qty. Purchased :"), TxtQty, TxtPack);
    putPair(row, 1, QStringLiteral("Outer pack :"), TxtOPack);
    putPair(row, 2, QStringLiteral("Rate / Landed rate :"), TxtGRRate, TxtRate);
    putPair(row, 3, QStringLiteral("Exp. Date :"), LblExp);
    return row + 1;
}

void RequestForm::putStoreRemarkRow(int row)
{
    m_grid->addWidget(new QLabel(QStringLiteral("Remark from R.M./P.M. Store To Q.C./Q.A. Dept. (TO BE TESTED FOR) :"), PicHead),
                      row, 0, 1, 4);
    m_grid->addWidget(TxtStrToQcQa, row, 4, 1, 4);
}

// Takes the day from the server's clock, so a wrong date on a workstation does not reach the form.
QDate RequestForm::serverDate() { return session().serverNow().date(); }

// Negative numbers give an empty text too, not just 0.
QString RequestForm::numberText(int n) { return n > 0 ? QString::number(n) : QString(); }
QString RequestForm::shownDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }
// Takes the first two characters and drops the rest, so "RM" becomes "R", a line break, "M". An
// empty text still gives the line break.
QString RequestForm::vertical(const QString& two) { return two.left(1) + QLatin1Char('\n') + two.mid(1, 1); }

void RequestForm::paintLamp(QLabel* lamp, bool on)
{
    QPalette p = lamp->palette();
    p.setColor(QPalette::Window, on ? QColor(0, 128, 0) : QColor(Qt::red));
    p.setColor(QPalette::WindowText, Qt::white);
    lamp->setPalette(p);
}

// A database error is shown to the user and not passed on, so the caller cannot tell that it
// happened. The lists load in sequence, and those after the failing query are not refilled.
void RequestForm::fillRequestLists()
{
    try {
        Db& db = database();
        CmbDivCD->clear();
        const auto divisions = db.rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD"));
        // The row is read by the lower-case column name although the statement spells it DivCD.
        // The item data is the position in the sorted list, not a code from the table.
        for (int i = 0; i < divisions.size(); ++i)
            CmbDivCD->addItem(variantText(divisions[i].value(QStringLiteral("divcd"))), i);
        fillCompDataList(CmbTestType, db, 102);
        if (CmbTestType->count() > 0)
            CmbTestType->setCurrentIndex(0);
        fillList(CmbMfg, db, QStringLiteral("mfgnm"), QStringLiteral("mfgcd"), QStringLiteral("mstorgmfg"));
        fillList(CmbParty, db, QStringLiteral("partynm"), QStringLiteral("partycd"), QStringLiteral("mstthirdparty"));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

// A division missing from the list, for instance after a failed load, is appended so that the box
// can still show it. Its data continues the numbering: after entries 0 to 2 it gets 3.
void RequestForm::showChosenDivision()
{
    const int at = CmbDivCD->findText(division());
    if (at >= 0) {
        CmbDivCD->setCurrentIndex(at);
    } else {
        CmbDivCD->addItem(division(), CmbDivCD->count());
        CmbDivCD->setCurrentIndex(CmbDivCD->count() - 1);
    }
}

// Leaves the division box, the test type, the lamps and LblDisplay as they are; a screen resets
// those itself.
void RequestForm::clearRequest(const QDate& today)
{
    for (QLabel* l : {LblReqNo, LblSMPNo, LblARNo, LblReArNo, LblSRNNo, LblRefNo, LblMfg, LblExp})
        l->clear();
    // An invalid QVariant removes the dynamic property, so the source kind of the last request
    // does not stay on the label.
    LblRefNo->setProperty("tag", QVariant());
    for (QLineEdit* b : {TxtPCode, TxtName, TxtICode, TxtIName, TxtBatch, TxtPack, TxtOPack, TxtStrToQcQa, TxtSendBy,
                         TxtTestBy, TxtSmpBy, TxtCPPrnDes, TxtLblReq})
        b->clear();
    TxtQty->setText(QStringLiteral("0.000"));
    TxtSQty->setText(QStringLiteral("0.000"));
    // The ratio starts at 1, not 0 like the quantities and rates around it.
    TxtConvRatio->setText(QStringLiteral("1.000"));
    TxtGRRate->setText(QStringLiteral("0.000"));
    TxtRate->setText(QStringLiteral("0.000"));
    for (QDateEdit* d : {DtpReqDt, DtpSMPDt, DtpARDt, DtpReArDt, DtpSRNDt, DtpRefDt})
        d->setDate(today);
    CmbMatSta->setCurrentIndex(2);
    // The constructor leaves this box empty, so the first call here fills it. Clearing it first
    // keeps RM and PM from being added again on later calls.
    CmbType->clear();
    CmbType->addItem(QStringLiteral("RM"), 0);
    CmbType->addItem(QStringLiteral("PM"), 1);
    CmbType->setCurrentIndex(0);
    CmbMfg->setCurrentIndex(-1);
    CmbParty->setCurrentIndex(-1);
    LblD->setText(vertical(division()));
    // Reads the bill type just selected, so it must follow the rebuilding of CmbType.
    LblR->setText(vertical(CmbType->currentText()));
}

// Does not touch the sample number and date or the last report for a re-test; these keep their
// content unless the screen clears or fills them. CmbType must already hold its entries from
// clearRequest.
void RequestForm::showRequest(const RequestLine& l, const QDate& today)
{
    const int bill = CmbType->findText(l.billType);
    if (bill >= 0)
        CmbType->setCurrentIndex(bill);
    // Keeps the source kind beside the reference number, as a property that the label does not
    // display.
    LblRefNo->setProperty("tag", l.sourceKind);
    LblReqNo->setText(numberText(l.requestNo));
    DtpReqDt->setDate(l.isRequest() && l.requestDate.isValid() ? l.requestDate : today);
    // The report number and its date both depend on hasArNo, so a line without a report shows an
    // empty number and today's date.
    LblARNo->setText(l.hasArNo() ? l.arNo : QString());
    DtpARDt->setDate(l.hasArNo() && l.arDate.isValid() ? l.arDate : today);
    LblSRNNo->setText(QString::number(l.srnNo));
    DtpSRNDt->setDate(l.srnDate.isValid() ? l.srnDate : today);
    LblRefNo->setText(l.refNo.trimmed());
    DtpRefDt->setDate(l.refDate.isValid() ? l.refDate : today);
    TxtPCode->setText(l.supplier);
    TxtName->setText(l.supplierName);
    TxtICode->setText(l.itemCode);
    TxtIName->setText(l.itemName);
    TxtPack->setText(l.pack);
    TxtOPack->setText(l.outerPack);
    // An unknown code deselects the box; otherwise the maker of the request shown before would
    // remain.
    if (!selectByItemData(CmbMfg, l.mfgCode))
        CmbMfg->setCurrentIndex(-1);
    if (!selectByItemData(CmbParty, l.partyCode))
        CmbParty->setCurrentIndex(-1);
    TxtBatch->setText(l.batch);
    LblMfg->setText(l.mfg);
    LblExp->setText(l.exp);
    TxtQty->setText(fixed(l.qty, 3));
    TxtConvRatio->setText(fixed(l.convRatio, 3));
    TxtSQty->setText(fixed(l.sampleQty, 3));
    TxtGRRate->setText(fixed(l.invoiceRate, 3));
    TxtRate->setText(fixed(l.landedRate, 3));
    // Only the first letter counts, and it must be a capital: "A" selects 0 and "R" selects 1. An
    // empty status or another letter falls to 2, under test.
    const QChar first = l.status.isEmpty() ? QLatin1Char('U') : l.status.at(0);
    CmbMatSta->setCurrentIndex(first == QLatin1Char('A') ? 0 : first == QLatin1Char('R') ? 1 : 2);
    TxtStrToQcQa->setText(l.storeRemark);
    TxtSendBy->setText(l.sentBy);
    TxtTestBy->setText(l.testedBy);
    TxtSmpBy->setText(l.sampledBy);
    TxtCPPrnDes->setText(l.remark);
    int type = CmbTestType->findText(l.testType);
    // A test type that is not in the list is appended, so the request shows its own text and not a
    // neighbour's. The entry stays, and the next request with that type finds it.
    if (type < 0) {
        CmbTestType->addItem(l.testType);
        type = CmbTestType->count() - 1;
    }
    CmbTestType->setCurrentIndex(type);
    TxtLblReq->setText(QString::number(l.labels));
    // Uses the record's bill type, not the box, so the side letters are right even when CmbType
    // has no such entry.
    LblR->setText(vertical(l.billType));
}

} // namespace tarex
