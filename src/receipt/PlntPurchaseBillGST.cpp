/*
 * Takes in goods receipts with GST, one line per lot, on top of the shared GoodsReceiptForm. A
 * typed material code opens the material's lots for picking; Enter in the manufacturer opens a
 * small frame for the third party, and Enter in the box packing opens one for the label count,
 * whose own Enter adds the line. entryLine gathers the boxes and m_lineRates into an untested line
 * dated by the server, and addReceiptLine places it in m_lines. editLine brings a line back into
 * the same boxes. The two frames float over the row, so the steps that clear the form or finish a
 * line also hide them.
 */
#include "receipt/PlntPurchaseBillGST.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/MonthPair.h"
#include "catalog/MonthYear.h"
#include "catalog/Session.h"
#include "masters/Material.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptEntry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

namespace {

ReceiptNoteForm::Captions receiptCaptions()
{
    return {QStringLiteral("Goods Receipt Note - GST"), QStringLiteral("Goods Receipt Note - "),
            QStringLiteral("Challan/ Inv. No. :"), QStringLiteral("Ex. Inv. No. :"), QStringLiteral("Received by :")};
}

} // namespace

PlntPurchaseBillGST::PlntPurchaseBillGST(QWidget* parent) : GoodsReceiptForm(receiptCaptions(), false, parent)
{
    setObjectName(QStringLiteral("PlntPurchaseBillGST"));
    // Creates TxtLblReq and the two floating frames, so it comes before finishForm, which names
    // the box, and before wireOwnKeys and clearDocument, which use the frames.
    buildEntryRow();
    setUpLotPicker();

    CmdView->setText(QStringLiteral("Store Receipt Note"));
    CmdList = new QPushButton(QStringLiteral("&List"), PicFunc);
    CmdList->setObjectName(QStringLiteral("CmdList"));
    // Without this, Qt may treat the button as one that Enter presses when the form sits in a
    // dialog, and Enter is the key that moves through the boxes here.
    CmdList->setAutoDefault(false);
    if (auto* row = qobject_cast<QHBoxLayout*>(PicFunc->layout()))
        row->insertWidget(row->indexOf(CmdClose), CmdList);
    connect(CmdList, &QPushButton::clicked, this, [this] { Msg::info(QStringLiteral("Under Development"), this); });

    OGrid->showLines(m_lines, ReceiptGrid::columns());

    // The entry order.
    finishForm({TxtPCode,   TxtName,    DtpEDt,      CmbType,     TxtBillNo,   DtpBDt,     TxtEBillNo,
                DtpEBDt,    TxtGRNo,    CmbTrans,    TxtLRNo,     TxtRecN,     TxtOthDetail, TxtICode, TxtHSNCD,    TxtIName,    CmbMfg,      CmbParty,   TxtBatch,
                MskMfg,     MskExp,     TxtPRate,    TxtDQty,     TxtQty,      TxtSGstP,   TxtCGstP,
                TxtIGstP,   TxtCPPrnDes, TxtLblReq,  TxtTIGstAmt, TxtTCGstAmt, TxtTSGstAmt, CmbFreightT,
                TxtFreight, TxtOthpm,   CmdSave,     CmdNew,      CmdModify,   CmdPre,     CmdNext,
                CmdFind,    CmdView,    CmdList,     CmdClose});
    wireOwnKeys();
    newDocument();
}

// ---- layout

void PlntPurchaseBillGST::buildEntryRow()
{
    HDGrid = new QWidget(PicDet);
    HDGrid->setObjectName(QStringLiteral("HDGrid"));
    connect(CmdOK, &QPushButton::clicked, this, [this] { addReceiptLine(); });
    // Eighteen boxes and eighteen widths in the same order. The third party has no column in this
    // row; CmbParty moves into a frame of its own below.
    layEntryRow(HDGrid,
                {{QStringLiteral("Sr"), TxtOSrNo},          {QStringLiteral("Code"), TxtICode},
                 {QStringLiteral("HSN_Code"), TxtHSNCD},    {QStringLiteral("Product Name"), TxtIName},
                 {QStringLiteral("Pack"), TxtPack},         {QStringLiteral("Manufacturer"), CmbMfg},
                 {QStringLiteral("Batch"), TxtBatch},       {QStringLiteral("Mfg."), MskMfg},
                 {QStringLiteral("Exp."), MskExp},          {QStringLiteral("Rate"), TxtPRate},
                 {QStringLiteral("Doc.Qty"), TxtDQty},      {QStringLiteral("Rec. Qty"), TxtQty},
                 {QStringLiteral("SGST"), TxtSGstP},        {QStringLiteral("CGST"), TxtCGstP},
                 {QStringLiteral("IGST"), TxtIGstP},        {QStringLiteral("Box Packing"), TxtCPPrnDes},
                 {QStringLiteral("Amt."), TxtAmount},       {QString(), CmdOK}},
                {35, 75, 75, 220, 50, 150, 110, 70, 70, 80, 80, 80, 50, 50, 50, 120, 90, 30}, true);
    // The name never gives way to a row short of room: a material's name shows whole.
    TxtIName->setMinimumWidth(220);

    // Frames that float over the entry row while they are used.
    FraTP = new QGroupBox(QStringLiteral("Third Party Name"), PicDet);
    FraTP->setObjectName(QStringLiteral("FraTP"));
    // CmbParty comes from the base form, so it is moved into the frame here rather than created.
    // The frame owns it from now on.
    CmbParty->setParent(FraTP);
    (new QVBoxLayout(FraTP))->addWidget(CmbParty);
    FraLbl = new QGroupBox(QStringLiteral("No of Labels to print"), PicDet);
    FraLbl->setObjectName(QStringLiteral("FraLbl"));
    TxtLblReq = lineBox("TxtLblReq", FraLbl, 3);
    digitKeysOnly(TxtLblReq);
    (new QVBoxLayout(FraLbl))->addWidget(TxtLblReq);
    for (QGroupBox* frame : {FraTP, FraLbl}) {
        // The frames lie over the entry row, and a plain child widget paints no background of its
        // own: without the fill, the boxes underneath would show through.
        frame->setAutoFillBackground(true);
        frame->hide();
    }
}

// ---- keys

void PlntPurchaseBillGST::wireOwnKeys()
{
    FieldKeys* keys = FieldKeys::of(this);
    // A manufacturer left unselected becomes the "none" entry before the focus moves on. The frame
    // is shown first because a box in a hidden frame cannot hold the focus.
    keys->onEnter(CmbMfg, [this] {
        if (CmbMfg->currentIndex() < 0)
            selectByItemData(CmbMfg, kNoneCode);
        showFrameUnder(FraTP, CmbMfg);
        CmbParty->setFocus(Qt::TabFocusReason);
        return false;
    });
    keys->onEnter(CmbParty, [this] {
        // Hiding a frame that holds the focus makes Qt pass the focus on by itself, so the batch
        // box is given the focus after the hiding, not before.
        FraTP->hide();
        TxtBatch->setFocus(Qt::TabFocusReason);
        return false;
    });
    keys->onEnter(TxtCPPrnDes, [this] {
        showFrameUnder(FraLbl, TxtCPPrnDes);
        TxtLblReq->setFocus(Qt::TabFocusReason);
        return false;
    });
    keys->onEnter(TxtLblReq, [this] {
        addReceiptLine();
        return false;
    });
    // Lets eventFilter close the frame when the third party is left by mouse or Tab, where the
    // Enter handler above does not run.
    CmbParty->installEventFilter(this);
}

bool PlntPurchaseBillGST::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CmbParty && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Opening the combo's own list or switching to another window also takes the focus from
        // the box, but the user has not finished with it, so the frame stays open for those two
        // reasons. The event still goes on to the base filter.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            FraTP->hide();
    }
    return GoodsReceiptForm::eventFilter(watched, event);
}

void PlntPurchaseBillGST::enterItemCode() { lookupMaterial(true); }

void PlntPurchaseBillGST::materialChosen()
{
    // A material picked by name goes straight to the manufacturer; the lots are offered only on
    // the way through the code box.
    lookupMaterial(false);
    CmbMfg->setFocus(Qt::TabFocusReason);
}

// ---- clearing

void PlntPurchaseBillGST::clearDocument()
{
    clearReceipt();
    FraTP->hide();
    FraLbl->hide();
    // Fills an empty box only, whereas clearLineFields puts the count back to 1 whatever it held.
    if (TxtLblReq->text().isEmpty())
        TxtLblReq->setText(QStringLiteral("1"));
    computeTotals(); // a note without lines: freight GST rates of 0
}

void PlntPurchaseBillGST::clearLineFields()
{
    clearEntryRow();
    TxtLblReq->setText(QStringLiteral("1"));
    FraTP->hide();
    FraLbl->hide();
    TxtICode->setFocus(Qt::OtherFocusReason);
}

// ---- the entry row

bool PlntPurchaseBillGST::lookupMaterial(bool offerLots)
{
    if (!readMaterial())
        return false;
    if (!offerLots)
        return true;
    // The flag holds for this one opening of the picker and is taken back at once, so a later
    // opening does not start with it set.
    m_offerAllLots = true;
    BtcGrid->openAll(true);
    m_offerAllLots = false;
    // With no lot to pick, entry goes on at the manufacturer; otherwise the focus goes into the
    // list. Both ways return true, because the result tells whether the material was read and not
    // whether it has lots.
    if (BtcGrid->rowCountShown() == 0)
        CmbMfg->setFocus(Qt::TabFocusReason);
    else
        BtcGrid->enter();
    return true;
}

ReceiptLine PlntPurchaseBillGST::entryLine() const
{
    // The rate is rounded by roundQty, as the quantities are, and not by roundAmount, which is for
    // money amounts.
    ReceiptLine l = entryRowLine(roundQty(leadingNumber(TxtPRate->text())));
    l.hsnCode = TxtHSNCD->text().trimmed();
    l.gst = m_lineRates;
    l.amounts = computeLineAmounts(l.rate, l.qty, l.gst);
    // Every line of this screen is received untested: its lot waits for quality control, an own
    // material's too (this screen takes no A.R. details).
    l.sampleNo = 0;
    l.arNo = untestedArNo(CmbType->currentText());
    l.arDate = serverToday();
    // Copied from the A.R. date instead of asking the server again, so the two dates cannot fall
    // on different days around midnight.
    l.sampleDate = l.arDate; // the server date on which the line is entered
    // An empty box counts as one label; otherwise the typed number is taken as it is, so 3 gives 3
    // and a typed 0 gives 0.
    l.labels = TxtLblReq->text().trimmed().isEmpty() ? 1 : TxtLblReq->text().trimmed().toInt();
    return l;
}

bool PlntPurchaseBillGST::addReceiptLine()
{
    if (!entryRowReady())
        return false;
    ReceiptLine l;
    // The line is built inside the try and before any frame is closed. On a database error the
    // method returns with m_lines unchanged and the entry row still as typed, so the user can
    // press OK again.
    try {
        l = entryLine();
    } catch (const DbError& e) {
        reportFailure(e);
        return false;
    }
    FraAR->hide();
    FraTP->hide();
    FraLbl->hide();
    computeLineAmount();
    // Works on the local line, so it has to come before placeLine for its result to reach m_lines.
    keepQualityStamp(l);
    placeLine(m_lines, l);
    return true;
}

bool PlntPurchaseBillGST::editLine(int row)
{
    if (state() == State::Viewing || row < 0 || row >= m_lines.size())
        return false;
    const ReceiptLine l = m_lines[row];
    if (!mayChangeLine(l))
        return false;
    // The material's own details and today's GST rates of the master for this supplier.
    if (!copyLineToEntryRow(l, [this] { return readMaterial().has_value(); }, 3))
        return false;
    // Set after the copy has read the material again, so the line's own HSN code stands over
    // whatever that read put in the box. The GST rates, by contrast, are the ones just read.
    TxtHSNCD->setText(l.hsnCode);
    TxtLblReq->setText(QString::number(l.labels));
    // Reached only when the copy succeeded, so a failed read does not leave the row marked as
    // under change.
    lineOpened(row);
    return true;
}


} // namespace tarex
