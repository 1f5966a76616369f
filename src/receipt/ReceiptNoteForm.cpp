/*
 * Builds and drives the header, entry row and footer of a goods receipt note. The accepted
 * supplier sets m_supplierState, from which the tax type and the GST rates of a line follow, so
 * lookupSupplier has to run before readMaterial. Rate and quantity edits then refresh
 * m_lineAmounts, and footer edits refresh the totals. Notes move between boxes and data through
 * headerInto and showHeader, while m_editRow remembers which grid row is open for change. The
 * constructor creates the boxes; finishForm must follow it, because that is where the keys are
 * wired.
 */
#include "receipt/ReceiptNoteForm.h"
#include "frame/DateBox.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/MonthPair.h"
#include "frame/PassEntry.h"
#include "catalog/Session.h"
#include "masters/Material.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptEntry.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QVBoxLayout>

namespace tarex {

namespace {

const QColor kLeftBillType(255, 224, 192); // the bill type once left

QString weekday(const QDate& d) { return d.toString(QStringLiteral("dddd")); }

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return l;
}

// Freight and other charges: digits, one point and a sign.
void chargeKeysOnly(QLineEdit* box)
{
    // The pattern also accepts unfinished input such as "-" or "12.", otherwise a figure could not
    // be typed key by key. Two decimals are the limit, matching amt2, which rewrites the box when
    // it is left.
    setKeyValidator(box, new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[+-]?[0-9]*\\.?[0-9]{0,2}$")), box));
}

// Quantities and amounts are read from the box, rounded and written back in one step, so the text
// on show is the rounded figure: "12.5" becomes "12.500" as a quantity and "12.50" as an amount.
QString qty3(const QLineEdit* box) { return fixed(roundQty(leadingNumber(box->text())), 3); }
QString amt2(const QLineEdit* box) { return fixed(roundAmount(leadingNumber(box->text())), 2); }

} // namespace

ReceiptNoteForm::ReceiptNoteForm(const Captions& captions, QWidget* parent)
    : DocumentForm(kReceiptBillTypes, parent), m_titlePrefix(captions.titlePrefix)
{
    setWindowTitle(captions.title);
    buildHeader(captions);
    buildEntryBoxes();
    buildFooter();
    // The pair works on two boxes that buildEntryBoxes creates, so it cannot be made before that
    // call. wireKeys and the clearing methods use it in turn.
    m_months = new MonthPair(this, MskMfg, MskExp);
    connect(OGrid, &LineGrid::lineActivated, this, [this](int row) { editLine(row); });
    connect(OGrid, &LineGrid::deleteRequested, this, [this](int row) { deleteLine(row); });
    // The filter lets eventFilter see Delete on the grid before the grid does, which it needs for
    // the empty last row.
    OGrid->installEventFilter(this);
}

void ReceiptNoteForm::finishForm(const QList<QWidget*>& order)
{
    // Each box is linked to the one before it, so the list must hold the boxes in the order the
    // cursor is to visit them. An empty list or a single box links nothing.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    wireKeys();
    resize(1180, 720);
    // The divisions the note may belong to (the chooser picks one).
    try {
        // A failed read is reported and the form still opens; divisionChosen adds the division in
        // use if the list does not hold it.
        for (const QVariantMap& r : database().rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD")))
            CmbDivCD->addItem(variantText(r.value(QStringLiteral("divcd"))));
    } catch (const DbError& e) {
        reportFailure(e);
    }
}

// ---- layout

void ReceiptNoteForm::buildHeader(const Captions& captions)
{
    auto* g = new QGridLayout(PicHead);
    g->setContentsMargins(4, 4, 4, 0);

    LblInv = new QLabel(captions.title, PicHead);
    LblInv->setObjectName(QStringLiteral("LblInv"));
    QFont f = LblInv->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    LblInv->setFont(f);
    g->addWidget(LblInv, 0, 0, 1, 8);

    CmbDivCD = comboBox("CmbDivCD", PicHead);
    // The combo stays hidden: the user does not pick here, divisionChosen sets it to the division
    // of the form.
    CmbDivCD->hide();

    TxtPCode = lineBox("TxtPCode", PicHead, 7);
    TxtPCode->setMaximumWidth(90);
    TxtName = lineBox("TxtName", PicHead, 100);
    DtpEDt = dateBox("DtpEDt", PicHead);
    LblDay = new QLabel(PicHead);
    LblDay->setObjectName(QStringLiteral("LblDay"));
    CmbType = comboBox("CmbType", PicHead);
    TxtBillNo = lineBox("TxtBillNo", PicHead, 25);
    DtpBDt = dateBox("DtpBDt", PicHead);
    TxtEBillNo = lineBox("TxtEBillNo", PicHead, 25);
    DtpEBDt = dateBox("DtpEBDt", PicHead);
    TxtGRNo = lineBox("TxtGRNo", PicHead, 50);
    CmbTrans = comboBox("CmbTrans", PicHead);
    CmbTrans->setMinimumWidth(160);
    TxtLRNo = lineBox("TxtLRNo", PicHead, 30);
    TxtRecN = lineBox("TxtRecN", PicHead, 25);
    upperCaseKeys(TxtRecN);
    OptVAT = new QRadioButton(QStringLiteral("VAT"), PicHead);
    OptVAT->setObjectName(QStringLiteral("OptVAT"));
    OptCST = new QRadioButton(QStringLiteral("CST"), PicHead);
    OptCST->setObjectName(QStringLiteral("OptCST"));
    // The tax type follows the supplier's state; the options are outside the entry order.
    OptVAT->setFocusPolicy(Qt::NoFocus);
    OptCST->setFocusPolicy(Qt::NoFocus);
    TxtOthDetail = lineBox("TxtOthDetail", PicHead, 50);

    auto* supplier = new QHBoxLayout;
    supplier->addWidget(TxtPCode);
    supplier->addWidget(TxtName, 1);
    g->addWidget(caption(QStringLiteral("Acc Name :"), PicHead), 1, 0);
    g->addLayout(supplier, 1, 1, 1, 3);
    g->addWidget(caption(QStringLiteral("Voucher Dt. :"), PicHead), 1, 4);
    auto* day = new QHBoxLayout;
    day->addWidget(DtpEDt);
    day->addWidget(LblDay);
    g->addLayout(day, 1, 5);
    g->addWidget(caption(QStringLiteral("Bill Type :"), PicHead), 1, 6);
    g->addWidget(CmbType, 1, 7);

    g->addWidget(caption(captions.challan, PicHead), 2, 0);
    g->addWidget(TxtBillNo, 2, 1);
    g->addWidget(caption(QStringLiteral("Dt. :"), PicHead), 2, 2);
    g->addWidget(DtpBDt, 2, 3);
    g->addWidget(caption(captions.excise, PicHead), 2, 4);
    auto* excise = new QHBoxLayout;
    excise->addWidget(TxtEBillNo);
    excise->addWidget(caption(QStringLiteral("Dt. :"), PicHead));
    excise->addWidget(DtpEBDt);
    g->addLayout(excise, 2, 5);
    g->addWidget(caption(QStringLiteral("Gate Entry No. & Dt. :"), PicHead), 2, 6);
    g->addWidget(TxtGRNo, 2, 7);

    g->addWidget(caption(QStringLiteral("Transport :"), PicHead), 3, 0);
    g->addWidget(CmbTrans, 3, 1);
    g->addWidget(caption(QStringLiteral("L.R. No. :"), PicHead), 3, 2);
    g->addWidget(TxtLRNo, 3, 3);
    g->addWidget(caption(captions.receivedBy, PicHead), 3, 4);
    g->addWidget(TxtRecN, 3, 5);
    auto* tax = new QHBoxLayout;
    tax->addWidget(OptVAT);
    tax->addWidget(OptCST);
    g->addLayout(tax, 3, 7);

    g->addWidget(caption(QStringLiteral("Remark :"), PicHead), 4, 0);
    g->addWidget(TxtOthDetail, 4, 1, 1, 5);
    g->addWidget(caption(QStringLiteral("Voucher No. :"), PicHead), 4, 6);
    g->addWidget(LblSrNo, 4, 7); // the number of the stored note on show
    g->setColumnStretch(1, 1);
    g->setColumnStretch(5, 1);

    NGrid = partyLookup(this);
    NGrid->setSource([this](bool byName) { return lookups().suppliers(byName); }, [this](const DbError& e) { reportFailure(e); });
}

void ReceiptNoteForm::buildEntryBoxes()
{
    TxtOSrNo = lineBox("TxtOSrNo", PicDet);
    // The serial is not typed. copyLineToEntryRow and lineRemoved write it from the line being
    // changed.
    TxtOSrNo->setEnabled(false);
    TxtICode = lineBox("TxtICode", PicDet, 10);
    upperCaseKeys(TxtICode);
    TxtHSNCD = lineBox("TxtHSNCD", PicDet, 10);
    TxtIName = lineBox("TxtIName", PicDet, 100);
    TxtPack = shownBox("TxtPack", PicDet, QString());
    TxtPack->setAlignment(Qt::AlignLeft);
    CmbMfg = comboBox("CmbMfg", PicDet);
    CmbParty = comboBox("CmbParty", PicDet);
    CmbParty->setMinimumWidth(200);
    TxtBatch = lineBox("TxtBatch", PicDet, 30);
    upperCaseKeys(TxtBatch);
    MskMfg = lineBox("MskMfg", PicDet);
    MskExp = lineBox("MskExp", PicDet);
    TxtPRate = lineBox("TxtPRate", PicDet);
    TxtDQty = lineBox("TxtDQty", PicDet);
    TxtQty = lineBox("TxtQty", PicDet);
    // The rate box takes three decimals while typing, even where rateDecimals() is 2; entryRate
    // and rateText then round it to the form's own precision.
    for (QLineEdit* b : {TxtPRate, TxtDQty, TxtQty}) {
        decimalKeysOnly(b, 3);
        b->setAlignment(Qt::AlignRight);
    }
    TxtSGstP = shownBox("TxtSGstP", PicDet, QStringLiteral("0.00"));
    TxtCGstP = shownBox("TxtCGstP", PicDet, QStringLiteral("0.00"));
    TxtIGstP = shownBox("TxtIGstP", PicDet, QStringLiteral("0.00"));
    TxtCPPrnDes = lineBox("TxtCPPrnDes", PicDet, 30);
    TxtAmount = shownBox("TxtAmount", PicDet, QStringLiteral("0.00"));
    CmdOK = new QPushButton(QStringLiteral("^"), PicDet);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    // With autoDefault off, Enter in a dialog does not press this button, so the key stays free
    // for moving between boxes. Without a focus policy, a click on it leaves the cursor in the box
    // being typed in.
    CmdOK->setAutoDefault(false);
    CmdOK->setFocusPolicy(Qt::NoFocus);

    FraAR = new QGroupBox(QStringLiteral("     A.R.No. & Dt         |Assay|LOD/W|Extra"), PicDet);
    FraAR->setObjectName(QStringLiteral("FraAR"));
    auto* ar = new QHBoxLayout(FraAR);
    TxtARNo = lineBox("TxtARNo", FraAR, 20);
    DtpARDt = dateBox("DtpARDt", FraAR);
    TxtAssay = lineBox("TxtAssay", FraAR);
    TxtLodWat = lineBox("TxtLodWat", FraAR);
    TxtExtra = lineBox("TxtExtra", FraAR);
    for (QWidget* w : {static_cast<QWidget*>(TxtARNo), static_cast<QWidget*>(DtpARDt), static_cast<QWidget*>(TxtAssay),
                       static_cast<QWidget*>(TxtLodWat), static_cast<QWidget*>(TxtExtra)})
        ar->addWidget(w);
    // The frame floats over other boxes of PicDet when showFrameUnder opens it, so it paints its
    // own background; otherwise they would show through.
    FraAR->setAutoFillBackground(true);
    FraAR->hide();

    IGrid = materialLookup(this);
    // The bill type is read inside the callback, at the moment the rows are asked for. Taking the
    // text here once would tie the list to the type selected at construction.
    IGrid->setSource([this](bool byName) { return lookups().materials(CmbType->currentText(), byName); },
                     [this](const DbError& e) { reportFailure(e); });
    BtcGrid = new LookupGrid(QStringLiteral("BtcGrid"), this);
}

void ReceiptNoteForm::layEntryRow(QWidget* row, const QList<QPair<QString, QWidget*>>& columns, const QList<int>& widths,
                                  bool captions)
{
    // The namespace must be written out: inside the class the plain name finds this member, which
    // hides the free function of the same name. Inserting at position 0 then puts the row above
    // whatever the layout already holds, so of two rows the lower one has to be laid first.
    tarex::layEntryRow(row, columns, widths, captions, 3);
    detailLayout()->insertWidget(0, row);
}

void ReceiptNoteForm::buildFooter()
{
    auto* footer = new QWidget(PicDet);
    footer->setObjectName(QStringLiteral("PicFoot"));
    auto* g = new QGridLayout(footer);
    g->setContentsMargins(0, 2, 0, 0);

    TxtTGrossAmt = shownBox("TxtTGrossAmt", footer, QStringLiteral("0.00"));
    TxtTSGstAmt = shownBox("TxtTSGstAmt", footer, QStringLiteral("0.00"));
    TxtTCGstAmt = shownBox("TxtTCGstAmt", footer, QStringLiteral("0.00"));
    TxtTIGstAmt = shownBox("TxtTIGstAmt", footer, QStringLiteral("0.00"));
    TxtTotQty = shownBox("TxtTotQty", footer, QStringLiteral("0.000"));
    CmbFreightT = comboBox("CmbFreightT", footer);
    TxtFreight = lineBox("TxtFreight", footer);
    TxtOthpm = lineBox("TxtOthpm", footer);
    // These two boxes are the figures typed into the footer, and they may be negative as far as
    // the keys go. The totals, rates and net amount around them are filled by showTotals.
    for (QLineEdit* b : {TxtFreight, TxtOthpm}) {
        chargeKeysOnly(b);
        b->setAlignment(Qt::AlignRight);
    }
    TxtFrgSGSTP = shownBox("TxtFrgSGSTP", footer, QStringLiteral("0.00"));
    TxtFrgCGSTP = shownBox("TxtFrgCGSTP", footer, QStringLiteral("0.00"));
    TxtFrgIGSTP = shownBox("TxtFrgIGSTP", footer, QStringLiteral("0.00"));
    LblROff = new QLabel(QStringLiteral("0.00"), footer);
    LblROff->setObjectName(QStringLiteral("LblROff"));
    TxtNetAmt = shownBox("TxtNetAmt", footer, QStringLiteral("0.00"));
    QFont bold = TxtNetAmt->font();
    bold.setBold(true);
    TxtNetAmt->setFont(bold);

    g->addWidget(caption(QStringLiteral("Gross Total :"), footer), 0, 0);
    g->addWidget(TxtTGrossAmt, 0, 1);
    g->addWidget(caption(QStringLiteral("SGST :"), footer), 0, 2);
    g->addWidget(TxtTSGstAmt, 0, 3);
    g->addWidget(caption(QStringLiteral("CGST :"), footer), 0, 4);
    g->addWidget(TxtTCGstAmt, 0, 5);
    g->addWidget(caption(QStringLiteral("IGST :"), footer), 0, 6);
    g->addWidget(TxtTIGstAmt, 0, 7);

    g->addWidget(CmbFreightT, 1, 0);
    g->addWidget(caption(QStringLiteral("Freight + Insurance + Other Charges :"), footer), 1, 1, 1, 2);
    g->addWidget(TxtFreight, 1, 3);
    g->addWidget(caption(QStringLiteral("GST in % on Freight + Insurance + Other Charges :"), footer), 1, 4, 1, 2);
    auto* rates = new QHBoxLayout;
    rates->addWidget(TxtFrgSGSTP);
    rates->addWidget(TxtFrgCGSTP);
    rates->addWidget(TxtFrgIGSTP);
    g->addLayout(rates, 1, 6, 1, 2);

    g->addWidget(caption(QStringLiteral("Other +/- :"), footer), 2, 0);
    g->addWidget(TxtOthpm, 2, 1);
    g->addWidget(caption(QStringLiteral("Round Off :"), footer), 2, 2);
    g->addWidget(LblROff, 2, 3);
    g->addWidget(caption(QStringLiteral("Total Qty :"), footer), 2, 4);
    g->addWidget(TxtTotQty, 2, 5);
    g->addWidget(caption(QStringLiteral("Net Amount :"), footer), 2, 6);
    g->addWidget(TxtNetAmt, 2, 7);
    // The footer is appended, while layEntryRow inserts at the top, so the entry rows end up above
    // it although they are laid later.
    detailLayout()->addWidget(footer);
}

// ---- keys

void ReceiptNoteForm::wireKeys()
{
    // An Enter handler returns true to let the cursor go on to the next box. It returns false when
    // the box must keep the cursor or when the handler has already placed it elsewhere; returning
    // true in that case would move the cursor a second time.
    FieldKeys* keys = FieldKeys::install(this);
    // Display-only boxes take the cursor, and Enter moves on from them.
    for (QLineEdit* b : {TxtSGstP, TxtCGstP, TxtIGstP, TxtTIGstAmt, TxtTCGstAmt, TxtTSGstAmt})
        keys->attach(b);

    // Header.
    keys->onEnter(TxtPCode, [this] {
        // An empty code lets Enter go on to the name, where a supplier can be taken from the list.
        // With a code, lookupSupplier places the cursor itself: on the voucher date when found,
        // back on the code when not.
        if (TxtPCode->text().trimmed().isEmpty())
            return true;
        lookupSupplier();
        return false;
    });
    keys->onEnter(TxtName, [this] { return acceptSupplierName(); });
    keys->onEnter(DtpEDt, [this] { return leaveVoucherDate(); });
    keys->onEnter(TxtBillNo, [this] {
        if (!TxtBillNo->text().trimmed().isEmpty())
            return true;
        Msg::info(QStringLiteral("Bill Not Blank"), this);
        return false;
    });
    keys->onEnter(CmbTrans, [this] {
        // A transporter left unselected turns into the "N.A." entry, so the note carries kNoneCode
        // visibly.
        if (CmbTrans->currentIndex() < 0)
            selectByItemData(CmbTrans, kNoneCode);
        return true;
    });
    keys->onEnter(TxtOthDetail, [this] {
        TxtICode->setFocus(Qt::TabFocusReason);
        return false;
    });

    // Entry row.
    keys->onEnter(TxtICode, [this] {
        // A blank code sends the cursor to the name, from where the material list can be used; a
        // code is looked up at once.
        if (TxtICode->text().trimmed().isEmpty())
            TxtIName->setFocus(Qt::TabFocusReason);
        else
            enterItemCode();
        return false;
    });
    keys->onEnter(TxtIName, [] { return false; }); // a material is taken from the list or by its code
    // enterBatch answers true when it has filled the row from a lot and moved the cursor, which is
    // the opposite of what the handler must return, hence the negation.
    keys->onEnter(TxtBatch, [this] { return !enterBatch(); });
    m_months->wire(keys);
    keys->onEnter(TxtPRate, [this] {
        // Writing the text back fires textChanged only if the format altered it, so the amount is
        // computed explicitly as well.
        TxtPRate->setText(rateText(entryRate()));
        computeLineAmount();
        return true;
    });
    keys->onEnter(TxtDQty, [this] {
        TxtDQty->setText(qty3(TxtDQty));
        return true;
    });
    keys->onEnter(TxtQty, [this] {
        TxtQty->setText(qty3(TxtQty));
        computeLineAmount();
        // The cursor jumps straight to the line remark, whatever the tab order says, so the
        // handler returns false.
        TxtCPPrnDes->setFocus(Qt::TabFocusReason);
        return false;
    });

    // Footer.
    for (QLineEdit* b : {TxtTIGstAmt, TxtTCGstAmt, TxtTSGstAmt})
        keys->onEnter(b, [this] {
            computeTotals();
            return true;
        });
    keys->onEnter(TxtFreight, [this] {
        TxtFreight->setText(amt2(TxtFreight));
        computeTotals();
        return true;
    });
    // This is the last box of the note. The cursor goes on to Save, or to Modify when Save is
    // disabled, which is decided by the button's state at that moment.
    keys->onEnter(TxtOthpm, [this] {
        TxtOthpm->setText(amt2(TxtOthpm));
        computeTotals();
        (CmdSave->isEnabled() ? CmdSave : CmdModify)->setFocus(Qt::TabFocusReason);
        return false;
    });

    // Look-up lists.
    NGrid->attach(TxtPCode, TxtName);
    // The row chosen supplies just the code; the rest comes from lookupSupplier, so a picked
    // supplier and a typed one go through the same check and set the same fields.
    NGrid->onChosen = [this](const QVariantMap& row) {
        TxtPCode->setText(variantText(row.value(QStringLiteral("accode"))));
        lookupSupplier();
    };
    IGrid->attach(TxtICode, TxtIName);
    // Code and name are put in the boxes first, because the lookup behind materialChosen starts
    // from what the entry row shows.
    IGrid->onChosen = [this](const QVariantMap& row) {
        TxtICode->setText(variantText(row.value(QStringLiteral("itmcd"))));
        TxtIName->setText(variantText(row.value(QStringLiteral("itmnm"))));
        materialChosen();
    };
    // No box is given for a code, as lots are searched by batch alone. Escape leaves the list for
    // the manufacturer, from where a batch can be entered by hand.
    BtcGrid->attach(nullptr, TxtBatch);
    BtcGrid->onEscape = [this] { CmbMfg->setFocus(Qt::TabFocusReason); };

    // Changes.
    connect(DtpEDt, &QDateEdit::dateChanged, this, [this](const QDate& d) { DtpBDt->setDate(d); });
    connect(CmbType, &QComboBox::currentIndexChanged, this, [this] { refreshLastNumber(); });
    // textChanged also fires when code sets the rate, so a rate taken from a lot updates the
    // amount. The quantities use textEdited, which reports typing alone: clearing the row sets
    // them too, and qtyGuard would then pull the cursor to the empty code box.
    connect(TxtPRate, &QLineEdit::textChanged, this, [this] { computeLineAmount(); });
    connect(TxtDQty, &QLineEdit::textEdited, this, [this] { qtyGuard(TxtDQty); });
    connect(TxtQty, &QLineEdit::textEdited, this, [this] {
        if (qtyGuard(TxtQty))
            computeLineAmount();
    });
    connect(CmbFreightT, &QComboBox::currentIndexChanged, this, [this] { computeTotals(); });
    connect(TxtFreight, &QLineEdit::textEdited, this, [this] { computeTotals(); });
    connect(TxtOthpm, &QLineEdit::textEdited, this, [this] { computeTotals(); });
    auto* altZ = new QShortcut(QKeySequence(QStringLiteral("Alt+Z")), this);
    // The shortcut works while the focus is within this form, so another open form does not react
    // to it.
    altZ->setContext(Qt::WidgetWithChildrenShortcut);
    connect(altZ, &QShortcut::activated, this, [this] {
        if (PicDet->isEnabled())
            clearLineFields();
    });

    // Checks made when a box is left.
    keys->onLeave(DtpEDt, [this](QWidget*) { leaveVoucherDate(); });
    keys->onLeave(DtpBDt, [this](QWidget*) { leaveChallanDate(); });
    keys->onLeave(DtpEBDt, [this](QWidget*) { leaveExciseDate(); });
    keys->onLeave(CmbType, [this](QWidget*) { setBoxColours(CmbType, kLeftBillType, Qt::black); });
    // The colour set on leaving marks a bill type already passed; keepColours asks the key
    // handling not to repaint this box with its own.
    keys->keepColours(CmbType);

    // These boxes need the form's own treatment of Escape, F1 and loss of focus. Qt calls the
    // filter installed last first, so this comes after the key handlers above on purpose of order.
    for (QWidget* w : {static_cast<QWidget*>(TxtICode), static_cast<QWidget*>(TxtIName), static_cast<QWidget*>(TxtBatch),
                       static_cast<QWidget*>(TxtPRate), static_cast<QWidget*>(TxtDQty), static_cast<QWidget*>(TxtQty),
                       static_cast<QWidget*>(TxtFreight), static_cast<QWidget*>(TxtOthpm), static_cast<QWidget*>(CmbType)})
        w->installEventFilter(this);
}

bool ReceiptNoteForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, so Delete and Escape count as plain keys wherever they
        // are pressed, while combinations with Shift, Ctrl or Alt pass through.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // While the material list is open, Escape is not taken here and goes on to the base
        // handling. With the list closed it ends line entry and leads to the footer.
        if (plain && key->key() == Qt::Key_Escape && (watched == TxtICode || watched == TxtIName) && !IGrid->isVisible()) {
            TxtFreight->setFocus(Qt::TabFocusReason); // the end of the lines
            return true;
        }
        // Delete on the empty last row removes nothing (the lines take it in deleteLine).
        if (plain && watched == OGrid && key->key() == Qt::Key_Delete && OGrid->isEmptyRow(OGrid->currentRow())) {
            // -1 names no row, so deleteLine can answer the key without removing a line. Returning
            // true keeps the grid from handling the same key again.
            deleteLine(-1);
            return true;
        }
        if (plain && watched == TxtBatch && key->key() == Qt::Key_F1) {
            offerUnexpiredLots();
            return true;
        }
    } else if (type == QEvent::FocusIn) {
        // The batch list belongs to the material entered before; it is closed once the cursor is
        // back on the name.
        if (watched == TxtIName)
            BtcGrid->hide();
    } else if (type == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window or opening a popup menu also takes the focus, but the user
        // has not finished with the box, so half-typed text is left as it is.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // Figures are written in their format as they are left.
            if (watched == TxtPRate) {
                // This covers leaving by mouse or Tab, where no Enter handler runs. The text is
                // rounded before the amount is computed, so both agree.
                TxtPRate->setText(rateText(entryRate()));
                computeLineAmount();
            } else if (watched == TxtDQty || watched == TxtQty) {
                auto* box = static_cast<QLineEdit*>(watched);
                box->setText(qty3(box));
                computeLineAmount();
            } else if (watched == TxtFreight || watched == TxtOthpm) {
                auto* box = static_cast<QLineEdit*>(watched);
                box->setText(amt2(box));
                computeTotals();
            }
        }
    }
    return DocumentForm::eventFilter(watched, event);
}

void ReceiptNoteForm::showEvent(QShowEvent* event)
{
    DocumentForm::showEvent(event);
    QWidget* f = QApplication::focusWidget();
    // The cursor is placed only if nothing inside the form has it, so showing the form again does
    // not move it. With the header disabled the code box cannot take focus, and the New button
    // gets it instead.
    if (!f || !isAncestorOf(f))
        (PicHead->isEnabled() ? static_cast<QWidget*>(TxtPCode) : static_cast<QWidget*>(CmdNew))->setFocus(Qt::OtherFocusReason);
}

void ReceiptNoteForm::showFrameUnder(QGroupBox* frame, QWidget* box)
{
    // The size must be settled first, as the width decides the position. With PicDet 1000 wide, a
    // frame of 400 under a box at x = 700 would end at 1100, so it moves left to x = 600. A frame
    // wider than PicDet starts at 0.
    frame->adjustSize();
    QPoint at = box->mapTo(PicDet, QPoint(0, box->height()));
    if (at.x() + frame->width() > PicDet->width())
        at.setX(qMax(0, PicDet->width() - frame->width()));
    frame->move(at);
    frame->show();
    // Raising is needed because the frame shares its parent with the boxes it covers and could
    // otherwise lie beneath them.
    frame->raise();
}

// ---- shared pieces

QDate ReceiptNoteForm::serverToday() { return session().serverNow().date(); }

int ReceiptNoteForm::comboCode(const QComboBox* box)
{
    // Both an empty selection and an entry without data give kNoneCode, so a note never receives 0
    // by accident from a null value.
    const QVariant v = selectedItemData(box);
    return v.isNull() ? kNoneCode : v.toInt();
}

ReceiptLookups ReceiptNoteForm::lookups() { return ReceiptLookups(database()); }

std::pair<QDate, QDate> ReceiptNoteForm::yearBounds() const { return financialYear(session().yearCode.toInt()); }

void ReceiptNoteForm::reportFailure(const DbError& e) { Msg::error(e.message(), this); }

QString ReceiptNoteForm::comboNameOf(QComboBox* box, int code) const
{
    // The null test matters for code 0: an entry without data also converts to 0 and would pass
    // for it. When no entry matches, the name is empty.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toInt() == code && !box->itemData(i).isNull())
            return box->itemText(i);
    return {};
}

void ReceiptNoteForm::chooseTaxType()
{
    // Needs the state set by lookupSupplier or showHeader. Any answer other than "C" selects VAT,
    // so one of the two options is on afterwards.
    if (taxTypeFor(m_supplierState, session().firm.stateCd) == QStringLiteral("C"))
        OptCST->setChecked(true);
    else
        OptVAT->setChecked(true);
}

void ReceiptNoteForm::fillCombos()
{
    // Without the blocker, clearing and refilling would fire currentIndexChanged and call
    // refreshLastNumber several times for a list still being built.
    const QSignalBlocker blockType(CmbType);
    CmbType->clear();
    CmbType->addItem(QStringLiteral("RM"), 0);
    CmbType->addItem(QStringLiteral("PM"), 1);
    CmbType->setCurrentIndex(0);
    {
        // The position in this list carries the meaning: headerInto and showHeader translate 0, 1
        // and 2 to the freight types, so entries must not be reordered without changing both. The
        // blocker prevents totals from being computed meanwhile.
        const QSignalBlocker blockFreight(CmbFreightT);
        CmbFreightT->clear();
        CmbFreightT->addItem(QStringLiteral("Not Applicable"), 0);
        CmbFreightT->addItem(QStringLiteral("Paid"), 1);
        CmbFreightT->addItem(QStringLiteral("To Pay"), 2);
        CmbFreightT->setCurrentIndex(1);
    }
    try {
        Db& db = database();
        fillList(CmbTrans, db, QStringLiteral("Transnm"), QStringLiteral("Transcd"), QStringLiteral("msttrans"));
        CmbTrans->addItem(QStringLiteral("N.A."), kNoneCode);
        // No transporter is selected until a supplier brings his usual one. If none does, the
        // Enter handler or confirmSupplier selects "N.A.".
        CmbTrans->setCurrentIndex(-1);
        fillList(CmbMfg, db, QStringLiteral("mfgnm"), QStringLiteral("mfgcd"), QStringLiteral("mstorgmfg"));
        fillList(CmbParty, db, QStringLiteral("partynm"), QStringLiteral("partycd"), QStringLiteral("mstthirdparty"));
        selectByItemData(CmbParty, 1);
    } catch (const DbError& e) {
        reportFailure(e);
    }
}

// ---- the note

void ReceiptNoteForm::divisionChosen()
{
    // The division may be absent, for instance when the read in finishForm failed. It is then
    // added, so the combo can show the division in use either way.
    int i = CmbDivCD->findText(division());
    if (i < 0) {
        CmbDivCD->addItem(division());
        i = CmbDivCD->count() - 1;
    }
    CmbDivCD->setCurrentIndex(i);
    const QString title = m_titlePrefix + divisionName();
    setWindowTitle(title);
    LblInv->setText(title);
    refreshLastNumber();
}

bool ReceiptNoteForm::mayModify()
{
    // Administrators modify at once; other users confirm their own password first.
    m_grant = PassEntry::grant(this, kReceiptModifyTag);
    // The grant is kept in m_grant beyond this call; clearNote resets it, so the next note needs a
    // new one.
    return m_grant.granted();
}

void ReceiptNoteForm::stateChanged(State state)
{
    // The voucher date and the bill type name the stored note (and a receipt's lots): a modification
    // keeps them.
    const bool identityFree = state != State::Modifying;
    DtpEDt->setEnabled(identityFree);
    CmbType->setEnabled(identityFree);
}

void ReceiptNoteForm::headerInto(NoteHeader& n) const
{
    n.division = documentDivision();
    n.billType = CmbType->currentText();
    // A new note has no number yet and goes out with 0; a stored one keeps the number it was
    // loaded with.
    n.number = state() == State::New ? 0 : loadedNumber();
    n.voucherDate = DtpEDt->date();
    n.billNo = TxtBillNo->text().trimmed();
    n.billDate = DtpBDt->date();
    n.exciseBillNo = TxtEBillNo->text().trimmed();
    n.exciseBillDate = DtpEBDt->date();
    n.supplier = TxtPCode->text().trimmed();
    n.taxType = OptCST->isChecked() ? QStringLiteral("C") : QStringLiteral("V");
    n.gateEntryNo = TxtGRNo->text().trimmed();
    n.receivedBy = TxtRecN->text().trimmed();
    n.lrNo = TxtLRNo->text().trimmed();
    n.transport = comboCode(CmbTrans);
    n.remark = TxtOthDetail->text().trimmed();
    // An empty selection (-1) falls into the default branch and counts as Paid, the same choice
    // fillCombos makes for a new note.
    switch (CmbFreightT->currentIndex()) {
    case 0: n.freightType = FreightType::NotApplicable; break;
    case 2: n.freightType = FreightType::ToPay; break;
    default: n.freightType = FreightType::Paid; break;
    }
    // The figures are rounded again here, as the user may save while a box still holds text that
    // has not been reformatted.
    n.freight = roundAmount(leadingNumber(TxtFreight->text()));
    n.other = roundAmount(leadingNumber(TxtOthpm->text()));
}

void ReceiptNoteForm::showHeader(const NoteHeader& n)
{
    // The supplier of a saved note is shown even when he has been de-activated since.
    const std::optional<SupplierInfo> supplier = lookups().party(n.supplier);
    TxtPCode->setText(n.supplier);
    TxtName->setText(supplier ? supplier->name : QString());
    m_supplierState = supplier ? supplier->stateCd : QString();
    // Recording the note's own code as accepted lets confirmSupplier pass it without a new lookup.
    // That lookup refuses de-activated suppliers, so an old note could otherwise not be saved
    // again.
    m_supplierCode = n.supplier;
    TxtOthDetail->setText(n.remark);
    // The voucher date has to be set before the challan date: its change signal copies it into
    // DtpBDt, which would wipe out the stored value if the order were reversed.
    DtpEDt->setDate(n.voucherDate);
    LblDay->setText(weekday(n.voucherDate));
    TxtBillNo->setText(n.billNo);
    // A date box cannot show an invalid date and would keep its previous one, so a note stored
    // without this date shows the voucher date.
    DtpBDt->setDate(n.billDate.isValid() ? n.billDate : n.voucherDate);
    TxtGRNo->setText(n.gateEntryNo);
    TxtLRNo->setText(n.lrNo);
    TxtEBillNo->setText(n.exciseBillNo);
    DtpEBDt->setDate(n.exciseBillDate.isValid() ? n.exciseBillDate : n.voucherDate);
    CmbType->setCurrentIndex(CmbType->findText(n.billType));
    selectByItemData(CmbTrans, n.transport);
    (n.taxType == QStringLiteral("C") ? OptCST : OptVAT)->setChecked(true);
    {
        // The freight and other charges are filled in below; without the blocker, totals would be
        // computed from the figures of the note shown before.
        const QSignalBlocker block(CmbFreightT);
        CmbFreightT->setCurrentIndex(n.freightType == FreightType::NotApplicable ? 0
                                     : n.freightType == FreightType::ToPay      ? 2
                                                                                : 1);
    }
    TxtFreight->setText(fixed(n.freight, 2));
    TxtOthpm->setText(fixed(n.other, 2));
    TxtRecN->setText(n.receivedBy);
}

void ReceiptNoteForm::showTotals(const NoteTotals& t, FreightType freightType)
{
    // A freight amount has no place in a note marked Not Applicable, so the box is set to zero.
    // setText does not fire textEdited, so this does not start another round of totals.
    if (freightType == FreightType::NotApplicable && leadingNumber(TxtFreight->text()) != 0)
        TxtFreight->setText(QStringLiteral("0.00"));
    TxtTGrossAmt->setText(fixed(t.gross, 2));
    TxtTSGstAmt->setText(fixed(t.sgst, 2));
    TxtTCGstAmt->setText(fixed(t.cgst, 2));
    TxtTIGstAmt->setText(fixed(t.igst, 2));
    TxtTotQty->setText(fixed(t.totalQty, 3));
    TxtFrgSGSTP->setText(fixed(t.freightRates.sgst, 2));
    TxtFrgCGSTP->setText(fixed(t.freightRates.cgst, 2));
    TxtFrgIGSTP->setText(fixed(t.freightRates.igst, 2));
    TxtNetAmt->setText(fixed(t.net, 2));
    LblROff->setText(fixed(t.roundOff, 2));
}

void ReceiptNoteForm::showCheck(const ReceiptCheck& check)
{
    // The message comes before the focus is set; the cursor then lands in the box at fault after
    // the message box has closed.
    Msg::info(check.message, this);
    switch (check.field) {
    case ReceiptCheck::Field::VoucherDate: DtpEDt->setFocus(Qt::OtherFocusReason); break;
    case ReceiptCheck::Field::Supplier: TxtPCode->setFocus(Qt::OtherFocusReason); break;
    case ReceiptCheck::Field::BillType: CmbType->setFocus(Qt::OtherFocusReason); break;
    case ReceiptCheck::Field::Freight: TxtFreight->setFocus(Qt::OtherFocusReason); break;
    case ReceiptCheck::Field::Other: TxtOthpm->setFocus(Qt::OtherFocusReason); break;
    case ReceiptCheck::Field::Taxes: TxtFreight->setFocus(Qt::OtherFocusReason); break;
    case ReceiptCheck::Field::Line:
        OGrid->setCurrentCell(check.line, 1); // the material code
        OGrid->setFocus(Qt::OtherFocusReason);
        break;
    case ReceiptCheck::Field::None: break;
    }
}

bool ReceiptNoteForm::confirmSupplier(const NoteHeader& n)
{
    // A code retyped without pressing Enter differs from the last accepted one: with "0000001"
    // accepted and "0000002" in the box, the new code is looked up now, and an unknown one stops
    // the save.
    if (n.supplier != m_supplierCode && !lookupSupplier())
        return false;
    if (CmbTrans->currentIndex() < 0)
        selectByItemData(CmbTrans, kNoneCode);
    return true;
}

// ---- clearing

void ReceiptNoteForm::clearNote()
{
    // Key actions still pending are dropped first, so that they do not act on boxes that are being
    // emptied.
    FieldKeys::of(this)->cancelPending();
    fillCombos();
    for (QLineEdit* b : {TxtPCode, TxtName, TxtRecN, TxtOthDetail, TxtPack, TxtGRNo, TxtBillNo, TxtLRNo, TxtEBillNo,
                         TxtOSrNo, TxtICode, TxtHSNCD, TxtIName, TxtBatch, TxtCPPrnDes})
        b->clear();
    m_supplierCode.clear();
    m_materialCode.clear();
    m_ownMaterial = false;
    QDate d;
    try {
        // The date comes from the server, against which leaveVoucherDate checks it. If it cannot
        // be read, the failure is reported and the computer's own date is used, so the form still
        // gets a date.
        d = serverToday();
    } catch (const DbError& e) {
        reportFailure(e);
        d = QDate::currentDate();
    }
    DtpEDt->setDate(d);
    // Setting the voucher date copies it here only when it actually changed; an unchanged date
    // fires no signal, so the challan date is set explicitly.
    DtpBDt->setDate(d);
    DtpEBDt->setDate(d);
    LblDay->setText(weekday(d));
    m_months->clear();
    focusOff(CmbType);
    TxtDQty->setText(QStringLiteral("0.000"));
    TxtQty->setText(QStringLiteral("0.000"));
    TxtPRate->setText(rateText(0));
    m_lineAmounts = {};
    // -1 means that no grid row is open for change.
    m_editRow = -1;
    TxtAmount->setText(QStringLiteral("0.00"));
    for (QLineEdit* b : {TxtTGrossAmt, TxtTSGstAmt, TxtTCGstAmt, TxtTIGstAmt, TxtNetAmt, TxtFreight, TxtOthpm})
        b->setText(QStringLiteral("0.00"));
    TxtTotQty->setText(QStringLiteral("0.000"));
    LblROff->setText(QStringLiteral("0.00"));
    NGrid->hide();
    IGrid->hide();
    BtcGrid->hide();
    chooseTaxType();
    m_grant = {};
}

void ReceiptNoteForm::clearEntryRow()
{
    FieldKeys::of(this)->cancelPending();
    for (QLineEdit* b : {TxtOSrNo, TxtICode, TxtHSNCD, TxtIName, TxtPack, TxtBatch, TxtCPPrnDes, TxtARNo})
        b->clear();
    m_materialCode.clear();
    m_ownMaterial = false;
    m_months->clear();
    TxtQty->setText(QStringLiteral("0.000"));
    TxtDQty->setText(QStringLiteral("0.000"));
    // The held rates are cleared along with the boxes that show them. This must precede the rate
    // text below, whose change signal computes an amount from whatever rates are held.
    m_lineRates = {};
    for (QLineEdit* b : {TxtSGstP, TxtCGstP, TxtIGstP})
        b->setText(QStringLiteral("0.00"));
    TxtPRate->setText(rateText(0));
    m_lineAmounts = {};
    m_editRow = -1;
    TxtAmount->setText(QStringLiteral("0.00"));
    try {
        DtpARDt->setDate(serverToday());
    } catch (const DbError&) {
        // Here the computer's date steps in without a message, unlike in clearNote, as the entry
        // row is cleared far more often than the whole note.
        DtpARDt->setDate(QDate::currentDate());
    }
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        b->setText(QStringLiteral("0.00"));
    BtcGrid->hide();
    IGrid->hide();
}

void ReceiptNoteForm::lineOpened(int row)
{
    // The boxes were filled by code, which does not fire the quantity's textEdited, so the amount
    // is computed here. The row number is recorded only now, because clearing the entry row, done
    // before the copy, resets it to -1.
    computeLineAmount();
    m_editRow = row;
    BtcGrid->hide();
    TxtQty->setFocus(Qt::OtherFocusReason);
    TxtQty->selectAll();
}

bool ReceiptNoteForm::copyLineToEntryRow(const NoteLine& l, const std::function<bool()>& lookup, int rateDecimals)
{
    clearLineFields(); // a second line replaces a change under way
    TxtOSrNo->setText(QString::number(l.sr));
    TxtICode->setText(l.itemCode);
    TxtIName->setText(l.itemName);
    TxtPack->setText(l.pack);
    // The lookup reads the code box, so that is filled beforehand. It brings the material's
    // current rates; if it fails, the row is emptied and the caller learns that no line was
    // opened.
    if (!lookup()) {
        clearLineFields();
        return false;
    }
    // The line's own values are written after the lookup, so that they replace anything it has put
    // in these boxes.
    selectByItemData(CmbMfg, l.mfgCode);
    selectByItemData(CmbParty, l.partyCode);
    TxtBatch->setText(l.batch);
    m_months->set(l.mfg, l.exp);
    TxtCPPrnDes->setText(l.remark);
    TxtPRate->setText(fixed(roundQty(l.rate), rateDecimals));
    TxtQty->setText(fixed(roundQty(l.qty), 3));
    TxtDQty->setText(fixed(roundQty(l.docQty), 3));
    return true;
}

void ReceiptNoteForm::lineRemoved(int row)
{
    // Removing the row under change discards the entry. Removing one above it shifts the open row
    // up: with row 4 open, removing row 2 makes it row 3, and the serial shown becomes 4. A row
    // below changes nothing.
    if (m_editRow == row) {
        clearLineFields();
    } else if (m_editRow > row) {
        --m_editRow;
        TxtOSrNo->setText(QString::number(m_editRow + 1));
    }
}

// ---- header

bool ReceiptNoteForm::lookupSupplier()
{
    std::optional<SupplierInfo> s;
    try {
        s = lookups().supplier(TxtPCode->text());
    } catch (const DbError& e) {
        reportFailure(e);
        return false;
    }
    // Name, state and accepted code are cleared together, so no part of the previous supplier
    // stays attached to the unknown code. After a failed read they are left alone, since nothing
    // is known about the code.
    if (!s) {
        TxtName->clear();
        m_supplierState.clear();
        m_supplierCode.clear();
        Msg::info(QStringLiteral("Party code does not exists."), this);
        TxtPCode->setFocus(Qt::OtherFocusReason);
        return false;
    }
    NGrid->hide();
    TxtPCode->setText(s->code);
    TxtName->setText(s->name);
    m_supplierState = s->stateCd;
    m_supplierCode = s->code;
    // The supplier's usual transporter replaces the current selection, and the tax type is chosen
    // after the state has been stored, as it is derived from it.
    selectByItemData(CmbTrans, s->transport);
    chooseTaxType();
    DtpEDt->setFocus(Qt::TabFocusReason);
    return true;
}

bool ReceiptNoteForm::acceptSupplierName()
{
    // A filled name closes the list and leads to the remark; both ways return false, because the
    // cursor is either kept here or already moved.
    if (TxtName->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("Name is not Blank...!"), this);
        return false;
    }
    NGrid->hide();
    TxtOthDetail->setFocus(Qt::TabFocusReason);
    return false;
}

bool ReceiptNoteForm::leaveVoucherDate()
{
    QDate server;
    try {
        server = serverToday();
    } catch (const DbError& e) {
        reportFailure(e);
        return false;
    }
    // The first and last day are used twice, for the check and for the text of its message, so
    // both speak of the same year.
    const auto [first, last] = yearBounds();
    const VoucherDateFault fault = checkVoucherDate(DtpEDt->date(), first, last, server);
    if (fault != VoucherDateFault::None) {
        Msg::info(voucherDateMessage(fault, first, last), this);
        // A date outside the year is replaced by the earlier one. A date after the server's stays
        // in the box for correction.
        if (fault == VoucherDateFault::OutsideYear)
            restoreEarlierDate(DtpEDt);
        DtpEDt->setFocus(Qt::OtherFocusReason);
        return false;
    }
    LblDay->setText(weekday(DtpEDt->date()));
    return true;
}

bool ReceiptNoteForm::leaveChallanDate() { return refDateNotLater(DtpBDt, kChallanDateMessage); }

bool ReceiptNoteForm::leaveExciseDate() { return refDateNotLater(DtpEBDt, kExciseDateMessage); }

bool ReceiptNoteForm::refDateNotLater(QDateEdit* box, const QString& message)
{
    // The same day passes, although the message says "older". With a voucher date of 10 May, a
    // reference date of 10 May is accepted, while 12 May is reported and set back to 10 May.
    if (box->date() <= DtpEDt->date())
        return true;
    Msg::info(message, this);
    box->setDate(DtpEDt->date());
    box->setFocus(Qt::OtherFocusReason);
    return false;
}

// ---- the entry row

std::optional<Material> ReceiptNoteForm::readMaterial()
{
    const QString code = TxtICode->text().trimmed();
    // An empty code ends quietly, whereas an unknown one is reported and gets the cursor back. In
    // either case the row's rates and the held material stay as they were.
    if (code.isEmpty())
        return std::nullopt;
    std::optional<Material> m;
    try {
        m = lookups().material(code);
    } catch (const DbError& e) {
        reportFailure(e);
        return std::nullopt;
    }
    if (!m) {
        Msg::info(QStringLiteral("Invalid Product Code"), this);
        TxtICode->setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    }
    TxtICode->setText(m->code);
    TxtIName->setText(m->name);
    // The rates depend on the supplier's state against the firm's, so a supplier has to be
    // accepted before the material is read.
    m_lineRates = ratesForSupplier(m_supplierState, session().firm.stateCd, masterRates(*m));
    TxtSGstP->setText(fixed(m_lineRates.sgst, 2));
    TxtCGstP->setText(fixed(m_lineRates.cgst, 2));
    TxtIGstP->setText(fixed(m_lineRates.igst, 2));
    IGrid->hide();
    TxtPack->setText(m->inwardPack);
    CmbMfg->setEnabled(true);
    // The code box can be edited after this, so the accepted material is remembered in
    // m_materialCode and its own-material flag beside it.
    m_ownMaterial = m->ownMaterial;
    m_materialCode = m->code;
    TxtHSNCD->setText(m->hsnCode);
    // Another material brings its own rates: the line's taxes follow at once.
    computeLineAmount();
    return m;
}

void ReceiptNoteForm::offerUnexpiredLots()
{
    // The list is opened first, because the number of rows can be judged only once it has been
    // filled.
    BtcGrid->openAll(true);
    if (BtcGrid->rowCountShown() == 0) {
        Msg::warn(QStringLiteral("Batch not exist"), this);
        return;
    }
    BtcGrid->enter();
}

bool ReceiptNoteForm::enterBatch()
{
    const QString batch = TxtBatch->text().trimmed();
    // False means that the cursor has not been moved. A batch not in stock is no error, since a
    // receipt may bring a new one; the user then goes on to fill the boxes by hand.
    if (batch.isEmpty()) {
        BtcGrid->hide();
        return false;
    }
    QList<StockLot> lots;
    try {
        lots = lookups().unexpiredBatch(TxtICode->text().trimmed(), batch, monthKey(serverToday()));
    } catch (const DbError& e) {
        reportFailure(e);
        return false;
    }
    BtcGrid->hide();
    if (lots.isEmpty())
        return false;
    // Lots come latest expiry first, so the first one is the longest lasting of that batch. The
    // third party is left as selected.
    takeLot(lots.first(), false);
    // takeLot leaves the cursor on the rate; after a typed batch it goes one step further, to the
    // document quantity, so this must follow that call.
    TxtDQty->setFocus(Qt::TabFocusReason);
    return true;
}

void ReceiptNoteForm::takeLot(const StockLot& lot, bool withThirdParty)
{
    selectByItemData(CmbMfg, lot.key.mfgCode);
    if (withThirdParty)
        selectByItemData(CmbParty, lot.partyCode);
    TxtBatch->setText(lot.key.batch);
    m_months->set(lot.key.mfg, lot.key.exp);
    // Setting the rate fires textChanged, which brings the line amount up to date without a
    // separate call.
    TxtPRate->setText(rateText(lot.rate));
    BtcGrid->hide();
    TxtPRate->setFocus(Qt::TabFocusReason);
}

bool ReceiptNoteForm::qtyGuard(QLineEdit* box)
{
    // The code is tested before the batch, so with both empty the cursor goes to the code first.
    QLineEdit* missing = TxtICode->text().trimmed().isEmpty() ? TxtICode
                         : TxtBatch->text().trimmed().isEmpty() ? TxtBatch
                                                                : nullptr;
    if (!missing)
        return true;
    // The typed figure is discarded. setText does not fire textEdited, so the guard does not call
    // itself.
    box->setText(QStringLiteral("0.000"));
    missing->setFocus(Qt::OtherFocusReason);
    return false;
}

QString ReceiptNoteForm::rateText(double rate) const
{
    // Two decimals use the rounding of amounts, other settings that of quantities: 12.346 shows as
    // "12.35" with two and as "12.346" with three.
    const int decimals = rateDecimals();
    return fixed(decimals == 2 ? roundAmount(rate) : roundQty(rate), decimals);
}

double ReceiptNoteForm::entryRate() const
{
    // Rounding matches rateText, so the amount is computed from the rate the user sees once the
    // box is left, even while a longer figure is still being typed.
    const double rate = leadingNumber(TxtPRate->text());
    return rateDecimals() == 2 ? roundAmount(rate) : roundQty(rate);
}

void ReceiptNoteForm::computeLineAmount()
{
    // The whole result is kept in m_lineAmounts though only the amount is shown. It must be
    // refreshed whenever rate, quantity or m_lineRates change, which is why the handlers and
    // readMaterial end here.
    m_lineAmounts = computeLineAmounts(entryRate(), roundQty(leadingNumber(TxtQty->text())),
                                       m_lineRates);
    TxtAmount->setText(fixed(m_lineAmounts.amount, 2));
}

} // namespace tarex
