/*
 * Runs the goods receipt screen for the time before GST by reshaping the shared GoodsReceiptForm:
 * the GST boxes are hidden and five typed tax totals take their place. A material code goes
 * through lookupMaterial, the entry boxes are gathered by entryLine, and addReceiptLine moves the
 * result into m_lines; editLine takes the way back. m_ownMaterial decides whether a line gets
 * typed A.R. details or the fixed untested ones, and m_lineRates is emptied after a material is
 * read so that no GST reaches an amount. The taxes belong to the note, not to a line, and travel
 * through ownTotalsInto and showOwnTotals.
 */
#include "receipt/PlntPurchaseBill.h"
#include "frame/Keyboard.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/LookupGrid.h"
#include "frame/Messages.h"
#include "frame/MonthPair.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "receipt/ReceiptEntry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace tarex {

namespace {

ReceiptNoteForm::Captions captions()
{
    return {QStringLiteral("Goods Receipt Note"), QStringLiteral("Goods Receipt Note - "),
            QStringLiteral("Challan/ Inv. No. :"), QStringLiteral("Ex. Inv. No. :"), QStringLiteral("Received by :")};
}

// The date an untested line of this screen carries as its A.R. date (part of its lot's key).
const QDate kUntestedArDate(1901, 1, 1);

} // namespace

PlntPurchaseBill::PlntPurchaseBill(QWidget* parent) : GoodsReceiptForm(captions(), true, parent)
{
    setObjectName(QStringLiteral("PlntPurchaseBill"));
    buildEntryRow();
    setUpLotPicker();
    // The five tax boxes come into being here, so this has to run before finishForm, whose list
    // names them, and before wireOwnKeys, which connects to them.
    buildTaxes();
    CmdView->setText(QStringLiteral("&View"));

    LblHD = new QLabel(PreGstGrid::header(), PicDet);
    LblHD->setObjectName(QStringLiteral("LblHD"));
    // Inserting at the grid's own index pushes the grid down one place, so the caption label lands
    // directly above it and stands in for the grid's own header, which is hidden below.
    detailLayout()->insertWidget(detailLayout()->indexOf(OGrid), LblHD);
    OGrid->showLines(m_lines, PreGstGrid::columns());
    OGrid->horizontalHeader()->hide();

    // The boxes run from the header through the entry row and the A.R. details to the taxes, the
    // freight and the buttons. The HSN and GST boxes hidden by this screen are left out.
    finishForm({TxtPCode,   TxtName,     DtpEDt,      CmbType,      TxtBillNo,   DtpBDt,    TxtEBillNo,
                DtpEBDt,    TxtGRNo,     CmbTrans,    TxtLRNo,      TxtRecN,     TxtOthDetail, TxtICode,
                TxtIName,   CmbMfg,      CmbParty,    TxtBatch,     MskMfg,      MskExp,    TxtPRate,
                TxtDQty,    TxtQty,      TxtCPPrnDes, TxtARNo,      DtpARDt,     TxtAssay,  TxtLodWat,
                TxtExtra,   TxtTExcAmt,  TxtTEducAmt, TxtTOEducAmt, TxtTCstAmt,  TxtTVatAmt, CmbFreightT,
                TxtFreight, TxtOthpm,    CmdSave,     CmdNew,       CmdModify,   CmdPre,    CmdNext,
                CmdFind,    CmdView,     CmdClose});
    wireOwnKeys();
    newDocument();
}

// ---- layout

void PlntPurchaseBill::buildEntryRow()
{
    HDGrid = new QWidget(PicDet);
    HDGrid->setObjectName(QStringLiteral("HDGrid"));
    connect(CmdOK, &QPushButton::clicked, this, [this] { addReceiptLine(); });
    // Fifteen boxes and fifteen widths in the same order: the fifth width, 150, is the
    // manufacturer's. A box added to one list needs a width at the same place in the other.
    layEntryRow(HDGrid,
                {{QStringLiteral("Sr"), TxtOSrNo},         {QStringLiteral("Code"), TxtICode},
                 {QStringLiteral("Product Name"), TxtIName}, {QStringLiteral("Pack"), TxtPack},
                 {QStringLiteral("Manufacturer"), CmbMfg},   {QStringLiteral("Third Party"), CmbParty},
                 {QStringLiteral("Batch"), TxtBatch},        {QStringLiteral("Mfg."), MskMfg},
                 {QStringLiteral("Exp."), MskExp},           {QStringLiteral("Rate"), TxtPRate},
                 {QStringLiteral("Doc.Qty"), TxtDQty},       {QStringLiteral("Rec. Qty"), TxtQty},
                 {QStringLiteral("Box Packing"), TxtCPPrnDes}, {QStringLiteral("Amt."), TxtAmount},
                 {QString(), CmdOK}},
                {35, 75, 220, 50, 150, 150, 110, 70, 70, 80, 80, 80, 120, 90, 30}, true);
    // No GST before GST: the HSN code and the GST boxes stay out of sight.
    for (QWidget* w : {static_cast<QWidget*>(TxtHSNCD), static_cast<QWidget*>(TxtSGstP),
                       static_cast<QWidget*>(TxtCGstP), static_cast<QWidget*>(TxtIGstP)})
        w->hide();
}

void PlntPurchaseBill::buildTaxes()
{
    auto* footer = PicDet->findChild<QWidget*>(QStringLiteral("PicFoot"));
    auto* grid = qobject_cast<QGridLayout*>(footer->layout());
    // The GST totals and the freight GST give way to the five taxes of the time before GST.
    static const QStringList gstCaptions{QStringLiteral("SGST :"), QStringLiteral("CGST :"), QStringLiteral("IGST :"),
                                         QStringLiteral("GST in % on Freight + Insurance + Other Charges :")};
    // The labels are found by their caption text, so a caption reworded in the footer must be
    // reworded in the list above too, or it stays visible beside a hidden box.
    for (QLabel* l : footer->findChildren<QLabel*>())
        if (gstCaptions.contains(l->text()))
            l->hide();
    for (QLineEdit* b : {TxtTSGstAmt, TxtTCGstAmt, TxtTIGstAmt, TxtFrgSGSTP, TxtFrgCGSTP, TxtFrgIGSTP})
        b->hide();

    // Read once, before any box is added: the grid grows with each new row, and a later reading
    // would push the following boxes further down.
    const int row = grid->rowCount();
    int column = 0;
    // Each tax takes two grid columns, caption and box, and eight columns fill a row. The first
    // four start at columns 0, 2, 4 and 6; for the fifth, column is 8, so 8 / 8 moves it one row
    // down and 8 % 8 puts it back at column 0.
    const auto tax = [&](const char* name, const QString& caption) {
        QLineEdit* box = lineBox(name, footer);
        // Digits, "+", "-" and ".": anything else is dropped.
        setKeyValidator(box, new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9+\\-.]*$")), box));
        box->setAlignment(Qt::AlignRight);
        box->setText(QStringLiteral("0.00"));
        auto* label = new QLabel(caption, footer);
        grid->addWidget(label, row + column / 8, column % 8);
        grid->addWidget(box, row + column / 8, column % 8 + 1);
        column += 2;
        return box;
    };
    TxtTExcAmt = tax("TxtTExcAmt", QStringLiteral("Excise :"));
    TxtTEducAmt = tax("TxtTEducAmt", QStringLiteral("Edu. Cess :"));
    TxtTOEducAmt = tax("TxtTOEducAmt", QStringLiteral("Oth. Edu. Cess :"));
    TxtTCstAmt = tax("TxtTCstAmt", QStringLiteral("C.S.T. :"));
    TxtTVatAmt = tax("TxtTVatAmt", QStringLiteral("V.A.T. :"));
}

// ---- keys

void PlntPurchaseBill::wireOwnKeys()
{
    FieldKeys* keys = FieldKeys::of(this);
    // Handlers that settle the next step themselves return false, as here; the tax boxes below
    // only reformat their text and return true.
    keys->onEnter(TxtCPPrnDes, [this] {
        enterBoxPacking();
        return false;
    });
    keys->onEnter(TxtExtra, [this] {
        addReceiptLine();
        return false;
    });
    for (QLineEdit* b : {TxtTExcAmt, TxtTEducAmt, TxtTOEducAmt, TxtTCstAmt, TxtTVatAmt}) {
        // Written as an amount when Enter is pressed and whenever the box is left.
        const auto format = [this, b] {
            // A typed 12.5 becomes 12.50. The text is rewritten before the totals are computed, so
            // the totals are read from the rounded value.
            b->setText(fixed(roundAmount(leadingNumber(b->text())), 2));
            computeTotals();
        };
        keys->onEnter(b, [format] {
            format();
            return true;
        });
        keys->onLeave(b, [format](QWidget*) { format(); });
        // textEdited fires for typing but not for setText, so the totals follow each keystroke
        // while the reformatting above does not set this off. That is why format calls
        // computeTotals itself.
        connect(b, &QLineEdit::textEdited, this, [this] { computeTotals(); });
    }
    // These two filters feed the Escape handling in eventFilter.
    TxtICode->installEventFilter(this);
    TxtIName->installEventFilter(this);
}

// Returning true swallows the key, so the base filter does not see it. While IGrid is visible,
// Escape in the name box is passed on to the base filter instead.
bool PlntPurchaseBill::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the material code, and in its name with no list open, goes down to the taxes.
    if ((watched == TxtICode || (watched == TxtIName && !IGrid->isVisible())) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        TxtTExcAmt->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return GoodsReceiptForm::eventFilter(watched, event);
}

void PlntPurchaseBill::enterItemCode() { lookupMaterial(); }

void PlntPurchaseBill::materialChosen()
{
    // lookupMaterial moves the focus only when the material was read; setting it again afterwards
    // brings it to the manufacturer in the other case too.
    lookupMaterial();
    CmbMfg->setFocus(Qt::TabFocusReason);
}

bool PlntPurchaseBill::lookupMaterial()
{
    if (!readMaterial())
        return false;
    m_lineRates = {}; // no GST before GST
    // Computed after m_lineRates is emptied, so rates left there by the material read or by an
    // earlier line cannot enter the amount.
    computeLineAmount();
    CmbMfg->setFocus(Qt::TabFocusReason);
    return true;
}

// ---- clearing

void PlntPurchaseBill::clearDocument()
{
    clearReceipt();
    for (QLineEdit* b : {TxtTExcAmt, TxtTEducAmt, TxtTOEducAmt, TxtTCstAmt, TxtTVatAmt})
        b->setText(QStringLiteral("0.00"));
    CmbFreightT->setCurrentIndex(0); // "Not Applicable"
    // Needed as an explicit call, and last: setText does not fire textEdited, so resetting the
    // boxes above does not recompute anything through the tax boxes' own connection.
    computeTotals();
}

void PlntPurchaseBill::clearLineFields()
{
    // Clears the line's boxes without touching the five taxes, which are totals of the whole note
    // and must survive from one line to the next.
    clearEntryRow();
    FraAR->hide();
    TxtICode->setFocus(Qt::OtherFocusReason);
}

// ---- lines

ReceiptLine PlntPurchaseBill::entryLine() const
{
    // Reads the boxes without changing the screen. The amounts are worked out with an empty set of
    // rates, so they hold no GST whatever m_lineRates contains.
    ReceiptLine l = entryRowLine(entryRate());
    l.amounts = computeLineAmounts(l.rate, l.qty, {});
    l.sampleNo = 0; // no sample date: none has been drawn
    if (m_ownMaterial) {
        // Own material is received tested: its A.R. details as typed.
        l.arNo = TxtARNo->text().trimmed();
        l.arDate = DtpARDt->date();
        l.assay = roundAmount(leadingNumber(TxtAssay->text()));
        l.lodWat = roundAmount(leadingNumber(TxtLodWat->text()));
        l.extra = roundAmount(leadingNumber(TxtExtra->text()));
    } else {
        // editLine compares a line's A.R. number with this same call to recognise an untested
        // line, so the two places must go on using one rule.
        l.arNo = untestedArNo(CmbType->currentText());
        l.arDate = kUntestedArDate;
    }
    return l;
}

void PlntPurchaseBill::enterBoxPacking()
{
    // An own material with a blank code skips the frame and goes to addReceiptLine, so no A.R.
    // details are asked for a row that names no material.
    if (m_ownMaterial && !TxtICode->text().trimmed().isEmpty()) {
        showFrameUnder(FraAR, TxtCPPrnDes);
        TxtARNo->setFocus(Qt::TabFocusReason);
        return;
    }
    addReceiptLine();
}

bool PlntPurchaseBill::addReceiptLine()
{
    if (!entryRowReady())
        return false;
    // The line is built while the A.R. boxes still hold what was typed, and the frame is closed
    // only afterwards.
    ReceiptLine l = entryLine();
    FraAR->hide();
    // entryLine has just set the sample number to 0. A line under change gets its quality details
    // back here, and this must come before placeLine, which puts the line into m_lines.
    keepQualityStamp(l);
    placeLine(m_lines, l);
    return true;
}

bool PlntPurchaseBill::editLine(int row)
{
    if (state() == State::Viewing || row < 0 || row >= m_lines.size())
        return false;
    // A copy, so the values stay whole while the steps below refill the entry row.
    const ReceiptLine l = m_lines[row];
    const QString arNo = l.arNo.trimmed();
    // With bill type RM, a line numbered "RM/0" or with no number goes on, while "RM/15" is turned
    // away without a message. The comparison uses the bill type now shown in CmbType.
    if (!arNo.isEmpty() && arNo != untestedArNo(CmbType->currentText()))
        return false; // a tested line stays as it is
    if (!mayChangeLine(l))
        return false;
    // The material is read again as part of the copy. If that read fails, the line is not marked
    // as opened and the caller gets false.
    if (!copyLineToEntryRow(l, [this] { return readMaterial().has_value(); }, 2))
        return false;
    // Follows the material read inside the copy for the same reason as in lookupMaterial: the line
    // must not pick up GST rates.
    m_lineRates = {};
    // The line keeps its own kind: it was entered untested.
    m_ownMaterial = l.ownMaterial;
    lineOpened(row);
    return true;
}

// ---- totals

void PlntPurchaseBill::ownTotalsInto(GoodsReceipt& n) const
{
    // The five values are matched to the fields of PreGstTaxes by position: excise, education
    // cess, other education cess, C.S.T., V.A.T. Reordering that type would silently swap the
    // taxes, although showOwnTotals, which goes by field name, would still compile.
    n.taxes = {roundAmount(leadingNumber(TxtTExcAmt->text())), roundAmount(leadingNumber(TxtTEducAmt->text())),
               roundAmount(leadingNumber(TxtTOEducAmt->text())), roundAmount(leadingNumber(TxtTCstAmt->text())),
               roundAmount(leadingNumber(TxtTVatAmt->text()))};
}

void PlntPurchaseBill::showOwnTotals(const GoodsReceipt& n)
{
    // A note with GST shows no taxes here (it is viewed, not modified, on this screen).
    const PreGstTaxes t = n.preGst ? n.taxes : PreGstTaxes{};
    // Filling the boxes with setText does not fire textEdited, so showing a note does not
    // recompute its totals halfway through the five taxes.
    TxtTExcAmt->setText(fixed(t.excise, 2));
    TxtTEducAmt->setText(fixed(t.educationCess, 2));
    TxtTOEducAmt->setText(fixed(t.otherEducationCess, 2));
    TxtTCstAmt->setText(fixed(t.cst, 2));
    TxtTVatAmt->setText(fixed(t.vat, 2));
}

} // namespace tarex
