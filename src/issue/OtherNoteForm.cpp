#include "issue/OtherNoteForm.h"
#include "frame/DateBox.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "catalog/MonthYear.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptLookups.h"
#include "receipt/ReceiptEntry.h" // checkVoucherDate
#include "receipt/ReceiptStore.h" // financialYear

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

namespace tarex {

namespace {

QDate today() { return session().serverNow().date(); }
QString qtyText(double v) { return pictureNumber(v, QStringLiteral("####0.##0")); }
QString figure(double v) { return pictureNumber(v, QStringLiteral("#0.#0")); }
QString dmy(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }
QLabel* caption(const QString& text, QWidget* parent) { return new QLabel(text, parent); }
const QString kPickLot = QStringLiteral("Choose the lot from the lot list (F1 in the batch box): a line takes only a lot of this site.");

} // namespace

OtherNoteForm::OtherNoteForm(OtherKind kind, QWidget* parent)
    : DocumentForm({QStringLiteral("RM"), QStringLiteral("PM")}, parent), m_kind(kind)
{
    const bool issue = kind == OtherKind::Issue;
    setObjectName(issue ? QStringLiteral("PlntOtherIssue") : QStringLiteral("PlntOtherReturn"));
    setWindowTitle(issue ? QStringLiteral("Issue Note") : QStringLiteral("Return Note"));
    buildHeader();
    buildEntry();

    OGrid->showLines(m_lines, QList<LineColumn<OtherLine>>{
        serialColumn<OtherLine>(QStringLiteral("Sr"), 35),
        {QStringLiteral("Code"), 75, [](const OtherLine& l) { return l.lot.itemCode; }},
        {QStringLiteral("Product Name"), 230, [](const OtherLine& l) { return l.itemName; }},
        {QStringLiteral("Pack"), 45, [](const OtherLine& l) { return l.pack; }},
        {QStringLiteral("Manufacturer"), 120, [](const OtherLine& l) { return l.mfgName; }},
        {QStringLiteral("Batch"), 100, [](const OtherLine& l) { return l.lot.batch; }},
        {QStringLiteral("Mfg."), 60, [](const OtherLine& l) { return l.lot.mfg; }},
        {QStringLiteral("Exp."), 60, [](const OtherLine& l) { return l.lot.exp; }},
        {QStringLiteral("Qty"), 80, [](const OtherLine& l) { return qtyText(l.qty); }, false, Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("Remarks"), 120, [](const OtherLine& l) { return l.remark; }},
        {QStringLiteral("A.R.No."), 100, [](const OtherLine& l) { return l.lot.arNo; }},
        {QStringLiteral("A.R.Dt."), 75, [](const OtherLine& l) { return dmy(l.lot.arDate); }},
        {QStringLiteral("Assay"), 50, [](const OtherLine& l) { return figure(l.assay); }},
        {QStringLiteral("LOD/Water"), 50, [](const OtherLine& l) { return figure(l.lodWat); }},
        {QStringLiteral("Extra"), 50, [](const OtherLine& l) { return figure(l.extra); }},
        {QStringLiteral("Third party"), 110, [](const OtherLine& l) { return l.partyName; }}});
    connect(OGrid, &LineGrid::deleteRequested, this, [this](int row) { deleteLine(row); });
    connect(OGrid, &LineGrid::lineActivated, this, [this](int row) { correctLine(row); });

    CmdView->hide();
    CmdList = new QPushButton(QStringLiteral("&List"), PicFunc);
    CmdList->setObjectName(QStringLiteral("CmdList"));
    CmdList->setAutoDefault(false);
    PicFunc->layout()->addWidget(CmdList);
    connect(CmdList, &QPushButton::clicked, this, [this] { Msg::info(QStringLiteral("Under Development"), this); });

    const QList<QWidget*> order{TxtPCode, TxtName, DtpEDt, CmbType, TxtOthDetail, TxtICode, TxtIName, TxtBatch,
                                TxtQty, TxtCPPrnDes, CmdSave, TxtAssay, TxtLodWat, TxtExtra, CmdNew, CmdModify,
                                CmdPre, CmdNext, CmdFind, CmdClose, CmdList};
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(TxtPCode, [this] {
        if (TxtPCode->text().trimmed().isEmpty())
            return true;
        takeAccount(TxtPCode->text());
        return false;
    });
    keys->onEnter(TxtName, [this] {
        if (TxtName->text().trimmed().isEmpty()) {
            Msg::info(QStringLiteral("Name is not Blank...!"), this);
            return false;
        }
        NGrid->hide();
        TxtOthDetail->setFocus(Qt::OtherFocusReason);
        return false;
    });
    keys->onEnter(DtpEDt, [this] {
        LblDay->setText(DtpEDt->date().toString(QStringLiteral("dddd")));
        return true;
    });
    keys->onLeave(DtpEDt, [this](QWidget*) { leaveVoucherDate(); });
    keys->onEnter(TxtOthDetail, [this] {
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    });
    keys->onEnter(TxtICode, [this] {
        if (TxtICode->text().trimmed().isEmpty()) {
            TxtIName->setFocus(Qt::OtherFocusReason);
            return false;
        }
        takeMaterial(TxtICode->text());
        return false;
    });
    keys->onEnter(TxtBatch, [this] {
        takeBatch();
        return false;
    });
    keys->onEnter(TxtQty, [this] {
        TxtQty->setText(qtyText(leadingNumber(TxtQty->text())));
        return true;
    });
    keys->onEnter(TxtCPPrnDes, [this] {
        addLine();
        return false;
    });
    keys->onEnter(TxtExtra, [this] {
        addLine();
        return false;
    });
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        keys->onLeave(b, [b](QWidget*) { b->setText(pictureNumber(leadingNumber(b->text()), QStringLiteral("##0.#0"))); });
    connect(TxtQty, &QLineEdit::textEdited, this, [this] {
        QLineEdit* back = TxtICode->text().trimmed().isEmpty() ? TxtICode
                          : TxtBatch->text().trimmed().isEmpty() ? TxtBatch : nullptr;
        if (back) {
            TxtQty->setText(qtyText(0));
            back->setFocus(Qt::OtherFocusReason);
        }
    });
    connect(TxtBatch, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A typed batch names no lot until one is picked.
        if (m_lot)
            showLotFields(nullptr);
        if (!text.trimmed().isEmpty())
            listLots(text.trimmed(), false);
    });
    connect(CmdOK, &QPushButton::clicked, this, [this] { addLine(); });
    connect(CmbType, &QComboBox::currentIndexChanged, this, [this] { refreshLastNumber(); });
    auto* clearLine = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Z), this);
    connect(clearLine, &QShortcut::activated, this, [this] { clearLineFields(); });
    TxtBatch->installEventFilter(this);
    BtcGrid->installEventFilter(this);

    resize(1200, 700);
    chooseDivision();
    newDocument();
}

void OtherNoteForm::buildHeader()
{
    auto* g = new QGridLayout(PicHead);
    g->setContentsMargins(4, 4, 4, 0);
    LblInv = new QLabel(windowTitle(), PicHead);
    LblInv->setObjectName(QStringLiteral("LblInv"));
    QFont f = LblInv->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    LblInv->setFont(f);
    CmbDivCD = comboBox("CmbDivCD", PicHead);
    CmbDivCD->hide();
    TxtPCode = lineBox("TxtPCode", PicHead, 7);
    upperCaseKeys(TxtPCode);
    TxtPCode->setMaximumWidth(90);
    TxtName = lineBox("TxtName", PicHead, 100);
    upperCaseKeys(TxtName);
    DtpEDt = dateBox("DtpEDt", PicHead);
    LblDay = new QLabel(PicHead);
    LblDay->setObjectName(QStringLiteral("LblDay"));
    CmbType = comboBox("CmbType", PicHead);
    CmbType->addItem(QStringLiteral("RM"), 0);
    CmbType->addItem(QStringLiteral("PM"), 1);
    TxtOthDetail = lineBox("TxtOthDetail", PicHead, 255);

    auto* account = new QHBoxLayout;
    account->addWidget(TxtPCode);
    account->addWidget(TxtName, 1);
    g->addWidget(LblInv, 0, 0, 1, 2);
    g->addWidget(caption(QStringLiteral("Voucher No. :"), PicHead), 0, 4);
    g->addWidget(LblSrNo, 0, 5);
    g->addWidget(caption(QStringLiteral("Acc Name :"), PicHead), 1, 0);
    g->addLayout(account, 1, 1, 1, 3);
    g->addWidget(caption(QStringLiteral("Voucher Dt. :"), PicHead), 1, 4);
    g->addWidget(DtpEDt, 1, 5);
    g->addWidget(LblDay, 1, 6);
    g->addWidget(caption(QStringLiteral("Remark :"), PicHead), 2, 0);
    g->addWidget(TxtOthDetail, 2, 1, 1, 3);
    g->addWidget(caption(QStringLiteral("Bill Type :"), PicHead), 2, 4);
    g->addWidget(CmbType, 2, 5);
    g->setColumnStretch(3, 1);

    NGrid = partyLookup(this, 80, 320, 140);
    NGrid->setSource([this](bool byName) { return store().internalAccounts(byName); }, [this](const DbError& e) { report(e); });
    NGrid->attach(TxtPCode, TxtName);
    NGrid->onChosen = [this](const QVariantMap& row) { takeAccount(row.value(QStringLiteral("accode")).toString()); };
}

void OtherNoteForm::buildEntry()
{
    auto* row = new QWidget(PicDet);
    row->setObjectName(QStringLiteral("HDGrid"));
    TxtICode = lineBox("TxtICode", row, 10);
    upperCaseKeys(TxtICode);
    TxtIName = lineBox("TxtIName", row, 100);
    upperCaseKeys(TxtIName);
    TxtPack = displayBox("TxtPack", row);
    // The lot's key comes only from the picked lot: these boxes show it and take no typing.
    CmbMfg = comboBox("CmbMfg", row);
    CmbMfg->setEnabled(false);
    CmbParty = comboBox("CmbParty", row);
    CmbParty->setEnabled(false);
    TxtBatch = lineBox("TxtBatch", row, 30);
    upperCaseKeys(TxtBatch);
    MskMfg = displayBox("MskMfg", row);
    MskExp = displayBox("MskExp", row);
    TxtQty = lineBox("TxtQty", row, 14);
    decimalKeysOnly(TxtQty, 3);
    TxtQty->setAlignment(Qt::AlignRight);
    TxtRate = displayBox("TxtRate", row);
    TxtCPPrnDes = lineBox("TxtCPPrnDes", row, 100);
    CmdOK = new QPushButton(QStringLiteral("OK"), row);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setAutoDefault(false);
    CmdOK->setFocusPolicy(Qt::NoFocus);
    const QList<QPair<QString, QWidget*>> columns{
        {QStringLiteral("Code"), TxtICode},       {QStringLiteral("Product Name"), TxtIName},
        {QStringLiteral("Pack"), TxtPack},        {QStringLiteral("Manufacturer"), CmbMfg},
        {QStringLiteral("Third party"), CmbParty}, {QStringLiteral("Batch"), TxtBatch},
        {QStringLiteral("Mfg."), MskMfg},         {QStringLiteral("Exp."), MskExp},
        {QStringLiteral("Qty"), TxtQty},          {QStringLiteral("Rate"), TxtRate},
        {QStringLiteral("Remarks"), TxtCPPrnDes}, {QString(), CmdOK}};
    QGridLayout* g = layEntryRow(row, columns, {75, 200, 45, 110, 100, 100, 60, 60, 80, 70, 120, 40});

    FraAR = new QGroupBox(QStringLiteral("A.R."), row);
    FraAR->setObjectName(QStringLiteral("FraAR"));
    auto* ar = new QHBoxLayout(FraAR);
    ar->setContentsMargins(4, 2, 4, 2);
    TxtARNo = displayBox("TxtARNo", FraAR);
    DtpARDt = dateBox("DtpARDt", FraAR);
    DtpARDt->setReadOnly(true);
    DtpARDt->setFocusPolicy(Qt::NoFocus);
    TxtAssay = lineBox("TxtAssay", FraAR, 10);
    TxtLodWat = lineBox("TxtLodWat", FraAR, 10);
    TxtExtra = lineBox("TxtExtra", FraAR, 10);
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        decimalKeysOnly(b, 2);
    const QList<QPair<QString, QWidget*>> arBoxes{{QStringLiteral("A.R.No."), TxtARNo}, {QStringLiteral("A.R.Dt."), DtpARDt},
                                                  {QStringLiteral("Assay"), TxtAssay},  {QStringLiteral("LOD/Water"), TxtLodWat},
                                                  {QStringLiteral("Extra"), TxtExtra}};
    for (const auto& [text, box] : arBoxes) {
        ar->addWidget(caption(text, FraAR));
        ar->addWidget(box);
    }
    ar->addStretch(1);
    g->addWidget(FraAR, 2, 0, 1, int(columns.size()));
    detailLayout()->insertWidget(0, row);

    IGrid = materialLookup(this);
    IGrid->setSource([this](bool byName) { return ReceiptLookups(database()).materials(CmbType->currentText(), byName); },
                     [this](const DbError& e) { report(e); });
    IGrid->attach(TxtICode, TxtIName);
    IGrid->onChosen = [this](const QVariantMap& r) { takeMaterial(r.value(QStringLiteral("itmcd")).toString()); };

    BtcGrid = new LineGrid(QStringLiteral("BtcGrid"), this);
    BtcGrid->showLines(m_offered, QList<LineColumn<StockLot>>{
        {QStringLiteral("Mfg. by"), 130, [](const StockLot& l) { return l.mfgName; }},
        {QStringLiteral("Batch"), 110, [](const StockLot& l) { return l.key.batch; }},
        {QStringLiteral("Exp"), 60, [](const StockLot& l) { return l.key.exp; }},
        {QStringLiteral("A.R.No."), 110, [](const StockLot& l) { return l.key.arNo; }},
        {QStringLiteral("Stock"), 90, [](const StockLot& l) { return qtyText(l.closing); }, false, Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("Assay"), 50, [](const StockLot& l) { return pictureNumber(l.assay, QStringLiteral("####0.#0")); }},
        {QStringLiteral("LOD/Water"), 60, [](const StockLot& l) { return pictureNumber(l.lodWat, QStringLiteral("####0.#0")); }},
        {QStringLiteral("Extra"), 50, [](const StockLot& l) { return pictureNumber(l.extra, QStringLiteral("####0.#0")); }},
        {QString(), 120, [](const StockLot& l) { return l.partyName; }}});
    BtcGrid->hide();
    connect(BtcGrid, &LineGrid::lineActivated, this, [this](int r) { pickLot(r); });
}

OtherNoteStore OtherNoteForm::store(Db& db)
{
    const Session& s = session();
    return OtherNoteStore(db, s.firm.siteCode, s.yearCode.toInt(), s.userName, m_kind);
}

void OtherNoteForm::report(const DbError& e) { Msg::error(e.message(), this); }

QList<OtherLine> OtherNoteForm::storedLines() const { return m_loaded ? m_loaded->lines : QList<OtherLine>{}; }

void OtherNoteForm::chooseDivision()
{
    try {
        const auto rows = database().rows(QStringLiteral("SELECT DivCD, Divnm FROM MstDiv ORDER BY DivCD"));
        CmbDivCD->clear();
        for (int i = 0; i < rows.size(); ++i)
            CmbDivCD->addItem(RowReader(rows[i]).text("divcd"), i);
        if (rows.isEmpty()) {
            Msg::info(QStringLiteral("No division is set up (division master): notes cannot be saved."), this);
            return;
        }
        const RowReader first(rows.first());
        setDivision(first.text("divcd") + QLatin1Char('-') + first.text("divnm"), {});
    } catch (const DbError& e) {
        report(e);
    }
}

bool OtherNoteForm::takeAccount(const QString& code)
{
    std::optional<QString> name;
    try {
        name = store().internalAccount(code);
    } catch (const DbError& e) {
        report(e);
        return false;
    }
    NGrid->setTypeAheadEnabled(false);
    if (!name) {
        TxtName->clear();
        NGrid->setTypeAheadEnabled(true);
        Msg::info(QStringLiteral("Party code does not exists."), this);
        TxtPCode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    TxtPCode->setText(code.trimmed().toUpper());
    TxtName->setText(name->trimmed());
    NGrid->setTypeAheadEnabled(true);
    NGrid->hide();
    DtpEDt->setFocus(Qt::OtherFocusReason);
    return true;
}

bool OtherNoteForm::leaveVoucherDate()
{
    QDate server;
    try {
        server = today();
    } catch (const DbError& e) {
        report(e);
        return false;
    }
    const auto [first, last] = financialYear(session().yearCode.toInt());
    const VoucherDateFault fault = checkVoucherDate(DtpEDt->date(), first, last, server);
    if (fault != VoucherDateFault::None) {
        Msg::info(voucherDateMessage(fault, first, last), this);
        if (fault == VoucherDateFault::OutsideYear)
            restoreEarlierDate(DtpEDt);
        DtpEDt->setFocus(Qt::OtherFocusReason);
        return false;
    }
    LblDay->setText(DtpEDt->date().toString(QStringLiteral("dddd")));
    return true;
}

bool OtherNoteForm::takeMaterial(const QString& code)
{
    std::optional<Material> m;
    try {
        m = ReceiptLookups(database()).material(code.trimmed().toUpper());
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
    IGrid->setTypeAheadEnabled(false);
    TxtICode->setText(m->code);
    TxtIName->setText(m->name);
    IGrid->setTypeAheadEnabled(true);
    TxtPack->setText(m->inwardPack);
    m_ownMaterial = m->ownMaterial;
    IGrid->hide();
    if (m_lot && m_lot->key.itemCode != m->code) {
        TxtBatch->clear();
        showLotFields(nullptr);
    }
    if (!listLots({}, true))
        TxtBatch->setFocus(Qt::OtherFocusReason);
    return true;
}

bool OtherNoteForm::listLots(const QString& prefix, bool enter)
{
    const QString code = TxtICode->text().trimmed();
    m_offered.clear();
    if (!code.isEmpty()) {
        try {
            m_offered = store().offerLots(code, prefix);
        } catch (const DbError& e) {
            report(e);
        }
    }
    BtcGrid->refresh();
    if (m_offered.isEmpty()) {
        BtcGrid->hide();
        return false;
    }
    showLots(enter);
    return true;
}

void OtherNoteForm::showLots(bool focusIn)
{
    BtcGrid->setGeometry(200, PicDet->mapTo(this, QPoint(0, 0)).y() + 45, 860, 220);
    BtcGrid->show();
    BtcGrid->raise();
    if (focusIn) {
        BtcGrid->setCurrentCell(0, 0);
        BtcGrid->setFocus(Qt::OtherFocusReason);
    }
}

bool OtherNoteForm::takeBatch()
{
    const QString batch = TxtBatch->text().trimmed();
    if (batch.isEmpty() || TxtICode->text().trimmed().isEmpty())
        return false;
    try {
        m_offered = store().offerLots(TxtICode->text(), {}, batch);
    } catch (const DbError& e) {
        report(e);
        return false;
    }
    BtcGrid->refresh();
    if (m_offered.isEmpty()) {
        BtcGrid->hide();
        TxtBatch->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return pickLot(0); // the latest expiry
}

void OtherNoteForm::showLotFields(const StockLot* lot)
{
    if (lot)
        m_lot = *lot;
    else
        m_lot.reset();
    CmbMfg->clear();
    CmbParty->clear();
    if (lot) {
        CmbMfg->addItem(lot->mfgName, lot->key.mfgCode);
        CmbParty->addItem(lot->partyName, lot->partyCode);
    }
    MskMfg->setText(lot ? lot->key.mfg : QStringLiteral("__/____"));
    MskExp->setText(lot ? lot->key.exp : QStringLiteral("__/____"));
    TxtRate->setText(qtyText(lot ? lot->rate : 0));
    TxtARNo->setText(lot ? lot->key.arNo : QStringLiteral("0"));
    QDate arDate = lot ? lot->key.arDate : QDate();
    if (!arDate.isValid()) {
        try {
            arDate = today();
        } catch (const DbError&) {
            arDate = QDate::currentDate();
        }
    }
    DtpARDt->setDate(arDate);
    TxtAssay->setText(figure(lot ? lot->assay : 0));
    TxtLodWat->setText(figure(lot ? lot->lodWat : 0));
    TxtExtra->setText(figure(lot ? lot->extra : 0));
}

bool OtherNoteForm::pickLot(int row)
{
    if (row < 0 || row >= m_offered.size())
        return false;
    const StockLot lot = m_offered.at(row);
    TxtBatch->setText(lot.key.batch);
    showLotFields(&lot);
    BtcGrid->hide();
    TxtQty->setFocus(Qt::OtherFocusReason);
    TxtQty->selectAll();
    return true;
}

bool OtherNoteForm::addLine()
{
    const QString code = TxtICode->text().trimmed();
    if (code.isEmpty()) {
        Msg::info(QStringLiteral("Select Product"), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const double qty = roundQty(leadingNumber(TxtQty->text()));
    if (!(qty > 0)) {
        Msg::info(QStringLiteral("Qty should not be zero"), this);
        TxtQty->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!m_lot || m_lot->key.itemCode != code.toUpper() || m_lot->key.batch != TxtBatch->text()) {
        Msg::info(kPickLot, this);
        TxtBatch->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (m_kind == OtherKind::Issue &&
        qty > otherIssuable(m_lot->key, m_lot->closing, m_lines, m_correcting, storedLines())) {
        Msg::info(QStringLiteral("Require qty is not more than stock qty"), this);
        TxtQty->setFocus(Qt::OtherFocusReason);
        TxtQty->selectAll();
        return false;
    }
    OtherLine l;
    l.lot = m_lot->key;
    l.itemName = TxtIName->text();
    l.pack = TxtPack->text();
    l.mfgName = m_lot->mfgName;
    l.partyCode = m_lot->partyCode;
    l.partyName = m_lot->partyName;
    l.qty = qty;
    l.rate = m_lot->rate;
    l.assay = leadingNumber(TxtAssay->text());
    l.lodWat = leadingNumber(TxtLodWat->text());
    l.extra = leadingNumber(TxtExtra->text());
    l.remark = TxtCPPrnDes->text().trimmed();
    if (m_correcting >= 0 && m_correcting < m_lines.size())
        m_lines[m_correcting] = l;
    else
        m_lines.append(l);
    OGrid->refresh();
    clearLineFields();
    TxtIName->setFocus(Qt::OtherFocusReason);
    return true;
}

void OtherNoteForm::correctLine(int row)
{
    if (state() == State::Viewing || row < 0 || row >= m_lines.size())
        return;
    // Lines of a lot with a numeric A.R. number stay as they are.
    if (leadingNumber(m_lines[row].lot.arNo) != 0)
        return;
    const OtherLine l = m_lines[row];
    clearLineFields();
    IGrid->setTypeAheadEnabled(false);
    TxtICode->setText(l.lot.itemCode);
    TxtIName->setText(l.itemName);
    IGrid->setTypeAheadEnabled(true);
    TxtPack->setText(l.pack);
    StockLot lot;
    try {
        if (auto found = store().lotStore().find(l.lot))
            lot = *found;
        else
            lot.key = l.lot;
    } catch (const DbError& e) {
        report(e);
        return;
    }
    lot.mfgName = l.mfgName;
    lot.partyCode = l.partyCode;
    lot.partyName = l.partyName;
    lot.rate = l.rate;
    lot.assay = l.assay;
    lot.lodWat = l.lodWat;
    lot.extra = l.extra;
    TxtBatch->setText(l.lot.batch);
    showLotFields(&lot);
    TxtQty->setText(qtyText(l.qty));
    TxtCPPrnDes->setText(l.remark);
    m_correcting = row;
    TxtQty->setFocus(Qt::OtherFocusReason);
    TxtQty->selectAll();
}

void OtherNoteForm::deleteLine(int row)
{
    if (state() == State::Viewing)
        return;
    if (row >= 0 && row < m_lines.size()) {
        m_lines.removeAt(row);
        if (m_correcting == row)
            m_correcting = -1;
        else if (m_correcting > row)
            --m_correcting;
        OGrid->refresh();
    }
    TxtICode->setFocus(Qt::OtherFocusReason);
}

void OtherNoteForm::clearLineFields()
{
    IGrid->setTypeAheadEnabled(false);
    TxtICode->clear();
    TxtIName->clear();
    IGrid->setTypeAheadEnabled(true);
    TxtPack->clear();
    TxtBatch->clear();
    TxtCPPrnDes->clear();
    TxtQty->setText(QStringLiteral("0.000"));
    showLotFields(nullptr);
    m_ownMaterial = false;
    m_correcting = -1;
    BtcGrid->hide();
    IGrid->hide();
    if (PicDet->isEnabled())
        TxtICode->setFocus(Qt::OtherFocusReason);
}

void OtherNoteForm::clearDocument()
{
    if (FieldKeys* k = FieldKeys::of(this))
        k->cancelPending();
    {
        const QSignalBlocker block(CmbType);
        CmbType->setCurrentIndex(0);
    }
    NGrid->setTypeAheadEnabled(false);
    TxtPCode->clear();
    TxtName->clear();
    TxtOthDetail->clear();
    NGrid->setTypeAheadEnabled(true);
    NGrid->hide();
    QDate d;
    try {
        d = today();
    } catch (const DbError& e) {
        d = QDate::currentDate();
        report(e);
    }
    DtpEDt->setDate(d);
    LblDay->setText(d.toString(QStringLiteral("dddd")));
    m_lines.clear();
    m_offered.clear();
    m_loaded.reset();
    m_grant = {};
    m_blankConfirmed = false;
    BtcGrid->refresh();
    OGrid->refresh();
    clearLineFields();
}

bool OtherNoteForm::loadDocument(int number)
{
    std::optional<OtherNote> n = store().load(division(), findBillType(), number);
    if (!n)
        return false;
    clearDocument();
    {
        const QSignalBlocker block(CmbType);
        CmbType->setCurrentText(n->billType);
    }
    DtpEDt->setDate(n->voucherDate);
    LblDay->setText(n->voucherDate.toString(QStringLiteral("dddd")));
    TxtOthDetail->setText(n->remark);
    NGrid->setTypeAheadEnabled(false);
    TxtPCode->setText(n->account);
    TxtName->setText(n->accountName.trimmed());
    NGrid->setTypeAheadEnabled(true);
    m_lines = n->lines; // every stored line, also one of a material de-activated since
    m_loaded = *n;
    OGrid->refresh();
    refreshLastNumber();
    if (!n->account.isEmpty() && n->accountName.isEmpty())
        Msg::info(QStringLiteral("Party code does not exists."), this);
    return true;
}

bool OtherNoteForm::checkDocument()
{
    OtherNote n;
    n.voucherDate = m_loaded ? m_loaded->voucherDate : DtpEDt->date();
    n.account = TxtPCode->text();
    n.billType = CmbType->currentText();
    n.lines = m_lines;
    bool active = false;
    try {
        active = !n.account.trimmed().isEmpty() && store().internalAccount(n.account).has_value();
    } catch (const DbError& e) {
        report(e);
        return false;
    }
    const auto [first, last] = financialYear(session().yearCode.toInt());
    const OtherNoteCheck c = checkOtherNote(n, first, last, active);
    using F = OtherNoteCheck::Field;
    m_blankConfirmed = false;
    switch (c.field) {
    case F::None: return true;
    case F::Blank:
        m_blankConfirmed = Msg::ask(c.message, this);
        if (!m_blankConfirmed)
            TxtPCode->setFocus(Qt::OtherFocusReason);
        return m_blankConfirmed;
    case F::VoucherDate: Msg::info(c.message, this); DtpEDt->setFocus(Qt::OtherFocusReason); return false;
    case F::Account: Msg::info(c.message, this); TxtPCode->setFocus(Qt::OtherFocusReason); return false;
    case F::BillType: Msg::info(c.message, this); CmbType->setFocus(Qt::OtherFocusReason); return false;
    case F::Line: Msg::info(c.message, this); TxtICode->setFocus(Qt::OtherFocusReason); return false;
    }
    return false;
}

int OtherNoteForm::writeDocument(Db& db)
{
    OtherNote n;
    if (m_loaded) {
        n = *m_loaded;
    } else {
        n.division = division();
        n.voucherDate = DtpEDt->date();
    }
    n.billType = CmbType->currentText();
    n.account = TxtPCode->text().trimmed();
    n.remark = TxtOthDetail->text().trimmed();
    n.lines = m_lines;
    return store(db).save(n, m_grant, m_blankConfirmed);
}

int OtherNoteForm::lastNumber()
{
    if (division().isEmpty())
        return 0;
    return store().lastNumber(division(), CmbType->currentText());
}

bool OtherNoteForm::mayModify()
{
    m_grant = PassEntry::grant(this, kOtherModifyTag);
    return m_grant.granted();
}

void OtherNoteForm::stateChanged(State)
{
    // A stored note keeps its bill type and voucher date: the save rewrites the note it was found as.
    CmbType->setEnabled(!m_loaded);
    DtpEDt->setEnabled(!m_loaded);
    OGrid->refresh();
}

bool OtherNoteForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == TxtBatch && key == Qt::Key_F1) {
            if (!listLots({}, true)) {
                Msg::warn(QStringLiteral("Batch not exist"), this);
                TxtBatch->setFocus(Qt::OtherFocusReason);
            }
            return true;
        }
        if (watched == TxtBatch && key == Qt::Key_Down && BtcGrid->isVisible()) {
            showLots(true);
            return true;
        }
        if (watched == BtcGrid && key == Qt::Key_Escape) {
            BtcGrid->hide();
            TxtBatch->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    if (watched == BtcGrid && event->type() == QEvent::FocusOut && BtcGrid->isVisible() &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && QWidget::focusWidget() != BtcGrid)
        BtcGrid->hide();
    return DocumentForm::eventFilter(watched, event);
}

} // namespace tarex
