/*
 * Records goods going back to a supplier and, with ChkTransout ticked, goods transferred out;
 * kind() passes that mode to the heading, the lots on offer and the store. A material code makes
 * offerReturnLots fill m_lots through the picker, pickReturnLot copies the chosen lot into the
 * entry row, and addReturnLine places the row in m_lines. currentNote rebuilds the whole note from
 * the header and m_lines, and totals, checks and saving all start from it. loadDocument goes the
 * other way and keeps the stored note's identity in m_loaded for later changes. Database work on
 * notes goes through a ReturnStore made for the current session.
 */
#include "receipt/PlntPurchaseReturnGST.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/MonthPair.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/Numbers.h"
#include "receipt/ApprovedRequest.h"
#include "receipt/ReceiptEntry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tarex {

namespace ReturnGrid {

namespace {
// Shown columns are as wide as the entry box above them; hidden columns have width 0.
const int kWidths[ColumnCount] = {35, 70, 0, 220, 50, 0, 140, 100, 65, 65, 80, 80, 80, 50, 0, 50, 0,
                                  50, 0, 110, 90, 60, 80, 80, 80, 55, 55, 55, 0, 0, 130, 0, 0, 0};
} // namespace

// Four columns are written here; the rest fall through to the text shared with the receipt grid,
// so a change made there shows on this screen too.
QString text(const ReturnEntryLine& l, Column c)
{
    switch (c) {
    case MfgName: return l.mfgName;
    case SrnNo: return QString::number(l.srnNo);
    case SrnDate: return formatDate(l.srnDate);
    case PartyName: return l.partyName;
    default: return ReceiptGrid::noteLineText(l, c);
    }
}

QList<LineColumn<ReturnEntryLine>> columns()
{
    QList<LineColumn<ReturnEntryLine>> out;
    // Columns of width 0 are added as hidden ones instead of being left out, so a column's place
    // in the grid stays equal to its Column value. kWidths follows the same order, and a new
    // column needs its width at the matching place.
    for (int c = 0; c < ColumnCount; ++c) {
        const bool left = c == Hsn || c == Name || c == Pack || c == Batch;
        // The number c is captured by value, so each column keeps its own; captured by reference,
        // it would refer to a loop variable that is gone by the time the grid asks for text.
        out.append({QString(), kWidths[c], [c](const ReturnEntryLine& l) { return text(l, Column(c)); }, kWidths[c] == 0,
                    left ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter});
    }
    return out;
}

} // namespace ReturnGrid

namespace {

std::function<void(PlntPurchaseReturnGST&)>& viewerSlot()
{
    // A static inside the function is built on the first call, so setViewer can run during
    // start-up whatever the order in which other globals are set up. The one viewer serves all
    // windows of this class.
    static std::function<void(PlntPurchaseReturnGST&)> viewer;
    return viewer;
}


// Always three decimals, used for rates as well as quantities: 2.5 is shown as 2.500.
QString qty3(double v) { return fixed(roundQty(v), 3); }
QString amt2(double v) { return fixed(roundAmount(v), 2); }
double number(const QLineEdit* box) { return leadingNumber(box->text()); }

ReceiptNoteForm::Captions returnCaptions()
{
    return {QStringLiteral("Goods Return Note"), QStringLiteral("Goods Return Note - "),
            QStringLiteral("Referance Challan/ Inv. No. :"), QStringLiteral("Referance Ex. Inv. No. :"),
            QStringLiteral("Return by :")};
}

} // namespace

void PlntPurchaseReturnGST::setViewer(std::function<void(PlntPurchaseReturnGST&)> viewer)
{
    // Replaces any earlier viewer. Setting an empty function brings back the plain message in
    // viewDocument.
    viewerSlot() = std::move(viewer);
}

PlntPurchaseReturnGST::PlntPurchaseReturnGST(QWidget* parent) : ReceiptNoteForm(returnCaptions(), parent)
{
    setObjectName(QStringLiteral("PlntPurchaseReturnGST"));
    // Creates ChkTransout, which kind() reads, and the receipt note boxes named in the list below,
    // so it has to run before finishForm and newDocument.
    buildOwnParts();
    OGrid->showLines(m_lines, ReturnGrid::columns());
    OGrid->horizontalHeader()->hide();
    // The receipt note number and date stand before the A.R. boxes, in the order in which the A.R.
    // frame shows them.
    finishForm({TxtPCode,   TxtName,    DtpEDt,   CmbType,     TxtBillNo,   DtpBDt,      TxtEBillNo,  DtpEBDt,
                TxtGRNo,    CmbTrans,   TxtLRNo,  TxtRecN,     TxtOthDetail, TxtICode,   TxtHSNCD,    TxtIName,
                CmbMfg,     CmbParty,   TxtBatch, MskMfg,      MskExp,      TxtPRate,    TxtDQty,     TxtQty,
                TxtSGstP,   TxtCGstP,   TxtIGstP, TxtCPPrnDes, TxtSRNNo,    DtpSRNDt,    TxtARNo,     DtpARDt,
                TxtAssay,   TxtLodWat,  TxtExtra, TxtTIGstAmt, TxtTCGstAmt, TxtTSGstAmt, CmbFreightT, TxtFreight,
                TxtOthpm,   CmdSave,    CmdNew,   CmdModify,   CmdPre,      CmdNext,     CmdFind,     CmdView,
                CmdClose});
    wireOwnKeys();
    newDocument();
}

ReturnKind PlntPurchaseReturnGST::kind() const
{
    // The mode is read from the check box each time and kept nowhere else, so the box must be set
    // before a note is loaded or its lots are offered.
    return ChkTransout->isChecked() ? ReturnKind::Transfer : ReturnKind::Return;
}

// ---- layout

void PlntPurchaseReturnGST::buildOwnParts()
{
    // The mode: the chooser ticks it; nothing on the screen changes it.
    ChkTransout = new QCheckBox(QStringLiteral("Transfer out"), PicHead);
    ChkTransout->setObjectName(QStringLiteral("ChkTransout"));
    // This keeps the keyboard away and the next line the mouse; setting the box from code still
    // works.
    ChkTransout->setFocusPolicy(Qt::NoFocus);
    ChkTransout->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (auto* g = qobject_cast<QGridLayout*>(PicHead->layout()))
        g->addWidget(ChkTransout, 3, 6);
    // toggled fires only when the state changes. Where the mode may have stayed the same,
    // clearDocument and loadDocument call showModeHeading themselves.
    connect(ChkTransout, &QCheckBox::toggled, this, [this] { showModeHeading(); });

    PicEntry = new QWidget(PicDet);
    PicEntry->setObjectName(QStringLiteral("PicEntry"));
    connect(CmdOK, &QPushButton::clicked, this, [this] { addReturnLine(); });
    // Each box under its caption, so the row and its captions keep together as the row gives way
    // to a narrower screen.
    QGridLayout* row = tarex::layEntryRow(
        PicEntry,
        {{QStringLiteral("Sr"), TxtOSrNo},           {QStringLiteral("Code"), TxtICode},
         {QStringLiteral("HSN_Code"), TxtHSNCD},     {QStringLiteral("Product Name"), TxtIName},
         {QStringLiteral("Pack"), TxtPack},          {QStringLiteral("Manufacturer"), CmbMfg},
         {QStringLiteral("Third Party"), CmbParty},  {QStringLiteral("Batch"), TxtBatch},
         {QStringLiteral("Mfg."), MskMfg},           {QStringLiteral("Exp."), MskExp},
         {QStringLiteral("Rate"), TxtPRate},         {QStringLiteral("A.Rec.Qty"), TxtDQty},
         {QStringLiteral("Return Qty"), TxtQty},     {QStringLiteral("SGST"), TxtSGstP},
         {QStringLiteral("CGST"), TxtCGstP},         {QStringLiteral("IGST"), TxtIGstP},
         {QStringLiteral("Box Packing"), TxtCPPrnDes}, {QStringLiteral("Amt."), TxtAmount},
         {QString(), CmdOK}},
        {35, 75, 75, 220, 50, 150, 150, 110, 70, 70, 80, 80, 80, 50, 50, 50, 120, 90, 30}, true, 3);
    detailLayout()->insertWidget(0, PicEntry);
    // Columns count from 0, so the return quantity, thirteenth in the list, is column 12. A box
    // added before it shifts this number. The name given here is how showModeHeading finds the
    // caption to reword.
    if (QLayoutItem* qtyCaption = row->itemAtPosition(0, 12); qtyCaption && qtyCaption->widget())
        qtyCaption->widget()->setObjectName(QStringLiteral("LblQtyHead"));
    // The captions as one line, kept for the mode's wording; the row shows them over its boxes.
    LblHD = new QLabel(returnNoteHeader(), PicDet);
    LblHD->setObjectName(QStringLiteral("LblHD"));
    LblHD->hide();

    // The A.R. details frame takes the lot's store receipt note first.
    FraAR->setTitle(QStringLiteral("     S.R.N.No && Dt.                          |    A.R.No. && Dt                    "
                                   "                      | Assay | LOD/W | Extra"));
    TxtSRNNo = lineBox("TxtSRNNo", FraAR, 10);
    digitKeysOnly(TxtSRNNo);
    DtpSRNDt = dateBox("DtpSRNDt", FraAR);
    if (auto* row = qobject_cast<QHBoxLayout*>(FraAR->layout())) {
        // Both boxes go in at place 0, so the one inserted last comes first: the number, then its
        // date, then the A.R. boxes already there.
        row->insertWidget(0, DtpSRNDt);
        row->insertWidget(0, TxtSRNNo);
    }

    // The lot picker: the lots of the mode for a material, or the unexpired stock lots of the batch box.
    BtcGrid->setColumns({{QString(), QStringLiteral("mfgcd"), 0},
                         {QStringLiteral("Manufacturer"), QStringLiteral("mfgnm"), 140},
                         {QStringLiteral("Batch"), QStringLiteral("batch"), 110},
                         {QStringLiteral("Mfg"), QStringLiteral("mfg"), 60},
                         {QStringLiteral("Exp"), QStringLiteral("exp"), 60},
                         {QStringLiteral("Rate"), QStringLiteral("rate"), 80},
                         {QString(), QStringLiteral("partycd"), 0},
                         {QStringLiteral("Third Party Name"), QStringLiteral("partynm"), 130},
                         {QStringLiteral("SRN No."), QStringLiteral("srnno"), 60},
                         {QStringLiteral("SRN Dt."), QStringLiteral("srndt"), 75},
                         {QStringLiteral("A.R.No."), QStringLiteral("arno"), 80},
                         {QStringLiteral("A.R. Dt."), QStringLiteral("ardt"), 75},
                         {QStringLiteral("Assay"), QStringLiteral("assay"), 55},
                         {QStringLiteral("LOD/Water"), QStringLiteral("lodwat"), 55},
                         {QStringLiteral("Extra"), QStringLiteral("extra"), 55},
                         {QStringLiteral("Act.Rec.Qty"), QStringLiteral("qty"), 80},
                         {QStringLiteral("Ret.Qty"), QStringLiteral("retqty"), 80}});
    BtcGrid->setKeyFields(QStringLiteral("batch"), QStringLiteral("batch"));
    // Runs when the picker asks for rows and refills m_lots each time. Each row carries its index
    // in m_lots under "lot", which is what pickReturnLot gets back, so m_lots must stay as it is
    // between the listing and the choice.
    BtcGrid->setSource([this](bool) {
        QList<QVariantMap> rows;
        const QString item = TxtICode->text().trimmed();
        try {
            // m_offerModeLots is true only while offerReturnLots opens the picker; at other times
            // the list holds unexpired stock lots for the batch box.
            if (m_offerModeLots) {
                m_lots = store(database()).offerLots(item, kind());
            } else {
                m_lots.clear();
                for (const StockLot& s : lookups().unexpiredLots(item, monthKey(serverToday())))
                    m_lots.append(lotFromStock(s, s.rate)); // the batch box's lots: the landed rate, no quantities
            }
        } catch (const DbError& e) {
            reportFailure(e);
            // A failure partway may have left some lots behind; clearing them gives an empty list
            // instead of an incomplete one.
            m_lots.clear();
        }
        for (int i = 0; i < m_lots.size(); ++i) {
            const ReturnLot& l = m_lots[i];
            // The manufacturer and third party names fall back to the combo entry for the code
            // when the lot brings none, which is why the rows do not rely on the lot's own text.
            rows.append({{QStringLiteral("lot"), i},
                         {QStringLiteral("mfgcd"), l.mfgCode},
                         {QStringLiteral("mfgnm"), l.mfgName.isEmpty() ? comboNameOf(CmbMfg, l.mfgCode) : l.mfgName},
                         {QStringLiteral("batch"), l.batch},
                         {QStringLiteral("mfg"), l.mfg},
                         {QStringLiteral("exp"), l.exp},
                         {QStringLiteral("rate"), qty3(l.rate)},
                         {QStringLiteral("partycd"), l.partyCode},
                         {QStringLiteral("partynm"), l.partyName.isEmpty() ? comboNameOf(CmbParty, l.partyCode) : l.partyName},
                         {QStringLiteral("srnno"), l.srnNo},
                         {QStringLiteral("srndt"), formatDate(l.srnDate)},
                         {QStringLiteral("arno"), l.arNo},
                         {QStringLiteral("ardt"), formatDate(l.arDate)},
                         {QStringLiteral("assay"), amt2(l.assay)},
                         {QStringLiteral("lodwat"), amt2(l.lodWat)},
                         {QStringLiteral("extra"), amt2(l.extra)},
                         {QStringLiteral("qty"), qty3(l.qty)},
                         {QStringLiteral("retqty"), qty3(l.proposedQty)}});
        }
        return rows;
    });
}

// A template because it is given both a ReturnLot, when a lot is picked, and a ReturnEntryLine,
// when a line is opened; the two share these field names.
template <class Lot>
void PlntPurchaseReturnGST::showLotDetails(const Lot& l)
{
    TxtSRNNo->setText(QString::number(l.srnNo));
    // QDateEdit ignores an invalid date and would go on showing the one from the lot before, so a
    // missing date is replaced by the server's date. The A.R. date below is treated the same way.
    DtpSRNDt->setDate(l.srnDate.isValid() ? l.srnDate : serverToday());
    TxtARNo->setText(l.arNo);
    DtpARDt->setDate(l.arDate.isValid() ? l.arDate : serverToday());
    TxtAssay->setText(amt2(l.assay));
    TxtLodWat->setText(amt2(l.lodWat));
    TxtExtra->setText(amt2(l.extra));
}

void PlntPurchaseReturnGST::showModeHeading()
{
    const bool transfer = kind() == ReturnKind::Transfer;
    LblHD->setText(transfer ? transferNoteHeader() : returnNoteHeader());
    // Looked up by the object name given in buildOwnParts; when the caption is not found, the
    // heading changes without it.
    if (auto* qty = PicEntry->findChild<QLabel*>(QStringLiteral("LblQtyHead")))
        qty->setText(transfer ? QStringLiteral("Trans. Qty") : QStringLiteral("Return Qty"));
}

// ---- keys

void PlntPurchaseReturnGST::wireOwnKeys()
{
    FieldKeys* keys = FieldKeys::of(this);
    keys->onEnter(CmbMfg, [this] {
        if (CmbMfg->currentIndex() < 0)
            selectByItemData(CmbMfg, kNoneCode);
        // The third party has its own column in this row, so the focus moves straight there with
        // no frame to open.
        CmbParty->setFocus(Qt::TabFocusReason);
        return false;
    });
    keys->onEnter(CmbParty, [this] {
        TxtBatch->setFocus(Qt::TabFocusReason);
        return false;
    });
    keys->onEnter(TxtCPPrnDes, [this] {
        enterBoxPacking();
        return false;
    });
    keys->onEnter(TxtExtra, [this] {
        addReturnLine();
        return false;
    });
    // Passes on only the lot's index; the values are then taken from m_lots with full precision
    // instead of from the rounded text of the row.
    BtcGrid->onChosen = [this](const QVariantMap& row) { pickReturnLot(row.value(QStringLiteral("lot")).toInt()); };
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        b->installEventFilter(this);
}

bool PlntPurchaseReturnGST::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out before the test, so F9 counts with or without it,
        // while F9 together with Shift, Ctrl or Alt is left to the base filter.
        if (key->key() == Qt::Key_F9 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            postApprovedLine(OGrid->currentRow());
            // The key is used up whether or not anything was posted; postApprovedLine shows its
            // own messages.
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && (watched == TxtAssay || watched == TxtLodWat || watched == TxtExtra)) {
        auto* box = static_cast<QLineEdit*>(watched);
        // Leaving one of the three boxes writes it with two decimals, so 98.5 becomes 98.50. The
        // event is not swallowed and still reaches the base filter.
        box->setText(amt2(number(box)));
    }
    return ReceiptNoteForm::eventFilter(watched, event);
}

// ---- the entry row

bool PlntPurchaseReturnGST::offerReturnLots()
{
    if (!readMaterial())
        return false;
    // The picker's source reads this flag while openAll runs. It is reset at once, so a later
    // opening from the batch box lists stock lots again.
    m_offerModeLots = true;
    BtcGrid->openAll(true);
    m_offerModeLots = false;
    if (BtcGrid->rowCountShown() == 0) {
        // An empty list is closed and entry goes on by hand at the manufacturer.
        BtcGrid->hide();
        CmbMfg->setFocus(Qt::TabFocusReason);
    } else {
        BtcGrid->enter();
    }
    // True means the material was read, even when no lot was on offer; editLine relies on this to
    // reopen a line whose lot is no longer listed.
    return true;
}

void PlntPurchaseReturnGST::pickReturnLot(int i)
{
    if (i < 0 || i >= m_lots.size())
        return;
    // A reference into m_lots, which the picker's source refills, so the picker must not be
    // reopened before the last field has been copied.
    const ReturnLot& l = m_lots[i];
    selectByItemData(CmbMfg, l.mfgCode);
    selectByItemData(CmbParty, l.partyCode);
    TxtBatch->setText(l.batch);
    m_months->set(l.mfg, l.exp);
    TxtPRate->setText(qty3(l.rate));
    showLotDetails(l);
    // The received quantity goes into the document quantity box and the proposed one into the
    // return quantity box. With 100 received and 40 proposed, the row shows 100.000 and 40.000.
    TxtDQty->setText(qty3(l.qty));
    TxtQty->setText(qty3(l.proposedQty));
    // The boxes were filled from code, so the amount is worked out once here, after both the rate
    // and the return quantity are in place.
    computeLineAmount();
    BtcGrid->hide();
    // The lot has filled the boxes before this one, and the quantity is what the user is most
    // likely to change.
    TxtQty->setFocus(Qt::TabFocusReason);
}

void PlntPurchaseReturnGST::enterBoxPacking()
{
    // Only own material gets to see the A.R. frame. For other lines the details copied from the
    // lot stay in its hidden boxes, and entryLine reads them from there all the same.
    if (!m_ownMaterial) {
        addReturnLine();
        return;
    }
    showFrameUnder(FraAR, TxtCPPrnDes);
    TxtARNo->setFocus(Qt::TabFocusReason);
}

ReturnEntryLine PlntPurchaseReturnGST::entryLine() const
{
    // Takes the A.R. and receipt note boxes whether or not their frame was opened, so what
    // clearLineFields or showLotDetails last put there becomes part of the line.
    ReturnEntryLine l;
    l.itemCode = TxtICode->text().trimmed();
    l.hsnCode = TxtHSNCD->text().trimmed();
    l.itemName = TxtIName->text().trimmed();
    l.pack = TxtPack->text();
    l.mfgCode = comboCode(CmbMfg);
    // With nothing selected the name is left empty, so that stray text in the box is not stored as
    // a manufacturer. The third party follows the same rule.
    l.mfgName = CmbMfg->currentIndex() >= 0 ? CmbMfg->currentText() : QString();
    l.partyCode = comboCode(CmbParty);
    l.partyName = CmbParty->currentIndex() >= 0 ? CmbParty->currentText() : QString();
    l.batch = TxtBatch->text().trimmed();
    l.mfg = m_months->mfg();
    l.exp = m_months->exp();
    // Rate and quantities go through roundQty, the A.R. figures below through roundAmount, the
    // same rounding the boxes are shown with. The amounts are then computed from the rounded
    // values.
    l.rate = roundQty(number(TxtPRate));
    l.docQty = roundQty(number(TxtDQty));
    l.qty = roundQty(number(TxtQty));
    l.gst = m_lineRates;
    l.amounts = computeLineAmounts(l.rate, l.qty, l.gst);
    l.remark = TxtCPPrnDes->text().trimmed();
    // An empty or non-numeric box gives 0, the same value clearLineFields writes for a line
    // without a receipt note.
    l.srnNo = TxtSRNNo->text().trimmed().toInt();
    l.srnDate = DtpSRNDt->date();
    l.arNo = TxtARNo->text().trimmed();
    l.arDate = DtpARDt->date();
    l.assay = roundAmount(number(TxtAssay));
    l.lodWat = roundAmount(number(TxtLodWat));
    l.extra = roundAmount(number(TxtExtra));
    l.ownMaterial = m_ownMaterial;
    return l;
}

bool PlntPurchaseReturnGST::addReturnLine()
{
    if (TxtICode->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Select Product"), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A code typed without its lookup is looked up now: the line takes the material's own details.
    if (TxtICode->text().trimmed() != m_materialCode && !readMaterial())
        return false;
    // The quantity is tested after rounding, as it will be stored, so one that rounds away to
    // nothing is refused as well.
    if (roundQty(number(TxtQty)) == 0) {
        Msg::info(QStringLiteral("Qty should not be zero"), this);
        TxtQty->setFocus(Qt::OtherFocusReason);
        return false;
    }
    computeLineAmount();
    // The line is read from the boxes only now, after a code typed by hand has been looked up, so
    // it carries that material's details and rates.
    placeLine(m_lines, entryLine());
    return true;
}

bool PlntPurchaseReturnGST::editLine(int row)
{
    if (state() == State::Viewing || row < 0 || row >= m_lines.size())
        return false;
    // A copy is needed because the steps below refill the entry row and open the lot picker before
    // the values are used for the last time.
    const ReturnEntryLine l = m_lines[row];
    // Refused without a message. The test goes by the bill type in CmbType, since the A.R. number
    // is judged against it.
    if (isTestedArNo(l.arNo, CmbType->currentText()))
        return false; // a line of a tested lot stays as it is
    // The material's own details, today's GST rates for this supplier, and its lots on offer.
    if (!copyLineToEntryRow(l, [this] { return offerReturnLots(); }, 3))
        return false;
    // The line keeps the receipt note and A.R. details of its lot (a transfer line locks that receipt).
    showLotDetails(l);
    // Called last, when the row holds the line completely; a failed material read above returns
    // before the line counts as opened.
    lineOpened(row);
    return true;
}

bool PlntPurchaseReturnGST::deleteLine(int row)
{
    if (state() == State::Viewing)
        return false;
    return removeLine(m_lines, row);
}

bool PlntPurchaseReturnGST::postApprovedLine(int row)
{
    if (!mayWrite() || state() == State::Viewing || row < 0 || row >= m_lines.size())
        return false;
    const Session& s = session();
    // Read once and used for both the permission test and the posting, so the two cannot work with
    // different levels.
    const QString level = sessionLevelNow();
    if (!mayPostApprovedRequest(level)) {
        Msg::info(kApprovedRequestRefused, this);
        return false;
    }
    const ReturnEntryLine& l = m_lines[row];
    try {
        // Stays empty unless a stored note is open for change, as the search needs the stored
        // division, bill type and number. The call below then gets no request, together with the
        // text for that case.
        std::optional<ApprovedRequest> r;
        if (m_loaded && state() == State::Modifying)
            r = store(database()).approvedRequestFor(m_loaded->division, m_loaded->billType, m_loaded->number,
                                                     l.itemCode, l.batch);
        return askAndPostApprovedRequest(this, database(), r, kApprovedRequestNoLine, s.userName, level);
    } catch (const DbError& e) {
        // A database error is reported and falls through to the false below, like a refused
        // posting.
        reportFailure(e);
    }
    return false;
}

// ---- totals

GoodsReturn PlntPurchaseReturnGST::currentNote() const
{
    GoodsReturn n;
    headerInto(n);
    n.kind = kind();
    // Appending to a list of ReturnLine keeps just that part of each entry line; the manufacturer
    // and third party names serve the grid and are not carried into the note.
    for (const ReturnEntryLine& l : m_lines)
        n.lines.append(l);
    // A new note must not carry the identity of one that was open before it, so m_loaded is handed
    // over only while viewing or modifying.
    if (state() != State::New)
        n.loaded = m_loaded;
    // Comes last, because the figures are worked out from the header, the kind and the lines put
    // in above.
    computeNoteFigures(n, false);
    return n;
}

void PlntPurchaseReturnGST::computeTotals()
{
    // The note is built afresh for each call, so the totals follow the present boxes and lines and
    // no running sum has to be kept in step.
    showNoteTotals(currentNote(), m_lines);
}

// ---- clearing

void PlntPurchaseReturnGST::clearDocument()
{
    m_lines.clear();
    OGrid->refresh();
    clearNote();
    TxtSRNNo->setText(QStringLiteral("0"));
    // Taken after clearNote, so the receipt note date follows the entry date that the cleared form
    // shows.
    DtpSRNDt->setDate(DtpEDt->date());
    // Must happen before computeTotals, because currentNote would otherwise still pass on the old
    // note's identity whenever the state is not New.
    m_loaded.reset();
    m_tested = false;
    showModeHeading();
    computeTotals();
}

void PlntPurchaseReturnGST::clearLineFields()
{
    clearEntryRow();
    TxtSRNNo->setText(QStringLiteral("0"));
    // Follows clearEntryRow, so the date matches the A.R. date the cleared row was left with.
    DtpSRNDt->setDate(DtpARDt->date());
    TxtICode->setFocus(Qt::OtherFocusReason);
}

// ---- the document

int PlntPurchaseReturnGST::lastNumber()
{
    // Without a division there is no number series to ask about, so 0 is returned and the database
    // is left alone.
    if (division().isEmpty())
        return 0;
    return store(database()).lastNumber(division(), CmbType->currentText());
}

bool PlntPurchaseReturnGST::loadDocument(int number)
{
    // Loaded before anything is cleared: when no note of this number and mode exists, the screen
    // keeps what it was showing.
    const std::optional<GoodsReturn> n = store(database()).load(division(), findBillType(), number, kind());
    if (!n)
        return false;
    FieldKeys::of(this)->cancelPending();
    // A grant held for the former document must not count for this one, since writeDocument passes
    // m_grant along with the save.
    m_grant = {};
    clearLineFields();
    NGrid->hide();
    showHeader(*n);
    m_lines.clear();
    for (const ReturnLine& stored : n->lines) {
        ReturnEntryLine l;
        // Assigns the stored part of the line only. The names are not part of a ReturnLine, so
        // they are looked up again from the codes in the two combos.
        static_cast<ReturnLine&>(l) = stored;
        l.mfgName = comboNameOf(CmbMfg, l.mfgCode);
        l.partyName = comboNameOf(CmbParty, l.partyCode);
        m_lines.append(l);
    }
    OGrid->refresh();
    m_loaded = n->loaded;
    // testedLine returns the index of a line, and the first line has index 0, so the test is for 0
    // or more and not for a non-zero value.
    m_tested = testedLine(*n) >= 0;
    showModeHeading();
    // Needs m_lines and m_loaded in place, as the totals are worked out from a note rebuilt from
    // them.
    computeTotals();
    return true;
}

bool PlntPurchaseReturnGST::checkDocument()
{
    const GoodsReturn n = currentNote();
    const auto [first, last] = yearBounds();
    // Checks that refuse the note come first and the two questions after it, so the user is not
    // asked to confirm something that could not be saved anyway.
    const ReceiptCheck check = checkReturn(n, first, last);
    if (!check.ok()) {
        showCheck(check);
        return false;
    }
    if (!confirmSupplier(n))
        return false;
    // A note without lines is allowed, but only after the user agrees; declining returns to the
    // supplier code with nothing saved.
    if (m_lines.isEmpty() && !Msg::ask(QStringLiteral("Do you want to save blank Invoice ?"), this)) {
        TxtPCode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

int PlntPurchaseReturnGST::writeDocument(Db& db)
{
    // Rebuilt from the screen instead of taken over from checkDocument, so the boxes and m_lines
    // must not change between the check and the save.
    GoodsReturn n = currentNote();
    return store(db).save(n, m_grant);
}

ReturnStore PlntPurchaseReturnGST::store(Db& db)
{
    const Session& s = session();
    // Made anew for each use, so it works with the site, year and user of the session at that
    // moment.
    return ReturnStore(db, s.firm.siteCode, s.yearCode.toInt(), s.userName);
}

void PlntPurchaseReturnGST::viewDocument()
{
    if (viewerSlot())
        viewerSlot()(*this);
    else
        Msg::info(QStringLiteral("Under Development"), this);
}

} // namespace tarex
