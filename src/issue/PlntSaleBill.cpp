/*
 * Runs the material issue screen, in which stock lots are issued against the batch formula of a
 * finished product. A product code brings its formula and stages, the selected stages and the
 * batch size give the requirement rows, and a material then leads to the list of its lots, from
 * which one is picked for a quantity and a line. The lines gather in m_lines while m_req tracks
 * what is still needed, and the lot moves are left to BmrStore when the record is saved. m_loaded
 * keeps the stored record beside the edited lines, because the stock a lot can still give depends
 * on both. The base form drives the hooks for clearing, loading, checking and writing, and the
 * requirement must be built after product, bill type, batch size and stages are set.
 */
#include "issue/PlntSaleBill.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/LineBoxes.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/MonthPair.h"
#include "frame/MonthYearBox.h"
#include "frame/LotVoucherScreen.h" // dateInYear
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptStore.h" // financialYear

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QScrollBar>
#include <QHeaderView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tarex {

namespace {

// The date comes from the server, not from the PC's clock. Reading it can raise DbError, which is
// why takeMaterial and openReturn call this inside their try blocks.
QDate today() { return session().serverNow().date(); }
QString month(const QDate& d) { return d.toString(QStringLiteral("MM/yyyy")); }
// Rounds before it formats, so the text shown is the figure that the quantity checks compare; zero
// shows as 0.000.
QString qty3(double v) { return fixed(roundQty(v), 3); }
// An invalid date gives an empty text, so a slip prints a blank instead of a broken date.
QString dmy(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

QLabel* caption(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

} // namespace

// Builds the widgets first, then the key handlers and signals that refer to them, and starts a new
// document last. The order matters: the hooks of the base form use CmbDivCD, LblRMLast and
// LblPMLast, so these must exist before newDocument runs.
PlntSaleBill::PlntSaleBill(QWidget* parent) : DocumentForm({QStringLiteral("RM"), QStringLiteral("PM")}, parent)
{
    setObjectName(QStringLiteral("PlntSaleBill"));
    setWindowTitle(QStringLiteral("Material Issue"));
    buildHeader();
    buildEntry();
    buildReturnFrame();
    CmdList = new QPushButton(QStringLiteral("&List"), PicFunc);
    CmdList->setObjectName(QStringLiteral("CmdList"));
    CmdViewPDF = new QPushButton(QStringLiteral("&PDF"), PicFunc);
    CmdViewPDF->setObjectName(QStringLiteral("CmdViewPDF"));
    for (QPushButton* b : {CmdList, CmdViewPDF}) {
        b->setAutoDefault(false);
        PicFunc->layout()->addWidget(b);
    }

    // The line list shows what the record's lines are read by; codes, months, receipt notes and the
    // figures of each lot stay behind the lines.
    OGrid->showLines(m_lines, QList<LineColumn<BmrLine>>{
        serialColumn<BmrLine>(QStringLiteral("Sr"), 35),
        {QStringLiteral("Stage"), 100, [](const BmrLine& l) { return l.stage; }},
        {QStringLiteral("Ingredients"), 240, [](const BmrLine& l) { return l.itemName; }},
        {QStringLiteral("Packing"), 60, [](const BmrLine& l) { return l.pack; }},
        {QStringLiteral("Batch"), 110, [](const BmrLine& l) { return l.lot.batch; }},
        {QStringLiteral("Exp."), 65, [](const BmrLine& l) { return l.lot.exp; }},
        {QStringLiteral("A.R.No."), 120, [](const BmrLine& l) { return l.lot.arNo; }},
        {QStringLiteral("Qty"), 90, [](const BmrLine& l) { return qty3(l.qty); }, false, Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("Weighed By"), 110, [](const BmrLine& l) { return l.weighedBy; }},
        {QStringLiteral("Third Party"), 150, [](const BmrLine& l) { return l.partyName; }}});
    // Deletion goes through deleteLine, which refuses it while a record is merely being viewed.
    // The event filter on the next line is what makes F3 open the return frame.
    connect(OGrid, &LineGrid::deleteRequested, this, [this](int row) { deleteLine(row); });
    OGrid->installEventFilter(this);

    // The Tab order follows the course of an entry: header, stages, line boxes, then the buttons.
    // Each pair of neighbours is linked in turn, so a new box has to be put at its place in this
    // list.
    const QList<QWidget*> order{TxtPCode, TxtName,   DtpEDt,  TxtBatchNo,   MskFMfgDt, MskFExpDt, LstStage,
                                TxtBatchSize, TxtHead, TxtReqSlipNo, TxtMstFNo, CmbType, TxtNote, CmbStage,
                                TxtICode, TxtIName,  TxtPack, TxtQty,       TxtWeighedBy, CmdSave, CmdNew,
                                CmdModify, CmdPre,   CmdNext, CmdFind,      CmdView,   CmdClose};
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    FieldKeys* keys = FieldKeys::install(this);
    // takeProduct moves the cursor itself, to the voucher date on success or back to the code when
    // it is unknown, so the handler returns false. An empty code returns true and lets Enter go on
    // to the name.
    keys->onEnter(TxtPCode, [this] {
        if (TxtPCode->text().trimmed().isEmpty())
            return true;
        takeProduct(TxtPCode->text());
        return false;
    });
    keys->onEnter(TxtName, [this] {
        if (TxtName->text().trimmed().isEmpty()) {
            Msg::info(QStringLiteral("Name is not Blank...!"), this);
            return false;
        }
        NGrid->hide();
        return true;
    });
    // A batch already known for this product brings its own two months, manufacture first and
    // expiry second. An unknown batch leaves the months as typed, and a failed read is reported
    // without holding the cursor here.
    keys->onEnter(TxtBatchNo, [this] {
        try {
            if (const auto months = store().batchMonths(m_productCode, TxtBatchNo->text())) {
                MskFMfgDt->setText(months->first);
                MskFExpDt->setText(months->second);
            }
        } catch (const DbError& e) {
            report(e);
        }
        return true;
    });
    // takeMaterial sets the focus itself, on the lot list or back on a material box, so the
    // handler returns false once a code is present.
    keys->onEnter(TxtICode, [this] {
        if (TxtICode->text().trimmed().isEmpty())
            return true;
        takeMaterial();
        return false;
    });
    keys->onEnter(TxtQty, [this] { return checkQty(); });
    // Enter in the last box of the entry row adds the line. addLine decides where the cursor goes,
    // to the next material or to the box at fault.
    keys->onEnter(TxtWeighedBy, [this] {
        addLine();
        return false;
    });
    // Checks made when a box is left.
    keys->onLeave(DtpEDt, [this](QWidget* now) { leaveVoucherDate(now); });
    auto* months = new MonthPair(this, MskFMfgDt, MskFExpDt);
    months->wire(keys);
    // Once the expiry month is accepted, a move to another header box is redirected to the stage
    // list, since the requirement depends on the stages. A move out of the header is left alone.
    months->onExpiryAccepted([this](QWidget* now) {
        if (now != LstStage && PicHead->isAncestorOf(now))
            LstStage->setFocus(Qt::OtherFocusReason);
    });
    // checkQty also runs when the box is left by mouse or Tab, so a quantity above the lot's stock
    // does not stay behind unnoticed.
    keys->onLeave(TxtQty, [this](QWidget*) {
        if (!checkQty())
            TxtQty->setText(QStringLiteral("0"));
    });
    // The check runs just for a move to the date or the Ok button. Leaving by Escape, or with the
    // frame already hidden, must not raise a message about a return that is being dropped.
    keys->onLeave(TxtRQty, [this](QWidget* now) {
        if (!FraRDet->isVisible() || (now != DTPRDt && now != CmdReturn))
            return;
        checkReturnQty();
    });
    keys->onEnter(TxtRQty, [this] { return checkReturnQty(); });
    keys->onEnter(DTPRDt, [this] {
        writeReturn();
        return false;
    });
    // Enter is treated as a move to TxtBatchNo, so it goes through the same two checks as leaving
    // the date by mouse: the year, and a product on a new record.
    keys->onEnter(DtpEDt, [this] { return leaveVoucherDate(TxtBatchNo); });
    connect(CmdReturn, &QPushButton::clicked, this, [this] { writeReturn(); });
    // A quantity typed before a material and a lot are taken goes back to 0.
    connect(TxtQty, &QLineEdit::textEdited, this, [this] {
        QWidget* missing = TxtICode->text().trimmed().isEmpty() ? static_cast<QWidget*>(TxtIName)
                           : TxtBatch->text().trimmed().isEmpty() ? static_cast<QWidget*>(TxtBatch)
                                                                  : nullptr;
        if (!missing)
            return;
        TxtQty->setText(QStringLiteral("0"));
        missing->setFocus(Qt::OtherFocusReason);
    });
    connect(CmdOK, &QPushButton::clicked, this, [this] { addLine(); });
    // Each change of the selection reads the requirement anew. Code that fills or selects stages
    // therefore blocks the list's signals and calls buildRequirement itself when it needs the
    // rows.
    connect(LstStage, &QListWidget::itemSelectionChanged, this, [this] { buildRequirement(); });
    // textEdited keeps this to typing: showProduct and loadDocument set the size with setText and
    // do not trigger a rescale.
    connect(TxtBatchSize, &QLineEdit::textEdited, this, [this] { rescale(); });
    connect(CmbType, &QComboBox::currentIndexChanged, this, [this] { refreshLastNumber(); });
    auto* clearLine = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Z), this);
    connect(clearLine, &QShortcut::activated, this, [this] { clearLineFields(); });

    // "Last No RM" and "PM": both series of the record's division.
    LblLastCaption->setText(QStringLiteral("Last No RM"));
    LblRMLast = LblLast;
    LblRMLast->setObjectName(QStringLiteral("LblRMLast"));
    LblPMLast = new QLabel(this);
    LblPMLast->setObjectName(QStringLiteral("LblPMLast"));
    // The PM caption and number go directly behind the RM number, wherever the base form placed it
    // in the row.
    const int after = numbersRow()->indexOf(LblRMLast) + 1;
    numbersRow()->insertWidget(after, caption(QStringLiteral("PM"), this));
    numbersRow()->insertWidget(after + 1, LblPMLast);

    resize(1180, 720);
    fillHiddenLists();
    newDocument();
}

// The frame is a child of the form and floats over other widgets, hence the filled background. It
// starts hidden, openReturn shows it for one line, and the event filter on its three controls lets
// Escape close it from each of them.
void PlntSaleBill::buildReturnFrame()
{
    FraRDet = new QGroupBox(QStringLiteral("Return for "), this);
    FraRDet->setObjectName(QStringLiteral("FraRDet"));
    auto* g = new QGridLayout(FraRDet);
    TxtRQty = lineBox("TxtRQty", FraRDet, 14);
    decimalKeysOnly(TxtRQty, 3);
    TxtRQty->setAlignment(Qt::AlignRight);
    DTPRDt = dateBox("DTPRDt", FraRDet);
    CmdReturn = new QPushButton(QStringLiteral("Ok"), FraRDet);
    CmdReturn->setObjectName(QStringLiteral("CmdReturn"));
    CmdReturn->setAutoDefault(false);
    g->addWidget(caption(QStringLiteral("Return Qty :"), FraRDet), 0, 0);
    g->addWidget(TxtRQty, 0, 1);
    g->addWidget(caption(QStringLiteral("Return Date :"), FraRDet), 1, 0);
    g->addWidget(DTPRDt, 1, 1);
    g->addWidget(CmdReturn, 2, 1);
    FraRDet->setAutoFillBackground(true);
    FraRDet->hide();
    for (QWidget* w : {static_cast<QWidget*>(TxtRQty), static_cast<QWidget*>(DTPRDt), static_cast<QWidget*>(CmdReturn)})
        w->installEventFilter(this);
}

// Fills three boxes that are never shown but carry the record's division, the manufacturer and the
// third party. When the first query fails, the boxes stay empty and recordDivision falls back to
// the base form's division. Each list needs its own selection afterwards, since filling a box
// would leave it on the first row.
void PlntSaleBill::fillHiddenLists()
{
    CmbDivCD = comboBox("CmbDivCD", this);
    CmbMfg = comboBox("CmbMfg", this);
    CmbParty = comboBox("CmbParty", this);
    for (QComboBox* c : {CmbDivCD, CmbMfg, CmbParty})
        c->hide();
    try {
        Db& db = database();
        for (const QVariantMap& m : db.rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD")))
            CmbDivCD->addItem(RowReader(m).text("divcd"));
        // The last division is preselected until divisionChosen sets another one. With an empty
        // list the index is -1, which selects nothing.
        CmbDivCD->setCurrentIndex(CmbDivCD->count() - 1);
        for (const QVariantMap& m : db.rows(QStringLiteral("SELECT MfgCD, MfgNM FROM MstOrgMfg ORDER BY MfgCD"))) {
            const RowReader r(m);
            CmbMfg->addItem(r.text("mfgnm"), r.whole("mfgcd"));
        }
        CmbMfg->setCurrentIndex(CmbMfg->count() - 1);
        for (const QVariantMap& m : db.rows(QStringLiteral("SELECT partycd, PartyNM FROM mstthirdparty ORDER BY partycd"))) {
            const RowReader r(m);
            CmbParty->addItem(r.text("partynm"), r.whole("partycd"));
        }
        selectByItemData(CmbParty, 1);
    } catch (const DbError& e) {
        report(e);
    }
}

// The division used for loading, numbering and saving. The hidden box has precedence, and the base
// form's division counts when that box is empty.
QString PlntSaleBill::recordDivision() const
{
    return CmbDivCD->currentText().isEmpty() ? division() : CmbDivCD->currentText();
}

// Creates the header boxes, the requirement grid and the product lookup. The widgets are made
// before the layout places them, and the grid's columns are set before its minimum width is summed
// from them.
void PlntSaleBill::buildHeader()
{
    auto* g = new QGridLayout(PicHead);
    g->setContentsMargins(4, 4, 4, 0);
    TxtPCode = lineBox("TxtPCode", PicHead, 7);
    upperCaseKeys(TxtPCode);
    TxtPCode->setMaximumWidth(90);
    TxtName = lineBox("TxtName", PicHead, 100);
    upperCaseKeys(TxtName);
    DtpEDt = dateBox("DtpEDt", PicHead);
    TxtBatchNo = lineBox("TxtBatchNo", PicHead, 30);
    upperCaseKeys(TxtBatchNo);
    MskFMfgDt = lineBox("MskFMfgDt", PicHead);
    MskFExpDt = lineBox("MskFExpDt", PicHead);
    LstStage = new QListWidget(PicHead);
    LstStage->setObjectName(QStringLiteral("LstStage"));
    LstStage->setSelectionMode(QAbstractItemView::MultiSelection);
    LstStage->setMaximumHeight(90);
    TxtBatchSize = lineBox("TxtBatchSize", PicHead, 12);
    digitKeysOnly(TxtBatchSize);
    TxtMBatchsize = displayBox("TxtMBatchsize", PicHead);
    TxtHead = lineBox("TxtHead", PicHead, 100);
    TxtReqSlipNo = lineBox("TxtReqSlipNo", PicHead, 30);
    TxtMstFNo = lineBox("TxtMstFNo", PicHead, 50);
    CmbType = comboBox("CmbType", PicHead);
    CmbType->addItem(QStringLiteral("RM"), 0);
    CmbType->addItem(QStringLiteral("PM"), 1);
    TxtNote = lineBox("TxtNote", PicHead, 200);

    // Two columns of captions and boxes beside the requirement grid, so that the product's name, the
    // heading, the master formula number and the note show whole on a 1280x800 display: the long
    // texts run across both columns.
    auto* product = new QHBoxLayout;
    product->addWidget(TxtPCode);
    product->addWidget(TxtName, 1);
    g->addWidget(caption(QStringLiteral("Finish Product Name :"), PicHead), 0, 0);
    g->addLayout(product, 0, 1, 1, 3);
    g->addWidget(caption(QStringLiteral("Voucher Dt. :"), PicHead), 1, 0);
    g->addWidget(DtpEDt, 1, 1, Qt::AlignLeft);
    g->addWidget(caption(QStringLiteral("Voucher No. :"), PicHead), 1, 2);
    g->addWidget(LblSrNo, 1, 3);
    g->addWidget(caption(QStringLiteral("Batch No. :"), PicHead), 2, 0);
    g->addWidget(TxtBatchNo, 2, 1);
    g->addWidget(caption(QStringLiteral("Bill Type :"), PicHead), 2, 2);
    g->addWidget(CmbType, 2, 3, Qt::AlignLeft);
    g->addWidget(caption(QStringLiteral("Mfg. Dt. :"), PicHead), 3, 0);
    g->addWidget(MskFMfgDt, 3, 1, Qt::AlignLeft);
    g->addWidget(caption(QStringLiteral("Exp. Dt. :"), PicHead), 3, 2);
    auto* expiry = new QHBoxLayout;
    expiry->addWidget(MskFExpDt);
    QLabel* expiryNote = caption(QStringLiteral("By default expiry dt. is 2 year from the manufacturing dt."), PicHead);
    expiryNote->setWordWrap(true);
    expiry->addWidget(expiryNote, 1);
    g->addLayout(expiry, 3, 3);
    g->addWidget(caption(QStringLiteral("Master Batch Size :"), PicHead), 4, 0);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(TxtBatchSize);
    sizes->addWidget(TxtMBatchsize);
    g->addLayout(sizes, 4, 1);
    g->addWidget(caption(QStringLiteral("Requisition Slip No. :"), PicHead), 4, 2);
    g->addWidget(TxtReqSlipNo, 4, 3);
    g->addWidget(caption(QStringLiteral("Heading :"), PicHead), 5, 0);
    g->addWidget(TxtHead, 5, 1, 1, 3);
    g->addWidget(caption(QStringLiteral("Master Formula No. :"), PicHead), 6, 0);
    g->addWidget(TxtMstFNo, 6, 1);
    g->addWidget(caption(QStringLiteral("Select Stages :"), PicHead), 6, 2, Qt::AlignTop);
    g->addWidget(LstStage, 6, 3, 2, 1);
    g->addWidget(caption(QStringLiteral("Note :"), PicHead), 7, 0);
    g->addWidget(TxtNote, 7, 1);

    ReqGrid = new LineGrid(QStringLiteral("ReqGrid"), PicHead);
    ReqGrid->setSizePolicy(ReqGrid->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored); // as high as the captions beside it
    ReqGrid->setFocusPolicy(Qt::NoFocus);
    // The columns marked true are hidden, yet their rows still carry stage, code, issued and
    // balance, which the issue proposal and loadDocument work with.
    ReqGrid->showLines(m_req, QList<LineColumn<RequirementRow>>{
        {QStringLiteral("Sr."), 35, [](const RequirementRow& r) { return QString::number(r.sr); }, true},
        {QStringLiteral("Stage"), 90, [](const RequirementRow& r) { return r.stage; }, true},
        {QStringLiteral("Code"), 70, [](const RequirementRow& r) { return r.itemCode; }, true},
        {QStringLiteral("R.M. / P.M. Material"), 187, [](const RequirementRow& r) { return r.itemName; }},
        {QStringLiteral("Master Qty"), 80, [](const RequirementRow& r) { return qty3(r.masterQty); }, true},
        {QStringLiteral("Qty Reqd. (kg.)"), 80, [](const RequirementRow& r) { return qty3(r.required); }, false,
         Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("Issued"), 80, [](const RequirementRow& r) { return qty3(r.issued); }, true},
        {QStringLiteral("Balance"), 80, [](const RequirementRow& r) { return qty3(r.balance); }, true}});
    // Beside the header fields the grid keeps the width of its shown columns (the material and the
    // quantity required); the long note on the expiry wraps to make room for it.
    int shown = 2 * ReqGrid->frameWidth() + ReqGrid->verticalScrollBar()->sizeHint().width();
    if (ReqGrid->verticalHeader()->isVisible())
        shown += ReqGrid->verticalHeader()->sizeHint().width();
    for (int c = 0; c < ReqGrid->columnCount(); ++c)
        if (!ReqGrid->isColumnHidden(c))
            shown += ReqGrid->columnWidth(c);
    // Without this minimum the stretching columns 1 and 3 could squeeze the grid and cut off the
    // required quantity. The sum covers the frame, the scroll bar, a visible row header and the
    // shown columns.
    ReqGrid->setMinimumWidth(shown);
    g->addWidget(ReqGrid, 0, 4, 8, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    NGrid = new LookupGrid(QStringLiteral("NGrid"), this);
    NGrid->setColumns({{QStringLiteral("Code"), QStringLiteral("code"), 80},
                       {QStringLiteral("Name"), QStringLiteral("name"), 320},
                       {QStringLiteral("Batch Size"), QStringLiteral("bs"), 100}});
    NGrid->setKeyFields(QStringLiteral("code"), QStringLiteral("name"));
    // The field names built here must match those given to setColumns and setKeyFields and the one
    // read in onChosen. A failed read is reported and gives an empty list, since the error comes
    // before the first row is appended.
    NGrid->setSource([this](bool byName) {
        QList<QVariantMap> out;
        try {
            for (const BmrProduct& p : store().products({}, byName))
                out.append({{QStringLiteral("code"), p.code}, {QStringLiteral("name"), p.name}, {QStringLiteral("bs"), p.batchSize}});
        } catch (const DbError& e) {
            report(e);
        }
        return out;
    });
    NGrid->attach(TxtPCode, TxtName);
    // Just the code is taken from the chosen row; takeProduct reads the product again with its
    // stages and master formula number.
    NGrid->onChosen = [this](const QVariantMap& row) { takeProduct(row.value(QStringLiteral("code")).toString()); };
}

// Creates the row in which a line is entered, the material lookup and the lot list. Both lists
// belong to the form rather than to PicDet, so they can lie over the panels around the row.
void PlntSaleBill::buildEntry()
{
    auto* row = new QWidget(PicDet);
    row->setObjectName(QStringLiteral("HDGrid"));
    CmbStage = comboBox("CmbStage", row);
    TxtICode = lineBox("TxtICode", row, 10);
    upperCaseKeys(TxtICode);
    TxtIName = lineBox("TxtIName", row, 100);
    upperCaseKeys(TxtIName);
    TxtPack = displayBox("TxtPack", row);
    TxtBatch = displayBox("TxtBatch", row);
    TxtQty = lineBox("TxtQty", row, 14);
    decimalKeysOnly(TxtQty, 3);
    TxtQty->setAlignment(Qt::AlignRight);
    TxtWeighedBy = lineBox("TxtWeighedBy", row, 50);
    upperCaseKeys(TxtWeighedBy);
    CmdOK = new QPushButton(QStringLiteral("^"), row);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setAutoDefault(false);
    // The button takes no focus, so a click on it does not count as leaving TxtQty. addLine
    // therefore checks the quantity itself.
    CmdOK->setFocusPolicy(Qt::NoFocus);
    const QList<QPair<QString, QWidget*>> columns{
        {QStringLiteral("Stage"), CmbStage},  {QStringLiteral("Code"), TxtICode},  {QStringLiteral("Material Name"), TxtIName},
        {QStringLiteral("Pack"), TxtPack},    {QStringLiteral("Batch"), TxtBatch}, {QStringLiteral("Qty"), TxtQty},
        {QStringLiteral("Weighed by"), TxtWeighedBy}, {QString(), CmdOK}};
    layEntryRow(row, columns, {120, 80, 260, 60, 120, 90, 140, 30}, true, 2);
    detailLayout()->insertWidget(0, row);

    IGrid = new LookupGrid(QStringLiteral("IGrid"), this);
    IGrid->setColumns({{QStringLiteral("Stage"), QStringLiteral("stage"), 100},
                       {QStringLiteral("Code"), QStringLiteral("itmcd"), 80},
                       {QStringLiteral("Name"), QStringLiteral("itmnm"), 400},
                       {QStringLiteral("Pack"), QStringLiteral("opack"), 70}});
    IGrid->setKeyFields(QStringLiteral("itmcd"), QStringLiteral("itmnm"));
    // The list is narrowed by the bill type, the selected stages and the codes of the requirement
    // rows as they stand when it opens, so a change of stages shows the next time without further
    // work.
    IGrid->setSource(
        [this](bool byName) {
            QStringList codes;
            for (const RequirementRow& r : m_req)
                codes << r.itemCode;
            return store().stageMaterials(CmbType->currentText(), selectedStages(), codes, {}, byName);
        },
        [this](const DbError& e) { report(e); });
    IGrid->attach(TxtICode, TxtIName);
    // The stage goes in first because takeMaterial looks the material up under CmbStage's text.
    // Type-ahead is off while the two boxes are filled, or the filling would count as typing and
    // open the list again.
    IGrid->onChosen = [this](const QVariantMap& r) {
        CmbStage->setCurrentText(r.value(QStringLiteral("stage")).toString());
        IGrid->setTypeAheadEnabled(false);
        TxtICode->setText(r.value(QStringLiteral("itmcd")).toString());
        TxtIName->setText(r.value(QStringLiteral("itmnm")).toString());
        IGrid->setTypeAheadEnabled(true);
        takeMaterial();
    };

    BtcGrid = new LineGrid(QStringLiteral("BtcGrid"), this);
    // An empty manufacturing month is shown as 01/1901, but the lot's key keeps the empty text.
    // pickLot copies the key from m_offered, not from the cells, so the shown text never reaches a
    // line.
    BtcGrid->showLines(m_offered, QList<LineColumn<StockLot>>{
        {QStringLiteral("Mfg. by"), 130, [](const StockLot& l) { return l.mfgName; }},
        {QStringLiteral("Batch"), 100, [](const StockLot& l) { return l.key.batch; }},
        {QStringLiteral("Mfg"), 60, [](const StockLot& l) { return l.key.mfg.isEmpty() ? QStringLiteral("01/1901") : l.key.mfg; }},
        {QStringLiteral("Exp"), 60, [](const StockLot& l) { return l.key.exp; }},
        {QStringLiteral("SRN No."), 60, [](const StockLot& l) { return QString::number(l.key.srnNo); }},
        {QStringLiteral("A.R.No."), 110, [](const StockLot& l) { return l.key.arNo; }},
        {QStringLiteral("Stock"), 100, [](const StockLot& l) { return qty3(l.closing); }, false, Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("Assay"), 50, [](const StockLot& l) { return fixed(l.assay, 2); }},
        {QStringLiteral("LOD/Water"), 50, [](const StockLot& l) { return fixed(l.lodWat, 2); }},
        {QStringLiteral("Extra"), 50, [](const StockLot& l) { return fixed(l.extra, 2); }},
        {QString(), 120, [](const StockLot& l) { return l.partyName; }}});
    BtcGrid->hide();
    connect(BtcGrid, &LineGrid::lineActivated, this, [this](int r) { pickLot(r); });
    BtcGrid->installEventFilter(this);
}

// Builds a store for the session's site, year and user at each call, so nothing of an earlier
// session lingers. The connection is a parameter because writeDocument has to work on the one it
// is handed.
BmrStore PlntSaleBill::store(Db& db)
{
    const Session& s = session();
    return BmrStore(db, s.firm.siteCode, s.yearCode.toInt(), s.userName);
}

void PlntSaleBill::report(const DbError& e) { Msg::error(e.message(), this); }

// Returns the stages in the order of the list, not in the order they were clicked.
QStringList PlntSaleBill::selectedStages() const
{
    QStringList out;
    for (int i = 0; i < LstStage->count(); ++i)
        if (LstStage->item(i)->isSelected())
            out << LstStage->item(i)->text();
    return out;
}

// The lines as they were read from the database, empty for a new record. They are the quantities
// that a modification gives back, so they must not follow the edits made in m_lines.
QList<BmrLine> PlntSaleBill::storedLines() const { return m_loaded ? m_loaded->lines : QList<BmrLine>{}; }

// To be called after each change of m_lines or m_req, as the grids do not notice a change by
// themselves. It also locks or frees the product boxes, so skipping it after the last line is gone
// would leave the product locked.
void PlntSaleBill::refreshLines()
{
    OGrid->refresh();
    ReqGrid->refresh();
    // The product stays as it is while the record holds lines.
    TxtPCode->setReadOnly(!m_lines.isEmpty());
    TxtName->setReadOnly(!m_lines.isEmpty());
}

// Shows a product with the batch size and master formula number of its formula. The list's signals
// are blocked while the stages are replaced, or buildRequirement could run with half the list.
// m_req is left alone: takeProduct clears it and loadDocument builds it afterwards.
void PlntSaleBill::showProduct(const BmrProduct& p)
{
    NGrid->setTypeAheadEnabled(false);
    m_productCode = p.code;
    TxtPCode->setText(p.code);
    TxtName->setText(p.name.trimmed());
    NGrid->setTypeAheadEnabled(true);
    TxtBatchSize->setText(p.batchSize);
    TxtMBatchsize->setText(p.batchSize);
    TxtMstFNo->setText(p.mstFNo);
    const QSignalBlocker block(LstStage);
    LstStage->clear();
    LstStage->addItems(p.stages);
    NGrid->hide();
}

// Looks the code up and, when it has a batch formula, shows it and empties the requirement, since
// no stage of the new product is selected yet. A database error or an unknown code gives a message
// and returns false.
bool PlntSaleBill::takeProduct(const QString& code)
{
    std::optional<BmrProduct> p;
    try {
        p = store().product(code);
    } catch (const DbError& e) {
        report(e);
        return false;
    }
    if (!p) {
        TxtName->clear();
        Msg::info(QStringLiteral("Finish product code %1 has no batch formula.").arg(code.trimmed().toUpper()), this);
        TxtPCode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    showProduct(*p);
    m_req.clear();
    refreshLines();
    DtpEDt->setFocus(Qt::OtherFocusReason);
    return true;
}

// Reads the rows anew for the product, the selected stages, the bill type and the batch size.
// Without a product or a stage, or after a failed read, the list stays empty instead of showing
// the rows of the previous choice. loadDocument books its lines on the fresh rows afterwards.
void PlntSaleBill::buildRequirement()
{
    m_req.clear();
    const QStringList stages = selectedStages();
    if (!stages.isEmpty() && !m_productCode.isEmpty()) {
        try {
            m_req = store().requirement(m_productCode, stages, CmbType->currentText(), leadingNumber(TxtBatchSize->text()));
        } catch (const DbError& e) {
            report(e);
        }
    }
    ReqGrid->refresh();
}

// Works on the rows already in memory, so typing a batch size does not read the formula again at
// each key.
void PlntSaleBill::rescale()
{
    if (m_req.isEmpty())
        return;
    // Typing never pops a message: an empty size requires nothing yet, and a formula without batch
    // size was named when its stage was chosen.
    try {
        BmrRules::scale(m_req, leadingNumber(TxtBatchSize->text()));
    } catch (const DbError&) {
        BmrRules::scale(m_req, 0);
    }
    ReqGrid->refresh();
}

// Checks the typed or chosen material against the stage and bill type, fills the entry row from
// the stored data and opens the list of its lots. True means that the lot list is open with the
// cursor in it; the line is not complete until pickLot has run.
bool PlntSaleBill::takeMaterial()
{
    const QString code = TxtICode->text().trimmed().toUpper();
    std::optional<QVariantMap> m;
    try {
        m = store().stageMaterial(code, CmbStage->currentText(), CmbType->currentText());
    } catch (const DbError& e) {
        report(e);
        return false;
    }
    if (!m) {
        Msg::info(QStringLiteral("Invalid Product Code"), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        TxtICode->selectAll();
        return false;
    }
    // The stage found for the material replaces the one in the box, because addLine takes the
    // line's stage from there.
    CmbStage->setCurrentText(m->value(QStringLiteral("stage")).toString());
    IGrid->setTypeAheadEnabled(false);
    TxtICode->setText(m->value(QStringLiteral("itmcd")).toString());
    TxtIName->setText(m->value(QStringLiteral("itmnm")).toString());
    IGrid->setTypeAheadEnabled(true);
    TxtPack->setText(m->value(QStringLiteral("opack")).toString());
    IGrid->hide();
    try {
        // The lots are offered as of the server's date, so the PC's clock has no part in it.
        m_offered = store().offerLots(code, CmbType->currentText(), today());
    } catch (const DbError& e) {
        report(e);
        return false;
    }
    BtcGrid->refresh();
    if (m_offered.isEmpty()) {
        Msg::info(QStringLiteral("No stock available for this product"), this);
        TxtIName->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // The list is a child of the form, so the top of PicDet is mapped to the form's coordinates
    // first; the 50 pixels leave the entry row visible above it.
    BtcGrid->setGeometry(80, PicDet->mapTo(this, QPoint(0, 0)).y() + 50, 980, 220);
    BtcGrid->show();
    BtcGrid->raise();
    // The first lot is made current so that the keyboard can activate it at once.
    BtcGrid->setCurrentCell(0, 0);
    BtcGrid->setFocus(Qt::OtherFocusReason);
    return true;
}

// Takes the activated lot, works out how much it can give and proposes a quantity. For example,
// with a closing stock of 50, listed lines taking 20 from the lot and stored lines that took 15,
// the limit is 50 - 20 + 15 = 45. Returns false for a row outside the list and changes nothing
// then.
bool PlntSaleBill::pickLot(int row)
{
    if (row < 0 || row >= m_offered.size())
        return false;
    // m_lot holds a copy, so it stays valid when m_offered is filled for another material.
    m_lot = m_offered.at(row);
    selectByItemData(CmbMfg, m_lot->key.mfgCode);
    selectByItemData(CmbParty, m_lot->partyCode);
    TxtBatch->setText(m_lot->key.batch);
    // What the lot may still give: its stock, less what the listed lines take from it, plus what the
    // record's stored lines took (a modification gives that back first).
    m_lotStock = BmrRules::issuable(m_lot->key, m_lot->closing, m_lines, storedLines());
    // Reset before the call that fills it, so a figure of the previous material cannot reach the
    // new line. addLine stores it as the line's required quantity.
    m_required = 0;
    const double proposed = BmrRules::proposedQty(m_req, m_lot->key.itemCode, m_lotStock, &m_required);
    TxtQty->setText(qty3(proposed));
    BtcGrid->hide();
    TxtQty->setFocus(Qt::OtherFocusReason);
    TxtQty->selectAll();
    return true;
}

// Shared by the issue and the return quantity. Both sides are rounded first, so tiny differences
// of floating point do not refuse an exact match: with a limit of 12.5, the entry 12.5 passes,
// while 13 is refused, the box goes back to 0.000 and the cursor returns to it.
bool PlntSaleBill::quantityWithin(QLineEdit* box, double limit, const QString& message)
{
    if (roundQty(leadingNumber(box->text())) <= roundQty(limit))
        return true;
    Msg::info(message, this);
    box->setText(qty3(0));
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    return false;
}

// m_lotStock is 0 until pickLot sets it, so a positive quantity is refused as long as no lot is
// picked.
bool PlntSaleBill::checkQty()
{
    return quantityWithin(TxtQty, m_lotStock, QStringLiteral("Require qty is not more than stock qty"));
}

// Turns the entry row and the picked lot into a line. The limit was worked out when the lot was
// picked and does not know the new line; clearing the fields at the end forces a new pick, and the
// next limit then counts this line too.
bool PlntSaleBill::addLine()
{
    if (TxtICode->text().trimmed().isEmpty() || !m_lot) {
        Msg::info(QStringLiteral("Select Product"), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const double qty = roundQty(leadingNumber(TxtQty->text()));
    // Written as a negated comparison so that a value which is not a number is refused along with
    // zero and negative ones.
    if (!(qty > 0)) {
        Msg::info(QStringLiteral("Enter Qty"), this);
        TxtQty->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!checkQty())
        return false;
    // The lot's key, party, rate and analysis figures are copied from m_lot, so the line does not
    // depend on the lot list or the entry boxes any more.
    BmrLine l;
    l.stage = CmbStage->currentText();
    l.itemName = TxtIName->text();
    l.pack = TxtPack->text();
    l.lot = m_lot->key;
    l.mfgName = m_lot->mfgName;
    l.partyCode = m_lot->partyCode;
    l.partyName = m_lot->partyName;
    l.rate = m_lot->rate;
    l.assay = m_lot->assay;
    l.lodWat = m_lot->lodWat;
    l.extra = m_lot->extra;
    l.qty = qty;
    l.required = m_required;
    l.weighedBy = TxtWeighedBy->text().trimmed();
    // A placeholder: as long as the returned quantity is 0, openReturn offers the server's date
    // instead of this one.
    l.returnDate = QDate(2001, 1, 1);
    m_lines.append(l);
    // Books the quantity on the requirement by material code, so the next proposal for this
    // material takes it into account.
    BmrRules::addIssued(m_req, l.lot.itemCode, qty);
    refreshLines();
    clearLineFields();
    TxtIName->setFocus(Qt::OtherFocusReason);
    return true;
}

// Removes the line from the form's list alone; the database is not touched before a save. If the
// line belonged to the stored record, m_loaded still holds it, so pickLot goes on counting its
// quantity as available again.
void PlntSaleBill::deleteLine(int row)
{
    if (state() == State::Viewing || row < 0 || row >= m_lines.size())
        return;
    m_lines.removeAt(row);
    refreshLines();
    TxtIName->setFocus(Qt::OtherFocusReason);
}

// Empties the entry row after a line is added, on Alt+Z and with the whole document. Dropping
// m_lot matters most: addLine refuses to work without it, so a new material cannot be saved with
// the lot of the last one.
void PlntSaleBill::clearLineFields()
{
    IGrid->setTypeAheadEnabled(false);
    TxtICode->clear();
    TxtIName->clear();
    IGrid->setTypeAheadEnabled(true);
    TxtPack->clear();
    TxtBatch->clear();
    TxtQty->setText(qty3(0));
    m_lot.reset();
    m_lotStock = 0;
    m_required = 0;
    BtcGrid->hide();
}

// Brings the form back to an empty record dated today. loadDocument calls it too, before it fills
// the form, so what is set here must not be relied on after a load.
void PlntSaleBill::clearDocument()
{
    // Checks still waiting from a box just left are dropped first, or they would run against the
    // emptied form.
    if (FieldKeys* k = FieldKeys::of(this))
        k->cancelPending();
    try {
        // The stages are read again for each document, and the one in use is selected again by its
        // text when it still exists.
        const QString keep = CmbStage->currentText();
        CmbStage->clear();
        CmbStage->addItems(store().stages());
        CmbStage->setCurrentText(keep);
    } catch (const DbError& e) {
        report(e);
    }
    {
        // Blocked so that the reset to RM does not ask for the last number in the middle of
        // clearing.
        const QSignalBlocker block(CmbType);
        CmbType->setCurrentIndex(0);
    }
    NGrid->setTypeAheadEnabled(false);
    for (QLineEdit* b : {TxtPCode, TxtName, TxtReqSlipNo, TxtMstFNo, TxtBatchNo, TxtBatchSize, TxtMBatchsize, TxtHead})
        b->clear();
    NGrid->setTypeAheadEnabled(true);
    NGrid->hide();
    IGrid->hide();
    m_productCode.clear();
    const QDate d = today();
    DtpEDt->setDate(d);
    MskFMfgDt->setText(month(d));
    // The default expiry counts the month of manufacture itself: with today in March 2024 the
    // months are 03/2024 and 02/2026, which makes 24 months in all.
    MskFExpDt->setText(month(d.addMonths(23)));
    {
        const QSignalBlocker block(LstStage);
        LstStage->clear();
    }
    m_lines.clear();
    m_req.clear();
    m_offered.clear();
    m_totals.clear();
    m_loaded.reset();
    // The leave to modify goes with the record, so it cannot be used for the next one.
    m_grant = {};
    FraRDet->hide();
    m_returnRow = -1;
    BtcGrid->refresh();
    refreshLines();
    clearLineFields();
}

// Reads the record before it clears anything, so a number that is not found leaves the form as it
// was. Then it fills the header, selects the stages of the lines, builds the requirement once and
// books the lines on it.
bool PlntSaleBill::loadDocument(int number)
{
    BmrStore s = store();
    std::optional<Bmr> b = s.load(recordDivision(), findBillType(), number);
    if (!b)
        return false;
    clearDocument();
    // The product comes first because showProduct fills in the formula's batch size and master
    // formula number, which the record's own values then replace. A product without a formula
    // shows just its code and name; its stage list stays empty, and so does the requirement.
    if (const auto p = s.product(b->productCode)) {
        showProduct(*p);
    } else {
        m_productCode = b->productCode;
        TxtPCode->setText(b->productCode);
        TxtName->setText(b->productName);
    }
    DtpEDt->setDate(b->voucherDate);
    TxtBatchNo->setText(b->batchNo);
    // Fifteen significant digits keep a large size plain: 2500000 stays 2500000, where the default
    // of six digits would give 2.5e+06.
    TxtBatchSize->setText(QString::number(b->batchSize, 'g', 15));
    MskFExpDt->setText(b->expMonth);
    MskFMfgDt->setText(b->mfgMonth);
    TxtNote->setText(b->note);
    TxtHead->setText(b->heading);
    TxtReqSlipNo->setText(b->reqSlipNo);
    TxtMstFNo->setText(b->mstFNo);
    {
        const QSignalBlocker block(CmbType);
        CmbType->setCurrentText(b->billType);
    }
    {
        // With the signals blocked, selecting several stages does not read the requirement once
        // per stage. Two lines of the same stage select it twice, which does no harm.
        const QSignalBlocker block(LstStage);
        for (const BmrLine& l : b->lines)
            for (QListWidgetItem* it : LstStage->findItems(l.stage, Qt::MatchExactly))
                it->setSelected(true);
    }
    // Must follow the batch size, the bill type and the stages, as it reads all three from their
    // boxes.
    buildRequirement();
    m_lines = b->lines;
    // Each line takes its required quantity from the row with the same stage and material, and
    // keeps the loaded figure when there is none. The issued quantity is booked by material code
    // alone.
    for (BmrLine& l : m_lines) {
        for (const RequirementRow& r : std::as_const(m_req))
            if (r.stage == l.stage && r.itemCode == l.lot.itemCode)
                l.required = r.required;
        BmrRules::addIssued(m_req, l.lot.itemCode, l.qty);
    }
    m_totals = BmrRules::itemTotals(m_lines);
    // The copy is taken from b, not from m_lines, and is set after clearDocument, which resets it.
    // From here on, edits change m_lines while the stored quantities stay available through
    // storedLines.
    m_loaded = *b;
    refreshLines();
    return true;
}

// Collects the record from the form. The number and the loaded key are carried over so that a save
// rewrites the stored record; without them it counts as new. The product is m_productCode, the one
// that was taken, not whatever text stands in the box.
Bmr PlntSaleBill::currentRecord() const
{
    Bmr b;
    if (m_loaded) {
        b.loaded = m_loaded->loaded;
        b.number = m_loaded->number;
    }
    b.division = recordDivision();
    b.billType = CmbType->currentText();
    b.voucherDate = DtpEDt->date();
    b.productCode = m_productCode;
    b.batchNo = TxtBatchNo->text().trimmed();
    b.batchSize = leadingNumber(TxtBatchSize->text());
    b.mfgMonth = monthYearText(MskFMfgDt);
    b.expMonth = monthYearText(MskFExpDt);
    b.heading = TxtHead->text().trimmed();
    b.reqSlipNo = TxtReqSlipNo->text().trimmed();
    b.mstFNo = TxtMstFNo->text().trimmed();
    b.note = TxtNote->text().trimmed();
    b.lines = m_lines;
    return b;
}

// The checks before a save, each putting the cursor on the box at fault. Passing nullptr limits
// leaveVoucherDate to the check of the year, so the missing product is named by the message below.
bool PlntSaleBill::checkDocument()
{
    if (!leaveVoucherDate(nullptr))
        return false;
    if (m_productCode.isEmpty()) {
        Msg::info(QStringLiteral("First select finish goods product."), this);
        TxtPCode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A record without lines is not saved, and nothing is said.
    if (m_lines.isEmpty())
        return false;
    const MonthYearFault f = checkMonthYears(monthYearText(MskFMfgDt), monthYearText(MskFExpDt));
    if (f != MonthYearFault::None) {
        Msg::warn(monthYearMessage(f), this);
        MskFExpDt->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// Saves through the connection it is given and returns the number. The record is a local copy, so
// a refused save leaves the form's lines as they are; the leave obtained in mayModify goes with
// it.
int PlntSaleBill::writeDocument(Db& db)
{
    Bmr b = currentRecord();
    return store(db).save(b, m_grant);
}

// Shows the last numbers of both bill types whatever type is selected. Without a division there is
// nothing to look up and both show 0.
void PlntSaleBill::showLastNumbers()
{
    const QString div = recordDivision();
    BmrStore s = store();
    LblRMLast->setText(QString::number(div.isEmpty() ? 0 : s.lastNumber(div, QStringLiteral("RM"))));
    LblPMLast->setText(QString::number(div.isEmpty() ? 0 : s.lastNumber(div, QStringLiteral("PM"))));
}

int PlntSaleBill::lastNumber()
{
    if (recordDivision().isEmpty())
        return 0;
    return store().lastNumber(recordDivision(), findBillType());
}

// The leave is kept in m_grant because the save asks for it later, not just the opening of the
// record.
bool PlntSaleBill::mayModify()
{
    m_grant = PassEntry::grant(this, kBmrModifyTag);
    return m_grant.granted();
}

bool PlntSaleBill::isLocked() { return m_loaded && m_loaded->locked; }

void PlntSaleBill::stateChanged(State state)
{
    // The PDF button works just for a record being viewed, in line with the check in viewDocument.
    CmdViewPDF->setEnabled(state == State::Viewing);
    // A loaded record keeps its bill type: the save rewrites the record it was found under.
    CmbType->setEnabled(!m_loaded);
    refreshLines();
}

// Brings the hidden division box in line with the chosen division. If the list lacks the code, for
// example after a failed read, it is added, so recordDivision cannot go on returning the previous
// one. Lines and requirement are emptied, as they belong to the division left behind.
void PlntSaleBill::divisionChosen()
{
    CmbDivCD->setCurrentText(division());
    if (CmbDivCD->currentText() != division()) {
        CmbDivCD->addItem(division());
        CmbDivCD->setCurrentIndex(CmbDivCD->count() - 1);
    }
    setWindowTitle(QStringLiteral("Material Issue - ") + divisionName());
    m_lines.clear();
    m_req.clear();
    refreshLines();
    refreshLastNumber();
}

// Returns whether the cursor may leave the date. now is the widget it is going to: a null pointer,
// as passed by checkDocument, asks for the year alone, while a header box on a new record without
// a product sends the cursor to the product code.
bool PlntSaleBill::leaveVoucherDate(QWidget* now)
{
    const auto [first, last] = financialYear(session().yearCode.toInt());
    // The date stays as typed and the cursor on it, to be put right.
    if (!LotVoucherScreen::dateInYear(this, DtpEDt, first, last))
        return false;
    // Moving on in the header of a new record without product: the product comes first.
    if (state() == State::New && TxtPCode->text().trimmed().isEmpty() && now && PicHead->isAncestorOf(now)) {
        TxtPCode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// Asks the store for the nearest number before or after the loaded one, within the division and
// bill type. The find controls are shown only when there is such a record.
bool PlntSaleBill::stepTo(bool before)
{
    int number = 0;
    try {
        number = store().neighbour(recordDivision(), findBillType(), loadedNumber(), before);
    } catch (const DbError& e) {
        report(e);
        return false;
    }
    if (number > 0)
        showFind();
    return find(number); // 0: "No Record Exists"
}

bool PlntSaleBill::stepPrevious() { return stepTo(true); }
bool PlntSaleBill::stepNext() { return stepTo(false); }

// Opens the return frame for one line and fills it with what was returned so far. The line itself
// is not changed before writeReturn; until then m_returnRow and m_returnIssued remember which line
// is meant and how much it can give back at most.
bool PlntSaleBill::openReturn(int row)
{
    // Returns are recorded on a stored record opened with Modify, and only on a line.
    if (state() != State::Modifying || LblSrNo->text().trimmed().isEmpty() || row < 0 || row >= m_lines.size())
        return false;
    const BmrLine& l = m_lines.at(row);
    // A line with nothing returned yet offers the server's today.
    QDate returned = l.returnDate;
    if (roundQty(l.returnedQty) == 0) {
        try {
            returned = today();
        } catch (const DbError& e) {
            report(e);
            return false;
        }
    }
    m_returnRow = row;
    m_returnIssued = l.qty;
    FraRDet->setTitle(QStringLiteral("Return for ") + l.itemName);
    TxtRQty->setText(qty3(l.returnedQty));
    DTPRDt->setDate(returned);
    FraRDet->adjustSize();
    // The offset is given in twips, 1440 to the inch, so it keeps its size on displays of other
    // density; at 96 dots per inch, 5000 twips are about 333 pixels.
    FraRDet->move(twipsToPixels(5000, this), 0);
    FraRDet->show();
    FraRDet->raise();
    TxtRQty->setFocus(Qt::OtherFocusReason);
    TxtRQty->selectAll();
    return true;
}

bool PlntSaleBill::checkReturnQty()
{
    return quantityWithin(TxtRQty, m_returnIssued, QStringLiteral("Return qty is not more than issue qty"));
}

// Puts the return into the line in memory; it reaches the database with the next save of the
// record. The quantity is checked again here, since a click on Ok or Enter in the date can come
// after the first check. Zero is accepted and takes back an earlier return.
bool PlntSaleBill::writeReturn()
{
    if (LblSrNo->text().trimmed().isEmpty() || m_returnRow < 0 || m_returnRow >= m_lines.size() || !checkReturnQty())
        return false;
    BmrLine& l = m_lines[m_returnRow];
    l.returnedQty = roundQty(leadingNumber(TxtRQty->text()));
    // The year follows the date of the return, not the year of the session, as material can come
    // back in a later year than it was issued.
    l.returnYear = BmrRules::returnYearCode(DTPRDt->date());
    l.returnDate = DTPRDt->date();
    // The row is remembered because closeReturn sets m_returnRow to -1, and the cursor goes back
    // to the line afterwards.
    const int row = m_returnRow;
    closeReturn();
    OGrid->refresh();
    OGrid->setCurrentCell(row, 0);
    return true;
}

// Serves both the Ok and the Escape path. With m_returnRow at -1, a late call of writeReturn finds
// no line and does nothing.
void PlntSaleBill::closeReturn()
{
    m_returnRow = -1;
    m_returnIssued = 0;
    FraRDet->hide();
    OGrid->setFocus(Qt::OtherFocusReason);
}

// Takes the slip's heading from the boxes on the screen and the firm from the session. vouNo is
// filled from the requisition slip box, not from the record's number in LblSrNo.
IssueSlipHeader PlntSaleBill::slipHeader() const
{
    const Session& s = session();
    IssueSlipHeader h;
    h.firmName = s.firm.firmName;
    h.firmAdd1 = s.firm.add1;
    h.firmCity = s.firm.city;
    h.firmPin = s.firm.pin;
    h.billType = CmbType->currentText();
    h.vouNo = TxtReqSlipNo->text().trimmed();
    h.vouDt = dmy(DtpEDt->date());
    h.mstFNo = TxtMstFNo->text().trimmed();
    h.head = TxtHead->text().trimmed();
    h.name = TxtName->text().trimmed();
    h.batSize = TxtBatchSize->text().trimmed();
    h.batNo = TxtBatchNo->text().trimmed();
    h.expDt = monthYearText(MskFExpDt);
    h.mfgDt = monthYearText(MskFMfgDt);
    return h;
}

// Works just while a record is viewed, so a slip is not made from lines still being edited.
void PlntSaleBill::viewDocument()
{
    if (state() != State::Viewing)
        return;
    viewIssueSlip(this, slipHeader(), slipRecords());
}

// Handles the keys of the line grid, the return frame and the lot list. A handled key returns true
// and goes no further, so Escape closes the frame or list without reaching the form; the rest goes
// to the base form.
bool PlntSaleBill::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // F3 is swallowed even when openReturn refuses, for instance while a record is only
        // viewed.
        if (watched == OGrid && key == Qt::Key_F3) {
            openReturn(OGrid->currentRow());
            return true;
        }
        if (FraRDet->isVisible() && key == Qt::Key_Escape &&
            (watched == TxtRQty || watched == DTPRDt || watched == CmdReturn)) {
            closeReturn(); // nothing written
            return true;
        }
        if (watched == BtcGrid && key == Qt::Key_Escape) {
            BtcGrid->hide();
            TxtIName->setFocus(Qt::OtherFocusReason);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == BtcGrid && BtcGrid->isVisible() &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Switching to another window or opening a popup also takes the focus, but the conditions
        // above leave the list open then, so the choice can go on afterwards.
        BtcGrid->hide(); // leaving the lot list hides it
    }
    return DocumentForm::eventFilter(watched, event);
}

} // namespace tarex
