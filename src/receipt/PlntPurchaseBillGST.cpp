#include "receipt/PlntPurchaseBillGST.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/MonthPair.h"
#include "frame/MonthYear.h"
#include "frame/Session.h"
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

std::function<void(PlntPurchaseBillGST&)>& viewerSlot()
{
    static std::function<void(PlntPurchaseBillGST&)> viewer;
    return viewer;
}


ReceiptNoteForm::Captions receiptCaptions()
{
    return {QStringLiteral("Goods Receipt Note - GST"), QStringLiteral("Goods Receipt Note - "),
            QStringLiteral("Challan/ Inv. No. :"), QStringLiteral("Ex. Inv. No. :"), QStringLiteral("Received by :")};
}

} // namespace

void PlntPurchaseBillGST::setViewer(std::function<void(PlntPurchaseBillGST&)> viewer) { viewerSlot() = std::move(viewer); }

PlntPurchaseBillGST::PlntPurchaseBillGST(QWidget* parent) : ReceiptNoteForm(receiptCaptions(), parent)
{
    setObjectName(QStringLiteral("PlntPurchaseBillGST"));
    buildEntryRow();

    CmdView->setText(QStringLiteral("Store Receipt Note"));
    CmdList = new QPushButton(QStringLiteral("&List"), PicFunc);
    CmdList->setObjectName(QStringLiteral("CmdList"));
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

    // Frames that float over the entry row while they are used.
    FraTP = new QGroupBox(QStringLiteral("Third Party Name"), PicDet);
    FraTP->setObjectName(QStringLiteral("FraTP"));
    CmbParty->setParent(FraTP);
    (new QVBoxLayout(FraTP))->addWidget(CmbParty);
    FraLbl = new QGroupBox(QStringLiteral("No of Labels to print"), PicDet);
    FraLbl->setObjectName(QStringLiteral("FraLbl"));
    TxtLblReq = lineBox("TxtLblReq", FraLbl, 3);
    digitKeysOnly(TxtLblReq);
    (new QVBoxLayout(FraLbl))->addWidget(TxtLblReq);
    for (QGroupBox* frame : {FraTP, FraLbl}) {
        frame->setAutoFillBackground(true);
        frame->hide();
    }

    // The lot picker: the lots of the material under the batch box. Typing a batch narrows it to the
    // unexpired lots whose batch begins with the typed text.
    BtcGrid->setColumns({{QStringLiteral("Manufacturer"), QStringLiteral("mfgnm"), 140},
                         {QStringLiteral("Batch"), QStringLiteral("batch"), 110},
                         {QStringLiteral("Mfg"), QStringLiteral("mfg"), 60},
                         {QStringLiteral("Exp"), QStringLiteral("exp"), 60},
                         {QStringLiteral("Rate"), QStringLiteral("rate"), 80},
                         {QStringLiteral("Third Party Name"), QStringLiteral("partynm"), 130},
                         {QString(), QStringLiteral("srnno"), 50},
                         {QString(), QStringLiteral("srndt"), 80},
                         {QString(), QStringLiteral("arno"), 80},
                         {QString(), QStringLiteral("ardt"), 80},
                         {QString(), QStringLiteral("assay"), 55},
                         {QString(), QStringLiteral("lodwat"), 55},
                         {QString(), QStringLiteral("extra"), 55}});
    BtcGrid->setKeyFields(QStringLiteral("batch"), QStringLiteral("batch"));
    BtcGrid->setSource([this](bool) {
        QList<QVariantMap> rows;
        try {
            const QString item = TxtICode->text().trimmed();
            m_lots = m_offerAllLots ? lookups().lotsOf(item) : lookups().unexpiredLots(item, monthKey(serverToday()));
        } catch (const DbError& e) {
            reportFailure(e);
            m_lots.clear();
        }
        for (int i = 0; i < m_lots.size(); ++i) {
            const StockLot& l = m_lots[i];
            rows.append({{QStringLiteral("lot"), i},
                         {QStringLiteral("mfgnm"), l.mfgName},
                         {QStringLiteral("batch"), l.key.batch},
                         {QStringLiteral("mfg"), l.key.mfg},
                         {QStringLiteral("exp"), l.key.exp},
                         {QStringLiteral("rate"), fixed(l.rate, 3)},
                         {QStringLiteral("partynm"), l.partyName},
                         {QStringLiteral("srnno"), l.key.srnNo},
                         {QStringLiteral("srndt"), formatDate(l.key.srnDate)},
                         {QStringLiteral("arno"), l.key.arNo.trimmed()},
                         {QStringLiteral("ardt"), formatDate(l.key.arDate)},
                         {QStringLiteral("assay"), fixed(l.assay, 2)},
                         {QStringLiteral("lodwat"), fixed(l.lodWat, 2)},
                         {QStringLiteral("extra"), fixed(l.extra, 2)}});
        }
        return rows;
    });
}

// ---- keys

void PlntPurchaseBillGST::wireOwnKeys()
{
    FieldKeys* keys = FieldKeys::of(this);
    keys->onEnter(CmbMfg, [this] {
        if (CmbMfg->currentIndex() < 0)
            selectByItemData(CmbMfg, kNoneCode);
        showFrameUnder(FraTP, CmbMfg);
        CmbParty->setFocus(Qt::TabFocusReason);
        return false;
    });
    keys->onEnter(CmbParty, [this] {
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
    BtcGrid->onChosen = [this](const QVariantMap& row) {
        const int i = row.value(QStringLiteral("lot")).toInt();
        if (i >= 0 && i < m_lots.size())
            takeLot(m_lots[i], true);
    };
    CmbParty->installEventFilter(this);
}

bool PlntPurchaseBillGST::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CmbParty && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            FraTP->hide();
    }
    return ReceiptNoteForm::eventFilter(watched, event);
}

void PlntPurchaseBillGST::enterItemCode() { lookupMaterial(true); }

void PlntPurchaseBillGST::materialChosen()
{
    lookupMaterial(false);
    CmbMfg->setFocus(Qt::TabFocusReason);
}

// ---- clearing

void PlntPurchaseBillGST::clearDocument()
{
    m_lines.clear();
    m_storedLines.clear();
    OGrid->refresh();
    clearNote();
    FraAR->hide();
    FraTP->hide();
    FraLbl->hide();
    if (TxtLblReq->text().isEmpty())
        TxtLblReq->setText(QStringLiteral("1"));
    m_locked = false;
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
    m_offerAllLots = true;
    BtcGrid->openAll(true);
    m_offerAllLots = false;
    if (BtcGrid->rowCountShown() == 0)
        CmbMfg->setFocus(Qt::TabFocusReason);
    else
        BtcGrid->enter();
    return true;
}

ReceiptLine PlntPurchaseBillGST::entryLine() const
{
    ReceiptLine l;
    l.itemCode = TxtICode->text().trimmed();
    l.hsnCode = TxtHSNCD->text().trimmed();
    l.itemName = TxtIName->text().trimmed();
    l.pack = TxtPack->text();
    l.mfgCode = comboCode(CmbMfg);
    l.partyCode = comboCode(CmbParty);
    l.batch = TxtBatch->text().trimmed();
    l.mfg = m_months->mfg();
    l.exp = m_months->exp();
    l.rate = roundQty(leadingNumber(TxtPRate->text()));
    l.docQty = roundQty(leadingNumber(TxtDQty->text()));
    l.qty = roundQty(leadingNumber(TxtQty->text()));
    l.gst = m_lineRates;
    l.amounts = computeLineAmounts(l.rate, l.qty, l.gst);
    l.remark = TxtCPPrnDes->text().trimmed();
    // Every line of this screen is received untested: its lot waits for quality control, an own
    // material's too (this screen takes no A.R. details).
    l.sampleNo = 0;
    l.arNo = untestedArNo(CmbType->currentText());
    l.arDate = serverToday();
    l.sampleDate = l.arDate; // the server date on which the line is entered
    l.ownMaterial = m_ownMaterial;
    l.labels = TxtLblReq->text().trimmed().isEmpty() ? 1 : TxtLblReq->text().trimmed().toInt();
    return l;
}

bool PlntPurchaseBillGST::addReceiptLine()
{
    if (TxtICode->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Select Product"), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A code typed without its lookup is looked up now: the line takes the material's own details.
    if (TxtICode->text().trimmed() != m_materialCode && !lookupMaterial(false))
        return false;
    if (roundQty(leadingNumber(TxtQty->text())) == 0) {
        Msg::info(QStringLiteral("Qty should not be zero"), this);
        TxtQty->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!m_months->check())
        return false;
    ReceiptLine l;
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
    l.mfgName = CmbMfg->currentIndex() >= 0 ? CmbMfg->currentText() : QString();
    l.partyName = CmbParty->currentIndex() >= 0 ? CmbParty->currentText() : QString();
    if (m_editRow >= 0 && m_editRow < m_lines.size()) {
        // The line keeps what quality control recorded on it: its sample, A.R. number and date (part
        // of its lot's key), results and lock. A changed line thus stays with the lot it went to.
        const ReceiptLine before = m_lines[m_editRow];
        l.sampleNo = before.sampleNo;
        l.sampleDate = before.sampleDate;
        l.arNo = before.arNo;
        l.arDate = before.arDate;
        l.assay = before.assay;
        l.lodWat = before.lodWat;
        l.extra = before.extra;
        l.locked = before.locked;
    }
    placeLine(m_lines, l);
    return true;
}

// ---- totals

GoodsReceipt PlntPurchaseBillGST::currentNote() const
{
    GoodsReceipt n;
    headerInto(n);
    n.lines = m_lines;
    computeReceiptTotals(n);
    return n;
}

void PlntPurchaseBillGST::computeTotals()
{
    showNoteTotals(currentNote(), m_lines);
}

// ---- the document

int PlntPurchaseBillGST::lastNumber()
{
    if (division().isEmpty())
        return 0;
    return store(database()).lastNumber(division(), CmbType->currentText());
}

bool PlntPurchaseBillGST::loadDocument(int number)
{
    const std::optional<GoodsReceipt> n = store(database()).load(division(), findBillType(), number);
    if (!n)
        return false;
    FieldKeys::of(this)->cancelPending();
    m_grant = {};
    clearLineFields();
    NGrid->hide();
    showHeader(*n);
    m_lines = n->lines;
    m_storedLines = n->lines;
    for (ReceiptLine& l : m_lines) {
        l.mfgName = comboNameOf(CmbMfg, l.mfgCode);
        l.partyName = comboNameOf(CmbParty, l.partyCode);
    }
    OGrid->refresh();
    m_locked = store(database()).isLocked(*n);
    computeTotals();
    return true;
}

bool PlntPurchaseBillGST::checkDocument()
{
    const GoodsReceipt n = currentNote();
    const auto [first, last] = yearBounds();
    const ReceiptCheck check = checkReceipt(n, first, last, m_storedLines);
    if (!check.ok()) {
        showCheck(check);
        return false;
    }
    if (!confirmSupplier(n))
        return false;
    if (m_lines.isEmpty() && !Msg::ask(QStringLiteral("Do you want to save blank Invoice ?"), this))
        return false;
    return true;
}

int PlntPurchaseBillGST::writeDocument(Db& db)
{
    GoodsReceipt n = currentNote();
    ReceiptStore s = store(db);
    return s.save(n, m_grant);
}

bool PlntPurchaseBillGST::isLocked() { return m_locked; }

ReceiptStore PlntPurchaseBillGST::store(Db& db)
{
    const Session& s = session();
    return ReceiptStore(db, s.firm.siteCode, s.yearCode.toInt(), s.userName);
}

bool PlntPurchaseBillGST::editLine(int row)
{
    if (state() == State::Viewing || row < 0 || row >= m_lines.size())
        return false;
    const ReceiptLine l = m_lines[row];
    if (l.locked) {
        Msg::info(kLineInUseMessage, this);
        return false;
    }
    clearLineFields(); // a second line replaces an edit under way
    TxtOSrNo->setText(QString::number(l.sr));
    TxtICode->setText(l.itemCode);
    TxtIName->setText(l.itemName);
    TxtPack->setText(l.pack);
    // The material's own details and today's GST rates of the master for this supplier.
    if (!lookupMaterial(false)) {
        clearLineFields();
        return false;
    }
    selectByItemData(CmbMfg, l.mfgCode);
    selectByItemData(CmbParty, l.partyCode);
    TxtBatch->setText(l.batch);
    TxtHSNCD->setText(l.hsnCode);
    MskExp->setText(l.exp);
    MskMfg->setText(l.mfg);
    TxtCPPrnDes->setText(l.remark);
    TxtLblReq->setText(QString::number(l.labels));
    TxtPRate->setText(fixed(l.rate, 3));
    TxtQty->setText(fixed(l.qty, 3));
    TxtDQty->setText(fixed(l.docQty, 3));
    lineOpened(row);
    return true;
}

bool PlntPurchaseBillGST::deleteLine(int row)
{
    if (state() == State::Viewing)
        return false;
    if (row >= 0 && row < m_lines.size() && m_lines[row].sampleNo != 0) {
        Msg::info(kLineInUseMessage, this);
        return false;
    }
    return removeLine(m_lines, row);
}

void PlntPurchaseBillGST::viewDocument()
{
    if (viewerSlot())
        viewerSlot()(*this);
    else
        Msg::info(QStringLiteral("Under Development"), this);
}

} // namespace tarex
