/*
 * Enters a re-test note for one stock lot and shows saved notes again. The user takes a material,
 * which lists its lots; picking a lot or entering a batch copies the lot into the boxes and keeps
 * it in m_lot. Checking compares the boxes with m_lot, and writing takes the lot key from it, so a
 * note needs a picked lot that still matches the screen. A loaded note is held in m_loaded
 * instead, with m_lot empty, and F9 uses it to post its approved request. Much of the screen
 * handling is shared through LotVoucherScreen, while RetestStore does the note's reading and
 * saving.
 */
#include "qc_analysis/PlntRetest.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/LotVoucherScreen.h"
#include "frame/Messages.h"
#include "frame/MonthPair.h"
#include "frame/MonthYearBox.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "masters/Material.h"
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
// The date comes from the session's server time, so a wrong clock on the workstation does not
// decide which lots count as expired.
QDate today() { return session().serverNow().date(); }
// Quantities are shown with three decimals and amounts with two, the same limits the key filters
// on TxtQty and TxtRate set.
QString qty3(double v) { return fixed(roundQty(v), 3); }
QString amt2(double v) { return fixed(roundAmount(v), 2); }
const QString kTitle = QStringLiteral("Re-Test Note");

QLabel* valueLabel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(60);
    return l;
}
} // namespace

PlntRetest::PlntRetest(QWidget* parent) : DocumentForm({QStringLiteral("RM"), QStringLiteral("PM")}, parent)
{
    setObjectName(QStringLiteral("PlntRetest"));
    setWindowTitle(kTitle);
    buildHeader();
    buildNote();
    // One lot per note and no modification: the lines grid and Modify have no part here; "&List" is
    // not built.
    OGrid->hide();
    CmdModify->hide();
    CmdView->setText(QStringLiteral("&List"));
    CmdView->setObjectName(QStringLiteral("CmdList"));

    // Each widget is chained to the one before it, so the position in this list is the tab order.
    // A new input box has to be added here as well as in the layout.
    const QList<QWidget*> order{DtpEDt,  CmbType,  TxtICode, TxtIName, CmbMfg,  CmbParty, TxtBatch, MskMfg,
                                MskExp,  TxtRate,  TxtQty,   TxtLblReq, CmdSave, CmdNew,   CmdPre,   CmdNext,
                                CmdFind, CmdView,  CmdClose};
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(DtpEDt, [this] {
        showDay();
        const auto [first, last] = financialYear(session().yearCode.toInt());
        return LotVoucherScreen::dateInYear(this, DtpEDt, first, last);
    });
    // An empty code sends the user to the name box to search by name instead of raising the
    // invalid code message. A typed code goes through takeMaterial, which places the focus itself
    // when it refuses.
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
    auto* months = new MonthPair(this, MskMfg, MskExp);
    months->wire(keys);
    // The focus moves on to the rate only when it went to another box of the detail area. If the
    // user left the expiry box for a button or the header, it stays where he put it.
    months->onExpiryAccepted([this](QWidget* now) {
        if (now != TxtRate && PicDet->isAncestorOf(now))
            TxtRate->setFocus(Qt::OtherFocusReason);
    });
    keys->onLeave(TxtRate, [this](QWidget*) { TxtRate->setText(amt2(leadingNumber(TxtRate->text()))); });
    keys->onLeave(TxtQty, [this](QWidget*) { TxtQty->setText(qty3(leadingNumber(TxtQty->text()))); });
    // textEdited fires for typing only, not for setText. Typing in the batch box drops the picked
    // lot, while copyLot can fill the same box without losing the lot it has just stored.
    connect(TxtBatch, &QLineEdit::textEdited, this, [this] { m_lot.reset(); });
    // The last number depends on both bill type and division, as lastNumber shows, so a change of
    // either one refreshes it.
    connect(CmbType, &QComboBox::currentIndexChanged, this, [this] { refreshLastNumber(); });
    connect(CmbDivCD, &QComboBox::currentIndexChanged, this, [this] { refreshLastNumber(); });
    connect(DtpEDt, &QDateEdit::dateChanged, this, [this] { showDay(); });

    resize(1100, 600);
    fillLists();
    newDocument();
}

void PlntRetest::buildHeader()
{
    const LotVoucherScreen::Header h = LotVoucherScreen::buildHeader(this);
    DtpEDt = h.date;
    LblDay = h.day;
    CmbType = h.billType;
    CmbDivCD = h.division;
}

void PlntRetest::buildNote()
{
    auto* box = new QWidget(PicDet);
    box->setObjectName(QStringLiteral("HDGrid"));
    auto* g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    TxtICode = lineBox("TxtICode", box, 10);
    upperCaseKeys(TxtICode);
    TxtIName = lineBox("TxtIName", box, 100);
    upperCaseKeys(TxtIName);
    TxtPack = displayBox("TxtPack", box);
    CmbMfg = comboBox("CmbMfg", box);
    CmbParty = comboBox("CmbParty", box);
    TxtBatch = lineBox("TxtBatch", box, 30);
    upperCaseKeys(TxtBatch);
    MskMfg = lineBox("MskMfg", box);
    MskExp = lineBox("MskExp", box);
    TxtSRNNo = displayBox("TxtSRNNo", box);
    DtpSRNDt = dateBox("DtpSRNDt", box);
    // The date boxes of the S.R.N., the A.R. and the sampling are disabled because their values
    // come from the lot or the saved note, not from the user.
    DtpSRNDt->setEnabled(false);
    LblARNo = valueLabel("LblARNo", box);
    DtpReArDt = dateBox("DtpReArDt", box);
    DtpReArDt->setEnabled(false);
    LblReArNo = valueLabel("LblReArNo", box);
    LblRevision = valueLabel("LblRevision", box);
    TxtRate = lineBox("TxtRate", box, 14);
    decimalKeysOnly(TxtRate, 2);
    TxtRate->setAlignment(Qt::AlignRight);
    TxtQty = lineBox("TxtQty", box, 14);
    decimalKeysOnly(TxtQty, 3);
    TxtQty->setAlignment(Qt::AlignRight);
    TxtLblReq = lineBox("TxtLblReq", box, 4);
    digitKeysOnly(TxtLblReq);
    TxtPCode = displayBox("TxtPCode", box);
    TxtName = displayBox("TxtName", box);
    LblSMPNo = valueLabel("LblSMPNo", box);
    DtpSMPDt = dateBox("DtpSMPDt", box);
    DtpSMPDt->setEnabled(false);

    // The caption goes into the given column and the widget into the next, over span columns. With
    // column 0 and span 3 the widget covers columns 1 to 3, so the next caption in that row can
    // start at 4.
    const auto put = [g, box](int row, int col, const QString& caption, QWidget* w, int span = 1) {
        g->addWidget(new QLabel(caption, box), row, col);
        g->addWidget(w, row, col + 1, 1, span);
    };
    put(0, 0, QStringLiteral("Code :"), TxtICode);
    put(0, 2, QStringLiteral("Material :"), TxtIName, 3);
    put(0, 6, QStringLiteral("Pack :"), TxtPack);
    put(1, 0, QStringLiteral("Mfg. by :"), CmbMfg, 3);
    put(1, 4, QStringLiteral("Third Party Name :"), CmbParty, 3);
    put(2, 0, QStringLiteral("Batch :"), TxtBatch);
    put(2, 2, QStringLiteral("Mfg. Date :"), MskMfg);
    put(2, 4, QStringLiteral("Exp. Date :"), MskExp);
    put(3, 0, QStringLiteral("S.R.N. No. :"), TxtSRNNo);
    put(3, 2, QStringLiteral("S.R.N. Dt. :"), DtpSRNDt);
    put(3, 4, QStringLiteral("A.R. No. :"), LblARNo);
    put(3, 6, QStringLiteral("Dt. of A. R. :"), DtpReArDt);
    put(4, 0, QStringLiteral("Last A.R. No. for RE-Test :"), LblReArNo);
    put(4, 2, QStringLiteral("Revision :"), LblRevision);
    put(4, 4, QStringLiteral("Sample No. :"), LblSMPNo);
    put(4, 6, QStringLiteral("Dt. of Sampling :"), DtpSMPDt);
    put(5, 0, QStringLiteral("Rate :"), TxtRate);
    put(5, 2, QStringLiteral("Qty. for Re-Test :"), TxtQty);
    put(5, 4, QStringLiteral("No of Lables Require :"), TxtLblReq);
    put(6, 0, QStringLiteral("Supplied by :"), TxtPCode);
    g->addWidget(TxtName, 6, 2, 1, 4);
    g->setColumnStretch(3, 1);
    detailLayout()->insertWidget(0, box);

    // The bill type is read each time the source runs, so the lookup follows a later change of
    // CmbType without being rebuilt.
    IGrid = materialLookup(this, 380);
    IGrid->setSource([this](bool byName) { return MaterialStore::activeMaterials(database(), CmbType->currentText(), byName); },
                     [this](const DbError& e) { report(e); });
    LotVoucherScreen::wireMaterialLookup(IGrid, TxtICode, TxtIName, [this] { takeMaterial(); });

    // The grid shows m_offered, and pickLot uses the activated row as an index into that same
    // list. The rows and the list must therefore stay in step.
    BtcGrid = new LineGrid(QStringLiteral("BtcGrid"), PicDet);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    BtcGrid->showLines(m_offered, LotVoucherScreen::lotColumns<StockLot>({
        {QStringLiteral("Gr.Rate"), 70, [](const StockLot& l) { return amt2(l.invoiceRate); }, false, right},
        {QStringLiteral("Rev_ARNo."), 110, [](const StockLot& l) { return l.revArNo; }},
        {QStringLiteral("Rev_No."), 50, [](const StockLot& l) { return QString::number(l.revision); }}}));
    detailLayout()->addWidget(BtcGrid, 1);
    BtcGrid->hide();
    connect(BtcGrid, &LineGrid::lineActivated, this, [this](int r) { pickLot(r); });
    // Both the lot grid and the batch box send their events through eventFilter, where the shared
    // lot keys are handled.
    BtcGrid->installEventFilter(this);
    TxtBatch->installEventFilter(this);
    // Copies the widget pointers, so it has to come after all of these are created, IGrid
    // included. copyLot and clearDocument fill and empty the boxes through this one set.
    m_boxes = {IGrid,  TxtICode, TxtIName, TxtPack, CmbMfg,    CmbParty, TxtBatch, MskMfg,
               MskExp, TxtSRNNo, DtpSRNDt, LblARNo, DtpReArDt, TxtQty,   TxtRate};
}

void PlntRetest::fillLists()
{
    try {
        LotVoucherScreen::fillLists(database(), CmbDivCD, CmbMfg, CmbParty);
    } catch (const DbError& e) {
        report(e);
    }
}

// Builds a new store for each use, so site, year and user are those of the session at that moment.
RetestStore PlntRetest::store(Db& db)
{
    const Session& s = session();
    return RetestStore(db, s.firm.siteCode, s.yearCode.toInt(), s.userName);
}

void PlntRetest::report(const DbError& e) { Msg::error(e.message(), this); }

// The division chosen in the header box wins; the form's own division is used only while that box
// has no text.
QString PlntRetest::noteDivision() const
{
    return CmbDivCD->currentText().isEmpty() ? division() : CmbDivCD->currentText();
}

// The C locale gives English day names whatever the language of the workstation.
void PlntRetest::showDay() { LblDay->setText(QLocale::c().dayName(DtpEDt->date().dayOfWeek())); }

void PlntRetest::showLots(const QList<StockLot>& lots) { LotVoucherScreen::showLots(BtcGrid, m_offered, lots, true); }

// Reads the material and its lots before touching any box, so a database error leaves the screen
// as it was. False means that there is no lot to pick, though with a known material its name and
// pack are shown all the same.
bool PlntRetest::takeMaterial()
{
    std::optional<RetestMaterial> m;
    QList<StockLot> lots;
    try {
        RetestStore s = store();
        m = s.material(TxtICode->text());
        if (m)
            lots = s.lots(m->code);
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
    TxtICode->setProperty("tag", m->ownMaterial ? 1 : 0);
    CmbMfg->setEnabled(true);
    // The old lots are dropped first, so that a lot of the material shown before cannot be picked
    // for this one.
    if (lots.isEmpty()) {
        LotVoucherScreen::dropLots(BtcGrid, m_offered);
        Msg::info(QStringLiteral("No stock available for re-test entry."), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    showLots(lots);
    return true;
}

// Makes the lot the picked one and fills the boxes from it. The supplier needs a separate read; if
// that fails, the error is shown and the lot stays picked.
void PlntRetest::copyLot(const StockLot& lot)
{
    m_lot = lot;
    LotVoucherScreen::copyLot(m_boxes, lot);
    LblReArNo->setText(lot.revArNo);
    LblRevision->setText(QString::number(lot.revision));
    // The tag keeps the lot's invoice rate apart from the rate in the box, which the user may
    // change. writeDocument saves both.
    TxtRate->setProperty("tag", lot.invoiceRate);
    try {
        const auto [code, name] = store().supplierOf(lot.key);
        TxtPCode->setText(code);
        TxtName->setText(name);
    } catch (const DbError& e) {
        report(e);
    }
}

// Rows outside the offered list are refused. After a pick the grid is hidden and the focus goes to
// the number of labels.
bool PlntRetest::pickLot(int row)
{
    if (row < 0 || row >= m_offered.size())
        return false;
    copyLot(m_offered.at(row));
    BtcGrid->hide();
    TxtLblReq->setFocus(Qt::OtherFocusReason);
    return true;
}

// Takes a lot of the typed batch directly, without the list. The store is asked for unexpired lots
// as of today, so an expired batch yields none.
bool PlntRetest::takeBatch()
{
    if (!LotVoucherScreen::takeFirstLot<StockLot>(
            this, BtcGrid, [this] { return store().unexpiredLots(TxtICode->text(), today(), TxtBatch->text()); },
            [this](const StockLot& lot) { copyLot(lot); }))
        return false;
    TxtRate->setFocus(Qt::OtherFocusReason);
    return true;
}

// Same question to the store as in takeBatch but without a batch, so the unexpired lots of the
// whole material are offered.
bool PlntRetest::openBatchList()
{
    return LotVoucherScreen::offerBatchList<StockLot>(this, BtcGrid, m_offered, TxtBatch,
                                                      [this] { return store().unexpiredLots(TxtICode->text(), today()); });
}

void PlntRetest::clearDocument()
{
    // Pending field handling is cancelled before the boxes are emptied, so that it does not run on
    // the cleared form.
    if (FieldKeys* k = FieldKeys::of(this))
        k->cancelPending();
    const QDate d = today();
    DtpEDt->setDate(d);
    showDay();
    LotVoucherScreen::clearLotBoxes(m_boxes, d);
    LotVoucherScreen::dropLots(BtcGrid, m_offered);
    TxtPCode->clear();
    TxtName->clear();
    for (QLabel* l : {LblReArNo, LblRevision, LblSMPNo})
        l->clear();
    DtpSMPDt->setDate(d);
    // Without this reset the invoice rate of the previous lot would stay in the tag and could be
    // saved with the next note.
    TxtRate->setProperty("tag", 0.0);
    TxtLblReq->setText(QStringLiteral("1"));
    // With neither a lot nor a loaded note, checkDocument refuses to save and rebuildRequest finds
    // no request until one is picked or loaded.
    m_lot.reset();
    m_loaded.reset();
}

// Tells whether the boxes still name the picked lot. Code, batch, manufacturer and both months
// must all agree, so changing the expiry month after the pick makes the lot invalid for saving.
// The code is compared without outer spaces and in upper case, the batch exactly as typed.
bool PlntRetest::lineMatchesLot() const
{
    if (!m_lot)
        return false;
    const LotKey& k = m_lot->key;
    return TxtICode->text().trimmed().toUpper() == k.itemCode && TxtBatch->text() == k.batch
        && CmbMfg->currentData().toInt() == k.mfgCode && monthYearText(MskMfg) == k.mfg && monthYearText(MskExp) == k.exp;
}

// The order matters: the quantity check reads m_lot, which is sure to hold a lot only once
// lineMatchesLot has returned true.
bool PlntRetest::checkDocument()
{
    const auto [first, last] = financialYear(session().yearCode.toInt());
    if (!LotVoucherScreen::dateInYear(this, DtpEDt, first, last))
        return false;
    // No manufacturer or third party: nothing is saved, and nothing is said.
    if (CmbMfg->currentIndex() < 0 || CmbParty->currentIndex() < 0)
        return false;
    if (!lineMatchesLot()) {
        Msg::info(QStringLiteral("Pick the lot to re-test from the lot list."), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Rounded the same way as in writeDocument, so the figure checked is the figure saved. With a
    // closing stock of 12.5, 12.5 passes, while 12.501 and 0 are refused.
    const double qty = roundQty(leadingNumber(TxtQty->text()));
    if (qty <= 0 || qty > m_lot->closing) {
        Msg::info(QStringLiteral("The quantity for re-test must be above 0 and not more than the lot's closing stock (%1).")
                      .arg(qty3(m_lot->closing)),
                  this);
        TxtQty->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// Needs a passed checkDocument, because m_lot is read here without a test. The lot key, last A.R.
// number and revision come from the picked lot; party, rate, quantity and labels come from the
// boxes.
int PlntRetest::writeDocument(Db& db)
{
    RetestStore s = store(db);
    RetestNote n;
    n.division = noteDivision();
    n.billType = CmbType->currentText();
    n.noteDate = DtpEDt->date();
    n.lot = m_lot->key;
    n.partyCode = CmbParty->currentData().toInt();
    n.rate = roundAmount(leadingNumber(TxtRate->text()));
    n.invoiceRate = TxtRate->property("tag").toDouble();
    n.qty = roundQty(leadingNumber(TxtQty->text()));
    n.labels = TxtLblReq->text().trimmed().toInt();
    n.supplier = TxtPCode->text().trimmed();
    n.supplierName = TxtName->text();
    n.revArNo = m_lot->revArNo;
    n.revision = m_lot->revision;
    return s.save(n);
}

// The note is read before the form is cleared, so an unknown number returns false and leaves the
// screen alone. A database error is not caught here and goes to the caller. The saved values are
// set after takeMaterial, so that they replace whatever it put into the boxes.
bool PlntRetest::loadDocument(int number)
{
    RetestStore s = store();
    const std::optional<RetestNote> n = s.load(noteDivision(), findBillType(), number);
    if (!n)
        return false;
    clearDocument();
    DtpEDt->setDate(n->noteDate);
    showDay();
    {
        // Blocked so that setting the bill type does not trigger a refresh of the last number. The
        // block ends with these braces.
        const QSignalBlocker block(CmbType);
        CmbType->setCurrentText(n->billType);
    }
    TxtLblReq->setText(QString::number(n->labels));
    TxtICode->setText(n->lot.itemCode);
    takeMaterial(); // its lot list, or the no-stock message, as for a new note
    BtcGrid->hide();
    // The name stays empty when takeMaterial did not find the material; the name kept with the
    // note is then shown.
    if (TxtIName->text().isEmpty())
        TxtIName->setText(n->itemName);
    selectByItemData(CmbMfg, n->lot.mfgCode);
    selectByItemData(CmbParty, n->partyCode);
    TxtBatch->setText(n->lot.batch);
    MskMfg->setText(n->lot.mfg);
    MskExp->setText(n->lot.exp);
    TxtRate->setText(amt2(n->rate));
    TxtQty->setText(qty3(n->qty));
    LblSMPNo->setText(QString::number(n->sampleNo));
    DtpSMPDt->setDate(n->sampleDate);
    TxtSRNNo->setText(QString::number(n->lot.srnNo));
    DtpSRNDt->setDate(n->lot.srnDate);
    LblARNo->setText(n->lot.arNo);
    DtpReArDt->setDate(n->lot.arDate);
    LblReArNo->setText(n->revArNo);
    LblRevision->setText(QString::number(n->revision));
    TxtPCode->setText(n->supplier);
    TxtName->setText(n->supplierName);
    // A shown note has no picked lot, so lineMatchesLot fails and the note cannot be saved again
    // as a new one.
    m_lot.reset();
    m_loaded = n;
    return true;
}

// Posts the approved request of the note on screen. The request stays empty when no note is shown
// or the note is no longer stored, and the shared function receives it that way together with the
// not-sampled text.
bool PlntRetest::rebuildRequest()
{
    if (!mayWrite())
        return false;
    const Session& s = session();
    try {
        std::optional<ApprovedRequest> r;
        if (m_loaded && !LblSrNo->text().trimmed().isEmpty()) {
            // The note as stored now: its sample may have been taken since it was shown.
            if (const auto stored = store().load(m_loaded->division, m_loaded->billType, m_loaded->number))
                r = store().approvedRequestFor(*stored);
        }
        return askAndPostApprovedRequest(this, database(), r, kRetestNotSampled, s.userName, sessionLevelNow());
    } catch (const DbError& e) {
        report(e);
    }
    return false;
}

// Without a division there is nothing to look up, so 0 is returned without reading the database.
int PlntRetest::lastNumber()
{
    if (noteDivision().isEmpty())
        return 0;
    return store().lastNumber(noteDivision(), CmbType->currentText());
}

// The last number is read only when no note is on screen, as the starting point for stepping back.
// With a number shown, last stays 0.
bool PlntRetest::stepPrevious()
{
    int last = 0;
    if (LblSrNo->text().trimmed().isEmpty()) {
        try {
            last = store().lastNumber(noteDivision(), findBillType());
        } catch (const DbError& e) {
            report(e);
            return false;
        }
    }
    return LotVoucherScreen::stepPrevious(this, last);
}

bool PlntRetest::stepNext() { return LotVoucherScreen::stepNext(this); }

bool PlntRetest::mayClose() { return LotVoucherScreen::mayClose(this); }

void PlntRetest::viewDocument() { Msg::info(QStringLiteral("Under Development"), this); }

void PlntRetest::divisionChosen() { LotVoucherScreen::takeDivision(this, CmbDivCD, kTitle); }

void PlntRetest::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is masked out, but Ctrl, Shift or Alt with F9 goes on to the base form. A
    // plain F9 ends here, whether or not a request was posted.
    if (event->key() == Qt::Key_F9 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        rebuildRequest();
        return;
    }
    DocumentForm::keyPressEvent(event);
}

bool PlntRetest::eventFilter(QObject* watched, QEvent* event)
{
    // The shared lot keys come first and are told whether any lots are offered. An event they use
    // stops here; the rest goes to the base form.
    if (LotVoucherScreen::lotKeys(watched, event, BtcGrid, TxtBatch, CmbMfg, !m_offered.isEmpty(), [this] { openBatchList(); }))
        return true;
    return DocumentForm::eventFilter(watched, event);
}

} // namespace tarex
