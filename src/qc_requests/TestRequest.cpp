/*
 * Takes a test request through three steps on one form, where the mode letter decides the step: T
 * saves the request and gets its sample number, Q saves the test results and may ask for an A.R.
 * number, A transfers. pickRow, find and openRequest fill the boxes through showRequest, which
 * keeps the row in m_shown; formRecord lays the boxes over that row, and save passes the result to
 * ThreeStepSave. After a step clearForm empties the form and applyStepMode reads the list again,
 * in that order, since clearForm also empties the list. m_switchOn changes the list to requests
 * the step has passed on, which can be viewed but not saved.
 */
#include "qc_requests/TestRequest.h"
#include "frame/DateBox.h"
#include "catalog/LoginYear.h"
#include "frame/DocumentForm.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/MainMenu.h" // firstItemOpening
#include "frame/Messages.h"
#include "catalog/Session.h"
#include "platform/Numbers.h"
#include "qc_requests/TestRequestStore.h" // kNoSupplierMessage, kDateOutsideYearMessage
#include "qc_requests/ThreeStepSave.h"
#include "receipt/ReceiptStore.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tarex {

namespace {

const QString kUnderTest = QStringLiteral("U-Material Undertest");

QString quantityText(double v) { return fixedTrimmed(v, 1, 3); } // "####0.##0"
QString resultText(double v) { return fixedTrimmed(v, 1, 2); }   // "##0.#0"

// The text of a number as the find box takes it from "<<" and ">>": a blank before a positive number.
QString typedNumber(double n)
{
    // Up to 15 significant digits without padding: 57 becomes " 57" and -1 becomes "-1".
    const QString digits = QString::number(n, 'g', 15);
    return n >= 0 ? QLatin1Char(' ') + digits : digits;
}

// Read only unless the caller passes false. setEditableByMode later opens or closes several of
// these boxes, so the value given here is not final for them.
QLineEdit* lineBox(const char* name, QWidget* parent, bool readOnly = true)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(name));
    b->setReadOnly(readOnly);
    return b;
}

QLabel* fieldLabel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(90);
    return l;
}

QDateEdit* dateBox(const char* name, QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(false);
    return d;
}

QComboBox* comboBox(const char* name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Shows a text in a combo that lists it; a text the list lacks is added first.
void showComboText(QComboBox* box, const QString& text)
{
    // findText compares the whole text and its case, so "rm" beside "RM" becomes an entry of its
    // own. An added entry has no item data and stays in the box until the box is cleared.
    int i = box->findText(text);
    if (i < 0) {
        box->addItem(text);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

// The status box by the first letter of a status word; any other letter leaves it.
void showStatus(QComboBox* box, const QString& status)
{
    // A status such as "rejected" gives R and chooses "R-Material Rejected". An empty status has
    // to be shut out by the isEmpty test, because startsWith and contains both hold for an empty
    // text.
    const QString first = status.left(1).toUpper();
    for (int i = 0; i < box->count(); ++i)
        if (!first.isEmpty() && box->itemText(i).startsWith(first) && QStringLiteral("UAR").contains(first)) {
            box->setCurrentIndex(i);
            return;
        }
}

} // namespace

TestRequest::TestRequest(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TestRequest"));
    setWindowTitle(QStringLiteral("Test Request "));
    // Has to exist before buildForm, which sets it as the model of OGrid.
    m_list = new ThreeStepRequestList(this);
    buildForm();

    // A failed read is reported and the form still opens, with the entries added before the
    // failure. The statuses below do not come from the database and are there in either case.
    try {
        int position = 0;
        for (const auto& r : db().rows(QStringLiteral("SELECT DivCD FROM MstDiv ORDER BY DivCD")))
            CmbDivCD->addItem(variantText(r.value(QStringLiteral("divcd"))), position++);
        if (CmbDivCD->count() > 0)
            CmbDivCD->setCurrentIndex(0);
        fillCompDataList(CmbTestType, db(), 102);
        if (CmbTestType->count() > 0)
            CmbTestType->setCurrentIndex(0);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    // Filled before clearForm runs, because clearForm selects kUnderTest by its text and would
    // find nothing in an empty box.
    CmbMatSta->addItem(QStringLiteral("A-Material Approved"), 0);
    CmbMatSta->addItem(QStringLiteral("R-Material Rejected"), 1);
    CmbMatSta->addItem(kUnderTest, 2);
    TxtGRRate->setText(QStringLiteral("0.000"));
    TxtRate->setText(QStringLiteral("0.000"));
    clearForm();
    applyStepMode();
}

Db& TestRequest::db() { return session().catalogConn(); }

QDate TestRequest::serverDate() { return session().serverNow().date(); }

void TestRequest::buildForm()
{
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    LblHead = new QLabel(this);
    LblHead->setObjectName(QStringLiteral("LblHead"));
    QFont headFont = LblHead->font();
    headFont.setBold(true);
    headFont.setPointSizeF(headFont.pointSizeF() * 1.3);
    LblHead->setFont(headFont);
    LblDivCD = new QLabel(this);
    LblDivCD->setObjectName(QStringLiteral("LblDivCD"));
    // Stays hidden and in no layout. It holds the full division line given to setDivision, of
    // which CmbDivCD shows the first two characters.
    LblDivCD->hide();
    CmbDivCD = comboBox("CmbDivCD", this);
    // The user does not choose the division here; setDivision and openRequest set it from code.
    CmbDivCD->setEnabled(false);
    CmbType = comboBox("CmbType", this);
    LblLast = fieldLabel("LblLast", this);
    top->addWidget(LblHead, 1);
    top->addWidget(CmbDivCD);
    top->addWidget(CmbType);
    top->addWidget(new QLabel(QStringLiteral("Last No-"), this));
    top->addWidget(LblLast);
    outer->addLayout(top);

    // Parent of the request's boxes, so that disabling this one widget, as setViewOnly does,
    // closes them together. The division, the bill type and the list lie outside it.
    PicHead = new QWidget(this);
    PicHead->setObjectName(QStringLiteral("PicHead"));
    auto* g = new QGridLayout(PicHead);
    g->setContentsMargins(0, 0, 0, 0);
    const auto cap = [&](const QString& text, int row, int col) { g->addWidget(new QLabel(text, PicHead), row, col); };

    LblSMPNo = fieldLabel("LblSMPNo", PicHead);
    DtpSMPDt = dateBox("DtpSMPDt", PicHead);
    LblARNo = fieldLabel("LblARNo", PicHead);
    DtpARDt = dateBox("DtpARDt", PicHead);
    cap(QStringLiteral("Sample No. :"), 0, 0);
    g->addWidget(LblSMPNo, 0, 1);
    cap(QStringLiteral("Dt. of Sampling :"), 0, 2);
    g->addWidget(DtpSMPDt, 0, 3);
    cap(QStringLiteral("Analytical Report No. :"), 0, 4);
    g->addWidget(LblARNo, 0, 5);
    cap(QStringLiteral("Dt. of A. R. :"), 0, 6);
    g->addWidget(DtpARDt, 0, 7);

    LblSRNNo = fieldLabel("LblSRNNo", PicHead);
    DtpSRNDt = dateBox("DtpSRNDt", PicHead);
    LblRefNo = fieldLabel("LblRefNo", PicHead);
    DtpRefDt = dateBox("DtpRefDt", PicHead);
    DtpSRNDt->setEnabled(false);
    DtpRefDt->setEnabled(false);
    cap(QStringLiteral("Invoice No. :"), 1, 0);
    g->addWidget(LblSRNNo, 1, 1);
    cap(QStringLiteral("Date :"), 1, 2);
    g->addWidget(DtpSRNDt, 1, 3);
    cap(QStringLiteral("Reference Bill No. :"), 1, 4);
    g->addWidget(LblRefNo, 1, 5);
    cap(QStringLiteral("Date :"), 1, 6);
    g->addWidget(DtpRefDt, 1, 7);

    TxtPCode = lineBox("TxtPCode", PicHead);
    TxtName = lineBox("TxtName", PicHead);
    cap(QStringLiteral("Supplied by :"), 2, 0);
    g->addWidget(TxtPCode, 2, 1);
    g->addWidget(TxtName, 2, 2, 1, 6);
    TxtICode = lineBox("TxtICode", PicHead);
    TxtIName = lineBox("TxtIName", PicHead);
    cap(QStringLiteral("Name of Materail :"), 3, 0);
    g->addWidget(TxtICode, 3, 1);
    g->addWidget(TxtIName, 3, 2, 1, 6);

    TxtBatch = lineBox("TxtBatch", PicHead);
    CmbMfg = comboBox("CmbMfg", PicHead);
    CmbParty = comboBox("CmbParty", PicHead);
    CmbMfg->setEnabled(false);
    CmbParty->setEnabled(false);
    cap(QStringLiteral("Batch No./Lot No. :"), 4, 0);
    g->addWidget(TxtBatch, 4, 1);
    cap(QStringLiteral("Mfg. by :"), 4, 2);
    g->addWidget(CmbMfg, 4, 3, 1, 2);
    cap(QStringLiteral("Third Party Name :"), 4, 5);
    g->addWidget(CmbParty, 4, 6, 1, 2);

    LblMfg = fieldLabel("LblMfg", PicHead);
    LblExp = fieldLabel("LblExp", PicHead);
    TxtQty = lineBox("TxtQty", PicHead);
    TxtPack = lineBox("TxtPack", PicHead);
    TxtOPack = lineBox("TxtOPack", PicHead);
    cap(QStringLiteral("Mfg. Date :"), 5, 0);
    g->addWidget(LblMfg, 5, 1);
    cap(QStringLiteral("Exp. Date :"), 5, 2);
    g->addWidget(LblExp, 5, 3);
    cap(QStringLiteral("Qty. Purchased :"), 5, 4);
    g->addWidget(TxtQty, 5, 5);
    g->addWidget(TxtPack, 5, 6);
    g->addWidget(TxtOPack, 5, 7);

    TxtConvRatio = lineBox("TxtConvRatio", PicHead, false);
    TxtSQty = lineBox("TxtSQty", PicHead, false);
    CmbTestType = comboBox("CmbTestType", PicHead);
    TxtLblReq = lineBox("TxtLblReq", PicHead);
    decimalKeysOnly(TxtConvRatio, 3);
    decimalKeysOnly(TxtSQty, 3);
    cap(QStringLiteral("Conversion Ratio :"), 6, 0);
    g->addWidget(TxtConvRatio, 6, 1);
    cap(QStringLiteral("Sample Qty :"), 6, 2);
    g->addWidget(TxtSQty, 6, 3);
    cap(QStringLiteral("QC Test Type :"), 6, 4);
    g->addWidget(CmbTestType, 6, 5);
    cap(QStringLiteral("No of Lable Require :"), 6, 6);
    g->addWidget(TxtLblReq, 6, 7);

    TxtStrToQcQa = lineBox("TxtStrToQcQa", PicHead, false);
    limitCharacters(TxtStrToQcQa, kToBeTestedForCharacters);
    g->addWidget(new QLabel(QStringLiteral("Remark from R.M./P.M. Store To Q.C./Q.A. Dept. (TO BE TESTED FOR) :"), PicHead),
                 7, 0, 1, 8);
    g->addWidget(TxtStrToQcQa, 8, 0, 1, 8);
    TxtSendBy = lineBox("TxtSendBy", PicHead, false);
    limitCharacters(TxtSendBy, kSentByCharacters);
    TxtCPPrnDes = lineBox("TxtCPPrnDes", PicHead);
    cap(QStringLiteral("Test Request send by :"), 9, 0);
    g->addWidget(TxtSendBy, 9, 1, 1, 3);
    cap(QStringLiteral("Remark :"), 9, 4);
    g->addWidget(TxtCPPrnDes, 9, 5, 1, 3);

    TxtAssay = lineBox("TxtAssay", PicHead, false);
    TxtLodWat = lineBox("TxtLodWat", PicHead, false);
    TxtExtra = lineBox("TxtExtra", PicHead, false);
    // When editing ends, the text is read as a number and written back in the result format, so
    // the box shows the value that formRecord will read.
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra}) {
        decimalKeysOnly(b, 2);
        connect(b, &QLineEdit::editingFinished, this, [b] { b->setText(resultText(leadingNumber(b->text()))); });
    }
    CmbMatSta = comboBox("CmbMatSta", PicHead);
    cap(QStringLiteral("Assay Value :"), 10, 0);
    g->addWidget(TxtAssay, 10, 1);
    cap(QStringLiteral("LOD/Water :"), 10, 2);
    g->addWidget(TxtLodWat, 10, 3);
    cap(QStringLiteral("Extra :"), 10, 4);
    g->addWidget(TxtExtra, 10, 5);
    cap(QStringLiteral("Material Status :"), 10, 6);
    g->addWidget(CmbMatSta, 10, 7);

    TxtQcQaToStr = lineBox("TxtQcQaToStr", PicHead, false);
    limitCharacters(TxtQcQaToStr, kQcRemarkCharacters);
    TxtTestBy = lineBox("TxtTestBy", PicHead, false);
    limitCharacters(TxtTestBy, kTestedByCharacters);
    TxtGRRate = lineBox("TxtGRRate", PicHead);
    TxtRate = lineBox("TxtRate", PicHead);
    g->addWidget(new QLabel(QStringLiteral("Remark from Q.C./Q.A. Dept. To R.M./P.M. Store :"), PicHead), 11, 0, 1, 3);
    g->addWidget(TxtQcQaToStr, 11, 3, 1, 5);
    cap(QStringLiteral("Test done by :"), 12, 0);
    g->addWidget(TxtTestBy, 12, 1, 1, 3);
    cap(QStringLiteral("Inv. Rate :"), 12, 4);
    g->addWidget(TxtGRRate, 12, 5);
    cap(QStringLiteral("Rate :"), 12, 6);
    g->addWidget(TxtRate, 12, 7);
    outer->addWidget(PicHead);

    LblDisplay = new QLabel(this);
    LblDisplay->setObjectName(QStringLiteral("LblDisplay"));
    LblDisplay->setFont(headFont);
    outer->addWidget(LblDisplay);
    OGrid = new QTableView(this);
    OGrid->setObjectName(QStringLiteral("OGrid"));
    OGrid->setModel(m_list);
    OGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    OGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab then leaves the list for the next widget instead of walking through its cells.
    OGrid->setTabKeyNavigation(false);
    OGrid->verticalHeader()->hide();
    OGrid->installEventFilter(this);
    connect(OGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { pickRow(i.row()); });
    outer->addWidget(OGrid, 1);

    auto* func = new QHBoxLayout;
    CmdNew = button("CmdNew", QStringLiteral("&New"), this);
    CmdModify = button("CmdModify", QStringLiteral("&Modify"), this);
    CmdSave = button("CmdSave", QStringLiteral("&Save"), this);
    CmdView = button("CmdView", QStringLiteral("&View"), this);
    CmdPre = button("CmdPre", QStringLiteral("<<"), this);
    CmdNext = button("CmdNext", QStringLiteral(">>"), this);
    CmdFind = button("CmdFind", QStringLiteral("&Find"), this);
    CmdList = button("CmdList", QStringLiteral("&List On"), this);
    CmdClose = button("CmdClose", QStringLiteral("&Close"), this);
    for (QPushButton* b : {CmdNew, CmdModify, CmdSave, CmdView, CmdPre, CmdNext, CmdFind, CmdList, CmdClose})
        func->addWidget(b);
    outer->addLayout(func);
    CmdModify->setEnabled(false); // a request is never changed on this form
    connect(CmdNew, &QPushButton::clicked, this, &TestRequest::newForm);
    connect(CmdList, &QPushButton::clicked, this, &TestRequest::toggleList);
    connect(CmdFind, &QPushButton::clicked, this, &TestRequest::showFind);
    connect(CmdPre, &QPushButton::clicked, this, &TestRequest::stepPrevious);
    connect(CmdNext, &QPushButton::clicked, this, &TestRequest::stepNext);
    connect(CmdView, &QPushButton::clicked, this, &TestRequest::view);
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(CmdSave, &QPushButton::clicked, this, &TestRequest::save);

    // This frame and FraARNo below belong to no layout: they float over the other widgets. Hence
    // the filled background, and the centring again in resizeEvent.
    FraFind = new QGroupBox(QStringLiteral("Enter Entry No For Find "), this);
    FraFind->setObjectName(QStringLiteral("FraFind"));
    FraFind->setAutoFillBackground(true);
    auto* findRow = new QHBoxLayout(FraFind);
    TxtNo = lineBox("TxtNo", FraFind, false);
    limitCharacters(TxtNo, 20);
    findRow->addWidget(TxtNo);
    TxtNo->installEventFilter(this);
    FraFind->hide();

    FraARNo = new QGroupBox(QStringLiteral("Enter A.R. No."), this);
    FraARNo->setObjectName(QStringLiteral("FraARNo"));
    FraARNo->setAutoFillBackground(true);
    auto* arRow = new QHBoxLayout(FraARNo);
    TxtARNo = lineBox("TxtARNo", FraARNo, false);
    limitCharacters(TxtARNo, 20);
    TxtARNo->installEventFilter(this);
    // textEdited comes from typing and not from setText, so the handler does not call itself.
    // setText moves the cursor to the end, so its place is kept: typing b between A and C gives
    // "ABC" with the cursor still after the B.
    connect(TxtARNo, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            const int at = TxtARNo->cursorPosition();
            TxtARNo->setText(t.toUpper());
            TxtARNo->setCursorPosition(at);
        }
    });
    CmdCls = button("CmdCls", QStringLiteral("X"), FraARNo);
    connect(CmdCls, &QPushButton::clicked, this, &TestRequest::closeArBox);
    arRow->addWidget(TxtARNo);
    arRow->addWidget(CmdCls);
    FraARNo->hide();

    FieldKeys* keys = FieldKeys::install(this);
    keys->onEnter(TxtARNo, [this] {
        recordArNumber();
        return false;
    });
    keys->onEnter(TxtNo, [this] {
        find(TxtNo->text());
        return false;
    });
    // A disabled or hidden target cannot take the focus. CmbTestType, for example, is disabled
    // once a sampled request is picked; Enter then makes the ordinary move on from the current
    // box.
    const auto goTo = [](QWidget* from, QWidget* to) {
        if (to->isEnabled() && to->isVisible())
            to->setFocus(Qt::TabFocusReason);
        else
            FieldKeys::moveOn(from);
        return false;
    };
    // The date is checked before the cursor moves. When it is refused, checkSampleDate has already
    // put the focus back on the box, and goTo must not take it away.
    keys->onEnter(DtpSMPDt, [this, goTo] { return checkSampleDate() ? goTo(DtpSMPDt, TxtConvRatio) : false; });
    keys->onEnter(DtpARDt, [this, goTo] { return goTo(DtpARDt, TxtConvRatio); });
    keys->onEnter(TxtConvRatio, [this, goTo] { return goTo(TxtConvRatio, TxtSQty); });
    keys->onEnter(TxtSQty, [this, goTo] { return goTo(TxtSQty, CmbTestType); });
    keys->onEnter(CmbTestType, [this, goTo] { return goTo(CmbTestType, TxtStrToQcQa); });
    keys->onEnter(TxtSendBy, [this, goTo] {
        // With no sample number yet (empty or 0) the request is still to be saved, so Enter ends
        // at Save; with one it leads back to the list.
        const QString s = LblSMPNo->text();
        return goTo(TxtSendBy, s.isEmpty() || s == QLatin1String("0") ? static_cast<QWidget*>(CmdSave) : OGrid);
    });
    keys->onEnter(TxtAssay, [this, goTo] { return goTo(TxtAssay, TxtLodWat); });
    keys->onEnter(TxtLodWat, [this, goTo] { return goTo(TxtLodWat, TxtExtra); });
    keys->onEnter(TxtExtra, [this, goTo] { return goTo(TxtExtra, CmbMatSta); });
    keys->onEnter(CmbMatSta, [this, goTo] { return goTo(CmbMatSta, TxtQcQaToStr); });
    keys->onEnter(TxtTestBy, [this, goTo] {
        // A request that already has an A.R. number has nothing to save here, so Enter returns to
        // the first line of the list.
        if (leadingNumber(LblARNo->text()) != 0) {
            OGrid->setFocus(Qt::TabFocusReason);
            OGrid->selectRow(0);
            return false;
        }
        return goTo(TxtTestBy, CmdSave);
    });
    // Also catches a date left by mouse or Tab, which the Enter handler above does not see. A
    // disabled box shows a stored date that the user cannot correct, so that one is not
    // questioned.
    connect(DtpSMPDt, &QDateEdit::editingFinished, this, [this] {
        if (DtpSMPDt->isEnabled())
            checkSampleDate();
    });
    resize(1180, 760);
}

// A date box cannot stand empty, so a missing date, such as that of a request not sampled yet,
// shows as the server's today.
void TestRequest::setDate(QDateEdit* box, const QDate& date)
{
    box->setDate(date.isValid() ? date : serverDate());
}

// Empties the list as well as arranging it, so rows have to be set after this call. A width of 0
// hides the column; the others are twips at 15 to the pixel, so 1500 becomes 100 pixels.
void TestRequest::layOutList(const StepListPlan& plan)
{
    m_list->clearRows();
    const auto cols = ThreeStepRequestList::columns(plan);
    for (int c = 0; c < cols.size(); ++c) {
        OGrid->setColumnHidden(c, cols[c].widthTwips == 0);
        if (cols[c].widthTwips > 0)
            OGrid->setColumnWidth(c, cols[c].widthTwips / 15);
    }
}

// Takes the form back to an empty entry with the list switch off. The mode and the division stay,
// and the list is left empty until applyStepMode fills it.
void TestRequest::clearForm()
{
    m_switchOn = false;
    CmdList->setText(QStringLiteral("&List On"));
    for (QLineEdit* b : {TxtICode, TxtIName, TxtPCode, TxtName, TxtBatch, TxtPack, TxtStrToQcQa, TxtSendBy,
                         TxtQcQaToStr, TxtTestBy, TxtCPPrnDes})
        b->clear();
    for (QLabel* l : {LblSMPNo, LblARNo, LblSRNNo, LblRefNo, LblMfg, LblExp})
        l->clear();
    // formRecord puts a year that is not empty over the row's own, so one left standing here would
    // go into the next request.
    m_requestYear.clear();
    m_packUnit = 0;
    const QDate today = serverDate();
    for (QDateEdit* d : {DtpSMPDt, DtpARDt, DtpSRNDt, DtpRefDt})
        d->setDate(today);
    TxtQty->setText(QStringLiteral("0.000"));
    TxtSQty->setText(QStringLiteral("0.000"));
    TxtConvRatio->setText(QStringLiteral("1.000"));
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        b->setText(QStringLiteral("0.00"));
    CmbMatSta->setCurrentIndex(CmbMatSta->findText(kUnderTest));
    CmdModify->setEnabled(false);
    CmdSave->setEnabled(true);
    CmdView->setEnabled(false);
    PicHead->setEnabled(true);
    layOutList(stepListPlan(m_mode, false));
    // Built anew, because showComboText may have added the type of an earlier request to the box.
    CmbType->clear();
    CmbType->addItem(QStringLiteral("RM"), 0);
    CmbType->addItem(QStringLiteral("PM"), 1);
    CmbType->setCurrentIndex(0);
    CmbType->setEnabled(false);
    try {
        fillList(CmbMfg, db(), QStringLiteral("mfgnm"), QStringLiteral("mfgcd"), QStringLiteral("mstorgmfg"));
        fillList(CmbParty, db(), QStringLiteral("partynm"), QStringLiteral("partycd"), QStringLiteral("mstthirdparty"));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    FraFind->hide();
    FraARNo->hide();
    // acceptsDivision takes an empty material code in m_shown as a sign that nothing is loaded,
    // and would go on asking about an entry already cleared.
    m_shown = {};
}

// T opens the remark to quality control, the sender and the sampling date; Q opens the A.R. date,
// the results, the remark to the store and the tester; A opens none of these. Each box is set both
// ways, so a change of mode also closes what the earlier mode had opened.
void TestRequest::setEditableByMode()
{
    const bool t = m_mode == QLatin1String("T");
    const bool q = m_mode == QLatin1String("Q");
    const bool any = t || q || m_mode == QLatin1String("A");
    TxtStrToQcQa->setReadOnly(!t);
    TxtSendBy->setReadOnly(!t);
    DtpSMPDt->setEnabled(t);
    DtpARDt->setEnabled(q);
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra, TxtQcQaToStr, TxtTestBy})
        b->setReadOnly(!q);
    // The ratio, the sample quantity and the status are open in every mode; a form without a mode
    // only shows.
    TxtConvRatio->setReadOnly(!any);
    TxtSQty->setReadOnly(!any);
    CmbMatSta->setEnabled(any);
}

void TestRequest::refreshLastNumber()
{
    try {
        // The session's server year is used when it is above 0, otherwise the calendar year of the
        // server date. find chooses its year in the same way, so the last number and the search
        // refer to the same year.
        const int year = session().serverYear > 0 ? session().serverYear : serverDate().year();
        LblLast->setText(QString::number(ThreeStepRequests::lastSampleNumber(db(), CmbType->currentText(), year)));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

// Brings the title, the list and the open boxes in line with m_mode and m_switchOn, so it has to
// run after either of them changes. If the read fails the list stays empty, since layOutList has
// already cleared it.
void TestRequest::applyStepMode()
{
    const StepListPlan plan = stepListPlan(m_mode, m_switchOn);
    layOutList(plan);
    LblDisplay->setText(plan.title);
    if (plan.list != StepList::None) {
        try {
            m_list->setRows(ThreeStepRequests::list(db(), plan.list, CmbDivCD->currentText()));
        } catch (const DbError& e) {
            Msg::error(e.message(), this);
        }
    }
    if (m_mode == QLatin1String("T"))
        refreshLastNumber();
    setEditableByMode();
}

// Agrees at once when the division and mode stay the same or when no request is loaded, and asks
// otherwise. A yes clears the form here, before setDivision is called; a no leaves everything as
// it was.
bool TestRequest::acceptsDivision(const QString& line, const QString& modeLetter)
{
    if ((line.left(2) == CmbDivCD->currentText() && modeLetter == m_mode) || m_shown.materialCode.isEmpty())
        return true;
    if (!Msg::ask(leaveEntryQuestion(line), this))
        return false;
    clearForm();
    return true;
}

// The line starts with a two-character code, followed by one separator and the name: "PH-Tablets"
// gives the code PH and the title part Tablets. With the same division and mode the entry is kept,
// and only the list is read again.
void TestRequest::setDivision(const QString& line, const QString& modeLetter)
{
    if (line.left(2) != CmbDivCD->currentText() || modeLetter != m_mode)
        clearForm();
    LblDivCD->setText(line);
    const QString code = line.left(2);
    int i = CmbDivCD->findText(code);
    // A division the table did not list is added to the box; otherwise index -1 would leave it
    // without a text for the searches and saves that read it.
    if (i < 0) {
        CmbDivCD->addItem(code, CmbDivCD->count());
        i = CmbDivCD->count() - 1;
    }
    CmbDivCD->setCurrentIndex(i);
    setWindowTitle(QStringLiteral("Test Request - ") + line.mid(3));
    // Set before applyStepMode, which reads it. The clearForm above still ran with the old mode,
    // and the column layout it made is replaced now.
    m_mode = modeLetter;
    applyStepMode();
}

void TestRequest::newForm()
{
    clearForm();
    OGrid->setFocus(Qt::OtherFocusReason);
    applyStepMode();
}

// Changes the list and its caption; the request in the boxes stays as it is.
void TestRequest::toggleList()
{
    m_switchOn = !m_switchOn;
    CmdList->setText(m_switchOn ? QStringLiteral("&List Off") : QStringLiteral("&List On"));
    applyStepMode();
}

void TestRequest::showRequest(const ThreeStepRequestRow& r)
{
    // The whole row is kept, not just what the boxes show, because formRecord starts from it and
    // so carries the fields without a box through to the save.
    m_shown = r;
    LblSMPNo->setText(r.sampleNo);
    setDate(DtpSMPDt, r.sampleDate);
    LblARNo->setText(r.arNo);
    setDate(DtpARDt, r.arDate);
    LblSRNNo->setText(r.srnNo);
    setDate(DtpSRNDt, r.srnDate);
    LblRefNo->setText(r.refNo);
    setDate(DtpRefDt, r.refDate);
    TxtPCode->setText(r.supplierCode);
    TxtName->setText(r.supplierName);
    TxtICode->setText(r.materialCode);
    TxtIName->setText(r.materialName);
    TxtPack->setText(r.pack);
    m_packUnit = r.packUnit;
    TxtBatch->setText(r.batch);
    // A code missing from the lists shows no name rather than the previous request's.
    CmbMfg->setCurrentIndex(-1);
    selectByItemData(CmbMfg, r.manufacturerCode);
    CmbParty->setCurrentIndex(-1);
    selectByItemData(CmbParty, r.thirdPartyCode);
    LblMfg->setText(r.mfg);
    LblExp->setText(r.exp);
    TxtQty->setText(quantityText(r.qty));
    TxtConvRatio->setText(quantityText(r.convRatio));
    TxtSQty->setText(quantityText(r.sampleQty));
    TxtGRRate->setText(quantityText(r.grRate));
    TxtRate->setText(quantityText(r.rate));
    TxtAssay->setText(resultText(r.assay));
    TxtLodWat->setText(resultText(r.lodWat));
    TxtExtra->setText(resultText(r.extra));
    TxtStrToQcQa->setText(r.toBeTestedFor);
    TxtSendBy->setText(r.sentBy);
    TxtQcQaToStr->setText(r.qcRemark);
    TxtTestBy->setText(r.testedBy);
    showStatus(CmbMatSta, r.status);
}

// Shows a line of the list and prepares it for the current step. A row number that isDataRow turns
// down loads nothing.
void TestRequest::pickRow(int row)
{
    if (m_list->isDataRow(row)) {
        const ThreeStepRequestRow r = m_list->at(row);
        const QString arNo = r.arNo;
        showRequest(r);
        // A request without a sample is to be sampled now: it gets today's date and its test type
        // may still be chosen. Once it has a sample the type is fixed.
        if (r.sampleNo.isEmpty()) {
            DtpSMPDt->setDate(serverDate());
            CmbTestType->setEnabled(true);
        } else {
            CmbTestType->setEnabled(false);
        }
        // Without an A.R. number the report date starts at today, whatever the row held. With one,
        // the row's year is kept in m_requestYear for formRecord.
        if (arNo.isEmpty())
            DtpARDt->setDate(serverDate());
        else
            m_requestYear = r.requestYear;
        showComboText(CmbType, r.billType);
        m_sourceKind = r.sourceKind();
        TxtOPack->setText(r.outerPack);
        m_outerUnit = r.outerUnit;
        TxtCPPrnDes->setText(r.remark);
        showComboText(CmbTestType, r.testType);
        TxtLblReq->setText(QString::number(r.labelsRequired));
        // The cursor goes to the date box that setEditableByMode opens for the mode. Mode A has no
        // such box, so it goes straight to Save.
        if (m_mode == QLatin1String("T"))
            DtpSMPDt->setFocus(Qt::OtherFocusReason);
        else if (m_mode == QLatin1String("Q"))
            DtpARDt->setFocus(Qt::OtherFocusReason);
        else if (m_mode == QLatin1String("A"))
            CmdSave->setFocus(Qt::OtherFocusReason);
    }
    if (m_switchOn) {
        // What a step has passed on is only shown and printed.
        CmdSave->setEnabled(false);
        CmdModify->setEnabled(false);
        CmdView->setEnabled(true);
    }
}

void TestRequest::showFind() { showFindFrame({FraFind, TxtNo, CmdFind}); }

bool TestRequest::find(const QString& typed)
{
    std::optional<ThreeStepRequestRow> found;
    // runFind may return true only when this has returned true, because found is read afterwards
    // without another test.
    const auto load = [&] {
        const int year = session().serverYear > 0 ? session().serverYear : serverDate().year();
        found = ThreeStepRequests::find(db(), CmbDivCD->currentText(), session().firm.siteCode, year, m_mode, typed);
        return found.has_value();
    };
    if (!runFind({FraFind, TxtNo, CmdFind}, load, this))
        return false;
    showRequest(*found);
    // A request that was searched for can be viewed and printed but not saved; New or picking
    // another division clears the form and enables Save again.
    CmdModify->setEnabled(false);
    CmdSave->setEnabled(false);
    CmdView->setEnabled(true);
    CmdView->setFocus(Qt::OtherFocusReason);
    return true;
}

// Goes through the find box as if the number had been typed, so stepping and typing share one
// search and its messages.
bool TestRequest::findNumber(double number)
{
    showFind();
    TxtNo->setText(typedNumber(number));
    return find(TxtNo->text());
}

bool TestRequest::stepPrevious()
{
    const QString shown = m_mode == QLatin1String("T") ? LblSMPNo->text() : LblARNo->text();
    // With nothing on show it starts at the last number: a last number of 57 finds 57, and showing
    // 57 finds 56.
    return findNumber(shown.isEmpty() ? leadingNumber(LblLast->text()) : leadingNumber(shown) - 1);
}

bool TestRequest::stepNext()
{
    const QString shown = LblSMPNo->text();
    // With no sample number on show the search starts at 1; with 57 it goes on to 58.
    return findNumber(shown.isEmpty() ? 1 : leadingNumber(shown) + 1);
}

bool TestRequest::openRequest(const ThreeStepRequestKey& key)
{
    std::optional<ThreeStepRequestRow> found;
    // The request is loaded before anything on the form is touched, so a failure or a missing
    // record leaves the current entry and division in place.
    try {
        found = ThreeStepRequests::load(db(), key);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    if (!found) {
        Msg::info(QStringLiteral("No Record Exists"), this);
        return false;
    }
    // The division is set before applyStepMode, which reads the list for the division in this box.
    if (CmbDivCD->currentText() != key.division) {
        int i = CmbDivCD->findText(key.division);
        if (i < 0) {
            CmbDivCD->addItem(key.division, CmbDivCD->count());
            i = CmbDivCD->count() - 1;
        }
        CmbDivCD->setCurrentIndex(i);
    }
    // Both run before showRequest and the year below, because clearForm would empty the boxes,
    // m_shown and m_requestYear again.
    clearForm();
    applyStepMode();
    showRequest(*found);
    showComboText(CmbType, key.billType);
    m_requestYear = QString::number(key.year);
    CmdModify->setEnabled(false);
    CmdSave->setEnabled(false);
    CmdView->setEnabled(true);
    CmdView->setFocus(Qt::OtherFocusReason);
    return true;
}

// Both ends of the financial year count as inside. A date outside is reported, put back to the
// earlier one and given the focus; the false tells the Enter handler not to move on.
bool TestRequest::checkSampleDate()
{
    const auto [first, last] = financialYear(session().yearCode.toInt());
    const QDate d = DtpSMPDt->date();
    if (d >= first && d <= last)
        return true;
    Msg::info(outsideYearMessage(first, last), this);
    restoreEarlierDate(DtpSMPDt);
    DtpSMPDt->setFocus(Qt::OtherFocusReason);
    return false;
}

// Taken from the boxes and not from m_shown, so the print shows what is on the screen, including
// changes not saved. Quantities are read back from their texts and have the decimals shown there.
TestRequestPrint TestRequest::printRecord() const
{
    const Session& s = session();
    TestRequestPrint p;
    p.siteCode = s.firm.siteCode;
    p.firmName = s.firm.firmName;
    p.materialName = TxtIName->text();
    p.batch = TxtBatch->text();
    p.sampleNo = LblSMPNo->text();
    p.sampleDate = DtpSMPDt->date();
    p.manufacturerName = CmbMfg->currentText();
    p.mfg = LblMfg->text();
    p.exp = LblExp->text();
    p.supplierName = TxtName->text();
    p.qty = leadingNumber(TxtQty->text());
    p.pack = TxtPack->text();
    p.sampleQty = leadingNumber(TxtSQty->text());
    p.srnNo = LblSRNNo->text();
    p.srnDate = DtpSRNDt->date();
    p.refNo = LblRefNo->text();
    p.refDate = DtpRefDt->date();
    p.toBeTestedFor = TxtStrToQcQa->text();
    p.sentBy = TxtSendBy->text();
    return p;
}

QPrintPreviewDialog* TestRequest::view() { return viewTestRequest(this, printRecord()); }

void TestRequest::closeEvent(QCloseEvent* event)
{
    // Asked at every close, whether or not a request is loaded. Ignoring the event keeps the
    // window open.
    if (Msg::ask(QStringLiteral("Are You Sure, Entry is Loaded..."), this))
        event->accept();
    else
        event->ignore();
}

void TestRequest::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (FraFind->isVisible())
        placeCentred(FraFind);
    if (FraARNo->isVisible())
        placeCentred(FraARNo);
}

// Watches the list and the two number boxes. Returning true ends the key there, so the table view
// does not act on Enter as well. Enter in the number boxes is handled by FieldKeys and not here.
bool TestRequest::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == TxtNo && key == Qt::Key_Escape) {
            TxtNo->clear();
            FraFind->hide();
            CmdFind->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (watched == TxtARNo && key == Qt::Key_Escape) {
            closeArBox();
            return true;
        }
        if (watched == OGrid && enter) {
            // Without a current line row() is -1, which is why pickRow tests the row before it
            // reads it.
            pickRow(OGrid->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

ThreeStepRequestRow TestRequest::formRecord() const
{
    // The picked record's quantity and rates stand: their boxes only show them.
    ThreeStepRequestRow r = m_shown;
    r.sampleNo = LblSMPNo->text().trimmed();
    r.arNo = LblARNo->text().trimmed();
    r.sampleDate = DtpSMPDt->date();
    r.arDate = DtpARDt->date();
    r.supplierCode = TxtPCode->text().trimmed();
    r.materialCode = TxtICode->text().trimmed();
    r.batch = TxtBatch->text();
    r.billType = CmbType->currentText();
    // No selection means that the stored code is missing from the list. The code copied from
    // m_shown then stands, instead of being replaced by an empty value.
    if (CmbMfg->currentIndex() >= 0)
        r.manufacturerCode = CmbMfg->currentData();
    if (CmbParty->currentIndex() >= 0)
        r.thirdPartyCode = CmbParty->currentData();
    r.convRatio = leadingNumber(TxtConvRatio->text());
    r.sampleQty = leadingNumber(TxtSQty->text());
    r.assay = leadingNumber(TxtAssay->text());
    r.lodWat = leadingNumber(TxtLodWat->text());
    r.extra = leadingNumber(TxtExtra->text());
    r.remark = TxtCPPrnDes->text();
    r.status = CmbMatSta->currentText();
    r.toBeTestedFor = TxtStrToQcQa->text();
    r.sentBy = TxtSendBy->text();
    r.qcRemark = TxtQcQaToStr->text();
    r.testedBy = TxtTestBy->text();
    r.testType = CmbTestType->currentText();
    r.labelsRequired = int(leadingNumber(TxtLblReq->text()));
    // Filled when a row with an A.R. number was picked or when openRequest was given a year;
    // otherwise the row's own year stands.
    if (!m_requestYear.isEmpty())
        r.requestYear = m_requestYear;
    return r;
}

// The list is read again from the database, so it reflects the step just saved.
void TestRequest::afterStep()
{
    clearForm();
    applyStepMode();
}

void TestRequest::setViewOnly(bool on)
{
    // View and Close are missing from the list below, so the request can still be previewed and
    // the form closed. Passing false does not enable the widgets again here.
    ViewOnlyScreen::setViewOnly(on);
    if (on)
        for (QWidget* w : std::initializer_list<QWidget*>{PicHead, OGrid, CmdNew, CmdModify, CmdSave, CmdPre, CmdNext,
                                                          CmdFind, CmdList})
            w->setEnabled(false);
}

// Runs the step that belongs to the mode; a form without one of the three modes writes nothing.
// After success the form is cleared, and after an error the entry stays for another try.
void TestRequest::save()
{
    if (!mayWrite())
        return;
    const QString division = CmbDivCD->currentText();
    ThreeStepSave steps = ThreeStepSave::forSession();
    try {
        if (m_mode == QLatin1String("T")) {
            const int sample = steps.saveRequest(division, formRecord());
            afterStep();
            // Written after afterStep, which empties this label, so the new sample number stays on
            // view on the cleared form.
            LblSMPNo->setText(QString::number(sample));
        } else if (m_mode == QLatin1String("Q")) {
            // The pass is finished in two parts when an A.R. number is needed. The form is not
            // cleared before the return, because recordArNumber builds the record from the same
            // boxes again once the number is typed.
            if (steps.saveQcPass(division, formRecord()) == ThreeStepSave::QcPass::NeedsArNumber) {
                TxtARNo->clear();
                placeCentred(FraARNo);
                FraARNo->show();
                FraARNo->raise();
                TxtARNo->setFocus(Qt::OtherFocusReason);
                return;
            }
            afterStep();
        } else if (m_mode == QLatin1String("A")) {
            steps.transfer(division, formRecord());
            afterStep();
        }
    } catch (const ThreeStepRefused& e) {
        Msg::info(e.message(), this);
        // The message text decides which box gets the focus. In mode A a refusal without a box of
        // its own clears the form and reads the list again, while T and Q keep the entry.
        if (e.message() == kNoSupplierMessage)
            TxtPCode->setFocus(Qt::OtherFocusReason);
        else if (e.message() == kSelectStatusMessage)
            CmbMatSta->setFocus(Qt::OtherFocusReason);
        else if (e.message() == kDateOutsideYearMessage)
            DtpARDt->setFocus(Qt::OtherFocusReason);
        else if (m_mode == QLatin1String("A"))
            afterStep();
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

// Second part of the Q step, run by Enter in the number box. A blank number does nothing and
// leaves the box open. On success afterStep also hides the box, through clearForm.
void TestRequest::recordArNumber()
{
    if (!mayWrite() || TxtARNo->text().trimmed().isEmpty())
        return;
    try {
        const QString arNo =
            ThreeStepSave::forSession().recordArNumber(CmbDivCD->currentText(), formRecord(), TxtARNo->text());
        afterStep();
        // As with the sample number in save, the label is set after the clearing so that the
        // number given stays on view.
        LblARNo->setText(arNo);
    } catch (const ThreeStepRefused& e) {
        // A refused number closes the box but keeps the entry, so Save can be pressed again. A
        // DbError leaves the box open with the number still in it.
        Msg::show(e.message(), e.message() == kArNoExistsMessage ? Msg::Icon::None : Msg::Icon::Information, this);
        closeArBox();
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

// Closes the box for its X button, Escape and a refused number alike. The entry is not touched,
// and the cursor returns to the material status.
void TestRequest::closeArBox()
{
    FraARNo->hide();
    CmbMatSta->setFocus(Qt::OtherFocusReason);
}

TestRequest* showThreeStepRequest(const ThreeStepRequestKey& key, QWidget* parent, bool viewOnly)
{
    // An open form answers in its own mode and division: the request opens beside it. A view-only
    // request has a form of its own too, gone when it closes.
    const bool own = viewOnly || Screens::isOpen(QStringLiteral("TestRequest"));
    // Screens::instance gives the shared form. If it gives none, or one of another type, the cast
    // yields null and the caller gets nullptr.
    auto* form = own ? new TestRequest : qobject_cast<TestRequest*>(Screens::instance(QStringLiteral("TestRequest")));
    if (!form)
        return nullptr;
    if (own) {
        // Set only on a form made here, which then deletes itself on closing; the shared form does
        // not get the attribute.
        form->setAttribute(Qt::WA_DeleteOnClose);
        setOpenedAs(form, firstItemOpening(QStringLiteral("TestRequest")));
    }
    // Qt::Window keeps the form a window of its own although it now has a parent. Without the flag
    // it would become a widget inside the parent's window.
    if (!form->parentWidget() && parent)
        form->setParent(parent->window(), Qt::Window);
    // openRequest has already told the user what went wrong. A form that is not visible will not
    // be closed by anyone, so it is deleted here; a visible one stays open.
    if (!form->openRequest(key)) {
        if (!form->isVisible())
            delete form;
        return nullptr;
    }
    // Comes after openRequest, whose clearForm enables PicHead and whose last lines enable View;
    // set earlier, the closed boxes would be opened again.
    if (viewOnly)
        form->setViewOnly(true);
    bringToFront(form);
    return form;
}

} // namespace tarex
