/*
 * Builds the screen on which a sample's analytical test report is entered, reviewed, approved,
 * found again and printed. The user's role decides which work lists are filled: a row of the
 * pending list starts a report through pickSample, and a row of a stage list or of the completed
 * list opens a stored one through openReport. Both fill the widgets and keep their source row in
 * m_picked or m_opened, and saveReport later joins the two sources into one ArSave for ArStore.
 * clearReport is the common starting state, which also reads the role again and refills the lists.
 * Printing reads the widgets rather than the database, so a saved report must be printed before
 * the screen is cleared.
 */
#include "qc_analysis/AnalyticalTestReport.h"
#include "frame/FrozenColumns.h"
#include "frame/Keyboard.h"
#include "frame/ListHelpers.h"
#include "frame/Messages.h"
#include "frame/Screens.h"
#include "catalog/Session.h"
#include "catalog/Users.h"
#include "platform/Columns.h"
#include "platform/Numbers.h"
#include "qc_analysis/AnalyticalReport.h"
#include "qc_analysis/QcForms.h"
#include "qc_analysis/TestLibrary.h"
#include "qc_requests/TestRequestStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace tarex {

namespace {
// Offered by fillCombos and selected by clearReport. One constant serves both because
// setCurrentText on a list that cannot be typed in does nothing unless the text matches an entry
// exactly.
const QString kUnderTest = QStringLiteral("U-Material Undertest");

QString text(const QVariantMap& r, const char* field) { return RowReader(r).text(field); }
double number(const QVariantMap& r, const char* field) { return RowReader(r).number(field); }
QDate date(const QVariantMap& r, const char* field) { return RowReader(r).date(field); }
// Quantities, rates and the conversion ratio are shown to three decimals; the assay, LOD/water and
// extra figures go through assay() to two.
QString qty(double v) { return fixed(v, 3); }
QString assay(double v) { return fixed(v, 2); }
// An invalid date gives an empty text, so a missing date shows as a blank cell.
QString shownDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// Read-only unless told otherwise, because the header mostly shows values copied from a row. Boxes
// meant for typing pass false.
QLineEdit* box(const char* name, QWidget* parent, bool readOnly = true)
{
    auto* b = named(new QLineEdit(parent), name);
    b->setReadOnly(readOnly);
    return b;
}
// A shown value: at least 70 pixels wide, and never narrower than its text ("1 16/12/2026", a stage's
// "REVIEWER 16/12/2026"), which a layout short of room would otherwise cut.
class ValueLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Layouts take this as the floor for the label's width: a text 40 pixels wide still gets 70,
    // and one of 130 gets 130. The height stays as QLabel works it out.
    QSize minimumSizeHint() const override
    {
        const QSize text = QLabel::minimumSizeHint();
        return {qMax(70, text.width()), text.height()};
    }
};

QLabel* value(const char* name, QWidget* parent)
{
    auto* l = named(new ValueLabel(parent), name);
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}
QDateEdit* dateBox(const char* name, QWidget* parent)
{
    auto* d = named(new QDateEdit(parent), name);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    return d;
}
QTableWidget* listGrid(const char* name, QWidget* parent)
{
    auto* g = new QTableWidget(parent);
    setupRowGrid(g, QLatin1String(name));
    // The row header is not needed, because the lists carry their own serial number in column 0.
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}
} // namespace

// A null db is allowed: db() then uses the session's catalog connection. The widgets are built
// first, the keys and signals are wired next, and the combos and the empty report come last
// because they touch widgets from every part of the screen.
AnalyticalTestReport::AnalyticalTestReport(Db* db, QWidget* parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("AnalyticalTestReport"));
    setWindowTitle(QStringLiteral("Analytical Test Report"));
    auto* outer = new QHBoxLayout(this);

    // The work lists, one in front at a time.
    auto* left = new QVBoxLayout;
    CmdSampleList = named(new QPushButton(QStringLiteral("List for test entry"), this), "CmdSampleList");
    CmdPendSendReview = named(new QPushButton(QStringLiteral("Send for review"), this), "CmdPendSendReview");
    CmdReviewList = named(new QPushButton(QStringLiteral("List for review"), this), "CmdReviewList");
    CmdApprovalList = named(new QPushButton(QStringLiteral("List for approval"), this), "CmdApprovalList");
    auto* listButtons = new QGridLayout;
    listButtons->addWidget(CmdSampleList, 0, 0);
    listButtons->addWidget(CmdPendSendReview, 0, 1);
    listButtons->addWidget(CmdReviewList, 1, 0);
    listButtons->addWidget(CmdApprovalList, 1, 1);
    left->addLayout(listButtons);
    Lists = named(new QStackedWidget(this), "Lists");
    OGrid = listGrid("OGrid", Lists);
    SGrid = listGrid("SGrid", Lists);
    RGrid = listGrid("RGrid", Lists);
    AGrid = listGrid("AGrid", Lists);
    for (QTableWidget* g : {OGrid, SGrid, RGrid, AGrid})
        Lists->addWidget(g);
    // A row's serial number, material and batch (in the stage lists its A.R. number and material)
    // stay in view when a list is scrolled sideways.
    FrozenColumns::keep(OGrid, 3);
    // The stage lists run Sr., AR.No., AR.Dt., Name of Material, so the first two columns and
    // column 3 are kept and the date may scroll away. These numbers follow the column order set in
    // fillWorkLists and must change along with it.
    for (QTableWidget* g : {SGrid, RGrid, AGrid})
        FrozenColumns::keep(g, 2, {3});
    // Wide enough at 1280x800 for a list's keys kept in view with room for the rest beside them.
    Lists->setMinimumWidth(360);
    left->addWidget(Lists, 1);
    outer->addLayout(left, 2);

    auto* right = new QVBoxLayout;
    outer->addLayout(right, 5);

    // Header.
    PicHead = named(new QWidget(this), "PicHead");
    auto* h = new QGridLayout(PicHead);
    h->setContentsMargins(0, 0, 0, 0);
    h->setVerticalSpacing(2);
    LblDivCD = value("LblDivCD", PicHead);
    // Out of sight: it holds the whole division line given to setDivision, while the combo beside
    // it shows the short code.
    LblDivCD->hide();
    CmbDivCD = named(new QComboBox(PicHead), "CmbDivCD");
    CmbDivCD->setEnabled(false);
    CmbType = named(new QComboBox(PicHead), "CmbType");
    CmbType->setEnabled(false);
    LblARMstNo = value("LblARMstNo", PicHead);
    LblSrNo = value("LblSrNo", PicHead);
    Lblsr = value("Lblsr", PicHead);
    Lblsr->hide();
    DtpARTestDt = dateBox("DtpARTestDt", PicHead);
    DtpARDt = dateBox("DtpARDt", PicHead);
    TxtICode = box("TxtICode", PicHead);
    TxtIName = box("TxtIName", PicHead);
    TxtBatch = box("TxtBatch", PicHead);
    TxtQty = box("TxtQty", PicHead);
    TxtPack = box("TxtPack", PicHead);
    TxtCPPrnDes = box("TxtCPPrnDes", PicHead);
    LblMfg = value("LblMfg", PicHead);
    LblExp = value("LblExp", PicHead);
    CmbTestType = named(new QComboBox(PicHead), "CmbTestType");
    CmbTestType->setEnabled(false);
    // The object names of this box and the next, CmbMfg and CmbParty, differ from their member
    // names. A lookup by object name has to use the Cmb form.
    TxtMfgName = box("CmbMfg", PicHead);
    TxtPartyName = box("CmbParty", PicHead);
    DtpSMPDt = dateBox("DtpSMPDt", PicHead);
    DtpSMPDt->setEnabled(false);
    TxtPCode = box("TxtPCode", PicHead);
    TxtName = box("TxtName", PicHead);
    TxtSmpBy = box("TxtSmpBy", PicHead);
    TxtSQty = box("TxtSQty", PicHead);
    TxtOPack = box("TxtOPack", PicHead);
    TxtAnalysedBy = box("TxtAnalysedBy", PicHead);
    LblSMPNo = value("LblSMPNo", PicHead);
    LblSRNNo = value("LblSRNNo", PicHead);
    LblRefNo = value("LblRefNo", PicHead);
    LblReqNo = value("LblReqNo", PicHead);
    LblReArNo = value("LblReArNo", PicHead);
    TxtGRRate = box("TxtGRRate", PicHead);
    TxtRate = box("TxtRate", PicHead);
    // Hidden but in use: pickSample writes the sample's two rates into these boxes and saveReport
    // reads them back from here.
    TxtGRRate->hide();
    TxtRate->hide();
    // The analyst's, reviewer's and approver's stamps, each as a name, a blank and a date.
    // printValues takes these texts apart again through stageStamp, so their form matters beyond
    // display.
    LblAdd_By = value("LblAdd_By", PicHead);
    LblRAdd_By = value("LblRAdd_By", PicHead);
    LblAAdd_By = value("LblAAdd_By", PicHead);
    int row = 0;
    // Puts a caption in column col and its widget in the column after it. The row is captured by
    // reference, so each ++row below moves the following calls down. With col 0 and span 3 the
    // product name fills columns 1 to 3, which leaves 4 for the item code and 5 for the test type.
    auto pair = [&](int col, const QString& caption, QWidget* w, int span = 1) {
        h->addWidget(new QLabel(caption, PicHead), row, col);
        h->addWidget(w, row, col + 1, 1, span);
    };
    pair(0, QStringLiteral("Mst_No :"), LblARMstNo);
    pair(2, QStringLiteral("Analytical Report No. :"), LblSrNo);
    h->addWidget(CmbDivCD, row, 4);
    h->addWidget(CmbType, row, 5);
    ++row;
    pair(0, QStringLiteral("Name of Product :"), TxtIName, 3);
    h->addWidget(TxtICode, row, 4);
    h->addWidget(CmbTestType, row, 5);
    ++row;
    pair(0, QStringLiteral("Batch No./Lot No. :"), TxtBatch);
    pair(2, QStringLiteral("Batch Size :"), TxtQty);
    h->addWidget(TxtPack, row, 4);
    h->addWidget(TxtCPPrnDes, row, 5);
    ++row;
    pair(0, QStringLiteral("Mfg. Date :"), LblMfg);
    pair(2, QStringLiteral("Exp. Date :"), LblExp);
    pair(4, QStringLiteral("Sample No. :"), LblSMPNo);
    ++row;
    pair(0, QStringLiteral("Name of Manufacturers :"), TxtMfgName, 3);
    pair(4, QStringLiteral("Dt. of Sampling :"), DtpSMPDt);
    ++row;
    pair(0, QStringLiteral("Third Party Name :"), TxtPartyName, 3);
    pair(4, QStringLiteral("Dt. of Testing :"), DtpARTestDt);
    ++row;
    pair(0, QStringLiteral("Name of Supplier :"), TxtName, 3);
    h->addWidget(TxtPCode, row, 4);
    ++row;
    pair(0, QStringLiteral("Invoice No. :"), LblSRNNo);
    pair(2, QStringLiteral("Reference Bill No. :"), LblRefNo);
    pair(4, QStringLiteral("T.R. No. :"), LblReqNo);
    ++row;
    pair(0, QStringLiteral("Sampled by :"), TxtSmpBy);
    pair(2, QStringLiteral("Qty of Sample :"), TxtSQty);
    h->addWidget(TxtOPack, row, 4);
    h->addWidget(LblReArNo, row, 5);
    ++row;
    pair(0, QStringLiteral("Analysed by :"), TxtAnalysedBy);
    pair(2, QStringLiteral("Dt. of Completion (A.R. Date) :"), DtpARDt);
    ++row;
    h->addWidget(LblAdd_By, row, 1);
    h->addWidget(LblRAdd_By, row, 3);
    h->addWidget(LblAAdd_By, row, 5);
    right->addWidget(PicHead);

    // Results and decision.
    PicDet = named(new QWidget(this), "PicDet");
    auto* d = new QVBoxLayout(PicDet);
    d->setContentsMargins(0, 0, 0, 0);
    DTAGrid = new ResultsGrid(PicDet);
    d->addWidget(DTAGrid, 1);
    auto* dec = new QGridLayout;
    Cmbtestapproval = named(new QComboBox(PicDet), "Cmbtestapproval");
    TxtMstRefno = box("TxtMstRefno", PicDet, false);
    CmbSendToReview = named(new QComboBox(PicDet), "CmbSendToReview");
    TxtConvRatio = box("TxtConvRatio", PicDet, false);
    TxtAssay = box("TxtAssay", PicDet, false);
    TxtLodWat = box("TxtLodWat", PicDet, false);
    TxtExtra = box("TxtExtra", PicDet, false);
    for (QLineEdit* b : {TxtConvRatio, TxtAssay, TxtLodWat, TxtExtra})
        decimalKeysOnly(b);
    ChkReTest = named(new QCheckBox(QStringLiteral("RE-Test Dt. :"), PicDet), "ChkReTest");
    DtpReTestDt = dateBox("DtpReTestDt", PicDet);
    CmbMatSta = named(new QComboBox(PicDet), "CmbMatSta");
    TxtRem = box("TxtRem", PicDet, false);
    dec->addWidget(new QLabel(QStringLiteral("Material :"), PicDet), 0, 0);
    dec->addWidget(Cmbtestapproval, 0, 1);
    dec->addWidget(new QLabel(QStringLiteral("as per specification :"), PicDet), 0, 2);
    dec->addWidget(TxtMstRefno, 0, 3);
    dec->addWidget(new QLabel(QStringLiteral("Send for review :"), PicDet), 0, 4);
    dec->addWidget(CmbSendToReview, 0, 5);
    dec->addWidget(new QLabel(QStringLiteral("Conversion Ratio :"), PicDet), 1, 0);
    dec->addWidget(TxtConvRatio, 1, 1);
    dec->addWidget(new QLabel(QStringLiteral("Assay Value :"), PicDet), 1, 2);
    dec->addWidget(TxtAssay, 1, 3);
    dec->addWidget(new QLabel(QStringLiteral("LOD/Water :"), PicDet), 1, 4);
    dec->addWidget(TxtLodWat, 1, 5);
    dec->addWidget(new QLabel(QStringLiteral("Extra :"), PicDet), 2, 0);
    dec->addWidget(TxtExtra, 2, 1);
    dec->addWidget(ChkReTest, 2, 2);
    dec->addWidget(DtpReTestDt, 2, 3);
    dec->addWidget(CmbMatSta, 2, 4, 1, 2);
    dec->addWidget(new QLabel(QStringLiteral("Remark :"), PicDet), 3, 0);
    dec->addWidget(TxtRem, 3, 1, 1, 5);
    d->addLayout(dec);
    right->addWidget(PicDet, 1);

    // Buttons and the find box.
    PicFunc = named(new QWidget(this), "PicFunc");
    auto* f = new QHBoxLayout(PicFunc);
    f->setContentsMargins(0, 0, 0, 0);
    CmdNew = named(new QPushButton(QStringLiteral("&New"), PicFunc), "CmdNew");
    CmdModify = named(new QPushButton(QStringLiteral("&Modify"), PicFunc), "CmdModify");
    CmdFind = named(new QPushButton(QStringLiteral("&Find"), PicFunc), "CmdFind");
    CmdClose = named(new QPushButton(QStringLiteral("&Close"), PicFunc), "CmdClose");
    FraFind = named(new QGroupBox(QStringLiteral("Enter Entry No For Find "), PicFunc), "FraFind");
    auto* ff = new QHBoxLayout(FraFind);
    TxtNo = box("TxtNo", FraFind, false);
    upperCaseKeys(TxtNo);
    ff->addWidget(TxtNo);
    CmdSave = named(new QPushButton(QStringLiteral("&Save"), PicFunc), "CmdSave");
    CmdList = named(new QPushButton(QStringLiteral("&List"), PicFunc), "CmdList");
    CmdView = named(new QPushButton(QStringLiteral("&View"), PicFunc), "CmdView");
    for (QPushButton* b : {CmdNew, CmdModify, CmdSave, CmdView, CmdFind, CmdList, CmdClose})
        f->addWidget(b);
    f->addWidget(FraFind, 1);
    right->addWidget(PicFunc);

    // The completed reports list, over the screen while it is open.
    FraLList = named(new QGroupBox(QStringLiteral("Completed Analytical Test Reports"), this), "FraLList");
    // Without a filled background the widgets underneath would show through the frame.
    FraLList->setAutoFillBackground(true);
    auto* ll = new QGridLayout(FraLList);
    dtpLFrom = dateBox("dtpLFrom", FraLList);
    dtpLTo = dateBox("dtpLTo", FraLList);
    CmbRType = named(new QComboBox(FraLList), "CmbRType");
    CmbRType->addItems({QStringLiteral("FG"), QStringLiteral("RM"), QStringLiteral("PM")});
    CmbRType->setCurrentText(QStringLiteral("RM"));
    CmdReport = named(new QPushButton(QStringLiteral("Show"), FraLList), "CmdReport");
    CmdDLCancel = named(new QPushButton(QStringLiteral("Close"), FraLList), "CmdDLCancel");
    TxtSeLRegNo = box("TxtSeLRegNo", FraLList, false);
    upperCaseKeys(TxtSeLRegNo);
    TxtSeaName = box("TxtSeaName", FraLList, false);
    LGrid = listGrid("LGrid", FraLList);
    ll->addWidget(new QLabel(QStringLiteral("From :"), FraLList), 0, 0);
    ll->addWidget(dtpLFrom, 0, 1);
    ll->addWidget(new QLabel(QStringLiteral("To :"), FraLList), 0, 2);
    ll->addWidget(dtpLTo, 0, 3);
    ll->addWidget(CmbRType, 0, 4);
    ll->addWidget(CmdReport, 0, 5);
    ll->addWidget(CmdDLCancel, 0, 6);
    ll->addWidget(new QLabel(QStringLiteral("Search by A.R.No. :"), FraLList), 1, 0);
    ll->addWidget(TxtSeLRegNo, 1, 1, 1, 2);
    ll->addWidget(new QLabel(QStringLiteral("Search by name :"), FraLList), 1, 3);
    ll->addWidget(TxtSeaName, 1, 4, 1, 3);
    ll->addWidget(LGrid, 2, 0, 1, 7);
    FraLList->hide();

    FieldKeys* keys = FieldKeys::install(this);
    // The results grid's editors keep their own keys (Enter stores the observation and moves on).
    keys->detach(DTAGrid->TxtValue);
    keys->detach(DTAGrid->CmbValue);
    keys->onEnter(TxtNo, [this] {
        openReport(TxtNo->text());
        return false;
    });
    // With tests loaded, Enter on the completion date goes straight into entering the results.
    // With none there is nothing to enter, so the handler returns true and leaves the grid alone.
    keys->onEnter(DtpARDt, [this] {
        if (DTAGrid->rows().isEmpty())
            return true;
        DTAGrid->startEntry();
        return false;
    });
    keys->onEnter(TxtSeLRegNo, [this] {
        searchCompletedNumber(TxtSeLRegNo->text());
        return false;
    });
    keys->onEnter(TxtSeaName, [this] {
        searchCompletedName(TxtSeaName->text());
        return false;
    });
    // The decision area in its own order: the review flag is passed over, the re-test date only
    // while it applies, and a box locked for the user's role (the status for an analyst) as well.
    auto jump = [keys](QWidget* from, std::function<QWidget*()> to) {
        // The target is asked for when Enter is pressed, not when the key is wired, so a choice
        // such as the re-test one follows the state of the screen at that moment.
        keys->onEnter(from, [to] {
            FieldKeys::enterInto(to());
            return false;
        });
    };
    jump(TxtMstRefno, [this] { return TxtConvRatio; });
    // An unticked box leaves the re-test date disabled, so the cursor goes past it to the status.
    jump(ChkReTest, [this]() -> QWidget* { return ChkReTest->isChecked() ? static_cast<QWidget*>(DtpReTestDt) : CmbMatSta; });
    jump(DtpReTestDt, [this] { return CmbMatSta; });
    jump(CmbMatSta, [this] { return TxtRem; });
    // The answers of these two checks are dropped here: leaving the field with a wrong date warns
    // and brings the cursor back. saveReport runs both checks again and there a failure stops the
    // save.
    keys->onLeave(DtpARDt, [this](QWidget*) { checkArDate(); });
    keys->onLeave(DtpReTestDt, [this](QWidget*) { checkRetestDate(); });
    // The conversion ratio is not among these boxes: it has three decimals rather than two, and
    // saveReport deals with a zero in it.
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        keys->onLeave(b, [this, b](QWidget*) { formatFigure(b); });
    connect(CmdSave, &QPushButton::clicked, this, &AnalyticalTestReport::saveReport);
    connect(CmdView, &QPushButton::clicked, this, &AnalyticalTestReport::printReport);
    connect(CmdList, &QPushButton::clicked, this, &AnalyticalTestReport::openCompletedList);
    connect(CmdReport, &QPushButton::clicked, this, &AnalyticalTestReport::showCompleted);
    connect(CmdDLCancel, &QPushButton::clicked, this, [this] {
        FraLList->hide();
        CmdList->setFocus();
    });
    // Double click and Enter both end in openCompleted. The click comes through this signal and
    // the key through eventFilter.
    connect(LGrid, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { openCompleted(r); });
    LGrid->installEventFilter(this);
    TxtSeLRegNo->installEventFilter(this);
    // After the last observation the cursor goes on to the decision on the material.
    connect(DTAGrid, &ResultsGrid::entryFinished, this, [this] { Cmbtestapproval->setFocus(); });
    connect(CmdNew, &QPushButton::clicked, this, [this] {
        clearReport();
        Lists->currentWidget()->setFocus();
    });
    connect(CmdModify, &QPushButton::clicked, this, &AnalyticalTestReport::modify);
    connect(CmdFind, &QPushButton::clicked, this, [this] {
        FraFind->show();
        TxtNo->setFocus();
    });
    connect(CmdClose, &QPushButton::clicked, this, [this] { closeScreen(this); });
    // A list button brings its list to the front with the cursor in it, so Enter takes a row.
    const auto listButton = [this](QPushButton* button, ArAction list) {
        // showList answers false when the role may not see the list, and the cursor then stays
        // where it is.
        connect(button, &QPushButton::clicked, this, [this, list] {
            if (showList(list))
                Lists->currentWidget()->setFocus();
        });
    };
    listButton(CmdSampleList, ArAction::PendingList);
    listButton(CmdPendSendReview, ArAction::SendForReviewList);
    listButton(CmdReviewList, ArAction::ReviewList);
    listButton(CmdApprovalList, ArAction::ApprovalList);
    // toggled is sent when the tick changes, not when it is set to the state it already has. Code
    // that needs the date box in a known state therefore sets it directly, as clearReport does.
    connect(ChkReTest, &QCheckBox::toggled, DtpReTestDt, &QWidget::setEnabled);
    for (QTableWidget* g : {OGrid, RGrid, AGrid}) {
        connect(g, &QTableWidget::cellDoubleClicked, this, [this, g](int r, int) { listActivated(g, r); });
        g->installEventFilter(this);
    }
    // Runs at once inside setCurrentText, so the wording of the approval combo is already replaced
    // when the next line of pickSample or openReport runs.
    connect(CmbType, &QComboBox::currentTextChanged, this, &AnalyticalTestReport::applyBillType);

    // The combos have to be filled before clearReport, which selects entries by their text. The
    // division is still empty at this point; setDivision clears the screen again once it is known.
    fillCombos();
    clearReport();
}

// The connection given to the constructor wins; without one the session's catalog connection is
// used.
Db& AnalyticalTestReport::db() { return m_db ? *m_db : session().catalogConn(); }

// Falls back to this workstation's date when the server cannot be read. That is enough for default
// dates and the expiry check on picking, but not for stamps: saveReport reads the server's clock
// itself and gives up if it cannot.
QDate AnalyticalTestReport::serverDate()
{
    try {
        return db().serverNow().date();
    } catch (const DbError&) {
        return QDate::currentDate();
    }
}

QString AnalyticalTestReport::division() const { return m_division; }

// Answers whether the screen may move to the division in line, whose code is its first two
// characters. With "AB Tablets" the code is "AB". The same division, or a screen with no entry in
// progress, is accepted without a question; a No keeps the entry as it is.
bool AnalyticalTestReport::acceptsDivision(const QString& line, const QString&)
{
    // A picked sample counts as an entry in progress. An opened report counts once it is being
    // modified, which shows in the save button being enabled.
    const bool entering = m_picked || (m_opened && CmdSave->isEnabled());
    if (line.left(2).trimmed().toUpper() == m_division || !entering)
        return true;
    if (!Msg::ask(leaveEntryQuestion(line), this))
        return false;
    // With both source rows gone, a further call accepts without asking the question again.
    clearReport();
    return true;
}

// Expects a code of up to two characters, a separator and the name: "AB Tablets" gives the
// division "AB" and a title ending in "Tablets". The division is stored before clearReport because
// the work lists refilled there are selected by it.
void AnalyticalTestReport::setDivision(const QString& line, const QString& /*modeLetter*/)
{
    m_division = line.left(2).trimmed().toUpper();
    LblDivCD->setText(line);
    CmbDivCD->clear();
    CmbDivCD->addItem(m_division);
    setWindowTitle(QStringLiteral("Analytical Test Report - ") + line.mid(3));
    clearReport();
}

// Fills the choices that stay the same from report to report. If the test types cannot be read,
// the message is shown and the screen still opens, which is why clearReport checks that the combo
// has entries.
void AnalyticalTestReport::fillCombos()
{
    CmbType->clear();
    CmbType->addItems({QStringLiteral("FG"), QStringLiteral("RM"), QStringLiteral("PM")});
    CmbMatSta->clear();
    CmbMatSta->addItems({QStringLiteral("A-Material Approved"), QStringLiteral("R-Material Rejected"), kUnderTest});
    CmbSendToReview->clear();
    CmbSendToReview->addItems({QStringLiteral("NO"), QStringLiteral("YES")});
    try {
        fillCompDataList(CmbTestType, db(), TestLibrary::kTestTypeList);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

// RM and PM each replace the approval wording, and the choice made before is lost, so the caller
// has to select an approval after setting the type. FG leaves the entries in place, which straight
// after clearReport are the RM ones.
void AnalyticalTestReport::applyBillType(const QString& billType)
{
    if (billType == QStringLiteral("RM")) {
        Cmbtestapproval->clear();
        Cmbtestapproval->addItems({QStringLiteral("complies"), QStringLiteral("does not comply")});
    } else if (billType == QStringLiteral("PM")) {
        Cmbtestapproval->clear();
        Cmbtestapproval->addItems({QStringLiteral("of Standard Quality"), QStringLiteral("not Standard Quality")});
    }
}

// Locks or frees the header and the results with the decision area. The work lists and the buttons
// lie outside both panels, so they keep working while a report is shown read-only.
void AnalyticalTestReport::setEditable(bool on)
{
    PicHead->setEnabled(on);
    PicDet->setEnabled(on);
}

// Returns the screen to an empty new entry. It also asks for the user's level again and reads the
// work lists from the database again, so every call shows current rows and current rights.
void AnalyticalTestReport::clearReport()
{
    m_picked.reset();
    m_opened.reset();
    m_retestMonths = 0;
    m_earlierRevision = 0;
    for (QLabel* l : {LblARMstNo, LblSrNo, Lblsr, LblMfg, LblExp, LblSMPNo, LblSRNNo, LblRefNo, LblReqNo, LblReArNo,
                      LblAdd_By, LblRAdd_By, LblAAdd_By})
        l->clear();
    for (QLineEdit* b : {TxtICode, TxtIName, TxtBatch, TxtPack, TxtCPPrnDes, TxtMfgName, TxtPartyName, TxtPCode, TxtName,
                         TxtSmpBy, TxtOPack, TxtAnalysedBy, TxtMstRefno, TxtRem, TxtGRRate, TxtRate, TxtNo})
        b->clear();
    TxtQty->setText(qty(0));
    TxtSQty->setText(qty(0));
    // A ratio of 1 is the neutral start; saveReport puts the same value in place of a zero.
    TxtConvRatio->setText(qty(1));
    // Every value of the previous report goes: the results too.
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        b->setText(assay(0));
    // Read once and used for the four dates, so they agree even if the day changes in between.
    const QDate today = serverDate();
    for (QDateEdit* d : {DtpARTestDt, DtpARDt, DtpSMPDt, DtpReTestDt})
        d->setDate(today);
    ChkReTest->setChecked(true);
    // Set directly because ticking a box that is already ticked sends no signal, and the date
    // could otherwise stay disabled.
    DtpReTestDt->setEnabled(true);
    CmbType->setCurrentText(QStringLiteral("RM"));
    // Called directly as well, because the combo sends no change when it already stands on RM.
    applyBillType(QStringLiteral("RM"));
    Cmbtestapproval->setCurrentIndex(0);
    CmbMatSta->setCurrentText(kUnderTest);
    CmbSendToReview->setCurrentText(QStringLiteral("NO"));
    if (CmbTestType->count() > 0)
        CmbTestType->setCurrentIndex(0);
    DTAGrid->clearRows();
    FraFind->hide();
    FraLList->hide();
    setEditable(true);
    CmdModify->setEnabled(false);
    CmdSave->setEnabled(true);
    CmdView->setEnabled(false);
    if (FieldKeys* keys = FieldKeys::of(this))
        keys->cancelPending();

    // The role is remembered for the whole entry. saveReport compares it with the level held at
    // that time and refuses to save when the two differ.
    m_role = arRoleOfLevel(sessionLevelNow());
    CmdSampleList->setEnabled(arAllowed(m_role, ArAction::PendingList));
    CmdPendSendReview->setEnabled(arAllowed(m_role, ArAction::SendForReviewList));
    CmdReviewList->setEnabled(arAllowed(m_role, ArAction::ReviewList));
    CmdApprovalList->setEnabled(arAllowed(m_role, ArAction::ApprovalList));
    // These two are disabled one by one inside PicDet. Qt leaves a child that was disabled itself
    // disabled when its parent is enabled again, so setEditable(true) in modify does not open a
    // choice the role may not make.
    CmbMatSta->setEnabled(arAllowed(m_role, ArAction::ChooseStatus));
    CmbSendToReview->setEnabled(arAllowed(m_role, ArAction::ChooseReview));
    // Without a role the rows and the grids are both emptied, so nothing loaded under an earlier
    // role stays readable or can be picked.
    if (m_role == ArRole::None) {
        m_pending.clear();
        m_review.clear();
        m_approval.clear();
        for (QTableWidget* g : {OGrid, SGrid, RGrid, AGrid})
            g->setRowCount(0);
        return;
    }
    // Fills the lists the role may see as well as bringing its usual one to the front.
    showList(arFrontList(m_role));
}

// Brings one list to the front after reading all the permitted lists again. A list the role may
// not see changes nothing and gives false.
bool AnalyticalTestReport::showList(ArAction list)
{
    if (!arAllowed(m_role, list))
        return false;
    // Remembered so that openReport can bring the same list back after clearing the screen.
    m_front = list;
    fillWorkLists();
    switch (list) {
    case ArAction::PendingList: Lists->setCurrentWidget(OGrid); break;
    case ArAction::SendForReviewList: Lists->setCurrentWidget(SGrid); break;
    case ArAction::ReviewList: Lists->setCurrentWidget(RGrid); break;
    default: Lists->setCurrentWidget(AGrid); break;
    }
    return true;
}

// Writes a serial number from 1 into column 0 and field c into column c + 1. The caller sets the
// column count first, one more than the number of fields. Grid row r has to stay the row at index
// r of the list, because activating a row looks it up by that index.
void AnalyticalTestReport::showRows(QTableWidget* grid, const QList<QVariantMap>& rows, const QStringList& fields)
{
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        for (int c = 0; c < fields.size(); ++c) {
            const QVariant v = rows.at(r).value(fields.at(c));
            // A field whose name ends in "dt" is shown as a date: "ardt" becomes dd/MM/yyyy, while
            // "arno" is shown as plain text.
            const bool isDate = fields.at(c).endsWith(QStringLiteral("dt"));
            grid->setItem(r, c + 1, new QTableWidgetItem(isDate ? shownDate(dateValue(v)) : variantText(v)));
        }
    }
    fitColumnsToTexts(grid); // names, batches and dates whole; the number no wider than it needs
}

// Reads the lists the role may see and redraws the grids. The headings and fields are set here
// together: three fields after the serial number make the four columns.
void AnalyticalTestReport::fillWorkLists()
{
    // Emptied before reading, so that after a database error a list not yet read shows no rows
    // instead of old ones.
    m_pending.clear();
    m_review.clear();
    m_approval.clear();
    try {
        if (arAllowed(m_role, ArAction::PendingList))
            m_pending = ArWorkLists::pending(db(), m_division, session().firm.siteCode);
        if (arAllowed(m_role, ArAction::ReviewList))
            m_review = ArWorkLists::review(db(), m_division, session().firm.siteCode);
        if (arAllowed(m_role, ArAction::ApprovalList))
            m_approval = ArWorkLists::approval(db(), m_division, session().firm.siteCode);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    OGrid->setColumnCount(4);
    OGrid->setHorizontalHeaderLabels({QStringLiteral("Sr."), QStringLiteral("Name of Material"), QStringLiteral("Batch"),
                                      QStringLiteral("Test")});
    showRows(OGrid, m_pending, {QStringLiteral("itmnm"), QStringLiteral("batch"), QStringLiteral("testtype")});
    const QStringList stageHeadings{QStringLiteral("Sr."), QStringLiteral("AR.No."), QStringLiteral("AR.Dt."),
                                    QStringLiteral("Name of Material")};
    const QStringList stageFields{QStringLiteral("arno"), QStringLiteral("ardt"), QStringLiteral("itmnm")};
    for (QTableWidget* g : {SGrid, RGrid, AGrid}) {
        g->setColumnCount(4);
        g->setHorizontalHeaderLabels(stageHeadings);
    }
    SGrid->setRowCount(0);
    fitColumnsToTexts(SGrid);
    showRows(RGrid, m_review, stageFields);
    showRows(AGrid, m_approval, stageFields);
    // Shading comes after showRows because it needs the cells to exist. Row r of the grid is the
    // report at index r.
    for (int r = 0; r < m_approval.size(); ++r) {
        QColor shade;
        switch (ArWorkLists::approvalShade(m_approval.at(r))) {
        case ArWorkLists::ApprovalShade::NotSent: shade = QColor(255, 192, 192); break;
        case ArWorkLists::ApprovalShade::AwaitingReview: shade = QColor(255, 255, 192); break;
        case ArWorkLists::ApprovalShade::Reviewed: shade = QColor(0, 128, 0); break;
        case ArWorkLists::ApprovalShade::None: break;
        }
        // A report with the None shade leaves the colour as it was constructed, which is invalid,
        // and so keeps the normal background. The serial number in column 0 is not shaded.
        if (shade.isValid())
            for (int c = 1; c < AGrid->columnCount(); ++c)
                AGrid->item(r, c)->setBackground(shade);
    }
}

// Shows a specification and loads its tests into the results grid. With no tests the grid is
// emptied and a warning given, but the number stays on show, so pickSample still treats the screen
// as occupied.
void AnalyticalTestReport::setSpecification(const QString& number)
{
    LblARMstNo->setText(number);
    // The grid always holds the tests of the report on show, whatever was shown before.
    try {
        if (!DTAGrid->loadSpecification(db(), number)) {
            DTAGrid->clearRows();
            Msg::warn(ArRules::kNoTestsMessage, this);
            return;
        }
        // This is the reference held with the specification. openReport replaces it afterwards
        // with the one saved in the report.
        TxtMstRefno->setText(
            variantText(db().scalar(QStringLiteral("SELECT mstrefno FROM artestmst WHERE armstno = ?"), {number})));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
}

// Starts a new report from row index of the pending list. It gives false, leaving the fields
// untouched, when the role may not pick, the index is out of range, a report is already on show or
// an RM batch has expired.
bool AnalyticalTestReport::pickSample(int index)
{
    if (!arAllowed(m_role, ArAction::PickSample) || index < 0 || index >= m_pending.size())
        return false;
    // A specification number on show means the screen is in use, so the user has to clear it first
    // and cannot overwrite an entry by a stray double click.
    if (!LblARMstNo->text().isEmpty()) {
        Msg::info(ArWorkLists::kClearFirstMessage, this);
        OGrid->setFocus();
        return false;
    }
    const QVariantMap r = m_pending.at(index);
    const QString billType = text(r, "billtype");
    if (billType == QStringLiteral("RM") && ArRules::expiredBefore(text(r, "exp"), serverDate())) {
        Msg::warn(ArWorkLists::kExpiredMessage, this);
        OGrid->setFocus();
        return false;
    }
    // Set after the refusals above, so a refused row does not become the source of a save.
    m_picked = r;
    CmbType->setCurrentText(billType);
    LblSrNo->clear();
    const QDate arDate = serverDate();
    DtpARDt->setDate(arDate);
    TxtICode->setText(text(r, "itmcd"));
    // If the interval cannot be read, the message is shown and the pick goes on with the months
    // m_retestMonths already holds, which clearReport set to 0.
    try {
        m_retestMonths = db().scalar(QStringLiteral("SELECT COALESCE(ReTestAfter, 0) FROM MstItem WHERE ItmCD = ?"),
                                     {TxtICode->text()})
                             .toInt();
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    DtpReTestDt->setDate(ArRules::retestDate(arDate, m_retestMonths));
    TxtIName->setText(text(r, "itmnm"));
    TxtPCode->setText(text(r, "accode"));
    TxtName->setText(text(r, "name"));
    TxtPack->setText(text(r, "ipack"));
    TxtOPack->setText(text(r, "ipack"));
    TxtMfgName->setText(text(r, "mfgnm"));
    TxtPartyName->setText(text(r, "partynm"));
    TxtBatch->setText(text(r, "batch"));
    LblMfg->setText(text(r, "mfg"));
    LblExp->setText(text(r, "exp"));
    LblReqNo->setText(text(r, "reqno"));
    // The label joins number and date for reading, as in "1 16/12/2026". saveReport takes the
    // number from the source row and does not parse this text.
    LblSRNNo->setText(text(r, "srnno") + QLatin1Char(' ') + shownDate(date(r, "srndt")));
    LblRefNo->setText(text(r, "refno"));
    LblSMPNo->setText(text(r, "smpno"));
    // A sample without a date shows the report date in its place. This is for display: saveReport
    // stores the date from the row itself.
    DtpSMPDt->setDate(date(r, "smpdt").isValid() ? date(r, "smpdt") : arDate);
    TxtQty->setText(qty(number(r, "qty")));
    TxtSQty->setText(qty(number(r, "testweight")));
    // A ratio of 0 in the row becomes 1, while one of 2.5 is kept as 2.5.
    TxtConvRatio->setText(qty(number(r, "crqty") == 0 ? 1 : number(r, "crqty")));
    TxtGRRate->setText(qty(number(r, "grrate")));
    TxtRate->setText(qty(number(r, "rate")));
    // The earlier report's number and the revision below are passed on by saveReport in the
    // numbering details.
    LblReArNo->setText(text(r, "revarno"));
    m_earlierRevision = r.value(QStringLiteral("revision")).toInt();
    TxtRem->setText(text(r, "qcqatostr"));
    TxtAnalysedBy->setText(session().userName);
    TxtSmpBy->setText(text(r, "smpby"));
    TxtCPPrnDes->setText(text(r, "remark"));
    const QString testType = text(r, "testtype");
    // A sample without a test type is entered as IP.
    CmbTestType->setCurrentText(testType.isEmpty() ? QStringLiteral("IP") : testType);
    setSpecification(text(r, "armstno"));
    // From here Enter goes on into the results grid, as wired in the constructor.
    DtpARDt->setFocus();
    return true;
}

// Shows the stored report with the given number, read-only until modify is called. The report is
// read before anything is cleared, so a database error or an unknown number leaves the one on show
// as it was.
bool AnalyticalTestReport::openReport(const QString& arNo)
{
    TxtNo->clear();
    FraFind->hide();
    if (!arAllowed(m_role, ArAction::OpenReport))
        return false;
    std::optional<QVariantMap> found;
    try {
        // The version first: a save made elsewhere after it was read is caught by this screen's save.
        const int version = ArStore::version(db(), arNo);
        found = ArWorkLists::report(db(), m_division, session().firm.siteCode, session().yearCode.toInt(), arNo);
        // The version travels with the row as "rowver", and saveReport hands it back to the store.
        if (found)
            found->insert(QStringLiteral("rowver"), version);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    if (!found) {
        Msg::info(ArWorkLists::kNoRecordMessage, this);
        CmdFind->setFocus();
        return false;
    }
    // Nothing of the report shown before stays: the screen starts from empty, its list kept in front.
    const ArAction front = m_front;
    // clearReport brings the role's usual list forward and changes m_front, which is why the list
    // was noted before and is shown again after.
    clearReport();
    showList(front);
    const QVariantMap& r = *found;
    m_opened = r;
    Lblsr->setText(text(r, "srno"));
    // Has to come before the approval is selected further down, because a change of bill type
    // refills that combo and drops its choice.
    CmbType->setCurrentText(text(r, "billtype"));
    LblSrNo->setText(text(r, "arno"));
    LblReqNo->setText(text(r, "reqno"));
    LblSMPNo->setText(text(r, "smpno"));
    LblSRNNo->setText(text(r, "srnno"));
    LblRefNo->setText(text(r, "refno"));
    // A date missing from the report leaves today's date, set by clearReport, in its box.
    for (auto [edit, field] : {std::pair{DtpARDt, "ardt"}, std::pair{DtpSMPDt, "smpdt"}, std::pair{DtpReTestDt, "retestdt"},
                               std::pair{DtpARTestDt, "artestdt"}})
        if (const QDate d = date(r, field); d.isValid())
            edit->setDate(d);
    TxtPCode->setText(text(r, "accode"));
    TxtName->setText(text(r, "name"));
    TxtICode->setText(text(r, "itmcd"));
    TxtIName->setText(text(r, "itmnm"));
    TxtPack->setText(text(r, "ipack"));
    TxtOPack->setText(text(r, "ipack"));
    TxtBatch->setText(text(r, "batch"));
    TxtMfgName->setText(text(r, "mfgnm"));
    TxtPartyName->setText(text(r, "partynm"));
    LblMfg->setText(text(r, "mfg"));
    LblExp->setText(text(r, "exp"));
    TxtQty->setText(qty(number(r, "qty")));
    TxtConvRatio->setText(qty(number(r, "crqty")));
    TxtSQty->setText(qty(number(r, "sqty")));
    TxtCPPrnDes->setText(text(r, "cnprndes"));
    TxtAssay->setText(assay(number(r, "assay")));
    TxtLodWat->setText(assay(number(r, "lodwat")));
    TxtExtra->setText(assay(number(r, "extra")));
    TxtAnalysedBy->setText(text(r, "analysedby"));
    TxtSmpBy->setText(text(r, "smpby"));
    CmbTestType->setCurrentText(text(r, "testtype"));
    CmbMatSta->setCurrentText(text(r, "matstatus"));
    Cmbtestapproval->setCurrentText(text(r, "testapproval"));
    CmbSendToReview->setCurrentText(text(r, "send_to_review"));
    // Changing the tick also enables or disables the re-test date through the toggled signal.
    ChkReTest->setChecked(r.value(QStringLiteral("retest")).toInt() != 0);
    TxtRem->setText(text(r, "remark"));
    // Ten characters are the length of a dd/MM/yyyy date, so the time after it is cut off. A stage
    // not yet done leaves a blank, which stageStamp reads as no name and no date.
    LblAdd_By->setText(text(r, "mod_by") + QLatin1Char(' ') + text(r, "mod_dt").left(10));
    LblRAdd_By->setText(text(r, "rmod_by") + QLatin1Char(' ') + text(r, "rmod_dt").left(10));
    LblAAdd_By->setText(text(r, "amod_by") + QLatin1Char(' ') + text(r, "amod_dt").left(10));
    // Comes before two later steps: the stored observations need the tests loaded into the grid,
    // and the report's own reference must overwrite the one this call fetches.
    setSpecification(text(r, "armstno"));
    TxtMstRefno->setText(text(r, "mstrefno"));
    try {
        DTAGrid->setObservations(ArStore::observations(db(), text(r, "arno")));
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    setEditable(false);
    CmdSave->setEnabled(false);
    // The role, the report's lock and its status decide together. The result is kept in the
    // enabled state of the button, which modify then relies on.
    const bool mayModify = arMayModify(m_role, r.value(QStringLiteral("altlock")).toInt() != 0, text(r, "matstatus"));
    CmdModify->setEnabled(mayModify);
    CmdView->setEnabled(true);
    CmdView->setFocus();
    if (mayModify)
        CmdModify->setFocus();
    return true;
}

// Opens the shown report for changes. m_opened stays set, so the save goes out under the same
// number and version.
bool AnalyticalTestReport::modify()
{
    if (!m_opened || !CmdModify->isEnabled())
        return false;
    setEditable(true);
    CmdModify->setEnabled(false);
    CmdSave->setEnabled(true);
    DTAGrid->startEntry();
    return true;
}

// Gives the lists their Enter key and the number search its Escape key. Returning true stops the
// key there; other events go on to QWidget.
bool AnalyticalTestReport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Null when the key comes from the search box, so the grid branches below are passed over
        // for it.
        auto* grid = qobject_cast<QTableWidget*>(watched);
        if (watched == TxtSeLRegNo && key == Qt::Key_Escape) {
            FraLList->hide();
            CmdList->setFocus();
            return true;
        }
        // Has to stand before the general grid branch: listActivated takes a grid it does not know
        // for the approval list and would open a report from the wrong rows.
        if (grid == LGrid && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            openCompleted(LGrid->currentRow());
            return true;
        }
        // With no current row the number is -1, which the called methods turn away.
        if (grid && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            listActivated(grid, grid->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A row of the pending list starts a new report; a row of the review or approval list opens the
// stored one.
void AnalyticalTestReport::listActivated(QTableWidget* grid, int row)
{
    if (grid == OGrid) {
        pickSample(row);
        return;
    }
    const QList<QVariantMap>& rows = grid == RGrid ? m_review : m_approval;
    if (row < 0 || row >= rows.size())
        return;
    openReport(text(rows.at(row), "arno"));
}

// Rewrites the box from the number at the start of its text, so "98.5" becomes "98.50".
void AnalyticalTestReport::formatFigure(QLineEdit* b) { b->setText(assay(leadingNumber(b->text()))); }

// The report may be completed on the day of testing or later: with testing on 10/03, completion on
// 10/03 passes and on 09/03 is turned back. A failure warns and puts the cursor in the completion
// date.
bool AnalyticalTestReport::checkArDate()
{
    if (DtpARTestDt->date() <= DtpARDt->date())
        return true;
    Msg::warn(QStringLiteral("Date of completion (A.R. Date) is not less than the date of testing."), this);
    DtpARDt->setFocus();
    return false;
}

// Applies to RM alone and compares the re-test date with the expiry text on the screen. A failure
// warns and puts the cursor in the re-test date.
bool AnalyticalTestReport::checkRetestDate()
{
    // The re-test date is stored whether or not it applies, so it is checked either way.
    if (CmbType->currentText() != QStringLiteral("RM") ||
        !ArRules::retestAfterExpiry(DtpReTestDt->date(), LblExp->text()))
        return true;
    Msg::warn(QStringLiteral("Date of RE-Test is not less than the expiry date of material."), this);
    DtpReTestDt->setFocus();
    return false;
}

// Checks the entry, confirms an approver's decision, gathers the report and stores it in one call
// to ArStore::save. Up to that call nothing is written, and a refusal leaves the entry on the
// screen, except after a change of level, which clears it. True means the report was stored,
// whatever was answered about printing.
bool AnalyticalTestReport::saveReport()
{
    // The button's state stands for whether saving is possible: openReport disables it, and modify
    // and clearReport enable it.
    if (!CmdSave->isEnabled())
        return false;
    // A report needs both a specification and a source row. This check is also what makes it right
    // to use m_picked below when m_opened is empty.
    if (LblARMstNo->text().trimmed().isEmpty() || (!m_picked && !m_opened)) {
        Msg::info(QStringLiteral("Select Product"), this);
        Lists->currentWidget()->setFocus();
        return false;
    }
    // The stage is the user's as the registry holds him now: a level changed since the screen was
    // made ready (lowered, raised or deleted from another workstation) saves nothing.
    if (!mayWriteNow(this))
        return false;
    if (arRoleOfLevel(sessionLevelNow()) != m_role) {
        Msg::warn(QStringLiteral("Your user level has changed since this screen was made ready, so nothing was saved. "
                                 "The screen starts again at your present level."),
                  this);
        clearReport();
        return false;
    }
    // The stage follows from the role and is not chosen by the user. It decides which label is
    // stamped and whether the approver's questions are asked.
    ArStage stage = ArStage::Analyst;
    switch (m_role) {
    case ArRole::Analyst: stage = ArStage::Analyst; break;
    case ArRole::Reviewer: stage = ArStage::Reviewer; break;
    case ArRole::Approver: stage = ArStage::Approver; break;
    case ArRole::None: return false;
    }
    if (!checkArDate() || !checkRetestDate())
        return false;
    // Leaving out the re-test is allowed, but has to be confirmed; No puts the cursor back on the
    // tick.
    if (!ChkReTest->isChecked() && !Msg::ask(QStringLiteral("Are you sure retest date as not applicable?"), this)) {
        ChkReTest->setFocus();
        return false;
    }
    if (leadingNumber(TxtConvRatio->text()) == 0)
        TxtConvRatio->setText(qty(1));
    // Done again here because saving does not depend on the cursor having left these boxes.
    for (QLineEdit* b : {TxtAssay, TxtLodWat, TxtExtra})
        formatFigure(b);

    // The decision is confirmed twice before anything is written; No at either question ends the
    // save with nothing written and the screen as it is.
    const QString status = CmbMatSta->currentText();
    const bool decided = ArRules::isDecision(status);
    if (decided && stage == ArStage::Approver) {
        const QString question = ArRules::decisionQuestion(status);
        if (!Msg::ask(question, this) || !Msg::ask(question, this))
            return false;
    }

    // An opened report takes precedence over a picked sample. The row supplies what the screen
    // does not show or shows in another form, such as codes, the sample number and its date.
    const QVariantMap& src = m_opened ? *m_opened : *m_picked;
    const RowReader q(src);
    ArSave in;
    ArReport& r = in.report;
    r.site = session().firm.siteCode;
    r.division = m_division;
    r.billType = CmbType->currentText();
    r.specification = LblARMstNo->text().trimmed();
    r.yearCode = session().yearCode.toInt();
    r.arDate = DtpARDt->date();
    r.testDate = DtpARTestDt->date();
    r.retestDate = DtpReTestDt->date();
    r.retestApplies = ChkReTest->isChecked();
    // The sample's year is named differently in the two sources: "racyr" in a stored report and
    // "acyr" in a pending row.
    r.sampleYear = m_opened ? q.whole("racyr") : q.whole("acyr");
    r.sampleNo = q.whole("smpno");
    // Taken from the row and not from the date box, which may be showing a substitute for a
    // missing date.
    r.sampleDate = q.date("smpdt");
    r.itemCode = TxtICode->text().trimmed();
    // Batch, expiry and manufacture go back as the row holds them, not as the boxes show them.
    r.batch = q.rawText("batch");
    r.exp = q.rawText("exp");
    r.mfg = q.rawText("mfg");
    // Here and for the party, kNoneCode is the value passed for a row without a code.
    r.mfgCode = q.whole("mfgcd", kNoneCode);
    r.partyCode = q.whole("partycd", kNoneCode);
    r.invoiceRate = leadingNumber(TxtGRRate->text());
    r.rate = leadingNumber(TxtRate->text());
    r.convRatio = leadingNumber(TxtConvRatio->text());
    r.assay = leadingNumber(TxtAssay->text());
    r.lodWat = leadingNumber(TxtLodWat->text());
    r.extra = leadingNumber(TxtExtra->text());
    r.testType = CmbTestType->currentText();
    r.approval = Cmbtestapproval->currentText();
    r.reference = TxtMstRefno->text();
    r.analysedBy = TxtAnalysedBy->text();
    r.remark = TxtRem->text();
    r.status = status;
    r.sendToReview = CmbSendToReview->currentText();
    // Describes the report for numbering: the firm's division code, the screen's division, the
    // bill type, the year, and the earlier report's number with its revision.
    in.numbering = {session().firm.divCd, m_division, r.billType, session().yearCode, LblReArNo->text(), m_earlierRevision};
    // Blank for a picked sample, because pickSample clears the label; an opened report keeps its
    // own number.
    in.arNo = LblSrNo->text().trimmed();
    // For an opened report this is the version read before its data, so the store can tell that
    // someone saved in between. A new report has none and sends 0.
    in.version = m_opened ? q.whole("rowver") : 0;
    in.reqNo = q.whole("reqno");
    in.reqDate = q.date("reqdt");
    in.srnNo = q.whole("srnno");
    // A pending row keeps the source's text in "remark". In a stored report that field is the
    // report's own remark, and the source's text is in "cnprndes".
    in.sourceKind = sourceKindOfRemark(m_opened ? q.rawText("cnprndes") : q.rawText("remark"));
    in.itemName = TxtIName->text();
    in.rows = DTAGrid->observations();
    in.stage = stage;
    in.user = session().userName;
    try {
        // Stamps come from the server's clock; without it nothing is saved.
        in.now = db().serverNow();
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The server's clock cannot be read, so the report cannot be stamped; nothing was "
                                  "saved.\n") + e.message(),
                   this);
        return false;
    }
    // Set when an approver saves one of the deciding statuses, which is the same condition under
    // which the two questions were asked. Saves by an analyst or a reviewer leave it false.
    in.release = decided && stage == ArStage::Approver;

    ArSaved saved;
    // A failed save leaves the screen filled, so the user can try again without typing the entry a
    // second time.
    try {
        saved = ArStore::save(db(), in);
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
        return false;
    }
    // The number and the stamp go onto the screen before the question about printing, because
    // printValues reads them from the labels.
    LblSrNo->setText(saved.numbers.arNo);
    stampStage(stage, in.user, in.now);
    if (Msg::ask(QStringLiteral("Do you want to print/view report?"), this))
        printReport();
    // Comes after printing for the same reason: once cleared, the screen has no values left to
    // print.
    clearReport();
    Lists->currentWidget()->setFocus();
    return true;
}

// Writes the user and the date into the label of the stage just saved, in the form stageStamp can
// split again.
void AnalyticalTestReport::stampStage(ArStage stage, const QString& user, const QDateTime& at)
{
    QLabel* label = stage == ArStage::Analyst ? LblAdd_By : stage == ArStage::Reviewer ? LblRAdd_By : LblAAdd_By;
    label->setText(user + QLatin1Char(' ') + formatStamp(at).left(10));
}

namespace {

// A stage label "NAME dd/MM/yyyy" as its user and date.
std::pair<QString, QString> stageStamp(const QLabel* label)
{
    // Splits at the last blank, so a user name may contain blanks itself. "REVIEWER 16/12/2026"
    // gives "REVIEWER" and the date.
    const QString text = label->text().trimmed();
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
    const QString tail = blank < 0 ? text : text.mid(blank + 1);
    // The last word counts as the date if it really is one. "QC HEAD" therefore stays whole as the
    // name with no date, and a date standing alone gives an empty name.
    if (QDate::fromString(tail, QStringLiteral("dd/MM/yyyy")).isValid())
        return {blank < 0 ? QString() : text.left(blank).trimmed(), tail};
    return {text, QString()};
}

} // namespace

// Gathers the printout from the widgets, so a report saved a moment ago prints without being read
// again. It changes nothing on the screen.
AnalyticalReportPrint AnalyticalTestReport::printValues() const
{
    const Session& s = session();
    AnalyticalReportPrint p;
    p.billType = CmbType->currentText();
    p.arNo = LblSrNo->text().trimmed();
    p.status = CmbMatSta->currentText();
    p.arDate = DtpARDt->date();
    p.retestDate = DtpReTestDt->date();
    p.testDate = DtpARTestDt->date();
    p.sampleDate = DtpSMPDt->date();
    p.materialName = TxtIName->text();
    p.batch = TxtBatch->text();
    p.quantity = TxtQty->text() + QLatin1Char(' ') + TxtPack->text();
    p.mfgMonth = LblMfg->text();
    p.expMonth = LblExp->text();
    p.mfgName = TxtMfgName->text();
    p.supplierName = TxtName->text();
    p.sampleQuantity = TxtSQty->text() + QLatin1Char(' ') + TxtPack->text();
    p.sampledBy = TxtSmpBy->text();
    p.analysedBy = TxtAnalysedBy->text();
    p.conclusion = Cmbtestapproval->currentText();
    p.specReference = TxtMstRefno->text();
    p.remark = TxtRem->text();
    p.specNo = LblARMstNo->text().trimmed();
    // The stamp gives the date alone here. The analyst's name was taken from its own box, while
    // reviewer and approver take both name and date from their labels.
    p.analysedDate = stageStamp(LblAdd_By).second;
    std::tie(p.reviewedBy, p.reviewedDate) = stageStamp(LblRAdd_By);
    std::tie(p.approvedBy, p.approvedDate) = stageStamp(LblAAdd_By);
    p.siteCode = s.firm.siteCode;
    p.firmName = s.firm.firmName;
    // Observation and unit are joined with nothing between them: "98.50" and "%" print as
    // "98.50%". A blank wanted there has to be part of the unit.
    for (const ResultRow& r : DTAGrid->rows())
        p.tests.append({r.test.heading, r.test.headingText, r.test.name, ArRules::markerText(r.marker()),
                        r.observation + r.test.unit, r.test.limits});
    return p;
}

// Opens the preview of the report on the screen and returns its window, or null when no printout
// belongs to these values.
QPrintPreviewDialog* AnalyticalTestReport::printReport()
{
    AnalyticalReportPrint p = printValues();
    if (!analyticalReportPrintout(p))
        return nullptr;
    try {
        session().readServerDate();
    } catch (const DbError&) {
        // the last time read stands
    }
    // Read after the attempt above, so it carries the fresh server time when there is one.
    p.generatedAt = session().serverNowText;
    return viewAnalyticalReport(this, p, sessionLevelNow());
}

// Clears the report first, then lists the current month up to today: on 16/12/2026 the range is
// 01/12/2026 to 16/12/2026.
void AnalyticalTestReport::openCompletedList()
{
    clearReport();
    const QDate today = serverDate();
    dtpLFrom->setDate(QDate(today.year(), today.month(), 1));
    dtpLTo->setDate(today);
    TxtSeLRegNo->clear();
    TxtSeaName->clear();
    showCompleted();
}

// Reads the completed reports for the chosen dates and type, shows them over the screen and
// returns how many there are. After a database error the list is empty and the result 0.
int AnalyticalTestReport::showCompleted()
{
    // Covers the screen except for the top 24 pixels. The size is taken at the time of the call.
    FraLList->setGeometry(0, 24, width(), height() - 24);
    FraLList->show();
    FraLList->raise();
    m_completed.clear();
    try {
        m_completed = ArStore::completedReports(db(), m_division, session().firm.siteCode, session().yearCode.toInt(),
                                                  dtpLFrom->date(), dtpLTo->date(), CmbRType->currentText());
    } catch (const DbError& e) {
        Msg::error(e.message(), this);
    }
    // Removes the old cells with their search colours, and the headings too, which are therefore
    // set again below.
    LGrid->clear();
    LGrid->setColumnCount(10);
    LGrid->setHorizontalHeaderLabels({QStringLiteral("SR.No."), QStringLiteral("SMP.No."), QStringLiteral("SMP.Dt."),
                                      QStringLiteral("A.R.No."), QStringLiteral("A.R.Dt. & Time"), QStringLiteral("ItmCD"),
                                      QStringLiteral("Product Name"), QStringLiteral("Analysed By"),
                                      QStringLiteral("Reviewed By"), QStringLiteral("Approved By")});
    // The sample number and the item code are filled but not shown. Hiding them leaves the column
    // numbers unchanged, so the product name is still column 6 for searchCompletedName.
    LGrid->setColumnHidden(1, true);
    LGrid->setColumnHidden(5, true);
    LGrid->setRowCount(int(m_completed.size()));
    for (int i = 0; i < m_completed.size(); ++i) {
        const QVariantMap& m = m_completed.at(i);
        // These ten texts must keep the order of the headings above. Row i stays the report at
        // index i, which the searches and openCompleted rely on.
        const QStringList cells{QString::number(i + 1), text(m, "smpno"), shownDate(date(m, "smpdt")), text(m, "arno"),
                                shownDate(date(m, "ardt")) + QLatin1Char(' ') + text(m, "artime"), text(m, "itmcd"),
                                text(m, "itmnm"), text(m, "analysedby"), text(m, "rmod_by"), text(m, "amod_by")};
        for (int c = 0; c < cells.size(); ++c)
            LGrid->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    if (m_completed.isEmpty()) {
        Msg::info(QStringLiteral("No reports entry found"), this);
        LGrid->setFocus();
    } else {
        // With reports to look through, the cursor goes to the number search; Escape there closes
        // the list.
        TxtSeLRegNo->setFocus();
    }
    return int(m_completed.size());
}

// Looks for the whole number, not a part of it, after trimming and upper-casing what was typed:
// "ab12" finds "AB12". It returns the row of the first match, or -1 with the grid left as it was.
int AnalyticalTestReport::searchCompletedNumber(const QString& arNo)
{
    const QString wanted = arNo.trimmed().toUpper();
    for (int i = 0; i < m_completed.size(); ++i) {
        if (text(m_completed.at(i), "arno") != wanted)
            continue;
        for (int c = 0; c < LGrid->columnCount(); ++c)
            LGrid->item(i, c)->setBackground(QColor(255, 255, 128));
        // Selecting the row and giving the grid the cursor lets the next Enter open the report
        // found.
        LGrid->selectRow(i);
        LGrid->scrollToItem(LGrid->item(i, 0), QAbstractItemView::PositionAtTop);
        LGrid->setFocus();
        return i;
    }
    return -1;
}

// Marks the reports whose product name contains the text, in either case of letters, and returns
// how many were marked. The rows are neither hidden nor moved.
int AnalyticalTestReport::searchCompletedName(const QString& part)
{
    int marked = 0;
    const QString wanted = part.trimmed();
    for (int i = 0; i < m_completed.size(); ++i) {
        // Takes away the marks of an earlier search, the number search's included. A blank search
        // text does this and nothing more, and gives 0.
        for (int c = 0; c < LGrid->columnCount(); ++c)
            LGrid->item(i, c)->setBackground(Qt::white);
        if (!wanted.isEmpty() && text(m_completed.at(i), "itmnm").contains(wanted, Qt::CaseInsensitive)) {
            LGrid->item(i, 6)->setBackground(QColor(254, 145, 42));
            ++marked;
        }
    }
    LGrid->scrollToTop();
    return marked;
}

// Closes the list and opens the report of that row. A row outside the list, such as -1 for no
// current row, gives false and leaves the list open.
bool AnalyticalTestReport::openCompleted(int row)
{
    if (row < 0 || row >= m_completed.size())
        return false;
    const QString arNo = text(m_completed.at(row), "arno");
    FraLList->hide();
    return openReport(arNo);
}

} // namespace tarex
