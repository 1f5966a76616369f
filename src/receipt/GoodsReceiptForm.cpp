/*
 * Holds the lines of a goods receipt note on the screen and carries them between the entry row,
 * the grid and the store. loadDocument() fills m_lines for editing and m_storedLines as the saved
 * state; currentNote() gathers header, totals and lines into a record again, which the totals, the
 * checks and the save all start from. On a save, checkDocument() judges that record against the
 * stored lines and writeDocument() hands it to the store. Lines that quality control has touched
 * are guarded by deleteLine(), mayChangeLine() and keepQualityStamp().
 */
#include "receipt/GoodsReceiptForm.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/MonthPair.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "catalog/MonthYear.h"
#include "platform/Numbers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

namespace tarex {

namespace {
// One viewer for all forms. Being local to the function, it is built on the first call, so
// setViewer() works before any form exists.
std::function<void(GoodsReceiptForm&)>& viewerSlot()
{
    static std::function<void(GoodsReceiptForm&)> viewer;
    return viewer;
}
} // namespace

void GoodsReceiptForm::setViewer(std::function<void(GoodsReceiptForm&)> viewer) { viewerSlot() = std::move(viewer); }

void GoodsReceiptForm::viewDocument()
{
    // An empty std::function throws when called, hence the test.
    if (viewerSlot())
        viewerSlot()(*this);
    else
        Msg::info(QStringLiteral("Under Development"), this);
}

GoodsReceiptForm::GoodsReceiptForm(const Captions& captions, bool preGst, QWidget* parent)
    : ReceiptNoteForm(captions, parent), m_preGst(preGst)
{
}

GoodsReceipt GoodsReceiptForm::currentNote() const
{
    GoodsReceipt n;
    headerInto(n);
    n.preGst = m_preGst;
    ownTotalsInto(n);
    n.lines = m_lines;
    // A new note carries no loaded key, even if m_loaded still holds one from the note shown
    // before.
    if (state() != State::New)
        n.loaded = m_loaded;
    // Comes last, because the totals are worked out from the header, own totals and lines put in
    // above.
    computeReceiptTotals(n);
    return n;
}

void GoodsReceiptForm::computeTotals() { showNoteTotals(currentNote(), m_lines); }

bool GoodsReceiptForm::deleteLine(int row)
{
    if (state() == State::Viewing)
        return false;
    // Deleting looks at the sample number, while mayChangeLine() looks at the lock: a line with a
    // sample number but no lock may be changed, yet not deleted. A row out of range is left to
    // removeLine().
    if (row >= 0 && row < m_lines.size() && m_lines[row].sampleNo != 0) {
        Msg::info(kLineInUseMessage, this);
        return false;
    }
    return removeLine(m_lines, row);
}

bool GoodsReceiptForm::mayChangeLine(const ReceiptLine& line)
{
    if (!line.locked)
        return true;
    Msg::info(kLineInUseMessage, this);
    return false;
}

void GoodsReceiptForm::keepQualityStamp(ReceiptLine& l) const
{
    // No line is being changed, so the new line has nothing to inherit.
    if (m_editRow < 0 || m_editRow >= m_lines.size())
        return;
    // Reads the old line from m_lines, so this has to run before the new line is written over it.
    const ReceiptLine& before = m_lines[m_editRow];
    l.sampleNo = before.sampleNo;
    l.sampleDate = before.sampleDate;
    l.arNo = before.arNo;
    l.arDate = before.arDate;
    l.assay = before.assay;
    l.lodWat = before.lodWat;
    l.extra = before.extra;
    l.locked = before.locked;
}

void GoodsReceiptForm::setUpLotPicker()
{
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
            // Expiry is judged by the server's date, not by the clock of this computer.
            m_lots = m_offerAllLots ? lookups().lotsOf(item) : lookups().unexpiredLots(item, monthKey(serverToday()));
        } catch (const DbError& e) {
            reportFailure(e);
            // After a failed read the old lots must go, or the picker would offer those of another
            // material.
            m_lots.clear();
        }
        for (int i = 0; i < m_lots.size(); ++i) {
            const StockLot& l = m_lots[i];
            // "lot" is no column on show: it is the index into m_lots by which onChosen finds the
            // lot again. Row and list must therefore come from the same read.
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
    BtcGrid->onChosen = [this](const QVariantMap& row) {
        const int i = row.value(QStringLiteral("lot")).toInt();
        if (i >= 0 && i < m_lots.size())
            takeLot(m_lots[i], true);
    };
}

void GoodsReceiptForm::clearReceipt()
{
    m_lines.clear();
    m_storedLines.clear();
    OGrid->refresh();
    clearNote();
    FraAR->hide();
    m_locked = false;
    // An empty screen counts as a note of its own kind, so mayModify() does not refuse it for the
    // kind of the note shown before.
    m_loadedPreGst = m_preGst;
    m_loaded.reset();
}

bool GoodsReceiptForm::entryRowReady()
{
    if (TxtICode->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Select Product"), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A code typed without its lookup is looked up now: the line takes the material's own details.
    if (TxtICode->text().trimmed() != m_materialCode && !readMaterial())
        return false;
    // The quantity is rounded before the test, so one too small to survive rounding is refused
    // too; a negative one passes here.
    if (roundQty(leadingNumber(TxtQty->text())) == 0) {
        Msg::info(QStringLiteral("Qty should not be zero"), this);
        TxtQty->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return m_months->check();
}

// The quality control fields stay at their defaults here; for a changed line keepQualityStamp()
// supplies them. A combo with nothing selected gives an empty name, whatever text it shows.
ReceiptLine GoodsReceiptForm::entryRowLine(double rate) const
{
    ReceiptLine l;
    l.itemCode = TxtICode->text().trimmed();
    l.itemName = TxtIName->text().trimmed();
    l.pack = TxtPack->text();
    l.mfgCode = comboCode(CmbMfg);
    l.partyCode = comboCode(CmbParty);
    l.mfgName = CmbMfg->currentIndex() >= 0 ? CmbMfg->currentText() : QString();
    l.partyName = CmbParty->currentIndex() >= 0 ? CmbParty->currentText() : QString();
    l.batch = TxtBatch->text().trimmed();
    l.mfg = m_months->mfg();
    l.exp = m_months->exp();
    l.rate = rate;
    l.docQty = roundQty(leadingNumber(TxtDQty->text()));
    l.qty = roundQty(leadingNumber(TxtQty->text()));
    l.remark = TxtCPPrnDes->text().trimmed();
    l.ownMaterial = m_ownMaterial;
    return l;
}

int GoodsReceiptForm::lastNumber()
{
    if (division().isEmpty())
        return 0;
    return store(database()).lastNumber(division(), CmbType->currentText());
}

bool GoodsReceiptForm::loadDocument(int number)
{
    // Read before anything on the screen is touched: when the number isn't found, the note on show
    // stays as it is.
    const std::optional<GoodsReceipt> n = store(database()).load(division(), findBillType(), number);
    if (!n)
        return false;
    FieldKeys::of(this)->cancelPending();
    // writeDocument() passes m_grant to the save, so one given for the previous note must not
    // carry over to this one.
    m_grant = {};
    clearLineFields();
    NGrid->hide();
    showHeader(*n);
    showOwnTotals(*n);
    m_lines = n->lines;
    m_storedLines = n->lines;
    // The names are filled in from the combos by code, in m_lines only; m_storedLines stays as the
    // store returned it.
    for (ReceiptLine& l : m_lines) {
        l.mfgName = comboNameOf(CmbMfg, l.mfgCode);
        l.partyName = comboNameOf(CmbParty, l.partyCode);
    }
    OGrid->refresh();
    m_locked = store(database()).isLocked(*n);
    m_loadedPreGst = n->preGst;
    m_loaded = n->loaded;
    // Runs after the header, own totals, lines and loaded key are set, since currentNote() reads
    // them all.
    computeTotals();
    return true;
}

bool GoodsReceiptForm::mayModify()
{
    // The message follows the kind of the loaded note, not of this screen. The base class's own
    // checks run only once the kind fits.
    if (m_loadedPreGst != m_preGst) {
        Msg::info(m_loadedPreGst ? kPreGstNoteMessage : kGstNoteMessage, this);
        return false;
    }
    return ReceiptNoteForm::mayModify();
}

bool GoodsReceiptForm::checkDocument()
{
    const GoodsReceipt n = currentNote();
    const auto [first, last] = yearBounds();
    // The stored lines go along so that the check can compare the note with what was saved; for a
    // new note the list is empty.
    const ReceiptCheck check = checkReceipt(n, first, last, m_storedLines);
    if (!check.ok()) {
        showCheck(check);
        return false;
    }
    if (!confirmSupplier(n))
        return false;
    // Asked last, so the user answers questions only about a note that has passed the checks.
    if (m_lines.isEmpty() && !Msg::ask(QStringLiteral("Do you want to save blank Invoice ?"), this))
        return false;
    return true;
}

int GoodsReceiptForm::writeDocument(Db& db)
{
    GoodsReceipt n = currentNote();
    ReceiptStore s = store(db);
    return s.save(n, m_grant);
}

bool GoodsReceiptForm::isLocked() { return m_locked; }

ReceiptStore GoodsReceiptForm::store(Db& db)
{
    // Built anew for each call from the current session, on the connection passed in, so a save
    // runs on the Db that writeDocument() was given.
    const Session& s = session();
    return ReceiptStore(db, s.firm.siteCode, s.yearCode.toInt(), s.userName);
}

} // namespace tarex
