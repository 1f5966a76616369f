/*
 * Builds the two pages on which a workstation's default firm registration is edited, the
 * registration page and the options page, and moves the record between the registry and their
 * boxes. load() reads the default FirmRecord into m_loaded and show() spreads it over the boxes;
 * save() has record() check the boxes and lay them over a copy of m_loaded, then writes the result
 * back. m_loaded is the state the two paths share: save() refuses while it is empty, so a
 * successful load() has to come first. The ordered lists, such as footLines() and entryOrder(),
 * tie box positions to record positions and to the order of entry. Registry failures arrive as
 * DbError and end in a message box, so callers see no exception from them.
 */
#include "setup/FirmEditor.h"
#include "catalog/FirmRegistry.h"
#include "frame/DateBox.h"
#include "frame/LineBoxes.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarex {

using namespace FirmLimits;

namespace {
// Shared by both figure boxes through figureText(), so the replacement percentage and the LBT
// figure are written alike.
const QString kFigure = QStringLiteral("##0.#0");

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// A date box that may stay empty: record() refuses only a date begun and not valid.
QLineEdit* optionalDate(const QString& name, QWidget* parent)
{
    QLineEdit* b = lineBox(name, parent);
    setupDateBox(b);
    // The sample text has one digit more than dd/mm/yyyy, 11 characters against 10, so a full date
    // fits with room to spare; the 16 pixels allow for the frame and margins.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 16);
    return b;
}

// The box starts at 0.00 so that it holds a readable number even before show() fills it. Its width
// is capped at twelve digits plus 16 pixels, and what is typed is turned into a number only in
// record(), by leadingNumber().
QLineEdit* figureBox(const QString& name, QWidget* parent)
{
    QLineEdit* b = lineBox(name, parent);
    b->setAlignment(Qt::AlignRight);
    b->setText(QStringLiteral("0.00"));
    b->setMaximumWidth(b->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12 + 16);
    return b;
}

QString figureText(double v) { return pictureNumber(v, kFigure); }
} // namespace

// Creates every box and lays out both pages, but reads nothing from the registry; the boxes stay
// at their starting values until load(). The pages are children of the owner and the boxes
// children of their page, so Qt deletes them with it and no destructor work is needed here. The
// value of phones changes only the wording of the two phone captions.
FirmEditor::FirmEditor(QWidget* owner, Phones phones) : QObject(owner), m_owner(owner)
{
    m_reg = new QWidget(owner);
    m_reg->setObjectName(QStringLiteral("RegistrationPage"));
    m_options = new QWidget(owner);
    m_options->setObjectName(QStringLiteral("OptionsPage"));
    QWidget* p = m_reg;

    LabelSr = new QLabel(QStringLiteral("Sr No :"), p);
    LabelSr->setObjectName(QStringLiteral("LabelSr"));
    LabelSr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A label has no double-click signal, so the event filter is what lets eventFilter() catch the
    // double click that fills the foot lines.
    LabelSr->installEventFilter(this);
    LblSrNo = new QLabel(p);
    LblSrNo->setObjectName(QStringLiteral("LblSrNo"));
    LblSrNo->setMinimumWidth(40);
    LblSrNo->setFrameShape(QFrame::StyledPanel);
    TxtAccCode = lineBox(QStringLiteral("TxtAccCode"), p);
    TxtStateCD = lineBox(QStringLiteral("TxtStateCD"), p);
    // The code and the state code are shown but not edited: record() does not read these two
    // boxes, and their values reach the saved record through the copy of m_loaded.
    for (QLineEdit* locked : {TxtAccCode, TxtStateCD}) {
        locked->setReadOnly(true);
        locked->setAlignment(Qt::AlignCenter);
        locked->setMaximumWidth(locked->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 5 + 16);
    }
    TxtInvLbl = lineBox(QStringLiteral("TxtInvLbl"), p, kInvLbl);
    TxtPrefix = lineBox(QStringLiteral("TxtPrefix"), p, kPrefix);
    TxtRegName = lineBox(QStringLiteral("TxtRegName"), p, kName);
    TxtAdCap = lineBox(QStringLiteral("TxtAdCap"), p, kName);
    TxtAdd1 = lineBox(QStringLiteral("TxtAdd1"), p, kAddress);
    TxtAdd2 = lineBox(QStringLiteral("TxtAdd2"), p, kAddress);
    TxtAdd3 = lineBox(QStringLiteral("TxtAdd3"), p, kAddress);
    TxtCity = lineBox(QStringLiteral("TxtCity"), p, kCity);
    TxtPin = lineBox(QStringLiteral("TxtPin"), p, kPin);
    TxtDist = lineBox(QStringLiteral("TxtDist"), p, kDist);
    TxtState = lineBox(QStringLiteral("TxtState"), p, kState);
    TxtPh1 = lineBox(QStringLiteral("TxtPh1"), p, kPhone);
    TxtPh2 = lineBox(QStringLiteral("TxtPh2"), p, kPhone);
    TxtFax = lineBox(QStringLiteral("TxtFax"), p, kPhone);
    TxtMob = lineBox(QStringLiteral("TxtMob"), p, kMail);
    TxtEccNo = lineBox(QStringLiteral("TxtEccNo"), p, kEccNo);
    TxtVatNo = lineBox(QStringLiteral("TxtVatNo"), p, kTaxNo);
    DtpVatDt = optionalDate(QStringLiteral("DtpVatDt"), p);
    TxtCstNo = lineBox(QStringLiteral("TxtCstNo"), p, kTaxNo);
    DtpCstDt = optionalDate(QStringLiteral("DtpCstDt"), p);
    TxtGstNo = lineBox(QStringLiteral("TxtGstNo"), p, kTaxNo);
    DtpGstDt = optionalDate(QStringLiteral("DtpGstDt"), p);
    TxtDLNo1 = lineBox(QStringLiteral("TxtDLNo1"), p, kTaxNo);
    DtpDLNo1Dt = optionalDate(QStringLiteral("DtpDLNo1Dt"), p);
    TxtDLNo2 = lineBox(QStringLiteral("TxtDLNo2"), p, kTaxNo);
    DtpDLNo2Dt = optionalDate(QStringLiteral("DtpDLNo2Dt"), p);
    TxtDLNo3 = lineBox(QStringLiteral("TxtDLNo3"), p, kTaxNo);
    DtpDLNo3Dt = optionalDate(QStringLiteral("DtpDLNo3Dt"), p);
    TxtReplAdjP = figureBox(QStringLiteral("TxtReplAdjP"), p);
    TxtServer = lineBox(QStringLiteral("TxtServer"), p, kServer);
    // Addresses of the member pointers, not the pointers themselves, because the boxes do not
    // exist yet: the loop creates each one and stores it in its member. At i = 0 the name is TxtL1
    // and TxtL1 is set; at i = 7 it is TxtL8. The same array places the boxes in the foot grid
    // further down.
    QLineEdit** lines[] = {&TxtL1, &TxtL2, &TxtL3, &TxtL4, &TxtL5, &TxtL6, &TxtL7, &TxtL8};
    for (int i = 0; i < 8; ++i)
        *lines[i] = lineBox(QStringLiteral("TxtL%1").arg(i + 1), p, kLine);
    CmbPS = comboBox(QStringLiteral("CmbPS"), p);
    // Each item carries its PrinterKind as data, and show() and record() go by that data, so the
    // captions can be reworded or the items reordered without changing what is stored.
    CmbPS->addItem(QStringLiteral("Dot Matrix"), int(PrinterKind::DotMatrix));
    CmbPS->addItem(QStringLiteral("Laster/Inkjet"), int(PrinterKind::LaserInkjet));
    CmbPS->setCurrentIndex(0);

    // The registration page: the firm's identity and address on the left, its numbers on the right,
    // the document foot lines and the printer below.
    auto* left = new QGridLayout;
    left->setColumnStretch(1, 1);
    left->setColumnStretch(3, 1);
    left->addWidget(LabelSr, 0, 0);
    left->addWidget(LblSrNo, 0, 1, Qt::AlignLeft);
    left->addWidget(caption(QStringLiteral("Code :"), p), 0, 2);
    left->addWidget(TxtAccCode, 0, 3, Qt::AlignLeft);
    left->addWidget(caption(QStringLiteral("Invoice Label :"), p), 1, 0);
    left->addWidget(TxtInvLbl, 1, 1);
    left->addWidget(caption(QStringLiteral("State CD :"), p), 1, 2);
    left->addWidget(TxtStateCD, 1, 3, Qt::AlignLeft);
    left->addWidget(caption(QStringLiteral("Prefix :"), p), 2, 0);
    left->addWidget(TxtPrefix, 2, 1);
    left->addWidget(caption(QStringLiteral(" Name :"), p), 3, 0);
    left->addWidget(TxtRegName, 3, 1, 1, 3);
    left->addWidget(TxtAdCap, 4, 1, 1, 3);
    const QList<QLineEdit*> address = {TxtAdd1, TxtAdd2, TxtAdd3};
    // The three address lines take rows 5 to 7, which is why the city starts at row 8; a fourth
    // line would need the rows below moved down.
    for (int i = 0; i < 3; ++i) {
        left->addWidget(caption(QStringLiteral("Address %1 :").arg(i + 1), p), 5 + i, 0);
        left->addWidget(address[i], 5 + i, 1, 1, 3);
    }
    left->addWidget(caption(QStringLiteral("City :"), p), 8, 0);
    left->addWidget(TxtCity, 8, 1);
    left->addWidget(caption(QStringLiteral("Pincode :"), p), 8, 2);
    left->addWidget(TxtPin, 8, 3);
    left->addWidget(caption(QStringLiteral("District :"), p), 9, 0);
    left->addWidget(TxtDist, 9, 1);
    left->addWidget(caption(QStringLiteral("State :"), p), 9, 2);
    left->addWidget(TxtState, 9, 3);
    // The empty row takes up the spare height, so the rows above stay together at the top when the
    // right column is the taller one.
    left->setRowStretch(10, 1);

    // The %1 is left open here; arg() returns a new string, so the same pattern serves for phone 1
    // and phone 2.
    const QString phone = phones == Phones::Office ? QStringLiteral("Office Ph (%1) :") : QStringLiteral("Phone (%1) :");
    auto* right = new QGridLayout;
    right->setColumnStretch(1, 1);
    right->addWidget(caption(phone.arg(1), p), 0, 0);
    right->addWidget(TxtPh1, 0, 1);
    right->addWidget(caption(phone.arg(2), p), 0, 2);
    right->addWidget(TxtPh2, 0, 3);
    right->addWidget(caption(QStringLiteral("Fax :"), p), 1, 0);
    right->addWidget(TxtFax, 1, 1);
    right->addWidget(caption(QStringLiteral("Email :"), p), 2, 0);
    right->addWidget(TxtMob, 2, 1, 1, 3);
    right->addWidget(caption(QStringLiteral("Ecc No :"), p), 3, 0);
    right->addWidget(TxtEccNo, 3, 1, 1, 3);
    // Each number stands beside its date. The six pairs fill rows 4 to 9 and the replacement
    // percentage follows at row 10, so a seventh pair would land on that row unless the later rows
    // are shifted.
    const QList<QPair<QString, QPair<QLineEdit*, QLineEdit*>>> numbers = {
        {QStringLiteral("TIN No. :"), {TxtVatNo, DtpVatDt}},         {QStringLiteral("CST No. :"), {TxtCstNo, DtpCstDt}},
        {QStringLiteral("GST No. :"), {TxtGstNo, DtpGstDt}},         {QStringLiteral("Drug LIC No. 1 :"), {TxtDLNo1, DtpDLNo1Dt}},
        {QStringLiteral("Drug LIC No. 2 :"), {TxtDLNo2, DtpDLNo2Dt}}, {QStringLiteral("Drug LIC No. 3 :"), {TxtDLNo3, DtpDLNo3Dt}}};
    for (int i = 0; i < numbers.size(); ++i) {
        right->addWidget(caption(numbers[i].first, p), 4 + i, 0);
        right->addWidget(numbers[i].second.first, 4 + i, 1);
        right->addWidget(caption(QStringLiteral("Dt. :"), p), 4 + i, 2);
        right->addWidget(numbers[i].second.second, 4 + i, 3);
    }
    right->addWidget(caption(QStringLiteral("Replacement Adjustment % :"), p), 10, 0);
    right->addWidget(TxtReplAdjP, 10, 1, Qt::AlignLeft);
    right->addWidget(caption(QStringLiteral("Server :"), p), 11, 0);
    right->addWidget(TxtServer, 11, 1);
    right->setRowStretch(12, 1);

    auto* foot = new QGridLayout;
    foot->setColumnStretch(1, 1);
    for (int i = 0; i < 8; ++i) {
        foot->addWidget(caption(QStringLiteral("Line %1 :").arg(i + 1), p), i, 0);
        foot->addWidget(*lines[i], i, 1, 1, 2);
    }
    foot->addWidget(caption(QStringLiteral("Select Printing in :"), p), 8, 0);
    foot->addWidget(CmbPS, 8, 1, Qt::AlignLeft);

    // The grids were made without a parent; adding them to a layout that ends in the page's own
    // layout is what hands them to the page.
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addSpacing(16);
    top->addLayout(right, 1);
    auto* page = new QVBoxLayout(m_reg);
    page->setContentsMargins(8, 4, 8, 4);
    for (QGridLayout* g : {left, right, foot})
        g->setVerticalSpacing(3);
    page->addLayout(top);
    page->addSpacing(6);
    page->addLayout(foot);
    page->addStretch(1);

    // The options page.
    QWidget* o = m_options;
    ChkAdVat = new QCheckBox(QStringLiteral("Display Ad. Vat Column in VAT Register"), o);
    ChkAdVat->setObjectName(QStringLiteral("ChkAdVat"));
    ChkSurchg = new QCheckBox(QStringLiteral("Display Surcharge Column in VAT Register"), o);
    ChkSurchg->setObjectName(QStringLiteral("ChkSurchg"));
    ChkLBTF = new QCheckBox(QStringLiteral("Display LBT (Local Body Text)  in place of Freight"), o);
    ChkLBTF->setObjectName(QStringLiteral("ChkLBTF"));
    TxtLBTFP = figureBox(QStringLiteral("TxtLBTFP"), o);
    ChkOSChk = new QCheckBox(QStringLiteral("Out Standing Check (If Outstanding limit reach no bill make)"), o);
    ChkOSChk->setObjectName(QStringLiteral("ChkOSChk"));
    auto* lbt = new QHBoxLayout;
    lbt->addWidget(ChkLBTF);
    lbt->addWidget(TxtLBTFP);
    lbt->addStretch(1);
    auto* opts = new QVBoxLayout(m_options);
    opts->setContentsMargins(16, 12, 16, 12);
    opts->setSpacing(10);
    opts->addWidget(ChkAdVat);
    opts->addWidget(ChkSurchg);
    opts->addLayout(lbt);
    opts->addWidget(ChkOSChk);
    opts->addStretch(1);
}

QList<QLineEdit*> FirmEditor::footLines() const { return {TxtL1, TxtL2, TxtL3, TxtL4, TxtL5, TxtL6, TxtL7, TxtL8}; }

// The registration page's boxes in the order they are filled in, 39 in all: 30 boxes, the eight
// foot lines and the printer list. The two read-only codes are left out, as there is nothing to
// enter in them, and so are the controls of the options page.
QList<QWidget*> FirmEditor::entryOrder() const
{
    QList<QWidget*> order = {TxtInvLbl, TxtPrefix, TxtRegName, TxtAdCap, TxtAdd1,  TxtAdd2,    TxtAdd3,  TxtCity,
                             TxtPin,    TxtDist,   TxtState,   TxtPh1,   TxtPh2,   TxtFax,     TxtMob,   TxtEccNo,
                             TxtVatNo,  DtpVatDt,  TxtCstNo,   DtpCstDt, TxtGstNo, DtpGstDt,   TxtDLNo1, DtpDLNo1Dt,
                             TxtDLNo2,  DtpDLNo2Dt, TxtDLNo3,  DtpDLNo3Dt, TxtReplAdjP, TxtServer};
    for (QLineEdit* l : footLines())
        order << l;
    order << CmbPS;
    return order;
}

QList<QLineEdit*> FirmEditor::dateBoxes() const { return {DtpVatDt, DtpCstDt, DtpGstDt, DtpDLNo1Dt, DtpDLNo2Dt, DtpDLNo3Dt}; }

// Derived from entryOrder() by keeping the line edits, so a box added there appears here too. Date
// boxes are line edits and are included; the printer list drops out, which leaves 38. TxtLBTFP is
// on the options page and is not among them.
QList<QLineEdit*> FirmEditor::lineBoxes() const
{
    QList<QLineEdit*> out;
    for (QWidget* w : entryOrder())
        if (auto* l = qobject_cast<QLineEdit*>(w))
            out << l;
    return out;
}

// Only a double click on the serial number's caption is taken, and true stops it from going
// further; every other event goes on to QObject.
bool FirmEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LabelSr && event->type() == QEvent::MouseButtonDblClick) {
        fillStandardLines();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Changes the boxes only; the registry keeps its lines until save(). The loop stops at the shorter
// of the two lists, so with fewer than eight standard lines the remaining boxes keep their text.
void FirmEditor::fillStandardLines()
{
    const QStringList standard = standardInvoiceLines();
    const QList<QLineEdit*> lines = footLines();
    for (int i = 0; i < standard.size() && i < lines.size(); ++i)
        lines[i]->setText(standard[i]);
}

void FirmEditor::load()
{
    // Emptied before the read, so that a failed read cannot leave an earlier record behind for
    // save() to write over the registration.
    m_loaded.reset();
    try {
        m_loaded = FirmRegistration(session().registry()).loadDefault();
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The firm registration cannot be read.\n%1").arg(e.message()), m_owner);
        return;
    }
    // With no default firm the boxes are left as they were, and save() will refuse because
    // m_loaded is empty.
    if (m_loaded)
        show(*m_loaded);
}

// Fills the boxes of both pages from the record. A field added here needs its counterpart in
// record(), or an edit to it would be shown and then lost on saving.
void FirmEditor::show(const FirmRecord& r)
{
    LblSrNo->setText(QString::number(r.srNo));
    TxtAccCode->setText(r.siteCode);
    TxtStateCD->setText(r.stateCd);
    const QList<QPair<QLineEdit*, QString>> texts = {
        {TxtInvLbl, r.invLbl}, {TxtPrefix, r.prefix}, {TxtRegName, r.firmName}, {TxtAdCap, r.adCap},
        {TxtAdd1, r.add1},     {TxtAdd2, r.add2},     {TxtAdd3, r.add3},        {TxtCity, r.city},
        {TxtPin, r.pin},       {TxtDist, r.dist},     {TxtState, r.state},      {TxtPh1, r.ph1},
        {TxtPh2, r.ph2},       {TxtFax, r.fax},       {TxtMob, r.mob},          {TxtEccNo, r.eccNo},
        {TxtVatNo, r.vatNo},   {TxtCstNo, r.cstNo},   {TxtGstNo, r.gstNo},      {TxtDLNo1, r.dlNo[0]},
        {TxtDLNo2, r.dlNo[1]}, {TxtDLNo3, r.dlNo[2]}, {TxtServer, r.server}};
    for (const auto& [box, text] : texts)
        box->setText(text);
    const QList<QLineEdit*> lines = footLines();
    for (int i = 0; i < 8; ++i)
        lines[i]->setText(r.lines[i]);
    setDateBox(DtpVatDt, r.vatDt);
    setDateBox(DtpCstDt, r.cstDt);
    setDateBox(DtpGstDt, r.gstDt);
    setDateBox(DtpDLNo1Dt, r.dlDt[0]);
    setDateBox(DtpDLNo2Dt, r.dlDt[1]);
    setDateBox(DtpDLNo3Dt, r.dlDt[2]);
    // The figure is shown as formatted text, and record() reads that text back, so what is saved
    // is the number as displayed rather than the stored double.
    TxtReplAdjP->setText(figureText(r.replAdjP));
    TxtLBTFP->setText(figureText(r.lbtfp));
    // Puts the list on Dot Matrix before the record's printer is looked up, so the choice starts
    // from a known item and not from the one shown before.
    CmbPS->setCurrentIndex(0);
    selectByItemData(CmbPS, int(r.printer));
    ChkAdVat->setChecked(r.adVat);
    ChkSurchg->setChecked(r.surchg);
    ChkLBTF->setChecked(r.lbtf);
    ChkOSChk->setChecked(r.outStandChk);
}

// Builds the record the boxes describe, or returns nothing at the first box that fails, with the
// message in problem and the box to return to in box. Both pointers may be null when the caller
// wants only the result. The checks run before any field is copied, dates first in the order
// listed, then the firm's name; with a bad CST date and a bad GST date, only the CST one is
// reported.
std::optional<FirmRecord> FirmEditor::record(QString* problem, QWidget** box) const
{
    // Starting from the loaded record keeps the fields that no box edits, such as the serial
    // number, site code and state code. Without a loaded record they have their default values.
    FirmRecord r = m_loaded.value_or(FirmRecord{});
    const QList<QPair<QLineEdit*, QString>> dates = {
        {DtpVatDt, QStringLiteral("TIN No.")},        {DtpCstDt, QStringLiteral("CST No.")},
        {DtpGstDt, QStringLiteral("GST No.")},        {DtpDLNo1Dt, QStringLiteral("Drug LIC No. 1")},
        {DtpDLNo2Dt, QStringLiteral("Drug LIC No. 2")}, {DtpDLNo3Dt, QStringLiteral("Drug LIC No. 3")}};
    for (const auto& [d, name] : dates)
        if (!dateBoxAcceptable(d)) {
            if (problem)
                *problem = QStringLiteral("The date of the %1 is not a valid date (dd/mm/yyyy): complete it or empty it.").arg(name);
            if (box)
                *box = d;
            return std::nullopt;
        }
    // The firm's name binds every signed set the site loads: it is never empty or blank, and holds
    // nothing that is not drawn.
    if (const QString refusal = firmNameRefusal(TxtRegName->text()); !refusal.isEmpty()) {
        if (problem)
            *problem = refusal;
        if (box)
            *box = TxtRegName;
        return std::nullopt;
    }
    r.invLbl = TxtInvLbl->text();
    r.prefix = TxtPrefix->text();
    r.firmName = TxtRegName->text();
    r.adCap = TxtAdCap->text();
    r.add1 = TxtAdd1->text();
    r.add2 = TxtAdd2->text();
    r.add3 = TxtAdd3->text();
    r.city = TxtCity->text();
    r.pin = TxtPin->text();
    r.dist = TxtDist->text();
    r.state = TxtState->text();
    r.ph1 = TxtPh1->text();
    r.ph2 = TxtPh2->text();
    r.fax = TxtFax->text();
    r.mob = TxtMob->text();
    r.eccNo = TxtEccNo->text();
    r.vatNo = TxtVatNo->text();
    r.vatDt = dateBoxDate(DtpVatDt);
    r.cstNo = TxtCstNo->text();
    r.cstDt = dateBoxDate(DtpCstDt);
    r.gstNo = TxtGstNo->text();
    r.gstDt = dateBoxDate(DtpGstDt);
    r.dlNo = {TxtDLNo1->text(), TxtDLNo2->text(), TxtDLNo3->text()};
    r.dlDt = {dateBoxDate(DtpDLNo1Dt), dateBoxDate(DtpDLNo2Dt), dateBoxDate(DtpDLNo3Dt)};
    r.replAdjP = leadingNumber(TxtReplAdjP->text());
    r.server = TxtServer->text();
    const QList<QLineEdit*> lines = footLines();
    for (int i = 0; i < 8; ++i)
        r.lines[i] = lines[i]->text();
    // Anything but the laser item's data is stored as DotMatrix, so the record holds one of the
    // two kinds whatever the list returns.
    r.printer = selectedItemData(CmbPS).toInt() == int(PrinterKind::LaserInkjet) ? PrinterKind::LaserInkjet
                                                                                  : PrinterKind::DotMatrix;
    r.adVat = ChkAdVat->isChecked();
    r.surchg = ChkSurchg->isChecked();
    r.lbtf = ChkLBTF->isChecked();
    // Read whether or not ChkLBTF is ticked, so the figure survives switching the option off and
    // on again.
    r.lbtfp = leadingNumber(TxtLBTFP->text());
    r.outStandChk = ChkOSChk->isChecked();
    return r;
}

// Returns true only once the registry has taken the record; each refusal shows its own message and
// leaves the boxes as typed, so the user can correct them and try again. m_loaded is not replaced
// after a save, which does no harm to the next one: the edited fields are read from the boxes
// again and the others have not changed.
bool FirmEditor::save()
{
    // Checked first because record() would otherwise build on a default FirmRecord, with no real
    // serial number or site code behind it.
    if (!m_loaded) {
        Msg::warn(QStringLiteral("No default firm is registered on this workstation: nothing was saved."), m_owner);
        return false;
    }
    QString problem;
    QWidget* box = nullptr;
    const std::optional<FirmRecord> r = record(&problem, &box);
    if (!r) {
        Msg::warn(problem, m_owner);
        // The focus moves after the message is closed, so the user lands in the box that has to be
        // corrected.
        if (box)
            box->setFocus();
        return false;
    }
    try {
        FirmRegistration(session().registry()).save(*r);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The firm registration was not saved.\n%1").arg(e.message()), m_owner);
        return false;
    }
    Msg::info(QStringLiteral("Data Updated Succesfully!...\nFor Better Result Restart the Software"), m_owner);
    return true;
}

} // namespace tarex
