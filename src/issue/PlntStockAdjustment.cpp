/*
 * Runs the screen that writes one whole stock lot off per voucher. A material code leads through
 * takeMaterial to a list of lots, a pick there copies the lot into the boxes and into m_lot, and
 * the save builds the voucher from m_lot. The boxes stay editable after a pick, so checkDocument
 * compares them with m_lot before writeDocument may run. Typing a batch, clearing the screen or
 * loading a stored voucher empties m_lot. Work shared with other lot vouchers goes through
 * LotVoucherScreen, and database access goes through a StockAdjustmentStore.
 */
#include "issue/PlntStockAdjustment.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/LotVoucherScreen.h"
#include "frame/Messages.h"
#include "frame/MonthPair.h"
#include "frame/MonthYearBox.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptStore.h" // financialYear

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarex {

namespace {
// Taken from the session's server time, not the workstation clock; it caps the voucher date and is
// the day passed to the lot queries.
QDate today() { return session().serverNow().date(); }
QString qty3(double v) { return fixed(roundQty(v), 3); }
const QString kTitle = QStringLiteral("Stock Destroy / Adjustment");
} // namespace

PlntStockAdjustment::PlntStockAdjustment(QWidget* parent)
    : DocumentForm({QStringLiteral("RM"), QStringLiteral("PM")}, parent)
{
    setObjectName(QStringLiteral("PlntStockAdjustment"));
    setWindowTitle(kTitle);
    buildHeader();
    buildLine();
    // One lot per voucher and no modification: the lines grid, Modify and View have no part here.
    OGrid->hide();
    CmdModify->hide();
    CmdView->hide();

    const QList<QWidget*> order{DtpEDt,  CmbType, TxtICode, TxtIName, CmbMfg,  CmbParty, TxtBatch, MskMfg, MskExp,
                                TxtSRNNo, DtpSRNDt, TxtARNo, DtpARDt, TxtRate, CmdSave, CmdNew,   CmdPre, CmdNext,
                                CmdFind, CmdClose};
    // setTabOrder links one pair at a time, so the pairs must be chained in list order: first to
    // second, then second to third.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(DtpEDt, [this] {
        showDay();
        return checkVoucherDate();
    });
    keys->onLeave(DtpEDt, [this](QWidget*) { checkVoucherDate(); });
    // Returns false on both paths because the cursor is placed by hand: an empty code sends it to
    // the name box, otherwise takeMaterial decides where it goes.
    keys->onEnter(TxtICode, [this] {
        if (TxtICode->text().trimmed().isEmpty()) {
            TxtIName->setFocus(Qt::OtherFocusReason);
            return false;
        }
        takeMaterial();
        return false;
    });
    keys->onEnter(TxtBatch, [this] {
        takeBatch();
        return true;
    });
    // Enter on an unset manufacturer selects the kNoneCode entry, so the box is not passed with
    // nothing chosen.
    keys->onEnter(CmbMfg, [this] {
        if (CmbMfg->currentIndex() < 0)
            selectByItemData(CmbMfg, kNoneCode);
        return true;
    });
    auto* months = new MonthPair(this, MskMfg, MskExp);
    months->wire(keys);
    // Once the expiry is accepted, a cursor that landed on another box inside PicDet is moved on
    // to the rate, skipping the SRN and AR boxes. A cursor that went outside PicDet is left where
    // it is.
    months->onExpiryAccepted([this](QWidget* now) {
        if (now != TxtRate && PicDet->isAncestorOf(now))
            TxtRate->setFocus(Qt::OtherFocusReason);
    });
    // Rewrites the rate in the form it will be saved in, so 12.5 becomes 12.50 on leaving the box.
    keys->onLeave(TxtRate, [this](QWidget*) { TxtRate->setText(fixed(roundAmount(leadingNumber(TxtRate->text())), 2)); });
    // textEdited fires for the user's typing but not for setText, so filling the box from a picked
    // lot or a stored voucher neither drops m_lot nor starts a lookup.
    connect(TxtBatch, &QLineEdit::textEdited, this, [this] {
        m_lot.reset(); // a batch typed over names no picked lot any more
        offerByBatch();
    });
    // This signal also fires when code changes the selection, which is why clearDocument and
    // loadDocument block it while they set the type.
    connect(CmbType, &QComboBox::currentIndexChanged, this, [this] { refreshLastNumber(); });
    // dateChanged is not emitted when the same date is set again, so code that sets the date also
    // calls showDay itself.
    connect(DtpEDt, &QDateEdit::dateChanged, this, [this] { showDay(); });

    resize(1100, 560);
    fillLists();
    newDocument();
}

void PlntStockAdjustment::buildHeader()
{
    const LotVoucherScreen::Header h = LotVoucherScreen::buildHeader(this);
    DtpEDt = h.date;
    LblDay = h.day;
    CmbType = h.billType;
    CmbDivCD = h.division;
}

void PlntStockAdjustment::buildLine()
{
    auto* row = new QWidget(PicDet);
    row->setObjectName(QStringLiteral("HDGrid"));
    TxtICode = lineBox("TxtICode", row, 10);
    upperCaseKeys(TxtICode);
    TxtIName = lineBox("TxtIName", row, 100);
    upperCaseKeys(TxtIName);
    TxtPack = displayBox("TxtPack", row);
    CmbMfg = comboBox("CmbMfg", row);
    CmbParty = comboBox("CmbParty", row);
    TxtBatch = lineBox("TxtBatch", row, 30);
    upperCaseKeys(TxtBatch);
    MskMfg = lineBox("MskMfg", row);
    MskExp = lineBox("MskExp", row);
    TxtSRNNo = lineBox("TxtSRNNo", row, 10);
    digitKeysOnly(TxtSRNNo);
    DtpSRNDt = dateBox("DtpSRNDt", row);
    TxtARNo = lineBox("TxtARNo", row, 30);
    DtpARDt = dateBox("DtpARDt", row);
    // What the lot holds: the write-off takes all of it, so it is shown, not typed.
    TxtQty = shownBox("TxtQty", row, qty3(0));
    TxtQty->setReadOnly(true);
    TxtQty->setFocusPolicy(Qt::NoFocus);
    TxtRate = lineBox("TxtRate", row, 14);
    decimalKeysOnly(TxtRate, 2);
    TxtRate->setAlignment(Qt::AlignRight);
    const QList<QPair<QString, QWidget*>> columns{
        {QStringLiteral("Code"), TxtICode},        {QStringLiteral("Material Name"), TxtIName},
        {QStringLiteral("Pack"), TxtPack},         {QStringLiteral("Manufacturer"), CmbMfg},
        {QStringLiteral("Third Party"), CmbParty}, {QStringLiteral("Batch"), TxtBatch},
        {QStringLiteral("Mfg"), MskMfg},           {QStringLiteral("Exp"), MskExp},
        {QStringLiteral("SRNNo."), TxtSRNNo},      {QStringLiteral("SRNDt."), DtpSRNDt},
        {QStringLiteral("ARNo."), TxtARNo},        {QStringLiteral("ARDt."), DtpARDt},
        {QStringLiteral("Qty"), TxtQty},           {QStringLiteral("Rate"), TxtRate}};
    layEntryRow(row, columns, {});
    detailLayout()->insertWidget(0, row);

    IGrid = materialLookup(this, 380);
    // The bill type is read when the list is fetched, not here, so switching between RM and PM
    // changes which materials are offered.
    IGrid->setSource([this](bool byName) { return store().materials(CmbType->currentText(), byName); },
                     [this](const DbError& e) { report(e); });
    LotVoucherScreen::wireMaterialLookup(IGrid, TxtICode, TxtIName, [this] { takeMaterial(); });

    BtcGrid = new LineGrid(QStringLiteral("BtcGrid"), PicDet);
    BtcGrid->showLines(m_offered, LotVoucherScreen::lotColumns<StockLot>());
    detailLayout()->addWidget(BtcGrid, 1);
    BtcGrid->hide();
    connect(BtcGrid, &LineGrid::lineActivated, this, [this](int r) { pickLot(r); });
    BtcGrid->installEventFilter(this);
    TxtBatch->installEventFilter(this);
    // Filled by position, so the order must match the struct's fields, and it must come after the
    // boxes above are created because it copies their pointers. The shared copy and clear helpers
    // work on this set.
    m_boxes = {IGrid,  TxtICode, TxtIName, TxtPack, CmbMfg,  CmbParty, TxtBatch, MskMfg,
               MskExp, TxtSRNNo, DtpSRNDt, TxtARNo, DtpARDt, TxtQty,   TxtRate};
}

void PlntStockAdjustment::fillLists()
{
    // A database failure here is reported and goes no further, so the constructor still completes.
    try {
        LotVoucherScreen::fillLists(database(), CmbDivCD, CmbMfg, CmbParty);
    } catch (const DbError& e) {
        report(e);
    }
}

StockAdjustmentStore PlntStockAdjustment::store(Db& db)
{
    // Site, year and user are read from the session on each call, so a store reflects the session
    // as it is at that moment.
    const Session& s = session();
    return StockAdjustmentStore(db, s.firm.siteCode, s.yearCode.toInt(), s.userName);
}

void PlntStockAdjustment::report(const DbError& e) { Msg::error(e.message(), this); }

QString PlntStockAdjustment::voucherDivision() const
{
    // Falls back to the form's own division while the division box is empty.
    return CmbDivCD->currentText().isEmpty() ? division() : CmbDivCD->currentText();
}

void PlntStockAdjustment::showDay() { LblDay->setText(QLocale::c().dayName(DtpEDt->date().dayOfWeek())); }

// Tests the financial year first, then refuses a date after today; today itself passes. The leave
// handler ignores the result, so for a future date it is the setFocus below that brings the cursor
// back.
bool PlntStockAdjustment::checkVoucherDate()
{
    const auto [first, last] = financialYear(session().yearCode.toInt());
    if (!LotVoucherScreen::dateInYear(this, DtpEDt, first, last))
        return false;
    if (DtpEDt->date() > today()) {
        Msg::info(QStringLiteral("Voucher Date is greater then current date"), this);
        DtpEDt->setFocus(Qt::OtherFocusReason);
        return false;
    }
    showDay();
    return true;
}

void PlntStockAdjustment::showLots(const QList<StockLot>& lots, bool takeCursor)
{
    // The grid and m_offered are updated together, since pickLot uses a grid row as an index into
    // m_offered.
    LotVoucherScreen::showLots(BtcGrid, m_offered, lots, takeCursor);
}

// Both queries finish before a box is touched, so a database error leaves the line as it was.
// m_lot is not reset here: a lot picked earlier for another material is caught by lineMatchesLot,
// because its code differs.
bool PlntStockAdjustment::takeMaterial()
{
    std::optional<AdjustMaterial> m;
    QList<StockLot> lots;
    try {
        StockAdjustmentStore s = store();
        m = s.material(TxtICode->text());
        if (m)
            lots = s.lots(AdjustLotList::A, m->code, {}, today());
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
    LotVoucherScreen::showMaterial(IGrid, TxtICode, TxtIName, TxtPack, m->code, m->name, m->pack);
    CmbMfg->setEnabled(true);
    // The material is already on screen at this point; the previous material's lots are dropped so
    // that none of them can be picked for this one.
    if (lots.isEmpty()) {
        LotVoucherScreen::dropLots(BtcGrid, m_offered);
        Msg::info(QStringLiteral("No stock available for this product"), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    showLots(lots, true);
    return true;
}

// Picking a row and taking a typed batch both end here, so m_lot and the boxes are set from the
// same lot.
void PlntStockAdjustment::copyLot(const StockLot& lot)
{
    m_lot = lot;
    LotVoucherScreen::copyLot(m_boxes, lot);
}

bool PlntStockAdjustment::pickLot(int row)
{
    if (row < 0 || row >= m_offered.size())
        return false;
    copyLot(m_offered.at(row));
    BtcGrid->hide();
    CmdSave->setFocus(Qt::OtherFocusReason);
    return true;
}

// Runs on each edit of the batch and needs both a code and a batch. The cursor is not taken by the
// list, so typing can go on.
void PlntStockAdjustment::offerByBatch()
{
    if (TxtBatch->text().trimmed().isEmpty() || TxtICode->text().trimmed().isEmpty())
        return;
    try {
        showLots(store().lots(AdjustLotList::C, TxtICode->text(), TxtBatch->text(), today()), false);
    } catch (const DbError& e) {
        report(e);
    }
}

bool PlntStockAdjustment::takeBatch()
{
    // The helper is given the query and copyLot as functions, so a lot it takes sets m_lot just as
    // a pick from the list does.
    return LotVoucherScreen::takeFirstLot<StockLot>(
        this, BtcGrid, [this] { return store().lots(AdjustLotList::D, TxtICode->text(), TxtBatch->text(), today()); },
        [this](const StockLot& lot) { copyLot(lot); });
}

bool PlntStockAdjustment::openBatchList()
{
    // Passes no batch text to the query, so the list is not narrowed by what has been typed in the
    // batch box.
    return LotVoucherScreen::offerBatchList<StockLot>(this, BtcGrid, m_offered, TxtBatch, [this] {
        return store().lots(AdjustLotList::B, TxtICode->text(), {}, today());
    });
}

void PlntStockAdjustment::clearDocument()
{
    if (FieldKeys* k = FieldKeys::of(this))
        k->cancelPending();
    {
        // Without the block, going back to the first type would trigger refreshLastNumber in the
        // middle of clearing.
        const QSignalBlocker block(CmbType);
        CmbType->setCurrentIndex(0);
    }
    const QDate d = today();
    DtpEDt->setDate(d);
    showDay();
    LotVoucherScreen::clearLotBoxes(m_boxes, d);
    LotVoucherScreen::dropLots(BtcGrid, m_offered);
    m_lot.reset();
}

// The code is compared trimmed and in upper case, but batch and AR number must match exactly, so
// an added trailing space fails. The SRN is compared as a number: "0012" matches 12, and a blank
// box counts as 0. Rate, quantity, manufacturer and third party are not compared.
bool PlntStockAdjustment::lineMatchesLot() const
{
    if (!m_lot)
        return false;
    const LotKey& k = m_lot->key;
    return TxtICode->text().trimmed().toUpper() == k.itemCode && TxtBatch->text() == k.batch
        && monthYearText(MskMfg) == k.mfg
        && monthYearText(MskExp) == k.exp && TxtSRNNo->text().trimmed().toInt() == k.srnNo
        && DtpSRNDt->date() == k.srnDate && TxtARNo->text() == k.arNo && DtpARDt->date() == k.arDate;
}

// A voucher brought up by loadDocument has a code but no m_lot, so it fails the lot check and
// cannot be saved a second time.
bool PlntStockAdjustment::checkDocument()
{
    const auto [first, last] = financialYear(session().yearCode.toInt());
    if (!LotVoucherScreen::dateInYear(this, DtpEDt, first, last))
        return false;
    // A cleared screen: nothing to write off, and nothing to say.
    if (!m_lot && TxtICode->text().trimmed().isEmpty())
        return false;
    // Only a lot picked from a list is written off, as it was picked.
    if (!lineMatchesLot()) {
        Msg::info(QStringLiteral("Pick the lot to write off from the lot list."), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// Needs checkDocument to have passed, since m_lot is dereferenced without a test. The rate comes
// from the box, so a rate edited after the pick is the one saved.
int PlntStockAdjustment::writeDocument(Db& db)
{
    StockAdjustment v;
    v.division = voucherDivision();
    v.billType = CmbType->currentText();
    v.voucherDate = DtpEDt->date();
    StockAdjustmentStore::take(v, *m_lot); // the manufacturer, third party and sample are the lot's
    v.rate = roundAmount(leadingNumber(TxtRate->text()));
    return store(db).save(v);
}

bool PlntStockAdjustment::loadDocument(int number)
{
    StockAdjustmentStore s = store();
    // Looked up before anything is cleared, so an unknown number returns false and leaves the
    // screen as it was.
    const std::optional<StockAdjustment> v = s.load(voucherDivision(), findBillType(), number);
    if (!v)
        return false;
    clearDocument();
    DtpEDt->setDate(v->voucherDate);
    showDay();
    {
        const QSignalBlocker block(CmbType);
        CmbType->setCurrentText(v->billType);
    }
    TxtICode->setText(v->lot.itemCode);
    // Needs the code set just above, and runs before the boxes below are filled so that the stored
    // voucher's values are the ones left showing.
    takeMaterial(); // its lot list, or the no-stock message, as for a new voucher
    BtcGrid->hide();
    // When the material lookup gave no name, the name stored with the voucher is shown instead.
    if (TxtIName->text().isEmpty())
        TxtIName->setText(v->itemName);
    selectByItemData(CmbMfg, v->lot.mfgCode);
    selectByItemData(CmbParty, v->partyCode);
    TxtBatch->setText(v->lot.batch);
    MskMfg->setText(v->lot.mfg);
    MskExp->setText(v->lot.exp);
    TxtRate->setText(fixed(roundAmount(v->rate), 2));
    TxtQty->setText(qty3(v->qty));
    TxtSRNNo->setText(QString::number(v->lot.srnNo));
    DtpSRNDt->setDate(v->lot.srnDate);
    TxtARNo->setText(v->lot.arNo);
    DtpARDt->setDate(v->lot.arDate);
    m_lot.reset();
    return true;
}

int PlntStockAdjustment::lastNumber()
{
    // With no division there is no number series to ask for, so 0 is returned without a query.
    if (voucherDivision().isEmpty())
        return 0;
    return store().lastNumber(voucherDivision(), CmbType->currentText());
}

bool PlntStockAdjustment::stepPrevious()
{
    int last = 0;
    // The last number is fetched just when no voucher number is on screen, as a starting point for
    // stepping back. It uses findBillType, as loadDocument does, while lastNumber follows the type
    // box.
    if (LblSrNo->text().trimmed().isEmpty()) {
        try {
            last = store().lastNumber(voucherDivision(), findBillType());
        } catch (const DbError& e) {
            report(e);
            return false;
        }
    }
    return LotVoucherScreen::stepPrevious(this, last);
}

bool PlntStockAdjustment::stepNext() { return LotVoucherScreen::stepNext(this); }

bool PlntStockAdjustment::mayClose() { return LotVoucherScreen::mayClose(this); }

void PlntStockAdjustment::divisionChosen() { LotVoucherScreen::takeDivision(this, CmbDivCD, kTitle); }

bool PlntStockAdjustment::eventFilter(QObject* watched, QEvent* event)
{
    // A key the shared handler has used stops here; other events go on to the base form.
    if (LotVoucherScreen::lotKeys(watched, event, BtcGrid, TxtBatch, CmbMfg, !m_offered.isEmpty(), [this] { openBatchList(); }))
        return true;
    return DocumentForm::eventFilter(watched, event);
}

} // namespace tarex
